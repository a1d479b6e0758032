// impacts_test.cpp -- bullet-hole decals: the ring with its freed next slot and fade, the surface axes
// and offsets, paintball, clearing, and drawing by pass with shared state.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "game/bg/bg.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/tex/tex.h"
#include "support/switches.h"

namespace {

// These sizes are half sizes: a decal of this type at x 100 reaches from 94 to 106.
constexpr int16_t kSmall = 1; // 6 x 6, opaque
constexpr int16_t kMid = 2;   // 8 x 8, opaque
// Translucent: drawn in the second pass and, by default, set 2 units out from the surface.
constexpr int16_t kGlass = 17;

class Impacts : public ::testing::Test {
protected:
    // Points the game's global ring at the fixture's own array and clears whatever would change a
    // result: cheats, switches and room scale. TearDown has to put the old pointer back before
    // that array goes away.
    void SetUp() override {
        savedBuffer = g_BulletImpactBuffer;
        savedNext = g_NumImpactEntries;
        savedScale = room_data_float1;
        savedRooms = g_MaxNumRooms;
        savedImages = impactimages;
        g_BulletImpactBuffer = ring.data();
        reset();
        // At a scale of 1, world and room coordinates are the same numbers, so the tests can read
        // corners directly.
        room_data_float1 = 1.0f;
        impactimages = nullptr;
        cheatDisableAllCheats();
        testsupport::clearSwitches({"HALVO_BULLET_IMPACT_NORMAL_OFFSET", "HALVO_GLASS_BULLET_IMPACT_NORMAL_OFFSET",
                                    "HALVO_DISABLE_BULLET_IMPACTS", "HALVO_DISABLE_PROP_BULLET_IMPACTS",
                                    "HALVO_FLAT_BULLET_IMPACTS"});
    }
    void TearDown() override {
        g_BulletImpactBuffer = savedBuffer;
        g_NumImpactEntries = savedNext;
        room_data_float1 = savedScale;
        // Changed by ImpactDrawing and not by this class, but saved and restored here for both.
        g_MaxNumRooms = savedRooms;
        impactimages = savedImages;
        cheatDisableAllCheats();
    }
    void reset() {
        // A room of -1 marks a free slot. The next index is set back as well, so that the
        // following impact lands in slot 0.
        for (BulletImpactRecord& r : ring) r = BulletImpactRecord{-1, 0, {}, nullptr, -1, 0};
        g_NumImpactEntries = 0;
    }
    // An impact on the world has no prop and a model position of -1. The vectors are taken by
    // value because the call needs their addresses.
    static void world(Coord3d pos, Coord3d normal, int16_t type, int16_t room = 0) {
        explosionCreateBulletImpact(&pos, &normal, type, room, nullptr, int8_t(-1), 0);
    }
    static std::array<int, 3> corner(const BulletImpactRecord& r, int c) {
        return {r.verts[c].x, r.verts[c].y, r.verts[c].z};
    }

