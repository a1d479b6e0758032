// The debug loaders and the free camera's stage side, on the loaded fixture stage: the models an AI
// list names, the weapon table, the camera's hand and body ticks and its view.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/chr/chr.h"
#include "game/deb/deb_local.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/setup/setup.h"
#include "support/prop_stage.h"
#include "tools/fixture/fixture_model.h"

namespace {

class DebugLoaders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(testsupport::propStageInPlay(), "");
        savedFile_ = g_ptrStageSetupFile;
        savedSize_ = g_StageSetupFileSize;
        savedLists_ = g_CurrentSetup.aiLists;
    }
    void TearDown() override {
        g_ptrStageSetupFile = savedFile_;
        g_StageSetupFileSize = savedSize_;
        g_CurrentSetup.aiLists = savedLists_;
        g_debugCamera = debugCameraStart();
        testsupport::playerViewStandInReset();
        platformReleaseRom();
    }

    // The row of the chr table holding that file.
    static int32_t chrRow(const char* file) {
        for (int32_t i = 0; i < CHR_MODEL_ROWS; ++i)
            if (c_item_entries[i].fileName && std::strcmp(c_item_entries[i].fileName, file) == 0) return i;
        return -1;
    }

    // Runs the loader over lists inside `file` (each list an offset into it) and returns what it printed.
    std::string loadAll(std::vector<uint8_t>& file, const std::vector<size_t>& lists) {
        table_.clear();
        for (size_t at : lists) table_.push_back(AiListEntry{file.data() + at, 0x401, 0});
        table_.push_back(AiListEntry{nullptr, 0, 0});
        g_ptrStageSetupFile = file.data();
        g_StageSetupFileSize = uint32_t(file.size());
        g_CurrentSetup.aiLists = table_.data();
        testing::internal::CaptureStderr();
        debug_object_load_all_models();
        return testing::internal::GetCapturedStderr();
    }

    std::vector<AiListEntry> table_;
    uint8_t* savedFile_ = nullptr;
    uint32_t savedSize_ = 0;
    AiListEntry* savedLists_ = nullptr;
};

// Prop models 341 and up have no row: modelLoad names each one it is asked for, which shows what the
// loader read.
TEST_F(DebugLoaders, EveryModelCommandOfEveryListIsLoadedAndNothingPastTheFileEnd) {
    const int32_t body = chrRow(fixture::kFxBodyModelFile), head = chrRow(fixture::kFxHeadModelFile);
    ASSERT_GE(body, 0);
    ASSERT_GE(head, CHR_FIRST_HEAD_ROW);
    ModelFileHeader* bodyHeader = c_item_entries[body].header;
    ModelFileHeader* headHeader = c_item_entries[head].header;
    ASSERT_NE(bodyHeader, nullptr);
    ASSERT_NE(headHeader, nullptr);
    bodyHeader->root = nullptr; // as if not loaded yet
    headHeader->root = nullptr;

    std::vector<uint8_t> file = {
        // list 1: drop item (model 341), spawn at pad with a random head (130), give weapon (model 342), end
        0x1B, 0x01, 0x55, 0x00, 0x00,                                           //
        0xBD, uint8_t(body), 130, 0x00, 0x01, 0x04, 0x01, 0, 0, 0, 0, 0x00,     //
        0xBF, 0x01, 0x56, 0x00, 0, 0, 0, 0, 0x00,                               //
        0x04,                                                                   //
        // list 2 (at 27): give hat (model 343), then a drop item cut by the file's end (model 344)
        0xC0, 0x01, 0x57, 0, 0, 0, 0, 0x00,                                     //
        0x1B, 0x01, 0x58,
    };
    const std::string err = loadAll(file, {0, 27});
    EXPECT_NE(err.find("invalid modelid=341"), std::string::npos) << err;
    EXPECT_NE(err.find("invalid modelid=342"), std::string::npos) << err;
    EXPECT_NE(err.find("invalid modelid=343"), std::string::npos) << err;
    EXPECT_EQ(err.find("invalid modelid=344"), std::string::npos) << "read past the file's end: " << err;
    EXPECT_NE(bodyHeader->root, nullptr) << "the spawned body is loaded";
    EXPECT_EQ(headHeader->root, nullptr) << "a random head loads nothing";

    // A head row below 128 is loaded with its body.
    std::vector<uint8_t> named = {0xBD, uint8_t(body), uint8_t(head), 0x00, 0x01, 0x04, 0x01, 0, 0, 0, 0, 0x00, 0x04};
    loadAll(named, {0});
    EXPECT_NE(headHeader->root, nullptr);
}

