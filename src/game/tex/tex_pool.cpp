// tex_pool.cpp -- texture pools, the growable main arena of heap chunks, and the per-stage texture
// set-up (main pool, palettes, global image sets, global display lists and their preloads).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "formats/gfx_qzo_words.h"
#include "game/memp/memp.h"
#include "game/tex/tex_local.h"
#include "platform/env/switches.h"
#include "renderer/gfx_public.h"

// The main pool's record stays at this address while the memory behind it changes.
// set_mt_tex_alloc gives it a heap chunk for the stage, or a fixed block from the memory bank if
// the heap has none. When a chunk runs full, texArenaGrow saves a copy of the record on the
// retired list and points the record at a new chunk, so lookups on the main pool must walk the
// record and then that list. texReset fills the pool with the global textures, and so has to come
// after the pool's set-up.
TexPool g_MainTexPool;
TexPool* ptr_texture_alloc_start = &g_MainTexPool;
// Running total of bytes decoded into the main pool since set_mt_tex_alloc last cleared it; it is
// not lowered in between.
uint32_t g_TexPoolHighWater = 0;
int g_TexPoolOverflowCount = 0;
// Size of the fallback block taken from the memory bank. A size given with -mt replaces it and
// stays for later stages.
uint32_t bytes = 450000;

namespace {

constexpr uint32_t kDefaultChunkBytes = 0x400000;
constexpr long kMinChunkKb = 64;
constexpr int kOverflowLogLines = 20;
constexpr int kStageBank = 4;
constexpr int kMaxGlobalListCommands = 256;

// A full chunk that is still in use: tokens and entries point into it, so its memory stays until
// texArenaInit starts the next stage. The copied cursors let its entries still be searched.
struct RetiredChunk {
    TexPool pool; // the main pool record as it was when the chunk was retired
    RetiredChunk* next;
};

// 0 means not worked out yet; chunkBytes fills it in on first use.
uint32_t s_texArenaChunkBytes = 0;
// 1 while the main pool's memory came from malloc. It permits growing, and tells texArenaInit that
// the memory may be freed; a block from the memory bank leaves it 0.
int s_texArenaGrowable = 0;
int s_texArenaChunkCount = 0;
RetiredChunk* s_texArenaRetired = nullptr;
bool s_exitHookRegistered = false;

// Works out the chunk size once and keeps it. The setting is in KB: 8192 gives 8388608 bytes,
// while 63 is below the minimum and leaves the default of 0x400000. Text that does not start with
// a number reads as 0 and is refused the same way.
uint32_t chunkBytes() {
    if (s_texArenaChunkBytes) return s_texArenaChunkBytes;
    s_texArenaChunkBytes = kDefaultChunkBytes;
    const char* v = sw::HALVO_TEX_ARENA_CHUNK_KB.text();
    if (v && *v) {
        char* end = nullptr;
        const long long kb = std::strtoll(v, &end, 10);
        // A byte count that does not fit 32 bits is refused like any other bad value.
        if (kb >= kMinChunkKb && kb <= 0xFFFFFFFFll / 1024) s_texArenaChunkBytes = uint32_t(kb * 1024);
    }
    return s_texArenaChunkBytes;
}

// Has to run before the memory is freed: a later allocation may get the same addresses, and a
// token from the old stage must not lead to them.
void purgeTokensIn(const uint8_t* lo, const uint8_t* hi) {
    gfx_ptr_forget_range(reinterpret_cast<uintptr_t>(lo), reinterpret_cast<uintptr_t>(hi));
}

// Walks the entries from the newest, at the entry cursor, up to the pool's end. The number asked
// for is cut to 12 bits before comparing.
TexPoolEntry* findIn(const TexPool& p, int texturenum) {
    // A cleared pool has null cursors and so no entries.
    if (!p.entryCursor) return nullptr;
    for (uint8_t* at = p.entryCursor; at + sizeof(TexPoolEntry) <= p.end; at += sizeof(TexPoolEntry)) {
        TexPoolEntry* e = reinterpret_cast<TexPoolEntry*>(at);
        if (texEntryNumber(*e) == (texturenum & 0xFFF)) return e;
    }
    return nullptr;
}

} // namespace

