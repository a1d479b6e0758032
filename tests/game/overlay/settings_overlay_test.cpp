// The settings page over the view: the panel from the view rectangle, the rows that fit, each kind of
// value with settings of every type beside the real schema, hidden rows and their one report, and the
// forced preview page.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/overlay/overlay.h"
#include "game/overlay/overlay_lists.h"
#include "game/text/text.h"
#include "game/text/text_fixture.h"
#include "game/vi/vi.h"
#include "platform/audio/audio_config.h"
#include "platform/config/config.h"
#include "platform/rom/rom.h"
#include "support/switches.h"
#include "support/temp_dir.h"

namespace {

using overlaytest::Fill;

// Colours are packed red, green, blue, alpha, one byte each, as they stand in the command word
// that fillsOf reads. 0x0E1018D8 is therefore (14, 16, 24) at alpha 216. The tests compare the
// whole word, so a change of alpha alone fails them too.
constexpr uint32_t kPanel = 0x0E1018D8, kGold = 0xF2B84AFF, kHighlight = 0x3A5AA070;
constexpr uint32_t kTrack = 0x2A2E3AC0, kSliderFill = 0x4FA6FFE8;

// Settings of every type, registered beside the platform's and the audio module's.
int32_t s_int = 5, s_flat = 3, s_mode = 1, s_bare = 0, s_toggle = 1;
uint32_t s_unsigned = 250;
float s_float = 1.0f;
char s_name[64] = "";
// Mode has tokens for 0 and 1 only, so a test can store 7 to get a value that matches no option.
constexpr ConfigEnumOption kModes[] = {{"low", 0}, {"high", 1}};

// Each setting is bound to the address of its variable. Tests change a value by writing the
// variable directly, without a settings call, which is how they can show the page values outside
// the registered bounds.
void registerTestSettings() {
    settingsRegisterInt("Test.Int", &s_int, 5, 0, 10, SETTING_SCOPE_LIVE, nullptr, nullptr, "An int", nullptr);
    // Minimum and maximum are both 3, which leaves a span of zero for the slider's fraction. The
    // missing label also makes this the setting whose row falls back to its key.
    settingsRegisterInt("Test.Flat", &s_flat, 3, 3, 3, SETTING_SCOPE_LIVE, nullptr, nullptr, nullptr, nullptr);
    settingsRegisterInt("Test.Toggle", &s_toggle, 1, 0, 1, SETTING_SCOPE_LIVE, nullptr, nullptr, "A toggle", nullptr);
    settingsRegisterUInt("Test.Unsigned", &s_unsigned, 250, 0, 1000, SETTING_SCOPE_LIVE, nullptr, nullptr, "Unsigned",
                         nullptr);
    settingsRegisterFloat("Test.Float", &s_float, 1.0f, 0.0f, 2.0f, SETTING_SCOPE_LIVE, nullptr, nullptr, "A float",
                          nullptr);
    settingsRegisterEnum("Test.Mode", &s_mode, 1, kModes, 2, SETTING_SCOPE_LIVE, nullptr, nullptr, "Mode", nullptr);
    // An enum with a null option table and a count of zero: no value of it can be turned into a
    // token.
    settingsRegisterEnum("Test.Bare", &s_bare, 0, nullptr, 0, SETTING_SCOPE_LIVE, nullptr, nullptr, "Bare", nullptr);
    // This one stays last: SetUp looks up Test.Name to learn whether all the registrations before
    // it found room as well.
    settingsRegisterString("Test.Name", s_name, sizeof s_name, "", SETTING_SCOPE_LIVE, nullptr, nullptr, "Name",
                           nullptr);
}

struct PanelBox {
    int32_t x1, y1, x2, y2;
};

// Fixture for drawing one page at a time into a private display list and reading it back. Unless a
// test changes the view, the panel runs from (40, 24) to (280, 216), its contents lie between x =
// 50 and x = 270, and the first row is at y = 58. Most of the expected numbers below follow from
// these.
class SettingsOverlay : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(textFixtureLoadFontsAndResetRenderer());
        overlayReset();
        // The registry is emptied before the real schema and the test settings go in, so each test
        // registers into the same starting state.
        settingsClearForTest();
        platformRegisterConfig();
        portAudioRegisterConfig();
        registerTestSettings();
        // A fatal check, since the tests below depend on these settings; without them their rows
        // would be hidden and the failures would point at the drawing instead.
        ASSERT_NE(settingsFind("Test.Name"), nullptr) << "the registry is full";
        // The variables are static and keep what an earlier test in the same process wrote, so
        // they are put back to their defaults here.
        settingsResetAllToDefaults();
        setView(0, 0, 320, 240);
        g_ViBackData->x = 320;
        g_ViBackData->y = 240;
        // The switches could be set in the environment the tests are started from, so they are
        // cleared before the test as well as after it.
        testsupport::clearSwitches({"HALVO_SETTINGS_MENU_FORCE", "HALVO_TEXT_AUDIT"});
    }
    void TearDown() override {
        testsupport::clearSwitches({"HALVO_SETTINGS_MENU_FORCE", "HALVO_TEXT_AUDIT"});
        overlayReset();
        settingsClearForTest();
        platformReleaseRom();
    }
    // Sets the view rectangle alone. The frame size stays at the 320 x 240 given in SetUp, even
    // when a test asks for a 640 x 480 view.
    static void setView(int16_t left, int16_t top, int16_t w, int16_t h) {
        g_ViBackData->viewLeft = left;
        g_ViBackData->viewTop = top;
        g_ViBackData->viewX = w;
        g_ViBackData->viewY = h;
    }
    // Draws a page of `rows`; returns its fills, keeping its texts and commands.
    std::vector<Fill> draw(const std::vector<SettingsMenuRow>& rows, int32_t selected = -1, const char* title = "T") {
        // The page only borrows the rows and the title, so both must live until the render call
        // returns; here they are the caller's arguments.
        const SettingsMenuPage page{title, rows.data(), int32_t(rows.size())};
        // Rendering starts at the front of the list each time, so a new draw overwrites the
        // previous commands. The returned position marks the end of what is valid to read, and the
        // audit's texts replace those of the draw before.
        texts = overlaytest::auditedTexts(dir, [&] { end = pcSettingsMenuRender(list.data(), &page, selected); });
        return overlaytest::fillsOf(list.data(), end);
    }
    // The fills after the panel, the rule under the title and any highlight: the rows' own.
    static std::vector<Fill> rowFills(std::vector<Fill> fills) {
        // Text marks must go first. The title's mark lies between the panel and the rule, so only
        // once it is removed are those two the first two fills, which the next step drops by
        // position. The input must contain both.
        std::erase_if(fills, [](const Fill& f) { return f.colour == 0; }); // text marks
        fills.erase(fills.begin(), fills.begin() + 2);
        // Highlights are matched by colour, not position, because one comes before whichever row
        // is selected.
        std::erase_if(fills, [](const Fill& f) { return f.colour == kHighlight; });
        return fills;
    }
    // Finds the first text of the last draw that equals `t` exactly, or null. The pointer goes
    // into `texts`, so the next draw makes it invalid.
    const testsupport::AuditedText* textOf(const std::string& t) const {
        for (const auto& d : texts)
            if (d.text == t) return &d;
        return nullptr;
    }

    testsupport::TempDir dir;
    // The render call is given a start pointer but no capacity, so the list must be large enough
    // for the longest page a test draws.
    std::vector<Gfx> list = std::vector<Gfx>(8192);
    Gfx* end = nullptr;
    std::vector<testsupport::AuditedText> texts;
};

