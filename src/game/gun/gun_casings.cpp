// gun_casings.cpp -- spent casings: ejection from the weapon, their fall with tumble to the shooter's
// floor, the one landing sound at a time, and their drawing in the HUD pass
#include <cstddef>

#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/snd/snd.h"

// A slot is free exactly when its model is null. Creation claims it by setting the model and
// landing clears it.
CasingRecord g_Casings[GUN_CASINGS];
// While this is non-null, no other landing sound is started.
SoundHandle g_CasingLandingSound = nullptr;

namespace {
constexpr float kGravityPerTick = 0.2777778f;
constexpr float kSwitchNodeScale = 0.10000001f, kCasingScale = 0.10000001f;
constexpr float kPistolX = 0.5333333f, kPistolY = 2.5f, kPistolJitter = 0.0625f;
constexpr float kRifleX = 1.4166666f, kRifleY = 1.6666666f, kRifleJitter = 0.125f;
constexpr float kSpinStep = 2.0f * 3.14159265f * 0.0625f, kSpinCentre = 0.3926991f;
constexpr uint32_t kHeadStartBase = 1410681;
constexpr float kHeadStartUnit = 775875.0f;
constexpr int16_t kLandingSound = 122;
constexpr int32_t kHandFiring = 2;
constexpr float kDrawLimit = 30000.0f;
// Casing models are a root and one list: this holds their run-time data many times over.
constexpr int kCasingRwWords = 64;

// Each slot draws through its own instance, so no casing's list refers to state another casing rewrites
// later in the frame.
struct CasingDrawState {
    ModelInstance instance;
    // The instance keeps its run-time data here, so the size must cover any header that passes the
    // check in gunDrawCasing.
    uint32_t rwData[kCasingRwWords];
};
CasingDrawState s_casingDraw[GUN_CASINGS];

float unitRandom() { return float(randomGetNext()) * (1.0f / 4294967296.0f); }

bool isPistol(int32_t item) { return item == 4 || item == 5 || item == 6 || item == 20 || item == 21; }

// The player's movement this frame, per tick; the weapon moves with the player.
Coord3d playerMotion(const PlayerRecord* p) {
    // With no time elapsed there is no rate to compute, and the division below would be by zero.
    if (g_ClockTimer <= 0 || g_GlobalTimerDelta == 0.0f || !p->prop) return {};
    const Coord3d& now = p->prop->pos;
    const float k = 1.0f / g_GlobalTimerDelta;
    return {(now.x - p->prevCollisionPos.x) * k, (now.y - p->prevCollisionPos.y) * k,
            (now.z - p->prevCollisionPos.z) * k};
}

void fillFromMatrix(CasingRecord* c, ModelFileHeader* model, const Mtxf& m) {
    c->model = model;
    // Row 3 of the matrix is the position. It is kept apart and zeroed in the orientation, so the
    // tumble turns the casing in place instead of swinging it about the world's origin.
    c->position = {m.m[3][0], m.m[3][1], m.m[3][2]};
    c->orientation = m;
    c->orientation.m[3][0] = c->orientation.m[3][1] = c->orientation.m[3][2] = 0.0f;
    c->orientation.m[3][3] = 1.0f;
}

CasingRecord* firstFree() {
    for (CasingRecord& c : g_Casings)
        if (!c.model) return &c;
    return nullptr;
}

bool handFiring(const PlayerRecord* p) {
    return p && (p->hands[0].state == kHandFiring || p->hands[1].state == kHandFiring);
}
} // namespace

void casingClearAll() {
    for (CasingRecord& c : g_Casings) c = CasingRecord{};
}

CasingRecord* casingCreate(ModelFileHeader* model, const Mtxf* matrix) {
    CasingRecord* c = firstFree();
    if (!c || !matrix) return nullptr;
    fillFromMatrix(c, model, *matrix);
    c->velocity = {};
    matrix_4x4_set_identity(&c->spin);
    return c;
}

