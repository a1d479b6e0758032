// anim_table_fuzz.cpp -- libFuzzer entry: the animation table as the boot reads it from the image (the
// fixture's table with the input's patches), then every animation the two lists name: its first, second
// and last frames loaded and read joint by joint with the characters' skeleton, mirrored and not, and its
// root motion read at each of those frames. A frame is served only from inside the table or the frame
// pool, and the lists name only headers inside the table. The bytes after the table are poisoned, so a
// read past its end stops the run.
// Input: patches, each a big-endian 16-bit table offset (taken modulo the table's size), a length byte
// and that many bytes (cut at the table's end). Seeds: fuzz/corpus/anim_table.
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/anim_format.h"
#include "formats/model_format.h"
#include "game/anim/anim.h"
#include "game/memp/memp.h"
#include "platform/rom/rom.h"
#include "tools/fixture/fixture_anim.h"

namespace {

// The boot asks for the table plus alignment slack, rounded to 16 bytes.
constexpr uint32_t kBankBytes = (ANIM_TABLE_BYTES + 15 + 15) & ~15u;

void check(bool ok) {
    if (!ok) std::abort();
}

struct World {
    fixture::Image image;
    std::vector<uint8_t> table; // the fixture's table as stored
    uint8_t* bank = nullptr;    // the permanent bank the boot takes the table from
};

World& world() {
    static World w = [] {
        World r;
        r.image = fixture::fxNewImage();
        check(fixture::fxPutAnimations(r.image));
        const uint8_t* stored = r.image.bytes.data() + animfmt::kTableOffset;
        r.table.assign(stored, stored + ANIM_TABLE_BYTES);
        r.bank = static_cast<uint8_t*>(std::aligned_alloc(16, kBankBytes));
        check(r.bank != nullptr);
        g_romData = r.image.bytes.data();
        g_romSize = uint32_t(r.image.bytes.size());
        return r;
    }();
    return w;
}

void patchTable(uint8_t* table, const uint8_t* data, size_t size) {
    size_t at = 0;
    while (at + 3 <= size) {
        const uint32_t offset = (uint32_t(data[at]) << 8 | data[at + 1]) % ANIM_TABLE_BYTES;
        const size_t length = data[at + 2];
        at += 3;
        const size_t n = std::min({length, size - at, size_t(ANIM_TABLE_BYTES - offset)});
        std::memcpy(table + offset, data + at, n);
        at += n;
    }
}

bool inside(const uint8_t* p, size_t n, const uint8_t* begin, size_t size) {
    return p >= begin && size_t(p - begin) <= size && n <= size - size_t(p - begin);
}

void readFrame(const AnimHeader* anim, int32_t frame, const ModelSkeleton* skeleton) {
    const uint8_t* data = loadAnimationFrame(anim, frame, nullptr);
    const size_t bytes = animfmt::frameBytes(anim->frameSize);
    if (data)
        check(inside(data, bytes, ptr_animation_table, ANIM_TABLE_BYTES) ||
              inside(data, bytes, animations_frame_buffer, ANIM_FRAME_POOL_BYTES));
    for (int32_t joint = 0; joint < skeleton->jointCount; ++joint) {
        for (int32_t mirrored = 0; mirrored < 2; ++mirrored) {
            Coord3d rotation;
            modelReadJointRotation(joint, mirrored, skeleton, anim, data, &rotation);
            int16_t root[3];
            modelReadJointFrame(joint, mirrored, skeleton, anim, frame, root);
        }
    }
}

void readAnimation(const AnimHeader* anim, const ModelSkeleton* skeleton) {
    check(inside(reinterpret_cast<const uint8_t*>(anim), sizeof *anim, ptr_animation_table, ANIM_TABLE_BYTES));
    const int32_t last = int32_t(anim->frameCount) - 1;
    for (int32_t frame : {0, 1, last}) {
        if (frame < 0 || frame > last) continue;
        readFrame(anim, frame, skeleton);
    }
    animFramePoolReset();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = world();
    uint8_t* stored = w.image.bytes.data() + animfmt::kTableOffset;
    std::memcpy(stored, w.table.data(), ANIM_TABLE_BYTES);
    patchTable(stored, data, size);

    // A bank of exactly what the boot asks for: the table starts at its start, and the slack after it
    // is poisoned.
    ASAN_UNPOISON_MEMORY_REGION(w.bank, kBankBytes);
    g_mempPools[MEMP_BANK_PERMANENT] = MempBank{w.bank, w.bank, w.bank + kBankBytes, nullptr};
    alloc_load_expand_ani_table();
    check(ptr_animation_table == w.bank);
    ASAN_POISON_MEMORY_REGION(w.bank + ANIM_TABLE_BYTES, kBankBytes - ANIM_TABLE_BYTES);

    const ModelSkeleton* skeleton = modelfmt::skeleton(modelfmt::kSkeletonGuard);
    for (const uint64_t* e = animation_table_ptrs1; *e; ++e)
        if (*e != ANIM_PLACEHOLDER) readAnimation(reinterpret_cast<const AnimHeader*>(uintptr_t(*e)), skeleton);
    // The second list keeps table offsets.
    for (const uint64_t* e = animation_table_ptrs2; *e; ++e)
        if (*e != ANIM_PLACEHOLDER)
            readAnimation(reinterpret_cast<const AnimHeader*>(ptr_animation_table + *e), skeleton);

    g_mempPools[MEMP_BANK_PERMANENT] = MempBank{};
    return 0;
}