// Lays an empty pool over memory that the caller keeps owning. Data is to grow up from the start
// and entries down from the top.
void texInitPool(TexPool* pool, void* buffer, size_t length) {
    uint8_t* b = static_cast<uint8_t*>(buffer);
    pool->start = pool->dataCursor = b;
    pool->end = b + length;
    // Entries hold pointers: keep them aligned whatever length the owner's buffer has.
    pool->entryCursor = b + (length & ~size_t(7));
}

// The gap between the two cursors; 0 when they meet. The result is unsigned, so the data cursor
// must not pass the entry cursor.
uint32_t texFreeBytesInBuffer(const TexPool* pool) { return uint32_t(pool->entryCursor - pool->dataCursor); }

// A null pool and &g_MainTexPool mean the same: the current chunk is searched, then the retired
// ones from the latest back. Another pool is searched alone.
TexPoolEntry* texFindInPool(int texturenum, TexPool* pool) {
    const bool mainPool = !pool || pool == &g_MainTexPool;
    if (!pool) pool = &g_MainTexPool;
    if (TexPoolEntry* e = findIn(*pool, texturenum)) return e;
    if (!mainPool) return nullptr;
    for (RetiredChunk* r = s_texArenaRetired; r; r = r->next)
        if (TexPoolEntry* e = findIn(r->pool, texturenum)) return e;
    return nullptr;
}

// Finds the chunk, current or retired, whose memory holds the address. The end is exclusive, and
// start and end are written on a hit alone.
bool texPoolChunkOf(uintptr_t addr, uintptr_t* start, uintptr_t* end) {
    auto in = [&](const TexPool& p) {
        const uintptr_t s = reinterpret_cast<uintptr_t>(p.start), e = reinterpret_cast<uintptr_t>(p.end);
        if (!p.start || addr < s || addr >= e) return false;
        *start = s;
        *end = e;
        return true;
    };
    if (in(g_MainTexPool)) return true;
    for (RetiredChunk* r = s_texArenaRetired; r; r = r->next)
        if (in(r->pool)) return true;
    return false;
}

// Recovers a full address from its low 32 bits by comparing against the data address of every
// entry in the main pool's chunks. Data at 0x123456780 is found by 0x23456780; if another entry
// had its data at 0x223456780, both would match and the answer would be 0, as it is for no match.
uintptr_t texPoolResolveDataByLow32(uint32_t low32) {
    uintptr_t hit = 0;
    // The result says whether to go on, not whether something was found; false stops the whole
    // search.
    auto scan = [&](const TexPool& p) {
        if (!p.entryCursor) return true;
        for (uint8_t* at = p.entryCursor; at + sizeof(TexPoolEntry) <= p.end; at += sizeof(TexPoolEntry)) {
            const uintptr_t d = reinterpret_cast<uintptr_t>(reinterpret_cast<TexPoolEntry*>(at)->data);
            if (!d || uint32_t(d) != low32) continue;
            // Entries sharing one address do not conflict; the test is for differing addresses.
            if (hit && hit != d) return false; // two different addresses: ambiguous
            hit = d;
        }
        return true;
    };
    if (!scan(g_MainTexPool)) return 0;
    for (RetiredChunk* r = s_texArenaRetired; r; r = r->next)
        if (!scan(r->pool)) return 0;
    return hit;
}

int texPoolStatsEnabled() { return sw::HALVO_TEX_POOL_STATS.boolean(0); }

int texArenaChunkCount() { return s_texArenaChunkCount; }
uint32_t texArenaChunkBytes() { return chunkBytes(); }
// Chunks already allocated keep their size; the next one allocated uses the newly read value.
void texArenaForgetChunkBytes() { s_texArenaChunkBytes = 0; }

// Covers the last stage alone, since set_mt_tex_alloc reports and clears the totals of the earlier
// ones.
void texArenaReportAtExit() {
    if (texPoolStatsEnabled() && g_TexPoolHighWater != 0) {
        std::fprintf(stderr, "[TEXPOOL] final level: footprint=%u bytes across %u chunk(s), hard-overflow events=%d\n",
                     g_TexPoolHighWater, unsigned(s_texArenaChunkCount), g_TexPoolOverflowCount);
        std::fflush(stderr);
    }
}

