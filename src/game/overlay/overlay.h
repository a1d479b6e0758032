// overlay.h -- the PC overlays the HUD pass draws last: the settings page and the frame-rate box.
//
// Sections: the settings page table and its renderer; the two per-view entry points of the HUD pass;
// the module's reset.
#pragma once
#include <cstdint>

struct Gfx;

// ---- Settings page ----

enum : int32_t {
    SM_ROW_TOGGLE = 0,
    SM_ROW_NUMBER = 1,
    SM_ROW_ENUM = 2,
    SM_ROW_ACTION = 3,
    SM_ROW_CAPTION = 4,
};

struct SettingsMenuRow {
    const char* key;      // "Section.Key"; null for captions and actions
    int32_t kind;         // SM_ROW_*
    float step;           // a number row's increment
    const void* reserved; // null in every row
    const char* label;    // null: the setting's own label
    int32_t flag;         // not read by the renderer
};

struct SettingsMenuPage {
    const char* title;
    const SettingsMenuRow* rows;
    int32_t rowCount;
};

constexpr int32_t SM_PAGE_COUNT = 7;
// Keys reported as unregistered, each once; later ones are hidden without a line.
constexpr int SM_UNREGISTERED_REPORTS = 32;

extern const SettingsMenuPage g_smPages[SM_PAGE_COUNT];

// The page table; writes its page count when `count` is not null.
const SettingsMenuPage* pcSettingsMenuPages(int32_t* count);
// Draws `page` over the current view with row `selected` highlighted; values are read, never changed.
// A null cursor or page returns the cursor unchanged.
Gfx* pcSettingsMenuRender(Gfx* gdl, const SettingsMenuPage* page, int32_t selected);

// ---- HUD pass ----

// Each appends its commands and returns the new cursor.
Gfx* pcSettingsMenuRenderForced(Gfx* gdl);
Gfx* pcFpsOverlayRender(Gfx* gdl);

// Forgets the formatted texts, the drawn frame, the reported keys and the forced switch's reading.
void overlayReset();
