// chr.cpp -- character records: the slots, creating and releasing a chr, and the small accessors the
// rest of the game calls.
#include <cstring>

#include "game/anim/anim.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/dyn/dyn.h"
#include "game/front/front_rules.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "game/snd/snd.h"
#include "game/stan/stan.h"
#include "platform/env/switches.h"

namespace {

// Measured from the centre: the collision corners lie this far out on each side, so a chr is 40
// units across.
constexpr float kChrWidth = 20.0f;
// Measured up from the ground under the chr, not from its prop's position.
constexpr float kChrHeight = 185.0f;
// Height a chr steps over; its collision band starts there.
constexpr float kChrStep = 20.0f;
constexpr float kChrVisionRange = 250.0f;
// The base before the difficulty's health multiplier: with a multiplier of 1.5 a new chr gets 6.
constexpr float kChrBaseMaxDamage = 4.0f;
constexpr int16_t kChrModelTag = 10;
// The box a chr's rooms are found from, around its position, and the room search radius.
constexpr float kRoomBoxHalf = 50.0f, kRoomBoxHeight = 100.0f, kRoomRadius = 50.0f;
// Item flag words of a weapon.
constexpr uint32_t kItemOneHanded = 0x100, kItemFires = 0x200;

// Null unless the prop and the record point at each other. The back pointer matters because slots
// are used again: a stale prop may still name a record that now belongs to another.
ChrRecord* chrOfProp(PropRecord* prop) {
    // A player's prop carries its third-person body as a chr.
    if (!prop || (prop->type != kPropChr && prop->type != kPropPlayer)) return nullptr;
    auto* chr = static_cast<ChrRecord*>(prop->record);
    return chr && chr->prop == prop ? chr : nullptr;
}

} // namespace

// A slot is free while its model is null; the searches here rely on that alone. The array may be
// absent, so each of them tests the pointer first.
ChrRecord* g_ChrSlots;
int32_t g_NumChrSlots;
// The background AI records the stage set-up makes.
ChrRecord* g_ActiveChrs;
int32_t g_ActiveChrsCount;
float chrAnimRootSpeed1, chrAnimRootSpeed2, chrAnimRootSpeed3, chrAnimRootSpeed4, chrAnimRootSpeed5,
    chrAnimRootSpeed6, chrAnimRootSpeed7, chrAnimRootSpeed8, chrAnimRootSpeed9;
// The difficulty's multipliers; neutral until a stage sets them.
float g_AiAccuracyModifier = 1.0f, g_AiDamageModifier = 1.0f, g_AiHealthModifier = 1.0f, g_AiReactionSpeed = 1.0f;
int32_t g_AnimationTablePointerCountRelated, g_AnimDebugManualStep, g_AnimDebugStepPressed;
int32_t g_AnimDebugWords[2];
// The number the next created chr receives; it goes up by one per creation, so numbers are not
// tied to slots.
int32_t player1_guardID = 5000;
float g_AnimationRate = 1.0f;
int32_t show_patrols_flag;
uint8_t gBloodColour[3] = {90, 0, 0};

// The neutral values a created chr starts from, so a background AI record copied from it names no chr,
// pad or preset and fires no tracer.
ChrRecord global_action_block_temp_buffer = [] {
    ChrRecord c{};
    c.chrnum = -1;
    c.headnum = -1;
    c.fadealpha = 255;
    c.flinchcount = -1;
    c.width = kChrWidth;
    c.height = kChrHeight;
    c.visionrange = kChrVisionRange;
    c.hearingscale = 1.0f;
    // Left unscaled here; creating a real chr applies the difficulty's multiplier to the same
    // base.
    c.maxdamage = kChrBaseMaxDamage;
    c.aireturnlist = -1;
    c.padpreset1 = -1;
    c.chrpreset1 = -1;
    c.chrseeshot = -1;
    c.chrseedie = -1;
    c.gunbeams[0].state = c.gunbeams[1].state = BEAM_DONE;
    return c;
}();

// ---- Creation and release ----

