// lv_menu_hooks.cpp -- the menus' record as the level holds it, with do-nothing stand-ins for what the
// front end has not installed (tests run stages without it).
#include "game/lv/lv_menu_hooks.h"

namespace {

// Keeps the single record of menu routines that the level calls through, with no field ever null,
// so callers need no checks. The record starts as kNoMenus, and lvSetMenuHooks replaces it as a
// whole.
void nothing() {}
void nothingWith(int32_t) {}
// Handing back the same pointer lets the caller go on writing where it was, as if the menu had
// drawn an empty picture.
Gfx* sameList(Gfx* gdl) { return gdl; }
Gfx* sameWatchList(Gfx* gdl, MtxFixed*, int32_t) { return gdl; }

constexpr LvMenuHooks kNoMenus = {
    .init_menus_or_reset = nothing,
    .menu_init = nothing,
    .menu_jump_constructor_handler = sameList,
    .init_watch_at_start_of_stage = nothingWith,
    .mpwatchUnpauseGame = nothing,
    .mpwatchTickPlayerMenu = nothing,
    .mpwatchSetStopPlayFlag = nothing,
    .mpCalculateAwards = nothingWith,
    .mp_watch_menu_display = sameList,
    .reset_watch_pages_on_open = nothing,
    .watch_menu_tick = nothing,
    .draw_watch_menu = sameWatchList,
    .deleteCurrentSelectedFolder = nothing,
};

// Starts from a constant, so calls made before the front end installs its record are already
// valid.
LvMenuHooks s_menus = kNoMenus;

template <typename Fn> Fn orNothing(Fn given, Fn none) { return given ? given : none; }

} // namespace

void lvSetMenuHooks(const LvMenuHooks* hooks) {
    const LvMenuHooks& h = hooks ? *hooks : kNoMenus;
    const LvMenuHooks& n = kNoMenus;
    // Each field is chosen from the new record or kNoMenus, never from the record installed
    // before. A field added to LvMenuHooks needs its own line here, or it would be left null.
    s_menus = LvMenuHooks{orNothing(h.init_menus_or_reset, n.init_menus_or_reset),
                          orNothing(h.menu_init, n.menu_init),
                          orNothing(h.menu_jump_constructor_handler, n.menu_jump_constructor_handler),
                          orNothing(h.init_watch_at_start_of_stage, n.init_watch_at_start_of_stage),
                          orNothing(h.mpwatchUnpauseGame, n.mpwatchUnpauseGame),
                          orNothing(h.mpwatchTickPlayerMenu, n.mpwatchTickPlayerMenu),
                          orNothing(h.mpwatchSetStopPlayFlag, n.mpwatchSetStopPlayFlag),
                          orNothing(h.mpCalculateAwards, n.mpCalculateAwards),
                          orNothing(h.mp_watch_menu_display, n.mp_watch_menu_display),
                          orNothing(h.reset_watch_pages_on_open, n.reset_watch_pages_on_open),
                          orNothing(h.watch_menu_tick, n.watch_menu_tick),
                          orNothing(h.draw_watch_menu, n.draw_watch_menu),
                          orNothing(h.deleteCurrentSelectedFolder, n.deleteCurrentSelectedFolder)};
}

const LvMenuHooks& lvMenuHooks() { return s_menus; }
