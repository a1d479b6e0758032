// joy.h -- controller samples: the two sample rings, per-frame consume, stick and button queries,
// the save EEPROM wrappers and rumble.
#pragma once
#include <cstdint>

#include "platform/input/cont_pad.h"

constexpr int JOY_RING_SLOTS = CONT_RING_SLOTS;

// One sample ring.
struct ContData {
    ContPad samples[JOY_RING_SLOTS][JOY_MAX_CONTROLLERS];
    int32_t newestConsumed;   // the slot the current frame sees
    int32_t previousConsumed; // the slot the previous frame saw
    int32_t newestPolled;
    int32_t beforeNewestPolled; // (newest polled + 19) mod 20
    uint16_t pressed[JOY_MAX_CONTROLLERS];
    int32_t forcedCount; // -1: presence decides; >= 0: that many controllers, all readable
};

// The hooks see a ring's samples: the playback hook ring 1's, the record hook ring 0's.
using JoyPlaybackFn = ContPlaybackFn;
using JoyRecordFn = ContRecordFn;

void joyInit();
void joyPoll();
void joyConsumeSamplesWrapper();
void joyConsumeSamples(ContData* ring);
void joySetPlaybackFunc(JoyPlaybackFn fn, int32_t forcedCount);
void joySetRecordFunc(JoyRecordFn fn);
void joySetContDataIndex(int32_t index);
int32_t joyGetContDataIndex();
void joyCheckStatus();
void joyCheckStatusThreadSafe();
uint8_t joyGetConnectedControllers();
int32_t joyGetControllerCount();

int8_t joyGetStickX(int8_t contpadnum);
int8_t joyGetStickY(int8_t contpadnum);
int8_t joyGetStickXPrevious(int8_t contpadnum);
int8_t joyGetStickYPrevious(int8_t contpadnum);
uint16_t joyGetButtons(int8_t contpadnum, uint16_t mask);
uint16_t joyGetButtonsPressedThisFrame(int8_t contpadnum, uint16_t mask);
int32_t joyGetStickXInRange(int8_t contpadnum, int32_t lo, int32_t hi);
int32_t joyGetStickYInRange(int8_t contpadnum, int32_t lo, int32_t hi);
float joyGetStickXInRangef(int8_t contpadnum, float lo, float hi);
float joyGetStickYInRangef(int8_t contpadnum, float lo, float hi);

// Save EEPROM through the controller module.
int32_t joyGamePakProbe();
int32_t joyGamePakRead(uint8_t address, uint8_t* buffer);
int32_t joyGamePakWrite(uint8_t address, uint8_t* buffer);
int32_t joyGamePakLongRead(uint8_t address, uint8_t* buffer, int32_t length);
int32_t joyGamePakLongWrite(uint8_t address, uint8_t* buffer, int32_t length);

void joyRumblePakStart(int32_t player, float seconds);
void joyRumblePakStop();
void joyRumblePakInit();
void joyRumblePakTick();
void joyDisablePoll();
void joyEnablePoll();
int32_t osPfsChecker();

// "1" per set bit and " " per clear bit, 0x8000 first; 16 characters, no terminator.
void joyButtonsToString(char* out, uint16_t buttons);

// Direct access for the tape and demo hooks and for tests.
ContData* joyGetContData(int32_t index);
// Back to the state before joyInit (tests start each case clean).
void joyResetForTest();
