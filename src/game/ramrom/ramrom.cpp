// ramrom.cpp -- demo playback and recording: the built-in stream table, the header and block steps, the
// controller hooks, stop events, the alignment aids and the demo traces.
#include "game/ramrom/ramrom.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "formats/bg_format.h"
#include "formats/ramrom_format.h"
#include "game/chr/chr.h"
#include "game/clock/clock.h"
#include "game/file/file.h"
#include "game/front/front.h"
#include "game/front/front_rules.h"
#include "game/hostcomm/hostcomm.h"
#include "game/joy/joy.h"
#include "game/lv/lv.h"
#include "game/player/player.h"
#include "game/ramromplay/ramromplay.h"
#include "game/random/random.h"
#include "game/tavoview/tavoview.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "platform/sdl/platform_sdl.h"

namespace fmt = ramromfmt;

namespace {

constexpr int32_t kEndMarginTicks = 60; // a demo ends this long before its recorded total time
constexpr int32_t kMaxDevtoolNames = 9999; // a host that answers "exists" for every name ends the search
// Must stay a power of two, because the recorder rounds block lengths up with a bit mask.
constexpr uint32_t kWriteUnit = 16;

// The playback record lives below this module, where the controller and generator code read it.
RamromState& s = g_ramromState;
// Serves as the header of the demo being played and of the one being recorded; ptr_active_demofile
// points here while either is in use.
fmt::Header s_header;
// The seeds and front-end settings in force before a demo took over, kept for stop_demo_playback
// to put back.
fmt::Header s_savedSettings;
// Head of the last block loaded. A terminator or a failed read is not copied here, so the handler
// still sees the last real block.
uint8_t s_blockHead[fmt::kBlockHeadBytes];
uint8_t s_blockSamples[fmt::kMaxSampleBytes];
// A recorded block with room for the writer's 16-byte rounding.
uint8_t s_recordBlock[fmt::kBlockHeadBytes + fmt::kMaxSampleBytes + kWriteUnit];
// Backs the addresses from fmt::kHostAreaAddress upwards; romWrite turns such an address into an
// index here.
uint8_t s_recordingArea[fmt::kHostAreaBytes];
// End of the furthest byte written in this recording, counted from the start of the area.
uint32_t s_recordingHigh;

LogBudget s_writeRefusals{LogArea::Game, "ramrom_write_refused", 1};

// Any non-empty text turns a switch on, including "0".
bool switchOn(const char* v) { return v && *v; }

// A block head has one byte for the seed, so only the low byte can be compared: a seed ending in
// 0xABCD gives 0xCD, or 205.
int32_t seedLow() { return int32_t(g_randomSeed & 0xFF); }
uint64_t callsSinceRestore() { return pcRandomGetNextCallCount() - s.callBase; }

// The generator as the playback record's traces and seed watch read it.
const RamromRandomSource kRandomSource{&g_randomSeed, pcRandomGetNextCallCount};
void useRandomSource() { ramromplaySetRandomSource(&kRandomSource); }

// ---- Traces ----

void blockTrace(const char* tag, const char* phase) {
    // The block pointer is null until a block is loaded and after the pointers are cleared, so
    // there may be no head to print.
    if (!switchOn(sw::HALVO_TRACE_RAMROM_BLOCKS.text()) || !s.ramrom_blkbuf_2) return;
    const uint8_t* h = s.ramrom_blkbuf_2;
    std::fprintf(stderr,
                 "[%s] phase=%s stream_offset=%u stream_offset_after_block=%u call_count=%llu "
                 "calls_since_restore=%llu seed=0x%016llx seed_low=%u block_count=%d speedframes=%d randseed=%d "
                 "check=%d\n",
                 tag, phase, s.blockOffset, s.blockEnd, (unsigned long long)pcRandomGetNextCallCount(),
                 (unsigned long long)callsSinceRestore(), (unsigned long long)g_randomSeed, unsigned(seedLow()),
                 h[fmt::kCountAt], h[fmt::kSpeedAt], h[fmt::kSeedAt], h[fmt::kCheckAt]);
}

// ---- Stop events and the fade ----

void stopEvent(const char* reason, int32_t abortButtons = 0, int32_t randExpected = -1, int32_t randActual = -1,
               int32_t checkExpected = -1, int32_t checkActual = -1) {
    // Each stop overwrites the details of the one before, while count goes on adding up until
    // pcRamromSetTraceSource clears the event. A value of -1 means that the figure played no part
    // in this stop.
    RamromStopEvent& e = s.stop;
    std::snprintf(e.reason, sizeof e.reason, "%s", reason);
    e.count += 1;
    e.inputStreamOffset = ramromplayInputOffset(s.address_demo_loaded);
    e.callCount = pcRandomGetNextCallCount();
    e.callsSinceRestore = callsSinceRestore();
    e.seed = g_randomSeed;
    e.abortButtons = abortButtons;
    e.randExpected = randExpected;
    e.randActual = randActual;
    e.checkExpected = checkExpected;
    e.checkActual = checkActual;
}

void stopAndFade(const char* reason, int32_t abortButtons = 0, int32_t randExpected = -1, int32_t randActual = -1,
                 int32_t checkExpected = -1, int32_t checkActual = -1) {
    // The event is taken first, so its seed and call count are those of the moment the stop was
    // found.
    stopEvent(reason, abortButtons, randExpected, randActual, checkExpected, checkActual);
    ramromFadeToTitle();
}

// ---- Settings a demo saves and restores ----

void captureSettings(fmt::Header& h) {
    // Fills in only the seeds and front-end settings; stage, difficulty, controllers and save slot
    // are left to the caller.
    h.randomSeed = g_randomSeed;
    h.chrObjRandomSeed = g_chrObjRandomSeed;
    FrontDemoSettings f{};
    frontGetDemoSettings(&f);
    h.gamemode = f.gamemode;
    h.players = f.players;
    h.scenario = f.scenario;
    h.mpStage = f.mpStage;
    h.gameLength = f.gameLength;
    h.weaponSet = f.weaponSet;
    for (int i = 0; i < 4; ++i) {
        h.chars[i] = f.chars[i];
        h.handicap[i] = f.handicap[i];
        h.style[i] = f.style[i];
        h.team[i] = f.team[i];
    }
    h.aim = f.aim;
}

// Leaves both random seeds alone, so callers set those themselves.
void applySettings(const fmt::Header& h) {
    // The values are matched by position. The empty braces are the chars, handicap, style and team
    // arrays, filled in below, and aim sits between the last two.
    FrontDemoSettings f{h.gamemode, h.players, h.scenario, h.mpStage, h.gameLength, h.weaponSet, {}, {}, {},
                        h.aim,      {}};
    for (int i = 0; i < 4; ++i) {
        f.chars[i] = h.chars[i];
        f.handicap[i] = h.handicap[i];
        f.style[i] = h.style[i];
        f.team[i] = h.team[i];
    }
    frontSetDemoSettings(f);
}

bool inRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }
bool allInRange(const int32_t (&v)[4], int32_t lo, int32_t hi) {
    for (int32_t x : v)
        if (!inRange(x, lo, hi)) return false;
    return true;
}

