// chr.h -- what the character module offers other modules: the character record's fields that models
// and animation read through an instance's owner, the action codes, its switches, the stage flags and
// the automation's clone and spawn of guards.
#pragma once
#include <cstdint>

struct PropRecord;
struct ModelInstance;

// What a character is doing; the action tick dispatches on it.
enum class ChrAction : uint8_t {
    INIT = 0,
    STAND = 1,
    KNEEL = 2,
    ANIM = 3,
    DIE = 4,
    DEAD = 5,
    ARGH = 6,
    PREARGH = 7,
    ATTACK = 8,
    ATTACKWALK = 9,
    ATTACKROLL = 10,
    SIDESTEP = 11,
    JUMPOUT = 12,
    RUNPOS = 13,
    PATROL = 14,
    GOPOS = 15,
    SURRENDER = 16,
    SURPRISED = 18,
    STARTALARM = 19,
    THROWGRENADE = 20,
    TEST = 22,
    TAVOINTRO = 23,
    TAVOBODY = 25,
    BGAI = 26,
};

// A character. Only the fields other modules read are here yet, in record order; the character module
// completes the record when it lands.
struct ChrRecord {
    int16_t chrnum; // -1: released slot; traces read it through an instance's owner
    uint8_t action; // a ChrAction
    PropRecord* prop;
    ModelInstance* model; // null: free slot
    float ground;         // floor height under the character
};

// The cached HALVO_HAT_HIT_LIST switch (hats take part in the scan of characters the shot hits).
int32_t chrHatHitListEnabled();
// Sets and clears bits of the stage flags word (no chr is given).
void chrSetStageFlags(void* chr, uint32_t flags);
void chrUnsetStageFlags(void* chr, uint32_t flags);
// Automation: a clone of a chr next to another, a guard spawned next to a chr; non-zero on success.
int portDeterministicTryCloneChr(int32_t chrNum, int32_t newChrNum, int32_t pad);
int portDeterministicGuardSpawnNextToChr(int32_t chrNum, int32_t newChrNum, int32_t pad, int32_t body, int32_t head,
                                         int32_t aiList, uint32_t flags);
