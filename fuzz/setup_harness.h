// setup_harness.h -- converts arbitrary bytes as a stage setup file held three ways (a heap buffer of
// exactly its size, flush against an unreadable page before it, flush against one after it), then walks
// every converted list as the game would. Shared by the libFuzzer target and the short fuzz test of the
// suite. Input: one control byte (bit 0: the standard tile file is current, so pads resolve tiles), then
// the file.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/setup_format.h"
#include "fuzz/guarded_arena.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/obj/obj_local.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "renderer/gfx_command.h"
#include "tools/fixture/fixture_stan.h"

namespace setupfuzz {

constexpr size_t kMaxFile = 1 << 18;
constexpr int kMaxWalk = 20000;

using Arena = fuzzsupport::GuardedArena;

inline Arena& arena() {
    static Arena a = fuzzsupport::makeGuardedArena(kMaxFile);
    return a;
}

// The standard tile file, converted once and kept for the run.
inline uint8_t* standardTiles(uint32_t* size) {
    static std::vector<uint8_t> bytes = fixture::fxStanBytes(fixture::fxStanStandard());
    static bool converted = false;
    if (!converted) {
        stanDetermineEOF(bytes.data(), uint32_t(bytes.size()));
        converted = true;
    }
    *size = uint32_t(bytes.size());
    return bytes.data();
}

inline const uint8_t* g_lo = nullptr;
inline const uint8_t* g_hi = nullptr;

inline void mustBeInside(const void* p, size_t bytes) {
    if (!p) return;
    const auto* b = static_cast<const uint8_t*>(p);
    if (b < g_lo || b + bytes > g_hi) std::abort();
}

// An index list inside the file, walked to its end value.
inline void walkIndexList(const int32_t* list) {
    for (int i = 0; list && i < kMaxWalk; ++i) {
        mustBeInside(list + i, 4);
        if (list[i] < 0) return;
    }
}

// Every object record initialised as the loader would, with a prop and an instance of our own so the
// run allocates nothing: its type, model number and flags come from the file.
inline void initObjectRecord(uint8_t* record) {
    const uint8_t type = record[setupfmt::kHeadType];
    if (!setupfmt::isSizedType(type) || setupfmt::kTypeLayouts[type].steps[0].op != setupfmt::Op::Base) return;
    static ModelNode root{};
    static ModelFileHeader header{};
    header.root = &root;
    PropRecord prop{};
    ModelInstance instance{};
    instance.header = &header;
    ObjectRecord* obj = reinterpret_cast<ObjectRecord*>(record);
    if (type == 8) complete_object_data_block_return_position_entry(obj, &header, &prop, &instance);
    else objInit(obj, &header, &prop, &instance);
    // Nothing of the run outlives it.
    obj->prop = nullptr;
    obj->model = nullptr;
}

inline void exercise() {
    const SetupFile& s = g_CurrentSetup;
    for (int i = 0; s.pads && i < kMaxWalk && s.pads[i].plink; ++i) mustBeInside(s.pads[i].plink, std::strlen(s.pads[i].plink) + 1);
    for (int i = 0; s.boundPads && i < kMaxWalk && s.boundPads[i].pad.plink; ++i)
        mustBeInside(s.boundPads[i].pad.plink, std::strlen(s.boundPads[i].pad.plink) + 1);
    for (int i = 0; s.waypoints && i < kMaxWalk && s.waypoints[i].padnum >= 0; ++i) walkIndexList(s.waypoints[i].neighbours);
    for (int i = 0; s.waygroups && i < kMaxWalk && s.waygroups[i].neighbours; ++i) {
        walkIndexList(s.waygroups[i].neighbours);
        walkIndexList(s.waygroups[i].waypoints);
    }
    for (int i = 0; s.patrolPaths && i < kMaxWalk && s.patrolPaths[i].pads; ++i) walkIndexList(s.patrolPaths[i].pads);
    for (int i = 0; s.aiLists && i < kMaxWalk && s.aiLists[i].list; ++i) mustBeInside(s.aiLists[i].list, 1);
    // The intro and object lists are heap arrays: the sanitizer build catches a walk off their end.
    if (s.intro) {
        const auto* p = reinterpret_cast<const uint8_t*>(s.intro);
        for (int i = 0; i <= setupfmt::kMaxRecords + 1; ++i) {
            uint32_t type;
            std::memcpy(&type, p, 4);
            if (type >= setupfmt::kIntroTypes) std::abort();
            if (type == setupfmt::kIntroEnd) break;
            p += setupfmt::kIntroPcBytes[type];
        }
    }
    if (s.propDefs) {
        auto* p = reinterpret_cast<uint8_t*>(s.propDefs);
        for (int i = 0; i <= setupfmt::kMaxRecords + 1; ++i) {
            const auto* r = reinterpret_cast<const PropDef*>(p);
            if (r->type == setupfmt::kPropDefEnd) break;
            initObjectRecord(p);
            p += 4 * sizepropdef(r);
        }
    }
}

inline void convertAt(uint8_t* file, const uint8_t* data, size_t n) {
    if (n) std::memcpy(file, data, n);
    g_lo = file;
    g_hi = file + n;
    setupConvertFile(file, uint32_t(n));
    exercise();
    setupFreeConvertedArrays();
    // The same bytes as a credits list, walked (not drawn) to its end row or the end of the file.
    uint8_t* const savedFile = g_ptrStageSetupFile;
    const uint32_t savedSize = g_StageSetupFileSize;
    g_ptrStageSetupFile = file;
    g_StageSetupFileSize = uint32_t(n);
    credits_pointer = file;
    camera_80036438 = 0x7FFFFF00;
    static Gfx sink[64];
    tavoviewDrawCredits(sink);
    credits_pointer = nullptr;
    credits_state = 0;
    g_ptrStageSetupFile = savedFile;
    g_StageSetupFileSize = savedSize;
}

inline void run(const uint8_t* data, size_t size) {
    if (size < 1) return;
    const uint8_t control = data[0];
    size_t n = size - 1;
    if (n > kMaxFile) n = kMaxFile;
    const uint8_t* in = data + 1;

    uint32_t tilesSize = 0;
    uint8_t* tiles = standardTiles(&tilesSize);
    stanLoadFile((control & 1) ? tiles : nullptr);

    // Placement 1: a heap buffer of exactly the file's size.
    auto* heap = static_cast<uint8_t*>(std::malloc(n ? n : 1));
    convertAt(heap, in, n);
    std::free(heap);

    // Placements 2 and 3: against the page before, and (on a 4-byte boundary, as bank loads lie) against
    // the page after.
    Arena& a = arena();
    uint8_t* readable = a.map + a.page;
    if (mprotect(readable, a.fileBytes, PROT_READ | PROT_WRITE) != 0) std::abort();
    convertAt(readable, in, n);
    convertAt(readable + ((a.fileBytes - n) & ~size_t(3)), in, n);
    mprotect(readable, a.fileBytes, PROT_NONE);
    stanLoadFile(nullptr);
}

} // namespace setupfuzz
