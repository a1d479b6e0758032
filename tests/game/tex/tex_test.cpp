// Textures: the table, loading into pools, the growable arena, both record decoders and the dump.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "formats/tex_format.h"
#include "game/tex/tex.h"
#include "game/tex/tex_local.h"
#include "platform/fs/run_outputs.h"
#include "platform/rom/rom.h"
#include "renderer/gfx_address_map.h"
#include "renderer/gfx_command.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture_tex.h"
#include "support/lent_image.h"
#include "support/switches.h"

using namespace texfmt;

namespace {

// Gives each test a lent fixture image, a fresh main pool and the default arena chunk size. The
// pool, the log counter and the chunk size are globals, so whatever a test changes in them has to
// be put back here or in the test itself.
class TexStage : public ::testing::Test {
protected:
    testsupport::LentImage lent;
    void TearDown() override {
        lent.giveBack();
        defaultChunks();
    }
    // Order matters: the image must be lent before anything loads from it, and the chunk size must
    // be back at its default before set_mt_tex_alloc starts the pool. The log counter is cleared
    // because the limit on invalid-number lines runs across tests.
    void SetUp() override {
        ASSERT_TRUE(lent.lend()) << testsupport::textureImage().error;
        invalid_tex_log_count = 0;
        defaultChunks();
        set_mt_tex_alloc();
    }
    // The chunk size is worked out once per run: a test that sets its own leaves the default behind it.
    static void defaultChunks() {
        // The switch is removed first and the remembered size dropped second, so the next question
        // for the size works it out from the cleared switch.
        testsupport::setSwitch("HALVO_TEX_ARENA_CHUNK_KB", nullptr);
        texArenaForgetChunkBytes();
    }

    // Loads a number into the main pool and returns its entry.
    const TexPoolEntry* load(int n) {
        // Goes through the pool lookup instead of texLoad, so no image entry is rewritten. An
        // invalid number leaves no entry and gives null. The pointer is into the pool, so do not
        // keep it across set_mt_tex_alloc.
        texLoadFromTextureNum(uint32_t(n), nullptr);
        return texFindInPool(n, nullptr);
    }

    static bool tokenMapped(uint32_t token) {
        // Looks through every slot, so the answer does not depend on where the map places a key. A
        // key with a zero value counts as unmapped.
        for (uint32_t s = 0; s < GFX_PTR_MAP_SLOTS; ++s)
            if (gfx_ptr_keys[s] == token && gfx_ptr_vals[s] != 0) return true;
        return false;
    }
};

// Undoes the odd-row interleave so tests compare plain rows.
std::vector<uint8_t> plainLevel(const uint8_t* data, int format, int w, int h, bool interleaved) {
    // The size includes row padding. The swap works on a copy, so the pool's own bytes stay as the
    // decoder left them, and applying it a second time restores plain order.
    const uint32_t size = texLevelBytes(format, uint32_t(w), uint32_t(h));
    std::vector<uint8_t> out(data, data + size);
    if (interleaved) texSwapAltRowBytes(out.data(), w, h, format);
    return out;
}

} // namespace

TEST(TexTable, RowsMeetTheBuiltProperties) {
    uint32_t total = 0, largest = 0;
    std::set<int> classes;
    for (const TexTableRow& r : kTexTableRows) {
        total += r.recordBytes;
        largest = std::max(largest, r.recordBytes);
        classes.insert(r.classByte);
        // Only rows 21 and 22 carry a placement and a mask; every other row must have both at
        // zero.
        const bool special = r.number == 21 || r.number == 22;
        EXPECT_EQ(r.placement, special ? 0x83 : 0) << r.number;
        EXPECT_EQ(r.mask, special ? 0x2D : 0) << r.number;
    }
    EXPECT_EQ(total, 3075864u);
    // The record sizes add up to the whole segment, so records lie end to end and an offset can be
    // found by summing the sizes before it.
    EXPECT_EQ(total, kSegmentLength);
    EXPECT_EQ(largest, 3646u);
    // The largest record, 3646 bytes, must fit the staging buffer with its copy size plus 7 bytes,
    // not just its bare length.
    EXPECT_LE(texCopyBytes(largest) + 7, kStagingBytes);
    EXPECT_EQ(classes, (std::set<int>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xC4}));
    const uint32_t firstTen[] = {1876, 362, 2420, 907, 339, 606, 958, 26, 26, 895};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(kTexTableRows[i].recordBytes, firstTen[i]);
    EXPECT_EQ(texGetCompiledTableCount(), 2699);
}

