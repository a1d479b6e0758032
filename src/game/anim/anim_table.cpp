// anim_table.cpp -- the animation table: its boot-time load and preparation, the frame pool and the
// per-draw frame loads, and the draw step that loads an instance's frames before its matrices. Every
// read stays inside the table, the image or the pool; what would leave them is refused with one line.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "formats/anim_format.h"
#include "game/anim/anim.h"
#include "game/memp/memp.h"
#include "platform/env/switches.h"
#include "platform/os/os.h"
#include "platform/os/os_devices.h"
#include "platform/rom/rom.h"

// Turns stored big-endian animation data into host-order records and hands out single frames from
// it. At boot the table is copied from the image, its headers are checked, converted and rebased,
// and the first list's offsets become addresses while the second list keeps offsets. At draw time
// a frame is either pointed to inside the table or copied into a small pool, whose cursor is
// rewound before the matrices are built. The table pointer and the current pool are shared by all
// of this, so the boot load must come before any draw.
uint8_t* ptr_animation_table = nullptr;
alignas(16) uint8_t animations_frame_buffer[ANIM_FRAME_POOL_BYTES];
// The extra slot in both lists holds the terminating 0 on which the loops over them stop.
uint64_t animation_table_ptrs1[ANIM_PTRS1_ENTRIES + 1];
uint64_t animation_table_ptrs2[ANIM_PTRS2_ENTRIES + 1];

static_assert(ANIM_TABLE_BYTES == animfmt::kTableBytes);
static_assert(ANIM_RESIDENT_BIT == animfmt::kResident);
static_assert(ANIM_PTRS1_ENTRIES == int32_t(animfmt::kList1Entries));
static_assert(ANIM_PTRS2_ENTRIES == int32_t(animfmt::kList2Entries));
static_assert(ANIM_PLACEHOLDER == animfmt::kPlaceholder);
// Headers are converted in place: the host record has the stored field offsets.
static_assert(offsetof(AnimHeader, frameCount) == animfmt::kFrameCount &&
              offsetof(AnimHeader, bitsPerComponent) == animfmt::kBitsPerComponent &&
              offsetof(AnimHeader, flags) == animfmt::kFlags &&
              offsetof(AnimHeader, rootDescriptors) == animfmt::kRootDescriptors &&
              offsetof(AnimHeader, rootBitsPerFrame) == animfmt::kRootBitsPerFrame &&
              offsetof(AnimHeader, frameSize) == animfmt::kFrameSize &&
              offsetof(AnimHeader, rootStream) == animfmt::kRootStream);

