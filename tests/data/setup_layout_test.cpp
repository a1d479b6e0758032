// setup_layout_test.cpp -- the setup name table names files of the file table, and the setup format's
// record sizes are the ones written out by hand below.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "formats/rom_image_format.h"
#include "formats/setup_format.h"

namespace {

// Slot N sits at index N - 1 of kRomFiles and kLastImageSlot itself is excluded, so a loop over
// slots has to keep both the minus one and the strict less-than.
bool inImageFileTable(const std::string& name) {
    for (int slot = romfmt::kFirstImageSlot; slot < romfmt::kLastImageSlot; ++slot)
        if (name == romfmt::kRomFiles[slot - 1].name) return true;
    return false;
}

// A refusal by multiplayerName comes back as an empty string. That cannot give a false match in
// the reverse check below, because the names compared there already start with Usetup or
// Ump_setup.
std::string mpForm(const std::string& plain) {
    char out[setupfmt::kMaxNameBytes];
    return setupfmt::multiplayerName(plain.c_str(), out, sizeof out) ? std::string(out) : std::string();
}

} // namespace

TEST(SetupNames, EveryStageWithANameHasItsPlainOrMultiplayerFile) {
    std::set<int32_t> ids;
    for (const setupfmt::SetupNameRow& r : setupfmt::kSetupNames) {
        SCOPED_TRACE(r.levelId);
        // insert reports false in second when the id is already in the set, which is how a
        // repeated level id shows up.
        EXPECT_TRUE(ids.insert(r.levelId).second) << "LEVELID twice";
        EXPECT_GE(r.levelId, 0);
        EXPECT_LE(r.levelId, setupfmt::kLastSetupStage);
        const std::string name = r.name;
        // rfind with position 0 can only match at the start, so this is a prefix test. It has to
        // be an ASSERT: it stops the test on an empty name, for which back() on the next check
        // would be undefined.
        ASSERT_EQ(name.rfind("Usetup", 0), 0u) << name;
        ASSERT_EQ(name.back(), 'Z') << name;
        // One of the two forms is enough, since a stage may have only a multiplayer file.
        EXPECT_TRUE(inImageFileTable(name) || inImageFileTable(mpForm(name))) << name;
    }
    // Every setup file of the file table belongs to a stage of the table.
    for (int slot = romfmt::kFirstImageSlot; slot < romfmt::kLastImageSlot; ++slot) {
        const std::string name = romfmt::kRomFiles[slot - 1].name;
        if (name.rfind("Usetup", 0) != 0 && name.rfind("Ump_setup", 0) != 0) continue;
        bool named = false;
        // The plain and the multiplayer form of each row are both tried, because the file table
        // holds names of either kind.
        for (const setupfmt::SetupNameRow& r : setupfmt::kSetupNames)
            named = named || name == r.name || name == mpForm(r.name);
        EXPECT_TRUE(named) << name;
    }
}

TEST(SetupNames, LookupsAndTheMultiplayerForm) {
    EXPECT_STREQ(setupfmt::setupName(34), "UsetupfacZ");
    EXPECT_STREQ(setupfmt::setupName(31), "UsetupcplxZ");
    // The ids with no setup name include a negative one and gaps between named stages; each must
    // give a null pointer, not an empty string.
    for (int32_t none : {-1, 0, 8, 40, 58, 59, 90}) EXPECT_EQ(setupfmt::setupName(none), nullptr) << none;
    EXPECT_EQ(mpForm("UsetupfacZ"), "Ump_setupfacZ");
    // Ump_setupfacZ has 13 characters, so this buffer could hold the letters but not the
    // terminator, and the call must refuse it. One byte more is enough.
    char tight[13];
    EXPECT_FALSE(setupfmt::multiplayerName("UsetupfacZ", tight, sizeof tight)); // 13 + 1 bytes needed
    char exact[14];
    EXPECT_TRUE(setupfmt::multiplayerName("UsetupfacZ", exact, sizeof exact));
}

TEST(SetupFormat, RecordSizesByType) {
    // Console and native sizes of the object-list records, written out by hand.
    const struct {
        uint32_t type, bytes, pcBytes;
    } cases[] = {
        {1, 256, 296}, {2, 8, 8},     {3, 128, 144},  {4, 132, 152},  {5, 128, 144},  {6, 236, 272},  {7, 132, 152},
        {8, 136, 160}, {9, 28, 32},   {10, 256, 288}, {11, 596, 664}, {12, 128, 144}, {13, 216, 248}, {14, 12, 32},
        {15, 4, 8},    {16, 4, 8},    {17, 128, 144}, {18, 12, 16},   {19, 16, 32},   {20, 180, 200}, {21, 136, 152},
        {22, 16, 24},  {23, 16, 16},  {24, 4, 8},     {25, 8, 8},     {26, 8, 8},     {27, 8, 8},     {28, 8, 8},
        {29, 8, 8},    {30, 16, 24},  {31, 4, 8},     {32, 16, 24},   {33, 20, 24},   {34, 4, 8},     {35, 16, 24},
        {36, 128, 144}, {37, 40, 48}, {38, 16, 32},   {39, 176, 208}, {40, 180, 208}, {41, 128, 144}, {42, 128, 144},
        {43, 128, 144}, {44, 20, 40}, {45, 224, 248}, {46, 28, 32},   {47, 148, 168},
        // Outside 1 to 47, the end record included: a head alone.
        {0, 4, 8},     {48, 4, 8},    {49, 4, 8},     {255, 4, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(setupfmt::consoleBytes(c.type), c.bytes);
        EXPECT_EQ(setupfmt::pcBytes(c.type), c.pcBytes);
    }
    // Each row is the console size, then the native size, indexed by intro type. Only type 6
    // differs, with 40 bytes against 56.
    const uint32_t intro[10][2] = {{12, 12}, {16, 16}, {16, 16}, {32, 32}, {8, 8},
                                   {8, 8},   {40, 56}, {12, 12}, {8, 8},   {4, 4}};
    for (uint32_t t = 0; t < 10; ++t) {
        EXPECT_EQ(setupfmt::kIntroBytes[t], intro[t][0]) << t;
        EXPECT_EQ(setupfmt::kIntroPcBytes[t], intro[t][1]) << t;
    }
}