// Builds a row with a step of 1, nothing in the reserved field and a flag of 0. The key and label
// pointers are stored as given, so their strings must outlive the draw.
SettingsMenuRow row(const char* key, int32_t kind, const char* label = nullptr) {
    return {key, kind, 1.0f, nullptr, label, 0};
}

TEST_F(SettingsOverlay, ThePanelComesFromTheViewWithALeastSizeOf160By120) {
    struct Case {
        int16_t left, top, w, h;
        PanelBox want;
    };
    // The panel is inset by an eighth of the view's width and a tenth of its height: 320 x 240
    // gives 40 and 24. The 120 x 90 view is raised to 160 x 120 first, so at (10, 20) the insets
    // are 20 and 12 and the panel runs from (30, 32) to (10 + 160 - 20, 20 + 120 - 12) = (150,
    // 128).
    const Case cases[] = {
        {0, 0, 320, 240, {40, 24, 280, 216}},
        {0, 0, 640, 480, {80, 48, 560, 432}},
        {10, 20, 120, 90, {30, 32, 150, 128}}, // drawn as if 160 x 120
        {160, 120, 160, 120, {180, 132, 300, 228}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " at " << c.left << ", " << c.top);
        setView(c.left, c.top, c.w, c.h);
        const std::vector<Fill> fills = draw({});
        // Fatal, because the three fills are indexed below. Their order matters too: it is the
        // drawing order, with the panel beneath the title and the rule.
        ASSERT_EQ(fills.size(), 3u) << "panel, title mark, rule";
        const PanelBox& p = c.want;
        EXPECT_EQ(fills[0], (Fill{kPanel, {p.x1, p.y1, p.x2, p.y2}}));
        EXPECT_EQ(fills[1], (Fill{0, {p.x1 + 10, p.y1 + 9, p.x1 + 11, p.y1 + 11}}));
        EXPECT_EQ(fills[2], (Fill{kGold, {p.x1 + 10, p.y1 + 26, p.x2 - 10, p.y1 + 27}}));
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, "T");
        EXPECT_EQ(texts[0].x, p.x1 + 10);
        EXPECT_EQ(texts[0].y, p.y1 + 10);
        EXPECT_EQ(texts[0].colour, "0xFFFFFFFF");
        EXPECT_EQ(texts[0].font, "large");
    }
    // Without a title only the panel and the rule are drawn.
    EXPECT_EQ(draw({}, -1, nullptr).size(), 2u);
    // A null list gives null back, and a null page returns the list position unchanged, so nothing
    // has been added.
    EXPECT_EQ(pcSettingsMenuRender(nullptr, &g_smPages[0], 0), nullptr);
    EXPECT_EQ(pcSettingsMenuRender(list.data(), nullptr, 0), list.data());
}

