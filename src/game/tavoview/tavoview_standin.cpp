// tavoview_standin.cpp -- stand-in player view until it lands: the camera mode, the stage start that
// stands the player on the setup's first start pad with a body-less player prop, a HUD pass that only
// runs the hands' firing step and the death animations not yet counted. The per-player stage start, the watch's opening and its field-of-view
// step (which moves the view's change along) and the top text area's flags are logged.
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

int32_t g_CameraMode = 4;

int32_t tavoviewGetCameraMode() { return g_CameraMode; }
// The stage start's death-animation list; nothing counts it until the intro section lands.
uint32_t g_tavoviewTavoDeathAnimations[13] = {0x30B8, 0x31DC, 0x32C8, 0x33AC, 0x34D4, 0x35C8, 0x36D8,
                                              0x384C, 0x39C0, 0x3AF0, 0x3C10, 0x3D04, 0};
int32_t g_tavoviewTavoDeathAnimationsCount = 0;

// Of the HUD pass only the hands' firing step runs: it places the weapons and sets off what shots leave.
Gfx* maybe_mp_interface(Gfx* gdl) {
    tavowalkFireBothHands();
    return gdl;
}

// Without the stage intro, whose cameras would hide the view's ease from the spawn's 60 degrees, first
// person starts at the user's field of view.
void init_player_TAVOdata() {
    standinLogCall("init_player_TAVOdata", {get_cur_playernum()});
    if (PlayerRecord* r = g_CurrentPlayer) r->zoomFovy = r->zoomFrom = r->zoomTo = tavoviewGetBaseFovY();
}
namespace {
// A body-less player prop standing at `at` on the pad's tile, in its room, ticked and enabled.
PropRecord* placePlayerProp(const Coord3d& at, StanTile* tile) {
    PropRecord* prop = chrpropAllocate();
    if (!prop) return nullptr;
    prop->type = kPropPlayer;
    prop->record = nullptr;
    prop->pos = at;
    prop->floorTile = tile;
    prop->viewDepth = 0.0f;
    if (tile) {
        prop->rooms[0] = tile->room;
        prop->rooms[1] = PROP_NO_ROOM;
    }
    chrpropRegisterRooms(prop);
    chrpropActivate(prop);
    chrpropEnable(prop);
    return prop;
}

// The pad of the setup's first type-0 intro record, or null (no intro, no pads, or a pad number past
// the pad list's end record).
const PadRecord* firstStartPad() {
    const uint8_t* at = reinterpret_cast<const uint8_t*>(g_CurrentSetup.intro);
    if (!at || !g_CurrentSetup.pads) return nullptr;
    for (;;) {
        uint32_t type;
        std::memcpy(&type, at, 4);
        if (type >= setupfmt::kIntroTypes || type == setupfmt::kIntroEnd) return nullptr;
        if (type == 0) {
            int32_t pad;
            std::memcpy(&pad, at + 4, 4);
            for (int32_t i = 0; i <= pad; ++i)
                if (!g_CurrentSetup.pads[i].plink) return nullptr;
            return pad >= 0 ? &g_CurrentSetup.pads[pad] : nullptr;
        }
        at += setupfmt::kIntroPcBytes[type];
    }
}
} // namespace

