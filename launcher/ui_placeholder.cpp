// ui_placeholder.cpp -- the card a panel shows while its full version is still to come.
#include "launcher/ui_placeholder.h"

#include <imgui.h>

#include "launcher/app_theme.h"
#include "launcher/ui_common.h"

// Draws a coloured card with a heading and one bulleted row for each text, its height worked out
// first because CardBegin takes it up front.
void uiPlaceholderCard(const char* id, const char* heading, std::initializer_list<const char*> lines) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float line = ImGui::GetTextLineHeightWithSpacing();
    // One row for each text and one for the heading: three texts with a line of 20 and padding of
    // 8 give 16 + 80 + 14 = 110.
    const float height = style.WindowPadding.y * 2 + line * (static_cast<float>(lines.size()) + 1) + 14;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, AppTheme::hex(0x1F1F22));
    ui::CardBegin(id, AppTheme::primary(), height);
    ImGui::TextColored(AppTheme::accent(), "%s", heading);
    ui::Gap(4);
    for (const char* text : lines) {
        ImGui::TextColored(AppTheme::primary(), "\xE2\x80\xA2");
        ImGui::SameLine();
        ui::TextSubtle("%s", text);
    }
    ui::CardEnd();
    ImGui::PopStyleColor();
}
