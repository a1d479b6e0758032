// chrlv_ramrom.cpp -- services around the chrs: the random draws and idle animations held back for
// demo replay and their runners, the replay, spawn and off-screen travel traces, and the test whether a
// waypoint's pad stands on a tile.
#include <cstdio>

#include "game/bg/bg.h"
#include "game/chr/chr_local.h"
#include "game/chr/chrlv_local.h"
#include "game/lv/lv.h"
#include "game/prop/prop.h"
#include "game/ramrom/ramrom.h"
#include "game/random/random.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "platform/boot/crash.h"
#include "game/trace/trace.h"
#include "platform/env/switches.h"

namespace {

// Wall counts run from 180 to 299: the base plus a remainder from 0 to 119.
constexpr int32_t kWallCountBase = 180, kWallCountSpan = 120;
// Sleep runs from 14 to 18 ticks, so it always fits the int8_t field it is stored in.
constexpr int32_t kSleepBase = 14, kSleepSpan = 5;
// The runner tests for this kind alone; an event of another kind is taken as a sleep draw.
constexpr int32_t kKindWallCount = 1;
constexpr int32_t kReplayBudget = 1024, kSpawnBudget = 160, kTravelBudget = 240;
// The lowest int32_t serves as "no filter" because a real filter may name any other number, 0 and
// -1 included.
constexpr int32_t kAllChrs = int32_t(0x80000000u);

// Holds a bare pointer to the chr, which must stay valid until the runner has worked through the
// queue.
struct DeferredRngEvent {
    ChrRecord* chr;
    int32_t kind;
};
struct DeferredIdle {
    ChrRecord* chr;
    float blend;
};

// Each trace has its own budget, so a flood of replay lines does not use up the lines for spawns
// or travel.
LogBudget s_replayLines{LogArea::Game, "chr_replay", -1}, s_spawnLines{LogArea::Game, "chr_spawn", -1},
    s_travelLines{LogArea::Game, "chr_magic_travel", -1};

// Only the slots below the count are live. A run resets the count and leaves the old entries in
// place, so nothing may be read past it.
DeferredRngEvent s_pcRamromDeferredChrlvRngEvents[CHR_RAMROM_DEFERRED_EVENTS];
int32_t s_pcRamromDeferredChrlvRngEventCount;
DeferredIdle s_pcRamromDeferredChrlvIdle[CHR_RAMROM_DEFERRED_IDLES];
int32_t s_pcRamromDeferredChrlvIdleCount;

} // namespace

// Appends to the end, so events later run in the order they were held back. A full queue stores
// nothing and returns 0, which tells the caller that this draw will not come from the runner.
int32_t pcChrlvDeferUpcomingBlockRngEvent(ChrRecord* chr, int32_t kind) {
    if (s_pcRamromDeferredChrlvRngEventCount >= CHR_RAMROM_DEFERRED_EVENTS) return 0;
    s_pcRamromDeferredChrlvRngEvents[s_pcRamromDeferredChrlvRngEventCount++] = {chr, kind};
    return 1;
}

// Same contract as the event queue: 1 when held, 0 when full. The blend is kept with the chr
// because the animation starts only when the queue is run.
int32_t pcChrlvDeferFirstBlockIdleAnimation(ChrRecord* chr, float blend) {
    if (s_pcRamromDeferredChrlvIdleCount >= CHR_RAMROM_DEFERRED_IDLES) return 0;
    s_pcRamromDeferredChrlvIdle[s_pcRamromDeferredChrlvIdleCount++] = {chr, blend};
    return 1;
}

// Both counts drop to zero as soon as the matching runner starts, not when it has finished.
int32_t pcChrlvDeferredRngEventCount() { return s_pcRamromDeferredChrlvRngEventCount; }
int32_t pcChrlvDeferredIdleCount() { return s_pcRamromDeferredChrlvIdleCount; }

// Makes the held draws in queue order. Order matters here: the random stream is shared, so
// swapping two events would give each chr the other's number and a replay would no longer match.
void pcChrlvRunDeferredRamromUpcomingBlockRngEvents() {
    const int32_t count = s_pcRamromDeferredChrlvRngEventCount;
    // Cleared before the loop, so the queue is already open for new entries and a second call
    // finds nothing to repeat.
    s_pcRamromDeferredChrlvRngEventCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        const DeferredRngEvent e = s_pcRamromDeferredChrlvRngEvents[i];
        // One draw per event, taken before the kind is looked at, so the stream advances by
        // exactly the number of events.
        const uint32_t r = randomGetNext();
        if (e.kind == kKindWallCount) {
            // A draw of 250 leaves 10 after division by 120, giving a wall count of 190.
            e.chr->act_stand.wallcount = kWallCountBase + int32_t(r % kWallCountSpan);
            pcChrlvTraceRamromChrAction("idle7F023A94_drain_wallcount", e.chr, 1, r, 0.0f);
        } else {
            // A draw of 253 leaves 3 after division by 5, giving a sleep of 17.
            e.chr->sleep = int8_t(kSleepBase + int32_t(r % kSleepSpan));
            pcChrlvTraceRamromChrAction("tickstand_drain_sleep", e.chr, 1, r, 0.0f);
        }
    }
}

