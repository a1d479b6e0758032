// tavoview_standin.cpp -- stand-in player view until it lands: the camera mode, room and second position
// the player view stand-in keeps (first person, the eye, and the start pad's room once the stage start
// has placed the camera above that pad, with a body-less player prop on the pad), the record's health and
// armour (full and none without a record), no damage applied, passes that draw nothing and the death
// animations not yet counted. Collision
// toggles are recorded, heights are what tests set. The per-player stage start, the watch's opening and
// its field-of-view step (which moves the view's change along) are logged.
#include "game/tavoview/tavoview.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/bg/bg.h"
#include "game/gu/gu.h"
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

float g_CameraPositionScale = 1.0f;
TavoviewSeamStandIn g_tavoviewSeamStandIn;

int32_t g_CameraMode = 4;

int32_t tavoviewGetCameraMode() { return g_CameraMode; }
// The eye of the current player's camera (the origin without a record).
Coord3d* tavoviewGetCurrentPlayersPosition() {
    static Coord3d none;
    return g_CurrentPlayer ? &g_CurrentPlayer->camEye : &none;
}
Coord3d* tavoviewGetCurrentPlayersPosition3() {
    const int32_t i = get_cur_playernum() & 3;
    return g_tavoviewSeamStandIn.secondSet[i] ? &g_tavoviewSeamStandIn.second[i] : tavoviewGetCurrentPlayersPosition();
}
int32_t tavoviewGetCurrentPlayersRoom() { return g_tavoviewSeamStandIn.room[get_cur_playernum() & 3]; }
void tavoviewSetCameraPositionScale(float scale) { g_CameraPositionScale = scale; }
// The stage start's death-animation list; nothing counts it until the intro section lands.
uint32_t g_tavoviewTavoDeathAnimations[13] = {0x30B8, 0x31DC, 0x32C8, 0x33AC, 0x34D4, 0x35C8, 0x36D8,
                                              0x384C, 0x39C0, 0x3AF0, 0x3C10, 0x3D04, 0};
int32_t g_tavoviewTavoDeathAnimationsCount = 0;

namespace {
struct CameraMatrices {
    Mtxf worldToCamera, cameraToWorld, projView;
    MtxFixed projViewFixed;
    LookAtRecord lookAt;
};
CameraMatrices s_camera[4];
} // namespace

// World to camera, camera to world, the look-at record and the room-relative view x projection from
// camEye, camLookAt and camUp, published through the record's setters; a camera without a direction
// publishes none.
void tavoviewPublishStandInCamera() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    CameraMatrices& c = s_camera[get_cur_playernum() & 3];
    const Coord3d eye = r->camEye, up = r->camUp;
    const Coord3d look = {r->camLookAt.x - eye.x, r->camLookAt.y - eye.y, r->camLookAt.z - eye.z};
    if (!(look.x * look.x + look.y * look.y + look.z * look.z > 0.0f)) {
        currentPlayerSetMatrix10CC(nullptr);
        currentPlayerSetMatrix10D4(nullptr);
        currentPlayerSetMatrix10E4(nullptr);
        set_TAVOdata_field_10E0(nullptr);
        return;
    }
    matrix_4x4_look_dir(&c.worldToCamera, &eye, &look, &up);
    matrix_4x4_orient_dir(&c.cameraToWorld, &eye, &look, &up);
    const float s = g_CameraPositionScale;
    const Coord3d& o = r->currentModelPos;
    const Coord3d rel = {(eye.x - o.x) * s, (eye.y - o.y) * s, (eye.z - o.z) * s};
    MtxFixed unused;
    guLookAtReflect(&unused, &c.lookAt, rel.x, rel.y, rel.z, rel.x + look.x, rel.y + look.y, rel.z + look.z, up.x,
                    up.y, up.z);
    void* projView = nullptr;
    if (Mtxf* proj = currentPlayerGetProjectionMatrixF()) {
        Mtxf v;
        matrix_4x4_look_dir(&v, &rel, &look, &up);
        matrix_4x4_multiply(proj, &v, &c.projView); // the view applied first
        guMtxF2L(&c.projView, &c.projViewFixed);
        projView = tavoviewField10E0IsFloat() ? static_cast<void*>(&c.projView) : &c.projViewFixed;
    }
    currentPlayerSetMatrix10CC(&c.worldToCamera);
    currentPlayerSetMatrix10D4(&c.cameraToWorld);
    currentPlayerSetMatrix10E4(&c.lookAt);
    set_TAVOdata_field_10E0(projView);
    camCalcFrustumPlanes();
}

Gfx* tavoviewUpdateCamera(Gfx* gdl) {
    // The debug background renderer hands the player its own world-to-screen view for the frame.
    if (sw::HALVO_PC_BG_RENDERER.present()) return gdl;
    tavoviewPublishStandInCamera();
    return gdl;
}
Gfx* maybe_mp_interface(Gfx* gdl) { return gdl; }

