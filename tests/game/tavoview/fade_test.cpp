// The screen fade's arithmetic (truncated channels, the exact end, a zero duration, the opacity alone),
// the overlay's commands word for word with the white-flash switch and the high-resolution black, and
// the body fade.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>

#include "game/chr/chr.h"
#include "game/prop/prop.h"
#include "renderer/gfx_command.h"
#include "support/fresh_process.h"
#include "support/switches.h"
#include "tavoview_players.h"
#include "game/tavoview/tavoview_local.h"

namespace {

using tavoviewtest::Players;

// Switches the flash suppression off before each test, so that a value in the environment cannot
// blank the white overlays expected here.
class Fade : public Players {
protected:
    void SetUp() override {
        Players::SetUp();
        testsupport::setSwitch("HALVO_SUPPRESS_DAMAGE_FLASH", nullptr);
    }
    void TearDown() override {
        // A counter left above zero turns the overlay opaque black, and the table of overlay cases
        // ends with one set.
        cameraFrameCounter1 = cameraFrameCounter2 = 0;
        Players::TearDown();
    }
    static void expectColour(int32_t red, int32_t green, int32_t blue, float alpha) {
        EXPECT_EQ(record().fadeRed, red);
        EXPECT_EQ(record().fadeGreen, green);
        EXPECT_EQ(record().fadeBlue, blue);
        EXPECT_FLOAT_EQ(record().fadeAlpha, alpha);
    }
};

// Steps of 2.5 in a duration of 10 make four frames. Red passes 63.75, 127.5 and 191.25, each cut
// down to a whole number, and ends at exactly 255. A duration of -1 then marks the fade as
// complete.
TEST_F(Fade, ChannelsAreTruncatedAndTheLastFrameLandsExactlyOnTheTarget) {
    g_GlobalTimerDelta = 2.5f;
    currentPlayerSetFadeColour(0, 0, 0, 0.0f);
    currentPlayerAdjustFade(10.0f, 255, 128, 0, 1.0f);
    const struct {
        int32_t red, green;
        float alpha;
        int32_t complete;
    } frames[] = {{63, 32, 0.25f, 0}, {127, 64, 0.5f, 0}, {191, 96, 0.75f, 0}, {255, 128, 1.0f, 1}};
    for (const auto& f : frames) {
        currentPlayerUpdateColourScreenProperties();
        expectColour(f.red, f.green, 0, f.alpha);
        EXPECT_EQ(currentPlayerIsFadeComplete(), f.complete);
    }
    EXPECT_EQ(record().fadeDuration, -1.0f);
    // A complete fade no longer moves.
    record().fadeRed = 7;
    currentPlayerUpdateColourScreenProperties();
    EXPECT_EQ(record().fadeRed, 7);
}

// Starting the fade changes nothing on screen by itself; even with no duration, the target appears
// only at the next update.
TEST_F(Fade, AZeroDurationCompletesAtTheNextStep) {
    currentPlayerSetFadeColour(10, 20, 30, 0.2f);
    currentPlayerAdjustFade(0.0f, 40, 50, 60, 0.9f);
    expectColour(10, 20, 30, 0.2f);
    currentPlayerUpdateColourScreenProperties();
    expectColour(40, 50, 60, 0.9f);
    EXPECT_EQ(currentPlayerIsFadeComplete(), 1);
}

TEST_F(Fade, AFadeOfTheOpacityAloneKeepsTheColour) {
    currentPlayerSetFadeColour(150, 0, 0, 0.8f);
    currentPlayerSetFadeFrac(30.0f, 0.0f);
    for (int i = 0; i < 15; ++i) currentPlayerUpdateColourScreenProperties();
    expectColour(150, 0, 0, 0.4f);
    for (int i = 0; i < 15; ++i) currentPlayerUpdateColourScreenProperties();
    expectColour(150, 0, 0, 0.0f);
    EXPECT_EQ(currentPlayerIsFadeComplete(), 1);
}

// The overlay's fixed commands with a colour word and the solo view's rectangle, 320 x 220 at (0, 10).
std::array<Gfx, 17> overlay(uint32_t colour) {
    return {{
        {0xE7000000, 0},          {0xBA001402, 0},          {0xBA000602, 0xC0},   {0xBA001301, 0},
        {0xB9000002, 0},          {0xBA001001, 0},          {0xBA000C02, 0x2000}, {0xBA000903, 0xC00},
        {0xBA000E02, 0},          {0xB900031D, 0x504340},   {0xFCFFFFFF, 0xFFFDF6FB}, {0xFA000000, colour},
        {0xF6500398, 0x00000028}, {0xE7000000, 0},          {0xBA000602, 0x40},   {0xBA001301, 0x80000},
        {0xBA001001, 0x10000},
    }};
}

// Returns a bool instead of using gtest checks, so that the child process can use it as well. The
// list has three spare entries, which lets a slightly overlong result be caught by its length, and
// that length is checked before any entry is compared.
bool drawsExactly(const std::array<Gfx, 17>& want) {
    std::array<Gfx, 20> list{};
    const Gfx* end = currentPlayerDrawFade(list.data());
    if (end - list.data() != 17) return false;
    for (size_t i = 0; i < want.size(); ++i)
        if (list[i].w0 != want[i].w0 || list[i].w1 != want[i].w1) return false;
    return true;
}

// The draw call returns the position after its last command, so an unchanged pointer means that
// nothing was drawn.
int drawnCommands() {
    std::array<Gfx, 20> list{};
    return int(currentPlayerDrawFade(list.data()) - list.data());
}

// Runs in a process of its own, so the changed environment does not reach the other tests. The
// reset has to come after setenv and before the first draw, for the new value to be seen.
void suppressedFlash() {
    setenv("HALVO_SUPPRESS_DAMAGE_FLASH", "1", 1);
    port_env_reset_for_tests();
    currentPlayerSetFadeColour(255, 255, 255, 0.6f);
    CHILD_CHECK(drawnCommands() == 0);
    currentPlayerSetFadeColour(255, 0, 0, 0.5f);
    // An opacity of 0.5 becomes 127.5 of 255, cut to 0x7F in the last byte of the colour word.
    CHILD_CHECK(drawsExactly(overlay(0xFF00007F)));
}

TEST_F(Fade, WithTheFlashSwitchOnAWhiteOverlayDrawsNothingAndARedOneItsCommands) {
    testsupport::runFresh(suppressedFlash, "^$");
}

// A counter above zero overrides both rules: the overlay is drawn even at zero opacity, and its
// colour becomes opaque black whatever the fade holds. Otherwise an opacity of zero or less draws
// nothing.
TEST_F(Fade, TheOverlayDrawsOnlyWhenVisibleUnlessTheHighResolutionSwitchBlacksItOut) {
    const struct {
        const char* what;
        int32_t red, green, blue;
        float alpha;
        int32_t counter1, counter2;
        int drawn;
        uint32_t colour;
    } cases[] = {
        {"a white flash with the switch off", 255, 255, 255, 0.4f, 0, 0, 17, 0xFFFFFF66},
        {"clear", 255, 0, 0, 0.0f, 0, 0, 0, 0},
        {"below clear", 255, 0, 0, -0.5f, 0, 0, 0, 0},
        {"clear while switching in", 255, 255, 255, 0.0f, 1, 0, 17, 0x000000FF},
        {"red while switching back", 255, 0, 0, 0.5f, 0, 2, 17, 0x000000FF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        currentPlayerSetFadeColour(c.red, c.green, c.blue, c.alpha);
        cameraFrameCounter1 = c.counter1;
        cameraFrameCounter2 = c.counter2;
        EXPECT_EQ(drawnCommands(), c.drawn);
        if (c.drawn) {
            EXPECT_TRUE(drawsExactly(overlay(c.colour)));
        }
    }
}

TEST_F(Fade, TheOverlayCoversTheViewOfTheCurrentPlayer) {
    start(4);
    // The player is chosen first, because the fade colour and the drawing both act on the current
    // one.
    set_cur_player(3); // the lower-right view: 159 x 109 at (161, 121)
    currentPlayerSetFadeColour(0, 0, 0, 1.0f);
    std::array<Gfx, 20> list{};
    ASSERT_EQ(currentPlayerDrawFade(list.data()) - list.data(), 17);
    // The first word holds the lower-right corner and the second the upper-left, in quarter pixels
    // with x shifted up by 12 bits. Here 161 + 159 = 320 and 121 + 109 = 230.
    EXPECT_EQ(list[12].w0, 0xF6000000u | (320u * 4) << 12 | 230u * 4);
    EXPECT_EQ(list[12].w1, (161u * 4) << 12 | 121u * 4);
}

// A negative chrFadeDuration means that no body fade is running, both when none could start and
// after one has ended.
TEST_F(Fade, TheBodyFadesFromItsOwnOpacityAndOnlyWithACharacter) {
    currentPlayerStartChrFade(4.0f, 0.0f);
    EXPECT_LT(record().chrFadeDuration, 0.0f); // no prop, no character

    ChrRecord chr{};
    chr.fadealpha = 204; // 0.8
    PropRecord prop{};
    prop.record = &chr;
    record().prop = &prop;
    currentPlayerStartChrFade(4.0f, 0.0f);
    // The start comes from the character's own byte, 204 / 255 = 0.8. One tick of four takes off a
    // quarter of it, leaving 0.6.
    EXPECT_FLOAT_EQ(record().chrFadeFrom, 0.8f);
    currentPlayerTickChrFade();
    EXPECT_EQ(chr.fadealpha, 153); // 0.6 x 255, truncated
    for (int i = 0; i < 3; ++i) currentPlayerTickChrFade();
    EXPECT_EQ(chr.fadealpha, 0);
    EXPECT_LT(record().chrFadeDuration, 0.0f);
    // prop and chr are locals of this test, so the record must not keep pointing at them.
    record().prop = nullptr;
}

} // namespace
