// auto_events.cpp -- the scripted HALVO_AUTO_* game events that controller emulation runs before each
// read: RNG seeds, object tags, stage flags, guard spawns, armour and damage, ammo and items, sounds,
// equips and the exit frame, interleaved with the diagnostics' scripted routines.
#include "engine/auto_events.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/auto_scripted.h"
#include "game/chr/chr.h"
#include "game/gun/gun.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/snd/snd.h"
#include "game/tavoview/tavoview.h"
#include "platform/automation/automation.h"
#include "platform/config/config.h"

namespace {

constexpr int AUTO_RNG_MAX = 64;
constexpr int AUTO_SFX_MAX = 32;
constexpr float DAMAGE_TAG_DEFAULT = 5.0f;
constexpr int32_t DAMAGE_TAG_ITEM = 8;
// The source tag of the sounds the scripted events start; it reaches only the sound trace.
constexpr const char* kSfxTagFile = "auto_events.cpp";
constexpr int32_t FX_MIX_MAX = 127;

// ---- Number parsing of the event variables ----

bool wholeLong(const char* text, int base, long long* out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text, &end, base);
    if (end == text || *end != '\0' || errno == ERANGE) return false;
    *out = v;
    return true;
}

bool wholeFloat(const char* text, float* out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    float v = std::strtof(text, &end);
    if (end == text || *end != '\0') return false;
    *out = v;
    return true;
}

int32_t envInt(const char* name, int base, int32_t def) {
    long long v;
    return wholeLong(std::getenv(name), base, &v) ? static_cast<int32_t>(v) : def;
}

float envFloat(const char* name, float def) {
    float v;
    return wholeFloat(std::getenv(name), &v) ? v : def;
}

bool meansNone(const char* text) { return !text || !*text || std::strcmp(text, "0") == 0; }

// Splits "a:b" entries; returns false at the end of the text.
bool nextEntry(const char** cursor, const char* seps, char* buf, size_t cap) {
    const char* p = *cursor;
    while (*p && std::strchr(seps, *p)) p++;
    if (!*p) return false;
    size_t n = 0;
    while (*p && !std::strchr(seps, *p)) {
        if (n + 1 < cap) buf[n++] = *p;
        p++;
    }
    buf[n] = '\0';
    *cursor = p;
    return true;
}

// "frame:value" with the frame in frameBase and the value parsed by parseValue.
bool splitPair(char* entry, int frameBase, long long* frame, char** valueText) {
    char* colon = std::strchr(entry, ':');
    if (!colon) return false;
    *colon = '\0';
    if (!wholeLong(entry, frameBase, frame)) return false;
    *valueText = colon + 1;
    return true;
}

// ---- Scripted events ----

struct RngEvent { int32_t frame; uint64_t seed; int32_t done; };
struct ItemEvent { int32_t frame; int32_t item; int32_t done; };
struct SingleEvent { int32_t frame = -1; int32_t a = -1; int32_t b = -1; float amount = 0; float angle = 0; int32_t done = 0; };

struct AutoEvents {
    bool loaded = false;
    RngEvent rng[AUTO_RNG_MAX];
    int rngCount = 0;
    PcScriptedObjectTagEvent collect[AUTO_EVENT_SCRIPT_MAX];
    int collectCount = 0;
    PcScriptedObjectTagEvent damage[AUTO_EVENT_SCRIPT_MAX];
    int damageCount = 0;
    PcScriptedStageFlagEvent setFlags[AUTO_EVENT_SCRIPT_MAX];
    int setFlagsCount = 0;
    PcScriptedStageFlagEvent unsetFlags[AUTO_EVENT_SCRIPT_MAX];
    int unsetFlagsCount = 0;
    SingleEvent armor, damagePlayer, addAmmo, addItem, fxMix, stopSfx, addDual, equipDual;
    ItemEvent sfx[AUTO_SFX_MAX];
    int sfxCount = 0;
    bool sfxAllowLive = false;
    ItemEvent equip[AUTO_EVENT_SCRIPT_MAX];
    int equipCount = 0;
    int32_t exitFrame = -1;
};

AutoEvents s_ev;
SoundHandle s_lastSound = nullptr;

