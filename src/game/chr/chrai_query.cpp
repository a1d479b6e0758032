// chrai_query.cpp -- the questions and small orders of the AI commands: chr ids and pads, sight and
// hearing memory, angles and distances, flags, the stage flags with their trace, the timer, fading out,
// whether the player aims at a chr, the chases of the player and of other chrs, and the background tick.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "game/bg/bg.h"
#include "game/chr/chr_local.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "platform/boot/crash.h"
#include "platform/env/switches.h"

// Answers what AI lists ask about a chr and carries out their smaller orders. Chr ids and pad
// numbers are first resolved relative to the asking chr, and the angle and distance helpers work
// on the records found, giving 0 when one is missing. Chases share one count: chrlvAllChrTick
// rebuilds it from recent sightings, and both chase orders refuse while it is too high. The stage
// flags are a single 32-bit word common to all chrs. Traces go to stderr behind switches and line
// budgets and do not change any answer.
uint32_t objectiveregisters1;
// Rebuilt at the end of chrlvAllChrTick and read by crowded(), so a chase is judged by the count
// of the last finished pass.
int32_t g_SeenTavoRecentlyGuardCount;

namespace {

// Not a real pad: it stands for the padpreset1 of whichever chr the number is resolved against.
constexpr int32_t kPresetPad = 9000;
// Numbers from here on index the bound pads, so 10005 is bound pad 5.
constexpr int32_t kFirstBoundPad = 10000;
// Ten seconds at sixty ticks each.
constexpr int32_t kRecentTicks = 600;
// A sighting this recent counts toward the crowd that throttles chases.
constexpr int32_t kCrowdTicks = 119;
// Without any of these bits the target is the player. The no-target and angle bits are checked
// before a location is looked up, and the chr bit wins over the pad bit.
constexpr uint32_t kAttackNoTarget = 0x0002, kAttackChr = 0x0004, kAttackPad = 0x0008, kAttackAngle = 0x0010;
constexpr float kTargetedRadiusScale = 0.8f;
constexpr int32_t kGotoTavoLines = 30, kStageFlagLines = 240, kPadDistanceLines = 160;

LogBudget s_gotoBlocked{LogArea::Game, "goto_tavo_blocked", kGotoTavoLines},
    s_gotoFail{LogArea::Game, "goto_tavo_fail", kGotoTavoLines},
    s_gotoSuccess{LogArea::Game, "goto_tavo_success", kGotoTavoLines},
    s_stageFlagLines{LogArea::Game, "stageflag_trace", kStageFlagLines},
    s_padDistanceLines{LogArea::Game, "pad_distance_trace", kPadDistanceLines};


float distance(const Coord3d& a, const Coord3d& b) {
    // Height counts as well, so a chr one floor above is not at distance 0.
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A time of 0 means it has never happened. At timer 1000, an event at 401 is 599 ticks old and
// recent, while one at 400 is exactly 600 and no longer so.
bool recent(int32_t when) { return when > 0 && g_GlobalTimer - when < kRecentTicks; }

bool crowded() { return g_SeenTavoRecentlyGuardCount > CHR_CHASE_CROWD; }

// Whether the prop is still on the active prop list.
bool onActiveList(const PropRecord* prop) {
    int32_t n = 0;
    // The count limits the walk to the size of the pool, so a list that links back on itself still
    // ends. Only addresses are compared, so the prop itself is not read.
    for (const PropRecord* p = ptr_obj_pos_list_current_entry; p && n < PROP_POOL_SIZE; p = p->next, ++n)
        if (p == prop) return true;
    return false;
}

// The "after" value is read from the live word, so callers must change the flags first and pass
// the old word as before.
void traceStageFlags(ChrRecord* chr, const char* op, uint32_t flags, uint32_t before, uint32_t changed) {
    if (!sw::HALVO_STAGEFLAG_TRACE.boolean(0)) return;
    const char* maskText = sw::HALVO_STAGEFLAG_TRACE_MASK.text();
    // Base 0 lets the text be decimal, hexadecimal with 0x, or octal with a leading 0. No text, or
    // a value of 0, means no filter.
    const uint32_t mask = maskText ? uint32_t(std::strtoul(maskText, nullptr, 0)) : 0u;
    if (mask != 0 && !(mask & flags)) return;
    // The budget is charged last, so lines the mask filters out do not use it up.
    if (!chrTraceTake(s_stageFlagLines, sw::HALVO_STAGEFLAG_TRACE_BUDGET.integer(kStageFlagLines))) return;
    std::fprintf(stderr,
                 "[STAGEFLAG_TRACE] frame=%d op=%s chrnum=%d flags=0x%08X before=0x%08X after=0x%08X "
                 "changed=0x%08X\n",
                 g_frame_count_diag, op, chr ? int32_t(chr->chrnum) : -1, flags, before, objectiveregisters1, changed);
    std::fflush(stderr);
}

bool deadForTrace(ChrRecord* chr) { return !chrIsNotDeadOrShot(chr); }

} // namespace

// ---- Ids and pads ----

int32_t chrResolveId(ChrRecord* self, int32_t id) {
    // Ids 0xF8 to 0xFD name a chr by its role. The ones that depend on self give -1 without it,
    // while 0xF8 comes back unchanged when there is no player record.
    switch (id) {
    case 0xF8: {
        PropRecord* player = get_curplayer_positiondata();
        const auto* rec = player ? static_cast<const ChrRecord*>(player->record) : nullptr;
        return rec ? rec->chrnum : id;
    }
    // A clone carries its source's number plus 10000, so this finds the clone of self: chr 12
    // gives 10012.
    case 0xF9: return self ? self->chrnum + 10000 : -1;
    case 0xFA: return self ? self->chrseeshot : -1;
    case 0xFB: return self ? self->chrseedie : -1;
    case 0xFC: return self ? self->chrpreset1 : -1;
    case 0xFD: return self ? self->chrnum : -1;
    default: return id;
    }
}

int32_t chrResolvePadId(ChrRecord* chr, int32_t pad) {
    return pad == kPresetPad ? (chr ? chr->padpreset1 : -1) : pad;
}

PadRecord* chrlvPadById(ChrRecord* chr, int32_t pad) { return chrlvPadByNumber(chrResolvePadId(chr, pad)); }

PadRecord* chrlvPadByNumber(int32_t pad) {
    // Also catches the -1 chrResolvePadId gives for a preset without a chr.
    if (pad < 0) return nullptr;
    if (pad < kFirstBoundPad) return g_CurrentSetup.pads && pad < g_SetupPadCount ? &g_CurrentSetup.pads[pad] : nullptr;
    // The result points into the setup's own arrays, so callers must not free it, and it lasts
    // only as long as that setup.
    const int32_t bound = pad - kFirstBoundPad;
    return g_CurrentSetup.boundPads && bound < g_SetupBoundPadCount ? &g_CurrentSetup.boundPads[bound].pad : nullptr;
}

// ---- Memory, angles and distances ----

int32_t chrSawTargetRecently(ChrRecord* chr) { return recent(chr->lastseetarget60) ? 1 : 0; }
int32_t chrHeardTargetRecently(ChrRecord* chr) { return recent(chr->lastheartarget60) ? 1 : 0; }

float chrGetAngleToTavo(ChrRecord* chr) {
    PropRecord* player = get_curplayer_positiondata();
    // Despite its name, the called function supplies an angle here: aiIfAngle compares the result
    // with a limit in radians.
    return player ? get_distance_actor_to_position(chr, &player->pos) : 0.0f;
}

float chrGetAngleFromTavo(ChrRecord* chr) {
    PropRecord* player = get_curplayer_positiondata();
    if (!player || !chr->prop) return 0.0f;
    // With x before z, 0 points along +z and a chr at +x from the player lies at a quarter turn.
    // The player's heading is then subtracted as radians, whatever the getter's name says, so that
    // 0 means straight ahead of the player.
    const float a = gmath::atan2f(chr->prop->pos.x - player->pos.x, chr->prop->pos.z - player->pos.z);
    return gmath::wrapAngle(a - get_curplay_horizontal_rotation_in_degrees());
}

// Returns an angle to turn by and not a distance. Without a target it is 0, with the angle bit it
// comes from targetid alone, and otherwise from the place chrlvGetChrOrPresetLocation finds.
float chrlvDistanceToChrRelated(ChrRecord* chr, int32_t attackflags, int32_t targetid) {
    const uint32_t f = uint32_t(attackflags);
    if (f & kAttackNoTarget) return 0.0f;
    if (f & kAttackAngle) {
        const float yaw = chr->model ? getsubroty(chr->model) : 0.0f;
        // Here targetid is a heading in 65536ths of a turn. A value of 16384 with a model yaw of
        // half a turn gives minus a quarter, which wraps to three quarters.
        return gmath::wrapAngle(float(targetid) * gmath::kTwoPi / 65536.0f - yaw);
    }
    Coord3d at{};
    StanTile* tile = nullptr;
    chrlvGetChrOrPresetLocation(chr, attackflags, targetid, &at, &tile);
    return get_distance_actor_to_position(chr, &at);
}

void chrlvGetChrOrPresetLocation(ChrRecord* chr, int32_t attackflags, int32_t targetid, Coord3d* out,
                                 StanTile** tile) {
    // The chr's own place is written first and stays when the chosen chr or pad is missing; such a
    // miss does not fall through to the player. Both output pointers are written without a check
    // and must be valid.
    const uint32_t f = uint32_t(attackflags);
    const PropRecord* own = chr->prop;
    *out = own ? own->pos : Coord3d{};
    *tile = own ? own->floorTile : nullptr;
    if (f & kAttackChr) {
        ChrRecord* target = chrFindById(chr, targetid);
        if (target && target->prop) {
            *out = target->prop->pos;
            *tile = target->prop->floorTile;
        }
    } else if (f & kAttackPad) {
        // An absent pad leaves the chr's own place.
        if (PadRecord* pad = chrlvPadById(chr, targetid)) {
            *out = pad->pos;
            *tile = pad->stan;
        }
    } else if (PropRecord* player = get_curplayer_positiondata()) {
        *out = player->pos;
        *tile = player->floorTile;
    }
}

float chrGetDistanceToTavo(ChrRecord* chr) {
    const PropRecord* player = get_curplayer_positiondata();
    return player && chr->prop ? distance(chr->prop->pos, player->pos) : 0.0f;
}

float chrGetDistanceToPad(ChrRecord* chr, int32_t pad) {
    // A preset pad is resolved against the chr that is measured, so both ends of the distance
    // belong to the same chr.
    const PadRecord* p = chrlvPadById(chr, pad);
    return p && chr->prop ? distance(chr->prop->pos, p->pos) : 0.0f;
}

float chrGetDistanceToChr(ChrRecord* chr, int32_t id) {
    const ChrRecord* other = chrFindById(chr, id);
    // A record without a model or prop has no place to measure to, so it gives 0 like a missing
    // one, and callers cannot tell this from standing on the spot.
    if (!other || !other->model || !other->prop || !chr->prop) return 0.0f;
    return distance(chr->prop->pos, other->prop->pos);
}

// The chr serves only to resolve a preset pad and to label the trace; its own position plays no
// part.
float chrGetDistanceFromTavoToPad(ChrRecord* chr, int32_t pad) {
    const PropRecord* player = get_curplayer_positiondata();
    const PadRecord* p = chrlvPadById(chr, pad);
    const float d = player && p ? distance(player->pos, p->pos) : 0.0f;
    if (sw::HALVO_PAD_DISTANCE_TRACE.boolean(0)) {
        const int32_t filter = sw::HALVO_PAD_DISTANCE_TRACE_PAD.integer(-1);
        const int32_t resolved = chrResolvePadId(chr, pad);
        // The filter matches the number as asked or as resolved, so a trace of one pad also
        // catches requests made through the preset. A negative filter lets all pads through.
        if ((filter < 0 || filter == pad || filter == resolved) &&
            chrTraceTake(s_padDistanceLines, sw::HALVO_PAD_DISTANCE_TRACE_BUDGET.integer(kPadDistanceLines))) {
            const Coord3d t = player ? player->pos : Coord3d{}, q = p ? p->pos : Coord3d{};
            std::fprintf(stderr,
                         "[PAD_DISTANCE_TRACE] frame=%d chrnum=%d requested=%d resolved=%d distance=%.2f "
                         "tavo=(%.2f,%.2f,%.2f) pad=(%.2f,%.2f,%.2f)\n",
                         g_frame_count_diag, chr ? int32_t(chr->chrnum) : -1, pad, resolved, double(d), double(t.x),
                         double(t.y), double(t.z), double(q.x), double(q.y), double(q.z));
            std::fflush(stderr);
        }
    }
    return d;
}

int32_t check_if_room_for_preset_loaded(ChrRecord* chr, int32_t pad) {
    const PadRecord* p = chrlvPadById(chr, pad);
    // A pad without a floor tile has no room to ask about, so it counts as not loaded.
    return p && p->stan && getROOMID_isRendered(p->stan->room) ? 1 : 0;
}

int32_t chrlvIsPadInDirection(int32_t pad, const Coord3d* pos, float angle) {
    const PadRecord* p = chrlvPadById(nullptr, pad);
    if (!p) return 0;
    // Passes for the half circle around the given heading, both edges included. With heading 0, a
    // pad bearing 350 degrees passes through the second comparison, and one at 180 fails both.
    const float d = gmath::wrapAngle(gmath::atan2f(p->pos.x - pos->x, p->pos.z - pos->z) - angle);
    return d <= gmath::kHalfPi || d >= gmath::kThreeHalfPi ? 1 : 0;
}

// ---- Flags ----

void chrSetFlags2(ChrRecord* chr, uint8_t bits) { chr->flags2 |= bits; }
// The complement is computed as an int, so it is cut back to a byte before it is applied.
void chrUnsetFlags2(ChrRecord* chr, uint8_t bits) { chr->flags2 &= uint8_t(~bits); }
int32_t chrHasFlags2(ChrRecord* chr, uint8_t bits) { return chr->flags2 & bits ? 1 : 0; }

void chrSetFlags2ById(ChrRecord* chr, int32_t id, uint8_t bits) {
    if (ChrRecord* other = chrFindById(chr, id)) chrSetFlags2(other, bits);
}
void chrUnsetFlags2ById(ChrRecord* chr, int32_t id, uint8_t bits) {
    if (ChrRecord* other = chrFindById(chr, id)) chrUnsetFlags2(other, bits);
}
int32_t chrHasFlags2ById(ChrRecord* chr, int32_t id, uint8_t bits) {
    ChrRecord* other = chrFindById(chr, id);
    // A chr that is not found has no flags set, so a test on it fails instead of stopping the
    // list.
    return other ? chrHasFlags2(other, bits) : 0;
}

void chrSetStageFlags(ChrRecord* chr, uint32_t flags) {
    const uint32_t before = objectiveregisters1;
    objectiveregisters1 |= flags;
    // The changed bits are only those that were clear: 0x6 set on a word of 0x5 leaves 0x7 and
    // reports 0x2.
    traceStageFlags(chr, "set", flags, before, flags & ~before);
}

void chrUnsetStageFlags(ChrRecord* chr, uint32_t flags) {
    const uint32_t before = objectiveregisters1;
    objectiveregisters1 &= ~flags;
    // Here the changed bits are those that were set: 0x6 removed from 0x5 leaves 0x1 and reports
    // 0x4.
    traceStageFlags(chr, "unset", flags, before, flags & before);
}

// One matching bit is enough; a mask of several flags does not ask for all of them.
bool chrHasStageFlag(ChrRecord*, uint32_t mask) { return (objectiveregisters1 & mask) != 0; }

int32_t chrIsHearingTavo(ChrRecord* chr) { return chr->hidden & ChrHiddenFlag::HEARD_TARGET ? 1 : 0; }
int32_t chrIfNearMiss(ChrRecord* chr) { return chr->chrflags & ChrFlag::NEAR_MISS ? 1 : 0; }
int32_t chrGetNumArghs(ChrRecord* chr) { return chr->numarghs; }
int32_t chrGetNumCloseArghs(ChrRecord* chr) { return chr->numclosearghs; }
// Chr number 0 is a valid one, so a negative value marks that nobody was seen.
int32_t chrSawInjury(ChrRecord* chr) { return chr->chrseeshot >= 0 ? 1 : 0; }
int32_t chrSawDeath(ChrRecord* chr) { return chr->chrseedie >= 0 ? 1 : 0; }

// ---- Small orders ----

void chrRestartTimer(ChrRecord* chr) {
    chr->timer60 = 0;
    chr->hidden |= ChrHiddenFlag::TIMER_RUNNING;
}

// Ticks to seconds: 90 gives 1.5.
float chrGetTimer(ChrRecord* chr) { return float(chr->timer60) / 60.0f; }

int32_t chrCanHearAlarm(ChrRecord*) { return alarmIsActive() ? 1 : 0; }

int32_t chrFadeOut(ChrRecord* chr) {
    chrlvActorFadeAway(chr);
    return 1;
}

int32_t chraiStopAnimation(ChrRecord* chr) {
    // A dead or shot chr must keep its animation, so it is not sent back to rest.
    if (!chrIsNotDeadOrShot(chr)) return 0;
    chrlvBackToRest(chr, 1);
    return 1;
}

int32_t chrIsTargetedByTavo(ChrRecord* chr) {
    if (!chr->model || !chrlvPlayerHasLineToChr(chr)) return 0;
    const Mtxf* worldToView = camGetWorldToScreenMtxf();
    if (!worldToView) return 0;
    Coord3d origin{}, direction{};
    gunGetCrosshairAimDirection(&origin, &direction);
    Coord3d centre{};
    getsuboffset(chr->model, &centre);
    // The model's centre must be moved into the space of the crosshair ray before the two are
    // compared.
    mtx4TransformVecInPlace(worldToView, &centre);
    // The sphere is smaller than the model's full size, so a size of 100 gives a radius of 80 and
    // an aim that only grazes the edge does not count.
    return chrobjRayHitsSphere(&origin, &direction, &centre, kTargetedRadiusScale * getinstsize(chr->model));
}

// ---- Chases ----

int32_t chrGoToTavo(ChrRecord* chr, int32_t speed) {
    const bool trace = chrlvMoveTraceOn();
    // The count is checked before a course is plotted, so a refused chr keeps doing what it did
    // and the list sees 0.
    if (!chrIsNotDeadOrShot(chr) || crowded()) {
        if (trace && s_gotoBlocked.take())
            std::fprintf(stderr, "[GOTO_TAVO] chrnum=%d speed=%d -> BLOCKED dead=%d seenCount=%d\n", chr->chrnum,
                         speed, deadForTrace(chr) ? 1 : 0, g_SeenTavoRecentlyGuardCount);
        return 0;
    }
    PropRecord* player = get_curplayer_positiondata();
    const int32_t ok = player ? plot_course_for_actor(chr, &player->pos, player->floorTile, speed) : 0;
    if (!ok) {
        if (trace && s_gotoFail.take())
            std::fprintf(stderr, "[GOTO_TAVO] chrnum=%d speed=%d -> FAIL (plot_course returned 0)\n", chr->chrnum,
                         speed);
        return 0;
    }
    // Taken after the course is plotted, so the action and speed printed are the ones the order
    // has just set.
    if (trace && s_gotoSuccess.take())
        std::fprintf(stderr, "[GOTO_TAVO] chrnum=%d speed=%d -> SUCCESS action=%d unk59=%d\n", chr->chrnum, speed,
                     chr->action, chr->act_gopos.speed);
    return 1;
}

int32_t chrGoToChr(ChrRecord* chr, int32_t id, int32_t speed) {
    // The same crowd limit holds for a chase of another chr, although the count is about sightings
    // of the player.
    if (!chrIsNotDeadOrShot(chr) || crowded()) return 0;
    ChrRecord* other = chrFindById(chr, id);
    if (!other || !other->model || !other->prop) return 0;
    return plot_course_for_actor(chr, &other->prop->pos, other->prop->floorTile, speed);
}

// ---- Background records and the seen-player count ----

void chrlvAllChrTick() {
    // Runs before the recount, so the actions still see the count from the previous pass.
    for (int32_t i = 0; i < g_ActiveChrsCount; ++i) chrlvActionTick(&g_ActiveChrs[i]);
    g_SeenTavoRecentlyGuardCount = 0;
    for (int32_t i = 0; i < g_NumChrSlots; ++i) {
        ChrRecord* chr = &g_ChrSlots[i];
        // A slot without a model is not in use, and its old sighting time must not be counted.
        if (!chr->model) continue;
        // Held items marked for dropping are handled here only for a chr whose prop has left the
        // active list.
        if ((chr->hidden & ChrHiddenFlag::DROP_HELD_ITEMS) && chr->prop && !onActiveList(chr->prop))
            chrDropPendingHeldItems(chr);
        // The limit is inclusive: at timer 1000 a sighting at 881 is 119 ticks old and counts, one
        // at 880 does not. The check for more than 0 leaves out chrs that have never seen the
        // player.
        if (chr->lastseetarget60 > 0 && g_GlobalTimer - chr->lastseetarget60 <= kCrowdTicks)
            ++g_SeenTavoRecentlyGuardCount;
    }
}

