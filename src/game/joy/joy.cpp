// joy.cpp -- the live and playback sample rings, the per-frame consume with its pressed masks,
// the tape hooks, stick and button queries, and the save EEPROM and rumble wrappers.
#include "game/joy/joy.h"

#include <cstring>

#include "game/debnotice/debnotice.h"
#include "game/ramromplay/ramromplay.h"
#include "platform/eeprom/eeprom.h"
#include "platform/input/input.h"
#include "platform/tape/tape.h"

namespace {

// Moves controller samples from polling to the game frame through two rings: joyPoll fills ring 0
// with live input, and the playback hook supplies ring 1. joyConsumeSamplesWrapper advances the
// live ring on each call, and the playback ring only while a hook is set, working out the pressed
// masks as it goes. Stick and button queries read whichever ring joySetContDataIndex selected.
// joyInit has to create the queue before joyCheckStatus uses it, and joyPoll does nothing until
// that first check has run.
constexpr int JOY_QUEUE_SLOTS = 10;
constexpr int JOY_STATUS_CHECK_PERIOD = 120;
constexpr int32_t STICK_RANGE_SPAN = 120;
constexpr int32_t STICK_RANGE_OFFSET = 60;
constexpr uint16_t STATUS_ERROR_NO_RESPONSE = 0x8; // the error field's bit 8

ContData s_rings[2];
int32_t s_activeRing = 0;
JoyPlaybackFn s_playback = nullptr;
JoyRecordFn s_record = nullptr;
uint8_t s_presence = 0;
bool s_firstCheckDone = false;
MesgQueue s_queue;
OSMesg s_queueSlots[JOY_QUEUE_SLOTS];
ContStatus s_status[JOY_MAX_CONTROLLERS];
int32_t s_readCount = 0;
const char s_debugNotice = 0;

int32_t nextSlot(int32_t slot) { return (slot + 1) % JOY_RING_SLOTS; }
// Adding the ring size before subtracting keeps the remainder positive: with 20 slots, slot 0
// gives (0 + 20 - 1) % 20 = 19.
int32_t prevSlot(int32_t slot) { return (slot + JOY_RING_SLOTS - 1) % JOY_RING_SLOTS; }

ContData& active() { return s_rings[s_activeRing]; }

// The range check comes first because c is then used as a shift count here and as an array index
// by the callers. A forced count of 0 or more skips the presence mask.
bool available(int8_t c) {
    if (c < 0 || c >= JOY_MAX_CONTROLLERS) return false;
    return active().forcedCount >= 0 || (s_presence & (1u << c)) != 0;
}

const ContPad& newest(int8_t c) { return active().samples[active().newestConsumed][c]; }
const ContPad& previous(int8_t c) { return active().samples[active().previousConsumed][c]; }

// Shifts the stick by 60 and clamps it to 0..120: -70 gives 0, 0 gives 60 and 75 gives 120. An
// unreadable controller counts as centred.
int32_t stickRangeV(int8_t c, bool xAxis) {
    if (!available(c)) return STICK_RANGE_OFFSET;
    int32_t v = (xAxis ? newest(c).stickX : newest(c).stickY) + STICK_RANGE_OFFSET;
    return v < 0 ? 0 : v > STICK_RANGE_SPAN ? STICK_RANGE_SPAN : v;
}

float stickRangef(int8_t c, bool xAxis, float lo, float hi) {
    if (!available(c)) return lo + (hi - lo) * 0.5f;
    return lo + (hi - lo) * (static_cast<float>(stickRangeV(c, xAxis)) / STICK_RANGE_SPAN);
}

void traceRing(const char* phase, const ContData& r) {
    pcRamromTraceLoopPhaseWithDetails(phase, r.previousConsumed, r.newestConsumed, r.newestPolled);
}

// Zeroing slot 0 is enough because all four indexes point at it. Equal consumed and polled indexes
// also mean there is nothing new to consume.
void clearRing(ContData& r) {
    std::memset(r.samples[0], 0, sizeof r.samples[0]);
    r.newestConsumed = r.previousConsumed = r.newestPolled = r.beforeNewestPolled = 0;
    r.forcedCount = -1;
}

// A hook may hand back any number; only a slot of the ring is taken.
bool validSlot(int32_t slot) { return slot >= 0 && slot < JOY_RING_SLOTS; }

} // namespace

// Drops both hooks and empties the rings, but leaves the selected ring, the presence mask and the
// first-check flag as they were.
void joyInit() {
    debTryAdd(&s_debugNotice, "joy_c_debug");
    osCreateMesgQueue(&s_queue, s_queueSlots, JOY_QUEUE_SLOTS);
    s_playback = nullptr;
    s_record = nullptr;
    clearRing(s_rings[0]);
    clearRing(s_rings[1]);
}

