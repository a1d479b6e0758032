// overlay_settings.cpp -- the settings pages and their renderer over the player's view, and the forced
// preview page. Values are read live from the settings registry; nothing here changes one.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/overlay/overlay.h"
#include "game/overlay/overlay_local.h"
#include "game/text/text.h"
#include "game/vi/vi.h"
#include "platform/config/config.h"
#include "platform/env/switches.h"

namespace {

// Holds the settings pages as constant tables and draws one of them over the current view. The
// renderer works out a panel from the view, walks the page's rows, looks each key up in the
// settings registry and draws a label and a value according to the row's kind. The display list
// cursor passes through every drawing helper, so each result must be kept for the next call. The
// only state kept between frames is the list of keys already reported and the cached reading of
// the forced-preview switch.
constexpr SettingsMenuRow toggle(const char* key, const char* label, int32_t flag = 0) {
    return {key, SM_ROW_TOGGLE, 0.0f, nullptr, label, flag};
}
// The step is merely carried in the row. Drawing takes a slider's range from the setting's own
// bounds.
constexpr SettingsMenuRow number(const char* key, float step, const char* label, int32_t flag = 0) {
    return {key, SM_ROW_NUMBER, step, nullptr, label, flag};
}
constexpr SettingsMenuRow choice(const char* key, const char* label, int32_t flag = 0) {
    return {key, SM_ROW_ENUM, 0.0f, nullptr, label, flag};
}

constexpr SettingsMenuRow kDisplayRows[] = {
    choice("Video.WindowMode", "Windowed / borderless / fullscreen"),
    choice("Video.VSync", "Vertical sync mode"),
    choice("Video.FrameCap", "Frame-rate cap"),
    number("Video.RenderScale", 0.25f, "Internal resolution multiplier"),
    choice("Video.MSAA", "Multisample anti-aliasing"),
    number("Video.FovY", 1.0f, "Vertical field of view"),
    number("Video.ViewmodelFov", 1.0f, "Weapon viewmodel field of view"),
    choice("Video.RetroFilter", "Texture filtering style"),
};
constexpr SettingsMenuRow kImageRows[] = {
    number("Video.Gamma", 0.05f, "Output gamma"),
    number("Video.Saturation", 0.05f, "Colour saturation"),
    number("Video.Contrast", 0.05f, "Contrast"),
    number("Video.Brightness", 0.02f, "Brightness offset"),
    toggle("Video.OutputDither", "Output dithering"),
    toggle("Video.GradePresets", "Colour-grade preset"),
    toggle("Video.Tonemap", "Filmic tonemap"),
};
constexpr SettingsMenuRow kPostFxRows[] = {
    toggle("Video.RemasterFX", "Master remaster post-FX toggle"),
    toggle("Video.Bloom", "Bloom"),
    number("Video.BloomThreshold", 0.05f, "Bloom threshold"),
    number("Video.BloomIntensity", 0.05f, "Bloom intensity"),
    number("Video.Vignette", 0.05f, "Vignette strength"),
    toggle("Video.Fxaa", "FXAA anti-aliasing"),
    number("Video.Sharpen", 0.05f, "Sharpen amount"),
    number("Video.FogDensity", 0.05f, "Fog density scale"),
};
constexpr SettingsMenuRow kLightingRows[] = {
    toggle("Video.Ssao", "Ambient occlusion (SSAO)"),
    number("Video.SsaoRadius", 0.05f, "SSAO sample radius"),
    number("Video.SsaoIntensity", 0.05f, "SSAO intensity"),
    number("Video.SsaoBias", 0.01f, "SSAO depth bias"),
    number("Video.SsaoPower", 0.1f, "SSAO falloff power"),
    number("Video.SsaoFarCutoff", 8.0f, "SSAO far cutoff distance"),
    toggle("Video.SsaoHalfRes", "Half-resolution SSAO"),
    toggle("Video.SsaoBlur", "SSAO blur pass"),
    toggle("Video.EnvSmoothNormals", "Smoothed environment normals"),
    number("Video.EnvRelightBlend", 0.05f, "Relight blend amount"),
};
constexpr SettingsMenuRow kInputRows[] = {
    number("Input.MouseSensitivity", 0.01f, "Mouse look sensitivity"),
    number("Input.MouseSensitivityAim", 0.005f, "Mouse sensitivity while aiming"),
    toggle("Input.InvertY", "Invert vertical look"),
    number("Input.GamepadLookSpeed", 0.5f, "Gamepad look speed"),
    number("Input.GamepadLookCurve", 0.1f, "Gamepad response curve"),
    number("Input.GamepadDeadzone", 0.05f, "Gamepad stick deadzone"),
    toggle("Input.SteadyView", "Steady-view stabilisation"),
    toggle("Input.Rumble", "Controller rumble"),
    number("Input.RumbleIntensity", 1.0f, "Rumble intensity"),
};
constexpr SettingsMenuRow kHudAimRows[] = {
    toggle("Input.AdsEnabled", "Modern aim-down-sights"),
    number("Input.AdsSensitivity", 0.05f, "ADS sensitivity trim"),
    toggle("Input.AdsModernReticle", "Modern ADS reticle"),
    number("Input.ViewmodelSway", 0.05f, "Viewmodel sway amount"),
    toggle("Input.ModernCrosshair", "Modern crosshair"),
    toggle("Input.HitMarkers", "Hit markers"),
    toggle("Input.ReticleTargetFeedback", "Reticle target feedback"),
    toggle("Input.MinimapEnabled", "Minimap"),
    choice("Input.MinimapMode", "Minimap reveal mode"),
    toggle("Input.MinimapObjectives", "Show objectives on minimap"),
    number("Input.MinimapOpacity", 0.05f, "Minimap opacity"),
    number("Input.MinimapSize", 0.05f, "Minimap size"),
};
// The first seven rows carry the flag the renderer ignores.
constexpr SettingsMenuRow kAudioRows[] = {
    number("Audio.MasterVolume", 0.05f, "Master volume", 1),
    number("Audio.MusicVolume", 0.05f, "Music volume", 1),
    number("Audio.SfxVolume", 0.05f, "Sound-effects volume", 1),
    number("Audio.RoomReverb", 0.05f, "Room reverb amount", 1),
    number("Audio.StereoWidth", 0.05f, "Stereo width", 1),
    choice("Audio.OutputFilter", "Output low-pass filter", 1),
    choice("Audio.OutputRate", "Output sample rate", 1),
    number("Audio.DeviceSamples", 128.0f, "Audio buffer size"),
};

// N comes from the array itself, so a page's row count follows its table when rows are added or
// removed. The page keeps a pointer, so the array must outlive it.
template <size_t N>
constexpr SettingsMenuPage page(const char* title, const SettingsMenuRow (&rows)[N]) {
    return {title, rows, int32_t(N)};
}

// Null labels fall back on the registry's label. The caption and the action have no key, so they
// skip the lookup and can't be hidden as unregistered.
constexpr SettingsMenuRow kForcedRows[] = {
    {nullptr, SM_ROW_CAPTION, 0.0f, nullptr, "Settings (forced preview)", 0},
    choice("Video.VSync", nullptr),
    number("Video.FovY", 1.0f, nullptr),
    toggle("Video.Fxaa", nullptr),
    number("Audio.MusicVolume", 0.05f, "Music volume (hidden until W6)", 1),
    {nullptr, SM_ROW_ACTION, 0.0f, nullptr, "Reset to defaults", 0},
};
constexpr SettingsMenuPage kForcedPage = page("REMASTER SETTINGS", kForcedRows);
// Counts from 0 with the caption included, so 2 is the Video.FovY row.
constexpr int32_t kForcedSelectedRow = 2;

constexpr uint32_t kPanelColour = 0x0E1018D8;
constexpr uint32_t kRuleColour = 0xF2B84AFF;
constexpr uint32_t kHighlightColour = 0x3A5AA070;
constexpr uint32_t kToggleOnColour = 0x38D06AE0;
constexpr uint32_t kToggleOffColour = 0x4A4E5AC0;
constexpr uint32_t kTrackColour = 0x2A2E3AC0;
constexpr uint32_t kFillColour = 0x4FA6FFE8;
constexpr uint32_t kEnumColour = 0x232742C0;
constexpr uint32_t kActionColour = 0x30407AD0;

// Smaller views are laid out as if they had this size, so the panel may then reach beyond the
// view. At the least width the panel is 120 wide and its value column starts 62 in, which leaves
// 120 - 62 - 54 = 4 for a slider; kLeastSliderWidth takes over there.
constexpr int32_t kLeastViewWidth = 160, kLeastViewHeight = 120;
constexpr int32_t kRowPitch = 16;
constexpr int32_t kLeastSliderWidth = 8;
constexpr size_t kValueTextBytes = 64;

// Going back to these defaults makes unknown keys be reported again and the switch be read again.
struct SettingsOverlayState {
    char reported[SM_UNREGISTERED_REPORTS][CONFIG_KEY_SIZE] = {};
    int reportedCount = 0;
    int forced = -1; // -1 until the switch is first read
};
SettingsOverlayState s_sm;

// One line per unknown key, for the first SM_UNREGISTERED_REPORTS keys of the run.
void reportUnregistered(const char* key) {
    // Stored keys are cut to CONFIG_KEY_SIZE - 1 characters, so the comparison stops there too. A
    // full comparison would never match a longer key, and it would be reported again on each
    // drawing until the list was full.
    for (int i = 0; i < s_sm.reportedCount; ++i)
        if (std::strncmp(s_sm.reported[i], key, CONFIG_KEY_SIZE - 1) == 0) return;
    if (s_sm.reportedCount == SM_UNREGISTERED_REPORTS) return;
    std::snprintf(s_sm.reported[s_sm.reportedCount++], CONFIG_KEY_SIZE, "%s", key);
    std::fprintf(stderr, "[settings-menu] hiding row (unregistered key): %s\n", key);
}

// The outer edges, then vx, the left edge of the value column, and sw, the slider width that
// remains once 54 units are set aside for the number beside it.
struct Panel {
    int32_t x1, y1, x2, y2, vx, sw;
};

// Insets the panel by an eighth of the width and a tenth of the height on each side. A 320 x 240
// view at the origin gives x 40 to 280 and y 24 to 216; the value column starts at 40 + 240 * 52 /
// 100 = 164, and the slider gets 280 - 164 - 54 = 62.
Panel panelFromView() {
    const int32_t w = std::max<int32_t>(viGetViewWidth(), kLeastViewWidth);
    const int32_t h = std::max<int32_t>(viGetViewHeight(), kLeastViewHeight);
    Panel p;
    p.x1 = viGetViewLeft() + w / 8;
    p.x2 = viGetViewLeft() + w - w / 8;
    p.y1 = viGetViewTop() + h / 10;
    p.y2 = viGetViewTop() + h - h / 10;
    p.vx = p.x1 + (p.x2 - p.x1) * 52 / 100;
    p.sw = p.x2 - p.vx - 54;
    return p;
}

// Texts stay inside the panel; a row's label also stays left of its value column.
Gfx* panelText(Gfx* g, const Panel& p, int32_t x, int32_t y, int32_t right, const char* text) {
    // The text helper takes a clip width and height rather than edges, hence the subtractions.
    return overlayMarkedText(g, x, y, text, right - x, p.y2 - y);
}

// Gives a toggle its on or off and an enum row its number. Signed and enum settings return their
// full value, while unsigned and float ones are reduced to 0 or 1. A missing setting or missing
// storage reads as 0, which a toggle shows as OFF.
int32_t integerValue(const SettingRecord* s) {
    if (s == nullptr || s->storage == nullptr) return 0;
    switch (s->type) {
    case SETTING_INT:
    case SETTING_ENUM: return *static_cast<const int32_t*>(s->storage);
    case SETTING_UINT: return *static_cast<const uint32_t*>(s->storage) != 0 ? 1 : 0;
    // Comparing with zero keeps a fraction such as 0.25 on; converting it to an integer would turn
    // it off.
    case SETTING_FLOAT: return *static_cast<const float*>(s->storage) != 0.0f ? 1 : 0;
    default: return 0;
    }
}

// Where the value lies between the setting's bounds, 0 to 1; 0 without bounds.
double sliderFraction(const SettingRecord* s) {
    if (s == nullptr || s->storage == nullptr) return 0.0;
    double v = 0, lo = 0, hi = 0;
    switch (s->type) {
    case SETTING_FLOAT:
        v = *static_cast<const float*>(s->storage), lo = s->min.f, hi = s->max.f;
        break;
    case SETTING_UINT:
        v = *static_cast<const uint32_t*>(s->storage), lo = s->min.u, hi = s->max.u;
        break;
    case SETTING_INT:
    case SETTING_ENUM:
        v = *static_cast<const int32_t*>(s->storage), lo = s->min.i, hi = s->max.i;
        break;
    default: // a string has no number to place
        lo = s->min.i, hi = s->max.i;
        break;
    }
    // Written as a negation so that NaN bounds are caught along with equal or reversed ones,
    // before the division.
    if (!(hi > lo)) return 0.0;
    // A value of 90 between 60 and 120 gives 30 / 60 = 0.5.
    const double f = (v - lo) / (hi - lo);
    // Only NaN differs from itself. Clamping would let it through, and the caller's conversion to
    // an integer needs a finite number. Values outside the bounds pin the bar to empty or full.
    return f != f ? 0.0 : std::clamp(f, 0.0, 1.0);
}

// The result may point into `buf`, into the setting's storage or at a constant, so it must not be
// kept longer than the caller's buffer. A question mark stands for a value that can't be read.
const char* numberText(const SettingRecord* s, char (&buf)[kValueTextBytes]) {
    if (s == nullptr) return "?";
    if (s->storage == nullptr) return s->type == SETTING_STRING ? "" : "?";
    switch (s->type) {
    case SETTING_INT: std::snprintf(buf, sizeof buf, "%d", *static_cast<const int32_t*>(s->storage)); return buf;
    case SETTING_UINT: std::snprintf(buf, sizeof buf, "%u", *static_cast<const uint32_t*>(s->storage)); return buf;
    case SETTING_FLOAT:
        std::snprintf(buf, sizeof buf, "%.2f", double(*static_cast<const float*>(s->storage)));
        return buf;
    case SETTING_ENUM: return settingsEnumTokenForValue(s, *static_cast<const int32_t*>(s->storage));
    case SETTING_STRING: return static_cast<const char*>(s->storage);
    default: return "?";
    }
}

// Draws the right half of a row and returns the advanced cursor. Backgrounds go in before their
// text so that the text lies on top. An unknown kind draws nothing.
Gfx* drawValue(Gfx* g, const Panel& p, int32_t y, const SettingsMenuRow& row, const SettingRecord* s) {
    const int32_t vx = p.vx, right = p.x2 - 10;
    switch (row.kind) {
    case SM_ROW_TOGGLE: {
        const bool on = integerValue(s) != 0;
        g = microcode_constructor_related_to_menus(g, vx, y - 1, vx + 18, y + 12, on ? kToggleOnColour : kToggleOffColour);
        return panelText(g, p, vx + 28, y, right, on ? "ON" : "OFF");
    }
    case SM_ROW_NUMBER: {
        // `shown` and `e` describe the same bar, as a width and as a right edge. Normally e is
        // p.x2 - 54, which equals vx + sw; when sw falls below 8, both switch to the 8-unit
        // minimum so that the fill can't run past the track.
        const int32_t shown = std::max(p.sw, kLeastSliderWidth);
        const int32_t e = p.sw < kLeastSliderWidth ? vx + kLeastSliderWidth : p.x2 - 54;
        g = microcode_constructor_related_to_menus(g, vx, y + 2, e, y + 9, kTrackColour);
        // Truncates to whole units: half of a 62-wide track fills 31.
        const int32_t fill = int32_t(sliderFraction(s) * shown);
        g = microcode_constructor_related_to_menus(g, vx, y + 2, vx + fill, y + 9, kFillColour);
        char buf[kValueTextBytes];
        // The number starts 6 past the track. With a normal track that leaves 54 - 6 - 10 = 38
        // units before the right margin.
        return panelText(g, p, e + 6, y, right, numberText(s, buf));
    }
    case SM_ROW_ENUM: {
        g = microcode_constructor_related_to_menus(g, vx, y - 1, p.x2 - 10, y + 12, kEnumColour);
        // An enum shows the registry's token for its number, not the number itself.
        const char* token = s ? settingsEnumTokenForValue(s, integerValue(s)) : "?";
        return panelText(g, p, vx + 4, y, right, token);
    }
    case SM_ROW_ACTION:
        g = microcode_constructor_related_to_menus(g, vx, y - 1, vx + 84, y + 12, kActionColour);
        return panelText(g, p, vx + 6, y, right, "SELECT");
    case SM_ROW_CAPTION:
        // A caption has no value; it gets a one-unit rule under its label across the panel.
        return microcode_constructor_related_to_menus(g, p.x1 + 10, y + 12, p.x2 - 10, y + 13, kRuleColour);
    default: return g;
    }
}

} // namespace

