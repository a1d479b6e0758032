// engine_hooks.cpp -- the game's answers and actions handed to the platform at start-up.
#include "engine/engine_hooks.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/auto_events.h"
#include "game/bg/bg.h"
#include "game/boss/boss.h"
#include "game/chr/chr.h"
#include "game/dyn/dyn.h"
#include "game/front/front.h"
#include "game/front/front_rules.h"
#include "game/gun/gun.h"
#include "game/joy/joy.h"
#include "game/lv/lv.h"
#include "game/minimap/minimap.h"
#include "game/ob/ob.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/ramrom/ramrom.h"
#include "game/random/random.h"
#include "game/sched/sched.h"
#include "game/snd/snd.h"
#include "game/stan/stan.h"
#include "game/trace/trace.h"
#include "game/vi/vi.h"
#include "platform/audio/audio_frame.h"
#include "platform/audio/audio_voice.h"
#include "platform/config/config.h"
#include "platform/diag/diag.h"
#include "platform/input/input.h"
#include "platform/minimap/minimap.h"
#include "platform/os/os.h"
#include "platform/rom/rom.h"
#include "platform/sdl/platform_sdl.h"
#include "platform/simhash/simhash.h"
#include "platform/tape/tape.h"
#include "platform/watchdog/watchdog.h"
#include "renderer/gfx_public.h"

namespace {

constexpr int32_t TITLE_STAGE = 90;

int32_t globalTimer() { return g_GlobalTimer; }
int32_t stageClockTicks() { return g_StageClockTicks; }
int demoPlaying() { return get_is_ramrom_flag(); }

void frontEndState(PlatformFrontEndState* out) {
    *out = PlatformFrontEndState{current_menu,
                                 g_MenuTimer,
                                 g_TitleX,
                                 g_TitleY,
                                 pelkwane_logo_angle,
                                 qyrLogoRotRate,
                                 qyrLogoScale,
                                 gunbarrel_dot_timer,
                                 g_diagDisplayCastLastTimer,
                                 g_diagDisplayCastLastIndex,
                                 g_diagDisplayCastLastAnimIndex,
                                 g_diagDisplayCastLastCameraPreset};
}

void reloadHands() {
    attempt_reload_item_in_hand(0);
    attempt_reload_item_in_hand(1);
}

// The audio frame trace's view of the sound player's counters.
static_assert(sizeof(SoundPlayerStats) == PORT_AUDIO_SNDP_COUNTERS * sizeof(uint32_t), "the trace's fourteen counters");
void soundPlayerStats(uint32_t counters[PORT_AUDIO_SNDP_COUNTERS]) {
    SoundPlayerStats st{};
    sndGetPlayerStats(&st);
    std::memcpy(counters, &st, sizeof st);
}

// The stall watchdog's breadcrumb: the stage, this frame's ticks, the active prop list in its pool, the
// chr slots that hold a prop and the arena's refusals.
void watchdogGameState(WatchdogGameState* out) {
    out->stage = g_StageNum;
    out->clock = g_ClockTimer;
    const int32_t slots = g_ChrSlots ? std::min(g_NumChrSlots, WATCHDOG_SCAN_LIMIT) : 0;
    int32_t chrs = 0;
    for (int32_t i = 0; i < slots; ++i) chrs += g_ChrSlots[i].prop != nullptr;
    out->chrs = chrs;
    out->dynOverflow = g_dyn_overflow_count;
    out->props = WatchdogPropPool{pos_data_entry, PROP_POOL_SIZE, int32_t(sizeof(PropRecord)),
                                  int32_t(offsetof(PropRecord, next)), ptr_obj_pos_list_current_entry};
}

const PlatformGameHooks kPlatformHooks = {globalTimer, stageClockTicks, demoPlaying, engineRequestLevel,
                                          frontEndState, autoRunEndsAtRead};
const InputGameHooks kInputHooks = {engineFrontEndActive, autoRunFrameEvents, reloadHands, getPlayerCount};
const InputTapeControllerHooks kTapeHooks = {joySetRecordFunc, joySetPlaybackFunc, joyGetControllerCount,
                                             joySetContDataIndex};
// The voices write their trace lines at the game's frame and report the voices they take.
const PortAudioGameHooks kAudioVoiceHooks = {globalTimer, sndStubInvalidateVoiceIndex};
const PortAudioFrameHooks kAudioFrameHooks = {soundPlayerStats};
// The state trace's stage dumps and members.
const PortTraceGameHooks kTraceHooks = {traceStageDumps, traceGatherMembers, traceGatherFullMembers};
// The minimap overlay draws the game's floor cache over the console frame's views.
const MinimapGameHooks kMinimapHooks = {minimap_get_level_cache, viGetX, viGetY};

} // namespace

int engineFrontEndActive() {
    return g_StageNum == TITLE_STAGE && current_menu >= 0 && current_menu < MENU_COUNT &&
           current_menu != MENU_RUN_STAGE;
}

void engineRequestLevel(int32_t stage) {
    frontSelectSoloStageInFolder0(stage, lvlGetSelectedDifficulty());
}

void engineInstallHooks() {
    platformSetFileTableHook(obSetFileSlotData);
    pcSetRamromNameHook(pcRamromReplayNameIsValid);
    platformSetGameHooks(&kPlatformHooks);
    inputSetGameHooks(&kInputHooks);
    inputTapeSetControllerHooks(&kTapeHooks);
    portAudioSetGameHooks(&kAudioVoiceHooks);
    portAudioSetFrameHooks(&kAudioFrameHooks);
    portTraceSetGameHooks(&kTraceHooks);
    minimapSetGameHooks(&kMinimapHooks);
    portWatchdogSetGameHook(watchdogGameState);
    osSetRetraceHook(schedulerPostRetrace);
    platformSetWindowResizeHook(gfx_set_window_size);
    // Each module lists its own state; the registry keeps the groups in their fixed order.
    simHashSetGroupHook(SimHashGroup::Pool, bossBuildHashRegions);
    simHashSetGroupHook(SimHashGroup::Clocks, lvBuildHashRegions);
    simHashSetGroupHook(SimHashGroup::Props, propBuildHashRegions);
    simHashSetGroupHook(SimHashGroup::Random, randomBuildHashRegions);
    simHashSetGroupHook(SimHashGroup::Stan, stanBuildHashRegions);
    simHashSetGroupHook(SimHashGroup::Bg, bgBuildHashRegions);
}