TEST(TexTable, BootConversionTurnsSizesIntoOffsetsAndKeepsTheClassByte) {
    image_entries_load();
    uint32_t offset = 0;
    for (int n = 0; n < kTextureCount; ++n) {
        // The word holds the record's offset in its upper 24 bits and the class in its low byte.
        // No size is kept: a record's length is the next row's offset minus its own.
        ASSERT_EQ(g_Textures[n].word >> 8, offset) << n;
        ASSERT_EQ(texGetClassByte(n), kTexTableRows[n].classByte) << n;
        offset += kTexTableRows[n].recordBytes;
    }
    // The last texture, 2697, needs this row to have a length. The total is below 2 to the 24th,
    // so it fits above the class byte.
    EXPECT_EQ(g_Textures[2698].word, 3075864u << 8); // the end row: total size, class clear
    EXPECT_EQ(g_Textures[2699].word, 0u);
    EXPECT_EQ(g_Textures[21].placement, 0x83);
    EXPECT_EQ(g_Textures[22].mask, 0x2D);
    EXPECT_EQ(texGetClassByte(2698), 0);
    // Numbers outside the table give class 0 instead of reading before the first row.
    EXPECT_EQ(texGetClassByte(-1), 0);
}

TEST(TexRecordLayout, ZlibRecordBytesAsWrittenByHand) {
    const uint16_t pal[] = {0xF801, 0x07C1};
    fixture::FxZlibLevel l{1, 1, {0x10}};
    std::vector<uint8_t> r = fixture::fxTexZlibRecord(kFmtCI4Rgba, pal, {&l, 1}, true, 1);
    // 0xC1 is the header: bit 7 for stored levels, bit 6 for zlib, and a level count of 1 below
    // them. Palette values are written high byte first, and the level's width and height, 1 and 1,
    // come after them.
    const uint8_t head[] = {0xC1, 0x0A, 0x01, 0xF8, 0x01, 0x07, 0xC1, 0x01, 0x01, 0x11, 0x72};
    // The compressed data follows these bytes and is not compared. The size check also keeps
    // memcmp inside the record.
    ASSERT_GT(r.size(), sizeof head);
    EXPECT_EQ(0, std::memcmp(r.data(), head, sizeof head));
}

TEST(TexRecordLayout, BitPackedRecordBytesAsWrittenByHand) {
    // I8 2x1 raw: header 0x00; format 7, width 2, height 1, encoding 0; texels 0xAB 0xCD; then the
    // level ends on a byte boundary, so one spare byte follows.
    fixture::FxBpLevel l;
    l.format = kFmtI8, l.width = 2, l.height = 1, l.encoding = 0, l.texels = {0xAB, 0xCD};
    std::vector<uint8_t> r = fixture::fxTexBitPackedRecord({&l, 1}, false, 0);
    // The level header is 4 bits of format, 8 of width, 8 of height and 4 of encoding: 7, 02, 01,
    // 0 packs to 0x70 0x20 0x10.
    EXPECT_EQ(r, (std::vector<uint8_t>{0x00, 0x70, 0x20, 0x10, 0xAB, 0xCD, 0x00}));
}

TEST(TexRowSizes, PaddedToEightBytesPerFormatDepth) {
    EXPECT_EQ(texRowBytes(kFmtRGBA16, 5), 16u);
    EXPECT_EQ(texRowBytes(kFmtI8, 9), 16u);
    // 17 texels of 4 bits need 8.5 bytes, so the row takes 9 and is padded to 16.
    EXPECT_EQ(texRowBytes(kFmtI4, 17), 16u);
    // A single 4-byte texel takes 16 bytes, because rows of 32-bit texels are padded to 16 and not
    // to 8.
    EXPECT_EQ(texRowBytes(kFmtRGBA32, 1), 16u);
    EXPECT_EQ(texRowBytes(kFmtCI4Rgba, 1), 8u);
}

TEST_F(TexStage, SameNumberTwiceDecodesOnceAndGivesOneToken) {
    ImageEntry a{};
    a.texturenum = fixture::kFxTexZlibCI8Ia;
    // Copied before the first load, since texLoad replaces texturenum with the token. b therefore
    // still asks by number.
    ImageEntry b = a;
    const int t1 = texLoad(&a, nullptr);
    const uint32_t footprint = g_TexPoolHighWater;
    uint8_t* cursor = g_MainTexPool.dataCursor;
    const int t2 = texLoad(&b, nullptr);
    EXPECT_EQ(t1, t2);
    EXPECT_EQ(a.texturenum, uint32_t(t1));
    // Tokens have to lie above the largest texture number, or an already loaded entry could not be
    // told from one that still names a number.
    EXPECT_GT(uint32_t(t1), kImageEntryMaxTexNum);
    EXPECT_EQ(g_TexPoolHighWater, footprint);
    // An unmoved cursor shows that the second load found the entry and decoded nothing.
    EXPECT_EQ(g_MainTexPool.dataCursor, cursor);
    EXPECT_TRUE(tokenMapped(uint32_t(t1)));
}