TEST_F(DebugLoaders, AListOutsideTheSetupFileIsNotRead) {
    std::vector<uint8_t> file = {0x04, 0x00, 0x00, 0x00};
    std::vector<uint8_t> elsewhere = {0x1B, 0x01, 0x55, 0x00, 0x00, 0x04};
    table_ = {AiListEntry{elsewhere.data(), 0x401, 0}, AiListEntry{nullptr, 0, 0}};
    g_ptrStageSetupFile = file.data();
    g_StageSetupFileSize = uint32_t(file.size());
    g_CurrentSetup.aiLists = table_.data();
    testing::internal::CaptureStderr();
    debug_object_load_all_models();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(DebugLoaders, TheWeaponTableLoadsItsSevenModels) {
    const int32_t rows[] = {186, 196, 199, 200, 201, 202, 203};
    for (int32_t row : rows)
        if (PitemZ_entries[row].header) PitemZ_entries[row].header->root = nullptr;
    debug_weapon_load_table();
    for (int32_t row : rows) {
        SCOPED_TRACE(row);
        ASSERT_NE(PitemZ_entries[row].header, nullptr);
        EXPECT_NE(PitemZ_entries[row].header->root, nullptr);
    }
}

TEST_F(DebugLoaders, TheFreeCameraEmptiesTheHandsOnItsFirstTickAndLoadsTheBodyOnItsFourth) {
    PlayerRecord* r = g_CurrentPlayer;
    ASSERT_NE(r, nullptr);
    testsupport::releasePlayerBodies();
    r->handModelHidden[0] = r->handModelHidden[1] = 0;
    r->handModelItem[0] = 3;
    g_debugCamera = debugCameraStart();
    debugFreeCamera(0, 0, 0);
    EXPECT_EQ(r->handModelHidden[0], 1);
    EXPECT_EQ(r->handModelHidden[1], 1);
    EXPECT_EQ(r->handModelItem[0], 0);
    debugFreeCamera(0, 0, 0);
    debugFreeCamera(0, 0, 0);
    EXPECT_EQ(r->bodyModel, nullptr) << "nothing loads before the fourth tick";
    debugFreeCamera(0, 0, 0);
    EXPECT_NE(r->bodyModel, nullptr) << "the fourth tick loads the body";
}

TEST_F(DebugLoaders, TheCameraViewLooksFromItsPositionAlongItsForwardVector) {
    PlayerRecord* r = g_CurrentPlayer;
    ASSERT_NE(r, nullptr);
    g_debugCamera = debugCameraStart();
    g_debugCamera.position = {100.0f, 50.0f, -200.0f};
    g_debugCamera.forward = {1.0f, 0.0f, 0.0f}; // looking down +x
    Gfx list[4]{};
    EXPECT_EQ(debugCameraApplyView(list), list) << "the list is handed back unchanged";
    ASSERT_NE(r->frameCameraToWorldMtx, nullptr);
    ASSERT_NE(r->frameWorldToCameraMtx, nullptr);
    const Mtxf& toWorld = *r->frameCameraToWorldMtx;
    EXPECT_NEAR(toWorld.m[3][0], 100.0f, 1e-3f);
    EXPECT_NEAR(toWorld.m[3][1], 50.0f, 1e-3f);
    EXPECT_NEAR(toWorld.m[3][2], -200.0f, 1e-3f);
    // A point ahead of the camera lies on the camera's -z axis.
    const Mtxf& toCamera = *r->frameWorldToCameraMtx;
    const float p[3] = {110.0f, 50.0f, -200.0f};
    float c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = p[0] * toCamera.m[0][i] + p[1] * toCamera.m[1][i] + p[2] * toCamera.m[2][i] + toCamera.m[3][i];
    EXPECT_NEAR(c[0], 0.0f, 1e-3f);
    EXPECT_NEAR(c[1], 0.0f, 1e-3f);
    EXPECT_NEAR(c[2], -10.0f, 1e-3f);
}

} // namespace
