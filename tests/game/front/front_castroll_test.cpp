// front_castroll_test.cpp -- the cast roll: both forms' course through the roster, the progress gates,
// the enter step's draws, the weapon and hand, the follow filter, the fade and what a visit draws.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "formats/cast_roll_table.h"
#include "formats/gfx_qzo_words.h"
#include "formats/rom_image_format.h"
#include "game/anim/anim.h"
#include "game/chr/chr.h"
#include "game/dyn/dyn.h"
#include "game/file/file.h"
#include "game/front/front.h"
#include "game/front/front_local.h"
#include "game/joy/joy.h"
#include "game/lang/lang.h"
#include "game/clock/clock.h"
#include "game/math/gmath.h"
#include "game/memp/memp.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/ramrom/ramrom.h"
#include "game/text/text.h"
#include "game/random/random.h"
#include "platform/config/config.h"
#include "renderer/gfx_command.h"
#include "support/boot_fixture.h"
#include "support/fresh_process.h"
#include "support/save_folder.h"
#include "support/scripted_pads.h"
#include "support/standard_image.h"
#include "support/start_request.h"
#include "support/switches.h"
#include "tests/game/lv/lv_stage.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_text.h"

namespace {

// Drives the game's cast roll through its real menu functions and checks the globals it leaves
// behind, the draws it takes and the display lists it builds. The fixture boots an image and
// rebuilds the game state. After that, begin() enters a visit, frame() runs one step of pads,
// clock, menus and picture, and runRoll() repeats frames while noting each visit's row. Nearly all
// the state is global, so set-up order matters and each test hands back what it changed. The
// follow filter and the fade are tested as plain functions with hand-worked numbers, and the clock
// sequence runs in a child process.
constexpr uint16_t kCastButtonA = 0x8000;
// Stands for the end of the roll, not for a visit: in the progress test, reaching this row means
// the menu has changed and the index has gone back to 0.
constexpr int32_t kCastEndRow = castroll::kRowCount - 1;

class CastRoll : public ::testing::Test {
protected:
    // bootImage returns an error text, so an empty string means success. The boot comes before
    // start(), which loads animations, fonts and saves on top of it.
    void SetUp() override {
        ASSERT_EQ(testsupport::bootImage(testsupport::standardImage()), "");
        start();
    }
    // A test may stop inside a visit, so the leave step runs first, while current_menu still says
    // so. The switches and the tick count would otherwise carry over into later tests. Bank 39 is
    // emptied here because titleTexts_ goes away with the fixture.
    void TearDown() override {
        leave();
        testsupport::clearSwitches({"HALVO_DISPLAYCAST_FORCE_INDEX", "HALVO_DISPLAYCAST_FORCE_HAND",
                                    "HALVO_DISPLAYCAST_FORCE_ANIM_INDEX"});
        pcCommandLineReset();
        g_ClockTimer = 1;
        langSetBank(39, nullptr, 0);
    }
    // Kept apart from SetUp so that a test can call it again for a clean state, as the progress
    // cases and the broken-body test do. A failed ASSERT here returns from start() only, not from
    // the test that called it.
    void start() {
        ASSERT_TRUE(lvtest::freshStage());
        testsupport::clearStartRequest();
        initGameData();
        mempResetBank(FRONT_TITLE_BANK);
        // What the boot and the title stage's load give the menus: the animations and the fonts.
        alloc_load_expand_ani_table();
        load_font_tables();
        // The title bank (its cast entries empty, so the built-in names serve) as the title stage loads
        // it, read as written: other suites leave theirs, or the glow form, behind.
        langSetBank(39, titleTexts_.data(), uint32_t(titleTexts_.size()));
        j_text_trigger = 0;
        init_player_data_ptrs_construct_viewports(1);
        set_cur_player(0);
        dynInitMemory();
        init_menus_or_reset();
        // From here on the pads are read from the script, so the value given to holdPad() in
        // frame() is what controller 1 reports.
        testsupport::scriptPads();
        joySetPlaybackFunc(testsupport::scriptedPadsPlayback, 1);
        ASSERT_TRUE(saves_.load());
        // A negative menu_update means that no menu change is waiting. A request left by an
        // earlier test would send the first frame somewhere else.
        menu_update = MENU_NONE;
        g_ClockTimer = 1;
    }
    // Calls the leave step directly instead of going through menu_init(). The guard keeps it from
    // running for tests that did not enter the roll.
    static void leave() {
        if (current_menu == MENU_CAST_ROLL) update_menu18_displaycast();
    }
    // Enters the roll in a form, straight into its first visit.
    void begin(int32_t full) {
        do_extended_cast_display(full);
        // menu_init() takes the menu to enter from this variable, so one frame() is enough to make
        // the roll current. That frame lasts one tick, which leaves g_MenuTimer at 1 when begin()
        // returns.
        maybe_prev_menu = MENU_CAST_ROLL;
        frame();
        ASSERT_EQ(current_menu, MENU_CAST_ROLL);
    }
    // One frame: controller 1 holds `buttons`, the menus run with `ticks`, then the picture. The
    // program's lines are kept in log_.
    std::vector<Gfx> frame(uint16_t buttons = 0, int32_t ticks = 1) {
        // The pad is set before the samples are consumed, and both come before menu_init(), so a
        // press counts in the same frame. The clock is also set first because the menus advance
        // their timer by it.
        testsupport::holdPad(0, buttons);
        joyConsumeSamplesWrapper();
        g_ClockTimer = ticks;
        g_GlobalTimerDelta = float(ticks);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        menu_init();
        dynSwapBuffers();
        Gfx* const begin = dynGetMasterDisplayList();
        Gfx* const end = menu_jump_constructor_handler(begin);
        // Standard output is captured only to keep it out of the test's own output and is dropped.
        // Standard error is added to log_, which therefore holds the lines of all frames since the
        // fixture was made.
        testing::internal::GetCapturedStdout();
        log_ += testing::internal::GetCapturedStderr();
        // The commands are copied, so a caller can keep the list while later frames build new
        // ones. A frame that draws nothing gives an empty vector.
        return std::vector<Gfx>(begin, end);
    }
    // Runs visits of 30-tick frames until the roll leaves menu 24; returns the rows visited in order.
    std::vector<int32_t> runRoll(int limit = 2000) {
        // begin() has already entered the first visit, so its row is recorded before the loop,
        // which only notices later entries.
        std::vector<int32_t> rows = {intro_character_index};
        // The limit keeps a roll that does not end from hanging the test. The loop then simply
        // stops, and the caller's checks on the final menu or demo fail.
        for (int i = 0; i < limit; i++) {
            const int32_t before = current_menu;
            frame(0, 30);
            // Between two visits the current menu is briefly the switching screen. Counting only
            // the change back into the roll records a row once per visit, even when the same row
            // comes twice.
            if (before != MENU_CAST_ROLL && current_menu == MENU_CAST_ROLL) rows.push_back(intro_character_index);
            // The short form ends by asking for a demo, which shows in the log and not as a change
            // to another menu.
            if (log_.find("attract demo requested") != std::string::npos) break;
            if (current_menu != MENU_CAST_ROLL && current_menu != MENU_SWITCH_SCREENS) break;
        }
        return rows;
    }
    testsupport::SaveFolder saves_;
    std::string log_;
    std::vector<uint8_t> titleTexts_ = textbankfmt::build(fixture::fxTextBankTexts(39));
};

TEST_F(CastRoll, TheFullFormStartsAtTheAgentWithTrackTwoAndEndsOnTheMissionGrid) {
    begin(1);
    EXPECT_EQ(intro_character_index, 0);
    EXPECT_NE(cast_model, nullptr);
    EXPECT_EQ(g_musicSlots[0].volume, 0x7FFF);
    EXPECT_EQ(g_musicXTrack1Fade, 0);
    const std::vector<int32_t> rows = runRoll();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), 0);
    for (int32_t r : rows) EXPECT_LE(r, 33);
    // The loop can stop while the change is still waiting in menu_update or after it has been
    // carried out, so whichever of the two holds the answer is compared.
    EXPECT_EQ(menu_update < 0 ? current_menu : menu_update, MENU_MISSION_SELECT);
    EXPECT_EQ(full_actor_intro, 0);
    EXPECT_EQ(intro_character_index, 0);
    EXPECT_EQ(cursor_h_pos, 212.0f);
    EXPECT_EQ(cursor_v_pos, 270.0f);
}

