// app_theme.cpp -- styles Dear ImGui once, loads the embedded interface font and rescales on demand.
#include "launcher/app_theme.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

// Gives ImGui its dark look and keeps the font and scale state behind it. setup writes sizes and
// colours into the current style, saves an unscaled copy, and builds three fonts from the inflated
// embedded data, or from ImGui's built-in font if inflating fails. setUiScale later starts again
// from that copy, so it has no effect before setup. Fonts are rasterised at the framebuffer
// density, and the global font scale divides that density out and multiplies the interface scale
// in.
extern const unsigned int RobotoMedium_compressed_data_size;
extern const unsigned int RobotoMedium_compressed_data_original_size;
extern const unsigned char RobotoMedium_compressed_data[];

namespace {

// The style at interface scale 1, captured by setup; scaling must not write to it.
ImGuiStyle g_baseStyle;
bool g_baseCaptured = false;
float g_uiScale = 1.0f;
float g_fbScale = 1.0f;
ImFont* g_fonts[3] = {};

// Channels run from 0 to 255, but alpha is already a fraction from 0 to 1.
ImVec4 rgb(int r, int g, int b, float a = 1.0f) { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, a); }
ImVec4 withAlpha(ImVec4 c, float a) { return ImVec4(c.x, c.y, c.z, a); }

// The font is inflated once per process; the atlas borrows it, so it lives until exit.
const std::vector<unsigned char>& robotoMedium() {
    static std::vector<unsigned char> ttf;
    static bool tried = false;
    if (tried) return ttf;
    // Set before the attempt, so a failure is not retried: later calls return the same empty
    // vector.
    tried = true;
    ttf.resize(RobotoMedium_compressed_data_original_size);
    z_stream zs{};
    // Negative window bits select raw deflate, which has no header or checksum, so zlib cannot
    // verify the content by a checksum at the end.
    if (inflateInit2(&zs, -15) != Z_OK) {
        ttf.clear();
        return ttf;
    }
    zs.next_in = const_cast<Bytef*>(RobotoMedium_compressed_data);
    zs.avail_in = RobotoMedium_compressed_data_size;
    zs.next_out = ttf.data();
    zs.avail_out = static_cast<uInt>(ttf.size());
    // One call with Z_FINISH is enough because the output buffer already has the full original
    // size.
    int rc = inflate(&zs, Z_FINISH);
    // Both tests are needed: a stream can end properly and still yield fewer bytes than declared,
    // leaving zeros at the tail.
    bool whole = rc == Z_STREAM_END && zs.total_out == ttf.size();
    inflateEnd(&zs);
    if (!whole) {
        std::fprintf(stderr, "[app] embedded font is damaged; using the built-in font\n");
        // An empty vector is what tells setup to use the built-in font.
        ttf.clear();
    }
    return ttf;
}

// These are logical sizes at interface scale 1. Framebuffer density is not applied to them; only
// setUiScale enlarges or shrinks them.
void applyMetrics(ImGuiStyle& s) {
    s.WindowPadding = ImVec2(18, 16);
    s.WindowRounding = 9;
    s.WindowBorderSize = 1;
    s.WindowTitleAlign = ImVec2(0, 0.5f);
    s.ChildRounding = 9;
    s.ChildBorderSize = 1;
    s.PopupRounding = 6;
    s.FramePadding = ImVec2(12, 7);
    s.FrameRounding = 6;
    s.FrameBorderSize = 0;
    s.ItemSpacing = ImVec2(10, 9);
    s.ItemInnerSpacing = ImVec2(8, 6);
    s.CellPadding = ImVec2(8, 6);
    s.IndentSpacing = 18;
    s.ScrollbarSize = 12;
    s.ScrollbarRounding = 8;
    s.GrabMinSize = 12;
    s.GrabRounding = 6;
    s.TabRounding = 6;
}