void loadRngEvents() {
    const char* script = std::getenv("HALVO_AUTO_RNG_SEED_SCRIPT");
    if (script) {
        const char* cur = script;
        char entry[128];
        while (s_ev.rngCount < AUTO_RNG_MAX && nextEntry(&cur, " \t,;", entry, sizeof entry)) {
            long long frame;
            char* value;
            if (!splitPair(entry, 10, &frame, &value)) break;
            char* end = nullptr;
            errno = 0;
            unsigned long long seed = std::strtoull(value, &end, 0);
            if (!*value || *end != '\0' || errno == ERANGE) break;
            if (frame < 0) continue;
            s_ev.rng[s_ev.rngCount++] = {static_cast<int32_t>(frame), seed, 0};
        }
    }
    if (s_ev.rngCount == 0) {
        long long frame;
        const char* seedText = std::getenv("HALVO_AUTO_RNG_SEED");
        if (wholeLong(std::getenv("HALVO_AUTO_RNG_SEED_FRAME"), 10, &frame) && seedText && *seedText) {
            char* end = nullptr;
            errno = 0;
            unsigned long long seed = std::strtoull(seedText, &end, 0);
            if (*end == '\0' && errno != ERANGE) s_ev.rng[s_ev.rngCount++] = {static_cast<int32_t>(frame), seed, 0};
        }
    }
}

int loadItemScript(const char* text, const char* seps, int frameBase, bool skipInvalid, ItemEvent* out, int cap) {
    if (meansNone(text)) return 0;
    int count = 0;
    const char* cur = text;
    char entry[128];
    while (count < cap && nextEntry(&cur, seps, entry, sizeof entry)) {
        long long frame, item;
        char* value;
        if (!splitPair(entry, frameBase, &frame, &value) || !wholeLong(value, 0, &item)) break;
        if (skipInvalid && (frame < 0 || item <= 0)) continue;
        out[count++] = {static_cast<int32_t>(frame), static_cast<int32_t>(item), 0};
    }
    return count;
}

