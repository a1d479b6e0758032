// tavoview_camera.cpp -- the per-frame camera: the eye, look and up of whoever drives the view, every
// matrix of the frame built relative to the camera's room and published in the player record, the
// frustum planes, and the angles of the crosshair ray.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/bg/bg.h"
#include "game/dyn/dyn.h"
#include "game/gu/gu.h"
#include "game/gun/gun.h"
#include "game/math/gmath.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "game/vi/vi.h"
#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;
constexpr float kDegenerate = 1e-4f;

// Storage of the absolute matrices, shared by every player: each player's are good from its build until
// the next player's, which is how the frame uses them.
Mtxf s_field64_mtx, s_field68_mtx;
alignas(16) uint8_t s_viewMtxOverflow[4][64];
Mtxf s_field10E0_overflow;

// What a player's last good build published. A frame whose vectors degenerate publishes these: the
// pointers of the previous frame lie in the arena half that is being rebuilt.
struct LastGood {
    bool valid = false;
    const PlayerRecord* owner = nullptr; // the record the matrices were built for
    MtxFixed viewFixed;
    int32_t viewWords[16];
    Mtxf worldToCamera, cameraToWorld;
    alignas(16) uint8_t projView[64];
    bool hasProjView = false;
    LookAtRecord lookAt;
    bool hasLookAt = false;
};
LastGood s_lastGood[4];

// The first ten, then every 60th while no more than 600 have happened.
LogBudget s_earlyReturnLines{LogArea::Game, "cam_early_ret", 10, 60, 600};
LogBudget s_introProj{LogArea::Game, "intro_proj", 8};
LogBudget s_camTrace{LogArea::Game, "cam_trace", 30};
LogBudget s_camMatrix{LogArea::Game, "cam_matrix", 15};
LogBudget s_camProduct{LogArea::Game, "cam_10e0", 10};
LogBudget s_f64Args{LogArea::Game, "f64_args", 15};

