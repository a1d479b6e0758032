// prop_local.h -- shared inside the props module: what its stand-in answers the pickups pass with.
#pragma once
#include "game/prop/prop.h"

// What the props' own stand-in answers the pickups pass with (null: nothing is collected) and how often
// the alarm update ran, in whose view last.
struct PropSeamStandIn {
    int32_t (*collect)(PropRecord* prop) = nullptr;
    int32_t collectCalls = 0;
    int32_t alarmUpdates = 0;
    int32_t alarmPlayer = -1;
};
extern PropSeamStandIn g_propSeamStandIn;
