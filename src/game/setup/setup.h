// setup.h -- the stage's setup: converting the setup file and placing its pads, paths, objects and
// characters.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "formats/math_types.h"

struct StanTile;

// ---- Native setup records (little-endian, full pointers) ----

// A named point. Position in world units; up and look vectors; the name points into the loaded file.
struct PadRecord {
    Coord3d pos;
    float up[3];
    float look[3];
    uint32_t unused36;
    const char* plink; // null when none
    StanTile* stan;    // the pad's standing tile, null when unresolved
};
static_assert(sizeof(PadRecord) == 56);

// A pad with a box along its own axes (x along up x look, y along up, z along look), world units.
// Bound pads are numbered from 10000.
struct BoundPadRecord {
    PadRecord pad;
    float xmin, xmax, ymin, ymax, zmin, zmax;
};
static_assert(sizeof(BoundPadRecord) == 80);

// Neighbour, waypoint and pad lists are 32-bit indexes inside the loaded file, ended by a negative value.
struct Waypoint {
    int32_t padnum; // negative in the end record
    uint32_t unused4;
    int32_t* neighbours;
    int32_t groupNum;
    int32_t dist;
};
static_assert(sizeof(Waypoint) == 24);

struct Waygroup {
    int32_t* neighbours; // null ends the table
    int32_t* waypoints;
    int32_t dist;
    uint32_t unused20;
};
static_assert(sizeof(Waygroup) == 24);

struct PatrolPath {
    int32_t* pads; // null ends the table
    uint8_t id;
    uint8_t flags; // bit 0: the path loops
    int16_t len;   // pads before the end value
    uint32_t unused12;
};
static_assert(sizeof(PatrolPath) == 16);

struct AiListEntry {
    uint8_t* list; // byte code inside the loaded file; null ends the table
    int32_t id;    // above 4095: a global list
    uint32_t unused12;
};
static_assert(sizeof(AiListEntry) == 16);

// An intro record: its type word first (9 ends the list), its words behind it.
struct IntroRecord {
    uint32_t type;
};

// An object-list record: its head (bytes 0-1, byte 2, type byte 3), its tail behind it; type 48 ends.
struct PropDef {
    uint16_t head;
    uint8_t state;
    uint8_t type;
};

struct ChrRecord;
// A guard record (object-list type 9) as converted: the chr it makes, on a pad of the pad list.
struct GuardRecord {
    PropDef head;
    uint16_t chrnum;
    uint16_t pad;
    uint16_t body; // 0xFFFF: the stage's random body
    uint16_t ailist;
    uint16_t padpreset;
    uint16_t chrpreset;
    uint16_t hearing; // hearing scale x 1000
    uint16_t vision;
    uint16_t flags;   // GUARD_* bits
    int16_t headnum;  // negative: a random head
    ChrRecord* chr;   // set when the guard is made
};
static_assert(sizeof(GuardRecord) == 32 && offsetof(GuardRecord, flags) == 20 && offsetof(GuardRecord, chr) == 24);
inline constexpr uint16_t GUARD_RANDOM_BODY = 0xFFFF;
inline constexpr uint16_t GUARD_SHOW_HEAD_SWITCH = 0x1;
inline constexpr uint16_t GUARD_SHOW_HEAD_SWITCH_HALF = 0x2; // shown with probability one half
inline constexpr uint16_t GUARD_CHRFLAG_02 = 0x4;
inline constexpr uint16_t GUARD_INVINCIBLE = 0x8;

// The stage's converted lists, in the order of the file's header, then two spare pointers.
struct SetupFile {
    Waypoint* waypoints;
    Waygroup* waygroups;
    IntroRecord* intro;
    PropDef* propDefs;
    PatrolPath* patrolPaths;
    AiListEntry* aiLists;
    PadRecord* pads;
    BoundPadRecord* boundPads;
    void* spare[2];
};
extern SetupFile g_CurrentSetup;
// Records in the converted pad and bound-pad arrays, their end records not counted.
extern int32_t g_SetupPadCount, g_SetupBoundPadCount;
// Changes each time the converted arrays are freed or replaced, so that what other code keeps about
// them (record indexes, array lengths) is taken once per stage.
extern uint32_t g_SetupGeneration;
// The stage's setup file as loaded into memory bank 4 (null for an empty setup), and its loaded size.
extern uint8_t* g_ptrStageSetupFile;
extern uint32_t g_StageSetupFileSize;
// Set to 1.0 by every load; door-scale records change it.
extern float g_DoorScale;

// ---- Loading ----