// Starts the held idle animations in queue order. The count is taken and cleared first, so an idle
// held back again by one of these starts waits for the next run instead of lengthening this loop.
void pcChrlvRunDeferredRamromFirstBlockIdleAnimation() {
    const int32_t count = s_pcRamromDeferredChrlvIdleCount;
    s_pcRamromDeferredChrlvIdleCount = 0;
    for (int32_t i = 0; i < count; ++i)
        chrlvIdleAnimationRelated(s_pcRamromDeferredChrlvIdle[i].chr, s_pcRamromDeferredChrlvIdle[i].blend);
}

// Writes one line about a chr during a replay. A null chr is allowed and prints as -1 or 0 fields;
// randomPresent says whether random holds a real draw.
void pcChrlvTraceRamromChrAction(const char* label, ChrRecord* chr, int32_t randomPresent, uint32_t random,
                                 float duration) {
    // The switch is read as text: unset or empty means off, and any other text turns the trace on,
    // even "0".
    const char* on = sw::HALVO_TRACE_RAMROM_CHR_ACTION.text();
    if (!on || !*on) return;
    RamromTraceState st{};
    pcRamromGetTraceState(&st);
    if (!st.active) return;
    // The budget is charged last, so calls outside a replay cost no lines.
    if (!chrTraceTake(s_replayLines, sw::HALVO_TRACE_RAMROM_CHR_ACTION_BUDGET.integer(kReplayBudget))) return;
    const uint32_t r = randomPresent ? random : 0;
    // The stand fields are read whatever the chr is doing, so judge them together with the printed
    // action.
    const StandAction* s = chr ? &chr->act_stand : nullptr;
    const Coord3d pos = chr && chr->prop ? chr->prop->pos : Coord3d{};
    // random_mod5 and random_mod120 are the remainders the event runner works with, so a logged
    // draw can be checked against the sleep or wall count beside it.
    std::fprintf(stderr,
                 "[RAMROM-CHR] event=%s chrnum=%d action=%d sleep=%d hidden=0x%x chrflags=0x%x prestand=%d "
                 "face_type=%d face_id=%d reaim=%d turning=%d checkwall=%u wallcount=%d random_present=%d "
                 "random=0x%08x random_low=%u random_mod5=%u random_mod120=%u duration=%.3f clock=%d global=%d "
                 "frame=%d input_stream_offset=%u cursor_offset=%u block_count=%d block_speedframes=%d "
                 "block_randseed=%d block_check=%d call_count=%llu calls_since_restore=%llu seed_low=%d "
                 "pos_x=%.2f pos_y=%.2f pos_z=%.2f\n",
                 label ? label : "", chr ? chr->chrnum : -1, chr ? chr->action : -1, chr ? chr->sleep : -1,
                 chr ? unsigned(chr->hidden) : 0u, chr ? chr->chrflags : 0u, s ? s->prestand : -1,
                 s ? s->face_type : -1, s ? s->face_id : -1, s ? s->reaim : -1, s ? s->turning : -1,
                 s ? unsigned(s->checkwall) : 0u, s ? s->wallcount : -1, randomPresent ? 1 : 0, r, r & 0xFFu, r % 5u,
                 r % 120u, double(duration), g_ClockTimer, g_GlobalTimer, g_frame_count_diag, st.inputStreamOffset,
                 st.cursorOffset, st.blockCount, st.blockSpeedFrames, st.blockRandSeed, st.blockCheck,
                 static_cast<unsigned long long>(st.callCount), static_cast<unsigned long long>(st.callsSinceRestore),
                 st.seedLow, double(pos.x), double(pos.y), double(pos.z));
}

