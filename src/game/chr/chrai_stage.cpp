// chrai_stage.cpp -- the AI commands that script the stage: tagged objects and doors, the alarm, gas and
// countdown clock, monitors, objectives, difficulty, clocks and the stage flags. None needs a running
// chr unless an argument names one, so vehicle and aircraft lists may use them too.
#include "game/boss/boss.h"
#include "game/chr/chrai_local.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/obj/obj.h"
#include "game/objective/objective.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/chr/chr_local.h"

namespace {

// Runs stage commands from an AI list: a handler reads its arguments at fixed byte offsets from
// the current command, starting at 1, and looks up what they name. Actions return through
// aiCommandStep and tests through chraiBranch. If the tagged object or door is absent, an action
// does nothing and a test fails, so the list carries on either way. Plain stage calls are wrapped
// by chraiDo and chraiIf, and families that differ in one constant or field share a template.
// chraiAddStageCommands enters them all in the opcode table.
constexpr uint8_t kObjDoor = 1, kObjWeapon = 8, kObjSingleMonitor = 10, kObjMultiMonitor = 11;
constexpr int32_t kMultiScreens = 4;
constexpr int32_t kAiDestroyItem = 29;
constexpr float kAiDestroyDamageUnit = 250.0f;
constexpr uint32_t kStickyProjectileFlags = 0x601;
constexpr uint8_t kGadgetUsed = 0x40; // state bit the weapon code sets on the aimed-at object
constexpr uint8_t kDoorOpen = 1, kDoorClose = 2;
// Bits of 0x68's mask, one per door condition.
constexpr uint8_t kDoorClosedBit = 0x01, kDoorOpenBit = 0x02, kDoorClosingBit = 0x04, kDoorOpeningBit = 0x08;

// A 32-bit argument is stored high byte first, whatever the byte order of the machine.
uint32_t arg32(const AiRun& r, int32_t at) { return bigendian::read32(r.list + r.offset + at); }

// A tagged object without a prop is as good as absent to every command.
ObjectRecord* taggedObject(const AiRun& r, int32_t at) {
    // Because this filters out objects without a prop, the handlers below use obj->prop with no
    // further check.
    ObjectRecord* obj = objFindByTagId(chraiArg8(r, at));
    return obj && obj->prop ? obj : nullptr;
}
DoorObject* taggedDoorProp(const AiRun& r, int32_t at) {
    ObjectRecord* obj = taggedObject(r, at);
    // The cast relies on the object record being the base part of DoorObject, and is made only
    // once the prop type says it is a door.
    return obj && obj->prop->type == kPropDoor ? reinterpret_cast<DoorObject*>(obj) : nullptr;
}


// ---- Objects ----

AiNext aiIfPlayerHasObject(AiRun& r) {
    ObjectRecord* obj = taggedObject(r, 1);
    return chraiBranch(r, obj && tavoinvHasPropInInv(obj->prop));
}
AiNext aiIfWeaponThrown(AiRun& r) { return chraiBranch(r, weaponFindThrown(chraiArg8(r, 1)) != nullptr); }
AiNext aiIfObjectHoldsWeapon(AiRun& r) {
    const int32_t item = chraiArg8(r, 1);
    bool holds = false;
    // Only direct children of the object are looked at, and the walk ends at the first match.
    if (ObjectRecord* obj = taggedObject(r, 2))
        for (PropRecord* child = obj->prop->child; child && !holds; child = child->next)
            holds = child->type == kPropWeapon && child->record &&
                    int8_t(static_cast<WeaponObject*>(child->record)->weaponnum) == item;
    return chraiBranch(r, holds);
}
AiNext aiIfPlayerHoldsWeapon(AiRun& r) {
    const int32_t item = chraiArg8(r, 1);
    // Either hand will do: 0 and 1 select the two hands.
    return chraiBranch(r, getCurrentPlayerWeaponId(0) == item || getCurrentPlayerWeaponId(1) == item);
}
AiNext aiIfObjectExists(AiRun& r) { return chraiBranch(r, taggedObject(r, 1) != nullptr); }
AiNext aiIfObjectIntact(AiRun& r) {
    ObjectRecord* obj = taggedObject(r, 1);
    return chraiBranch(r, obj && objIsHealthy(obj));
}
// Both one-shot tests consume the bit they find.
AiNext aiIfObjectActivated(AiRun& r) {
    ObjectRecord* obj = taggedObject(r, 1);
    const bool used = obj && (obj->runtimeflags & OBJ_RUNTIME_USED);
    if (used) obj->runtimeflags &= ~OBJ_RUNTIME_USED;
    return chraiBranch(r, used);
}
AiNext aiIfGadgetUsedOnObject(AiRun& r) {
    ObjectRecord* obj = taggedObject(r, 1);
    const bool used = obj && (obj->state & kGadgetUsed);
    if (used) obj->state &= uint8_t(~kGadgetUsed);
    return chraiBranch(r, used);
}
AiNext aiActivateObject(AiRun& r) {
    if (ObjectRecord* obj = taggedObject(r, 1)) {
        const uint8_t type = obj->prop->type;
        // Doors have their own activation call; a prop that is neither door, object nor weapon is
        // ignored.
        if (type == kPropDoor) doorActivateWrapper(obj->prop);
        else if (type == kPropObject || type == kPropWeapon) propobjInteract(obj->prop);
    }
    return aiCommandStep(r);
}
AiNext aiDestroyObject(AiRun& r) {
    ObjectRecord* obj = taggedObject(r, 1);
    // Only an object still at destroyed level 0 is hit, so repeating the command on a wrecked one
    // does nothing.
    if (obj && objGetDestroyedLevel(obj) == 0) {
        float pos[3] = {obj->runtimepos.x, obj->runtimepos.y, obj->runtimepos.z};
        // The amount is one point more than the damage the object can still take, in units of 250.
        // With maxdamage 1000 and damage 500 it is 501 / 250 = 2.004.
        maybe_detonate_object(obj, (obj->maxdamage - obj->damage + 1.0f) / kAiDestroyDamageUnit, pos, kAiDestroyItem, -1);
    }
    return aiCommandStep(r);
}
AiNext aiDropObjectFromChr(AiRun& r) {
    ObjectRecord* obj = taggedObject(r, 1);
    PropRecord* parent = obj ? obj->prop->parent : nullptr;
    // Applies only while a chr carries the object; one lying free or attached to something else is
    // left alone. The object is marked as dropped and its carrier is flagged to drop held items.
    if (parent && parent->type == kPropChr) {
        propobjSetDropped(obj->prop, 2);
        if (parent->record) static_cast<ChrRecord*>(parent->record)->hidden |= ChrHiddenFlag::DROP_HELD_ITEMS;
    }
    return aiCommandStep(r);
}
AiNext aiChrDropAllItems(AiRun& r) {
    ChrRecord* chr = chrFindById(r.chr, chraiArg8(r, 1));
    if (chr && chr->prop) chrDropItems(chr);
    return aiCommandStep(r);
}
AiNext aiChrDropWeapons(AiRun& r) {
    ChrRecord* chr = chrFindById(r.chr, chraiArg8(r, 1));
    if (chr && chr->prop)
        for (PropRecord* weapon : chr->weaponprops)
            if (weapon) {
                // Empty hands are skipped, and the chr gets the drop flag only if at least one
                // weapon was marked.
                propobjSetDropped(weapon, 1);
                chr->hidden |= ChrHiddenFlag::DROP_HELD_ITEMS;
            }
    return aiCommandStep(r);
}
AiNext aiGiveObjectToPlayer(AiRun& r) {
    if (ObjectRecord* obj = taggedObject(r, 1)) {
        PropRecord* prop = obj->prop;
        // The inner call runs first and decides what should become of the prop; the outer one
        // carries that result out.
        propExecuteTickOperation(prop, collect_or_interact_object(prop, 0));
    }
    return aiCommandStep(r);
}
AiNext aiGiveObjectToChr(AiRun& r) {
    ObjectRecord* obj = taggedObject(r, 1);
    ChrRecord* chr = chrFindById(r.chr, chraiArg8(r, 2));
    if (!obj || !chr) return aiCommandStep(r);
    PropRecord* prop = obj->prop;
    // The prop must leave its present place before it gets a new parent. A carried one is detached
    // from its parent; a free one is taken out of its rooms and the prop list and disabled, or it
    // would be linked in two places.
    if (prop->parent) {
        objDetach(prop);
    } else {
        chrpropDeregisterRooms(prop);
        chrpropDelist(prop);
        chrpropDisable(prop);
    }
    // The type test comes before the cast, so only a weapon record is offered to chrEquipWeapon.
    // Anything else, or a weapon the chr could not equip, is simply hung on the chr's prop.
    const bool equipped = obj->type == kObjWeapon && chrEquipWeapon(reinterpret_cast<WeaponObject*>(obj), chr);
    // A chr without a prop has nowhere to carry it: it stays delisted rather than hang off nothing.
    if (!equipped && chr->prop) chrpropReparent(prop, chr->prop);
    return aiCommandStep(r);
}
AiNext aiMoveObjectToPad(AiRun& r) {
    ObjectRecord* obj = taggedObject(r, 1);
    PadRecord* pad = obj ? chrlvPadById(r.chr, chraiArg16(r, 2)) : nullptr;
    if (pad) {
        const Coord3d origin = {0.0f, 0.0f, 0.0f};
        // The pad's look vector is reversed to give the matrix its back axis: a look of (0, 0, 1)
        // becomes (0, 0, -1). The origin stays zero because objPlaceOnFloor gets the position
        // separately.
        const Coord3d back = {-pad->look[0], -pad->look[1], -pad->look[2]};
        const Coord3d up = {pad->up[0], pad->up[1], pad->up[2]};
        Mtxf m;
        matrix_4x4_orient_at(&m, &origin, &back, &up);
        // The orientation matrix has no scale of its own, so the model's is multiplied in before
        // placing.
        if (obj->model) matrix_scalar_multiply(obj->model->scale, &m);
        objPlaceOnFloor(obj, &pad->pos, &m, pad->stan, &pad->pos);
        setupUpdateObjectRoomPosition(obj);
    }
    return aiCommandStep(r);
}
AiNext aiSetMonitorImage(AiRun& r) {
    ObjectRecord* obj = taggedObject(r, 1);
    const int32_t screen = chraiArg8(r, 2), image = chraiArg8(r, 3);
    // A single monitor ignores the screen argument. On a multi monitor it must be 0 to 3, and
    // higher numbers are dropped to stay inside the array.
    if (obj && obj->type == kObjSingleMonitor)
        monitorSetImageByNum(&reinterpret_cast<SingleMonitorObject*>(obj)->screen, image);
    else if (obj && obj->type == kObjMultiMonitor && screen < kMultiScreens)
        monitorSetImageByNum(&reinterpret_cast<MultiMonitorObject*>(obj)->screens[screen], image);
    return aiCommandStep(r);
}
AiNext aiIfObjectInPadRoom(AiRun& r) {
    const PadRecord* pad = chrlvPadById(r.chr, chraiArg16(r, 2));
    ObjectRecord* obj = taggedObject(r, 1);
    // Both floor tiles must exist before their rooms can be compared, so an object or pad without
    // one fails the test.
    return chraiBranch(r, pad && pad->stan && obj && obj->prop->floorTile &&
                              getTileRoom(obj->prop->floorTile) == getTileRoom(pad->stan));
}
AiNext aiMakeObjectSticky(AiRun& r) {
    ObjectRecord* obj = taggedObject(r, 1);
    if (!obj) return aiCommandStep(r);
    ProjectileRecord* flight = objEnsureProjectile(obj->prop);
    // The projectile record is requested for any tagged object, but its motion changes only if the
    // object is in flight.
    if (flight && (obj->runtimeflags & OBJ_RUNTIME_FLYING)) {
        flight->flags |= kStickyProjectileFlags;
        projectileSetSticky(obj->prop);
        matrix_4x4_set_identity(&flight->spin);
        // Speed and acceleration are replaced, not added to, so sideways motion from the throw is
        // gone and only the y parts remain.
        flight->speed = {0.0f, 1.0f / 60.0f, 0.0f};
        flight->accel = {0.0f, 7.0f / 24.0f, 0.0f};
    }
    return aiCommandStep(r);
}

// Object flag words: set, clear, and a test that all the bits are set.
template <uint32_t ObjectRecord::*word> AiNext aiSetObjectFlags(AiRun& r) {
    // The word parameter picks flags or flags2, so one body serves both opcode groups. The mask
    // starts at offset 2, after the one-byte tag.
    if (ObjectRecord* obj = taggedObject(r, 1)) obj->*word |= arg32(r, 2);
    return aiCommandStep(r);
}
template <uint32_t ObjectRecord::*word> AiNext aiClearObjectFlags(AiRun& r) {
    if (ObjectRecord* obj = taggedObject(r, 1)) obj->*word &= ~arg32(r, 2);
    return aiCommandStep(r);
}
template <uint32_t ObjectRecord::*word> AiNext aiIfObjectFlags(AiRun& r) {
    ObjectRecord* obj = taggedObject(r, 1);
    const uint32_t bits = arg32(r, 2);
    // All the bits must be present: mask 0x6 against a word of 0x2 leaves 0x2 and fails. A zero
    // mask passes for any object that exists.
    return chraiBranch(r, obj && (obj->*word & bits) == bits);
}

// ---- Doors ----

template <uint8_t state> AiNext aiDoorActivate(AiRun& r) {
    const int32_t tag = chraiArg8(r, 1);
    const char* op = state == kDoorOpen ? "door_open" : "door_close";
    const char* after = state == kDoorOpen ? "door_open_after" : "door_close_after";
    // Traced from the raw tag lookup before the door test, so a tag that leads to no usable door
    // still shows up. The second trace appears only if a door was activated.
    chraiTraceDoorCommand(r.list, r.chr, op, tag, objFindByTagId(tag));
    if (DoorObject* door = taggedDoorProp(r, 1)) {
        doorActivate(door, state);
        chraiTraceDoorCommand(r.list, r.chr, after, tag, &door->base);
    }
    return aiCommandStep(r);
}
uint8_t doorConditionBit(const DoorObject* door) {
    // Only an idle door is judged by position, and any opening above 0 counts as open. A waiting
    // door reports as opening, and an unknown state gives 0, which no mask can match.
    switch (door->doorState) {
    case DOORSTATE_IDLE: return door->openPos > 0.0f ? kDoorOpenBit : kDoorClosedBit;
    case DOORSTATE_CLOSING: return kDoorClosingBit;
    case DOORSTATE_OPENING:
    case DOORSTATE_WAITING: return kDoorOpeningBit;
    default: return 0;
    }
}
AiNext aiIfDoorState(AiRun& r) {
    const int32_t tag = chraiArg8(r, 1);
    const uint8_t mask = chraiArg8(r, 2);
    ObjectRecord* obj = taggedObject(r, 1);
    const auto* door = obj && obj->type == kObjDoor ? reinterpret_cast<DoorObject*>(obj) : nullptr;
    // The mask lists accepted conditions, and one match is enough: 0x03 passes for an idle door
    // whether open or closed, but not for a moving one.
    const bool pass = door && (mask & doorConditionBit(door));
    chraiTraceDoorStateCheck(r.list, r.chr, tag, mask, pass ? 1 : 0, objFindByTagId(tag));
    return chraiBranch(r, pass);
}
AiNext aiIfDoorOpenedOnce(AiRun& r) {
    ObjectRecord* obj = taggedObject(r, 1);
    // Unlike the activation test, this leaves the bit set, so it can pass again on later runs.
    return chraiBranch(r, obj && obj->type == kObjDoor && (obj->runtimeflags & OBJ_RUNTIME_DOOR_OPENING));
}
AiNext aiDoorLockSet(AiRun& r) {
    if (DoorObject* door = taggedDoorProp(r, 1)) door->keyflags |= chraiArg8(r, 2);
    return aiCommandStep(r);
}
AiNext aiDoorLockClear(AiRun& r) {
    // The byte is widened to 32 bits before it is inverted, 0x05 to 0xFFFFFFFA, so key bits above
    // the low eight are kept.
    if (DoorObject* door = taggedDoorProp(r, 1)) door->keyflags &= ~uint32_t(chraiArg8(r, 2));
    return aiCommandStep(r);
}
AiNext aiIfDoorLocked(AiRun& r) {
    const DoorObject* door = taggedDoorProp(r, 1);
    const uint32_t bits = chraiArg8(r, 2);
    return chraiBranch(r, door && (door->keyflags & bits) == bits);
}
AiNext aiOpenDoorInstantly(AiRun& r) {
    if (DoorObject* door = taggedDoorProp(r, 1)) {
        // Writes the end state of an opening directly: full travel, no speed, idle, and stamped
        // with the current time. With maxFrac above 0, doorConditionBit then reports the door as
        // open.
        door->openPos = door->maxFrac;
        door->speed = 0.0f;
        door->doorState = DOORSTATE_IDLE;
        door->openedTime = uint32_t(g_GlobalTimer);
        // Must follow the new openPos, so that the collision box matches the open door and not its
        // old position.
        doorUpdateCollisionBbox(door);
        doorActivatePortal(&door->base);
        doorStopSounds(door);
    }
    return aiCommandStep(r);
}

// ---- Alarm, gas, countdown, objectives, difficulty, clocks and the stage ----

bool alarmOn() { return alarmIsActive(); }
// These small wrappers give stage calls the argument-free form that chraiIf and chraiDo take, with
// a plain bool for tests.
bool gasOn() { return check_if_toxic_gas_activated(); }
bool countdownStopped() { return !countdownTimerIsRunning(); }
bool allObjectivesComplete() { return objectiveIsAllComplete() != 0; }
void showCountdown() { countdownTimerSetVisible(1, 1); }
void hideCountdown() { countdownTimerSetVisible(1, 0); }
void stopCountdown() { countdownTimerSetRunning(0); }
void startCountdown() { countdownTimerSetRunning(1); }
void releaseGas() {
    const Coord3d origin = {0.0f, 0.0f, 0.0f};
    init_trigger_toxic_gas_effect(&origin);
}

AiNext aiIfObjectiveComplete(AiRun& r) {
    const int32_t objective = chraiArg8(r, 1);
    // The index is checked against the objective count first, so a number beyond the stage's list
    // fails. Only status 1 counts as complete.
    return chraiBranch(r, objective < objectiveGetCount() && objectiveGetStatus_WEAK(objective) == 1);
}

// Comparisons of a stage quantity with a byte or 16-bit argument times a unit.
template <bool less> bool compare(float value, float limit) { return less ? value < limit : value > limit; }
int32_t selectedDifficulty() { return lvlGetSelectedDifficulty(); }
int32_t stageNum() { return bossGetStageNum(); }
template <int32_t (*value)(), bool less> AiNext aiIfByte(AiRun& r) {
    // Both comparisons are strict, so an equal value passes neither: difficulty 2 against an
    // argument of 2 fails both 0x70 and 0x71.
    return chraiBranch(r, compare<less>(float(value()), float(chraiArg8(r, 1))));
}
// The countdown runs in ticks and the second stage clock in seconds: their arguments are scaled by 60.
template <float (*value)(), int32_t unit, bool less> AiNext aiIfWord(AiRun& r) {
    // An argument of 90 with unit 60 is compared as 5400. Even 65535 * 60 = 3932100 fits an
    // int32_t and is exact as a float.
    return chraiBranch(r, compare<less>(value(), float(chraiArg16(r, 1) * unit)));
}
AiNext aiSetCountdown(AiRun& r) {
    // The argument is in seconds and stored as ticks, so 120 sets 7200. This is the scale 0xBB and
    // 0xBC compare with.
    countdownTimerSetValue(float(chraiArg16(r, 1)) * 60.0f);
    return aiCommandStep(r);
}

AiNext aiSetStageFlags(AiRun& r) {
    chrSetStageFlags(r.chr, arg32(r, 1));
    return aiCommandStep(r);
}
AiNext aiClearStageFlags(AiRun& r) {
    chrUnsetStageFlags(r.chr, arg32(r, 1));
    return aiCommandStep(r);
}
AiNext aiIfStageFlags(AiRun& r) { return chraiBranch(r, chrHasStageFlag(r.chr, arg32(r, 1))); }

} // namespace

