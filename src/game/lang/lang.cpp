// lang.cpp -- text banks: boot and stage loads, bounded lookups, built-in cast-roll texts
#include "game/lang/lang.h"

#include <cstdio>
#include <cstring>

#include "formats/big_endian.h"
#include "formats/rom_image_format.h"
#include "game/memp/memp.h"
#include "game/ob/ob.h"
#include "platform/log/log_budget.h"

// Loads text banks and turns packed 16-bit ids into strings inside them. langInit empties every
// bank and loads the permanent ones; the other loaders add banks to stage memory or a caller's
// buffer. They all finish in langSetBank, which keeps a bank's pointer, size and table length in
// step, and langGet relies on those three to stay inside the data. j_text_trigger picks the file
// names at load time, so changing it does not affect banks already loaded. Strings found in a bank
// point into its memory and last only as long as it does.
int32_t j_text_trigger = 0;
uint8_t* g_LangBanks[LANG_BANK_COUNT];
uint32_t g_LangBankSizes[LANG_BANK_COUNT];

namespace {

// Bank n's English file is slot 638 + 2(n - 1), its Japanese twin the slot after (lang 1 or 2).
constexpr int kFirstTextBankSlot = 638;

// Slots count from 1 and the array from 0. Bank 1 in English is 638 + 0 + 1 - 2 = index 637, which
// is slot 638; bank 2 in Japanese is index 640, slot 641.
constexpr const char* bankFileName(int bank, int lang) {
    return (bank < 1 || bank > 44) ? "" : romfmt::kRomFiles[kFirstTextBankSlot + 2 * (bank - 1) + lang - 2].name;
}

// Lines of bad lookups reported per run; a bad id in a per-frame caller must not flood the log.
constexpr int kBadTextLogLimit = 16;
LogBudget s_badTextLogs{LogArea::Game, "lang_bad_text", kBadTextLogLimit};

// Number of offsets in each bank's table, worked out once when the bank is set.
uint32_t s_tableEntries[LANG_BANK_COUNT];

// The end-of-game cast roll, served for title-bank indexes 227-264 the bank lacks.
constexpr int kCastFirst = 227;
// Position is the text index minus 227, so adding or moving an entry shifts the ids of those after
// it.
constexpr const char* kCastRoll[] = {
    "\n",
    "THE AGENT\n",
    "STARRING\n",
    "WITH\n",
    "AND INTRODUCING\n",
    "OSKAR BRENN\n", "QUARTERMASTER\n",
    "ILSE KORR\n", "CONTROLLER\n",
    "DMITRI HALE\n", "DOUBLE AGENT\n",
    "TOMAS RUUD\n", "ARMS DEALER\n",
    "NADIA FERRO\n", "PILOT\n",
    "GREGOR VANE\n", "GENERAL\n",
    "PETRA SOLM\n",
    "RUDI PASK\n", "VIKTOR LAND\n", "SVEN ODDA\n", "ANYA REST\n", "MILAN CORD\n", "JONAS KELL\n",
    "FELIX GRAU\n", "ERIK MOSS\n", "BORIS TANN\n", "LENA STARK\n", "ALEK VORN\n", "PAVEL DROST\n",
    "IVAN MURR\n", "KARL FENN\n", "OTTO BRAND\n", "MARA VELD\n", "LIV ASKE\n",
    "THE GUARDS\n",
    "THE STAFF\n",
    "THE END",
};
// langGet spells out the same 38 in its range test, so the two have to change together.
static_assert(sizeof(kCastRoll) / sizeof(kCastRoll[0]) == 38);

struct StageBank {
    uint8_t stage;
    uint8_t bank;
};
constexpr StageBank kStageBanks[] = {
    {9, 30},  {20, 34}, {22, 35}, {23, 8},  {24, 2},  {25, 36}, {26, 13}, {27, 29}, {28, 5},  {29, 25},
    {30, 12}, {31, 26}, {32, 10}, {33, 11}, {34, 3},  {35, 28}, {36, 31}, {37, 18}, {38, 14}, {39, 7},
    {40, 6},  {41, 9},  {42, 33}, {43, 32}, {44, 16}, {45, 17}, {46, 4},  {47, 22}, {48, 1},  {49, 27},
    {50, 23}, {51, 15}, {52, 19}, {53, 21}, {54, 20}, {55, 37}, {56, 24},
};

// Gives null even when the log budget is spent, so langGet can return its result directly.
const char* badText(TextId id, const char* why) {
    if (s_badTextLogs.take()) {
        std::fprintf(stderr, "[LANG] langGet: text 0x%04X %s\n", id, why);
    }
    return nullptr;
}

// Does no range check; callers pass a bank that validBank accepted or one from the permanent
// range.
const char* currentName(int32_t bank) { return LnameX_lookuptable[bank][j_text_trigger ? 1 : 0]; }

bool validBank(int32_t bank) { return bank >= 0 && bank < LANG_BANK_COUNT; }

} // namespace

