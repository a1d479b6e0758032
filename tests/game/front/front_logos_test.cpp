// front_logos_test.cpp -- the title stage's first screens: the legal page, the console-maker logo, the
// studio logo and eye intro's exits and the title logo, their timing, buttons and pictures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/gfx_qzo_words.h"
#include "formats/rom_image_format.h"
#include "game/clock/clock.h"
#include "game/dyn/dyn.h"
#include "game/front/front.h"
#include "game/front/front_local.h"
#include "game/gu/gu.h"
#include "game/joy/joy.h"
#include "game/lang/lang.h"
#include "game/memp/memp.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/text/text.h"
#include "game/vi/vi.h"
#include "platform/config/config.h"
#include "renderer/gfx_command.h"
#include "renderer/gfx_public.h"
#include "renderer/gfx_regions.h"
#include "support/boot_fixture.h"
#include "support/save_folder.h"
#include "support/scripted_pads.h"
#include "support/standard_image.h"
#include "support/start_request.h"
#include "tests/game/lv/lv_stage.h"
#include "tools/fixture/fixture_logos.h"
#include "tools/fixture/fixture_text.h"

namespace {

// Steps the title-stage menus one frame at a time with scripted buttons and ticks, then checks the
// menu state, the timers and the display list that comes back. The menus keep their state in
// globals such as current_menu, menu_update, g_MenuTimer and logoinst, so a test that loops over
// cases calls start() before a case and clearMenus() after it. A screen is reached with
// runUntil(), which passes through the switch screens, or with enter(), which lands there in one
// frame. From then on frame() feeds the input, runs menu_init() and builds the picture. A change
// of menu therefore shows first as a pending menu_update and only in later frames as current_menu.
constexpr uint16_t kA = 0x8000, kStart = 0x1000;

class Logos : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(testsupport::bootImage(testsupport::standardImage()), "");
        start();
    }
    void TearDown() override {
        clearMenus();
        // A test may leave another tick count behind, such as the 4 passed to frame(), and this
        // global outlives the fixture.
        g_ClockTimer = 1;
    }
    // The title stage entered from boot with four controllers and every flag of a fresh program.
    void start(int32_t controllers = JOY_MAX_CONTROLLERS) {
        ASSERT_TRUE(lvtest::freshStage());
        // A leftover request would make init_menus_or_reset() choose that stage's menu instead of
        // the legal page.
        testsupport::clearStartRequest();
        initGameData();
        // A button on the title logo raises this flag, so it is put back by hand before the next
        // entry.
        hlv_logo_bool = 0;
        mempResetBank(FRONT_TITLE_BANK);
        init_player_data_ptrs_construct_viewports(1);
        set_cur_player(0);
        dynInitMemory();
        init_menus_or_reset();
        testsupport::scriptPads();
        // The scripted pads take the place of real devices. The count matters by itself: with 0
        // controllers the legal page leads to the no-controllers screen.
        joySetPlaybackFunc(testsupport::scriptedPadsPlayback, controllers);
        g_ClockTimer = 1;
    }
    // The legal screen validates the save file: it lands here.
    testsupport::SaveFolder saves_;
    static void clearMenus() {
        // The leave steps give the logo's instance back.
        if (logoinst) clear_model_obj(logoinst);
        // Cleared so that a second call, such as TearDown() after a test's own clearMenus(), does
        // not give the same instance back twice.
        logoinst = nullptr;
        eyeIntroCleanup();
        pcCommandLineReset();
    }
    // One frame: controller 1 holds `buttons`, the menus run with `ticks`, then the picture.
    std::vector<Gfx> frame(uint16_t buttons = 0, int32_t ticks = 1) {
        // The pad is set before the sample is consumed, so the menu sees these buttons in this
        // very frame.
        testsupport::holdPad(0, buttons);
        joyConsumeSamplesWrapper();
        g_ClockTimer = ticks;
        // Output of the menus is swallowed. GoogleTest allows one capture of a stream at a time,
        // so a test that captures stdout itself must end its capture before it calls frame().
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        menu_init();
        dynSwapBuffers();
        Gfx* const begin = dynGetMasterDisplayList();
        Gfx* const end = menu_jump_constructor_handler(begin);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        // The copy keeps the commands after the arena is reused, but pointers inside them still
        // lead to the original records. Read such a record before the next frame().
        return std::vector<Gfx>(begin, end);
    }
    // A press: released for a frame, then held.
    void press(uint16_t buttons) {
        // The released frame ensures that the button goes down anew in the second one, even if the
        // frame before held it. A press therefore costs two frames of menu time.
        frame(0);
        frame(buttons);
    }
    // Runs frames without input until the menu is entered (at most 20).
    void runUntil(MenuId menu) {
        for (int i = 0; i < 20 && current_menu != menu; i++) frame();
        ASSERT_EQ(current_menu, menu);
    }
    // Enters a menu straight away (no switch screens), as after a later pass.
    void enter(MenuId menu) {
        // The direct slot maybe_prev_menu is served first and menu_update one frame later, so a
        // request left pending here would lead away from the menu just entered.
        menu_update = MENU_NONE;
        maybe_prev_menu = menu;
        // This frame already counts for the new menu: with the default of one tick, g_MenuTimer
        // reads 1 when enter() returns.
        frame();
        ASSERT_EQ(current_menu, menu);
    }
};