// The index is the opcode itself. The table has 253 entries, so 0xFC, filled last here, is the
// highest one possible.
void chraiAddStageCommands(std::array<AiCommandFn, 253>& t) {
    t[0x25] = chraiDo<alarmActivate>;
    t[0x26] = chraiDo<alarmDeactivate>;
    t[0x37] = chraiIf<alarmOn>;
    t[0x38] = chraiIf<gasOn>;
    t[0x56] = aiIfPlayerHasObject;
    t[0x57] = aiIfWeaponThrown;
    t[0x58] = aiIfObjectHoldsWeapon;
    t[0x59] = aiIfPlayerHoldsWeapon;
    t[0x5A] = aiIfObjectExists;
    t[0x5B] = aiIfObjectIntact;
    t[0x5C] = aiIfObjectActivated;
    t[0x5D] = aiIfGadgetUsedOnObject;
    t[0x5E] = aiActivateObject;
    t[0x5F] = aiDestroyObject;
    t[0x60] = aiDropObjectFromChr;
    t[0x61] = aiChrDropAllItems;
    t[0x62] = aiChrDropWeapons;
    t[0x63] = aiGiveObjectToPlayer;
    t[0x64] = aiGiveObjectToChr;
    t[0x65] = aiMoveObjectToPad;
    t[0x66] = aiDoorActivate<kDoorOpen>;
    t[0x67] = aiDoorActivate<kDoorClose>;
    t[0x68] = aiIfDoorState;
    t[0x69] = aiIfDoorOpenedOnce;
    t[0x6A] = aiDoorLockSet;
    t[0x6B] = aiDoorLockClear;
    t[0x6C] = aiIfDoorLocked;
    t[0x6D] = aiIfObjectiveComplete;
    t[0x70] = aiIfByte<selectedDifficulty, true>;
    t[0x71] = aiIfByte<selectedDifficulty, false>;
    t[0x72] = aiIfWord<lvlGetCurrentMultiPlayerSec, 1, true>;
    t[0x73] = aiIfWord<lvlGetCurrentMultiPlayerSec, 1, false>;
    t[0x74] = aiIfWord<lvlGetCurrentMultiPlayerMin, 60, true>;
    // The argument counts minutes here: 5 is compared as 300 seconds, while 0x72 and 0x73 use
    // theirs unscaled.
    t[0x75] = aiIfWord<lvlGetCurrentMultiPlayerMin, 60, false>;
    t[0x76] = aiIfByte<stageNum, true>;
    t[0x77] = aiIfByte<stageNum, false>;
    t[0x9A] = aiSetStageFlags;
    t[0x9B] = aiClearStageFlags;
    t[0x9C] = aiIfStageFlags;
    t[0xA3] = aiSetObjectFlags<&ObjectRecord::flags>;
    t[0xA4] = aiClearObjectFlags<&ObjectRecord::flags>;
    t[0xA5] = aiIfObjectFlags<&ObjectRecord::flags>;
    t[0xA6] = aiSetObjectFlags<&ObjectRecord::flags2>;
    t[0xA7] = aiClearObjectFlags<&ObjectRecord::flags2>;
    t[0xA8] = aiIfObjectFlags<&ObjectRecord::flags2>;
    t[0xB5] = chraiDo<showCountdown>;
    t[0xB6] = chraiDo<hideCountdown>;
    t[0xB7] = aiSetCountdown;
    t[0xB8] = chraiDo<stopCountdown>;
    t[0xB9] = chraiDo<startCountdown>;
    t[0xBA] = chraiIf<countdownStopped>;
    t[0xBB] = aiIfWord<countdownTimerGetValue, 60, true>;
    t[0xBC] = aiIfWord<countdownTimerGetValue, 60, false>;
    t[0xD0] = aiSetMonitorImage;
    t[0xDF] = aiOpenDoorInstantly;
    t[0xE6] = aiIfObjectInPadRoom;
    t[0xF1] = chraiIf<allObjectivesComplete>;
    t[0xFB] = chraiDo<releaseGas>;
    t[0xFC] = aiMakeObjectSticky;
}