// What a header must hold before the game takes its settings: the block and ring buffers hold four
// controllers, the stage picks a level-table row and the difficulty one of four, and every multiplayer
// setting indexes a table of the front end.
const char* headerFault(const fmt::Header& h) {
    // The first field out of range is named for the log line; null means that every check passed.
    if (!bgfmt::levelHasRow(h.stage)) return "stage";
    if (!inRange(h.difficulty, 0, 3)) return "difficulty";
    if (h.controllers > fmt::kMaxControllers) return "controllers";
    if (!inRange(h.players, 0, 4)) return "players";
    if (!allInRange(h.chars, -1, 63)) return "character";
    if (!allInRange(h.handicap, 0, 10)) return "handicap";
    if (!allInRange(h.style, 0, 7)) return "control_style";
    if (!inRange(h.scenario, 0, 7)) return "scenario";
    if (!inRange(h.mpStage, 0, 11)) return "mp_stage";
    if (!inRange(h.gameLength, 0, 7)) return "game_length";
    if (!inRange(h.aim, 0, 3)) return "aim";
    if (!inRange(h.weaponSet, 0, 13)) return "weapon_set";
    return nullptr;
}

// ---- Name matching ----

// Letters and digits only, letters in lower case.
void foldName(const char* in, char* out, size_t cap) {
    // "Ab-C 1" folds to "abc1", so case, spaces and punctuation don't matter. The loop stops one
    // short of cap to leave room for the closing zero.
    size_t n = 0;
    for (; in && *in && n + 1 < cap; ++in)
        if (std::isalnum(static_cast<unsigned char>(*in)))
            out[n++] = char(std::tolower(static_cast<unsigned char>(*in)));
    out[n] = 0;
}

// A row matches by its name or its alias, and the first matching row wins. The pointer refers to
// the built-in table, so there is nothing to free.
const fmt::BuiltInDemo* findDemo(const char* name) {
    if (!name) return nullptr;
    char want[64], row[64];
    foldName(name, want, sizeof want);
    if (std::strlen(name) >= sizeof want) return nullptr; // longer than any name: folding would cut it
    for (const fmt::BuiltInDemo& d : fmt::kBuiltInDemos) {
        foldName(d.name, row, sizeof row);
        if (std::strcmp(want, row) == 0) return &d;
        foldName(d.alias, row, sizeof row);
        if (std::strcmp(want, row) == 0) return &d;
    }
    return nullptr;
}

// ---- Alignment aids ----

