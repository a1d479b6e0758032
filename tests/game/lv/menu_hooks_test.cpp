// menu_hooks_test.cpp -- the record through which the level and the player's view reach the menus and
// the pause watch: stand-ins that do nothing until the front end installs it, stand-ins for the fields
// an installed record leaves null, and the front end's own routines once its boot has run.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "game/boss/boss.h"
#include "game/front/front.h"
#include "game/front/front_rules.h"
#include "game/lv/lv_menu_hooks.h"

namespace {

using MenuHookFn = void (*)();
// Hooks with different signatures are cast to one plain function type so that they fit in a single
// array. The results may be compared, as the cases here do, but not called, since a call through
// the wrong type is undefined.
template <typename Fn> MenuHookFn menuHookFn(Fn f) { return reinterpret_cast<MenuHookFn>(f); }

// Sizes both the name list and the array from menuHookFields. The two must keep the same order,
// because a failure at index i is reported under kMenuHookNames[i].
constexpr int kMenuHookFields = 13;
constexpr std::array<const char*, kMenuHookFields> kMenuHookNames = {
    "init_menus_or_reset",   "menu_init",          "menu_jump_constructor_handler", "init_watch_at_start_of_stage",
    "mpwatchUnpauseGame",    "mpwatchTickPlayerMenu", "mpwatchSetStopPlayFlag",    "mpCalculateAwards",
    "mp_watch_menu_display", "reset_watch_pages_on_open", "watch_menu_tick",       "draw_watch_menu",
    "deleteCurrentSelectedFolder"};

// Aggregate initialisation fills a left-out entry with null, so a field forgotten here would fail
// the non-null check in the first case.
std::array<MenuHookFn, kMenuHookFields> menuHookFields(const LvMenuHooks& h) {
    return {menuHookFn(h.init_menus_or_reset),          menuHookFn(h.menu_init),
            menuHookFn(h.menu_jump_constructor_handler), menuHookFn(h.init_watch_at_start_of_stage),
            menuHookFn(h.mpwatchUnpauseGame),           menuHookFn(h.mpwatchTickPlayerMenu),
            menuHookFn(h.mpwatchSetStopPlayFlag),       menuHookFn(h.mpCalculateAwards),
            menuHookFn(h.mp_watch_menu_display),        menuHookFn(h.reset_watch_pages_on_open),
            menuHookFn(h.watch_menu_tick),              menuHookFn(h.draw_watch_menu),
            menuHookFn(h.deleteCurrentSelectedFolder)};
}

int32_t g_menuHookStops = 0;
void menuHookCountStop() { ++g_menuHookStops; }
Gfx* menuHookAppendOne(Gfx* gdl) { return gdl + 1; }

class MenuHooks : public ::testing::Test {
protected:
    // Keeps a copy of the installed record, so that TearDown can put it back and a case that
    // installs null or a partial record does not affect later tests.
    void SetUp() override { saved_ = lvMenuHooks(); }
    void TearDown() override { lvSetMenuHooks(&saved_); }
    LvMenuHooks saved_{};
};

TEST_F(MenuHooks, WithoutTheFrontEndEveryCallLeavesListAndStateAlone) {
    lvSetMenuHooks(nullptr);
    const LvMenuHooks& h = lvMenuHooks();
    for (int i = 0; i < kMenuHookFields; ++i) EXPECT_NE(menuHookFields(h)[i], nullptr) << kMenuHookNames[i];

    Gfx list[4] = {};
    EXPECT_EQ(h.menu_jump_constructor_handler(list), list);
    EXPECT_EQ(h.mp_watch_menu_display(list), list);
    EXPECT_EQ(h.draw_watch_menu(list, nullptr, 1), list);

    // The real routines would clear, set or advance each of these.
    g_stopPlayFlag = 1;
    g_gameOverFlag = 0;
    current_menu = MENU_MISSION_SELECT;
    menu_update = MENU_NONE;
    g_MenuTimer = 7;
    h.init_menus_or_reset();
    h.menu_init();
    h.init_watch_at_start_of_stage(34);
    h.mpwatchUnpauseGame();
    h.mpwatchTickPlayerMenu();
    h.mpwatchSetStopPlayFlag();
    h.mpCalculateAwards(0);
    h.reset_watch_pages_on_open();
    h.watch_menu_tick();
    h.deleteCurrentSelectedFolder();
    EXPECT_EQ(g_stopPlayFlag, 1);
    EXPECT_EQ(g_gameOverFlag, 0);
    EXPECT_EQ(current_menu, MENU_MISSION_SELECT);
    EXPECT_EQ(menu_update, MENU_NONE);
    EXPECT_EQ(g_MenuTimer, 7);
}

TEST_F(MenuHooks, ARecordWithGapsKeepsTheStandInsInTheGaps) {
    g_menuHookStops = 0;
    // Empty braces set the fields to null. Two are filled below, and the other eleven are the gaps
    // that lvSetMenuHooks has to cover.
    LvMenuHooks given{};
    given.mpwatchSetStopPlayFlag = menuHookCountStop;
    given.mp_watch_menu_display = menuHookAppendOne;
    lvSetMenuHooks(&given);
    const LvMenuHooks& h = lvMenuHooks();
    Gfx list[4] = {};
    EXPECT_EQ(h.mp_watch_menu_display(list), list + 1);
    h.mpwatchSetStopPlayFlag();
    EXPECT_EQ(g_menuHookStops, 1);
    EXPECT_EQ(h.menu_jump_constructor_handler(list), list);
    EXPECT_EQ(h.draw_watch_menu(list, nullptr, 0), list);
    // These return nothing to compare. The check is that the calls come back at all, as a gap left
    // null would crash here.
    h.mpCalculateAwards(1);
    h.menu_init();
}

// The game's start-up reset and the front end's own boot both hand the level the front end's record.
TEST_F(MenuHooks, StartUpInstallsEachFrontEndRoutineUnderItsOwnName) {
    const LvMenuHooks front{init_menus_or_reset,       menu_init,
                            menu_jump_constructor_handler, init_watch_at_start_of_stage,
                            mpwatchUnpauseGame,        mpwatchTickPlayerMenu,
                            mpwatchSetStopPlayFlag,    mpCalculateAwards,
                            mp_watch_menu_display,     reset_watch_pages_on_open,
                            watch_menu_tick,           draw_watch_menu,
                            deleteCurrentSelectedFolder};
    // Expected and installed records go through the same flattening, so index i means the same
    // field on both sides and two routines swapped in the record would show as two failures.
    const auto expected = menuHookFields(front);
    struct Installer {
        const char* name;
        void (*run)();
    };
    for (const Installer& step : {Installer{"gameReset", gameReset}, Installer{"initGameData", initGameData}}) {
        lvSetMenuHooks(nullptr);
        step.run();
        const auto installed = menuHookFields(lvMenuHooks());
        for (int i = 0; i < kMenuHookFields; ++i)
            EXPECT_EQ(installed[i], expected[i]) << step.name << ": " << kMenuHookNames[i];
    }
}

} // namespace
