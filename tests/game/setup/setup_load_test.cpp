// The setup loader's first steps through the real image loader, file table and stage bank: the file
// chosen by the player count, the empty setup, a second load over a fresh copy of the file, the pads'
// standing tiles, the level scale and the diagnostic lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/rom_image_format.h"
#include "formats/setup_format.h"
#include "game/bg/bg.h"
#include "game/chr/chr.h"
#include "game/fog/fog.h"
#include "game/lang/lang.h"
#include "game/memp/memp.h"
#include "game/ob/ob.h"
#include "game/player/player.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "platform/rom/rom.h"
#include "renderer/gfx_regions.h"
#include "support/boot_fixture.h"
#include "support/switches.h"
#include "tools/fixture/fixture_bg.h"
#include "tools/fixture/fixture_setup.h"
#include "tools/fixture/fixture_stan.h"
#include "tools/fixture/fixture_text.h"

namespace {

using namespace fixture;

constexpr int32_t kStage = 34;
// These are cleared both before and after each case. A switch left on would add lines to standard
// error, and the empty-setup test compares that text as a whole.
constexpr const char* kSetupLoadSwitches[] = {"HALVO_SETUP_DIAG", "HALVO_TRACE_TILE_NAME", "HALVO_DEBUG"};

// Slots count from 1 while the table counts from 0, hence the slot - 1. The result is 0 when no
// name matches. The loop stops before kLastImageSlot, so that slot is not compared.
int slotNamed(const char* name) {
    for (int slot = romfmt::kFirstImageSlot; slot < romfmt::kLastImageSlot; ++slot)
        if (std::strcmp(romfmt::kRomFiles[slot - 1].name, name) == 0) return slot;
    return 0;
}

// The values of an index list up to and including its end value.
std::vector<int32_t> indexList(const int32_t* list) {
    std::vector<int32_t> v;
    if (!list) return v;
    // The cap of 64 ends the walk when a list has no negative end value. The end value is kept so
    // that comparisons check it too: 0, 2, -1 gives {0, 2, -1}, and a null list gives an empty
    // vector.
    for (int i = 0; i < 64; ++i) {
        v.push_back(list[i]);
        if (list[i] < 0) break;
    }
    return v;
}

// Each case runs in the same order: change img if needed, boot() it, start a stage with
// freshStage(), then load(). Changes to the image come before boot(), because that is where it is
// handed over.
class SetupLoad : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so a file replaced in one case does
    // not reach the next.
    Image img = fxNewImage();

