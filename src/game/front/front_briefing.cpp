// front_briefing.cpp -- the menus around one solo mission: the briefing (objectives and four pages of
// text, then the start tab), the mission status after the stage and its statistics, which decide where
// the campaign goes next.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "formats/briefing_format.h"
#include "game/dyn/dyn.h"
#include "game/file/file.h"
#include "game/front/front_local.h"
#include "game/gun/gun.h"
#include "game/joy/joy.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/music/music.h"
#include "game/ob/ob.h"
#include "game/objective/objective.h"
#include "game/player/player.h"
#include "game/snd/snd.h"
#include "game/tavoview/tavoview.h"
#include "game/text/text.h"
#include "game/vi/vi.h"
#include "platform/boot/halvo_sprintf.h"

// Runs three folder menus, each with an init step on entry, an interface step that reads input and
// a constructor that draws. Each init loads the wallet model first, then the mission's briefing
// record and text bank into the same shared buffer; the screens read objectives through
// ptrbriefingdata. The row in briefingpage names the mission, while current_menu_briefing_page is
// the page being read. After a stage, the status menu leads to the statistics, whose next tab
// retries, moves briefingpage on or runs the ending, depending on the objectives' result.
int32_t current_menu_briefing_page = 0;
int32_t final_menu_briefing_page = 0;
MissionBriefingFile* ptrbriefingdata = nullptr;