float len2(const Coord3d& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
Coord3d sub(const Coord3d& a, const Coord3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Coord3d scaled(const Coord3d& v, float k) { return {v.x * k, v.y * k, v.z * k}; }

// An angle of at least pi is taken once round to below it.
float belowPi(float a) { return a >= kPi ? a - kTwoPi : a; }

// An arena matrix, or the given fallback when the arena gave its shared scratch matrix.
void* arenaMatrix(int slot) {
    MtxFixed* m = dynAllocateMatrix();
    return dynIsOverflowMatrix(m) ? static_cast<void*>(s_viewMtxOverflow[slot]) : static_cast<void*>(m);
}

void printMatrixRows(const char* tag, const Mtxf& m) {
    std::fprintf(stderr, "%s diag=(%.4f,%.4f,%.4f,%.4f)\n", tag, m.m[0][0], m.m[1][1], m.m[2][2], m.m[3][3]);
    for (int r = 0; r < 4; ++r)
        std::fprintf(stderr, "%s row%d=(%.4f,%.4f,%.4f,%.4f)\n", tag, r, m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]);
}

void traceBuild(const PlayerRecord* r, int32_t room, float levelScale, const Coord3d& eye, const Coord3d& look,
                const Coord3d& up) {
    if (!sw::HALVO_TRACE_CAMERA.on() || !s_camTrace.take()) return;
    const float* tileOrigin = getRoomPositionByIndex(room);
    Coord3d worldOrigin;
    getRoomPositionScaledByIndex(room, &worldOrigin);
    std::fprintf(stderr,
                 "[CAM-TRACE] f=%d room=%d viewMode=%d scale=%.6f inv=%.6f eye=(%.2f,%.2f,%.2f) "
                 "look=(%.4f,%.4f,%.4f) up=(%.4f,%.4f,%.4f) modelPos=(%.2f,%.2f,%.2f) roomPos=(%.2f,%.2f,%.2f) "
                 "roomOrigin=(%.2f,%.2f,%.2f) roomOriginWorld=(%.2f,%.2f,%.2f)\n",
                 g_frame_count_diag, room, r->viewMode, levelScale, levelScale != 0.0f ? 1.0f / levelScale : 0.0f,
                 eye.x, eye.y, eye.z, look.x, look.y, look.z, up.x, up.y, up.z, r->currentModelPos.x,
                 r->currentModelPos.y, r->currentModelPos.z, r->currentRoomPos.x, r->currentRoomPos.y,
                 r->currentRoomPos.z, tileOrigin[0], tileOrigin[1], tileOrigin[2], worldOrigin.x, worldOrigin.y,
                 worldOrigin.z);
    if (const PropRecord* prop = r->prop)
        std::fprintf(stderr,
                     "[CAM-TRACE] prop=(%.2f,%.2f,%.2f) eyeStandHeight=%.2f feetHeight=%.2f "
                     "viewTilePoint=(%.2f,%.2f,%.2f)\n",
                     prop->pos.x, prop->pos.y, prop->pos.z, r->eyeStandHeight, r->feetHeight, r->viewTilePoint.x,
                     r->viewTilePoint.y, r->viewTilePoint.z);
}

void traceScaledEye(const Coord3d& eye, const Coord3d& look, const Coord3d& up, const Coord3d& origin,
                    const Coord3d& scaledEye, float s) {
    const bool debug = sw::HALVO_DEBUG.present();
    if (debug && sw::HALVO_TRACE_CAMERA.on() && s_camMatrix.take())
        std::fprintf(stderr, "[CAM-MATRIX] scale=%.6f scaledEye=(%.3f,%.3f,%.3f)\n", s, scaledEye.x, scaledEye.y,
                     scaledEye.z);
    if (!debug || !s_f64Args.left()) return;
    if (s_f64Args.printed() >= 5 && g_frame_count_diag % 120 != 0) return;
    s_f64Args.take();
    std::fprintf(stderr,
                 "[F64_ARGS] eye=(%.3f,%.3f,%.3f) look=(%.4f,%.4f,%.4f) up=(%.4f,%.4f,%.4f) modelPos=(%.3f,%.3f,%.3f) "
                 "scaledEye=(%.3f,%.3f,%.3f) scale=%.6f\n",
                 eye.x, eye.y, eye.z, look.x, look.y, look.z, up.x, up.y, up.z, origin.x, origin.y, origin.z,
                 scaledEye.x, scaledEye.y, scaledEye.z, s);
}

// The record's pointers now name `worldToCamera` and the rest; the old two become the previous ones.
void publish(PlayerRecord* r, MtxFixed* viewFixed, int32_t* viewWords, Mtxf* worldToCamera, Mtxf* cameraToWorld,
             void* projView, LookAtRecord* lookAt) {
    r->frameViewMtxFixed = viewFixed;
    r->frameViewMtxWords = viewWords;
    r->frameWorldToCameraMtx = worldToCamera;
    r->frameCameraToWorldMtx = cameraToWorld;
    currentPlayerSetMatrix10C4(viewWords);
    currentPlayerSetMatrix10C8(viewFixed);
    currentPlayerSetMatrix10CC(worldToCamera);
    currentPlayerSetMatrix10D4(cameraToWorld);
    set_TAVOdata_field_10E0(projView);
    if (lookAt) currentPlayerSetMatrix10E4(lookAt);
    camCalcFrustumPlanes();
}

void keepLastGood(const PlayerRecord* r, const LookAtRecord* lookAt) {
    LastGood& g = s_lastGood[get_cur_playernum() & 3];
    g.viewFixed = *r->frameViewMtxFixed;
    std::memcpy(g.viewWords, r->frameViewMtxWords, sizeof g.viewWords);
    g.worldToCamera = *r->worldToCameraMtx;
    g.cameraToWorld = *r->cameraToWorldMtx;
    g.hasProjView = r->projViewMtx != nullptr;
    if (g.hasProjView) std::memcpy(g.projView, r->projViewMtx, sizeof g.projView);
    g.hasLookAt = lookAt != nullptr;
    if (lookAt) g.lookAt = *lookAt;
    g.owner = r;
    g.valid = true;
}

// A frame without a usable direction: the player's last good matrices stand in for this frame's. A
// record that has had no camera yet (a new stage's, which may sit where the last stage's did) has none.
void publishLastGood(PlayerRecord* r) {
    LastGood& g = s_lastGood[get_cur_playernum() & 3];
    if (!g.valid || g.owner != r || !r->worldToCameraMtx) return;
    publish(r, &g.viewFixed, g.viewWords, &g.worldToCamera, &g.cameraToWorld, g.hasProjView ? g.projView : nullptr,
            g.hasLookAt ? &g.lookAt : nullptr);
}

// Where a world point lands: camera space, then the screen.
void introProjectPoint(const char* what, const PlayerRecord* r, const Coord3d& p) {
    Coord3d cam = p;
    float screen[2] = {0.0f, 0.0f};
    if (const Mtxf* m = r->worldToCameraMtx) {
        cam = {p.x * m->m[0][0] + p.y * m->m[1][0] + p.z * m->m[2][0] + m->m[3][0],
               p.x * m->m[0][1] + p.y * m->m[1][1] + p.z * m->m[2][1] + m->m[3][1],
               p.x * m->m[0][2] + p.y * m->m[1][2] + p.z * m->m[2][2] + m->m[3][2]};
        transform3Dto2DWithZScaling(&cam, screen);
    }
    std::fprintf(stderr, "[INTRO-PROJ] %s=(%.2f,%.2f,%.2f) cam=(%.2f,%.2f,%.2f) screen=(%.2f,%.2f)\n", what, p.x, p.y,
                 p.z, cam.x, cam.y, cam.z, screen[0], screen[1]);
}

void traceIntroProjection(const PlayerRecord* r, const Coord3d& eye, const Coord3d& look, const Coord3d& up) {
    if (!sw::HALVO_TRACE_INTRO_PROJ.present() || r->viewMode != 1 || !s_introProj.take()) return;
    const int32_t room = tavoviewGetCurrentPlayersRoom() & 0xFF;
    Coord3d origin;
    getRoomPositionScaledByIndex(room, &origin);
    std::fprintf(stderr,
                 "[INTRO-PROJ] f=%d eye=(%.2f,%.2f,%.2f) look=(%.4f,%.4f,%.4f) up=(%.4f,%.4f,%.4f) room=%d "
                 "roomOrigin=(%.2f,%.2f,%.2f)\n",
                 g_frame_count_diag, eye.x, eye.y, eye.z, look.x, look.y, look.z, up.x, up.y, up.z, room, origin.x,
                 origin.y, origin.z);
    if (r->projViewMtx && tavoviewField10E0IsFloat()) {
        const Mtxf& m = *static_cast<const Mtxf*>(r->projViewMtx);
        float largest = 0.0f;
        for (const auto& row : m.m)
            for (float v : row) largest = std::fmax(largest, std::fabs(v));
        std::fprintf(stderr, "[INTRO-PROJ] projView max=%.3f\n", largest);
    }
    introProjectPoint("roomOrigin", r, origin);
}

} // namespace

