// The auto-aim hold: a target once taken is kept for 30 ticks of updates, other targets (and losing
// it) are ignored meanwhile, the same target keeps updating its value.
#include "game/prop/prop.h"
#include "tests/game/tavoview/tavoview_players.h"

namespace {

using tavoviewtest::Players;
using AutoAimHold = Players;

PropRecord s_a, s_b;

TEST_F(AutoAimHold, ASecondTargetWithinTheHoldIsIgnoredTheNextAfterItIsTakenAtOnce) {
    PlayerRecord& r = record();
    tavoviewUpdateYAutoAimTime(&s_a, 0.25f);
    EXPECT_EQ(r.autoAimYTarget, &s_a);
    EXPECT_EQ(r.autoAimYHold, 30);
    for (int i = 0; i < 29; ++i) tavoviewUpdateYAutoAimTime(i == 10 ? &s_b : &s_a, 0.5f);
    EXPECT_EQ(r.autoAimYTarget, &s_a);
    EXPECT_FLOAT_EQ(r.autoAimYValue, 0.5f); // the same target keeps updating
    EXPECT_EQ(r.autoAimYHold, 1);
    tavoviewUpdateYAutoAimTime(&s_b, -0.5f); // the 30th tick: the hold reaches 0, still held
    EXPECT_EQ(r.autoAimYTarget, &s_a);
    tavoviewUpdateYAutoAimTime(&s_b, -0.5f);
    EXPECT_EQ(r.autoAimYTarget, &s_b);
    EXPECT_FLOAT_EQ(r.autoAimYValue, -0.5f);
    EXPECT_EQ(r.autoAimYHold, 30);
}

TEST_F(AutoAimHold, LosingTheTargetKeepsTheValueUntilTheHoldEnds) {
    PlayerRecord& r = record();
    tavoviewUpdateXAutoAimTime(&s_a, 0.75f);
    for (int i = 0; i < 30; ++i) tavoviewUpdateXAutoAimTime(nullptr, 0.0f);
    EXPECT_EQ(r.autoAimXTarget, &s_a);
    EXPECT_FLOAT_EQ(r.autoAimXValue, 0.75f);
    tavoviewUpdateXAutoAimTime(nullptr, 0.0f);
    EXPECT_EQ(r.autoAimXTarget, nullptr);
    EXPECT_FLOAT_EQ(r.autoAimXValue, 0.0f);
    EXPECT_EQ(r.autoAimYTarget, nullptr); // the axes hold apart
}

TEST_F(AutoAimHold, AFrameOfFourTicksShortensTheHoldByFour) {
    PlayerRecord& r = record();
    tavoviewUpdateYAutoAimTime(&s_a, 0.1f);
    g_ClockTimer = 4;
    tavoviewUpdateYAutoAimTime(&s_b, 0.2f);
    EXPECT_EQ(r.autoAimYHold, 26);
    for (int i = 0; i < 6; ++i) tavoviewUpdateYAutoAimTime(&s_b, 0.2f);
    EXPECT_EQ(r.autoAimYTarget, &s_a); // 26 - 24 = 2 left
    tavoviewUpdateYAutoAimTime(&s_b, 0.2f);
    EXPECT_EQ(r.autoAimYTarget, &s_b);
}

TEST_F(AutoAimHold, WithMorePlayersTheOptionByteDecidesBothAxes) {
    struct Case {
        int players;
        int32_t flagY, flagX;
        uint8_t option;
        int32_t wantY, wantX;
    };
    const Case cases[] = {
        {1, 1, 0, 0, 1, 0}, // one player: the record's flags
        {1, 0, 1, 1, 0, 1},
        {2, 0, 0, 1, 1, 1}, // more: the option byte, flags ignored
        {2, 1, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.players * 100 + c.flagY * 10 + c.option);
        start(c.players);
        set_TAVOdata_autoaim_y(c.flagY);
        set_TAVOdata_autoaim_x(c.flagX);
        g_playerPerm->autoAimOption = c.option;
        EXPECT_EQ(get_TAVOdata_autoaim_y(), c.wantY);
        EXPECT_EQ(get_TAVOdata_autoaim_x(), c.wantX);
        EXPECT_EQ(redirect_get_TAVOdata_autoaim_y(), c.wantY);
        EXPECT_EQ(redirect_get_TAVOdata_autoaim_x(), c.wantX);
    }
}

} // namespace
