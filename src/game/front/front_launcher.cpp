// front_launcher.cpp -- the launcher's gameplay choices that reach the front end's options.
#include "game/front/front_rules.h"
#include "platform/env/switches.h"

void frontApplyLauncherAutoAim() {
    if (sw::HALVO_AUTOAIM_ASSIST.boolean(1) == 0) cur_player_set_autoaim(0);
}