// Passes every spawn event to the port trace first; the switch and the filters below govern only
// the printed line.
void chrSpawnTraceEvent(const char* reason, const char* source, StanTile* tile, uint8_t* aiList, PropRecord* prop,
                        const TraceSpawnEvent& event) {
    portTraceGuardSpawnEvent(source, reason, tile, aiList, prop, event);
    if (!sw::HALVO_CHR_SPAWN_TRACE.boolean(0)) return;
    const int32_t pad = sw::HALVO_CHR_SPAWN_TRACE_PAD.integer(-1);
    // A negative filter accepts every pad. Otherwise either pad may match, so a spawn asked for at
    // pad 12 but resolved to 15 shows up under both numbers.
    if (pad >= 0 && pad != event.requestedPad && pad != event.resolvedPad) return;
    const int32_t bodyFilter = sw::HALVO_CHR_SPAWN_TRACE_BODY.integer(-1);
    if (bodyFilter >= 0 && bodyFilter != event.body) return;
    if (!chrTraceTake(s_spawnLines, sw::HALVO_CHR_SPAWN_TRACE_BUDGET.integer(kSpawnBudget))) return;
    int32_t isGlobal = 0;
    const int32_t listId = aiList ? chraiGetAIListID(aiList, &isGlobal) : -1;
    if (!aiList) isGlobal = 0;
    // The record is read as a chr only when the prop's type says so, since a prop of another type
    // has a different structure behind it.
    const ChrRecord* chr = prop && prop->type == kPropChr ? static_cast<const ChrRecord*>(prop->record) : nullptr;
    const float* o = event.orig;
    const float* f = event.final;
    std::fprintf(stderr,
                 "[CHR_SPAWN_TRACE] frame=%d source=%s reason=%s source_chr=%d target_chr=%d body=%d head=%d "
                 "requested_pad=%d resolved_pad=%d flags=0x%08X free=%d ai_list=%d ai_global=%d prop=%p chrnum=%d "
                 "room=%d orig=(%.2f,%.2f,%.2f) final=(%.2f,%.2f,%.2f)\n",
                 g_frame_count_diag, source ? source : "", reason ? reason : "", event.sourceChr, event.targetChr,
                 event.body, event.head, event.requestedPad, event.resolvedPad, event.flags, event.freeSlots, listId,
                 isGlobal, static_cast<void*>(prop), chr ? chr->chrnum : -1, tile ? int32_t(tile->room) : -1,
                 double(o[0]), double(o[1]), double(o[2]), double(f[0]), double(f[1]), double(f[2]));
    std::fflush(stderr);
}

// Reports a step of off-screen travel. The chr must exist, but the prop may be null: it then
// prints as not rendered, at the origin.
void pcChrlvTraceMagicTravel(const char* kind, ChrRecord* chr, int32_t sp, int32_t onscreen, int32_t stanRelated,
                             PropRecord* prop) {
    if (!chr || !sw::HALVO_TRACE_MAGIC_TRAVEL.boolean(0)) return;
    const int32_t only = sw::HALVO_TRACE_CHRNUM.integer(kAllChrs);
    if (only != kAllChrs && only != chr->chrnum) return;
    if (!chrTraceTake(s_travelLines, sw::HALVO_TRACE_MAGIC_TRAVEL_BUDGET.integer(kTravelBudget))) return;
    int32_t rendered = 0;
    if (prop) {
        // 255 ends the room list. In first place it means an empty list, and the room of the floor
        // tile decides instead.
        if (prop->rooms[0] == 255) {
            rendered = prop->floorTile && getROOMID_isRendered(prop->floorTile->room) ? 1 : 0;
        } else {
            // At most four rooms are listed, and one rendered room is enough: {12, 31, 255} counts
            // as rendered when either 12 or 31 is.
            for (int i = 0; i < 4 && prop->rooms[i] != 255; ++i)
                if (getROOMID_isRendered(prop->rooms[i])) rendered = 1;
        }
    }
    // The travel mode sits in the data of the current action, so it is read only for the two
    // actions handled here; the rest print -1.
    const int32_t mode = chr->action == uint8_t(ChrAction::PATROL) ? chr->act_patrol.travel.mode
                         : chr->action == uint8_t(ChrAction::GOPOS) ? chr->act_gopos.travel.mode
                                                                    : -1;
    const Coord3d pos = prop ? prop->pos : Coord3d{};
    std::fprintf(stderr,
                 "[MAGIC_TRAVEL] frame=%d global=%d kind=%s chr=%d action=%d mode=%d sp=%d onscreen=%d "
                 "stan_related=%d flags=0x%08X chrflags=0x%08X hidden=0x%04X prop_rendered=%d pos=(%.2f,%.2f,%.2f)\n",
                 g_frame_count_diag, g_GlobalTimer, kind ? kind : "", chr->chrnum, chr->action, mode, sp, onscreen,
                 stanRelated, prop ? unsigned(prop->flags) : 0u, chr->chrflags, unsigned(chr->hidden), rendered,
                 double(pos.x), double(pos.y), double(pos.z));
    std::fflush(stderr);
}

// A null tile gives 0 without a search.
int32_t check_if_any_path_preset_lies_on_tile(StanTile* tile) {
    return tile && get_ptrpreset_in_table_matching_tile(tile) ? 1 : 0;
}
