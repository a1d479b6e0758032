// rom_layout_test.cpp -- the authored cartridge layout keeps the shape the loaders depend on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "support/text_pattern.h"

namespace {

// One row of the file table. No length is stored: it follows from the offset of the next slot,
// which is why the table needs an end marker after its last file.
struct FileRow {
    int slot;
    uint32_t offset;
    const char* name;
};

// The .def file expands to one initializer per ROM_FILE line, so its line order becomes the array
// order. The lookups by slot rely on that order.
constexpr FileRow kFiles[] = {
#define ROM_FILE(slot, offset, name) {slot, offset, name},
#include "data/rom_files.def"
#undef ROM_FILE
};

// One named span of the image. The id is the macro argument turned into text, so it is spelled
// exactly as in the .def file.
struct RegionRow {
    const char* id;
    uint32_t start;
    uint32_t length;
    const char* what;
};

constexpr RegionRow kRegions[] = {
#define ROM_REGION(id, start, length, what) {#id, start, length, what},
#include "data/rom_regions.def"
#undef ROM_REGION
};

// Twelve mebibytes, 12,582,912 bytes. Regions may end exactly here but not beyond.
constexpr uint32_t kImageSize = 0xC00000;
constexpr uint32_t kHeaderEnd = 0x40;
// Counts the end marker as a slot, so there are 725 files and one marker. The next constant has
// the same value but is a slot number, used where a loop must stop before the marker.
constexpr int kSlots = 726;
constexpr int kEndMarker = 726;

constexpr int fileCount() { return static_cast<int>(std::size(kFiles)); }

// Turns a slot number, counted from 1, into an array index, with no range check. The tests that
// walk the slots first ASSERT that the table has kSlots rows, so that slots 1 to 726 can be read.
const FileRow& file(int slot) { return kFiles[slot - 1]; }

// Stored length of slot 1..725.
uint32_t lengthOf(int slot) { return file(slot + 1).offset - file(slot).offset; }

// Returns the row in the static table, or null when no region has this id. Callers ASSERT the
// result before reading through it.
const RegionRow* findRegion(std::string_view id) {
    for (const RegionRow& r : kRegions)
        if (id == r.id) return &r;
    return nullptr;
}

// One past the last byte of the region. The sum is made in 64 bits so that a bad row can't wrap
// round and look valid: 0xFFFFFFF0 plus 0x20 would come out as 0x10 in 32 bits.
uint64_t endOf(const RegionRow& r) { return uint64_t(r.start) + r.length; }

// ---- file table --------------------------------------------------------------

TEST(RomFiles, SlotsRunFromOneToTheEndMarkerWithoutGaps) {
    ASSERT_EQ(fileCount(), kSlots);
    // Row i must hold slot i + 1; file() and lengthOf() give the wrong row without this.
    for (int i = 0; i < fileCount(); ++i) EXPECT_EQ(kFiles[i].slot, i + 1);
}

TEST(RomFiles, OffsetsAreSixteenByteAlignedAndNeverDecrease) {
    ASSERT_EQ(fileCount(), kSlots);
    for (int slot = 1; slot <= kSlots; ++slot) {
        EXPECT_EQ(file(slot).offset % 16, 0u) << "slot " << slot;
        if (slot > 1) {
            // Equal offsets are allowed because a slot of zero length starts where the next one
            // does. A decrease would make lengthOf() wrap to a huge unsigned number.
            EXPECT_GE(file(slot).offset, file(slot - 1).offset) << "slot " << slot;
        }
    }
}

struct FixedOffset {
    int slot;
    uint32_t offset;
};

// GoogleTest finds this overload by argument type and prints the slot instead of the raw bytes of
// the struct.
void PrintTo(const FixedOffset& c, std::ostream* os) { *os << "slot " << c.slot; }

class RomFixedOffset : public ::testing::TestWithParam<FixedOffset> {};

TEST_P(RomFixedOffset, SlotStartsWhereTheGameExpectsIt) {
    ASSERT_EQ(fileCount(), kSlots);
    EXPECT_EQ(file(GetParam().slot).offset, GetParam().offset);
}

// Slots 23 to 28 share one offset, so 23 to 27 are empty and 28 is the first of them that can hold
// data. The function at the end builds the test names, which must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Layout, RomFixedOffset,
                         ::testing::Values(FixedOffset{1, 0x438660}, FixedOffset{2, 0x449450},
                                           FixedOffset{3, 0x49A390}, FixedOffset{4, 0x4BC460},
                                           FixedOffset{23, 0x6DAE40}, FixedOffset{24, 0x6DAE40},
                                           FixedOffset{25, 0x6DAE40}, FixedOffset{26, 0x6DAE40},
                                           FixedOffset{27, 0x6DAE40}, FixedOffset{28, 0x6DAE40},
                                           FixedOffset{724, 0x8F7DC0}, FixedOffset{725, 0x8F7DD0},
                                           FixedOffset{726, 0x8F7DE0}),
                         [](const auto& info) { return "Slot" + std::to_string(info.param.slot); });