// The first call starts the controllers and takes presence from osContInit. Later calls rebuild
// the mask from the status errors, so controllers 0 and 2 answering gives binary 0101.
void joyCheckStatus() {
    if (!s_firstCheckDone) {
        osContInit(&s_queue, &s_presence, s_status);
        s_firstCheckDone = true;
        return;
    }
    osContStartQuery(&s_queue);
    OSMesg msg;
    osRecvMesg(&s_queue, &msg, OS_MESG_BLOCK); // the completion is already posted: never waits
    osContGetQuery(s_status);
    uint8_t mask = 0;
    for (int i = 0; i < JOY_MAX_CONTROLLERS; i++)
        if (!(s_status[i].error & STATUS_ERROR_NO_RESPONSE)) mask |= 1u << i;
    s_presence = mask;
}

void joyCheckStatusThreadSafe() { joyCheckStatus(); }

void joyPoll() {
    if (!s_firstCheckDone) return;
    OSMesg msg;
    // No message means the last read has not finished, so the poll gives up without waiting.
    if (osRecvMesg(&s_queue, &msg, OS_MESG_NOBLOCK) != 0) return;
    ContData& r = s_rings[0];
    int32_t slot = nextSlot(r.newestPolled);
    // With previousConsumed at 5 and newestPolled at 4, the new sample replaces slot 4 instead of
    // moving on to 5.
    if (slot == r.previousConsumed) slot = r.newestPolled; // never overwrite what the last frame saw
    osContGetReadData(r.samples[slot]);
    r.newestPolled = slot;
    r.beforeNewestPolled = prevSlot(slot);
    s_readCount++;
    if (s_readCount % JOY_STATUS_CHECK_PERIOD == 0) joyCheckStatus();
    // A controller whose error state differs from the sample before gets a status check at once
    // instead of waiting for the periodic one. One check refreshes every controller, hence the
    // break.
    for (int i = 0; i < JOY_MAX_CONTROLLERS; i++) {
        bool nowBad = r.samples[slot][i].error != 0;
        bool wasBad = r.samples[r.beforeNewestPolled][i].error != 0;
        if (nowBad != wasBad) {
            joyCheckStatus();
            break;
        }
    }
    joyRumblePakTick();
    // Started last, because joyCheckStatus above waits on the same queue and must not take this
    // read's completion for its own.
    osContStartReadData(&s_queue);
}

void joyConsumeSamples(ContData* ring) {
    if (!ring) return;
    int32_t a = ring->newestConsumed;
    int32_t e = ring->newestPolled;
    ring->previousConsumed = a;
    ring->newestConsumed = e;
    for (int i = 0; i < JOY_MAX_CONTROLLERS; i++) {
        uint16_t pressed = 0;
        // Each slot after a, up to and including e, is compared with the one before it, so a tap
        // that began and ended between frames still counts. With a = 3 and e = 6, slots 4, 5 and 6
        // are checked. When a equals e, the do-while would run round the whole ring, so it is
        // skipped.
        if (a != e) {
            int32_t j = a;
            do {
                j = nextSlot(j);
                pressed |= ring->samples[j][i].buttons & ~ring->samples[prevSlot(j)][i].buttons;
            } while (j != e);
        }
        ring->pressed[i] = pressed;
    }
}

void joyConsumeSamplesWrapper() {
    // Runs before s_playback and s_record are tested, so a hook set during this call acts in the
    // same frame.
    inputTapeInstallHooks();
    pcRamromTraceLoopPhase("joy_wrapper_enter");
    if (s_playback) {
        ContData& r = s_rings[1];
        traceRing("joy_playback_func_before", r);
        int32_t slot = s_playback(r.samples, r.newestConsumed);
        // A refused slot leaves newestPolled alone, so the consume below finds no new samples and
        // no presses.
        if (validSlot(slot)) r.newestPolled = slot;
        traceRing("joy_playback_func_after", r);
        traceRing("joy_playback_consume_before", r);
        joyConsumeSamples(&r);
        traceRing("joy_playback_consume_after", r);
    }
    traceRing("joy_regular_consume_before", s_rings[0]);
    // Live input is consumed during playback too; otherwise previousConsumed would stand still and
    // joyPoll would run out of free slots.
    joyConsumeSamples(&s_rings[0]);
    traceRing("joy_regular_consume_after", s_rings[0]);
    if (s_record) {
        traceRing("joy_record_func_before", s_rings[0]);
        // Called after the consume, so the two indexes bound exactly this frame's new samples;
        // they are equal when none arrived.
        s_record(s_rings[0].samples, s_rings[0].previousConsumed, s_rings[0].newestConsumed);
        traceRing("joy_record_func_after", s_rings[0]);
    }
    pcRamromTraceLoopPhase("joy_wrapper_exit");
}

