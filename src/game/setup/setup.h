// setup.h -- the stage's setup: converting the setup file and placing its pads, paths, objects and
// characters.
#pragma once
#include <cstdint>

// Stage load: loads the stage's setup file and places what it lists.
void proplvreset2(int32_t stage);

// One converted AI list (the table ends with an all-zero record): the byte code inside the loaded
// file and the list's id (above 4095: a global list).
struct AiListEntry {
    uint8_t* list;
    int32_t id;
    int32_t reserved;
};
static_assert(sizeof(AiListEntry) == 16);

// The stage's converted lists: waypoints, waygroups, intro records, the object list, patrol paths,
// AI lists, pads and bound pads, then two spare pointers.
struct SetupFile {
    void* waypoints;
    void* waygroups;
    void* introRecords;
    uint8_t* propDefs;
    void* patrolPaths;
    AiListEntry* aiLists;
    void* pads;
    void* boundPads;
    void* spare[2];
};
extern SetupFile g_CurrentSetup;

// Length of a converted object-list record in 32-bit words, from its type byte (byte 3); 2 for types
// outside 1 to 47. Type 48 ends the list.
int32_t sizepropdef(const uint8_t* record);
inline constexpr uint8_t SETUP_PROPDEF_END = 48;
