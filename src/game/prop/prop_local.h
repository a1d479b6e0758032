// prop_local.h -- shared inside the props module: the collision outlines its stand-in answers with
// until objects and chrs build their own (tests place them through tests/support).
#pragma once
#include "game/prop/prop.h"

struct PropCollisionStandIn {
    PlanePoint points[8];
    int32_t count; // 0: no outline
    float lowerY, upperY;
};
extern PropCollisionStandIn g_propCollisionStandIn[PROP_POOL_SIZE];

// What the props' own stand-in answers the pickups pass with (null: nothing is collected) and how often
// the alarm update ran, in whose view last.
struct PropSeamStandIn {
    int32_t (*collect)(PropRecord* prop) = nullptr;
    int32_t collectCalls = 0;
    int32_t alarmUpdates = 0;
    int32_t alarmPlayer = -1;
};
extern PropSeamStandIn g_propSeamStandIn;
