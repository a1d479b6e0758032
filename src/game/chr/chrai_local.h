// chrai_local.h -- shared by the AI interpreter and the files that hold its commands: the state of one
// run, the command dispatch table and the extent of a list.
#pragma once
#include <array>
#include <cstdint>

#include "game/chr/chr.h"

struct ObjectRecord;

// The owner kinds `ai` takes.
inline constexpr int32_t AI_OWNER_OBJECT = 1;
inline constexpr int32_t AI_OWNER_CHR = 3;
// Object types that run an AI list.
inline constexpr uint8_t AI_OBJTYPE_VEHICLE = 39;
inline constexpr uint8_t AI_OBJTYPE_AIRCRAFT = 40;
// Commands one run may execute before it is ended as at 0x04: a list that loops without a yield would
// otherwise hang the engine. Well-formed lists stay far below it.
inline constexpr int32_t AI_MAX_COMMANDS_PER_RUN = 4096;

// One run of a list. Exactly one of chr and obj is set.
struct AiRun {
    ChrRecord* chr = nullptr;
    ObjectRecord* obj = nullptr; // a vehicle (type 39) or aircraft (type 40)
    uint8_t* list = nullptr;
    uint32_t extent = 0; // bytes of the list's home from `list` on: commands never read past it
    int32_t offset = 0;
    uint32_t length = 0; // the length of the command being run (it fits inside the extent)
};

enum class AiNext : uint8_t { Continue, End };
using AiCommandFn = AiNext (*)(AiRun& run);

// The 253 commands by command byte.
extern const std::array<AiCommandFn, 253> g_AiCommands;
// A command the later parts of the AI fill: it moves on by its length (a conditional falls through).
AiNext aiCommandStep(AiRun& run);

// Bytes from `list` to the end of its home: the end of its built-in list, or of the stage's setup file
// for a stage list; 0 for a pointer in neither.
uint32_t chraiListExtent(const uint8_t* list);
// The built-in lists' lengths, in table order.
extern const uint32_t g_GlobalAIListBytes[];

// Weapon flag of a gift to the left hand.
inline constexpr uint32_t CHR_WEAPON_LEFT_HAND = 0x10000000;
// What a clone takes over from its source once spawned: the number + 10000 unless a chr has it, the
// source's weapons (a dual pair stays one) and hat.
void chraiCloneEquip(ChrRecord* source, ChrRecord* clone);

// The AI trace hook, called before every command.
void chraiTraceCommand(const AiRun& run, uint8_t op);
