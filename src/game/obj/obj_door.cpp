// obj_door.cpp -- doors: initialisation, the draw matrix, collision polygon and clipped vertices that
// follow the open position, the state machine with its linked rings, the portal and the door sounds.
#include <cmath>
#include <cstring>

#include "formats/big_endian.h"
#include "game/bg/bg.h"
#include "game/dyn/dyn.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/memp/memp.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/obj/obj_local.h"
#include "game/prop/prop.h"
#include "game/prop/prop_trace.h"
#include "game/setup/setup.h"
#include "game/snd/snd.h"
#include "game/stan/stan.h"
#include "platform/audio/audio_voice.h"

namespace {

// Each door is driven by one number, openPos: 0 is shut and maxFrac is fully open, and the matrix,
// the local box, the blocking polygon and the cut vertices are worked out afresh from it. doorInit
// builds the door at rest and runs that chain once; afterwards, code that changes openPos must
// call doorUpdateCollisionBbox before doorClipModelVertices, because the cut reads the box that
// the first one writes. Requests to open or close go through doorActivate, which sets the door and
// then its linked doors. Starting and finishing a movement plays sounds through two slots owned by
// the door and switches the portal.
constexpr float kTinyScale = 1e-6f;
constexpr float kTallReach = 1000.0f;     // DOORFLAG_TALL at each end
constexpr float kFallingBelow = 10000.0f; // a falling door blocks this far below its position
constexpr float kFallingAbove = 1000.0f;
constexpr float kStillBand = 50.0f;       // what still blocks of an open type 6 or 7 door
constexpr float kStillFraction = 0.4f;
constexpr float kSoundFadeStart = 5000.0f, kSoundFadeEnd = 6000.0f;
constexpr int kVertexBytes = 16; // display-list vertex: x, y, z at 0, 2, 4; s, t at 8, 10

int modelnumOf(const DoorObject* door) { return door->base.modelnum; }

ModelFileHeader* headerOf(const DoorObject* door) {
    return door->base.model ? door->base.model->header : nullptr;
}

int32_t vertexCountOf(const ModelNode* node) {
    return static_cast<const ModelNodeDlCollisionRecord*>(node->data)->vertexCount;
}

// The door keeps its box as six bare floats in the order xmin, xmax, ymin, ymax, zmin, zmax; this
// puts them back into the record that the footprint and height helpers take. The result includes a
// cut already made by doorUpdateCollisionBbox, so it can be smaller than the model's own box.
ModelNodeBboxRecord localBox(const DoorObject* door) {
    ModelNodeBboxRecord box{};
    box.part = int32_t(door->localBboxPart);
    box.xmin = door->localBbox[0];
    box.xmax = door->localBbox[1];
    box.ymin = door->localBbox[2];
    box.ymax = door->localBbox[3];
    box.zmin = door->localBbox[4];
    box.zmax = door->localBbox[5];
    return box;
}

Coord3d soundPos(const DoorObject* door) { return door->base.prop ? door->base.prop->pos : door->base.runtimepos; }

int traceState(const DoorObject* door) { return door->doorState; }

// The format is built in two passes: the doubled percent signs come out of snprintf as single ones
// and are filled in by the trace call. The text in what therefore becomes part of a format and
// must hold no percent sign, and the whole line has to fit in 96 bytes or its tail is cut.
void traceEdge(DoorObject* door, const char* what) {
    char format[96];
    std::snprintf(format, sizeof format, "%s obj=%%d portal=%%d state=%%d openPos=%%.3f", what);
    doorTraceDoorPrintf(&door->base, format, modelnumOf(door), int(door->portal), traceState(door),
                        double(door->openPos));
}

// ---- Sounds ----

// One row per sound type: the one-shots and loop of starting to open and to close, and the one-shots of
// finishing; 0 is none.
struct DoorSounds {
    int16_t startShots[2];
    int16_t startLoop;
    bool closeStarts; // closing starts with the same sounds as opening
    int16_t finishOpen;
    int16_t finishClose;
};
// Indexed by soundType, so the rows may not be reordered. Row 1 starts either movement with shot
// 210 and loop 211 and ends either with shot 210; row 5 plays 188 on opening, nothing when closing
// starts, and 187 once shut.
constexpr DoorSounds kDoorSounds[DOOR_SOUND_TYPES] = {
    {{0, 0}, 0, false, 0, 0},       {{210, 0}, 211, true, 210, 210}, {{210, 0}, 7, true, 210, 210},
    {{202, 0}, 204, true, 203, 203}, {{214, 0}, 216, true, 215, 215}, {{188, 0}, 0, false, 0, 187},
    {{7, 0}, 0, false, 0, 7},        {{192, 0}, 191, true, 210, 210}, {{188, 0}, 7, true, 187, 187},
    {{0, 0}, 194, true, 195, 195},   {{196, 0}, 0, false, 0, 197},    {{7, 0}, 0, false, 0, 199},
    {{200, 0}, 0, false, 0, 201},    {{7, 0}, 7, true, 7, 7},         {{0, 0}, 218, true, 219, 219},
    {{0, 0}, 225, true, 226, 226},   {{214, 0}, 0, true, 215, 215},   {{7, 202}, 204, true, 203, 203},
};

// A sound type beyond the table gives null, which playStart and playFinish take as silence; they
// still stop the old sounds.
const DoorSounds* soundsOf(const DoorObject* door) {
    return door->soundType < uint32_t(DOOR_SOUND_TYPES) ? &kDoorSounds[door->soundType] : nullptr;
}

// A slot may hold a handle that fails the ownership check. It is dropped without being stopped,
// since the sound behind it may by then be in use elsewhere.
void clearStale(SoundHandle& slot, const char* source) {
    if (!slot || sndStateIsOwnedBySlot(slot, &slot)) return;
    portAudioTraceSfxJson("{\"event\":\"owner_stale_clear\",\"frame\":%d,\"source\":\"%s\",\"state\":\"%p\","
                          "\"slot\":\"%p\"}",
                          g_GlobalTimer, source, static_cast<void*>(slot), static_cast<void*>(&slot));
    slot = nullptr;
}

void playShot(DoorObject* door, int16_t sound) {
    if (sound <= 0) return;
    // No slot is passed, so the door keeps no handle to a one-shot: doorStopSounds cannot cut it
    // short, and its position is posted once and does not follow the door.
    SoundHandle h = sndPlaySfxTagged(g_musicSfxBufferPtr, sound, nullptr, __FILE__, __LINE__);
    if (!h) return;
    const Coord3d at = soundPos(door);
    chrobjSndCreatePostEvent(h, &at, kSoundFadeStart, kSoundFadeEnd);
}

void playLoop(DoorObject* door, int16_t sound) {
    if (sound <= 0) return;
    // The loop takes the first empty slot, openSound before closeSound, whichever way the door is
    // moving. With both taken nothing is started, as the door would have no handle left to stop
    // the loop by.
    SoundHandle* slot = !door->openSound ? &door->openSound : !door->closeSound ? &door->closeSound : nullptr;
    if (!slot) return;
    const Coord3d at = soundPos(door);
    const float scale = get_room_data_float1();
    // The hint is not tied to a handle, so it is set just before the loop starts and cleared right
    // after, to keep it from applying to a later sound.
    sndSetPositionHint(at.x * scale, at.y * scale, at.z * scale);
    sndPlaySfxTagged(g_musicSfxBufferPtr, sound, slot, __FILE__, __LINE__);
    sndClearPositionHint();
}

// Stopping comes first because it silences the loop of the previous movement and frees its slot
// for the new one. A type without closeStarts skips the table on closing but still has its old
// sounds stopped.
void playStart(DoorObject* door, bool closing) {
    doorStopSounds(door);
    if (const DoorSounds* s = soundsOf(door); s && (!closing || s->closeStarts)) {
        for (int16_t shot : s->startShots) playShot(door, shot);
        playLoop(door, s->startLoop);
    }
    doorUpdateSoundVolumes(door);
}

void playFinish(DoorObject* door, bool closing) {
    doorStopSounds(door);
    if (const DoorSounds* s = soundsOf(door)) playShot(door, closing ? s->finishClose : s->finishOpen);
    doorUpdateSoundVolumes(door);
}

// ---- State ----

void traceStateChange(DoorObject* door, int32_t from, int32_t to) {
    if (from == to) return;
    doorTraceDoorPrintf(&door->base, "state obj=%d %d->%d portal=%d openPos=%.3f", modelnumOf(door), int(from),
                        int(to), int(door->portal), double(door->openPos));
}

// The start of closing without the state change: an idle door that is not shut.
void beginClosing(DoorObject* door) {
    traceEdge(door, "start close");
    door->base.flags &= ~OBJFLAG_STARTS_OPEN;
    doorPlayOpenSound1(door);
}

// The closing rule of a linked door.
void closeLinked(DoorObject* d) {
    // An opening partner is turned round at once, a waiting one falls back to idle if it is shut,
    // and an idle one starts closing only if it stands ajar. The start effects run just for that
    // idle door; one reversed in mid-movement keeps the loop it already has.
    const int8_t from = d->doorState;
    if (from == DOORSTATE_CLOSING) return;
    const bool ajar = d->openPos > 0.0f;
    const int8_t to = from == DOORSTATE_IDLE || from == DOORSTATE_WAITING ? (ajar ? DOORSTATE_CLOSING : DOORSTATE_IDLE)
                                                                         : DOORSTATE_CLOSING;
    traceStateChange(d, from, to);
    if (from == DOORSTATE_IDLE && ajar) beginClosing(d);
    d->doorState = to;
}

// ---- Setup's door count ----
uint32_t s_ringGeneration = ~0u;
// Valid only while s_ringGeneration equals the current setup generation; doorRingLimit refreshes
// the two together.
int32_t s_ringLimit = 0;

} // namespace

