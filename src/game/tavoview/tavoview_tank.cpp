// tavoview_tank.cpp -- the tank the player drives: its globals, footprint and its test against the world
// (hull lines and the barrel), the turret pivot, the barrel direction, the automation's turret aim,
// getting in and out (the tank's gun and shells change hands), and the switch that takes a player's
// bodies out of collision.
#include <cmath>
#include <cstdio>

#include "game/chr/chr.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "platform/boot/crash.h"
#include "platform/env/switches.h"

// Holds the driven tank's state in globals and does the geometry on it: where the hull's corners
// and barrel lie, whether they fit in the world, and where the gun points. Hull yaw and turret yaw
// are kept apart, the turret's relative to the hull, and their sum is the gun's world yaw. Getting
// in copies the tank record's angles and shells into the globals and the player's ammo, and
// getting out puts the shells back. The pivot offset depends on the turret angle and has to be
// refreshed when that changes, since the footprint is measured from it.
int32_t in_tank_flag = 0;
// Null when there is no tank; the helpers below then report no record, no model and a scale of 1.
PropRecord* g_PlayerTankProp = nullptr;
float g_TankOrientationAngle = 0.0f;
// Radians relative to the hull, not to the world.
float g_TankTurretOrientationAngleRad = 0.0f;
float g_TankTurretAngle = 0.0f;
float g_TankTurretOrientationAngleDeg = 0.0f;
float g_TankTurretVerticalAngle = 0.0f;
// The elevation divided by its step, in the same way: 0.3 radians is stored as about 5.
float g_TankTurretVerticalAngleRelated = 0.0f;
float g_TankTurretTurn = 0.0f, tank_turret_turn_speed = 0.0f, g_TankTurnSpeed = 0.0f;
// Root position plus the turned turret position, in model units; the footprint subtracts it before
// scaling.
Coord3d g_TankModelPositionOffset = {};
int32_t g_EnterTankAudioState = 0;
Coord3d g_EnterTankCoord = {};
float g_TankEnterTavoHorizAngleDeg = 0.0f, g_TankEnterTavoVertAngleDeg = 0.0f;
float g_TankEnteringSitHeight = 0.0f, g_TankEnteringSitHeightRemain = 0.0f;
SoundState* g_TankSfxState[2] = {};
int32_t g_TankEngineSfxVolume = 0;
int32_t g_TankDamagePenaltyTicks = 0;

