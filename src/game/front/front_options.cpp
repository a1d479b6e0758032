// front_options.cpp -- the player control and display options, the control style and the two volumes.
#include "game/front/front.h"
#include "game/lang/lang.h"
#include "game/music/music.h"
#include "game/player/player.h"
#include "game/snd/snd.h"

namespace {

enum OptionRow { kLookInverted, kAutoAim, kAimControl, kSightOnScreen, kLookAhead, kAmmoOnScreen, kScreenFormat,
                 kScreenRatio, kOptionRows };
// The value words of the watch's game-options rows, with their defaults.
int32_t s_optionValue[kOptionRows] = {0, 1, 0, 1, 1, 1, 0, 0};
int32_t mTrack2Vol = 32767;

} // namespace

int32_t get_cur_player_look_vertical_inverted() { return s_optionValue[kLookInverted]; }
void set_cur_player_look_vertical_inverted(int32_t v) { s_optionValue[kLookInverted] = v; }
int32_t cur_player_get_autoaim() { return s_optionValue[kAutoAim]; }
void cur_player_set_autoaim(int32_t v) { s_optionValue[kAutoAim] = v; }
int32_t cur_player_get_aim_control() { return s_optionValue[kAimControl]; }
void cur_player_set_aim_control(int32_t v) { s_optionValue[kAimControl] = v; }
int32_t cur_player_get_sight_onscreen_control() { return s_optionValue[kSightOnScreen]; }
void cur_player_set_sight_onscreen_control(int32_t v) { s_optionValue[kSightOnScreen] = v; }
int32_t cur_player_get_lookahead() { return s_optionValue[kLookAhead]; }
void cur_player_set_lookahead(int32_t v) { s_optionValue[kLookAhead] = v; }
int32_t cur_player_get_ammo_onscreen_setting() { return s_optionValue[kAmmoOnScreen]; }
void cur_player_set_ammo_onscreen_setting(int32_t v) { s_optionValue[kAmmoOnScreen] = v; }
int32_t cur_player_get_screen_setting() { return s_optionValue[kScreenFormat]; }
void cur_player_set_screen_setting(int32_t v) { s_optionValue[kScreenFormat] = v; }
int32_t get_screen_ratio() { return s_optionValue[kScreenRatio]; }
void set_screen_ratio(int32_t v) { s_optionValue[kScreenRatio] = v; }

int32_t cur_player_get_control_type() { return playerControlStyleList()->selected; }

void cur_player_set_control_type(int32_t style) {
    PlayerControlStyleList* l = playerControlStyleList();
    l->selected = style;
    l->scroll = float(style);
    // Rows of the Japanese text are taller.
    l->shownOffset = -(style * (j_text_trigger ? 14 : 10));
    l->settled = 1;
}

int32_t get_mTrack2Vol() { return mTrack2Vol; }
void set_mTrack2Vol(int32_t volume) {
    mTrack2Vol = volume;
    musicTrack2ApplySeqpVol(uint16_t(volume));
}

int32_t call_sndGetSfxSlotFirstNaturalVolume() { return sndGetSfxSlotFirstNaturalVolume(); }
void call_sndApplyVolumeAllSfxSlot(int32_t volume) { sndApplyVolumeAllSfxSlot(uint16_t(volume)); }
