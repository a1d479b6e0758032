// front_save.cpp -- what the front end keeps beside the save folders: the solo selection, the settings a
// folder carries (applied to the player and read back from it), the end of a mission and the K44
// modifiers.
#include <cstring>

#include "formats/little_endian.h"
#include "formats/save_format.h"
#include "game/file/file.h"
#include "game/front/front.h"
#include "game/front/front_rules.h"
#include "game/lv/lv.h"
#include "game/player/player.h"
#include "game/tavoview/tavoview.h"
#include "platform/audio/audio_voice.h"

namespace {

// Keeps the solo choices and moves the player's settings between the running game and a save
// folder. Loading expands two volume bytes and a 16-bit options word into calls on the current
// player; saving packs them into a copy of the slot, which is written out when it differs. At a
// mission's end briefingpage, set when the stage was chosen, leads to the target time that decides
// a cheat unlock. The last functions hand out the K44 sliders at that difficulty and fixed values
// otherwise.
bool deviceFolder(int32_t folder) { return folder >= 0 && folder < savefmt::kFolders; }

} // namespace

// ---- The solo selection ----

int32_t selected_difficulty = -1;
int32_t selected_stage = -1;
int32_t gamemode = -1;
// Row in mission_folder_setup_entries; a negative value means no page.
int32_t briefingpage = -1;

int32_t array_favweapon[4][2] = {};

// The K44 options' sliders (their crossed names are explained in front_rules.h).
float slider_K44_mode_reaction = 0.0f;
float slider_K44_mode_health = 1.0f;
float slider_K44_mode_accuracy = 1.0f;
float slider_K44_mode_damage = 1.0f;

// Keeps 1 to 3 and turns anything else, 4 or -1 included, into 0.
void set_selected_difficulty(int32_t difficulty) {
    selected_difficulty = difficulty >= 1 && difficulty <= 3 ? difficulty : 0;
}

// The second lookup is a fallback for a negative result of the first. If it is negative too,
// end_of_mission_briefing returns without recording anything.
void set_solo_and_ptr_briefing(int stage) {
    gamemode = 0;
    selected_stage = stage;
    briefingpage = pull_briefing_for_stage_id(stage);
    if (briefingpage < 0) briefingpage = pull_and_display_text_for_folder_a0(stage);
}

void store_favorite_weapon_current_player(int32_t right, int32_t left) {
    const int32_t player = get_cur_playernum();
    if (player < 0 || player >= 4) return;
    array_favweapon[player][0] = right;
    array_favweapon[player][1] = left;
}

// ---- Settings ----

void fileLoadSettingsForFolder(int32_t folder) {
    const SaveSlot* copy = fileGetSaveForFoldernum(folder);
    if (!copy) return;
    const uint32_t rawMusic = copy->bytes[savefmt::kMusicVolumeAt];
    const uint32_t rawEffects = copy->bytes[savefmt::kEffectsVolumeAt];
    uint32_t options = littleendian::read16(copy->bytes + savefmt::kOptionsAt);
    // Widens a byte to 0..0x7FFF by repeating its top bits at the bottom: 255 becomes 32640 | 127
    // = 32767, and 200 becomes 25600 | 100 = 25700. Saving shifts right by 7, which gives 200
    // back.
    uint32_t music = rawMusic << 7 | rawMusic >> 1;
    uint32_t effects = rawEffects << 7 | rawEffects >> 1;
    // A slot that never held settings: all three zero.
    if (options == 0 && rawMusic == 0 && rawEffects == 0) {
        options = savefmt::kDefaultOptions;
        music = effects = 0x7FFF;
    }
    portAudioTraceSfxJson("{\"event\":\"load_settings\",\"folder\":%u,\"raw_music\":%u,\"raw_sfx\":%u,\"music_vol\":%u,"
                          "\"sfx_vol\":%u,\"options\":%u}",
                          unsigned(folder), rawMusic, rawEffects, music, effects, options);
    set_mTrack2Vol(int32_t(music));
    call_sndApplyVolumeAllSfxSlot(int32_t(effects));
    const int32_t style = int32_t((options & savefmt::kOptControlStyleMask) >> savefmt::kOptControlStyleShift);
    // The stored style counts in a one-player game; with more players the load sets type 0.
    cur_player_set_control_type(getPlayerCount() == 1 ? style : 0);
    auto bit = [options](uint16_t mask) { return (options & mask) ? 1 : 0; };
    set_cur_player_look_vertical_inverted(bit(savefmt::kOptLookInverted));
    cur_player_set_autoaim(bit(savefmt::kOptAutoAim));
    cur_player_set_aim_control(bit(savefmt::kOptAimControl));
    cur_player_set_sight_onscreen_control(bit(savefmt::kOptSightOnScreen));
    cur_player_set_lookahead(bit(savefmt::kOptLookAhead));
    cur_player_set_ammo_onscreen_setting(bit(savefmt::kOptAmmoOnScreen));
    // Cinema wins if both bits are set: 2 for cinema, 1 for wide, 0 for neither. Saving sets at
    // most one of them.
    cur_player_set_screen_setting(bit(savefmt::kOptScreenCinema) ? 2 : bit(savefmt::kOptScreenWide));
    set_screen_ratio(bit(savefmt::kOptScreenRatio169));
}

