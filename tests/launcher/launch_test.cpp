// launch_test.cpp -- the boot record the Play button fills, its summary line, and the button itself.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <string>

#include "imgui_headless.h"
#include "engine/boot_config.h"
#include "launcher/ui_launcher.h"
#include "launcher/ui_panels.h"
#include "platform/config/config.h"

namespace {

// Checks how launcher state becomes a boot record, a summary line and, through the Play button, a
// launch action. The tests start from default state and a reset action, change a few fields, then
// call fillBoot or draw the button and compare what comes out. One test goes on through the boot
// itself with a replacement engine entry, so the stage picked in the launcher is followed into the
// parsed start request. That entry and the parser's request are process-wide, so they are put back
// afterwards.
LauncherState freshState() {
    Launcher l;
    launcherInitDefaults(l);
    return l.state;
}

LauncherAction freshAction() {
    LauncherAction a;
    launcherResetAction(a);
    return a;
}

// The returned length must match the text, so a summary cut to fit the buffer while reporting its
// uncut length fails here as well.
std::string summary(const LauncherState& s) {
    char buf[96];
    const int n = launchSummary(s, buf, sizeof buf);
    EXPECT_EQ(n, static_cast<int>(std::strlen(buf)));
    return buf;
}

TEST(LaunchRecord, MultiplayerIgnoresTheChosenStage) {
    LauncherState s = freshState();
    // Alone, row 5 would give the token "bunker1" and difficulty 2 would pass through; with
    // multiplayer on, both must come out unset, as nullptr and -1.
    s.levelIndex = 5;
    s.difficulty = 2;
    s.multiplayer = true;
    s.players = 3;
    LauncherAction a = freshAction();
    fillBoot(s, a.boot);
    EXPECT_EQ(a.boot.multiplayer, 1);
    EXPECT_EQ(a.boot.numPlayers, 3);
    EXPECT_EQ(a.boot.levelToken, nullptr);
    EXPECT_EQ(a.boot.difficulty, -1);
    EXPECT_EQ(a.boot.levelId, -1);
    EXPECT_EQ(a.boot.mpStage, -1);
    EXPECT_EQ(a.boot.saveDir, nullptr);
    // E2 80 A2 is the bullet in UTF-8; the space after it also ends the hex escape, which would
    // otherwise take in any hex digit that followed.
    EXPECT_EQ(summary(s), "Multiplayer \xE2\x80\xA2 3 players");
}

TEST(LaunchRecord, StageRowsPassTheirTokenAndShowTheirName) {
    LauncherState s = freshState();
    LauncherAction a = freshAction();
    fillBoot(s, a.boot);
    EXPECT_EQ(a.boot.levelToken, nullptr);
    // The -1 comes from having no stage: the Play button test picks row 2 with the same default
    // difficulty and gets 0.
    EXPECT_EQ(a.boot.difficulty, -1);
    EXPECT_EQ(a.boot.preset, 0);
    EXPECT_EQ(summary(s), "Boot to menu");

    s.levelIndex = 20;
    s.difficulty = 1;
    s.preset = 3;
    // A new action, so nothing left from the first fill can pass for a result of the second.
    a = freshAction();
    fillBoot(s, a.boot);
    EXPECT_STREQ(a.boot.levelToken, "egypt");
    EXPECT_EQ(a.boot.difficulty, 1);
    EXPECT_EQ(a.boot.preset, 3);
    EXPECT_EQ(a.boot.multiplayer, 0);
    EXPECT_EQ(summary(s), "Egyptian \xE2\x80\xA2 Secret Agent");
    EXPECT_STREQ(launchLevelToken(1), "dam");
    // Row 20 is the last stage, so 21 is the first index past the list.
    EXPECT_EQ(launchLevelToken(21), nullptr);
}

// -2 means no successful parse, kept apart from the -1 that a boot record uses for no level. It is
// a global because the entry only receives argc and argv.
int32_t s_engineLevel = -2;

// Stands in for the engine's entry: parses the vector the boot built, as the engine does first.
int parseLikeTheEngine(int argc, char** argv) {
    pcCommandLineReset();
    const int rc = pcParseCommandLine(argc, argv);
    s_engineLevel = rc == PC_PARSE_CONTINUE ? g_pcStartRequest.level : -2;
    return rc;
}

// Every row of the list, as the user sees it, starts its own stage: the token crosses the boot into
// the engine's --level and names the stage of the same mission number.
TEST(LaunchRecord, EveryStageRowStartsItsOwnStageInTheEngine) {
    const struct {
        const char* token;
        const char* name;
    } rows[] = {
        {"dam", "Dam"},           {"facility", "Facility"}, {"runway", "Runway"},     {"surface1", "Surface 1"},
        {"bunker1", "Bunker 1"},  {"silo", "Silo"},         {"frigate", "Frigate"},   {"surface2", "Surface 2"},
        {"bunker2", "Bunker 2"},  {"statue", "Statue"},     {"archives", "Archives"}, {"streets", "Streets"},
        {"depot", "Depot"},       {"train", "Train"},       {"jungle", "Jungle"},     {"control", "Control"},
        {"caverns", "Caverns"},   {"cradle", "Cradle"},     {"aztec", "Aztec"},       {"egypt", "Egyptian"},
    };
    // Rows count from 1 and the table from 0, so row 20 reads rows[19]; a changed stage count
    // stops the build instead of reading past the end.
    static_assert(sizeof rows / sizeof rows[0] == kLaunchLevelCount);
    orvexEngineBootSetEntryForTest(parseLikeTheEngine);
    for (int row = 1; row <= kLaunchLevelCount; ++row) {
        SCOPED_TRACE(row);
        LauncherState s = freshState();
        s.levelIndex = row;
        s.difficulty = 2;
        LauncherAction a = freshAction();
        fillBoot(s, a.boot);
        EXPECT_STREQ(a.boot.levelToken, rows[row - 1].token);
        EXPECT_STREQ(launchLevelName(row), rows[row - 1].name);
        EXPECT_EQ(summary(s), std::string(rows[row - 1].name) + " \xE2\x80\xA2 K4 Agent");

        // Cleared per row, so a boot that never reaches the entry cannot pass on the previous
        // row's level.
        s_engineLevel = -2;
        testing::internal::CaptureStderr();
        EXPECT_EQ(orvex_engine_boot(&a.boot), PC_PARSE_CONTINUE);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(kPcStartStages[row - 1].mission, row);
        EXPECT_EQ(s_engineLevel, kPcStartStages[row - 1].levelId);
        EXPECT_EQ(g_pcStartRequest.difficulty, 2);
    }
    // Later tests in this process would otherwise boot into this parser.
    orvexEngineBootSetEntryForTest(nullptr);
    pcCommandLineReset();
}

// Draws the Play button at the top-left of a padding-free window and clicks it with the mouse.
class PlayButton : public ::testing::Test {
protected:
    void SetUp() override {
        headless::newContext(ImVec2(800, 600));
        state = freshState();
        std::strcpy(state.romPath, "/roms/game.z64");
    }
    void TearDown() override { ImGui::DestroyContext(); }