TEST(RomFiles, ZeroLengthSlotsAreExactlyTheNineteenListed) {
    ASSERT_EQ(fileCount(), kSlots);
    const std::vector<int> expected = {23, 24, 25, 26, 27, 29, 31, 32, 33, 35,
                                       36, 563, 564, 567, 569, 570, 572, 575, 583};
    std::vector<int> empty;
    // Stops before the end marker, which has no next slot to measure its length against. The slots
    // are collected in rising order, so the expected list must be sorted too.
    for (int slot = 1; slot < kEndMarker; ++slot)
        if (lengthOf(slot) == 0) empty.push_back(slot);
    EXPECT_EQ(empty, expected);
}

TEST(RomFiles, SlotTwoIsStrictlyTheLargestFile) {
    ASSERT_EQ(fileCount(), kSlots);
    // The same length follows from the fixed offsets of slots 2 and 3: 0x49A390 - 0x449450 =
    // 0x50F40, or 331,584 bytes.
    EXPECT_EQ(lengthOf(2), 331584u);
    for (int slot = 1; slot < kEndMarker; ++slot)
        if (slot != 2) {
            // Strictly less, so a second file of the same size fails as well.
            EXPECT_LT(lengthOf(slot), lengthOf(2)) << "slot " << slot;
        }
}

TEST(RomFiles, NamesAreUniquePrintableAndFreeOfSpacesAndQuotes) {
    std::set<std::string> seen;
    for (const FileRow& f : kFiles) {
        const std::string name = f.name;
        EXPECT_FALSE(name.empty()) << "slot " << f.slot;
        EXPECT_TRUE(seen.insert(name).second) << "slot " << f.slot << " repeats " << name;
        // The character is taken as unsigned because isgraph is undefined for negative values,
        // which a plain char can have for bytes above 127. isgraph already turns away spaces and
        // control characters, so only the quotes and the backslash need naming.
        for (unsigned char c : name) {
            EXPECT_TRUE(std::isgraph(c) && c != '"' && c != '\'' && c != '\\')
                << "slot " << f.slot << " name " << name;
        }
    }
}

// A range of slots, both ends included, and the pattern that the names in it must match from start
// to end.
struct NameForm {
    const char* label;
    int first;
    int last;
    const char* pattern;
};

void PrintTo(const NameForm& c, std::ostream* os) { *os << c.label; }

class RomNameForm : public ::testing::TestWithParam<NameForm> {};

// Walks the whole range so that a failure names the slot that is out of place. The ranges below
// follow one another from 1 to 726 without a gap, so a file added to one group moves the bounds of
// the groups after it.
TEST_P(RomNameForm, EverySlotOfTheRangeHasTheRangesForm) {
    ASSERT_EQ(fileCount(), kSlots);
    const NameForm& form = GetParam();
    const testsupport::TextPattern re(form.pattern);
    for (int slot = form.first; slot <= form.last; ++slot)
        EXPECT_TRUE(re.matchesWhole(file(slot).name)) << "slot " << slot << " name " << file(slot).name;
}