int32_t doorRingLimit() {
    // The doors are counted once per setup, on the first call after the generation changes. A
    // setup with 12 doors gives 11, because a door can have at most the other eleven as partners;
    // a walk along the links can stop there even if they never lead back to the start.
    if (s_ringGeneration != g_SetupGeneration) {
        s_ringGeneration = g_SetupGeneration;
        const int32_t doors = load_proptype(1);
        // Doors made without a setup list (none in play) are bounded by the prop pool instead.
        s_ringLimit = doors > 0 ? doors - 1 : PROP_POOL_SIZE;
    }
    return s_ringLimit;
}

// The vertices are expected in the first grandchild of the root, and another node type or an empty
// vertex list gives null. Callers take a non-null result as a promise that data, vtx and a
// positive vertexCount are there.
ModelNode* doorCollisionNode(const DoorObject* door) {
    ModelFileHeader* header = headerOf(door);
    if (!header || !header->root || !header->root->child) return nullptr;
    ModelNode* node = header->root->child->child;
    if (!node || modelNodeType(node) != MODELNODE_DLCOLLISION || !node->data) return nullptr;
    const auto* rec = static_cast<const ModelNodeDlCollisionRecord*>(node->data);
    return rec->vtx && rec->vertexCount > 0 ? node : nullptr;
}