namespace {

constexpr int32_t kQueueSlots = 8;
// Upper bound for both lists together, so the boot-time arrays hold even a set with no duplicates.
constexpr size_t kMaxHeaders = animfmt::kList1Entries + animfmt::kList2Entries;

AnimFramePool s_pool;
// Null until a context is set. Image frames are refused until then, while resident frames need no
// pool.
AnimFramePool* s_framePool = nullptr;
MesgQueue s_animQueue;
OSMesg s_animQueueSlots[kQueueSlots];
MesgQueue* s_contextQueue = nullptr;
void* s_contextBuffer = nullptr;

bool debugOn() { return sw::HALVO_DEBUG.present(); }

// ---- One line per animation ------------------------------------------------------------------------

enum Report : uint8_t { kReportImage = 1, kReportResident = 2, kReportPool = 4 };

// One slot per animation. The kinds are single bits, so an image report followed by a pool report
// gives 1 | 4 = 5.
struct Reported {
    const AnimHeader* anim;
    uint8_t kinds;
};
// Enough for every header the lists name; once full, further animations stay quiet.
std::array<Reported, 256> s_reported{};
int32_t s_reportedCount = 0;

// True the first time this animation meets this kind of fault, and the kind is recorded at once.
// An animation that already has a slot can still report a new kind after the array is full.
bool firstReport(const AnimHeader* anim, Report kind) {
    for (int32_t i = 0; i < s_reportedCount; ++i) {
        if (s_reported[i].anim != anim) continue;
        if (s_reported[i].kinds & kind) return false;
        s_reported[i].kinds |= kind;
        return true;
    }
    if (s_reportedCount >= int32_t(s_reported.size())) return false;
    s_reported[s_reportedCount++] = Reported{anim, uint8_t(kind)};
    return true;
}

// ---- Boot ----------------------------------------------------------------------------------------

// Header fields in host order, in place.
void convertHeader(uint8_t* p) {
    // All fields are read into a local copy before the same bytes are overwritten. Converting a
    // header twice would swap it back on a little-endian host.
    const animfmt::Header h = animfmt::readHeader(p);
    const AnimHeader host{h.frameData,       h.frameCount, h.bitsPerComponent, h.flags, h.rootDescriptors,
                          h.rootBitsPerFrame, h.frameSize,  h.rootStream};
    std::memcpy(p, &host, sizeof host);
}

// Why a stored (big-endian) header cannot be used, or null.
const char* headerFault(const uint8_t* table, uint64_t offset) {
    // Must come first, because the next step reads the header at this offset.
    if (offset + animfmt::kHeaderBytes > ANIM_TABLE_BYTES) return "header outside the table";
    const animfmt::Header h = animfmt::readHeader(table + offset);
    // With both offsets capped here, a descriptor array that ends at rootStream cannot run past
    // the table when it is converted.
    if (h.rootDescriptors > ANIM_TABLE_BYTES || h.rootStream > ANIM_TABLE_BYTES) return "root data outside the table";
    if (h.frameData & animfmt::kResident) {
        const uint64_t start = h.frameData & ~animfmt::kResident;
        // The product is taken in 64 bits so that a large frame count cannot wrap and pass the
        // test.
        if (start + uint64_t(h.frameCount) * animfmt::frameBytes(h.frameSize) > ANIM_TABLE_BYTES)
            return "resident frames outside the table";
    }
    return nullptr;
}

// Converts a descriptor array in place when its span is one the game converts.
void convertDescriptors(uint8_t* table, uint32_t offset, uint32_t stream) {
    // Keeps the unsigned subtraction below from wrapping to a huge span.
    if (offset >= stream) return;
    const uint32_t span = stream - offset;
    if (span < animfmt::kDescriptorSpanMin || span > animfmt::kDescriptorSpanMax) return;
    // The division drops a partial descriptor at the end. In each whole one just the two 16-bit
    // fields are swapped, and the other bytes stay as stored.
    for (uint32_t e = 0; e < span / animfmt::kDescriptorBytes; ++e) {
        uint8_t* d = table + offset + e * animfmt::kDescriptorBytes;
        for (uint32_t at : {animfmt::kDescBitOffset, animfmt::kDescBase}) {
            const uint16_t v = bigendian::read16(d + at);
            std::memcpy(d + at, &v, 2);
        }
    }
}

AnimHeader* headerAt(uint64_t offset) { return reinterpret_cast<AnimHeader*>(ptr_animation_table + offset); }

// Turns a stored frame offset into an image offset. The addition is not repeatable, so each header
// may pass through here just once.
void rebase(AnimHeader* h) {
    // Resident frames keep their table offset.
    if (!(h->frameData & animfmt::kResident)) h->frameData += animfmt::kFrameDataBase;
}

bool namesAnimation(uint64_t entry) { return entry != 0 && entry != animfmt::kPlaceholder; }

// Copies a built-in list into its working form: the entries, then the terminating 0.
template <size_t N>
void copyList(uint64_t* out, const uint64_t (&in)[N]) {
    std::copy(in, in + N, out);
    out[N] = 0;
}

// Compares raw offsets, so it gives a meaningful answer only while the list has not been expanded
// to addresses.
bool listed(const uint64_t* list, uint64_t offset) {
    for (; *list; ++list)
        if (*list == offset) return true;
    return false;
}

} // namespace

// Keeps the pointers and copies nothing, so the pool must outlive its use here. A null pool makes
// image loads return null and turns the pool reset into a no-op.
void animSetFrameContext(AnimFramePool* pool, MesgQueue* queue, void* buffer) {
    s_framePool = pool;
    s_contextQueue = queue;
    s_contextBuffer = buffer;
}