// The sub-forms (heads, carried items) hold exactly their own slots; the rest of the
// enclosing range must not take them.
INSTANTIATE_TEST_SUITE_P(
    Layout, RomNameForm,
    ::testing::Values(NameForm{"Backgrounds", 1, 36, R"(bg/bg_[a-z0-9]+_all_p\.seg)"},
                      NameForm{"BodiesBeforeHeads", 37, 54, R"(C(?!head)[A-Za-z0-9_]+Z)"},
                      NameForm{"Heads", 55, 91, R"(Chead[A-Za-z0-9_]+Z)"},
                      NameForm{"ModelsAfterHeads", 92, 116, R"(C(?!head)[A-Za-z0-9_]+Z)"},
                      NameForm{"Weapons", 117, 208, R"(G[A-Za-z0-9_]+Z)"},
                      NameForm{"PropsBeforeCarried", 209, 256, R"(P(?!chr)[A-Za-z0-9_]+Z)"},
                      NameForm{"CarriedItems", 257, 335, R"(Pchr[A-Za-z0-9_]+Z)"},
                      NameForm{"PropsAfterCarried", 336, 548, R"(P(?!chr)[A-Za-z0-9_]+Z)"},
                      NameForm{"StandingTiles", 549, 583, R"(Tbg_[a-z0-9]+_all_p_stanZ)"},
                      NameForm{"Briefings", 584, 603, R"(Ubrief[a-z0-9]+Z)"},
                      NameForm{"MultiplayerSetups", 604, 616, R"(Ump_setup[a-z0-9]+Z)"},
                      NameForm{"SoloSetups", 617, 637, R"(Usetup[a-z0-9]+Z)"},
                      NameForm{"TextBanks", 638, 725, R"(L[a-z0-9]+[EJ])"},
                      NameForm{"EndMarker", 726, 726, R"(ob/ob_end\.seg)"}),
    [](const auto& info) { return std::string(info.param.label); });

