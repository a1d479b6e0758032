// auto_events.cpp -- the schedule of scripted automation that controller emulation runs before each
// read, the firing rule, and the families the read applies itself: random seeds, object tags, stage
// flags, guard spawns, armour and damage, ammo and items, sounds, equips and the frame exit.
#include "engine/auto_events.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/auto_scripted.h"
#include "game/chr/chr.h"
#include "game/gun/gun.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/objective/objective.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/snd/snd.h"
#include "game/tavoview/tavoview.h"
#include "platform/config/config.h"
#include "platform/fs/run_outputs.h"
#include "platform/sdl/platform_sdl.h"

namespace {

// Serves as the script default, as the fallback variable's default, and in damageTagAct in place
// of an amount of zero or less.
constexpr float DAMAGE_TAG_DEFAULT = 5.0f;
constexpr int32_t DAMAGE_TAG_ITEM = 8;
constexpr float PLAYER_DAMAGE_DEFAULT = 0.125f;
// The source tag of the sounds the scripted events start; it reaches only the sound trace.
constexpr const char* kSfxTagFile = "auto_events.cpp";
constexpr int32_t FX_MIX_MAX = 127;

// Guard for the actions that touch the player. When it fails they return false, so their event is
// not marked done.
bool haveCurrentPlayer() { return g_CurrentPlayer != nullptr && g_playerPerm != nullptr; }

// ---- Event records of the families the controller read applies itself ----

struct RngEvent {
    // The firing loop handles a record through its head and passes that same pointer to the
    // action, which reads it as the full type. The head therefore has to stay the first member
    // here and in the other records.
    AutoEventHead ev;
    uint64_t seed;
};
struct ArmorEvent {
    AutoEventHead ev;
    float amount;
};
struct PlayerDamageEvent {
    AutoEventHead ev;
    float amount;
    float angle;
    // 0 or 1; the fallback turns any other non-zero number into 1.
    int32_t affectsArmor;
};
struct AmmoEvent {
    AutoEventHead ev;
    // Item and amount are -1 when their variables give nothing, and ammoAct refuses negative
    // values.
    int32_t item;
    int32_t amount;
};
// Shared by the add-item, equip and sound families; for sounds the item is the sound number.
struct ItemEvent {
    AutoEventHead ev;
    int32_t item;
};
struct PairEvent {
    AutoEventHead ev;
    int32_t right;
    int32_t left;
};
struct MixEvent {
    AutoEventHead ev;
    int32_t mix;
};
// For families that need nothing beyond the frame: stopping the sound and leaving the run.
struct FrameEvent {
    AutoEventHead ev;
};

// ---- Syntaxes ----

const AutoSyntax kRngSyntax = {
    AUTO_SEPARATORS_SEMICOLON, 10, AutoFrames::One, 1, -1,
    {{AutoFieldKind::Wide, AUTO_FIELD_BASE0, offsetof(RngEvent, seed), nullptr}},
};
// A parsed field is written at the byte offset given here, so the syntax must name the same record
// type as the array its family fills.
const AutoSyntax kSoundSyntax = {
    AUTO_SEPARATORS_SOUND, 0, AutoFrames::One, 1, -1,
    {{AutoFieldKind::Int, AUTO_FIELD_BASE0, offsetof(ItemEvent, item), nullptr}},
};
const AutoSyntax kEquipSyntax = {
    AUTO_SEPARATORS, 10, AutoFrames::One, 1, -1,
    {{AutoFieldKind::Int, AUTO_FIELD_BASE0, offsetof(ItemEvent, item), nullptr}},
};

// ---- Fallback variables ----

bool rngFallback(void* out) {
    // Both variables are needed: a frame without a seed, or the reverse, makes no event. The
    // record is written only on success, as in the other fallbacks.
    int32_t frame = -1;
    uint64_t seed = 0;
    const bool haveFrame = autoEnvInt(sw::HALVO_AUTO_RNG_SEED_FRAME, 10, &frame);
    const bool haveSeed = autoEnvWide(sw::HALVO_AUTO_RNG_SEED, &seed);
    if (!haveFrame || !haveSeed) return false;
    autoEventAs<RngEvent>(out) = RngEvent{{frame, 0}, seed};
    return true;
}

// Object tags: frame and tag in the automatic base, both 0 or more.
bool tagFallback(void* out, const PortSwitchText& frameVar, const PortSwitchText& tagVar) {
    int32_t frame = -1, tag = -1;
    const bool haveFrame = autoEnvInt(frameVar, 0, &frame);
    const bool haveTag = autoEnvInt(tagVar, 0, &tag);
    if (!haveFrame || !haveTag || frame < 0 || tag < 0) return false;
    // Sets only the frame and tag. The amount is left to damageTagFallback, the one caller whose
    // action uses it.
    auto& e = autoEventAs<PcScriptedObjectTagEvent>(out);
    e.ev.frame = frame;
    e.tag = tag;
    return true;
}

bool collectFallback(void* out) {
    return tagFallback(out, sw::HALVO_AUTO_COLLECT_TAG_FRAME, sw::HALVO_AUTO_COLLECT_TAG);
}

bool damageTagFallback(void* out) {
    if (!tagFallback(out, sw::HALVO_AUTO_DAMAGE_TAG_FRAME, sw::HALVO_AUTO_DAMAGE_TAG)) return false;
    autoEventAs<PcScriptedObjectTagEvent>(out).amount =
        autoEnvRealOr(sw::HALVO_AUTO_DAMAGE_TAG_AMOUNT, DAMAGE_TAG_DEFAULT);
    return true;
}

bool armorFallback(void* out) {
    int32_t frame = -1;
    if (!autoEnvInt(sw::HALVO_AUTO_ARMOR_FRAME, 10, &frame)) return false;
    const float amount = autoEnvRealOr(sw::HALVO_AUTO_ARMOR_AMOUNT, 0.0f);
    // A frame without an amount gives 0, and a negative amount is raised to 0. armorAct refuses
    // both, so armour needs a positive amount to have an effect.
    autoEventAs<ArmorEvent>(out) = ArmorEvent{{frame, 0}, amount < 0.0f ? 0.0f : amount};
    return true;
}

bool playerDamageFallback(void* out) {
    int32_t frame = -1;
    if (!autoEnvInt(sw::HALVO_AUTO_DAMAGE_TAVO_FRAME, 10, &frame)) return false;
    // The frame alone is enough here: the amount defaults to 0.125, the angle to 0 and the armour
    // switch to on. An explicit negative amount becomes 0, which playerDamageAct refuses.
    const float amount = autoEnvRealOr(sw::HALVO_AUTO_DAMAGE_TAVO_AMOUNT, PLAYER_DAMAGE_DEFAULT);
    const float angle = autoEnvRealOr(sw::HALVO_AUTO_DAMAGE_TAVO_ANGLE, 0.0f);
    const int32_t armor = autoEnvIntOr(sw::HALVO_AUTO_DAMAGE_TAVO_AFFECTS_ARMOR, 0, 1) != 0 ? 1 : 0;
    autoEventAs<PlayerDamageEvent>(out) = PlayerDamageEvent{{frame, 0}, amount < 0.0f ? 0.0f : amount, angle, armor};
    return true;
}

bool ammoFallback(void* out) {
    int32_t frame = -1;
    if (!autoEnvInt(sw::HALVO_AUTO_ADD_WEAPON_AMMO_FRAME, 10, &frame)) return false;
    autoEventAs<AmmoEvent>(out) = AmmoEvent{{frame, 0}, autoEnvIntOr(sw::HALVO_AUTO_ADD_WEAPON_AMMO, 0, -1),
                                   autoEnvIntOr(sw::HALVO_AUTO_ADD_WEAPON_AMMO_AMOUNT, 10, -1)};
    return true;
}

// Shared by the single-item families, which differ in the number base of the frame. A missing item
// is stored as -1, so the event exists but its action refuses it.
bool itemFallback(void* out, const PortSwitchText& frameVar, int frameBase, const PortSwitchText& itemVar) {
    int32_t frame = -1;
    if (!autoEnvInt(frameVar, frameBase, &frame)) return false;
    autoEventAs<ItemEvent>(out) = ItemEvent{{frame, 0}, autoEnvIntOr(itemVar, 0, -1)};
    return true;
}

bool addItemFallback(void* out) {
    return itemFallback(out, sw::HALVO_AUTO_ADD_ITEM_FRAME, 10, sw::HALVO_AUTO_ADD_ITEM);
}
bool soundFallback(void* out) { return itemFallback(out, sw::HALVO_AUTO_PLAY_SFX_FRAME, 0, sw::HALVO_AUTO_PLAY_SFX); }
bool equipFallback(void* out) {
    return itemFallback(out, sw::HALVO_AUTO_EQUIP_ITEM_FRAME, 10, sw::HALVO_AUTO_EQUIP_ITEM);
}

// Either hand's item is -1 when its variable is missing, and both dual actions then refuse the
// whole pair.
bool pairFallback(void* out, const PortSwitchText& frameVar, const PortSwitchText& rightVar,
                  const PortSwitchText& leftVar) {
    int32_t frame = -1;
    if (!autoEnvInt(frameVar, 10, &frame)) return false;
    autoEventAs<PairEvent>(out) = PairEvent{{frame, 0}, autoEnvIntOr(rightVar, 0, -1), autoEnvIntOr(leftVar, 0, -1)};
    return true;
}

bool addDualFallback(void* out) {
    return pairFallback(out, sw::HALVO_AUTO_ADD_DUAL_FRAME, sw::HALVO_AUTO_ADD_DUAL_RIGHT,
                        sw::HALVO_AUTO_ADD_DUAL_LEFT);
}
bool equipDualFallback(void* out) {
    return pairFallback(out, sw::HALVO_AUTO_EQUIP_DUAL_FRAME, sw::HALVO_AUTO_EQUIP_DUAL_RIGHT,
                        sw::HALVO_AUTO_EQUIP_DUAL_LEFT);
}

bool fxMixFallback(void* out) {
    int32_t frame = -1;
    if (!autoEnvInt(sw::HALVO_AUTO_FX_SFX_FRAME, 0, &frame)) return false;
    int32_t mix = autoEnvIntOr(sw::HALVO_AUTO_FX_SFX_MIX, 0, 0);
    // Keeps the mix within 0 .. 127: 200 becomes 127 and -5 becomes 0.
    mix = mix < 0 ? 0 : mix > FX_MIX_MAX ? FX_MIX_MAX : mix;
    autoEventAs<MixEvent>(out) = MixEvent{{frame, 0}, mix};
    return true;
}

bool frameFallback(void* out, const PortSwitchText& frameVar, int base) {
    int32_t frame = -1;
    if (!autoEnvInt(frameVar, base, &frame)) return false;
    // Writes the frame alone, through the head.
    autoEventAs<FrameEvent>(out).ev.frame = frame;
    return true;
}

bool stopSoundFallback(void* out) { return frameFallback(out, sw::HALVO_AUTO_STOP_SFX_FRAME, 0); }
bool exitFallback(void* out) { return frameFallback(out, sw::HALVO_AUTO_EXIT_FRAME, 10); }

// ---- Actions ----

SoundHandle s_lastSound = nullptr;

// Replaces the generator's whole seed. It fires before the other scripted events of the frame, so
// whatever random numbers they draw follow from the new seed.
bool rngAct(void* event, int32_t f) {
    const uint64_t seed = autoEventAs<RngEvent>(event).seed;
    g_randomSeed = seed;
    std::fprintf(stderr, "[AUTO_RNG_SEED] frame=%d seed=0x%016llX\n", f, static_cast<unsigned long long>(seed));
    return true;
}

bool collectAct(void* event, int32_t) {
    const auto& e = autoEventAs<PcScriptedObjectTagEvent>(event);
    if (e.tag < 0) return false;
    ObjectRecord* obj = objFindByTagId(e.tag);
    PropRecord* prop = obj ? objGetProp(obj) : nullptr;
    if (!prop) return false;
    // An object already carried counts as collected, so the event is finished without a second
    // interaction.
    if (tavoinvHasPropInInv(prop)) return true;
    int32_t result = collect_or_interact_object(prop, 0);
    // The interaction only returns an operation; it takes effect when it is run on the prop here.
    // That is why the inventory is looked at again afterwards, so that either a non-zero operation
    // or the prop being carried counts as success.
    propExecuteTickOperation(prop, result);
    return result != 0 || tavoinvHasPropInInv(prop);
}

bool damageTagAct(void* event, int32_t) {
    const auto& e = autoEventAs<PcScriptedObjectTagEvent>(event);
    if (e.tag < 0) return false;
    ObjectRecord* obj = objFindByTagId(e.tag);
    if (!obj || !objGetProp(obj)) return false;
    // An object already destroyed is not hit again and the event simply succeeds. Otherwise
    // success depends on the level read after the hit, so damage that leaves the object standing
    // does not mark the event done.
    if (objGetDestroyedLevel(obj) == 0) {
        float pos[3];
        objGetRuntimePos(obj, pos);
        maybe_detonate_object(obj, e.amount <= 0.0f ? DAMAGE_TAG_DEFAULT : e.amount, pos, DAMAGE_TAG_ITEM, 0);
    }
    return objGetDestroyedLevel(obj) != 0;
}

bool setFlagsAct(void* event, int32_t) {
    const uint32_t flags = autoEventAs<PcScriptedStageFlagEvent>(event).flags;
    // An empty flag set would change nothing, so it is refused and the event stays unmarked.
    if (flags == 0) return false;
    chrSetStageFlags(nullptr, flags);
    return true;
}

bool unsetFlagsAct(void* event, int32_t) {
    const uint32_t flags = autoEventAs<PcScriptedStageFlagEvent>(event).flags;
    if (flags == 0) return false;
    chrUnsetStageFlags(nullptr, flags);
    return true;
}

bool armorAct(void* event, int32_t) {
    const auto& e = autoEventAs<ArmorEvent>(event);
    if (e.amount <= 0.0f || !haveCurrentPlayer()) return false;
    tavoviewAddCurrentPlayerArmor(e.amount);
    return true;
}

bool playerDamageAct(void* event, int32_t) {
    const auto& e = autoEventAs<PlayerDamageEvent>(event);
    // Besides the player this needs the player's prop, a stricter test than the other player
    // actions make.
    if (e.amount <= 0.0f || !haveCurrentPlayer() || !currentPlayerGetProp()) return false;
    tavoviewCallRecordDamageKills(e.amount, e.angle, -1, e.affectsArmor);
    return true;
}

// Adds the ammo, then loads any hand that holds this very weapon with an empty magazine, so that
// it can fire at once. With a magazine of 7, an amount of 30 loads 7 and an amount of 5 loads 5. A
// hand that still has rounds is left alone, and an item with no magazine skips the step.
bool ammoAct(void* event, int32_t) {
    const auto& e = autoEventAs<AmmoEvent>(event);
    if (e.item < 0 || e.amount < 0 || !haveCurrentPlayer()) return false;
    add_ammo_to_weapon(e.item, e.amount);
    int16_t magazine = gunItemMagazineSize(e.item);
    if (magazine > 0) {
        for (int32_t hand = 0; hand < 2; hand++) {
            int32_t* loaded = currentPlayerHandLoadedAmmo(hand);
            if (loaded && getCurrentPlayerWeaponId(hand) == e.item && *loaded < 1)
                *loaded = e.amount < magazine ? e.amount : magazine;
        }
    }
    return true;
}

bool addItemAct(void* event, int32_t) {
    const int32_t item = autoEventAs<ItemEvent>(event).item;
    // The checks run left to right, so the inventory is touched only with a valid item and a
    // player; its own answer then decides whether the event is done.
    return item >= 0 && haveCurrentPlayer() && tavoinvAddInvItem(item);
}

bool soundAct(void* event, int32_t) {
    const int32_t sound = autoEventAs<ItemEvent>(event).item;
    if (sound <= 0 || !g_musicSfxBufferPtr) return false;
    // The handle is kept for fxMixAct and stopSoundAct, which act on the latest scripted sound.
    // Starting another replaces the handle, and the earlier sound can then no longer be reached
    // through them.
    s_lastSound = sndPlaySfxTagged(g_musicSfxBufferPtr, static_cast<int16_t>(sound), nullptr, kSfxTagFile, __LINE__);
    return true;
}

bool fxMixAct(void* event, int32_t) {
    // Without a started sound there is nothing to mix, and the event stays unmarked.
    if (!s_lastSound) return false;
    sndCreatePostEvent(s_lastSound, SND_EVT_FXMIX, autoEventAs<MixEvent>(event).mix);
    return true;
}

bool stopSoundAct(void*, int32_t) {
    if (!s_lastSound) return false;
    sndDeactivate(s_lastSound);
    // Forgetting the handle keeps a later mix or stop from reaching a sound that has been
    // deactivated; a second stop returns false.
    s_lastSound = nullptr;
    return true;
}

bool addDualAct(void* event, int32_t) {
    const auto& e = autoEventAs<PairEvent>(event);
    return e.right >= 0 && e.left >= 0 && haveCurrentPlayer() && tavoinvAddDoublesInvItem(e.right, e.left);
}

bool equipAct(void* event, int32_t) {
    const int32_t item = autoEventAs<ItemEvent>(event).item;
    if (item < 0 || !haveCurrentPlayer()) return false;
    // Hand 0 is the right hand and hand 1 the left, in the same order equipDualAct uses.
    currentPlayerEquipWeaponWrapper(0, item);
    currentPlayerEquipWeaponWrapper(1, 0); // the left hand is emptied
    return true;
}

bool equipDualAct(void* event, int32_t) {
    const auto& e = autoEventAs<PairEvent>(event);
    if (e.right < 0 || e.left < 0 || !haveCurrentPlayer()) return false;
    currentPlayerEquipWeaponWrapper(0, e.right);
    currentPlayerEquipWeaponWrapper(1, e.left);
    return true;
}

// Does not return: std::exit ends the process, running the exit handlers and static destructors.
// The untaken screenshot is reported before the exit code is asked for.
bool exitAct(void* event, int32_t) {
    const int32_t frame = autoEventAs<FrameEvent>(event).ev.frame;
    std::fprintf(stderr, "[HALVO-PC] deterministic frame exit observed after frame %d; exiting\n", frame);
    // A screenshot the run was asked for and has not taken yet is an output missing.
    char cause[64];
    std::snprintf(cause, sizeof cause, "%s=%d", sw::HALVO_AUTO_EXIT_FRAME.name(), frame);
    platformReportUntakenScreenshot(cause);
    std::exit(platformRunExitCode(0));
}

// ---- Families ----

RngEvent s_rngEvents[AUTO_RNG_EVENT_MAX];
PcScriptedObjectTagEvent s_collectEvents[AUTO_EVENT_SCRIPT_MAX];
PcScriptedObjectTagEvent s_damageTagEvents[AUTO_EVENT_SCRIPT_MAX];
PcScriptedStageFlagEvent s_setFlagEvents[AUTO_EVENT_SCRIPT_MAX];
PcScriptedStageFlagEvent s_unsetFlagEvents[AUTO_EVENT_SCRIPT_MAX];
// Families without a script variable have one slot, filled from the fallback variables. The script
// families have longer arrays, whose size is the limit on their events.
ArmorEvent s_armorEvent[1];
PlayerDamageEvent s_playerDamageEvent[1];
AmmoEvent s_ammoEvent[1];
ItemEvent s_addItemEvent[1];
ItemEvent s_soundEvents[AUTO_SFX_EVENT_MAX];
MixEvent s_fxMixEvent[1];
FrameEvent s_stopSoundEvent[1];
PairEvent s_addDualEvent[1];
ItemEvent s_equipEvents[AUTO_EVENT_SCRIPT_MAX];
PairEvent s_equipDualEvent[1];
FrameEvent s_exitEvent[1];

// Starting values for script entries. The tag of -1 is one collectAct refuses, so an entry that
// sets no tag does nothing; the amount is not used for collecting.
const PcScriptedObjectTagEvent kCollectDefaults = {{-1, 0}, -1, 0.0f};
const PcScriptedObjectTagEvent kDamageTagDefaults = {{-1, 0}, -1, DAMAGE_TAG_DEFAULT};

constexpr AutoFire AT = AutoFire::AtFrame;

// The initialisers are positional: the script variable comes first, then among the rest the
// syntax, defaults, fallback, action, firing rule and event list. The syntax, the action and the
// list must agree on the record type, because the action casts without checking.
AutoFamily s_rng = {&sw::HALVO_AUTO_RNG_SEED_SCRIPT, nullptr, &kRngSyntax, nullptr, rngFallback, rngAct, AT,
                    autoEventListOf(s_rngEvents), false};
AutoFamily s_collect = {&sw::HALVO_AUTO_COLLECT_TAG_SCRIPT, nullptr, &g_autoObjectTagSyntax, &kCollectDefaults,
                        collectFallback, collectAct, AT, autoEventListOf(s_collectEvents), false};
AutoFamily s_damageTag = {&sw::HALVO_AUTO_DAMAGE_TAG_SCRIPT, nullptr, &g_autoObjectTagSyntax, &kDamageTagDefaults,
                          damageTagFallback, damageTagAct, AT, autoEventListOf(s_damageTagEvents), false};
// Stage flags have no fallback, so these two families get their events from the script variable
// alone.
AutoFamily s_setFlags = {&sw::HALVO_AUTO_SET_STAGE_FLAGS_SCRIPT, nullptr, &g_autoStageFlagSyntax, nullptr, nullptr,
                         setFlagsAct, AT, autoEventListOf(s_setFlagEvents), false};
AutoFamily s_unsetFlags = {&sw::HALVO_AUTO_UNSET_STAGE_FLAGS_SCRIPT, nullptr, &g_autoStageFlagSyntax, nullptr, nullptr,
                           unsetFlagsAct, AT, autoEventListOf(s_unsetFlagEvents), false};
// With neither a script variable nor a syntax, a family like this one depends on its fallback for
// its single event.
AutoFamily s_armor = {nullptr, nullptr, nullptr, nullptr, armorFallback, armorAct, AT,
                      autoEventListOf(s_armorEvent), false};
AutoFamily s_playerDamage = {nullptr, nullptr, nullptr, nullptr, playerDamageFallback, playerDamageAct, AT,
                             autoEventListOf(s_playerDamageEvent), false};
AutoFamily s_ammo = {nullptr, nullptr, nullptr, nullptr, ammoFallback, ammoAct, AT,
                     autoEventListOf(s_ammoEvent), false};
AutoFamily s_addItem = {nullptr, nullptr, nullptr, nullptr, addItemFallback, addItemAct, AT,
                        autoEventListOf(s_addItemEvent), false};
AutoFamily s_sound = {&sw::HALVO_AUTO_PLAY_SFX_SCRIPT, nullptr, &kSoundSyntax, nullptr, soundFallback, soundAct, AT,
                      autoEventListOf(s_soundEvents), false};
AutoFamily s_fxMix = {nullptr, nullptr, nullptr, nullptr, fxMixFallback, fxMixAct, AT,
                      autoEventListOf(s_fxMixEvent), false};
AutoFamily s_stopSound = {nullptr, nullptr, nullptr, nullptr, stopSoundFallback, stopSoundAct, AT,
                          autoEventListOf(s_stopSoundEvent), false};
AutoFamily s_addDual = {nullptr, nullptr, nullptr, nullptr, addDualFallback, addDualAct, AT,
                        autoEventListOf(s_addDualEvent), false};
AutoFamily s_equip = {&sw::HALVO_AUTO_EQUIP_ITEM_SCRIPT, nullptr, &kEquipSyntax, nullptr, equipFallback, equipAct, AT,
                      autoEventListOf(s_equipEvents), false};
AutoFamily s_equipDual = {nullptr, nullptr, nullptr, nullptr, equipDualFallback, equipDualAct, AT,
                          autoEventListOf(s_equipDualEvent), false};
// The one family here with the AfterFrame rule; the others use AtFrame.
AutoFamily s_exit = {nullptr, nullptr, nullptr, nullptr, exitFallback, exitAct, AutoFire::AfterFrame,
                     autoEventListOf(s_exitEvent), false};

// Used for resetting, not for firing, so the order here has no bearing on the order of events. A
// new family must be added both here and in runScriptedEvents, or its events would outlive a reset
// or not fire at all.
AutoFamily* const kFamilies[] = {&s_rng,   &s_collect, &s_damageTag, &s_setFlags,  &s_unsetFlags, &s_armor,
                                 &s_playerDamage, &s_ammo, &s_addItem, &s_sound, &s_fxMix, &s_stopSound,
                                 &s_addDual, &s_equip, &s_equipDual, &s_exit};

// Guard spawns have their own loop because their events are held elsewhere and each is either a
// clone of a character or a new guard beside one. Outside deterministic runs none is carried out.
void runGuardSpawnEvents(int32_t f, bool det) {
    PcScriptedGuardSpawnEvent* ev = pcScriptedGuardSpawnEvents();
    int n = pcScriptedGuardSpawnCount();
    if (!det || !ev) return;
    for (int i = 0; i < n; i++) {
        PcScriptedGuardSpawnEvent& e = ev[i];
        if (!autoEventDue(e.ev, f, AutoFire::AtFrame)) continue;
        const int32_t seen = e.allowSeen != 0 ? 1 : 0;
        const int ok = e.kind == AUTO_GUARD_SPAWN_CLONE
                           ? portDeterministicTryCloneChr(e.chrNum, e.newChrNum, e.aiList, seen)
                           : portDeterministicGuardSpawnNextToChr(e.chrNum, e.newChrNum, e.body, e.head, e.aiList,
                                                                  e.flags, seen);
        // Only a spawn that worked is marked done, the same rule autoFireFamily applies.
        if (ok) e.ev.done = 1;
    }
}

// The order is part of the behaviour. The seed goes first and fires even outside deterministic
// runs. Items are added before equips, so one frame can give a weapon and then draw it. A sound
// starts before the mix and stop events that need its handle. Most families fire only in
// deterministic runs.
void runScriptedEvents(int32_t f) {
    const bool det = g_deterministic != 0;
    // Scripted sounds also play outside deterministic runs when asked to.
    const bool sounds = det || sw::HALVO_AUTO_SFX_ALLOW_LIVE.on();
    autoFireFamily(&s_rng, f, true);
    pcMaybeApplyScriptedAutoAim(f);
    pcMaybeApplyScriptedWarp(f);
    pcMaybeApplyScriptedWarpChr(f);
    // Must come before the spawn loop, which takes its events and their count from this setup.
    pcInitScriptedGuardSpawn();
    runGuardSpawnEvents(f, det);
    pcMaybeApplyScriptedSetChrAI(f);
    pcMaybeApplyScriptedSetChrFlag(f);
    pcMaybeApplyScriptedChrToPad(f);
    pcMaybeApplyScriptedForceChr(f);
    pcMaybeApplyScriptedDamageChr(f);
    autoFireFamily(&s_collect, f, det);
    autoFireFamily(&s_damageTag, f, det);
    autoFireFamily(&s_setFlags, f, det);
    autoFireFamily(&s_unsetFlags, f, det);
    pcMaybeApplyScriptedAttackRollChr(f);
    pcMaybeApplyScriptedAIMoveChr(f);
    pcMaybeApplyScriptedAIReactChr(f);
    pcMaybeApplyScriptedFaceChr(f);
    pcMaybeApplyScriptedFaceCoord(f);
    pcMaybeApplyScriptedForcePlayer(f);
    pcMaybeApplyScriptedTankFaceCoord(f);
    autoFireFamily(&s_armor, f, det);
    autoFireFamily(&s_playerDamage, f, det);
    pcMaybeApplyScriptedCameraMode(f);
    autoFireFamily(&s_ammo, f, det);
    pcMaybeApplyScriptedSetHandAmmo(f);
    autoFireFamily(&s_addItem, f, det);
    autoFireFamily(&s_sound, f, sounds);
    autoFireFamily(&s_fxMix, f, sounds);
    autoFireFamily(&s_stopSound, f, sounds);
    autoFireFamily(&s_addDual, f, det);
    autoFireFamily(&s_equip, f, det);
    autoFireFamily(&s_equipDual, f, det);
    pcMaybeApplyScriptedMissionEnd(f);
    // Last, because a due exit ends the process here; the other events of the frame have had their
    // turn by then.
    autoFireFamily(&s_exit, f, det);
}

} // namespace