// The side axis is up cross look: up (0, 1, 0) and look (0, 0, 1) give (1, 0, 0). It is not
// normalised, so distances along it are true only when up and look are perpendicular unit vectors.
Coord3d doorPadSide(const PadRecord& p) {
    const float* u = p.up;
    const float* l = p.look;
    return {u[1] * l[2] - u[2] * l[1], u[2] * l[0] - u[0] * l[2], u[0] * l[1] - u[1] * l[0]};
}

const BoundPadRecord* doorGetBoundPad(const DoorObject* door) {
    // Read as unsigned 16 bits, a pad of -1 becomes 65535, so the index is never negative and one
    // test against the count is enough.
    const int32_t n = int32_t(uint16_t(door->base.pad));
    if (!g_CurrentSetup.boundPads || n >= g_SetupBoundPadCount) return nullptr;
    return &g_CurrentSetup.boundPads[n];
}

void doorShadeFromTile(DoorObject* door) {
    if (door->base.flags & OBJFLAG_KEEP_SHADE) return;
    set_color_shading_from_tile(door->base.prop, door->base.nextcol);
    // Halving has to follow the tile lookup that fills nextcol. Only the first three bytes are
    // halved, so 201 becomes 100 while the fourth byte is left as it was.
    for (int i = 0; i < 3; ++i) door->base.nextcol[i] = uint8_t(door->base.nextcol[i] / 2);
}

