// trace_dumps.cpp -- the one-shot stage dumps: the mission gates (keys, locked doors and where they
// are), the stage pads (pads, bound pads and the setup's records by type) and the stage characters'
// state, each written once per process on the first traced frame that reaches its frame switch.
#include <array>
#include <cstdio>
#include <cstring>

#include "game/boss/boss.h"
#include "game/chr/chr.h"
#include "game/lv/lv.h"
#include "game/obj/obj.h"
#include "game/objective/objective.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/trace/trace.h"
#include "game/trace/trace_local.h"
#include "platform/diag/diag.h"
#include "platform/env/switches.h"

namespace {

// Never reset: a later stage of the same run is not dumped again.
bool s_missionGateDumpDone = false;
bool s_stagePadDumpDone = false;
bool s_stageChrDumpDone = false;

// The AI bytes a chr line shows from the current offset: the command and six arguments.
constexpr int kAiBytesShown = 7;
// The meta line has 94 fixed characters, counting the eight mask digits, and three integers of at
// most 11 characters each. That makes 127 and a terminator, so longer text or another field needs
// this size checked again.
constexpr size_t kMetaLineBytes = 160;

// These are values of a setup record's type byte, the same numbers that index kPropDefNames. They
// decide which casts are valid, so a record must be tested against them before it is read as a
// door, key or armour.
constexpr uint8_t kTypeDoor = 1, kTypeKey = 4, kTypeArmour = 21, kTypeEndObjective = 24;
// Props the active-list walk takes at most: the pool holds 600, so more means the list runs in a circle.
constexpr int32_t kActiveWalkLimit = 4096;
// Records a level-load link chain is followed for; a longer chain runs in a circle.
constexpr int32_t kLinkChainLimit = 4096;

constexpr int kPropDefNameTypes = 48;
// Built at compile time. Each slot is first filled with "other", so gaps such as 7 or 46 print a
// name instead of passing a null pointer to %s.
constexpr std::array<const char*, kPropDefNameTypes> kPropDefNames = [] {
    std::array<const char*, kPropDefNameTypes> n{};
    for (const char*& s : n) s = "other";
    n[1] = "door", n[3] = "prop", n[4] = "key", n[5] = "alarm", n[6] = "cctv", n[8] = "collectable";
    n[10] = "monitor", n[11] = "multi_monitor", n[13] = "autogun", n[19] = "switch", n[21] = "armour";
    n[22] = "tag", n[23] = "objective_start", n[24] = "objective_end", n[25] = "objective_destroy_object";
    n[26] = "objective_complete_condition", n[27] = "objective_fail_condition";
    n[28] = "objective_collect_object", n[29] = "objective_deposit_object", n[30] = "objective_photograph";
    n[31] = "objective_null", n[32] = "objective_enter_room", n[33] = "objective_deposit_object_in_room";
    n[34] = "objective_copy_item", n[38] = "lock_door", n[39] = "vehicle", n[40] = "aircraft", n[42] = "glass";
    n[43] = "safe", n[44] = "safe_item", n[45] = "tank", n[47] = "tinted_glass";
    return n;
}();

// Zero and negative settings are raised to 1, the same value that is passed to the switch as its
// argument.
int32_t dumpFrame(const PortSwitchInt& sw) {
    const int32_t frame = sw.integer(1);
    return frame > 0 ? frame : 1;
}

// The first line of every dump.
const char* metaLine(char (&buf)[kMetaLineBytes], int32_t frame) {
    const int32_t difficulty = lvlGetSelectedDifficulty();
    // The mask has one bit, four places above the difficulty: difficulty 2 gives bit 6, printed as
    // 0x00000040. Masking the shift count with 31 keeps the shift defined for an odd value, for
    // instance -5, which gives bit 31.
    std::snprintf(buf, sizeof buf,
                  "{\"scope\":\"meta\",\"kind\":\"stage\",\"level\":%d,\"difficulty\":%d,\"difficulty_mask\":"
                  "\"0x%08X\",\"frame\":%d}",
                  bossGetStageNum(), difficulty, 1u << ((difficulty + 4) & 31), frame);
    // Returns the caller's own buffer, so the text lives as long as that buffer does.
    return buf;
}

using DumpWriter = void (*)(const char*, ...);
void writeMeta(DumpWriter write, int32_t frame) {
    char meta[kMetaLineBytes];
    // The finished text goes through "%s" because the writer takes its first argument as a format.
    write("%s", metaLine(meta, frame));
}

// Whether a dump is due this frame; a due dump is marked done before it writes.
bool due(bool* done, const char* path, TraceStageDump dump, const PortSwitchInt& frameSwitch, int32_t frame) {
    // The conditions run from left to right, so the dump is opened only if it is not done and has
    // a path, but possibly on frames before it is due. If opening fails, the flag stays clear and
    // a later call tries again. With a frame switch of 100 and a first traced frame of 120, the
    // dump is due at 120.
    if (*done || !path || !traceStageDumpOpen(dump) || frame < dumpFrame(frameSwitch)) return false;
    *done = true;
    return true;
}

int32_t tileRoom(const StanTile* tile) { return tile ? tile->room : -1; }
int32_t objNumber(const ObjectRecord* obj) { return obj ? obj->modelnum : -1; }

// A value at a byte offset of a record's native layout.
template <typename T>
T fieldAt(const PropDef* r, uint32_t offset) {
    // Copying the bytes avoids reading through a wrongly typed or misaligned pointer. The caller
    // must make sure that the offset plus the size of T lies within the record.
    T v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(r) + offset, sizeof v);
    return v;
}