void loadEvents() {
    s_ev = AutoEvents{};
    s_ev.loaded = true;
    loadRngEvents();

    s_ev.collectCount =
        pcParseScriptedObjectTagEvents(std::getenv("HALVO_AUTO_COLLECT_TAG_SCRIPT"), 0.0f, s_ev.collect, AUTO_EVENT_SCRIPT_MAX);
    if (s_ev.collectCount == 0) {
        int32_t f = envInt("HALVO_AUTO_COLLECT_TAG_FRAME", 0, -1), t = envInt("HALVO_AUTO_COLLECT_TAG", 0, -1);
        if (f >= 0 && t >= 0) s_ev.collect[s_ev.collectCount++] = {f, t, 0.0f, 0};
    }
    s_ev.damageCount = pcParseScriptedObjectTagEvents(std::getenv("HALVO_AUTO_DAMAGE_TAG_SCRIPT"), DAMAGE_TAG_DEFAULT,
                                                      s_ev.damage, AUTO_EVENT_SCRIPT_MAX);
    if (s_ev.damageCount == 0) {
        int32_t f = envInt("HALVO_AUTO_DAMAGE_TAG_FRAME", 0, -1), t = envInt("HALVO_AUTO_DAMAGE_TAG", 0, -1);
        float amount = envFloat("HALVO_AUTO_DAMAGE_TAG_AMOUNT", DAMAGE_TAG_DEFAULT);
        if (f >= 0 && t >= 0) s_ev.damage[s_ev.damageCount++] = {f, t, amount, 0};
    }
    s_ev.setFlagsCount = pcParseScriptedStageFlagEvents(std::getenv("HALVO_AUTO_SET_STAGE_FLAGS_SCRIPT"), s_ev.setFlags,
                                                        AUTO_EVENT_SCRIPT_MAX);
    s_ev.unsetFlagsCount = pcParseScriptedStageFlagEvents(std::getenv("HALVO_AUTO_UNSET_STAGE_FLAGS_SCRIPT"),
                                                          s_ev.unsetFlags, AUTO_EVENT_SCRIPT_MAX);

    s_ev.armor.frame = envInt("HALVO_AUTO_ARMOR_FRAME", 10, -1);
    s_ev.armor.amount = envFloat("HALVO_AUTO_ARMOR_AMOUNT", 0.0f);
    if (s_ev.armor.amount < 0) s_ev.armor.amount = 0;

    s_ev.damagePlayer.frame = envInt("HALVO_AUTO_DAMAGE_TAVO_FRAME", 10, -1);
    s_ev.damagePlayer.amount = envFloat("HALVO_AUTO_DAMAGE_TAVO_AMOUNT", 0.125f);
    if (s_ev.damagePlayer.amount < 0) s_ev.damagePlayer.amount = 0;
    s_ev.damagePlayer.angle = envFloat("HALVO_AUTO_DAMAGE_TAVO_ANGLE", 0.0f);
    s_ev.damagePlayer.a = envInt("HALVO_AUTO_DAMAGE_TAVO_AFFECTS_ARMOR", 0, 1) != 0 ? 1 : 0;

    s_ev.addAmmo.frame = envInt("HALVO_AUTO_ADD_WEAPON_AMMO_FRAME", 10, -1);
    s_ev.addAmmo.a = envInt("HALVO_AUTO_ADD_WEAPON_AMMO", 0, -1);
    s_ev.addAmmo.b = envInt("HALVO_AUTO_ADD_WEAPON_AMMO_AMOUNT", 10, -1);

    s_ev.addItem.frame = envInt("HALVO_AUTO_ADD_ITEM_FRAME", 10, -1);
    s_ev.addItem.a = envInt("HALVO_AUTO_ADD_ITEM", 0, -1);

    s_ev.sfxCount = loadItemScript(std::getenv("HALVO_AUTO_PLAY_SFX_SCRIPT"), " ,;", 0, true, s_ev.sfx, AUTO_SFX_MAX);
    if (s_ev.sfxCount == 0) {
        int32_t f = envInt("HALVO_AUTO_PLAY_SFX_FRAME", 0, -1), s = envInt("HALVO_AUTO_PLAY_SFX", 0, -1);
        if (f >= 0 && s > 0) s_ev.sfx[s_ev.sfxCount++] = {f, s, 0};
    }
    const char* live = std::getenv("HALVO_AUTO_SFX_ALLOW_LIVE");
    s_ev.sfxAllowLive = live && *live && std::strcmp(live, "0") != 0;
    s_ev.fxMix.frame = envInt("HALVO_AUTO_FX_SFX_FRAME", 0, -1);
    s_ev.fxMix.a = envInt("HALVO_AUTO_FX_SFX_MIX", 0, 0);
    if (s_ev.fxMix.a < 0) s_ev.fxMix.a = 0;
    if (s_ev.fxMix.a > FX_MIX_MAX) s_ev.fxMix.a = FX_MIX_MAX;
    s_ev.stopSfx.frame = envInt("HALVO_AUTO_STOP_SFX_FRAME", 0, -1);

    s_ev.addDual.frame = envInt("HALVO_AUTO_ADD_DUAL_FRAME", 10, -1);
    s_ev.addDual.a = envInt("HALVO_AUTO_ADD_DUAL_RIGHT", 0, -1);
    s_ev.addDual.b = envInt("HALVO_AUTO_ADD_DUAL_LEFT", 0, -1);

    s_ev.equipCount =
        loadItemScript(std::getenv("HALVO_AUTO_EQUIP_ITEM_SCRIPT"), " \t,", 10, false, s_ev.equip, AUTO_EVENT_SCRIPT_MAX);
    if (s_ev.equipCount == 0) {
        int32_t f = envInt("HALVO_AUTO_EQUIP_ITEM_FRAME", 10, -1), item = envInt("HALVO_AUTO_EQUIP_ITEM", 0, -1);
        if (f >= 0) s_ev.equip[s_ev.equipCount++] = {f, item, 0};
    }
    s_ev.equipDual.frame = envInt("HALVO_AUTO_EQUIP_DUAL_FRAME", 10, -1);
    s_ev.equipDual.a = envInt("HALVO_AUTO_EQUIP_DUAL_RIGHT", 0, -1);
    s_ev.equipDual.b = envInt("HALVO_AUTO_EQUIP_DUAL_LEFT", 0, -1);

    s_ev.exitFrame = envInt("HALVO_AUTO_EXIT_FRAME", 10, -1);
}

bool haveCurrentPlayer() { return g_CurrentPlayer != nullptr && g_playerPerm != nullptr; }

bool due(const SingleEvent& e, int32_t f) { return !e.done && e.frame >= 0 && e.frame == f; }

void runRngEvents(int32_t f) {
    for (int i = 0; i < s_ev.rngCount; i++) {
        RngEvent& e = s_ev.rng[i];
        if (e.done || e.frame != f) continue;
        g_randomSeed = e.seed;
        std::fprintf(stderr, "[AUTO_RNG_SEED] frame=%d seed=0x%016llX\n", f, static_cast<unsigned long long>(e.seed));
        e.done = 1;
    }
}