#define LANG_ROW(n) {bankFileName(n, 1), bankFileName(n, 2)}
const char* const LnameX_lookuptable[LANG_BANK_COUNT + 1][2] = {
    {"", ""},     LANG_ROW(1),  LANG_ROW(2),  LANG_ROW(3),  LANG_ROW(4),  LANG_ROW(5),  LANG_ROW(6),
    LANG_ROW(7),  LANG_ROW(8),  LANG_ROW(9),  LANG_ROW(10), LANG_ROW(11), LANG_ROW(12), LANG_ROW(13),
    LANG_ROW(14), LANG_ROW(15), LANG_ROW(16), LANG_ROW(17), LANG_ROW(18), LANG_ROW(19), LANG_ROW(20),
    LANG_ROW(21), LANG_ROW(22), LANG_ROW(23), LANG_ROW(24), LANG_ROW(25), LANG_ROW(26), LANG_ROW(27),
    LANG_ROW(28), LANG_ROW(29), LANG_ROW(30), LANG_ROW(31), LANG_ROW(32), LANG_ROW(33), LANG_ROW(34),
    LANG_ROW(35), LANG_ROW(36), LANG_ROW(37), LANG_ROW(38), LANG_ROW(39), LANG_ROW(40), LANG_ROW(41),
    LANG_ROW(42), LANG_ROW(43), LANG_ROW(44), {"", ""},
};
#undef LANG_ROW

// A zero size keeps the pointer but records no entries, so langGet treats the bank as not loaded.
void langSetBank(int32_t bank, uint8_t* data, uint32_t size) {
    if (!validBank(bank)) return;
    if (data == nullptr || size == 0) {
        g_LangBanks[bank] = data;
        g_LangBankSizes[bank] = 0;
        s_tableEntries[bank] = 0;
        return;
    }
    g_LangBanks[bank] = data;
    g_LangBankSizes[bank] = size;
    s_tableEntries[bank] = textbankfmt::tableEntries(data, size);
}

void langInit() {
    // An English run has no glyph cache; an earlier run's lay in a bank that has been reset since.
    g_JpnCacheCacheItems = nullptr;
    g_JpnCharCachePixels = nullptr;
    if (j_text_trigger) {
        g_JpnCharCachePixels = static_cast<uint8_t*>(
            mempAllocBytesInBank(LANG_JPN_CACHE_ENTRIES * LANG_JPN_SLOT_BYTES, MEMP_BANK_PERMANENT));
        // 124 two-byte entries need 248 of these 256 bytes.
        g_JpnCacheCacheItems = static_cast<uint16_t*>(mempAllocBytesInBank(256, MEMP_BANK_PERMANENT));
        if (g_JpnCacheCacheItems != nullptr) {
            // The low two bits of 0xFFFC are clear, which is age 0, so every entry starts out
            // free.
            for (int i = 0; i < LANG_JPN_CACHE_ENTRIES; i++) g_JpnCacheCacheItems[i] = 0xFFFC;
        }
    }
    // Covers the stage banks as well, which the loop below does not reload.
    for (int i = 0; i < LANG_BANK_COUNT; i++) langSetBank(i, nullptr, 0);
    for (int bank = textbankfmt::kFirstPermanentBank; bank <= textbankfmt::kLastPermanentBank; bank++) {
        const char* name = currentName(bank);
        auto* data = static_cast<uint8_t*>(_fileNameLoadToBank(name, OB_MODE_INPLACE_TRIM, 256, MEMP_BANK_PERMANENT));
        // The size is asked for only after a successful load; a failed one is recorded as an empty
        // bank.
        langSetBank(bank, data, data ? get_pc_buffer_remaining_value(name) : 0);
    }
}

