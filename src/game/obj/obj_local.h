// obj_local.h -- shared inside the objects module: what its stand-in creators received, kept so tests
// can see where the setup loader put each object until the real creators land.
#pragma once
#include "game/obj/obj.h"

enum class ObjCreatorKind : uint8_t { Door, DoorPortalClosed, MonitorImage };

struct ObjCreatorCall {
    ObjCreatorKind kind;
    ObjectRecord* obj;
    Coord3d pos;
    Mtxf mtx;
    StanTile* tile;
    Coord3d opening, centre;
    float scale;  // a door's scale
    int32_t image;
};

inline constexpr int OBJ_CREATOR_LOG_CAPACITY = 256;
extern ObjCreatorCall g_objCreatorLog[OBJ_CREATOR_LOG_CAPACITY];
extern int32_t g_objCreatorLogCount; // calls made; the first OBJ_CREATOR_LOG_CAPACITY are kept
void objCreatorLogReset();

// What the object stand-in answers the prop passes with (null: the neutral answer) and what they asked
// of it. Neutral: the door use test accepts nothing and goes on, use returns 0.
struct ObjSeamStandIn {
    int32_t (*doorTestForInteract)(PropRecord* prop) = nullptr;
    int32_t (*interact)(PropRecord* prop) = nullptr;
    int32_t interacts = 0, doorInteracts = 0;
    int32_t vertexFrees = 0;
    int32_t doorToggles = 0;
    PropRecord* lastDoorToggled = nullptr;
    int32_t monitorScreens = 0; // screens run by the model drawing
};
extern ObjSeamStandIn g_objSeamStandIn;

// Keys, ammo clips, weapons, hats and ammo boxes: the pickups weapons hurt only when flagged mortal.
inline bool objIsPickupType(uint8_t type) { return type == 4 || type == 7 || type == 8 || type == 17 || type == 20; }

// The player credited with what happens to the object (runtime flag bits 17-18).
inline void objWriteOwner(ObjectRecord* obj, int32_t owner) {
    obj->runtimeflags = (obj->runtimeflags & ~OBJ_RUNTIME_PLAYER_MASK) |
                        ((uint32_t(owner) << OBJ_RUNTIME_PLAYER_SHIFT) & OBJ_RUNTIME_PLAYER_MASK);
}

// The outermost holder of a prop (the prop itself without a parent).
PropRecord* objTopHolder(PropRecord* prop);

// The first collision display-list node of the model (walk order, relations applied) that may crumple:
// monitor screens are passed over. Null when there is none.
ModelNode* objFindDeformableDlCollisionNode(ObjectRecord* obj);

// ---- The object tick's per-type steps ----
// Logic run once a frame, in the view that handles the object: a door's branch (auto-close, interlock,
// falling, motion), a camera's sweep and sight, an autogun's aim and its fire, a vehicle's and an
// aircraft's drive; the flight step, 1 when it embedded the object in another prop.
void doorTick(DoorObject* door);
void cctvTick(CctvObject* camera);
void autogunTick(AutogunObject* gun);
void autogunFire(AutogunObject* gun);
void vehicleTick(VehicleObject* vehicle);
void aircraftTick(AircraftObject* aircraft);
int32_t objTickFlight(PropRecord* prop);
// Run in every view: a faded door's distance fade, tinted glass's opacity from the viewer's distance.
void doorUpdateDistanceFade(DoorObject* door);
void tintedGlassUpdateOpacity(TintedGlassObject* glass);
// A drawn object's part matrices after matrix 0 (the model's render matrices this frame); `handled`
// lets the once-a-frame parts (rotor, wheel roll) advance.
void doorUpdatePartMatrices(DoorObject* door);
void cctvUpdatePartMatrices(CctvObject* camera);
void autogunUpdatePartMatrices(AutogunObject* gun);
void vehicleUpdatePartMatrices(VehicleObject* vehicle, int32_t handled);
void aircraftUpdatePartMatrices(AircraftObject* aircraft, int32_t handled);
void tankUpdatePartMatrices(TankObject* tank);
void hangingMonitorUpdatePartMatrices(ObjectRecord* monitor);
