// chrai.cpp -- AI lists and their interpreter: command lengths, label search, lists by id, the run loop
// with its flow-control commands, and the automation's clone of a chr.
#include <cstddef>
#include <cstdio>

#include "formats/ai_format.h"
#include "formats/big_endian.h"
#include "game/chr/chrai_local.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "platform/log/log_budget.h"
#include "platform/watchdog/watchdog.h"
#include "game/chr/chr_local.h"

namespace {

// Ids up to this one name built-in lists.
constexpr int32_t kLastGlobalListId = 1024;
// Used when portDeterministicTryCloneChr gets a negative list id. Being below kLastGlobalListId,
// it is looked up among the built-in lists.
constexpr int32_t kStandardCloneList = 12;

const uint8_t* builtinBegin(int32_t i) { return g_GlobalAILists[i].list; }

// ---- Reporting a list that breaks its bounds: one line per list and stage ----

constexpr int kReportedLists = 64;
// The first `count` slots of `lists` and `fault` pair up by index. The pairs hold for one setup
// generation only, since another stage's list may lie at the same address.
struct Reported {
    uint32_t generation = 0;
    int32_t count = 0;
    const uint8_t* lists[kReportedLists] = {};
    uint8_t fault[kReportedLists] = {};
};
Reported s_reported;
LogBudget s_faultLines{LogArea::Game, "ai_list_fault", kReportedLists};

enum Fault : uint8_t { FaultPastEnd = 1, FaultNoYield = 2 };

// A list can be reported once for each kind of fault. When all 64 slots are taken, new pairs are
// no longer remembered, and s_faultLines alone decides whether the line is printed.
bool firstReport(const uint8_t* list, Fault fault) {
    if (s_reported.generation != g_SetupGeneration) {
        s_reported = Reported{};
        s_reported.generation = g_SetupGeneration;
    }
    for (int32_t i = 0; i < s_reported.count; ++i)
        if (s_reported.lists[i] == list && s_reported.fault[i] == fault) return false;
    if (s_reported.count < kReportedLists) {
        s_reported.lists[s_reported.count] = list;
        s_reported.fault[s_reported.count++] = fault;
    }
    return s_faultLines.take(g_SetupGeneration);
}

// A list found in neither table prints as id -1 and "stage", because chraiGetAIListID leaves
// `global` at 0. A run owned by a vehicle or aircraft prints chr -1.
void reportFault(const AiRun& r, Fault fault) {
    if (!firstReport(r.list, fault)) return;
    int32_t global = 0;
    const int32_t id = chraiGetAIListID(r.list, &global);
    const int32_t chrnum = r.chr ? r.chr->chrnum : -1;
    if (fault == FaultPastEnd)
        std::fprintf(stderr, "[AI] list %d (%s) runs past its end at offset %d (chr %d); run ended\n", int(id),
                     global ? "built-in" : "stage", int(r.offset), int(chrnum));
    else
        std::fprintf(stderr, "[AI] list %d (%s) ran %d commands without a yield (chr %d); run ended\n", int(id),
                     global ? "built-in" : "stage", int(AI_MAX_COMMANDS_PER_RUN), int(chrnum));
}

// ---- Owners ----

// Where the owner keeps its list, offset and return list: a chr's record, or a vehicle's or aircraft's
// fields, which lie at the same place in both.
struct OwnerAi {
    uint8_t** list;
    uint16_t* offset;
    int16_t* returnList;
};
static_assert(offsetof(VehicleObject, ailist) == offsetof(AircraftObject, ailist) &&
              offsetof(VehicleObject, aioffset) == offsetof(AircraftObject, aioffset) &&
              offsetof(VehicleObject, aireturnlist) == offsetof(AircraftObject, aireturnlist));
// Returns pointers into the owner's own record, so writes through them are kept after the run.
// r.obj is used only when r.chr is null, so one of the two must be set first.
OwnerAi ownerAi(const AiRun& r) {
    if (r.chr) return {&r.chr->ailist, &r.chr->aioffset, &r.chr->aireturnlist};
    auto* craft = reinterpret_cast<VehicleObject*>(r.obj);
    return {&craft->ailist, &craft->aioffset, &craft->aireturnlist};
}


// The running list becomes `list` from its start; a list id naming nothing stops the run and leaves
// the owner's stored list as it was.
AiNext switchRunningList(AiRun& r, uint8_t* list) {
    if (!list) return AiNext::End;
    r.list = list;
    // The extent belongs to one list and must change with it, as label searches and the run loop
    // bound their reads by it.
    r.extent = chraiListExtent(list);
    r.offset = 0;
    return AiNext::Continue;
}

// ---- Flow control, 0x00 to 0x07 ----

AiNext aiGotoNext(AiRun& r) {
    // The search starts at the goto itself, so only labels further on are found. A missing label
    // gives offset 0, which restarts the list.
    r.offset = chraiGoToLabelIn(r.list, r.extent, r.offset, chraiArg8(r, 1));
    return AiNext::Continue;
}
AiNext aiGotoFirst(AiRun& r) {
    r.offset = chraiGoToLabelIn(r.list, r.extent, 0, chraiArg8(r, 1));
    return AiNext::Continue;
}
// Stores the running list as well as the offset, so a switch made during this run becomes lasting
// here. A yield at offset 10 stores 11, and the next run resumes with the command after it.
AiNext aiYield(AiRun& r) {
    const OwnerAi owner = ownerAi(r);
    *owner.list = r.list;
    *owner.offset = uint16_t(r.offset + 1);
    return AiNext::End;
}
// Writes nothing back to the owner, so the next run starts again from the list and offset last
// stored.
AiNext aiEndList(AiRun&) { return AiNext::End; }
// Byte 1 names the chr and the 16-bit value at byte 2 the list. For the running chr the switch
// takes effect at once; for another chr only its record changes, and this run goes on with the
// next command. An unknown list id stores null there, and ai() returns at once for an owner
// without a list.
AiNext aiSetChrList(AiRun& r) {
    const uint8_t who = chraiArg8(r, 1);
    uint8_t* list = ailistFindById(chraiArg16(r, 2));
    if (who == aifmt::kChrSelf) return switchRunningList(r, list);
    if (ChrRecord* chr = chrFindById(r.chr, who)) {
        chr->ailist = list;
        chr->aioffset = 0;
        chr->sleep = 0;
    }
    r.offset += int32_t(r.length);
    return AiNext::Continue;
}
// Only a list id is kept, not a position, so aiReturn enters that list at its start.
AiNext aiSetReturnList(AiRun& r) {
    *ownerAi(r).returnList = int16_t(chraiArg16(r, 1));
    r.offset += int32_t(r.length);
    return AiNext::Continue;
}
AiNext aiReturn(AiRun& r) { return switchRunningList(r, ailistFindById(*ownerAi(r).returnList)); }

std::array<AiCommandFn, 253> buildCommandTable() {
    std::array<AiCommandFn, 253> t{};
    // Every slot gets a handler first, so the run loop can call through the table without a null
    // check. The assignments and chraiAdd calls below replace the default, and a later one wins
    // over an earlier one for the same opcode.
    for (AiCommandFn& f : t) f = aiCommandStep;
    t[aifmt::kGotoNext] = aiGotoNext;
    t[aifmt::kGotoFirst] = aiGotoFirst;
    t[aifmt::kYield] = aiYield;
    t[aifmt::kEndList] = aiEndList;
    t[aifmt::kSetChrList] = aiSetChrList;
    t[aifmt::kSetReturnList] = aiSetReturnList;
    t[aifmt::kReturn] = aiReturn;
    chraiAddOrderCommands(t);
    chraiAddStageCommands(t);
    chraiAddStateCommands(t);
    chraiAddPlayerCommands(t);
    chraiAddSoundCommands(t);
    return t;
}

// Fills in the owner, list and offset but not the extent, which ai() works out once it knows the
// list isn't null.
bool resolveOwner(void* owner, int32_t kind, AiRun& r) {
    if (!owner) return false;
    if (kind == AI_OWNER_CHR) {
        r.chr = static_cast<ChrRecord*>(owner);
        r.list = r.chr->ailist;
        r.offset = r.chr->aioffset;
        return true;
    }
    if (kind != AI_OWNER_OBJECT) return false;
    auto* obj = static_cast<ObjectRecord*>(owner);
    // ownerAi reads the object through VehicleObject, so any type without that layout must be
    // turned away before the call.
    if (obj->type != AI_OBJTYPE_VEHICLE && obj->type != AI_OBJTYPE_AIRCRAFT) return false;
    r.obj = obj;
    r.list = *ownerAi(r).list;
    r.offset = *ownerAi(r).offset;
    return true;
}

} // namespace

