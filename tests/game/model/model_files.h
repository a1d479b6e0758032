// model_files.h -- model tests' shared helpers: headers from the model table rows, files converted
// from fixture descriptions, and a heap for the converter that counts (and can refuse) allocations.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "formats/model_format.h"
#include "game/boss/boss.h"
#include "game/model/model.h"
#include "tools/fixture/fixture_model.h"

namespace modeltest {

// A header with the static values of a model table row.
inline ModelFileHeader headerFor(const char* file) {
    EXPECT_NE(modelfmt::headerRow(file), nullptr) << file;
    return modelStaticHeader(file);
}

// A header whose counts match a description.
inline ModelFileHeader headerFor(const fixture::FxModelDesc& d, int16_t matrices = 2) {
    ModelFileHeader h{};
    h.switchCount = int16_t(d.switches.size());
    h.imageCount = int16_t(d.images.size());
    h.matrixCount = matrices;
    return h;
}

// A converted file: the file bytes stay alive as long as the tree that points into them.
struct Converted {
    std::unique_ptr<uint8_t[]> file;
    uint64_t size = 0;
    fixture::FxModelLayout layout;
    ModelFileHeader header{};
    std::string log; // standard error of the conversion

    ModelNode* node(uint32_t i) const {
        return i < layout.nodeOffsets.size() ? nodeAt(layout.nodeOffsets[i]) : nullptr;
    }
    // The node converted from the record at a file offset.
    ModelNode* nodeAt(uint32_t offset) const {
        for (int32_t k = 0; header.offsetTable && k < header.nodeEntries; ++k)
            if (header.offsetTable[k] == int32_t(offset)) return static_cast<ModelNode*>(header.nodeTable[k]);
        return nullptr;
    }
    template <typename T>
    T* record(uint32_t i) const {
        ModelNode* n = node(i);
        return n ? static_cast<T*>(n->data) : nullptr;
    }
    uint8_t* at(uint32_t offset) const { return file.get() + offset; }
};

// Converts raw file bytes with the given header values.
inline Converted convertBytes(const std::vector<uint8_t>& bytes, ModelFileHeader header) {
    Converted c;
    c.size = bytes.size();
    c.file.reset(new uint8_t[bytes.size() + 1]);
    std::copy(bytes.begin(), bytes.end(), c.file.get());
    c.header = header;
    testing::internal::CaptureStderr();
    modelConvertOstraBinary(&c.header, c.file.get(), c.size);
    c.log = testing::internal::GetCapturedStderr();
    return c;
}

inline Converted convert(const fixture::FxModelDesc& d, ModelFileHeader header) {
    fixture::FxModelLayout layout;
    const std::vector<uint8_t> bytes = fixture::fxModelBytes(d, &layout);
    Converted c = convertBytes(bytes, header);
    c.layout = std::move(layout);
    return c;
}

inline Converted convert(const fixture::FxModelDesc& d) { return convert(d, headerFor(d)); }

// The converter's heap, counting live allocations; `failAt` refuses that allocation (1-based).
struct CountingHeap {
    static inline int64_t live = 0;
    static inline int64_t calls = 0;
    static inline int64_t failAt = -1;

    static void* zalloc(size_t n) {
        ++calls;
        if (calls == failAt) return nullptr;
        ++live;
        return std::calloc(1, n);
    }
    static void release(void* p) {
        if (!p) return;
        --live;
        std::free(p);
    }

    CountingHeap() {
        modelConvertFreeAll();
        live = calls = 0;
        failAt = -1;
        static const ModelConvertHeap heap{zalloc, release};
        modelConvertSetHeap(&heap);
    }
    ~CountingHeap() {
        modelConvertFreeAll();
        modelConvertSetHeap(nullptr);
    }
};

// An instance in caller storage with a buffer of its own (zero-filled slots).
struct Instance {
    std::vector<uint32_t> buf;
    ModelInstance inst{};
    explicit Instance(ModelFileHeader* header, size_t slots = 256, bool animation = true) : buf(slots, 0) {
        if (animation) animInit(&inst, header, buf.data());
        else modelInit(&inst, header, buf.data());
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    ModelRootRwData* root() { return static_cast<ModelRootRwData*>(modelGetNodeRwData(&inst, inst.header->root)); }
};

// Frees whatever a test converted.
// Each case starts as the program does: the game's one reset, the same one its boot runs.
struct ModelTest : testing::Test {
    ModelTest() {
        gameReset();
        // No vertex allocator yet, as before the boot installs the game's (which hands out new vertices
        // on every call, so two draws would differ).
        set_vtxallocator(nullptr);
    }
    void TearDown() override {
        modelConvertFreeAll();
        portClearAllHeads();
    }
};

} // namespace modeltest