// The code between a name's prefix and suffix, e.g. "dam" of "UbriefdamZ".
std::string middle(std::string_view name, std::string_view prefix, std::string_view suffix) {
    // Takes what is left after cutting the lengths of prefix and suffix: UbriefdamZ has 10
    // characters, and 10 - 6 - 1 leaves 3. The prefix and suffix themselves aren't compared, and
    // the name must be at least as long as both together, or the unsigned subtraction wraps.
    return std::string(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
}

// Collects the codes of an inclusive slot range. Codes that occur more than once collapse into one
// entry, so the result answers whether a code exists, not how often.
std::set<std::string> codesIn(int first, int last, std::string_view prefix, std::string_view suffix) {
    std::set<std::string> codes;
    for (int slot = first; slot <= last; ++slot) codes.insert(middle(file(slot).name, prefix, suffix));
    return codes;
}

TEST(RomFiles, TextBanksPairEachEnglishFileWithItsJapaneseTwin) {
    ASSERT_EQ(fileCount(), kSlots);
    std::set<std::string> stems;
    // The banks lie in pairs, with the English file on the even slot and the Japanese one right
    // after it. Slots 638 to 725 are 88 files and so 44 pairs.
    for (int slot = 638; slot <= 725; slot += 2) {
        const std::string en = file(slot).name, ja = file(slot + 1).name;
        ASSERT_GE(en.size(), 3u);
        EXPECT_EQ(en.back(), 'E') << "slot " << slot;
        // The Japanese name must be the English one with only its last letter changed, as in LgunE
        // and LgunJ.
        EXPECT_EQ(ja, en.substr(0, en.size() - 1) + "J") << "slot " << slot + 1;
        stems.insert(middle(en, "L", "E"));
    }
    EXPECT_EQ(stems.size(), 44u);
    for (const char* permanent : {"gun", "title", "mpmenu", "propobj", "mpweapons", "options", "misc"})
        EXPECT_EQ(stems.count(permanent), 1u) << permanent;
}

TEST(RomFiles, StageNamedFilesUseTheStageCodesOfTheBackgroundsAndTiles) {
    ASSERT_EQ(fileCount(), kSlots);
    std::set<std::string> stageCodes = codesIn(1, 36, "bg/bg_", "_all_p.seg");
    const std::set<std::string> tileCodes = codesIn(549, 583, "Tbg_", "_all_p_stanZ");
    // A stage counts as known if it has a background or a tile file, so the two sets are merged
    // before anything is looked up.
    stageCodes.insert(tileCodes.begin(), tileCodes.end());

    for (const auto& [first, last, prefix] : {std::tuple{584, 603, "Ubrief"}, std::tuple{604, 616, "Ump_setup"},
                                              std::tuple{617, 637, "Usetup"}}) {
        // Briefings and setups may use only known stage codes. The reverse isn't required: a stage
        // may lack any of these files.
        for (const std::string& code : codesIn(first, last, prefix, "Z"))
            EXPECT_EQ(stageCodes.count(code), 1u) << prefix << code << "Z names no stage";
    }

    const std::set<std::string> permanent = {"gun", "title", "mpmenu", "propobj", "mpweapons", "options", "misc"};
    int stageBanks = 0;
    for (int slot = 638; slot <= 725; slot += 2) {
        const std::string stem = middle(file(slot).name, "L", "E");
        // These seven banks belong to no stage. Leaving them out of the 44 pairs gives the 37
        // stage banks expected below.
        if (permanent.count(stem)) continue;
        ++stageBanks;
        EXPECT_EQ(stageCodes.count(stem), 1u) << "stage bank stem " << stem << " names no stage";
    }
    EXPECT_EQ(stageBanks, 37);
}

// A file name and the inclusive slot range it must fall in. The range may span several name forms:
// 209 to 548 covers the props on both sides of the carried items.
struct KnownName {
    const char* name;
    int first;
    int last;
};

void PrintTo(const KnownName& c, std::ostream* os) { *os << c.name; }

class RomKnownName : public ::testing::TestWithParam<KnownName> {};

TEST_P(RomKnownName, FileTheGameLoadsByNameIsInItsRange) {
    const KnownName& k = GetParam();
    // Slots start at 1, so 0 can stand for a name that was not found.
    int found = 0;
    for (const FileRow& f : kFiles)
        if (std::string_view(f.name) == k.name) found = f.slot;
    ASSERT_NE(found, 0) << k.name << " is missing";
    EXPECT_GE(found, k.first) << k.name;
    EXPECT_LE(found, k.last) << k.name;
}

INSTANTIATE_TEST_SUITE_P(Layout, RomKnownName,
                         ::testing::Values(KnownName{"CdjtavoZ", 37, 116}, KnownName{"GcartridgeZ", 117, 208},
                                           KnownName{"GcartrifleZ", 117, 208}, KnownName{"GcartblueZ", 117, 208},
                                           KnownName{"GcartshellZ", 117, 208}, KnownName{"GduviderZ", 117, 208},
                                           KnownName{"PchrwppkZ", 257, 335}, KnownName{"PlegalpageZ", 209, 548},
                                           KnownName{"PkorrinthlogoZ", 209, 548},
                                           KnownName{"PquellsparlogoZ", 209, 548},
                                           KnownName{"PwallettavoZ", 209, 548}, KnownName{"ob/ob_end.seg", 726, 726}),
                         [](const auto& info) {
                             // Test names can't contain the slash and dot of a file name, so only
                             // letters and digits are kept. ob/ob_end.seg becomes obobendseg.
                             std::string s;
                             for (char c : std::string_view(info.param.name))
                                 if (std::isalnum(static_cast<unsigned char>(c))) s += c;
                             return s;
                         });

// ---- fixed regions ----------------------------------------------------------

TEST(RomRegions, RegionIdsAreUnique) {
    std::set<std::string> ids;
    for (const RegionRow& r : kRegions) EXPECT_TRUE(ids.insert(r.id).second) << r.id;
}

TEST(RomRegions, RegionsLieInsideTheImageAfterTheHeader) {
    for (const RegionRow& r : kRegions) {
        EXPECT_GT(r.length, 0u) << r.id;
        EXPECT_GE(r.start, kHeaderEnd) << r.id;
        // The end is exclusive, so a region whose last byte is the last byte of the image passes.
        EXPECT_LE(endOf(r), uint64_t(kImageSize)) << r.id;
    }
}

TEST(RomRegions, RegionsDoNotOverlap) {
    for (size_t i = 0; i < std::size(kRegions); ++i)
        for (size_t j = i + 1; j < std::size(kRegions); ++j) {
            const RegionRow &a = kRegions[i], &b = kRegions[j];
            // Both ends are exclusive, so regions that merely touch pass. The inner loop starts at
            // i + 1, which compares a pair once and never a region with itself.
            EXPECT_TRUE(endOf(a) <= b.start || endOf(b) <= a.start) << a.id << " overlaps " << b.id;
        }
}

TEST(RomRegions, FileDataSpansTheFileTableAndNothingElseTouchesIt) {
    ASSERT_EQ(fileCount(), kSlots);
    const RegionRow* data = findRegion("FileData");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->start, file(1).offset);
    // The file data ends where the end marker starts, so adding a file or changing a length moves
    // this region's length as well.
    EXPECT_EQ(endOf(*data), uint64_t(file(kEndMarker).offset));
    // The end marker's own 16 bytes sit between the file data and the next region.
    for (const RegionRow& r : kRegions) {
        // Compares addresses, which works because findRegion returns a pointer into this same
        // array.
        if (&r == data) continue;
        // With the end marker at 0x8F7DE0, the next region may start at 0x8F7DF0 at the earliest,
        // which is where TextureSegment is fixed.
        EXPECT_TRUE(endOf(r) <= file(1).offset || r.start >= file(kEndMarker).offset + 16u) << r.id;
    }
}

