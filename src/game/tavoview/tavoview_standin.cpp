// tavoview_standin.cpp -- stand-in player view until it lands: the watch's opening and its field-of-view
// step (which moves the view's change along) are logged; the watch hand and arcs draw nothing; the
// first-person sleeves stay as the model was loaded.
#include "game/tavoview/tavoview.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/bg/bg.h"
#include "game/gu/gu.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/vi/vi.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/tavoview/tavoview_local.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "formats/setup_format.h"
#include "platform/env/switches.h"
#include "platform/standin/standin_log.h"
#include "renderer/gfx_public.h"


void trigger_solo_watch_menu(int32_t closeOnly) { standinLogCall("trigger_solo_watch_menu", {closeOnly}); }
// The change advances by the frame's time (the watch's own transition pace is not here yet) and its field
// of view goes to the player and the video layer.
void tavoviewUpdateWatchZoomIn() {
    standinLogCall("tavoviewUpdateWatchZoomIn");
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    if (r->zoomTime < r->zoomDuration) {
        r->zoomTime = std::min(r->zoomDuration, r->zoomTime + g_GlobalTimerDelta);
        r->zoomFovy = r->zoomFrom + (r->zoomTo - r->zoomFrom) * r->zoomTime / r->zoomDuration;
    } else {
        r->zoomFovy = r->zoomTo;
    }
    set_cur_player_fovy(r->zoomFovy);
    viSetFovY(r->zoomFovy);
}


// The watch hand and the arcs draw nothing until the pause watch lands.
Gfx* tavoviewRenderWatchHandIfShown(Gfx* gdl) { return gdl; }
Gfx* tavoviewRenderHealthArmourArcs(Gfx* gdl) { return gdl; }

void seems_to_load_cuff_microcode(ModelInstance*, ModelFileHeader*, int32_t) {}