namespace {

// START is kept apart from A and Z because on the briefing it launches the mission from any page,
// while A and Z follow the highlighted tab. The status menus use kConfirm, where all three follow
// the highlight.
constexpr uint16_t kStart = CONT_START, kAorZ = CONT_A | CONT_Z, kConfirm = CONT_A | CONT_Z | CONT_START, kB = CONT_B;
constexpr int8_t kPad = 0;
constexpr int16_t kSfxTab = 199, kSfxNewCheat = 258;
constexpr int32_t kMenuMusic = 23;
constexpr uint16_t kFullVolume = 0x7FFF;

// Page 0 is the objectives and pages 1 to 4 are the record's text pages.
constexpr int32_t kBriefingPages = 5;
// Right of x 390, a cursor below y 223 is on the previous tab and one at y 130.5 or above is on
// the start tab. Everything else falls through to a default tab.
constexpr float kTabHitLeft = 390.0f, kPrevTabTop = 223.0f, kStartTabBottom = 130.5f;

// The page number is added to kPageTitle, so pages 0 to 4 use 40029 to 40033. The next id is
// already the status title, which leaves no room for a sixth page title.
constexpr TextId kPageTitle = 40029, kStatusTitle = 40034, kOutcomeLabel = 40035;
constexpr TextId kOutcomeKilled = 40036, kOutcomeAborted = 40037, kOutcomeComplete = 40038, kOutcomeIncomplete = 40039;
constexpr TextId kObjectiveDone = 40027, kObjectiveNotDone = 40028;
constexpr TextId kStatsTitle = 40040, kTimeLabel = 40041, kAccuracyLabel = 40042, kWeaponLabel = 40043;
constexpr TextId kShotsLabel = 40044, kZoneLabels[4] = {40045, 40046, 40047, 40048}, kKillsLabel = 40049;
constexpr TextId kBestLabel = 40209, kTargetLabel = 40210, kNewCheat = 40211;
constexpr uint32_t kBlack = 0x000000FF, kRed = 0x780000FF, kCheatRed = 0xA00000FF;

constexpr int32_t kFinalMission = 17, kEndingStage = 54;
// In seconds: a stored 1022 prints as 17:02, and anything larger is treated as no best time.
constexpr int32_t kBestTimeMax = 1022;

// The shared model buffer: the folder model below, then the briefing file, then the stage's text bank.
constexpr uint32_t kBriefingOffset = 0xA000, kStageBankOffset = 0xA400;

// ptrbriefingdata points here and not into the model buffer, so the objectives stay readable when
// that buffer is loaded over.
MissionBriefingFile s_briefing{};
int32_t s_heldBank = -1; // the text bank the buffer holds, -1 none

void playSound(int16_t number) { sndPlaySfx(g_musicSfxBufferPtr, number, nullptr); }
uint16_t pressed(uint16_t mask) { return joyGetButtonsPressedThisFrame(kPad, mask); }

// An id without a string becomes an empty one, so callers can measure, wrap and print the result
// without a null check.
const char* text(TextId id) {
    const char* t = langGet(id);
    return t ? t : "";
}

// The pen position goes in by pointer so that a second string can carry on where the first ended,
// as the time line of the statistics does with its cheat notice.
Gfx* printLarge(Gfx* gdl, int32_t* x, int32_t* y, const char* s, uint32_t colour) {
    return frontPrintText(gdl, x, y, s, ptrFontLargeChars, ptrFontLarge, colour, viGetX(), viGetY(), 0, 0);
}
// Works on copies of x and y, for strings with nothing following them on the line.
Gfx* printLarge(Gfx* gdl, int32_t x, int32_t y, const char* s, uint32_t colour) {
    return printLarge(gdl, &x, &y, s, colour);
}

// Rows and mission numbers are different things: a row indexes the setup table, and the mission is
// read from it. -1 stands for a row outside the table, and the statistics skip their time lookups
// on it.
int32_t missionOfRow(int32_t row) {
    return row >= 0 && row < MISSION_TABLE_ROWS ? mission_folder_setup_entries[row].mission : -1;
}

void backToGrid() {
    maybe_prev_menu = MENU_MISSION_SELECT;
    set_cursor_to_stage_solo(missionOfRow(briefingpage));
}

void releaseStageBank() {
    // Resetting the held bank to -1 makes a second release do nothing.
    if (s_heldBank >= 0) langClearBank(s_heldBank);
    s_heldBank = -1;
}

bool objectiveListed(const briefingfmt::Objective& o) {
    // Text id 0 marks an unused slot. The objective's difficulty is the lowest one that lists it:
    // a value of 1 is hidden at selected_difficulty 0 and listed from 1 upwards.
    return o.text != 0 && selected_difficulty >= int32_t(o.difficulty);
}

int32_t lineBreaks(const char* s) {
    int32_t n = 0;
    for (; *s; ++s) n += *s == '\n';
    return n;
}

// Menus 12 and 13: the previous tab at the lower right, the next tab anywhere else.
void statusTabs() {
    frontFolderPerspective();
    tab_start_highlight = tab_next_highlight = tab_prev_highlight = 0;
    // The highlight is worked out afresh each frame, and exactly one of the two tabs has it, so a
    // confirm press below always has a target.
    if (cursor_h_pos > kTabHitLeft && cursor_v_pos > kPrevTabTop)
        tab_prev_highlight = 1;
    else
        tab_next_highlight = 1;
    if (pressed(kConfirm)) {
        (tab_prev_highlight ? tab_prev_selected : tab_next_selected) = 1;
        playSound(kSfxTab);
    } else if (pressed(kB)) {
        // B goes back wherever the cursor is, but only if no confirm button was pressed in the
        // same frame.
        tab_prev_selected = 1;
        playSound(kSfxTab);
    }
    frontShowWalletSwitches(walletinst[0], WalletScreen::Status);
    frontUpdateControlStickPosition();
}

// The selection flags are cleared on entry because statusTabs only ever sets them. One left over
// from the previous menu would make the new one leave on its first frame.
void enterStatusMenu() {
    tab_next_selected = tab_prev_selected = 0;
    load_wallettavo();
    load_briefing_text_for_stage();
}

// The buffer is the caller's scratch space of FRONT_HEADER_TEXT_BYTES. The stage name is formatted
// in it, and the callers then reuse it for their own lines.
Gfx* folderPrologue(Gfx* gdl, char* buffer) {
    gdl = viSetFillColor(gdl, 0, 0, 0);
    gdl = viFillScreen(gdl);
    gdl = frontSetupMenuBackground(gdl);
    gdl = microcode_constructor(gdl);
    return print_current_solo_briefing_stage_name(gdl, buffer);
}

// "mm:ss" of whole seconds.
void formatClock(char* buffer, int32_t seconds) {
    // Minutes are not folded into hours: 3675 seconds gives "61:15".
    halvo_snprintf(buffer, FRONT_HEADER_TEXT_BYTES, "%02d:%02d", seconds / 60, seconds % 60);
}

Gfx* hitZone(Gfx* gdl, int32_t y, TextId label, int32_t count, int32_t divisor, char* buffer) {
    gdl = printLarge(gdl, 180, y, text(label), kBlack);
    // Rounds to the nearest whole percent: 2 of 3 is 66.67, plus 0.5 and floored is 67, while 1 of
    // 3 gives 33. The rows need not add up to 100. The divisor must not be 0, which the caller
    // sees to.
    const int32_t percent = int32_t(std::floor(float(count) * 100.0f / float(divisor) + 0.5f));
    halvo_snprintf(buffer, FRONT_HEADER_TEXT_BYTES, "%d (%d%%)", count, percent);
    return printLarge(gdl, 300, y, buffer, kBlack);
}

} // namespace