// Whether a link record is on its level-load chain. Only links that succeeded join it; the slots of the
// others still hold record indexes, which must never be taken for pointers.
bool onLinkChain(const uint8_t* head, uint32_t nextOffset, const PropDef* record) {
    // Compares addresses only, and reads the next pointer from the records already on the chain,
    // not from the record in question. An empty chain gives false at once.
    const uint8_t* at = head;
    for (int32_t n = 0; at && n < kLinkChainLimit; ++n) {
        if (at == reinterpret_cast<const uint8_t*>(record)) return true;
        std::memcpy(&at, at + nextOffset, sizeof at);
    }
    return false;
}

// Lock and safe-item links hold object pointers, while switch links hold prop pointers and go
// through linkedPropObj() below. Either may be called only after onLinkChain() has said yes,
// because the slot is followed as a pointer.
int32_t linkedObj(const PropDef* r, uint32_t offset) { return objNumber(fieldAt<const ObjectRecord*>(r, offset)); }
int32_t linkedPropObj(const PropDef* r, uint32_t offset) {
    return objNumber(traceObjectOf(fieldAt<const PropRecord*>(r, offset)));
}

struct ResolvedPos {
    int32_t hasPos = 0, room = -1;
    float pos[3]{};
};

// The result comes from the record's pad number, so it is where the setup places the object, not
// where its prop is now.
ResolvedPos resolvePos(const ObjectRecord& obj) {
    ResolvedPos r;
    traceMissionGateResolveObjectPos(&obj, &r.hasPos, &r.room, r.pos);
    return r;
}

// Every setup record in list order with its index; the setup's own record index stops at the end record.
template <typename Visit>
void forEachSetupRecord(Visit visit) {
    // The index also counts records that the visitor ignores, so an index in the dump can be
    // passed back to setupGetPtrToCommandByIndex().
    for (int32_t i = 0;; ++i) {
        const PropDef* r = setupGetPtrToCommandByIndex(i);
        if (!r) return;
        visit(i, r);
    }
}

// ---- Mission gates ----