namespace {

// Walls, closed doors and every kind of standing prop.
constexpr int32_t kTankLineTypes = 531;
// In radians, about 5 degrees down to 25 degrees up.
constexpr float kElevationMin = -0.08726647f, kElevationMax = 0.43633232f;
constexpr float kTurretStep = 0.07999998f, kElevationStep = 0.060000002f;
// About 10 degrees, the difference between the barrel's elevation and the player's aim pitch.
constexpr float kGunOffset = 0.17453294f;
constexpr int32_t kTankItem = ITEM_TANK;
constexpr uint8_t kTankObjectType = 45;
// The driving code's smoothing steps as the entry gives them their steady state.
constexpr float kEntryElevationStep = 0.06f;
constexpr int32_t kRootNode = 1, kTurretNode = 2, kBarrelBase = 3, kBarrelEnd = 4;

// Corrects by one turn at most, which is enough for the sum of two angles that each lie within a
// turn.
float wrapOnce(float a) {
    if (a >= gmath::kTwoPi) return a - gmath::kTwoPi;
    if (a < 0.0f) return a + gmath::kTwoPi;
    return a;
}
// Brings a finite value into 0 to range. fmod keeps the sign of its input, so -90 in a range of
// 360 stays -90 and needs the added turn to become 270.
float wrapInto(float v, float range) {
    v = std::fmod(v, range);
    return v < 0.0f ? v + range : v;
}

// Rotation about y by a, in the model's sense: x' = x cos a + z sin a, z' = z cos a - x sin a.
Coord3d turnAboutY(const Coord3d& v, float a) {
    const float c = std::cos(a), s = std::sin(a);
    return {v.x * c + v.z * s, v.y, v.z * c - v.x * s};
}

// Checks only that a record exists, not its type; use tankRecord before touching tank-only fields.
ObjectRecord* tankObject() {
    PropRecord* prop = g_PlayerTankProp;
    return prop && prop->record ? static_cast<ObjectRecord*>(prop->record) : nullptr;
}
// The tank's own record, when the player's tank prop is an object of the tank type.
TankObject* tankRecord() {
    PropRecord* prop = g_PlayerTankProp;
    ObjectRecord* obj = prop && prop->type == kPropObject ? tankObject() : nullptr;
    // The cast is valid only for this object type, so anything else gives null and entering does
    // nothing.
    return obj && obj->type == kTankObjectType ? reinterpret_cast<TankObject*>(obj) : nullptr;
}
ModelFileHeader* tankModel() {
    const ObjectRecord* obj = tankObject();
    return obj && obj->model ? obj->model->header : nullptr;
}
float tankScale() {
    const ObjectRecord* obj = tankObject();
    return obj && obj->model ? obj->model->scale : 1.0f;
}

// The position a switch node of the tank's model holds; false when the model lacks it.
bool nodePosition(int32_t n, Coord3d* out) {
    ModelFileHeader* header = tankModel();
    const ModelNode* node = header ? modelGetSwitchNodeSafe(header, n) : nullptr;
    if (!node || !node->data) return false;
    // Two node kinds carry a position, each with its own record layout, so the type decides the
    // cast. For other kinds the output is left untouched.
    if (modelNodeType(node) == MODELNODE_GROUP) {
        const auto* g = static_cast<const ModelNodeGroupRecord*>(node->data);
        *out = {g->x, g->y, g->z};
        return true;
    }
    if (modelNodeType(node) == MODELNODE_GROUPSIMPLE) {
        const auto* g = static_cast<const ModelNodeGroupSimpleRecord*>(node->data);
        *out = {g->x, g->y, g->z};
        return true;
    }
    return false;
}

// The barrel's reach from the turret in world units, at the hull's yaw; false without the barrel nodes.
bool barrelVector(float hullYaw, Coord3d* out) {
    Coord3d base, tip, turret;
    if (!nodePosition(kTurretNode, &turret) || !nodePosition(kBarrelBase, &base) || !nodePosition(kBarrelEnd, &tip))
        return false;
    const float angle = wrapOnce(hullYaw + g_TankTurretOrientationAngleRad);
    // turnAboutY turns the opposite way to the yaw, hence the full turn minus the angle: a reach
    // of 100 along +z at a quarter-turn yaw becomes 100 along -x. Height is dropped because the
    // line test works on x and z.
    const Coord3d v = turnAboutY({tip.x + base.x - turret.x, 0.0f, tip.z + base.z - turret.z}, gmath::kTwoPi - angle);
    const float k = tankScale();
    *out = {v.x * k, 0.0f, v.z * k};
    return true;
}

// Returns 1 when the line is free. The edge outputs are written only when it is blocked and both
// were given, with height 0. The tile goes by address so callers can carry it from one line to the
// next.
int32_t lineClear(StanTile** tile, float x1, float z1, float x2, float z2, int32_t types, Coord3d* edgeA,
                  Coord3d* edgeB) {
    if (g_tavoviewLineTest(tile, x1, z1, x2, z2, types, 0.0f, 1.0f, 0.0f, 1.0f)) return 1;
    if (edgeA && edgeB) {
        *edgeA = {x1, 0.0f, z1};
        *edgeB = {x2, 0.0f, z2};
    }
    return 0;
}

} // namespace

int32_t isTavoInTank() { return in_tank_flag != 0 ? 1 : 0; }
// Stricter than isTavoInTank, which accepts any non-zero flag: a value other than 1 counts as in
// the tank but gives no prop.
PropRecord* get_ptr_for_players_tank() { return in_tank_flag == 1 ? g_PlayerTankProp : nullptr; }
float tavoviewGetTankTurretVerticalAngle() { return g_TankTurretVerticalAngle; }