TEST_F(TexStage, InvalidNumbersGiveTheBlankTextureAndTheLogStopsAfterTwenty) {
    ImageEntry e{};
    // 2698 is the table's end row, the first number that is not a texture.
    e.texturenum = 2698;
    testing::internal::CaptureStderr();
    const int t = texLoad(&e, nullptr);
    std::string first = testing::internal::GetCapturedStderr();
    // The blank texture is the start of the main pool, and the token is the low 32 bits of that
    // address.
    EXPECT_EQ(uint32_t(t), uint32_t(reinterpret_cast<uintptr_t>(g_MainTexPool.start)));
    EXPECT_EQ(first,
              "[TEXLOAD][RENDER-HEALTH] invalid texturenum=2698 (max valid=2697); using blank pool texture.\n");
    // With the line captured above, these make twenty, so the next invalid load must be silent but
    // still give the blank texture.
    for (int i = 0; i < 19; ++i) texLoadFromTextureNum(3000, nullptr);
    testing::internal::CaptureStderr();
    // The number is set again because the first load may have left a token in the entry.
    e.texturenum = 2698;
    EXPECT_EQ(texLoad(&e, nullptr), t);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(load(2697), nullptr); // the last valid number loads
}

TEST_F(TexStage, TexturesOfTheFirstChunkStayFoundAfterTheArenaGrows) {
    // 64 KB is the smallest size accepted, which makes the arena grow soon. The remembered size
    // must be dropped and the pool started again before the new value has an effect.
    testsupport::setSwitch("HALVO_TEX_ARENA_CHUNK_KB", "64");
    texArenaForgetChunkBytes();
    set_mt_tex_alloc();
    ASSERT_EQ(texArenaChunkBytes(), 65536u);
    ImageEntry first{};
    first.texturenum = fixture::kFxTexBpStored;
    const int token = texLoad(&first, nullptr);
    const TexPoolEntry* early = texFindInPool(fixture::kFxTexBpStored, nullptr);
    ASSERT_NE(early, nullptr);
    for (int n = 0; n < kTextureCount; ++n) texLoadFromTextureNum(uint32_t(n), nullptr);
    EXPECT_GT(texArenaChunkCount(), 1);
    // No overflow was counted, so the arena added chunks and did not fall back to the blank
    // texture.
    EXPECT_EQ(g_TexPoolOverflowCount, 0);
    // The same address as before: growing adds memory and does not move entries, which matters
    // because tokens and callers hold addresses into the first chunk.
    EXPECT_EQ(texFindInPool(fixture::kFxTexBpStored, nullptr), early);
    // The token is only the low half of the address; the pool search across chunks gives back the
    // full pointer.
    EXPECT_EQ(texPoolResolveDataByLow32(uint32_t(token)), reinterpret_cast<uintptr_t>(early->data));
    EXPECT_TRUE(tokenMapped(uint32_t(token)));
    // A second load of the early number still finds it rather than decoding again.
    ImageEntry again{};
    again.texturenum = fixture::kFxTexBpStored;
    EXPECT_EQ(texLoad(&again, nullptr), token);
}

TEST_F(TexStage, ChunkSizeFromTheEnvironment) {
    struct Case { const char* value; uint32_t bytes; };
    // Values below 64, empty text, non-numbers and sizes too large all give the default of 4 MB.
    // 4194303 KB is the largest accepted: times 1024 it is 4294966272, while 4194304 KB would be 2
    // to the 32nd and wrap to 0 in 32 bits.
    for (Case c : {Case{"63", 0x400000}, Case{"64", 65536}, Case{"", 0x400000}, Case{"abc", 0x400000},
                   Case{"4194304", 0x400000}, Case{"4194303", 4194303u * 1024},
                   Case{"99999999999999999999", 0x400000}}) {
        testsupport::setSwitch("HALVO_TEX_ARENA_CHUNK_KB", c.value);
        texArenaForgetChunkBytes();
        EXPECT_EQ(texArenaChunkBytes(), c.bytes) << c.value;
    }
    testsupport::setSwitch("HALVO_TEX_ARENA_CHUNK_KB", nullptr);
    texArenaForgetChunkBytes();
}

TEST_F(TexStage, AnOldTokenNoLongerResolvesAfterAStageChange) {
    ImageEntry e{};
    e.texturenum = fixture::kFxTexZlibCI4;
    const uint32_t token = uint32_t(texLoad(&e, nullptr));
    ASSERT_TRUE(tokenMapped(token));
    ASSERT_NE(texPoolResolveDataByLow32(token), 0u);
    // Starting the pool again has to clear both the pointer map and the pool's own lookup. A token
    // left in either would resolve to memory that now belongs to other textures.
    set_mt_tex_alloc();
    EXPECT_FALSE(tokenMapped(token));
    EXPECT_EQ(texPoolResolveDataByLow32(token), 0u);
    EXPECT_EQ(texFindInPool(fixture::kFxTexZlibCI4, nullptr), nullptr);
}