void gateKeyLine(const KeyObject& key) {
    const ObjectRecord& o = key.base;
    const ResolvedPos at = resolvePos(o);
    const PropRecord* prop = o.prop;
    // A key may hang on another prop, a character or an object. The parent's live position is
    // printed beside the key's pad position; without a parent the numbers read -1 and the position
    // zeros, which "attached":0 tells from real values.
    const PropRecord* parent = prop ? prop->parent : nullptr;
    const ChrRecord* parentChr = traceChrOf(parent);
    traceMissionGateDumpWriteLine(
        "{\"scope\":\"setup\",\"kind\":\"key\",\"obj\":%d,\"pad\":%d,\"keyflags\":\"0x%08X\",\"flags\":\"0x%08X\","
        "\"flags2\":\"0x%08X\",\"has_prop\":%d,\"prop_type\":%d,\"attached\":%d,\"parent_type\":%d,"
        "\"parent_chrnum\":%d,\"parent_obj\":%d,\"parent_room\":%d,\"parent_pos\":[%.2f,%.2f,%.2f],\"has_pos\":%d,"
        "\"room\":%d,\"pos\":[%.2f,%.2f,%.2f]}",
        o.modelnum, o.pad, key.keyflags, o.flags, o.flags2, prop ? 1 : 0, prop ? prop->type : -1, parent ? 1 : 0,
        parent ? parent->type : -1, parentChr ? parentChr->chrnum : -1, objNumber(traceObjectOf(parent)),
        parent ? tileRoom(parent->floorTile) : -1, parent ? parent->pos.x : 0.0f, parent ? parent->pos.y : 0.0f,
        parent ? parent->pos.z : 0.0f, at.hasPos, at.room, at.pos[0], at.pos[1], at.pos[2]);
}

void gateDoorLine(const DoorObject& door) {
    const ObjectRecord& o = door.base;
    const ResolvedPos at = resolvePos(o);
    traceMissionGateDumpWriteLine(
        "{\"scope\":\"setup\",\"kind\":\"door\",\"obj\":%d,\"pad\":%d,\"keyflags\":\"0x%08X\",\"door_flags\":"
        "\"0x%04X\",\"door_type\":\"0x%04X\",\"flags\":\"0x%08X\",\"flags2\":\"0x%08X\",\"has_prop\":%d,"
        "\"has_pos\":%d,\"room\":%d,\"pos\":[%.2f,%.2f,%.2f]}",
        o.modelnum, o.pad, door.keyflags, door.doorFlags, door.doorType, o.flags, o.flags2, o.prop ? 1 : 0,
        at.hasPos, at.room, at.pos[0], at.pos[1], at.pos[2]);
}

void gateActiveProps() {
    const PropRecord* prop = ptr_obj_pos_list_first_entry;
    // The list is walked through prev, starting from its first entry.
    for (int32_t n = 0; prop && n < kActiveWalkLimit; ++n, prop = prop->prev) {
        // The record is read as an object only after the prop type below has proved to be a door
        // or an object. For other props this pointer is merely tested for null.
        const auto* obj = static_cast<const ObjectRecord*>(prop->record);
        if (!obj) continue;
        const int32_t room = tileRoom(prop->floorTile);
        if (prop->type == kPropDoor) {
            const auto* door = reinterpret_cast<const DoorObject*>(obj);
            if (!door->keyflags) continue;
            traceMissionGateDumpWriteLine(
                "{\"scope\":\"active\",\"kind\":\"door\",\"obj\":%d,\"pad\":%d,\"keyflags\":\"0x%08X\",\"runtime\":"
                "\"0x%08X\",\"state\":%d,\"open_pos\":%.3f,\"room\":%d,\"pos\":[%.2f,%.2f,%.2f]}",
                obj->modelnum, obj->pad, door->keyflags, obj->runtimeflags, door->doorState, door->openPos, room,
                prop->pos.x, prop->pos.y, prop->pos.z);
        } else if (prop->type == kPropObject && obj->type == kTypeKey) {
            // In contrast to the setup lines, the position and room here come from the live prop,
            // so the two can be compared to see whether a key has moved.
            traceMissionGateDumpWriteLine(
                "{\"scope\":\"active\",\"kind\":\"key\",\"obj\":%d,\"pad\":%d,\"keyflags\":\"0x%08X\",\"runtime\":"
                "\"0x%08X\",\"state\":%d,\"room\":%d,\"pos\":[%.2f,%.2f,%.2f]}",
                obj->modelnum, obj->pad, reinterpret_cast<const KeyObject*>(obj)->keyflags, obj->runtimeflags,
                obj->state, room, prop->pos.x, prop->pos.y, prop->pos.z);
        }
    }
}

