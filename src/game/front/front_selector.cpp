// front_selector.cpp -- starting a stage without the menus: the post-stage menu of a direct start,
// the keyboard level selector with its automation switches, and the title intro's matrix buffers.
#include <SDL_scancode.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "formats/gfx_qzo_command.h"
#include "formats/math_types.h"
#include "game/boss/boss.h"
#include "game/front/front_local.h"
#include "game/lv/lv.h"
#include "game/memp/memp.h"
#include "game/music/music.h"
#include "game/text/text.h"
#include "game/vi/vi.h"
#include "platform/env/switches.h"
#include "platform/input/input.h"
#include "renderer/gfx_command.h"

// Starts a stage without the menus, from the keyboard or from switches. pcLevelSelectorActivate
// resets the state; pc_level_selector_constructor then does one frame per call: it compares the
// keys with the last frame's, moves a cursor through the levels and then the difficulties, and
// draws the list, until startSelectedStage hands both choices over and switches the selector off.
// A level given by switch replaces the keyboard and starts after a frame count. The remaining
// functions choose the menu that follows a stage and allocate the intro's matrices.
constexpr int32_t PC_LEVEL_ROWS = 22;
constexpr int32_t PC_SELECTOR_VISIBLE_ROWS = 11;
struct PcLevelRow {
    int32_t stage;
    const char* name;
};
static const PcLevelRow pc_level_table[PC_LEVEL_ROWS] = {
    {33, "Dam"},       {34, "Facility"}, {35, "Runway"},   {36, "Surface 1"}, {9, "Bunker 1"},  {20, "Silo"},
    {26, "Frigate"},   {43, "Surface 2"}, {27, "Bunker 2"}, {22, "Statue"},    {24, "Archives"}, {29, "Streets"},
    {30, "Depot"},     {25, "Train"},    {37, "Jungle"},   {23, "Control"},   {39, "Caverns"},  {41, "Cradle"},
    {38, "Temple"},    {31, "Complex"},  {28, "Aztec"},    {32, "Egyptian"},
};
static const char* const pc_difficulty_names[3] = {"Agent", "Secret Agent", "K4 Agent"};

int32_t pc_selector_active = 0;
int32_t pc_selector_cursor = 0;
int32_t pc_selecting_difficulty = 0;
// -2 means the switches have not been read, -1 that no valid level was given, and 0 or more is the
// row to start without keys.
int32_t pc_auto_level_index = -2;
int32_t pc_auto_difficulty = 0;
static int32_t pc_difficulty_cursor = 0;
static uint8_t pc_key_prev_up = 0, pc_key_prev_down = 0, pc_key_prev_enter = 0;
// Frames shown before an automatic start: at 1 the first call draws the list and the second starts
// the stage; at 0 the first call starts it.
static int32_t pc_auto_delay = 1;
static int32_t pc_auto_frame = 0;

int32_t intro_matrix_slot = 0;
void* matrixBufferPelkLogo0 = nullptr;
void* matrixBufferPelkLogo1 = nullptr;
void* matrixBufferPelkLogo2 = nullptr;
void* matrixBufferGunbarrel0 = nullptr;
void* matrixBufferGunbarrel1 = nullptr;
void* matrixBufferIntroBackdrop = nullptr;
void* matrixBufferIntroTavo = nullptr;

int32_t g_pcDirectBootLevelActive = 0;

