// bg_layout_test.cpp -- the level table keeps the properties the background load relies on, and the
// background layout matches bytes written out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "formats/bg_format.h"
#include "formats/big_endian.h"
#include "formats/rom_image_format.h"
#include "tools/fixture/fixture_bg.h"

namespace {

using bgfmt::kLevelTable;
using bgfmt::kLevelRows;

int slotNamed(const std::string& name) {
    for (int slot = 1; slot < romfmt::kLastImageSlot; ++slot)
        if (name == romfmt::kRomFiles[slot - 1].name) return slot;
    return 0;
}

bool isPlaceholderRow(const bgfmt::LevelInfo& r) {
    return std::string(r.bgFile) == "bg/bgx.seg" && std::string(r.tileFile) == "TbgxZ";
}

} // namespace

TEST(LevelTable, RowsCoverStageNineAndTwentyToFiftySevenOnce) {
    ASSERT_EQ(kLevelRows, 38);
    std::set<int32_t> ids;
    for (const auto& r : kLevelTable) EXPECT_TRUE(ids.insert(r.levelId).second) << "LEVELID " << r.levelId << " twice";
    EXPECT_EQ(*ids.begin(), 9);
    for (int32_t id : ids) EXPECT_TRUE(id == 9 || (id >= 20 && id <= 57)) << id;
}

TEST(LevelTable, FileNamesFollowTheirFormsAndExistExceptThePlaceholderRow) {
    int placeholders = 0;
    for (const auto& r : kLevelTable) {
        SCOPED_TRACE(r.levelId);
        if (isPlaceholderRow(r)) {
            ++placeholders;
            EXPECT_EQ(slotNamed(r.bgFile), 0) << "the placeholder files are not in the file table";
            continue;
        }
        const std::string bg = r.bgFile, tile = r.tileFile;
        ASSERT_EQ(bg.rfind("bg/bg_", 0), 0u) << bg;
        ASSERT_GT(bg.size(), 12u);
        EXPECT_EQ(bg.substr(bg.size() - 10), "_all_p.seg") << bg;
        EXPECT_EQ(tile.rfind("Tbg_", 0), 0u) << tile;
        ASSERT_GT(tile.size(), 16u);
        EXPECT_EQ(tile.substr(tile.size() - 12), "_all_p_stanZ") << tile;
        const int bgSlot = slotNamed(bg);
        EXPECT_NE(bgSlot, 0) << bg << " is not in the file table";
        // A stage with a background of its own has its tile file too.
        if (bgSlot && romfmt::romFileLength(bgSlot) > 0) {
            EXPECT_NE(slotNamed(tile), 0) << tile;
        }
    }
    EXPECT_EQ(placeholders, 1);
}

TEST(LevelTable, ScalesArePositiveAndFinite) {
    for (const auto& r : kLevelTable) {
        SCOPED_TRACE(r.levelId);
        for (float s : {r.levelScale, r.visibilityScale, r.thirdScale}) {
            EXPECT_TRUE(std::isfinite(s));
            EXPECT_GT(s, 0.0f);
        }
    }
}

TEST(LevelTable, TheRowsTheRowRulesNameAreStagesWithBackgrounds) {
    for (int row : {3, 13, 17, 21}) {
        SCOPED_TRACE(row);
        const auto& r = kLevelTable[row];
        EXPECT_FALSE(isPlaceholderRow(r));
        const int slot = slotNamed(r.bgFile);
        ASSERT_NE(slot, 0);
        EXPECT_GT(romfmt::romFileLength(slot), 0u);
    }
}