TEST_F(TexStage, StageResetPreloadsTheGlobalTexturesAndRegistersItsLists) {
    texReset();
    const struct {
        int n, width;
    } preloads[] = {{2106, 56}, {2084, 56}, {2113, 16}, {1015, 32}, {2136, 54}, {2176, 4}, {2181, 4},
                    {2182, 4},  {2186, 4}, {2229, 4}, {2230, 4}, {2128, 4},  {2135, 4}, {2134, 4}};
    for (const auto& p : preloads) {
        const TexPoolEntry* e = texFindInPool(p.n, nullptr);
        ASSERT_NE(e, nullptr) << p.n;
        EXPECT_EQ(e->width, p.width) << p.n;
    }
    // A number next to preload 2113 that must stay out, so the reset loads its list and not a
    // range.
    EXPECT_EQ(texFindInPool(2114, nullptr), nullptr);
    EXPECT_EQ(genericimage[0].texturenum, 2136u);
    EXPECT_EQ(mpcharselimages[63].texturenum, 2692u);
    EXPECT_EQ(monitorimages[49].texturenum, 837u);
    // Entry 49 is the last with an image; number 0 follows it.
    EXPECT_EQ(monitorimages[50].texturenum, 0u);
    // The image sets are restored at every stage: a token written into one does not survive.
    texLoad(&crosshairimage[0], nullptr);
    EXPECT_GT(crosshairimage[0].texturenum, kImageEntryMaxTexNum);
    texReset();
    EXPECT_EQ(crosshairimage[0].texturenum, 2236u);
    // Global lists: 15 commands for one texture, 21 for two, ending with the end command.
    EXPECT_EQ(gfxOpcode(texGlobalDisplayList(0)[14]), G_ENDDL);
    EXPECT_EQ(gfxOpcode(texGlobalDisplayList(1)[20]), G_ENDDL);
    // Global lists name a texture as 0xABCD in the upper half and its number in the lower, not as
    // an address.
    EXPECT_EQ(uint32_t(texGlobalDisplayList(16)[7].w1), 0xABCD0000u + 1015);
}

// A global list's load block copies as many bytes as it names; a texture that decodes to fewer is
// drawn with whatever follows it in the pool (the fire billboards were drawn dark so).
TEST_F(TexStage, TheStandardStageHoldsEveryBlockItsGlobalListsLoad) {
    // SetUp lent the small fixture image. The block sizes here have to be checked against the
    // standard image, so it is swapped before texReset loads the preloads.
    lent.giveBack();
    ASSERT_TRUE(lent.lend(testsupport::standardImage()));
    texReset();
    int blocks = 0;
    for (int k = 0; k < kGlobalDlCount; ++k) {
        const Gfx* list = texGlobalDisplayList(k);
        ASSERT_NE(list, nullptr) << k;
        // Carried from each image command to the load that follows it, since the load block
        // command does not name its texture.
        int texture = -1;
        uint32_t siz = 0;
        // The limit of 64 stops the walk if a list has no end command.
        for (int i = 0; i < 64 && gfxOpcode(list[i]) != G_ENDDL; ++i) {
            const uint32_t w0 = uint32_t(list[i].w0), w1 = uint32_t(list[i].w1);
            if (gfxOpcode(list[i]) == G_SETTIMG) {
                texture = (w1 >> 16) == 0xABCD ? int(w1 & 0xFFFF) : -1;
                // Size code 0 is 4 bits a texel, 1 is 8, 2 is 16 and 3 is 32.
                siz = (w0 >> 19) & 3;
            } else if (gfxOpcode(list[i]) == G_LOADBLOCK) {
                const TexPoolEntry* e = texFindInPool(texture, nullptr);
                ASSERT_NE(e, nullptr) << "list " << k << " texture " << texture;
                // The field holds the unit count minus one. Shifting by the size code and halving
                // gives bytes: 1024 units of code 2 are 1024 x 4 / 2 = 2048.
                const uint32_t wanted = (((w1 >> 12) & 0xFFF) + 1) << siz >> 1;
                // Multiplication binds tighter than the shifts, so this is texels times 4-bit
                // halves, halved: 32 x 32 at depth 2 is 2048 bytes. Padding, palette and smaller
                // levels are left out of the count.
                const uint32_t held = uint32_t(e->width) * e->height << texEntryDepth(*e) >> 1;
                EXPECT_GE(held, wanted) << "list " << k << " texture " << texture;
                ++blocks;
            }
        }
    }
    // One texture in the first list, two in each of the next fifteen and one in the last. Without
    // this count the test would pass if no load were found at all.
    EXPECT_EQ(blocks, 1 + 15 * 2 + 1);
}