TEST_F(SettingsOverlay, RowsStopBeforeTheLastFifteenPixelsOfThePanel) {
    const std::vector<SettingsMenuRow> captions(20, row(nullptr, SM_ROW_CAPTION, "c"));
    struct Case {
        int16_t w, h;
        std::vector<int32_t> rowYs;
    };
    // Rows are 16 apart and start 34 below the panel's top. In the large panel the row after 186
    // would be at 202, past 201; in the small one the row after 78 would be at 94, past 93.
    const Case cases[] = {
        {320, 240, {58, 74, 90, 106, 122, 138, 154, 170, 186}}, // y2 - 15 = 201
        {120, 90, {46, 62, 78}},                               // the 160 x 120 panel: y2 - 15 = 93
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.h);
        setView(0, 0, c.w, c.h);
        const std::vector<Fill> fills = rowFills(draw(captions));
        std::vector<int32_t> ys;
        for (const Fill& f : fills) ys.push_back(f.rect[1] - 12); // each caption's rule lies 12 below its row
        EXPECT_EQ(ys, c.rowYs);
        // The extra text is the title. Captions beyond the last one that fits must leave no text
        // behind, not just no rule.
        EXPECT_EQ(texts.size(), c.rowYs.size() + 1);
    }
}

TEST_F(SettingsOverlay, SlidersFillByWhereTheValueLiesBetweenItsBounds) {
    // A 320 x 240 view: value column at 164, slider 62 wide, track to 226, text at 232.
    struct Case {
        const char* key;
        // A plain function pointer is enough, since the lambdas capture nothing and write the
        // file's static variables.
        void (*set)();
        int32_t fill;
        const char* text;
    };
    // The fill is the slider's width times the value's share of its range, with the fraction
    // dropped: 0.5 in 0..2 gives 62 * 0.25 = 15.5, drawn as 15. Values out of range are limited
    // for the fill only; the text still shows the real number. A string or a missing key has no
    // share and gives an empty fill.
    const Case cases[] = {
        {"Test.Float", [] { s_float = 2.0f; }, 62, "2.00"},
        {"Test.Float", [] { s_float = 0.5f; }, 15, "0.50"},
        {"Test.Float", [] { s_float = 9.0f; }, 62, "9.00"},   // above its range: drawn full
        {"Test.Float", [] { s_float = -3.0f; }, 0, "-3.00"},  // below: drawn empty
        {"Test.Int", [] { s_int = 5; }, 31, "5"},
        {"Test.Int", [] { s_int = -40; }, 0, "-40"},
        {"Test.Flat", [] {}, 0, "3"},                          // max equal to min
        {"Test.Unsigned", [] { s_unsigned = 1000; }, 62, "1000"},
        {"Test.Mode", [] { s_mode = 1; }, 62, "high"},        // an enum: its integer bounds and its token
        {"Test.Name", [] { std::strcpy(s_name, "abc"); }, 0, "abc"},
        {nullptr, [] {}, 0, "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.key ? c.key : "no key") << " " << c.text);
        // Several cases use the same setting, so each starts from the defaults rather than from
        // what the last one wrote.
        settingsResetAllToDefaults();
        c.set();
        const std::vector<Fill> fills = rowFills(draw({row(c.key, SM_ROW_NUMBER, "n")}));
        const int32_t y = 58;
        ASSERT_EQ(fills.size(), 2u);
        EXPECT_EQ(fills[0], (Fill{kTrack, {164, y + 2, 226, y + 9}}));
        // An empty slider still emits its fill, with equal left and right edges, so there are two
        // fills in every case.
        EXPECT_EQ(fills[1], (Fill{kSliderFill, {164, y + 2, 164 + c.fill, y + 9}}));
        const auto* value = textOf(c.text);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->x, 232);
        EXPECT_EQ(value->y, y);
    }
}

