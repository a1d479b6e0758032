// ui_common.h -- shared launcher sizes and small composite widgets, so every panel looks alike.
#pragma once
#include <imgui.h>

namespace ui {

// These follow the UI scale; plain sizes passed to the widgets below do not.
ImVec2 kBtnPrimary();
ImVec2 kBtnSecondary();
ImVec2 kBtnWide();
float kControlWidth();
float kNavWidth();

// Empty vertical space of the given height.
void Gap(float height);
// Secondary text; formatted into at most 512 bytes.
void TextSubtle(const char* fmt, ...) IM_FMTARGS(1);
void SectionHeader(const char* title, const char* subtitle = nullptr);
// Marks, on the previous item's line, a setting that needs a restart.
void RestartBadge();
void PushPrimaryButtonColors();
void PopPrimaryButtonColors();
// A size of 0 x 0 means kBtnPrimary().
bool PrimaryButton(const char* label, ImVec2 size = ImVec2(0, 0));
// A bordered full-width child whose border takes the given colour.
bool CardBegin(const char* id, const ImVec4& color, float height);
void CardEnd();

} // namespace ui