// ---- Stage pads ----

void padLine(int32_t index, const PadRecord& p) {
    traceStagePadDumpWriteLine(
        "{\"scope\":\"setup\",\"kind\":\"pad\",\"pad\":%d,\"room\":%d,\"pos\":[%.2f,%.2f,%.2f],\"look\":[%.4f,%.4f,"
        "%.4f],\"up\":[%.4f,%.4f,%.4f]}",
        index, tileRoom(p.stan), p.pos.x, p.pos.y, p.pos.z, p.look[0], p.look[1], p.look[2], p.up[0], p.up[1],
        p.up[2]);
}

void boundPadLine(int32_t index, const BoundPadRecord& b) {
    const PadRecord& p = b.pad;
    traceStagePadDumpWriteLine(
        "{\"scope\":\"setup\",\"kind\":\"boundpad\",\"pad\":%d,\"room\":%d,\"pos\":[%.2f,%.2f,%.2f],\"look\":[%.4f,"
        "%.4f,%.4f],\"up\":[%.4f,%.4f,%.4f],\"bbox\":[%.2f,%.2f,%.2f,%.2f,%.2f,%.2f]}",
        index, tileRoom(p.stan), p.pos.x, p.pos.y, p.pos.z, p.look[0], p.look[1], p.look[2], p.up[0], p.up[1],
        p.up[2], b.xmin, b.xmax, b.ymin, b.ymax, b.zmin, b.zmax);
}

// The record types the stage pad dump writes as objects.
constexpr uint64_t kDumpedObjectTypes = 1ull << 1 | 1ull << 3 | 1ull << 4 | 1ull << 5 | 1ull << 6 | 1ull << 8 |
                                        1ull << 10 | 1ull << 11 | 1ull << 13 | 1ull << 21 | 1ull << 39 | 1ull << 40 |
                                        1ull << 42 | 1ull << 43 | 1ull << 45 | 1ull << 47;
// The range test must come first, since shifting a 64-bit value by 64 or more is undefined. Type 4
// finds its bit set and gives true; type 22, a tag, gives false and gets a line of its own kind.
bool isDumpedObject(uint8_t type) { return type < 64 && (kDumpedObjectTypes >> type & 1) != 0; }

void objectLine(int32_t index, const ObjectRecord& o) {
    const ResolvedPos at = resolvePos(o);
    traceStagePadDumpWriteLine(
        "{\"scope\":\"setup\",\"kind\":\"object\",\"index\":%d,\"type\":%d,\"type_name\":\"%s\",\"obj\":%d,\"pad\":%d,"
        "\"flags\":\"0x%08X\",\"flags2\":\"0x%08X\",\"runtime\":\"0x%08X\",\"state\":%d,\"has_prop\":%d,"
        "\"has_model\":%d,\"damage\":%.4f,\"maxdamage\":%.4f,\"has_pos\":%d,\"room\":%d,\"pos\":[%.2f,%.2f,%.2f]}",
        index, o.type, tracePropDefName(o.type), o.modelnum, o.pad, o.flags, o.flags2, o.runtimeflags, o.state,
        o.prop ? 1 : 0, o.model ? 1 : 0, o.damage, o.maxdamage, at.hasPos, at.room, at.pos[0], at.pos[1], at.pos[2]);
    // Armour gets a second line with its amount. The cast below is valid only because other types
    // have returned here.
    if (o.type != kTypeArmour) return;
    traceStagePadDumpWriteLine(
        "{\"scope\":\"setup\",\"kind\":\"armour\",\"obj\":%d,\"pad\":%d,\"room\":%d,\"has_pos\":%d,\"amount\":%.4f,"
        "\"pos\":[%.2f,%.2f,%.2f]}",
        o.modelnum, o.pad, at.room, at.hasPos, reinterpret_cast<const BodyArmourObject&>(o).armourstrength, at.pos[0],
        at.pos[1], at.pos[2]);
}