void runGuardSpawnEvents(int32_t f, bool det) {
    PcScriptedGuardSpawnEvent* ev = pcScriptedGuardSpawnEvents();
    int n = pcScriptedGuardSpawnCount();
    if (!det || !ev) return;
    for (int i = 0; i < n; i++) {
        PcScriptedGuardSpawnEvent& e = ev[i];
        if (e.done || e.frame != f) continue;
        int ok = e.kind == 2 ? portDeterministicTryCloneChr(e.chrNum, e.newChrNum, e.pad)
                             : portDeterministicGuardSpawnNextToChr(e.chrNum, e.newChrNum, e.pad, e.body, e.head,
                                                                    e.aiList, e.flags);
        if (ok) e.done = 1;
    }
}

void runCollectEvents(int32_t f, bool det) {
    if (!det) return;
    for (int i = 0; i < s_ev.collectCount; i++) {
        PcScriptedObjectTagEvent& e = s_ev.collect[i];
        if (e.done || e.frame != f) continue;
        ObjectRecord* obj = objFindByTagId(e.tag);
        PropRecord* prop = obj ? objGetProp(obj) : nullptr;
        if (!prop) continue;
        if (tavoinvHasPropInInv(prop)) {
            e.done = 1;
            continue;
        }
        int32_t result = collect_or_interact_object(prop, 0);
        propExecuteTickOperation(prop, result);
        if (result != 0 || tavoinvHasPropInInv(prop)) e.done = 1;
    }
}

void runDamageTagEvents(int32_t f, bool det) {
    if (!det) return;
    for (int i = 0; i < s_ev.damageCount; i++) {
        PcScriptedObjectTagEvent& e = s_ev.damage[i];
        if (e.done || e.frame != f) continue;
        ObjectRecord* obj = objFindByTagId(e.tag);
        if (!obj || !objGetProp(obj)) continue;
        if (objGetDestroyedLevel(obj) == 0) {
            float pos[3];
            objGetRuntimePos(obj, pos);
            maybe_detonate_object(obj, e.amount <= 0.0f ? DAMAGE_TAG_DEFAULT : e.amount, pos, DAMAGE_TAG_ITEM, 0);
        }
        if (objGetDestroyedLevel(obj) != 0) e.done = 1;
    }
}

void runStageFlagEvents(PcScriptedStageFlagEvent* ev, int n, int32_t f, bool det, bool set) {
    if (!det) return;
    for (int i = 0; i < n; i++) {
        PcScriptedStageFlagEvent& e = ev[i];
        if (e.done || e.frame != f || e.flags == 0) continue;
        if (set) chrSetStageFlags(nullptr, e.flags);
        else chrUnsetStageFlags(nullptr, e.flags);
        e.done = 1;
    }
}

void runPlayerEvents(int32_t f, bool det) {
    if (!det) return;
    if (due(s_ev.armor, f) && s_ev.armor.amount > 0 && haveCurrentPlayer()) {
        tavoviewAddCurrentPlayerArmor(s_ev.armor.amount);
        s_ev.armor.done = 1;
    }
    SingleEvent& d = s_ev.damagePlayer;
    if (due(d, f) && d.amount > 0 && haveCurrentPlayer() && currentPlayerGetProp()) {
        tavoviewCallRecordDamageKills(d.amount, d.angle, -1, d.a);
        d.done = 1;
    }
}

void runAddAmmoEvent(int32_t f, bool det) {
    SingleEvent& e = s_ev.addAmmo;
    if (!det || !due(e, f) || e.a < 0 || e.b < 0 || !haveCurrentPlayer()) return;
    add_ammo_to_weapon(e.a, e.b);
    int16_t magazine = gunItemMagazineSize(e.a);
    if (magazine > 0) {
        for (int32_t hand = 0; hand < 2; hand++) {
            int32_t* loaded = currentPlayerHandLoadedAmmo(hand);
            if (loaded && getCurrentPlayerWeaponId(hand) == e.a && *loaded < 1) *loaded = e.b < magazine ? e.b : magazine;
        }
    }
    e.done = 1;
}

void runAddItemEvent(int32_t f, bool det) {
    SingleEvent& e = s_ev.addItem;
    if (!det || !due(e, f) || e.a < 0 || !haveCurrentPlayer()) return;
    if (tavoinvAddInvItem(e.a)) e.done = 1;
}

