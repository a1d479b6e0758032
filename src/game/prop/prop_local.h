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