// ---- Loading ----

void set_briefing_page(int32_t page) { current_menu_briefing_page = page; }

// The record is a copy: a file that is missing or short leaves its other fields 0 instead of reading past
// what was loaded.
void load_briefing_text_for_stage() {
    // The record is emptied before the checks, so an early return leaves no objectives and no
    // pages, and not those of the previous mission.
    s_briefing = {};
    ptrbriefingdata = &s_briefing;
    const bool valid = briefingpage >= 0 && briefingpage < MISSION_TABLE_ROWS;
    const MissionFolderEntry* row = valid ? &mission_folder_setup_entries[briefingpage] : nullptr;
    // A negative stage marks a row with no mission to play. Returning here leaves the buffer and
    // the held bank as they were.
    if (!row || row->stage < 0 || !ptr_logo_and_wallettavo_DL) return;

    uint8_t* at = ptr_logo_and_wallettavo_DL + kBriefingOffset;
    uint32_t loaded = 0;
    if (row->briefingFile && fileGetIndex(row->briefingFile)) {
        // The in-place inflater puts the stored file at the end of its room, and a stored briefing is larger
        // than the record's 512 bytes: it gets the rest of the buffer, where the bank lands after the copy.
        _fileNameLoadToAddr(row->briefingFile, OB_MODE_INPLACE_TRIM, at, FRONT_MODEL_BUFFER_BYTES - kBriefingOffset);
        loaded = get_pc_buffer_remaining_value(row->briefingFile);
    }
    if (loaded < briefingfmt::kBytes)
        std::printf("[FRONT] briefing file %s holds %u of its %zu bytes; the rest reads as 0\n",
                    row->briefingFile ? row->briefingFile : "(none)", loaded, briefingfmt::kBytes);
    s_briefing = briefingfmt::parse(at, loaded);

    const int32_t bank = langGetLangBankIndexFromStagenum(uint32_t(row->stage));
    // A bank left over from another mission would point at bytes this load overwrites.
    if (s_heldBank >= 0 && s_heldBank != bank) langClearBank(s_heldBank);
    // The bank is loaded again even when it is the one already held, because the briefing file's
    // load just above was given room that reaches over the bank's place.
    langLoadToBank(bank, ptr_logo_and_wallettavo_DL + kStageBankOffset, FRONT_MODEL_BUFFER_BYTES - kStageBankOffset);
    s_heldBank = bank;
}

// ---- Shared by the briefing and the mission status ----

int32_t frontCompleteAllObjectivesAliveSuccess() {
    // Death or an abort fails the mission whatever the objectives say. Without a record there is
    // nothing left to fail, so the result is success.
    if (g_isTavoKIA || mission_failed_or_aborted) return 0;
    if (!ptrbriefingdata) return 1;
    for (int32_t i = 0; i < briefingfmt::kObjectives; i++) {
        const briefingfmt::Objective& o = ptrbriefingdata->objective[i];
        // Only objectives with text that apply at the played difficulty count. A single one in any
        // state but complete fails the mission. The difficulty is asked of the level code here,
        // while the printed list goes by selected_difficulty.
        if (o.text && lvlGetSelectedDifficulty() >= int32_t(o.difficulty) &&
            get_status_of_objective(i) != OBJECTIVE_COMPLETE)
            return 0;
    }
    return 1;
}