// Without the stage intro, whose cameras would hide the view's ease from the spawn's 60 degrees, first
// person starts at the user's field of view.
void init_player_TAVOdata() {
    standinLogCall("init_player_TAVOdata", {get_cur_playernum()});
    if (PlayerRecord* r = g_CurrentPlayer) r->zoomFovy = r->zoomFrom = r->zoomTo = tavoviewGetBaseFovY();
}
namespace {
constexpr float kEyeAboveFloor = 175.0f;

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

// The camera until the intro and first-person cameras land: the eye 175 units above the start pad's
// floor, facing its look vector.
void tavoviewLoadSetupIntroSection() {
    standinLogCall("tavoviewLoadSetupIntroSection", {get_cur_playernum()});
    const PadRecord* pad = firstStartPad();
    if (!pad) return;
    const float floor = pad->stan ? stanGetPositionYValue(pad->stan, pad->pos.x, pad->pos.z) : pad->pos.y;
    const float lx = pad->look[0], ly = pad->look[1], lz = pad->look[2];
    const float len = std::sqrt(lx * lx + ly * ly + lz * lz);
    if (!(len > 0.0f)) return;
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    r->camEye = {pad->pos.x, floor + kEyeAboveFloor, pad->pos.z};
    r->camLookAt = {r->camEye.x + lx / len, r->camEye.y + ly / len, r->camEye.z + lz / len};
    // Up is the look tilted back by a right angle about the horizontal axis.
    const float h = std::sqrt(lx * lx + lz * lz) / len, s = ly / len;
    r->camUp = h > 0.0f ? Coord3d{-lx / len * s / h, h, -lz / len * s / h} : Coord3d{0, 0, 1};
    r->currentModelPos = r->camEye;
    r->camTile = pad->stan;
    // Visibility starts from the room the player stands in.
    if (pad->stan) g_tavoviewSeamStandIn.room[get_cur_playernum() & 3] = pad->stan->room;
    r->prop = placePlayerProp({pad->pos.x, floor, pad->pos.z}, pad->stan);
    tavoviewPublishStandInCamera();
}
// Until the viewport tick lands every player sees the whole low-resolution frame.
void tavoviewPlayerSpawnRelated() {
    standinLogCall("tavoviewPlayerSpawnRelated", {get_cur_playernum()});
    set_cur_player_screen_size(320, 240);
    set_cur_player_viewport_size(0, 0);
}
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
int32_t tavo_pressed_reload_activate() { return g_tavoviewSeamStandIn.usePressed; }

float tavoviewGetPlayerDuckingHeightRelated(PlayerRecord*) { return g_tavoviewSeamStandIn.eyeHeight; }
float tavoviewGetPlayerStanHeight(PlayerRecord* player) {
    const PropRecord* prop = player ? player->prop : nullptr;
    if (!prop || !prop->floorTile) return 0.0f;
    return stanGetPositionYValue(prop->floorTile, prop->pos.x, prop->pos.z);
}
// No collision radius and no polygon until the player's movement lands.
void tavoviewGetCollisionRadius(PropRecord*, float* radius, float* lower, float* upper) {
    *radius = 0.0f;
    *lower = 0.0f;
    *upper = 0.0f;
}
void tavoviewGetPropHeightRelatedValues(PropRecord*, PlanePoint** points, int32_t* count, float* lowerY, float* upperY) {
    if (points) *points = nullptr;
    if (count) *count = 0;
    if (lowerY) *lowerY = 0.0f;
    if (upperY) *upperY = 0.0f;
}
int32_t tavoviewGetVisibleToGuardsFlag() { return g_VisibleToGuardsFlag; }
void tavoviewUpdateGuardTankFlagsRelated(PropRecord*, int32_t on) {
    g_tavoviewSeamStandIn.collisionToggles++;
    g_tavoviewSeamStandIn.lastCollisionOn = on;
}

float tavoviewGetCurrentPlayerHealth() { return g_CurrentPlayer ? g_CurrentPlayer->health : 1.0f; }
float get_TAVOdata_watch_armor() { return g_CurrentPlayer ? g_CurrentPlayer->armour : 0.0f; }
void tavoviewAddCurrentPlayerArmor(float) {}
// Logged with the amount in thousandths and the angle in milliradians; the hit starts the damage
// display as the recorder does.
void tavoviewCallRecordDamageKills(float amount, float angle, int32_t player, int32_t affectsArmor) {
    standinLogCall("tavoviewCallRecordDamageKills",
                   {std::lround(amount * 1000.0f), std::lround(angle * 1000.0f), player, affectsArmor});
    if (g_CurrentPlayer) g_CurrentPlayer->damageShowTimer = 0;
}
int32_t tavoviewGetIfCurrentPlayerDamageShowTime() {
    return g_CurrentPlayer && g_CurrentPlayer->damageShowTimer >= 0 ? 1 : 0;
}
// Logged with the damage in thousandths, the current player and the attacker.
void record_damage_kills(float damage, float, float, int32_t attacker, int32_t armourFirst) {
    standinLogCall("record_damage_kills", {int64_t(damage * 1000.0f), get_cur_playernum(), attacker, armourFirst});
}