void markLoadedBlock() {
    // With a mark covering 400 to 420, a block at 380 leaves it waiting, a block at 400 is
    // compared with it, and a block at 420 or beyond drops it as passed.
    RamromBlockMark& u = s.upcoming;
    if (!u.set) return;
    if (s.blockOffset < u.end && s.blockOffset != u.offset) return;
    if (s.blockOffset != u.offset) {
        u.set = false;
        return;
    }
    // The place alone isn't enough: the end and the head bytes must agree too before the seed
    // check may be waived for this block.
    if (u.end == s.blockEnd && std::memcmp(u.head, s_blockHead, sizeof s_blockHead) == 0) {
        s.prevalidated = u;
        pcRamromTraceLoopPhase("ramrom_iterate_seed_prevalidated");
    }
}

// The head of the block right after the current one, when it can be read.
bool peekNextHead(uint8_t (&head)[4]) { return ramromplayReadStream(head, s.address_demo_loaded, sizeof head); }

} // namespace

// ---- Names and starts ----

int pcRamromReplayNameIsValid(const char* name) { return findDemo(name) ? 1 : 0; }

int pcRamromStartReplayByName(const char* name) {
    const fmt::BuiltInDemo* d = findDemo(name);
    if (!d) {
        std::fprintf(stderr, "[RAMROM-PC] unknown RAMROM demo '%s'\n", name ? name : "");
        return 0;
    }
    std::printf("[RAMROM-PC] Start demo: %s\n", d->name);
    std::fflush(stdout);
    return replay_recorded_ramrom_at_address(d->offset) ? 1 : 0;
}

// The header is read and checked in local storage and copied to the shared state only once it
// passes. A refused demo therefore leaves the active header, the cursor and the playback flag as
// they were, though the trace state has already been reset for the new address.
int32_t replay_recorded_ramrom_at_address(uint32_t address) {
    pcRamromSetTraceSource(address);
    uint8_t raw[fmt::kHeaderBytes];
    if (!ramromplayReadStream(raw, address, sizeof raw)) {
        std::fprintf(stderr, "[RAMROM-PC] demo header at 0x%x cannot be read; no demo starts\n", address);
        return 0;
    }
    fmt::Header h{};
    fmt::decodeHeader(raw, &h);
    if (const char* fault = headerFault(h)) {
        std::fprintf(stderr, "[RAMROM-PC] demo header at 0x%x refused: %s out of range; no demo starts\n", address,
                     fault);
        return 0;
    }
    s_header = h;
    s.ptr_active_demofile = &s_header;
    s.address_demo_loaded = address + fmt::kHeaderBytes;
    // Marks the demo as pending. Playback becomes active in
    // test_if_recording_demos_this_stage_load, after the menu change below has led to a stage
    // load.
    s.g_ramromPlayBackFlag = 1;
    set_solo_and_ptr_briefing(h.stage);
    set_selected_difficulty(h.difficulty);
    frontChangeMenu(MENU_RUN_STAGE, 1);
    return 1;
}

void replay_recorded_ramrom_from_host() { replay_recorded_ramrom_at_address(fmt::kHostAreaAddress); }

void select_ramrom_to_play() {
    const int32_t highest = fileGetHighestStageUnlockedAnyFolder();
    // Counts the leading rows up to the first with no offset or with a stage not yet unlocked;
    // later rows aren't looked at, so the order of the table matters.
    int32_t count = 0;
    while (count < fmt::kBuiltInDemoCount && fmt::kBuiltInDemos[count].offset &&
           fmt::kBuiltInDemos[count].minStage <= highest)
        ++count;
    // Also keeps the remainder below from dividing by zero.
    if (count == 0) return;
    replay_recorded_ramrom_at_address(fmt::kBuiltInDemos[randomGetNext() % uint32_t(count)].offset);
}

// Only arms the recorder; the header is made and the hook installed at the next stage load.
void setRamRomRecordSlot(int32_t slot) {
    useRandomSource();
    s.g_ramromRecordFlag = 1;
    s.record_slot_num = slot;
}

// ---- Stage load and end ----