void fileLoadSaveSettingsForSelectedFolder() { fileLoadSettingsForFolder(selected_folder_num); }

void fileSaveSettingsForFolder(SaveSlot* slot) {
    slot->bytes[savefmt::kMusicVolumeAt] = uint8_t(uint16_t(get_mTrack2Vol()) >> 7);
    slot->bytes[savefmt::kEffectsVolumeAt] = uint8_t(uint16_t(call_sndGetSfxSlotFirstNaturalVolume()) >> 7);
    // Starts from zero, so a bit without a line below is dropped from the stored word rather than
    // carried over.
    uint16_t options = 0;
    auto set = [&options](int32_t on, uint16_t mask) {
        if (on) options |= mask;
    };
    set(get_cur_player_look_vertical_inverted(), savefmt::kOptLookInverted);
    set(cur_player_get_autoaim(), savefmt::kOptAutoAim);
    set(cur_player_get_aim_control(), savefmt::kOptAimControl);
    set(cur_player_get_sight_onscreen_control(), savefmt::kOptSightOnScreen);
    set(cur_player_get_lookahead(), savefmt::kOptLookAhead);
    set(cur_player_get_ammo_onscreen_setting(), savefmt::kOptAmmoOnScreen);
    set(cur_player_get_screen_setting() == 1, savefmt::kOptScreenWide);
    set(cur_player_get_screen_setting() == 2, savefmt::kOptScreenCinema);
    set(get_screen_ratio(), savefmt::kOptScreenRatio169);
    options |= uint16_t((uint32_t(cur_player_get_control_type()) & 7) << savefmt::kOptControlStyleShift);
    littleendian::write16(slot->bytes + savefmt::kOptionsAt, options);
}

// Erases nothing, whatever its name says: it stores the current settings in the folder, and the
// slot is rewritten when a byte has changed.
void fileClearSavefileForFolder(int32_t folder) {
    if (!deviceFolder(folder)) return;
    // A folder without a copy starts from the default slot, marked free for the folder.
    SaveSlot* live = fileGetSaveForFoldernum(folder);
    SaveSlot copy;
    fileCopySave(folder, &copy);
    // Marked before the second copy is made, so the free bit is in both slots and does not by
    // itself count as a change.
    if (!live) copy.bytes[savefmt::kFlagsAt] = uint8_t(folder | savefmt::kFreeBit);
    SaveSlot changed = copy;
    fileSaveSettingsForFolder(&changed);
    if (std::memcmp(copy.bytes, changed.bytes, sizeof copy.bytes) != 0) fileOverwriteSaveSlotWithNewSave(live, &changed);
}

void deleteCurrentSelectedFolder() { fileClearSavefileForFolder(selected_folder_num); }
// ---- The end of a mission ----

void end_of_mission_briefing() {
    const int32_t difficulty = lvlGetSelectedDifficulty();
    if (briefingpage < 0 || briefingpage >= MISSION_TABLE_ROWS || g_AppendCheatSinglePlayer) return;
    // The K44 difficulty has no times; outside 0-2 there is no target to read either.
    if (difficulty < 0 || difficulty >= savefmt::kTimedDifficulties) return;
    const int32_t stage = mission_folder_setup_entries[briefingpage].mission;
    if (stage < 0 || stage >= savefmt::kTimedStages) return;
    // Ordered by stage, then difficulty: with three timed difficulties, stage 4 at difficulty 1
    // reads entry 4 * 3 + 1 = 13.
    const int32_t target = solo_target_time_array[stage * savefmt::kTimedDifficulties + difficulty];
    // Whole seconds, rounded down: 7559 ticks give 125. A time equal to the target still passes.
    const int32_t seconds = getMissiontimer() / 60;
    // Comes before the comparison, so a finish over the target is still stored.
    fileUnlockStageInFolderAtDifficulty(selected_folder_num, stage, difficulty, seconds);
    if (seconds > target) {
        g_NewCheatUnlocked = 0;
        return;
    }
    const SaveSlot* live = fileGetSaveForFoldernum(selected_folder_num);
    // A cheat already held leaves the flag at 0. With no save found, the unlock is still
    // requested.
    if (live && fileGetIsCheatUnlocked(live, stage)) {
        g_NewCheatUnlocked = 0;
    } else {
        fileSaveFolderUnlockCheat(selected_folder_num, stage);
        g_NewCheatUnlocked = 1;
    }
}

// ---- The K44 difficulty ----

namespace {
bool onK44() { return lvlGetSelectedDifficulty() == savefmt::kK44Difficulty; }
} // namespace

float get_K44_reaction_speed() { return onK44() ? slider_K44_mode_reaction : 0.0f; }
float get_K44_health_mod() { return onK44() ? slider_K44_mode_health : 1.0f; }
// Returns the accuracy slider, while get_K44_accuracy_mod returns the damage slider. They work as
// a pair: changing one alone would make both read the same slider.
float get_K44_damage_mod() { return onK44() ? slider_K44_mode_accuracy : 1.0f; }
float get_K44_accuracy_mod() { return onK44() ? slider_K44_mode_damage : 1.0f; }
