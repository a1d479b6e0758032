// bg_lut.cpp -- the ten combine/render-mode look-up tables and the in-place rewrites of console and
// native display lists through them.
#include <cstdio>

#include "formats/big_endian.h"
#include "formats/gfx_qzo_words.h"
#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_command.h"

namespace {

// Each word a 32-bit value in a 64-bit slot, as the native commands hold them.
struct BgCcrmLutRow {
    // Table rows are matched on both words together, so a row replaces one exact command and never
    // part of one. The big-endian path narrows the replacements to 32 bits when writing, while the
    // native path compares and stores the full slots.
    uint64_t search0, search1, replace0, replace1;
};

#define ROW(a, b, c, d) {a, b, c, d}
// A combine mode and its replacement; a render mode and its replacement.
#define COMBINE(from, to) ROW(qzo::from.w0, qzo::from.w1, qzo::to.w0, qzo::to.w1)
// Both sides carry the same first word, so only the mode word changes. The pasted u suffix means
// the arguments must be plain literals, not named constants.
#define RENDER(from, to) ROW(qzo::kRenderMode, from##u, qzo::kRenderMode, to##u)
// Shared by three tables, with no trailing comma, so the user adds it. Rows five to eight repeat
// the first four; a repeat writes the same words again but counts as another replacement, so one
// kCombineTri command adds 2.
#define SECONDARY_ROWS                                                                             \
    COMBINE(kCombineTri, kCombineTriAlphaTimesEnv),                                                \
        COMBINE(kCombineModulate, kCombineModulateAlphaTimesEnv),                                  \
        COMBINE(kCombineTriShadeAlpha, kCombineTriAlphaFromEnv),                                   \
        COMBINE(kCombineModulateShadeAlpha, kCombineModulateAlphaFromEnv),                         \
        COMBINE(kCombineTri, kCombineTriAlphaTimesEnv),                                            \
        COMBINE(kCombineModulate, kCombineModulateAlphaTimesEnv),                                  \
        COMBINE(kCombineTriShadeAlpha, kCombineTriAlphaFromEnv),                                   \
        COMBINE(kCombineModulateShadeAlpha, kCombineModulateAlphaFromEnv),                         \
        COMBINE(kCombineShadeOneCycle, kCombineShadeOneCycleAlphaFromEnv),                         \
        COMBINE(kCombineShade, kCombineShadeAlphaFromEnv)
// Both scan loops stop at a row whose search0 is 0. A table without this row would be read past
// its end, and no row can search for a command whose first word is 0.
#define END_ROW {0, 0, 0, 0}

constexpr BgCcrmLutRow DL_LUT_UNKNOWN[] = {COMBINE(kCombineTri, kCombineTexel1Scaled), END_ROW};
// Each row changes only the upper half of the mode word and keeps the lower 16 bits: 0x0C192078
// becomes 0xC8112078.
constexpr BgCcrmLutRow DL_LUT_PRIMARY_ADDFOG[] = {
    RENDER(0x0C192078, 0xC8112078), RENDER(0x0C182078, 0xC8102078),
    RENDER(0x0C192D58, 0xC8112D58), RENDER(0x0C184DD8, 0xC8104DD8),
    RENDER(0x0C1849D8, 0xC81049D8), RENDER(0x0C193078, 0xC8113078),
    RENDER(0x0C192048, 0xC8112048), RENDER(0x0C182048, 0xC8102048),
    END_ROW};
// The order of passes with different tables matters. 0x0C1849D8 becomes 0x0C193078 here, which
// table 1 then turns into 0xC8113078; with table 1 first it becomes 0xC81049D8, which no row here
// matches.
constexpr BgCcrmLutRow DL_LUT_BILLBOARD[] = {RENDER(0x005049D8, 0x00553078),
                                             RENDER(0x0C1849D8, 0x0C193078), END_ROW};
constexpr BgCcrmLutRow DL_LUT_WATER[] = {RENDER(0x00552078, 0x00502078),
                                         RENDER(0x0C192078, 0x0C182078), END_ROW};
constexpr BgCcrmLutRow DL_LUT_CLOUD[] = {RENDER(0x0C1849D8, 0x0C184B50), END_ROW};
constexpr BgCcrmLutRow DL_LUT_SECONDARY_ADDFOG[] = {
    RENDER(0x0C184DD8, 0xC8104DD8), RENDER(0x0C1849D8, 0xC81049D8),
    RENDER(0x0C193078, 0xC8113078), SECONDARY_ROWS,
    COMBINE(kCombineTriTexel1Alpha, kCombineTriTexel1AlphaTimesEnv), END_ROW};
constexpr BgCcrmLutRow DL_LUT_PRIMARY[] = {SECONDARY_ROWS, END_ROW};
constexpr BgCcrmLutRow DL_LUT_SECONDARY[] = {SECONDARY_ROWS, END_ROW};
// The first row is neither a combine nor a render mode, so it spells out all four words with ROW.
constexpr BgCcrmLutRow DL_LUT_WALLETTAVO[] = {
    ROW(qzo::kCycleType, qzo::kCycle1, qzo::kCycleType, qzo::kCycle2), RENDER(0x00502048, 0x08D02048),
    COMBINE(kCombineModulateShadeAlpha, kCombineModulateShadeAlphaOneCycle), END_ROW};
constexpr BgCcrmLutRow DL_LUT_FIXFOGALPHA3[] = {
    COMBINE(kCombineModulateShadeAlpha, kCombineScaledAlphaFromEnv),
    COMBINE(kCombineModulate, kCombineScaledAlphaTimesEnv),
    COMBINE(kCombineModulateShadeAlpha, kCombineScaledAlphaFromEnv),
    COMBINE(kCombineModulate, kCombineScaledAlphaTimesEnv),
    COMBINE(kCombineShade, kCombineScaleAlphaFromEnv),
    COMBINE(kCombineTriShadeAlpha, kCombineTriScaledAlphaFromEnv),
    COMBINE(kCombineTri, kCombineTriScaledAlphaTimesEnv),
    COMBINE(kCombineTriShadeAlpha, kCombineTriScaledAlphaFromEnv),
    COMBINE(kCombineTri, kCombineTriScaledAlphaTimesEnv),
    COMBINE(kCombineTriTexel1ShadeAlpha, kCombineTriTexel1ScaledAlphaFromEnv),
    COMBINE(kCombineTriTexel1Alpha, kCombineTriTexel1ScaledAlphaTimesEnv),
    COMBINE(kCombineTriTexel1ShadeAlpha, kCombineTriTexel1ScaledAlphaFromEnv),
    COMBINE(kCombineTriTexel1Alpha, kCombineTriTexel1ScaledAlphaTimesEnv),
    COMBINE(kCombineShadeOneCycle, kCombineScaleAlphaFromEnvOneCycle),
    END_ROW};
#undef ROW
#undef COMBINE
#undef RENDER
#undef SECONDARY_ROWS
#undef END_ROW

// The position is the index callers pass, and bgApplyPrimaryFogLutNative relies on entry 1. The
// count assertion below catches an added or dropped table, but not a changed order.
constexpr const BgCcrmLutRow* ptrDynamic_CC_RM_LUT[] = {
    DL_LUT_UNKNOWN, DL_LUT_PRIMARY_ADDFOG, DL_LUT_BILLBOARD, DL_LUT_WATER,     DL_LUT_CLOUD,
    DL_LUT_SECONDARY_ADDFOG, DL_LUT_PRIMARY, DL_LUT_SECONDARY, DL_LUT_WALLETTAVO, DL_LUT_FIXFOGALPHA3,
};
constexpr int kLutCount = int(sizeof(ptrDynamic_CC_RM_LUT) / sizeof(ptrDynamic_CC_RM_LUT[0]));
static_assert(kLutCount == 10);

// Five reports a run; the match lines only under the first three.
constexpr int32_t kCcrmSummaryLines = 5, kCcrmMatchReports = 3;
LogBudget s_ccrmSummaries{LogArea::Game, "ccrm_lut_summary", kCcrmSummaryLines};
// Grows with verbose off too, so a report's total includes earlier rewrites that printed nothing.
int32_t s_ccrmTotalReplacements;

bool verbose() { return sw::HALVO_VERBOSE.on(); }

// Walks the list in 8-byte steps and compares each command with every row of the table. A null
// list or an index outside 0 to 9 changes nothing and prints nothing.
void rewrite(uint8_t* list, const uint8_t* end, bool stopAtEndList, int32_t index) {
    if (!list || index < 0 || index >= kLutCount) return;
    const BgCcrmLutRow* table = ptrDynamic_CC_RM_LUT[index];
    const bool talk = verbose();
    int32_t commands = 0, replacements = 0;
    if (table[0].search0 != 0) {
        // Needs a whole command before the end: in a 20-byte range, offsets 0 and 8 are handled
        // and the last 4 bytes stay untouched. With a null end, only the end-list check stops the
        // loop.
        for (uint8_t* p = list; !end || (end - p) >= 8; p += 8) {
            if (stopAtEndList && p[0] == G_ENDDL) break;
            // Read once before the row loop, so later rows still compare with the original words
            // and a replacement is never replaced again in the same pass. If several rows match,
            // the last one wins.
            const uint32_t w0 = bigendian::read32(p), w1 = bigendian::read32(p + 4);
            for (const BgCcrmLutRow* row = table; row->search0 != 0; ++row) {
                if (w0 != row->search0 || w1 != row->search1) continue;
                bigendian::write32(p, uint32_t(row->replace0));
                bigendian::write32(p + 4, uint32_t(row->replace1));
                ++replacements;
                ++s_ccrmTotalReplacements;
                if (talk && s_ccrmSummaries.printed() < kCcrmMatchReports)
                    std::printf("[CCRM_MATCH] lut=%d cmd#%d: 0x%08X_%08X \u2192 0x%08X_%08X\n", index, commands, w0, w1,
                                uint32_t(row->replace0), uint32_t(row->replace1));
            }
            // Raised after the rows are tried, so match lines number commands from 0; the end-list
            // command is not counted.
            ++commands;
        }
    }
    // The budget is taken only when verbose is on, so silent rewrites use up no reports.
    if (talk && s_ccrmSummaries.take()) {
        std::printf("[CCRM_LUT] index=%d commands=%d replacements=%d total_global=%d\n", index, commands, replacements,
                    s_ccrmTotalReplacements);
        // LUT[0] and LUT[1] label the search and replace halves of the table's first row, not two
        // rows.
        std::printf("  LUT[0]: w0=0x%08X w1=0x%08X (search)  sizeof(Gfx)=%lu\n", uint32_t(table[0].search0),
                    uint32_t(table[0].search1), static_cast<unsigned long>(sizeof(Gfx)));
        std::printf("  LUT[1]: w0=0x%08X w1=0x%08X (replace)\n", uint32_t(table[0].replace0),
                    uint32_t(table[0].replace1));
    }
    if (talk) std::fflush(stdout);
}

} // namespace

// With an end given, end-list commands are passed over, so a range holding several lists is
// rewritten to its end. Without one, the walk must stop at the first end-list command.
void bgLoadFromDynamicCCRMLUT(uint8_t* list, const uint8_t* end, int32_t index) {
    rewrite(list, end, end == nullptr, index);
}

void bgRewriteList(uint8_t* list, const uint8_t* end, int32_t index) { rewrite(list, end, true, index); }

void bgApplyPrimaryFogLutNative(Gfx* first, Gfx* last) {
    // Unlike the console rewrite, a null end here means no work rather than no bound. End-list
    // commands do not stop this loop either.
    if (!first || !last) return;
    const BgCcrmLutRow* table = ptrDynamic_CC_RM_LUT[1];
    for (Gfx* g = first; g < last; ++g) {
        // The copy keeps matching tied to the command as it was, even after g has been
        // overwritten.
        const Gfx original = *g;
        for (const BgCcrmLutRow* row = table; row->search0 != 0; ++row) {
            if (original.w0 != row->search0 || original.w1 != row->search1) continue;
            g->w0 = row->replace0;
            g->w1 = row->replace1;
        }
    }
}