    std::array<BulletImpactRecord, GUN_IMPACTS> ring{};
    BulletImpactRecord* savedBuffer = nullptr;
    int32_t savedNext = 0, savedRooms = 0;
    float savedScale = 1.0f;
    ImageEntry* savedImages = nullptr;
};

// 1e20 does not fit an int32_t and is held at 2147483520, the largest float below 2 to the power
// of 31.
TEST(ImpactRounding, HalvesGoAwayFromZero) {
    const struct {
        float in;
        int32_t out;
    } cases[] = {{2.5f, 3}, {-2.5f, -3}, {2.49f, 2}, {-2.49f, -2}, {0.0f, 0}, {-0.5f, -1}, {1e20f, 2147483520}};
    for (const auto& c : cases) EXPECT_EQ(explosionRoundFloat(c.in), c.out) << c.in;
}

// Filling all 400 slots brings the next index back to 0. The impact after that overwrites slot 0,
// moves the index to 1 and frees slot 1, so the slot about to be written is empty beforehand.
TEST_F(Impacts, AfterTheFourHundredthTheNextTakesSlotZeroFreesSlotOneAndFadesTheTenAhead) {
    for (int i = 0; i < GUN_IMPACTS; ++i) world({float(i), 0, 0}, {0, 1, 0}, kSmall);
    EXPECT_EQ(g_NumImpactEntries, 0);
    world({1000, 0, 0}, {0, 1, 0}, kSmall);
    EXPECT_EQ(g_NumImpactEntries, 1);
    EXPECT_GE(ring[0].room, 0);
    // The newest impact's x of 1000 less the half size of 6; the first impact would have left -6
    // here.
    EXPECT_EQ(ring[0].verts[0].x, 994) << "slot 0 holds the newest";
    EXPECT_EQ(ring[1].room, -1) << "the next slot is freed at once";
    // The alpha of the k-th slot ahead is k x 255 / 10, rounded down: k = 1 gives 25 and k = 9
    // gives 229. Old decals thus fade out over ten steps before they are overwritten.
    const uint8_t ramp[10] = {0, 25, 51, 76, 102, 127, 153, 178, 204, 229};
    for (int k = 0; k < 10; ++k)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(ring[1 + k].verts[c].cn[3], ramp[k]) << "slot " << 1 + k;
    EXPECT_EQ(ring[11].verts[0].cn[3], 255) << "the rest keep full opacity";
    EXPECT_EQ(ring[0].verts[0].cn[3], 255);
}

// The normal's length of 3 has no effect on the size. The corners go round the square in order,
// and the height stays at 50 for all four.
TEST_F(Impacts, ACeilingFacesDownWithTheFixedAxes) {
    world({100, 50, 200}, {0, -3, 0}, kSmall);
    const BulletImpactRecord& r = ring[0];
    EXPECT_EQ(corner(r, 0), (std::array<int, 3>{94, 50, 194}));
    EXPECT_EQ(corner(r, 1), (std::array<int, 3>{94, 50, 206}));
    EXPECT_EQ(corner(r, 2), (std::array<int, 3>{106, 50, 206}));
    EXPECT_EQ(corner(r, 3), (std::array<int, 3>{106, 50, 194}));
    EXPECT_EQ(r.impactType, kSmall);
    EXPECT_EQ(r.prop, nullptr);
    EXPECT_EQ(r.modelPos, -1);
}

TEST_F(Impacts, AWallTakesAHorizontalAndADownwardAxisInRoomSpace) {
    // The scale applies to the position as well as to the half size.
    room_data_float1 = 2.0f;
    // Normal (3, 0, 4): n = (0.6, 0, 0.8), A = (0.8, 0, -0.6), B = (0, -1, 0); half-size 6 x 2 = 12.
    world({50, 25, 10}, {3, 0, 4}, kSmall);
    // P = (100, 50, 20); corner 0 = P - 12A - 12B.
    EXPECT_EQ(corner(ring[0], 0), (std::array<int, 3>{90, 62, 27}));
    // P + 12A + 12B = (109.6, 38, 12.8), which rounds to (110, 38, 13).
    EXPECT_EQ(corner(ring[0], 2), (std::array<int, 3>{110, 38, 13}));
}

// Offsets are held to 0 to 20, so 50 lifts the decal to 70 and -5 leaves it at 50. When the
// general switch is set it also rules glass, over both the glass switch and the default of 2: 7
// and 3 give 57. Text that is not a number leaves the offset at 0 for a plain type.
TEST_F(Impacts, NormalOffsetsClampAndGlassSitsTwoUnitsOut) {
    const struct {
        const char* all;
        const char* glass;
        int16_t type;
        int y; // of a floor impact at height 50
    } cases[] = {
        {nullptr, nullptr, kSmall, 50}, {nullptr, nullptr, kGlass, 52}, {"50", nullptr, kSmall, 70},
        {"-5", nullptr, kGlass, 50},    {"7", "3", kGlass, 57},         {nullptr, "30", kGlass, 70},
        {"x", nullptr, kSmall, 50},
    };
    for (const auto& c : cases) {
        testsupport::ScopedSwitch all("HALVO_BULLET_IMPACT_NORMAL_OFFSET", c.all);
        testsupport::ScopedSwitch glass("HALVO_GLASS_BULLET_IMPACT_NORMAL_OFFSET", c.glass);
        // Read before the impact is made, because making it moves the index on.
        const int32_t slot = g_NumImpactEntries;
        world({0, 50, 0}, {0, 1, 0}, c.type);
        EXPECT_EQ(ring[size_t(slot)].verts[0].y, c.y) << (c.all ? c.all : "-") << " " << (c.glass ? c.glass : "-");
    }
}

TEST_F(Impacts, PaintballTurnsAGlassHitIntoTheLargeColouredTypeWithoutTheGlassOffset) {
    // This harness has no player records: the cheat is on for player 0 as a one-player game turns it on.
    set_cur_player(0);
    // Cheat 15 is paintball. TearDown turns all cheats off again, also when the ASSERT below ends
    // the test.
    g_CheatPlayerTextRelated[15] = 1;
    ASSERT_TRUE(cheatIsActive(15));
    world({0, 50, 0}, {0, 1, 0}, kGlass);
    g_CheatPlayerTextRelated[15] = 0;
    const BulletImpactRecord& r = ring[0];
    EXPECT_EQ(r.impactType, 16);
    // The type is replaced before the offset is chosen: a glass hit would sit at 52.
    EXPECT_EQ(r.verts[0].y, 50);
    EXPECT_EQ(r.verts[0].x, -24);
    for (const GfxVertex& v : r.verts)
        for (int c = 0; c < 3; ++c) EXPECT_TRUE(v.cn[c] == 0 || v.cn[c] == 255);
}

TEST_F(Impacts, SwitchesTurnImpactsOff) {
    {
        // Being set is what counts, not the value: "0" here and the empty text below both switch
        // impacts off.
        testsupport::ScopedSwitch off("HALVO_DISABLE_BULLET_IMPACTS", "0");
        world({0, 0, 0}, {0, 1, 0}, kSmall);
    }
    EXPECT_EQ(g_NumImpactEntries, 0);
    PropRecord prop{};
    testsupport::ScopedSwitch off("HALVO_DISABLE_PROP_BULLET_IMPACTS", "");
    const Coord3d at{}, up{0, 1, 0};
    // The same call as for the world but with a prop, which is what this switch looks at.
    explosionCreateBulletImpact(&at, &up, kSmall, 1, &prop, 0, 0);
    EXPECT_EQ(g_NumImpactEntries, 0);
    world({0, 0, 0}, {0, 1, 0}, kSmall);
    EXPECT_EQ(g_NumImpactEntries, 1) << "world impacts still made";
}

TEST_F(Impacts, ClearingByTagKeepsOtherTagsAndDeformingDropsThemAll) {
    PropRecord a{}, b{};
    // Writes the slots directly, so the test does not depend on how impacts are made.
    auto put = [&](int slot, PropRecord* p, uint8_t tag) {
        ring[size_t(slot)] = BulletImpactRecord{1, kSmall, {}, p, 0, tag};
    };
    put(0, &a, 0), put(1, &a, 1), put(2, &b, 1), put(3, nullptr, 1);
    // Prop and tag must both match. Of the four slots that is slot 1 alone.
    explosionClearBulletImpactRoomByFlag(&a, 1);
    EXPECT_EQ(ring[0].room, 1);
    EXPECT_EQ(ring[1].room, -1);
    EXPECT_EQ(ring[2].room, 1) << "another prop's";
    EXPECT_EQ(ring[3].room, 1) << "the world's";
    // Filled again so that the prop has impacts of two different tags when the call without a tag
    // runs.
    put(1, &a, 1);
    explosionClearBulletImpactRoom(&a);
    EXPECT_EQ(ring[0].room, -1);
    EXPECT_EQ(ring[1].room, -1);
    EXPECT_EQ(ring[2].room, 1);
}

// ---- Drawing ----

class ImpactDrawing : public Impacts {
protected:
    // Builds on the base fixture with three rooms, of which 0 and 1 are rendered and 2 is not, and
    // with an image for each impact type.
    void SetUp() override {
        Impacts::SetUp();
        for (int r = 0; r < 3; ++r) savedRendered[r] = g_BgRoomInfo[r].rendered;
        g_MaxNumRooms = 3;
        g_BgRoomInfo[0].rendered = g_BgRoomInfo[1].rendered = 1;
        g_BgRoomInfo[2].rendered = 0;
        // The image numbers differ by type, so a change of type is also a change of texture.
        for (int i = 0; i < GUN_IMPACT_TYPES; ++i) images[i] = ImageEntry{uint32_t(2000 + i), 16, 16, 0, 0, 2, 0, 0, 0};
        impactimages = images.data();
    }
    void TearDown() override {
        for (int r = 0; r < 3; ++r) g_BgRoomInfo[r].rendered = savedRendered[r];
        Impacts::TearDown();
    }
    // The list the world's impacts write.
    std::vector<Gfx> draw() {
        std::vector<Gfx> out(4096);
        Gfx* end = explosionCallRenderBulletImpactOnProp(out.data());
        // Cut to what was written, so that size() is the number of commands and can be compared
        // between draws.
        out.resize(size_t(end - out.data()));
        return out;
    }
    static size_t count(const std::vector<Gfx>& list, uint32_t w0) {
        size_t n = 0;
        for (const Gfx& g : list) n += g.w0 == w0;
        return n;
    }
    std::array<ImageEntry, GUN_IMPACT_TYPES> images{};
    int32_t savedRendered[3] = {};
};

TEST_F(ImpactDrawing, OnlyRenderedRoomsDrawAndEachPassTakesItsOwnTypes) {
    world({0, 0, 0}, {0, 1, 0}, kSmall, 0);
    world({0, 0, 0}, {0, 1, 0}, kSmall, 2); // room not rendered
    world({0, 0, 0}, {0, 1, 0}, kGlass, 1); // translucent: the alpha pass
    const std::vector<Gfx> list = draw();
    // 0x04 loads vertices: four of them, 0x40 = 64 bytes. One such load is made per decal, so two
    // of the three are drawn.
    ASSERT_EQ(count(list, 0x04300040u), 2u);
    size_t firstVertex = 0, lastVertex = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].w0 == 0x04300040u) (firstVertex ? lastVertex : firstVertex) = i;
    // The opaque decal in slot 0 comes before the translucent one in slot 2.
    EXPECT_EQ(list[firstVertex].w1, uint64_t(reinterpret_cast<uintptr_t>(ring[0].verts)));
    EXPECT_EQ(list[lastVertex].w1, uint64_t(reinterpret_cast<uintptr_t>(ring[2].verts)));
    EXPECT_EQ(list[firstVertex + 1].w0, 0xB1000032u);
    // Together with the word before, this gives the triangles 0 1 2 and 0 2 3, which split the
    // square along a diagonal.
    EXPECT_EQ(list[firstVertex + 1].w1, 0x2010u);
    // Each pass opens with no culling and noise dither and ends with the dither back.
    EXPECT_EQ(count(list, 0xB6000000u), 2u);
    EXPECT_EQ(list.front().w0, 0xB6000000u);
    EXPECT_EQ(list.back().w0, 0xBA000602u);
    EXPECT_EQ(list.back().w1, 0x40u);
}