void tagLine(int32_t index, const TagRecord& tag) {
    const ObjectRecord* t = tag.obj;
    // A tag without a target still gets a line, with -1 for the numbers, "none" for the type name
    // and zero runtime flags.
    traceStagePadDumpWriteLine(
        "{\"scope\":\"setup\",\"kind\":\"tag\",\"index\":%d,\"tag\":%d,\"offset\":%d,\"target_obj\":%d,"
        "\"target_type\":%d,\"target_type_name\":\"%s\",\"target_pad\":%d,\"target_runtime\":\"0x%08X\"}",
        index, tag.id, tag.offset, objNumber(t), t ? t->type : -1, t ? tracePropDefName(t->type) : "none",
        t ? t->pad : -1, t ? t->runtimeflags : 0u);
}

// The first words behind a record's head, as the criteria lines print them.
struct CriterionWords {
    uint32_t w[3];
};
CriterionWords criterionWords(const PropDef* r) {
    CriterionWords c{};
    // Limits the reads to the record's own length. A record of three words has two behind its
    // head, at byte offsets 4 and 8, so w[2] stays 0 and the next record is not read by mistake.
    const int32_t words = sizepropdef(r) - 1; // the head is one word
    for (int32_t k = 0; k < 3 && k < words; ++k) c.w[k] = fieldAt<uint32_t>(r, 4 + 4 * uint32_t(k));
    return c;
}

