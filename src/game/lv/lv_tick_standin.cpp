// lv_tick_standin.cpp -- stand-in for the world tick and the per-player view tick until they land: on a
// stage with a world the tick only ages the room matrices, and the view tick does nothing.
#include "game/bg/bg.h"
#include "game/lv/lv.h"

void lvlManageMpGame() {
    if (g_CurrentStageToLoad != LV_TITLE_STAGE) updateRoomStatusFlags();
}
void lvlViewMoveTick() {}