void tavoviewBuildCameraMatrices(Coord3d* eyeIn, Coord3d* lookIn, Coord3d* upIn) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r || !eyeIn || !lookIn || !upIn) return;
    const Coord3d eye = *eyeIn, look = *lookIn, up = *upIn;

    // 1, 2: the room origin, or the eye itself for a camera that drives the view.
    const int32_t room = tavoviewGetCurrentPlayersRoom();
    const float levelScale = get_room_data_float1();
    getRoomPositionScaledByIndex(room, &r->currentModelPos);
    r->currentRoomPos = scaled(r->currentModelPos, levelScale);
    setPlayerRoomField(room);
    if (!sw::HALVO_LEGACY_ROOM_ORIGIN.present() && r->viewMode == 1) {
        r->currentModelPos = eye;
        r->currentRoomPos = scaled(eye, levelScale);
    }
    traceBuild(r, room, levelScale, eye, look, up);

    // 3, 4: arena storage.
    auto* viewFixed = static_cast<MtxFixed*>(arenaMatrix(0));
    auto* viewWords = static_cast<int32_t*>(arenaMatrix(1));
    arenaMatrix(2);
    arenaMatrix(3);
    auto* lookAt = static_cast<LookAtRecord*>(dynAllocateLookAt(2));

    // 5, 6: the view from the eye relative to the origin.
    const float s = g_CameraPositionScale;
    const Coord3d scaledEye = scaled(sub(eye, r->currentModelPos), s);
    traceScaledEye(eye, look, up, r->currentModelPos, scaledEye, s);
    if (lookAt) {
        MtxFixed unused;
        guLookAtReflect(&unused, lookAt, scaledEye.x, scaledEye.y, scaledEye.z, scaledEye.x + look.x,
                        scaledEye.y + look.y, scaledEye.z + look.z, up.x, up.y, up.z);
    }
    Mtxf view;
    matrix_4x4_look_dir(&view, &scaledEye, &look, &up);

    // 7: the absolute pair.
    matrix_4x4_look_dir(&s_field64_mtx, &eye, &look, &up);
    matrix_4x4_orient_dir(&s_field68_mtx, &eye, &look, &up);

    // 8 to 12: the view x projection product, with the visibility scale before or after it.
    const float k = bgGetLevelVisibilityScale();
    const bool scaleFirst = sw::HALVO_FIELD_10E0_SCALED.boolean(1);
    if (scaleFirst) matrix_scalar_multiply(k, &view);
    void* projView = nullptr;
    if (const Mtxf* proj = currentPlayerGetProjectionMatrixF()) {
        Mtxf product;
        if (sw::HALVO_INTRO_SWAP_PROJ_VIEW.present() && r->viewMode == 1) matrix_4x4_multiply(&view, proj, &product);
        else matrix_4x4_multiply(proj, &view, &product); // the view applied first
        if (sw::HALVO_CLAMP_FIELD_10E0.present())
            for (auto& row : product.m)
                for (float& v : row) v = v < -32000.0f ? -32000.0f : v > 32000.0f ? 32000.0f : v;
        if (sw::HALVO_TRACE_CAMERA.on() && s_camProduct.take()) printMatrixRows("[CAM-10E0]", product);
        if (tavoviewField10E0IsFloat()) {
            auto* m = static_cast<Mtxf*>(dynAllocate(sizeof(Mtxf)));
            if (!m) m = &s_field10E0_overflow;
            *m = product;
            projView = m;
        } else {
            MtxFixed* m = dynAllocateMatrix();
            guMtxF2L(&product, m);
            projView = m;
        }
    }
    if (!scaleFirst) matrix_scalar_multiply(k, &view);

    // 13 to 16.
    guMtxF2L(&view, viewFixed);
    matrix_4x4_s32_unpack(viewFixed, viewWords);
    publish(r, viewFixed, viewWords, &s_field64_mtx, &s_field68_mtx, projView, lookAt);
    r->currentModelPosView = r->currentModelPos;
    mtx4RotateVecInPlace(&s_field64_mtx, &r->currentModelPosView);
    keepLastGood(r, lookAt);
}