// Recomputes the pivot offset from the present turret angle; a model without the root or turret
// node gets a zero offset.
void tavoviewTankModelRotationRelated() {
    if (!g_PlayerTankProp) return;
    Coord3d root, turret;
    if (!nodePosition(kRootNode, &root) || !nodePosition(kTurretNode, &turret)) {
        g_TankModelPositionOffset = {};
        return;
    }
    // Only the turret's own angle is used here, as the hull's yaw is applied later to the whole
    // footprint.
    const Coord3d t = turnAboutY(turret, gmath::kTwoPi - g_TankTurretOrientationAngleRad);
    g_TankModelPositionOffset = {root.x + t.x, root.y + t.y, root.z + t.z};
}

// Gives the hull's four corners on the ground plane, with pos standing for the pivot rather than
// the model's origin. Corners go round the rectangle, so neighbours in the array share an edge.
// Without a bounding box they coincide at pos.
void tavoviewGetTankCollisionBounds(PlanePoint out[4], const Coord3d* pos, float hullYaw) {
    float x0 = 0.0f, x1 = 0.0f, z0 = 0.0f, z1 = 0.0f;
    if (ObjectRecord* obj = tankObject())
        if (const ModelNodeBboxRecord* box = chrobjGetBboxFromObjectRecord(obj)) {
            x0 = box->xmin - g_TankModelPositionOffset.x;
            x1 = box->xmax - g_TankModelPositionOffset.x;
            z0 = box->zmin - g_TankModelPositionOffset.z;
            z1 = box->zmax - g_TankModelPositionOffset.z;
        }
    // The scale is folded into sine and cosine, so each corner is turned and scaled at once. At
    // yaw 0 and scale 1, a corner (-50, -80) around (100, 200) lands at (50, 120).
    const float k = tankScale(), c = std::cos(hullYaw) * k, s = std::sin(hullYaw) * k;
    const float corners[4][2] = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
    for (int i = 0; i < 4; ++i) {
        const float x = corners[i][0], z = corners[i][1];
        out[i] = {pos->x + x * c - z * s, pos->z + z * c + x * s};
    }
}

int32_t tavoviewTestLineUnobstructed(StanTile** tile, float x1, float z1, float x2, float z2, int32_t types,
                                     Coord3d* edgeA, Coord3d* edgeB) {
    return lineClear(tile, x1, z1, x2, z2, types, edgeA, edgeB);
}

// Tests whether the tank fits at pos: one line from the centre to a corner, the four hull edges,
// then the barrel. It stops at the first blocked line, so edgeA and edgeB describe that one. The
// tile must be the one under pos.
int32_t tavoviewTankCollisionStatus(Coord3d* pos, StanTile* tile, float hullYaw, Coord3d* edgeA, Coord3d* edgeB) {
    PropRecord* tank = g_PlayerTankProp;
    // The tank's own prop would otherwise stand in the way of its own lines. There is one exit, so
    // collision is switched back on whether or not the tank fits.
    if (tank) propSetCollisionEnabled(tank, 0);
    PlanePoint c[4];
    tavoviewGetTankCollisionBounds(c, pos, hullYaw);
    StanTile* at = tile;
    // Takes the tile from the centre to the first corner, where the walk round the edges begins.
    int32_t fits = lineClear(&at, pos->x, pos->z, c[0].x, c[0].z, kTankLineTypes, edgeA, edgeB);
    for (int i = 0; fits && i < 4; ++i) {
        const PlanePoint& a = c[i];
        // The remainder joins the last corner to the first, closing the outline.
        const PlanePoint& b = c[(i + 1) % 4];
        fits = lineClear(&at, a.x, a.z, b.x, b.z, kTankLineTypes, edgeA, edgeB);
    }
    Coord3d barrel;
    if (fits && barrelVector(hullYaw, &barrel)) {
        // The barrel starts from the centre again, so the tile left by the edge walk cannot be
        // used.
        at = tile;
        fits = lineClear(&at, pos->x, pos->z, pos->x + barrel.x, pos->z + barrel.z, kTankLineTypes, edgeA, edgeB);
    }
    if (tank) propSetCollisionEnabled(tank, 1);
    return fits;
}