void test_if_recording_demos_this_stage_load(int32_t stage, int32_t difficulty) {
    if (s.g_ramromRecordFlag) {
        fmt::Header& h = s_header;
        // Starts from an empty header so that nothing of an earlier demo is left in it.
        h = fmt::Header{};
        h.stage = stage;
        h.difficulty = difficulty;
        h.controllers = int32_t(uint8_t(joyGetControllerCount()));
        h.recordSlot = s.record_slot_num;
        SaveSlot slot{};
        fileCopySaveForCurrentFolder(&slot);
        std::memcpy(h.saveSlot, slot.bytes, sizeof h.saveSlot);
        // Taken while the stage loads, the same point at which playback puts the seeds back, so
        // both runs start from the same generator state.
        captureSettings(h);
        s.ptr_active_demofile = &h;
        s.recording_ramrom_flag = 1;
        s.recordingSetUp = 1;
        // Holds back the first-block random draws until the first block has been recorded.
        s.firstBlockWorkRun = false;
        s_recordingHigh = 0;
        joySetRecordFunc(record_player_input_as_packet);
        s.address_demo_loaded = fmt::kHostAreaAddress;
        uint8_t raw[fmt::kHeaderBytes];
        fmt::encodeHeader(h, raw);
        // A provisional header: the total time and stream length are still 0 and are filled in
        // when stop_recording_ramrom writes it again.
        romWrite(raw, s.address_demo_loaded, sizeof raw);
        // Cleared so that one request records one stage load.
        s.g_ramromRecordFlag = 0;
        s.address_demo_loaded += fmt::kHeaderBytes;
        pcRamromTraceLoopPhase("record_header_ready");
    }
    if (s.g_ramromPlayBackFlag && s.ptr_active_demofile) {
        const fmt::Header& h = *s.ptr_active_demofile;
        set_solo_and_ptr_briefing(h.stage);
        set_selected_difficulty(h.difficulty);
        lvlSetSelectedDifficulty(h.difficulty);
        SaveSlot slot{};
        std::memcpy(slot.bytes, h.saveSlot, sizeof slot.bytes);
        set_selected_foldernum_and_copy_demo_eeprom(&slot);
        s_savedSettings = fmt::Header{};
        // Must come before the seeds and settings are replaced below, or stopping the demo would
        // restore the demo's own values.
        captureSettings(s_savedSettings);
        g_randomSeed = h.randomSeed;
        g_chrObjRandomSeed = h.chrObjRandomSeed;
        // Random calls are counted from this point, so traces show how many draws the demo itself
        // has made.
        s.callBase = pcRandomGetNextCallCount();
        s.restoredSeed = h.randomSeed;
        pcRandomTraceSetRamromActive(1);
        applySettings(h);
        pcRamromTraceLoopPhase("playback_registers_restored");
        s.is_ramrom_flag = 1;
        s.playbackSetUp = 1;
        joySetPlaybackFunc(ramrom_replay_handler, h.controllers);
        // From here the game reads the demo's samples; the replay handler switches back to index 0
        // for a moment to see the real controller.
        joySetContDataIndex(1);
        pcRamromTraceLoopPhase("playback_activated");
        s.g_ramromPlayBackFlag = 0;
    }
}

// Loads one block: head, samples, bookkeeping, then the frame counters. The cursor moves on only
// after a good block, so after a stop it still stands at the terminator or at the place that
// couldn't be read.
void iterate_ramrom_entries_handle_camera_out() {
    pcRamromTraceLoopPhase("ramrom_iterate_enter");
    const int32_t c = ramromplayControllers();
    uint8_t head[fmt::kBlockHeadBytes];
    bool read = ramromplayReadStream(head, s.address_demo_loaded, sizeof head);
    // blockBytes counts the head as well, so it is taken off here. With 3 samples and 2
    // controllers there are 6 sample records left to read.
    const uint32_t samples = read ? fmt::blockBytes(head[fmt::kCountAt], c) - fmt::kBlockHeadBytes : 0;
    // A block may hold no samples and still carry a frame pace; it is then complete once its head
    // is read.
    if (read && samples)
        read = ramromplayReadStream(s_blockSamples, s.address_demo_loaded + fmt::kBlockHeadBytes, samples);
    pcRamromTraceLoopPhase("ramrom_iterate_after_header");
    // A stop keeps the last block's pace, so the fade that follows still runs.
    if (!read || fmt::isTerminator(head)) {
        stopAndFade(read ? "terminator" : "read_failed");
        // Keeps the handler from feeding the last block's samples a second time.
        s.blockPending = false;
        updateFrameCounters(s.lastSpeedFrames);
        pcRamromTraceLoopPhase("ramrom_iterate_after_update_frame_counters");
        return;
    }
    std::memcpy(s_blockHead, head, sizeof head);
    s.ramrom_blkbuf_2 = s_blockHead;
    s.ramrom_blkbuf_3 = s_blockSamples;
    s.blockPending = true;
    s.blockOffset = ramromplayInputOffset(s.address_demo_loaded);
    s.blockEnd = s.blockOffset + fmt::kBlockHeadBytes + samples;
    s.blockLoadCount += 1;
    // Needs the block's offset, end and head, so it comes after all three are set.
    markLoadedBlock();
    blockTrace("RAMROM-BLOCK", "load");
    s.address_demo_loaded += fmt::kBlockHeadBytes + samples;
    pcRamromTraceLoopPhase("ramrom_iterate_after_advance");
    s.lastSpeedFrames = head[fmt::kSpeedAt];
    updateFrameCounters(head[fmt::kSpeedAt]);
    pcRamromTraceLoopPhase("ramrom_iterate_after_update_frame_counters");
    if (!s.ptr_active_demofile) return;
    // The total time comes from the stream: any 32-bit value, so the margin is taken in 64 bits.
    const int64_t t = int64_t(s.ptr_active_demofile->totalTime) - kEndMarginTicks;
    // True only in the frame that crosses the mark, so this stop is raised once. A total time of
    // 1000 gives 940: at timer 942 with a step of 3 the previous time was 939, so it stops; at 945
    // the previous time was 942, so it doesn't.
    if (g_GlobalTimer >= t && int64_t(g_GlobalTimer) - g_ClockTimer < t) stopAndFade("total_time");
}