TEST_F(ImpactDrawing, RoomMatricesAndTexturesAreEmittedOnlyWhenTheyChange) {
    // The same impacts in an order that changes type and room once more each time costs more.
    world({0, 0, 0}, {0, 1, 0}, kSmall, 0);
    world({0, 0, 0}, {0, 1, 0}, kSmall, 0);
    world({0, 0, 0}, {0, 1, 0}, kMid, 0);
    // Two textures are needed here; the order below, small, mid, small, needs three.
    const size_t grouped = draw().size();
    reset();
    world({0, 0, 0}, {0, 1, 0}, kSmall, 0);
    world({0, 0, 0}, {0, 1, 0}, kMid, 0);
    world({0, 0, 0}, {0, 1, 0}, kSmall, 0);
    const size_t typeChanges = draw().size();
    EXPECT_GT(typeChanges, grouped);
    reset();
    world({0, 0, 0}, {0, 1, 0}, kSmall, 0);
    world({0, 0, 0}, {0, 1, 0}, kSmall, 1);
    world({0, 0, 0}, {0, 1, 0}, kSmall, 0);
    const std::vector<Gfx> rooms = draw();
    reset();
    world({0, 0, 0}, {0, 1, 0}, kSmall, 0);
    world({0, 0, 0}, {0, 1, 0}, kSmall, 0);
    world({0, 0, 0}, {0, 1, 0}, kSmall, 1);
    // Rooms 0, 1, 0 need three matrices and rooms 0, 0, 1 need two. Type and number of decals are
    // the same, so the difference is exactly one command.
    EXPECT_EQ(rooms.size(), draw().size() + 1) << "one more room matrix";
}