// The order here is the index order that callers see. SM_PAGE_COUNT has to match, since a shorter
// list would leave pages with null rows at the end.
const SettingsMenuPage g_smPages[SM_PAGE_COUNT] = {
    page("Display", kDisplayRows),   page("Image", kImageRows), page("Post-FX", kPostFxRows),
    page("Lighting", kLightingRows), page("Input", kInputRows), page("HUD & Aim", kHudAimRows),
    page("Audio", kAudioRows),
};

const SettingsMenuPage* pcSettingsMenuPages(int32_t* count) {
    if (count) *count = SM_PAGE_COUNT;
    return g_smPages;
}

Gfx* pcSettingsMenuRender(Gfx* gdl, const SettingsMenuPage* page, int32_t selected) {
    if (gdl == nullptr || page == nullptr) return gdl;
    const Panel p = panelFromView();
    Gfx* g = microcode_constructor(gdl);
    // The panel goes first because everything after it is drawn over it.
    g = microcode_constructor_related_to_menus(g, p.x1, p.y1, p.x2, p.y2, kPanelColour);
    if (page->title) g = panelText(g, p, p.x1 + 10, p.y1 + 10, p.x2 - 10, page->title);
    g = microcode_constructor_related_to_menus(g, p.x1 + 10, p.y1 + 26, p.x2 - 10, p.y1 + 27, kRuleColour);

    int32_t y = p.y1 + 34;
    // Stops at the first row that would not fit above the panel's lower edge. For a 192-high
    // panel, rows start at offsets 34, 50 and so on while below 177, so the last is at 162 and
    // nine fit. A null row table draws just the title and rule.
    for (int32_t i = 0; i < page->rowCount && page->rows && y < p.y2 - 15; ++i) {
        const SettingsMenuRow& row = page->rows[i];
        const SettingRecord* s = row.key ? settingsFind(row.key) : nullptr;
        // A hidden row doesn't advance y, so the next one closes the gap. The index still counts
        // it: `selected` is a position in the table, not on the screen, and no highlight appears
        // if it names a hidden row.
        if (row.key && s == nullptr) {
            reportUnregistered(row.key);
            continue;
        }
        // Drawn before the label and the value, which would otherwise be covered.
        if (i == selected) g = microcode_constructor_related_to_menus(g, p.x1 + 2, y - 2, p.x2 - 2, y + 12, kHighlightColour);
        // Prefers the row's own label, then the registry's, then the bare key. A row with neither
        // label nor key gets no label text.
        const char* label = row.label ? row.label : (s && s->label ? s->label : row.key);
        // A caption has no value column to keep clear.
        if (label) g = panelText(g, p, p.x1 + 10, y, row.kind == SM_ROW_CAPTION ? p.x2 - 10 : p.vx, label);
        g = drawValue(g, p, y, row, s);
        y += kRowPitch;
    }
    return combiner_bayer_lod_perspective(g);
}

// Reads the switch on the first call and keeps the answer until the reset, so the notice is
// printed once. The text must parse to a nonzero integer: "1" turns the page on, while "0", an
// empty text or a word leaves it off.
Gfx* pcSettingsMenuRenderForced(Gfx* gdl) {
    if (s_sm.forced < 0) {
        const char* v = sw::HALVO_SETTINGS_MENU_FORCE.text();
        s_sm.forced = v && *v && std::atoi(v) != 0 ? 1 : 0;
        if (s_sm.forced)
            std::fprintf(stderr,
                         "[settings-menu] HALVO_SETTINGS_MENU_FORCE=1: force-rendering overlay preview page\n");
    }
    if (!s_sm.forced) return gdl;
    return pcSettingsMenuRender(gdl, &kForcedPage, kForcedSelectedRow);
}

void overlaySettingsReset() { s_sm = SettingsOverlayState{}; }