TEST_F(CastRoll, TheShortFormSkipsTheFullOnlyRowsAndEndsWithADemo) {
    begin(0);
    EXPECT_EQ(intro_character_index, 1);
    const std::vector<int32_t> rows = runRoll();
    ASSERT_FALSE(rows.empty());
    for (int32_t r : rows) {
        EXPECT_NE(r, 0);
        // Rows above 29 are not checked, because row 30 depends on a random draw and may
        // legitimately turn up.
        EXPECT_FALSE(r >= 9 && r <= 29) << r;
    }
    EXPECT_EQ(rows.front(), 1);
    EXPECT_EQ(interface_menu0B_runstage(), 1) << "a demo waits for the next stage load";
    // The demo request is global. It is cleared once it has been seen, so that it does not start
    // in a later test.
    ramromReset();
    EXPECT_NE(menu_update, MENU_MISSION_SELECT);
}

TEST_F(CastRoll, AButtonLeavesOnlyTheShortFormForFileSelect) {
    for (int32_t full : {0, 1}) {
        SCOPED_TRACE(full);
        begin(full);
        // Lets the visit run for ten ticks with A released, so the next frame brings a new press.
        frame(0, 10);
        frame(kCastButtonA, 10);
        EXPECT_EQ(menu_update, full ? MENU_NONE : MENU_FILE_SELECT);
        leave();
        // The short form's pass leaves a request for file select waiting, which would disturb the
        // entry of the full form.
        menu_update = MENU_NONE;
    }
}