// A region and the placement it must keep. A start of 0 likewise means that the start is free.
struct FixedRegion {
    const char* id;
    uint32_t start;
    uint32_t length; // 0: only the start is fixed
};

void PrintTo(const FixedRegion& c, std::ostream* os) { *os << c.id; }

class RomFixedRegion : public ::testing::TestWithParam<FixedRegion> {};

TEST_P(RomFixedRegion, RegionSitsWhereTheGameReadsIt) {
    const FixedRegion& want = GetParam();
    const RegionRow* r = findRegion(want.id);
    ASSERT_NE(r, nullptr) << want.id;
    // Zero can serve as the mark for a free start because no region may begin inside the header,
    // below 0x40.
    if (want.start != 0) {
        EXPECT_EQ(r->start, want.start);
    }
    if (want.length != 0) {
        EXPECT_EQ(r->length, want.length);
    }
}

// Fonts have fixed sizes but offsets of our choosing (start 0 here).
INSTANTIATE_TEST_SUITE_P(
    Layout, RomFixedRegion,
    ::testing::Values(FixedRegion{"RzipSegment", 0x21990, 0x33590 - 0x21990},
                      FixedRegion{"InflateSegment", 0x33590, 0x34B30 - 0x33590},
                      FixedRegion{"AnimFrameData", 0x124AC0, 0}, FixedRegion{"AnimTable", 0x28E980, 59360},
                      FixedRegion{"StudioLogo", 0x29E560, 26608},
                      FixedRegion{"EyeImage", 0x2A4D50, 107904}, FixedRegion{"DemoStreams", 0x2BF2D0, 0},
                      FixedRegion{"SfxBank", 0x2EBDE0, 23488}, FixedRegion{"SfxWaveData", 0x2F19A0, 0},
                      FixedRegion{"InstrumentBank", 0x3B4450, 17312},
                      FixedRegion{"InstrumentWaveData", 0x3B87F0, 0}, FixedRegion{"MusicTracks", 0x419790, 0},
                      FixedRegion{"FileData", 0x438660, 0x8F7DE0 - 0x438660},
                      FixedRegion{"TextureSegment", 0x8F7DF0, 3075864}, FixedRegion{"Font1", 0, 9392},
                      FixedRegion{"Font2", 0, 13632}),
    [](const auto& info) { return std::string(info.param.id); });