TEST_F(TexStage, OneByOneCI4DecodesToEightBytesPlusItsPalette) {
    const TexPoolEntry* e = load(fixture::kFxTexZlibCI4);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->width, 1);
    EXPECT_EQ(e->height, 1);
    EXPECT_EQ(e->paletteEntriesMinus1, 2);
    EXPECT_EQ(texEntryImageFormat(*e), 2);
    EXPECT_EQ(texEntryDepth(*e), 0);
    EXPECT_EQ(texEntryPaletteMode(*e), 2);
    // A texture without smaller levels reports 0, not 1.
    EXPECT_EQ(texEntryLevelCount(*e), 0);
    EXPECT_EQ(g_MainTexPool.dataCursor - e->data, 16); // 8 bytes of indexes, 6 of palette rounded to 8
    // The left texel of a 4-bit pair is the high nibble, so this is index 2 followed by a zero
    // pad.
    EXPECT_EQ(e->data[0], 0x20);
    const uint8_t pal[] = {0xF8, 0x01, 0x07, 0xC1, 0x00, 0x3F};
    EXPECT_EQ(0, std::memcmp(e->data + 8, pal, sizeof pal));
    int count = 0;
    const uint16_t* stored = texGetPalette(fixture::kFxTexZlibCI4, &count);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(count, 3);
    // The palette store hands out ordinary 16-bit values, while the copy behind the pixels keeps
    // the high byte first (0x00, 0x3F).
    EXPECT_EQ(stored[2], 0x003F);
}

TEST_F(TexStage, CI8WithIA16PaletteKeepsIndexesInPaddedRows) {
    const TexPoolEntry* e = load(fixture::kFxTexZlibCI8Ia);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(texEntryPaletteMode(*e), 3);
    EXPECT_EQ(texEntryDepth(*e), 1);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(e->data[i], i % 20) << i; // 8-wide rows need no padding
    EXPECT_EQ(e->data[32], 0x00);                                   // palette entry 0 = 0x00FF, high byte first
    EXPECT_EQ(e->data[33], 0xFF);
    // 20 palette entries of 2 bytes are 40, already a multiple of 8, so nothing is added.
    EXPECT_EQ(g_MainTexPool.dataCursor - e->data, 32 + 40);
}

TEST_F(TexStage, StoredLevelsAreInterleavedAndTheirSizesCached) {
    struct Case { int n; int format; int sizes[3][2]; };
    for (Case c : {Case{fixture::kFxTexZlibStored, kFmtCI4Rgba, {{16, 8}, {8, 4}, {4, 2}}},
                   Case{fixture::kFxTexBpStored, kFmtRGBA16, {{8, 8}, {4, 4}, {2, 2}}}}) {
        const TexPoolEntry* e = load(c.n);
        ASSERT_NE(e, nullptr) << c.n;
        EXPECT_EQ(texEntryLevelCount(*e), 3) << c.n;
        EXPECT_EQ(texEntryStoredLevels(*e), 1) << c.n;
        uint32_t total = 0;
        // Every stored level counts with its padded rows. For the 16x8 CI4 texture that is 64 + 32
        // + 16 = 112 bytes; for the 8x8 RGBA16 one, 128 + 32 + 16 = 176.
        for (auto& s : c.sizes) total += texLevelBytes(c.format, uint32_t(s[0]), uint32_t(s[1]));
        const TexCacheItem* item = nullptr;
        for (int i = 0; i < g_TexCacheCount; ++i)
            if (g_TexCacheItems[i].texturenum == c.n) item = &g_TexCacheItems[i];
        ASSERT_NE(item, nullptr) << c.n;
        // The cache leaves out the base level, so widths[0] is level 1 and heights[1] is level 2.
        EXPECT_EQ(item->widths[0], c.sizes[1][0]);
        EXPECT_EQ(item->heights[1], c.sizes[2][1]);
        if (c.format == kFmtCI4Rgba) total += 8; // the palette
        EXPECT_EQ(uint32_t(g_MainTexPool.dataCursor - e->data), total) << c.n;
    }
    // Row 1 of the RGBA16 level 0 is stored with its 4-byte halves swapped.
    const TexPoolEntry* e = texFindInPool(fixture::kFxTexBpStored, nullptr);
    std::vector<uint8_t> plain = plainLevel(e->data, kFmtRGBA16, 8, 8, true);
    // Row 1 starts at byte 16, and its first 4 stored bytes are bytes 20-23 of the plain row.
    EXPECT_EQ(0, std::memcmp(e->data + 16, plain.data() + 20, 4));
    uint16_t texel;
    std::memcpy(&texel, plain.data() + 16 + 2, 2); // row 1, texel 1: i = 9
    // With i = 9 the channels are red 3, green 12, blue 21 and alpha 1, so the texel is 0x1B2B.
    EXPECT_EQ(texel, uint16_t(((9 * 3 + 8) % 32) << 11 | ((9 * 4 + 8) % 32) << 6 | ((9 * 5 + 8) % 32) << 1 | 1));
}