Gfx* print_objectives_and_status_to_menu(Gfx* gdl, int32_t top, char* buffer, int32_t withStatus) {
    if (!ptrbriefingdata) return gdl;
    // Two counters, because a wrapped objective takes several lines but one letter. With top 167,
    // a line height of 12 and a first text holding two line breaks, the second objective is
    // labelled "b." at 167 + 2 * 12 = 191.
    int32_t line = 0, letter = 0;
    for (int32_t i = 0; i < briefingfmt::kObjectives; i++) {
        const briefingfmt::Objective& o = ptrbriefingdata->objective[i];
        if (!objectiveListed(o)) continue;
        char label[8];
        halvo_snprintf(label, sizeof label, "%c.\n", char('a' + letter));
        int32_t h = 0, w = 0;
        textMeasure(&h, &w, label, ptrFontLargeChars, ptrFontLarge, 0);
        const int32_t y = top + line * h;
        gdl = printLarge(gdl, 55, y, label, kBlack);

        // The wrap setting is changed for this one call and put back to 0 straight after. With the
        // status shown, the text wraps at 220 from x 75, ending at 295, short of the status column
        // at 310.
        if (withStatus) setTextWordWrap(2);
        textWrapToWidth(withStatus ? 220 : 320, text(o.text), buffer, FRONT_HEADER_TEXT_BYTES, ptrFontLargeChars,
                        ptrFontLarge);
        if (withStatus) setTextWordWrap(0);
        gdl = printLarge(gdl, 75, y, buffer, kBlack);
        if (withStatus) {
            // The status is asked for by slot number i and not by letter, since objectives hidden
            // at this difficulty still keep their slots.
            const bool done = get_status_of_objective(i) == OBJECTIVE_COMPLETE;
            gdl = printLarge(gdl, 310, y, text(done ? kObjectiveDone : kObjectiveNotDone), done ? kBlack : kRed);
        }
        // Line breaks are counted after wrapping, so the ones the wrap put in move the next
        // objective down too.
        line += lineBreaks(buffer);
        letter++;
    }
    return gdl;
}

// ---- Menu 10: the briefing ----

void init_menu0A_briefing() {
    tab_next_selected = tab_prev_selected = 0;
    final_menu_briefing_page = kBriefingPages;
    set_briefing_page(0);
    load_wallettavo();
    load_briefing_text_for_stage();
}

void update_menu0A_briefing() {
    // The bank is released on every call, the wallet model only when menu_update is not negative.
    releaseStageBank();
    if (menu_update >= 0) frontCleanUpWalletTavo();
}

void interface_menu0A_briefing() {
    frontFolderPerspective();
    tab_start_highlight = tab_next_highlight = tab_prev_highlight = 0;
    // On the last page the default tab becomes the start tab. That also keeps the page number in
    // range, since only the next tab raises it.
    const bool lastPage = current_menu_briefing_page >= final_menu_briefing_page - 1;
    if (cursor_h_pos > kTabHitLeft && cursor_v_pos > kPrevTabTop)
        tab_prev_highlight = 1;
    else if (cursor_h_pos > kTabHitLeft && cursor_v_pos <= kStartTabBottom)
        tab_start_highlight = 1;
    else
        (lastPage ? tab_start_highlight : tab_next_highlight) = 1;

    // Leaving is only noted here and carried out at the end, so the wallet and the cursor are
    // still updated for this frame.
    bool start = false, back = false;
    // Steps back one page, or asks to leave from page 0, so the page never drops below 0.
    const auto pageBack = [&] {
        if (current_menu_briefing_page > 0)
            set_briefing_page(current_menu_briefing_page - 1);
        else
            back = true;
    };
    if (pressed(kStart)) {
        start = true;
        playSound(kSfxTab);
    } else if (pressed(kAorZ)) {
        if (tab_next_highlight)
            set_briefing_page(current_menu_briefing_page + 1);
        else if (tab_prev_highlight)
            pageBack();
        else
            start = true;
        playSound(kSfxTab);
    } else if (pressed(kB)) {
        pageBack();
        playSound(kSfxTab);
    }

    frontShowWalletSwitches(walletinst[0], WalletScreen::Briefing, current_menu_briefing_page,
                            missionOfRow(briefingpage));
    frontUpdateControlStickPosition();

    if (start) {
        frontChangeMenu(MENU_RUN_STAGE, 1);
    } else if (back) {
        tab_prev_selected = 1;
        backToGrid();
    }
}