// Finishes a running recording first, then undoes playback. Without a set-up playback it returns
// early, so a second call changes nothing.
void stop_demo_playback() {
    if (s.recordingSetUp) stop_recording_ramrom();
    if (!s.playbackSetUp) return;
    pcRamromTraceLoopPhase("playback_stopping");
    // The seeds are put back separately because applySettings doesn't carry them.
    g_randomSeed = s_savedSettings.randomSeed;
    g_chrObjRandomSeed = s_savedSettings.chrObjRandomSeed;
    applySettings(s_savedSettings);
    joySetPlaybackFunc(nullptr, -1);
    joySetContDataIndex(0);
    s.is_ramrom_flag = 0;
    s.g_ramromPlayBackFlag = 0;
    s.playbackSetUp = 0;
    s.blockPending = false;
    pcRandomTraceSetRamromActive(0);
}

// Drops the pointers but leaves the buffers' bytes. With no header the total-time check is skipped
// and check_ramrom_flags returns 0.
void clear_ramrom_block_buffer_heading_ptrs() {
    s.ptr_active_demofile = nullptr;
    s.ramrom_blkbuf_2 = nullptr;
    s.ramrom_blkbuf_3 = nullptr;
}

void ramromFadeToTitle() {
    // Several checks can ask for the fade, even in the same frame; the camera mode is set only if
    // it isn't already the fade.
    if (tavoviewGetCameraMode() != CAMERA_DEMO_END_FADE) tavoviewSetCameraMode(CAMERA_DEMO_END_FADE);
}

void ramromReset() {
    useRandomSource();
    ramromplayReset();
    s.symbol = "";
    s_header = s_savedSettings = fmt::Header{};
    // Empties what ramromRecordingArea returns; the bytes themselves stay in place.
    s_recordingHigh = 0;
    pcRamromSetTraceSource(0);
    s_writeRefusals.reset();
}

int32_t get_is_ramrom_flag() { return s.is_ramrom_flag; }
int32_t get_recording_ramrom_flag() { return s.recording_ramrom_flag; }
// Nonzero while a demo is waiting for its stage load, not while it is playing.
int32_t interface_menu0B_runstage() { return s.g_ramromPlayBackFlag; }

int32_t check_ramrom_flags() {
    // The answer is 0 outside a demo, so a 0 alone doesn't tell slot 0 from no demo.
    if ((s.recording_ramrom_flag || s.is_ramrom_flag) && s.ptr_active_demofile) return s.ptr_active_demofile->recordSlot;
    return 0;
}

// ---- Controller hooks ----