// Turns a setup record into a door at rest. The steps depend on each other: the model must exist
// before its scale is read, the scaled matrix, openPos and runtimepos must be set before the
// collision polygon is built, and the box made with the polygon is needed to cut the vertices.
PropRecord* doorInit(ObjectRecord* obj, const Coord3d* pos, const Mtxf* mtx, StanTile* tile, const Coord3d* opening,
                     const Coord3d* centre, float scale) {
    if (!obj) return nullptr;
    auto* door = reinterpret_cast<DoorObject*>(obj);
    // 1. The object on its model; one without a header cannot be drawn or collide.
    ModelFileHeader* header =
        obj->modelnum >= 0 && obj->modelnum < PROP_MODEL_ROWS ? PitemZ_entries[obj->modelnum].header : nullptr;
    PropRecord* prop = objInit(obj, header, nullptr, nullptr);
    if (!prop) return nullptr;
    if (!obj->model || !obj->model->header) {
        // The model and the prop are given back and the record's pointers cleared, so that later
        // code cannot follow them to something already freed.
        if (obj->model) clear_model_obj(obj->model);
        chrpropFree(prop);
        obj->prop = nullptr;
        obj->model = nullptr;
        return nullptr;
    }
    ModelInstance* model = obj->model;
    // 2. Every door has a collision block, whatever its flags say.
    if (!obj->collision) obj->collision = mempAllocBytesInBank(OBJ_COLLISION_BLOCK_BYTES, MEMP_BANK_STAGE);
    if (obj->collision) {
        // Clearing the block leaves a count of zero, meaning no polygon, until
        // doorUpdateCollisionBbox fills it further down. If the allocation failed the pointer
        // stays null, and the door functions that use the block test for that.
        std::memset(obj->collision, 0, OBJ_COLLISION_BLOCK_BYTES);
        obj->state |= OBJSTATE_HAS_COLLISION;
    }
    // 3-4.
    if (scale > kTinyScale) modelSetScale(model, model->scale * scale);
    obj->mtx = *mtx;
    // The scale goes into the three axis rows only. Row 3, the position, is left alone and is
    // replaced by doorGetModelMatrix in any case.
    const float s = model->scale;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) obj->mtx.m[r][c] *= s;
    // 5-7.
    door->slideVector = *opening;
    // A door placed open begins at maxFrac but idle. Its flag also keeps doorTick from closing it
    // automatically, and is cleared the first time the door starts to open or close.
    door->openPos = (obj->flags & OBJFLAG_STARTS_OPEN) ? door->maxFrac : 0.0f;
    door->doorState = DOORSTATE_IDLE;
    door->glassHits = 0;
    door->speed = 0.0f;
    door->linkedDoor = nullptr;
    door->clipVertices = nullptr;
    // The door's own vertex copy is allocated once for the stage: 24 vertices of 16 bytes take 384
    // bytes. It is filled only later, by doorTickMotion on a step at rest.
    if (door->doorFlags & DOORFLAG_CLIPPED)
        if (ModelNode* node = doorCollisionNode(door))
            door->clipVertices = static_cast<uint8_t*>(
                mempAllocBytesInBank(uint32_t(vertexCountOf(node)) * kVertexBytes, MEMP_BANK_STAGE));
    // A negative index means no portal, and the portal calls do nothing until a real one is
    // stored.
    door->portal = -1;
    door->openSound = nullptr;
    door->closeSound = nullptr;
    // 8.
    prop->type = kPropDoor;
    prop->record = obj;
    prop->pos = *pos;
    prop->floorTile = tile;
    // This is the resting place. doorGetModelMatrix adds the open offset to it afresh each time,
    // so movement must not be written back into it.
    obj->runtimepos = *centre;
    obj->flags |= OBJFLAG_COLLISION_BLOCK;
    // 9.
    doorTraceDoorPrintf(obj,
                        "init obj=%d type=%u flags=0x%08x flags2=0x%08x doorFlags=0x%04x pad=%u openPos=%.3f "
                        "maxFrac=%.3f perimFrac=%.3f modelScale=%.3f mtxScale=(%.3f,%.3f,%.3f) portal=%d prop=%p "
                        "model=%p stanRoom=%d",
                        modelnumOf(door), unsigned(door->doorType), obj->flags, obj->flags2, unsigned(door->doorFlags),
                        unsigned(uint16_t(obj->pad)), double(door->openPos), double(door->maxFrac),
                        double(door->perimFrac), double(model->scale),
                        double(std::sqrt(obj->mtx.m[0][0] * obj->mtx.m[0][0] + obj->mtx.m[0][1] * obj->mtx.m[0][1] +
                                         obj->mtx.m[0][2] * obj->mtx.m[0][2])),
                        double(std::sqrt(obj->mtx.m[1][0] * obj->mtx.m[1][0] + obj->mtx.m[1][1] * obj->mtx.m[1][1] +
                                         obj->mtx.m[1][2] * obj->mtx.m[1][2])),
                        double(std::sqrt(obj->mtx.m[2][0] * obj->mtx.m[2][0] + obj->mtx.m[2][1] * obj->mtx.m[2][1] +
                                         obj->mtx.m[2][2] * obj->mtx.m[2][2])),
                        int(door->portal), static_cast<void*>(prop), static_cast<void*>(model),
                        tile ? int(getTileRoom(tile)) : -1);
    // 10-11.
    doorUpdateCollisionBbox(door);
    doorClipModelVertices(door);
    if (obj->flags & OBJFLAG_KEEP_SHADE) {
        std::memcpy(obj->shadecol, obj->nextcol, sizeof obj->shadecol);
    } else {
        doorShadeFromTile(door);
        std::memcpy(obj->shadecol, obj->nextcol, sizeof obj->shadecol);
    }
    return prop;
}

// ---- Geometry ----

