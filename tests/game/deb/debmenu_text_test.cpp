// The debug text grid: cursor, wrap, colour palette, and drawing under the free-space budget.
#include <gtest/gtest.h>

#include <vector>

#include "game/deb/debmenu_local.h"
#include "game/dyn/dyn.h"
#include "game/random/random.h"
#include "game/vi/vi.h"

namespace {

// Drives the debug text writer and reads back the cells, cursor, palette and display-list commands
// it leaves in global state. Each test starts from a 320 x 240 frame, known palette entries and
// random seed 7, and the frame size and buffers it changes are put back afterwards. Tests that
// draw write their text first, then fix the room with listWithFree, then call debmenuDraw and look
// at the commands between the start and the returned end. The seed matters because drawing takes
// random numbers, which the tests count by seeding again and comparing.
class DebugText : public ::testing::Test {
protected:
    void SetUp() override {
        savedX = viGetX();
        savedY = viGetY();
        for (int i = 0; i < 3; ++i) savedBuffers[i] = g_GfxBuffers[i];
        savedIndex = g_GfxActiveBufferIndex;
        viSetXY(320, 240);
        // The palette outlives a reset: start from its boot contents.
        g_DHudFgGbiPtrs.fill(gfxMakeWords(qzo::kPrimColor, 0));
        g_DHudBgGbiPtrs.fill(gfxMakeWords(qzo::kEnvColor, 0));
        debmenuSetFgColour(255, 255, 255, 255);
        debmenuSetEnvColor(0, 0, 0, 255);
        debmenuReset();
        randomSetSeed(7);
    }
    void TearDown() override {
        viSetXY(savedX, savedY);
        for (int i = 0; i < 3; ++i) g_GfxBuffers[i] = savedBuffers[i];
        g_GfxActiveBufferIndex = savedIndex;
        debmenuSetFgColour(255, 255, 255, 255);
        debmenuSetEnvColor(0, 0, 0, 255);
        debmenuReset();
    }
    // A display list whose free-space figure at its start is `free` commands.
    Gfx* listWithFree(int64_t free) {
        // The distance between the two buffer pointers is the room, so `free` commands are left at
        // the start. Assigning may move the vector's storage: pointers from an earlier call must
        // not be used after this one.
        list.assign(size_t(free), Gfx{});
        g_GfxBuffers[0] = list.data();
        g_GfxBuffers[1] = g_GfxBuffers[2] = list.data() + free;
        g_GfxActiveBufferIndex = 0;
        return list.data();
    }
    static int countGlyphs(const Gfx* from, const Gfx* to) {
        int n = 0;
        // A glyph is one G_TEXRECT followed by two half commands, so counting that opcode counts
        // each glyph once.
        for (const Gfx* g = from; g < to; ++g) n += gfxOpcode(*g) == G_TEXRECT;
        return n;
    }
    static int countEmptyCells() {
        int n = 0;
        for (const DebugTextCell& c : g_DebugMenuTextBuffer) n += c.character == 0;
        return n;
    }
    int16_t savedX = 0, savedY = 0;
    Gfx* savedBuffers[3] = {};
    uint8_t savedIndex = 0;
    std::vector<Gfx> list;
};

// Cursor values are absolute cells, while positions passed in count from the origin, here (5, 1):
// writing at (10, 10) starts in cell (15, 11).
TEST_F(DebugText, ResetEmptiesEveryCellAndReturnsToTheOrigin) {
    debmenuSetPositionAndWriteString(10, 10, "HELLO");
    debmenuReset();
    EXPECT_EQ(countEmptyCells(), DEBMENU_COLUMNS * DEBMENU_ROWS);
    EXPECT_EQ(g_DebugMenuTextCurrentX, 5);
    EXPECT_EQ(g_DebugMenuTextCurrentY, 1);
    EXPECT_EQ(g_DebugMenuCurrentColorIndex, 0);
}

TEST_F(DebugText, TwoLettersAndALineFeedEndAtTheNextRowsStart) {
    debmenuPrintString("ab\n");
    EXPECT_EQ(g_DebugMenuTextCurrentX, 5);
    EXPECT_EQ(g_DebugMenuTextCurrentY, 2);
    EXPECT_EQ(debmenuCell(5, 1).character, 'a');
    EXPECT_EQ(debmenuCell(6, 1).character, 'b');
    EXPECT_EQ(debmenuCell(7, 1).character, 0) << "a line feed is not stored";
}

TEST_F(DebugText, WrapsAtTheFrameLimits) {
    // 320 x 240: 76 columns, 32 rows.
    struct Case {
        // Column 70 is absolute column 75, the last of 0 to 75, so writing there sends the cursor
        // to column 5 of the next row, 4 + 1 = 5. Column 69 is 74 and just steps to 75. Row 30 is
        // absolute row 31, the last of 0 to 31, so the carriage return goes round to row 1.
        const char* what;
        int32_t x, y; // from the origin
        const char* text;
        int32_t endX, endY;
    } cases[] = {
        {"last column wraps", 70, 3, "x", 5, 5},
        {"column before it does not", 69, 3, "x", 75, 4},
        {"last row wraps to the top", 0, 30, "\r", 5, 1},
        {"unprintable only moves", 0, 0, "\t", 6, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        debmenuReset();
        debmenuSetPositionAndWriteString(c.x, c.y, c.text);
        EXPECT_EQ(g_DebugMenuTextCurrentX, c.endX);
        EXPECT_EQ(g_DebugMenuTextCurrentY, c.endY);
    }
}

TEST_F(DebugText, TheSingleCharacterWriterEmptiesACellWithZero) {
    debmenuSetPositionAndWriteString(0, 0, "ab");
    // Zero is the mark of an empty cell, so writing it clears the cell, yet the cursor still
    // advances from 5 to 6.
    debmenuSetPositionAndWriteChar(0, 0, 0);
    EXPECT_EQ(debmenuCell(5, 1).character, 0);
    EXPECT_EQ(g_DebugMenuTextCurrentX, 6);
    EXPECT_EQ(debmenuCell(6, 1).character, 'b');
}

TEST_F(DebugText, CellsPastTheGridAreNotStoredAtLargeFrames) {
    viSetXY(640, 480); // 156 columns, 67 rows
    debmenuSetPositionAndWriteString(74, 0, "abc"); // columns 79, 80, 81
    EXPECT_EQ(debmenuCell(79, 1).character, 'a');
    EXPECT_EQ(g_DebugMenuTextCurrentX, 82);
    debmenuSetPositionAndWriteString(0, 33, "d\ne"); // rows 34, 35
    EXPECT_EQ(debmenuCell(5, 34).character, 'd');
    EXPECT_EQ(g_DebugMenuTextCurrentY, 35);
    // Two cells are filled, 'a' and 'd'. The cursor moved on past 'b', 'c' and 'e', but columns 80
    // and 81 and row 35 lie outside the stored grid.
    EXPECT_EQ(countEmptyCells(), DEBMENU_COLUMNS * DEBMENU_ROWS - 2);
}

TEST_F(DebugText, AThirtyThirdColourPairReplacesTheOldest) {
    // The bound is inclusive: 33 pairs for 32 entries. Red equals the loop index, so an entry's
    // colour tells which step wrote it.
    for (int i = 0; i <= DEBMENU_PALETTE_SIZE; ++i) {
        debmenuSetFgColour(i, 2, 3, 255);
        debmenuSetPositionAndWriteChar(i, 0, 'x');
    }
    EXPECT_EQ(g_DHudFgGbiPtrs[0].w1, 0x20020300u) << "the 33rd pair (alpha stored inverted)";
    EXPECT_EQ(g_DHudFgGbiPtrs[1].w1, 0x01020300u);
    EXPECT_EQ(debmenuCell(5 + 32, 1).palette, 0);
    // The first pair is gone: it takes the next oldest entry; an existing pair is found again.
    debmenuSetFgColour(0, 2, 3, 255);
    debmenuSetPositionAndWriteChar(0, 2, 'y');
    EXPECT_EQ(debmenuCell(5, 3).palette, 1);
    // Red 5 went into entry 5 in the loop, and since then just entries 0 and 1 have been replaced,
    // so the search finds it there.
    debmenuSetFgColour(5, 2, 3, 255);
    debmenuSetPositionAndWriteChar(0, 3, 'z');
    EXPECT_EQ(debmenuCell(5, 4).palette, 5);
}

TEST_F(DebugText, DrawsEachGlyphAfterItsColoursAsATextureRectangle) {
    debmenuSetFgColour(10, 20, 30, 255);
    debmenuSetEnvColor(1, 2, 3, 0);
    debmenuPrintString("A");
    debmenuSetFgColour(40, 50, 60, 128);
    debmenuPrintString("B");
    Gfx* start = listWithFree(8192);
    Gfx* end = debmenuDraw(start);
    // One call to the texture setup list, two colour commands for each of the two pairs and three
    // commands for each of the two glyphs: 11 in all.
    ASSERT_EQ(end - start, 1 + 2 * 2 + 2 * 3);
    EXPECT_EQ(start[0].w0, qzo::kCall);
    EXPECT_EQ(start[0].w1, reinterpret_cast<uintptr_t>(g_DebugMenuTextureDisplayList.data()));
    // Cells are 4 x 7 pixels, so (5, 1) starts at 20, 7, which is 80, 28 in quarters. 'A' is 65:
    // 65 % 32 = 1 gives s 4, and (65 - 32) / 32 = 1 gives t 7. Alpha is stored as 255 less the
    // value, so 0 becomes FF and 128 becomes 7F.
    struct Expected {
        uint64_t w0, w1;
    } expected[] = {
        {qzo::kPrimColor, 0x0A141E00u},
        {qzo::kEnvColor, 0x010203FFu},
        // cell (5, 1): (20, 7)-(24, 14) in quarter units; 'A' at s 4, t 7 in 10.5
        {qzo::word(G_TEXRECT, 96u << 12 | 56u), 80u << 12 | 28u},
        {qzo::word(G_RDPHALF_1), uint64_t(4 << 5) << 16 | (7 << 5)},
        {qzo::word(G_RDPHALF_2), 0x04000400u},
        {qzo::kPrimColor, 0x28323C7Fu}, // the new colour, drawn in the same frame
        {qzo::kEnvColor, 0x010203FFu},
        {qzo::word(G_TEXRECT, 112u << 12 | 56u), 96u << 12 | 28u},
        {qzo::word(G_RDPHALF_1), uint64_t(8 << 5) << 16 | (7 << 5)},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(start[1 + i].w0, expected[i].w0);
        EXPECT_EQ(start[1 + i].w1, expected[i].w1);
    }
    EXPECT_EQ(gfxOpcode(g_DebugMenuTextureDisplayList.back()), G_ENDDL);
}

TEST_F(DebugText, AnEmptyGridAppendsNothingAndTakesNoRandomNumbers) {
    Gfx* start = listWithFree(8192);
    EXPECT_EQ(debmenuDraw(start), start);
    // If drawing took nothing, this is still the first number after seed 7, which seeding again
    // must reproduce.
    const uint32_t next = randomGetNext();
    randomSetSeed(7);
    EXPECT_EQ(next, randomGetNext());
}

TEST_F(DebugText, EveryCellTakesOneRandomNumberEvenWithNoRoom) {
    debmenuPrintString("abc");
    Gfx* start = listWithFree(DEBMENU_FREE_RESERVE); // nothing beyond the reserve
    Gfx* end = debmenuDraw(start);
    EXPECT_EQ(countGlyphs(start, end), 0);
    EXPECT_EQ(g_DebugMenuPercentage, 0);
    const uint32_t next = randomGetNext();
    randomSetSeed(7);
    // Skips the three numbers that the cells 'a', 'b' and 'c' used up, so the fourth after the
    // seed must match.
    for (int i = 0; i < 3; ++i) randomGetNext();
    EXPECT_EQ(next, randomGetNext());
}

TEST_F(DebugText, HalfTheRoomDrawsAboutHalfTheGlyphs) {
    for (int y = 0; y < 20; ++y) {
        debmenuSetPos(0, y);
        debmenuPrintString("abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefgh"); // 60
    }
    // 1200 glyphs at three commands each plus one colour pair for them all make 3602 commands.
    const int64_t cost = 20 * 60 * 3 + 2;
    Gfx* start = listWithFree(DEBMENU_FREE_RESERVE + cost / 2);
    Gfx* end = debmenuDraw(start);
    // Half the cost is 1801 commands, and half of 255 rounds down to 127.
    EXPECT_EQ(g_DebugMenuPercentage, 127);
    const int drawn = countGlyphs(start, end);
    // Which glyphs survive is random, so the count is held to a band around 600, not to an exact
    // number.
    EXPECT_GT(drawn, 520);
    EXPECT_LT(drawn, 680);
    // With room to spare every glyph is drawn.
    start = listWithFree(DEBMENU_FREE_RESERVE + cost + DEBMENU_FREE_THRESHOLD);
    EXPECT_EQ(countGlyphs(start, debmenuDraw(start)), 1200);
}

TEST_F(DebugText, GlyphImageHoldsEachCharacterAtItsPlace) {
    // 'I' (73): a bar down the middle texel column at s 36, t 14, rows 1-5.
    const int s = (73 % 32) * 4, t = (73 - 32) / 32 * 7;
    // 73 % 32 is 9, so s is 36; (73 - 32) / 32 is 1 in whole numbers, so t is 7. The image is 128
    // bytes to a row with one byte per texel, hence the (t + row) * 128 offset.
    for (int row = 0; row < 7; ++row) {
        SCOPED_TRACE(row);
        const bool inLetter = row >= 1 && row <= 5;
        EXPECT_EQ(g_DebugMenuTexture[size_t((t + row) * 128 + s + 1)], inLetter ? 0xFF : 0);
        EXPECT_EQ(g_DebugMenuTexture[size_t((t + row) * 128 + s + 3)], 0) << "the gap column";
    }
    EXPECT_EQ(g_DebugMenuTexture[0], 0) << "space is blank";
}

} // namespace
