// prop_models_test.cpp -- the prop model table under data/: its 340 rows name model files of the file
// table, each once, and the fixture's prop models carry the static header values their files need.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "formats/model_format.h"
#include "formats/prop_models.h"
#include "formats/rom_image_format.h"
#include "tools/fixture/fixture_model.h"
#include "tools/fixture/fixture_wallet.h"

namespace {

// Slots are numbered from 1 while the array starts at 0, hence slot - 1. The loop stops before
// kLastImageSlot, so a name found only in that slot doesn't count. The comparison is exact,
// including case.
bool inFileTable(const std::string& name) {
    for (int slot = romfmt::kFirstImageSlot; slot < romfmt::kLastImageSlot; ++slot)
        if (name == romfmt::kRomFiles[slot - 1].name) return true;
    return false;
}

} // namespace

TEST(PropModels, ThreeHundredFortyRowsOfModelFilesEachNamedOnce) {
    ASSERT_EQ(propmodels::kRowCount, 340);
    std::set<std::string> seen;
    for (int i = 0; i < propmodels::kRowCount; ++i) {
        SCOPED_TRACE(i);
        const std::string name = propmodels::kRows[i].file;
        // An empty name would make front() and back() below undefined, so a short one ends the
        // test. Three characters is the least that leaves something between the leading P and the
        // closing Z.
        ASSERT_GE(name.size(), 3u);
        EXPECT_EQ(name.front(), 'P');
        EXPECT_EQ(name.back(), 'Z');
        EXPECT_TRUE(inFileTable(name)) << name;
        // A file that appears under a second row number fails here, because insert reports false
        // for a name it already holds.
        EXPECT_TRUE(seen.insert(name).second) << name;
        EXPECT_GT(propmodels::kRows[i].scale, 0.0f);
    }
    // Rows the loader names by number: the multiplayer exceptions and the enemy rockets' model.
    for (int row : {208, 211, 333}) EXPECT_LT(row, propmodels::kRowCount);
}

TEST(PropModels, TheFixturesPropModelsHaveTheirHeaderValues) {
    // A case sets the switch and image counts expected of the header row beside the sizes taken
    // from the fixture's own model description. Keeping the expected counts as written numbers
    // means that a change made to both the header table and the fixture still shows up.
    const struct {
        int row;
        const char* file;
        int16_t switches, images;
        size_t descSwitches, descImages; // of the fixture's description
    } cases[] = {
        {fixture::kFxStandardPropModel, fixture::kFxStandardModelFile, 2, 1, fixture::fxStandardModel().switches.size(),
         fixture::fxStandardModel().images.size()},
        {fixture::kFxBoxPropModel, fixture::kFxBoxModelFile, 0, 0, fixture::fxBoxModel().switches.size(),
         fixture::fxBoxModel().images.size()},
        {fixture::kFxCratePropModel, fixture::kFxCrateModelFile, 0, 0, fixture::fxCrateModel().switches.size(),
         fixture::fxCrateModel().images.size()},
        {fixture::kFxGunPropModel, fixture::kFxGunModelFile, 3, 1, fixture::fxGunModel().switches.size(),
         fixture::fxGunModel().images.size()},
        {fixture::kFxAircraftPropModel, fixture::kFxAircraftModelFile, 5, 0, fixture::fxAircraftModel().switches.size(),
         fixture::fxAircraftModel().images.size()},
        {fixture::kFxTwoBoxPropModel, fixture::kFxTwoBoxModelFile, 0, 0, fixture::fxTwoBoxModel().switches.size(),
         fixture::fxTwoBoxModel().images.size()},
        {fixture::kFxConsolePropModel, fixture::kFxConsoleModelFile, 0, 0, fixture::fxConsoleModel().switches.size(),
         fixture::fxConsoleModel().images.size()},
        {fixture::kFxVehiclePropModel, fixture::kFxVehicleModelFile, 8, 0, fixture::fxVehicleModel().switches.size(),
         fixture::fxVehicleModel().images.size()},
        {3, fixture::fxwallet::kFile, fixture::fxwallet::kSwitches, 0, fixture::fxWalletModel().switches.size(),
         fixture::fxWalletModel().images.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Ties the row number the fixture uses to the model file it stands for. The texts are
        // compared, not the pointers, since the two strings come from different tables.
        EXPECT_STREQ(propmodels::kRows[c.row].file, c.file);
        const modelfmt::ModelHeaderRow* h = modelfmt::headerRow(c.file);
        // The header is read through this pointer below, so a file without a header row ends the
        // test here.
        ASSERT_NE(h, nullptr);
        // The header row and the fixture's description are both held to the same expected count.
        // For the gun that is 3 switches and 1 image in both places, so changing the model means
        // changing its header row and this case as well.
        EXPECT_EQ(h->switchCount, c.switches);
        EXPECT_EQ(h->imageCount, c.images);
        EXPECT_GT(h->matrixCount, 0);
        EXPECT_GT(h->radius, 0.0f);
        // The fixture's description agrees with those counts.
        EXPECT_EQ(c.descSwitches, size_t(c.switches));
        EXPECT_EQ(c.descImages, size_t(c.images));
    }
    // The gun is built on the held-weapon skeleton.
    EXPECT_EQ(modelfmt::headerRow(fixture::kFxGunModelFile)->skeleton, modelfmt::kSkeletonPropWeapon);
}