int32_t tavoviewCallTankCollisionStatus(Coord3d* pos, StanTile* tile, float hullYaw) {
    return tavoviewTankCollisionStatus(pos, tile, hullYaw, nullptr, nullptr);
}

// Checks a move without making it: first the straight path to dest, which carries the tile there,
// then the fit at that place. outTile is written only on success, and the caller does the actual
// move.
int32_t tavoviewTankTryMoveToStan(Coord3d* dest, float hullYaw, StanTile** outTile) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r || !dest) return 0;
    StanTile* tile = r->stanTile;
    if (!g_tavoviewLineTest(&tile, r->collisionPos.x, r->collisionPos.z, dest->x, dest->z, 0, 0.0f, 1.0f, 0.0f, 1.0f))
        return 0;
    if (!tavoviewTankCollisionStatus(dest, tile, hullYaw, nullptr, nullptr)) return 0;
    if (outTile) *outTile = tile;
    return 1;
}

// Gives a unit direction along the barrel, not a place: yaw 0 and level gives (0, 0, 1), and
// raising the barrel trades horizontal length for height.
void tavoviewTankTurretPosition(Coord3d* out) {
    const float a = wrapOnce(g_TankOrientationAngle + g_TankTurretOrientationAngleRad);
    const float e = g_TankTurretVerticalAngle;
    *out = {-std::sin(a) * std::cos(e), std::sin(e), std::cos(a) * std::cos(e)};
}

// Points turret and view straight at a world point, skipping the gradual turning. It works only
// while the tank flag is exactly 1.
void portTankAimAtCoord(float x, float y, float z) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r || in_tank_flag != 1) return;
    const PropRecord* from = r->prop ? r->prop : g_PlayerTankProp;
    if (!from) return;
    const Coord3d o = from->pos;
    const float dx = x - o.x, dy = y - o.y, dz = z - o.z;
    const float h = std::sqrt(dx * dx + dz * dz);
    // A target within a unit of the origin has no usable direction, so the aim stays as it is.
    if (h < 1.0f && std::fabs(dy) < 1.0f) return;

    // The negated dx matches the facing (-sin, cos). A target along +x needs a yaw of three
    // quarters of a turn; with the hull at half a turn, the turret gets the remaining quarter.
    const float yaw = wrapInto(gmath::atan2f(-dx, dz), gmath::kTwoPi);
    const float turret = wrapInto(yaw - g_TankOrientationAngle, gmath::kTwoPi);
    float pitch = gmath::atan2f(dy, h);
    // Folds a downward angle given as nearly a full turn back below zero before clamping; 6.2
    // would otherwise clamp to the upper limit instead of staying near -0.08.
    if (pitch > gmath::kPi) pitch -= gmath::kTwoPi;
    pitch = std::fmin(std::fmax(pitch, kElevationMin), kElevationMax);

    if (sw::HALVO_TANK_AIM_TRACE.boolean(0))
        std::fprintf(stderr,
                     "[TANK_AIM_TRACE] frame=%d origin=(%.2f,%.2f,%.2f) target=(%.2f,%.2f,%.2f) "
                     "delta=(%.2f,%.2f,%.2f) horiz=%.2f yaw=%.4f tank=%.4f turret=%.4f pitch=%.4f\n",
                     g_frame_count_diag, o.x, o.y, o.z, x, y, z, dx, dy, dz, h, yaw, g_TankOrientationAngle, turret,
                     pitch);

    // The smoothed forms are set to match the angles, and the turning speeds below are zeroed, so
    // the next smoothing step does not pull the aim away.
    g_TankTurretOrientationAngleDeg = turret / kTurretStep;
    g_TankTurretVerticalAngleRelated = pitch / kElevationStep;
    g_TankTurretAngle = g_TankTurretOrientationAngleRad = turret;
    r->aimPitch = pitch - kGunOffset;
    g_TankTurretTurn = tank_turret_turn_speed = g_TankTurnSpeed = 0.0f;
    r->yawSpeed = r->pitchSpeed = 0.0f;
    g_TankTurretVerticalAngle = pitch;
    // The player's yaw is the world direction in degrees, so the hull's angle is added back to the
    // turret's.
    r->yaw = wrapInto((turret + g_TankOrientationAngle) * 360.0f / gmath::kTwoPi, 360.0f);
    r->pitch = pitch * 360.0f / gmath::kTwoPi;
    tavoviewApplyVertaTheta();
}

