// lv_tick.cpp -- the per-frame world tick: the frame's game ticks, pause, the multiplayer limits, the
// stage and power-on clocks, idle time, the world's updaters in order, the debug hooks and the solo
// difficulty factors.
#include <cstdint>
#include <cstdio>

#include "game/bg/bg.h"
#include "game/chr/chr.h"
#include "game/deb/debmenu.h"
#include "game/front/front_rules.h"
#include "game/gun/gun.h"
#include "game/joy/joy.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/lv/lv_menu_hooks.h"
#include "game/memp/memp.h"
#include "game/minimap/minimap.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/ramrom/ramrom.h"
#include "game/sky/sky.h"
#include "game/snd/snd.h"
#include "game/tavoview/tavoview.h"
#include "game/tex/tex.h"
#include "game/vi/vi.h"
#include "game/vtxpool/vtxpool.h"
#include "platform/config/config.h"
#include "platform/env/switches.h"
#include "platform/os/os_devices.h"
#include "platform/sdl/platform_sdl.h"
#include "platform/watchdog/watchdog.h"

uint8_t* g_lvDetailEditTable = nullptr;

namespace {

constexpr int32_t kFirstFrameTicks = 1;
constexpr int32_t kMostTicksPerFrame = 4;
constexpr float kTicksPerSecond = 60.0f;

constexpr int32_t kOneMinuteTicks = 3600;
constexpr int32_t kCountdownTicks = 600;
constexpr int16_t kCountdownSfx = 161;
constexpr const char* kOneMinuteLeft = "One minute left";
constexpr int32_t kMissionStateMpDeath = 6;
constexpr int32_t kMissionStatePlay = 1;
constexpr int32_t kTwoLivesScenario = 1;
constexpr int32_t kKillsThatEndPlay = 2;
constexpr int kStatsRecords = 4;

constexpr int32_t kIdleLimitTicks = 1799;

constexpr uint32_t kDetailEditBytes = 12288;
constexpr int kDetailEditEntries = 3000;
constexpr int kStageBank = 4;

int32_t s_lastSoloPause = 0;
int32_t s_debugStanRegion = 0;
int32_t s_debugSfx = 0;

bool soloPauseTraceOn() { return sw::HALVO_TRACE_SOLO_PAUSE.present(); }
bool twoLivesOn() { return sw::HALVO_MP_TWORUN.present(); }

// Step 2: a solo game pauses while the in-game overlay holds the input, so the stall watchdog must not
// take the frozen clock for a stall.
int32_t soloPause() {
    int32_t pause = 0;
    if (!g_deterministic && !get_is_ramrom_flag() && getPlayerCount() <= 1) pause = platformOverlayWantsInput() != 0;
    portWatchdogSetPaused(pause);
    if (pause != s_lastSoloPause && soloPauseTraceOn())
        std::fprintf(stderr, "[MC7] solo-pause %s g_GlobalTimer=%d\n", pause ? "ENGAGED" : "RELEASED", g_GlobalTimer);
    s_lastSoloPause = pause;
    return pause;
}

// Step 3. Whatever delta the platform reports, play never advances more than four ticks a frame (one on
// the first after a load) outside demo playback, and never runs backwards.
void advanceClock(int32_t soloPaused) {
    if (g_ControlsLockedFlag || soloPaused || checkGamePaused()) {
        g_ClockTimer = 0;
    } else {
        int32_t ticks = speedgraphframes < 0 ? 0 : speedgraphframes;
        if (!get_is_ramrom_flag()) {
            const int32_t cap = g_StageFramesRun == 0 ? kFirstFrameTicks : kMostTicksPerFrame;
            if (ticks > cap) ticks = cap;
        }
        g_ClockTimer = ticks;
        g_StageFramesRun++;
    }
    g_GlobalTimerDelta = float(g_ClockTimer);
    g_GlobalTimer += g_ClockTimer;
}

// Step 5: the cheats chosen before the stage, but enemy rockets (on since the load), on the first
// ticking frame.
void turnOnFirstTickCheats() {
    if (g_CurrentStageToLoad == LV_TITLE_STAGE || g_StageClockTicks != 0 || g_ClockTimer <= 0 ||
        !g_AppendCheatSinglePlayer)
        return;
    for (int32_t id = 1; id < CHEAT_COUNT; id++)
        if (g_CheatActivated[id] && !cheatIsEnemyRockets(id)) cheatButtonTurnOnCheatForPlayers(id);
}

// A dead player is still in its death sequence until both of its flags are set and its fade is over.
bool inDeathSequence(const PlayerRecord* r) {
    return r && r->isDead && !(r->deathBloodDone && r->deathFadeStarted && r->fadeDuration < 0.0f);
}

bool anyoneInDeathSequence(int32_t players) {
    for (int32_t p = 0; p < players; p++)
        if (inDeathSequence(g_playerPointers[p])) return true;
    return false;
}

// Ends the game, or only stops play while someone is still dying so that their fade can finish.
void stopPlayOrEndGame(int32_t players) {
    if (anyoneInDeathSequence(players))
        lvMenuHooks().mpwatchSetStopPlayFlag();
    else
        lvMenuHooks().mpCalculateAwards(0);
}

void mpMusic(int32_t players) {
    if (get_mission_state() != kMissionStateMpDeath) return;
    bool anyDead = false, allBled = true;
    for (int32_t p = 0; p < players; p++) {
        const PlayerRecord* r = g_playerPointers[p];
        if (!r || !r->isDead) continue;
        anyDead = true;
        if (!r->deathBloodDone) allBled = false;
    }
    if (anyDead && allBled) set_missionstate(kMissionStatePlay);
}

void mpTimeLimit(int32_t players) {
    if (g_MpTime <= 0) return;
    const int64_t t0 = g_StageClockTicks, t1 = t0 + g_ClockTimer, limit = g_MpTime;
    if (t0 < limit - kOneMinuteTicks && limit - kOneMinuteTicks <= t1) {
        const int32_t current = get_cur_playernum();
        for (int32_t p = 0; p < players; p++) {
            set_cur_player(p);
            hudmsgBottomShow(kOneMinuteLeft);
        }
        set_cur_player(current);
    }
    if (t1 >= limit - kCountdownTicks && !g_MpSoundStateRelated && !g_ControlsLockedFlag)
        g_MpSoundStateRelated = sndPlaySfxTagged(g_musicSfxBufferPtr, kCountdownSfx, nullptr, __FILE__, __LINE__);
    if (g_ControlsLockedFlag && g_MpSoundStateRelated && sndGetPlayingState(g_MpSoundStateRelated))
        sndDeactivate(g_MpSoundStateRelated);
    if (t0 < limit && limit <= t1) lvMenuHooks().mpCalculateAwards(0);
}

void mpPointLimit(int32_t players) {
    if (g_MpPoint <= 0 || g_ClockTimer == 0) return;
    bool reached = false;
    for (int32_t p = 0; p < players; p++)
        if (get_points_for_mp_player(p) >= g_MpPoint) reached = true;
    if (reached) stopPlayOrEndGame(players);
}

// Two lives each: a player killed twice (by anyone, itself included) is out, and its statistics flag
// byte says so. Once at most one player is left in, play ends.
void mpTwoLives(int32_t players) {
    if (!twoLivesOn() || get_scenario() != kTwoLivesScenario || g_ClockTimer == 0) return;
    const int32_t counted = players < kStatsRecords ? players : kStatsRecords;
    int32_t out = 0;
    for (int32_t victim = 0; victim < counted; victim++) {
        int32_t kills = 0;
        for (const PlayerStats& s : g_playerPlayerData) kills += s.killsOfPlayer[victim];
        if (kills < kKillsThatEndPlay) continue;
        g_playerPlayerData[victim].livesUsed = 1;
        out++;
    }
    if (out >= players - 1) stopPlayOrEndGame(players);
}

void mpRules() {
    const int32_t players = getPlayerCount();
    if (players <= 1 || g_CurrentStageToLoad == LV_TITLE_STAGE) return;
    mpMusic(players);
    mpTimeLimit(players);
    mpPointLimit(players);
    mpTwoLives(players);
}

void advanceClocks() {
    g_StageClockTicks += g_ClockTimer;
    g_TotalClockTicks += g_ClockTimer;
    g_CurrentMultiPlayerSec = float(g_StageClockTicks) / kTicksPerSecond;
    g_CurrentMultiPlayerMin = float(g_TotalClockTicks) / kTicksPerSecond;
}

// Step 8: time with nobody at controller 1 for half a minute counts as idle, not as play.
void idleTime() {
    bool active = false;
    if (joyGetButtonsPressedThisFrame(0, 0xFFFF)) {
        g_IdleFlag = 0;
        g_IdleTicks = 0;
        active = true;
    } else {
        if (g_IdleTicks <= INT32_MAX - g_ClockTimer) g_IdleTicks += g_ClockTimer; // a long idle never wraps
        if (g_IdleTicks > kIdleLimitTicks) g_IdleFlag = 1;
        if (g_IdleFlag)
            g_IdleTotalTicks += g_ClockTimer;
        else
            active = true;
    }
    if (!active) return;
    g_StageActiveTicks += g_ClockTimer;
    g_TotalActiveTicks += g_ClockTimer;
    g_StageTimeSec = float(g_StageActiveTicks) / kTicksPerSecond;
    g_PowerOnTimeSec = float(g_TotalActiveTicks) / kTicksPerSecond;
}

void worldUpdaters() {
    vtxPoolCompact();
    lvlSetMultipliersForDifficulty();
    updateRoomStatusFlags();
    skyWaterScrollTick();
    skyAdvanceCloudOffset();
    update_bullet_sparks_and_dust_clouds();
    update_bullet_casings();
    update_broken_windows();
    explosionUpdateFlyingParticles();
    handle_mp_respawn_and_some_things();
    reset_all_music_slots();
    langTick();
}

// ---- Debug hooks (controller 1) ------------------------------------------------------------------

void debugDetailEditTable() {
    if (!get_debug_joy2detailedit_flag() || g_lvDetailEditTable) return;
    auto* table = static_cast<uint8_t*>(mempAllocBytesInBank(kDetailEditBytes, kStageBank));
    if (!table) return;
    for (int i = 0; i < kDetailEditEntries; i++) {
        uint8_t* e = table + 4 * i;
        e[0] = 0xFF;
        e[1] = uint8_t((e[1] & 0x03) | 1u << 5 | 1u << 2);
    }
    g_lvDetailEditTable = table;
}

void debugPlaySfx() { sndPlaySfxTagged(g_musicSfxBufferPtr, int16_t(s_debugSfx), nullptr, __FILE__, __LINE__); }

void debugHooks(bool title) {
    debugDetailEditTable();
    if (get_debug_portal_flag()) lvlPortalDebug(nullptr);
    const uint16_t pressed = joyGetButtonsPressedThisFrame(0, 0xFFFF);
    const uint16_t held = joyGetButtons(0, 0xFFFF);
    switch (getDebugMode()) {
    case 4: // standing-tile regions; the tile view draws nothing, so stepping is all there is
        if (title) break;
        if (pressed & CONT_C_LEFT) s_debugStanRegion--;
        if (pressed & CONT_C_RIGHT) s_debugStanRegion++;
        break;
    case 8: // animations
        if (title) break;
        if (pressed & CONT_C_LEFT) chrDecrementAnimationTablePointerCount();
        if (pressed & CONT_C_RIGHT) chrIncrementAnimationTablePointerCount();
        if (pressed & CONT_L) chrToggleAnimDebugManualStep();
        chrSetAnimDebugStepPressed((held & CONT_R) ? 1 : 0);
        break;
    case 13: // sound effects
        if (pressed & (CONT_DPAD_DOWN | CONT_DPAD_LEFT | CONT_L | CONT_C_LEFT)) {
            s_debugSfx--;
            debugPlaySfx();
        }
        if (pressed & (CONT_DPAD_UP | CONT_DPAD_RIGHT | CONT_R | CONT_C_RIGHT)) {
            s_debugSfx++;
            debugPlaySfx();
        }
        if (pressed & CONT_C_DOWN) sndDeactivateAllSfxByFlag_1();
        if (pressed & CONT_C_UP) debugPlaySfx();
        break;
    case 56: // screen position
        if (held & CONT_C_RIGHT) viSetHorizontalOffset(int16_t(viGetHorizontalOffset() + 1));
        if (held & CONT_C_LEFT) viSetHorizontalOffset(int16_t(viGetHorizontalOffset() - 1));
        if (held & CONT_C_DOWN) viSetVerticalOffset(int16_t(viGetVerticalOffset() + 1));
        if (held & CONT_C_UP) viSetVerticalOffset(int16_t(viGetVerticalOffset() - 1));
        break;
    case 12: // music
        if (pressed & (CONT_DPAD_LEFT | CONT_C_LEFT)) lvlMusicAppendPlayEndTheme();
        if (pressed & (CONT_DPAD_RIGHT | CONT_C_RIGHT)) lvlMusicAppendPlaySoloDeathShort();
        if (pressed & CONT_DPAD_DOWN) musicTrack1Stop();
        if (pressed & CONT_B) musicTrack1SaveCurrentVolumeAsTrackDefault();
        break;
    default:
        break;
    }
}

} // namespace