void applyColours(ImGuiStyle& s) {
    const ImVec4 primary = AppTheme::primary();
    const ImVec4 accent = AppTheme::accent();
    const ImVec4 panel = rgb(28, 28, 30);
    // This and subtle below are the decimal forms of AppTheme::surface() and AppTheme::subtle(),
    // so change each pair together.
    const ImVec4 surface = rgb(44, 44, 46);
    const ImVec4 raised = rgb(58, 58, 61);
    const ImVec4 subtle = rgb(142, 142, 147);
    ImVec4* c = s.Colors;
    c[ImGuiCol_Text] = rgb(236, 236, 238);
    c[ImGuiCol_TextDisabled] = subtle;
    c[ImGuiCol_WindowBg] = rgb(22, 22, 24);
    c[ImGuiCol_ChildBg] = panel;
    c[ImGuiCol_PopupBg] = rgb(32, 32, 34);
    // Translucent white lightens whatever lies beneath, so one value serves every background.
    c[ImGuiCol_Border] = ImVec4(1, 1, 1, 0.06f);
    c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_FrameBg] = surface;
    c[ImGuiCol_FrameBgHovered] = raised;
    c[ImGuiCol_FrameBgActive] = withAlpha(primary, 0.55f);
    c[ImGuiCol_TitleBg] = panel;
    c[ImGuiCol_TitleBgActive] = panel;
    c[ImGuiCol_TitleBgCollapsed] = panel;
    c[ImGuiCol_MenuBarBg] = panel;
    c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_ScrollbarGrab] = raised;
    c[ImGuiCol_ScrollbarGrabHovered] = subtle;
    c[ImGuiCol_ScrollbarGrabActive] = primary;
    c[ImGuiCol_CheckMark] = accent;
    c[ImGuiCol_SliderGrab] = primary;
    c[ImGuiCol_SliderGrabActive] = accent;
    c[ImGuiCol_Button] = surface;
    c[ImGuiCol_ButtonHovered] = raised;
    c[ImGuiCol_ButtonActive] = withAlpha(primary, 0.85f);
    // The three header states share one hue and differ only in opacity, rising from 0.30 to 0.45
    // to 0.65.
    c[ImGuiCol_Header] = withAlpha(primary, 0.30f);
    c[ImGuiCol_HeaderHovered] = withAlpha(primary, 0.45f);
    c[ImGuiCol_HeaderActive] = withAlpha(primary, 0.65f);
    c[ImGuiCol_Separator] = ImVec4(1, 1, 1, 0.06f);
    c[ImGuiCol_SeparatorHovered] = withAlpha(primary, 0.55f);
    c[ImGuiCol_SeparatorActive] = primary;
    c[ImGuiCol_ResizeGrip] = ImVec4(1, 1, 1, 0.04f);
    c[ImGuiCol_ResizeGripHovered] = withAlpha(primary, 0.5f);
    c[ImGuiCol_ResizeGripActive] = primary;
    c[ImGuiCol_TabHovered] = withAlpha(primary, 0.55f);
    c[ImGuiCol_Tab] = surface;
    // This ImGui names the selected and dimmed tab colours Active / Unfocused.
    c[ImGuiCol_TabActive] = withAlpha(primary, 0.85f);
    c[ImGuiCol_TabUnfocused] = surface;
    c[ImGuiCol_TabUnfocusedActive] = withAlpha(primary, 0.5f);
    c[ImGuiCol_TextSelectedBg] = withAlpha(primary, 0.45f);
    c[ImGuiCol_DragDropTarget] = accent;
    c[ImGuiCol_NavHighlight] = accent;
}

} // namespace