void gunEjectCasings(int32_t hand, float floorY) {
    PlayerRecord* p = g_CurrentPlayer;
    if (!p || (hand != 0 && hand != 1)) return;
    HandRecord& h = p->hands[hand];
    ModelFileHeader* model = get_ptr_item_statistics(h.heldItem)->casing;
    // Items without a casing model eject nothing, and neither does any item with two or more
    // players.
    if (!model || getPlayerCount() >= 2) return;

    // The weapon's own pose is the fallback; when the model supplies an ejection point, only the
    // position row is replaced and the casing keeps the weapon's orientation.
    Mtxf eject = h.weaponWorldPose;
    ModelFileHeader* fp = &p->handItemHeader[hand];
    if (modelGetSwitchNodeSafe(fp, 0)) {
        if (const auto* at = static_cast<const float*>(modelGetSwitchDataSafe(fp, 0, 3 * sizeof(float)))) {
            // The point is in the model's units, so it is scaled down before the weapon's pose
            // takes it into the world.
            Coord3d pos = {at[0] * kSwitchNodeScale, at[1] * kSwitchNodeScale, at[2] * kSwitchNodeScale};
            mtx4TransformVecInPlace(&h.weaponWorldPose, &pos);
            eject.m[3][0] = pos.x, eject.m[3][1] = pos.y, eject.m[3][2] = pos.z;
        }
    }
    // When all slots are taken the new casing is dropped, before any random number is drawn.
    CasingRecord* c = firstFree();
    if (!c) return;
    fillFromMatrix(c, model, eject);
    c->floorY = floorY;

    Coord3d v{};
    // Pistols toss the casing mostly upwards, x -0.533 to -0.567 and y 2.5 to 2.656 per tick.
    // Other items throw it further sideways, x -1.417 to -1.594 and y 1.667 to 1.875.
    if (isPistol(h.heldItem)) {
        v.x = -(kPistolX + unitRandom() * kPistolX * kPistolJitter);
        v.y = kPistolY + unitRandom() * kPistolY * kPistolJitter;
    } else {
        v.x = -(kRifleX + unitRandom() * kRifleX * kRifleJitter);
        v.y = kRifleY + unitRandom() * kRifleY * kRifleJitter;
    }
    // A velocity is turned into world axes but must not pick up the weapon's position, hence the
    // rotate-only call.
    mtx4RotateVecInPlace(&h.weaponWorldPose, &v);

    Coord3d angles;
    // Step and centre are both a sixteenth of a turn, so each angle falls between -22.5 and 22.5
    // degrees per tick.
    angles.x = 2.0f * unitRandom() * kSpinStep - kSpinCentre;
    angles.y = 2.0f * unitRandom() * kSpinStep - kSpinCentre;
    angles.z = 2.0f * unitRandom() * kSpinStep - kSpinCentre;
    matrix_4x4_set_rotation_around_xyz(&angles, &c->spin);

    // A head start of up to about 2.27 ticks, so successive shots' casings do not coincide.
    const uint32_t r1 = randomGetNext(), r2 = randomGetNext();
    // The divisor varies from 1410681 to 1761974 and is never zero; the largest product, 255 *
    // 1410681, still fits 32 bits.
    const uint32_t m = (((r1 >> 24) * kHeadStartBase) >> 10) + kHeadStartBase;
    const float t = float(r2 % m) / kHeadStartUnit;
    const float vy = v.y - kGravityPerTick * t;
    c->position.x += v.x * t;
    // The mean of the old and new vertical speed times t is exact under constant gravity. With v.y
    // = 2.5 and t = 2, vy is about 1.944 and the rise about 4.444.
    c->position.y += (v.y + vy) * t * 0.5f;
    c->position.z += v.z * t;
    v.y = vy;

    // The player's motion is added after the head start, so it affects the flight from here on but
    // not the starting offset.
    const Coord3d motion = playerMotion(p);
    c->velocity = {v.x + motion.x, v.y + motion.y, v.z + motion.z};
}