// Compares instead of subtracting, since a 64-bit difference cut to int can lose its sign or
// become 0, as with 0x100000000 and 0.
int animOffsetCmp(const void* a, const void* b) {
    uint64_t x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Replaces offsets by header addresses in place and rebases each header on the way. Run it once
// per list: a second pass would treat the addresses as offsets.
void expand_ani_table_entries(uint64_t* list) {
    if (!list || !ptr_animation_table) return;
    for (; *list; ++list) {
        if (!namesAnimation(*list)) continue;
        if (*list + animfmt::kHeaderBytes > ANIM_TABLE_BYTES) {
            *list = animfmt::kPlaceholder;
            continue;
        }
        AnimHeader* h = headerAt(*list);
        rebase(h);
        *list = reinterpret_cast<uintptr_t>(h);
    }
}

// Works in a fixed order: copy the lists, load the table, collect distinct offsets, check and
// convert headers, convert descriptors, rebase, expand. The lists are copied afresh so that a
// repeated call starts from offsets again.
void alloc_load_expand_ani_table() {
    osCreateMesgQueue(&s_animQueue, s_animQueueSlots, kQueueSlots);
    s_pool = AnimFramePool{0, animations_frame_buffer, animations_frame_buffer};
    animSetFrameContext(&s_pool, &s_animQueue, s_animQueueSlots);
    s_reportedCount = 0;

    copyList(animation_table_ptrs1, animfmt::kList1);
    copyList(animation_table_ptrs2, animfmt::kList2);
    ptr_animation_table = nullptr;
    // A trimmed file load can leave the bank off the 16-byte grid; headers are read as aligned records.
    const auto raw = reinterpret_cast<uintptr_t>(mempAllocBytesInBank(ANIM_TABLE_BYTES + 15, MEMP_BANK_PERMANENT));
    // Rounds up to the next multiple of 16: 0x1005 becomes 0x1010. At most 15 bytes are skipped,
    // which the larger allocation covers.
    auto* table = raw ? reinterpret_cast<uint8_t*>((raw + 15) & ~uintptr_t(15)) : nullptr;
    if (!table || !romCopy(table, animfmt::kTableOffset, ANIM_TABLE_BYTES)) {
        // Without a table no list names an animation.
        std::fprintf(stderr, "[ANIM] animation table not loaded (%s)\n", table ? "image too small" : "no memory");
        animation_table_ptrs1[0] = 0;
        animation_table_ptrs2[0] = 0;
        return;
    }
    // Set before the descriptor and rebase steps, which find headers through this pointer.
    ptr_animation_table = table;

    // The distinct headers both lists name, in ascending order.
    std::array<uint64_t, kMaxHeaders> offsets{};
    size_t count = 0;
    for (const uint64_t* list : {animation_table_ptrs1, animation_table_ptrs2})
        for (const uint64_t* e = list; *e; ++e)
            if (namesAnimation(*e)) offsets[count++] = *e;
    // Sorting puts equal offsets side by side, which std::unique needs: 0x40, 0x20, 0x40 becomes
    // 0x20, 0x40. Without this a header named twice would be converted twice.
    std::qsort(offsets.data(), count, sizeof offsets[0], animOffsetCmp);
    count = size_t(std::unique(offsets.begin(), offsets.begin() + count) - offsets.begin());

    // A refused header stays as stored; every list entry naming it becomes the placeholder.
    std::array<bool, kMaxHeaders> usable{};
    for (size_t i = 0; i < count; ++i) {
        // The check reads the stored byte order, so it has to precede the conversion.
        if (const char* fault = headerFault(table, offsets[i])) {
            std::fprintf(stderr, "[ANIM] table entry 0x%llx skipped: %s\n", static_cast<unsigned long long>(offsets[i]),
                         fault);
            for (uint64_t* list : {animation_table_ptrs1, animation_table_ptrs2})
                for (uint64_t* e = list; *e; ++e)
                    if (*e == offsets[i]) *e = animfmt::kPlaceholder;
            continue;
        }
        usable[i] = true;
        convertHeader(table + offsets[i]);
    }

    // Headers can share a descriptor array. Its offset is remembered because a second swap would
    // undo the first.
    std::array<uint32_t, kMaxHeaders> converted{};
    size_t convertedCount = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!usable[i]) continue;
        const AnimHeader* h = headerAt(offsets[i]);
        const uint32_t d = h->rootDescriptors;
        if (std::find(converted.begin(), converted.begin() + convertedCount, d) != converted.begin() + convertedCount)
            continue;
        // Recorded before the span is judged, so the first header naming an array decides its span
        // and later ones are skipped.
        converted[convertedCount++] = d;
        convertDescriptors(table, d, h->rootStream);
    }

    // Headers named only by the second list are rebased here, and the rest during the expansion
    // below, so one named by both lists is not rebased twice. This must run first, while the first
    // list still holds offsets.
    for (size_t i = 0; i < count; ++i)
        if (usable[i] && listed(animation_table_ptrs2, offsets[i]) && !listed(animation_table_ptrs1, offsets[i]))
            rebase(headerAt(offsets[i]));
    expand_ani_table_entries(animation_table_ptrs1);
}

