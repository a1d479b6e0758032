// lv.cpp -- the stage lifecycle: stage load and teardown, the level state, the music helpers of slot 1,
// the boot initialisers of the level and game modules and the memory-bank-5 operations.
#include "game/lv/lv.h"

#include <cstdlib>
#include <cstring>

#include "formats/rom_image_format.h"
#include "game/bg/bg.h"
#include "game/debnotice/debnotice.h"
#include "game/front/front_rules.h"
#include "game/gun/gun.h"
#include "game/lang/lang.h"
#include "game/lv/lv_local.h"
#include "game/lv/lv_menu_hooks.h"
#include "game/memp/memp.h"
#include "game/minimap/minimap.h"
#include "game/music/music.h"
#include "game/ob/ob.h"
#include "game/objective/objective.h"
#include "game/player/player.h"
#include "game/random/random.h"
#include "game/setup/setup.h"
#include "game/snd/snd.h"
#include "game/tavoview/tavoview.h"
#include "game/tex/tex.h"
#include "game/text/text.h"
#include "game/vi/vi.h"
#include "game/vtxpool/vtxpool.h"
#include "game/zbuf/zbuf.h"
#include "platform/rom/rom.h"
#include "renderer/gfx_public.h"

// ---- Level state ---------------------------------------------------------------------------------

int32_t g_CurrentStageToLoad = 0;
int32_t g_IdleFlag = 0, g_IdleTicks = 0, g_IdleTotalTicks = 0;
int32_t g_StageActiveTicks = 0;
float g_StageTimeSec = 0.0f;
int32_t g_TotalActiveTicks = 0;
float g_PowerOnTimeSec = 0.0f;
int32_t g_ControlsLockedFlag = 0;
int32_t g_DrawWorldFlag = 1;
SoundState* g_MpSoundStateRelated = nullptr;
// Starting value only: a load with several players replaces both limits from the multiplayer
// settings, while a solo load leaves them as they stand.
int32_t g_MpTime = 36000;
int32_t g_MpPoint = 10;
int32_t g_SelectedDifficulty = 0;
int32_t musictrack1_playing = 0;
int32_t g_pc_stage_reload_pending = 0;

float s_gpLookRemX[4] = {};
float s_gpLookRemY[4] = {};

PcRoomAlloc pc_room_allocs[LV_PC_ROOM_ALLOCS] = {};
int32_t pc_num_loaded_rooms = 0;
int32_t pc_rooms_loaded = 0;

int32_t g_lvDebugNotice = 0;
// Stays null, with a byte count of 0, until lvInit has the list allocated and filled.
uint8_t* g_lvFontDisplayList = nullptr;
uint32_t g_lvFontDisplayListBytes = 0;

int32_t lvlGetCurrentStageToLoad() { return g_CurrentStageToLoad; }
void lvlSetControlsLockedFlag(int32_t flag) { g_ControlsLockedFlag = flag; }
int32_t lvlGetControlsLockedFlag() { return g_ControlsLockedFlag; }
int32_t lvlGetSelectedDifficulty() { return g_SelectedDifficulty; }
void lvlSetSelectedDifficulty(int32_t difficulty) { g_SelectedDifficulty = difficulty; }
void lvlSetMpTime(int32_t ticks) { g_MpTime = ticks; }
void lvlSetMpPoint(int32_t points) { g_MpPoint = points; }
float lvlGetCurrentMultiPlayerSec() { return g_CurrentMultiPlayerSec; }
float lvlGetCurrentMultiPlayerMin() { return g_CurrentMultiPlayerMin; }
float lvlGetStageTimeSec() { return g_StageTimeSec; }
float lvlGetPowerOnTimeSec() { return g_PowerOnTimeSec; }
int32_t lvlGetDrawWorldFlag() { return g_DrawWorldFlag; }
void lvlSetDrawWorldFlag(int32_t flag) { g_DrawWorldFlag = flag; }

// ---- Stage load ------------------------------------------------------------------------------------

