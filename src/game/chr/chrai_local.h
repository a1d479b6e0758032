// chrai_local.h -- shared by the AI interpreter and the files that hold its commands: the state of one
// run, the command dispatch table and the extent of a list.
#pragma once
#include <array>
#include <cstdint>

#include "formats/big_endian.h"
#include "game/chr/chr.h"

struct ObjectRecord;
struct PatrolPath;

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
// Puts the orders and the tests of senses, positions and state into the table.
void chraiAddOrderCommands(std::array<AiCommandFn, 253>& table);
// Puts the commands on tagged objects, doors, alarm, gas, countdown, objectives and stage state into the table.
void chraiAddStageCommands(std::array<AiCommandFn, 253>& table);
// Puts the commands over the chr's own state, presets, timer, spawns, clones and teleports into the table.
void chraiAddStateCommands(std::array<AiCommandFn, 253>& table);
// Puts the commands of the player's side (HUD, cinema cameras, fades, control, music, the end of the
// level) and those driving vehicles and aircraft into the table.
void chraiAddPlayerCommands(std::array<AiCommandFn, 253>& table);
// Puts the commands over the AI's sound slots into the table.
void chraiAddSoundCommands(std::array<AiCommandFn, 253>& table);

// The running command's argument bytes, `at` counted from its command byte; 16-bit ones are big-endian.
inline uint8_t chraiArg8(const AiRun& r, int32_t at) { return r.list[r.offset + at]; }
inline uint16_t chraiArg16(const AiRun& r, int32_t at) { return bigendian::read16(r.list + r.offset + at); }
// The label search inside a list's extent: the offset of the first label command with that id from
// `offset` on; 0 when 0x04, the extent or a command cut by it comes first.
int32_t chraiGoToLabelIn(const uint8_t* list, uint32_t extent, int32_t offset, uint8_t label);
// A conditional's end: to the label in its last byte when taken, else on to the next command.
AiNext chraiBranch(AiRun& run, bool taken);

// A conditional on a test of the stage or player, and a command that only acts: neither needs a chr.
template <bool (*test)()> AiNext chraiIf(AiRun& r) { return chraiBranch(r, test()); }
template <void (*action)()> AiNext chraiDo(AiRun& r) {
    action();
    return aiCommandStep(r);
}

// The built-in lists' lengths, in table order.
extern const uint32_t g_GlobalAIListBytes[];

// Weapon flag of a gift to the left hand.
inline constexpr uint32_t CHR_WEAPON_LEFT_HAND = 0x10000000;
// What a clone takes over from its source once spawned: the number + 10000 unless a chr has it, the
// source's weapons (a dual pair stays one) and hat.
void chraiCloneEquip(ChrRecord* source, ChrRecord* clone);

// Whether the AI trace is on.
bool chraiTraceEnabled();
// The AI trace's list filter: the first CHRAI_TRACE_FILTER_LISTS numbers of its list switch, as
// list ids. Returns the ids stored (0: no filter).
inline constexpr int32_t CHRAI_TRACE_FILTER_LISTS = 32;
int32_t chraiTraceFilterLists(int32_t (&ids)[CHRAI_TRACE_FILTER_LISTS]);
// The AI trace hook, called before every command.
void chraiTraceCommand(const AiRun& run, uint8_t op);
// The door trace hooks of 0x66 to 0x68: a command on a tag (object null when the tag names none), and
// the state test with its mask and whether it passed.
void chraiTraceDoorCommand(const uint8_t* list, ChrRecord* chr, const char* op, int32_t tag, ObjectRecord* obj);
void chraiTraceDoorStateCheck(const uint8_t* list, ChrRecord* chr, int32_t tag, int32_t wanted, int32_t pass,
                              ObjectRecord* door);
// The move trace hook of the movement commands: before a pad order (result -1), after a try order.
void chraiTraceMove(const AiRun& run, uint8_t op, int32_t pad, int32_t result);
// The vehicle AI trace of 0xCB and 0xCC, after the command: the path id asked for and the path found
// (null: none); the speed command's raw argument.
void chraiTraceVehicleStartPath(const AiRun& run, int32_t pathId, const PatrolPath* path);
void chraiTraceVehicleSpeed(const AiRun& run, int32_t rawSpeed);
// Whether the demo-replay trace is on with lines left.
bool pcChraiRamromAiRngTraceEnabled();
// The demo-replay trace of the random byte's commands: the event, where it ran, the compared value, the
// label, whether it jumped and the offset it goes on from.
void pcChraiTraceRamromAiDecision(const char* event, ChrRecord* chr, int32_t offset, int32_t opcode, int32_t compare,
                                  int32_t label, int32_t taken, int32_t nextOffset);