TEST(LevelTable, ALevelsRowIsTheLastWithItsIdElseRowZero) {
    const bgfmt::LevelInfo rows[] = {{9, "a", "a", 1, 1, 1}, {34, "b", "b", 1, 1, 1}, {20, "c", "c", 1, 1, 1},
                                     {34, "d", "d", 1, 1, 1}};
    struct Case {
        int32_t stage;
        int row;
    } cases[] = {{9, 0}, {20, 2}, {34, 3}, {21, 0}, {90, 0}, {-1, 0}};
    for (const Case& c : cases) EXPECT_EQ(bgfmt::levelRowIn(rows, 4, c.stage), c.row) << c.stage;
    EXPECT_EQ(bgfmt::levelRowFor(9), 0);
    EXPECT_EQ(bgfmt::levelRowFor(34), 14);
    EXPECT_EQ(bgfmt::levelRowFor(21), 0);
}

// A one-room background with one single-vertex portal and a value table, its head part written out
// by hand: header, room table at 0x14 (4 entries), portal table at 0x74 (portal and end), the vertex
// list at 0x84, the value table at 0x94, the head part padded to 0xB0.
TEST(BgLayout, HeadPartMatchesHandWrittenBytes) {
    fixture::FxBgDesc d;
    fixture::FxBgRoom room;
    room.origin = {1.0f, 2.0f, 3.0f};
    const auto v = fixture::fxBgVertex(1, 2, 3);
    room.vertices.assign(v.begin(), v.end());
    fixture::fxGfxEnd(room.primary);
    d.rooms = {room};
    fixture::FxBgPortal p;
    p.vertices = {{4.0f, 5.0f, 6.0f}};
    p.roomA = 1;
    p.roomB = 0;
    p.control = 1;
    p.margin = 0x23;
    d.portals = {p};
    d.roomValues = {0.5f, 0.5f, 0.5f, 0.5f};
    fixture::FxBgLayout layout;
    const std::vector<uint8_t> file = fixture::fxBgBytes(d, &layout);
    ASSERT_EQ(layout.headBytes, 0xB0u);
    ASSERT_GE(file.size(), 0xB0u);

    const uint8_t expected[0xB0] = {
        // header: single list, room table, portals, visibility list, room values
        0x00, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x14, 0x0F, 0x00, 0x00, 0x74, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x00,
        0x00, 0x94,
        // entry 0
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        // entry 1: vertex block right after the head part (its low 24 bits are the head length),
        // primary block (patched below), no secondary, origin 1, 2, 3
        0x0F, 0x00, 0x00, 0xB0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0x80, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x40, 0x40,
        0x00, 0x00,
        // entry 2: the end entry (patched below)
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        // entry 3: primary word 0
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        // portal 0: vertex list at 0x84, rooms 1 and 0, control 1, margin 0x23; then the end portal
        0x0F, 0x00, 0x00, 0x84, 0x01, 0x00, 0x01, 0x23, 0, 0, 0, 0, 0, 0, 0, 0,
        // vertex list: count 1, three unread bytes, (4, 5, 6)
        0x01, 0, 0, 0, 0x40, 0x80, 0x00, 0x00, 0x40, 0xA0, 0x00, 0x00, 0x40, 0xC0, 0x00, 0x00,
        // room values: 4 words of 0.5
        0x3F, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00,
        // padding to 16
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> head(file.begin(), file.begin() + 0xB0);
    // The block words depend on the compressed lengths: the primary list follows the vertex block, and
    // the end entry holds the end of the vertex blocks and of the lists.
    const uint32_t primary = bigendian::read32(head.data() + 0x2C + 4);
    EXPECT_EQ(primary, bgfmt::kSegmentBase + layout.blockOffsets[1][1]);
    EXPECT_EQ(primary % 16, 0u);
    EXPECT_EQ(bigendian::read32(head.data() + 0x44), primary) << "end of the vertex blocks";
    EXPECT_EQ(bigendian::read32(head.data() + 0x48), bgfmt::kSegmentBase + layout.size) << "end of the lists";
    EXPECT_EQ(bigendian::read32(head.data() + 0x4C), bgfmt::kSegmentBase + layout.size);
    std::memset(head.data() + 0x30, 0, 4);
    std::memset(head.data() + 0x44, 0, 12);
    EXPECT_EQ(head, std::vector<uint8_t>(expected, expected + 0xB0));
}
