// gun_throw.cpp -- what a hand throws, places or launches: grenades, knives, mines and other placed
// items, launcher rounds, rockets and the tank's shell, handed to the props' flight with their values
#include <cmath>

#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/gu/gu.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/snd/snd.h"
#include "game/tavoview/tavoview.h"

namespace {
// Turns a hand's throw or shot into a flying object. The entry points check the hand, build a
// start position, orientation, velocity and spin, then create an object or reuse an existing one.
// Owner and timer are set where they apply before the launch, while bounce, drag, pickup delay and
// flags are written afterwards, because they live in the flight record that the launch provides.
// Without an object or a flight record the remaining steps are skipped. A separate helper pulls a
// shot's end point back along its path.
constexpr float kThrowSpeed = 16.666666f, kPlacedKeySpeed = 6.6666665f, kKnifeSpeed = 25.0f,
                kRoundSpeed = 33.333332f, kRocketSpeed = 1.111111f, kShellSpeed = 66.666664f;
constexpr float kThrowLift = 5.0f;
constexpr float kHeavyBounce = 0.3f, kHeavyDrag = 0.1333333f, kLightBounce = 0.1f;
constexpr int32_t kPickupDelay = 60;
constexpr int16_t kThrowSound = 4, kRocketSound = 1;
constexpr int32_t kGrenadeModel = 196, kKnifeModel = 186, kRoundModel = 203, kRocketModel = 202;
constexpr int32_t kKnifeItem = 3, kRoundItem = 87, kRocketItem = 86, kTitleKeyItem = 61, kTitleKeyModel = 248;
constexpr int32_t kRocketLauncher = 25, kTank = 32;
constexpr int16_t kGrenadeTimer = 240, kRoundTimer = 1200, kSoloMineTimer = 300, kMultiMineTimer = 180,
                  kPlacedTimer = 1, kRocketTimer = -1;
// Bits 17 and 18 of the runtime flags, room for a player number from 0 to 3.
constexpr uint32_t kOwnerBits = 3u << 17;
constexpr uint8_t kWeaponObjectType = 8;
constexpr uint8_t kPropOnScreen = 0x02;
constexpr int32_t kTankBarrelMatrix = 4;
constexpr float kPi = 3.14159265f;

// What gunLaunchFromPlayer is given for a launch. Position and velocity are in world space, the
// velocity per tick, and orientation carries no translation.
struct Launch {
    Coord3d pos;
    Mtxf orientation;
    Coord3d velocity;
    Mtxf spin;
};

Coord3d scaled(const Coord3d& v, float k) { return {v.x * k, v.y * k, v.z * k}; }

// The rotation part of a pose, its translation cleared.
Mtxf rotationOf(const Mtxf& pose) {
    Mtxf m = pose;
    m.m[3][0] = m.m[3][1] = m.m[3][2] = 0.0f;
    return m;
}

// A view-space direction carried into world space (left as it is before the camera exists).
void toWorld(Coord3d* dir) {
    if (const Mtxf* camera = currentPlayerGetMatrix10D4()) mtx4RotateVecInPlace(camera, dir);
}

// The hand's shot direction carried into world space.
Coord3d worldShotDirection(int32_t hand) {
    Coord3d origin{}, dir{};
    // The origin is dropped: callers start the object at the weapon, muzzle or barrel and take
    // just the direction from here.
    bullet_path_from_screen_center(&origin, &dir, hand);
    toWorld(&dir);
    return dir;
}

// The player's movement this frame, per tick (nothing on a frame without ticks).
void addPlayerMotion(Coord3d* v) {
    const PlayerRecord* p = g_CurrentPlayer;
    // The tick checks also guard the divisions below. A player who moved 6 units in a frame of 2
    // ticks adds 3 per tick.
    if (!p || !p->prop || g_ClockTimer <= 0 || g_GlobalTimerDelta == 0.0f) return;
    v->x += (p->prop->pos.x - p->prevCollisionPos.x) / g_GlobalTimerDelta;
    v->y += (p->prop->pos.y - p->prevCollisionPos.y) / g_GlobalTimerDelta;
    v->z += (p->prop->pos.z - p->prevCollisionPos.z) / g_GlobalTimerDelta;
}

// Start, orientation and velocity from the hand's weapon pose and shot direction.
Launch fromHand(int32_t hand, float speed, float lift) {
    // Indexes the hand without a check, so callers must have passed usable first.
    const HandRecord& h = g_CurrentPlayer->hands[hand];
    Launch l{};
    l.pos = {h.weaponWorldPose.m[3][0], h.weaponWorldPose.m[3][1], h.weaponWorldPose.m[3][2]};
    l.orientation = rotationOf(h.weaponWorldPose);
    l.velocity = scaled(worldShotDirection(hand), speed);
    // The lift goes straight up in the world whatever the aim, and like the player's motion it is
    // added after scaling so that the throw speed does not multiply it.
    l.velocity.y += lift;
    addPlayerMotion(&l.velocity);
    matrix_4x4_set_identity(&l.spin);
    return l;
}

void randomSpin(Mtxf* spin) {
    // The random velocity is thrown away so that the aimed one stands; the spin alone is kept.
    Coord3d ignored{};
    motionRandomLaunch(&ignored, spin);
}

void setOwner(ObjectRecord* obj) {
    // The old owner's bits are cleared first, since OR alone would blend two player numbers.
    obj->runtimeflags = (obj->runtimeflags & ~kOwnerBits) | portPackRuntimeOwnerBits(player_num);
}

void setTimer(ObjectRecord* obj, int16_t ticks) {
    // An object taken from the inventory or the hand may be of another type, and the cast would
    // then write the timer over unrelated memory.
    if (obj->type == kWeaponObjectType) reinterpret_cast<WeaponObject*>(obj)->timer = ticks;
}

// The flight the launch gave the object, or null when it was not launched.
ProjectileRecord* launched(ObjectRecord* obj) {
    // The projectile pointer counts as a flight record only while the flying flag is set.
    if (!(obj->runtimeflags & OBJ_RUNTIME_FLYING) || !obj->projectile) return nullptr;
    auto* p = static_cast<ProjectileRecord*>(obj->projectile);
    return (p->flags & PROJECTILE_THROWN) ? p : nullptr;
}

ProjectileRecord* launch(ObjectRecord* obj, Launch& l) {
    gunLaunchFromPlayer(obj, &l.pos, &l.orientation, &l.velocity, &l.spin);
    return launched(obj);
}

void soundAtObject(ObjectRecord* obj) {
    SoundHandle handle = sndPlaySfx(g_musicSfxBufferPtr, kThrowSound, nullptr);
    chrobjSndCreatePostEventDefault(handle, obj->prop ? &obj->prop->pos : nullptr);
}

// Items not listed, 29 among them, use model 199.
int32_t placedModel(int32_t item) {
    switch (item) {
    case 27: return 201;
    case 28: return 200;
    case 33: return 226;
    case 34: return 273;
    case 47: return 245;
    case 48: return 246;
    case 61: return 248;
    default: return 199;
    }
}

int16_t placedTimer(int32_t item) {
    switch (item) {
    // These four items get 180 ticks with two or more players and 300 otherwise.
    case 27: case 28: case 29: case 33: return getPlayerCount() >= 2 ? kMultiMineTimer : kSoloMineTimer;
    case 34: case 47: case 48: case 61: return kPlacedTimer;
    default: return kGrenadeTimer;
    }
}

// Besides needing a player, this keeps the index inside the two hands; entry points call it before
// touching a hand.
bool usable(int32_t hand) { return g_CurrentPlayer && (hand == 0 || hand == 1); }
} // namespace

