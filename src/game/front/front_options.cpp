// front_options.cpp -- the player control and display options, the control style and the two volumes.
#include "game/front/front_local.h"
#include "game/front/front_rules.h"
#include "game/lang/lang.h"
#include "game/music/music.h"
#include "game/player/player.h"
#include "game/snd/snd.h"

namespace {

// Option getters and setters go through option(), which returns a reference to the value word in
// the watch's own table, so there is no second copy to keep in step. The control style lives in
// playerControlStyleList instead, and the volume calls pass on to the music and sound code. These
// enumerators index game_options_entries, so their order must match its rows.
enum GameOptionRow { kOptionLookInverted, kOptionAutoAim, kOptionAimControl, kOptionSightOnScreen, kOptionLookAhead,
                     kOptionAmmoOnScreen, kOptionScreenFormat, kOptionScreenRatio };

// The options are the value words of the watch's game-options rows.
int32_t& option(GameOptionRow row) { return game_options_entries[row].value; }
int32_t mTrack2Vol = 32767;

} // namespace

int32_t get_cur_player_look_vertical_inverted() { return option(kOptionLookInverted); }
void set_cur_player_look_vertical_inverted(int32_t v) { option(kOptionLookInverted) = v; }
int32_t cur_player_get_autoaim() { return option(kOptionAutoAim); }
void cur_player_set_autoaim(int32_t v) { option(kOptionAutoAim) = v; }
int32_t cur_player_get_aim_control() { return option(kOptionAimControl); }
void cur_player_set_aim_control(int32_t v) { option(kOptionAimControl) = v; }
int32_t cur_player_get_sight_onscreen_control() { return option(kOptionSightOnScreen); }
void cur_player_set_sight_onscreen_control(int32_t v) { option(kOptionSightOnScreen) = v; }
int32_t cur_player_get_lookahead() { return option(kOptionLookAhead); }
void cur_player_set_lookahead(int32_t v) { option(kOptionLookAhead) = v; }
int32_t cur_player_get_ammo_onscreen_setting() { return option(kOptionAmmoOnScreen); }
void cur_player_set_ammo_onscreen_setting(int32_t v) { option(kOptionAmmoOnScreen) = v; }
int32_t cur_player_get_screen_setting() { return option(kOptionScreenFormat); }
void cur_player_set_screen_setting(int32_t v) { option(kOptionScreenFormat) = v; }
int32_t get_screen_ratio() { return option(kOptionScreenRatio); }
void set_screen_ratio(int32_t v) { option(kOptionScreenRatio) = v; }

int32_t cur_player_get_control_type() { return playerControlStyleList()->selected; }

// Selection, scroll position and drawn offset are set together and the list is marked settled, so
// the watch shows the new row without scrolling to it. Style 3 gives an offset of -30, or -42 with
// Japanese text.
void cur_player_set_control_type(int32_t style) {
    PlayerControlStyleList* l = playerControlStyleList();
    l->selected = style;
    l->scroll = float(style);
    // Rows of the Japanese text are taller.
    l->shownOffset = -(style * (j_text_trigger ? 14 : 10));
    l->settled = 1;
}

int32_t get_mTrack2Vol() { return mTrack2Vol; }
// The getter returns the full stored number while the music code receives its low 16 bits; the two
// agree for 0-32767.
void set_mTrack2Vol(int32_t volume) {
    mTrack2Vol = volume;
    musicTrack2ApplySeqpVol(uint16_t(volume));
}

int32_t call_sndGetSfxSlotFirstNaturalVolume() { return sndGetSfxSlotFirstNaturalVolume(); }
void call_sndApplyVolumeAllSfxSlot(int32_t volume) { sndApplyVolumeAllSfxSlot(uint16_t(volume)); }
