// ui_common.cpp -- shared launcher sizes and small composite widgets.
#include "launcher/ui_common.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "launcher/app_theme.h"

namespace ui {

namespace {
// Supplies the sizes, text styles, buttons and cards that launcher panels are built from, on top
// of ImGui and the colours and fonts of AppTheme. Sizes are functions because the UI scale is read
// again at each call. The push and pop helpers work on ImGui's own style stack, so a caller must
// pair them within the frame.
constexpr int kSubtleTextBytes = 512;
float scale() { return AppTheme::uiScale(); }
} // namespace

ImVec2 kBtnPrimary() { return ImVec2(190 * scale(), 46 * scale()); }
ImVec2 kBtnSecondary() { return ImVec2(190 * scale(), 40 * scale()); }
ImVec2 kBtnWide() { return ImVec2(210 * scale(), 40 * scale()); }
float kControlWidth() { return 340 * scale(); }
float kNavWidth() { return 244 * scale(); }

void Gap(float height) { ImGui::Dummy(ImVec2(0.0f, height)); }

void TextSubtle(const char* fmt, ...) {
    char buf[kSubtleTextBytes];
    va_list ap;
    va_start(ap, fmt);
    // Longer text is cut to 511 characters and a terminator.
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // The finished text goes through "%s" so that a percent sign in it is not read as a format
    // again.
    ImGui::TextColored(AppTheme::subtle(), "%s", buf);
}

void SectionHeader(const char* title, const char* subtitle) {
    ImFont** fonts = AppTheme::fonts();
    ImGui::PushFont(fonts[1]);
    ImGui::TextUnformatted(title);
    ImGui::PopFont();
    if (subtitle && *subtitle) {
        ImGui::PushFont(fonts[2]);
        TextSubtle("%s", subtitle);
        ImGui::PopFont();
    }
    Gap(8);
    ImGui::Separator();
    Gap(14);
}

void RestartBadge() {
    ImGui::SameLine();
    const ImVec4 subtle = AppTheme::subtle();
    const ImVec4 bg(subtle.x, subtle.y, subtle.z, 0.14f);
    ImGui::PushStyleColor(ImGuiCol_Text, subtle);
    ImGui::PushStyleColor(ImGuiCol_Button, bg);
    // Hover and press get the same colour as rest, so the badge does not look clickable.
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, bg);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, bg);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(7, 2));
    ImGui::Button("restart");
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(4);
}

void PushPrimaryButtonColors() {
    const ImVec4 p = AppTheme::primary();
    ImGui::PushStyleColor(ImGuiCol_Button, p);
    // Hover brightens by 15 percent, capped at full: 0.8 becomes 0.92, while 0.9 would reach 1.035
    // and stays at 1.
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered,
                          ImVec4(std::min(p.x * 1.15f, 1.0f), std::min(p.y * 1.15f, 1.0f), std::min(p.z * 1.15f, 1.0f), 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(p.x * 0.88f, p.y * 0.88f, p.z * 0.88f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
}

// The count must match the four colours PushPrimaryButtonColors pushes.
void PopPrimaryButtonColors() { ImGui::PopStyleColor(4); }

bool PrimaryButton(const char* label, ImVec2 size) {
    // Both sides must be zero to get the default; a size with one zero side goes to ImGui
    // unchanged.
    if (size.x == 0.0f && size.y == 0.0f) size = kBtnPrimary();
    PushPrimaryButtonColors();
    bool clicked = ImGui::Button(label, size);
    PopPrimaryButtonColors();
    return clicked;
}

// CardEnd must follow even when this returns false, since ImGui wants EndChild after every
// BeginChild.
bool CardBegin(const char* id, const ImVec4& color, float height) {
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(color.x, color.y, color.z, 0.55f));
    bool open = ImGui::BeginChild(id, ImVec2(0.0f, height), true);
    // The border is drawn when the child begins, so the colour need not outlive it.
    ImGui::PopStyleColor();
    return open;
}

void CardEnd() { ImGui::EndChild(); }

} // namespace ui
