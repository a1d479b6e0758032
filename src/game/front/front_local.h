// front_local.h -- shared inside the front end: the multiplayer rules its stand-in answers (tests set
// them through tests/support).
#pragma once
#include "game/front/front.h"

struct FrontStandIn {
    int32_t scenario;
    float handicap[4];
    float charHeight[4];
    int32_t timeLimit;
    int32_t pointLimit;
    int32_t points[4];
    int32_t paused;
    // Each player's multiplayer character gender (0 female).
    int32_t mpCharGender[4];
};
extern FrontStandIn g_frontStandIn;
// The rules the stand-in starts with: scenario 0, handicap and height 1, no limits, no points and male
// multiplayer characters.
FrontStandIn frontStandInDefaults();