TEST_F(ImpactDrawing, FlatModeDrawsWithoutTextures) {
    world({0, 0, 0}, {0, 1, 0}, kSmall, 0);
    world({0, 0, 0}, {0, 1, 0}, kMid, 0);
    const size_t textured = draw().size();
    testsupport::ScopedSwitch flat("HALVO_FLAT_BULLET_IMPACTS", "1");
    const std::vector<Gfx> list = draw();
    EXPECT_EQ(count(list, 0xB900031Du), 3u) << "each pass's flat render mode, and the drawing pass's closing one";
    EXPECT_LT(list.size(), textured);
}

TEST_F(ImpactDrawing, AnObjectWithNothingToDrawStopsBeingAsked) {
    ModelFileHeader header{};
    header.renderPosCount = 2;
    Mtxf matrices[2]{};
    ModelInstance model{};
    model.header = &header;
    model.renderPos = matrices;
    ObjectRecord obj{};
    obj.model = &model;
    // Bit 1 asks for the opaque pass and bit 2 for the translucent one.
    obj.state = 3;
    PropRecord prop{};
    prop.record = &obj;
    std::vector<Gfx> out(256);
    // The last argument picks the pass: 1 is translucent and 0 opaque. The ring is still empty, so
    // this pass finds nothing and clears its own bit alone.
    explosionRenderBulletImpactOnProp(out.data(), &prop, 1);
    EXPECT_EQ(obj.state, 1) << "the translucent pass bit is cleared";
    // The opaque pass now finds a decal and keeps its bit. The decal's model position of 1 must
    // pick the second of the two matrices.
    ring[0] = BulletImpactRecord{1, kSmall, {}, &prop, 1, 0};
    Gfx* end = explosionRenderBulletImpactOnProp(out.data(), &prop, 0);
    EXPECT_EQ(obj.state, 1);
    size_t matrixLoads = 0;
    for (Gfx* g = out.data(); g < end; ++g)
        if (g->w0 == 0x010A0040u) {
            ++matrixLoads;
            EXPECT_EQ(g->w1, uint64_t(reinterpret_cast<uintptr_t>(&matrices[1])));
        }
    EXPECT_EQ(matrixLoads, 1u);
}

