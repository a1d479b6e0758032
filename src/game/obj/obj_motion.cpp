// obj_motion.cpp -- the gravity steps shared by everything that falls.
#include "game/obj/obj.h"

// The trapezoid rule is exact for constant gravity, so steps of any length agree.
void motionStepGravityY(float* height, float* speed, float ticks) {
    const float v = *speed;
    const float next = v - MOTION_GRAVITY * ticks;
    *height += (v + next) * ticks * 0.5f;
    *speed = next;
}