Gfx* constructor_menu0A_briefing(Gfx* gdl) {
    char buffer[FRONT_HEADER_TEXT_BYTES] = {};
    gdl = folderPrologue(gdl, buffer);
    const int32_t page = current_menu_briefing_page;
    // The title id follows the page number: page 2 shows 40031.
    gdl = printLarge(gdl, 55, 143, text(TextId(kPageTitle + page)), kBlack);
    if (page == 0) {
        gdl = print_objectives_and_status_to_menu(gdl, 167, buffer, 0);
    } else if (page >= 1 && page <= briefingfmt::kPages && ptrbriefingdata) {
        // Text pages count from 1 and the record's array from 0. An id of 0 shows an empty page.
        const TextId id = ptrbriefingdata->page[page - 1];
        textWrapToWidth(320, id ? text(id) : "", buffer, FRONT_HEADER_TEXT_BYTES, ptrFontLargeChars, ptrFontLarge);
        // The overlap correction holds for the page text alone and goes back to -1 before the tab
        // labels are printed.
        setTextOverlapCorrection(8);
        gdl = printLarge(gdl, 55, 167, buffer, kBlack);
        setTextOverlapCorrection(-1);
    }
    gdl = frontAddStartTabText(gdl);
    gdl = frontAddPreviousTabText(gdl);
    if (page < final_menu_briefing_page - 1) gdl = frontAddNextTabText(gdl);
    return frontDrawCursor(gdl);
}

// ---- Menu 12: the mission status ----

void init_menu0C_missionfailed() {
    enterStatusMenu();
    frontSetCursorPositionToNextTab();
    frontResumeMenuMusic();
}

// After a stage the folder music comes back at full volume.
void frontResumeMenuMusic() {
    // The flag is cleared at the end, so the music starts once and further calls do nothing until
    // the flag is set again.
    if (!maybe_is_in_menu) return;
    sndApplyVolumeAllSfxSlot(kFullVolume);
    musicTrack1ApplySeqpVol(kFullVolume);
    g_musicXTrack1Fade = 0;
    musicTrack1Play(kMenuMusic);
    maybe_is_in_menu = 0;
}

void interface_menu0C_missionfailed() {
    statusTabs();
    if (tab_next_selected)
        maybe_prev_menu = MENU_STATISTICS;
    else if (tab_prev_selected)
        backToGrid();
}

Gfx* constructor_menu0C_missionfailed(Gfx* gdl) {
    char buffer[FRONT_HEADER_TEXT_BYTES] = {};
    gdl = folderPrologue(gdl, buffer);
    gdl = printLarge(gdl, 55, 143, text(kStatusTitle), kBlack);
    const char* label = text(kOutcomeLabel);
    int32_t h = 0, w = 0;
    textMeasure(&h, &w, label, ptrFontLargeChars, ptrFontLarge, 0);
    gdl = printLarge(gdl, 55, 167, label, kBlack);
    // The order of the tests matters: the objectives check also returns 0 after a death or an
    // abort, so tested first it would report both as incomplete.
    TextId outcome = kOutcomeComplete;
    if (g_isTavoKIA)
        outcome = kOutcomeKilled;
    else if (mission_failed_or_aborted)
        outcome = kOutcomeAborted;
    else if (!frontCompleteAllObjectivesAliveSuccess())
        outcome = kOutcomeIncomplete;
    gdl = printLarge(gdl, 55 + w, 167, text(outcome), outcome == kOutcomeComplete ? kBlack : kRed);
    gdl = print_objectives_and_status_to_menu(gdl, 191, buffer, 1);
    gdl = frontAddNextTabText(gdl);
    gdl = frontAddPreviousTabText(gdl);
    return frontDrawCursor(gdl);
}