TEST_F(ImpactDrawing, AGlassHitOnAPaneSeenEdgeOnGrows) {
    ModelFileHeader header{};
    header.renderPosCount = 1;
    Mtxf m{};
    // The pane's x axis runs straight into the view: x maps to view z.
    m.m[0][2] = 1.0f, m.m[1][1] = 1.0f, m.m[2][0] = 1.0f, m.m[3][3] = 1.0f;
    ModelInstance model{};
    model.header = &header;
    model.renderPos = &m;
    ObjectRecord obj{};
    obj.model = &model;
    obj.type = 47;
    PropRecord prop{};
    prop.record = &obj;
    const Coord3d at{0, 0, 0}, facing{0, 0, 1}; // A = (1, 0, 0), B = (0, -1, 0)
    // With this matrix the pane's normal points sideways in the view and its x axis straight into
    // it, so the decal's width along A could not be seen. That is the side that gets enlarged.
    explosionCreateBulletImpact(&at, &facing, kGlass, 1, &prop, 0, 1);
    const BulletImpactRecord& r = ring[0];
    EXPECT_EQ(r.prop, &prop);
    EXPECT_EQ(r.clearTag, 1);
    // Offset 2 along z; A's half-size 6 boosted six times, B's left alone.
    EXPECT_EQ(corner(r, 0), (std::array<int, 3>{-36, 6, 2}));
    // The state started at 0 and gains bit 2 without bit 1, because glass is not drawn in the
    // opaque pass.
    EXPECT_EQ(obj.state & 3, 2) << "asks for the translucent pass";
}

} // namespace
