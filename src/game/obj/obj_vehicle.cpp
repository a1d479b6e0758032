// obj_vehicle.cpp -- objects driven by AI lists: the vehicle that drives a patrol path over the tiles,
// stopping and ramping back when something is in its way, and the aircraft that follows an animation
// with a spinning rotor; their engine loops and part matrices.
#include <cmath>

#include "game/anim/anim.h"
#include "game/chr/chr.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_trace.h"
#include "game/setup/setup.h"
#include "game/snd/snd.h"
#include "game/stan/stan.h"
#include "game/waypoint/waypoint.h"
#include "platform/boot/crash.h"

namespace {

// Read in two ways: a vehicle takes its heading anew once, while an aircraft turns its rotor about
// z instead of y and stays without engine sound.
constexpr uint32_t kRetakeHeading = 0x20000000; // flags
constexpr uint32_t kSilenced = 0x80000;         // flags2
constexpr int32_t kAiKind = 1;
constexpr int16_t kVehicleEngineSound = 65, kAircraftEngineSound = 58;
constexpr float kVehicleFadeStart = 2000.0f, kVehicleFadeEnd = 3000.0f;
// Radians. Braking is twice the acceleration, and sixty steps of acceleration add up to the top
// rate of about 0.375 degrees.
constexpr float kTurnAccel = 0.000109083085f, kTurnBrake = 0.00021816617f, kTurnMax = 0.006544985f;
constexpr float kAimRadius = 10.0f, kArriveRadius = 100.0f, kClearRadius = 10.0f;
constexpr int32_t kMoveTypes = 0x1F;
constexpr float kWaitTicks = 60.0f;
constexpr float kWheelSizeLimit = 100000.0f, kWheelSizeMin = 0.0001f;
constexpr float kCraftYaw22 = 2.3561945f, kCraftYaw26 = 3.92699075f;
constexpr int32_t kCraftStage22 = 22, kCraftStage26 = 26;
constexpr float kCraftScale = 1.0438f, kLongCraftScale = 10.438f;
constexpr int32_t kLongCraftEntry = 1;
constexpr int32_t kBoundPadBase = 10000;

Coord3d padPos(const PadRecord* pad) { return pad ? pad->pos : Coord3d{}; }

// The pad of the waypoint the path's entry names; null past the list's end or for an entry that names
// no waypoint or pad, so a bad list ends the drive instead of reading past the setup.
const PadRecord* pathPad(const PatrolPath* path, uint32_t index) {
    if (!path || !path->pads || (path->len >= 0 && int64_t(index) >= path->len)) return nullptr;
    const int32_t w = path->pads[index];
    if (w < 0 || !g_CurrentSetup.waypoints || w >= waypointCount()) return nullptr;
    const int32_t pad = g_CurrentSetup.waypoints[w].padnum;
    if (!g_CurrentSetup.pads || pad < 0 || pad >= g_SetupPadCount) return nullptr;
    return &g_CurrentSetup.pads[pad];
}

// A looping engine sound kept going while `on`, else stopped and its slot let go.
void engineLoop(SoundHandle* slot, int16_t sound, bool on, int32_t volume, const char* source) {
    if (!on) {
        propSndStopSlot(slot, source);
        *slot = nullptr;
        return;
    }
    propSndDropStaleSlot(slot, source);
    if ((!*slot || !sndGetPlayingState(*slot)) && !lvlGetControlsLockedFlag())
        sndPlaySfxTagged(g_musicSfxBufferPtr, sound, slot, __FILE__, __LINE__);
    if (*slot) sndCreatePostEvent(*slot, SND_EVT_VOLUME, volume);
}

// With no path the vehicle rolls out: the target speed is 0 and the ramp gets 60 ticks, so it is
// not stopped on the spot.
void endPath(VehicleObject* v) {
    v->path = nullptr;
    v->targetSpeed = 0.0f;
    v->speedRampTime = kWaitTicks;
}

void retakeHeading(VehicleObject* v, float heading) {
    v->heading = heading;
    v->base.flags &= ~kRetakeHeading;
    vehicleUpdateGroundPose(v);
}

// The third row is the forward axis, (sin h, 0, cos h) for a heading h on level ground, so atan2f
// of x and z gives h with 0 along +z.
float headingFromMatrix(const ObjectRecord& o) { return gmath::atan2f(o.mtx.m[2][0], o.mtx.m[2][2]); }

// The five tile walks around the footprint box under the matrix, from the new position.
bool footprintOnTiles(VehicleObject* v) {
    ObjectRecord& o = v->base;
    const auto* box = static_cast<const ModelNodeBboxRecord*>(
        modelGetSwitchDataSafe(o.model->header, 7, sizeof(ModelNodeBboxRecord)));
    if (!box) return true;
    const float xs[4] = {box->xmin, box->xmax, box->xmax, box->xmin};
    const float zs[4] = {box->zmin, box->zmin, box->zmax, box->zmax};
    PropRecord* prop = o.prop;
    StanTile* tile = prop->floorTile;
    float fromX = prop->pos.x, fromZ = prop->pos.z;
    // The first walk goes from the centre to corner 0, the other four along the edges and back to
    // corner 0, as k % 4 is 0 again for k = 4. Each starts on the tile the last one ended on, so
    // one gap anywhere fails the whole footprint.
    for (int k = 0; k <= 4; ++k) {
        const float x = xs[k % 4], z = zs[k % 4];
        const float toX = prop->pos.x + x * o.mtx.m[0][0] + z * o.mtx.m[2][0];
        const float toZ = prop->pos.z + x * o.mtx.m[0][2] + z * o.mtx.m[2][2];
        if (!tile || !walkTilesBetweenPoints_NoCallback(&tile, fromX, fromZ, toX, toZ)) return false;
        fromX = toX;
        fromZ = toZ;
    }
    return true;
}

void traceState(const char* event, VehicleObject* v, const Coord3d* target, const Coord3d* candidate) {
    vehicleStateTracePrintf(event, &v->base, v, target, candidate, 0);
}

// Moves the vehicle one frame along its heading; false when the way or its footprint is blocked, with
// everything put back.
bool step(VehicleObject* v, const float* axle, float turnBefore, const Coord3d& target) {
    ObjectRecord& o = v->base;
    PropRecord* prop = o.prop;
    const float dt = g_GlobalTimerDelta;
    // turnBefore is the heading before this tick's turn, not a turn speed, so a is the turn per
    // unit of time. A frozen timer gives 0 instead of a division by zero.
    float a = dt != 0.0f ? (v->heading - turnBefore) / dt : 0.0f;
    if (a < 0.0f) a += gmath::kTwoPi;
    const float side = std::sin(a) * axle[2] * o.model->scale * dt;
    const float forward = v->speed * dt;
    const float sh = std::sin(v->heading), ch = std::cos(v->heading);
    // Forward goes along (sin, cos) of the heading and side at a right angle to it. With heading
    // 0, forward 5 and side 0.2 the vehicle moves 5 in z and -0.2 in x.
    const Coord3d to = {prop->pos.x + forward * sh - side * ch, prop->pos.y, prop->pos.z + forward * ch + side * sh};

    // The vehicle's own footprint is not in its way.
    objSetCollisionEnabled(prop, 0);
    StanTile* tile = prop->floorTile;
    // The line test leaves tile at the far end. The volume test then gets a copy, because that
    // tile is the one stored if the move is accepted.
    bool clear = tile && stanTestLineUnobstructed(&tile, prop->pos.x, prop->pos.z, to.x, to.z, kMoveTypes, 0.0f, 1.0f,
                                                  0.0f, 1.0f) && tile;
    if (clear) {
        StanTile* at = tile;
        clear = stanTestVolume(&at, to.x, to.z, kClearRadius, kMoveTypes, 0.0f, 1.0f) < 0;
    }
    objSetCollisionEnabled(prop, 1);
    if (!clear) {
        traceState("move_rejected_nav", v, &target, &to);
        return false;
    }

    const Coord3d oldPos = prop->pos, oldRuntime = o.runtimepos;
    StanTile* oldTile = prop->floorTile;
    // The remaining tests work on the object in its new place, so position, tile, collision data
    // and rooms are all moved first. On failure the saved values go back and the last two are
    // worked out again.
    prop->pos.x = o.runtimepos.x = to.x;
    prop->pos.z = o.runtimepos.z = to.z;
    prop->floorTile = tile;
    chrobjCollisionRelated(&o);
    setupUpdateObjectRoomPosition(&o);
    if (!chrobjPropIsClearOfProps(prop) || !footprintOnTiles(v)) {
        traceState("move_rejected_footprint", v, &target, &to);
        prop->pos = oldPos;
        o.runtimepos = oldRuntime;
        prop->floorTile = oldTile;
        chrobjCollisionRelated(&o);
        setupUpdateObjectRoomPosition(&o);
        return false;
    }
    traceState("move_accepted", v, &target, &to);
    vehicleUpdateGroundPose(v);
    if (!(o.flags & OBJFLAG_KEEP_SHADE)) propSetDimShadeFromTile(prop, o.nextcol);
    detonate_proxmine_In_range(&o.runtimepos);
    return true;
}

} // namespace