TEST_F(TexStage, EveryBitPackedEncodingGivesTheSamePicture) {
    // Encoding 0 by hand: IA8 texel = I << 4 | A, rows of 8 bytes, no levels so no interleave.
    const uint8_t I[] = {0, 3, 7, 15, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const uint8_t A[] = {15, 15, 0, 0, 8, 8, 8, 8, 1, 1, 2, 2, 3, 3, 4, 4};
    std::vector<uint8_t> want(32, 0);
    // Each row of 4 texels fills half of its 8 bytes. Sample 4 has I = 1 and A = 8, so it becomes
    // 0x18 at byte 8, the start of row 1.
    for (int i = 0; i < 16; ++i) want[size_t((i / 4) * 8 + i % 4)] = uint8_t(I[i] << 4 | A[i]);
    for (int enc = 0; enc <= 9; ++enc) {
        const TexPoolEntry* e = load(fixture::kFxTexBpFirstEncoding + enc);
        ASSERT_NE(e, nullptr) << enc;
        // A record that fails to decode still gets an entry, 0 wide, so a null check alone would
        // not catch it.
        ASSERT_EQ(e->width, 4) << "encoding " << enc << " failed to decode";
        EXPECT_EQ(texEntryImageFormat(*e), 3);
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(0, std::memcmp(e->data + y * 8, want.data() + y * 8, 4)) << "encoding " << enc << " row " << y;
    }
}

TEST_F(TexStage, RawLayoutsOfWideAndNarrowTexels) {
    // RGBA32 4x4 with one level: interleaved, odd rows swap their 8-byte halves.
    const TexPoolEntry* e = load(fixture::kFxTexBpRgba32);
    ASSERT_NE(e, nullptr);
    uint32_t t;
    std::memcpy(&t, e->data + 16, 4); // row 1 is stored from its texel 2 (i = 6)
    auto s = [](int i) { return uint32_t(i * 4 + 1) & 0xFF; };
    // Samples are laid out one channel plane after another, 16 to a plane, so texel 6 takes
    // samples 6, 22, 38 and 54: 0x195999D9.
    EXPECT_EQ(t, s(6) << 24 | s(22) << 16 | s(38) << 8 | s(54));
    // I4 5x3 without levels: 8-byte rows, left texel in the high nibble, the pad nibble 0.
    e = load(fixture::kFxTexBpI4Odd);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->data[0], 0xFE);
    // The fifth texel, 0xB, is alone in its byte and leaves the low nibble as padding.
    EXPECT_EQ(e->data[2], 0xB0);
    EXPECT_EQ(e->data[8], 0xA9);
    EXPECT_EQ(g_MainTexPool.dataCursor - e->data, 24);
}

TEST_F(TexStage, ALevelEndingOnAByteBoundarySkipsOneByte) {
    const TexPoolEntry* e = load(fixture::kFxTexBpByteBoundary);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(texEntryLevelCount(*e), 2);
    // Level 0 takes 32 bytes, four rows of 8. If the decoder did not step over the spare byte
    // after it, level 1 would be read from the wrong place in the record and these values would
    // not match.
    const std::vector<uint8_t> level1 = plainLevel(e->data + 32, kFmtI8, 2, 2, true);
    EXPECT_EQ(level1[0], 9);
    EXPECT_EQ(level1[1], 8);
    EXPECT_EQ(level1[8], 7);
    EXPECT_EQ(level1[9], 6);
}

