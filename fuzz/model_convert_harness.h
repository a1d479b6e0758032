// model_convert_harness.h -- converts arbitrary bytes as a console model file lying flush against
// an unreadable page, walks the result as the engine does, marks damage on every collision node as a
// body hit does, and checks that freeing the conversion returns every allocation. Shared by the
// libFuzzer target and the short fuzz test of the suite.
// Input: switch count and image count as signed bytes, then the file.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/chr/chr.h"
#include "game/model/model.h"
#include "game/vtxpool/vtxpool.h"

namespace modelfuzz {

constexpr size_t kMaxFile = 1 << 16;

struct Arena {
    uint8_t* map = nullptr;
    size_t page = 0;
    size_t fileBytes = 0; // readable span reserved for the file, whole pages
};

inline Arena& arena() {
    static Arena a = [] {
        Arena r;
        r.page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        r.fileBytes = (kMaxFile + r.page - 1) / r.page * r.page;
        void* m = mmap(nullptr, r.fileBytes + r.page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (m == MAP_FAILED) std::abort();
        r.map = static_cast<uint8_t*>(m);
        return r;
    }();
    return a;
}

inline int64_t g_live = 0;
inline void* countingZalloc(size_t n) {
    void* p = std::calloc(1, n);
    if (p) ++g_live;
    return p;
}
inline void countingRelease(void* p) {
    if (!p) return;
    --g_live;
    std::free(p);
}

// A fresh chr vertex pool of the solo size for each input, so marks are written.
inline void freshChrPool() {
    constexpr int32_t kUnits = 500, kBlocks = 20;
    alignas(16) static uint8_t units[kUnits * VTXPOOL_UNIT_BYTES];
    static VtxPoolBlock blocks[kBlocks];
    blocks[0] = VtxPoolBlock{units, 0, 0, int16_t(kUnits), 0, -1, -1};
    for (int32_t i = 1; i < kBlocks; ++i) blocks[i] = VtxPoolBlock{nullptr, 0, 0, 0, -1, -1, -1};
    g_VtxPoolChr = VtxPool{units, kUnits, blocks, kBlocks, int16_t(kUnits)};
}

// Damage marks near a few points on each collision node, each node the hit's start.
inline void markDamage(ModelFileHeader* h, ModelInstance* inst) {
    freshChrPool();
    int visited = 0;
    for (ModelNode* node = h->root; node && visited < 4096; node = modelWalkNext(node, h->root->parent), ++visited) {
        if (modelNodeType(node) != MODELNODE_DLCOLLISION) continue;
        for (const Coord3d& p : {Coord3d{0, 0, 0}, Coord3d{100, -50, 20}, Coord3d{-3e4f, 3e4f, 0}})
            chrApplyDetailNearHit(inst, visited % 16, node, &p);
    }
}

// Called once per input with the converted model and its matrices in place (null: nothing more).
using AfterMatrices = void (*)(ModelFileHeader* header, ModelInstance* inst);
inline AfterMatrices g_afterMatrices = nullptr;

inline void run(const uint8_t* data, size_t size) {
    if (size < 2) return;
    const int16_t switches = int8_t(data[0]);
    const int16_t images = int8_t(data[1]);
    size_t n = size - 2;
    if (n > kMaxFile) n = kMaxFile;
    Arena& a = arena();
    if (mprotect(a.map, a.fileBytes, PROT_READ | PROT_WRITE) != 0) std::abort();
    uint8_t* file = a.map + a.fileBytes - n; // the converter writes the image words in place
    if (n) std::memcpy(file, data + 2, n);

    // What came before this input (another test's models and instances) ends as a stage's end ends it:
    // conversions go back to the heap that made them, so the count below sees only this input's, and
    // no instance entry keyed at a reused address carries over.
    modelConvertSetHeap(nullptr);
    modelConvertFreeAll();
    modelInstancePoolReleaseAll();
    static const ModelConvertHeap heap{countingZalloc, countingRelease};
    modelConvertSetHeap(&heap);
    g_live = 0;
    ModelFileHeader h{};
    h.switchCount = switches;
    h.imageCount = images;
    h.matrixCount = 4;
    modelConvertOstraBinary(&h, file, n);

    if (h.root) {
        modelCalculateRwDataLen(&h);
        std::vector<uint32_t> rw(size_t(h.rwDataLen > 0 ? h.rwDataLen : 0) + 32);
        ModelInstance inst{};
        animInit(&inst, &h, rw.data());
        ModelDlIterator it{};
        void* last = nullptr;
        // Every walk must end: a tree the converter lets through has no loops.
        int steps = 0;
        while (modelIterateDisplayLists(&h, &it, &last)) {
            if (++steps > 1 << 20) std::abort();
        }
        // Matrices and relations rewrite the links of every walk; twice, so the second walk meets the
        // links the first one left.
        const int32_t count = modelGetRenderPosCount(&inst);
        if (count > 0 && count <= 4096) {
            std::vector<Mtxf> mtx = std::vector<Mtxf>(size_t(count));
            Mtxf base{};
            for (int k = 0; k < 4; ++k) base.m[k][k] = 1.0f;
            inst.rwDataCapacity = h.rwDataLen;
            for (int pass = 0; pass < 2; ++pass) {
                ModelRenderContext ctx{};
                ctx.baseMtx = &base;
                ctx.mtxList = mtx.data();
                instcalcmatrices(&ctx, &inst);
                modelUpdateAllRelations(&inst);
                if (h.root) modelUpdateRelationsQuick(&inst, h.root);
                // Drawing scans each node list inside the file and must stay inside its space.
                Gfx gdl[96];
                ModelRenderContext draw{};
                draw.gdl = gdl;
                draw.gdlEnd = gdl + 96;
                draw.passFlags = 3;
                draw.renderModeKind = uint32_t(pass) * 5;
                subdraw(&draw, &inst);
                if (draw.gdl < gdl || draw.gdl > gdl + 96) std::abort();
            }
            if (g_afterMatrices) {
                inst.renderPos = mtx.data();
                g_afterMatrices(&h, &inst);
            }
            it = ModelDlIterator{};
            steps = 0;
            while (modelIterateDisplayLists(&h, &it, &last)) {
                if (++steps > 1 << 20) std::abort();
            }
        }
        markDamage(&h, &inst);
        modelValidateConvertedTree(&h);
        for (int32_t rel = -8; rel < int32_t(n) + 8; rel += 4) modelLookupByRootOffset(&h, rel - int32_t(h.rootOffset));
        for (int i = 0; i < h.switchCount && h.switches; ++i) (void)h.switches[i];
    }
    modelConvertFreeAll();
    if (g_live != 0) std::abort();
    modelConvertSetHeap(nullptr);
    mprotect(a.map, a.fileBytes, PROT_NONE);
}

} // namespace modelfuzz