// One record of the stage pad dump; `objective` is the current objective, which objective records set
// and objective ends clear.
void setupRecordLine(int32_t index, const PropDef* r, int32_t* objective) {
    const uint8_t type = r->type;
    const char* name = tracePropDefName(type);
    // Object types leave here, so the switch below sees only the other records. The caller must
    // pass records in list order, because the criteria lines take their objective from an earlier
    // record.
    if (isDumpedObject(type)) {
        objectLine(index, *reinterpret_cast<const ObjectRecord*>(r));
        return;
    }
    const CriterionWords c = criterionWords(r);
    switch (type) {
    case 19: {
        // The chain test comes before either slot is read. A switch whose link failed is still
        // listed, with -1 for both objects.
        const bool linked = onLinkChain(g_LevelLoadPropSwitch, LV_LINK_NEXT_SWITCH, r);
        traceStagePadDumpWriteLine("{\"scope\":\"setup\",\"kind\":\"switch\",\"index\":%d,\"switch_obj\":%d,"
                                   "\"target_obj\":%d}",
                                   index, linked ? linkedPropObj(r, LV_LINK_FIRST) : -1,
                                   linked ? linkedPropObj(r, LV_LINK_SECOND) : -1);
        break;
    }
    case 22: tagLine(index, *reinterpret_cast<const TagRecord*>(r)); break;
    case 23: {
        const auto& o = *reinterpret_cast<const ObjectiveRecord*>(r);
        *objective = o.index;
        // The status is asked only for an index from 0 up to OBJECTIVE_MAX - 1; others print -1
        // and do not reach the lookup.
        const int32_t status = o.index >= 0 && o.index < OBJECTIVE_MAX ? get_status_of_objective(o.index) : -1;
        traceStagePadDumpWriteLine(
            "{\"scope\":\"setup\",\"kind\":\"objective\",\"index\":%d,\"type\":%d,\"type_name\":\"%s\","
            "\"objective\":%d,\"text_id\":%d,\"difficulty\":%d,\"flags\":%d,\"status\":%d}",
            index, type, name, o.index, int32_t(o.text & 0xFFFF), o.difficulty, o.flags, status);
        break;
    }
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
    case 31:
    case 34:
        // These types share one layout in the dump: the first word behind the head is printed as
        // "ref", whatever it means for the type.
        traceStagePadDumpWriteLine("{\"scope\":\"setup\",\"kind\":\"objective_criterion\",\"index\":%d,\"type\":%d,"
                                   "\"type_name\":\"%s\",\"objective\":%d,\"ref\":%u}",
                                   index, type, name, *objective, c.w[0]);
        // Cleared after the line is written, so the end record still names the objective it
        // closes. Criteria between this and the next objective record print -1.
        if (type == kTypeEndObjective) *objective = -1;
        break;
    case 30:
        traceStagePadDumpWriteLine("{\"scope\":\"setup\",\"kind\":\"objective_criterion\",\"index\":%d,\"type\":%d,"
                                   "\"type_name\":\"%s\",\"objective\":%d,\"tag\":%d,\"flag\":%d}",
                                   index, type, name, *objective, int32_t(c.w[0]), int32_t(c.w[1]));
        break;
    case 32:
        traceStagePadDumpWriteLine("{\"scope\":\"setup\",\"kind\":\"objective_criterion\",\"index\":%d,\"type\":%d,"
                                   "\"type_name\":\"%s\",\"objective\":%d,\"pad\":%u,\"status\":%u}",
                                   index, type, name, *objective, c.w[0], c.w[1]);
        break;
    case 33:
        // This is the one criterion that prints all three words: weapon, pad and flag, in that
        // order.
        traceStagePadDumpWriteLine("{\"scope\":\"setup\",\"kind\":\"objective_criterion\",\"index\":%d,\"type\":%d,"
                                   "\"type_name\":\"%s\",\"objective\":%d,\"weapon\":%d,\"pad\":%d,\"flag\":%d}",
                                   index, type, name, *objective, int32_t(c.w[0]), int32_t(c.w[1]), int32_t(c.w[2]));
        break;
    case 38: {
        const bool linked = onLinkChain(g_LevelLoadPropLockDoor, LV_LINK_NEXT_LOCK, r);
        traceStagePadDumpWriteLine("{\"scope\":\"setup\",\"kind\":\"lock_door\",\"index\":%d,\"door_obj\":%d,"
                                   "\"lock_obj\":%d}",
                                   index, linked ? linkedObj(r, LV_LINK_FIRST) : -1,
                                   linked ? linkedObj(r, LV_LINK_SECOND) : -1);
        break;
    }
    case 44: {
        const bool linked = onLinkChain(g_LevelLoadPropSafeItem, LV_LINK_NEXT_SAFE_ITEM, r);
        traceStagePadDumpWriteLine("{\"scope\":\"setup\",\"kind\":\"safe_item\",\"index\":%d,\"item_obj\":%d,"
                                   "\"safe_obj\":%d,\"door_obj\":%d}",
                                   index, linked ? linkedObj(r, LV_LINK_FIRST) : -1,
                                   linked ? linkedObj(r, LV_LINK_SECOND) : -1,
                                   linked ? linkedObj(r, LV_LINK_THIRD) : -1);
        break;
    }
    // Other types write nothing, but their index is used up, so gaps in the dumped indexes are
    // normal.
    default: break;
    }
}

// ---- Stage chrs ----

