// auto_scripted_local.h -- what the scripted action files share: pad numbers and angle wrapping.
#pragma once
#include <cstdint>

struct PadRecord;

constexpr int32_t AUTO_TITLE_STAGE = 90;
constexpr int32_t AUTO_BOUND_PAD_BASE = 10000;
constexpr float AUTO_FULL_TURN = 360.0f;

// An angle in degrees brought into [0, 360); fmod keeps any finite offset from looping.
float autoWrapDegrees(float deg);

// Pads 0..9,999 from the setup's pad list, 10,000 and up from its bound pads. `listThere` tells whether
// the list the number names is loaded; the pad is null when it is not or the number lies past it.
PadRecord* autoScriptPad(int32_t pad, bool* listThere);

// The chr and mission-end families forget what they read (with the player families' reset).
void autoScriptedChrReset();
void autoMissionEndReset();