TEST(RomRegions, BankWaveDataFollowsEachBankFile) {
    for (const auto& [bank, wave] : {std::pair{"SfxBank", "SfxWaveData"}, std::pair{"InstrumentBank", "InstrumentWaveData"}}) {
        const RegionRow *b = findRegion(bank), *w = findRegion(wave);
        ASSERT_NE(b, nullptr) << bank;
        ASSERT_NE(w, nullptr) << wave;
        // The wave data must start on the very byte where its bank ends. For SfxBank, 0x2EBDE0 +
        // 23,488 gives 0x2F19A0, the start fixed for SfxWaveData, so a bank can't change size
        // without moving its waves.
        EXPECT_EQ(endOf(*b), uint64_t(w->start)) << bank;
    }
}

TEST(RomRegions, DemoStreamsHoldEveryBuiltInDemoStart) {
    const RegionRow* demos = findRegion("DemoStreams");
    ASSERT_NE(demos, nullptr);
    // Only the starts are checked. The first equals the start of the region, and the region must
    // reach past the last, 0x2E2600.
    for (uint32_t start : {0x2BF2D0u, 0x2C44D0u, 0x2C64A0u, 0x2C7F50u, 0x2CA330u, 0x2CBFA0u, 0x2CE6F0u, 0x2D1000u,
                           0x2D4390u, 0x2D9610u, 0x2DB7A0u, 0x2DD770u, 0x2DF120u, 0x2E2600u}) {
        EXPECT_GE(start, demos->start);
        EXPECT_LT(start, endOf(*demos));
    }
}

TEST(RomRegions, RegionsOfOurChoosingStartOnSixteenByteBoundaries) {
    // Regions whose offsets are free to change. A new one with a free offset has to be added here
    // to have its alignment checked.
    for (const char* id : {"Font1", "Font2", "FontDisplayList", "JfontCharData", "EfontCharData"}) {
        const RegionRow* r = findRegion(id);
        ASSERT_NE(r, nullptr) << id;
        EXPECT_EQ(r->start % 16, 0u) << id;
    }
}

// Japanese glyphs are fetched for codes whose low 13 bits are at most 966: one-cell glyphs at
// (code >> 1) x 96, two-cell glyphs (bit 13 set) at ((code >> 1) & 0xFFF) x 128.
TEST(RomRegions, JapaneseGlyphRegionsCoverEveryDrawableCode) {
    const RegionRow *one = findRegion("JfontCharData"), *two = findRegion("EfontCharData");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    const uint32_t last = 966;
    // The index of the last glyph is 966 >> 1 = 483, and the extra 96 makes room for that glyph
    // itself, so the region needs at least 46,464 bytes.
    EXPECT_GE(one->length, (last >> 1) * 96 + 96);
    // Bit 13 marks a two-cell code, and the shift moves it to bit 12, where the mask 0xFFF removes
    // it. 0x2000 | 966 is 9158, halved to 4579 and masked to 483, which asks for at least 483 x
    // 128 + 128 = 61,952 bytes.
    EXPECT_GE(two->length, (((0x2000 | last) >> 1) & 0xFFF) * 128 + 128);
}

} // namespace
