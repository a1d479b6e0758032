// The HUD's message areas (the one-player ring with its cadence, the per-player lines of multiplayer, the
// top ring and its freeze), the credits scroll's columns and its end, and the death sequence's ending.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "formats/big_endian.h"
#include "formats/text_bank_format.h"
#include "game/blood/blood.h"
#include "game/lang/lang.h"
#include "game/music/music.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/text/text.h"
#include "support/mp_settings.h"
#include "support/hud_messages.h"
#include "support/no_image.h"
#include "support/scripted_pads.h"
#include "tavoview_players.h"
#include "tools/fixture/fixture_text.h"
#include "game/tavoview/tavoview_local.h"

namespace {

using tavoviewtest::Players;

// The tests share global message, credits and camera state, so each one starts from the players'
// set-up with that state emptied on top of it. A derived fixture must call this SetUp first and
// this TearDown last.
class HudMessages : public Players {
protected:
    void SetUp() override {
        Players::SetUp();
        testsupport::hudMessagesReset();
        credits_state = 0;
        camera_80036438 = 0;
        credits_pointer = nullptr;
    }
    void TearDown() override {
        testsupport::hudMessagesReset();
        // Both pointers can lead into bytes that a derived fixture owns. They are cleared here so
        // that the next test can't follow them after those bytes are gone.
        credits_pointer = nullptr;
        g_ptrStageSetupFile = nullptr;
        g_StageSetupFileSize = 0;
        credits_state = 0;
        Players::TearDown();
    }
    // The entry at the ring's read index. An entry can keep its text after its message ends, so
    // check display_statusbar for 0 before trusting the result.
    static const char* oldestBottom() { return stringbuffer_lowerleft[status_bar_text_buffer_index]; }
};

// A message with another waiting starts at 30 and gives way when its timer passes below 0, which
// is 31 ticks later: 1, 32, 63, 94, 125. The last one has no successor and starts at 120, so the
// ring empties at tick 246.
TEST_F(HudMessages, SixBottomMessagesInOneFrameDropTheSixthAndFollowEachOtherEveryThirtyTicks) {
    for (const char* m : {"m0", "m1", "m2", "m3", "m4", "m5"}) hudmsgBottomShow(m);
    EXPECT_EQ(display_statusbar, 5);
    // The tick each message becomes the one shown, and the timer it starts with.
    struct Shown {
        int tick;
        std::string text;
        int32_t timer;
        bool operator==(const Shown&) const = default;
    };
    // Changes are found by comparing texts, so the messages must all differ: two equal ones in a
    // row would be recorded as one.
    std::vector<Shown> shown;
    std::string showing;
    int emptyAt = -1;
    // The limit of 400 ends the loop if the ring never empties. emptyAt then stays -1 and fails
    // its check below.
    for (int tick = 1; tick <= 400 && emptyAt < 0; ++tick) {
        tavoviewIntroCameraTextTick();
        // The count is tested before the text, because an emptied ring still has an old text at
        // its read index.
        if (display_statusbar == 0) emptyAt = tick;
        else if (showing != oldestBottom()) shown.push_back({tick, showing = oldestBottom(), record().bottomMsgTimer});
    }
    const std::vector<Shown> want = {
        {1, "m0", 30}, {32, "m1", 30}, {63, "m2", 30}, {94, "m3", 30}, {125, "m4", 120}};
    EXPECT_EQ(shown, want);
    EXPECT_EQ(emptyAt, 125 + 121);
    // A sixth message that wrapped round the five entries would have landed on entry 0.
    EXPECT_NE(std::string(stringbuffer_lowerleft[0]), "m5");
}

TEST_F(HudMessages, ASecondMessageCutsTheLoneOnesTimeToThirtyAndHiddenAreasWait) {
    hudmsgBottomShow("alone");
    tavoviewIntroCameraTextTick();
    EXPECT_EQ(record().bottomMsgTimer, 120);
    // The first tick loaded 120 without counting, so ten more leave 110.
    for (int i = 0; i < 10; ++i) tavoviewIntroCameraTextTick();
    EXPECT_EQ(record().bottomMsgTimer, 110);
    hudmsgBottomShow("next");
    // The cut happens in the tick, not in hudmsgBottomShow: the timer goes from 110 straight to 30
    // once a second message is waiting.
    tavoviewIntroCameraTextTick();
    EXPECT_EQ(record().bottomMsgTimer, 30);
    // The watch or the damage flash hides the area: nothing counts down.
    hudmsgsSetOff(1);
    tavoviewIntroCameraTextTick();
    EXPECT_EQ(record().bottomMsgTimer, 30);
    // Takes back the same bit that was set above. The countdown goes on from 30 to 29, so the
    // hidden tick is neither counted nor made up.
    hudmsgsSetOn(1);
    tavoviewIntroCameraTextTick();
    EXPECT_EQ(record().bottomMsgTimer, 29);
}

TEST_F(HudMessages, InMultiplayerAPickupReplacesThePlayersLineAtOnceForAHundredAndTwentyTicks) {
    // The players are rebuilt for two, so the message state is emptied again before the first line
    // is shown.
    start(2);
    testsupport::hudMessagesReset();
    set_cur_player(0);
    hudmsgBottomShow("zero's");
    set_cur_player(1);
    hudmsgBottomShow("ammo");
    // With several players the timer is loaded by hudmsgBottomShow itself, so the first tick
    // already counts: 120 - 50 = 70. In one-player mode the first tick only loads it.
    for (int i = 0; i < 50; ++i) tavoviewIntroCameraTextTick();
    EXPECT_EQ(record().bottomMsgTimer, 70);
    hudmsgBottomShow("armour");
    EXPECT_STREQ(stringbuffer_lowerleft[1], "armour");
    EXPECT_EQ(record().bottomMsgTimer, 120);
    EXPECT_STREQ(stringbuffer_lowerleft[0], "zero's");
    // Lines are never queued: the line times out and stays in its entry.
    for (int i = 0; i < 121; ++i) tavoviewIntroCameraTextTick();
    EXPECT_LT(record().bottomMsgTimer, 0);
    EXPECT_EQ(display_statusbar, 0);
}

TEST_F(HudMessages, LongTextsAreCutAtTheirAreasLength) {
    const std::string longText(200, 'x');
    hudmsgTopShow(longText.c_str());
    hudmsgBottomShow(longText.c_str());
    // Building a string from the buffer reads up to its terminator, so equality also shows that
    // the cut text ends right after its last kept character.
    EXPECT_EQ(std::string(stringbuffer_top[0]), std::string(150, 'x'));
    EXPECT_EQ(std::string(stringbuffer_lowerleft[0]), std::string(100, 'x'));
}

TEST_F(HudMessages, TheTopFlagFreezesTheTopTimerAndClearingItResumesTheCountdown) {
    hudmsgTopShow("scripted");
    tavoviewUpperTextWindowTimerTick();
    EXPECT_EQ(upper_text_window_timer, 240);
    for (int i = 0; i < 10; ++i) tavoviewUpperTextWindowTimerTick();
    EXPECT_EQ(upper_text_window_timer, 230);
    // The flag is a set of bits, and the same value has to be given to the clearing call below to
    // resume the timer.
    tavoviewSetUpperTextDisplayFlag(4);
    for (int i = 0; i < 5; ++i) tavoviewUpperTextWindowTimerTick();
    EXPECT_EQ(upper_text_window_timer, 230);
    tavoviewClearUpperTextDisplayFlag(4);
    tavoviewUpperTextWindowTimerTick();
    // One tick after the freeze gives 229: the five frozen ticks are not caught up.
    EXPECT_EQ(upper_text_window_timer, 229);
    // A third message is dropped; a second cuts the wait to 60.
    hudmsgTopShow("second");
    hudmsgTopShow("third");
    // The count includes the message on show, so "scripted" and "second" make two and "third"
    // finds no room.
    EXPECT_EQ(display_upper_text_window, 2);
    tavoviewUpperTextWindowTimerTick();
    EXPECT_EQ(upper_text_window_timer, 60);
}

TEST_F(HudMessages, StageStartResetsEmptyBothAreasAndBringBackTheSmallFont) {
    hudmsgBottomShow("a");
    hudmsgTopShow("b");
    tavoviewIntroCameraTextTick();
    tavoviewUpperTextWindowTimerTick();
    // Hide bits, top flag and font tables are all put out of order here, so that the checks below
    // can tell a real reset from values that were right already.
    record().hudHideBits = 4;
    tavoviewSetUpperTextDisplayFlag(1);
    setFontTables(nullptr, nullptr);
    tavoviewResetIntroCameraMessageDialogs();
    tavoviewResetUpperTextDisplay();
    EXPECT_EQ(display_statusbar, 0);
    // -1 is the idle timer, the same side of 0 on which a message's time has run out.
    EXPECT_EQ(record().bottomMsgTimer, -1);
    EXPECT_EQ(record().hudHideBits, 0u);
    EXPECT_EQ(copy_1stfonttable, ptrFontSmall);
    EXPECT_EQ(copy_2ndfonttable, ptrFontSmallChars);
    EXPECT_EQ(display_upper_text_window, 0);
    EXPECT_EQ(upper_text_window_timer, -1);
    EXPECT_EQ(g_UpperTextDisplayFlag, 0);
}

TEST_F(HudMessages, SurroundingWithExplosionsArmsTheEffectFromNow) {
    g_GlobalTimer = 500;
    g_PlayerTickExplodeCreatePosition = 3;
    // The argument is a duration, but what is stored is the end time on g_GlobalTimer: 500 + 120 =
    // 620. The stale position 3 must go back to 0.
    SurroundWithExplosions(120);
    EXPECT_EQ(g_SurroundTavoWithExplosionsFlag, 1);
    EXPECT_EQ(g_PlayerTickExplodeCreatePosition, 0);
    EXPECT_EQ(g_SurroundTavoWithExplosionsTicks, 620);
    // These globals are not part of the fixture's reset, so the test puts them back itself.
    g_SurroundTavoWithExplosionsFlag = 0;
    mission_timer = 77;
    EXPECT_EQ(getMissiontimer(), 77);
    mission_timer = 0;
}

// The box behind a message: the first fill after a colour command of the given word, as (x0, y0, x1, y1).
std::array<int32_t, 4> boxAfterColour(const Gfx* from, const Gfx* to, uint32_t colour) {
    // The search starts at the second command because each step looks at the one before. Corners
    // are held in quarter pixels, so the shifts by 14 and 2 drop the fraction; w1 has the upper
    // left corner and w0 the lower right.
    for (const Gfx* g = from + 1; g < to; ++g)
        if (gfxOpcode(*g) == 0xF6 && gfxOpcode(g[-1]) == 0xFA && uint32_t(g[-1].w1) == colour)
            return {int32_t(g->w1 >> 14 & 0x3FF), int32_t(g->w1 >> 2 & 0x3FF), int32_t(g->w0 >> 14 & 0x3FF),
                    int32_t(g->w0 >> 2 & 0x3FF)};
    // The mask keeps real coordinates within 0 to 1023, so -1 can't be mistaken for a box.
    return {-1, -1, -1, -1};
}

TEST_F(HudMessages, TheBottomMessageSitsAtItsViewsFootOrTopByPlayerCount) {
    // The black box behind the text: its left edge is the text's x and its bottom edge the text's y.
    const struct {
        const char* name;
        int players, player;
        int16_t left, top, width, height;
        int32_t leftHandItem;
        // With one or two players y is the view's bottom less 12: 240 - 12 = 228, less 28 more
        // above the left hand's ammo, or 120 + 120 - 12 - 8 = 220 for the lower view. With three
        // it is the top plus 16. x is the left edge plus 30, or plus 10 for the odd player: 160 +
        // 10 = 170.
        int32_t x, y;
    } cases[] = {
        {"one player", 1, 0, 0, 0, 320, 240, 0, 30, 228},
        {"one player, the left hand's ammo below", 1, 0, 0, 0, 320, 240, 4, 30, 200},
        {"two players, the upper", 2, 0, 0, 0, 320, 120, 0, 30, 108},
        {"two players, the lower: 8 higher", 2, 1, 0, 120, 320, 120, 0, 30, 220},
        {"three players, an odd one: nearer its left edge and at the top", 3, 1, 160, 0, 160, 120, 0, 170, 16},
        {"three players, an even one", 3, 2, 0, 120, 160, 120, 0, 30, 136},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case leaves its hide bits and held item behind, so the players and message state
        // are set up anew before the next.
        start(c.players);
        testsupport::hudMessagesReset();
        set_cur_player(c.player);
        set_cur_player_screen_size(c.width, c.height);
        set_cur_player_viewport_size(c.left, c.top);
        record().hands[1].heldItem = c.leftHandItem;
        hudmsgBottomShow("TEXT");
        // Without this tick the message is only queued; the tick makes it the one shown.
        tavoviewIntroCameraTextTick();
        Gfx buf[256];
        const Gfx* end = tavoviewDrawBottomMessage(buf);
        const std::array<int32_t, 4> box = boxAfterColour(buf, end, 0);
        EXPECT_EQ(box[0], c.x);
        EXPECT_EQ(box[3], c.y);
        // A hidden area writes no command, so the returned pointer is the one passed in.
        record().hudHideBits = 2;
        EXPECT_EQ(tavoviewDrawBottomMessage(buf), buf) << "hidden";
    }
}

TEST_F(HudMessages, TheTopMessagesBandSpansTheFrameAtItsResolutionsPlace) {
    setFontTables(nullptr, nullptr);
    hudmsgTopShow("TOP");
    tavoviewUpperTextWindowTimerTick();
    Gfx buf[256];
    const Gfx* end = tavoviewDrawTopMessage(buf);
    EXPECT_EQ(boxAfterColour(buf, end, 100), (std::array<int32_t, 4>{0, 11, 320, 13}));
    // The same message is drawn again without a tick, so just the resolution differs: the band
    // widens from 320 to 440 and moves down from 11 to 18, still two lines high.
    cameraBufferToggle = 1;
    end = tavoviewDrawTopMessage(buf);
    EXPECT_EQ(boxAfterColour(buf, end, 100), (std::array<int32_t, 4>{0, 18, 440, 20}));
    cameraBufferToggle = 0;
    tavoviewSetUpperTextDisplayFlag(2);
    EXPECT_EQ(tavoviewDrawTopMessage(buf), buf);
}

// ---- Credits ----

constexpr int kBank = 38;
// A text id is the bank number times the index count plus the text's index, so text n of this bank
// is kFirstText + n.
constexpr uint16_t kFirstText = uint16_t(kBank * textbankfmt::kIndexCount);

// Centred and right-aligned columns depend on measured text widths, so these tests need real fonts
// from a fixture image as well as a text bank.
class Credits : public HudMessages {
protected:
    void SetUp() override {
        HudMessages::SetUp();
        fixture::Image img = fixture::fxNewImage();
        // A fatal failure in SetUp makes the framework skip the test body, so no test goes on
        // without its fonts.
        ASSERT_TRUE(fixture::fxPutFonts(img)) << img.error;
        ASSERT_EQ(testsupport::loadImageFile(img), "");
        load_font_tables();
        ASSERT_NE(ptrFontLargeChars, nullptr);
        bank_ = textbankfmt::build({"ALPHA", "BETA", ""});
        langSetBank(kBank, bank_.data(), uint32_t(bank_.size()));
        set_cur_player_screen_size(320, 240);
        set_cur_player_viewport_size(0, 0);
    }
    void TearDown() override {
        langSetBank(kBank, nullptr, 0);
        HudMessages::TearDown();
    }
    // Rows of (id A, id B, x A, align A, x B, align B), big-endian, as the setup file holds them.
    void setRows(const std::vector<std::array<uint16_t, 6>>& rows) {
        // Each row takes 12 bytes, six values of two bytes. The list starts at offset 16, so code
        // that read from the file's start would meet 0xEE bytes.
        file_.assign(16, 0xEE); // the file's other bytes before the list
        for (const auto& row : rows)
            for (uint16_t v : row) {
                file_.push_back(0);
                file_.push_back(0);
                bigendian::write16(&file_[file_.size() - 2], v);
            }
        // The addresses are taken after the last push_back, since growing the vector can move its
        // bytes.
        g_ptrStageSetupFile = file_.data();
        g_StageSetupFileSize = uint32_t(file_.size());
        credits_pointer = file_.data() + 16;
    }
    // The left edges of the transparent boxes behind the texts drawn this frame, in order.
    std::vector<int32_t> drawLefts() {
        std::vector<Gfx> buf(4096);
        // Drawing also moves the scroll on by one, so tests set camera_80036438 to one less than
        // the position they want.
        Gfx* end = tavoviewDrawCredits(buf.data());
        std::vector<int32_t> lefts;
        for (Gfx* g = buf.data() + 1; g < end; ++g)
            if (gfxOpcode(*g) == 0xF6 && gfxOpcode(g[-1]) == 0xFA && g[-1].w1 == 0)
                lefts.push_back(int32_t(g->w1 >> 14 & 0x3FF));
        return lefts;
    }
    static int32_t width(const char* text) {
        int32_t h = 0, w = 0;
        // textMeasure gives the height first, then the width.
        textMeasure(&h, &w, text, ptrFontLargeChars, ptrFontLarge, 0);
        return w;
    }
    // These own the bytes behind the bank and the setup file globals, so they have to last as long
    // as the test.
    std::vector<uint8_t> bank_, file_;
};

TEST_F(Credits, ColumnsCarryTheirXAndAlignmentAndABlankIdLeavesAColumnEmpty) {
    const uint16_t a = kFirstText, b = kFirstText + 1, empty = kFirstText + 2;
    setRows({
        {a, 0x5011, 40, 0, 200, 2},
        {a, b, 0xFFFF, 0x8000, 0xFFFB, 0x8001},     // both x negative, both alignments kept
        {b, empty, 100, 1, 0xFFFF, 0x8000},         // right-aligned; a text id without text stays blank
        {0, 0, 0, 0, 0, 0},
    });
    camera_80036438 = 239 - 1; // all three rows on screen: S = 239
    // Row 1 draws at 40; its second id is blank, yet its x 200 and alignment 2 still carry over.
    // Row 2 repeats 40 and centres BETA on 200. Row 3 ends BETA at 100, and its empty text adds no
    // box.
    const std::vector<int32_t> want = {40, 40, 200 - width("BETA") / 2, 100 - width("BETA")};
    EXPECT_EQ(drawLefts(), want);
    EXPECT_EQ(camera_80036438, 239);
    EXPECT_EQ(credits_state, 0);
}

TEST_F(Credits, RowsEnterFromTheBottomAndTheEndRowFinishesTheScroll) {
    setRows({{kFirstText, 0x5011, 40, 0, 0, 0}, {0, 0, 0, 0, 0, 0}});
    camera_80036438 = 0;
    EXPECT_EQ(drawLefts().size(), 1u) << "row 0 enters at S = 1";
    // 240 screen lines plus 16 for each of the two rows is 272, and the draw steps to 273.
    camera_80036438 = 240 + 16 * 2; // past the end row
    EXPECT_TRUE(drawLefts().empty());
    EXPECT_EQ(credits_state, 2);
}

TEST_F(Credits, AListWithoutItsEndRowStopsAtTheEndOfTheFile) {
    // With no row of zeros, g_StageSetupFileSize is what bounds the list: 16 + 2 * 12 = 40 bytes.
    setRows({{kFirstText, 0x5011, 40, 0, 0, 0}, {kFirstText, 0x5011, 60, 0, 0, 0}});
    camera_80036438 = 238;
    EXPECT_EQ(drawLefts(), (std::vector<int32_t>{40, 60}));
    camera_80036438 = 240 + 16 * 4;
    EXPECT_TRUE(drawLefts().empty());
    EXPECT_EQ(credits_state, 2);
}

// ---- Death ----

class Death : public HudMessages {
protected:
    void SetUp() override {
        HudMessages::SetUp();
        testsupport::mpSetupReset();
        testsupport::scriptPads();
        // No image: the blood finds no stream.
        testsupport::noImage();
    }
    void TearDown() override {
        testsupport::mpSetupReset();
        HudMessages::TearDown();
    }
    // Puts the current player where an earlier pass would have left it: dead, blood done, fade
    // begun. A negative fadeDuration stands for a finished fade. Select the player first.
    static void dieAndFadeOut() {
        PlayerRecord& r = record();
        r.isDead = 2;
        r.deathBloodDone = 1;
        r.deathFadeStarted = 1;
        r.fadeDuration = -1.0f;
    }
    static void pass() {
        // Static because of its size. Each pass writes from the start again, and no test reads the
        // commands.
        static Gfx buf[8192];
        maybe_mp_interface(buf);
    }
};

TEST_F(Death, ADeathStartsTheBloodAndTheDeathMusicThenFadesToBlackAndTheSoloPlayerGetsTheDeathCamera) {
    g_BloodAnimationLoadState = 0;
    record().isDead = 1;
    // The captured text is thrown away; the capture just keeps the pass's messages out of the test
    // output.
    testing::internal::CaptureStderr();
    pass();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(record().isDead, 2);
    EXPECT_EQ(get_mission_state(), 0);
    // The blood asked for its stream; without an image there is none, so the blood ends at its first
    // step and, without a body to wait for, the fade to black starts in the same pass.
    EXPECT_EQ(g_BloodAnimationLoadState, -1);
    EXPECT_EQ(record().bloodCur, nullptr);
    EXPECT_EQ(record().deathBloodDone, 1);
    EXPECT_EQ(record().deathFadeStarted, 1);
    EXPECT_EQ(record().fadeDuration, 60.0f);
    EXPECT_EQ(record().fadeToAlpha, 1.0f);
    pass();
    EXPECT_EQ(g_CameraMode, 4) << "the fade still runs";
    // Ends the 60-unit fade at once instead of running it down; the next pass may then change the
    // camera from 4 to 5.
    record().fadeDuration = -1.0f;
    pass();
    EXPECT_EQ(g_CameraMode, 5);
}

TEST_F(Death, AMultiplayerPlayerRespawnsOnAExceptInScenarioOneOnceKilledTwice) {
    const struct {
        const char* name;
        // How often player 1 was killed by player 0 and by itself. Both count towards the limit,
        // so 1 + 1 is already twice.
        int32_t scenario, killedBy0, killedBy1;
        uint16_t buttons;
        bool respawned;
    } cases[] = {
        {"nothing held", 0, 1, 0, 0, false},
        {"A held", 0, 1, 0, 0x8000, true},
        {"Start held", 0, 1, 0, 0x1000, true},
        {"B held", 0, 1, 0, 0x4000, false},
        {"scenario 1, killed once", 1, 1, 0, 0x8000, true},
        {"scenario 1, killed twice", 1, 1, 1, 0x8000, false},
        {"another scenario, killed twice", 2, 1, 1, 0x8000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(2);
        testsupport::hudMessagesReset();
        scenario = c.scenario;
        // Kills from the case before would add to this one's total.
        for (PlayerStats& s : g_playerPlayerData) s = PlayerStats{};
        g_playerPlayerData[0].killsOfPlayer[1] = c.killedBy0;
        g_playerPlayerData[1].killsOfPlayer[1] = c.killedBy1;
        testsupport::holdPad(1, c.buttons);
        // The held buttons have to be taken in as a sample before the pass can see them.
        joyConsumeSamplesWrapper();
        set_cur_player(1);
        dieAndFadeOut();
        pass();
        // A respawn brings the player back to life; otherwise it stays dead.
        EXPECT_EQ(record().isDead, c.respawned ? 0 : 2);
        // Mode 4 stays in both outcomes: a dead player in multiplayer does not get the solo death
        // camera, mode 5.
        EXPECT_EQ(g_CameraMode, 4);
    }
}

} // namespace