// A seed whose first draw is (or is not) divisible by 10,000.
uint64_t castSeedWhoseFirstDraw(bool divisible) {
    // Seeds are tried from 1 upward. A draw that does not divide is found almost at once, while
    // one that does takes about 10,000 tries on average.
    for (uint64_t seed = 1;; ++seed) {
        randomSetSeed(seed);
        if ((randomGetNext() % 10000 == 0) == divisible) {
            // The test draw moved the generator on, so the seed is set again and the code under
            // test receives that same first draw.
            randomSetSeed(seed);
            return seed;
        }
    }
}

TEST_F(CastRoll, ProgressGatesTheLastSixRows) {
    struct Case {
        const char* name;
        bool aztec;
        bool lucky; // the gating draw divides by 10,000
        int32_t from, next;
    } cases[] = {
        {"no progress: 28 and 29 are passed, 30 needs the draw", false, false, 27, kCastEndRow},
        {"no progress, the draw divides", false, true, 27, 30},
        {"progress: 28 shows", true, false, 27, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Progress and the menu state are rebuilt for each case, so the stage unlocked in one case
        // cannot open rows in another.
        start();
        if (c.aztec) fileUnlockStageInFolderAtDifficulty(0, 18, 2, 100);
        ASSERT_EQ(check_aztec_completed_any_folder_secret_K4(), c.aztec);
        full_actor_intro = 1;
        intro_character_index = c.from;
        current_menu = MENU_CAST_ROLL;
        // A timer past 180 means the visit is over, so a single call moves the roll on. With zero
        // ticks the timer stays at 181.
        g_MenuTimer = 181;
        // Nothing may draw between this seed and the call below, or the gate would see a different
        // number. Starting from row 27 with no progress, rows 28 and 29 are passed without using
        // the draw. It then decides between showing row 30 and ending the roll.
        castSeedWhoseFirstDraw(c.lucky);
        g_ClockTimer = 0;
        // Called without menu_init(), so the requested menu is still in menu_update when it is
        // checked.
        interface_menu18_displaycast();
        if (c.next == kCastEndRow) {
            EXPECT_EQ(menu_update, MENU_MISSION_SELECT);
            EXPECT_EQ(intro_character_index, 0);
        } else {
            EXPECT_EQ(menu_update, MENU_CAST_ROLL);
            EXPECT_EQ(intro_character_index, c.next);
        }
        // No visit was really entered, so the leave step in TearDown must be kept from running.
        current_menu = MENU_NONE;
    }
}

TEST_F(CastRoll, TheEnterStepDrawsInItsOrder) {
    // Row 3, body 9: hand, animation row (then forced to a pistol row), the body's draw, the weapon, the
    // camera.
    testsupport::setSwitch("HALVO_DISPLAYCAST_FORCE_INDEX", "3");
    // Forcing the row does not save its draw: d[1] is still spent and its result is then replaced.
    testsupport::setSwitch("HALVO_DISPLAYCAST_FORCE_ANIM_INDEX", "1");
    constexpr uint64_t kSeed = 0x5EED;
    // Starting at kSeed + 1 makes this private stream give the same numbers as the global
    // generator does after randomSetSeed(kSeed).
    uint64_t state = kSeed + 1;
    std::vector<uint32_t> d;
    for (int i = 0; i < 12; i++) d.push_back(uint32_t(randomGetNextFrom(&state)));
    randomSetSeed(kSeed);
    const uint64_t before = pcRandomGetNextCallCount();
    begin(1);

    const int32_t hand = int32_t(d[0] & 1), anim = 1;
    EXPECT_EQ(randomly_selected_intro_animation, anim);
    ASSERT_NE(cast_model, nullptr);
    EXPECT_EQ(objecthandlerGetModelGunhand(cast_model), hand);
    const bool weapon = castroll::kAnims[anim].weaponClass != 0;
    EXPECT_EQ(cast_model_weapon != nullptr, weapon);
    // The body's draw picks 9 or 8; head 48 is the row's own, so no head draw follows.
    const size_t camera = 3 + (weapon ? 1 : 0);
    // The factor is 2 to the power of -32, which turns a 32-bit draw into a fraction from 0 to 1.
    // Distances therefore run from 70 to 150, heights from -100 to 100 and the start yaw over a
    // full turn. A fraction of 0.75, for example, gives a start yaw of a quarter turn.
    const auto u = [&](size_t i) { return float(d[camera + i]) * 2.3283064e-10f; };
    EXPECT_FLOAT_EQ(CastRollCamera.distanceStart, 70.0f + 80.0f * u(0));
    EXPECT_FLOAT_EQ(CastRollCamera.distanceEnd, 70.0f + 80.0f * u(1));
    EXPECT_FLOAT_EQ(CastRollCamera.yawStart, (u(2) - 0.5f) * 6.2831855f);
    EXPECT_FLOAT_EQ(CastRollCamera.yawEnd, (u(3) - 0.5f) * 2.5132742f);
    EXPECT_FLOAT_EQ(CastRollCamera.heightStart, 200.0f * u(4) - 100.0f);
    EXPECT_FLOAT_EQ(CastRollCamera.heightEnd, 200.0f * u(5) - 100.0f);
    // Animation row 1 has a weapon, so the camera starts at d[4] and the total is ten draws. The
    // count catches an extra draw at the end, which the values above would not show.
    EXPECT_EQ(pcRandomGetNextCallCount() - before, camera + 6);
}

TEST_F(CastRoll, ForcedRowsOutsideTheRosterAreIgnored) {
    const struct Case {
        const char* text;
        int32_t row;
    } cases[] = {{"0x10", 16}, {"34", 1}, {"-1", 1}, {"", 1}, {"020", 16}};
    // The number's prefix picks its base, so 0x10 and 020 both mean 16. The short form would
    // normally skip row 16, which shows that forcing goes past the form's own choice. A rejected
    // value leaves the short form's usual start, row 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testsupport::setSwitch("HALVO_DISPLAYCAST_FORCE_INDEX", c.text);
        begin(0);
        EXPECT_EQ(intro_character_index, c.row);
        leave();
    }
}