void generate_player_thrown_grenade(int32_t hand) {
    if (!usable(hand)) return;
    Launch l = fromHand(hand, kThrowSpeed, kThrowLift);
    randomSpin(&l.spin);
    WeaponObject* w = create_new_item_instance_of_model(kGrenadeModel, g_CurrentPlayer->hands[hand].heldItem);
    if (!w) return;
    setOwner(&w->base);
    w->timer = kGrenadeTimer;
    ProjectileRecord* p = launch(&w->base, l);
    if (!p) return;
    p->flags |= PROJECTILE_THROWN_BY_PLAYER;
    p->elasticity = kHeavyBounce;
    p->friction = kHeavyDrag;
    p->pickupDelay = kPickupDelay;
    soundAtObject(&w->base);
}

void generate_player_thrown_knife(int32_t hand) {
    if (!usable(hand)) return;
    Launch l = fromHand(hand, kKnifeSpeed, kThrowLift);
    Mtxf rz, rx, turned;
    matrix_4x4_set_rotation_around_z(3.0f * kPi / 2.0f, &rz);
    matrix_4x4_set_rotation_around_x(kPi, &rx);
    matrix_4x4_multiply(&rx, &rz, &turned); // z first, then x
    // A copy, because the product is written into l.orientation, which is also an input. The extra
    // turn is applied first, in the knife's own space, and the weapon's pose after it.
    const Mtxf weapon = l.orientation;
    matrix_4x4_multiply(&weapon, &turned, &l.orientation);
    const float r = float(randomGetNext()) * (1.0f / 4294967296.0f);
    // With r between 0 and 1 the angle lies between about 27.5 and 29.8 degrees. The axis is row 1
    // of the finished orientation, so this must follow the multiplication above.
    guRotateF(&l.spin, 360.0f / (12.1f + r), l.orientation.m[1][0], l.orientation.m[1][1], l.orientation.m[1][2]);
    WeaponObject* w = create_new_item_instance_of_model(kKnifeModel, kKnifeItem);
    if (!w) return;
    setOwner(&w->base);
    ProjectileRecord* p = launch(&w->base, l);
    if (!p) return;
    p->flags |= PROJECTILE_THROWN_BY_PLAYER;
    p->elasticity = kLightBounce;
    p->pickupDelay = kPickupDelay;
    w->base.runtimeflags |= OBJ_RUNTIME_KNIFE_SOUND;
    projectileUpdateFlightSound(&w->base);
}