namespace {

constexpr int kPlayerStatsRecords = 4;
constexpr float kScenario4Handicap = 200.0f;
constexpr int32_t kLargestInterval = 2147483647;
constexpr uint16_t kFullMusicVolume = 0x7FFF;

// Step 1: the rooms the last stage loaded for the PC renderer give their buffers back first.
void freePcRoomBuffers() {
    // Clamps the count to the array before it is used as a loop bound: -1 gives 0 and 230 gives
    // 200, so a bad count can't walk outside pc_room_allocs.
    const int32_t used = pc_num_loaded_rooms < 0 ? 0
                         : pc_num_loaded_rooms > LV_PC_ROOM_ALLOCS ? LV_PC_ROOM_ALLOCS
                                                                   : pc_num_loaded_rooms;
    for (int32_t i = 0; i < used; i++) {
        PcRoomAlloc& r = pc_room_allocs[i];
        // The fixture table is cleared by room number, so this has to happen while the record
        // still names the room, before the count is dropped.
        if (halvo_shoot_out_lights_enabled()) clear_light_fixturetable_in_room(r.room);
        // The reference to each slot lets the null land in the record itself. An unused slot is
        // null, which std::free accepts, and a second pass over the same record frees nothing
        // twice.
        for (void*& b : r.buffers) {
            std::free(b);
            b = nullptr;
        }
    }
    // Zeroing both together marks the records unused and lets the preload run again for the new
    // stage.
    pc_num_loaded_rooms = 0;
    pc_rooms_loaded = 0;
    gfx_room_lists_changed();
}

// Step 4.
void resetClocks() {
    // Only per-stage state is reset. g_TotalActiveTicks, g_PowerOnTimeSec and
    // g_CurrentMultiPlayerMin count since power-on and must survive a stage change, so they are
    // left out on purpose.
    g_DrawWorldFlag = 1;
    g_ControlsLockedFlag = 0;
    // The stage starts as if one tick had just passed, with g_GlobalTimerDelta below at the
    // matching 1.0, so code that scales by either does not start from zero.
    g_ClockTimer = 1;
    g_StageFramesRun = 0;
    g_GlobalTimer = 0;
    g_IdleFlag = g_IdleTicks = g_IdleTotalTicks = 0;
    g_StageClockTicks = 0;
    g_CurrentMultiPlayerSec = 0.0f;
    g_StageActiveTicks = 0;
    g_StageTimeSec = 0.0f;
    // This only forgets the pointer; stopping a countdown that still plays is the job of
    // lvlUnloadStageTextData, which needs the pointer intact.
    g_MpSoundStateRelated = nullptr;
    g_GlobalTimerDelta = 1.0f;
}

// Step 8: the enemy-rockets cheat chosen in the cheat menu is on before anything of the stage exists;
// the others follow on the first ticking frame.
void turnOnLoadTimeCheats() {
    g_NewCheatUnlocked = 0;
    if (!g_AppendCheatSinglePlayer) return;
    // Id 0 is skipped, so the valid cheats run from 1 to CHEAT_COUNT - 1.
    for (int32_t id = 1; id < CHEAT_COUNT; id++)
        if (g_CheatActivated[id] && cheatIsEnemyRockets(id)) cheatButtonTurnOnCheatForPlayers(id);
}

// Step 9: the four statistics records. The limits and the handicaps are read only with several players.
void resetPlayerStats() {
    const bool solo = getPlayerCount() == 1;
    if (solo) {
        // All four records get neutral scales, not just the first player's, so no value from an
        // earlier multiplayer game lingers.
        for (PlayerStats& s : g_playerPlayerData) {
            s.damageScale = 1.0f;
            s.sizeScale = 1.0f;
            s.autoAimOption = s.sightOption = 0; // the options' 16-bit field
        }
    } else {
        // In scenario 4 every record gets the same fixed 200 in place of the handicap chosen for
        // the player; the character height still comes from the player's own setting.
        const bool scenario4 = get_scenario() == 4;
        for (int32_t p = 0; p < kPlayerStatsRecords; p++) {
            g_playerPlayerData[p].damageScale = scenario4 ? kScenario4Handicap : get_player_mp_handicap(p);
            g_playerPlayerData[p].sizeScale = get_player_mp_char_height(p);
        }
        g_MpTime = get_mp_timelimit();
        g_MpPoint = get_mp_pointlimit();
        copy_aim_settings_to_playerdata();
    }
    // Runs for solo and multiplayer alike, and for all four records whatever the player count.
    for (PlayerStats& s : g_playerPlayerData) {
        for (int32_t& k : s.killsOfPlayer) k = 0;
        s.chrsDrawnCount = 0;
        s.distanceMoved = 0.0f;
        s.angledHitCount = 0;
        s.armourPickedUp = 0.0f;
        s.longestKillInterval = 0;
        s.longestLife = 0;
        s.mostKillsInALife = 0;
        s.bestMultiKill = 0;
        s.flagTime = 0;
        s.livesUsed = 0;
        // The shortest times start at the largest 32-bit value so that a first measured time
        // compares as shorter; starting at 0, like the longest times, would leave nothing able to
        // beat it.
        s.shortestKillInterval = kLargestInterval;
        s.shortestLife = kLargestInterval;
    }
}

// Step 11, on a stage with a world: each player's start, with that player current.
void startPlayers() {
    init_ejected_cartridges();
    const int count = getPlayerCount();
    for (int32_t p = 0; p < count; p++) {
        // The calls below take no player argument and work on the current player, so the switch
        // must come first in each pass.
        set_cur_player(p);
        reinit_gunheld_totaltime();
        init_player_TAVOdata_stats();
        init_player_TAVOdata();
        tavoviewLoadSetupIntroSection();
        tavoviewPlayerSpawnRelated();
        sets_a_bunch_of_TAVOdata_values_to_default();
        disableOnscreenCheatText();
    }
    // Leaves player 0 current, so the rest of the load does not run with the last player selected.
    set_cur_player(0);
}

} // namespace