TEST_F(CastRoll, WeaponlessAnimationsLoadNoWeaponAndTheMirroredHandTurnsItHalfRound) {
    testsupport::setSwitch("HALVO_DISPLAYCAST_FORCE_INDEX", "4");
    for (const char* row : {"0", "11", "12"}) {
        SCOPED_TRACE(row);
        testsupport::setSwitch("HALVO_DISPLAYCAST_FORCE_ANIM_INDEX", row);
        begin(0);
        ASSERT_NE(cast_model, nullptr);
        EXPECT_EQ(cast_model_weapon, nullptr);
        leave();
    }
    testsupport::setSwitch("HALVO_DISPLAYCAST_FORCE_ANIM_INDEX", "1");
    for (int32_t hand : {0, 1}) {
        SCOPED_TRACE(hand);
        testsupport::setSwitch("HALVO_DISPLAYCAST_FORCE_HAND", hand ? "1" : "0");
        begin(0);
        ASSERT_NE(cast_model_weapon, nullptr);
        EXPECT_EQ(objecthandlerGetModelGunhand(cast_model), hand);
        // The switch number picks the joint that holds the weapon: 5 for hand 1 and 3 for hand 0.
        ModelNode* node = modelGetSwitchNodeSafe(cast_model->header, hand ? 5 : 3);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(cast_model_weapon->attachedTo, cast_model);
        EXPECT_EQ(cast_model_weapon->attachedNode, node);
        // The matrices compared below are filled in when a frame is built, so one has to run
        // before they are read.
        frame(0, 40);
        ASSERT_NE(cast_model_weapon->renderPos, nullptr);
        const Mtxf* handMtx = modelFindNodeMtx(cast_model, node, 0);
        ASSERT_NE(handMtx, nullptr);
        // The weapon's root axes are the hand's at the weapon's scale of 0.1, x and y reversed by the half
        // turn on the mirrored hand.
        const float sign = hand ? -0.1f : 0.1f;
        const Mtxf& w = cast_model_weapon->renderPos[0];
        for (int c = 0; c < 3; c++) {
            EXPECT_NEAR(w.m[0][c], sign * handMtx->m[0][c], 1e-4f) << c;
            EXPECT_NEAR(w.m[1][c], sign * handMtx->m[1][c], 1e-4f) << c;
            EXPECT_NEAR(w.m[2][c], 0.1f * handMtx->m[2][c], 1e-4f) << c;
        }
        leave();
    }
}