// The setup file name of each LEVELID 0 to 58 (the plain form; null for a stage without a setup).
inline constexpr int32_t SETUP_NAME_STAGES = 59;
extern const std::array<const char*, SETUP_NAME_STAGES> setup_text_pointers;

// Stage load: loads the stage's setup file and places what it lists.
void proplvreset2(int32_t stage);
// The stage's setup file name for the player count ("mp_" form with more than one), written to `out`;
// false when the stage has no setup name.
bool setupFileNameForStage(int32_t stage, int32_t players, char* out, uint32_t capacity);

// ---- Conversion ----

// Converts a loaded setup file of `size` bytes: frees the previous arrays, sets g_CurrentSetup from the
// header and converts every list, swapping the file's in-place lists. Reads and writes nothing outside
// the file; a list that cannot be read stays null.
void setupConvertFile(uint8_t* file, uint32_t size);
// Frees the native arrays of the previous conversion and clears g_CurrentSetup.
void setupFreeConvertedArrays();
// Forgets the stage's setup: its converted arrays and the loaded file, which lay in the stage bank.
void setupReset();

// The object list at `list`, `available` bytes of file from there: a new zero-filled heap array of native
// records, or null (too many records, or no memory).
PropDef* propdef_convert_qzo_to_pc(const uint8_t* list, uint32_t available);
// The 128-byte object base into 144 native bytes.
void propdef_convert_objectrecord(const uint8_t* console, uint8_t* pc);
// A native record's length in 32-bit words (2 for types outside 1 to 47).
int32_t sizepropdef(const PropDef* record);

// Resolves a pad's standing tile: 0 miss, 1 the named tile, 2 by a walk from the nearest tile point.
int32_t init_pathtable_something(PadRecord* pad);

// ---- Placing ----
struct ObjectRecord;
struct PropRecord;
struct ModelFileHeader;

// The multiplayer weapon-set slot of the weapon placed last in the pass, -1 when none.
extern int32_t lastmpweaponnum;

// Places a standard object on its pad or bound pad.
void domakedefaultobj(int32_t stage, ObjectRecord* obj, int32_t index);
// Per-type placement.
void weaponAssignToHome(int32_t stage, ObjectRecord* weapon, int32_t index);
void setupHat(int32_t stage, ObjectRecord* hat, int32_t index);
void setupKey(int32_t stage, ObjectRecord* key, int32_t index);
void setupCctv(int32_t stage, ObjectRecord* camera, int32_t index);
void setupAutogun(int32_t stage, ObjectRecord* autogun, int32_t index);
void setupHangingMonitors(int32_t stage, ObjectRecord* monitor, int32_t index);
void setupSingleMonitor(int32_t stage, ObjectRecord* monitor, int32_t index);
void setupMultiMonitor(int32_t stage, ObjectRecord* monitor, int32_t index);
void setupDoor(int32_t stage, ObjectRecord* door, int32_t index);
// The box centre of a bound pad in world space.
void setupBoundPadCentre(const BoundPadRecord* pad, Coord3d* out);
// The rooms 50 units to either side of a door's bound pad (B -1 when it equals A) and those points.
void setupDoorSideRooms(BoundPadRecord* pad, int32_t* roomA, int32_t* roomB, Coord3d* pointA, Coord3d* pointB);
// The number of object-list records of a type (0 without a list).
int32_t load_proptype(uint8_t type);

// ---- Prop models and object-list lookups ----
// Loads a prop model on first use: 1 when it loaded it now, else 0.
int32_t modelLoad(int32_t model);
// The object-list record at an index, or null.
PropDef* setupGetPtrToCommandByIndex(int32_t index);
// The index of the record at an address, or -1.
int32_t tagGetCommandIndex(const void* record);
// The index of the first object record holding the prop, or -1.
int32_t setupGetCommandIndexByProp(PropRecord* prop);
// The record at an index when it is an object, else null.
ObjectRecord* setupCommandGetObject(int32_t stage, int32_t index);
// Copies the position and tile; 1 when there is a tile and, with a positive radius, the volume there is
// clear.
int32_t setupTestPositionClear(const Coord3d* pos, StanTile* tile, float radius, Coord3d* outPos, StanTile** outTile);
// Puts the object's prop into the rooms its model box overlaps.
void setupUpdateObjectRoomPosition(ObjectRecord* obj);
// A free record of the type for a new weapon or hat, else null with the best reusable candidates.
ObjectRecord* setupFindObjForReuse(int32_t type, ObjectRecord** offscreen, ObjectRecord** any, int32_t excludeFree,
                                   int32_t needSlot, ModelFileHeader* header);