// The limit is exclusive: at timer 240 nothing is pending yet, and the frame that brings it to 241
// requests the next menu. The number of controllers alone decides which menu that is.
TEST_F(Logos, TheFirstLegalVisitIgnoresButtonsAndLeavesAfter240Ticks) {
    const struct Case {
        const char* name;
        int32_t controllers;
        MenuId next;
    } cases[] = {{"a controller", 1, MENU_KORRINTH_LOGO}, {"no controller", 0, MENU_NO_CONTROLLERS}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.controllers);
        runUntil(MENU_LEGAL);
        EXPECT_EQ(g_MenuTimer, 1) << "the entry frame counts its ticks";
        while (g_MenuTimer < 9) frame();
        frame(kA); // tick 10
        EXPECT_EQ(menu_update, MENU_NONE);
        while (g_MenuTimer < 240) frame();
        EXPECT_EQ(menu_update, MENU_NONE);
        frame();
        EXPECT_EQ(g_MenuTimer, 241);
        EXPECT_EQ(menu_update, c.next);
        runUntil(c.next);
        EXPECT_EQ(is_first_time_on_legal_screen, 0);
        EXPECT_NE(logoinst ? logoinst->header : nullptr, PitemZ_entries[FRONT_LEGAL_PROP_MODEL].header)
            << "the legal page is left";
        if (c.next == MENU_NO_CONTROLLERS) {
            // 300 frames run past the 240 ticks that end the legal page, so neither Start nor that
            // much time leaves this screen.
            for (int i = 0; i < 300; i++) frame(kStart);
            EXPECT_EQ(current_menu, MENU_NO_CONTROLLERS) << "the screen has no way out";
        }
        clearMenus();
    }
}