namespace {

constexpr int32_t kNameChars = 31;
constexpr uint32_t kListFill = 0x10D110D1; // dark blue, 5-5-5-1, twice
constexpr uint32_t kWhite = 0xFFFFFFFF;

// Letters lower-cased, digits kept, the rest dropped; at most 31 characters.
void normaliseName(const char* in, char out[kNameChars + 1]) {
    int n = 0;
    // "Surface 1", "surface-1" and "SURFACE1" all come out as surface1, so the switch text and the
    // table names can be compared directly.
    for (; *in && n < kNameChars; in++) {
        // The cast keeps characters above 127 from reaching the ctype functions as negative
        // values, for which their behaviour is undefined.
        const unsigned char c = static_cast<unsigned char>(*in);
        if (std::isalpha(c))
            out[n++] = static_cast<char>(std::tolower(c));
        else if (std::isdigit(c))
            out[n++] = static_cast<char>(c);
    }
    out[n] = '\0';
}

// The whole text is an optional '-' and decimal digits; the value saturates.
bool parseWholeNumber(const char* text, int64_t* value) {
    const char* p = text;
    const bool negative = *p == '-';
    if (negative) p++;
    if (!*p) return false;
    int64_t v = 0;
    for (; *p; p++) {
        if (*p < '0' || *p > '9') return false;
        // Digits stop counting once the value has reached INT32_MAX, so it stays far inside 64
        // bits; the loop still checks the remaining characters.
        if (v < INT32_MAX) v = v * 10 + (*p - '0');
    }
    *value = negative ? -v : v;
    return true;
}

// Leading blanks, a sign and digits, as the C library's atoi reads them, without its overflow.
int32_t leadingInteger(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) text++;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') text++;
    int64_t v = 0;
    for (; *text >= '0' && *text <= '9'; text++)
        if (v <= INT32_MAX) v = v * 10 + (*text - '0');
    if (negative) v = -v;
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

void readAutomationSwitches() {
    const char* level = sw::HALVO_AUTO_SELECT_LEVEL.text();
    // An unset or empty switch gives -1, which also replaces -2, so the switches are not read
    // again in the next frame.
    pc_auto_level_index = level && *level ? pcParseAutoLevel(level) : -1;
    const char* difficulty = sw::HALVO_AUTO_SELECT_DIFFICULTY.text();
    pc_auto_difficulty = difficulty && *difficulty ? pcParseAutoDifficulty(difficulty) : 0;
    const char* delay = sw::HALVO_AUTO_SELECT_DELAY.text();
    pc_auto_delay = delay ? leadingInteger(delay) : 1;
    if (pc_auto_delay < 0) pc_auto_delay = 0;
}

struct SelectorKeys {
    uint8_t up, down, enter, escape;
};

SelectorKeys readKeys() {
    int count = 0;
    const uint8_t* state = inputKeyboardState(&count);
    auto held = [&](SDL_Scancode a, SDL_Scancode b) -> uint8_t {
        if (!state) return 0;
        // The count check keeps both scancodes inside the state array; with no state at all the
        // keys read as released.
        return ((a < count && state[a]) || (b < count && state[b])) ? 1 : 0;
    };
    return SelectorKeys{held(SDL_SCANCODE_UP, SDL_SCANCODE_W), held(SDL_SCANCODE_DOWN, SDL_SCANCODE_S),
                        held(SDL_SCANCODE_RETURN, SDL_SCANCODE_SPACE), held(SDL_SCANCODE_ESCAPE, SDL_SCANCODE_ESCAPE)};
}

void startSelectedStage() {
    frontStartSoloStageInFolder0(pc_level_table[pc_selector_cursor].stage, pc_difficulty_cursor);
    pc_selector_active = 0;
}

// x and y are taken by value because textRender gets their addresses; the caller's coordinates
// stay as they were.
Gfx* drawText(Gfx* gdl, int32_t x, int32_t y, const char* text) {
    return textRender(gdl, &x, &y, text, ptrFontLargeChars, ptrFontLarge, kWhite, viGetX(), viGetY(), 0, 0);
}

Gfx* drawSelector(Gfx* gdl) {
    *gdl++ = gfxMakeCommand(G_RDPPIPESYNC);
    *gdl++ = gfxMakeCommand(G_SETOTHERMODE_H, 20 << 8 | 2, 3u << 20); // cycle type: fill
    *gdl++ = gfxMakeCommand(G_SETFILLCOLOR, 0, kListFill);
    // The panel covers the whole frame, not only the small screen's 320 x 240: on the menus' 440 x 330
    // the footer, 20 above the frame's foot, would otherwise stand below it.
    const uint32_t right = uint32_t(std::clamp<int32_t>(viGetX(), 1, 1024) - 1);
    // The command takes quarter pixels in 12-bit fields: a width of 320 gives 319 * 4 = 1276, and
    // the cap of 1024 gives 4092, still below 4096.
    const uint32_t bottom = uint32_t(std::clamp<int32_t>(viGetY(), 1, 1024) - 1);
    *gdl++ = gfxMakeCommand(G_FILLRECT, right * 4 << 12 | bottom * 4, 0);
    *gdl++ = gfxMakeCommand(G_RDPPIPESYNC);
    gdl = microcode_constructor(gdl);
    const int32_t footerY = viGetY() - 20;
    if (!pc_selecting_difficulty) {
        gdl = drawText(gdl, 40, 20, "QUELLSPAR K44");
        gdl = drawText(gdl, 40, 40, "Select Mission");
        const int32_t first = pcSelectorFirstRow(pc_selector_cursor);
        for (int32_t i = 0; i < PC_SELECTOR_VISIBLE_ROWS; i++) {
            const int32_t row = first + i, y = 60 + 16 * i;
            if (row == pc_selector_cursor) gdl = drawText(gdl, 44, y, ">");
            gdl = drawText(gdl, 60, y, pc_level_table[row].name);
        }
        return drawText(gdl, 40, footerY, "ENTER: Select   UP/DOWN: Navigate");
    }
    gdl = drawText(gdl, 40, 30, pc_level_table[pc_selector_cursor].name);
    gdl = drawText(gdl, 40, 55, "Select Difficulty");
    for (int32_t i = 0; i < 3; i++) {
        const int32_t y = 85 + 22 * i;
        if (i == pc_difficulty_cursor) gdl = drawText(gdl, 60, y, ">");
        gdl = drawText(gdl, 80, y, pc_difficulty_names[i]);
    }
    return drawText(gdl, 40, footerY, "ENTER: Start   ESC: Back");
}

} // namespace