// This initialiser runs the chraiAdd functions, so they can't count on globals of other source
// files that need dynamic initialisation being ready.
const std::array<AiCommandFn, 253> g_AiCommands = buildCommandTable();

// Also the default handler: a command without one of its own is skipped by its length, for example
// from offset 20 to 23 when it is 3 bytes long.
AiNext aiCommandStep(AiRun& r) {
    r.offset += int32_t(r.length);
    return AiNext::Continue;
}

// Steps by whole commands, so an operand byte that happens to equal the label opcode isn't taken
// for a label. The result is the offset of the label command itself. Reaching the end-of-list
// command or the extent gives 0, the start of the list.
int32_t chraiGoToLabelIn(const uint8_t* list, uint32_t extent, int32_t offset, uint8_t label) {
    uint32_t at = uint32_t(offset);
    for (;;) {
        const uint32_t n = aifmt::commandLength(list, extent, at);
        if (n == 0 || list[at] == aifmt::kEndList) return 0;
        if (list[at] == aifmt::kLabel && n == 2 && list[at + 1] == label) return int32_t(at);
        at += n;
    }
}

// The label is the command's last byte: at offset 40 with length 4 it is read from offset 43.
// Callers must leave r.offset on the branch command, since both the label read and the forward
// search start from it.
AiNext chraiBranch(AiRun& r, bool taken) {
    if (!taken) return aiCommandStep(r);
    r.offset = chraiGoToLabelIn(r.list, r.extent, r.offset, r.list[r.offset + int32_t(r.length) - 1]);
    return AiNext::Continue;
}

