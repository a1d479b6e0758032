// prop_view_standin.cpp -- stand-in for the current player's shots and the view's muzzle flashes until
// they land: nothing is shot and no flash is drawn. Each shot step is logged with the current player.
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "platform/standin/standin_log.h"

void chraiCheckUseHeldItems() { standinLogCall("chraiCheckUseHeldItems", {get_cur_playernum()}); }
Gfx* chrobjRenderGunfireFlashes(Gfx* gdl) { return gdl; }
