// front_homecomputer.cpp -- the home-computer screen: a 48K machine's memory loaded from the ROM and a
// snapshot, controller 1 mapped onto its joystick and keyboard, and its screen memory converted into
// twelve 4-bit tiles each frame. No processor runs: the picture is the snapshot's screen.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "formats/gfx_qzo_words.h"
#include "game/blood/blood.h"
#include "game/front/front_local.h"
#include "game/joy/joy.h"
#include "game/memp/memp.h"
#include "game/ob/ob.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_command.h"
#include "renderer/gfx_public.h"

// Fills a 64 KB memory image from a ROM and a snapshot file, then turns its bitmap and attribute
// bytes into 4-bit indexed tiles for the display list. The menu's init step allocates the buffers
// and loads the files, and its interface step reads the pad and converts cells flagged as stale.
// The constructor step then emits one textured rectangle per tile. These steps meet in the
// file-scope pointers and state below, so init has to run first; when an allocation fails, the
// null pointers make conversion and tile drawing return early.
uint8_t* ptr_spectrum_roms = nullptr;
uint8_t* ptr_6000alloc = nullptr;
// One stale flag per 8x8 character cell, 32 by 24. Nonzero means the cell is converted on the next
// pass, which then clears the whole array.
uint8_t* ptr_300alloc = nullptr;
// Parity table for byte values: 4 where the number of set bits is even, 0 where it is odd.
uint8_t* ptr_pc_keyboard_table_alloc = nullptr;
uint8_t spec_I = 0, spec_R = 0, spec_F = 0, spec_A = 0;
// Header bytes 1-14 copied unchanged, so the pairs stay in snapshot order with the low byte first.
uint8_t spec_register_pairs[14] = {};
uint16_t spec_IY = 0, spec_IX = 0, spec_SP = 0, spec_PC = 0;
uint8_t spec_IFF2_lower = 0, spec_IFF2_upper = 0;
uint8_t spec_IM = 0;
// Index into romnames; it also selects the button-to-key mapping in
// spectrum_p1controller_to_joystick.
uint8_t spec_cur_rom_id = 0;
// Eight keyboard half rows, active low: a clear bit is a pressed key and 0xFF an idle row.
uint8_t spec_keyboard_buffer[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// Active high, unlike the keyboard rows: a set bit is a pushed direction or fire.
uint8_t spectrum_joystick_state = 0;
uint8_t spectrum_flash_counter = 0;
uint8_t spectrum_flash_phase = 0;
uint8_t spec_OUT_port = 0;

constexpr int32_t SPECTRUM_GAMES = 5;
constexpr int32_t SPECTRUM_FLASH_FRAMES = 25;
static uint8_t* ptr_sectrum_monitor_data_temp_buf = nullptr;
static uint8_t* ptr_sectrum_game_data_temp_buf = nullptr;

// RGBA5551 entries: half intensity 0-7, full 8-15; the dimmed eight.
static const uint16_t spec_palette[16] = {0x0001, 0x0021, 0x8001, 0x8021, 0x0401, 0x0421, 0x8401, 0x8421,
                                   0x0001, 0x003F, 0xF801, 0xF83F, 0x07C1, 0x07FF, 0xFFC1, 0xFFFF};
static const uint16_t color_palette_entries_50_percent[8] = {0x0001, 0x001F, 0x03C1, 0x03DF,
                                                      0x7801, 0x781F, 0x7BC1, 0x7BDF};

// The ROM and the six snapshots' names in the file table (entries 0-4 can be chosen).
#define HOME_COMPUTER_ROM(name) static const char* const spec_rom_name = name;
// The .def file is expanded twice. This pass keeps the ROM entry and drops the snapshots; the next
// does the reverse.
#define HOME_COMPUTER_SNAPSHOT(n, name)
#include "data/home_computer_files.def"
#undef HOME_COMPUTER_ROM
#undef HOME_COMPUTER_SNAPSHOT

// The macro's n is ignored, so an entry's position in the .def file is its game number.
static const char* const romnames[6] = {
#define HOME_COMPUTER_ROM(name)
#define HOME_COMPUTER_SNAPSHOT(n, name) name,
#include "data/home_computer_files.def"
#undef HOME_COMPUTER_ROM
#undef HOME_COMPUTER_SNAPSHOT
};

static void run_spectrum_game();
static Gfx* spectrum_draw_screen(Gfx* gdl);

namespace {

constexpr int kBank = FRONT_TITLE_BANK;
constexpr int8_t kPad = 0, kChooserPad = 2;
constexpr uint32_t kParityBytes = 256;
constexpr int32_t kColumns = 32, kRows = 24;
// Four by three tiles of 64 pixels make 256x192, the same area as 32x24 cells of 8 pixels. Two
// pixels share a byte, hence 32 bytes per tile row.
constexpr int32_t kTileSide = 64, kTileColumns = 4, kTileRows = 3, kTileRowBytes = kTileSide / 2;
constexpr int32_t kScreenLeft = 32, kScreenTop = 24;

// Controller 3's buttons choose the game, first match wins.
struct GameButton {
    uint16_t mask;
    int32_t game;
};
// Order is priority: with 0x0002 and 0x0001 both held, game 0 wins.
constexpr GameButton kGameButtons[] = {{0x0002, 0}, {0x0001, 1}, {0x0008, 2}, {0x0004, 3},
                                       {0x0200, 4}, {0x0100, 5}, {0x0800, 6}, {0x0400, 7}};

// Each direction mask joins a D-pad bit with the matching C button, so either one steers.
constexpr uint16_t kRight = 0x0101, kLeft = 0x0202, kDown = 0x0404, kUp = 0x0808, kFire = 0x2000;
constexpr uint16_t kFaceA = CONT_A, kFaceB = CONT_B, kClearRom = CONT_L;
constexpr uint8_t kJoyRight = 0x01, kJoyLeft = 0x02, kJoyDown = 0x04, kJoyUp = 0x08, kJoyFire = 0x10;

constexpr uint32_t kCombine[2] = {qzo::kCombineTexelShadeAlpha.w0, qzo::kCombineTexelShadeAlpha.w1};
constexpr uint32_t kDimRenderMode = 0x00552048u, kScreenRenderMode = 0x0F0A4000u;
constexpr uint32_t kPaletteTmem = 256;

LogBudget s_loadLines(LogArea::Game, "home computer load", 4);

// The palettes as the renderer reads palette memory: big-endian entries.
template <size_t N>
constexpr std::array<uint8_t, 2 * N> bigEndianEntries(const uint16_t (&v)[N]) {
    std::array<uint8_t, 2 * N> out{};
    for (size_t i = 0; i < N; i++) {
        out[2 * i] = uint8_t(v[i] >> 8);
        out[2 * i + 1] = uint8_t(v[i]);
    }
    return out;
}
const std::array<uint8_t, 32> s_screenPalette = bigEndianEntries(spec_palette);
const std::array<uint8_t, 16> s_dimPalette = bigEndianEntries(color_palette_entries_50_percent);

// Returns null when the bank has no room; the caller must check before use.
uint8_t* allocZeroed(uint32_t bytes) {
    auto* p = static_cast<uint8_t*>(mempAllocBytesInBank(bytes, kBank));
    if (p) std::memset(p, 0, bytes);
    return p;
}

uint16_t read16le(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The loaded bytes of a file, or none.
const uint8_t* loadFile(const char* name, size_t* length, uint8_t** keep) {
    auto* p = static_cast<uint8_t*>(_fileNameLoadToBank(name, OB_MODE_INPLACE_TRIM, 0, uint8_t(kBank)));
    *keep = p;
    *length = p ? get_pc_buffer_remaining_value(name) : 0;
    return p;
}

Gfx* put(Gfx* g, uint32_t w0, uint64_t w1 = 0) { return gfxPutWords(g, w0, w1); }

// Copies count 16-bit entries into the upper half of texture memory, where the RDP looks up
// colour-indexed texels. The load field holds count - 1, so 16 entries are sent as 15. The syncs
// keep the tile change and the load from overtaking work still in progress.
Gfx* loadPalette(Gfx* g, const uint8_t* entries, uint32_t count) {
    g = put(g, qzo::word(G_SETTIMG, 0x100000), gfx_pointer_word(entries)); // 16-bit texels, one wide
    g = put(g, qzo::kTileSync);
    g = put(g, qzo::word(G_SETTILE, kPaletteTmem), 0x07000000);
    g = put(g, qzo::kLoadSync);
    g = put(g, qzo::word(G_LOADTLUT), 0x07000000u | (count - 1) << 14);
    return put(g, qzo::kPipeSync);
}

Gfx* drawTile(Gfx* g, int32_t row, int32_t column) {
    const uint8_t* texels = ptr_6000alloc + size_t(row * kTileColumns + column) * SPECTRUM_TILE_BYTES;
    // The block goes in as 16-bit units: 4,096 texels of 4 bits are 1,024 of them, 4 words a line.
    g = put(g, qzo::word(G_SETTIMG, 0x500000), gfx_pointer_word(texels));
    // Tile 7 serves just for loading; tile 0, set up below, describes the same texture memory for
    // drawing.
    g = put(g, qzo::word(G_SETTILE, 0x500000), 0x07000000);
    g = put(g, qzo::kLoadSync);
    // Loads units 0 to 0x3FF, which is 1,024. The low 0x200 is 2048 / 4, the line step for 4 words
    // a line.
    g = put(g, qzo::word(G_LOADBLOCK), 0x073FF200);
    g = put(g, qzo::kPipeSync);
    g = put(g, qzo::word(G_SETTILE, 0x400800), 0); // colour-indexed, 4 bits, 32 bytes a line, palette 0
    g = put(g, qzo::word(G_SETTILESIZE), uint64_t(kTileSide - 1) << 14 | uint64_t(kTileSide - 1) << 2);
    // Rectangle corners are in quarter pixels. Row 0, column 0 gives x0 = 128 and y0 = 96, with x1
    // = 384 and y1 = 352: pixels 32-96 across and 24-88 down.
    const uint32_t x0 = uint32_t(kScreenLeft + kTileSide * column) * 4, y0 = uint32_t(kScreenTop + kTileSide * row) * 4;
    const uint32_t x1 = x0 + kTileSide * 4, y1 = y0 + kTileSide * 4;
    g = put(g, qzo::word(G_TEXRECT, x1 << 12 | y1), uint64_t(x0) << 12 | y0);
    g = put(g, qzo::word(G_RDPHALF_1), 0);
    // 0x0400 is 1.0 in the 5.10 step format, so one texel covers one pixel both ways.
    return put(g, qzo::word(G_RDPHALF_2), 0x04000400);
}

} // namespace

// ---- Menu 25 ----

void init_menu19_spectrum() {
    // Game 0 is the default when no chooser button is held.
    int32_t game = 0;
    for (const GameButton& b : kGameButtons) {
        if (joyGetButtons(kChooserPad, b.mask)) {
            game = b.game;
            break;
        }
    }
    init_spectrum_game(game);
}

// Input is read and cells are converted here, apart from the constructor, which just builds
// drawing commands from the finished tiles.
void interface_menu19_spectrum() {
    frontFolderPerspective();
    run_spectrum_game();
}

Gfx* constructor_menu19_spectrum(Gfx* gdl) {
    gdl = insert_imageDL(gdl);
    gdl = put(gdl, qzo::kCycleType, qzo::kCycle1);
    gdl = put(gdl, qzo::kRenderMode, kDimRenderMode);
    gdl = put(gdl, qzo::kClearGeometry, qzo::kGeomShade | qzo::kGeomShadeSmooth);
    gdl = put(gdl, kCombine[0], kCombine[1]);
    gdl = put(gdl, qzo::kTextureFilter, qzo::kFilterPoint);
    gdl = loadPalette(gdl, s_dimPalette.data(), 8);
    // Turns on palette lookup with 16-bit RGBA entries; without it the 4-bit texels would not be
    // read as palette indices.
    gdl = put(gdl, qzo::kTextureLut, qzo::kLutRgba16);
    return spectrum_draw_screen(gdl);
}

static Gfx* spectrum_draw_screen(Gfx* gdl) {
    // Static palettes live outside the memory the renderer knows; a range held already is ignored.
    gfx_register_texture_source_region(s_screenPalette.data(), s_screenPalette.size());
    gfx_register_texture_source_region(s_dimPalette.data(), s_dimPalette.size());
    gdl = put(gdl, qzo::kPipeSync);
    gdl = loadPalette(gdl, s_screenPalette.data(), 16);
    // Texture rectangles carry no depth for a perspective divide, so correction has to be off.
    gdl = put(gdl, qzo::kTexturePersp, qzo::kPerspOff);
    gdl = put(gdl, qzo::kRenderMode, kScreenRenderMode);
    gdl = put(gdl, kCombine[0], kCombine[1]);
    gdl = put(gdl, qzo::kTextureFilter, qzo::kFilterPoint);
    gdl = put(gdl, qzo::word(G_TEXTURE, 0x000001), 0xFFFFFFFF);
    // With no tile buffer the list still gets its state commands but no rectangles.
    if (!ptr_6000alloc) return gdl;
    for (int32_t r = 0; r < kTileRows; r++)
        for (int32_t c = 0; c < kTileColumns; c++) gdl = drawTile(gdl, r, c);
    return gdl;
}

// ---- The loader ----

void init_spectrum_game(int32_t game) {
    ptr_pc_keyboard_table_alloc = allocZeroed(kParityBytes);
    // For example, 3 has two set bits and stores 4, while 7 has three and stores 0.
    if (ptr_pc_keyboard_table_alloc)
        for (uint32_t v = 0; v < kParityBytes; v++)
            ptr_pc_keyboard_table_alloc[v] = (__builtin_popcount(v) & 1) ? 0 : 4;
    ptr_6000alloc = allocZeroed(SPECTRUM_SCREEN_BYTES);
    ptr_300alloc = allocZeroed(SPECTRUM_CELLS);
    // Flags all cells stale so the first conversion draws the whole picture.
    if (ptr_300alloc) std::memset(ptr_300alloc, 1, SPECTRUM_CELLS);
    ptr_spectrum_roms = allocZeroed(SPECTRUM_MEMORY_BYTES);
    if (!ptr_pc_keyboard_table_alloc || !ptr_6000alloc || !ptr_300alloc || !ptr_spectrum_roms) {
        // Without its memory the screen draws nothing and the steps do nothing.
        if (s_loadLines.take()) std::printf("[SPECTRUM] no room in bank %d for the home computer's memory\n", kBank);
        ptr_6000alloc = ptr_300alloc = ptr_spectrum_roms = nullptr;
        return;
    }

    size_t romLength = 0, snapshotLength = 0;
    const uint8_t* rom = loadFile(spec_rom_name, &romLength, &ptr_sectrum_monitor_data_temp_buf);
    // The chooser can pass 5, 6 or 7; these and negative numbers fall back to game 0, keeping the
    // romnames index in range.
    spec_cur_rom_id = uint8_t(game >= 0 && game < SPECTRUM_GAMES ? game : 0);
    const uint8_t* snapshot = loadFile(romnames[spec_cur_rom_id], &snapshotLength, &ptr_sectrum_game_data_temp_buf);
    spectrumCopyImages(rom, romLength, snapshot, snapshotLength);
}

// Lays the ROM at address 0 and the snapshot's RAM directly above it, then unpacks the header into
// the register variables. Either input may be null or short: lengths are clamped before copying,
// and bytes not supplied leave memory as it was.
void spectrumCopyImages(const uint8_t* rom, size_t romLength, const uint8_t* snapshot, size_t snapshotLength) {
    if (!ptr_spectrum_roms) return;
    uint8_t* memory = ptr_spectrum_roms;
    // A null pointer overrides whatever length came with it, so the copies below never read
    // through null.
    if (!rom) romLength = 0;
    if (!snapshot) snapshotLength = 0;
    const size_t romBytes = romLength < SPECTRUM_ROM_BYTES ? romLength : SPECTRUM_ROM_BYTES;
    if (romBytes) std::memcpy(memory, rom, romBytes);

    // A short snapshot keeps what it holds; its missing header bytes read as zero.
    uint8_t header[SPECTRUM_SNAPSHOT_HEADER] = {};
    const size_t headerBytes = snapshotLength < SPECTRUM_SNAPSHOT_HEADER ? snapshotLength : SPECTRUM_SNAPSHOT_HEADER;
    if (headerBytes) std::memcpy(header, snapshot, headerBytes);
    // Cannot underflow, as headerBytes is at most snapshotLength: a 10-byte snapshot gives 10
    // header bytes and 0 of RAM.
    const size_t ramAvailable = snapshotLength - headerBytes;
    const size_t ramBytes = ramAvailable < SPECTRUM_SNAPSHOT_RAM ? ramAvailable : SPECTRUM_SNAPSHOT_RAM;
    if (ramBytes) std::memcpy(memory + SPECTRUM_ROM_BYTES, snapshot + SPECTRUM_SNAPSHOT_HEADER, ramBytes);

    // The budget is tested last, so a complete load does not use up a log line.
    if ((romBytes < SPECTRUM_ROM_BYTES || ramBytes < SPECTRUM_SNAPSHOT_RAM) && s_loadLines.take())
        std::printf("[SPECTRUM] ROM %zu of %u bytes, snapshot %u: %zu of %u bytes; the rest of memory stays zero\n",
                    romBytes, SPECTRUM_ROM_BYTES, unsigned(spec_cur_rom_id), headerBytes + ramBytes,
                    SPECTRUM_SNAPSHOT_HEADER + SPECTRUM_SNAPSHOT_RAM);

    spec_I = header[0];
    std::memcpy(spec_register_pairs, header + 1, sizeof spec_register_pairs);
    spec_IY = read16le(header + 15);
    spec_IX = read16le(header + 17);
    // Bit 2 of header byte 19 is the saved interrupt flag; both copies start equal.
    spec_IFF2_lower = spec_IFF2_upper = (header[19] & 0x04) ? 1 : 0;
    spec_R = header[20];
    spec_F = header[21];
    spec_A = header[22];
    const uint16_t sp = read16le(header + 23);
    // Interrupt mode 1 is stored as 2 and mode 2 as 3; other header values become 0.
    spec_IM = header[25] == 1 ? 2 : header[25] == 2 ? 3 : 0;
    // The stack pointer's address wraps within the 64 KB.
    spec_PC = uint16_t(memory[sp] | memory[uint16_t(sp + 1)] << 8);
    spec_SP = uint16_t(sp + 2);
}

// ---- Each frame ----

static void run_spectrum_game() {
    spectrum_p1controller_to_joystick();
    spectrumConvertScreen();
}

// The processor step and a second step; both empty, and nothing calls them.
[[maybe_unused]] static void spectrum_hw_emulation() {}
[[maybe_unused]] static void spectrumStepStub() {}

// Rebuilds the joystick byte and all keyboard rows from scratch, so a released button leaves
// nothing pressed. Directions and fire work alike for all games; the switch then adds keys for the
// loaded one.
void spectrum_p1controller_to_joystick() {
    joyConsumeSamplesWrapper();
    const uint16_t b = joyGetButtons(kPad, 0xFFFF);
    const int32_t x = joyGetStickXInRange(kPad, -3, 3), y = joyGetStickYInRange(kPad, -3, 3);
    uint8_t* keys = spec_keyboard_buffer;
    std::memset(keys, 0xFF, sizeof spec_keyboard_buffer);
    uint8_t joy = 0;
    // The stick is scaled to -3..3 and counts as pushed from 2 or -2, so small movements are
    // ignored.
    if ((b & kRight) || x > 1) joy |= kJoyRight;
    if ((b & kLeft) || x < -1) joy |= kJoyLeft;
    if ((b & kUp) || y > 1) joy |= kJoyUp;
    if ((b & kDown) || y < -1) joy |= kJoyDown;
    if (b & kFire) joy |= kJoyFire;

    const bool face = (b & (kFaceA | kFaceB)) != 0;
    // Row 4 bit 0 is the 0 key and bit 4 the 6 key; row 3 bits 3 and 4 are 4 and 5; row 0 bit 1 is
    // Z; row 7 bit 0 is Space.
    switch (spec_cur_rom_id) {
    case 0:
        if (face) keys[4] = 0xFE;
        break;
    case 1:
        if (face) {
            keys[4] = 0xFE;
            keys[0] = 0xFD;
        }
        // Left, down and right on the D-pad also press 4, 5 and 6. The masks with &= keep keys
        // already down in the same row: a face button plus right gives 0xFE & 0xEF = 0xEE, so 0
        // and 6 are both held.
        if (b & 0x0200) keys[3] = 0xF7;
        if (b & 0x0400) keys[3] &= uint8_t(~0x10);
        if (b & 0x0100) keys[4] &= uint8_t(~0x10);
        break;
    case 2:
        if (face) {
            joy |= kJoyUp;
            keys[3] = 0xEF;
        }
        break;
    case 3:
        if (face) {
            keys[4] = 0xEF;
            if (b & kFaceA) keys[0] = 0xFD;
            if (b & kFaceB) keys[7] = 0xFE;
        }
        break;
    case 4:
        if (face) {
            joy |= kJoyDown;
            keys[4] = 0xFE;
        }
        break;
    default: break;
    }
    // Wipes just the ROM area, again on each frame the button is held. The snapshot's screen lies
    // above it and stays visible; the ROM returns with the next init.
    if ((b & kClearRom) && ptr_spectrum_roms) std::memset(ptr_spectrum_roms, 0, SPECTRUM_ROM_BYTES);
    spectrum_joystick_state = joy;
}

// Answers a port read. On the keyboard port, each clear bit in high selects a row, and selected
// rows are ANDed so a key pressed in one of them shows as 0. For example, high = 0xE7 combines
// rows 3 and 4, and high = 0xFF selects none and reads 0xFF. Ports not handled read 0xFF too.
uint8_t spectrum_input_handling(uint8_t high, uint8_t low) {
    if (low == 0xFE) {
        uint8_t v = (high & 1) ? 0xFF : spec_keyboard_buffer[0];
        for (int k = 1; k < 8; k++)
            if (!(high & (1 << k))) v &= spec_keyboard_buffer[k];
        return v;
    }
    if (low == 0x1F) return spectrum_joystick_state;
    return 0xFF;
}

void spectrumPortWrite(uint8_t low, uint8_t value) {
    // The low three bits are the border colour: 0x1A stores 2.
    if (low == 0xFE) spec_OUT_port = value & 7;
}

// ---- The screen ----

void spectrumConvertScreen() {
    if (!ptr_300alloc || !ptr_spectrum_roms || !ptr_6000alloc) return;
    spectrum_flash_counter = uint8_t(spectrum_flash_counter + 1);
    // On the 25th call the counter restarts and the phase flips, so a full flash cycle takes 50
    // calls. All cells are flagged before the loop, so the new phase shows in this same pass.
    if (spectrum_flash_counter % SPECTRUM_FLASH_FRAMES == 0) {
        spectrum_flash_counter = 0;
        std::memset(ptr_300alloc, 1, SPECTRUM_CELLS);
        spectrum_flash_phase ^= 1;
    }
    for (int32_t cy = 0; cy < kRows; cy++)
        for (int32_t cx = 0; cx < kColumns; cx++)
            if (ptr_300alloc[cx + cy * kColumns]) spectrumConvertCell(cx * 8, cy * 8);
    std::memset(ptr_300alloc, 0, SPECTRUM_CELLS);
}

// Takes the pixel position of a cell's top-left corner; both coordinates should be multiples of 8,
// as the caller passes. Positions outside 256x192 are ignored.
void spectrumConvertCell(int32_t x, int32_t y) {
    if (!ptr_spectrum_roms || !ptr_6000alloc || x < 0 || y < 0 || x >= kColumns * 8 || y >= kRows * 8) return;
    const uint8_t* memory = ptr_spectrum_roms;
    const uint8_t attribute = memory[SPECTRUM_ATTRIBUTES + (y / 8) * kColumns + x / 8];
    uint8_t ink = attribute & 7, paper = (attribute >> 3) & 7;
    // The swap comes before the brightness offset, which applies to both colours alike. Attribute
    // 0xC2 has ink 2 and paper 0; in phase 1 they become 0 and 2, then 8 and 10.
    if ((attribute & 0x80) && spectrum_flash_phase == 1) {
        const uint8_t t = ink;
        ink = paper;
        paper = t;
    }
    if (attribute & 0x40) {
        ink = uint8_t(ink + 8);
        paper = uint8_t(paper + 8);
    }
    // Screen memory is split into thirds of 64 lines, and within a third it is not stored line by
    // line. For x = 8, y = 72 the terms are 0x800 for the second third, 0x20 for its second cell
    // row and 1 for the column: offset 0x821.
    const uint32_t bitmap =
        SPECTRUM_SCREEN + uint32_t(((y << 5) & 0x1800) | ((y << 8) & 0x700) | ((y << 2) & 0xE0) | (x / 8));
    uint8_t* tile = ptr_6000alloc + size_t((y / kTileSide) * kTileColumns + x / kTileSide) * SPECTRUM_TILE_BYTES;
    for (int32_t row = 0; row < 8; row++) {
        // Successive pixel lines of one cell lie 256 bytes apart.
        const uint8_t bits = memory[bitmap + 256u * uint32_t(row)];
        uint8_t* out = tile + size_t((y % kTileSide) + row) * kTileRowBytes + (x % kTileSide) / 2;
        for (int32_t pair = 0; pair < 4; pair++) {
            // Walks the bits from the left in pairs, the left pixel going to the high nibble. With
            // ink 0 and paper 7, bits 0xA0 give 07 07 77 77.
            const int32_t hi = 7 - 2 * pair;
            const uint8_t left = (bits >> hi) & 1 ? ink : paper, right = (bits >> (hi - 1)) & 1 ? ink : paper;
            out[pair] = uint8_t(left << 4 | right);
        }
    }
}