TEST_F(TexStage, MalformedRecordsFailThatTextureWithOneLine) {
    // Built once for the test. If the record cannot be placed, the bytes are cleared so that
    // lending fails instead of the test running on the ordinary record.
    static const fixture::Image img = [] {
        fixture::Image i = testsupport::textureImage();
        if (!fixture::fxPutTextures(i, {{fixture::kFxTexZlibIndexOverflow, fixture::fxTexIndexOverflowRecord()}}))
            i.bytes.clear();
        return i;
    }();
    ASSERT_TRUE(lent.lend(img)) << img.error;
    testing::internal::CaptureStderr();
    ImageEntry e{};
    e.texturenum = fixture::kFxTexZlibIndexOverflow;
    const int token = texLoad(&e, nullptr);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[TEXLOAD][RENDER-HEALTH] texturenum=15 malformed record (level indexes overflow the index "
                   "area); no pixels.\n");
    const TexPoolEntry* entry = texFindInPool(fixture::kFxTexZlibIndexOverflow, nullptr);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(uint32_t(token), uint32_t(reinterpret_cast<uintptr_t>(entry->data)));
    // The failed texture keeps an entry of size 0x0. That entry is what lets the second load below
    // find it and stay quiet.
    EXPECT_EQ(entry->width, 0);
    EXPECT_EQ(entry->height, 0);
    testing::internal::CaptureStderr();
    texLoadFromTextureNum(fixture::kFxTexZlibIndexOverflow, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // found, not decoded again

    // A record whose copy would not fit the 4,008-byte staging buffer is refused before the copy.
    const int n = 500;
    const uint32_t saved = g_Textures[n + 1].word;
    // Moving the next row's offset makes record 500 look 3990 bytes long. That is below 4008, so
    // the check must count what the copy adds and not the bare length.
    g_Textures[n + 1].word = ((g_Textures[n].word >> 8) + 3990) << 8;
    testing::internal::CaptureStderr();
    e.texturenum = uint32_t(n);
    EXPECT_EQ(uint32_t(texLoad(&e, nullptr)), uint32_t(reinterpret_cast<uintptr_t>(g_MainTexPool.start)));
    log = testing::internal::GetCapturedStderr();
    // Put back before the checks, because the table is shared and texture 501 also starts at this
    // offset.
    g_Textures[n + 1].word = saved;
    EXPECT_NE(log.find("texturenum=500 record of 3990 bytes does not fit the 4008-byte staging buffer"),
              std::string::npos)
        << log;
    // Refused before decoding, so unlike a malformed record it leaves no entry behind.
    EXPECT_EQ(texFindInPool(n, nullptr), nullptr);
}

TEST_F(TexStage, LocalPoolWithoutRoomOverflowsToItsStart) {
    // Aligned to 8 because the pool places its entries in this memory. 4096 bytes lies between the
    // needs of the two decoders, so one load fails and the other fits.
    alignas(8) static uint8_t buffer[4096];
    TexPool local;
    texInitPool(&local, buffer, sizeof buffer);
    ImageEntry e{};
    e.texturenum = fixture::kFxTexBpStored; // bit-packed: needs more than 4,299 free bytes
    testing::internal::CaptureStderr();
    EXPECT_EQ(uint32_t(texLoad(&e, &local)), uint32_t(reinterpret_cast<uintptr_t>(buffer)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[TEXPOOL] hard overflow: texturenum=13 iszlib=0 free=4096 (grow failed or non-growable local pool) -> "
              "blank texture\n");
    EXPECT_EQ(g_TexPoolOverflowCount, 1);
    e.texturenum = fixture::kFxTexZlibCI4; // the zlib path needs only 2,600
    texLoad(&e, &local);
    EXPECT_NE(texFindInPool(fixture::kFxTexZlibCI4, &local), nullptr);
    // A load into a local pool must not show up in the main one.
    EXPECT_EQ(texFindInPool(fixture::kFxTexZlibCI4, nullptr), nullptr);
}

TEST(TexValidate, HudImageEntryChecks) {
    struct Case { uint32_t num; int w, h; int ok; };
    // 160 is the largest side accepted, 2698 is past the last texture, and a zero side is refused.
    for (Case c : {Case{2697, 160, 160, 1}, Case{2697, 161, 1, 0}, Case{2698, 5, 5, 0}, Case{10, 0, 4, 0}}) {
        ImageEntry e{};
        e.texturenum = c.num;
        e.width = uint8_t(c.w);
        e.height = uint8_t(c.h);
        EXPECT_EQ(portValidateImageEntry(&e, "ammo image draw"), c.ok) << c.num << " " << c.w << "x" << c.h;
    }
    testing::internal::CaptureStderr();
    // A null entry is refused before any field is read, and a null label is printed as a dash.
    EXPECT_EQ(portValidateImageEntry(nullptr, nullptr), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("image entry invalid (-): NULL entry"), std::string::npos);
}

TEST_F(TexStage, DumpWritesPictureAndAlpha) {
    testsupport::TempDir dir;
    const std::string path = (dir / "t.ppm").string();
    testing::internal::CaptureStdout();
    ASSERT_EQ(portDumpTextureToPpm(2176, path.c_str()), 0);
    const std::string line = testing::internal::GetCapturedStdout();
    EXPECT_NE(line.find("[TEX_DUMP] tex=2176 4x4 fmt=3 depth=1"), std::string::npos) << line;
    const std::string ppm = testsupport::readFile(dir / "t.ppm");
    // The header is 11 characters long, so pixels start at offset 11, three bytes each in the
    // picture and one in the alpha file.
    ASSERT_EQ(ppm.substr(0, 11), "P6\n4 4\n255\n");
    // A 4-bit intensity is widened by 17, so 15 becomes 255 and 3 becomes 51.
    EXPECT_EQ(uint8_t(ppm[11 + 3]), 3 * 17); // texel 1: I = 3
    const std::string pgm = testsupport::readFile(dir / "t.ppm.alpha.pgm");
    ASSERT_EQ(pgm.substr(0, 11), "P5\n4 4\n255\n");
    EXPECT_EQ(uint8_t(pgm[11]), 255);
    // An empty path gives -1 and an invalid number -2.
    EXPECT_EQ(portDumpTextureToPpm(2176, ""), -1);
    EXPECT_EQ(portDumpTextureToPpm(2698, path.c_str()), -2);

    // An alpha picture that cannot be written is said so, and the dump's line names none.
    const std::string second = (dir / "u.ppm").string();
    // A directory of that name keeps the alpha file from being opened. The dump still returns 0,
    // since the colour picture was written.
    std::filesystem::create_directory(second + ".alpha.pgm");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(portDumpTextureToPpm(2176, second.c_str()), 0);
    const std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[TEX_DUMP] cannot write " + second + ".alpha.pgm: "), std::string::npos) << err;
    EXPECT_NE(out.find("alpha_path=(not written)\n"), std::string::npos) << out;
    platformRunOutputsReset();
}

TEST(TexBitPacked, EveryEncodingAgreesWithRawTexelsAcrossFormats) {
    struct Case { int format; int channels; int range; bool alpha; };
    // RGBA16 and IA4 keep their one-bit alpha apart from the channel samples, which is why they
    // have 3 and 1 channels and the alpha flag set.
    const Case cases[] = {{kFmtRGBA32, 4, 256, false}, {kFmtRGBA16, 3, 32, true}, {kFmtRGB24, 3, 256, false},
                          {kFmtRGB15, 3, 32, false},   {kFmtIA16, 2, 256, false},  {kFmtIA8, 2, 16, false},
                          {kFmtIA4, 1, 8, true},       {kFmtI8, 1, 256, false},    {kFmtI4, 1, 16, false}};
    // An odd width leaves padding in the rows and, for 4-bit formats, half a byte at the end of
    // each.
    const int w = 5, h = 3;
    // A one-colour picture gives a lookup table of one entry and planes of one symbol each.
    for (const Case& c : cases) {
        for (bool oneColour : {false, true}) {
            SCOPED_TRACE(oneColour ? "one colour" : "many colours");
            std::vector<uint8_t> samples, alpha;
            for (int i = 0; i < c.channels * w * h; ++i)
                samples.push_back(oneColour ? uint8_t(c.range - 1) : uint8_t((i * 7 + i / 3) % c.range));
            if (c.alpha)
                for (int i = 0; i < w * h; ++i) alpha.push_back(oneColour ? 1 : uint8_t((i / 2) & 1));
            // Filled by encoding 0 and compared with the other nine, so the loop has to start at
            // 0.
            std::vector<uint8_t> raw;
            for (int enc = 0; enc <= 9; ++enc) {
                const fixture::FxBpLevel level = fixture::fxTexLevelFromSamples(c.format, w, h, enc, samples, alpha, (c.format + enc) % 8);
                std::vector<uint8_t> rec = fixture::fxTexBitPackedRecord({&level, 1}, false, 0);
                alignas(8) uint8_t entryRoom[sizeof(TexPoolEntry)] = {};
                // The decoder gets room for one entry only; the texels go to the separate output
                // buffer.
                TexPool pool{entryRoom, entryRoom + sizeof entryRoom, entryRoom, entryRoom};
                std::vector<uint8_t> out(4096, 0xEE);
                // Decoding starts after the header byte. The two zeros stand for what that byte
                // says: no stored levels and a level count of 0.
                const uint32_t n = texInflateNonZlib(rec.data() + 1, rec.data() + rec.size(), out.data(),
                                                     uint32_t(out.size()), 0, 0, &pool);
                ASSERT_EQ(n, texLevelBytes(c.format, w, h)) << "format " << c.format << " encoding " << enc << ": "
                                                            << (texDecodeFailure() ? texDecodeFailure() : "");
                // Only texels inside the rows are defined; padding texels are not compared.
                const uint32_t rowBytes = texRowBytes(c.format, w);
                // Bits per texel are 4 shifted by the depth. Five 4-bit texels are 20 bits,
                // rounded up to 3 bytes, so the half byte of padding is compared as well.
                const uint32_t texelBytes = (uint32_t(w) * (8u << g_TexFormatDepths[c.format]) / 2 + 7) / 8;
                std::vector<uint8_t> rows;
                for (int y = 0; y < h; ++y)
                    rows.insert(rows.end(), out.begin() + long(y * rowBytes), out.begin() + long(y * rowBytes + texelBytes));
                out = rows;
                if (enc == 0) raw = out;
                else EXPECT_EQ(out, raw) << "format " << c.format << " encoding " << enc;
            }
        }
    }
}