// ---- Frames ----------------------------------------------------------------------------------------

void animReset() {
    ptr_animation_table = nullptr;
    std::fill(std::begin(animation_table_ptrs1), std::end(animation_table_ptrs1), 0);
    std::fill(std::begin(animation_table_ptrs2), std::end(animation_table_ptrs2), 0);
    animFramePoolReset();
}

// Moves the cursor back without clearing bytes, so frames already loaded stay readable until the
// next load overwrites them.
void animFramePoolReset() {
    if (!s_framePool) return;
    s_framePool->count = 0;
    s_framePool->cursor = s_framePool->base;
}

// Returns a pointer into the table for resident frames or into the pool for copied ones, and null
// when refused. A pool pointer holds only until the pool is rewound and filled again.
const uint8_t* loadAnimationFrame(const AnimHeader* anim, int32_t frame, const ModelSkeleton*) {
    if (!anim) return nullptr;
    const int64_t s = animfmt::frameBytes(anim->frameSize);
    // Computed in 64 bits. A negative frame gives a negative offset, which the range tests below
    // can catch.
    const int64_t at = s * frame;
    if (anim->frameData & animfmt::kResident) {
        const int64_t start = int64_t(anim->frameData & ~animfmt::kResident) + at;
        if (!ptr_animation_table || start < 0 || start + s > ANIM_TABLE_BYTES) {
            if (firstReport(anim, kReportResident))
                std::fprintf(stderr, "[ANIM] resident frame outside the table: anim=%p frame=%d frameSize=%lld offset=0x%llx\n",
                             static_cast<const void*>(anim), frame, static_cast<long long>(s),
                             static_cast<long long>(start));
            return nullptr;
        }
        return ptr_animation_table + start;
    }
    if (!s_framePool) return nullptr;

    const int64_t source = int64_t(anim->frameData) + at;
    // An odd source is copied from the even address one byte before it, and the returned pointer
    // then skips that byte.
    const bool odd = source & 1;
    const int64_t copyStart = odd ? source - 1 : source;
    // Rounds up to 16 bytes and counts the extra leading byte. A 48-byte frame copies 48 bytes
    // from an even source, but 64 from an odd one, because 49 are needed.
    const uint32_t copyLen = uint32_t((odd ? s + 16 : s + 15) & 0x3FF0);
    // The whole copy must come from the image (an odd source copies from the byte before it).
    if (source < 0 || source >= int64_t(g_romSize) || copyStart + copyLen > int64_t(g_romSize)) {
        if (firstReport(anim, kReportImage))
            std::fprintf(stderr, "[ANIM] romCopy OOB: addr=0x%x frame=%d frameSize=%d source=0x%x romSize=0x%x\n",
                         anim->frameData, frame, int(s), uint32_t(source), g_romSize);
        return nullptr;
    }

    // Every copy stays inside the pool's 736 bytes from its base, alignment included.
    const uintptr_t base = reinterpret_cast<uintptr_t>(s_framePool->base);
    const uintptr_t end = base + ANIM_FRAME_POOL_BYTES;
    const uintptr_t cursor = reinterpret_cast<uintptr_t>(s_framePool->cursor);
    const uintptr_t aligned = (cursor + 15) & ~uintptr_t(15);
    // The order matters: aligned is compared with end before the subtraction, which would
    // otherwise wrap. With an aligned base and 700 bytes used, the copy would start at 704 and
    // have 32 bytes of room, so a 48-byte copy is refused.
    if (!base || cursor < base || aligned > end || end - aligned < copyLen) {
        if (firstReport(anim, kReportPool))
            std::fprintf(stderr, "[ANIM] frame pool full: anim=%p frame=%d bytes=%u room=%u\n",
                         static_cast<const void*>(anim), frame, copyLen,
                         unsigned(base && cursor >= base && aligned <= end ? end - aligned : 0));
        return nullptr;
    }
    uint8_t* dst = s_framePool->base + (aligned - base);
    if (copyLen && !romCopy(dst, uint32_t(copyStart), copyLen)) return nullptr;
    // Advanced only after a successful copy, so a failed one uses no pool space.
    s_framePool->cursor = dst + copyLen;
    return odd ? dst + 1 : dst;
}