// A stage number no table knows loads like any other stage: each loader it reaches bounds its own
// lookups and says what it could not find.
void lvlStageLoad(int32_t stage) {
    // Runs before anything else because the records still describe the previous stage's rooms, and
    // the new stage reuses the same array.
    freePcRoomBuffers();

    gfx_room_normals_reset();
    gfx_clear_qzo_dl_regions();

    // Set early, since code reached later in the load can ask for the stage through
    // lvlGetCurrentStageToLoad.
    g_CurrentStageToLoad = stage;
    std::memset(s_gpLookRemX, 0, sizeof s_gpLookRemX);
    std::memset(s_gpLookRemY, 0, sizeof s_gpLookRemY);
    g_lvDetailEditTable = nullptr; // it lived in the stage bank
    g_pc_stage_reload_pending = 1;
    minimap_stage_reset(stage);

    resetClocks();

    sndSetScalerApplyVolumeAllSfxSlot(1.0f);
    musicTrack1ApplySeqpVol(kFullMusicVolume);
    musicTrack2ApplySeqpVol(kFullMusicVolume);
    musicTrack3ApplySeqpVol(kFullMusicVolume);
    musicClearAllSlots();

    set_mt_tex_alloc();
    reset_bullet_sparks_and_dust_clouds();
    texReset();
    load_font_tables();
    // Copied only after load_font_tables, so that the copies follow the tables of this load and
    // not those of the last.
    copy_1stfonttable = ptrFontSmall;
    copy_2ndfonttable = ptrFontSmallChars;

    // The title stage has no world: it sets up menus here and skips the background, minimap cache,
    // music state and player statistics. The steps after this branch run for both kinds of stage.
    const bool title = stage == LV_TITLE_STAGE;
    if (title) {
        lvMenuHooks().init_menus_or_reset();
    } else {
        turnOnLoadTimeCheats();
        load_bg_file(stage);
        minimap_build_level_cache(stage);
        lvMenuHooks().init_watch_at_start_of_stage(stage);
        musicSetStageAndResetMissionState(stage);
        resetPlayerStats();
    }

    something_with_stage_objectives();
    lvMenuHooks().mpwatchUnpauseGame();
    vtxPoolsInit();
    jointlistPoolReset();
    init_load_objpos_table();
    reinit_between_menus();
    init_sound_effects_registers();
    init_guards();
    bodiesReset(stage);
    proplvreset2(stage);
    minimap_setup_ready();
    alloc_explosion_smoke_casing_scorch_impact_buffers();
    alloc_shattered_window_pieces();
    skyWaterScrollReset();
    initCheatTextBuffer();

    if (title) {
        disableOnscreenCheatText();
    } else {
        // Player starts come last among the set-up steps, once background, objects and guards have
        // been initialised.
        startPlayers();
    }

    zbufDeallocate();
    viSetVideoMode(1);
    // resetClocks already cleared this; clearing it again drops a lock set by any step during the
    // load, so play begins with the controls free.
    g_ControlsLockedFlag = 0;
}

// ---- Stage teardown --------------------------------------------------------------------------------