PropRecord* chrAllocate(ModelInstance* model, const Coord3d* pos, float yaw, StanTile* tile, uint8_t* ailist) {
    // The prop is taken before a slot is looked for, so a failure in the second step has to give
    // it back. Null means that one of the two ran out.
    PropRecord* prop = chrpropAllocate();
    if (!prop) return nullptr;
    if (!init_GUARDdata_with_set_values(prop, model, pos, yaw, tile, ailist)) {
        // Every slot is taken: the prop goes back so the pool does not shrink.
        chrpropFree(prop);
        return nullptr;
    }
    return prop;
}

// Takes the first free slot and ties prop, record and model together. With no free slot it returns
// null before writing to the prop or the model, so the caller still owns both unchanged.
PropRecord* init_GUARDdata_with_set_values(PropRecord* prop, ModelInstance* model, const Coord3d* pos, float yaw,
                                           StanTile* tile, uint8_t* ailist) {
    ChrRecord* chr = nullptr;
    for (int32_t i = 0; g_ChrSlots && i < g_NumChrSlots && !chr; ++i)
        if (!g_ChrSlots[i].model) chr = &g_ChrSlots[i];
    if (!chr || !prop) return nullptr;

    prop->type = kPropChr;
    prop->record = chr;
    prop->pos = *pos;
    prop->floorTile = tile;

    // Installed before the position is set, and called directly at the end to place the chr on the
    // floor. The owner pointer leads from the model back to the record.
    modelSetRootMoveCallback(model, chrRootMoveCallback);
    model->tag = kChrModelTag;
    model->owner = chr;
    setsuboffset(model, pos);
    setsubroty(model, yaw);
    modelSetAnimPlaySpeed(model, g_AnimationRate, 0.0f);

    *chr = ChrRecord{};
    // The record has just been cleared, so what follows restores the fields whose neutral value is
    // not zero, such as the -1 that stands for no pad, preset or chr.
    chr->chrnum = int16_t(player1_guardID++);
    chr->fadealpha = 255;
    chr->flinchcount = -1;
    chr->chrflags = ChrFlag::SNAP_TO_FLOOR;
    // Needed before the rooms are updated below: chrOfProp rejects a record that does not point
    // back at its prop.
    chr->prop = prop;
    chr->model = model;
    chr->width = kChrWidth;
    chr->height = kChrHeight;
    chr->prevpos = *pos;
    chr->lastmoveok60 = g_GlobalTimer;
    chr->visionrange = kChrVisionRange;
    chr->hearingscale = 1.0f;
    chr->maxdamage = kChrBaseMaxDamage * get_K44_health_mod();
    // The target shade is read from the floor tile and copied to the current one, so both start
    // out equal.
    set_color_shading_from_tile(prop, chr->nextcol);
    std::memcpy(chr->shadecol, chr->nextcol, sizeof chr->shadecol);
    chr->ailist = ailist;
    chr->aireturnlist = -1;
    chr->padpreset1 = -1;
    chr->chrpreset1 = -1;
    chr->chrseeshot = -1;
    chr->chrseedie = -1;
    chr->gunbeams[0].state = chr->gunbeams[1].state = BEAM_DONE;

    // Standing still, the callback only finds the floor and snaps the chr onto it.
    Coord3d to = prop->pos;
    // The destination is a separate copy equal to the present position. The ground height is
    // passed for the callback to fill in, and the room search that follows uses it as its lower
    // edge.
    chrRootMoveCallback(model, &prop->pos, &to, &chr->ground);
    chrUpdatePropRooms(prop);
    return prop;
}

// Builds a box around the chr and registers the prop in the rooms it touches. At (100, 90, 200)
// with the ground at 0 it runs from (50, -1, 150) to (150, 190, 250). The old rooms are left
// first, so no stale registration remains. Props without a chr are ignored.
void chrUpdatePropRooms(PropRecord* prop) {
    ChrRecord* chr = chrOfProp(prop);
    if (!chr) return;
    const Coord3d lo = {prop->pos.x - kRoomBoxHalf, chr->ground - 1.0f, prop->pos.z - kRoomBoxHalf};
    const Coord3d hi = {prop->pos.x + kRoomBoxHalf, prop->pos.y + kRoomBoxHeight, prop->pos.z + kRoomBoxHalf};
    chrpropDeregisterRooms(prop);
    propFindRoomsForBox(prop, &lo, &hi, kRoomRadius);
    chrpropRegisterRooms(prop);
}