TEST_F(CastRoll, AVisitWhoseBodyDoesNotLoadDrawsNothingAndStillMovesOn) {
    // Works on a copy, because standardImage() is shared with the other tests.
    fixture::Image img = testsupport::standardImage();
    int slot = -1;
    for (const romfmt::RomFileRow& r : romfmt::kRomFiles)
        if (std::strcmp(r.name, c_item_entries[29].fileName) == 0) slot = r.slot;
    ASSERT_GE(slot, 0);
    // The tag is right, so the file is taken for a packed one, but the 0xFF bytes after it do not
    // unpack. This makes the body's load fail instead of its lookup.
    std::vector<uint8_t> broken(64, 0xFF);
    broken[0] = romfmt::kRzipTag[0];
    broken[1] = romfmt::kRzipTag[1];
    ASSERT_TRUE(fixture::fxPutSlotStored(img, slot, broken)) << img.error;
    ASSERT_EQ(testsupport::bootImage(img), "");
    // The new boot replaced the image beneath the state that SetUp had built, so that state is
    // built again.
    start();
    testsupport::setSwitch("HALVO_DISPLAYCAST_FORCE_INDEX", "4"); // body 29
    begin(0);
    EXPECT_EQ(cast_model, nullptr);
    EXPECT_NE(log_.find("[DISPLAYCAST]"), std::string::npos) << log_;
    // The timer is 1 after begin(), so six frames of 30 ticks bring it to 181, just past the point
    // where the fade reaches zero. The visit keeps its normal length even with nothing to show.
    for (int i = 0; i < 6; i++) EXPECT_TRUE(frame(0, 30).empty()) << i;
    frame(0, 30);
    EXPECT_EQ(menu_update, MENU_CAST_ROLL) << g_MenuTimer;
    ASSERT_EQ(testsupport::bootImage(testsupport::standardImage()), "");
}

// ---- The follow filter, worked by hand ----

const float kCastFollowGain = std::bit_cast<float>(0x3D4CCCD0u);