// Does not select ring 1 for the queries; that takes joySetContDataIndex. A count of -1 returns
// the ring to the presence mask.
void joySetPlaybackFunc(JoyPlaybackFn fn, int32_t forcedCount) {
    s_playback = fn;
    s_rings[1].forcedCount = forcedCount;
}

void joySetRecordFunc(JoyRecordFn fn) { s_record = fn; }

void joySetContDataIndex(int32_t index) {
    if (index == 0 || index == 1) s_activeRing = index;
}

int32_t joyGetContDataIndex() { return s_activeRing; }

uint8_t joyGetConnectedControllers() { return s_presence; }

// Counts up from controller 0 and stops at the first gap: a mask of binary 1011 gives 2, not 3.
int32_t joyGetControllerCount() {
    if (active().forcedCount >= 0) return active().forcedCount;
    int32_t n = 0;
    while (n < JOY_MAX_CONTROLLERS && (s_presence & (1u << n))) n++;
    return n;
}

int8_t joyGetStickX(int8_t c) { return available(c) ? newest(c).stickX : 0; }
int8_t joyGetStickY(int8_t c) { return available(c) ? newest(c).stickY : 0; }
int8_t joyGetStickXPrevious(int8_t c) { return available(c) ? previous(c).stickX : 0; }
int8_t joyGetStickYPrevious(int8_t c) { return available(c) ? previous(c).stickY : 0; }

uint16_t joyGetButtons(int8_t c, uint16_t mask) { return available(c) ? newest(c).buttons & mask : 0; }

uint16_t joyGetButtonsPressedThisFrame(int8_t c, uint16_t mask) {
    return available(c) ? active().pressed[c] & mask : 0;
}

// Multiplies before dividing to keep precision, then truncates: for 0..10 a stick at 30 gives 10 *
// 90 / 120 = 7.
int32_t joyGetStickXInRange(int8_t c, int32_t lo, int32_t hi) {
    return lo + ((hi - lo) * stickRangeV(c, true)) / STICK_RANGE_SPAN;
}

int32_t joyGetStickYInRange(int8_t c, int32_t lo, int32_t hi) {
    return lo + ((hi - lo) * stickRangeV(c, false)) / STICK_RANGE_SPAN;
}

float joyGetStickXInRangef(int8_t c, float lo, float hi) { return stickRangef(c, true, lo, hi); }
float joyGetStickYInRangef(int8_t c, float lo, float hi) { return stickRangef(c, false, lo, hi); }

int32_t joyGamePakProbe() { return osEepromProbe(&s_queue); }
int32_t joyGamePakRead(uint8_t address, uint8_t* buffer) { return osEepromRead(&s_queue, address, buffer); }
int32_t joyGamePakWrite(uint8_t address, uint8_t* buffer) { return osEepromWrite(&s_queue, address, buffer); }
int32_t joyGamePakLongRead(uint8_t address, uint8_t* buffer, int32_t length) {
    return osEepromLongRead(&s_queue, address, buffer, length);
}
int32_t joyGamePakLongWrite(uint8_t address, uint8_t* buffer, int32_t length) {
    return osEepromLongWrite(&s_queue, address, buffer, length);
}

void joyRumblePakStart(int32_t player, float seconds) {
    if (s_playback) return; // a replay never shakes the pad
    platformRumblePlayer(player, seconds);
}

// Not held back during playback, so a rumble started earlier can still be stopped.
void joyRumblePakStop() { platformRumbleStopAll(); }

// No accessory pack is ever reported, so the motor bookkeeping has nothing to drive.
void joyRumblePakInit() {}
void joyRumblePakTick() {}
void joyDisablePoll() {}
void joyEnablePoll() {}
int32_t osPfsChecker() { return 8; }

void joyButtonsToString(char* out, uint16_t buttons) {
    if (!out) return;
    for (int i = 0; i < 16; i++) out[i] = (buttons & (0x8000u >> i)) ? '1' : ' ';
}

ContData* joyGetContData(int32_t index) { return (index == 0 || index == 1) ? &s_rings[index] : nullptr; }

// Making the queue anew discards pending messages, and joyPoll stays idle until joyCheckStatus
// runs again.
void joyResetForTest() {
    std::memset(s_rings, 0, sizeof s_rings);
    s_rings[0].forcedCount = s_rings[1].forcedCount = -1;
    s_activeRing = 0;
    s_playback = nullptr;
    s_record = nullptr;
    s_presence = 0;
    s_firstCheckDone = false;
    s_readCount = 0;
    osCreateMesgQueue(&s_queue, s_queueSlots, JOY_QUEUE_SLOTS);
}
