// The multiplayer radar: where it sits in each view, the dots of living opponents by direction and
// distance with the rim at 16 pixels, the colours by scenario and team, and when nothing is drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/lv/lv.h"
#include "game/player/player.h"
#include "game/player/player_local.h"
#include "game/prop/prop.h"
#include "game/tex/tex.h"
#include "support/mp_settings.h"
#include "tests/game/tavoview/tavoview_players.h"
#include "tools/fixture/fixture_tex.h"

namespace {

// One filled rectangle in whole pixels, x0, y0 being the upper left corner and x1, y1 the lower
// right.
struct Rect {
    int32_t x0, y0, x1, y1;
    uint32_t colour;
};

// What draw() reads back from the command list, which the tests check in place of a picture. The
// order of rects carries meaning: the frame, the player's own dot, then a border and a dot for
// each opponent.
struct Drawn {
    size_t commands = 0;
    std::vector<Rect> rects;       // filled rectangles in order, with the colour set before each
    bool textured = false;         // one texture rectangle
    int32_t texLeft = 0, texTop = 0, texRight = 0, texBottom = 0; // pixels
};

class Radar : public tavoviewtest::Players {
protected:
    void SetUp() override {
        Players::SetUp();
        // The multiplayer settings and the cheats are global, so they are reset both before and
        // after each test.
        testsupport::mpSetupReset();
        initCheatTextBuffer();
    }
    void TearDown() override {
        // The props are members of the fixture, so the records let go of them before the fixture
        // ends. Slots without a player are null and are skipped.
        for (PlayerRecord* r : g_playerPointers)
            if (r) r->prop = nullptr;
        testsupport::mpSetupReset();
        initCheatTextBuffer();
        Players::TearDown();
    }
    // n players, each in a view of its own, all at the origin facing yaw 0.
    void players(int n) {
        // Comes first, because the loop below writes into the records.
        start(n);
        for (int i = 0; i < n; ++i) {
            PlayerRecord& r = *g_playerPointers[i];
            props_[i] = {};
            r.prop = &props_[i];
            r.isDead = 0;
            r.yaw = 0.0f;
            r.mpMenuOpen = 0;
            // Each view starts at another place, player 1's at 160, 20, so a radar placed by the
            // wrong player's view would show.
            r.viewLeft = int16_t(i * 160);
            r.viewTop = int16_t(i * 20);
            r.viewWidth = 160;
            r.viewHeight = 120;
        }
    }
    // Call this after players(), which puts all the props back at the origin.
    static void place(int player, float x, float z) {
        g_playerPointers[player]->prop->pos.x = x;
        g_playerPointers[player]->prop->pos.z = z;
    }
    static Drawn draw(int player) {
        set_cur_player(player);
        Gfx list[256];
        Gfx* end = display_red_blue_on_radar(list);
        Drawn d;
        // The routine returns the position after its last command, so an unchanged pointer means
        // that nothing was drawn.
        d.commands = size_t(end - list);
        // The colour holds until the next command that sets it, so each rectangle takes the latest
        // one.
        uint32_t colour = 0;
        for (Gfx* g = list; g < end; ++g) {
            // The top byte of the first word is the command: 0xFA sets the primitive colour, 0xF6
            // fills a rectangle and 0xE4 draws a textured one.
            const uint32_t op = uint32_t(g->w0 >> 24);
            if (op == 0xFA) colour = uint32_t(g->w1);
            if (op == 0xF6) {
                // The first word holds the lower right corner and the second the upper left, in
                // quarter pixels. The shifts by 14 and 2 drop the two fraction bits as well, so a
                // stored 476 reads as 119.
                d.rects.push_back({int32_t(g->w1 >> 14 & 0x3FF), int32_t(g->w1 >> 2 & 0x3FF),
                                   int32_t(g->w0 >> 14 & 0x3FF), int32_t(g->w0 >> 2 & 0x3FF), colour});
            }
            if (op == 0xE4) {
                d.textured = true;
                // The same quarter-pixel format, with the fraction removed by the division: 540
                // becomes 135.
                d.texRight = int32_t(g->w0 >> 12 & 0xFFF) / 4;
                d.texBottom = int32_t(g->w0 & 0xFFF) / 4;
                d.texLeft = int32_t(g->w1 >> 12 & 0xFFF) / 4;
                d.texTop = int32_t(g->w1 & 0xFFF) / 4;
            }
        }
        return d;
    }
    // The centres of the opponents' dots (the rectangles after the frame and own dot, every second one).
    static std::vector<Rect> opponentDots(const Drawn& d) {
        std::vector<Rect> dots;
        // Entries 0 and 1 are the frame and the own dot, and each opponent adds a border and then
        // a dot. Two opponents thus have their dots at 3 and 5.
        for (size_t i = 3; i < d.rects.size(); i += 2) dots.push_back(d.rects[i]);
        return dots;
    }
    PropRecord props_[4];
};

TEST_F(Radar, ItSitsInTheUpperRightOfTheViewWithTheOwnDotInTheMiddle) {
    players(2);
    const Drawn d = draw(1);
    // The view starts at 160 and is 160 wide, and the radar's centre lies 41 pixels in from its
    // right edge, at 279.
    const int32_t x = 160 + 160 - 41, y = 20;
    ASSERT_TRUE(d.textured);
    EXPECT_EQ(d.texLeft, x - 16);
    EXPECT_EQ(d.texRight, x + 16);
    // The picture is 32 pixels high, so its centre is at y + 26. The frame and the own dot are
    // centred on the same point.
    EXPECT_EQ(d.texTop, y + 10);
    EXPECT_EQ(d.texBottom, y + 42);
    ASSERT_GE(d.rects.size(), 2u);
    const Rect frame = d.rects[0], own = d.rects[1];
    EXPECT_EQ(frame.x0, x - 2);
    EXPECT_EQ(frame.y0, y + 24);
    EXPECT_EQ(frame.x1, x + 2);
    EXPECT_EQ(frame.y1, y + 28);
    EXPECT_EQ(frame.colour, 0x00000040u);
    EXPECT_EQ(own.x0, x - 1);
    EXPECT_EQ(own.y0, y + 25);
    EXPECT_EQ(own.colour, 0xFFFFFFA0u);
}

TEST_F(Radar, WithThreePlayersTheSecondPlayersRadarSitsFifteenPixelsFurtherIn) {
    players(3);
    // With the same left edge and width for all three, a difference in the radar's place can only
    // come from the player's number.
    for (int p = 0; p < 3; ++p) g_playerPointers[p]->viewLeft = 0;
    const Drawn first = draw(0), second = draw(1), third = draw(2);
    EXPECT_EQ(second.texRight, first.texRight - 15);
    EXPECT_EQ(third.texRight, first.texRight);
    // The centre is 26 pixels in from the right edge, and half the picture adds 16, which gives
    // 150. The second player's further 15 make 41, the inset used with two players.
    EXPECT_EQ(first.texRight, 160 - 26 + 16);
}

TEST_F(Radar, AnOpponentFarAwaySitsOnTheRimInTheDimmerColour) {
    players(2);
    // One pixel stands for 250 units, so 2500 gives 10 and 3990 just under 16. At 4000 the dot
    // reaches the rim, where its alpha drops from A0 to 60, and anything further is held there in
    // its own direction.
    const struct {
        float x, z;
        float distance; // pixels from the centre
        uint32_t colour;
    } cases[] = {
        {0.0f, 4000.0f, 16.0f, 0xFFFF0060u},
        {30000.0f, -30000.0f, 16.0f, 0xFFFF0060u},
        {0.0f, 2500.0f, 10.0f, 0xFFFF00A0u},
        {0.0f, 3990.0f, 15.0f, 0xFFFF00A0u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
        place(1, c.x, c.z);
        const std::vector<Rect> dots = opponentDots(draw(0));
        ASSERT_EQ(dots.size(), 1u);
        // A dot's corner lies one pixel up and left of its centre, hence the + 1. Player 0's view
        // starts at 0, 0, so the radar's centre is at 119, 26.
        const float cx = float(dots[0].x0 + 1 - (160 - 41)), cy = float(dots[0].y0 + 1 - 26);
        EXPECT_NEAR(std::sqrt(cx * cx + cy * cy), c.distance, 1.0f);
        EXPECT_EQ(dots[0].colour, c.colour);
    }
}

TEST_F(Radar, AnOpponentStraightAheadIsAboveTheCentreWhateverTheYaw) {
    players(2);
    for (float yaw : {0.0f, 37.0f, 90.0f, 180.0f, 271.5f}) {
        SCOPED_TRACE(yaw);
        g_playerPointers[0]->yaw = yaw;
        const float a = yaw * 3.14159265f / 180.0f;
        // The opponent is moved round with the yaw, so the dot must stay put while both inputs
        // change.
        place(1, -std::sin(a) * 2100.0f, std::cos(a) * 2100.0f); // facing (-sin yaw, cos yaw); 8.4 pixels
        const std::vector<Rect> dots = opponentDots(draw(0));
        ASSERT_EQ(dots.size(), 1u);
        EXPECT_EQ(dots[0].x0 + 1, 160 - 41);
        EXPECT_EQ(dots[0].y0 + 1, 26 - 8);
    }
}

TEST_F(Radar, TheDeadAndTheHiddenDrawNothing) {
    players(3);
    place(1, 0.0f, 100.0f);
    place(2, 100.0f, 0.0f);
    // The dead player stands as near as the living one, so distance cannot be why its dot is
    // missing.
    g_playerPointers[2]->isDead = 1;
    EXPECT_EQ(opponentDots(draw(0)).size(), 1u); // a dead opponent has no dot

    const struct {
        const char* what;
        int players;
        // Plain function pointers, so the lambdas capture nothing and work through the globals.
        void (*hide)();
    } cases[] = {
        {"one player", 1, [] {}},
        {"a dead player", 2, [] { g_playerPointers[0]->isDead = 1; }},
        {"the multiplayer menu up", 2, [] { g_playerPointers[0]->mpMenuOpen = 1; }},
        {"the no-radar cheat on", 2, [] { cheatButtonHandleCheatsTurnedOn(23); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        players(c.players);
        initCheatTextBuffer();
        set_cur_player(0);
        // Runs last, because players() revives everybody and closes the menus, and the cheats have
        // just been cleared.
        c.hide();
        // Not even the picture or the own dot is drawn.
        EXPECT_EQ(draw(0).commands, 0u);
    }
}

TEST_F(Radar, TeamScenariosColourByTheTeamByte) {
    players(2);
    place(1, 0.0f, 100.0f);
    // Scenarios 2, 5 and 7 colour by team, red for 0 and blue for 1, with the own dot paler than
    // the opponent's. Scenarios 0 and 4 ignore the team byte and give white and yellow.
    const struct {
        int32_t scenario;
        uint8_t ownTeam, otherTeam;
        uint32_t own, other;
    } cases[] = {
        {0, 0, 1, 0xFFFFFFA0u, 0xFFFF00A0u}, {2, 0, 0, 0xFF7777FFu, 0xFF0000A0u},
        {5, 1, 1, 0x8888FFFFu, 0x2828FFFFu}, {7, 1, 0, 0x8888FFFFu, 0xFF0000A0u},
        {4, 1, 1, 0xFFFFFFA0u, 0xFFFF00A0u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        scenario = c.scenario;
        g_playerPlayerData[0].teamOrHolderFlag = c.ownTeam;
        g_playerPlayerData[1].teamOrHolderFlag = c.otherTeam;
        const Drawn d = draw(0);
        ASSERT_EQ(d.rects.size(), 4u);
        EXPECT_EQ(d.rects[1].colour, c.own);
        EXPECT_EQ(d.rects[2].colour, 0x00000040u);
        EXPECT_EQ(d.rects[3].colour, c.other);
    }
    // 5000 units would be 20 pixels, past the rim, so the team colour appears in its dimmer form,
    // with alpha B0 in place of FF.
    place(1, 0.0f, 5000.0f);
    scenario = 3;
    g_playerPlayerData[1].teamOrHolderFlag = 1;
    EXPECT_EQ(draw(0).rects[3].colour, 0x2828FFB0u);
    // The team bytes are kept in g_playerPlayerData, outside the player records, so they are put
    // back by hand.
    g_playerPlayerData[0].teamOrHolderFlag = g_playerPlayerData[1].teamOrHolderFlag = 0;
}

TEST(RadarImage, TheFixturePictureDecodesToARimAroundADiscWithClearCorners) {
    const std::vector<uint8_t> record = fixture::fxTexRadarRecord();
    ASSERT_FALSE(record.empty());
    // The first byte is a header and not picture data. Its top bit and its low six bits go to the
    // decoder as separate arguments.
    std::vector<uint8_t> payload(record.begin() + 1, record.end());
    std::vector<uint8_t> texels(4096);
    alignas(8) uint8_t entryRoom[sizeof(TexPoolEntry)] = {};
    TexPool pool{entryRoom, entryRoom + sizeof entryRoom, entryRoom, entryRoom};
    const uint32_t n = texInflateNonZlib(payload.data(), payload.data() + payload.size(), texels.data(),
                                         uint32_t(texels.size()), record[0] >> 7, record[0] & 0x3F, &pool);
    // 32 by 32 texels of two bytes make 2048 bytes, half of the buffer provided.
    ASSERT_EQ(n, 32u * 32u * 2u);
    // Even rows: texel (x, y) is the RGBA16 word (host order) at (y x 32 + x) x 2.
    auto texel = [&](int x, int y) {
        // Two bytes for each texel, the low one first: texel (16, 16) starts at (16 x 32 + 16) x 2
        // = 1056.
        const size_t at = size_t((y * 32 + x) * 2);
        return uint16_t(texels[at] | texels[at + 1] << 8);
    };
    // RGBA16 keeps green in the five bits from bit 6 and alpha in bit 0, so this is an opaque
    // green of 6 out of 31.
    EXPECT_EQ(texel(16, 16), 6 << 6 | 1);  // the dark disc
    EXPECT_EQ(texel(0, 16), 31 << 6 | 1);  // the bright rim
    EXPECT_EQ(texel(0, 0), 0);             // clear outside
}

} // namespace