// Fires each due event in list order and marks it done only when its action returns true. The
// action runs only after the due test passes, so the rule alone decides the frame.
void autoFireFamily(AutoFamily* family, int32_t frame, bool allowed) {
    if (!family) return;
    // Comes before the permission test, so the family is read even when its events may not fire.
    autoFamilyRead(family);
    if (!allowed || !family->act) return;
    for (int32_t i = 0; i < family->list.count; i++) {
        AutoEventHead* event = autoEventAt(family->list, i);
        if (autoEventDue(*event, frame, family->rule) && family->act(event, frame)) event->done = 1;
    }
}

void autoRunFrameEvents(int32_t frame) {
    // The sound tick comes before the frame's events, so a sound they start is first ticked on the
    // next call.
    sndStubTick();
    runScriptedEvents(frame);
}

// Tells ahead of time whether the read for this frame would leave the run, using the same rule and
// list as the firing but without marking or running anything. It reads the family itself, so it
// does not depend on an earlier autoRunFrameEvents call.
int autoRunEndsAtRead(int32_t frame) {
    if (!g_deterministic) return 0;
    autoFamilyRead(&s_exit);
    for (int32_t i = 0; i < s_exit.list.count; i++)
        if (autoEventDue(*autoEventAt(s_exit.list, i), frame, s_exit.rule)) return 1;
    return 0;
}

// Puts the families, the guard spawns and the other scripted events back to their starting state.
// The sound handle is dropped without stopping the sound, so a mix or stop event after the reset
// needs a newly started one.
void autoEventsReset() {
    for (AutoFamily* family : kFamilies) autoFamilyReset(family);
    s_lastSound = nullptr;
    autoGuardSpawnReset();
    autoScriptedReset();
}