void runSoundEvents(int32_t f, bool det) {
    if (!(det || s_ev.sfxAllowLive) || !g_musicSfxBufferPtr) return;
    for (int i = 0; i < s_ev.sfxCount; i++) {
        ItemEvent& e = s_ev.sfx[i];
        if (e.done || e.frame != f || e.item <= 0) continue;
        s_lastSound = sndPlaySfxTagged(g_musicSfxBufferPtr, static_cast<int16_t>(e.item), nullptr, kSfxTagFile, __LINE__);
        e.done = 1;
    }
    if (due(s_ev.fxMix, f) && s_lastSound) {
        sndCreatePostEvent(s_lastSound, SND_EVT_FXMIX, s_ev.fxMix.a);
        s_ev.fxMix.done = 1;
    }
    if (due(s_ev.stopSfx, f) && s_lastSound) {
        sndDeactivate(s_lastSound);
        s_lastSound = nullptr;
        s_ev.stopSfx.done = 1;
    }
}

void runDualAndEquipEvents(int32_t f, bool det) {
    if (!det) return;
    SingleEvent& d = s_ev.addDual;
    if (due(d, f) && d.a >= 0 && d.b >= 0 && haveCurrentPlayer() && tavoinvAddDoublesInvItem(d.a, d.b)) d.done = 1;
    for (int i = 0; i < s_ev.equipCount; i++) {
        ItemEvent& e = s_ev.equip[i];
        if (e.done || e.frame != f || e.item < 0) continue;
        if (!haveCurrentPlayer()) break;
        currentPlayerEquipWeaponWrapper(0, e.item);
        currentPlayerEquipWeaponWrapper(1, 0); // the left hand is emptied
        e.done = 1;
    }
    SingleEvent& q = s_ev.equipDual;
    if (due(q, f) && q.a >= 0 && q.b >= 0 && haveCurrentPlayer()) {
        currentPlayerEquipWeaponWrapper(0, q.a);
        currentPlayerEquipWeaponWrapper(1, q.b);
        q.done = 1;
    }
}

void runExitEvent(int32_t f, bool det) {
    if (!det || s_ev.exitFrame < 0 || f <= s_ev.exitFrame) return;
    std::fprintf(stderr, "[HALVO-PC] deterministic frame exit observed after frame %d; exiting\n", s_ev.exitFrame);
    std::exit(0);
}

void runScriptedEvents(int32_t f) {
    bool det = g_deterministic != 0;
    runRngEvents(f);
    pcMaybeApplyScriptedAutoAim(f);
    pcMaybeApplyScriptedWarp(f);
    pcMaybeApplyScriptedWarpChr(f);
    pcInitScriptedGuardSpawn();
    runGuardSpawnEvents(f, det);
    pcMaybeApplyScriptedSetChrAI(f);
    pcMaybeApplyScriptedSetChrFlag(f);
    pcMaybeApplyScriptedChrToPad(f);
    pcMaybeApplyScriptedForceChr(f);
    pcMaybeApplyScriptedDamageChr(f);
    runCollectEvents(f, det);
    runDamageTagEvents(f, det);
    runStageFlagEvents(s_ev.setFlags, s_ev.setFlagsCount, f, det, true);
    runStageFlagEvents(s_ev.unsetFlags, s_ev.unsetFlagsCount, f, det, false);
    pcMaybeApplyScriptedAttackRollChr(f);
    pcMaybeApplyScriptedAIMoveChr(f);
    pcMaybeApplyScriptedAIReactChr(f);
    pcMaybeApplyScriptedFaceChr(f);
    pcMaybeApplyScriptedFaceCoord(f);
    pcMaybeApplyScriptedForcePlayer(f);
    pcMaybeApplyScriptedTankFaceCoord(f);
    runPlayerEvents(f, det);
    pcMaybeApplyScriptedCameraMode(f);
    runAddAmmoEvent(f, det);
    pcMaybeApplyScriptedSetHandAmmo(f);
    runAddItemEvent(f, det);
    runSoundEvents(f, det);
    runDualAndEquipEvents(f, det);
    pcMaybeApplyScriptedMissionEnd(f);
    runExitEvent(f, det);
}

} // namespace

void autoRunFrameEvents(int32_t frame) {
    if (!s_ev.loaded) loadEvents();
    sndStubTick();
    runScriptedEvents(frame);
}

void autoEventsResetForTests() {
    s_ev = AutoEvents{};
    s_lastSound = nullptr;
}