void generate_player_thrown_object(int32_t hand) {
    if (!usable(hand)) return;
    // Read once, before the inventory changes, and used for the speed, model and timer alike.
    const int32_t item = g_CurrentPlayer->hands[hand].heldItem;
    Launch l = fromHand(hand, item == kTitleKeyItem ? kPlacedKeySpeed : kThrowSpeed, kThrowLift);
    randomSpin(&l.spin);
    ObjectRecord* obj = nullptr;
    if (item == kTitleKeyItem) {
        // An existing key object is preferred and detached from its holder before flight; a new
        // one is made just when the inventory has none to give.
        obj = tavoinvRemovePropWeaponByID(kTitleKeyItem);
        if (obj) {
            if (obj->prop) objDetach(obj->prop);
        } else if (WeaponObject* w = create_new_item_instance_of_model(kTitleKeyModel, kTitleKeyItem)) {
            obj = &w->base;
        }
        // The key leaves the inventory only once something is thrown: a full pool must not lose it.
        if (!obj) return;
        tavoinvRemoveItemByID(kTitleKeyItem);
    } else if (WeaponObject* w = create_new_item_instance_of_model(placedModel(item), item)) {
        obj = &w->base;
    }
    if (!obj) return;
    setTimer(obj, placedTimer(item));
    setOwner(obj);
    ProjectileRecord* p = launch(obj, l);
    if (!p) return;
    p->flags |= PROJECTILE_THROWN_BY_PLAYER;
    p->elasticity = kLightBounce;
    p->pickupDelay = kPickupDelay;
    soundAtObject(obj);
}

void gunLaunchGrenadeRound(int32_t hand) {
    if (!usable(hand)) return;
    // A round leaves along the aim with no lift, and keeps the identity spin from fromHand.
    Launch l = fromHand(hand, kRoundSpeed, 0.0f);
    WeaponObject* w = create_new_item_instance_of_model(kRoundModel, kRoundItem);
    if (!w) return;
    setOwner(&w->base);
    w->timer = kRoundTimer;
    ProjectileRecord* p = launch(&w->base, l);
    if (!p) return;
    p->elasticity = kHeavyBounce;
    p->friction = kHeavyDrag;
    p->pickupDelay = kPickupDelay;
}

