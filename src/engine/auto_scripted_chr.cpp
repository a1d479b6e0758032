// auto_scripted_chr.cpp -- the scripted chr actions: a new AI list, chr flags, damage, the attack
// roll, the AI's move and reaction orders, a chr put on a pad or forced to a position, each family
// read once and fired by the schedule in deterministic runs only.
#include <cstdio>

#include "engine/auto_events.h"
#include "engine/auto_scripted.h"
#include "engine/auto_scripted_local.h"
#include "game/chr/chr.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "platform/automation/automation.h"
#include "platform/config/config.h"
#include "platform/env/switches.h"

namespace {

// Applies timed orders to single chrs so that a diagnostic run can steer them. A family ties
// script switches and a syntax to an event array, an optional fallback that builds one event from
// single switches, and an act function that carries an event out. The public functions hand their
// family, the frame and the deterministic state to autoFireFamily, which calls back into the
// fallback and the act. An act returns true only when its order took effect, and a missing chr
// gives false. The events are static and shared between frames until autoScriptedChrReset clears
// the families.
constexpr float kDegToRad = 0.017453292f;
// The stand order's face type after a move onto a pad, and the alarm's "own preset pad".
constexpr int32_t kStandFacePad = 8;
constexpr int32_t kOwnPresetPad = 9000;

bool deterministic() { return g_deterministic != 0; }

// A chr with a body has both a prop and a model instance.
ChrRecord* chrWithBody(int32_t chrNum) {
    // Null stands both for an unknown number and for a chr without a body, so callers need one
    // test before they use prop or model.
    ChrRecord* chr = chrFindByLiteralId(chrNum);
    return chr && chr->prop && chr->model ? chr : nullptr;
}

// Flags given as a whole unsigned 32-bit number in the automatic base.
bool envFlags(const PortSwitchText& var, uint32_t* out) {
    uint64_t v = 0;
    // The value is read as 64 bits and checked before it is narrowed: 0xFFFFFFFF is accepted,
    // while 0x100000000 is refused instead of being cut down to 0. On refusal *out keeps what it
    // held.
    if (!autoEnvWide(var, &v) || v > UINT32_MAX) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// A whole-text mode or side through the list's own word reader; false (with one line) otherwise.
bool envWord(const PortSwitchText& var, bool (*word)(const char*, const char**, int32_t*), int32_t* out) {
    const char* text = var.text();
    // An unset or empty switch is simply not given, so it fails without the message printed below
    // for an unknown word.
    if (!text || !*text) return false;
    const char* end = text;
    int32_t value = 0;
    // The reader moves `end` past the word it knew. Anything left over refuses the whole text, so
    // a valid word with a tail is not taken. *out is written only on success, which lets a caller
    // put a default there first.
    if (!word(text, &end, &value) || *end != '\0') {
        std::fprintf(stderr, "[AUTO] %s: '%.48s' is not a mode this list knows; ignored\n", var.name(), text);
        return false;
    }
    *out = value;
    return true;
}

// The frame and chr of a fallback event, both required.
bool frameAndChr(const PortSwitchText& frameVar, const PortSwitchText& chrVar, int base, AutoEventHead* ev,
                 int32_t* chrNum) {
    int32_t frame = -1, chr = -1;
    // Both switches are read before either is tested, and the event is written only when both gave
    // a number. A lone frame or a lone chr therefore leaves the event untouched.
    const bool haveFrame = autoEnvInt(frameVar, base, &frame);
    const bool haveChr = autoEnvInt(chrVar, base, &chr);
    if (!haveFrame || !haveChr) return false;
    ev->frame = frame;
    *chrNum = chr;
    return true;
}

// Puts the chr's prop and model at `pos` on `tile`, turned to `yaw` radians, and wakes its AI; with
// `stop` it is told to stand facing the pad.
void placeChr(ChrRecord* chr, const Coord3d& pos, StanTile* tile, float yaw, int32_t stop, int32_t pad) {
    // The caller must pass a chr with prop and model and a tile that is not null, since nothing is
    // checked here. Both callers also turn the chr's collision off around this call.
    PropRecord* prop = chr->prop;
    prop->pos = pos;
    prop->floorTile = tile;
    chr->chrflags |= ChrFlag::SNAP_TO_FLOOR;
    setsubroty(chr->model, yaw);
    setsuboffset(chr->model, &pos);
    // The room update is given only the prop, so the new position and floor tile have to be stored
    // before it. Called earlier, it would work from the place the chr has just left.
    chrUpdatePropRooms(prop);
    chr->sleep = 0;
    if (stop) check_set_actor_standing_still(chr, kStandFacePad, pad);
}

// ---- Set AI list ----

bool setChrAIFallback(void* out) {
    auto& e = autoEventAs<PcScriptedSetChrAIEvent>(out);
    int32_t list = -1;
    // Frame, chr and list are all required here, and the last test also refuses negative numbers,
    // so a fallback event that passes has all three at 0 or above.
    if (!frameAndChr(sw::HALVO_AUTO_SET_CHR_AI_FRAME, sw::HALVO_AUTO_SET_CHR_AI_CHRNUM, 0, &e.ev, &e.chrNum))
        return false;
    if (!autoEnvInt(sw::HALVO_AUTO_SET_CHR_AI_LIST, 0, &list)) return false;
    e.listId = list;
    return e.ev.frame >= 0 && e.chrNum >= 0 && e.listId >= 0;
}

bool setChrAIAct(void* event, int32_t) {
    const auto& e = autoEventAs<PcScriptedSetChrAIEvent>(event);
    ChrRecord* chr = chrFindByLiteralId(e.chrNum);
    // The list is looked up only for a chr that exists, and one null test then covers both
    // failures. Nothing on the chr has changed by then, so it keeps running its old list.
    uint8_t* list = chr ? ailistFindById(e.listId) : nullptr;
    if (!list) return false;
    chr->ailist = list;
    // The offset counts into the list that was running, so it must go back to 0 along with the new
    // pointer. Kept, it would start the new list somewhere in its middle. Clearing sleep wakes the
    // chr to run it.
    chr->aioffset = 0;
    chr->sleep = 0;
    return true;
}

// ---- Chr flags ----

bool chrFlagFallback(void* out) {
    auto& e = autoEventAs<PcScriptedChrFlagEvent>(out);
    if (!frameAndChr(sw::HALVO_AUTO_SET_CHRFLAG_FRAME, sw::HALVO_AUTO_SET_CHRFLAG_CHRNUM, 0, &e.ev, &e.chrNum))
        return false;
    // Either mask is enough, but both are read first so that a set and a clear can share one
    // event. `return envFlags(...) || envFlags(...)` would skip the clear whenever a set was
    // given.
    const bool haveSet = envFlags(sw::HALVO_AUTO_SET_CHRFLAG_SET, &e.set);
    const bool haveClear = envFlags(sw::HALVO_AUTO_SET_CHRFLAG_CLR, &e.clear);
    return haveSet || haveClear;
}

bool chrFlagAct(void* event, int32_t) {
    const auto& e = autoEventAs<PcScriptedChrFlagEvent>(event);
    ChrRecord* chr = chrFindByLiteralId(e.chrNum);
    if (!chr) return false;
    // With chrflags 0x5, set 0x2 and clear 0x3, the OR gives 0x7 and the mask leaves 0x4: bit 0x2
    // is in both masks and ends up off.
    chr->chrflags = (chr->chrflags | e.set) & ~e.clear; // the clear wins
    return true;
}

// ---- Damage ----

bool damageChrFallback(void* out) {
    auto& e = autoEventAs<PcScriptedDamageChrEvent>(out);
    if (!frameAndChr(sw::HALVO_AUTO_DAMAGE_CHR_FRAME, sw::HALVO_AUTO_DAMAGE_CHRNUM, 10, &e.ev, &e.chrNum))
        return false;
    // The amount is optional: without one the event carries the default, so frame and chr alone
    // make a complete event.
    e.amount = autoEnvRealOr(sw::HALVO_AUTO_DAMAGE_CHR_AMOUNT, AUTO_DAMAGE_CHR_DEFAULT);
    return true;
}

// Done only when the blast killed the chr: damage that leaves it alive stays pending.
bool damageChrAct(void* event, int32_t) {
    const auto& e = autoEventAs<PcScriptedDamageChrEvent>(event);
    ChrRecord* chr = chrFindByLiteralId(e.chrNum);
    if (!chr || !chr->prop) return false;
    // The blast is centred on the chr itself. The position is copied first, so the damage code
    // gets a point that stays put even if the prop moves meanwhile.
    const Coord3d at = chr->prop->pos;
    // Zero or a negative amount from a script means the default too, so an event cannot ask for a
    // blast of no strength.
    const float amount = e.amount <= 0.0f ? AUTO_DAMAGE_CHR_DEFAULT : e.amount;
    return chrlvExplosionDamage(chr, &at, amount, 0) != 0;
}

// ---- Attack roll ----

bool attackRollFallback(void* out) {
    auto& e = autoEventAs<PcScriptedAttackRollEvent>(out);
    if (!frameAndChr(sw::HALVO_AUTO_ATTACKROLL_CHR_FRAME, sw::HALVO_AUTO_ATTACKROLL_CHRNUM, 10, &e.ev, &e.chrNum))
        return false;
    // The default side must be stored before envWord, which leaves it alone when the switch is
    // unset or holds an unknown word. Its result is ignored for that reason: the roll then goes
    // right.
    e.side = AUTO_ROLL_RIGHT;
    envWord(sw::HALVO_AUTO_ATTACKROLL_CHR_SIDE, autoRollSideWord, &e.side);
    return true;
}

bool attackRollAct(void* event, int32_t) {
    const auto& e = autoEventAs<PcScriptedAttackRollEvent>(event);
    ChrRecord* chr = chrWithBody(e.chrNum);
    if (!chr) return false;
    // Only AUTO_ROLL_LEFT passes 1; any other side value rolls right. The call's outcome is not
    // looked at, so a chr with a body always counts as done.
    chrlvInitActAttackRoll(chr, e.side == AUTO_ROLL_LEFT ? 1 : 0);
    return true;
}

// ---- AI move and reaction ----

bool modeFallback(void* out, const PortSwitchText& frameVar, const PortSwitchText& chrVar,
                  const PortSwitchText& modeVar, bool (*word)(const char*, const char**, int32_t*)) {
    // Shared by the move and reaction families, which differ only in their switches and word
    // reader. Unlike the attack roll's side, the mode has no default: without a known word there
    // is no event.
    auto& e = autoEventAs<PcScriptedChrModeEvent>(out);
    if (!frameAndChr(frameVar, chrVar, 10, &e.ev, &e.chrNum)) return false;
    return envWord(modeVar, word, &e.mode);
}

bool aiMoveFallback(void* out) {
    return modeFallback(out, sw::HALVO_AUTO_AIMOVE_CHR_FRAME, sw::HALVO_AUTO_AIMOVE_CHRNUM,
                        sw::HALVO_AUTO_AIMOVE_CHR_MODE, autoAIMoveModeWord);
}

bool aiReactFallback(void* out) {
    return modeFallback(out, sw::HALVO_AUTO_AIREACT_CHR_FRAME, sw::HALVO_AUTO_AIREACT_CHRNUM,
                        sw::HALVO_AUTO_AIREACT_CHR_MODE, autoAIReactModeWord);
}

// Done when the order reports that it started.
bool aiMoveAct(void* event, int32_t) {
    const auto& e = autoEventAs<PcScriptedChrModeEvent>(event);
    ChrRecord* chr = chrWithBody(e.chrNum);
    if (!chr) return false;
    // Each order starts an action only if it can, and its non-zero result becomes true. A mode
    // without a case gives false and leaves the chr alone.
    switch (e.mode) {
    case AUTO_MOVE_RUNFROM: return removed_animation_routine_27(chr) != 0;
    case AUTO_MOVE_COVER: return removed_animation_routine_2B(chr) != 0;
    case AUTO_MOVE_SIDESTEP: return actor_steps_sideways(chr) != 0;
    case AUTO_MOVE_SIDEHOP: return actor_hops_sideways(chr) != 0;
    case AUTO_MOVE_SIDERUN: return actor_jogs_sideways(chr) != 0;
    case AUTO_MOVE_FIREWALK: return actor_walks_and_fires(chr) != 0;
    case AUTO_MOVE_FIRERUN: return actor_runs_and_fires(chr) != 0;
    case AUTO_MOVE_FIREROLL: return actor_rolls_fires_crouched(chr) != 0;
    default: return false;
    }
}

// The weapon object in the chr's first hand dropped as a fresh item; nothing when the hand is empty.
bool dropRightHand(ChrRecord* chr) {
    // Hand 0 is the one that is emptied. The prop found there is a weapon's, which is what makes
    // the cast of its record to WeaponObject valid; model and weapon number for the dropped item
    // both come from that object.
    const PropRecord* held = chrGetEquippedWeaponProp(chr, 0);
    const auto* weapon = held ? static_cast<const WeaponObject*>(held->record) : nullptr;
    return weapon && chrDropItem(chr, weapon->base.modelnum, weapon->weaponnum) != 0;
}

bool aiReactAct(void* event, int32_t) {
    const auto& e = autoEventAs<PcScriptedChrModeEvent>(event);
    ChrRecord* chr = chrWithBody(e.chrNum);
    if (!chr) return false;
    switch (e.mode) {
    case AUTO_REACT_POINT: return chrTrySurprisedOneHand(chr) != 0;
    case AUTO_REACT_LOOK: return chrTrySurprisedLookAround(chr) != 0;
    case AUTO_REACT_SURRENDER: return chrTrySurprisedSurrender(chr) != 0;
    case AUTO_REACT_ALARM: return chrTryStartAlarm(chr, kOwnPresetPad) != 0;
    case AUTO_REACT_DROP_SURRENDER: return chrTrySurrender(chr) != 0;
    case AUTO_REACT_DROP_FRESH_RIGHT: return dropRightHand(chr);
    default: return false;
    }
}

// ---- Chr to pad ----

bool chrToPadFallback(void* out) {
    auto& e = autoEventAs<PcScriptedChrToPadEvent>(out);
    if (!frameAndChr(sw::HALVO_AUTO_CHR_TO_PAD_FRAME, sw::HALVO_AUTO_CHR_TO_PAD_CHRNUM, 0, &e.ev, &e.chrNum))
        return false;
    if (!autoEnvInt(sw::HALVO_AUTO_CHR_TO_PAD_PAD, 0, &e.pad)) return false;
    // Any non-zero stop number is reduced to 1, and an absent one gives 0, which leaves the chr
    // free to act after the move.
    e.stop = autoEnvIntOr(sw::HALVO_AUTO_CHR_TO_PAD_STOP, 0, 0) != 0 ? 1 : 0;
    return true;
}

bool chrToPadAct(void* event, int32_t) {
    const auto& e = autoEventAs<PcScriptedChrToPadEvent>(event);
    ChrRecord* chr = chrWithBody(e.chrNum);
    bool listThere = false;
    const PadRecord* pad = chr ? autoScriptPad(e.pad, &listThere) : nullptr;
    // A pad without a floor tile is refused, because the spawn search needs a tile to start from.
    // All early returns come before collision is switched off, so none can leave it off.
    if (!pad || !pad->stan) return false;
    const float angle = gmath::atan2f(pad->look[0], pad->look[2]);
    // Position and tile are copied because the search below takes their addresses and may change
    // them. The pad keeps its own values for later use, and the chr is placed at the adjusted
    // spot.
    Coord3d pos = pad->pos;
    StanTile* tile = pad->stan;
    bool done = false;
    // The chr's own collision is off while the spot is searched; on again whatever the search found.
    propSetCollisionEnabled(chr->prop, 0);
    if (chrAdjustPosForSpawn(&pos, &tile, angle, 1)) {
        placeChr(chr, pos, tile, angle, e.stop, e.pad);
        done = true;
    }
    // Reached on both outcomes of the search. A return added between the two collision calls would
    // leave the chr without collision.
    propSetCollisionEnabled(chr->prop, 1);
    return done;
}

// ---- Force chr ----

bool forceChrAct(void* event, int32_t frame) {
    const auto& e = autoEventAs<PcScriptedForceChrEvent>(event);
    ChrRecord* chr = chrWithBody(e.chrNum);
    if (!chr) return false;
    StanTile* tile = nullptr;
    bool listThere = false;
    // The pad supplies only the floor tile; the position comes from the event as written. Without
    // a usable pad the chr's current floor tile serves, and with neither the event fails before
    // anything is changed.
    if (const PadRecord* pad = autoScriptPad(e.pad, &listThere)) tile = pad->stan;
    if (!tile) tile = chr->prop->floorTile;
    if (!tile) return false;
    // A yaw of -90 becomes 270 degrees and is passed on as about 4.712 radians. The degrees are
    // kept for the trace line, which thus prints the wrapped angle and not the scripted one.
    const float yaw = autoWrapDegrees(e.yaw);
    propSetCollisionEnabled(chr->prop, 0);
    placeChr(chr, Coord3d{e.x, e.y, e.z}, tile, yaw * kDegToRad, e.stop, e.pad);
    propSetCollisionEnabled(chr->prop, 1);
    if (sw::HALVO_VERBOSE.on()) {
        std::fprintf(stderr, "[AUTO_FORCE_CHR] frame=%d chr=%d pos=(%.2f,%.2f,%.2f) yaw=%.2f pad=%d room=%d stop=%d\n",
                     frame, e.chrNum, e.x, e.y, e.z, yaw, e.pad, getTileRoom(tile), e.stop != 0 ? 1 : 0);
        std::fflush(stderr);
    }
    return true;
}

// ---- Families ----

PcScriptedSetChrAIEvent s_setChrAIEvents[AUTO_EVENT_SCRIPT_MAX];
PcScriptedChrFlagEvent s_chrFlagEvents[AUTO_EVENT_SCRIPT_MAX];
PcScriptedDamageChrEvent s_damageChrEvents[AUTO_EVENT_SCRIPT_MAX];
PcScriptedAttackRollEvent s_attackRollEvents[AUTO_EVENT_SCRIPT_MAX];
PcScriptedChrModeEvent s_aiMoveEvents[AUTO_EVENT_SCRIPT_MAX];
PcScriptedChrModeEvent s_aiReactEvents[AUTO_EVENT_SCRIPT_MAX];
PcScriptedChrToPadEvent s_chrToPadEvents[AUTO_EVENT_SCRIPT_MAX];
PcScriptedForceChrEvent s_forceChrEvents[AUTO_EVENT_SCRIPT_MAX];

constexpr AutoFire AT = AutoFire::AtFrame;

// The initialisers go by position: script switch, second script switch, syntax, defaults,
// fallback, act, firing rule and event list. A null marks a part the family does without.
AutoFamily s_setChrAI = {&sw::HALVO_AUTO_SET_CHR_AI_SCRIPT, nullptr, &g_autoSetChrAISyntax, nullptr,
                         setChrAIFallback, setChrAIAct, AT, autoEventListOf(s_setChrAIEvents), false};
AutoFamily s_chrFlag = {&sw::HALVO_AUTO_SET_CHRFLAG_SCRIPT, nullptr, &g_autoChrFlagSyntax, nullptr, chrFlagFallback,
                        chrFlagAct, AT, autoEventListOf(s_chrFlagEvents), false};
AutoFamily s_damageChr = {&sw::HALVO_AUTO_DAMAGE_CHR_SCRIPT, nullptr, &g_autoDamageChrSyntax,
                          &g_autoDamageChrDefaults, damageChrFallback, damageChrAct, AT,
                          autoEventListOf(s_damageChrEvents), false};
AutoFamily s_attackRoll = {&sw::HALVO_AUTO_ATTACKROLL_CHR_SCRIPT, nullptr, &g_autoAttackRollSyntax, nullptr,
                           attackRollFallback, attackRollAct, AT, autoEventListOf(s_attackRollEvents), false};
AutoFamily s_aiMove = {&sw::HALVO_AUTO_AIMOVE_CHR_SCRIPT, nullptr, &g_autoAIMoveSyntax, nullptr, aiMoveFallback,
                       aiMoveAct, AT, autoEventListOf(s_aiMoveEvents), false};
AutoFamily s_aiReact = {&sw::HALVO_AUTO_AIREACT_CHR_SCRIPT, nullptr, &g_autoAIReactSyntax, nullptr, aiReactFallback,
                        aiReactAct, AT, autoEventListOf(s_aiReactEvents), false};
AutoFamily s_chrToPad = {&sw::HALVO_AUTO_CHR_TO_PAD_SCRIPT, nullptr, &g_autoChrToPadSyntax, nullptr,
                         chrToPadFallback, chrToPadAct, AT, autoEventListOf(s_chrToPadEvents), false};
// The only family here with a second script switch, and the only one with no fallback, so its
// events come from script text alone.
AutoFamily s_forceChr = {&sw::HALVO_AUTO_FORCE_CHR_SCRIPT, &sw::HALVO_AUTO_FORCE_CHR_SCRIPT_EXTRA,
                         &g_autoForceChrSyntax, &g_autoForceChrDefaults, nullptr, forceChrAct, AT,
                         autoEventListOf(s_forceChrEvents), false};

// Reset walks this table and nothing else. A family added above but not listed here would keep its
// events from one run to the next.
AutoFamily* const kFamilies[] = {&s_setChrAI, &s_chrFlag,  &s_damageChr, &s_attackRoll,
                                 &s_aiMove,   &s_aiReact, &s_chrToPad,  &s_forceChr};

} // namespace

// The deterministic state is looked up anew on each call and handed over, so the decision not to
// fire in an ordinary run lies with autoFireFamily and not with the act functions.
void pcMaybeApplyScriptedSetChrAI(int32_t frame) { autoFireFamily(&s_setChrAI, frame, deterministic()); }
void pcMaybeApplyScriptedSetChrFlag(int32_t frame) { autoFireFamily(&s_chrFlag, frame, deterministic()); }
void pcMaybeApplyScriptedChrToPad(int32_t frame) { autoFireFamily(&s_chrToPad, frame, deterministic()); }
void pcMaybeApplyScriptedForceChr(int32_t frame) { autoFireFamily(&s_forceChr, frame, deterministic()); }
void pcMaybeApplyScriptedDamageChr(int32_t frame) { autoFireFamily(&s_damageChr, frame, deterministic()); }
void pcMaybeApplyScriptedAttackRollChr(int32_t frame) { autoFireFamily(&s_attackRoll, frame, deterministic()); }
void pcMaybeApplyScriptedAIMoveChr(int32_t frame) { autoFireFamily(&s_aiMove, frame, deterministic()); }
void pcMaybeApplyScriptedAIReactChr(int32_t frame) { autoFireFamily(&s_aiReact, frame, deterministic()); }

void autoScriptedChrReset() {
    for (AutoFamily* family : kFamilies) autoFamilyReset(family);
}