int32_t ramrom_replay_handler(ContSampleSlot* samples, int32_t index) {
    // Unpacks the pending block into the controller ring, checks it against the game's state, then
    // looks for a real button press. It returns the last slot filled, or the index it started from
    // if the block had no samples.
    pcRamromTraceLoopPhase("replay_handler_enter");
    if (index < 0 || index >= JOY_RING_SLOTS) index = 0; // only slots of the ring are written
    const uint8_t* h = s_blockHead;
    const uint8_t blockSeed = h[fmt::kSeedAt], blockCheck = h[fmt::kCheckAt];
    int32_t computedCheck = -1;
    // Nothing new since the last frame (the stream stopped): no samples and nothing to check.
    if (s.blockPending && samples) {
        // Consumed at once, so another call before the next load adds no samples and repeats no
        // checks.
        s.blockPending = false;
        const int32_t c = ramromplayControllers();
        const int32_t n = h[fmt::kCountAt];
        uint32_t sum = 0;
        for (int32_t i = 0; i < n; ++i) {
            // Writing begins in the slot after index and wraps to slot 0 at the end of the ring.
            index = (index + 1) % JOY_RING_SLOTS;
            for (int32_t k = 0; k < JOY_MAX_CONTROLLERS; ++k) {
                ContPad& pad = samples[index][k];
                // Every pad is cleared first, so controllers that the demo doesn't use read as
                // untouched.
                pad = ContPad{};
                if (k >= c) continue;
                // Samples are stored one after another, each with all its controllers: with 2
                // controllers, sample 1 of controller 1 is record 3, counting from 0.
                const uint8_t* b = s_blockSamples + (uint32_t(i) * uint32_t(c) + uint32_t(k)) * fmt::kSampleBytes;
                pad.stickX = int8_t(b[0]);
                pad.stickY = int8_t(b[1]);
                // The low byte comes first: 0x10 then 0x80 gives 0x8010.
                pad.buttons = uint16_t(b[2] | b[3] << 8);
            }
            for (int32_t k = 0; k < c; ++k)
                for (uint32_t j = 0; j < fmt::kSampleBytes; ++j)
                    sum += s_blockSamples[(uint32_t(i) * uint32_t(c) + uint32_t(k)) * fmt::kSampleBytes + j];
        }
        blockTrace("RAMROM-CHECK", "handler");
        pcRamromTraceLoopPhase("replay_handler_after_samples");
        // A prevalidated block had its seed byte checked earlier; random draws made since then may
        // have moved the seed, so comparing it again could stop a good demo.
        const bool prevalidated = pcRamromCurrentBlockSeedPrevalidationMatches();
        if (prevalidated) pcRamromTraceLoopPhase("replay_handler_seed_prevalidated");
        else if (blockSeed != seedLow()) stopAndFade("randseed_mismatch", 0, blockSeed, seedLow());
        // Kept to 8 bits: a sample sum of 300 with speed 2, count 1 and seed 205 makes 508, which
        // is stored as 252.
        const uint8_t computed = uint8_t(sum + h[fmt::kSpeedAt] + h[fmt::kCountAt] + h[fmt::kSeedAt]);
        computedCheck = computed;
        if (computed == blockCheck) {
            // These draws change the seed, so they wait until the first block's seed byte has been
            // compared.
            if (!s.firstBlockWorkRun) {
                s.firstBlockWorkRun = true;
                pcChrlvRunDeferredRamromFirstBlockIdleAnimation();
                pcTheadRunDeferredRamromFirstBlockIdleRoll();
            }
            // Once the second block has passed its checksum, the work held back by
            // pcRamromShouldDeferUpcomingBlockBoundaryActionTick is run, a single time per demo.
            if (s.blockLoadCount == 2 && !s.upcomingBlockWorkRun) {
                s.upcomingBlockWorkRun = true;
                pcChrlvRunDeferredRamromUpcomingBlockRngEvents();
            }
        } else {
            stopAndFade("checksum_mismatch", 0, blockSeed, seedLow(), blockCheck, computed);
        }
        pcRamromTraceLoopPhase("replay_handler_after_checks");
        // A mark is good for one block: the matched one is retired, while a mark for a later block
        // stays set.
        if (s.upcoming.set && s.prevalidated.set && s.upcoming.offset == s.prevalidated.offset) s.upcoming.set = false;
        s.prevalidated.set = false;
    }
    // Reads the real controller for the abort check. Index 1 must be set again below, or the game
    // would go on with live input instead of the demo's.
    joySetContDataIndex(0);
    const uint16_t pressed = joyGetButtonsPressedThisFrame(0, 0xFFFF);
    if (pressed) {
        const bool block = s.ramrom_blkbuf_2 != nullptr;
        // The expected values are -1 if no block has been loaded yet, and the computed check is -1
        // if this call had no block to check.
        stopAndFade("abort_buttons", pressed, block ? blockSeed : -1, seedLow(), block ? blockCheck : -1,
                    computedCheck);
        frontLatchTitleKeypress();
    }
    joySetContDataIndex(1);
    pcRamromTraceLoopPhase("replay_handler_exit");
    return index;
}

// Writes one block for the ring slots after previous, up to and including current. A block is
// written even when there are no new samples, so the frame pace and seed byte are still recorded.
void record_player_input_as_packet(const ContSampleSlot* samples, int32_t previous, int32_t current) {
    pcRamromTraceLoopPhase("record_func_enter");
    if (!s.recording_ramrom_flag || !samples) return;
    // Capped because the block buffer has room for kMaxControllers.
    const int32_t c = ramromplayControllers() > fmt::kMaxControllers ? fmt::kMaxControllers : ramromplayControllers();
    const bool slots = previous >= 0 && previous < JOY_RING_SLOTS && current >= 0 && current < JOY_RING_SLOTS;
    // The added ring size handles the wrap: from the last slot to slot 1 gives 2 samples. Indices
    // outside the ring give none.
    const int32_t n = !slots || previous == current ? 0 : (current - previous + JOY_RING_SLOTS) % JOY_RING_SLOTS;
    uint8_t* head = s_recordBlock;
    uint8_t* out = s_recordBlock + fmt::kBlockHeadBytes;
    uint32_t sum = 0, at = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const ContSampleSlot& slot = samples[(previous + i) % JOY_RING_SLOTS];
        for (int32_t k = 0; k < c; ++k) {
            const uint8_t b[4] = {uint8_t(slot[k].stickX), uint8_t(slot[k].stickY), uint8_t(slot[k].buttons),
                                  uint8_t(slot[k].buttons >> 8)};
            // Stores each byte and adds it to the checksum in one step, in the order the replay
            // handler reads them back.
            for (uint8_t v : b) sum += out[at++] = v;
        }
    }
    head[fmt::kSpeedAt] = uint8_t(speedgraphframes);
    head[fmt::kCountAt] = uint8_t(n);
    // Must be taken before the first-block draws further down, since playback compares this byte
    // before it runs the same draws.
    head[fmt::kSeedAt] = uint8_t(seedLow());
    // Adds the first three head bytes, which must be speed, count and seed for the sum to agree
    // with the one in the replay handler.
    head[fmt::kCheckAt] = uint8_t(sum + head[0] + head[1] + head[2]);
    const uint32_t length = fmt::kBlockHeadBytes + at;
    // A 28-byte block is written as 32 bytes, but the cursor moves on by 28, so the next block
    // overwrites the padding and the stream has no gaps.
    const uint32_t padded = (length + kWriteUnit - 1) & ~(kWriteUnit - 1);
    std::memset(s_recordBlock + length, 0, padded - length);
    romWrite(s_recordBlock, s.address_demo_loaded, padded);
    s.address_demo_loaded += length;
    // Playback runs the held-back first-block draws once the first block passes; so does the recording,
    // once the first block's seed byte is written, or its own demo would stop at that block.
    if (!s.firstBlockWorkRun) {
        s.firstBlockWorkRun = true;
        pcChrlvRunDeferredRamromFirstBlockIdleAnimation();
        pcTheadRunDeferredRamromFirstBlockIdleRoll();
    }
    pcRamromTraceLoopPhase("record_func_exit");
}