    void SetUp() override {
        testsupport::clearSwitches(kSetupLoadSwitches);
        ASSERT_TRUE(fxPutTextBanks(img)) << img.error;
        ASSERT_TRUE(fxPutStageSetups(img)) << img.error;
    }
    void TearDown() override {
        // The converted arrays, tiles and rooms are held in globals that outlive this object, so
        // they are dropped here, before the image is released.
        setupFreeConvertedArrays();
        stanDetermineEOF(nullptr, 0);
        stanLoadFile(nullptr);
        cleanup_rooms();
        testsupport::clearSwitches(kSetupLoadSwitches);
        platformReleaseRom();
    }
    // This has to stay a void function, because GoogleTest's fatal assertions return without a
    // value.
    void boot() {
        ASSERT_EQ(testsupport::bootImage(img), "");
        ASSERT_TRUE(testsupport::freshPool());
        gfx_regions_reset();
        g_FogSkyIsEnabled = 0;
        stanDetermineEOF(nullptr, 0);
        stanLoadFile(nullptr);
    }
    // As the stage loop begins a stage: the stage bank reset and its files forgotten, the players made.
    static void freshStage(int players) {
        // The player count reaches the loader only through this set-up, since proplvreset2 takes
        // just the stage number. Anything loaded into the stage bank earlier has to be loaded
        // again after this call.
        mempResetBank(MEMP_BANK_STAGE);
        obBlankResourcesLoadedInBank(MEMP_BANK_STAGE);
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(players);
    }
    // The loader alone; returns what it printed to standard error.
    static std::string load(int32_t stage) {
        // GoogleTest allows one capture of standard error at a time, so a caller must not hold one
        // around this call. Capturing standard output around it is fine.
        testing::internal::CaptureStderr();
        proplvreset2(stage);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(SetupLoad, OnePlayerLoadsThePlainFileAndMoreTheMultiplayerFile) {
    boot();
    testsupport::setSwitch("HALVO_SETUP_DIAG", "1");
    const int32_t bank = langGetLangBankIndexFromStagenum(kStage);
    const struct {
        int players;
        const char* file;
        uint32_t startPad;
    } cases[] = {{1, kFxSetupFile, 0}, {2, kFxSetupMpFile, 1}, {4, kFxSetupMpFile, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.players);
        freshStage(c.players);
        // The text bank is emptied and the door scale set to 3 on every pass, so the checks below
        // can only pass on what this load wrote, not on values left by the previous player count.
        langSetBank(bank, nullptr, 0);
        g_DoorScale = 3.0f;
        const std::string err = load(kStage);

        EXPECT_NE(err.find("[SETUP-DIAG] stage=34 resource='" + std::string(c.file) + "' base="), std::string::npos)
            << err;
        ASSERT_NE(g_ptrStageSetupFile, nullptr);
        EXPECT_TRUE(mempPtrIsInBank(g_ptrStageSetupFile, MEMP_BANK_STAGE, g_StageSetupFileSize));
        FxSetupLayout l;
        // The same options that made the file are built again only for their layout, which gives
        // the expected size and the eight header offsets. The bytes themselves are dropped.
        fxSetupBytes(c.players > 1 ? fxSetupMpOptions() : FxSetupOptions{}, &l);
        EXPECT_EQ(g_StageSetupFileSize, l.size);
        char hdr[160];
        std::snprintf(hdr, sizeof hdr,
                      "[SETUP-DIAG] hdr offs: wp=0x%08X wg=0x%08X intro=0x%08X prop=0x%08X patrol=0x%08X ai=0x%08X "
                      "pads=0x%08X bpads=0x%08X\n",
                      l.header[0], l.header[1], l.header[2], l.header[3], l.header[4], l.header[5], l.header[6],
                      l.header[7]);
        EXPECT_NE(err.find(hdr), std::string::npos) << err;
        char resolved[160];
        // How %p prints depends on the C library, so the expected text is formatted from the live
        // pointers and not written out.
        std::snprintf(resolved, sizeof resolved, "[SETUP-DIAG] resolved: intro=%p propDefs=%p pads=%p boundpads=%p\n",
                      static_cast<void*>(g_CurrentSetup.intro), static_cast<void*>(g_CurrentSetup.propDefs),
                      static_cast<void*>(g_CurrentSetup.pads), static_cast<void*>(g_CurrentSetup.boundPads));
        EXPECT_NE(err.find(resolved), std::string::npos) << err;

        // The file's own start pad, the stage's text bank, the door scale of the list's type-2 record.
        ASSERT_NE(g_CurrentSetup.intro, nullptr);
        EXPECT_EQ(reinterpret_cast<const uint32_t*>(g_CurrentSetup.intro)[1], c.startPad);
        EXPECT_NE(g_LangBanks[bank], nullptr);
        int32_t doorScale = 0;
        // Bytes 4 to 7 of the record are joined with the highest first, then read as 16.16 fixed
        // point. For example, 00 01 80 00 gives 98304, and 98304 / 65536 is 1.5. The shift is done
        // unsigned so that a high top byte cannot overflow a signed value.
        for (uint32_t k = 4; k < 8; ++k) doorScale = int32_t(uint32_t(doorScale) << 8 | fxPropDefPattern(2, k));
        EXPECT_EQ(g_DoorScale, float(doorScale) / 65536.0f);
        EXPECT_EQ(g_CurrentSetup.spare[0], nullptr);
        // The placing half counted the list: its guard, and its door, object, weapon and tinted glass.
        EXPECT_NE(err.find("[SETUP-PC] propDefs: 1 guards, 4 objects\n"), std::string::npos) << err;
    }
}

TEST_F(SetupLoad, StagesWithoutAFileTakeTheEmptySetup) {
    // The fixture stage's file made unreadable: its inflate fails and leaves a loaded size of 0.
    const uint8_t broken[] = {0x11, 0x72, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(fxPutSlotStored(img, slotNamed(kFxSetupFile), broken)) << img.error;
    boot();
    const struct {
        const char* name;
        int32_t stage;
        int players;
        // This is the whole of standard error, not a part of it. The stages that have no setup
        // name at all are expected to print nothing.
        std::string line;
    } cases[] = {
        {"multiplayer-only stage alone", 31, 1,
         "[PROP] proplvreset2: setup file 'UsetupcplxZ' not found for stage 31, using empty setup\n"},
        {"failed inflate", kStage, 1,
         "[PROP] proplvreset2: setup file 'UsetupfacZ' not found for stage 34, using empty setup\n"},
        {"stage without a name", 40, 1, ""},
        {"title stage", 90, 1, ""},
        {"negative stage", -3, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A converted setup first: the empty one must drop it.
        freshStage(2);
        // Two players are used because the plain file was made unreadable above, while the
        // multiplayer file still loads and gives real pads to drop.
        load(kStage);
        ASSERT_NE(g_CurrentSetup.pads, nullptr);
        freshStage(c.players);
        g_DoorScale = 0.5f;
        EXPECT_EQ(load(c.stage), c.line);
        const SetupFile none{};
        // All bytes are compared with a zeroed struct, so a single pointer left from the converted
        // setup fails the check.
        EXPECT_EQ(std::memcmp(&g_CurrentSetup, &none, sizeof none), 0);
        EXPECT_EQ(g_ptrStageSetupFile, nullptr);
        EXPECT_EQ(g_DoorScale, 1.0f);
        // The empty setup still has its ten character slots and no global-action characters.
        g_ActiveChrs = reinterpret_cast<ChrRecord*>(&g_DoorScale);
        // The pointer set above only has to be non-null. With 3 characters and 0 slots, every
        // value checked below starts out wrong, so the second load must write each one: null, 0
        // and 10.
        g_ActiveChrsCount = 3;
        g_NumChrSlots = 0;
        load(c.stage);
        EXPECT_EQ(g_NumChrSlots, 10);
        EXPECT_NE(g_ChrSlots, nullptr);
        EXPECT_EQ(g_ActiveChrs, nullptr);
        EXPECT_EQ(g_ActiveChrsCount, 0);
    }
}

// Every load reads the file afresh, so the lists swapped in place hold the same values after each.
TEST_F(SetupLoad, LoadingTwiceLeavesTheSwappedListsAsTheFirstLoadDid) {
    boot();
    // Takes the neighbours of three waypoints, the first group's neighbours and waypoints, the
    // first patrol's pads, and the x and z of pad 0, in the order of the expected lists below. It
    // follows the pointers unchecked, so the waypoints are asserted before each call.
    auto snapshot = [] {
        std::vector<std::vector<int32_t>> v;
        for (int i = 0; i < 3; ++i) v.push_back(indexList(g_CurrentSetup.waypoints[i].neighbours));
        v.push_back(indexList(g_CurrentSetup.waygroups[0].neighbours));
        v.push_back(indexList(g_CurrentSetup.waygroups[0].waypoints));
        v.push_back(indexList(g_CurrentSetup.patrolPaths[0].pads));
        v.push_back({int32_t(g_CurrentSetup.pads[0].pos.x), int32_t(g_CurrentSetup.pads[0].pos.z)});
        return v;
    };
    freshStage(1);
    load(kStage);
    ASSERT_NE(g_CurrentSetup.waypoints, nullptr);
    const auto first = snapshot();
    // The waypoints form a chain 0-1-2, so the middle one lists both others. A list swapped twice
    // would show at once: 1 would come back as 0x01000000, or 16777216. Both loads are compared
    // with these values, so two loads that are wrong in the same way still fail.
    const std::vector<std::vector<int32_t>> want = {{1, -1}, {0, 2, -1}, {1, -1}, {-1}, {0, 1, 2, -1}, {0, 1, 2, -1}, {20, 180}};
    EXPECT_EQ(first, want);
    freshStage(1);
    load(kStage);
    ASSERT_NE(g_CurrentSetup.waypoints, nullptr);
    EXPECT_EQ(snapshot(), want);
}

TEST_F(SetupLoad, PadsFindTheirTileByNameByAWalkOrNotAtAll) {
    std::vector<uint32_t> tileOffsets;
    const std::vector<uint8_t> tiles = fxStanBytes(fxStanStandard(), &tileOffsets);
    ASSERT_TRUE(fxPutStan(img, tiles)) << img.error;
    boot();
    const struct {
        int pad;
        int tile; // standard grid tile, -1 none
        // For a pad that finds a tile, the text stops at "tile=" because the address after it
        // changes from run to run. The miss is matched up to its line end.
        std::string line;
    } cases[] = {
        {0, 3, "[INIT_PATH] name=p13a mode=direct pad=(20.0,0.0,180.0) tile="},
        {1, 4, "[INIT_PATH] name=q12a mode=fallback pad=(180.0,0.0,120.0) tile="},
        {2, -1, "[INIT_PATH] name=p10a mode=fallback-miss pad=(1000.0,0.0,1000.0)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pad);
        freshStage(1);
        // The tile file goes into the stage bank that freshStage() has just reset, so it is loaded
        // again for each pad, and before the setup, whose pads look for their tiles during the
        // load.
        auto* data = static_cast<uint8_t*>(_fileNameLoadToBank(kFxStanFile, 2, 256, MEMP_BANK_STAGE));
        ASSERT_NE(data, nullptr);
        testing::internal::CaptureStdout();
        stanDetermineEOF(data, get_pc_buffer_remaining_value(kFxStanFile));
        stanLoadFile(data);
        testing::internal::GetCapturedStdout();
        std::vector<StanTile*> all;
        for (StanTile* t = stanFirstTile(); t; t = stanNextTile(t)) all.push_back(t);
        ASSERT_EQ(all.size(), 9u);

        const std::string name = FxSetupOptions{}.pads[size_t(c.pad)].name;
        testsupport::setSwitch("HALVO_TRACE_TILE_NAME", name.c_str());
        const std::string err = load(kStage);
        ASSERT_NE(g_CurrentSetup.pads, nullptr);
        // The expected tile is found by walking the loaded file, with fxStanTile turning the grid
        // number into a position in that walk. Pad 2, at (1000, 0, 1000), expects null.
        StanTile* want = c.tile < 0 ? nullptr : all[size_t(fxStanTile(c.tile))];
        EXPECT_EQ(g_CurrentSetup.pads[c.pad].stan, want);
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        if (want) {
            EXPECT_NE(err.find("room=" + std::to_string(want->room)), std::string::npos) << err;
        }
        // One line for the traced name only.
        size_t lines = 0;
        // Searching again from at + 1 steps past the match just counted. All three pads are loaded
        // each time, but only the one named by the switch may report.
        for (size_t at = err.find("[INIT_PATH]"); at != std::string::npos; at = err.find("[INIT_PATH]", at + 1)) ++lines;
        EXPECT_EQ(lines, 1u) << err;
        EXPECT_EQ(init_pathtable_something(&g_CurrentSetup.pads[c.pad]) != 0, want != nullptr);
    }
}

// A level scale of 0.5 gives a factor of 2, so positions double: pad 1, traced at (180, 0, 120) on
// stage 34, comes out at (360, 0, 240) here.
TEST_F(SetupLoad, PadsAndBoxesAreInWorldUnitsOfTheStagesScale) {
    constexpr int32_t kHalfScaleStage = 9; // level scale 0.5
    ASSERT_TRUE(fxPutBackground(img, kHalfScaleStage, fxBgBytes(fxStandardBackground()))) << img.error;
    ASSERT_TRUE(fxPutEmptyTileFile(img, kHalfScaleStage)) << img.error;
    ASSERT_TRUE(fxPutSetup(img, fxSetupBytes(), "UsetupbkaZ")) << img.error;
    boot();
    freshStage(1);
    testing::internal::CaptureStderr();
    // The background load sets the scale, so it must run before the setup load that multiplies by
    // it. The factor is asserted in between to tell a wrong scale from a wrong conversion.
    load_bg_file(kHalfScaleStage);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(get_room_data_float2(), 2.0f);
    load(kHalfScaleStage);
    ASSERT_NE(g_CurrentSetup.pads, nullptr);
    EXPECT_EQ(g_CurrentSetup.pads[1].pos.x, 360.0f);
    EXPECT_EQ(g_CurrentSetup.pads[1].pos.z, 240.0f);
    EXPECT_EQ(g_CurrentSetup.pads[1].look[0], 1.0f); // vectors are copied, not scaled
    ASSERT_NE(g_CurrentSetup.boundPads, nullptr);
    EXPECT_EQ(g_CurrentSetup.boundPads[0].pad.pos.x, 300.0f);
    // The box limits are scaled like positions, so a stored -40 becomes -80.
    EXPECT_EQ(g_CurrentSetup.boundPads[0].xmin, -80.0f);
    EXPECT_EQ(g_CurrentSetup.boundPads[0].ymax, 160.0f);
}

TEST_F(SetupLoad, DebugSwitchPrintsThePadSummary) {
    boot();
    testsupport::setSwitch("HALVO_DEBUG", "1");
    freshStage(1);
    testing::internal::CaptureStdout();
    load(kStage);
    const std::string out = testing::internal::GetCapturedStdout();
    // This case loads no tile file and boot() cleared the tiles, so all three pads are counted as
    // without one. Their names are still present, hence 0 null plinks.
    EXPECT_NE(out.find("[SETUP-PC] Pads: 3 total, 0 with stan tile, 3 without (0 null plink)\n"), std::string::npos) << out;
    // "(nil)" is how glibc prints a null pointer, so this text is tied to that library.
    EXPECT_NE(out.find("[SETUP-PC]   pad[0] plink='p13a' stan=(nil) pos=(20,0,180)\n"), std::string::npos) << out;
}

} // namespace

namespace {

// The multiplayer name puts "mp_" after the leading U, as in UsetupfacZ and Ump_setupfacZ. It is
// used from two players up, and a count of 0 takes the plain name.
TEST(SetupNameTable, OneEntryPerStageAndTheMultiplayerFormForSeveralPlayers) {
    EXPECT_STREQ(setup_text_pointers[34], "UsetupfacZ");
    EXPECT_STREQ(setup_text_pointers[9], "UsetupbkaZ");
    for (int32_t none : {0, 8, 40, 58}) EXPECT_EQ(setup_text_pointers[size_t(none)], nullptr) << none;
    const struct {
        int32_t stage, players;
        const char* name; // null: no name
    } cases[] = {{34, 1, "UsetupfacZ"}, {34, 2, "Ump_setupfacZ"}, {31, 0, "UsetupcplxZ"}, {31, 3, "Ump_setupcplxZ"},
                 {40, 2, nullptr},      {59, 1, nullptr},         {-1, 1, nullptr}};
    for (const auto& c : cases) {
        char out[32] = "";
        // The result must be true exactly when a name is expected. Stages 59 and -1 are tried only
        // through this function, which must refuse them, and the buffer is not compared after a
        // refusal.
        EXPECT_EQ(setupFileNameForStage(c.stage, c.players, out, sizeof out), c.name != nullptr) << c.stage;
        if (c.name) {
            EXPECT_STREQ(out, c.name);
        }
    }
}

} // namespace
