// tavoview_move_standin.cpp -- stand-in for the movement tick's neighbours until they land: the credits
// state is a plain global; getting into and out of the tank is logged.
#include "game/player/player.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "game/vi/vi.h"
#include "platform/standin/standin_log.h"

int32_t credits_state = 0;

void tavoviewTankEnter() { standinLogCall("tavoviewTankEnter"); }
void tavoviewTankLeave() { standinLogCall("tavoviewTankLeave"); }