// ---- Recording and the host ----

void stop_recording_ramrom() {
    if (!s.recording_ramrom_flag && !s.recordingSetUp) return;
    const uint8_t terminator[kWriteUnit] = {};
    romWrite(terminator, s.address_demo_loaded, sizeof terminator);
    // The write is a full 16 bytes, but only a block head's worth counts as part of the stream.
    s.address_demo_loaded += fmt::kBlockHeadBytes;
    // The time before the current frame's step. Playback fades kEndMarginTicks earlier: a demo of
    // 1000 ticks ends at 940.
    s_header.totalTime = g_GlobalTimer - g_ClockTimer;
    // Measured from the start of the area, so it includes the header and the terminator.
    s_header.streamLength = int32_t(s.address_demo_loaded - fmt::kHostAreaAddress);
    uint8_t raw[fmt::kHeaderBytes];
    fmt::encodeHeader(s_header, raw);
    // Replaces the provisional header written at the stage load, now that the time and length are
    // known.
    romWrite(raw, fmt::kHostAreaAddress, sizeof raw);
    joySetRecordFunc(nullptr);
    s.recording_ramrom_flag = 0;
    s.recordingSetUp = 0;
}

// Uses the first free name, trying replay/demo.1, then replay/demo.2 and so on, and sends nothing
// if all are taken. The length is set by stop_recording_ramrom, so stop the recording first.
void save_ramrom_to_devtool() {
    char name[32];
    for (int32_t n = 1; n <= kMaxDevtoolNames; ++n) {
        std::snprintf(name, sizeof name, "replay/demo.%d", n);
        uint32_t size = 0;
        if (hostcommHostCheckFileExists(name, &size)) continue;
        uint32_t length = uint32_t(s_header.streamLength);
        // Never sends more than was written in this recording. A negative length turns into a very
        // large unsigned value and is cut here as well.
        if (length > s_recordingHigh) length = s_recordingHigh;
        hostcommHostSendDump(name, s_recordingArea, length);
        return;
    }
}

void load_ramrom_from_devtool() {
    uint32_t size = 0;
    if (!hostcommHostCheckFileExists("replay/demo.load", &size)) return;
    hostcommHostRamRomLoad("replay/demo.load", fmt::kHostAreaAddress, int32_t(size));
    // A loaded file goes through the same header checks as a built-in demo and may be refused
    // there.
    replay_recorded_ramrom_at_address(fmt::kHostAreaAddress);
}

void romWrite(const void* data, uint32_t address, uint32_t length) {
    // Added in 64 bits because 0xFFFFFFF8 + 16 would wrap to 8 in 32 bits and pass the range
    // check. A write that doesn't fit is refused whole.
    const uint64_t end = uint64_t(address) + length;
    if (!data || address < fmt::kHostAreaAddress || end > uint64_t(fmt::kHostAreaAddress) + fmt::kHostAreaBytes) {
        if (s_writeRefusals.take())
            std::fprintf(stderr, "[RAMROM-PC] recording write at 0x%x (%u bytes) is outside the recording area\n",
                         address, length);
        return;
    }
    std::memcpy(s_recordingArea + (address - fmt::kHostAreaAddress), data, length);
    // The mark only moves up, so writing the header again at the end of a recording doesn't
    // shorten it.
    if (uint32_t(end - fmt::kHostAreaAddress) > s_recordingHigh) s_recordingHigh = uint32_t(end - fmt::kHostAreaAddress);
}

// A view, not a copy: later writes show through it, but its length is fixed at the time of the
// call.
std::span<const uint8_t> ramromRecordingArea() { return {s_recordingArea, s_recordingHigh}; }

// ---- Alignment aids ----

bool pcRamromShouldDeferFirstBlockRngConsumers() {
    // While recording, the draws wait until the first block is written.
    if (s.recording_ramrom_flag) return !s.firstBlockWorkRun;
    // In playback they wait while no block has been loaded and the cursor is no further than the
    // first block; with a base of 0 the cursor isn't looked at.
    return s.is_ramrom_flag && s.blockLoadCount == 0 && !s.firstBlockWorkRun &&
           (!s.base || s.address_demo_loaded <= s.base + fmt::kHeaderBytes);
}

