// bg_frame_standin.cpp -- stand-in for room drawing until it lands: the background adds nothing to a
// view's list. The calls are logged.
#include "game/bg/bg.h"
#include "game/player/player.h"
#include "platform/standin/standin_log.h"

Gfx* bgLevelRender(Gfx* gdl) {
    standinLogCall("bgLevelRender", {get_cur_playernum()});
    return gdl;
}