// Drives one frame. The AI list runs first, as it may change path and speed; then come the speed
// ramp, the engine sound, the choice of a heading and the step itself. A blocked step leaves the
// place and heading as they were before it. The path index moves on only after a step that was
// made.
void vehicleTick(VehicleObject* v) {
    ObjectRecord& o = v->base;
    PropRecord* prop = o.prop;
    if (!prop || !o.model || !o.model->header) return;
    const float h0 = v->heading;
    ai(v, kAiKind);
    objRamp(&v->speed, v->targetSpeed, &v->speedRampTime);

    const int32_t volume = chrobjSndGetVolumeAtPosRange(&prop->pos, kVehicleFadeStart, kVehicleFadeEnd);
    // The target speed counts too, so the engine is heard as soon as the vehicle is told to start.
    const bool running = !(o.flags2 & kSilenced) && objGetDestroyedLevel(&o) == 0 &&
                         (v->speed > 0.0f || v->targetSpeed > 0.0f) && volume > 0;
    engineLoop(&v->engineSound, kVehicleEngineSound, running, volume, "vehicle_loop_update");

    const PadRecord* pad = pathPad(v->path, v->pathIndex);
    if (v->path && !pad) endPath(v);
    const Coord3d target = padPos(pad);
    float aim = h0;
    if (pad) {
        aim = gmath::atan2f(target.x - prop->pos.x, target.z - prop->pos.z);
        if (o.flags & kRetakeHeading) retakeHeading(v, aim);
    } else if (o.flags & kRetakeHeading) {
        retakeHeading(v, headingFromMatrix(o));
    }
    if (vehicleStateTraceEnabled() && g_frame_count_diag % vehicleStateTraceInterval() == 0)
        traceState("tick", v, pad ? &target : nullptr, nullptr);
    if (v->speed <= 0.0f) return;

    const float headingBefore = v->heading, turnBefore = v->turnSpeed;
    if (pad) {
        const Coord3d dir = {std::sin(v->heading), 0.0f, std::cos(v->heading)};
        // When the line ahead already passes within 10 units of the pad the heading is kept, which
        // avoids small corrections back and forth.
        if (chrlvRayHitsCircle2D(&prop->pos, &dir, &target, kAimRadius)) aim = v->heading;
    }
    chrobjCallsApplySpeed(&v->heading, aim, &v->turnSpeed, kTurnAccel, kTurnBrake, kTurnMax);
    // On course with a turn speed no greater than one braking step, the rest is dropped so the
    // vehicle does not swing past.
    if (v->heading == aim && std::fabs(v->turnSpeed) <= kTurnBrake) v->turnSpeed = 0.0f;

    const auto* axle = static_cast<const float*>(modelGetSwitchDataSafe(o.model->header, 3, 3 * sizeof(float)));
    if (!axle) {
        traceState("missing_switch_3", v, &target, nullptr);
        return;
    }
    const Coord3d from = prop->pos;
    if (!step(v, axle, headingBefore, target)) {
        // Stopped dead: speed up again to the old speed over the wait.
        if (v->speedRampTime < 0.0f) {
            // A negative ramp time means no ramp is running, so the present speed is the one to
            // return to. Blocked at speed 8, the vehicle gets target 8 over 60 ticks from 0.
            // Blocked again during that ramp, it keeps the target of 8 instead of taking the lower
            // speed it had reached.
            v->speedRampTime = kWaitTicks;
            v->targetSpeed = v->speed;
        }
        v->speed = 0.0f;
        v->turnSpeed = turnBefore;
        v->heading = headingBefore;
        return;
    }
    if (pad && chrlvIsArrivingLaterallyAtPos(&from, &prop->pos, &target, kArriveRadius)) {
        ++v->pathIndex;
        if (!pathPad(v->path, v->pathIndex)) endPath(v);
        traceState("path_step", v, &target, nullptr);
    }
}

