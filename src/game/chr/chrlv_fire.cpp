// chrlv_fire.cpp -- how chrs aim and fire: the firing direction and the aim angles with their limits,
// the muzzle, the line of fire, the fire step of a hand (rate, ray, projectiles, damage, tracer, sound,
// flash), the hit model against the player and its two traces.
#include <climits>
#include <cmath>
#include <cstdio>

#include "game/chr/chr_local.h"
#include "game/chr/chrlv_local.h"
#include "game/front/front_rules.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/minimap/minimap.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/setup/setup.h"
#include "game/snd/snd.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"

namespace {

using gmath::kPi;
using gmath::kTwoPi;
namespace AF = ChrAttackFlag;

// Collision types of the tests: the gun against walls, the line of fire to a chr, a pad and the player,
// and the shot ray.
constexpr int32_t kGunThroughWallTypes = 0x2;
constexpr int32_t kChrLineTypes = 0x117;
constexpr int32_t kPadLineTypes = 0x11F;
constexpr int32_t kPlayerLineTypes = 0x11B;
constexpr int32_t kShotTypes = 0x1B;
// A level band's end arguments.
constexpr float kLevelTop = 0.0f, kLevelBottom = 1.0f;

constexpr int32_t kSightMemoryTicks = 120; // an automatic weapon stops this long after the last clear line
constexpr float kShotLength = 65536.0f;
constexpr float kPullBack = 26.0f;             // the impact is drawn this far in front of the wall
constexpr float kPlayerReachBack = 15.0f;      // a shot reaches the player this far short of the prop
constexpr float kLauncherMinSquared = 160000.0f; // 400 units: a launcher does not fire closer
constexpr float kNoImpactSquared = 10000.0f;     // 100 units
constexpr float kMuzzleUp = 30.0f, kMuzzleSide = 10.0f;
constexpr float kSparkSize = 26.0f;
constexpr int32_t kSparkType = 1;
constexpr int32_t kBodyPartTorso = 15;

constexpr int32_t kItemShotgunA = 15, kItemShotgunB = 16, kItemAlwaysTracer = 22, kItemGrenadeLauncher = 24,
                  kItemRocketLauncher = 25, kItemRocket = 86, kItemLaunchedGrenade = 87;
constexpr int32_t kRocketModel = 202, kGrenadeModel = 203;
constexpr float kRocketSpeed = 1.1111111f, kGrenadeSpeed = 33.333332f;
constexpr int16_t kRocketFlightSound = 1;
constexpr int16_t kGrenadeFuse = 180;
constexpr float kGrenadeElasticity = 0.3f, kGrenadeFriction = 0.13333333f;
constexpr int32_t kGrenadeCountdown = 60;
constexpr uint32_t kRocketProjectileFlags = 0x80 | 0x20; // sounds held in the flight fields, hover climb

constexpr int8_t kAimBlendTicks = 10;
// Added to shottavosum per shot and unit of timer delta. With the modifiers at 1, rating 0, an
// automatic weapon and a distance under 300, delta 1 gives 0.16 a shot, so the seventh shot brings
// the sum to 1.12 and hits.
constexpr float kHitStep = 0.16f;
constexpr float kHitFalloffDistance = 300.0f;
constexpr float kDamageScale = 0.125f;

// The five distance bands (squared) of the hit tolerance and of the aim sway (half the tolerance).
constexpr float kBandSquared[4] = {2560000.0f, 640000.0f, 160000.0f, 40000.0f};
constexpr float kTolerance[5] = {0.018755777f, 0.037623864f, 0.07479983f, 0.14959966f, 0.25132743f};
// Five entries for the four limits above, since band() also returns 4 when no limit is exceeded.
// Half the tolerance means that the sway alone keeps the aim inside the limit of the same band.
constexpr float kSway[5] = {0.0093778884f, 0.0188119318f, 0.0373999141f, 0.07479983f, 0.12566371f};

constexpr uint32_t kTraceBudget = 160;
constexpr int32_t kAll = INT32_MIN;
LogBudget s_tavoShotLines(LogArea::Game, "guard_tavo_shots", int32_t(kTraceBudget));
LogBudget s_objectShotLines(LogArea::Game, "guard_object_shots", int32_t(kTraceBudget));
int32_t s_hitModelCalls = 0;

bool isAction(const ChrRecord* chr, ChrAction a) { return chr->action == uint8_t(a); }
bool inAttack(const ChrRecord* chr) { return isAction(chr, ChrAction::ATTACK) || isAction(chr, ChrAction::ATTACKROLL); }

// Index of the distance band: 0 beyond 1600 units, 4 within 200.
int32_t band(float d2) {
    // Stops at the first limit that the distance exceeds: 500 units is 250000, which passes over
    // the first two limits and stops at 160000, index 2. A distance exactly on a limit belongs to
    // the nearer band.
    int32_t i = 0;
    while (i < 4 && !(d2 > kBandSquared[i])) ++i;
    return i;
}

// An angle of [0, 2pi) brought into (-pi, pi].
float signedAngle(float a) { return a > kPi ? a - kTwoPi : a; }

// A fresh random draw scaled to 0..1.
float unitRandom() { return float(randomGetNext()) * (1.0f / 4294967296.0f); }

Coord3d sub(const Coord3d& a, const Coord3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float lengthSquared(const Coord3d& d) { return d.x * d.x + d.y * d.y + d.z * d.z; }

// The attack pose's record: ATTACK and ATTACKROLL keep one, and the player's third-person body may.
const AttackAnimRecord* attackPose(const ChrRecord* chr) {
    // TAVOBODY reads its pose from act_attack as well. The result can be null, and
    // chrlvGetSubrotySideback then adds no pose yaw.
    if (inAttack(chr) || isAction(chr, ChrAction::TAVOBODY)) return chr->act_attack.attackanim;
    return nullptr;
}

// What the chr aims at: ATTACK its attack target, STAND what it faces, anything else the player.
void aimTarget(const ChrRecord* chr, uint32_t* flags, int32_t* id) {
    // ATTACKROLL has no branch here and so aims at the player, unlike ATTACK, whose own target
    // fields are read.
    if (isAction(chr, ChrAction::ATTACK)) {
        *flags = uint32_t(chr->act_attack.attackflags);
        *id = chr->act_attack.targetid;
    } else if (isAction(chr, ChrAction::STAND)) {
        *flags = uint32_t(chr->act_stand.face_type);
        *id = chr->act_stand.face_id;
    } else {
        *flags = AF::PLAYER;
        *id = 0;
    }
}

// The muzzle of a drawn weapon under the camera-to-world matrix: switch 0's offset under its node's
// matrix, else the position of switch 1's node.
bool muzzleOf(PropRecord* weapon, const Mtxf* camToWorld, Coord3d* out) {
    // Gives up while the weapon is off screen, and leaves out untouched whenever it returns false,
    // so callers need a fallback of their own.
    if (!weapon || !(weapon->flags & PROPFLAG_ONSCREEN) || !camToWorld) return false;
    const auto* w = static_cast<const WeaponObject*>(weapon->record);
    ModelInstance* model = w ? w->base.model : nullptr;
    ModelFileHeader* header = model ? model->header : nullptr;
    if (!header) return false;
    if (ModelNode* flash = modelGetSwitchNodeSafe(header, 0)) {
        // The node matrices lead to view space, so both ways of finding the muzzle go through
        // camToWorld last. A switch 0 without a matrix or an offset falls through to switch 1.
        const Mtxf* m = modelFindNodeMtx(model, flash, 0);
        const auto* offset = static_cast<const float*>(modelGetSwitchDataSafe(header, 0, 3 * sizeof(float)));
        if (m && offset) {
            const Coord3d local = {offset[0], offset[1], offset[2]};
            Coord3d view;
            matrix_4x4_transform_vector(m, &local, &view);
            matrix_4x4_transform_vector(camToWorld, &view, out);
            return true;
        }
    }
    if (ModelNode* node = modelGetSwitchNodeSafe(header, 1)) {
        if (const Mtxf* m = modelFindNodeMtx(model, node, 0)) {
            const Coord3d view = {m->m[3][0], m->m[3][1], m->m[3][2]};
            matrix_4x4_transform_vector(camToWorld, &view, out);
            return true;
        }
    }
    return false;
}

// A line from the point on its tile toward the target that must be clear and end on the target's tile.
bool lineReaches(const Coord3d& from, StanTile* fromTile, const Coord3d& to, StanTile* toTile, int32_t types) {
    // The walker moves this copy along. Comparing it with toTile rejects a line that is clear but
    // ends on another tile, such as a floor above or below the target.
    StanTile* tile = fromTile;
    return stanTestLineUnobstructed(&tile, from.x, from.z, to.x, to.z, types, from.y, from.y, to.y, to.y) &&
           tile == toTile;
}

// The object's own flight, when the launch gave it one.
ProjectileRecord* ownFlight(ObjectRecord* obj) {
    return (obj->runtimeflags & OBJ_RUNTIME_FLYING) ? static_cast<ProjectileRecord*>(obj->projectile) : nullptr;
}

// A rocket or a launched grenade from the muzzle along the direction.
void launchProjectile(ChrRecord* chr, bool rocket, const Coord3d& muzzle, StanTile* tile, const Coord3d& dir,
                      float yaw, float pitch) {
    WeaponObject* w = create_new_item_instance_of_model(rocket ? kRocketModel : kGrenadeModel,
                                                        rocket ? kItemRocket : kItemLaunchedGrenade);
    if (!w) return;
    if (!rocket) w->timer = kGrenadeFuse;
    Mtxf rx, ry, m, spin;
    matrix_4x4_set_rotation_around_x(pitch, &rx);
    matrix_4x4_set_rotation_around_y(yaw, &ry);
    matrix_4x4_multiply(&ry, &rx, &m); // X first, then Y
    matrix_4x4_set_identity(&spin);
    // Only the rocket's starting speed is scaled by the timer delta; further down it also gets an
    // acceleration of kRocketSpeed along the same direction. The grenade leaves with its full
    // speed at once.
    const float k = rocket ? kRocketSpeed * g_GlobalTimerDelta : kGrenadeSpeed;
    const Coord3d velocity = {dir.x * k, dir.y * k, dir.z * k};
    gunLaunchThrownObject(&w->base, &muzzle, tile, &m, &velocity, &spin, chr->prop);
    ProjectileRecord* p = ownFlight(&w->base);
    if (!p) return;
    if (rocket) {
        p->flags |= kRocketProjectileFlags;
        w->timer = -1;
        p->hoverHeight = w->base.prop ? w->base.prop->pos.y : muzzle.y;
        p->hoverSpeed = p->speed.y;
        p->accel = {dir.x * kRocketSpeed, dir.y * kRocketSpeed, dir.z * kRocketSpeed};
        // Takes the first empty one of the two flight sound slots; with both in use the rocket
        // starts no new sound.
        SoundHandle* slot = !p->flightSound ? &p->flightSound : !p->flightSound2 ? &p->flightSound2 : nullptr;
        if (slot) sndPlaySfxTagged(g_musicSfxBufferPtr, kRocketFlightSound, slot, __FILE__, __LINE__);
    } else {
        p->elasticity = kGrenadeElasticity;
        p->friction = kGrenadeFriction;
        p->pickupDelay = kGrenadeCountdown;
    }
}

// The fields of the hit-model trace that change during one run.
struct TavoShotTrace {
    int32_t onTarget = 0;
    int32_t showBefore = 0, showAfter = 0;
    float dist = 0.0f, angle = 0.0f, limit = 0.0f;
    float before = 0.0f, increment = 0.0f, after = 0.0f;
    float damage = 0.0f;
    float healthBefore = 0.0f, healthAfter = 0.0f, armourBefore = 0.0f, armourAfter = 0.0f;
};

bool traceFollows(const PortSwitchInt& chrnum, const ChrRecord* chr) {
    const int32_t only = chrnum.integer(kAll);
    return only == kAll || only == chr->chrnum;
}

void traceTavoShot(const ChrRecord* chr, int32_t item, const TavoShotTrace& t, const PropRecord* player) {
    if (!sw::HALVO_TRACE_GUARD_TAVO_SHOTS.boolean(0) || !traceFollows(sw::HALVO_TRACE_GUARD_TAVO_SHOTS_CHRNUM, chr))
        return;
    // The budget is asked last, so that calls dropped by the switch or the chr filter do not use
    // up lines of it.
    if (!chrTraceTake(s_tavoShotLines, sw::HALVO_TRACE_GUARD_TAVO_SHOTS_BUDGET.integer(int32_t(kTraceBudget)))) return;
    const Coord3d g = chr->prop ? chr->prop->pos : Coord3d{}, p = player ? player->pos : Coord3d{};
    std::fprintf(stderr,
                 "[GUARD_TAVO_SHOT] frame=%d global=%u clock=%d delta=%.5f chr=%d action=%d hidden=0x%x chrflags=0x%x "
                 "item=%d firecount=(%d,%d) aim=%d damage_show=(%d,%d) call=%d dist=%.2f angle_diff=%.5f limit=%.5f "
                 "shottavo=(%.5f,%.5f,%.5f) damage_amount=%.5f health=(%.5f,%.5f) armor=(%.5f,%.5f) "
                 "ai_mod=(%.5f,%.5f) acc_rating=%d guard_pos=(%.2f,%.2f,%.2f) player_pos=(%.2f,%.2f,%.2f)\n",
                 g_frame_count_diag, unsigned(g_GlobalTimer), g_ClockTimer, double(g_GlobalTimerDelta), chr->chrnum,
                 chr->action, unsigned(chr->hidden), unsigned(chr->chrflags), item, chr->firecount[0],
                 chr->firecount[1], t.onTarget, t.showBefore, t.showAfter, s_hitModelCalls, double(t.dist),
                 double(t.angle), double(t.limit), double(t.before), double(t.increment), double(t.after),
                 double(t.damage), double(t.healthBefore), double(t.healthAfter), double(t.armourBefore),
                 double(t.armourAfter), double(g_AiAccuracyModifier), double(g_AiDamageModifier), chr->accuracyrating,
                 double(g.x), double(g.y), double(g.z), double(p.x), double(p.y), double(p.z));
    std::fflush(stderr);
}

// What a bullet of the fire step knows when it hits an object; sp230, sp234 and sp22c print whether the
// shot was aimed at the player, whether the line of fire was clear and the tracer value.
struct ObjectShot {
    int32_t hand, item;
    int32_t targetedAtPlayer, onTarget, tracer;
    Coord3d from, dir, hit;
    float dist2;
};

void traceObjectShot(const ChrRecord* chr, const PropRecord* target, const ObjectRecord* obj, float damage,
                     const ObjectShot& s) {
    if (!sw::HALVO_TRACE_GUARD_OBJECT_SHOTS.boolean(0) ||
        !traceFollows(sw::HALVO_TRACE_GUARD_OBJECT_SHOTS_CHRNUM, chr))
        return;
    const int32_t pad = sw::HALVO_TRACE_GUARD_OBJECT_SHOTS_PAD.integer(kAll);
    if (pad != kAll && pad != obj->pad) return;
    if (!chrTraceTake(s_objectShotLines, sw::HALVO_TRACE_GUARD_OBJECT_SHOTS_BUDGET.integer(int32_t(kTraceBudget))))
        return;
    const PropRecord* player = get_curplayer_positiondata();
    const Coord3d p = player ? player->pos : Coord3d{};
    std::fprintf(stderr,
                 "[GUARD_OBJECT_SHOT] frame=%d global=%u chr=%d action=%d hidden=0x%x item=%d hand=%d "
                 "firecount=(%d,%d) target_prop_type=%d obj=%d type=%d pad=%d damage=%.3f "
                 "shot_from=(%.2f,%.2f,%.2f) dir=(%.5f,%.5f,%.5f) hit=(%.2f,%.2f,%.2f) dist2=%.2f sp230=%d sp234=%d "
                 "sp22c=%d player=(%.2f,%.2f,%.2f)\n",
                 g_frame_count_diag, unsigned(g_GlobalTimer), chr->chrnum, chr->action, unsigned(chr->hidden), s.item,
                 s.hand, chr->firecount[0], chr->firecount[1], target->type, int32_t(target - pos_data_entry),
                 obj->type, obj->pad, double(damage), double(s.from.x), double(s.from.y), double(s.from.z),
                 double(s.dir.x), double(s.dir.y), double(s.dir.z), double(s.hit.x), double(s.hit.y),
                 double(s.hit.z), double(s.dist2), s.targetedAtPlayer, s.onTarget, s.tracer, double(p.x),
                 double(p.y), double(p.z));
    std::fflush(stderr);
}

// A bullet that did not hit the player: the spark, the hooks, and the damage to a chr or an object.
void handleMiss(ChrRecord* chr, PropRecord* blocker, StanTile* hitTile, const ObjectShot& s) {
    const bool body = blocker && (blocker->type == kPropChr || blocker->type == kPropPlayer);
    // An impact closer than 100 units to the muzzle leaves no spark, calls no hook and does no
    // damage, unless the thing hit is a chr or the player. The distance is measured to the
    // pulled-back point.
    if (!body && s.dist2 < kNoImpactSquared) return;
    if (hitTile) create_bullet_spark(&s.hit, kSparkType, kSparkSize, hitTile->room);
    if (!blocker) {
        recall_joy2_hits_edit_flag(s.item, &s.hit, -1);
        return;
    }
    recall_joy2_hits_edit_detail_edit_flag(s.item, blocker, -1);
    if (blocker->type == kPropChr) {
        auto* victim = static_cast<ChrRecord*>(blocker->record);
        // Bullets hurt other chrs only with this flag set on the shooter, and the hit counts as a
        // torso hit wherever it landed. A player as blocker gets no damage here: that is left to
        // the hit model.
        if (victim && (chr->chrflags & ChrFlag::SHOTS_HURT_CHRS))
            handles_shot_actors(victim, kBodyPartTorso, &s.dir, s.item, 0);
    } else if (blocker->type == kPropObject || blocker->type == kPropWeapon) {
        auto* obj = static_cast<ObjectRecord*>(blocker->record);
        if (!obj) return;
        const float damage = tavowalkItemGetDestructionAmount(s.item);
        float at[3] = {s.hit.x, s.hit.y, s.hit.z};
        traceObjectShot(chr, blocker, obj, damage, s);
        chrobjMaybeDetonateObjectIfFlags(obj, damage, at, s.item, get_cur_playernum());
    }
}

// An automatic weapon fires one shot every `rate` steps; a rate of 0 (which no weapon has) or a
// negative one fires on every step.
int32_t automaticRate(int32_t item) { return int8_t(tavowalkItemGetAutomaticFiringRate(item)); }

} // namespace

// ---- Hands and flashes ----

void chrlvTriggerFireWeapon(ChrRecord* chr) {
    // Cleared once for both hands. The first hand that sounds sets it again, and a second hand
    // with a nonzero sound rate then stays silent in the same step.
    chr->hidden &= uint16_t(~ChrHiddenFlag::GUNFIRE_SOUND_STARTED);
    if (chr->hidden & ChrHiddenFlag::FIRE_HAND0) {
        chrlvFireWeaponRelated(chr, 0);
        // The request is used up by one fire step, so another step for this hand needs the bit set
        // again.
        chr->hidden &= uint16_t(~ChrHiddenFlag::FIRE_HAND0);
    }
    if (chr->hidden & ChrHiddenFlag::FIRE_HAND1) {
        chrlvFireWeaponRelated(chr, 1);
        chr->hidden &= uint16_t(~ChrHiddenFlag::FIRE_HAND1);
    }
}

void chrlvToggleHiddenRelated(ChrRecord* chr, int32_t hand, int32_t on) {
    const uint16_t bit = hand == 1 ? ChrHiddenFlag::FIRE_HAND1 : ChrHiddenFlag::FIRE_HAND0;
    if (on) {
        chr->hidden |= bit;
    } else {
        chr->hidden &= uint16_t(~bit);
        // Switching off hides the flash at once; switching on leaves it alone, since the fire step
        // decides whether to show it.
        chrSetFiring(chr, hand, 0);
    }
}

void chrSetFiring(ChrRecord* chr, int32_t hand, int32_t visible) {
    if (PropRecord* weapon = chrGetEquippedWeaponProp(chr, hand)) weaponSetGunfireVisible(weapon, visible);
}

int32_t chrIsGunfireVisible(ChrRecord* chr, int32_t hand) {
    PropRecord* weapon = chrGetEquippedWeaponProp(chr, hand);
    return weapon && weaponIsGunfireVisible(weapon) ? 1 : 0;
}

void chrStopFiring(ChrRecord* chr) {
    chrSetFiring(chr, 0, 0);
    chrSetFiring(chr, 1, 0);
    chrlvResetAimend(chr);
}

void chrlvResetAimend(ChrRecord* chr) {
    // Only the end values 4 to 7 are zeroed; 0 to 3, which the angle functions read, are left for
    // the blend to bring there.
    chr->aimblendcount = kAimBlendTicks;
    for (int32_t i = 4; i < 8; ++i) chr->aimangles[i] = 0.0f;
}

// ---- Angles ----

float chrlvGetAimLimitAngle(float distanceSquared) { return kTolerance[band(distanceSquared)]; }

float chrlvGetSubrotySideback(ChrRecord* chr) {
    float a = gmath::wrapAngle((chr->model ? getsubroty(chr->model) : 0.0f) + chr->aimangles[3]);
    const AttackAnimRecord* pose = attackPose(chr);
    if (pose && pose->yawoffset != 0.0f) {
        // The yaw offset of a pose turns the other way on a flipped model: 0.5 becomes 2pi - 0.5,
        // which after wrapping is the same as adding -0.5.
        const bool mirrored = chr->model && chr->model->flip;
        a = gmath::wrapAngle(a + (mirrored ? kTwoPi - pose->yawoffset : pose->yawoffset));
    }
    return a;
}

float chrlvGetAimUpAngle(ChrRecord* chr) {
    // Pitch plus the part that went past the pose's limits. One added turn brings a negative sum
    // up: -0.2 becomes about 6.08.
    const float a = chr->aimangles[0] + chr->aimangles[2];
    return a < 0.0f ? a + kTwoPi : a;
}

int32_t chrlvGetWeaponMuzzlePos(ChrRecord* chr, int32_t hand, Coord3d* out) {
    return muzzleOf(chrGetEquippedWeaponProp(chr, hand), currentPlayerGetMatrix10D4(), out) ? 1 : 0;
}

void chrlvUpdateAimendbackShoulders(ChrRecord* chr, const AttackAnimRecord* limits, int32_t left, int32_t right,
                                    float pitch) {
    float overshoot = 0.0f, shoulder = 0.0f;
    if (limits) {
        // The pitch beyond the limits is not lost but goes to slot 6. With maxpitch 0.8, pitch 1.0
        // and a positive scale of 0.5, pitch becomes 0.8, overshoot 0.2 and shoulder 0.4.
        const float clamped = std::fmin(std::fmax(pitch, limits->minpitch), limits->maxpitch);
        overshoot = pitch - clamped;
        pitch = clamped;
        shoulder = pitch * (pitch > 0.0f ? limits->pitchscalepos : limits->pitchscaleneg);
    }
    float first = pitch, second = shoulder;
    // Slot 4 has the full pitch by default, for the left hand alone or for neither; the right hand
    // alone swaps the two slots, and with both hands each slot gets the full pitch.
    if (left && right) {
        second = pitch;
    } else if (right) {
        first = shoulder;
        second = pitch;
    }
    chr->aimangles[4] = first;
    chr->aimangles[5] = second;
    chr->aimangles[6] = overshoot;
    chr->aimblendcount = kAimBlendTicks;
}

int32_t chrlvUpdateAimendsideback(ChrRecord* chr, const AttackAnimRecord* limits, int32_t left, int32_t right,
                                  float scatter) {
    uint32_t flags;
    int32_t id;
    aimTarget(chr, &flags, &id);
    PropRecord* prop = chr->prop;
    float pitch = 0.0f, yaw = 0.0f;
    bool forced = false; // the result is 1 whatever the clamp
    // Without a target, a prop or a model both angles stay 0, and that is what the limits below
    // are applied to.
    if (!(flags & AF::NO_TARGET) && prop && chr->model) {
        const float s = scatter;
        Coord3d target{}, d{};
        float d2 = 0.0f;
        bool visible = true;
        const bool playerTarget = (flags & AF::PLAYER) != 0;
        if (playerTarget) {
            PropRecord* player = get_curplayer_positiondata();
            target = player ? player->pos : prop->pos;
            d = sub(target, prop->pos);
            d2 = lengthSquared(d);
            const float h = tavoviewGetPlayerDuckingHeightRelated(g_CurrentPlayer);
            // HOLD_AIM counts as seeing the player with no test. Otherwise the player must be
            // visible to guards, and chrCanSeeTavo, asked only after that, must agree.
            visible = (flags & AF::HOLD_AIM) || (tavoviewGetVisibleToGuardsFlag() && chrCanSeeTavo(chr));
            const float py = target.y, cy = prop->pos.y;
            if (chr->chrflags & ChrFlag::AIM_AT_BODY_MIDDLE) {
                // Within 400 units the height depends on how far the player is above the chr; the
                // last case replaces d.y by 40 to 44 units at scatter 1. Farther away the aim only
                // wanders by h / 40 up or down.
                if (d2 < 160000.0f) {
                    if (py - 2.0f * h > cy) d.y -= h * (0.55f + 0.1f * s * unitRandom());
                    else if (cy > py - h * 0.5f) d.y -= h * (0.15f + 0.1f * s * unitRandom());
                    else d.y = 40.0f * (1.0f + 0.1f * s * unitRandom());
                } else {
                    d.y += h * (0.025f - 0.05f * s * unitRandom());
                }
            } else if (d2 > 1000000.0f) {
                // Beyond 1000 units two draws in three lower the aim by 0.05 h to 0.6 h and the
                // third raises it by 0.05 h to 0.15 h, both at scatter 1.
                if (randomGetNext() % 3 != 0) d.y -= h * (0.05f + 0.55f * s * unitRandom());
                else d.y += h * (0.05f + 0.1f * s * unitRandom());
            } else if (py - h > cy) {
                // For a player more than h higher up: with h = 160, a height difference of 200 and
                // scatter 1, d.y ends between 96 and 112.
                d.y -= h * (0.55f + 0.1f * s * unitRandom());
            } else if (cy > py - h * 0.5f) {
                d.y -= h * (0.15f + 0.1f * s * unitRandom());
            } else {
                // Here the difference in height is replaced, not corrected: at scatter 1, d.y
                // becomes a value within h / 20 of level.
                d.y = h * (0.1f * s * unitRandom() - 0.05f);
            }
        } else {
            Coord3d origin;
            getsuboffset(chr->model, &origin);
            StanTile* tile = nullptr;
            chrlvGetChrOrPresetLocation(chr, int32_t(flags), id, &target, &tile);
            d = sub(target, origin);
            d2 = lengthSquared(d);
        }
        // The pitch has to be taken before the muzzle correction below changes d.x and d.z, so it
        // is measured from the chr itself. LEVEL keeps it at 0.
        if (!(flags & AF::LEVEL))
            pitch = signedAngle(gmath::atan2f(d.y, std::sqrt(d.x * d.x + d.z * d.z)));
        if (!visible) {
            // An unseen player leaves the yaw at 0 while the pitch still counts, and the caller
            // gets 1 even if the limits move that yaw.
            forced = true;
        } else {
            const float u = chrlvGetSubrotySideback(chr);
            PropRecord* aimWeapon = chrGetEquippedWeaponProp(chr, right ? 0 : 1);
            Coord3d muzzle;
            // With the chr at the origin facing +z, the target 500 ahead and the muzzle at x = 10,
            // the lines cross at x = 10, so d becomes (-10, 500) and the yaw turns by about -0.02.
            // Beyond 1000 units or without a muzzle this correction is left out.
            if (d2 < 1000000.0f && muzzleOf(aimWeapon, currentPlayerGetMatrix10EC(), &muzzle)) {
                // Measure from where the gun's line of fire crosses the line across the chr's view of the
                // target, so the gun held beside the body still points at it.
                const Coord3d along = {std::sin(u), 0.0f, std::cos(u)};
                const Coord3d across = {prop->pos.x + d.z, prop->pos.y, prop->pos.z - d.x};
                Coord3d x;
                chrlvLineLineIntersection(&prop->pos, &across, &muzzle, &along, &x);
                d.x = target.x - x.x;
                d.z = target.z - x.z;
            }
            float w = gmath::wrapAngle(gmath::atan2f(d.x, d.z) - u);
            if (ModelNode* root = chr->model->header ? chr->model->header->root : nullptr) {
                const auto* rw = static_cast<const ModelRootRwData*>(modelGetNodeRwData(chr->model, root));
                // The turn the model root still has to make is taken off, or it would be counted
                // twice, once by the body and once by the aim.
                if (rw && rw->turnLeft > 0.0f) w -= rw->turnLeft * rw->turnRate;
            }
            if (playerTarget && !(flags & (AF::AIM_ONLY | AF::HOLD_AIM))) {
                // The phase starts from chrnum so that neighbouring numbers do not sway in step. k
                // = 15 gives a sine of 1 and the full sway of the band, k = 45 the full sway to
                // the other side.
                const int32_t k = (chr->chrnum + int32_t(float(g_GlobalTimer) * chr->model->playSpeed)) % 60;
                w += std::sin(kTwoPi * float(k) / 60.0f) * kSway[band(d2)];
            }
            // w is relative to u, which already holds aimangles[3], so that angle is added back:
            // with the body at 0, the aim at 0.3 and the target at 0.5, w is 0.2 and yaw 0.5.
            yaw = signedAngle(gmath::wrapAngle(w)) + chr->aimangles[3];
        }
    }
    int32_t result = 1;
    if (limits) {
        const bool mirrored = chr->model && chr->model->flip;
        // A flipped model mirrors the range: limits of -0.3 and 1.0 become -1.0 and 0.3. A yaw
        // outside it is clamped and the result is 0 unless forced, which tells the caller that the
        // aim does not reach the target.
        const float lo = mirrored ? -limits->maxyaw : limits->minyaw;
        const float hi = mirrored ? -limits->minyaw : limits->maxyaw;
        if (yaw < lo || yaw > hi) {
            yaw = yaw < lo ? lo : hi;
            result = forced ? 1 : 0;
        }
    }
    chrlvUpdateAimendbackShoulders(chr, limits, left, right, pitch);
    chr->aimangles[7] = yaw;
    return result;
}

// ---- Line of fire ----

int32_t chrlvIsTargetInLineOfFire(ChrRecord* chr, const Coord3d* muzzle, StanTile* muzzleTile) {
    // Stays off for all the tests below and is put back at the end, which is why the function has
    // a single return.
    chrSetMoving(chr, 0);
    int32_t result = 0;
    // Actions other than ATTACK are tested against the player. An ATTACK with NO_TARGET counts as
    // clear without a test, and one with none of the target flags stays at 0.
    bool playerVariant = true;
    uint32_t flags = AF::PLAYER;
    int32_t id = 0;
    if (isAction(chr, ChrAction::ATTACK)) {
        flags = uint32_t(chr->act_attack.attackflags);
        id = chr->act_attack.targetid;
        playerVariant = (flags & AF::PLAYER) != 0 && !(flags & AF::NO_TARGET);
        if (flags & AF::NO_TARGET) {
            result = 1;
        } else if (!playerVariant && (flags & AF::CHR)) {
            ChrRecord* target = chrFindById(chr, id);
            const PropRecord* t = target && target->prop ? target->prop : chr->prop;
            result = t && lineReaches(*muzzle, muzzleTile, t->pos, t->floorTile, kChrLineTypes) ? 1 : 0;
        } else if (!playerVariant && (flags & AF::PAD)) {
            const PadRecord* pad = chrlvPadById(chr, id);
            result = pad && lineReaches(*muzzle, muzzleTile, pad->pos, pad->stan, kPadLineTypes) ? 1 : 0;
        }
    }
    if (playerVariant) {
        PropRecord* player = get_curplayer_positiondata();
        Coord3d at{};
        StanTile* tile = nullptr;
        chrlvGetChrOrPresetLocation(chr, int32_t(flags), id, &at, &tile);
        // Set to 0 for the test and back to 1 after it; a return added in between would have to
        // restore it.
        if (player) tavoviewUpdateGuardTankFlagsRelated(player, 0);
        if (tavoviewGetVisibleToGuardsFlag() && lineReaches(*muzzle, muzzleTile, at, tile, kPlayerLineTypes)) {
            result = 1;
            // This stamp keeps automatic weapons firing: chrlvFireWeaponRelated stops them once it
            // is more than kSightMemoryTicks old.
            chr->lastvisibletarget60 = g_GlobalTimer;
        }
        if (player) tavoviewUpdateGuardTankFlagsRelated(player, 1);
    }
    chrSetMoving(chr, 1);
    return result;
}

// ---- The hit model against the player ----

void chrlvUpdateShottavosum(ChrRecord* chr, int32_t* onTarget, int32_t* hitShown, int32_t item) {
    *onTarget = 0;
    *hitShown = 0;
    PropRecord* player = get_curplayer_positiondata();
    if (!player || !chr->prop) return;
    ++s_hitModelCalls;
    TavoShotTrace t;
    const Coord3d d = sub(player->pos, chr->prop->pos);
    const float d2 = lengthSquared(d);
    t.dist = std::sqrt(d2);
    t.limit = chrlvGetAimLimitAngle(d2);
    t.angle = gmath::wrapAngle(gmath::atan2f(d.x, d.z) - chrlvGetSubrotySideback(chr));
    // The wrapped angle covers one turn from 0, so a small error to one side shows up near 0 and
    // to the other near 2pi; both ends have to be compared.
    t.onTarget = *onTarget = t.angle < t.limit || t.angle > kTwoPi - t.limit ? 1 : 0;
    t.showBefore = t.showAfter = tavoviewGetIfCurrentPlayerDamageShowTime();
    t.healthBefore = t.healthAfter = tavoviewGetCurrentPlayerHealth();
    t.armourBefore = t.armourAfter = get_TAVOdata_watch_armor();
    t.before = t.after = chr->shottavosum;
    // While the damage display runs, or off target, nothing is added, but the sum gathered so far
    // is kept.
    if (!t.showBefore && t.onTarget) {
        float c = kHitStep * g_GlobalTimerDelta;
        if (t.dist > kHitFalloffDistance) c *= kHitFalloffDistance / t.dist;
        const int32_t q = chr->accuracyrating;
        // Rating 10 doubles the gain, -50 halves it, and -100 or less adds nothing at all.
        if (q > 0) c *= 1.0f + float(q) / 10.0f;
        else if (q >= -99 && q < 0) c *= float(q + 100) / 100.0f;
        else if (q < -99) c = 0.0f;
        const float m = get_K44_accuracy_mod();
        // Up to 1 the modifier multiplies directly; above it the gain rises ever more steeply, to
        // about 9000 times at m = 10, where the 0.001 keeps the divisor off 0.
        c *= m <= 1.0f ? m : 9.0f / (10.001f - m);
        c *= g_AiAccuracyModifier;
        const bool shotgun = item == kItemShotgunA || item == kItemShotgunB;
        // An item without automatic fire gains double, and a shotgun doubles again, so a shotgun
        // without automatic fire gets four times the base.
        if (automaticRate(item) <= 0) c *= 2.0f;
        if (shotgun) c *= 2.0f;
        t.increment = c;
        chr->shottavosum += c;
        if (chr->shottavosum >= 1.0f) {
            t.damage = tavowalkItemGetDestructionAmount(item) * kDamageScale * g_AiDamageModifier *
                       get_K44_damage_mod() * (shotgun ? 3.0f : 1.0f);
            tavoviewCallRecordDamageKills(t.damage, chrlvGetSubrotySideback(chr), -1, 1);
            // The surplus over 1 is dropped, so a new sum starts from nothing after a hit.
            chr->shottavosum = 0.0f;
            if (tavoviewGetIfCurrentPlayerDamageShowTime()) *hitShown = 1;
            t.showAfter = tavoviewGetIfCurrentPlayerDamageShowTime();
            t.healthAfter = tavoviewGetCurrentPlayerHealth();
            t.armourAfter = get_TAVOdata_watch_armor();
        }
        t.after = chr->shottavosum;
    }
    traceTavoShot(chr, item, t, player);
}

// ---- Sound ----

void chrlvPlayGunfireSound(ChrRecord* chr, int32_t hand, int32_t fired) {
    PropRecord* weapon = chrGetEquippedWeaponProp(chr, hand);
    if (!weapon || !weapon->record || !fired) return;
    const int32_t item = chrWeaponItem(weapon);
    const int32_t rate = tavowalkItemGetSoundTriggerRate(item);
    // A rate of 0 sounds on every fired step. Otherwise the bit keeps the second hand quiet, and
    // the stamp blocks up to and including its own time: rate 6 at time 100 stores 106, and 107
    // can sound again.
    if (rate != 0 &&
        ((chr->hidden & ChrHiddenFlag::GUNFIRE_SOUND_STARTED) || chr->gunfiresoundtime[hand] >= g_GlobalTimer))
        return;
    SoundHandle* slots = &chr->soundhandles[hand * 2];
    for (int32_t i = 0; i < 2; ++i)
        if (slots[i] && sndGetPlayingState(slots[i])) sndDeactivate(slots[i]);
    const uint16_t sound = tavowalkItemGetSound(item);
    // With both slots still occupied nothing is played and the time stamp is not moved, so the
    // next step may try again.
    SoundHandle* free = !slots[0] ? &slots[0] : !slots[1] ? &slots[1] : nullptr;
    if (sound == 0 || !free) return;
    SoundHandle handle = sndPlaySfxTagged(g_musicSfxBufferPtr, int16_t(sound), free, __FILE__, __LINE__);
    chrobjSndCreatePostEventDefault(handle, chr->prop ? &chr->prop->pos : nullptr);
    chr->gunfiresoundtime[hand] = g_GlobalTimer + rate;
    chr->hidden |= ChrHiddenFlag::GUNFIRE_SOUND_STARTED;
}

// ---- The fire step ----

void chrlvFireWeaponRelated(ChrRecord* chr, int32_t hand) {
    PropRecord* weapon = chrGetEquippedWeaponProp(chr, hand);
    PropRecord* prop = chr->prop;
    if (!weapon || !prop) return;
    const int32_t item = chrWeaponItem(weapon);
    const int32_t rate = automaticRate(item);
    const bool automatic = rate > 0;

    // 1. An automatic weapon aimed at the player stops two seconds after the last clear line to it.
    const bool targetedAtPlayer =
        !(isAction(chr, ChrAction::ATTACK) && !(uint32_t(chr->act_attack.attackflags) & AF::PLAYER));
    // The return skips the finish label, so nothing is reported or sounded, and the shot count
    // does not advance.
    if (targetedAtPlayer && automatic && chr->lastvisibletarget60 < g_GlobalTimer - kSightMemoryTicks) {
        chrSetFiring(chr, hand, 0);
        return;
    }

    // 2. The rate: steps between shots still report and sound with tracer 1 but show no flash.
    int32_t tracer = 1, flash = 0;
    const uint8_t count = ++chr->firecount[hand];
    if (automatic) {
        // With rate 3, counts 3, 6 and 9 fire, and 6 and 12 have a tracer. The braces after this
        // are needed: C++ forbids a goto into the scope of initialised locals, and the block ends
        // their scope before finish.
        if (count % rate != 0) goto finish;
        tracer = count % (2 * rate) == 0 || item == kItemAlwaysTracer ? 1 : 0;
    }
    {
        // 3, 4. Direction and muzzle.
        const float yaw = chrlvGetSubrotySideback(chr), pitch = chrlvGetAimUpAngle(chr);
        Coord3d muzzle;
        if (!chrlvGetWeaponMuzzlePos(chr, hand, &muzzle)) {
            // Used when the weapon gives no muzzle, as when it is off screen: 30 up and 10 to the
            // side, so at yaw 0 hand 0 fires from x - 10.
            const float side = hand == 0 ? -kMuzzleSide : kMuzzleSide;
            muzzle = {prop->pos.x + side * std::cos(yaw), prop->pos.y + kMuzzleUp, prop->pos.z - side * std::sin(yaw)};
        }

        // 5. A gun poking through a wall does not fire.
        StanTile* muzzleTile = prop->floorTile;
        const float h = muzzle.y - chr->ground;
        // Besides the check, this moves muzzleTile from the chr's tile to that of the muzzle,
        // where the line of fire, the ray and the launch all start.
        if (!stanTestLineUnobstructed(&muzzleTile, prop->pos.x, prop->pos.z, muzzle.x, muzzle.z,
                                      kGunThroughWallTypes, h, h, kLevelTop, kLevelBottom)) {
            // Takes the count back so that the shot stays due: with rate 3, count 3 returns to 2
            // and the next step tries again. Tracer 0 makes this step silent.
            --chr->firecount[hand];
            tracer = 0;
            goto finish;
        }

        // 6, 7. The line of fire, then the shot ray with its impact pulled back off the wall.
        const int32_t onTarget = chrlvIsTargetInLineOfFire(chr, &muzzle, muzzleTile);
        const Coord3d dir = {std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
        const Coord3d end = {muzzle.x + kShotLength * dir.x, muzzle.y + kShotLength * dir.y,
                             muzzle.z + kShotLength * dir.z};
        chrSetMoving(chr, 0);
        stanClearSavedCollision();
        // A copy, because the launch further down still needs the tile of the muzzle.
        StanTile* walked = muzzleTile;
        Coord3d hit = end;
        StanTile* hitTile = nullptr;
        PropRecord* blocker = nullptr;
        if (!stanTestLineUnobstructed(&walked, muzzle.x, muzzle.z, end.x, end.z, kShotTypes, muzzle.y, muzzle.y,
                                      end.y, end.y)) {
            chrlvStanLineDirIntersection(&muzzle, &dir, &hit);
            // shot2 is measured to this pulled-back point, so the limits on it lie 26 units
            // farther out at the wall: a launcher needs a wall more than 426 units away.
            hit = {hit.x - kPullBack * dir.x, hit.y - kPullBack * dir.y, hit.z - kPullBack * dir.z};
            hitTile = walked;
            blocker = stanSavedColl_posData;
        }
        chrSetMoving(chr, 1);
        const float shot2 = lengthSquared(sub(hit, muzzle));

        // 8. Launchers fire a projectile instead of a bullet, never at a wall this close.
        if (item == kItemRocketLauncher || item == kItemGrenadeLauncher) {
            if (!(shot2 > kLauncherMinSquared)) {
                tracer = 0;
                goto finish;
            }
            launchProjectile(chr, item == kItemRocketLauncher, muzzle, muzzleTile, dir, yaw, pitch);
            tracer = 1;
            flash = 1;
            goto finish;
        }

        // 9. Bullets: the hit model when the shot reaches the player, else a miss.
        bool miss = true;
        PropRecord* player = get_curplayer_positiondata();
        if (targetedAtPlayer && onTarget) {
            const Coord3d reach = player ? Coord3d{player->pos.x - kPlayerReachBack * dir.x,
                                                   player->pos.y - kPlayerReachBack * dir.y,
                                                   player->pos.z - kPlayerReachBack * dir.z}
                                         : muzzle;
            if (player && shot2 >= lengthSquared(sub(reach, muzzle))) {
                int32_t aimed = 0, shown = 0;
                // Runs only if the ray gets at least to 15 units before the player. A shot that
                // does not show as a hit still goes on to handleMiss, so it strikes whatever
                // stopped its ray.
                chrlvUpdateShottavosum(chr, &aimed, &shown, item);
                if (aimed && inAttack(chr)) chr->act_attack.lastgoodshot60 = g_GlobalTimer;
                if (shown) {
                    hit = player->pos;
                    recall_joy2_hits_edit_detail_edit_flag(item, player, -1);
                    miss = false;
                }
            }
        } else if (inAttack(chr)) {
            chr->act_attack.lastgoodshot60 = g_GlobalTimer;
        }
        if (miss)
            handleMiss(chr, blocker, hitTile,
                       ObjectShot{hand, item, targetedAtPlayer ? 1 : 0, onTarget, tracer, muzzle, dir, hit, shot2});

        // 10. The tracer of the guns that show one.
        if (tracer && ((item >= 4 && item <= 14) || (item >= 18 && item <= 22)))
            CapBeamLengthAndDecideIfRendered(&chr->gunbeams[hand], item, &muzzle, &hit);
        // Until here tracer only chose whether the beam is drawn; set back to 1, shots between
        // tracers are reported and sounded like the rest.
        tracer = 1;
        flash = 1;
    }

finish:
    // 11. Every step of a hand with a weapon reports, sounds and sets its flash.
    minimap_note_guard_fired(chr, hand, item, tracer);
    chrlvPlayGunfireSound(chr, hand, tracer);
    // flash is 1 only after a bullet or a launch, so the steps between shots hide it again.
    chrSetFiring(chr, hand, flash);
}