// Frees the previous stage's chunks and starts over with one fresh chunk. Pointers into the old
// chunks are dead afterwards. Returns 0 with an empty pool when malloc fails, which sends
// set_mt_tex_alloc to the memory bank.
int texArenaInit() {
    // The arena is set up again for later stages, and without this flag the exit report would be
    // registered, and printed, once for each of them.
    if (!s_exitHookRegistered) {
        s_exitHookRegistered = true;
        std::atexit(texArenaReportAtExit);
    }
    while (RetiredChunk* r = s_texArenaRetired) {
        purgeTokensIn(r->pool.start, r->pool.end);
        std::free(r->pool.start);
        // The list head moves on before the node is freed, because the link is read from that
        // node.
        s_texArenaRetired = r->next;
        std::free(r);
    }
    // A block from the memory bank leaves the growable flag 0 and is skipped here: it did not come
    // from malloc and must not go to free.
    if (s_texArenaGrowable && g_MainTexPool.start) {
        purgeTokensIn(g_MainTexPool.start, g_MainTexPool.end);
        std::free(g_MainTexPool.start);
    }
    // Cleared before the allocation, so that a failure leaves null cursors instead of pointers
    // into freed memory.
    g_MainTexPool = {};
    s_texArenaChunkCount = 0;
    const uint32_t size = chunkBytes();
    void* chunk = std::malloc(size);
    if (!chunk) {
        s_texArenaGrowable = 0;
        return 0;
    }
    texInitPool(&g_MainTexPool, chunk, size);
    s_texArenaGrowable = 1;
    s_texArenaChunkCount = 1;
    return 1;
}

// Retires the current chunk and gives the main pool a new one. Both allocations are made before
// anything changes, so a failure leaves the pool as it was. Pixels already decoded do not move.
bool texArenaGrow() {
    if (!s_texArenaGrowable) return false;
    RetiredChunk* r = static_cast<RetiredChunk*>(std::malloc(sizeof(RetiredChunk)));
    if (!r) return false;
    const uint32_t size = chunkBytes();
    void* chunk = std::malloc(size);
    if (!chunk) {
        std::free(r);
        return false;
    }
    // The copy has to be taken before texInitPool overwrites the cursors, or the old chunk's
    // entries could no longer be found or its memory freed.
    r->pool = g_MainTexPool;
    r->next = s_texArenaRetired;
    s_texArenaRetired = r;
    texInitPool(&g_MainTexPool, chunk, size);
    ++s_texArenaChunkCount;
    return true;
}

void texHardOverflow(int texturenum, bool zlib, const TexPool* pool) {
    // Counting goes on after the 20 printed lines, so the stage report still shows the full
    // number.
    if (++g_TexPoolOverflowCount <= kOverflowLogLines) {
        std::fprintf(stderr,
                     "[TEXPOOL] hard overflow: texturenum=%d iszlib=%d free=%d (grow failed or non-growable local "
                     "pool) -> blank texture\n",
                     texturenum, zlib ? 1 : 0, int(texFreeBytesInBuffer(pool)));
        std::fflush(stderr);
    }
}

void texNoteFootprint(uint32_t added) {
    const uint32_t before = g_TexPoolHighWater;
    g_TexPoolHighWater += added;
    // Shifting by 18 counts steps of 256 KB, so a line appears when the total enters a new step:
    // going from 260000 to 270000 passes 262144 and prints, going on to 280000 does not.
    if (texPoolStatsEnabled() && (before >> 18) != (g_TexPoolHighWater >> 18)) {
        std::fprintf(stderr, "[TEXPOOL] footprint=%u KB, chunks=%u (old Ostra budget was ~%u KB)\n",
                     g_TexPoolHighWater / 1024, unsigned(s_texArenaChunkCount), bytes / 1024);
    }
}

void texRemovedFunc(TexPool*) {}