void doorGetModelMatrix(DoorObject* door, Mtxf* out) {
    // The unit of openPos depends on the type: degrees for a swinging door, a multiple of
    // slideVector for a sliding one. With a slideVector of (0, 200, 0) and openPos 0.5 the door is
    // placed 100 above its resting position.
    const ObjectRecord& o = door->base;
    *out = o.mtx;
    const uint16_t type = door->doorType;
    const BoundPadRecord* bp =
        type == DOORTYPE_SWING || type == DOORTYPE_SWING_Z ? doorGetBoundPad(door) : nullptr;
    if (bp) {
        const PadRecord& p = bp->pad;
        const float* u = p.up;
        const Coord3d s = doorPadSide(p);
        const float side[3] = {s.x, s.y, s.z};
        const bool reverse = o.flags & DOOR_FLAG_SWING_REVERSE;
        // The hinge lies at the pad's ymin along up and at one of its two side faces: xmax for a
        // reversed door or one that turns about z, xmin otherwise.
        const float across = type == DOORTYPE_SWING_Z || reverse ? bp->xmax : bp->xmin;
        const Coord3d hinge = {p.pos.x + u[0] * bp->ymin + side[0] * across,
                               p.pos.y + u[1] * bp->ymin + side[1] * across,
                               p.pos.z + u[2] * bp->ymin + side[2] * across};
        float a = door->openPos * gmath::kTwoPi / 360.0f;
        // A full turn less the angle is the same swing the other way, so 90 degrees becomes 270.
        if (reverse) a = gmath::kTwoPi - a;
        Mtxf placed = o.mtx, turn, turned;
        // A rotation turns about the origin, so the door is first expressed relative to its hinge,
        // then turned, then moved back. Without the shift it would sweep around the world origin.
        placed.m[3][0] = o.runtimepos.x - hinge.x;
        placed.m[3][1] = o.runtimepos.y - hinge.y;
        placed.m[3][2] = o.runtimepos.z - hinge.z;
        if (type == DOORTYPE_SWING_Z) matrix_4x4_set_rotation_around_z(a, &turn);
        else matrix_4x4_set_rotation_around_y(a, &turn);
        matrix_4x4_multiply(&turn, &placed, &turned);
        turned.m[3][0] += hinge.x;
        turned.m[3][1] += hinge.y;
        turned.m[3][2] += hinge.z;
        *out = turned;
    } else if (type == DOORTYPE_STILL_A || type == DOORTYPE_STILL_B || type == DOORTYPE_SWING ||
               type == DOORTYPE_SWING_Z) {
        // A swinging door without its bound pad has no hinge: it stays where it stands.
        out->m[3][0] = o.runtimepos.x;
        out->m[3][1] = o.runtimepos.y;
        out->m[3][2] = o.runtimepos.z;
    } else {
        out->m[3][0] = o.runtimepos.x + door->slideVector.x * door->openPos;
        out->m[3][1] = o.runtimepos.y + door->slideVector.y * door->openPos;
        out->m[3][2] = o.runtimepos.z + door->slideVector.z * door->openPos;
    }
    // Negating the third row flips the model along its own z axis. Row 3 is untouched, so the door
    // stays where it was placed.
    if (door->doorFlags & DOORFLAG_MIRRORED)
        for (int c = 0; c < 3; ++c) out->m[2][c] = -out->m[2][c];
}

// The box is taken from the model again on every call rather than adjusted from the last one, so a
// clipped door is measured from its full size and a second call at the same openPos changes
// nothing.
void doorUpdateCollisionBbox(DoorObject* door) {
    const ModelNodeBboxRecord* model = chrobjGetBboxFromObjFile(headerOf(door));
    door->localBboxPart = model ? uint32_t(model->part) : 0;
    const float copy[6] = {model ? model->xmin : 0.0f, model ? model->xmax : 0.0f, model ? model->ymin : 0.0f,
                           model ? model->ymax : 0.0f, model ? model->zmin : 0.0f, model ? model->zmax : 0.0f};
    std::memcpy(door->localBbox, copy, sizeof copy);
    float* b = door->localBbox;
    if (door->doorFlags & DOORFLAG_CLIPPED) {
        // A clipped door keeps one edge and pulls the opposite one in by the open fraction. With
        // ymin 0, ymax 200 and openPos 0.25 the top comes down to 150; with xmin -50, xmax 50 and
        // openPos 0.5 the xmin side moves to 0.
        if (door->doorType == DOORTYPE_CLIPPED_TOP) b[3] = (b[2] - b[3]) * door->openPos + b[3];
        else b[0] = (b[1] - b[0]) * door->openPos + b[0];
    }
    auto* block = static_cast<ObjCollisionBlock*>(door->base.collision);
    if (!block) return;
    if (!model) {
        block->count = 0;
        return;
    }
    // perimFrac is the point from which the doorway can be passed, and it may come well before
    // maxFrac: with 60, a swinging door has no polygon from 60 degrees on.
    if (door->openPos >= door->perimFrac) {
        block->count = 0;
        doorTraceDoorPrintf(&door->base, "bbox clear obj=%d openPos=%.3f perimFrac=%.3f maxFrac=%.3f state=%d",
                            modelnumOf(door), double(door->openPos), double(door->perimFrac), double(door->maxFrac),
                            traceState(door));
        return;
    }
    Mtxf m;
    doorGetModelMatrix(door, &m);
    const ModelNodeBboxRecord box = localBox(door);
    int32_t count = 0;
    chrpropModelBboxToFootprint(&box, &m, block->points, &count);
    block->count = uint32_t(count);
    const float bottom = chrpropSumMatrixPosY(&box, &m), top = chrpropSumMatrixNegY(&box, &m);
    const bool tall = door->doorFlags & DOORFLAG_TALL;
    const float y = door->base.runtimepos.y;
    const uint16_t type = door->doorType;
    float lowest, highest;
    // The matrix already carries the slide offset, so a door cut at the top takes its lower end
    // from the resting height instead.
    if (type == DOORTYPE_CLIPPED_TOP) lowest = y + bottom;
    else if (type == DOORTYPE_FALLING) lowest = y - kFallingBelow;
    else lowest = m.m[3][1] + bottom - (tall ? kTallReach : 0.0f);
    // Past 40 percent of their travel these two types block only the lowest 50 units. With a
    // maxFrac of 90 that begins just above 36, provided perimFrac has not removed the polygon by
    // then.
    if ((type == DOORTYPE_STILL_A || type == DOORTYPE_STILL_B) && door->openPos - kStillFraction * door->maxFrac > 0.0f)
        highest = lowest + kStillBand;
    else if (type == DOORTYPE_FALLING) highest = y + kFallingAbove;
    else highest = m.m[3][1] + top + (tall ? kTallReach : 0.0f);
    block->ymin = lowest;
    block->ymax = highest;
    doorTraceDoorPrintf(&door->base, "bbox solid obj=%d openPos=%.3f perimFrac=%.3f unk00=%d y=[%.3f,%.3f]",
                        modelnumOf(door), double(door->openPos), double(door->perimFrac), int(block->count),
                        double(highest), double(lowest));
}

