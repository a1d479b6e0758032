// obj_local.h -- shared inside the objects module: what its stand-in creators received, kept so tests
// can see where the setup loader put each object until the real creators land.
#pragma once
#include "game/obj/obj.h"

enum class ObjCreatorKind : uint8_t { Floor, Wall, Door, Weapon, Hat, DoorPortalClosed, Dual, MonitorImage };

struct ObjCreatorCall {
    ObjCreatorKind kind;
    ObjectRecord* obj;
    ObjectRecord* other; // the second weapon of a dual pair
    void* chr;           // a carried weapon's or a hat's chr
    Coord3d pos;
    Mtxf mtx;
    StanTile* tile;
    Coord3d opening, centre;
    float scale;  // a door's scale; an object's model scale when placed
    int32_t image;
};

inline constexpr int OBJ_CREATOR_LOG_CAPACITY = 256;
extern ObjCreatorCall g_objCreatorLog[OBJ_CREATOR_LOG_CAPACITY];
extern int32_t g_objCreatorLogCount; // calls made; the first OBJ_CREATOR_LOG_CAPACITY are kept
void objCreatorLogReset();
