// tavoview_local.h -- what the player view stand-in answers the prop and chr code (tests set it) and
// what it was told: the eye height above the floor, the use button, the auto-aim targets and the
// collision toggles.
#pragma once

#include <cstdint>

struct PropRecord;

struct TavoviewAimTarget {
    PropRecord* target;
    float value;
    int32_t calls;
};
struct TavoviewSeamStandIn {
    float eyeHeight = 175.0f;
    TavoviewAimTarget aimY{}, aimX{};
    int32_t collisionToggles = 0;
    int32_t lastCollisionOn = 1;
    int32_t usePressed = 0; // the use button this frame
};
extern TavoviewSeamStandIn g_tavoviewSeamStandIn;