// Keeps five rows above the cursor where it can and holds the window inside the table: cursor 3
// gives 0, 15 gives 10, and 21 gives 11, so rows 11 to 21 are shown. drawSelector relies on this
// when it indexes pc_level_table.
int32_t pcSelectorFirstRow(int32_t cursor) {
    return std::max(0, std::min(cursor - 5, PC_LEVEL_ROWS - PC_SELECTOR_VISIBLE_ROWS));
}

// A number is tried as a row before it is tried as a stage: 9 selects row 9, Statue, and not stage
// 9, Bunker 1, while 33 is past the last row and finds Dam by its stage. Reordering the table
// therefore changes what small numbers select.
int32_t pcParseAutoLevel(const char* text) {
    int64_t n = 0;
    if (parseWholeNumber(text, &n)) {
        if (n >= 0 && n < PC_LEVEL_ROWS) return int32_t(n);
        for (int32_t row = 0; row < PC_LEVEL_ROWS; row++)
            if (pc_level_table[row].stage == n) return row;
        return -1;
    }
    char want[kNameChars + 1], name[kNameChars + 1];
    normaliseName(text, want);
    for (int32_t row = 0; row < PC_LEVEL_ROWS; row++) {
        normaliseName(pc_level_table[row].name, name);
        if (std::strcmp(want, name) == 0) return row;
    }
    return -1;
}

// Anything unrecognised, such as 3 or "hard", falls back to 0.
int32_t pcParseAutoDifficulty(const char* text) {
    int64_t n = 0;
    if (parseWholeNumber(text, &n)) return n >= 0 && n <= 2 ? int32_t(n) : 0;
    char word[kNameChars + 1];
    normaliseName(text, word);
    if (std::strcmp(word, "agent") == 0) return 0;
    if (std::strcmp(word, "secretagent") == 0 || std::strcmp(word, "sa") == 0) return 1;
    if (std::strcmp(word, "k4agent") == 0) return 2;
    return 0;
}

// A non-empty level switch turns the selector on even if pcParseAutoLevel then rejects the text;
// the keyboard list appears in that case.
bool pcLevelSelectorEnabled() {
    if (sw::HALVO_PC_SELECTOR.on()) return true;
    const char* level = sw::HALVO_AUTO_SELECT_LEVEL.text();
    return level && *level;
}

// Leaves the parsed switches alone, so an automatic level starts again at the next activation,
// after its full delay because pc_auto_frame goes back to 0.
void pcLevelSelectorActivate() {
    pc_selector_cursor = 0;
    pc_difficulty_cursor = 0;
    pc_selecting_difficulty = 0;
    pc_key_prev_up = pc_key_prev_down = pc_key_prev_enter = 0;
    pc_auto_frame = 0;
    g_pcDirectBootLevelActive = 0;
    pc_selector_active = 1;
}

int32_t pc_level_selector_is_active() { return pc_selector_active; }