namespace {
void fireRocket(int32_t hand) {
    HandRecord& h = g_CurrentPlayer->hands[hand];
    const Coord3d dir = worldShotDirection(hand);
    Launch l{};
    l.pos = h.muzzleWorldPos;
    l.orientation = rotationOf(h.weaponWorldPose);
    matrix_4x4_set_identity(&l.spin);
    // Starts with the speed its acceleration gains in this frame: at 2 ticks that is about 2.22
    // along the aim, after which the flight's accel of 1.11 takes over.
    l.velocity = scaled(dir, kRocketSpeed * g_GlobalTimerDelta);
    addPlayerMotion(&l.velocity);
    ObjectRecord* obj = static_cast<ObjectRecord*>(h.rocketObject);
    // A rocket already held by the hand is the one that flies, and the hand is marked as launched;
    // otherwise a new one is created.
    if (obj) {
        h.rocketLaunched = 1;
    } else if (WeaponObject* w = create_new_item_instance_of_model(kRocketModel, kRocketItem)) {
        obj = &w->base;
    }
    if (!obj) return;
    setTimer(obj, kRocketTimer);
    setOwner(obj);
    ProjectileRecord* p = launch(obj, l);
    if (!p) return;
    p->flags |= PROJECTILE_HAS_SOUNDS | PROJECTILE_HOVER;
    // Read after the launch, so the height and vertical speed come from the object's actual start;
    // l.pos stands in if it has no prop.
    p->hoverHeight = obj->prop ? obj->prop->pos.y : l.pos.y;
    p->hoverSpeed = p->speed.y;
    p->accel = scaled(dir, kRocketSpeed);
    p->pickupDelay = kPickupDelay;
    // The second slot is used when the first already holds a sound, so that handle is not
    // overwritten.
    sndPlaySfx(g_musicSfxBufferPtr, kRocketSound, p->flightSound ? &p->flightSound2 : &p->flightSound);
}

// The barrel's end in world space, when the tank is drawn this frame.
bool tankBarrel(Coord3d* pos) {
    PropRecord* tank = get_ptr_for_players_tank();
    if (!tank || !(tank->flags & kPropOnScreen) || !tank->record) return false;
    ModelInstance* model = static_cast<ObjectRecord*>(tank->record)->model;
    // Matrix 4 exists only if the model has at least five, hence the test for a count of 4 or
    // less.
    if (!model || !model->renderPos || modelGetRenderPosCount(model) <= kTankBarrelMatrix) return false;
    const Mtxf& barrel = model->renderPos[kTankBarrelMatrix];
    const Mtxf* camera = currentPlayerGetMatrix10D4();
    if (!camera) return false;
    *pos = {barrel.m[3][0], barrel.m[3][1], barrel.m[3][2]};
    // The drawn matrices are in view space, so the barrel's end is transformed as a point, with
    // the camera's translation, unlike the directions in toWorld.
    mtx4TransformVecInPlace(camera, pos);
    return true;
}

void fireShell(int32_t hand) {
    HandRecord& h = g_CurrentPlayer->hands[hand];
    Launch l{};
    Coord3d dir{};
    // A drawn tank gives both the start and the turret's direction. Otherwise the shell leaves
    // from the player's position along the crosshair, whose direction is in view space and needs
    // toWorld.
    if (tankBarrel(&l.pos)) {
        tavoviewTankTurretPosition(&dir);
    } else {
        Coord3d offset{};
        gunGetCrosshairAimDirection(&offset, &dir);
        toWorld(&dir);
        l.pos = g_CurrentPlayer->prop ? g_CurrentPlayer->prop->pos : Coord3d{};
    }
    l.velocity = scaled(dir, kShellSpeed);
    addPlayerMotion(&l.velocity);
    setSixExplosionAndSmokeEntries();
    l.orientation = rotationOf(h.weaponWorldPose);
    matrix_4x4_set_identity(&l.spin);
    WeaponObject* w = create_new_item_instance_of_model(kRocketModel, kRocketItem);
    if (!w) return;
    w->timer = kRocketTimer;
    setOwner(&w->base);
    if (ProjectileRecord* p = launch(&w->base, l)) p->flags |= PROJECTILE_HAS_SOUNDS;
}
} // namespace

void gunFireTankShell(int32_t hand) {
    if (!usable(hand)) return;
    // Both tests use this copy, so one call fires at most one projectile; other held items do
    // nothing.
    const int32_t item = g_CurrentPlayer->hands[hand].heldItem;
    if (item == kRocketLauncher) fireRocket(hand);
    if (item == kTank) fireShell(hand);
}

int32_t projectileEndpointPullback(int32_t noBackgroundHit, int32_t legacy, const Coord3d* hit, const Coord3d* end,
                                   const Coord3d* start, Coord3d* out) {
    // The two modes want opposite conditions: legacy needs no background hit and works back from
    // the end, the other needs one and works back from the hit. On 0 the output is untouched.
    if (legacy ? !noBackgroundHit : noBackgroundHit) return 0;
    const Coord3d m = {end->x - start->x, end->y - start->y, end->z - start->z};
    const float l = std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z);
    // Beyond a length of 0.1 the point moves back exactly 0.1: a path of 20 gives a factor of
    // 0.005. Shorter paths move back half their length, which also avoids dividing by zero when
    // start and end coincide.
    const float f = l > 0.1f ? 0.1f / l : 0.5f;
    const Coord3d& base = legacy ? *end : *hit;
    *out = {base.x - m.x * f, base.y - m.y * f, base.z - m.z * f};
    return 1;
}