// Releases what the chr holds, from sounds and vertices to carried props, model and joint list,
// and so frees its slot. The prop itself is not freed here; that stays with the caller.
void disable_sounds_attached_to_player_then_something(PropRecord* prop) {
    ChrRecord* chr = chrOfProp(prop);
    if (!chr) return;
    // Taken by reference, since ownership is decided by the address of the slot itself; a copied
    // handle would never match.
    for (SoundHandle& h : chr->soundhandles) {
        // A handle another owner took over is theirs to stop.
        if (sndStateIsOwnedBySlot(h, &h) && sndGetPlayingState(h)) sndDeactivate(h);
        h = nullptr;
    }
    if (chr->model) {
        chrobjFreeModelRuntimeVertices(chr->model);
        chrpropDeregisterRooms(prop);
    }
    for (PropRecord* child = prop->child, *next; child; child = next) {
        // Read before the child is detached, because detaching or freeing it may change its links.
        next = child->next;
        objDetach(child);
        // Only these types carry an object record, so only they may be cast. The back pointer must
        // also agree before the object is freed; other children are just detached.
        if (child->type == kPropObject || child->type == kPropDoor || child->type == kPropWeapon) {
            auto* obj = static_cast<ObjectRecord*>(child->record);
            if (obj && obj->prop == child) objFreePermanently(obj, 1);
        }
    }
    prop->child = nullptr;
    clear_aircraft_model_obj(chr->model);
    // From here on the slot counts as free, so the next creation may take it.
    chr->model = nullptr;
    chr->chrnum = -1;
    if (chr->jointlist) {
        jointlistRelease(chr->jointlist);
        chr->jointlist = nullptr;
    }
}

// ---- Lookups ----

int32_t get_numguards() { return g_NumChrSlots; }

int32_t chrGetNumFree() {
    int32_t n = 0;
    for (int32_t i = 0; g_ChrSlots && i < g_NumChrSlots; ++i)
        if (!g_ChrSlots[i].model) ++n;
    return n;
}

// Free slots are skipped, so looking for -1 does not return a released record. Null if no live chr
// has the number.
ChrRecord* chrFindByLiteralId(int32_t chrnum) {
    for (int32_t i = 0; g_ChrSlots && i < g_NumChrSlots; ++i)
        if (g_ChrSlots[i].model && g_ChrSlots[i].chrnum == chrnum) return &g_ChrSlots[i];
    return nullptr;
}

// ---- Health ----

void chrSetMaxDamage(ChrRecord* chr, float amount) { chr->maxdamage = amount * get_K44_health_mod(); }
float chrGetMaxDamage(ChrRecord* chr) { return chr->maxdamage; }

// Health is kept as damage taken, so adding some lowers the figure, possibly below zero. The
// return value is the amount after the difficulty's multiplier, not the one passed in.
float chrAddHealth(ChrRecord* chr, float amount) {
    const float added = amount * get_K44_health_mod();
    chr->damage -= added;
    return added;
}

// Negative damage is armour. Damage 1 with 3 health added at a multiplier of 1 gives -2, which
// reads as 2 armour; at zero or above there is none.
float chrGetArmor(ChrRecord* chr) { return chr->damage < 0.0f ? -chr->damage : 0.0f; }

// ---- Small state ----

void chrSetMoving(ChrRecord* chr, int32_t moving) {
    // Clearing the flag puts the chr back into collision tests; while it is set,
    // chrUpdateCollisionBounds reports no points.
    if (moving) chr->hidden &= uint16_t(~ChrHiddenFlag::NO_COLLISION_TESTS);
    else chr->hidden |= ChrHiddenFlag::NO_COLLISION_TESTS;
}

// Any hand other than 0 or 1 gives null, as does a null chr, so the index stays inside the array.
PropRecord* chrGetEquippedWeaponProp(ChrRecord* chr, int32_t hand) {
    return chr && (hand == 0 || hand == 1) ? chr->weaponprops[hand] : nullptr;
}

// Narrows the result to items with the firing flag; anything else held gives null, the same as an
// empty hand.
PropRecord* chrGetEquippedWeaponPropWithCheck(ChrRecord* chr, int32_t hand) {
    PropRecord* prop = chrGetEquippedWeaponProp(chr, hand);
    return prop && tavowalkItemCheckBitflags(chrWeaponItem(prop), kItemFires) ? prop : nullptr;
}

