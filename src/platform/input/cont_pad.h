// cont_pad.h -- the console controller record the OS layer's controller reads fill: button bits, the
// stick and the answer flag, for up to four controllers.
#pragma once
#include <cstdint>

// Button bits of a controller sample.
enum : uint16_t {
    CONT_A = 0x8000,
    CONT_B = 0x4000,
    CONT_Z = 0x2000,
    CONT_START = 0x1000,
    CONT_DPAD_UP = 0x0800,
    CONT_DPAD_DOWN = 0x0400,
    CONT_DPAD_LEFT = 0x0200,
    CONT_DPAD_RIGHT = 0x0100,
    CONT_L = 0x0020,
    CONT_R = 0x0010,
    CONT_C_UP = 0x0008,
    CONT_C_DOWN = 0x0004,
    CONT_C_LEFT = 0x0002,
    CONT_C_RIGHT = 0x0001,
};

// One controller's sample.
struct ContPad {
    uint16_t buttons;
    int8_t stickX; // -80 full left .. 80 full right
    int8_t stickY; // -80 full back .. 80 full forward
    uint8_t error; // 0 valid, 8 no answer
};

constexpr int JOY_MAX_CONTROLLERS = 4;

// The controller layer keeps its samples in rings of this many slots, each slot one sample per
// controller.
constexpr int CONT_RING_SLOTS = 20;
using ContSampleSlot = ContPad[JOY_MAX_CONTROLLERS];
// Playback hook: writes samples after slot `newestConsumed` of the playback ring and returns the new
// newest slot (returning its argument means no new sample).
using ContPlaybackFn = int32_t (*)(ContSampleSlot* samples, int32_t newestConsumed);
// Record hook: a poll's samples are the slots of the live ring after `previousConsumed` up to
// `newestConsumed`.
using ContRecordFn = void (*)(const ContSampleSlot* samples, int32_t previousConsumed, int32_t newestConsumed);
