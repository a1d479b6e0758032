// theme_test.cpp -- the launcher theme's UI scale, font sizes and shared widgets, on a headless ImGui context.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "launcher/app_theme.h"
#include "launcher/ui_common.h"

namespace {

// A fresh ImGui context per test; the theme is set up on it like the host does.
class Theme : public ::testing::Test {
protected:
    void SetUp() override {
        ImGui::CreateContext();
        // Without a file name ImGui neither loads nor writes its layout file, so no test sees
        // window positions left by another.
        ImGui::GetIO().IniFilename = nullptr;
    }
    void TearDown() override { ImGui::DestroyContext(); }

    // Builds the font atlas and opens one frame with a window, as a panel would draw in.
    void beginFrame() {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 800);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels;
        int w, h;
        // NewFrame needs a built font atlas as well as a display size; asking for the pixels
        // builds it, and the pixels themselves are not used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        ImGui::NewFrame();
        ImGui::Begin("panel");
    }
    void endFrame() {
        ImGui::End();
        // EndFrame closes the frame without producing draw data, which is enough for measuring
        // items.
        ImGui::EndFrame();
    }
};

TEST_F(Theme, SetupRasterisesFontsAtPixelDensityAndShowsThemAtLogicalSize) {
    AppTheme::setup(2.0f);
    ImFont** fonts = AppTheme::fonts();
    ASSERT_NE(fonts[0], nullptr);
    ASSERT_TRUE(ImGui::GetIO().Fonts->Build());
    // The logical sizes are 17, 24 and 13, rasterised here at twice that.
    EXPECT_FLOAT_EQ(fonts[0]->FontSize, 34.0f);
    EXPECT_FLOAT_EQ(fonts[1]->FontSize, 48.0f);
    EXPECT_FLOAT_EQ(fonts[2]->FontSize, 26.0f);
    EXPECT_EQ(ImGui::GetIO().FontDefault, fonts[0]);
    EXPECT_FLOAT_EQ(ImGui::GetIO().FontGlobalScale, 0.5f);
    // The embedded font, not the built-in fallback, must be what loaded.
    EXPECT_EQ(std::string(fonts[0]->ConfigData->Name).rfind("Roboto Medium", 0), 0u) << fonts[0]->ConfigData->Name;
    // The global font scale is the UI scale divided by the pixel density: 1 / 2 gives 0.5, and 1.5
    // / 2 gives 0.75. The fonts need no second rasterising.
    AppTheme::setUiScale(1.5f);
    EXPECT_FLOAT_EQ(ImGui::GetIO().FontGlobalScale, 0.75f);
}

TEST_F(Theme, FramebufferScaleBelowOneActsAsOne) {
    AppTheme::setup(0.5f);
    ASSERT_TRUE(ImGui::GetIO().Fonts->Build());
    EXPECT_FLOAT_EQ(AppTheme::framebufferScale(), 1.0f);
    EXPECT_FLOAT_EQ(AppTheme::fonts()[0]->FontSize, 17.0f);
}

TEST_F(Theme, UiScaleIsClampedAndAlwaysStartsFromTheBaseStyle) {
    AppTheme::setup(1.0f);
    // A copy, not a reference, since the calls below rewrite the live style.
    const ImGuiStyle base = ImGui::GetStyle();
    EXPECT_FLOAT_EQ(base.WindowPadding.x, 18.0f);
    EXPECT_FLOAT_EQ(base.FramePadding.y, 7.0f);
    ASSERT_EQ(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x, 22.0f / 255.0f);

    // Clamped to 3, so the padding of 18 becomes 54 and not 90.
    AppTheme::setUiScale(5.0f);
    EXPECT_FLOAT_EQ(AppTheme::uiScale(), 3.0f);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowPadding.x, 54.0f);
    AppTheme::setUiScale(0.2f);
    EXPECT_FLOAT_EQ(AppTheme::uiScale(), 0.5f);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().ItemSpacing.x, 5.0f);

    // ImGui cuts scaled sizes down to whole numbers, so scaling the current style up and back
    // would lose a little each time: 7 would become 10, then 6. Starting from the base style gives
    // the exact values back, hence the plain equality below.
    AppTheme::setUiScale(1.5f);
    AppTheme::setUiScale(1.0f);
    const ImGuiStyle& s = ImGui::GetStyle();
    EXPECT_EQ(s.WindowPadding.x, base.WindowPadding.x);
    EXPECT_EQ(s.WindowPadding.y, base.WindowPadding.y);
    EXPECT_EQ(s.WindowRounding, base.WindowRounding);
    EXPECT_EQ(s.FramePadding.x, base.FramePadding.x);
    EXPECT_EQ(s.ItemSpacing.y, base.ItemSpacing.y);
    EXPECT_EQ(s.ScrollbarSize, base.ScrollbarSize);
    EXPECT_EQ(s.GrabMinSize, base.GrabMinSize);
    EXPECT_EQ(s.TabRounding, base.TabRounding);
    EXPECT_EQ(ImGui::GetIO().FontGlobalScale, 1.0f);
}

TEST_F(Theme, AnUnchangedScaleLeavesTheStyleAlone) {
    AppTheme::setup(1.0f);
    AppTheme::setUiScale(2.0f);
    ImGui::GetStyle().WindowPadding = ImVec2(1, 1); // would be undone by a rebuild
    // The same scale again returns without a rebuild, so changes made to the style in between
    // survive.
    AppTheme::setUiScale(2.0f);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowPadding.x, 1.0f);
}

TEST_F(Theme, SharedSizesFollowTheUiScale) {
    AppTheme::setup(1.0f);
    AppTheme::setUiScale(2.0f);
    // The unscaled sizes are 190 by 46 for the button and 244 for the navigation column.
    EXPECT_FLOAT_EQ(ui::kBtnPrimary().x, 380.0f);
    EXPECT_FLOAT_EQ(ui::kBtnPrimary().y, 92.0f);
    EXPECT_FLOAT_EQ(ui::kNavWidth(), 488.0f);
}

TEST_F(Theme, PrimaryButtonTakesTheDefaultSizeOnlyForZeroByZero) {
    AppTheme::setup(1.0f);
    beginFrame();
    ui::PrimaryButton("Play");
    // ImGui reports the size of the last item only, so it is read before the next button is drawn.
    const ImVec2 byDefault = ImGui::GetItemRectSize();
    // One zero is not enough for the default: the height is taken as given, and a width of 0 makes
    // ImGui fit the label.
    ui::PrimaryButton("Tall", ImVec2(0, 200));
    const ImVec2 tall = ImGui::GetItemRectSize();
    endFrame();
    EXPECT_FLOAT_EQ(byDefault.x, 190.0f);
    EXPECT_FLOAT_EQ(byDefault.y, 46.0f);
    EXPECT_FLOAT_EQ(tall.y, 200.0f);
    EXPECT_LT(tall.x, 190.0f); // width from the label, not the default
}

} // namespace