void chrLine(const char* kind, int32_t slot, const ChrRecord& chr, bool withProp) {
    int32_t global = 0;
    const int32_t list = chr.ailist ? chraiGetAIListID(chr.ailist, &global) : -1;
    // Bytes past the list's end (a short built-in list) read as -1, not as the next list's.
    const uint32_t extent = chraiListExtent(chr.ailist);
    int32_t ai[kAiBytesShown];
    // Bytes are checked one at a time: with an offset of 10 and an extent of 12, ai[0] and ai[1]
    // are read and the other five are -1. A character without a list gets -1 throughout.
    for (int i = 0; i < kAiBytesShown; ++i) {
        const uint32_t at = uint32_t(chr.aioffset) + uint32_t(i);
        ai[i] = chr.ailist && at < extent ? chr.ailist[at] : -1;
    }
    // With withProp false the prop is treated as absent even if the record holds a pointer, so the
    // line shows present 0, room -1 and zeros.
    const PropRecord* prop = withProp ? chr.prop : nullptr;
    const int32_t room = prop ? tileRoom(prop->floorTile) : -1;
    traceStageChrDumpWriteLine(
        "{\"scope\":\"stage\",\"kind\":\"%s\",\"slot\":%d,\"chrnum\":%d,\"hidden\":%d,\"alive\":%d,\"action\":%d,"
        "\"alert\":%d,\"sleep\":%d,\"damage\":%.4f,\"maxdamage\":%.4f,\"padpreset1\":%d,\"ai\":{\"list\":%d,"
        "\"global\":%d,\"offset\":%d,\"return\":%d,\"cmd\":%d,\"arg0\":%d,\"arg1\":%d,\"arg2\":%d,\"arg3\":%d,"
        "\"arg4\":%d,\"arg5\":%d},\"prop\":{\"present\":%d,\"room\":%d,\"x\":%.2f,\"y\":%.2f,\"z\":%.2f}}",
        kind, slot, chr.chrnum, chr.hidden ? 1 : 0, chr.maxdamage > chr.damage ? 1 : 0, chr.action, chr.alert,
        chr.sleep, chr.damage, chr.maxdamage, chr.padpreset1, list, global, chr.aioffset, chr.aireturnlist, ai[0],
        ai[1], ai[2], ai[3], ai[4], ai[5], ai[6], prop ? 1 : 0, room, prop ? prop->pos.x : 0.0f,
        prop ? prop->pos.y : 0.0f, prop ? prop->pos.z : 0.0f);
}

void stageChrDump(int32_t frame) {
    writeMeta(traceStageChrDumpWriteLine, frame);
    // The null test sits in the loop condition, so without a slot array the loop simply does not
    // run.
    for (int32_t i = 0; g_ChrSlots && i < g_NumChrSlots; ++i) {
        const ChrRecord& chr = g_ChrSlots[i];
        // Slots with a number outside 0 to TRACE_CHRNUM_LIMIT are skipped. The slot index is
        // printed as well, so a line can still be matched to its place in the array.
        if (chr.chrnum >= 0 && chr.chrnum <= TRACE_CHRNUM_LIMIT) chrLine("chr", i, chr, true);
    }
    // Background AI records have no prop of their own.
    for (int32_t i = 0; g_ActiveChrs && i < g_ActiveChrsCount; ++i) chrLine("active_chr", i, g_ActiveChrs[i], false);
}

} // namespace

// Accepts any integer: negative values and values from 48 on give "other", so the result can go
// straight to %s.
const char* tracePropDefName(int32_t type) {
    return type >= 0 && type < kPropDefNameTypes ? kPropDefNames[size_t(type)] : "other";
}