void chraiCloneEquip(ChrRecord* source, ChrRecord* clone) {
    // A clone of chr 5 becomes 10005; if that number is taken, the clone keeps the one it was
    // spawned with.
    if (!chrFindByLiteralId(source->chrnum + 10000)) clone->chrnum = int16_t(source->chrnum + 10000);
    PropRecord* gifts[2] = {};
    const WeaponObject* held[2] = {};
    for (int32_t hand = 0; hand < 2; ++hand) {
        PropRecord* prop = source->weaponprops[hand];
        if (!prop || !prop->record) continue;
        held[hand] = static_cast<const WeaponObject*>(prop->record);
        gifts[hand] = chrGiveWeapon(clone, held[hand]->base.modelnum, held[hand]->weaponnum, hand ? CHR_WEAPON_LEFT_HAND : 0);
    }
    const WeaponObject* w0 = held[0];
    const WeaponObject* w1 = held[1];
    // The pair is linked only if the source's two weapons name each other and both copies were
    // made. Otherwise the clone just holds what it was given.
    if (w0 && w1 && w0->dualweapon == w1 && w1->dualweapon == w0 && gifts[0] && gifts[1] && gifts[0]->record &&
        gifts[1]->record)
        propweaponSetDual(static_cast<ObjectRecord*>(gifts[0]->record), static_cast<ObjectRecord*>(gifts[1]->record));
    if (source->hatprop && source->hatprop->record)
        hatCreateForChr(clone, static_cast<const ObjectRecord*>(source->hatprop->record)->modelnum, 0);
}

// Counts the bytes from `list` to the end of the block holding it, so a stage list's extent runs
// to the end of the setup file, not of the list. In a 5000-byte file, a list at 1200 has an extent
// of 3800. A pointer into the middle of a block works too; null or an unknown pointer gives 0.
uint32_t chraiListExtent(const uint8_t* list) {
    if (!list) return 0;
    for (int32_t i = 0; i < CHR_GLOBAL_AI_LISTS; ++i)
        if (list >= builtinBegin(i) && list < builtinBegin(i) + g_GlobalAIListBytes[i])
            return uint32_t(builtinBegin(i) + g_GlobalAIListBytes[i] - list);
    const uint8_t* file = g_ptrStageSetupFile;
    if (file && list >= file && list < file + g_StageSetupFileSize) return uint32_t(file + g_StageSetupFileSize - list);
    return 0;
}

int32_t chraiitemsize(const uint8_t* list, int32_t offset) {
    const uint8_t op = list[offset];
    if (op != aifmt::kComment) return aifmt::kItemSize[op];
    // A comment's text ends at its NUL, or where its list ends.
    const uint32_t extent = chraiListExtent(list);
    const uint32_t n = aifmt::commandLength(list, extent, uint32_t(offset));
    // An unterminated comment takes all the bytes left, so offset 90 of a 100-byte extent gives
    // 10. The fallback of 1 keeps a caller that steps by this size from standing still.
    return n ? int32_t(n) : int32_t(extent > uint32_t(offset) ? extent - uint32_t(offset) : 1);
}

int32_t chraiGoToLabel(const uint8_t* list, int32_t offset, uint8_t label) {
    return chraiGoToLabelIn(list, chraiListExtent(list), offset, label);
}