// The legal flag is 0 in every case because a first visit ignores buttons. The main-menu flag then
// picks the target: at 0 a button skips straight to file select, at 1 it only moves on to the next
// screen of the intro. Of these screens, just the maker logo, the studio logo and the eye intro
// note the button in prev_keypresses, and only on the first pass.
TEST_F(Logos, ALaterVisitLeavesOnAButton) {
    const struct Case {
        const char* name;
        MenuId legal, next; // menu entered, and where a button leads before its end
        int32_t firstPass;
        int32_t prevKeypresses; // set by the button
    } cases[] = {
        {"legal page, title logo not yet left", MENU_LEGAL, MENU_KORRINTH_LOGO, 1, 0},
        {"legal page, later pass", MENU_LEGAL, MENU_FILE_SELECT, 0, 0},
        {"console-maker logo, first pass", MENU_KORRINTH_LOGO, MENU_STUDIO_LOGO, 1, 1},
        {"console-maker logo, later pass", MENU_KORRINTH_LOGO, MENU_FILE_SELECT, 0, 0},
        {"studio logo, first pass", MENU_STUDIO_LOGO, MENU_EYE_INTRO, 1, 1},
        {"studio logo, later pass", MENU_STUDIO_LOGO, MENU_FILE_SELECT, 0, 0},
        {"eye intro, first pass", MENU_EYE_INTRO, MENU_TITLE_LOGO, 1, 1},
        {"eye intro, later pass", MENU_EYE_INTRO, MENU_FILE_SELECT, 0, 0},
        {"title logo, later pass", MENU_TITLE_LOGO, MENU_FILE_SELECT, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        is_first_time_on_legal_screen = 0;
        is_first_time_on_main_menu = c.firstPass;
        enter(c.legal);
        // A frame without input comes first, to show that the request below comes from the button
        // and not from the entry.
        frame();
        EXPECT_EQ(menu_update, MENU_NONE);
        press(kA);
        EXPECT_EQ(menu_update, c.next);
        EXPECT_EQ(prev_keypresses, c.prevKeypresses);
        clearMenus();
    }
}

TEST_F(Logos, TheStudioLogoAndEyeIntroAdvanceWhenTheirSequencesEnd) {
    const struct Case {
        MenuId menu;
        uint8_t endMode;
        MenuId next;
    } cases[] = {{MENU_STUDIO_LOGO, 2, MENU_EYE_INTRO}, {MENU_EYE_INTRO, 9, MENU_TITLE_LOGO}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        start();
        enter(c.menu);
        frame();
        EXPECT_EQ(menu_update, MENU_NONE);
        // The end of the sequence is forced by writing its final mode, 2 for the studio logo and 9
        // for the eye intro, as both screens run on this one variable. No button is involved, so
        // prev_keypresses has to stay 0; the title logo later reads it to choose between cast roll
        // and file select.
        gunbarrel_mode = c.endMode;
        frame();
        EXPECT_EQ(menu_update, c.next);
        EXPECT_EQ(prev_keypresses, 0);
        runUntil(c.next);
        if (c.menu == MENU_EYE_INTRO) {
            EXPECT_EQ(chrModelInstance, nullptr) << "the leave step releases the intro's models";
        }
        clearMenus();
    }
}

TEST_F(Logos, TheConsoleMakerLogoFadesGrowsTurnsAndEndsAfter500Ticks) {
    enter(MENU_KORRINTH_LOGO);
    ASSERT_NE(logoinst, nullptr);
    // In degrees the logo starts at -80 (-1.3962635 radians) and turns by 1 (0.017453292 radians)
    // a tick, so it stands at -79 after the entry frame.
    EXPECT_FLOAT_EQ(qyrLogoRotRate, -1.3962635f + 0.017453292f) << "the entry frame turns one degree";
    // Index i holds the scale at timer i + 1, because the value after the entry frame is stored
    // first.
    std::vector<float> scales = {qyrLogoScale};
    // Indexed by timer value, hence 501 entries for a last index of 500. Entries 0 and 1 keep -1,
    // since recording starts with the frame after the entry.
    std::vector<int> ambientAt(501, -1);
    while (g_MenuTimer < 500) {
        frame();
        scales.push_back(qyrLogoScale);
        ambientAt[size_t(g_MenuTimer)] = qyrlogolight.ambient[0];
        // The record holds the RGB colour twice, with a pad byte at index 3 between the copies.
        // The six colour bytes must agree, which keeps the light grey throughout the fade.
        for (int k : {1, 2, 4, 5, 6}) ASSERT_EQ(qyrlogolight.ambient[k], qyrlogolight.ambient[0]);
        ASSERT_EQ(menu_update, MENU_NONE) << g_MenuTimer;
    }
    // The fade takes 100 ticks, from full at 370 to black at 470. Halfway, at 420, half of 255 is
    // 127.5 and the expected byte is 128. In between, the values are only required not to rise.
    EXPECT_EQ(ambientAt[370], 255);
    EXPECT_EQ(ambientAt[369], 255);
    EXPECT_EQ(ambientAt[420], 128);
    EXPECT_EQ(ambientAt[470], 0);
    EXPECT_EQ(ambientAt[500], 0);
    for (int t = 371; t < 470; t++) EXPECT_LE(ambientAt[size_t(t)], ambientAt[size_t(t - 1)]);

    // The entry frame grew once: 1.1 on the 54th growth and after.
    EXPECT_LT(scales[52], 1.1f);
    EXPECT_EQ(scales[53], 1.1f);
    EXPECT_EQ(scales.back(), 1.1f);
    // 500 turns, the entry frame's included, lead from -80 to 420 degrees. The tolerance covers
    // the rounding that builds up over so many additions.
    EXPECT_NEAR(qyrLogoRotRate, -1.3962635f + 500 * 0.017453292f, 1e-3f);
    frame();
    EXPECT_EQ(menu_update, MENU_STUDIO_LOGO);
}

TEST_F(Logos, AFrameOfFourTicksGrowsTheConsoleMakerLogoFourSteps) {
    enter(MENU_KORRINTH_LOGO);
    const float before = qyrLogoScale;
    const float turn = qyrLogoRotRate;
    frame(0, 4);
    float expect = before;
    // Growth goes by ticks and not by frames, so the factor applies four times, about 1.359 in
    // total. The logo is still far from its limit of 1.1 here, which would otherwise cut the
    // product short.
    for (int i = 0; i < 4; i++) expect *= 1.07977f;
    EXPECT_FLOAT_EQ(qyrLogoScale, expect);
    EXPECT_FLOAT_EQ(qyrLogoRotRate, turn + 4 * 0.017453292f);
    EXPECT_EQ(g_MenuTimer, 5);
}

// The commands that move a light or look-at record, in order, with the record each names.
std::vector<std::pair<uint32_t, uint64_t>> lightMoves(const std::vector<Gfx>& list) {
    std::vector<std::pair<uint32_t, uint64_t>> out;
    for (const Gfx& g : list) {
        // The whole first word is compared, so a command that differs from these five in any bit
        // is left out, even if it shares their opcode.
        const uint32_t w0 = uint32_t(g.w0);
        if (w0 == qzo::kNumLights || w0 == qzo::kLight1 || w0 == qzo::kLight2 || w0 == qzo::kLookAtX ||
            w0 == qzo::kLookAtY)
            out.emplace_back(w0, g.w1);
    }
    return out;
}

// The model counts as drawn when a G_DL jumps to an address inside the logo's loaded file, its
// start included and its end excluded. The range comes from logoinst at the time of the call, so
// ask before clearMenus(); without an instance or header the answer is false.
bool callsModel(const std::vector<Gfx>& list) {
    for (const Gfx& g : list)
        if (gfxOpcode(g) == G_DL && logoinst && logoinst->header &&
            g.w1 >= reinterpret_cast<uintptr_t>(logoinst->header->fileData) &&
            g.w1 < reinterpret_cast<uintptr_t>(logoinst->header->fileData) + logoinst->header->fileSize)
            return true;
    return false;
}

TEST_F(Logos, TheConsoleMakerLogoLightsItsModelFromItsRecord) {
    enter(MENU_KORRINTH_LOGO);
    const std::vector<Gfx> list = frame();
    using Move = std::pair<uint32_t, uint64_t>;
    // With one directional light the ambient light takes the slot after it, which is why it goes
    // out as light 2. Comparing addresses shows that the commands point at qyrlogolight itself and
    // not at a copy.
    EXPECT_EQ(lightMoves(list), (std::vector<Move>{{qzo::kNumLights, qzo::kOneLightOperand},
                                                   {qzo::kLight1, gfx_pointer_word(qyrlogolight.light)},
                                                   {qzo::kLight2, gfx_pointer_word(qyrlogolight.ambient)}}));
    EXPECT_TRUE(callsModel(list));
    for (int k = 0; k < 16; k++) EXPECT_EQ(qyrlogolight.light[k], 0) << "the directional light stays black";
}

TEST_F(Logos, EachScreenLoadsItsModelAtTheOriginUnanimated) {
    const struct Case {
        MenuId menu;
        int32_t row;
        const char* file;
    } cases[] = {{MENU_LEGAL, FRONT_LEGAL_PROP_MODEL, fixture::fxlogo::kLegalFile},
                 {MENU_KORRINTH_LOGO, FRONT_KORRINTH_PROP_MODEL, fixture::fxlogo::kKorrinthFile},
                 {MENU_TITLE_LOGO, FRONT_TITLE_PROP_MODEL, fixture::fxlogo::kTitleFile}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        start();
        enter(c.menu);
        ASSERT_NE(logoinst, nullptr);
        EXPECT_EQ(logoinst->header, PitemZ_entries[c.row].header);
        EXPECT_STREQ(logoinst->header->name, c.file);
        // The three screens load their file to the start of this one buffer, so a later screen's
        // model takes the place of an earlier one.
        EXPECT_EQ(logoinst->header->fileData, ptr_logo_and_wallettavo_DL);
        EXPECT_EQ(logoinst->anim, nullptr);
        EXPECT_EQ(logoinst->scale, 1.0f);
        // Starts at ones, so the zeros below must have been written by getsuboffset().
        Coord3d at{1, 1, 1};
        getsuboffset(logoinst, &at);
        EXPECT_EQ(at.x, 0.0f);
        EXPECT_EQ(at.y, 0.0f);
        EXPECT_EQ(at.z, 0.0f);
        EXPECT_TRUE(callsModel(frame()));
        clearMenus();
    }
}

// The legal texts as the screen must place them: x, y, horizontal and vertical alignment, text.
constexpr LegalTextRow kLegalRows[12] = {
    {220, 30, 1, 1, 0x9C07},  {34, 83, 0, 1, 0x9C08},   {226, 84, 0, 1, 0x9C09},  {226, 97, 0, 1, 0x9C0A},
    {226, 110, 0, 1, 0x9C0B}, {226, 122, 0, 1, 0x9C0C}, {227, 134, 0, 1, 0x9C0D}, {219, 211, 0, 1, 0x9C0E},
    {60, 169, 0, 1, 0x9C0F},  {60, 201, 0, 1, 0x9C10},  {99, 266, 0, 1, 0x9C11},  {80, 280, 0, 1, 0x9C12},
};

TEST_F(Logos, TheLegalPageDrawsTheModelThenTwelveWhiteTextsAtTheirPlaces) {
    testing::internal::CaptureStdout();
    // Texts and fonts are loaded explicitly because the expected commands below are built with the
    // large font.
    langInit();
    load_font_tables();
    testing::internal::GetCapturedStdout();
    ASSERT_NE(ptrFontLargeChars, nullptr);
    runUntil(MENU_LEGAL);
    dynSwapBuffers();
    Gfx* const begin = dynGetMasterDisplayList();
    // The constructor is called directly on the arena because the draw-class checks at the end
    // look commands up by address, and the copy that frame() returns lies elsewhere.
    Gfx* const end = constructor_menu00_legalscreen(begin);
    const std::vector<Gfx> list(begin, end);
    ASSERT_TRUE(callsModel(list));

    // The texts end the picture, after the text prologue.
    std::vector<Gfx> texts(64 * 1024);
    Gfx* t = microcode_constructor(texts.data());
    for (const LegalTextRow& row : kLegalRows) {
        // The fixture's table begins at text 0x9C07, so the last row's 0x9C12 is entry 11.
        EXPECT_STREQ(langGet(TextId(row.text)), fixture::kFxLegalTexts[row.text - 0x9C07]);
        t = display_aligned_white_text_to_screen(t, row.x, row.y, row.halign, row.valign, langGet(TextId(row.text)),
                                                 ptrFontLargeChars, ptrFontLarge);
    }
    texts.resize(size_t(t - texts.data()));
    ASSERT_GE(list.size(), texts.size());
    // The expected texts are matched against the tail of the list, so head is the index where the
    // picture of the model ends and the text prologue begins.
    const size_t head = list.size() - texts.size();
    for (size_t i = 0; i < texts.size(); i++) {
        ASSERT_EQ(list[head + i].w0, texts[i].w0) << i;
        ASSERT_EQ(list[head + i].w1, texts[i].w1) << i;
    }
    // Up to the texts the picture is the front end's; the texts are not tagged.
    EXPECT_EQ(gfx_draw_class_at(reinterpret_cast<uintptr_t>(begin), -1), GFX_DRAW_CLASS_FRONTEND);
    EXPECT_EQ(gfx_draw_class_at(reinterpret_cast<uintptr_t>(begin + head - 1), -1), GFX_DRAW_CLASS_FRONTEND);
    EXPECT_EQ(gfx_draw_class_at(reinterpret_cast<uintptr_t>(begin + head), -1), -1);
}

// A button on the first pass is only remembered in hlv_logo_bool. The request waits until the
// timer has passed 90, so the logo stays up for its minimum time however early the button comes.
TEST_F(Logos, OnTheFirstPassATitleButtonLeadsToFileSelectAfter90Ticks) {
    enter(MENU_TITLE_LOGO);
    while (g_MenuTimer < 49) frame();
    press(kA); // ticks 49 and 50
    EXPECT_EQ(hlv_logo_bool, 1);
    while (g_MenuTimer < 90) {
        // Odd timer values press A and even ones release it, so new presses keep arriving and
        // still do not shorten the wait.
        frame(g_MenuTimer % 2 ? kA : 0);
        ASSERT_EQ(menu_update, MENU_NONE) << g_MenuTimer;
    }
    frame();
    EXPECT_EQ(g_MenuTimer, 91);
    EXPECT_EQ(menu_update, MENU_FILE_SELECT);
    runUntil(MENU_FILE_SELECT);
    EXPECT_EQ(is_first_time_on_main_menu, 0);
    EXPECT_EQ(logoinst, nullptr);
}

TEST_F(Logos, WithoutAButtonTheTitleLogoStartsTheShortCastRollOrFileSelect) {
    for (int32_t keys : {0, 1}) {
        SCOPED_TRACE(keys);
        start();
        // Stands for a button pressed earlier in the intro: with 1 the title logo goes on to file
        // select, with 0 to the cast roll.
        prev_keypresses = keys;
        // Set beforehand so that the check below sees the short roll clear it. The short roll
        // starts at character 1, while the roll after the final stage keeps the flag and starts at
        // 0.
        full_actor_intro = 1;
        enter(MENU_TITLE_LOGO);
        while (g_MenuTimer < 180) {
            frame();
            ASSERT_EQ(menu_update, MENU_NONE) << g_MenuTimer;
        }
        frame();
        EXPECT_EQ(menu_update, keys ? MENU_FILE_SELECT : MENU_CAST_ROLL);
        if (!keys) {
            EXPECT_EQ(full_actor_intro, 0);
            EXPECT_EQ(intro_character_index, 1);
        }
        clearMenus();
    }
}

TEST_F(Logos, TheTitleLogoIsLitAndReflectsFromALookAtRecord) {
    enter(MENU_TITLE_LOGO);
    const std::vector<Gfx> list = frame();
    const auto moves = lightMoves(list);
    // The five moves are the light count, the directional light, the ambient light and the two
    // look-at axes, in that order.
    ASSERT_EQ(moves.size(), 5u);
    EXPECT_EQ(moves[1].second, gfx_pointer_word(hlvlogolight.light));
    EXPECT_EQ(moves[2].second, gfx_pointer_word(hlvlogolight.ambient));
    EXPECT_EQ(moves[3].first, qzo::kLookAtX);
    EXPECT_EQ(moves[4].first, qzo::kLookAtY);
    EXPECT_EQ(moves[4].second, moves[3].second + 16);
    // The record lies in this frame's arena, so it is read before another frame is built.
    // Directions are signed bytes in which an axis of length one comes to about 127, and 126
    // leaves a step for rounding.
    const auto* lookAt = reinterpret_cast<const LookAtRecord*>(moves[3].second);
    // A viewer on +z looking at the origin: x to the right, y up.
    EXPECT_GE(lookAt->l[0].dir[0], 126);
    EXPECT_GE(lookAt->l[1].dir[1], 126);
    EXPECT_TRUE(callsModel(list));
    // The list names 19 bytes and the language fills the other five with zero, so the comparison
    // covers the bytes after the direction too.
    const uint8_t lights[24] = {150, 150, 150, 0, 150, 150, 150, 0, 255, 255, 255, 0, 255, 255, 255, 0, 77, 77, 46};
    EXPECT_EQ(std::memcmp(&hlvlogolight, lights, sizeof lights), 0);
    // The base matrix is the camera from 3000 away, its axes 1.2 long.
    const Mtxf& base = logoinst->renderPos[0];
    EXPECT_NEAR(base.m[0][0], 1.2f, 1e-5f);
    EXPECT_NEAR(base.m[1][1], 1.2f, 1e-5f);
    EXPECT_NEAR(base.m[3][2], -3000.0f, 1e-2f);
    // The picture starts on a black frame.
    EXPECT_EQ(gfxOpcode(list[0]), G_SETFILLCOLOR);
}

// Leaves `left` bytes of this frame's arena.
void fillArenaTo(int32_t left) {
    // The swap comes first so that the free space measured belongs to the frame about to be drawn.
    // The caller must then build its picture without another swap, which rules out frame().
    dynSwapBuffers();
    const int32_t free = dynGetFreeVtx();
    if (free > left) dynAllocate(uint32_t(free - left));
}

TEST_F(Logos, WithoutRoomForMatricesTheLogosAreMissingForThatFrameOnly) {
    for (MenuId menu : {MENU_LEGAL, MENU_KORRINTH_LOGO, MENU_TITLE_LOGO}) {
        SCOPED_TRACE(menu);
        start();
        is_first_time_on_legal_screen = 0;
        enter(menu);
        const int32_t timer = g_MenuTimer;
        // 32 bytes are just enough for the title logo's two 16-byte look-at records but not for a
        // matrix; with 0 bytes the look-at commands are missing as well. The three light commands
        // of the maker and title logos use static records and appear either way.
        for (int32_t left : {32, 0}) {
            SCOPED_TRACE(left);
            fillArenaTo(left);
            Gfx* const begin = dynGetMasterDisplayList();
            testing::internal::CaptureStdout();
            // Only the picture is built, without menu_init(), so the timer stands still here and
            // the later frame() brings it to timer + 1.
            const std::vector<Gfx> list(begin, menu_jump_constructor_handler(begin));
            testing::internal::GetCapturedStdout();
            EXPECT_FALSE(callsModel(list));
            EXPECT_EQ(logoinst->renderPos, nullptr);
            const size_t lookAts = menu == MENU_TITLE_LOGO && left == 32 ? 2 : 0;
            EXPECT_EQ(lightMoves(list).size(), (menu == MENU_LEGAL ? 0 : 3) + lookAts);
        }
        frame();
        EXPECT_EQ(g_MenuTimer, timer + 1) << "the timer runs on";
        EXPECT_TRUE(callsModel(frame())) << "the next frame draws the logo again";
        clearMenus();
    }
}

TEST_F(Logos, AMissingLogoFileLeavesTheScreenWithoutAModel) {
    // The slot holds a compressed file whose stream cannot be inflated.
    fixture::Image img = testsupport::standardImage();
    for (const romfmt::RomFileRow& row : romfmt::kRomFiles)
        if (std::strcmp(row.name, fixture::fxlogo::kKorrinthFile) == 0) {
            uint8_t* const at = img.bytes.data() + romfmt::romFileOffset(row.slot);
            // The tag written over the start still marks the slot as compressed, while the 0xFF
            // bytes behind it ask for deflate's reserved block type 3, which a decoder must
            // reject.
            std::memset(at, 0xFF, romfmt::romFileLength(row.slot));
            std::memcpy(at, romfmt::kRzipTag, sizeof romfmt::kRzipTag);
        }
    ASSERT_EQ(testsupport::bootImage(img), "");
    start();
    // The model headers are globals that may still hold a conversion from an earlier load. A null
    // root makes the header read as not loaded, so the entry has to try the damaged file.
    PitemZ_entries[FRONT_KORRINTH_PROP_MODEL].header->root = nullptr;
    enter(MENU_KORRINTH_LOGO);
    EXPECT_EQ(logoinst, nullptr);
    for (int i = 0; i < 10; i++) EXPECT_FALSE(callsModel(frame()));
    // The entry frame and ten more give 11: the timer and the light run on without a model.
    EXPECT_EQ(g_MenuTimer, 11);
    EXPECT_EQ(qyrlogolight.ambient[0], 255);
    // Boots the good image again so that the damaged one does not stay in place for the tests that
    // follow.
    ASSERT_EQ(testsupport::bootImage(testsupport::standardImage()), "");
}

TEST_F(Logos, EnteringTheLegalPageWritesAFreshSaveFileOnce) {
    const testsupport::SaveFolder& folder = saves_;
    const std::string path = (folder.dir() / "halvo_eeprom.bin").string();
    struct stat st{};
    ASSERT_NE(stat(path.c_str(), &st), 0) << "an empty save folder";
    testing::internal::CaptureStdout();
    init_menu00_legalscreen();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 2048);
    // A file replaced through a new one gets another inode, even when its bytes are the same.
    // Comparing inode and contents together shows that the second entry kept the first file.
    const ino_t written = st.st_ino;
    const std::string bytes = folder.file();
    update_menu00_legalscreen();
    testing::internal::CaptureStdout();
    init_menu00_legalscreen();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, written) << "nothing replaced the file";
    EXPECT_EQ(folder.file(), bytes);
}

} // namespace
