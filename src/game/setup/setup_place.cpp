// setup_place.cpp -- the setup loader's placing half: the object list counted, the character slots and
// inventories sized, every record placed by its type, the link records resolved, the global-action
// characters made; standard placement on pads and bound pads and each type's own placement.
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "formats/setup_format.h"
#include "game/bg/bg.h"
#include "game/chr/chr.h"
#include "game/front/front_rules.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/memp/memp.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/objective/objective.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_trace.h"
#include "game/setup/setup_local.h"
#include "game/stan/stan.h"
#include "platform/env/switches.h"

using namespace setuprec;

// Turns the converted object list into live objects in two passes over the same records. The first
// pass sends each record to the placement for its type, filtered by two on/off switches and a mask
// built from difficulty and player count; the second ties placed records to each other through
// record offsets. Much of the work ends in domakedefaultobj, which can leave a record without a
// prop, so later steps test the prop first. List order matters: lastmpweaponnum carries a weapon's
// slot to the ammo boxes after it, and g_DoorScale carries a type 2 record's value to the doors
// after it. Many fields are rewritten in place.
int32_t lastmpweaponnum = -1;

// ---- Traces ----

namespace {

// The loader's own printers: their own prefixes, default budgets and counts.
PropTraceChannel s_hatTrace{[] { return sw::HALVO_HAT_TRACE.boolean(0); },
                            sw::HALVO_HAT_TRACE_BUDGET, 200, "[HAT_TRACE] setup "};
PropTraceChannel s_monitorTrace{[] { return sw::HALVO_MONITOR_TRACE.boolean(0); },
                                sw::HALVO_MONITOR_TRACE_BUDGET, 200, "[MONITOR_TRACE] "};
PropTraceChannel s_linkTrace{[] { return sw::HALVO_SETUP_LINK_TRACE.boolean(0); },
                             sw::HALVO_SETUP_LINK_TRACE_BUDGET, 200, "[SETUP_LINK_TRACE] "};
PropTraceChannel s_glassTrace{[] { return sw::HALVO_TRACE_TINTED_GLASS.boolean(0); },
                              sw::HALVO_TRACE_TINTED_GLASS_BUDGET, 120, "[TINTED_GLASS_TRACE] setup "};
PropTraceChannel s_doorTrace{[] { return sw::HALVO_DOOR_SETUP_TRACE.boolean(0); },
                             sw::HALVO_DOOR_SETUP_TRACE_BUDGET, 100, "[DOOR_SETUP_TRACE] "};

} // namespace

PROP_TRACE_DEFINE_PRINTER(setuptrace::hatTracePrintf, s_hatTrace)
PROP_TRACE_DEFINE_PRINTER(setuptrace::monitorTracePrintf, s_monitorTrace)
PROP_TRACE_DEFINE_PRINTER(setupLinkTracePrintf, s_linkTrace)
PROP_TRACE_DEFINE_PRINTER(setuptrace::tintedGlassTracePrintf, s_glassTrace)
PROP_TRACE_DEFINE_PRINTER(doorSetupTracePrintf, s_doorTrace)