// Id 1024 is sought among the built-in lists and 1025 in the stage's. Both tables end at an entry
// with a null list, and the first match wins.
uint8_t* ailistFindById(int32_t id) {
    const AiListEntry* table = id <= kLastGlobalListId ? g_GlobalAILists : g_CurrentSetup.aiLists;
    for (const AiListEntry* e = table; e && e->list; ++e)
        if (e->id == id) return e->list;
    return nullptr;
}

// Matches only the exact start of a list. When it returns -1, *isGlobal is left untouched, so
// callers should set it beforehand.
int32_t chraiGetAIListID(const uint8_t* list, int32_t* isGlobal) {
    for (const AiListEntry* e = g_CurrentSetup.aiLists; e && e->list; ++e)
        if (e->list == list) {
            *isGlobal = 0;
            return e->id;
        }
    for (const AiListEntry* e = g_GlobalAILists; e->list; ++e)
        if (e->list == list) {
            *isGlobal = 1;
            return e->id;
        }
    return -1;
}

PatrolPath* pathFindById(int32_t id) {
    for (PatrolPath* p = g_CurrentSetup.patrolPaths; p && p->pads; ++p)
        if (p->id == id) return p;
    return nullptr;
}

ChrRecord* chrFindById(ChrRecord* self, int32_t id) {
    const int32_t chrnum = chrResolveId(self, id);
    if (ChrRecord* chr = chrFindByLiteralId(chrnum)) return chr;
    // A number the literal lookup misses is still sought among the active chrs.
    for (int32_t i = 0; i < g_ActiveChrsCount; ++i)
        if (g_ActiveChrs[i].chrnum == chrnum) return &g_ActiveChrs[i];
    return nullptr;
}

void ai(void* owner, int32_t kind) {
    AiRun r;
    if (!resolveOwner(owner, kind, r) || !r.list) return;
    r.extent = chraiListExtent(r.list);
    for (int32_t executed = 0;; ++executed) {
        // Stops lists that loop without yielding, such as one restarted over and over by a goto
        // whose label is missing. The owner's stored position isn't changed here.
        if (executed == AI_MAX_COMMANDS_PER_RUN) {
            reportFault(r, FaultNoYield);
            return;
        }
        // The cast turns a negative offset into a huge one, so a single comparison keeps the read
        // inside the list at both ends.
        const uint8_t op = uint32_t(r.offset) < r.extent ? r.list[r.offset] : aifmt::kEndList;
        // Set before the handler is called, so they still name the chr and opcode if it never
        // returns.
        g_portWatchdogAiChrnum = r.chr ? r.chr->chrnum : -1;
        g_portWatchdogAiOpcode = op;
        // Handlers use r.length to step on or to find their label, so it must be set before the
        // dispatch.
        r.length = aifmt::commandLength(r.list, r.extent, uint32_t(r.offset));
        if (r.length == 0) {
            reportFault(r, FaultPastEnd);
            return;
        }
        chraiTraceCommand(r, op);
        // Opcodes 253 to 255 have no table slot and are passed over one byte at a time, still
        // counting toward the limit.
        if (op >= g_AiCommands.size()) {
            r.offset += 1;
            continue;
        }
        // The handler moves r.offset itself; the loop never advances it after a call.
        if (g_AiCommands[op](r) == AiNext::End) return;
    }
}

// Returns 1 if a clone was made and 0 otherwise. The context chr is the one spawned at, while
// body, weapons and hat come from the source.
int portDeterministicTryCloneChr(int32_t contextChrnum, int32_t sourceChrnum, int32_t listId, int32_t allowSeen) {
    ChrRecord* source = chrFindByLiteralId(sourceChrnum);
    ChrRecord* context = chrFindByLiteralId(contextChrnum);
    if (!source || !context) return 0;
    uint8_t* list = ailistFindById(listId < 0 ? kStandardCloneList : listId);
    if (!list) return 0;
    if (!(source->chrflags & ChrFlag::CLONEABLE)) return 0;
    const uint32_t seen = source->chrflags & ChrFlag::WAS_ON_SCREEN;
    // Hides the seen flag during the spawn call only. It is put back before the null check, so a
    // failed spawn restores it too, and only this one bit is rewritten, which keeps other flag
    // changes made meanwhile.
    if (allowSeen) source->chrflags &= ~ChrFlag::WAS_ON_SCREEN;
    PropRecord* clone = chrSpawnAtChr(context, source->bodynum, -1, source->chrnum, list, 0);
    if (allowSeen) source->chrflags = (source->chrflags & ~ChrFlag::WAS_ON_SCREEN) | seen;
    if (!clone) return 0;
    chraiCloneEquip(source, static_cast<ChrRecord*>(clone->record));
    return 1;
}