Gfx* pc_level_selector_constructor(Gfx* gdl) {
    const SelectorKeys keys = readKeys();
    const bool upPress = keys.up && !pc_key_prev_up;
    const bool downPress = keys.down && !pc_key_prev_down;
    const bool enterPress = keys.enter && !pc_key_prev_enter;

    if (pc_auto_level_index == -2) readAutomationSwitches();

    if (pc_auto_level_index >= 0) {
        pc_selector_cursor = pc_auto_level_index;
        pc_difficulty_cursor = pc_auto_difficulty;
        if (pc_auto_frame >= pc_auto_delay) {
            // Returns before the keys are stored or anything is drawn; pcLevelSelectorActivate
            // clears the stored keys for the next use.
            startSelectedStage();
            return gdl;
        }
        pc_auto_frame++;
    } else if (!pc_selecting_difficulty) {
        // Both ends wrap: up from row 0 goes to 21, down from 21 to 0. Up and down in the same
        // frame cancel out.
        if (upPress) pc_selector_cursor = pc_selector_cursor == 0 ? PC_LEVEL_ROWS - 1 : pc_selector_cursor - 1;
        if (downPress) pc_selector_cursor = pc_selector_cursor == PC_LEVEL_ROWS - 1 ? 0 : pc_selector_cursor + 1;
        if (enterPress) {
            pc_selecting_difficulty = 1;
            pc_difficulty_cursor = 0;
        }
    } else {
        // Adding 2 modulo 3 steps back by one without a negative operand: 0 goes to 2.
        if (upPress) pc_difficulty_cursor = (pc_difficulty_cursor + 2) % 3;
        if (downPress) pc_difficulty_cursor = (pc_difficulty_cursor + 1) % 3;
        // Enter held from the list does not start: it has to be released first.
        if (!pc_key_prev_enter) {
            // Tested before Enter, so pressing both goes back. Escape needs no previous state,
            // since it has no effect on the level list.
            if (keys.escape) {
                pc_selecting_difficulty = 0;
            } else if (keys.enter) {
                startSelectedStage();
                return gdl;
            }
        }
    }

    pc_key_prev_up = keys.up;
    pc_key_prev_down = keys.down;
    pc_key_prev_enter = keys.enter;
    // Without the large font nothing is drawn, but the keys and the automatic delay have been
    // handled by now.
    if (!ptrFontLarge || !ptrFontLargeChars) return gdl;
    return drawSelector(gdl);
}

// multiplayer is tested first, so the final stage played that way leads to the options menu and
// not to the cast.
void pcPrimePostStageMenuForDirectBoot(int stage, int multiplayer) {
    if (multiplayer) {
        frontChangeMenu(MENU_MP_OPTIONS, 1);
    } else if (stage == FRONT_FINAL_STAGE) {
        do_extended_cast_display(1);
        frontChangeMenu(MENU_CAST_ROLL, 1);
    } else {
        frontChangeMenu(MENU_MISSION_STATUS, 1);
    }
}

void do_extended_cast_display(int32_t full) {
    full_actor_intro = full;
    intro_character_index = full ? 0 : 1;
}

// Takes 13 matrices from the title bank: two for six of the buffers and one for
// matrixBufferGunbarrel0, whose users must stay within that one. Another call overwrites the
// pointers.
void alloc_intro_matrices() {
    constexpr uint32_t one = sizeof(MtxFixed), two = 2 * sizeof(MtxFixed);
    intro_matrix_slot = 0;
    matrixBufferPelkLogo0 = mempAllocBytesInBank(two, FRONT_TITLE_BANK);
    matrixBufferGunbarrel0 = mempAllocBytesInBank(one, FRONT_TITLE_BANK);
    matrixBufferPelkLogo1 = mempAllocBytesInBank(two, FRONT_TITLE_BANK);
    matrixBufferPelkLogo2 = mempAllocBytesInBank(two, FRONT_TITLE_BANK);
    matrixBufferGunbarrel1 = mempAllocBytesInBank(two, FRONT_TITLE_BANK);
    matrixBufferIntroBackdrop = mempAllocBytesInBank(two, FRONT_TITLE_BANK);
    matrixBufferIntroTavo = mempAllocBytesInBank(two, FRONT_TITLE_BANK);
}