void lvlUnloadStageTextData() {
    if (g_MpSoundStateRelated && sndGetPlayingState(g_MpSoundStateRelated)) sndDeactivate(g_MpSoundStateRelated);
    // Must still be the stage being left, because its text bank and its objects are released by
    // this number; the teardown therefore has to run before lvlStageLoad stores the next one.
    const int32_t stage = g_CurrentStageToLoad;
    if (stage != LV_TITLE_STAGE) {
        langClearBank(langGetLangBankIndexFromStagenum(uint32_t(stage)));
        set_favorite_weapon_for_every_player();
    }
    cheatDisableAllCheats();

    cleanupGuardData();
    cleanupObjectSounds();
    cleanupExplosions();
    gunFreeFirstPersonModels();
    tavoviewFreeWatchHandModels();
    cleanup_window_pieces();
    cleanup_REMOVED_();
    cleanupAlarms();
    cleanupObjects(stage);
    cleanupObjectives();
    cleanupSFXRelated();
    cleanupplayersoundrelated();

    set_missionstate_zero();
    cleanup_rooms();
}

// ---- Music on slot 1 -------------------------------------------------------------------------------

namespace {
constexpr int32_t kMusicTracks = 63; // track numbers 0 to 62; 0 plays nothing

// The track in 0..62 that `track` comes to (a remembered track outside the range wraps into it).
int32_t wrapTrack(int32_t track) {
    // The C++ remainder keeps the sign of the dividend, so -1 % 63 is -1 and needs 63 added to
    // become 62.
    const int32_t t = track % kMusicTracks;
    return t < 0 ? t + kMusicTracks : t;
}
} // namespace

void lvlPlayMusicTrack1(int32_t track) {
    // The number is remembered as given, and the next and previous helpers step from it, so
    // starting slot 1 by another route would leave them counting from an old track.
    musictrack1_playing = track;
    musicTrack1Play(track);
}

// The remainder is 0 to 60, so adding 2 gives 2 to 62; the silent track 0 and track 1 are not
// picked.
void lvlPlayRandomMusicTrack1() { lvlPlayMusicTrack1(int32_t(randomGetNext() % 61) + 2); }

void lvlMusicAppendPlaySoloDeathShort() {
    // From 62 the sum 63 wraps to 0, which would be silence, so track 1 is played; from 5 it is
    // simply 6.
    const int32_t t = wrapTrack(musictrack1_playing + 1);
    lvlPlayMusicTrack1(t == 0 ? 1 : t);
}

void lvlMusicAppendPlayEndTheme() {
    // Adding 62 is a step back by one modulo 63: 5 gives 67, which wraps to 4. From 1 the result
    // is 0, the silent track, so 62 is played.
    const int32_t t = wrapTrack(musictrack1_playing + kMusicTracks - 1);
    lvlPlayMusicTrack1(t == 0 ? kMusicTracks - 1 : t);
}

void lvlMusicPlayStageTrackOrRandom() { lvlPlayMusicTrack1(getmusictrack_or_randomtrack(g_CurrentStageToLoad)); }

// ---- Boot and memory bank 5 ------------------------------------------------------------------------

namespace {
constexpr int kBank5 = 5;
} // namespace

void gameInit() {
    // Static because its address is handed to debTryAdd; a plain local would leave that address
    // dangling after the return.
    static int32_t notice = 0;
    debTryAdd(&notice, "game_c_debug");
}

void lvInit() {
    debTryAdd(&g_lvDebugNotice, "lv_c_debug");
    g_lvDebugNotice = 1;
    const romfmt::RomRegionRow& region = romfmt::romRegion(romfmt::RomRegion::FontDisplayList);
    auto* list = static_cast<uint8_t*>(mempAllocBytesInBank(region.length, MEMP_BANK_PERMANENT));
    if (!list) return;
    // Without an image the copy is refused; the list then holds no commands rather than old bank bytes.
    std::memset(list, 0, region.length);
    romCopy(list, region.start, region.length);
    // The pointer and length are published together and last, so a failed allocation leaves the
    // null and 0 pair and not a length without a list.
    g_lvFontDisplayList = list;
    g_lvFontDisplayListBytes = region.length;
}

void reset_mem_bank_5() {
    // Resource records are blanked around the reset, since an entry that still counted as loaded
    // would refer to memory the bank can hand out again.
    obBlankResourcesInBank5();
    mempResetBank(kBank5);
    obBlankResourcesLoadedInBank(kBank5);
}

void gameRewindBank5() {
    // Unlike reset_mem_bank_5 this gives up only the newest allocation, yet the bank's loaded
    // resources are still forgotten as a whole.
    mempNullNextEntryInBank(kBank5);
    obBlankResourcesLoadedInBank(kBank5);
}