    LauncherAction frame(bool mouseDown) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(20, 20);
        io.MouseDown[0] = mouseDown;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(800, 600));
        // Must be pushed before Begin, which reads the padding; with none, the button starts at
        // the corner and the pointer at (20, 20) lies on it.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
        LauncherAction a = freshAction();
        PlayButton_draw(state, a);
        ImGui::End();
        ImGui::PopStyleVar();
        ImGui::Render();
        return a;
    }
    // ImGui finds the hovered window from the frame before and a button fires on release, so this
    // takes three frames: hover, press, release. Only the last one's action can hold the launch.
    LauncherAction click() {
        frame(false);
        frame(true);
        return frame(false);
    }
    LauncherState state;
};

TEST_F(PlayButton, StaysDisabledUntilTheImageIsRecognised) {
    // The path is already set here, so it is the missing validation alone that keeps the button
    // from launching.
    EXPECT_EQ(click().kind, LAUNCHER_ACTION_NONE);
    state.romValidation.ok = 1;
    state.levelIndex = 2;
    const LauncherAction a = click();
    ASSERT_EQ(a.kind, LAUNCHER_ACTION_LAUNCH);
    EXPECT_EQ(a.boot.romPath, state.romPath); // points at the state's buffer, which outlives the boot
    EXPECT_STREQ(a.boot.levelToken, "facility");
    EXPECT_EQ(a.boot.difficulty, 0);
}

} // namespace
