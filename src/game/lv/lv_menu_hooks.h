// lv_menu_hooks.h -- the menus and pause-watch services the level and the player's view call, as one
// record the front end installs at its start-up, so the level never includes the menus' header.
#pragma once
#include <cstdint>

struct Gfx;
struct MtxFixed;

// Each field is the front-end routine of the same name. Until the front end installs its record (and
// for any field left null) a call does nothing: a list comes back unchanged.
struct LvMenuHooks {
    // The title stage: its stage load, one frame of the menus and the current menu's picture.
    void (*init_menus_or_reset)();
    void (*menu_init)();
    Gfx* (*menu_jump_constructor_handler)(Gfx* gdl);
    // The multiplayer watch: stage load, per-player frame, stop flag, the end of the game and its
    // pause and award screen.
    void (*init_watch_at_start_of_stage)(int32_t stage);
    void (*mpwatchUnpauseGame)();
    void (*mpwatchTickPlayerMenu)();
    void (*mpwatchSetStopPlayFlag)();
    void (*mpCalculateAwards)(int32_t countdown);
    Gfx* (*mp_watch_menu_display)(Gfx* gdl);
    // The solo pause watch: its pages at each opening, its frame while open, its face and the settings
    // stored into the selected folder when it closes.
    void (*reset_watch_pages_on_open)();
    void (*watch_menu_tick)();
    Gfx* (*draw_watch_menu)(Gfx* gdl, MtxFixed* faceMatrix, int32_t open);
    void (*deleteCurrentSelectedFolder)();
};

// Installs the record (copied); null removes it.
void lvSetMenuHooks(const LvMenuHooks* hooks);
// The installed record, every field callable.
const LvMenuHooks& lvMenuHooks();