void lvlManageMpGame() {
    tlbmanageResetCurrentEntriesCount();
    advanceClock(soloPause());
    minimap_tick();
    turnOnFirstTickCheats();
    mpRules();
    advanceClocks();
    idleTime();
    viSetUseZBuf(1);
    const bool title = g_CurrentStageToLoad == LV_TITLE_STAGE;
    if (title) {
        cheat_buttons_mp_related();
        lvMenuHooks().menu_init();
        langTick();
    } else {
        worldUpdaters();
    }
    debugHooks(title);
}

// ---- Difficulty ------------------------------------------------------------------------------------

namespace {

struct DifficultyRow {
    float objectScale1, objectScale2, autogunPending, autogunDamage, objectScale3, aiAccuracy, aiDamage, aiHealth,
        explosionDamage, propDifficulty, ammo, aiReaction;
};
// Difficulty 0's autogun, AI damage and explosion factors follow the player's health (below).
constexpr DifficultyRow kDifficultyRows[4] = {
    {2.0f, 2.0f, 0.0f, 0.0f, 2.0f, 0.6f, 0.0f, 2.0f, 0.0f, 1.5f, 2.0f, 0.2f},
    {1.0f, 1.0f, 0.75f, 0.75f, 1.0f, 0.75f, 0.75f, 1.0f, 0.75f, 0.75f, 1.5f, 0.5f},
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.2f, 1.0f, 1.0f},
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
};