// Starts from the model's full vertices each time and writes the cut set to newly allocated
// memory, so one cut does not build on another. The model instance is then pointed at the new set,
// while its display list stays the same.
void doorClipModelVertices(DoorObject* door) {
    if (!(door->doorFlags & DOORFLAG_CLIPPED)) return;
    ModelNode* node = doorCollisionNode(door);
    if (!node) return;
    const auto* rec = static_cast<const ModelNodeDlCollisionRecord*>(node->data);
    const bool top = door->doorType == DOORTYPE_CLIPPED_TOP;
    const int32_t c = int32_t(0.5f + (top ? door->localBbox[3] : door->localBbox[0]));
    const int32_t count = rec->vertexCount;
    auto* out = reinterpret_cast<uint8_t*>(dynAllocateVertices(uint32_t(count)));
    // On failure the model instance keeps its present vertex pointer, so the door goes on being
    // drawn from the vertices it had.
    if (!out) {
        doorTraceDoorPrintf(&door->base, "collision dyn alloc failed obj=%d numVertices=%d", modelnumOf(door),
                            int(count));
        return;
    }
    void* gdl = nullptr;
    modelGetDlColRuntimePointers(door->base.model, node, nullptr, &gdl);
    modelSetDlColRuntimePointers(door->base.model, node, out, gdl);
    // Coordinates as 16-bit words: x, y, z at words 0 to 2, s and t at 4 and 5.
    const int clipped = top ? 1 : 0;
    const int keepA = top ? 0 : 1, keepB = 2;
    const auto* src = static_cast<const uint8_t*>(rec->vtx);
    // Model vertices keep the file's big-endian words; the copy keeps them so too.
    constexpr int kWords = kVertexBytes / 2;
    // Four vertices at a time are treated as the corners of one face, so a corner looks for its
    // partner only within its own group.
    for (int32_t q = 0; q < count / 4; ++q) {
        std::memcpy(out + q * 4 * kVertexBytes, src + q * 4 * kVertexBytes, 4 * kVertexBytes);
        int16_t v[4][kWords];
        for (int j = 0; j < 4; ++j)
            for (int w = 0; w < kWords; ++w) v[j][w] = int16_t(bigendian::read16(src + (q * 4 + j) * kVertexBytes + 2 * w));
        for (int j = 0; j < 4; ++j) {
            const bool beyond = top ? v[j][clipped] >= c : v[j][clipped] <= c;
            if (!beyond) continue;
            for (int step = 1; step < 4; ++step) {
                const int k = (j + step) % 4;
                // The partner is the far end of the edge being shortened: equal on the two kept
                // axes, different on the cut one. A corner without such a partner is still moved,
                // but its texture coordinates stay as they are.
                if (v[k][keepA] != v[j][keepA] || v[k][keepB] != v[j][keepB] || v[k][clipped] == v[j][clipped])
                    continue;
                // The texture coordinates slide with the corner, so the picture is cut off and not
                // squeezed. With the corner at 100, its partner at 0 and the cut at 60, span is
                // -100 and part is -40; s values of 0 and 1000 then give 1000 * -40 / -100 = 400.
                // Equal positions were skipped above, so span is not zero.
                const int32_t span = v[k][clipped] - v[j][clipped], part = c - v[j][clipped];
                for (int st = 4; st < 6; ++st) v[j][st] = int16_t(v[j][st] + (v[k][st] - v[j][st]) * part / span);
                break;
            }
            v[j][clipped] = int16_t(c);
            uint8_t* at = out + (q * 4 + j) * kVertexBytes;
            for (int w : {0, 1, 2, 4, 5}) bigendian::write16(at + 2 * w, uint16_t(v[j][w]));
        }
    }
}