Gfx* tavoviewUpdateCamera(Gfx* gdl) {
    PlayerRecord* r = g_CurrentPlayer;
    // The debug background renderer has handed the player the fly camera's view for this frame.
    if (!r || sw::HALVO_PC_BG_RENDERER.present()) return gdl;
    Coord3d eye, look, up;
    if (r->viewMode == 1) {
        eye = r->camEye;
        look = sub(r->camLookAt, r->camEye);
        up = r->camUp;
    } else {
        if (r->isDead) viShake(0.0f);
        else explosionScreenShake(&r->viewTilePoint);
        eye = r->collisionPos;
        look = r->viewLook;
        up = r->viewUp;
        tavoviewApplyNativeRenderCameraClearance(&eye, &look, "gameplay_matrix");
    }

    const float lookLen2 = len2(look), upLen2 = len2(up);
    if (lookLen2 < kDegenerate || upLen2 < kDegenerate) {
        if (s_earlyReturnLines.take())
            std::fprintf(stderr,
                         "[CAM_EARLY_RET] f=%d unknown=%d looklen2=%.6f uplen2=%.6f look=(%.4f,%.4f,%.4f) "
                         "up=(%.4f,%.4f,%.4f)\n",
                         g_frame_count_diag, r->viewMode, lookLen2, upLen2, look.x, look.y, look.z, up.x, up.y, up.z);
        publishLastGood(r);
        return gdl;
    }
    tavoviewBuildCameraMatrices(&eye, &look, &up);
    traceIntroProjection(r, eye, look, up);

    Coord3d offset, d;
    gunGetCrosshairAimDirection(&offset, &d);
    r->aimPitch = belowPi(gmath::atan2f(d.y, std::sqrt(d.z * d.z + d.x * d.x)) + r->pitch * kTwoPi / 360.0f);
    r->aimYaw = belowPi(gmath::atan2f(-d.x, -d.z));
    return gdl;
}