// Prepares the main pool for a new stage. The old totals are printed before they are cleared, and
// the arena is tried first, with a fixed block from the memory bank as the fallback.
void set_mt_tex_alloc() {
    g_TexCacheCount = 0;
    if (texPoolStatsEnabled() && g_TexPoolHighWater != 0) {
        std::fprintf(stderr, "[TEXPOOL] level done: footprint=%u bytes across %u chunk(s), hard-overflow events=%d\n",
                     g_TexPoolHighWater, unsigned(s_texArenaChunkCount), g_TexPoolOverflowCount);
        std::fflush(stderr);
    }
    g_TexPoolOverflowCount = 0;
    g_TexPoolHighWater = 0;
    if (texArenaInit()) return;
    if (const char* mt = tokenFind(1, "-mt")) {
        // Base 0 takes decimal as well as 0x and leading-zero octal forms. A value of 300 gives
        // 307200 bytes.
        const unsigned long long kb = std::strtoull(mt, nullptr, 0);
        if (kb <= 0xFFFFFFFFull / 1024) bytes = uint32_t(kb * 1024); // a size past 32 bits keeps the last one
    }
    void* block = mempAllocBytesInBank(bytes, kStageBank);
    // The growable flag is still 0 after the failed arena set-up, so this block is neither grown
    // nor freed; once it is full, loads end in a hard overflow.
    if (block) texInitPool(&g_MainTexPool, block, bytes);
    else g_MainTexPool = {};
}

// ---- global image sets -----------------------------------------------------------------------------

ImageEntry* genericimage;
// Like the other image set pointers here, null until texReset aims it at the first entry of its
// set's live copy.
ImageEntry* impactimages;
ImageEntry* explosion_smokeimages;
ImageEntry* scattered_explosions;
ImageEntry* flareimage1;
ImageEntry* flareimage2;
ImageEntry* flareimage3;
ImageEntry* flareimage4;
ImageEntry* flareimage5;
ImageEntry* ammo9mmimage;
ImageEntry* rifleammoimage;
ImageEntry* shotgunammoimage;
ImageEntry* knifeammoimage;
ImageEntry* glaunchammoimage;
ImageEntry* rocketammoimage;
ImageEntry* genericmineammoimage;
ImageEntry* grenadeammoimage;
ImageEntry* magnumammoimage;
ImageEntry* velmgunammoimage;
ImageEntry* remotemineammoimage;
ImageEntry* timedmineammoimage;
ImageEntry* proxmineammoimage;
ImageEntry* tankammoimage;
ImageEntry* crosshairimage;
ImageEntry* betacrosshairimage;
ImageEntry* glassoverlayimage;
ImageEntry* monitorimages;
ImageEntry* skywaterimages;
ImageEntry* mainfolderimages;
ImageEntry* mpradarimages;
ImageEntry* mpcharselimages;
ImageEntry* mpstageselimages;
ImageEntry* pGlobalimagetable;
uint32_t globalbank_rdram_offset;