// ---- State ----

void doorStartOpen(DoorObject* door) {
    traceEdge(door, "start open");
    door->base.flags &= ~OBJFLAG_STARTS_OPEN;
    door->base.runtimeflags |= OBJ_RUNTIME_DOOR_OPENING;
    doorPlayOpenSound0(door);
    // The portal goes on before the door has moved, so the view through it is there from the first
    // gap. It is switched off in doorFinishClose and not when closing starts, for the same reason.
    doorActivatePortal(&door->base);
    if (door->doorType == DOORTYPE_FALLING) {
        // A falling door stops blocking as soon as it lets go. With perimFrac at 0, any openPos
        // from 0 up counts as past the limit, so later calls of doorUpdateCollisionBbox cannot
        // bring the polygon back.
        door->perimFrac = 0.0f;
        door->base.flags |= OBJFLAG_UNUSABLE;
        if (auto* block = static_cast<ObjCollisionBlock*>(door->base.collision)) block->count = 0;
        door->base.flags &= ~OBJFLAG_COLLISION_BLOCK;
    }
}

void doorStartClose(DoorObject* door) { beginClosing(door); }

void doorFinishOpen(DoorObject* door) {
    traceEdge(door, "finish open");
    doorPlayCloseSound0(door);
    if (door->doorType != DOORTYPE_FALLING || !door->base.prop) return;
    // The fallen door leaves the door logic as a flying object.
    if (ProjectileRecord* flight = objEnsureProjectile(door->base.prop)) {
        flight->flags |= PROJECTILE_IN_FLIGHT;
        matrix_4x4_set_identity(&flight->spin);
    }
}

void doorFinishClose(DoorObject* door) {
    traceEdge(door, "finish close");
    doorPlayCloseSound1(door);
    doorDeactivatePortal(&door->base);
}

// Start effects run only when a door leaves rest. One turned round in mid-movement just changes
// state, as its portal is already on and its loop was already started. Closing a waiting door
// cancels the wait: if shut it simply becomes idle again, without a sound.
void doorSetOpenState(DoorObject* door, int32_t state) {
    const int8_t from = door->doorState;
    traceStateChange(door, from, state);
    switch (state) {
    case DOORSTATE_OPENING:
        if (from == DOORSTATE_IDLE || from == DOORSTATE_WAITING) doorStartOpen(door);
        door->doorState = DOORSTATE_OPENING;
        break;
    case DOORSTATE_CLOSING:
        if (from == DOORSTATE_IDLE) {
            // A shut idle door has nothing to close.
            if (door->openPos <= 0.0f) return;
            beginClosing(door);
            door->doorState = DOORSTATE_CLOSING;
        } else if (from == DOORSTATE_WAITING) {
            door->doorState = door->openPos > 0.0f ? DOORSTATE_CLOSING : DOORSTATE_IDLE;
        } else {
            door->doorState = DOORSTATE_CLOSING;
        }
        break;
    default: door->doorState = int8_t(state); break;
    }
}

void doorActivate(DoorObject* door, int32_t state) {
    if (!door) return;
    // An interlocked door at rest may not open at once. It goes to waiting while its partners are
    // told to close, and doorTick opens it when each of them is idle and shut.
    if ((door->base.flags2 & DOOR_FLAG2_INTERLOCKED) && state == DOORSTATE_OPENING) {
        doorSetOpenState(door, door->doorState == DOORSTATE_IDLE ? DOORSTATE_WAITING : DOORSTATE_OPENING);
        doorForEachLinked(door, closeLinked);
        return;
    }
    doorSetOpenState(door, state);
    // Each linked door is judged by its own present state, so one that is already opening is left
    // alone and its sounds are not started a second time.
    doorForEachLinked(door, [state](DoorObject* d) {
        const int8_t from = d->doorState;
        if (state == DOORSTATE_OPENING) {
            if (from == DOORSTATE_OPENING) return;
            traceStateChange(d, from, state);
            if (from == DOORSTATE_IDLE || from == DOORSTATE_WAITING) doorStartOpen(d);
            d->doorState = DOORSTATE_OPENING;
        } else if (state == DOORSTATE_CLOSING) {
            closeLinked(d);
        } else {
            traceStateChange(d, from, state);
            d->doorState = int8_t(state);
        }
    });
}