// Builds the four wheel matrices on the body's slot 0, which must be filled already. The wheel
// angle is kept in the vehicle and advances only when handled is set, so further views of the
// frame draw the same roll.
void vehicleUpdatePartMatrices(VehicleObject* v, int32_t handled) {
    ObjectRecord& o = v->base;
    ModelInstance* model = o.model;
    ModelFileHeader* header = model ? model->header : nullptr;
    if (!header || !model->renderPos) return;
    Mtxf* m = model->renderPos;
    const int32_t count = modelGetRenderPosCount(model);
    ModelNode* wheels[5] = {};
    bool whole = count >= 5;
    for (int n = 1; n <= 4; ++n) whole = (wheels[n] = modelGetSwitchNodeSafe(header, n)) != nullptr && whole;
    const char* name = header->name ? header->name : "<unnamed>";
    if (!whole) {
        for (int32_t i = 1; i < count; ++i) matrix_4x4_set_identity(&m[i]);
        vehiclePoseTracePrintf("kind=vehicle name=%s model=%p layout=missing obj=%p switches=%p numSwitches=%d "
                               "matrices=%d safe1=%p safe2=%p safe3=%p safe4=%p safe5=%p",
                               name, static_cast<void*>(header), static_cast<void*>(v),
                               static_cast<void*>(header->switches), int(header->switchCount), int(count),
                               static_cast<void*>(wheels[1]), static_cast<void*>(wheels[2]),
                               static_cast<void*>(wheels[3]), static_cast<void*>(wheels[4]),
                               static_cast<void*>(modelGetSwitchNodeSafe(header, 5)));
        return;
    }
    const float scale = model->scale, dt = g_GlobalTimerDelta;
    // The wheel box's first 20 bytes hold its x and y bounds; the height is the wheel's diameter.
    float drawnRoll = v->wheelAngle;
    if (const auto* box = static_cast<const ModelNodeBboxRecord*>(modelGetSwitchDataSafe(header, 5, 20))) {
        const float d = scale * (box->ymax - box->ymin);
        // Rejects sizes that are absurdly large or near zero, the latter because the roll is
        // divided by d.
        if (std::fabs(d) <= kWheelSizeLimit && handled && std::fabs(d) > kWheelSizeMin) {
            // Distance over radius: the formula comes down to 2 * distance / d, so a wheel 40 high
            // and a move of 5 give 0.25 radians.
            const float roll = v->speed * dt * gmath::kTwoPi / (d * gmath::kTwoPi * 0.5f);
            v->wheelAngle = gmath::wrapAngle(v->wheelAngle + roll);
            v->wheelAngle = drawnRoll = gmath::wrapAngle(v->wheelAngle + roll);
        }
    }
    if (v->speed > 0.0f) {
        const Coord3d front = objSwitchNodePosition(wheels[1]), rear = objSwitchNodePosition(wheels[3]);
        const float w = scale * (rear.z - front.z), t = v->turnSpeed;
        if (t >= 0.0f) {
            // The wheels are turned further than the body, by the angle at which the front has to
            // travel. For t = 0.01, w = 100 and speed 5 that is atan2f(1.0, 4.995) = 0.198, stored
            // as 2 pi - 0.198 = 6.086; for t = -0.01 it is 0.198. With t = 0 it stays 0.
            float s = std::fmax(t, gmath::atan2f(w * std::sin(t), w * std::cos(t) - (w - v->speed)));
            if (t > 0.0f) s = gmath::kTwoPi - s;
            v->steerAngle = s;
        } else {
            const float a = gmath::atan2f(w * std::sin(-t), w * std::cos(t) - (w - v->speed));
            v->steerAngle = -t > a ? -t : a;
        }
    }
    Mtxf roll, steer, turn;
    matrix_4x4_set_rotation_around_x(drawnRoll, &roll);
    matrix_4x4_set_rotation_around_y(v->steerAngle, &steer);
    // The roll is applied first and the steering after it, so a steered wheel still rolls about
    // its own axle. The rear pair gets the roll alone.
    matrix_4x4_multiply(&steer, &roll, &turn);
    objLeafMatrix(m[0], wheels[1], turn, &m[1]);
    objLeafMatrix(m[0], wheels[2], turn, &m[2]);
    objLeafMatrix(m[0], wheels[3], roll, &m[3]);
    objLeafMatrix(m[0], wheels[4], roll, &m[4]);
    vehiclePoseTracePrintf("kind=vehicle name=%s model=%p layout=ok wheel=%.4f speed=%.4f turn=%.4f "
                           "slot0_t=(%.2f,%.2f,%.2f)",
                           name, static_cast<void*>(header), double(v->wheelAngle), double(v->speed),
                           double(v->turnSpeed), double(m[0].m[3][0]), double(m[0].m[3][1]), double(m[0].m[3][2]));
}