// A root with no rotation adds only its position, which keeps the second stage's target simple
// enough to work out by hand.
Mtxf castTranslation(float x, float y, float z) {
    Mtxf m;
    const Coord3d p{x, y, z};
    matrix_4x4_set_identity_and_position(&p, &m);
    return m;
}

TEST(CastRollFollow, AResetFrameThenTwoTicksOfTwo) {
    CastRollCameraRecord c{};
    c.reset = 1;
    const Mtxf root = castTranslation(1.0f, 2.0f, 3.0f);
    // Reset, one tick of 1: B = (0, 5, 0), V = (4, 0, -2).
    castRollFollowStep(&c, {4.0f, 5.0f, -2.0f}, root, 1, 1.0f, nullptr);
    // A reset starts the accumulator at its settled value, V divided by the gain. The gain is
    // about 0.05, so 4 gives 80, and one tick makes 80 * 0.95 + 4 = 80 again. The output is then
    // 4, and the camera does not swing in from zero.
    const float a1x = 4.0f / kCastFollowGain * 0.95f + 4.0f;
    EXPECT_FLOAT_EQ(c.firstAccum.x, a1x);
    EXPECT_FLOAT_EQ(c.firstAccum.y, 0.0f);
    EXPECT_FLOAT_EQ(c.firstOut.x, a1x * kCastFollowGain);
    EXPECT_FLOAT_EQ(c.smooth.x, a1x * kCastFollowGain);
    EXPECT_FLOAT_EQ(c.smooth.y, 5.0f);
    // T = V + (1, 2, 3); W = T - S.
    const float wx = 5.0f - c.smooth.x;
    EXPECT_FLOAT_EQ(c.secondAccum.x, wx / kCastFollowGain * 0.95f + wx);
    EXPECT_EQ(c.reset, 0);

    // Two ticks of 2 from there: B = S, V = (r - S) / 2.
    const CastRollCameraRecord was = c;
    castRollFollowStep(&c, {10.0f, 5.0f, 0.0f}, root, 2, 2.0f, nullptr);
    const float vx = (10.0f - was.smooth.x) / 2.0f;
    float ax = was.firstAccum.x;
    // The tick count sets how often the filter runs, while the float delta scales the speed. Here
    // V is (10 - 4) / 2 = 3, so 80 becomes 79 and then 78.05. The output of about 3.9, taken over
    // 2 ticks, moves x from 4 to about 11.8.
    for (int i = 0; i < 2; i++) ax = ax * 0.95f + vx;
    EXPECT_FLOAT_EQ(c.firstAccum.x, ax);
    EXPECT_FLOAT_EQ(c.smooth.x, was.smooth.x + ax * kCastFollowGain * 2.0f);
    EXPECT_FLOAT_EQ(c.smooth.y, 5.0f) << "no longer reset: y keeps the smoothed value";
    const float w2x = (vx + 1.0f) - c.smooth.x;
    float a2x = was.secondAccum.x;
    for (int i = 0; i < 2; i++) a2x = a2x * 0.95f + w2x;
    EXPECT_FLOAT_EQ(c.secondAccum.x, a2x);
    EXPECT_FLOAT_EQ(c.secondOut.x, a2x * kCastFollowGain);
}

TEST(CastRollFollow, APausedFrameKeepsBothAccumulators) {
    CastRollCameraRecord c{};
    c.smooth = {1.0f, 2.0f, 3.0f};
    c.firstAccum = {10.0f, 20.0f, 30.0f};
    c.secondAccum = {-5.0f, 6.0f, 7.0f};
    // Zero ticks with a delta of 1 separates the two inputs: the filter does not run, but its
    // output still moves the position. An accumulator of 10 gives 0.5, so x goes from 1 to 1.5.
    castRollFollowStep(&c, {3.0f, 2.0f, 3.0f}, castTranslation(0, 0, 0), 0, 1.0f, nullptr);
    EXPECT_FLOAT_EQ(c.firstAccum.x, 10.0f);
    EXPECT_FLOAT_EQ(c.secondAccum.x, -5.0f);
    EXPECT_FLOAT_EQ(c.firstOut.x, 10.0f * kCastFollowGain);
    EXPECT_FLOAT_EQ(c.smooth.x, 1.0f + 10.0f * kCastFollowGain);
    EXPECT_FLOAT_EQ(c.secondOut.z, 7.0f * kCastFollowGain);
}