// Sets the outputs to "no position" first, so that the early returns below leave them valid. The
// object must not be null, and all three output pointers are written.
void traceMissionGateResolveObjectPos(const ObjectRecord* obj, int32_t* hasPos, int32_t* room, float pos[3]) {
    *hasPos = 0;
    *room = -1;
    pos[0] = pos[1] = pos[2] = 0.0f;
    const int32_t pad = obj->pad;
    if (pad < 0) return;
    const PadRecord* p = nullptr;
    // A pad number the lists do not hold gives no position, as a missing list does.
    if (obj->type == kTypeDoor) {
        // A door's pad number indexes the bound pads directly, without the offset of 10000 that
        // other objects use.
        if (g_CurrentSetup.boundPads && pad < g_SetupBoundPadCount) p = &g_CurrentSetup.boundPads[pad].pad;
    } else if (pad > 9999) {
        // For objects other than doors, numbers from 10000 on mean bound pads: 10003 is bound pad
        // 3. Numbers up to 9999 go to the plain pad list below.
        if (g_CurrentSetup.boundPads && pad - 10000 < g_SetupBoundPadCount)
            p = &g_CurrentSetup.boundPads[pad - 10000].pad;
    } else if (g_CurrentSetup.pads && pad < g_SetupPadCount) {
        p = &g_CurrentSetup.pads[pad];
    }
    if (!p) return;
    *hasPos = 1;
    *room = tileRoom(p->stan);
    pos[0] = p->pos.x;
    pos[1] = p->pos.y;
    pos[2] = p->pos.z;
}

void traceMissionGateDumpOnce(int32_t frame) {
    if (!due(&s_missionGateDumpDone, traceMissionGateDumpPath(), TraceStageDump::MissionGates,
             sw::HALVO_DUMP_MISSION_GATES_FRAME, frame))
        return;
    writeMeta(traceMissionGateDumpWriteLine, frame);
    // The setup is walked before the active props, so the placement lines come before the live
    // ones. Doors without key flags are left out, and keyflags is read only once the type has
    // proved to be a door.
    forEachSetupRecord([](int32_t, const PropDef* r) {
        if (r->type == kTypeKey) gateKeyLine(*reinterpret_cast<const KeyObject*>(r));
        const auto* door = reinterpret_cast<const DoorObject*>(r);
        if (r->type == kTypeDoor && door->keyflags) gateDoorLine(*door);
    });
    gateActiveProps();
    // Flushes once all lines are written, so the complete dump is handed on even if the game ends
    // soon after.
    traceStageDumpFlush(TraceStageDump::MissionGates);
}

void traceStagePadDumpSetup(int32_t frame) {
    writeMeta(traceStagePadDumpWriteLine, frame);
    const PadRecord* pads = g_CurrentSetup.pads;
    // The list ends at the first pad without a plink or at the pad count, whichever comes first.
    // The bound pads below follow the same rule.
    for (int32_t i = 0; pads && i < g_SetupPadCount && pads[i].plink; ++i) padLine(i, pads[i]);
    const BoundPadRecord* bound = g_CurrentSetup.boundPads;
    for (int32_t i = 0; bound && i < g_SetupBoundPadCount && bound[i].pad.plink; ++i) boundPadLine(i, bound[i]);
    // Lives across the whole walk, so that criteria can name the objective record before them; -1
    // means none is open.
    int32_t objective = -1;
    forEachSetupRecord([&objective](int32_t index, const PropDef* r) { setupRecordLine(index, r, &objective); });
}

// Clears all three flags, so that each dump can be written again by a later call whose frame and
// path conditions hold.
void traceStageDumpsReset() { s_missionGateDumpDone = s_stagePadDumpDone = s_stageChrDumpDone = false; }

// Meant to be called with the current frame number again and again: each dump has its own flag,
// path and frame switch, so one may be written on this frame while another waits or is already
// done.
void traceStageDumps(int32_t frame) {
    traceMissionGateDumpOnce(frame);
    if (due(&s_stagePadDumpDone, traceStagePadDumpPath(), TraceStageDump::StagePads, sw::HALVO_DUMP_STAGE_PADS_FRAME,
            frame)) {
        traceStagePadDumpSetup(frame);
        traceStageDumpFlush(TraceStageDump::StagePads);
    }
    if (due(&s_stageChrDumpDone, traceStageChrDumpPath(), TraceStageDump::StageChrs, sw::HALVO_DUMP_STAGE_CHRS_FRAME,
            frame)) {
        stageChrDump(frame);
        traceStageDumpFlush(TraceStageDump::StageChrs);
    }
}