TEST_F(SettingsOverlay, ANarrowPanelDrawsItsSliderEightWide) {
    // 160 wide: value column at 82, and 140 - 82 - 54 = 4 leaves the slider its least width.
    setView(0, 0, 160, 120);
    // The value is at its maximum, so the fill covers the whole track and shows the least width in
    // both rectangles.
    s_float = 2.0f;
    const std::vector<Fill> fills = rowFills(draw({row("Test.Float", SM_ROW_NUMBER, "n")}));
    // The 120-high view puts the panel's top at 12, and the first row lies 34 below it.
    const int32_t y = 12 + 34;
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0], (Fill{kTrack, {82, y + 2, 90, y + 9}}));
    EXPECT_EQ(fills[1], (Fill{kSliderFill, {82, y + 2, 90, y + 9}}));
    ASSERT_NE(textOf("2.00"), nullptr);
    EXPECT_EQ(textOf("2.00")->x, 96);
}

TEST_F(SettingsOverlay, ToggleEnumActionAndCaptionRows) {
    struct Case {
        const char* what;
        SettingsMenuRow r;
        void (*set)();
        Fill box;      // in row 0, y = 58; value column at 164
        const char* text;
        int32_t textX;
    };
    // Boxes reach from one pixel above the row's y to 12 below it. The toggle's is 18 wide with
    // its text beside it, at 164 + 28 = 192. The enum's runs to the panel's inner edge at 270 with
    // its text 4 inside, and the action's is 84 wide with its text 6 inside. The caption has no
    // box, just a gold rule 12 below its y.
    const Case cases[] = {
        {"toggle on", row("Test.Toggle", SM_ROW_TOGGLE), [] { s_toggle = 1; }, {0x38D06AE0, {164, 57, 182, 70}}, "ON", 192},
        {"toggle off", row("Test.Toggle", SM_ROW_TOGGLE), [] { s_toggle = 0; }, {0x4A4E5AC0, {164, 57, 182, 70}}, "OFF", 192},
        {"enum", row("Test.Mode", SM_ROW_ENUM), [] { s_mode = 0; }, {0x232742C0, {164, 57, 270, 70}}, "low", 168},
        {"enum value with no option", row("Test.Mode", SM_ROW_ENUM), [] { s_mode = 7; }, {0x232742C0, {164, 57, 270, 70}}, "?", 168},
        {"enum without options", row("Test.Bare", SM_ROW_ENUM), [] {}, {0x232742C0, {164, 57, 270, 70}}, "?", 168},
        {"enum row without a key", row(nullptr, SM_ROW_ENUM, "e"), [] {}, {0x232742C0, {164, 57, 270, 70}}, "?", 168},
        {"action", row(nullptr, SM_ROW_ACTION, "Reset"), [] {}, {0x30407AD0, {164, 57, 248, 70}}, "SELECT", 170},
        {"caption", row(nullptr, SM_ROW_CAPTION, "Heading"), [] {}, {kGold, {50, 70, 270, 71}}, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settingsResetAllToDefaults();
        c.set();
        // Comparing whole vectors also proves that the row draws this one fill and no other, such
        // as a slider track on a toggle row.
        EXPECT_EQ(rowFills(draw({c.r})), std::vector<Fill>{c.box});
        if (c.text) {
            const auto* value = textOf(c.text);
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(value->x, c.textX);
            EXPECT_EQ(value->y, 58);
        }
    }
}

TEST_F(SettingsOverlay, LabelsComeFromTheRowTheSettingOrTheKey) {
    // The rows cover the order of choice: a row's own label wins over the setting's "An int",
    // which is used when the row has none, and the key "Test.Flat" stands in when neither has one.
    draw({row("Test.Int", SM_ROW_NUMBER, "Own label"), row("Test.Int", SM_ROW_NUMBER), row("Test.Flat", SM_ROW_NUMBER),
          row(nullptr, SM_ROW_CAPTION), row(nullptr, SM_ROW_CAPTION, "Heading")});
    std::vector<std::string> labels;
    std::vector<int> clips;
    // Labels and the title start at x = 50 while values start at 164 or beyond, so the x position
    // alone separates them. The clip widths follow from it: 164 - 50 = 114 for a label and 270 -
    // 50 = 220 for a caption or the title.
    for (const auto& t : texts)
        if (t.x == 50) labels.push_back(t.text), clips.push_back(t.clipW);
    // The caption with no label draws nothing; a row's label is clipped at its value column, a caption's
    // and the title at the panel's inner edge.
    EXPECT_EQ(labels, (std::vector<std::string>{"T", "Own label", "An int", "Test.Flat", "Heading"}));
    EXPECT_EQ(clips, (std::vector<int>{220, 114, 114, 114, 220}));
}

TEST_F(SettingsOverlay, ALongValueIsClippedAtThePanelsInnerEdge) {
    // Fills the buffer with 63 wide letters and ends it by hand, the longest string it can hold,
    // so the value runs well past the panel unless it is clipped.
    std::memset(s_name, 'W', sizeof s_name - 1);
    s_name[sizeof s_name - 1] = 0;
    draw({row("Test.Name", SM_ROW_NUMBER, "n")});
    const std::vector<int32_t> rights = overlaytest::glyphRights(list.data(), end);
    // Without this check the loop would pass on a list that has no glyphs at all.
    ASSERT_FALSE(rights.empty());
    for (int32_t r : rights) EXPECT_LE(r, 270);
}

// The selection is an index into the page's rows, hidden ones included, and not a count of the
// rows drawn.
TEST_F(SettingsOverlay, TheSelectedRowIsHighlightedWhereItIsDrawn) {
    // The unknown key before it takes no space, so row 2 is drawn second.
    draw({row("Test.Int", SM_ROW_NUMBER, "a"), row("Nope.Missing", SM_ROW_TOGGLE), row("Test.Toggle", SM_ROW_TOGGLE)}, 2);
    std::vector<Fill> highlights;
    for (const Fill& f : overlaytest::fillsOf(list.data(), end))
        if (f.colour == kHighlight) highlights.push_back(f);
    // The second drawn row is at 58 + 16 = 74. Its highlight runs from 2 above to 12 below, and
    // stays 2 inside the panel on either side.
    EXPECT_EQ(highlights, (std::vector<Fill>{{kHighlight, {42, 72, 278, 86}}}));
    // Selecting the hidden row highlights nothing.
    for (const Fill& f : draw({row("Test.Int", SM_ROW_NUMBER, "a"), row("Nope.Missing", SM_ROW_TOGGLE)}, 1))
        EXPECT_NE(f.colour, kHighlight);
}

TEST_F(SettingsOverlay, AnUnregisteredKeyIsHiddenAndReportedOnceAtMost32Keys) {
    testing::internal::CaptureStderr();
    // Five frames of the same page stand for a menu left open: the hidden row is met in each of
    // them but may be reported just once.
    for (int frame = 0; frame < 5; ++frame) draw({row("Nope.Missing", SM_ROW_TOGGLE), row("Test.Toggle", SM_ROW_TOGGLE)});
    const std::string once = testing::internal::GetCapturedStderr();
    EXPECT_EQ(once, "[settings-menu] hiding row (unregistered key): Nope.Missing\n");
    EXPECT_NE(textOf("A toggle"), nullptr);
    EXPECT_EQ(textOf("A toggle")->y, 58) << "the hidden row takes no space";

    // 40 more unknown keys, one page each: 31 more lines (32 keys in all), then silence, each still hidden.
    std::vector<std::string> keys;
    for (int i = 0; i < 40; ++i) keys.push_back("Nope.K" + std::to_string(i));
    testing::internal::CaptureStderr();
    // The second pass repeats the same keys, so it would show up as extra lines if a key were
    // reported again or if the limit started over.
    for (int pass = 0; pass < 2; ++pass)
        for (const std::string& k : keys) EXPECT_EQ(rowFills(draw({row(k.c_str(), SM_ROW_TOGGLE)})).size(), 0u);
    const std::string lines = testing::internal::GetCapturedStderr();
    size_t count = 0;
    for (size_t at = 0; (at = lines.find('\n', at)) != std::string::npos; ++at) ++count;
    EXPECT_EQ(count, 31u);
    // Nope.Missing took the first of the 32 places, so K0 to K30 take the other 31 and K31 is the
    // first to go unreported. The line break in the pattern makes the whole key match.
    EXPECT_NE(lines.find("Nope.K30\n"), std::string::npos);
    EXPECT_EQ(lines.find("Nope.K31\n"), std::string::npos);
}

TEST_F(SettingsOverlay, ThePageTableHasSevenPagesOfSixtyTwoRows) {
    int32_t count = 0;
    const SettingsMenuPage* pages = pcSettingsMenuPages(&count);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(pages, g_smPages);
    // The count is optional: a null pointer for it still returns the table.
    EXPECT_EQ(pcSettingsMenuPages(nullptr), g_smPages);
    struct Want {
        const char* title;
        int32_t rows;
        const char* firstKey;
        const char* lastLabel;
    };
    const Want want[] = {
        {"Display", 8, "Video.WindowMode", "Texture filtering style"},
        {"Image", 7, "Video.Gamma", "Filmic tonemap"},
        {"Post-FX", 8, "Video.RemasterFX", "Fog density scale"},
        {"Lighting", 10, "Video.Ssao", "Relight blend amount"},
        {"Input", 9, "Input.MouseSensitivity", "Rumble intensity"},
        {"HUD & Aim", 12, "Input.AdsEnabled", "Minimap size"},
        {"Audio", 8, "Audio.MasterVolume", "Audio buffer size"},
    };
    int32_t total = 0;
    for (int p = 0; p < 7; ++p) {
        SCOPED_TRACE(want[p].title);
        EXPECT_STREQ(pages[p].title, want[p].title);
        // Fatal, because the last row is indexed with the expected count just below.
        ASSERT_EQ(pages[p].rowCount, want[p].rows);
        EXPECT_STREQ(pages[p].rows[0].key, want[p].firstKey);
        EXPECT_STREQ(pages[p].rows[want[p].rows - 1].label, want[p].lastLabel);
        total += pages[p].rowCount;
        for (int r = 0; r < pages[p].rowCount; ++r) {
            const SettingsMenuRow& row = pages[p].rows[r];
            EXPECT_NE(row.key, nullptr);
            EXPECT_NE(row.label, nullptr);
            EXPECT_EQ(row.reserved, nullptr);
            // The flag is 1 on the first seven rows of the Audio page and 0 everywhere else,
            // including that page's eighth row, the buffer size.
            EXPECT_EQ(row.flag, p == 6 && r < 7 ? 1 : 0) << r;
            // Checks both directions: a number row must have a positive step, and a row of another
            // kind must not have one.
            EXPECT_EQ(row.kind == SM_ROW_NUMBER, row.step > 0.0f) << row.key;
        }
    }
    EXPECT_EQ(total, 62);
    EXPECT_FLOAT_EQ(pages[4].rows[1].step, 0.005f);
    EXPECT_FLOAT_EQ(pages[6].rows[7].step, 128.0f);
}

TEST_F(SettingsOverlay, TheForcedPreviewNeedsANonZeroNumber) {
    struct Case {
        const char* value;
        bool on;
    };
    const Case cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"abc", false}, {"1", true}, {"7", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        // The switch's value is remembered after the first read, so without this reset the later
        // cases would all repeat the result of the first.
        overlayReset();
        testsupport::setSwitch("HALVO_SETTINGS_MENU_FORCE", c.value);
        testing::internal::CaptureStderr();
        // Drawing is recognised by the returned position having moved. The second call, on the
        // next line, is there for the message, which must appear once however many frames are
        // drawn.
        const bool drew = pcSettingsMenuRenderForced(list.data()) != list.data();
        pcSettingsMenuRenderForced(list.data());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(drew, c.on);
        // The message is fixed text: it says "=1" for the value "7" as well.
        EXPECT_EQ(err, c.on ? "[settings-menu] HALVO_SETTINGS_MENU_FORCE=1: force-rendering overlay preview page\n" : "");
    }
    // Read once: a later change of the switch is not seen until the overlay's reset.
    testsupport::setSwitch("HALVO_SETTINGS_MENU_FORCE", "0");
    // The last case left the preview on, so it must still draw although the switch now says 0.
    EXPECT_NE(pcSettingsMenuRenderForced(list.data()), list.data());
    EXPECT_EQ(pcSettingsMenuRenderForced(nullptr), nullptr);
}