// True only between the first and second block loads, when the current seed already matches the
// second block's seed byte. More draws at that point would break the match, so they are held until
// the replay handler has checked that block.
bool pcRamromShouldDeferUpcomingBlockBoundaryActionTick() {
    if (!s.is_ramrom_flag || s.upcomingBlockWorkRun || s.blockLoadCount != 1) return false;
    if (ramromplayInputOffset(s.address_demo_loaded) != s.blockEnd) return false;
    uint8_t next[4];
    // At the end of the stream, or at a terminator, there is no coming block to wait for.
    if (!peekNextHead(next) || (next[fmt::kCountAt] == 0 && next[fmt::kSpeedAt] == 0)) return false;
    return next[fmt::kSeedAt] == seedLow();
}

// The waiting mark, the prevalidated copy and the loaded block must all describe the same block.
// The replay handler asks before it clears either mark, so a later call gives false.
bool pcRamromCurrentBlockSeedPrevalidationMatches() {
    const RamromBlockMark& p = s.prevalidated;
    return s.upcoming.set && p.set && p.offset == s.blockOffset && p.end == s.blockEnd &&
           std::memcmp(p.head, s_blockHead, sizeof s_blockHead) == 0 && s.upcoming.offset == p.offset;
}

// ---- Trace ----

void pcRamromGetTraceState(RamromTraceState* st) {
    if (!st) return;
    *st = RamromTraceState{};
    st->active = s.is_ramrom_flag;
    st->playbackPending = s.g_ramromPlayBackFlag;
    st->demoRelated = s.playbackSetUp;
    st->recording = s.recording_ramrom_flag;
    // With no active header, or no block below, the related fields read -1, which keeps them apart
    // from a real 0.
    const fmt::Header* h = s.ptr_active_demofile;
    st->stage = h ? h->stage : -1;
    st->difficulty = h ? h->difficulty : -1;
    st->sizeCmds = h ? h->controllers : -1;
    st->totalTime = h ? h->totalTime : -1;
    st->fileSize = h ? h->streamLength : -1;
    st->baseOffset = s.base;
    st->cursorOffset = ramromplayCursorOffset();
    // A cursor still inside the header gives 0 instead of wrapping below it.
    st->inputStreamOffset = st->cursorOffset >= fmt::kHeaderBytes ? st->cursorOffset - fmt::kHeaderBytes : 0;
    const uint8_t* b = s.ramrom_blkbuf_2;
    st->blockCount = b ? b[fmt::kCountAt] : -1;
    st->blockSpeedFrames = b ? b[fmt::kSpeedAt] : -1;
    st->blockRandSeed = b ? b[fmt::kSeedAt] : -1;
    st->blockCheck = b ? b[fmt::kCheckAt] : -1;
    st->callCount = pcRandomGetNextCallCount();
    st->callBase = s.callBase;
    st->callsSinceRestore = callsSinceRestore();
    st->restoredSeed = s.restoredSeed;
    st->seedLow = seedLow();
    st->symbol = s.symbol ? s.symbol : "";
    st->stopReason = s.stop.reason;
    st->stopEventCount = s.stop.count;
    st->stopInputStreamOffset = s.stop.inputStreamOffset;
    st->stopRandomCallCount = s.stop.callCount;
    st->stopRandomCallsSinceRestore = s.stop.callsSinceRestore;
    st->stopRandomSeed = s.stop.seed;
    st->abortButtons = s.stop.abortButtons;
    st->randSeedExpected = s.stop.randExpected;
    st->randSeedActual = s.stop.randActual;
    st->checksumExpected = s.stop.checkExpected;
    st->checksumActual = s.stop.checkActual;
}

// Clears what belongs to the previous demo: stop event, marks, offsets, counters and held-back
// work. Address 0 stands for no demo.
void pcRamromSetTraceSource(uint32_t address) {
    useRandomSource();
    s.stop = RamromStopEvent{};
    s.stop.randExpected = s.stop.randActual = s.stop.checkExpected = s.stop.checkActual = -1;
    s.upcoming = s.prevalidated = RamromBlockMark{};
    for (RamromBlockMark* m : {&s.upcoming, &s.prevalidated}) std::memset(m->head, 0xFF, sizeof m->head);
    s.firstBlockWorkRun = s.upcomingBlockWorkRun = false;
    s.blockOffset = s.blockEnd = 0;
    s.blockLoadCount = 0;
    s.blockPending = false;
    // A demo that stops before its first block still advances the frame counters by 1, so its fade
    // can run.
    s.lastSpeedFrames = 1;
    s.callBase = pcRandomGetNextCallCount();
    pcRandomTraceSetRamromActive(0);
    s.base = address;
    s.symbol = "";
    for (const fmt::BuiltInDemo& d : fmt::kBuiltInDemos)
        if (address && d.offset == address) s.symbol = d.name;
}