namespace {

constexpr int kSetCap = 72; // the largest set (64 entries) plus zero entries after it

// Holds two copies because loading an entry replaces its texture number with a token. texReset
// copies built over live, so a new stage starts from numbers again.
struct ImageSet {
    ImageEntry** pointer;
    ImageEntry built[kSetCap]; // as built into the program
    ImageEntry live[kSetCap];  // what the stage loads into (texture words become tokens)
    int count;
};

// Must equal the number of set() calls in buildImageSets: texReset writes through the pointer of
// every slot, so an unfilled slot would be a write through null, and an extra call would run past
// s_sets.
constexpr int kImageSetCount = 32;
ImageSet s_sets[kImageSetCount];
bool s_setsBuilt = false;

// Appends entries to one set through chained calls. It holds a reference, so copies of the builder
// fill the same set. The entries added must stay within kSetCap.
struct SetBuilder {
    ImageSet& set;
    SetBuilder& add(int n, int w, int h, int levels, int fmt, int depth, int s, int t) {
        set.built[set.count++] = {uint32_t(n), uint8_t(w), uint8_t(h), uint8_t(levels), uint8_t(fmt), uint8_t(depth),
                                  uint8_t(s), uint8_t(t), 0};
        return *this;
    }
    // Both ends are included: 2176 to 2181 adds six entries.
    SetBuilder& range(int first, int last, int w, int h, int levels, int fmt, int depth, int s, int t) {
        for (int n = first; n <= last; ++n) add(n, w, h, levels, fmt, depth, s, t);
        return *this;
    }
    // Repeats one image over k positions, so that the entries after it keep their index.
    SetBuilder& times(int k, int n, int w, int h, int levels, int fmt, int depth, int s, int t) {
        for (int i = 0; i < k; ++i) add(n, w, h, levels, fmt, depth, s, t);
        return *this;
    }
};

// Fills the built copies, giving slots to sets in call order. It may run just once: the counts are
// not cleared, so a second run would append everything again. s_setsBuilt guards this.
void buildImageSets() {
    int next = 0;
    auto set = [&](ImageEntry** p) {
        ImageSet& s = s_sets[next++];
        s.pointer = p;
        return SetBuilder{s};
    };
    set(&genericimage).add(2136, 54, 54, 3, 3, 1, 2, 2);
    set(&impactimages)
        .add(2168, 48, 48, 6, 3, 1, 2, 2).add(2169, 64, 32, 7, 3, 1, 2, 2).add(2170, 64, 64, 0, 3, 1, 2, 2)
        .add(206, 64, 32, 7, 3, 1, 2, 2).times(3, 2168, 48, 48, 6, 3, 1, 2, 2).add(2171, 32, 32, 0, 3, 1, 2, 2)
        .add(2172, 32, 32, 0, 0, 2, 2, 2).add(1475, 32, 32, 6, 0, 2, 2, 2).add(2173, 32, 32, 6, 0, 2, 2, 2)
        .add(1476, 32, 32, 6, 0, 2, 2, 2).add(2174, 32, 32, 6, 0, 2, 2, 2).add(2175, 32, 32, 6, 0, 2, 2, 2)
        .add(1478, 32, 32, 6, 0, 2, 2, 2).add(1479, 32, 32, 6, 0, 2, 2, 2).add(2170, 64, 64, 0, 3, 1, 2, 2)
        .times(3, 2168, 48, 48, 6, 3, 1, 2, 2);
    set(&explosion_smokeimages).range(2176, 2181, 64, 64, 0, 3, 1, 0, 0);
    set(&scattered_explosions).range(2182, 2186, 64, 64, 0, 3, 1, 0, 0);
    set(&flareimage1).add(2229, 64, 64, 0, 3, 1, 0, 0);
    set(&flareimage2).add(2230, 64, 64, 0, 3, 1, 0, 0);
    set(&flareimage3).add(2128, 16, 32, 6, 0, 3, 0, 0);
    set(&flareimage4).add(2135, 16, 32, 6, 0, 3, 0, 0);
    set(&flareimage5).add(2134, 32, 32, 0, 0, 3, 0, 0);
    set(&ammo9mmimage).add(2231, 5, 12, 0, 0, 3, 2, 2);
    set(&rifleammoimage).add(2232, 5, 28, 0, 0, 3, 2, 2);
    set(&shotgunammoimage).add(2167, 6, 20, 0, 0, 3, 2, 2);
    set(&knifeammoimage).add(2166, 6, 24, 0, 0, 3, 2, 2);
    set(&glaunchammoimage).add(2165, 8, 21, 0, 0, 3, 0, 2);
    set(&rocketammoimage).add(2161, 7, 22, 0, 0, 3, 2, 2);
    set(&genericmineammoimage).add(2162, 14, 14, 0, 0, 3, 2, 2);
    set(&grenadeammoimage).add(2163, 14, 18, 0, 0, 3, 2, 2);
    set(&magnumammoimage).add(2164, 5, 15, 0, 0, 3, 2, 2);
    set(&velmgunammoimage).add(2233, 5, 12, 0, 0, 3, 2, 2);
    set(&remotemineammoimage).add(2234, 14, 14, 0, 0, 3, 2, 2);
    set(&timedmineammoimage).add(2238, 14, 14, 0, 0, 3, 2, 2);
    set(&proxmineammoimage).add(2235, 14, 14, 0, 0, 3, 2, 2);
    set(&tankammoimage).add(2464, 7, 22, 0, 3, 1, 2, 2);
    set(&crosshairimage).add(2236, 32, 32, 0, 0, 3, 0, 0);
    set(&betacrosshairimage).add(2237, 32, 32, 0, 0, 3, 0, 0);
    set(&glassoverlayimage).add(658, 32, 1, 6, 3, 1, 0, 0).add(654, 54, 54, 3, 3, 1, 2, 2);
    {
        // The order of these numbers sets each image's index. With the single entries and ranges
        // between them the set has 50 entries: g fills 7 to 15, g2 fills 17 to 26 and g3 fills 28
        // to 39.
        const int g[] = {2194, 2195, 2196, 2197, 1185, 2198, 2199, 1186, 1187};
        const int g2[] = {582, 583, 584, 2201, 2202, 2203, 2204, 581, 2205, 2206};
        const int g3[] = {2223, 2224, 2225, 2226, 2219, 2220, 2221, 2222, 2218, 2207, 2208, 2209};
        SetBuilder b = set(&monitorimages);
        b.add(2187, 32, 32, 0, 4, 1, 0, 0).range(2188, 2193, 128, 16, 0, 4, 1, 0, 0);
        for (int n : g) b.add(n, 32, 32, 6, 0, 2, 0, 0);
        b.add(2200, 16, 16, 5, 4, 1, 0, 0);
        for (int n : g2) b.add(n, 32, 32, 6, 0, 2, 0, 0);
        b.add(2227, 64, 64, 0, 4, 1, 0, 0);
        for (int n : g3) b.add(n, 32, 32, 0, 4, 1, 0, 0);
        b.range(2210, 2213, 32, 32, 6, 4, 1, 0, 0).add(2214, 128, 48, 0, 4, 1, 0, 2)
            .range(2215, 2217, 16, 16, 5, 4, 1, 0, 0).add(2263, 54, 54, 0, 3, 1, 2, 2).add(837, 32, 32, 6, 0, 2, 0, 0);
    }
    set(&skywaterimages).add(2228, 64, 64, 0, 3, 1, 0, 0).add(1508, 64, 64, 0, 4, 1, 0, 0).add(1509, 32, 32, 6, 0, 2, 0, 0);
    set(&mainfolderimages)
        .add(0, 32, 28, 0, 0, 3, 0, 2).add(2, 32, 28, 0, 0, 3, 0, 2).add(3, 122, 18, 0, 3, 1, 2, 2)
        .add(1, 15, 15, 0, 3, 1, 2, 2).add(4, 20, 20, 0, 3, 1, 2, 2).add(2631, 16, 16, 0, 4, 1, 0, 0);
    set(&mpradarimages).add(200, 32, 32, 6, 0, 2, 0, 0);
    set(&mpcharselimages)
        .range(2602, 2605, 65, 65, 7, 4, 0, 2, 2).range(2610, 2617, 65, 65, 7, 4, 0, 2, 2)
        .range(2606, 2609, 65, 65, 7, 4, 0, 2, 2).range(2632, 2671, 65, 65, 7, 4, 0, 2, 2)
        .range(2682, 2685, 65, 67, 7, 4, 0, 2, 2).add(2694, 65, 65, 7, 4, 0, 2, 2).add(2693, 65, 65, 7, 4, 0, 2, 2)
        .add(2691, 65, 65, 7, 4, 0, 2, 2).add(2692, 65, 65, 7, 4, 0, 2, 2);
    {
        // Seventeen images of equal size and format whose numbers do not run on, so they are
        // listed in index order.
        const int s[] = {2592, 2582, 2578, 2585, 2580, 2590, 2587, 2596, 2583,
                         2581, 2584, 2586, 2686, 2687, 2688, 2689, 2695};
        SetBuilder b = set(&mpstageselimages);
        for (int n : s) b.add(n, 68, 44, 0, 4, 1, 2, 2);
    }
    s_setsBuilt = true;
}

// ---- global display lists ------------------------------------------------------------------------

constexpr int kTwoTextureCommands = 21;

// List 0 draws smoke, lists 1-15 the fifteen fire steps (two textures each), list 16 debris.
constexpr int kSmokeList = 0;
// The last list, and also the bound of the fire steps: the loop that builds them runs from 1 to
// 15.
constexpr int kDebrisList = 16;

constexpr Gfx w(uint32_t w0, uint32_t w1) { return gfxMakeWords(w0, w1); }
// Marks a texture number so that texLoadFromDisplayList recognises it: 2106 becomes 0xABCD083A.
constexpr uint32_t image(int16_t tex) { return 0xABCD0000u + uint32_t(tex); }
// Intensity-alpha texels as loaded (16-bit) and as the tile reads them (8-bit).
constexpr uint32_t kIa16 = qzo::texel(qzo::kFmtIa, qzo::kSize16), kIa8 = qzo::texel(qzo::kFmtIa, qzo::kSize8);

// A fire step: a 56 x 56 intensity-alpha texture A on tile 0 and its 16-bit colour partner A + 1
// on tile 1, blended in two cycles.
int buildFireList(Gfx* out, int16_t a) {
    const Gfx list[kTwoTextureCommands] = {
        w(qzo::kPipeSync, 0),
        w(qzo::kCycleType, 0x00100000),
        w(qzo::kRenderMode, 0x0C184B50),
        w(qzo::kTextureLod, 0),
        w(qzo::kCombineTexelTexel1Shade.w0, qzo::kCombineTexelTexel1Shade.w1),
        w(qzo::kTextureOn, 0xFFFFFFFF),
        w(qzo::kSetTextureImage | kIa16, image(a)),
        w(qzo::kSetTile | kIa16, 0x07000000),
        w(qzo::kLoadSync, 0),
        w(qzo::kLoadBlock, 0x0761F125),
        w(qzo::kSetTile | kIa8 | qzo::tileLayout(7), 0x00018060),
        w(qzo::kSetTileSize, 0x000DC0DC),
        w(qzo::kSetTextureImage | qzo::kTexelRgba16, image(int16_t(a + 1))),
        w(qzo::kSetTile | qzo::kTexelRgba16 | qzo::tileLayout(0, 0x188), 0x07000000),
        w(qzo::kLoadSync, 0),
        w(qzo::kLoadBlock, 0x070DF200),
        w(qzo::kSetTile | qzo::kTexelRgba16 | qzo::tileLayout(4, 0x188), 0x01090A42),
        w(qzo::kSetTileSize, 0x010DC0DC),
        w(qzo::kTextureLut, 0),
        w(qzo::kPipeSync, 0),
        w(qzo::kEnd, 0),
    };
    // The commands fill a row of s_globalLists exactly, so adding one means raising
    // kTwoTextureCommands.
    for (int i = 0; i < kTwoTextureCommands; ++i) out[i] = list[i];
    return kTwoTextureCommands;
}

// One intensity-alpha texture in one cycle, translucent: the smoke puffs (56 x 56, render mode
// 0x00504B50) and the debris atlas (32 x 32, 0x00552078).
int buildOneTextureList(Gfx* out, int16_t tex, bool smoke) {
    const Gfx list[] = {
        w(qzo::kPipeSync, 0),
        w(qzo::kCycleType, 0),
        w(qzo::kRenderMode, smoke ? 0x00504B50u : 0x00552078u),
        w(qzo::kTextureLod, 0),
        w(qzo::kCombineModulate.w0, qzo::kCombineModulate.w1),
        w(qzo::kTextureOn, 0xFFFFFFFF),
        w(qzo::kTextureLut, 0),
        w(qzo::kSetTextureImage | kIa16, image(tex)),
        w(qzo::kSetTile | kIa16, 0x07000000),
        w(qzo::kLoadSync, 0),
        smoke ? w(qzo::kLoadBlock, 0x0761F125) : w(qzo::kLoadBlock, 0x071FF200),
        smoke ? w(qzo::kSetTile | kIa8 | qzo::tileLayout(7), 0x00018060)
              : w(qzo::kSetTile | kIa8 | qzo::tileLayout(4), 0x00094250),
        smoke ? w(qzo::kSetTileSize, 0x000DC0DC) : w(qzo::kSetTileSize, 0x0007C07C),
        w(qzo::kPipeSync, 0),
        w(qzo::kEnd, 0),
    };
    // Fifteen commands, fewer than the 21 a row holds. The rest of the row stays zero, and readers
    // have to stop at the end command.
    const int n = int(sizeof list / sizeof list[0]);
    for (int i = 0; i < n; ++i) out[i] = list[i];
    return n;
}

// Static storage, so the addresses registered with the renderer stay valid from stage to stage.
Gfx s_globalLists[kGlobalDlCount][kTwoTextureCommands];

// Runs during static initialisation and reads g_GlobalDlTextures, which is defined further down.
// That works because the table has constant initialisers and is therefore filled in before any
// dynamic initialisation.
const bool s_listsBuilt = [] {
    buildOneTextureList(s_globalLists[kSmokeList], g_GlobalDlTextures[kSmokeList][0], true);
    for (int i = kSmokeList + 1; i < kDebrisList; ++i) buildFireList(s_globalLists[i], g_GlobalDlTextures[i][0]);
    buildOneTextureList(s_globalLists[kDebrisList], g_GlobalDlTextures[kDebrisList][0], false);
    return true;
}();

} // namespace