// Takes over a tank: its gun joins the inventory, its shells become the player's and its stored
// angles become the live ones. Without a tank-type record nothing changes.
void tavoviewTankEnter() {
    TankObject* tank = tankRecord();
    if (!tank) return;
    tavoinvAddInvItem(kTankItem);
    add_ammo_to_weapon(kTankItem, tank->storedAmmo);
    // Emptied once handed over, so the same shells do not exist in both places.
    tank->storedAmmo = 0;
    g_TankTurretVerticalAngle = tank->turret_x;
    g_TankTurretAngle = g_TankTurretOrientationAngleRad = tank->turret_y;
    // The hull's yaw is read from the model; without one the last value stays.
    if (tank->base.model) g_TankOrientationAngle = getsubroty(tank->base.model);
    g_TankTurretVerticalAngleRelated = g_TankTurretVerticalAngle / kEntryElevationStep;
    g_TankTurretOrientationAngleDeg = g_TankTurretAngle / kTurretStep;
    g_TankTurretTurn = tank_turret_turn_speed = g_TankTurnSpeed = 0.0f;
    g_TankEnteringSitHeight = 0.0f;
    g_TankEnteringSitHeightRemain = 1.0f;
    g_TankDamagePenaltyTicks = 0;
    // Comes last because it uses the turret angle set above.
    tavoviewTankModelRotationRelated();
}

void tavoviewTankLeave() {
    TankObject* tank = tankRecord();
    // The shells go back into the tank, the loaded ones too: the magazine is emptied so that changing
    // weapons cannot return them to the reserve.
    int32_t shells = get_ammo_count_for_weapon(kTankItem);
    // The loaded count is added only when the tank's gun is in the first hand: 5 in reserve and 1
    // loaded put 6 back in the tank.
    if (getCurrentPlayerWeaponId(0) == kTankItem)
        if (int32_t* loaded = currentPlayerHandLoadedAmmo(0)) {
            shells += *loaded;
            *loaded = 0;
        }
    if (tank) tank->storedAmmo = shells;
    add_ammo_to_weapon(kTankItem, 0);
    autoadvance_on_deplete_all_ammo();
    tavoinvRemoveItemByID(kTankItem);
    if (tank) tank->firing = 0;
}

// Switches collision for the character on the prop, the player's tank and the owning player's flag
// together. A null prop leaves the tank unchanged too, and a non-null record must be a
// character's, as it is cast without a check.
void tavoviewUpdateGuardTankFlagsRelated(PropRecord* prop, int32_t on) {
    if (!prop) return;
    if (prop->record) chrSetMoving(static_cast<ChrRecord*>(prop->record), on);
    if (g_PlayerTankProp) objSetCollisionEnabled(g_PlayerTankProp, on);
    const int32_t owner = getPlayerPointerIndex(prop);
    // The index is tested first because a prop that belongs to no player has no slot in the array.
    if (owner >= 0 && g_playerPointers[owner]) g_playerPointers[owner]->collisionEnabled = on;
}
