// The game's answers to the renderer about the front end: which menus are drawn on paper and which show
// the game's own frame.
#include <gtest/gtest.h>

#include "game/front/front.h"
#include "game/gfximports/gfx_imports.h"

namespace {

TEST(GfxImportsMenus, PaperAndFrameFollowTheMenuShown) {
    const struct {
        MenuId menu;
        bool paper, frame;
    } cases[] = {
        {MENU_NONE, false, false},          {MENU_TITLE_LOGO, false, false},   {MENU_FILE_SELECT, true, false},
        {MENU_BRIEFING, true, false},       {MENU_RUN_STAGE, false, true},     {MENU_MISSION_STATUS, true, false},
        {MENU_NO_CONTROLLERS, true, false}, {MENU_SWITCH_SCREENS, false, false}, {MENU_CAST_ROLL, false, true},
        {MENU_HOME_COMPUTER, false, false},
    };
    const GfxGameImports* imports = gameGfxImports();
    const MenuId saved = current_menu;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menu);
        current_menu = c.menu;
        EXPECT_EQ(imports->menuOnPaper(), c.paper);
        EXPECT_EQ(imports->menuShowsGameFrame(), c.frame);
    }
    current_menu = saved;
}

} // namespace