// Until the stage intro lands, the player stands on the setup's first start pad: feet on the pad tile's
// floor, the standing eye above them, facing along the pad's look vector in first person.
void tavoviewLoadSetupIntroSection() {
    standinLogCall("tavoviewLoadSetupIntroSection", {get_cur_playernum()});
    const PadRecord* pad = firstStartPad();
    PlayerRecord* r = g_CurrentPlayer;
    if (!pad || !r) return;
    const float floor = pad->stan ? stanGetPositionYValue(pad->stan, pad->pos.x, pad->pos.z) : pad->pos.y;
    const float size = g_playerPerm ? g_playerPerm->sizeScale : 1.0f;
    r->eyeStandHeight = 185.0f * size - 10.0f;
    r->feetHeight = r->floorHeight = floor;
    r->floorEaseAcc = floor / 0.17f;
    Coord3d eye = {pad->pos.x, floor + r->eyeStandHeight, pad->pos.z};
    change_player_pos_to_target(r, &eye, pad->stan);
    // Yaw 0 faces +z and grows towards -x; a pad looking straight up or down keeps it.
    const float lx = pad->look[0], lz = pad->look[2];
    if (lx != 0.0f || lz != 0.0f) {
        const float yaw = gmath::atan2f(-lx, lz) * 180.0f / gmath::kPi;
        r->yaw = yaw >= 360.0f ? yaw - 360.0f : yaw;
    }
    r->viewMode = 0;
    tavoviewApplyVertaTheta();
    const float eyeStand = r->eyeStandHeight;
    tavoviewSyncViewBasisFromHead();
    r->eyeStandHeight = eyeStand; // the head's own height takes over at the first movement tick
    r->prop = placePlayerProp({pad->pos.x, floor, pad->pos.z}, pad->stan);
}
// Until the viewport tick lands every player sees the whole low-resolution frame.
void tavoviewPlayerSpawnRelated() {
    standinLogCall("tavoviewPlayerSpawnRelated", {get_cur_playernum()});
    set_cur_player_screen_size(320, 240);
    set_cur_player_viewport_size(0, 0);
}
// Until spawning lands: the position block, floor, facing and prop of a spawn, without the head and
// body hand-over.
void portApplySpawnStateFromPosition(Coord3d* pos, StanTile* tile, float angle, float fallbackFloor) {
    standinLogCall("portApplySpawnStateFromPosition");
    PlayerRecord* r = g_CurrentPlayer;
    if (!r || !pos) return;
    if (r->eyeStandHeight <= 1.0f) {
        const float size = g_playerPerm ? g_playerPerm->sizeScale : 1.0f;
        r->eyeStandHeight = r->standHeight > 1.0f ? r->standHeight * size + 7.0f : 185.0f * size - 10.0f;
    }
    float floor = tile ? tavoviewYPositionRelated(tile, pos->x, pos->z) : 0.0f;
    if (floor == 0.0f) floor = fallbackFloor;
    r->floorEaseAcc = floor / 0.17f;
    r->feetHeight = r->floorHeight = floor;
    Coord3d eye = {pos->x, floor + r->eyeStandHeight, pos->z};
    change_player_pos_to_target(r, &eye, tile);
    r->facingDir = {-std::sin(angle), 0.0f, std::cos(angle)};
    r->yaw = angle * 360.0f / gmath::kTwoPi;
    r->prevCollisionPos = r->collisionPos;
    if (r->prop) {
        r->prop->pos = r->collisionPos;
        r->prop->floorTile = tile;
    }
    r->smoothPosAcc = {r->viewTilePoint.x / 0.1f, r->viewTilePoint.y / 0.1f, r->viewTilePoint.z / 0.1f};
}
void portApplySpawnStateFromPad(PadRecord* pad) {
    standinLogCall("portApplySpawnStateFromPad");
    PlayerRecord* r = g_CurrentPlayer;
    if (!r || !pad || !pad->stan || !r->prop) return;
    float floor = tavoviewYPositionRelated(pad->stan, pad->pos.x, pad->pos.z);
    if (floor == 0.0f) floor = pad->pos.y;
    float angle = gmath::kTwoPi - gmath::atan2f(pad->look[0], pad->look[2]);
    if (sw::HALVO_PAD_LOOK_PI.present()) {
        angle += gmath::kPi;
        if (angle >= gmath::kTwoPi) angle -= gmath::kTwoPi;
    }
    portApplySpawnStateFromPosition(&pad->pos, pad->stan, angle, floor);
}
void trigger_solo_watch_menu(int32_t closeOnly) { standinLogCall("trigger_solo_watch_menu", {closeOnly}); }
int32_t g_UpperTextDisplayFlag = 0;
void tavoviewSetUpperTextDisplayFlag(int32_t bits) {
    standinLogCall("tavoviewSetUpperTextDisplayFlag", {bits});
    g_UpperTextDisplayFlag |= bits;
}
void tavoviewClearUpperTextDisplayFlag(int32_t bits) {
    standinLogCall("tavoviewClearUpperTextDisplayFlag", {bits});
    g_UpperTextDisplayFlag &= ~bits;
}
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