// ---- Menu 13: the statistics, and where the campaign goes next ----

void init_menu0D_missioncomplete() {
    enterStatusMenu();
    // The sound belongs to entering the menu; the notice itself is drawn every frame by the
    // constructor.
    if (g_NewCheatUnlocked) playSound(kSfxNewCheat);
}

void interface_menu0D_missioncomplete() {
    statusTabs();
    if (tab_prev_selected) return backToGrid();
    if (!tab_next_selected) return;
    const int32_t mission = missionOfRow(briefingpage);
    // Completion is judged by the same check as the status screen, so both menus agree on whether
    // the campaign moves on.
    if (!frontCompleteAllObjectivesAliveSuccess() || g_AppendCheatSinglePlayer) {
        maybe_prev_menu = MENU_BRIEFING; // a retry, or a cheat that records nothing
    } else if (mission == kFinalMission) {
        selected_stage = kEndingStage;
        frontChangeMenu(MENU_RUN_STAGE, 1);
    } else if (mission > kFinalMission) {
        backToGrid();
    } else {
        // Rows with a negative stage are passed over: from row 4, if row 5 has none, row 6 is
        // next. Running off the table returns to the grid.
        int32_t row = briefingpage + 1;
        while (row < MISSION_TABLE_ROWS && mission_folder_setup_entries[row].stage < 0) row++;
        if (row >= MISSION_TABLE_ROWS) return backToGrid();
        // briefingpage has to change before the briefing opens, because its loader reads the
        // mission from this row. selected_stage moves with it so that the start tab runs the same
        // mission.
        briefingpage = row;
        selected_stage = mission_folder_setup_entries[row].stage;
        maybe_prev_menu = MENU_BRIEFING;
    }
}

