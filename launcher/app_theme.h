// app_theme.h -- the launcher's one dark look: palette, fonts and UI scale for Dear ImGui.
#pragma once
#include <cstdint>

#include <imgui.h>

class AppTheme {
public:
    // A colour from 0xRRGGBB and an alpha.
    static ImVec4 hex(uint32_t rgb, float alpha = 1.0f);
    static ImVec4 primary();
    static ImVec4 accent();
    static ImVec4 surface();
    static ImVec4 subtle();
    static ImVec4 good();
    static ImVec4 bad();

    // Styles the current ImGui context and loads the fonts; fbScale is drawable / window width.
    static void setup(float fbScale);
    static void setUiScale(float scale);
    static float uiScale();
    static float framebufferScale();
    // Entry 0 body, 1 heading, 2 small; null before setup.
    static ImFont** fonts();

    static constexpr float kBodyPx = 17.0f;
    static constexpr float kHeadingPx = 24.0f;
    static constexpr float kSmallPx = 13.0f;
    static constexpr float kMinUiScale = 0.5f;
    static constexpr float kMaxUiScale = 3.0f;
};
