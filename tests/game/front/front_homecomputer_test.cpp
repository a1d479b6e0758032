// front_homecomputer_test.cpp -- the home-computer screen over the booted standard image: the loader's
// copy step with a synthetic ROM and snapshot, the game chosen by controller 3, the controller mapping,
// the port handlers, the cell conversion and its flash, and the picture that a change request for
// menu 25 builds when both loads fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "game/front/front_local.h"
#include "game/joy/joy.h"
#include "game/memp/memp.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_command.h"
#include "support/scripted_pads.h"
#include "tests/game/front/folder_menu_test.h"

namespace spectest {

// 27 header bytes followed by 49152 bytes of RAM, 49179 in all, the size the loader's message
// reports. The RAM image covers addresses 0x4000 to 0xFFFF, since the ROM fills the first 16384.
constexpr size_t kSnapshotBytes = SPECTRUM_SNAPSHOT_HEADER + SPECTRUM_SNAPSHOT_RAM;

// A snapshot whose RAM byte at address a is (a * 7 + 3) & 0xFF and whose header holds `header`.
std::vector<uint8_t> snapshotWith(std::initializer_list<std::pair<size_t, uint8_t>> header) {
    // Starting from zeros makes every header byte that a test doesn't name read as 0, stack
    // pointer included.
    std::vector<uint8_t> s(kSnapshotBytes, 0);
    // Address a sits at offset 27 + a - 0x4000 of the snapshot: address 0x4000 is byte 27 and
    // holds 3, 0x4001 is byte 28 and holds 10. Neighbours differ, so a copy that is off by one
    // byte shows.
    for (size_t a = SPECTRUM_ROM_BYTES; a < SPECTRUM_MEMORY_BYTES; a++)
        s[SPECTRUM_SNAPSHOT_HEADER + a - SPECTRUM_ROM_BYTES] = uint8_t(a * 7 + 3);
    // Written last, so a listed offset replaces what was there. Offsets are not range-checked and
    // must stay below kSnapshotBytes.
    for (auto [at, v] : header) s[at] = v;
    return s;
}

// The first two bytes are 1 and 14, which two tests below rely on as part of a program counter
// popped from the ROM. The length may exceed the ROM's 16384 bytes, to test that the surplus is
// dropped.
std::vector<uint8_t> romBytes(size_t n) {
    std::vector<uint8_t> r(n);
    for (size_t i = 0; i < n; i++) r[i] = uint8_t(i * 13 + 1);
    return r;
}

// Starts each test with the screen's memory allocated but both images failed to load, so memory is
// zero and the cells are marked dirty. Tests then feed synthetic images to spectrumCopyImages or
// write straight into ptr_spectrum_roms, and read converted pixels back from ptr_6000alloc.
class HomeComputer : public fronttest::FolderMenuTest {
protected:
    void SetUp() override {
        FolderMenuTest::SetUp();
        // Restores the log allowance before the load, so that the tests counting "[SPECTRUM] "
        // lines don't depend on what earlier tests in the process logged.
        logBudgetReset(LogArea::Game);
        // The flash state is global, and the flash test counts its 25 frames from zero.
        spectrum_flash_counter = spectrum_flash_phase = 0;
        testing::internal::CaptureStdout();
        init_spectrum_game(0);
        loadOutput_ = testing::internal::GetCapturedStdout();
        // A fatal failure here makes gtest skip the test body, which would otherwise write through
        // a null pointer.
        ASSERT_NE(ptr_spectrum_roms, nullptr);
    }
    // These globals outlive the fixture: the mapping test leaves its last game in spec_cur_rom_id,
    // and the menu test leaves current_menu on the home-computer screen.
    void TearDown() override {
        FolderMenuTest::TearDown();
        spec_cur_rom_id = 0;
        is_emulating_spectrum = 0;
        screen_size = 0;
        current_menu = MENU_NONE;
    }
    // Sets a cell's attribute and its eight bitmap bytes (x, y the cell's top-left pixel).
    static void paintCell(int32_t x, int32_t y, uint8_t attribute, uint8_t bits) {
        // One attribute byte per 8 x 8 cell, 32 to a row. The write goes straight to memory and
        // leaves the cell's dirty flag alone, which the flash test depends on.
        ptr_spectrum_roms[SPECTRUM_ATTRIBUTES + (y / 8) * 32 + x / 8] = attribute;
        // Bits 6 and 7 of y choose the third of the screen and bits 3 to 5 the row within it. For
        // (72, 136) that is 0x1000 | 0x20 | 9 = 0x1029. Both coordinates must be multiples of 8,
        // and the cell's next pixel row then lies 256 bytes on.
        const uint32_t at = SPECTRUM_SCREEN + uint32_t(((y << 5) & 0x1800) | ((y << 2) & 0xE0) | (x / 8));
        for (uint32_t row = 0; row < 8; row++) ptr_spectrum_roms[at + 256 * row] = bits;
    }
    // The four bytes of a converted cell's pixel row `row`.
    static std::array<uint8_t, 4> convertedRow(int32_t x, int32_t y, int32_t row) {
        // The picture is kept as 64 x 64 tiles, four across, at two pixels a byte and 32 bytes a
        // row. Cell (72, 136) is in tile 2 * 4 + 1 = 9, and its top row starts 8 * 32 + 4 = 260
        // bytes into it.
        const uint8_t* tile = ptr_6000alloc + size_t((y / 64) * 4 + x / 64) * SPECTRUM_TILE_BYTES;
        const uint8_t* p = tile + size_t(y % 64 + row) * 32 + (x % 64) / 2;
        return {p[0], p[1], p[2], p[3]};
    }
    std::string loadOutput_;
};

int countLines(const std::string& text, const std::string& tag) {
    int n = 0;
    for (size_t p = 0; (p = text.find(tag, p)) != std::string::npos; p++) n++;
    return n;
}

// ---- The loader ----

TEST_F(HomeComputer, OnThisPlatformBothLoadsFailAndLeaveMemoryZeroWithOneLine) {
    EXPECT_EQ(countLines(loadOutput_, "[SPECTRUM] "), 1) << loadOutput_;
    EXPECT_NE(loadOutput_.find("ROM 0 of 16384 bytes, snapshot 0: 0 of 49179 bytes"), std::string::npos) << loadOutput_;
    for (uint32_t a = 0; a < SPECTRUM_MEMORY_BYTES; a++) ASSERT_EQ(ptr_spectrum_roms[a], 0) << a;
    // One flag per cell; 1 makes the first conversion draw the cell.
    for (uint32_t i = 0; i < SPECTRUM_CELLS; i++) ASSERT_EQ(ptr_300alloc[i], 1) << i;
    // The table holds 4 for a value with an even number of set bits and 0 for an odd one: 3 has
    // two bits and gives 4, 7 has three and gives 0.
    for (uint32_t v : {0u, 3u, 7u, 0x80u, 0xFFu}) EXPECT_EQ(ptr_pc_keyboard_table_alloc[v], __builtin_popcount(v) % 2 ? 0 : 4) << v;
}

TEST_F(HomeComputer, TheCopyStepTakesTheRomTheSnapshotsRamAndItsRegisters) {
    // Fifty bytes too long. Address 0x4000 must still hold the snapshot's 3 and not the ROM's next
    // byte, which is 1.
    const std::vector<uint8_t> rom = romBytes(SPECTRUM_ROM_BYTES + 50);
    // SP 0x8000; the word there is the program counter.
    std::vector<uint8_t> snap = snapshotWith({{0, 0x3F}, {15, 0x34}, {16, 0x12}, {17, 0x78}, {18, 0x56}, {19, 0x04},
                                              {20, 0x99}, {21, 0x44}, {22, 0xAA}, {23, 0x00}, {24, 0x80}, {25, 1}});
    // Bytes 1 to 14 become 0xB1 to 0xBE, all different, so a swapped register shows in
    // spec_register_pairs.
    for (size_t i = 1; i <= 14; i++) snap[i] = uint8_t(0xB0 + i);
    // The program counter has no header field: it is popped from the stack in RAM, low byte first,
    // so 0xCD then 0xAB gives 0xABCD, and the pop moves SP from 0x8000 to 0x8002.
    snap[SPECTRUM_SNAPSHOT_HEADER + 0x8000 - SPECTRUM_ROM_BYTES] = 0xCD;
    snap[SPECTRUM_SNAPSHOT_HEADER + 0x8001 - SPECTRUM_ROM_BYTES] = 0xAB;
    testing::internal::CaptureStdout();
    spectrumCopyImages(rom.data(), rom.size(), snap.data(), snap.size());
    // Two complete images load without a message; only a short or absent one is reported.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    for (uint32_t a = 0; a < SPECTRUM_ROM_BYTES; a++) ASSERT_EQ(ptr_spectrum_roms[a], rom[a]) << a;
    for (uint32_t a = SPECTRUM_ROM_BYTES; a < SPECTRUM_MEMORY_BYTES; a++)
        ASSERT_EQ(ptr_spectrum_roms[a], snap[SPECTRUM_SNAPSHOT_HEADER + a - SPECTRUM_ROM_BYTES]) << a;
    EXPECT_EQ(spec_I, 0x3F);
    for (int i = 0; i < 14; i++) EXPECT_EQ(spec_register_pairs[i], 0xB1 + i) << i;
    // The word registers are stored low byte first: header bytes 0x34, 0x12 give 0x1234.
    EXPECT_EQ(spec_IY, 0x1234);
    EXPECT_EQ(spec_IX, 0x5678);
    EXPECT_EQ(spec_IFF2_lower, 1);
    EXPECT_EQ(spec_IFF2_upper, 1);
    EXPECT_EQ(spec_R, 0x99);
    EXPECT_EQ(spec_F, 0x44);
    EXPECT_EQ(spec_A, 0xAA);
    EXPECT_EQ(spec_IM, 2);
    EXPECT_EQ(spec_PC, 0xABCD);
    EXPECT_EQ(spec_SP, 0x8002);
}

TEST_F(HomeComputer, TheInterruptStateAndModeComeFromTheirHeaderBytes) {
    // Only bit 2 of byte 19 counts: 0xFB has every other bit set and still gives 0, while 0x05
    // gives 1. The modes 0, 1 and 2 of byte 25 are kept as 0, 2 and 3, so spec_IM is not the
    // mode's own number.
    const struct Case {
        uint8_t state, mode;
        uint8_t iff, im;
    } cases[] = {{0x00, 0, 0, 0}, {0xFB, 1, 0, 2}, {0x04, 2, 1, 3}, {0x05, 0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        const std::vector<uint8_t> snap = snapshotWith({{19, c.state}, {25, c.mode}});
        spectrumCopyImages(nullptr, 0, snap.data(), snap.size());
        EXPECT_EQ(spec_IFF2_lower, c.iff);
        EXPECT_EQ(spec_IFF2_upper, c.iff);
        EXPECT_EQ(spec_IM, c.im);
    }
}

TEST_F(HomeComputer, AShortRomAndNoSnapshotLeaveTheRestZeroWithOneLine) {
    const std::vector<uint8_t> rom = romBytes(100);
    testing::internal::CaptureStdout();
    spectrumCopyImages(rom.data(), rom.size(), nullptr, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(countLines(out, "[SPECTRUM] "), 1) << out;
    EXPECT_NE(out.find("ROM 100 of 16384 bytes"), std::string::npos) << out;
    for (uint32_t a = 0; a < 100; a++) ASSERT_EQ(ptr_spectrum_roms[a], rom[a]);
    for (uint32_t a = 100; a < SPECTRUM_MEMORY_BYTES; a++) ASSERT_EQ(ptr_spectrum_roms[a], 0) << a;
    // SP reads as 0: the program counter comes from the ROM's first two bytes.
    EXPECT_EQ(spec_PC, uint16_t(rom[0] | rom[1] << 8));
    // The pop adds 2 even though the stack pointer was 0 and the word came from the ROM: bytes 1
    // and 14 make the program counter 0x0E01.
    EXPECT_EQ(spec_SP, 2);
}

TEST_F(HomeComputer, ASnapshotCutShortKeepsWhatItHolds) {
    std::vector<uint8_t> snap = snapshotWith({{0, 0x21}});
    // Keeps the whole header and the RAM for 0x4000 to 0x4009. The uncut pattern would put 73 at
    // 0x400A, so the 0 expected there shows that the copy stopped at the input's end.
    snap.resize(SPECTRUM_SNAPSHOT_HEADER + 10);
    testing::internal::CaptureStdout();
    spectrumCopyImages(nullptr, 0, snap.data(), snap.size());
    EXPECT_EQ(countLines(testing::internal::GetCapturedStdout(), "[SPECTRUM] "), 1);
    for (uint32_t a = 0; a < 10; a++) EXPECT_EQ(ptr_spectrum_roms[SPECTRUM_ROM_BYTES + a], snap[27 + a]);
    EXPECT_EQ(ptr_spectrum_roms[SPECTRUM_ROM_BYTES + 10], 0);
    EXPECT_EQ(spec_I, 0x21);
    // Ten header bytes only: the rest of the header reads as zero.
    snap.resize(10);
    spectrumCopyImages(nullptr, 0, snap.data(), snap.size());
    EXPECT_EQ(spec_I, 0x21);
    EXPECT_EQ(spec_A, 0);
}

TEST_F(HomeComputer, PoppingTheProgramCounterWrapsTheStackAddress) {
    const std::vector<uint8_t> rom = romBytes(SPECTRUM_ROM_BYTES);
    // With SP at 0xFFFF the low byte comes from the last RAM address, 0xFC, and the high byte from
    // address 0, the ROM's 1. The program counter is therefore 0x01FC, and SP goes from 0xFFFF
    // past zero to 1.
    std::vector<uint8_t> snap = snapshotWith({{23, 0xFF}, {24, 0xFF}});
    spectrumCopyImages(rom.data(), rom.size(), snap.data(), snap.size());
    EXPECT_EQ(spec_PC, uint16_t(ptr_spectrum_roms[0xFFFF] | ptr_spectrum_roms[0] << 8));
    EXPECT_EQ(spec_PC, uint16_t(snap.back() | rom[0] << 8));
    EXPECT_EQ(spec_SP, 0x0001);
}

TEST_F(HomeComputer, ControllerThreesButtonsChooseTheGame) {
    // The pairs at the end fix the priority: 0x0002 beats 0x0001, 0x0001 beats 0x0008, and 0x0004
    // beats 0x0200. The remaining directions of the pad choose game 0, as holding nothing does.
    const struct Case {
        uint16_t buttons;
        int32_t game;
    } cases[] = {{0, 0},      {0x0002, 0}, {0x0001, 1}, {0x0008, 2}, {0x0004, 3}, {0x0200, 4},
                 {0x0100, 0}, {0x0800, 0}, {0x0400, 0}, {0x0003, 0}, {0x0009, 1}, {0x0204, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons);
        // Each round sets the screen up again, so the title bank is emptied first and doesn't fill
        // up over the twelve rounds.
        mempResetBank(FRONT_TITLE_BANK);
        // 9 is not among the expected games, so a 0 in the result was really written by the
        // set-up.
        spec_cur_rom_id = 9;
        testsupport::holdPad(2, c.buttons);
        testsupport::holdPad(0, 0x0002); // controller 1 is not asked
        joyConsumeSamplesWrapper();
        testing::internal::CaptureStdout();
        init_menu19_spectrum();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(spec_cur_rom_id, c.game);
    }
}

// ---- Each frame ----

TEST_F(HomeComputer, ControllerOneMapsOntoTheJoystickAndTheKeyboard) {
    // The joystick byte sets a bit for each direction held: 1 right, 2 left, 4 down, 8 up, and
    // 0x10 for fire. The keyboard rows work the other way round, a cleared bit being a pressed
    // key. Keys pressed together in one row combine: 0xFE and 0xEF give the 0xEE of game 1's A
    // with pad right.
    const struct Case {
        const char* name;
        uint8_t game;
        uint16_t buttons;
        int8_t stickX, stickY;
        uint8_t joystick;
        std::array<uint8_t, 8> rows;
    } cases[] = {
        {"nothing", 0, 0, 0, 0, 0x00, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"pad right and fire", 0, 0x0100 | 0x2000, 0, 0, 0x11, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"C left and C up", 0, 0x0002 | 0x0008, 0, 0, 0x0A, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"pad down", 0, 0x0400, 0, 0, 0x04, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"stick right and up", 0, 0, 80, 80, 0x09, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"stick left and down", 0, 0, -80, -80, 0x06, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"stick a little right", 0, 0, 20, 0, 0x00, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"game 0, A", 0, 0x8000, 0, 0, 0x00, {0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"game 1, B", 1, 0x4000, 0, 0, 0x00, {0xFD, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"game 1, A and pad right", 1, 0x8100, 0, 0, 0x01, {0xFD, 0xFF, 0xFF, 0xFF, 0xEE, 0xFF, 0xFF, 0xFF}},
        {"game 1, pad left and down", 1, 0x0600, 0, 0, 0x06, {0xFF, 0xFF, 0xFF, 0xE7, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"game 2, A", 2, 0x8000, 0, 0, 0x08, {0xFF, 0xFF, 0xFF, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"game 3, A", 3, 0x8000, 0, 0, 0x00, {0xFD, 0xFF, 0xFF, 0xFF, 0xEF, 0xFF, 0xFF, 0xFF}},
        {"game 3, B", 3, 0x4000, 0, 0, 0x00, {0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0xFF, 0xFF, 0xFE}},
        {"game 4, B", 4, 0x4000, 0, 0, 0x04, {0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"game 4, pad right", 4, 0x0100, 0, 0, 0x01, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spec_cur_rom_id = c.game;
        // Zeros mean that every key is down, so the expected 0xFF rows appear only if the handler
        // releases the keys before it applies the buttons.
        std::fill(std::begin(spec_keyboard_buffer), std::end(spec_keyboard_buffer), 0x00);
        testsupport::holdPad(0, c.buttons, c.stickX, c.stickY);
        spectrum_p1controller_to_joystick();
        EXPECT_EQ(spectrum_joystick_state, c.joystick);
        EXPECT_EQ(std::vector<uint8_t>(std::begin(spec_keyboard_buffer), std::end(spec_keyboard_buffer)),
                  std::vector<uint8_t>(c.rows.begin(), c.rows.end()));
    }
}

TEST_F(HomeComputer, ButtonL_ZeroesTheRomBytesOnly) {
    const std::vector<uint8_t> rom = romBytes(SPECTRUM_ROM_BYTES);
    const std::vector<uint8_t> snap = snapshotWith({});
    spectrumCopyImages(rom.data(), rom.size(), snap.data(), snap.size());
    testsupport::holdPad(0, 0x0020);
    spectrum_p1controller_to_joystick();
    for (uint32_t a = 0; a < SPECTRUM_ROM_BYTES; a++) ASSERT_EQ(ptr_spectrum_roms[a], 0) << a;
    // The first RAM byte is 3 in the pattern, so clearing one byte too many would be noticed.
    EXPECT_EQ(ptr_spectrum_roms[SPECTRUM_ROM_BYTES], snap[SPECTRUM_SNAPSHOT_HEADER]);
}

TEST_F(HomeComputer, PortsReadTheKeyboardHalfRowsOrTheJoystick) {
    // Row n has only bit n clear, so the value read tells which rows were combined.
    const uint8_t rows[8] = {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F};
    std::copy(std::begin(rows), std::end(rows), std::begin(spec_keyboard_buffer));
    spectrum_joystick_state = 0x15;
    // With low byte 0xFE, each 0 bit of the high byte selects a row and the selected rows are
    // ANDed: 0xFC picks rows 0 and 1, giving 0xFE & 0xFD = 0xFC, and 0xFF picks none. Low byte
    // 0x1F returns the joystick whatever the high byte is, and 0xFD reads 0xFF.
    const struct Case {
        uint8_t high, low, value;
    } cases[] = {
        {0x7F, 0xFE, 0x7F}, {0xFE, 0xFE, 0xFE}, {0xFD, 0xFE, 0xFD}, {0x00, 0xFE, 0x00},
        {0xFC, 0xFE, 0xFC}, {0xFF, 0xFE, 0xFF}, {0x12, 0x1F, 0x15}, {0x7F, 0xFD, 0xFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spectrum_input_handling(c.high, c.low), c.value) << std::hex << int(c.high) << int(c.low);
    // Only the low three bits are kept, 0xFB & 7 = 3. The later write to 0xFD must leave that 3 in
    // place.
    spectrumPortWrite(0xFE, 0xFB);
    EXPECT_EQ(spec_OUT_port, 3);
    spectrumPortWrite(0xFD, 0x05);
    EXPECT_EQ(spec_OUT_port, 3);
}

// ---- The screen ----

TEST_F(HomeComputer, ACellTurnsItsBitsIntoInkAndPaperIndexes) {
    // Attribute bits 0 to 2 are the ink, 3 to 5 the paper, bit 6 adds 8 to both, and bit 7 swaps
    // them in the second phase. 0x31 is ink 1 on paper 6, so the bits 10000001 become 16 66 66 61,
    // one hex digit a pixel from the left.
    const struct Case {
        const char* name;
        uint8_t attribute, bits, phase;
        std::array<uint8_t, 4> out;
    } cases[] = {
        {"bright white on black", 0x47, 0xF0, 0, {0xFF, 0xFF, 0x88, 0x88}},
        {"white on black", 0x07, 0xF0, 0, {0x77, 0x77, 0x00, 0x00}},
        {"pairs split", 0x07, 0xA5, 0, {0x70, 0x70, 0x07, 0x07}},
        {"blue on yellow", 0x31, 0x81, 0, {0x16, 0x66, 0x66, 0x61}},
        {"flashing, first phase", 0x87, 0xF0, 0, {0x77, 0x77, 0x00, 0x00}},
        {"flashing, second phase", 0x87, 0xF0, 1, {0x00, 0x00, 0x77, 0x77}},
        {"bright and flashing", 0xC7, 0xF0, 1, {0x88, 0x88, 0xFF, 0xFF}},
        {"steady in the second phase", 0x47, 0xF0, 1, {0xFF, 0xFF, 0x88, 0x88}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cell column 9, row 17: tile row 2, column 1, eight pixels into it both ways.
        paintCell(72, 136, c.attribute, c.bits);
        spectrum_flash_phase = c.phase;
        spectrumConvertCell(72, 136);
        for (int32_t row = 0; row < 8; row++) EXPECT_EQ(convertedRow(72, 136, row), c.out) << row;
    }
    // Rows come from the screen's interleaved layout: pixel row y + r is 256 bytes on.
    ptr_spectrum_roms[0x4000 + 0x1029 + 256 * 3] = 0x0F;
    // The cell still has the last case's attribute and the second phase, but without the flash bit
    // nothing swaps: 0x0F gives two bytes of paper 8, then two of ink 15.
    spectrumConvertCell(72, 136);
    EXPECT_EQ(convertedRow(72, 136, 3), (std::array<uint8_t, 4>{0x88, 0x88, 0xFF, 0xFF}));
    EXPECT_EQ(convertedRow(72, 136, 2), (std::array<uint8_t, 4>{0xFF, 0xFF, 0x88, 0x88}));
}

TEST_F(HomeComputer, FlashingCellsSwapEvery25FramesAndOthersConvertOnlyThen) {
    paintCell(0, 0, 0x87, 0xF0);  // flashing
    paintCell(8, 0, 0x07, 0xF0);  // steady
    paintCell(248, 184, 0x47, 0xFF); // the last cell
    spectrumConvertScreen(); // frame 1: every cell, dirty from entry
    EXPECT_EQ(convertedRow(0, 0, 0)[0], 0x77);
    EXPECT_EQ(convertedRow(8, 0, 0)[0], 0x77);
    EXPECT_EQ(convertedRow(248, 184, 7)[3], 0xFF);
    // A change to the steady cell shows only at the next flash toggle.
    paintCell(8, 0, 0x47, 0xF0);
    int32_t frame = 1;
    // Runs frames 2 to 24, the last one before the toggle, so the old picture of both cells must
    // still be there.
    for (; frame < 24; frame++) spectrumConvertScreen();
    EXPECT_EQ(convertedRow(8, 0, 0)[0], 0x77);
    EXPECT_EQ(convertedRow(0, 0, 0)[0], 0x77);
    // The toggle resets the counter and reconverts the steady cells too, which is how the direct
    // write to memory above finally shows.
    spectrumConvertScreen(); // frame 25
    EXPECT_EQ(spectrum_flash_phase, 1);
    EXPECT_EQ(spectrum_flash_counter, 0);
    EXPECT_EQ(convertedRow(8, 0, 0)[0], 0xFF);
    EXPECT_EQ(convertedRow(0, 0, 0), (std::array<uint8_t, 4>{0x00, 0x00, 0x77, 0x77}));
    for (int32_t i = 0; i < 24; i++) spectrumConvertScreen();
    EXPECT_EQ(convertedRow(0, 0, 0)[0], 0x00);
    spectrumConvertScreen(); // frame 50
    EXPECT_EQ(spectrum_flash_phase, 0);
    EXPECT_EQ(convertedRow(0, 0, 0)[0], 0x77);
    for (uint32_t i = 0; i < SPECTRUM_CELLS; i++) ASSERT_EQ(ptr_300alloc[i], 0) << i;
}

TEST_F(HomeComputer, AChangeRequestForMenu25GivesTwelveBlackTiles) {
    current_menu = MENU_MODE_SELECT;
    frontChangeMenu(MENU_HOME_COMPUTER, 1);
    testing::internal::CaptureStdout();
    // The request takes effect over several passes of menu_init. The limit of ten turns a change
    // that never happens into a failed assertion instead of a hang.
    for (int32_t f = 0; f < 10 && current_menu != MENU_HOME_COMPUTER; f++) {
        testsupport::holdPad(0, 0);
        joyConsumeSamplesWrapper();
        dynInitMemory();
        menu_init();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(current_menu, MENU_HOME_COMPUTER);
    EXPECT_EQ(countLines(out, "[SPECTRUM] "), 1) << out;

    std::vector<Gfx> list(1 << 14);
    list.resize(size_t(menu_jump_constructor_handler(list.data()) - list.data()));
    std::vector<std::pair<uint32_t, uint32_t>> corners;
    // A texture rectangle takes three commands, and the step per pixel is in the third, hence the
    // bound of i + 2.
    for (size_t i = 0; i + 2 < list.size(); i++) {
        if (gfxOpcode(list[i]) != G_TEXRECT) continue;
        const uint64_t w0 = list[i].w0, w1 = list[i].w1;
        // Coordinates are in quarter pixels: dividing by 4 gives the corner in pixels, and the
        // difference of 256 checked below is a 64-pixel side.
        corners.push_back({uint32_t(w1 >> 12 & 0xFFF) / 4, uint32_t(w1 & 0xFFF) / 4});
        EXPECT_EQ(uint32_t(w0 >> 12 & 0xFFF) - uint32_t(w1 >> 12 & 0xFFF), 256u);
        EXPECT_EQ(uint32_t(w0 & 0xFFF) - uint32_t(w1 & 0xFFF), 256u);
        EXPECT_EQ(uint32_t(list[i + 2].w1), 0x04000400u) << "one texel a pixel";
    }
    std::vector<std::pair<uint32_t, uint32_t>> want;
    // Four by three tiles make 256 x 192, centred on 320 x 240 with margins of 32 and 24. The
    // comparison also fixes the order, row by row from the top left.
    for (uint32_t r = 0; r < 3; r++)
        for (uint32_t c = 0; c < 4; c++) want.push_back({32 + 64 * c, 24 + 64 * r});
    EXPECT_EQ(corners, want);
    // Zeroed memory converts to palette entry 0 (black) everywhere.
    for (uint32_t i = 0; i < SPECTRUM_SCREEN_BYTES; i++) ASSERT_EQ(ptr_6000alloc[i], 0x00) << i;
}

} // namespace spectest