Gfx* constructor_menu0D_missioncomplete(Gfx* gdl) {
    const int32_t ticks = getMissiontimer();
    const int32_t kills = get_curplay_killcount();
    const int32_t shots = get_curplayer_shot_register(0);
    int32_t zones[5], hits = 0;
    // Register 0 holds the shots, 1 to 5 the hits by zone and 6 the hits on objects. The inner
    // assignment stores each zone before adding it to the total.
    for (int32_t z = 0; z < 5; z++) hits += zones[z] = get_curplayer_shot_register(z + 1);
    const int32_t objects = get_curplayer_shot_register(6);
    // Without any hits the divisor is 1, so each zone shows "0 (0%)" and nothing is divided by 0.
    const int32_t divisor = hits < 1 ? 1 : hits;

    char buffer[FRONT_HEADER_TEXT_BYTES] = {};
    gdl = folderPrologue(gdl, buffer);
    const char* title = text(kStatsTitle);
    int32_t step = 0, w = 0;
    textMeasure(&step, &w, title, ptrFontLargeChars, ptrFontLarge, 0);
    gdl = printLarge(gdl, 55, 143, title, kBlack);

    gdl = printLarge(gdl, 55, 167, text(kTimeLabel), kBlack);
    // The timer runs at 60 ticks a second: 4530 ticks give 4530 / 3600 = 1 minute and 75 % 60 = 15
    // seconds, "01:15".
    halvo_snprintf(buffer, FRONT_HEADER_TEXT_BYTES, "%02d:%02d", ticks / 3600, (ticks / 60) % 60);
    int32_t x = 130, y = 167;
    gdl = printLarge(gdl, &x, &y, buffer, kBlack);
    if (g_NewCheatUnlocked) {
        halvo_snprintf(buffer, FRONT_HEADER_TEXT_BYTES, "     [%s]", text(kNewCheat));
        gdl = printLarge(gdl, &x, &y, buffer, kCheatRed);
    }

    const int32_t mission = missionOfRow(briefingpage);
    const int32_t difficulty = selected_difficulty;
    int32_t target = 0, best = 0;
    if (mission >= 0 && difficulty >= 0) {
        // Three target times per mission: mission 4 at difficulty 1 reads index 13. Difficulty 3
        // is held to the third entry to stay inside the mission's group, and its target is not
        // shown.
        target = solo_target_time_array[mission * 3 + (difficulty < 2 ? difficulty : 2)];
        const SaveSlot* slot = fileGetSaveForFoldernum(selected_folder_num);
        best = slot ? fileGetSaveStageDifficultyTime(slot, mission, difficulty) : 0;
    }
    const bool hasBest = best > 0 && best <= kBestTimeMax;
    const int32_t timesY = 169 + step;
    // With a target, the best time follows in brackets on the same line. Without one, the best
    // time takes the line for itself.
    if (target > 0 && difficulty != 3) {
        gdl = printLarge(gdl, 55, timesY, text(kTargetLabel), kBlack);
        formatClock(buffer, target);
        x = 130, y = timesY;
        gdl = printLarge(gdl, &x, &y, buffer, kBlack);
        if (hasBest) {
            halvo_snprintf(buffer, FRONT_HEADER_TEXT_BYTES, "     (%s  %02d:%02d)", text(kBestLabel), best / 60,
                           best % 60);
            gdl = printLarge(gdl, &x, &y, buffer, kBlack);
        }
    } else if (hasBest) {
        gdl = printLarge(gdl, 55, timesY, text(kBestLabel), kBlack);
        formatClock(buffer, best);
        gdl = printLarge(gdl, 130, timesY, buffer, kBlack);
    }

    gdl = printLarge(gdl, 55, 204, text(kAccuracyLabel), kBlack);
    // Accuracy counts hits on objects as well as on bodies, over shots fired: 20 shots with 9 body
    // hits and 3 object hits give 60.0%. The zone percentages are shares of the body hits only.
    const float accuracy = shots < 1 ? 0.0f : float(objects + hits) * 100.0f / float(shots);
    halvo_snprintf(buffer, FRONT_HEADER_TEXT_BYTES, "%.1f%%", double(accuracy));
    gdl = printLarge(gdl, 130, 204, buffer, kBlack);

    gdl = printLarge(gdl, 55, 220, text(kWeaponLabel), kBlack);
    const char* weapon = get_ptr_long_watch_text_for_item(array_favweapon[0][0]);
    halvo_snprintf(buffer, FRONT_HEADER_TEXT_BYTES, "%s", weapon ? weapon : "");
    // The same item in both places counts as a pair, and an item of 0 does not. "Name\n" loses its
    // last character and becomes "Name x 2\n".
    if (array_favweapon[0][1] == array_favweapon[0][0] && array_favweapon[0][1] > 0) {
        // The pair's " x 2" takes the place of the text's closing line break.
        const size_t n = std::strlen(buffer);
        if (n > 0) buffer[n - 1] = '\0';
        const size_t cut = std::strlen(buffer);
        halvo_snprintf(buffer + cut, FRONT_HEADER_TEXT_BYTES - cut, " x 2\n");
    }
    gdl = printLarge(gdl, 190, 220, buffer, kBlack);

    gdl = printLarge(gdl, 55, 244, text(kShotsLabel), kBlack);
    halvo_snprintf(buffer, FRONT_HEADER_TEXT_BYTES, "%d", shots);
    gdl = printLarge(gdl, 130, 244, buffer, kBlack);
    gdl = hitZone(gdl, 244, kZoneLabels[0], zones[0], divisor, buffer);
    gdl = hitZone(gdl, 244 + step, kZoneLabels[1], zones[1], divisor, buffer);
    gdl = hitZone(gdl, 244 + 2 * step, kZoneLabels[2], zones[2], divisor, buffer);
    // Five zones share four labels, so the last row adds the final two together.
    gdl = hitZone(gdl, 244 + 3 * step, kZoneLabels[3], zones[3] + zones[4], divisor, buffer);

    gdl = printLarge(gdl, 55, 244 + step, text(kKillsLabel), kBlack);
    halvo_snprintf(buffer, FRONT_HEADER_TEXT_BYTES, "%d", kills);
    gdl = printLarge(gdl, 130, 244 + step, buffer, kBlack);

    gdl = frontAddNextTabText(gdl);
    gdl = frontAddPreviousTabText(gdl);
    return frontDrawCursor(gdl);
}