// ---- Aircraft ----

namespace {

// Pad numbers from 10000 on name bound pads: 10003 reads boundPads[3]. A number outside its list,
// or a list that is not loaded, gives height 0.
float padHeight(int32_t pad) {
    if (pad >= 0 && pad < kBoundPadBase)
        return g_CurrentSetup.pads && pad < g_SetupPadCount ? g_CurrentSetup.pads[pad].pos.y : 0.0f;
    const int32_t b = pad - kBoundPadBase;
    return b >= 0 && g_CurrentSetup.boundPads && b < g_SetupBoundPadCount ? g_CurrentSetup.boundPads[b].pad.pos.y
                                                                          : 0.0f;
}

// The second list keeps table offsets.
bool isLongCraftAnim(const AnimHeader* anim) {
    const uint64_t offset = animation_table_ptrs2[kLongCraftEntry];
    return anim && ptr_animation_table && offset != 0 && offset != ANIM_PLACEHOLDER && offset < ANIM_TABLE_BYTES &&
           reinterpret_cast<const uint8_t*>(anim) == ptr_animation_table + offset;
}

void followAnimation(AircraftObject* craft) {
    ObjectRecord& o = craft->base;
    ModelInstance* model = o.model;
    AnimHeader* anim = objecthandlerGetModelAnim(model);
    if (!anim) return;
    // The model is given the object's place, advanced, and then asked for the new one. Scale and
    // yaw are set before the animation ticks, so that this tick's movement already uses them.
    setsuboffset(model, &o.runtimepos);
    float yaw = 0.0f;
    if (isLongCraftAnim(anim)) {
        modelSetAnimTranslationScale(model, kLongCraftScale);
        yaw = gmath::kPi;
    } else {
        modelSetAnimTranslationScale(model, kCraftScale);
        const int32_t stage = lvlGetCurrentStageToLoad();
        if (stage == kCraftStage22) yaw = kCraftYaw22;
        else if (stage == kCraftStage26) yaw = kCraftYaw26;
    }
    setsubroty(model, yaw);
    modelTickAnimQuarterSpeed(model, g_ClockTimer, 1);
    subcalcpos(model);
    getsuboffset(model, &o.runtimepos);
    PropRecord* prop = o.prop;
    prop->pos.x = o.runtimepos.x;
    prop->pos.z = o.runtimepos.z;
    const float padY = padHeight(o.pad);
    // The pad's height is added to the height the model gave. With 120 from the model and a pad at
    // 300, the object and its prop go to 420, which is then written back to the model so that the
    // three agree.
    o.runtimepos.y += padY;
    prop->pos.y = o.runtimepos.y;
    setsuboffset(model, &o.runtimepos);
    if (const ModelNodeBboxRecord* box = chrobjGetBboxFromObjFile(model->header))
        propSetupTracePrintf("aircraft-tick frame=%d obj=%d pad=%d pos=(%.3f,%.3f,%.3f) padY=%.3f spanY=[%.3f,%.3f] "
                             "anim=%p",
                             g_frame_count_diag, int(o.modelnum), int(o.pad), double(o.runtimepos.x),
                             double(o.runtimepos.y), double(o.runtimepos.z), double(padY), double(box->ymin),
                             double(box->ymax), static_cast<void*>(anim));
}

} // namespace

