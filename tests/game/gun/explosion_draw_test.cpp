// Explosion drawing: the fifteen step lists, the order and set-up of a drawn explosion, which step a part
// shows and when it retires, the pull-in toward the eye and the octagon fallback.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effect_view.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/prop/prop.h"
#include "game/tex/tex.h"
#include "renderer/gfx_command.h"
#include "support/switches.h"

namespace {

using guntest::EffectView;

// Word for word: step k's list loads texture A (tile 0, 8-bit intensity-alpha) and A + 1 (tile 1).
std::vector<Gfx> fireStepList(uint32_t a) {
    // Twenty-one commands. Only the two image words depend on a: for a = 2084 they are 0xABCD0000
    // + 2084 and 0xABCD0000 + 2085; everything else is the same for all fire steps compared.
    return {gfxMakeWords(0xE7000000, 0),          gfxMakeWords(0xBA001402, 0x00100000),
            gfxMakeWords(0xB900031D, 0x0C184B50), gfxMakeWords(0xBA001001, 0),
            gfxMakeWords(0xFC111404, 0xFF13FFFF), gfxMakeWords(0xBB000001, 0xFFFFFFFF),
            gfxMakeWords(0xFD700000, 0xABCD0000 + a), gfxMakeWords(0xF5700000, 0x07000000),
            gfxMakeWords(0xE6000000, 0),          gfxMakeWords(0xF3000000, 0x0761F125),
            gfxMakeWords(0xF5680E00, 0x00018060), gfxMakeWords(0xF2000000, 0x000DC0DC),
            gfxMakeWords(0xFD100000, 0xABCD0000 + a + 1), gfxMakeWords(0xF5100188, 0x07000000),
            gfxMakeWords(0xE6000000, 0),          gfxMakeWords(0xF3000000, 0x070DF200),
            gfxMakeWords(0xF5100988, 0x01090A42), gfxMakeWords(0xF2000000, 0x010DC0DC),
            gfxMakeWords(0xBA000E02, 0),          gfxMakeWords(0xE7000000, 0),
            gfxMakeWords(0xB8000000, 0)};
}

TEST(ExplosionLists, TheFirstAndLastStepListsAreTheFireStepsWordForWord) {
    const struct {
        int step;
        // The texture cannot be computed from the step, since the last step's 2096 is lower than
        // step 6's 2106. That is why each case names its own.
        uint32_t a;
    } cases[] = {{0, 2084}, {6, 2106}, {14, 2096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        const Gfx* list = g_ExplosionDisplayLists[c.step];
        // Step k is global list k + 1, because list 0 is the smoke's: step 14 is list 15, and list
        // 16 is the debris. ASSERT stops here, so a wrong pointer is not read through below.
        ASSERT_EQ(list, texGlobalDisplayList(c.step + 1));
        const std::vector<Gfx> want = fireStepList(c.a);
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(list[i].w0, want[i].w0) << i;
            EXPECT_EQ(list[i].w1, want[i].w1) << i;
        }
    }
    // The table has one entry more than there are steps, and it is null.
    EXPECT_EQ(g_ExplosionDisplayLists[EXPLOSION_STEPS], nullptr);
}

TEST(ExplosionLists, TheSmokeAndDebrisListsLoadTheirIntensityAlphaTextures) {
    const struct {
        int list;
        uint32_t texture, renderMode, tileSize;
    } cases[] = {{0, 2106, 0x00504B50, 0x000DC0DC}, {16, 1015, 0x00552078, 0x0007C07C}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        const Gfx* l = texGlobalDisplayList(c.list);
        EXPECT_EQ(l[1].w0, 0xBA001402u) << "one cycle";
        EXPECT_EQ(l[1].w1, 0u);
        EXPECT_EQ(l[2].w1, c.renderMode);
        EXPECT_EQ(l[4].w0, 0xFC121824u);
        EXPECT_EQ(l[4].w1, 0xFF33FFFFu);
        EXPECT_EQ(l[7].w0, 0xFD700000u);
        EXPECT_EQ(l[7].w1, 0xABCD0000u + c.texture);
        EXPECT_EQ(l[12].w1, c.tileSize);
        // These lists end after fifteen commands where a fire step has twenty-one, since they load
        // one texture instead of two.
        EXPECT_EQ(l[14].w0, 0xB8000000u);
    }
}

class ExplosionDraw : public EffectView {
protected:
    // Tests with a table of cases call this again for each case, to start from a fresh record and
    // cleared switches. A ScopedSwitch must therefore be made after the call, or its value would
    // be cleared before the draw.
    void SetUp() override {
        EffectView::SetUp();
        testsupport::clearSwitches({"HALVO_EXPLOSION_PART_FADE", "HALVO_NATIVE_EXPLOSION_FALLBACK",
                                    "HALVO_ORIGINAL_EXPLOSION_TEXTURES", "HALVO_EXPLOSION_TRACE"});
        record = ExplosionRecord{};
        record.type = 4; // animTicks 5
        prop = PropRecord{};
        prop.type = kPropExplosion;
        prop.record = &record;
        prop.rooms[0] = 255;
    }
    // Frame 0 means an unused part. The two sizes are one vector: its length is the part's reach
    // from its centre and its angle the part's rotation, so (100, 0) and (0, 100) are the same
    // square a quarter turn apart.
    ExplosionPart& part(int i, int16_t frame, Coord3d pos = {0, 0, -500}, float a = 10, float b = 0) {
        record.parts[i].frame = frame;
        record.parts[i].pos = pos;
        record.parts[i].size[0] = a;
        record.parts[i].size[1] = b;
        return record.parts[i];
    }
    // Each call writes from out again and returns the position after the last command, so a range
    // is always out up to the returned pointer.
    Gfx* draw(int32_t withAlpha = 1) { return explosionRenderPropExplosion(out, &prop, withAlpha); }
    // The step whose list was called last before each vertex load, in list order.
    std::vector<int> stepsDrawn(const Gfx* end) const {
        std::vector<int> steps;
        // A quad loaded before any step list would be reported as -1, which no expectation
        // accepts.
        int step = -1;
        for (const Gfx* g = out; g < end; ++g) {
            if (g->w0 == 0x06000000u)
                for (int k = 0; k < EXPLOSION_STEPS; ++k)
                    if (g->w1 == ptr(g_ExplosionDisplayLists[k])) step = k;
            if (g->w0 == 0x04300040u) steps.push_back(step);
        }
        return steps;
    }
    ExplosionRecord record{};
    PropRecord prop{};
};

TEST_F(ExplosionDraw, TheStepsAreCalledFromFourteenDownToZeroBetweenTheViewSetUpAndTheProjectionsReturn) {
    part(0, 1);
    const Gfx* end = draw();
    const auto calls = commands(end, 0x06000000u);
    ASSERT_EQ(calls.size(), 15u) << "every step, drawn or not";
    for (int i = 0; i < 15; ++i) EXPECT_EQ(calls[size_t(i)]->w1, ptr(g_ExplosionDisplayLists[14 - i])) << i;
    const auto clear = commands(end, 0xB6000000u);
    ASSERT_EQ(clear.size(), 1u);
    EXPECT_EQ(clear[0]->w1, 0x13000u);
    // Both pointers lie in the same command buffer, so comparing them compares the order of the
    // commands.
    EXPECT_LT(clear[0], calls[0]);
    const uint32_t viewLoad = tavoviewField10E0IsFloat() ? 0x010B0040u : 0x01030040u;
    // With a float field the view load has a word of its own and is found once. Otherwise it
    // shares its word with the closing projection load, so two are found and the first has to be
    // the view.
    ASSERT_EQ(commands(end, viewLoad).size(), viewLoad == 0x01030040u ? 2u : 1u);
    EXPECT_EQ(commands(end, viewLoad)[0]->w1, ptr(&projView));
    const auto segment = commands(end, 0xBC000806u);
    ASSERT_EQ(segment.size(), 1u);
    EXPECT_EQ(segment[0]->w1, ptr(pGlobalimagetable));
    EXPECT_EQ(end[-1].w0, 0x01030040u) << "the player's projection last";
    EXPECT_EQ(end[-1].w1, ptr(&projection));
}

// animTicks 5: frames 1-5 are step 0 and 71-75 step 14; a part past 75 frames is retired when drawn.
TEST_F(ExplosionDraw, APartShowsTheStepOfItsFrameAndRetiresAfterFifteenSteps) {
    // The step is (frame - 1) / 5 in whole numbers: 5 gives 0, 6 gives 1, 75 gives 14. 76 would
    // give 15, past the last step, so the part is not drawn and its frame goes back to 0. Drawing
    // thus changes the record.
    const struct {
        int16_t frame;
        int step; // -1: not drawn
        int16_t after;
    } cases[] = {{1, 0, 1}, {5, 0, 5}, {6, 1, 6}, {71, 14, 71}, {75, 14, 75}, {76, -1, 0}, {90, -1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        SetUp();
        part(3, c.frame);
        const Gfx* end = draw();
        EXPECT_EQ(stepsDrawn(end), c.step < 0 ? std::vector<int>{} : std::vector<int>{c.step});
        EXPECT_EQ(record.parts[3].frame, c.after);
    }
}

TEST_F(ExplosionDraw, OutsideTheAlphaPassNothingIsWrittenAndNoPartRetires) {
    part(0, 76);
    EXPECT_EQ(draw(0), out);
    EXPECT_EQ(record.parts[0].frame, 76);
}

// Straight ahead of the eye with size (100, 0): corner 0 lies at P - aR, drawn pulled in unless the fade
// switch is "0".
TEST_F(ExplosionDraw, APartIsPulledHalfwayToTheEyeAtMostAHundredUnitsKeepingItsApparentSize) {
    // The pull is the smaller of half the distance and 100: 50 moves by 25, 1000 by 100 to 900.
    // The size shrinks by drawn distance over real distance, so 100 becomes 100 x 900 / 1000 = 90
    // and covers the same angle from the eye.
    const struct {
        float distance;
        const char* fade;
        float drawnAt, scale;
    } cases[] = {{50, nullptr, 25, 0.5f}, {1000, nullptr, 900, 0.9f}, {200, "1", 100, 0.5f},
                 {1000, "0", 1000, 1.0f}, {50, "0", 50, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        SetUp();
        testsupport::ScopedSwitch fade("HALVO_EXPLOSION_PART_FADE", c.fade);
        part(0, 1, {0, 0, -c.distance}, 100, 0);
        const auto q = quads(draw());
        ASSERT_EQ(q.size(), 1u);
        const GfxVertex* v = q[0];
        EXPECT_EQ(v[0].z, int16_t(-c.drawnAt));
        EXPECT_EQ(v[0].x, int16_t(-100 * c.scale));
        EXPECT_EQ(v[2].x, int16_t(100 * c.scale));
        EXPECT_EQ(v[1].y, int16_t(-100 * c.scale)) << "corner 1 = P + bR - aU";
        EXPECT_EQ(v[0].s, 0x6E0);
        EXPECT_EQ(v[2].t, 0x6E0);
        EXPECT_EQ(v[0].cn[3], 255);
    }
}

TEST_F(ExplosionDraw, AnExhaustedVertexArenaSkipsThePartButNotTheList) {
    part(0, 1);
    // Blocks of 64 use up the arena quickly; the single vertices then take the remainder, so that
    // not even the four of one quad can be had.
    while (dynAllocateVertices(64)) {
    }
    while (dynAllocateVertices(1)) {
    }
    const Gfx* end = draw();
    EXPECT_TRUE(quads(end).empty());
    EXPECT_EQ(commands(end, 0x06000000u).size(), 15u);
}

// The fallback's step state replaces the lists; each part is a nine-vertex fan, redder and fainter by step.
TEST_F(ExplosionDraw, TheFallbackDrawsShadedOctagonsByEitherSwitch) {
    // A non-empty native switch decides alone: "0" keeps the textures even when the other switch
    // is "0", and "1" wins over "1". Only when it is unset or empty does the second switch count,
    // and there "0" selects the octagons.
    const struct {
        const char* native;
        const char* original;
        bool octagons;
    } cases[] = {{nullptr, nullptr, false}, {"1", nullptr, true},  {"0", "0", false}, {nullptr, "0", true},
                 {"", "0", true},           {nullptr, "1", false}, {"1", "1", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.native ? c.native : "-") + "/" + (c.original ? c.original : "-"));
        SetUp();
        testsupport::ScopedSwitch native("HALVO_NATIVE_EXPLOSION_FALLBACK", c.native);
        testsupport::ScopedSwitch original("HALVO_ORIGINAL_EXPLOSION_TEXTURES", c.original);
        part(0, 71, {0, 0, -500}, 0, 50); // step 14, r 30 at a right angle
        const Gfx* end = draw();
        // Nine vertices of 16 bytes make the 0x90 at the end of this word, as four make the 0x40
        // of a textured quad.
        const auto fans = commands(end, 0x04800090u);
        EXPECT_EQ(fans.size(), c.octagons ? 1u : 0u);
        EXPECT_EQ(commands(end, 0x06000000u).size(), c.octagons ? 0u : 15u);
        if (!c.octagons) continue;
        // One state command for each step, drawn or not, just as the textured path calls every
        // list.
        EXPECT_EQ(commands(end, 0xFCFFFFFFu).size(), 15u);
        const auto* v = reinterpret_cast<const GfxVertex*>(fans[0]->w1);
        // The octagon stays at the part's own distance. With the fade switch unset a textured part
        // at 500 would be pulled in to 400.
        EXPECT_EQ(v[0].z, -500);
        EXPECT_EQ(v[0].cn[1], 135);
        // The centre is more opaque than the rim vertex below, 110 against 26, so the octagon
        // fades outward.
        EXPECT_EQ(v[0].cn[3], 110);
        EXPECT_EQ(v[1].cn[3], 26);
        // Vertex 1 lies r = 0.6 x 50 along the size's own angle, straight up.
        EXPECT_EQ(v[1].x, 0);
        EXPECT_EQ(v[1].y, 30);
        // The pointer found is the vertex load inside the command buffer, so index 4 is the fourth
        // command after it.
        EXPECT_EQ(fans[0][4].w0, 0xB1000018u);
        EXPECT_EQ(fans[0][4].w1, 0x8070u);
    }
}

TEST_F(ExplosionDraw, TheRenderTraceGivesThePartsDrawnCentre) {
    testsupport::ScopedSwitch trace("HALVO_EXPLOSION_TRACE", "1");
    part(0, 6, {0, 0, -50}, 10, 0);
    testing::internal::CaptureStderr();
    draw();
    const std::string err = testing::internal::GetCapturedStderr();
    // At distance 50 the pull is 25, so the size 10 is halved to 5 and the centre lies at -25. The
    // delta is centre minus part, +25, while dist remains the part's own distance.
    EXPECT_NE(err.find("original_textures=1 part_frame=6 size=(5.00,0.00) center=(0.00,0.00,-25.00) "
                       "part=(0.00,0.00,-50.00) center_delta=(0.00,0.00,25.00) dist=50.00\n"),
              std::string::npos)
        << err;
}

} // namespace