// An unknown stage is logged on each call and falls back to bank 0.
int32_t langGetLangBankIndexFromStagenum(uint32_t stage) {
    for (const StageBank& sb : kStageBanks) {
        if (sb.stage == stage) return sb.bank;
    }
    std::fprintf(stderr, "[LANG] langGetLangBankIndexFromStagenum: unknown level %d, returning 0\n", int(stage));
    return 0;
}

// The text lives in stage memory, so the bank needs clearing or reloading once that memory is
// reused. An invalid number changes nothing and still returns the table.
uint8_t** langLoadToAddr(int32_t bank) {
    if (validBank(bank)) {
        const char* name = currentName(bank);
        auto* data = static_cast<uint8_t*>(_fileNameLoadToBank(name, OB_MODE_INPLACE_TRIM, 256, MEMP_BANK_STAGE));
        langSetBank(bank, data, data ? get_pc_buffer_remaining_value(name) : 0);
    }
    return g_LangBanks;
}

// The bank keeps pointing at the caller's buffer, which must stay in place until the bank is
// cleared or replaced.
uint8_t** langLoadToBank(int32_t bank, uint8_t* buffer, uint32_t bufferSize) {
    if (validBank(bank)) {
        const char* name = currentName(bank);
        _fileNameLoadToAddr(name, OB_MODE_INPLACE_TRIM, buffer, bufferSize);
        uint32_t size = get_pc_buffer_remaining_value(name);
        // Capped so that later lookups never run past the caller's buffer.
        if (size > bufferSize) size = bufferSize;
        langSetBank(bank, buffer, size);
    }
    return g_LangBanks;
}

// Only forgets the bank; its memory is not freed.
void langClearBank(int32_t bank) { langSetBank(bank, nullptr, 0); }

// The top six bits are the bank and the low ten the index: 0x9CE3 is bank 39, index 227.
const char* langGet(TextId id) {
    const int bank = (id >> 10) & 63;
    const uint32_t index = id & 1023;
    if (bank >= LANG_BANK_COUNT) return nullptr;
    const uint8_t* data = g_LangBanks[bank];
    const bool castRoll = bank == 39 && index >= uint32_t(kCastFirst) && index < uint32_t(kCastFirst + 38);
    if (data != nullptr && g_LangBankSizes[bank] > 0 && index < s_tableEntries[bank]) {
        // Offsets are big-endian and count from the start of the bank; zero means the entry has no
        // text.
        const uint32_t off = bigendian::read32(data + index * textbankfmt::kOffsetBytes);
        if (off != 0) {
            const uint32_t size = g_LangBankSizes[bank];
            if (off >= size) return badText(id, "points past the end of its bank");
            // The search stops at the end of the bank, so a string that passes can be read up to
            // its terminator without leaving it.
            if (std::memchr(data + off, 0, size - off) == nullptr) return badText(id, "has no terminator in its bank");
            return reinterpret_cast<const char*>(data + off);
        }
    }
    // Comes after the bank, so its own text wins, and before the range report, so a short title
    // bank logs nothing for these indexes.
    if (castRoll) return kCastRoll[index - kCastFirst];
    // The format has no count: an index past the table would read text bytes as an offset.
    if (data != nullptr && g_LangBankSizes[bank] > 0 && index >= s_tableEntries[bank]) {
        return badText(id, "is past the bank's offset table");
    }
    return nullptr;
}