// The animation places the craft; here only the rotor speed and a second value are ramped. The
// sound's volume is taken after the move, from the new place.
void aircraftTick(AircraftObject* craft) {
    ObjectRecord& o = craft->base;
    if (!o.prop || !o.model || !o.model->header) return;
    ai(craft, kAiKind);
    followAnimation(craft);
    objRamp(&craft->ramp2, craft->ramp2Target, &craft->ramp2Time);
    objRamp(&craft->rotorSpeed, craft->rotorTargetSpeed, &craft->rotorRampTime);
    const int32_t volume = chrobjSndGetVolumeAtPos(&o.runtimepos);
    const bool running = !(o.flags2 & kSilenced) && objGetDestroyedLevel(&o) == 0 && craft->rotorSpeed != 0.0f &&
                         !(o.flags & kRetakeHeading) && volume > 0;
    engineLoop(&craft->engineSound, kAircraftEngineSound, running, volume, "heli_loop_update");
}

void aircraftUpdatePartMatrices(AircraftObject* craft, int32_t handled) {
    ObjectRecord& o = craft->base;
    ModelInstance* model = o.model;
    ModelFileHeader* header = model ? model->header : nullptr;
    if (!header || !model->renderPos) return;
    Mtxf* m = model->renderPos;
    const int32_t count = modelGetRenderPosCount(model);
    ModelNode* rotor = modelGetSwitchNodeSafe(header, 2);
    // Slots 0 to 2 are the root, the body and the rotor; a model without them is left alone.
    if (count <= 2 || !rotor) return;
    // Advanced in one view a frame. A full rotorSpeed is added whatever the length of the frame,
    // and nothing while the clock stands still.
    if (handled && g_ClockTimer > 0) craft->rotorAngle = gmath::wrapAngle(craft->rotorAngle + craft->rotorSpeed);
    if (objecthandlerGetModelAnim(model)) {
        ModelRenderContext ctx{};
        ctx.baseMtx = camGetWorldToScreenMtxf();
        ctx.mtxList = m;
        subcalcmatrices(&ctx, model);
    } else {
        m[1] = m[0];
    }
    Mtxf turn;
    if (o.flags & kRetakeHeading) matrix_4x4_set_rotation_around_z(craft->rotorAngle, &turn);
    else matrix_4x4_set_rotation_around_y(craft->rotorAngle, &turn);
    objLeafMatrix(m[1], rotor, turn, &m[2]);
    // The tail rotor and the fixed part ride on the body.
    for (int32_t n : {3, 4}) {
        ModelNode* node = modelGetSwitchNodeSafe(header, n);
        const int32_t index = node ? modelFindNodeMtxIndex(node, 0) : -1;
        // -1 means no matrix, and 0 and 1 belong to the root and the body, which must not be
        // overwritten; the upper bound keeps the write inside the list.
        if (index <= 1 || index >= count) continue;
        if (n == 3) matrix_4x4_set_rotation_around_x(craft->rotorAngle, &turn);
        else matrix_4x4_set_identity(&turn);
        objLeafMatrix(m[1], node, turn, &m[index]);
    }
}
