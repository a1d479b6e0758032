// prop_view_standin.cpp -- stand-in for the per-view prop logic of the frame pass until the props land:
// nothing is ticked, aimed at, shot, operated or picked up, and no flash is drawn. Each call is logged
// with the current player.
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "platform/standin/standin_log.h"

namespace {
void logForPlayer(const char* name) { standinLogCall(name, {get_cur_playernum()}); }
} // namespace

void determing_type_of_object_and_detection() { logForPlayer("determing_type_of_object_and_detection"); }
void chraiUpdateOnscreenPropCount() { logForPlayer("chraiUpdateOnscreenPropCount"); }
void chrpropUpdateAutoaimTarget() { logForPlayer("chrpropUpdateAutoaimTarget"); }
void chraiCheckUseHeldItems() { logForPlayer("chraiCheckUseHeldItems"); }
int32_t tavo_interact_object() {
    logForPlayer("tavo_interact_object");
    return 1;
}
void propsCollectPickups() { logForPlayer("propsCollectPickups"); }
Gfx* chrobjRenderGunfireFlashes(Gfx* gdl) { return gdl; }