// The easiest difficulty hurts the player less the weaker the player is.
float easiestDamageFactor() {
    const float h = tavoviewGetCurrentPlayerHealth() + get_TAVOdata_watch_armor();
    if (h <= 0.125f) return 0.25f;
    if (h > 0.6f) return 0.5f;
    const float t = (h - 0.125f) * 0.5f / 0.475f + 0.5f;
    return 0.5f * t;
}

} // namespace

void lvlSetMultipliersForDifficulty() {
    const int32_t level = g_SelectedDifficulty;
    if (level < 0 || level > 3) return;
    DifficultyRow row = kDifficultyRows[level];
    if (level == 0) {
        const float d = easiestDamageFactor();
        row.autogunPending = row.autogunDamage = row.aiDamage = d;
        row.explosionDamage = d / 2.0f;
    }
    g_DifficultyObjectScale1 = row.objectScale1;
    g_DifficultyObjectScale2 = row.objectScale2;
    g_AutogunPendingDamageTick = row.autogunPending;
    g_AutogunDamageScalar = row.autogunDamage;
    g_DifficultyObjectScale3 = row.objectScale3;
    g_AiAccuracyModifier = row.aiAccuracy;
    g_AiDamageModifier = row.aiDamage;
    g_AiHealthModifier = row.aiHealth;
    g_SpExplosionDamageMult = row.explosionDamage;
    difficulty = row.propDifficulty;
    g_SoloAmmoMultiplier = row.ammo;
    g_AiReactionSpeed = row.aiReaction;
}