void update_bullet_casing(CasingRecord* c) {
    const float d = g_GlobalTimerDelta;
    const float vy = c->velocity.y - kGravityPerTick * d;
    const float y = c->position.y + 0.5f * d * (c->velocity.y + vy);
    // The height is tested before it is stored, so a casing is never left below its floor.
    if (y < c->floorY) {
        // A landing stays silent while another landing sound holds the handle or either hand is
        // firing.
        if (!g_CasingLandingSound && !handFiring(g_CurrentPlayer))
            sndPlaySfx(g_musicSfxBufferPtr, kLandingSound, &g_CasingLandingSound);
        // Clearing the model frees the slot at once, so a landed casing vanishes and does not lie
        // on the floor.
        c->model = nullptr;
        return;
    }
    c->position.y = y;
    c->velocity.y = vy;
    c->position.x += c->velocity.x * d;
    c->position.z += c->velocity.z * d;
    // The spin matrix is one tick's turn, so it is applied once per whole tick, while the movement
    // above uses the fractional time.
    for (int32_t i = 0; i < g_ClockTimer; ++i) matrix_4x4_multiply_in_place(&c->spin, &c->orientation);
}

void update_bullet_casings() {
    for (CasingRecord& c : g_Casings)
        if (c.model) update_bullet_casing(&c);
}

// The casing must be an element of g_Casings, because its index selects the draw state. The result
// is the number of matrices used, or 0 when nothing is drawn.
int32_t gunDrawCasing(CasingRecord* c, Gfx** gdl) {
    const ptrdiff_t slot = c - g_Casings;
    if (slot < 0 || slot >= GUN_CASINGS || !c->model) return 0;
    ModelInstance& instance = s_casingDraw[slot].instance;
    uint32_t* rwData = s_casingDraw[slot].rwData;
    ModelFileHeader* header = c->model;
    const Mtxf* worldToCamera = camGetWorldToScreenMtxf();
    if (!worldToCamera) return 0;
    Mtxf* matrices = modelAllocRenderPosForObject(header);
    if (!matrices) return 0;
    modelCalculateRwDataLen(header);
    // The length is worked out just above, and a model needing more than the fixed buffer is
    // skipped before modelInit is handed that buffer.
    if (header->rwDataLen < 0 || header->rwDataLen > kCasingRwWords) return 0;
    modelInit(&instance, header, rwData);

    Mtxf place = c->orientation;
    matrix_scalar_multiply(kCasingScale, &place);
    // Position and the corner element are written after the scaling, so only the casing's size
    // shrinks, not its place in the world.
    place.m[3][0] = c->position.x, place.m[3][1] = c->position.y, place.m[3][2] = c->position.z;
    place.m[3][3] = 1.0f;
    Mtxf base;
    matrix_4x4_multiply(worldToCamera, &place, &base);
    // Written as a negated range test so that a NaN, which fails both comparisons, is rejected as
    // well.
    for (int k = 0; k < 3; ++k)
        if (!(base.m[3][k] >= -kDrawLimit && base.m[3][k] <= kDrawLimit)) return 0;

    ModelRenderContext context{};
    context.baseMtx = &base;
    context.mtxList = matrices;
    instcalcmatrices(&context, &instance);
    // The list pointer travels in the context: subdraw moves it on, and it has to be copied back
    // for the next casing to append after this one.
    context.gdl = *gdl;
    context.zbufEnabled = 1;
    context.passFlags = 3;
    context.renderModeKind = 4;
    subdraw(&context, &instance);
    *gdl = context.gdl;
    return modelGetRenderPosCount(&instance);
}

Gfx* render_bullet_casings(Gfx* gdl) {
    for (CasingRecord& c : g_Casings)
        if (c.model) gunDrawCasing(&c, &gdl);
    return gdl;
}