TEST_F(SettingsOverlay, TheForcedPreviewShowsItsSixRowsWithTheFieldOfViewSelected) {
    testsupport::setSwitch("HALVO_SETTINGS_MENU_FORCE", "1");
    // Captured and thrown away, so that the preview's message stays out of the test output;
    // another test checks its wording.
    testing::internal::CaptureStderr();
    // The preview builds its own page, so this goes through the audit directly instead of through
    // draw(), but fills the same `texts` and `end`.
    texts = overlaytest::auditedTexts(dir, [&] { end = pcSettingsMenuRenderForced(list.data()); });
    testing::internal::GetCapturedStderr();
    std::vector<std::string> drawn;
    for (const auto& t : texts) drawn.push_back(t.text);
    // Labels and values in row order; the field of view is at its default of 50 in 45..105.
    EXPECT_EQ(drawn, (std::vector<std::string>{"REMASTER SETTINGS", "Settings (forced preview)", "VSync", "adaptive",
                                               "Vertical FOV", "50.00", "FXAA", "ON", "Music volume (hidden until W6)",
                                               "1.00", "Reset to defaults", "SELECT"}));
    std::vector<Fill> highlights;
    for (const Fill& f : overlaytest::fillsOf(list.data(), end))
        if (f.colour == kHighlight) highlights.push_back(f);
    // Rows are counted from 0 with the caption as row 0, so the field of view is row 2, at 58 + 2
    // * 16 = 90.
    EXPECT_EQ(highlights, (std::vector<Fill>{{kHighlight, {42, 88, 278, 102}}})) << "row 2 at y = 90";
}

} // namespace
