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
// of it. Neutral: an object tick returns op 0, the door use test accepts nothing and goes on, use returns 0.
struct ObjSeamStandIn {
    int32_t (*tick)(PropRecord* prop) = nullptr;
    int32_t (*doorTestForInteract)(PropRecord* prop) = nullptr;
    int32_t (*interact)(PropRecord* prop) = nullptr;
    int32_t ticks = 0;
    int32_t interacts = 0, doorInteracts = 0;
    int32_t detaches = 0, vertexFrees = 0;
    int32_t doorToggles = 0;
    PropRecord* lastDoorToggled = nullptr;
    int32_t monitorScreens = 0; // screens run by the model drawing
};
extern ObjSeamStandIn g_objSeamStandIn;