// Row i belongs to list i, with -1 where a list has one texture. The list builder takes the first
// column and derives the partner as A + 1, so the two numbers of a fire step must be consecutive,
// as in 2084 and 2085.
const int16_t g_GlobalDlTextures[kGlobalDlCount][2] = {
    {2106, -1}, {2084, 2085}, {2088, 2089}, {2098, 2099}, {2100, 2101}, {2102, 2103},
    {2104, 2105}, {2106, 2107}, {2108, 2109}, {2110, 2111}, {2112, 2113}, {2086, 2087},
    {2090, 2091}, {2092, 2093}, {2094, 2095}, {2096, 2097}, {1015, -1},
};

// Gives null outside 0 to 16.
const Gfx* texGlobalDisplayList(int i) { return i >= 0 && i < kGlobalDlCount ? s_globalLists[i] : nullptr; }

// Puts the global images and display lists back to their starting state and loads their textures
// into the main pool. The pool must be set up and the texture table converted to offsets
// beforehand, because the loads here depend on both.
void texReset() {
    texResetPaletteCache();
    pGlobalimagetable = nullptr;
    globalbank_rdram_offset = 0;
    if (!s_setsBuilt) buildImageSets();
    for (ImageSet& s : s_sets) {
        // Without this copy the entries loaded in the last stage would still hold its tokens,
        // which were forgotten when its chunks were freed.
        std::memcpy(s.live, s.built, sizeof s.live);
        *s.pointer = s.live;
    }

    for (int i = 0; i < kGlobalDlCount; ++i) {
        const Gfx* list = s_globalLists[i];
        int count = 0;
        while (count < kMaxGlobalListCommands) {
            // The end command is counted as well, so a fire list gives 21 and a smoke or debris
            // list 15; the size registered below covers the whole list.
            if (gfxOpcode(list[count++]) == G_ENDDL) break;
        }
        gfx_register_extra_pc_dl(list, size_t(count) * sizeof(Gfx));
        // The extra-list table keeps only 16; the walkers know all 17 through the static registry.
        gfx_register_static_pc_dl(list, size_t(count) * sizeof(Gfx));
        // The null pool stands for the main pool. Textures named by more than one list are decoded
        // once, as texLoad finds them on the second request.
        texLoadFromDisplayList(list, nullptr);
    }

    // The number is passed by value, so the live entry keeps it; a later load of that entry finds
    // the decoded texture and just fetches its token.
    texLoadFromTextureNum(genericimage[0].texturenum, nullptr);
    // Six and, below, five are the sizes of the two sets, 2176 to 2181 and 2182 to 2186. Entries
    // past them are zero and would load texture 0.
    for (int i = 0; i < 6; ++i) texLoadFromTextureNum(explosion_smokeimages[i].texturenum, nullptr);
    for (int i = 0; i < 5; ++i) texLoadFromTextureNum(scattered_explosions[i].texturenum, nullptr);
    for (ImageEntry* f : {flareimage1, flareimage2, flareimage3, flareimage4, flareimage5})
        texLoadFromTextureNum(f->texturenum, nullptr);
}
