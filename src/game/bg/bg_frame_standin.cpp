// bg_frame_standin.cpp -- stand-in for room drawing and the room matrices' ageing until they land: the
// background adds nothing to a view's list and no slot ages. The calls are logged.
#include "game/bg/bg.h"
#include "game/player/player.h"
#include "platform/standin/standin_log.h"

Gfx* bgLevelRender(Gfx* gdl) {
    standinLogCall("bgLevelRender", {get_cur_playernum()});
    return gdl;
}
void updateRoomStatusFlags() { standinLogCall("updateRoomStatusFlags"); }