// Loads up to four frames, two for the main animation and two for the merged one, then passes the
// instance on. An instance without an animation skips the loads and still goes to the matrix step.
void subcalcmatrices(ModelRenderContext* context, ModelInstance* instance) {
    if (!context || !context->baseMtx) osSyncPrintf("subcalcmatrices: no basemtx!\n");
    if (!context || !context->mtxList) osSyncPrintf("subcalcmatrices: no mtxlist!\n");
    if (!instance) {
        if (debugOn()) osSyncPrintf("subcalcmatrices: no objanim!\n");
        return;
    }
    if (AnimHeader* anim = instance->anim) {
        if (instance->attachedTo && !instance->attachedNode && debugOn())
            osSyncPrintf("subcalcmatrices: no attach for objinst!\n");
        const int32_t n = anim->frameCount;
        // The range checks only print. The loader tests against the table, image and pool bounds,
        // not against the frame count.
        if (instance->frameA < 0 || instance->frameA >= n) osSyncPrintf("subcalcmatrices: framea out of range!\n");
        if (instance->frameB < 0 || instance->frameB >= n) osSyncPrintf("subcalcmatrices: frameb out of range!\n");
        const AnimHeader* merge = instance->mergeAnim;
        if (instance->mergeWeight != 0.0f && !merge) osSyncPrintf("subcalcmatrices: no anim2!\n");
        if (merge) {
            const int32_t m = merge->frameCount;
            if (instance->mergeFrameA < 0 || instance->mergeFrameA >= m)
                osSyncPrintf("subcalcmatrices: frame2a out of range!\n");
            if (instance->mergeFrameB < 0 || instance->mergeFrameB >= m)
                osSyncPrintf("subcalcmatrices: frame2b out of range!\n");
        }
        const ModelSkeleton* skeleton = instance->header ? instance->header->skeleton : nullptr;
        instance->frameAData = loadAnimationFrame(anim, instance->frameA, skeleton);
        // This is the first load of the draw and a refused load leaves the cursor alone, so
        // returning early leaves nothing to rewind.
        if (!instance->frameAData) return;
        // The second frame matters only between two frames. At a fraction of 0 the field keeps its
        // earlier value and no pool space is spent.
        if (instance->frac != 0.0f) instance->frameBData = loadAnimationFrame(anim, instance->frameB, skeleton);
        if (merge) {
            instance->mergeFrameAData = loadAnimationFrame(merge, instance->mergeFrameA, skeleton);
            if (instance->mergeFrac != 0.0f)
                instance->mergeFrameBData = loadAnimationFrame(merge, instance->mergeFrameB, skeleton);
        }
    }
    // Rewinding here readies the pool for the next instance. The frames just loaded remain intact
    // for the matrix step as long as nothing is loaded before it has read them.
    animFramePoolReset();
    instcalcmatrices(context, instance);
}