ImVec4 AppTheme::hex(uint32_t v, float alpha) {
    // 0x4A6FA5 splits into 74, 111 and 165, giving about 0.29, 0.44 and 0.65. Bits above the low
    // 24 are ignored.
    return ImVec4(((v >> 16) & 0xFF) / 255.0f, ((v >> 8) & 0xFF) / 255.0f, (v & 0xFF) / 255.0f, alpha);
}
ImVec4 AppTheme::primary() { return hex(0x4A6FA5); }
ImVec4 AppTheme::accent() { return hex(0xD4A843); }
ImVec4 AppTheme::surface() { return hex(0x2C2C2E); }
ImVec4 AppTheme::subtle() { return hex(0x8E8E93); }
ImVec4 AppTheme::good() { return hex(0x5CC08A); }
ImVec4 AppTheme::bad() { return hex(0xE5675E); }

void AppTheme::setup(float fbScale) {
    // Raising small values to 1 also keeps the 1 / s below finite when the given scale is zero.
    const float s = fbScale < 1.0f ? 1.0f : fbScale;
    g_fbScale = s;

    ImGuiStyle& style = ImGui::GetStyle();
    // Fills the whole palette first, so a colour that applyColours does not set keeps ImGui's dark
    // default.
    ImGui::StyleColorsDark(&style);
    applyMetrics(style);
    applyColours(style);
    // Copied after both apply calls and before any scaling. The interface scale returns to 1 here,
    // so a caller wanting another must set it again after setup.
    g_baseStyle = style;
    g_uiScale = 1.0f;
    g_baseCaptured = true;

    // Latin-1 plus the punctuation the panels use (dashes, bullet, ellipsis).
    static const ImWchar kRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0};
    ImGuiIO& io = ImGui::GetIO();
    // Frees the fonts of an earlier setup, so ImFont pointers saved from before are no longer
    // valid.
    io.Fonts->Clear();
    const std::vector<unsigned char>& ttf = robotoMedium();
    const float sizes[3] = {kBodyPx, kHeadingPx, kSmallPx};
    for (int i = 0; i < 3; ++i) {
        ImFontConfig cfg;
        // All three fonts borrow the one buffer held by robotoMedium, so the atlas must not free
        // it.
        cfg.FontDataOwnedByAtlas = false;
        if (ttf.empty()) {
            cfg.SizePixels = sizes[i] * s;
            g_fonts[i] = io.Fonts->AddFontDefault(&cfg);
        } else {
            std::snprintf(cfg.Name, sizeof cfg.Name, "Roboto Medium, %.0fpx", sizes[i] * s);
            // At density 2 the 17 px body font is rasterised at 34 px. The atlas keeps only a
            // pointer to kRanges until it is built, which is why that array is static.
            g_fonts[i] = io.Fonts->AddFontFromMemoryTTF(const_cast<unsigned char*>(ttf.data()),
                                                        static_cast<int>(ttf.size()), sizes[i] * s, &cfg, kRanges);
        }
    }
    io.FontDefault = g_fonts[0];
    // Rasterised at the pixel density, shown at the logical size.
    io.FontGlobalScale = 1.0f / s;
}

void AppTheme::setUiScale(float v) {
    // std::clamp would let NaN through, and it would then spread into every size.
    if (std::isnan(v)) return;
    v = std::clamp(v, kMinUiScale, kMaxUiScale);
    // Compared after clamping, so asking for 5 when the scale is already 3 does no work.
    if (!g_baseCaptured || v == g_uiScale) return;
    g_uiScale = v;
    ImGuiStyle& style = ImGui::GetStyle();
    // Always from the base copy, so scaling up and back down cannot drift.
    style = g_baseStyle;
    // Scales sizes only, not text, so the font scale is set separately below.
    style.ScaleAllSizes(v);
    // With v = 1.5 and density 2 this is 0.75, so a body font rasterised at 34 px shows at 25.5,
    // which is 17 times 1.5.
    ImGui::GetIO().FontGlobalScale = v / g_fbScale;
}

float AppTheme::uiScale() { return g_uiScale; }
float AppTheme::framebufferScale() { return g_fbScale; }
// Exposes the live array, whose entries setup replaces; read them again after each setup.
ImFont** AppTheme::fonts() { return g_fonts; }