TEST(CastRollFollow, AResetOnAFrameOfNoTimeStaysOnTheRoot) {
    CastRollCameraRecord c{};
    c.reset = 1;
    // With a delta of zero, the speed would be a division by zero, and one NaN or infinity would
    // stay in the accumulators for good. All five vectors are checked for that reason.
    castRollFollowStep(&c, {0.0f, 7.0f, 0.0f}, castTranslation(0, 0, 0), 0, 0.0f, nullptr);
    for (const Coord3d* v : {&c.smooth, &c.firstAccum, &c.firstOut, &c.secondAccum, &c.secondOut}) {
        EXPECT_TRUE(std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z));
    }
    EXPECT_FLOAT_EQ(c.smooth.y, 7.0f);
    EXPECT_FLOAT_EQ(c.smooth.x, 0.0f);
}

// ---- Fade ----

TEST(CastRollFade, RisesHoldsAndFalls) {
    const struct Case {
        int32_t timer;
        float w;
    } cases[] = {{0, 0.0f}, {15, 0.5f}, {29, 29.0f / 30.0f}, {100, 1.0f}, {150, 1.0f}, {165, 0.5f}, {180, 0.0f}};
    // The fade rises over the first 30 ticks, holds until 150 and falls to zero at 180. At 165,
    // (180 - 165) / 30 gives 0.5.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(castRollFade(c.timer), c.w) << c.timer;
}

TEST_F(CastRoll, TheOverlayAndTextAlphasFollowTheFade) {
    testsupport::setSwitch("HALVO_DISPLAYCAST_FORCE_INDEX", "4");
    begin(0);
    frame(0, 14); // timer 15: w = 0.5
    ASSERT_EQ(g_MenuTimer, 15);
    // A frame of no ticks draws the picture again at timer 15. Half of 255 is cut to 127, so the
    // overlay's alpha is 255 - 127 = 128 over black, while the white names use 127 itself.
    const std::vector<Gfx> list = frame(0, 0);
    std::set<uint64_t> prim;
    for (const Gfx& g : list)
        if (g.w0 == qzo::kPrimColor) prim.insert(g.w1);
    EXPECT_TRUE(prim.count(255 - 127)) << "the overlay";
    EXPECT_TRUE(prim.count(0xFFFFFF00u | 127)) << "the name lines";
    EXPECT_EQ(g_diagDisplayCastLastIndex, 4);
    EXPECT_EQ(g_diagDisplayCastLastTimer, 15);
}

// ---- The clock sequence, in a fresh process ----

void castClockScenario() {
    // Set before the boot, so that everything the child runs sees it. The variable and the
    // position in the list both end with the child process.
    setenv("HALVO_DISPLAYCAST_CLOCK_SEQUENCE", "1,2,40", 1);
    CHILD_CHECK(testsupport::bootImage(testsupport::standardImage()).empty());
    CHILD_CHECK(lvtest::freshStage());
    initGameData();
    mempResetBank(FRONT_TITLE_BANK);
    dynInitMemory();
    init_menus_or_reset();
    full_actor_intro = 0;
    intro_character_index = 1;
    current_menu = MENU_CAST_ROLL;
    std::string ticks;
    for (int i = 0; i < 5; i++) {
        // Put back to 1 before each call, so any other value printed must come from the sequence.
        // The third entry, 40, is held to 30 and then repeats.
        g_ClockTimer = 1;
        interface_menu18_displaycast();
        ticks += std::to_string(g_ClockTimer) + " ";
    }
    std::fprintf(stderr, "ticks=%sdelta=%g\n", ticks.c_str(), double(g_GlobalTimerDelta));
}

TEST(CastRollClock, TheSequenceGivesItsTicksThenRepeatsTheLast) {
    testsupport::runFresh(castClockScenario, "ticks=1 2 30 30 30 delta=30");
}

} // namespace