// Gives -1 for no prop or no record. The record is cast without looking at the prop's type, so
// callers must pass a weapon's prop.
int32_t chrWeaponItem(PropRecord* prop) {
    const auto* obj = prop ? static_cast<const WeaponObject*>(prop->record) : nullptr;
    return obj ? obj->weaponnum : -1;
}

int32_t weaponIsOneHanded(PropRecord* prop) {
    return prop && tavowalkItemCheckBitflags(chrWeaponItem(prop), kItemOneHanded) ? 1 : 0;
}

// The height leaves out the part the chr can step over: a default chr gives 185 - 20 = 165, with a
// step of 20. The prop must carry a chr, as nothing is tested.
void chrGetChrWidthHeight(PropRecord* prop, float* radius, float* height, float* step) {
    const auto* chr = static_cast<const ChrRecord*>(prop->record);
    *radius = chr->width;
    *height = chr->height - kChrStep;
    *step = kChrStep;
}

float chrGetChrGround(PropRecord* prop) { return static_cast<const ChrRecord*>(prop->record)->ground; }

// The outputs are filled in first, so the early return still gives a valid height range with no
// points. The points belong to the chr's record and are overwritten by the next call for the same
// chr.
void chrUpdateCollisionBounds(PropRecord* prop, PlanePoint** points, int32_t* count, float* ymax, float* ymin) {
    auto* chr = static_cast<ChrRecord*>(prop->record);
    *points = nullptr;
    *count = 0;
    *ymin = chr->ground;
    *ymax = chr->ground + chr->height;
    const uint8_t action = chr->action;
    // Dying, dead, hidden or collision-free chrs block nothing, so they report a count of zero.
    if (action == uint8_t(ChrAction::DIE) || action == uint8_t(ChrAction::DEAD) ||
        (chr->chrflags & (ChrFlag::CHRFLAG_HIDDEN | ChrFlag::NO_COLLISION)) ||
        (chr->hidden & ChrHiddenFlag::NO_COLLISION_TESTS))
        return;
    const float x = prop->pos.x, z = prop->pos.z, w = chr->width;
    // Four corners on the axes, in order round the chr. At x 100, z 200 and width 20 they are
    // (120, 200), (100, 220), (80, 200) and (100, 180).
    chr->collisiondiamond[0] = {x + w, z};
    chr->collisiondiamond[1] = {x, z + w};
    chr->collisiondiamond[2] = {x - w, z};
    chr->collisiondiamond[3] = {x, z - w};
    *points = chr->collisiondiamond;
    *count = 4;
}

// The size is taken from the global array; the parameter is really a pointer, and its size would
// be wrong.
void chrSetgBloodColour(const uint8_t rgb[3]) { std::memcpy(gBloodColour, rgb, sizeof gBloodColour); }
void chrGetgBloodColour(uint8_t rgb[3]) { std::memcpy(rgb, gBloodColour, sizeof gBloodColour); }

void set_show_patrols_flag(int32_t on) { show_patrols_flag = on; }
int32_t get_show_patrols_flag() { return show_patrols_flag; }

// ---- Hooks and probes ----

// Vertices come from the frame's vertex arena, so they last until the arena half is reused.
void* get_ptr_allocated_block_for_vertices(int32_t count) {
    // Testing the sign first keeps a negative count from turning into a huge unsigned one.
    return count > 0 ? dynAllocateVertices(uint32_t(count)) : nullptr;
}

// Gives 0 unless the debug switch is present and the prop stands on a tile with a radius of 1
// clear of its edges; then it is the tile's height at that point.
float chrUnusedYPositionRelated(PropRecord* prop) {
    if (!sw::HALVO_DEBUG.present() || !prop) return 0.0f;
    StanTile* tile = prop->floorTile;
    if (!tile || stanTestRadiusAgainstTileEdges(tile, prop->pos.x, prop->pos.z, 1.0f) != STAN_CLEAR) return 0.0f;
    return stanGetPositionYValue(tile, prop->pos.x, prop->pos.z);
}

float chrRemovedBgLoadHook(float value) { return value; }