void doorActivateWrapper(PropRecord* prop) {
    auto* door = prop ? static_cast<DoorObject*>(prop->record) : nullptr;
    if (!door) return;
    // One request toggles the door: a moving one turns round, a waiting one gives up its wait, and
    // one at rest goes by openPos. The 0.5 is in the units of openPos, so it is half a degree for
    // a swinging door but half the slide vector for a sliding one.
    switch (door->doorState) {
    case DOORSTATE_OPENING:
    case DOORSTATE_WAITING: doorActivate(door, DOORSTATE_CLOSING); break;
    case DOORSTATE_CLOSING: doorActivate(door, DOORSTATE_OPENING); break;
    default: doorActivate(door, door->openPos > 0.5f ? DOORSTATE_CLOSING : DOORSTATE_OPENING); break;
    }
    door->base.runtimeflags |= OBJ_RUNTIME_USED;
    door->base.flags2 &= ~DOOR_FLAG2_REFUSED;
    objActivateLinkedDoors(prop);
}

// A door that has only just begun to open can still have openPos 0, so being in motion is enough
// to rule out closed. A shut door that is waiting does count as closed.
bool doorIsClosed(const DoorObject* door) {
    if (door->doorState == DOORSTATE_OPENING || door->doorState == DOORSTATE_CLOSING) return false;
    return door->openPos <= 0.0f;
}

void doorActivatePortal(ObjectRecord* obj) {
    auto* door = reinterpret_cast<DoorObject*>(obj);
    if (door->portal < 0) return;
    traceEdge(door, "portal activate");
    bgToggleDataPortalsContrlBytes1Bit1(door->portal, 1);
}

void doorDeactivatePortal(ObjectRecord* obj) {
    auto* door = reinterpret_cast<DoorObject*>(obj);
    if (door->portal < 0) return;
    traceEdge(door, "portal deactivate");
    bgToggleDataPortalsContrlBytes1Bit1(door->portal, 0);
}

// ---- Sounds ----

void doorPlayOpenSound0(DoorObject* door) { playStart(door, false); }
void doorPlayOpenSound1(DoorObject* door) { playStart(door, true); }
void doorPlayCloseSound0(DoorObject* door) { playFinish(door, false); }
void doorPlayCloseSound1(DoorObject* door) { playFinish(door, true); }

void doorStopSounds(DoorObject* door) {
    clearStale(door->openSound, "door_open_stop");
    clearStale(door->closeSound, "door_close_stop");
    // Stale handles were dropped just above, before the playing state is asked for. A slot is
    // emptied here only when its sound was still playing and has been deactivated.
    for (SoundHandle* slot : {&door->openSound, &door->closeSound}) {
        if (!*slot || !sndGetPlayingState(*slot)) continue;
        sndDeactivate(*slot);
        *slot = nullptr;
    }
}

void doorUpdateSoundVolumes(DoorObject* door) {
    clearStale(door->openSound, "door_open_update");
    clearStale(door->closeSound, "door_close_update");
    const Coord3d at = soundPos(door);
    const float scale = get_room_data_float1();
    for (SoundHandle h : {door->openSound, door->closeSound}) {
        if (!h || !sndGetPlayingState(h)) continue;
        sndSetStatePosition(h, at.x * scale, at.y * scale, at.z * scale);
        // While the controls are locked the volume is forced to zero without stopping the loop, so
        // a later update can bring it back.
        const int32_t volume =
            lvlGetControlsLockedFlag() ? 0 : chrobjSndGetVolumeAtPosRange(&at, kSoundFadeStart, kSoundFadeEnd);
        sndCreatePostEvent(h, 8, volume);
    }
}

// ---- The glass pane ----

void doorShatterGlassPane(DoorObject* door) {
    // Only a model on the skeleton_door skeleton with a switch 1 has a pane to break. The shards
    // use the door's present matrix, so a pane broken in mid-movement shatters where the door is
    // at that moment.
    ModelFileHeader* header = headerOf(door);
    if (!header || header->skeleton != &skeleton_door) return;
    const ModelNodeBboxRecord* box = chrobjGetBboxFromObjFile(header);
    ModelNode* pane = modelGetSwitchNodeSafe(header, 1);
    if (!box || !pane) return;
    Mtxf m;
    doorGetModelMatrix(door, &m);
    objShatterPane(m, {m.m[3][0], m.m[3][1], m.m[3][2]}, *box);
    explosionClearBulletImpactRoomByFlag(door->base.prop, 1);
    // The byte is this model instance's own data, so clearing it does not touch other doors that
    // share the model file.
    if (auto* rw = static_cast<uint8_t*>(modelGetNodeRwData(door->base.model, pane))) *rw = 0;
}