namespace {

constexpr uint8_t kEnd = setupfmt::kPropDefEnd;
// Fit ratios, and the extents of a door model, count as zero at or below this value; the fitting
// code then falls back to ratios of 1 or leaves the size alone instead of dividing by almost
// nothing.
constexpr float kTiny = 0.000001f;
constexpr int32_t kItemFlag = 88;
// Item numbers that stand for slots of the multiplayer weapon set instead of a weapon: 240 is slot
// 0, 243 is slot 3 and 247 is slot 7.
constexpr int32_t kFirstSetItem = 240, kLastSetItem = 247;
constexpr int32_t kRocketItem = 25, kRocketModel = 211;
// Measured from the door's centre to each side, so the two probe points lie 100 units apart.
constexpr float kDoorSideDistance = 50.0f;
constexpr float kGlassPortalReach = 10.0f;
constexpr float kHangingMonitorTilt = 0.36651915f; // 21 degrees

// sizepropdef counts 32-bit words, so a size of 2 moves 8 bytes on. The loops test for the end
// record before they step, because the walk has no other bound.
PropDef* nextRecord(PropDef* p) { return reinterpret_cast<PropDef*>(reinterpret_cast<uint32_t*>(p) + sizepropdef(p)); }
// A bare cast with no type check. placeRecord makes it for every record, so the result may be read
// only in branches whose type really has the object fields.
ObjectRecord* asObject(PropDef* p) { return reinterpret_cast<ObjectRecord*>(p); }
bool multiplayer() { return getPlayerCount() > 1; }

Coord3d add(const Coord3d& a, const Coord3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Coord3d scaled(const float v[3], float f) { return {v[0] * f, v[1] * f, v[2] * f}; }
// Cross product of up and look, scaled to length 1: up (0,1,0) with look (0,0,1) gives (1,0,0).
// This is the pad's x axis, the one xmin and xmax are measured along.
Coord3d sideVector(const PadRecord& pad) {
    Coord3d s = {pad.up[1] * pad.look[2] - pad.up[2] * pad.look[1], pad.up[2] * pad.look[0] - pad.up[0] * pad.look[2],
                 pad.up[0] * pad.look[1] - pad.up[1] * pad.look[0]};
    const float len = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    // Parallel or zero vectors give length 0; the result then stays the zero vector instead of
    // becoming NaN, and points offset along it do not move.
    if (len > 0.0f) s = {s.x / len, s.y / len, s.z / len};
    return s;
}

// Walks the tiles from `tile` at `from` toward `to`; false (tile left as the walk ended) when it does
// not arrive or there is no tile to start from.
bool walkTo(StanTile** tile, const Coord3d& from, const Coord3d& to) {
    if (!*tile) return false;
    // Only x and z go into the walk, so a height difference between the two points plays no part.
    // The tile moves even on failure, which is why callers that may need the starting tile again
    // pass a copy or reset it.
    return walkTilesBetweenPoints_NoCallback(tile, from.x, from.z, to.x, to.z) != 0;
}

// A chr that exists with a prop and a model.
ChrRecord* presentChr(int32_t chrnum) {
    // The answer holds for the moment of the call. During placement, a character made by a later
    // record is not there yet, so whatever it carries has to follow it in the list.
    ChrRecord* chr = chrFindByLiteralId(chrnum);
    return chr && chr->prop && chr->model ? chr : nullptr;
}

ModelFileHeader* modelHeader(const ObjectRecord* obj) {
    // The unsigned cast folds the negative case into one comparison: -1 becomes 65535 and fails
    // the range test. A row inside the table can still hold a null header, so callers get null
    // either way.
    return uint16_t(obj->modelnum) < PROP_MODEL_ROWS ? PitemZ_entries[uint16_t(obj->modelnum)].header : nullptr;
}

// The pad or bound pad a pad number names, range-checked against the converted arrays.
bool findPad(uint32_t padnum, PadRecord** pad, BoundPadRecord** bound) {
    *pad = nullptr;
    *bound = nullptr;
    // Numbers below kFirstBoundPad index the plain pads; from there on the base is subtracted, so
    // kFirstBoundPad + 3 is bound pad 3. A bound pad fills both outputs, and callers tell the two
    // kinds apart by whether bound is null.
    if (padnum < uint32_t(setupfmt::kFirstBoundPad)) {
        // The comparison is made in 64 bits because the pad number is unsigned and the count is
        // not; a 32-bit mix could turn a negative count into a huge one.
        if (!g_CurrentSetup.pads || int64_t(padnum) >= g_SetupPadCount) return false;
        *pad = &g_CurrentSetup.pads[padnum];
        return true;
    }
    const uint32_t b = padnum - uint32_t(setupfmt::kFirstBoundPad);
    if (!g_CurrentSetup.boundPads || int64_t(b) >= g_SetupBoundPadCount) return false;
    *bound = &g_CurrentSetup.boundPads[b];
    *pad = &(*bound)->pad;
    return true;
}

void badPadLine(const char* what, int32_t index, const ObjectRecord* obj) {
    std::fprintf(stderr, "[SETUP] %s record %d (type %d) names pad %u, which the setup does not have; not placed\n",
                 what, int(index), int(obj->type), unsigned(uint16_t(obj->pad)));
}

// Record index + a relative index; -1 (names nothing) outside the index range.
int32_t relativeIndex(int32_t index, int32_t offset) {
    // The sum is taken in 64 bits so that a wild offset cannot overflow. Index 5 with offset -7
    // gives -2 and so returns -1, which the lookup by index answers with null.
    const int64_t r = int64_t(index) + offset;
    return r >= 0 && r <= INT32_MAX ? int32_t(r) : -1;
}

// The object at (index + offset), range-checked; null with one line when it names nothing.
ObjectRecord* relativeObject(int32_t index, int32_t offset, const char* what) {
    // Null covers two cases: the index lies outside the list, or the record there is one of the
    // small types without object fields. The object may still have no prop, since only its type is
    // checked.
    ObjectRecord* obj = setupCommandGetObject(0, relativeIndex(index, offset));
    if (!obj)
        std::fprintf(stderr, "[SETUP] %s record %d names record %lld, which is not an object; skipped\n", what,
                     int(index), static_cast<long long>(int64_t(index) + offset));
    return obj;
}

// The pad's orientation: facing the look vector negated, with the up vector.
Mtxf padOrientation(const PadRecord& pad) {
    // The origin is zero, so the matrix carries rotation only. Callers multiply scale into it
    // later and hand the position over separately.
    Mtxf m;
    const Coord3d zero = {0, 0, 0};
    const Coord3d dir = {-pad.look[0], -pad.look[1], -pad.look[2]};
    const Coord3d up = {pad.up[0], pad.up[1], pad.up[2]};
    matrix_4x4_orient_dir(&m, &zero, &dir, &up);
    return m;
}

// Used for objects that get no place of their own because they are embedded or carried. The factor
// multiplies the scale the model has after its init, so the init call must come first.
void initWithHeader(ObjectRecord* obj, float factor) {
    ModelFileHeader* header = modelHeader(obj);
    if (obj->type == 8) objInitWithModelHeader(obj, header);
    else objInitWithModelDef(obj, header);
    if (obj->model) modelSetScale(obj->model, obj->model->scale * factor);
}

// Step 7 of standard placement: the model's box fitted into the bound pad's box.
void fitToBoundPad(ObjectRecord* obj, const BoundPadRecord& bp, Mtxf* m) {
    // Works out one ratio per matrix column, then splits it: the largest ratio goes into the
    // model's scale and the remainders, at most 1, into the columns. With ratios 2, 1 and 0.5 the
    // scale doubles and the columns get 1, 0.5 and 0.25, which multiply back to the wanted sizes.
    const ModelNodeBboxRecord* box = chrobjGetBboxFromObjectRecord(obj);
    if (!box || !obj->model) return;
    const float s = obj->model->scale;
    const float X = box->xmax - box->xmin, Y = box->ymax - box->ymin, Z = box->zmax - box->zmin;
    const float bx = bp.xmax - bp.xmin, by = bp.ymax - bp.ymin, bz = bp.zmax - bp.zmin;
    const uint32_t f = obj->flags;
    // On a wall the model's y extent is matched with the pad's z extent and its z with the pad's
    // y. The two ratios therefore land in each other's slot here, and the flat-axis cases below
    // must swap in the same way.
    const bool swap = f & OBJFLAG_ON_WALL;
    float r[3] = {1.0f, 1.0f, 1.0f};
    // Model extents are multiplied by the current scale first, so the ratio is what is still
    // lacking: a pad 100 wide and a model 25 wide at scale 2 give 100 / 50 = 2. Axes without a fit
    // flag keep ratio 1.
    if ((f & (OBJFLAG_FIT_ALL | OBJFLAG_FIT_X)) && X > 0.0f) r[0] = bx / (X * s);
    if ((f & (OBJFLAG_FIT_ALL | OBJFLAG_FIT_Y)) && Y > 0.0f) {
        if (swap) r[2] = bz / (Y * s);
        else r[1] = by / (Y * s);
    }
    if ((f & (OBJFLAG_FIT_ALL | OBJFLAG_FIT_Z)) && Z > 0.0f) {
        if (swap) r[1] = by / (Z * s);
        else r[2] = bz / (Z * s);
    }
    // Taken before the branch below changes the ratios. An axis without a fit flag still counts
    // with its 1, so fitting x alone at 0.5 gives e = 1 and leaves the model's scale unchanged.
    const float e = std::fmax(r[0], std::fmax(r[1], r[2]));
    if (f & OBJFLAG_FIT_ALL) {
        // A uniform fit uses the smallest ratio so the model stays inside the box on each axis.
        // Ratios 2, 1 and 0.5 become 0.5 each; divided by e = 2 they are 0.25, and with the scale
        // doubled the net change is 0.5.
        r[0] = r[1] = r[2] = std::fmin(r[0], std::fmin(r[1], r[2]));
    } else {
        // A model that is flat along an axis with no fit flag takes the largest ratio there, so
        // its column ends as 1 after the division. With x at 3 and a flat z left at 1, the z
        // column would otherwise shrink to a third.
        if (!(f & OBJFLAG_FIT_X) && box->xmin == box->xmax) r[0] = e;
        if (!(f & OBJFLAG_FIT_Y) && box->ymin == box->ymax) r[swap ? 2 : 1] = e;
        if (!(f & OBJFLAG_FIT_Z) && box->zmin == box->zmax) r[swap ? 1 : 2] = e;
    }
    // A pad box without extent gives no largest ratio to divide by: the model keeps its size.
    if (e <= kTiny) return;
    for (float& v : r) v /= e;
    // A ratio this small would collapse a matrix column, so the uneven part is dropped altogether
    // and the model is scaled evenly by e.
    if (r[0] <= kTiny || r[1] <= kTiny || r[2] <= kTiny) r[0] = r[1] = r[2] = 1.0f;
    matrix_column_1_scalar_multiply(r[0], m);
    matrix_column_2_scalar_multiply(r[1], m);
    matrix_column_3_scalar_multiply_2(r[2], m);
    modelSetScale(obj->model, s * e);
}

void initScreen(MonitorScreen* screen, int32_t image) {
    *screen = g_InitialMonitorAnimController;
    // Has to follow the copy of the initial state, which overwrites the whole screen and would
    // wipe out the image chosen here.
    monitorSetImageByNum(screen, image);
}

} // namespace

// ---- Standard placement ----

void domakedefaultobj(int32_t stage, ObjectRecord* obj, int32_t index) {
    (void)stage;
    (void)index;
    // A record that fails on the way is left without a finished object: a bad pad prints a line,
    // while an absent carrier or a missing tile ends quietly. Callers have to test prop and model
    // afterwards.
    if (!obj) return;
    // 1. Model, health, scale factor, respawning.
    modelLoad(uint16_t(obj->modelnum));
    // Converted before the embedded and carried exits, so objects leaving by those paths have
    // their health as a float too. The field is rewritten in place.
    fixedToFloat(obj, offsetof(ObjectRecord, maxdamage));
    // extrascale counts in 1/256 steps: 256 keeps the model's size, 128 halves it and 384 makes it
    // one and a half times as large.
    const float factor = float(obj->extrascale) / 256.0f;
    if (multiplayer()) {
        const int32_t scenario = get_scenario();
        // In multiplayer each object placed here can respawn, except model 333 in scenario 2 and
        // model 208 in scenario 3. The state bit also keeps setupFindObjForReuse from handing the
        // record out, apart from weapons, which that search treats separately.
        if (!(obj->modelnum == 333 && scenario == 2) && !(obj->modelnum == 208 && scenario == 3))
            obj->state |= OBJSTATE_RESPAWNABLE;
    }
    // 2. Embedded: the link pass attaches it.
    if (obj->flags & OBJFLAG_EMBEDDED) {
        // The object gets a model but no position or rooms. Its pad field holds a record offset,
        // not a pad number, so this exit must come before the pad lookup; linkRecord reads the
        // offset later.
        initWithHeader(obj, factor);
        return;
    }
    // 3. Carried by the chr in the pad field.
    if (obj->flags & OBJFLAG_CARRIED) {
        // Here the pad field holds a character number. Without that character the record gets no
        // model and no prop, and nothing is printed.
        if (ChrRecord* chr = presentChr(obj->pad)) {
            initWithHeader(obj, factor);
            if (obj->prop) chrpropReparent(obj->prop, chr->prop);
        }
        return;
    }
    // 4. On a pad or a bound pad.
    PadRecord* pad;
    BoundPadRecord* bound;
    // The cast turns a negative pad into a large number, so it goes through the bound pad range
    // check instead of indexing in front of the array.
    if (!findPad(uint16_t(obj->pad), &pad, &bound)) {
        badPadLine("object", index, obj);
        return;
    }
    Mtxf m = padOrientation(*pad);
    // Two positions are kept apart: standing is tested for a tile and becomes the object's place,
    // while point is the reference handed to the floor and wall placement. On a plain pad they are
    // the same.
    Coord3d standing = pad->pos, point = pad->pos;
    StanTile* tile = pad->stan;
    if (bound) {
        Coord3d centre;
        setupBoundPadCentre(bound, &centre);
        // The centre moved down by half the box height is the middle of the box's lower face: with
        // ymin 0 and ymax 40 the centre is at 20 and the shift is -20.
        point = add(centre, scaled(pad->up, (bound->ymin - bound->ymax) / 2.0f));
        if (!(obj->flags2 & OBJFLAG2_STAND_ON_PAD)) {
            StanTile* reached = pad->stan;
            // The centre is used only if the tiles lead from the pad to it. On failure both the
            // pad's position and the pad's tile stay, so position and tile still belong together.
            if (walkTo(&reached, pad->pos, point)) {
                standing = centre;
                tile = reached;
            }
        }
    }
    // 5. The standing point must have a tile.
    Coord3d tested;
    StanTile* testedTile;
    // With radius 0 the test does no volume check and fails only for a missing tile. It otherwise
    // copies the position and tile through unchanged.
    if (!setupTestPositionClear(&standing, tile, 0.0f, &tested, &testedTile)) return;
    // 6. The object.
    if (obj->type == 8) objInitWithModelHeader(obj, modelHeader(obj));
    else objInitWithAutoModel(obj);
    if (!obj->prop || !obj->model) return;
    // 7. Fitted into a bound pad's box.
    if (bound) fitToBoundPad(obj, *bound, &m);
    // 8. Scale, position, rooms, the active list.
    modelSetScale(obj->model, obj->model->scale * factor);
    matrix_scalar_multiply_2(obj->model->scale, &m);
    if (obj->flags & OBJFLAG_ON_WALL) objPlaceOnWall(obj, &tested, &m, testedTile, &point);
    else objPlaceOnFloor(obj, &tested, &m, testedTile, &point);
    // Reads the object's position and axes, or its floor tile, so it can only run after the object
    // has been put on the floor or wall.
    setupUpdateObjectRoomPosition(obj);
    chrpropActivate(obj->prop);
    chrpropEnable(obj->prop);
}

// The middle of each min and max pair is taken along the pad's own side, up and look axes and
// added to the pad's position. With xmin -10 and xmax 30 the centre lies 10 units along the side
// vector.
void setupBoundPadCentre(const BoundPadRecord* bp, Coord3d* out) {
    const PadRecord& p = bp->pad;
    const Coord3d side = sideVector(p);
    const float sx = bp->xmin + bp->xmax, sy = bp->ymin + bp->ymax, sz = bp->zmin + bp->zmax;
    out->x = p.pos.x + 0.5f * (side.x * sx + p.up[0] * sy + p.look[0] * sz);
    out->y = p.pos.y + 0.5f * (side.y * sx + p.up[1] * sy + p.look[1] * sz);
    out->z = p.pos.z + 0.5f * (side.z * sx + p.up[2] * sy + p.look[2] * sz);
}

// Finds the rooms on both sides of a door by walking the tiles 50 units each way along the pad's
// side vector. A side without a tile gives -1, and so does roomB when both sides are in one room,
// so two valid results are always two different rooms.
void setupDoorSideRooms(BoundPadRecord* bp, int32_t* roomA, int32_t* roomB, Coord3d* pointA, Coord3d* pointB) {
    Coord3d centre;
    setupBoundPadCentre(bp, &centre);
    StanTile* tile = bp->pad.stan;
    Coord3d start = centre;
    if (!walkTo(&tile, bp->pad.pos, centre)) {
        start = bp->pad.pos;
        // The failed walk has moved the tile, so it is set back to the pad's own to match the new
        // start point.
        tile = bp->pad.stan;
    }
    const Coord3d side = sideVector(bp->pad);
    *pointA = {start.x + side.x * kDoorSideDistance, start.y, start.z + side.z * kDoorSideDistance};
    *pointB = {start.x - side.x * kDoorSideDistance, start.y, start.z - side.z * kDoorSideDistance};
    StanTile* a = tile;
    StanTile* b = tile;
    // The result is ignored on purpose of the search: a walk that stops short still leaves the
    // last tile it reached, and that tile's room is the one reported. Each side has its own tile
    // copy, so the first walk does not disturb the second.
    walkTo(&a, start, *pointA);
    walkTo(&b, start, *pointB);
    *roomA = a ? a->room : -1;
    *roomB = b ? b->room : -1;
    if (*roomB == *roomA) *roomB = -1;
}

int32_t load_proptype(uint8_t type) {
    int32_t n = 0;
    for (PropDef* p = g_CurrentSetup.propDefs; p && p->type != kEnd; p = nextRecord(p))
        if (p->type == type) ++n;
    return n;
}

// ---- Per-type placement ----

void setupKey(int32_t stage, ObjectRecord* key, int32_t index) { domakedefaultobj(stage, key, index); }
void setupHangingMonitors(int32_t stage, ObjectRecord* monitor, int32_t index) {
    domakedefaultobj(stage, monitor, index);
}

// A carried weapon goes to its character, with its model and item swapped first when the rocket
// cheat is on. A weapon lying on a pad may, in multiplayer, be replaced by an entry of the chosen
// weapon set. Both paths change the record itself before the weapon is built from it.
void weaponAssignToHome(int32_t stage, ObjectRecord* weapon, int32_t index) {
    int32_t item = get<uint8_t>(weapon, kWeaponItem);
    if (weapon->flags & OBJFLAG_CARRIED) {
        ChrRecord* chr = presentChr(weapon->pad);
        if (!chr) return;
        // Items 2 to 23 and 29 to 31 are replaced; 24 to 28 and those outside both ranges stay as
        // they are. Model, scale and item have to change together, or the object would look like
        // one weapon and act as another.
        if (cheatIsActive(CHEAT_ENEMY_ROCKETS) && ((item >= 2 && item <= 23) || (item >= 29 && item <= 31))) {
            item = kRocketItem;
            weapon->modelnum = int16_t(kRocketModel);
            weapon->extrascale = 256;
            put<uint8_t>(weapon, kWeaponItem, uint8_t(item));
        }
        // Takes the final item number, so it has to come after the cheat has had its say.
        weaponLoadProjectileModels(item);
        weaponInitFromSetup(weapon, chr);
        return;
    }
    if (item == 0) return;
    if (multiplayer()) {
        // Cleared first, so an ammo box that follows an ordinary weapon finds no slot; only a set
        // item below fills it in.
        lastmpweaponnum = -1;
        if (item == kItemFlag && get_scenario() != 2) return;
        if (item >= kFirstSetItem && item <= kLastSetItem) {
            const int32_t slot = item - kFirstSetItem;
            // Stored before the slot is checked, so an ammo box after a disabled slot still looks
            // at that slot's amount. Item 243 stores 3.
            lastmpweaponnum = slot;
            const MpWeaponSlot& s = getPtrMPWeaponSetData()[slot];
            if (!s.enabled || !s.item) return;
            item = s.item;
            weapon->modelnum = int16_t(s.model);
            // Back to the record's 1/256 steps, which domakedefaultobj divides out again: a slot
            // scale of 1.5 is stored as 384.
            weapon->extrascale = uint16_t(256.0f * s.scale);
            put<uint8_t>(weapon, kWeaponItem, uint8_t(item));
        }
    }
    weaponLoadProjectileModels(item);
    domakedefaultobj(stage, weapon, index);
}

void setupHat(int32_t stage, ObjectRecord* hat, int32_t index) {
    // Without the carried flag the pad field is a pad number and the hat is placed like any other
    // object; with it, the same field is a character number.
    if (!(hat->flags & OBJFLAG_CARRIED)) {
        setuptrace::hatTracePrintf("cmd=%d obj=%d pad=%d flags=0x%08x flags2=0x%08x assigned=0 default_obj=1", int(index),
                       int(hat->modelnum), int(hat->pad), hat->flags, hat->flags2);
        domakedefaultobj(stage, hat, index);
        return;
    }
    ChrRecord* chr = presentChr(hat->pad);
    if (!chr) return;
    setuptrace::hatTracePrintf("cmd=%d obj=%d pad=%d flags=0x%08x flags2=0x%08x assigned=1 chr=%p chrnum=%d chr_prop=%p chr_model=%p",
                   int(index), int(hat->modelnum), int(hat->pad), hat->flags, hat->flags2, static_cast<void*>(chr),
                   int(chr->chrnum), static_cast<void*>(chr->prop), static_cast<void*>(chr->model));
    hatAssignToChr(hat, chr);
    setuptrace::hatTracePrintf("assigned cmd=%d obj=%d target_chr=%d hat_prop=%p hat_model=%p chr_hat=%p", int(index),
                   int(hat->modelnum), int(hat->pad), static_cast<void*>(hat->prop),
                   static_cast<void*>(hat->model), static_cast<void*>(hat->prop ? hat->prop->parent : nullptr));
}

// Places the camera, then turns its head toward the pad it watches. A camera without a target pad,
// a prop or lens data keeps its standard placement and skips the head matrix, the limit conversion
// and the sweep start values.
void setupCctv(int32_t stage, ObjectRecord* cam, int32_t index) {
    domakedefaultobj(stage, cam, index);
    CctvObject* cctv = reinterpret_cast<CctvObject*>(cam);
    const int32_t target = cctv->lookPad;
    ModelFileHeader* header = modelHeader(cam);
    if (target < 0 || !cam->prop || !header) return;
    // The model's switch 0 data is read as three floats, the lens position in the model's own
    // space. The size is passed along, and a null result ends the setup here.
    const auto* lensOffset = static_cast<const float*>(modelGetSwitchDataSafe(header, 0, 3 * sizeof(float)));
    if (!lensOffset) return;
    if (target >= g_SetupPadCount || !g_CurrentSetup.pads) {
        std::fprintf(stderr, "[SETUP] camera record %d aims at pad %d, which the setup does not have\n", int(index),
                     int(target));
        return;
    }
    const PadRecord& pad = g_CurrentSetup.pads[target];
    // The lens offset is turned by the object's matrix and added to the prop's position, so the
    // aim starts from the lens and not from the middle of the camera.
    Coord3d lens = cam->prop->pos;
    for (int c = 0; c < 3; ++c)
        (&lens.x)[c] += lensOffset[0] * cam->mtx.m[0][c] + lensOffset[1] * cam->mtx.m[1][c] + lensOffset[2] * cam->mtx.m[2][c];
    Mtxf look;
    const Coord3d zero = {0, 0, 0}, up = {0, 1, 0};
    // Points from the target back to the lens, the same negated direction padOrientation uses, so
    // the head faces the pad.
    const Coord3d dir = {lens.x - pad.pos.x, lens.y - pad.pos.y, lens.z - pad.pos.z};
    matrix_4x4_orient_dir(&look, &zero, &dir, &up);
    if (cam->model) matrix_scalar_multiply_2(cam->model->scale, &look);
    cctv->headMtx = look;
    // Turn fractions become radians and the sight range a float, once for the setup's life.
    if (!cctv->limitsConverted) {
        // Done in place, so the limitsConverted mark matters: a second run would read the finished
        // floats as fixed-point numbers. The sight range below is a whole number, not a fraction,
        // and is only changed in type.
        for (float* f : {&cctv->yawLimit1, &cctv->yawLimit0, &cctv->yawMaxSpeed}) fixedToFloat(f, 0, gmath::kTwoPi);
        cctv->sightRange = float(get<int32_t>(&cctv->sightRange, 0));
        cctv->limitsConverted = 1;
    }
    cctv->yawOffset = gmath::atan2f(lens.x - pad.pos.x, lens.z - pad.pos.z);
    cctv->sweepDir = 0;
    cctv->yawSpeed = 0.0f;
    // Needs the converted limit: the sweep starts at one end of its range with no speed.
    cctv->yaw = cctv->yawLimit1;
    cctv->seenTicks = 0;
    setuptrace::monitorTracePrintf("kind=cctv_setup obj=%d model=%p name=%s pad=%d switch0=%p origin=(%.2f,%.2f,%.2f)", int(index),
                       static_cast<void*>(header), header->name ? header->name : "<unnamed>", int(target),
                       static_cast<const void*>(lensOffset), double(lens.x), double(lens.y), double(lens.z));
}

// The running state is reset whether or not standard placement produced a prop. Only the aim at
// the pad, at the end, depends on the prop's position.
void setupAutogun(int32_t stage, ObjectRecord* obj, int32_t index) {
    domakedefaultobj(stage, obj, index);
    AutogunObject* gun = reinterpret_cast<AutogunObject*>(obj);
    gun->restYaw = gun->yaw = gun->yawSpeed = gun->targetPitch = gun->pitch = gun->pitchSpeed = 0.0f;
    gun->barrelSpeed = gun->barrelAngle = gun->damageAccum = 0.0f;
    gun->shotToggle = gun->firing = 0;
    gun->soundA = gun->soundB = nullptr;
    gun->lastSeenTime = gun->onTargetTime = gun->nextSoundTime = -1;
    // The angles are stored as fractions of a full turn in 16.16, so a quarter turn, 16384,
    // becomes about 1.571 radians.
    fixedToFloat(&gun->yawMax, 0, gmath::kTwoPi);
    fixedToFloat(&gun->yawMin, 0, gmath::kTwoPi);
    fixedToFloat(&gun->turnSpeedMax, 0, gmath::kTwoPi);
    // The stored range counts in hundreds of units: 2.0 becomes 200.
    fixedToFloat(&gun->range, 0, 100.0f);
    gun->tracer = static_cast<uint8_t*>(mempAllocBytesInBank(kGunTracerBytes, MEMP_BANK_STAGE));
    if (gun->tracer) gun->tracer[0] = 0xFF;
    const int32_t target = gun->aimPad;
    // A negative pad means no aim point, and the gun keeps the zero yaw and pitch set above.
    if (target < 0 || !obj->prop) return;
    if (target >= g_SetupPadCount || !g_CurrentSetup.pads) {
        std::fprintf(stderr, "[SETUP] autogun record %d aims at pad %d, which the setup does not have\n", int(index),
                     int(target));
        return;
    }
    const Coord3d& p = g_CurrentSetup.pads[target].pos;
    const Coord3d& at = obj->prop->pos;
    const float dx = p.x - at.x, dy = p.y - at.y, dz = p.z - at.z;
    gun->restYaw = gmath::atan2f(dx, dz);
    // Pitch is the height difference over the level distance, so a target 100 up and 100 away
    // gives 45 degrees.
    gun->targetPitch = gmath::atan2f(dy, std::sqrt(dx * dx + dz * dz));
}

// A monitor with a pad, or one that is embedded, takes the standard path. Otherwise it hangs from
// another record: it gets its own model and an embedment, and is attached to a node of the owner's
// model.
void setupSingleMonitor(int32_t stage, ObjectRecord* mon, int32_t index) {
    const int32_t ownerOffset = get<int32_t>(mon, kMonitorOwnerOffset);
    const int32_t ownerPart = get<int32_t>(mon, kMonitorOwnerPart);
    const int32_t image = get<int32_t>(mon, kMonitorImage);
    initScreen(&reinterpret_cast<SingleMonitorObject*>(mon)->screen, image);
    setuptrace::monitorTracePrintf("kind=monitor_setup obj=%d pad=%d image=%d ownerOffset=%d ownerPart=%d flags=0x%08x flags2=0x%08x",
                       int(index), int(mon->pad), int(image), int(ownerOffset), int(ownerPart), mon->flags,
                       mon->flags2);
    if (mon->pad >= 0 || (mon->flags & OBJFLAG_EMBEDDED)) {
        domakedefaultobj(stage, mon, index);
        return;
    }
    // Hanging from its owner.
    ObjectRecord* owner = relativeObject(index, ownerOffset, "monitor");
    if (!owner) return;
    modelLoad(uint16_t(mon->modelnum));
    fixedToFloat(mon, offsetof(ObjectRecord, maxdamage));
    if (multiplayer()) mon->state |= OBJSTATE_RESPAWNABLE;
    // This path bypasses domakedefaultobj, so the model load, health conversion, respawn bit and
    // extra scale are repeated here by hand.
    objInitWithModelDef(mon, modelHeader(mon));
    EmbedmentRecord* embedment = embedmentAllocate();
    put<EmbedmentRecord*>(mon, kMonitorEmbedment, embedment);
    if (mon->prop && embedment) {
        mon->runtimeflags |= OBJ_RUNTIME_HANGING;
        ModelInstance* model = mon->model;
        if (model) modelSetScale(model, model->scale * float(mon->extrascale) / 256.0f);
        ModelInstance* ownerModel = owner->model;
        // The owner's part number selects the node to hang from. If there is no such node, the
        // monitor keeps its model but is not made a child of the owner's prop.
        ModelNode* node = ownerModel && ownerModel->header ? modelGetSwitchNodeSafe(ownerModel->header, ownerPart) : nullptr;
        if (model && ownerModel) {
            model->attachedTo = ownerModel;
            model->attachedNode = node;
        }
        if (node && owner->prop && model) {
            chrpropReparent(mon->prop, owner->prop);
            matrix_4x4_set_rotation_around_x(kHangingMonitorTilt, &embedment->matrix);
            // The matrix holds the monitor's size relative to its owner's: a monitor at 0.5 on an
            // owner at 2 gets 0.25. An owner scale of zero falls back to 1 to avoid the division.
            const float ratio = ownerModel->scale != 0.0f ? model->scale / ownerModel->scale : 1.0f;
            matrix_scalar_multiply_2(ratio, &embedment->matrix);
        }
    }
    if ((mon->flags & OBJFLAG_SIDE_ROOMS) && mon->prop) mon->prop->flags |= 0x1;
}

void setupMultiMonitor(int32_t stage, ObjectRecord* mon, int32_t index) {
    uint8_t images[4];
    for (int k = 0; k < 4; ++k) {
        // Each image number is a single byte, one after another, unlike the 32-bit image number of
        // a single monitor.
        images[k] = get<uint8_t>(mon, kMultiImages + uint32_t(k));
        initScreen(&reinterpret_cast<MultiMonitorObject*>(mon)->screens[k], images[k]);
    }
    setuptrace::monitorTracePrintf("kind=multi_monitor_setup obj=%d pad=%d images=%u,%u,%u,%u flags=0x%08x flags2=0x%08x", int(index),
                       int(mon->pad), images[0], images[1], images[2], images[3], mon->flags, mon->flags2);
    domakedefaultobj(stage, mon, index);
}

// Builds a door from its bound pad: the box gives its size, centre and opening distance, and the
// tiles on either side give its rooms and portal. The door scale is written into the pad itself,
// so the later steps work with the moved and widened box.
void setupDoor(int32_t stage, ObjectRecord* door, int32_t index) {
    (void)stage;
    DoorObject* asDoor = reinterpret_cast<DoorObject*>(door);
    // A door's pad field indexes the bound pads directly.
    if (!g_CurrentSetup.boundPads || int32_t(uint16_t(door->pad)) >= g_SetupBoundPadCount) {
        badPadLine("door", index, door);
        return;
    }
    BoundPadRecord& bp = g_CurrentSetup.boundPads[uint16_t(door->pad)];
    PadRecord& pad = bp.pad;
    // 1. Model and side rooms; a door is an object record, its health in 16.16 like every other one.
    modelLoad(uint16_t(door->modelnum));
    fixedToFloat(door, offsetof(ObjectRecord, maxdamage));
    int32_t roomA = -1, roomB = -1;
    Coord3d pointA{}, pointB{};
    // The side rooms serve two purposes, finding the portal and listing the door's second room, so
    // either flag asks for them. They are found before the door scale can move the pad.
    if (door->flags & (OBJFLAG_PORTAL | OBJFLAG_SIDE_ROOMS)) setupDoorSideRooms(&bp, &roomA, &roomB, &pointA, &pointB);
    // 2. Door scale, toward or away from the portal between the side rooms.
    int32_t portal = -1;
    // Both rooms being valid means they differ, because setupDoorSideRooms gives -1 for the second
    // when they match. A portal is looked up only between two rooms.
    const bool portalSearch = (door->flags & OBJFLAG_PORTAL) && roomA >= 0 && roomB >= 0;
    if (portalSearch) portal = bgFindPortalCrossedBetweenRooms(roomA, roomB, &pointA, &pointB);
    if (g_DoorScale != 1.0f) {
        bool scaleBox = true;
        if (portal >= 0) {
            PortalPlane plane{};
            bgGetPortalPlane(portal, &plane);
            // Signed distance from the pad to the portal's plane, with the plane's offset brought
            // to world scale. Moving by (scale - 1) times it multiplies the distance: at scale 1.5
            // a pad 10 units away moves 5 more and ends at 15, given a normal of length 1.
            const float h = pad.pos.x * plane.nx + pad.pos.y * plane.ny + pad.pos.z * plane.nz -
                            plane.min * get_room_data_float2();
            const float move = (g_DoorScale - 1.0f) * h;
            const Coord3d target = {pad.pos.x + move * plane.nx, pad.pos.y + move * plane.ny, pad.pos.z + move * plane.nz};
            StanTile* tile = pad.stan;
            if (walkTo(&tile, pad.pos, target)) {
                // Position and tile are replaced together, and only when the walk arrived.
                pad.pos = target;
                pad.stan = tile;
            } else {
                // If the pad cannot be moved to its scaled place, the box keeps its old width too.
                scaleBox = false;
            }
        }
        if (scaleBox) {
            // Only the x range grows: -20 to 20 at scale 1.5 becomes -30 to 30. Height and depth
            // stay.
            bp.xmin *= g_DoorScale;
            bp.xmax *= g_DoorScale;
        }
    }
    // 3. The pad must stand on a tile.
    Coord3d tested;
    StanTile* testedTile;
    if (!setupTestPositionClear(&pad.pos, pad.stan, 0.0f, &tested, &testedTile)) {
        // The switch, lock and safe links test this pointer, so clearing it makes them pass over a
        // door that was not placed.
        door->prop = nullptr;
        return;
    }
    // 4. Orientation and the model box fitted into the pad's box.
    Mtxf rx, rz, turned, m;
    // Two quarter turns line the door model's axes up with the pad's before the pad's own
    // orientation is applied.
    matrix_4x4_set_rotation_around_x(gmath::kHalfPi, &rx);
    matrix_4x4_set_rotation_around_z(gmath::kHalfPi, &rz);
    matrix_4x4_multiply(&rz, &rx, &turned);
    const Mtxf orient = padOrientation(pad);
    matrix_4x4_multiply(&orient, &turned, &m);
    ModelFileHeader* header = modelHeader(door);
    const ModelNodeBboxRecord* box = nullptr;
    // The box is read from the model file, not from the object, because the door has no model
    // instance of its own until doorInit runs. The box node is expected as the root's first child.
    if (header && header->root && header->root->child && modelNodeType(header->root->child) == MODELNODE_BBOX)
        box = static_cast<const ModelNodeBboxRecord*>(header->root->child->data);
    // An all-zero box stands in when the model has none; its extents fail the size test below, so
    // the fit ratios stay 1.
    const ModelNodeBboxRecord none{};
    const ModelNodeBboxRecord& mb = box ? *box : none;
    // Listed as y, z, x because the quarter turns lay the model's x along the pad's y, its y along
    // the pad's z and its z along the pad's x. Index i therefore means the same axis in both
    // arrays.
    const float padExt[3] = {std::fabs(bp.ymax - bp.ymin), std::fabs(bp.zmax - bp.zmin), std::fabs(bp.xmax - bp.xmin)};
    const float modelExt[3] = {std::fabs(mb.xmax - mb.xmin), std::fabs(mb.ymax - mb.ymin), std::fabs(mb.zmax - mb.zmin)};
    float fit[3] = {1.0f, 1.0f, 1.0f};
    if (modelExt[0] > kTiny && modelExt[1] > kTiny && modelExt[2] > kTiny)
        for (int i = 0; i < 3; ++i) fit[i] = padExt[i] / modelExt[i];
    doorSetupTracePrintf("obj=%d type=%u pad=%u padExtents=(%.3f,%.3f,%.3f) modelExtents=(%.3f,%.3f,%.3f) "
                         "fit=(%.3f,%.3f,%.3f) bboxPad=(x %.3f..%.3f y %.3f..%.3f z %.3f..%.3f) "
                         "bboxModel=(x %.3f..%.3f y %.3f..%.3f z %.3f..%.3f)",
                         int(index), unsigned(asDoor->doorType), unsigned(uint16_t(door->pad)), double(padExt[0]),
                         double(padExt[1]), double(padExt[2]), double(modelExt[0]), double(modelExt[1]),
                         double(modelExt[2]), double(fit[0]), double(fit[1]), double(fit[2]), double(bp.xmin),
                         double(bp.xmax), double(bp.ymin), double(bp.ymax), double(bp.zmin), double(bp.zmax),
                         double(mb.xmin), double(mb.xmax), double(mb.ymin), double(mb.ymax), double(mb.zmin),
                         double(mb.zmax));
    float scale = 1.0f;
    // A pad box that is flat in some direction would squash the door to nothing, so the whole fit
    // is dropped and the model keeps its size.
    if (fit[0] <= kTiny || fit[1] <= kTiny || fit[2] <= kTiny) {
        fit[0] = fit[1] = fit[2] = 1.0f;
    } else {
        // The largest ratio becomes the door's scale and the columns keep the rest: 2, 1 and 0.5
        // give scale 2 with columns 1, 0.5 and 0.25.
        scale = std::fmax(fit[0], std::fmax(fit[1], fit[2]));
        for (float& f : fit) f /= scale;
    }
    matrix_column_1_scalar_multiply(fit[0], &m);
    matrix_column_2_scalar_multiply(fit[1], &m);
    matrix_column_3_scalar_multiply_2(fit[2], &m);
    // 5. Position: the box centre when the tiles lead there.
    Coord3d centre;
    setupBoundPadCentre(&bp, &centre);
    Coord3d pos = tested;
    StanTile* tile = testedTile;
    if (!(door->flags2 & OBJFLAG2_STAND_ON_PAD)) {
        StanTile* reached = testedTile;
        if (walkTo(&reached, tested, centre)) {
            pos = centre;
            tile = reached;
        } else {
            // When the tiles do not lead to the centre, the door stays over the pad's tile but
            // still takes the centre's height.
            pos = {tested.x, centre.y, tested.z};
        }
    }
    // 6. Opening vector, the tail's fixed-point values, the door.
    const uint16_t kind = asDoor->doorType;
    // Types 4 and 8 open along the look vector by the box's depth. The others move against the up
    // vector by its height: ymin 0 and ymax 200 give -200 times up.
    const Coord3d opening = kind == 4 || kind == 8 ? scaled(pad.look, bp.zmax - bp.zmin) : scaled(pad.up, bp.ymin - bp.ymax);
    // Converted before doorInit is given the door.
    for (float* f : {&asDoor->maxFrac, &asDoor->perimFrac, &asDoor->accel, &asDoor->decel, &asDoor->maxSpeed})
        fixedToFloat(f, 0);
    PropRecord* prop = doorInit(door, &pos, &m, tile, &opening, &centre, scale);
    // 7. The door's portal, closed while the door is shut.
    if (door->flags & OBJFLAG_PORTAL) {
        // Stored before the call below, which receives nothing but the door. A value of -1 means
        // no portal was found, and then there is none to close.
        asDoor->portal = portal;
        if (portal >= 0 && asDoor->openPos == 0.0f) doorDeactivatePortal(door);
    }
    if (!prop) return;
    // 8. Rooms, the active list, the linked door.
    const int32_t tileRoom = tile ? tile->room : -1;
    int n = 0;
    // The tile's room comes first, then the side room that differs from it: on tile room 5 with
    // sides 5 and 7 the list is 5, 7, end. Rooms are stored as bytes, so the end mark's own value
    // cannot be used as a room.
    if (tileRoom >= 0) prop->rooms[n++] = uint8_t(tileRoom);
    if (door->flags & (OBJFLAG_PORTAL | OBJFLAG_SIDE_ROOMS)) {
        const int32_t second = roomA == tileRoom ? roomB : roomA;
        if (second >= 0 && second < PROP_NO_ROOM) prop->rooms[n++] = uint8_t(second);
    }
    prop->rooms[n] = PROP_NO_ROOM;
    chrpropRegisterRooms(prop);
    chrpropActivate(prop);
    chrpropEnable(prop);
    // Door code walks the ring as doors: a link to any other record is dropped.
    if (asDoor->linkedDoorOffset == 0) return;
    // Only the record is needed, not its prop, so a door may link to one that comes later in the
    // list.
    ObjectRecord* linked = relativeObject(index, asDoor->linkedDoorOffset, "door link of door");
    if (linked && linked->type != 1) {
        std::fprintf(stderr, "[SETUP] door record %d links to record %lld of type %d, which is not a door; skipped\n",
                     int(index), static_cast<long long>(int64_t(index) + asDoor->linkedDoorOffset), int(linked->type));
        return;
    }
    // Also reached when the offset names no object, in which case the link becomes null.
    asDoor->linkedDoor = reinterpret_cast<DoorObject*>(linked);
}

// ---- The load's placing half ----

namespace {

// Feeds only the object count that is printed; whether a record is placed does not depend on this
// list.
bool countsAsObject(uint8_t type) {
    switch (type) {
    case 1: case 3: case 4: case 5: case 6: case 7: case 8: case 10: case 11: case 12: case 13: case 17: case 20:
    case 21: case 36: case 39: case 40: case 42: case 43: case 45: case 47:
        return true;
    default:
        return false;
    }
}

// The list's number is replaced by a pointer written at the same offset, so the number has to be
// read first, and a second call would take part of a pointer for a number.
void resetCraftAi(ObjectRecord* obj) {
    const int32_t id = get<int32_t>(obj, kCraftAiList);
    put<uint8_t*>(obj, kCraftAiList, ailistFindById(id));
    put<uint32_t>(obj, kCraftAiWord, 0xFFFF0000u);
}

// Glass with the portal flag on a bound pad looks for its portal along a 20 unit line through the
// box's centre, 10 each way along the up vector. The portal is stored before standard placement,
// which may leave early.
void placeTintedGlass(int32_t stage, ObjectRecord* glass, int32_t index) {
    bool hasBoundPad = false;
    if (glass->flags & OBJFLAG_PORTAL) {
        fixedToFloat(glass, kGlassFixed);
        PadRecord* pad;
        BoundPadRecord* bound;
        if (uint16_t(glass->pad) >= setupfmt::kFirstBoundPad && findPad(uint16_t(glass->pad), &pad, &bound)) {
            hasBoundPad = true;
            Coord3d centre;
            setupBoundPadCentre(bound, &centre);
            const Coord3d below = add(centre, scaled(pad->up, -kGlassPortalReach));
            const Coord3d above = add(centre, scaled(pad->up, kGlassPortalReach));
            put<int32_t>(glass, kGlassPortal, bgFindNearestCrossedPortal(&below, &above));
        }
    }
    setuptrace::tintedGlassTracePrintf("spawn index=%d obj=%d pad=%d flags=0x%08x flags2=0x%08x tint=%d cull=%d opacity=%d portal=%d "
                           "unk90=%.4f has_boundpad=%d",
                           int(index), int(glass->modelnum), int(glass->pad), glass->flags, glass->flags2,
                           int(get<int32_t>(glass, kGlassTint)), int(get<int32_t>(glass, kGlassCull)),
                           int(get<int32_t>(glass, kGlassOpacity)), int(get<int32_t>(glass, kGlassPortal)),
                           double(get<float>(glass, kGlassFixed)), hasBoundPad ? 1 : 0);
    domakedefaultobj(stage, glass, index);
}

// In multiplayer the box takes its amount from the set slot of the weapon before it, and is left
// out if there is no such slot or the amount is not positive. Outside multiplayer the amounts in
// the record are used as they are.
void placeAmmoBox(int32_t stage, ObjectRecord* box, int32_t index) {
    if (multiplayer()) {
        // Without a weapon-set weapon before it there is no slot to take an amount from.
        if (lastmpweaponnum < 0 || lastmpweaponnum >= MP_WEAPON_SET_SLOTS) return;
        const MpWeaponSlot& s = getPtrMPWeaponSetData()[lastmpweaponnum];
        if (s.amount <= 0) return;
        // Ammo kinds count from 1 and each pair is two 16-bit values, model then amount. Kind 3
        // therefore writes at pair 2, 10 bytes past the start of the pairs.
        if (s.ammo > 0 && s.ammo <= kAmmoPairCount)
            put<uint16_t>(box, kAmmoPairs + 4 * uint32_t(s.ammo - 1) + 2, uint16_t(s.amount));
    }
    for (int k = 0; k < kAmmoPairCount; ++k) {
        const uint16_t model = get<uint16_t>(box, kAmmoPairs + 4 * uint32_t(k));
        const uint16_t amount = get<uint16_t>(box, kAmmoPairs + 4 * uint32_t(k) + 2);
        // Models of the filled pairs are loaded now, along with the box; an amount of 0 or the
        // model number 0xFFFF marks a pair with nothing to load.
        if (amount != 0 && model != 0xFFFF) modelLoad(model);
    }
    domakedefaultobj(stage, box, index);
}

// Places one record by its type. Two switches decide which kinds appear, and a record is skipped
// when its flags2 shares a bit with the mask. Records that only register or convert data ignore
// both tests.
void placeRecord(int32_t stage, PropDef* p, int32_t index, uint32_t mask) {
    ObjectRecord* obj = asObject(p);
    const bool objects = g_SetupObjectsOn;
    const bool chrs = g_SetupCharactersOn;
    // Only object records carry the flags the mask is tested against.
    const auto shown = [&] { return !(obj->flags2 & mask); };
    switch (p->type) {
    case 1:
        if (objects && shown()) setupDoor(stage, obj, index);
        break;
    case 2:
        // A 16.16 value, so 98304 is 1.5. It applies to every door placed after this record until
        // another one of this type changes it.
        g_DoorScale = float(get<int32_t>(p, kDoorScaleValue)) / 65536.0f;
        break;
    case 3: case 5: case 7: case 12: case 36: case 41: case 42: case 43: case 45:
        if (objects && shown()) domakedefaultobj(stage, obj, index);
        break;
    case 4:
        // Keys, like weapons and hats, follow the character switch and not the object switch.
        if (chrs && shown()) setupKey(stage, obj, index);
        break;
    case 6:
        if (objects && shown()) setupCctv(stage, obj, index);
        break;
    case 8:
        if (chrs && shown()) weaponAssignToHome(stage, obj, index);
        break;
    case 9:
        if (chrs) expand_09_characters(stage, p, index);
        break;
    case 10:
        if (objects && shown()) setupSingleMonitor(stage, obj, index);
        break;
    case 11:
        if (objects && shown()) setupMultiMonitor(stage, obj, index);
        break;
    case 13:
        if (objects && shown()) setupAutogun(stage, obj, index);
        break;
    case 17:
        if (chrs && shown()) setupHat(stage, obj, index);
        break;
    case 18:
        // The chance sits in the top byte of its 32-bit field, so 0x40000000 gives 64. The
        // character must already have been placed, or the record has no effect.
        if (ChrRecord* chr = presentChr(get<int32_t>(p, kGrenadeChr)))
            chr->grenadeprob = uint8_t(get<uint32_t>(p, kGrenadeChance) >> 24);
        break;
    case 20:
        if (objects && shown()) placeAmmoBox(stage, obj, index);
        break;
    case 21:
        if (objects && shown()) {
            fixedToFloat(obj, kArmourValue);
            // The maximum is copied after the conversion, so both are floats and the armour starts
            // full.
            put<float>(obj, kArmourMax, get<float>(obj, kArmourValue));
            domakedefaultobj(stage, obj, index);
        }
        break;
    case 22: {
        auto* tag = reinterpret_cast<TagRecord*>(p);
        // The target's prop is not looked at, so a tag is bound even to an object that was
        // filtered out or comes later in the list; users of the tag have to allow for that.
        if (ObjectRecord* target = relativeObject(index, tag->offset, "tag")) {
            tag->obj = target;
            target->runtimeflags |= OBJ_RUNTIME_TAGGED;
            set_parent_cur_tag_entry(tag);
        }
        break;
    }
    case 23: add_ptr_to_objective(reinterpret_cast<ObjectiveRecord*>(p)); break;
    case 30: set_parent_cur_obj_photograph(reinterpret_cast<ObjectivePhotographRecord*>(p)); break;
    case 32: set_parent_cur_obj_enter_room(reinterpret_cast<ObjectiveEnterRoomRecord*>(p)); break;
    case 33: set_parent_cur_obj_deposited_in_room(reinterpret_cast<ObjectiveDepositRecord*>(p)); break;
    case 35: setup_briefing_text_entry_parent(reinterpret_cast<BriefingRecord*>(p)); break;
    case 37:
        if (ObjectRecord* target = relativeObject(index, get<int32_t>(p, kTextOffset), "inventory text")) {
            put<ObjectRecord*>(p, kTextObject, target);
            target->runtimeflags |= OBJ_RUNTIME_TEXT_OVERRIDE;
            tavoinvAddTextOverride(reinterpret_cast<TextOverride*>(p));
        }
        break;
    case 39:
        if (objects && shown()) {
            domakedefaultobj(stage, obj, index);
            resetCraftAi(obj);
            // Set after placement, for types 39 and 40 alike.
            for (int i = 0; i < 7; ++i) put<float>(obj, kCraftRuntime + 4 * uint32_t(i), i == 4 ? -1.0f : 0.0f);
        }
        break;
    case 40:
        if (objects && shown()) {
            domakedefaultobj(stage, obj, index);
            resetCraftAi(obj);
            const float runtime[8] = {0, 0, 0, -1, 0, 0, -1, 0};
            for (int i = 0; i < 8; ++i) put<float>(obj, kCraftRuntime + 4 * uint32_t(i), runtime[i]);
        }
        break;
    case 46:
        // Three whole numbers in hundredths become floats in place: 250 turns into 2.5.
        for (int i = 0; i < 3; ++i)
            put<float>(p, kType46Hundredths + 4 * uint32_t(i), float(get<int32_t>(p, kType46Hundredths + 4 * uint32_t(i))) / 100.0f);
        fixedToFloat(p, kType46Fixed);
        fixedToFloat(p, kType46Fixed + 4);
        break;
    case 47:
        if (objects && shown()) placeTintedGlass(stage, obj, index);
        break;
    // Link types 14, 19, 38 and 44 end up here; they need both ends placed and wait for
    // linkRecord.
    default:
        break;
    }
}

// The types the link pass will attach to a host.
bool embeddable(uint8_t type) {
    switch (type) {
    case 3: case 4: case 7: case 8: case 10: case 20: case 21: case 36: case 41: case 42: case 43: case 47:
        return true;
    default:
        return false;
    }
}

// Runs after the whole list has been placed, so a link may name records before or after itself.
// Embedded objects are attached to their host; link records swap their relative offsets for
// pointers, but only when every end they need is present.
void linkRecord(int32_t stage, PropDef* p, int32_t i) {
    (void)stage;
    if (embeddable(p->type)) {
        ObjectRecord* obj = asObject(p);
        if (!obj->prop || !(obj->flags & OBJFLAG_EMBEDDED)) return;
        // For an embedded object the pad field is a signed offset in records, so -1 means the
        // record just before it.
        ObjectRecord* host = relativeObject(i, int16_t(obj->pad), "embedded object");
        if (!host || !host->prop) return;
        obj->runtimeflags |= OBJ_RUNTIME_EMBEDDED;
        if (obj->model) modelSetScale(obj->model, obj->model->scale);
        chrpropReparent(obj->prop, host->prop);
        return;
    }
    const uint8_t type = p->type;
    if (type != 14 && type != 19 && type != 38 && type != 44) return;
    // Both offsets are read before the cases below, which write pointers over the same fields. A
    // link that fails leaves the fields as they were.
    const int32_t first = relativeIndex(i, get<int32_t>(p, kLinkFirst));
    const int32_t second = relativeIndex(i, get<int32_t>(p, kLinkSecond));
    switch (type) {
    case 14: {
        PropDef* a = setupGetPtrToCommandByIndex(first);
        PropDef* b = setupGetPtrToCommandByIndex(second);
        // Checks the record types, not the props: both must be weapons. Dual links keep no
        // pointers of their own.
        if (a && b && a->type == 8 && b->type == 8) propweaponSetDual(asObject(a), asObject(b));
        else setupLinkTracePrintf("kind=dual_failed index=%d first_index=%d second_index=%d", int(i), int(first),
                                  int(second));
        break;
    }
    case 19: {
        ObjectRecord* sw = setupCommandGetObject(0, first);
        PropDef* d = setupGetPtrToCommandByIndex(second);
        ObjectRecord* door = d && d->type == 1 ? asObject(d) : nullptr;
        // The second end must be a door, while the first may be any object. Unlike the lock and
        // safe links, this one stores the two props and not the object records.
        if (sw && sw->prop && door && door->prop) {
            put<PropRecord*>(p, kLinkFirst, sw->prop);
            put<PropRecord*>(p, kLinkSecond, door->prop);
            initSetLevelLoadPropSwitch(reinterpret_cast<uint8_t*>(p));
            sw->runtimeflags |= OBJ_RUNTIME_SWITCH;
            setupLinkTracePrintf("kind=switch index=%d switch_index=%d switch_obj=%d switch_pad=%d door_index=%d "
                                 "door_obj=%d door_pad=%d switch_runtime=0x%08x",
                                 int(i), int(first), int(sw->modelnum), int(sw->pad), int(second), int(door->modelnum),
                                 int(door->pad), sw->runtimeflags);
        } else {
            setupLinkTracePrintf("kind=switch_failed index=%d switch_index=%d door_index=%d switch=%p door=%p", int(i),
                                 int(first), int(second), static_cast<void*>(sw), static_cast<void*>(door));
        }
        break;
    }
    case 38: {
        ObjectRecord* door = setupCommandGetObject(0, first);
        ObjectRecord* lock = setupCommandGetObject(0, second);
        // The door and the lock both need props, but only the door's type is checked, so any
        // object can act as the lock.
        if (door && lock && door->prop && lock->prop && door->type == 1) {
            put<ObjectRecord*>(p, kLinkFirst, door);
            put<ObjectRecord*>(p, kLinkSecond, lock);
            initSetLevelLoadPropLockDoor(reinterpret_cast<uint8_t*>(p));
            door->runtimeflags |= OBJ_RUNTIME_LOCKED_DOOR;
            setupLinkTracePrintf("kind=lock_door index=%d door_index=%d door_obj=%d door_pad=%d lock_index=%d "
                                 "lock_obj=%d lock_pad=%d door_runtime=0x%08x",
                                 int(i), int(first), int(door->modelnum), int(door->pad), int(second),
                                 int(lock->modelnum), int(lock->pad), door->runtimeflags);
        } else {
            setupLinkTracePrintf("kind=lock_door_failed index=%d door_index=%d lock_index=%d door=%p lock=%p", int(i),
                                 int(first), int(second), static_cast<void*>(door), static_cast<void*>(lock));
        }
        break;
    }
    case 44: {
        // Read inside this case because only type 44 uses a third offset.
        const int32_t third = relativeIndex(i, get<int32_t>(p, kLinkThird));
        ObjectRecord* item = setupCommandGetObject(0, first);
        ObjectRecord* safe = setupCommandGetObject(0, second);
        ObjectRecord* door = setupCommandGetObject(0, third);
        // All three must have been placed, with a type 43 record as the safe and a type 1 record
        // as the door. One missing part drops the whole link, so no half-filled record is
        // registered.
        if (item && safe && door && item->prop && safe->prop && door->prop && safe->type == 43 && door->type == 1) {
            put<ObjectRecord*>(p, kLinkFirst, item);
            put<ObjectRecord*>(p, kLinkSecond, safe);
            put<ObjectRecord*>(p, kLinkThird, door);
            initSetLevelLoadPropSafeItem(reinterpret_cast<uint8_t*>(p));
            // The item and the door are marked; the safe itself is not.
            item->flags2 |= OBJFLAG2_SAFE_LINKED;
            door->flags2 |= OBJFLAG2_SAFE_LINKED;
            setupLinkTracePrintf("kind=safe_item index=%d item_index=%d item_obj=%d item_pad=%d safe_index=%d "
                                 "safe_obj=%d safe_pad=%d door_index=%d door_obj=%d door_pad=%d item_flags2=0x%08x "
                                 "door_flags2=0x%08x",
                                 int(i), int(first), int(item->modelnum), int(item->pad), int(second),
                                 int(safe->modelnum), int(safe->pad), int(third), int(door->modelnum), int(door->pad),
                                 item->flags2, door->flags2);
        } else {
            setupLinkTracePrintf("kind=safe_item_failed index=%d item_index=%d safe_index=%d door_index=%d item=%p "
                                 "safe=%p door=%p",
                                 int(i), int(first), int(second), int(third), static_cast<void*>(item),
                                 static_cast<void*>(safe), static_cast<void*>(door));
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

// Runs the placing half in a fixed order: the character slots are allocated before character
// records are placed, and all records are placed before links are resolved. An empty setup still
// gets its slots, inventories and global-action characters.
void setupPlaceAndLinkObjects(int32_t stage) {
    // 6. Counts.
    int32_t guards = 0, objects = 0;
    for (PropDef* p = g_CurrentSetup.propDefs; p && p->type != kEnd; p = nextRecord(p)) {
        if (p->type == 9) ++guards;
        else if (countsAsObject(p->type)) ++objects;
    }
    std::fprintf(stderr, "[SETUP-PC] propDefs: %d guards, %d objects\n", int(guards), int(objects));
    // 7, 8. Character slots; each player's inventory with a slot per dual-weapon link.
    alloc_init_GUARDdata_entries(guards);
    // Counted once and given to each player in turn. The inventory call works on the current
    // player, so that player is switched in the loop and put back afterwards.
    const int32_t duals = load_proptype(14);
    const int32_t current = get_cur_playernum();
    for (int32_t player = 0; player < getPlayerCount(); ++player) {
        set_cur_player(player);
        alloc_additional_item_slots(duals);
    }
    set_cur_player(current);
    // 9. Placement.
    lastmpweaponnum = -1;
    uint32_t mask = 0;
    const int32_t difficulty = lvlGetSelectedDifficulty();
    // Difficulties 0 to 3 use bits 4 to 7, so difficulty 2 gives 0x40, and a record with that bit
    // is left out. Other values add no bit.
    if (difficulty >= 0 && difficulty <= 3) mask |= 1u << (difficulty + 4);
    // The player count picks one bit upward from 22: two players give 0x400000, three give
    // 0x800000.
    if (multiplayer()) mask |= 1u << (getPlayerCount() + 20);
    if (g_CurrentSetup.propDefs) {
        int32_t index = 0;
        // The index rises for skipped records as well, because the offsets inside records count
        // every record in the list.
        for (PropDef* p = g_CurrentSetup.propDefs; p->type != kEnd; p = nextRecord(p), ++index)
            placeRecord(stage, p, index, mask);
        // 10. Links.
        index = 0;
        for (PropDef* p = g_CurrentSetup.propDefs; p->type != kEnd; p = nextRecord(p), ++index)
            linkRecord(stage, p, index);
    }
    // 11. The global-action characters.
    alloc_false_GUARDdata_to_exec_global_action();
}
