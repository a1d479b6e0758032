// front_launcher.cpp -- the launcher's gameplay choices that reach the front end's options.
#include "game/front/front.h"
#include "platform/env/port_env.h"

void frontApplyLauncherAutoAim() {
    if (port_env_bool("HALVO_AUTOAIM_ASSIST", 1, "0: the launcher's Auto-aim assist is off; auto-aim starts off") == 0)
        cur_player_set_autoaim(0);
}
