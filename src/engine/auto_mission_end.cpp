// auto_mission_end.cpp -- the scripted end of a run: the mission ended with a chosen result, the
// debug flag that result borrows given back on the mission-select menu, solo stages seeded into a
// save folder, and the process left once the run is back on the title stage.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "engine/auto_scripted.h"
#include "engine/auto_scripted_local.h"
#include "game/boss/boss.h"
#include "game/deb/debmenu.h"
#include "game/file/file.h"
#include "game/front/front.h"
#include "game/lv/lv.h"
#include "game/tavoview/tavoview.h"
#include "platform/automation/automation.h"
#include "platform/config/config.h"
#include "platform/env/switches.h"
#include "platform/fs/run_outputs.h"
#include "platform/sdl/platform_sdl.h"

namespace {

constexpr int32_t kExitOnTitleDelay = 2;
constexpr int32_t kLastFolder = 3;
constexpr int32_t kLastDifficulty = 3;
// The menus up to this one are the title screens: no folder is chosen yet.
constexpr MenuId kLastTitleScreenMenu = 4;

struct MissionEnd {
    bool read = false;
    int32_t frame = -1;
    int32_t result = AUTO_MISSION_SUCCESS;
    bool applied = false;
    bool restorePending = false;
    int32_t savedAllObjComplete = 0;

    char unlockText[AUTO_UNLOCK_TEXT_MAX + 1] = {};
    int32_t unlockFolder = 0;
    bool unlockDone = false;

    bool exitEnabled = false;
    int32_t exitDelay = kExitOnTitleDelay;
    int32_t titleFirstFrame = -1;
};

MissionEnd s_end;

// The running stage and the stage being loaded or played.
bool onTitleStage() { return g_StageNum == AUTO_TITLE_STAGE && lvlGetCurrentStageToLoad() == AUTO_TITLE_STAGE; }
bool offTitleStage() { return g_StageNum != AUTO_TITLE_STAGE && lvlGetCurrentStageToLoad() != AUTO_TITLE_STAGE; }

void readVariables() {
    s_end.read = true;
    s_end.frame = autoEnvIntOr(sw::HALVO_AUTO_MISSION_END_FRAME, 10, -1);
    const char* result = sw::HALVO_AUTO_MISSION_END_RESULT.text();
    if (!autoMissionResultFromText(result, &s_end.result)) {
        std::fprintf(stderr, "[HALVO-PC] invalid %s='%s'; mission-end automation disabled\n",
                     sw::HALVO_AUTO_MISSION_END_RESULT.name(), result);
        s_end.frame = -1;
    }

    if (const char* text = sw::HALVO_AUTO_UNLOCK_SOLO.text())
        std::snprintf(s_end.unlockText, sizeof s_end.unlockText, "%s", text);
    const int32_t folder = autoEnvIntOr(sw::HALVO_AUTO_UNLOCK_FOLDER, 10, 0);
    s_end.unlockFolder = folder >= 0 && folder <= kLastFolder ? folder : 0;

    const char* exitText = sw::HALVO_AUTO_EXIT_ON_TITLE.text();
    s_end.exitEnabled = exitText && *exitText && *exitText != '0';
    const int32_t delay = autoEnvIntOr(sw::HALVO_AUTO_EXIT_ON_TITLE_DELAY, 10, kExitOnTitleDelay);
    s_end.exitDelay = delay < 0 ? 0 : delay;
}

// Seeds each item's stages into the folder's slot, writing it after every item; an invalid item
// ends the seeding with its line, the items before it kept.
void seedUnlocks(SaveSlot* slot) {
    AutoSoloUnlockItem items[AUTO_UNLOCK_ITEM_MAX];
    int32_t count = 0;
    const bool valid = autoParseSoloUnlocks(s_end.unlockText, std::span(items), &count);
    for (int32_t i = 0; i < count; i++) {
        const AutoSoloUnlockItem& item = items[i];
        int32_t visible = 0;
        for (int32_t stage = item.first; stage <= item.last; stage++) {
            fileCheckSaveStageDifficultyTime(slot, stage, item.difficulty, item.time);
            for (int32_t lower = 0; lower < item.difficulty; lower++)
                fileCheckSaveStageDifficultyTime(slot, stage, lower, AUTO_UNLOCK_DEFAULT_TIME);
            if (fileIsStageUnlockedAtDifficulty(s_end.unlockFolder, stage, item.difficulty)) visible++;
        }
        fileWriteSave(slot);
        std::fprintf(stderr, "[HALVO-PC] seeded %d solo unlock(s) folder=%d stages=%d-%d difficulty=%d visible=%d\n",
                     item.last - item.first + 1, s_end.unlockFolder, item.first, item.last, item.difficulty, visible);
    }
    if (!valid)
        std::fprintf(stderr, "[HALVO-PC] invalid %s='%s'; solo unlock seeding stopped\n",
                     sw::HALVO_AUTO_UNLOCK_SOLO.name(), s_end.unlockText);
}

void maybeSeedUnlocks() {
    if (s_end.unlockDone) return;
    if (!s_end.unlockText[0]) {
        s_end.unlockDone = true;
        return;
    }
    if (get_currentmenu() <= kLastTitleScreenMenu) return;
    SaveSlot* slot = fileGetSaveForFoldernum(s_end.unlockFolder);
    if (!slot) return; // the folder's copy may appear later
    s_end.unlockDone = true;
    seedUnlocks(slot);
}

void maybeExitOnTitle(int32_t frame) {
    if (!s_end.exitEnabled) return;
    if (!onTitleStage()) {
        s_end.titleFirstFrame = -1;
        return;
    }
    if (s_end.titleFirstFrame < 0) s_end.titleFirstFrame = frame;
    if (int64_t(frame) < int64_t(s_end.titleFirstFrame) + s_end.exitDelay) return;
    std::fprintf(stderr, "[HALVO-PC] deterministic title return observed at frame %d; exiting\n", frame);
    platformReportUntakenScreenshot("The title return");
    std::exit(platformRunExitCode(0));
}

void endMission() {
    s_end.applied = true;
    s_end.restorePending = true;
    s_end.savedAllObjComplete = debug_all_obj_complete_flag;
    debug_all_obj_complete_flag = s_end.result == AUTO_MISSION_SUCCESS ? 1 : 0;
    mission_failed_or_aborted = s_end.result == AUTO_MISSION_ABORT ? 1 : 0;
    g_isTavoKIA = s_end.result == AUTO_MISSION_KIA ? 1 : 0;
    // A finished mission returns as the game's own end does; an abort or a death leaves at once.
    if (s_end.result == AUTO_MISSION_SUCCESS || s_end.result == AUTO_MISSION_FAIL) bossReturnTitleStage();
    else bossRunTitleStage();
}

} // namespace

void pcMaybeApplyScriptedMissionEnd(int32_t frame) {
    if (!s_end.read) readVariables();
    // The restore runs in every mode: the flag must not stay borrowed.
    if (s_end.restorePending && onTitleStage() && get_currentmenu() == MENU_MISSION_SELECT) {
        debug_all_obj_complete_flag = s_end.savedAllObjComplete;
        s_end.restorePending = false;
    }
    if (!g_deterministic) return;
    maybeSeedUnlocks();
    maybeExitOnTitle(frame);
    if (s_end.applied || s_end.frame < 0 || frame < s_end.frame || !offTitleStage()) return;
    endMission();
}

void autoMissionEndReset() { s_end = MissionEnd{}; }
