// Bullet sparks: twenty slots filled first-free, their types, ageing and expiry, and the camera-facing
// quad drawn in the spark's room with its image sequence, trace and switch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game/bg/bg.h"
#include "game/dyn/dyn.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/player/player.h"
#include "game/tex/tex.h"
#include "support/gun_stage.h"
#include "support/switches.h"
#include "tests/game/gun/gun_player.h"

namespace {

// A camera at the origin looking along -z, the level at scale 1 and image sets of 64 x 32 pictures.
class BulletSparks : public guntest::GunPlayer {
protected:
    // The base fixture must run first, since it sets up the player whose camera is replaced here.
    // The globals changed below are saved so that TearDown can put them back.
    void SetUp() override {
        GunPlayer::SetUp();
        dynInitMemory();
        reset_bullet_sparks_and_dust_clouds();
        camera_ = Mtxf{};
        for (int i = 0; i < 4; ++i) camera_.m[i][i] = 1.0f;
        player.cameraToWorldMtx = &camera_;
        // Must follow the camera assignment: the planes are worked out from the current player's
        // camera, and they decide whether a spark is drawn.
        camCalcFrustumPlanes();
        saved_[0] = flareimage2;
        saved_[1] = explosion_smokeimages;
        saved_[2] = scattered_explosions;
        for (int i = 0; i < 6; ++i) {
            images_[i] = ImageEntry{};
            // Each entry gets its own texture number, while the shared size of 64 x 32 lets one
            // set of texture coordinates fit whichever image is shown.
            images_[i].texturenum = uint32_t(2176 + i);
            images_[i].width = 64;
            images_[i].height = 32;
        }
        // All three sets share the six entries, enough for the highest image index a spark
        // reaches, 5.
        flareimage2 = explosion_smokeimages = scattered_explosions = images_;
        savedScale_ = room_data_float1;
        room_data_float1 = 1.0f;
    }
    void TearDown() override {
        flareimage2 = saved_[0];
        explosion_smokeimages = saved_[1];
        scattered_explosions = saved_[2];
        room_data_float1 = savedScale_;
        // The camera matrix is a member of this fixture and dies with it, so the player must not
        // keep pointing at it.
        player.cameraToWorldMtx = nullptr;
        GunPlayer::TearDown();
    }
    // Ageing follows the clock timer, so one call with 99 ticks ages a spark by 99.
    static void tick(int32_t ticks) {
        g_ClockTimer = ticks;
        update_bullet_sparks_and_dust_clouds();
    }
    // The image index of each spark drawn, from the trace; the list written in `drawn`.
    static std::vector<int> draw(std::vector<Gfx>* drawn = nullptr) {
        testsupport::ScopedSwitch trace("HALVO_TRACE_SPARKS", "");
        testing::internal::CaptureStderr();
        Gfx* start = g_GfxBuffers[0];
        // Only room 1 is drawn, so a test must create its sparks there to see them.
        Gfx* end = render_bullet_sparks_and_dust_clouds(start, 1);
        const std::string out = testing::internal::GetCapturedStderr();
        // Copied because the next draw writes over the same buffer from its start.
        if (drawn) *drawn = std::vector<Gfx>(start, end);
        std::vector<int> frames;
        for (size_t at = out.find("[SPARK-RENDER] "); at != std::string::npos; at = out.find("[SPARK-RENDER] ", at + 1)) {
            int frame = -1, index = -1;
            // The index starts at -1, so a trace line that no longer matches this format shows up
            // as -1 instead of passing for image 0.
            std::sscanf(out.c_str() + at, "[SPARK-RENDER] frame=%d frameIdx=%d", &frame, &index);
            frames.push_back(index);
        }
        return frames;
    }

    static inline const Coord3d kAhead{0.0f, 0.0f, -500.0f};
    Mtxf camera_{};
    ImageEntry images_[6]{};
    ImageEntry* saved_[3] = {};
    float savedScale_ = 1.0f;
};

TEST_F(BulletSparks, ATwentyFirstSparkIsDroppedAndAFreedSlotIsReused) {
    // Slots are taken in order, which is why the returned pointers can be compared with the array.
    // Slot 3 alone gets the one-tick type; the others live 100 ticks and keep their slots.
    for (int i = 0; i < GUN_SPARKS; ++i) EXPECT_EQ(create_bullet_spark(&kAhead, i == 3 ? 4 : 6, 10.0f, 1), &g_BulletSparks[i]);
    EXPECT_EQ(create_bullet_spark(&kAhead, 1, 26.0f, 1), nullptr);
    tick(1); // the type-4 flash in slot 3 lives one tick
    EXPECT_EQ(create_bullet_spark(&kAhead, 1, 26.0f, 1), &g_BulletSparks[3]);
    // Only one slot had expired, so the array is full again.
    EXPECT_EQ(create_bullet_spark(&kAhead, 1, 26.0f, 1), nullptr);
}

TEST_F(BulletSparks, TypesChooseImagesLifetimeRateAndColour) {
    const struct {
        int32_t type;
        uint8_t imageSet;
        int16_t lifetime;
        float rate;
        uint8_t colour[4];
    } cases[] = {
        {0, 2, 11, 0.5f, {255, 255, 255, 255}}, {1, 2, 11, 0.5f, {255, 255, 200, 255}},
        {2, 2, 11, 0.5f, {255, 0, 0, 255}},     {3, 3, 9, 0.5f, {255, 255, 255, 255}},
        {4, 1, 1, 1.0f, {255, 255, 255, 255}},  {6, 1, 100, 0.0f, {0, 0, 0, 0}},
        {7, 2, 11, 0.5f, {0, 0, 0, 0}},         {9, 2, 11, 0.5f, {255, 255, 255, 255}},
    };
    // Type 9 has no entry of its own and ends up with the same values as type 0, while type 7
    // keeps those values but has a zero colour.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        reset_bullet_sparks_and_dust_clouds();
        const SparkRecord* s = create_bullet_spark(&kAhead, c.type, 26.0f, 2);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->imageSet, c.imageSet);
        EXPECT_EQ(s->lifetime, c.lifetime);
        EXPECT_EQ(s->frameRate, c.rate);
        EXPECT_EQ(s->room, 2);
        EXPECT_EQ(s->age, 0);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(s->colour[i], c.colour[i]);
    }
}

TEST_F(BulletSparks, AnImpactSparkShowsSmokeImagesZeroToFiveForElevenTicks) {
    const SparkRecord* s = create_bullet_spark(&kAhead, 1, 26.0f, 1);
    ASSERT_NE(s, nullptr);
    std::vector<int> shown;
    // The draw comes before the tick, so the ages seen are 0 to 11. The image is age x 0.5 cut to
    // a whole number: age 3 gives 1 and age 10 gives 5. At age 11 the spark has expired, so twelve
    // rounds show eleven images.
    for (int t = 0; t < 12; ++t) {
        const std::vector<int> frames = draw();
        if (!frames.empty()) shown.push_back(frames[0]);
        tick(1);
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5}));
    // A lifetime of 0 marks an expired spark; the pointer stays valid because it points into the
    // fixed array.
    EXPECT_EQ(s->lifetime, 0);
}

TEST_F(BulletSparks, AnImpactSparksQuadFacesTheCameraAtItsHalfDiagonal) {
    // The size varies from spark to spark, so several are tried against the same bounds.
    for (int round = 0; round < 20; ++round) {
        // Frees the previous round's spark, so the draw below finds exactly one.
        reset_bullet_sparks_and_dust_clouds();
        create_bullet_spark(&kAhead, 1, 26.0f, 1);
        std::vector<Gfx> list;
        ASSERT_EQ(draw(&list).size(), 1u);
        const GfxVertex* v = nullptr;
        // The vertex command carries the address of the quad's four vertices in its second word.
        for (const Gfx& g : list)
            if (gfxOpcode(g) == G_VTX) v = reinterpret_cast<const GfxVertex*>(uintptr_t(g.w1));
        ASSERT_NE(v, nullptr);
        for (int i = 0; i < 4; ++i) {
            const float half = std::hypot(float(v[i].x) - kAhead.x, float(v[i].y) - kAhead.y);
            // Size 26 is half a side, so the half diagonal is 26 x 1.414 = 36.8, and the upper
            // bound of 46 is a quarter more. Measuring from the centre holds however the quad is
            // turned about the view axis. The 1.5 covers whole-number vertices, which can be off
            // by up to 1 on each axis.
            EXPECT_GE(half, 36.8f - 1.5f);
            EXPECT_LE(half, 46.0f + 1.5f);
            EXPECT_EQ(v[i].z, -500) << "in the plane facing the camera";
            // The blue of type 1's colour, which differs from its red and green.
            EXPECT_EQ(v[i].cn[2], 200);
        }
        // Texture corners (W, 0), (0, 0), (0, H), (W, H) of a 64 x 32 picture.
        EXPECT_EQ(v[0].s, 64 * 32);
        // Texture coordinates have five fraction bits, so a height of 32 is stored as 32 x 32 =
        // 1024.
        EXPECT_EQ(v[2].t, 32 * 32);
        EXPECT_EQ(v[1].s + v[1].t, 0);
        // Opposite corners about the centre.
        EXPECT_NEAR(v[0].x + v[2].x, 0, 2);
        // Corners opposite each other cancel out around x = 0, y = 0; the 2 allows for rounding in
        // both.
        EXPECT_NEAR(v[1].y + v[3].y, 0, 2);
    }
}

TEST_F(BulletSparks, ADarkFlareHoldsItsFirstImageForAHundredTicks) {
    const SparkRecord* s = create_bullet_spark(&kAhead, 6, 10.0f, 1);
    // The image rate of this type is 0, so even at age 99 the index is 99 x 0 = 0. The next tick
    // reaches its lifetime of 100.
    tick(99);
    EXPECT_EQ(draw(), std::vector<int>{0});
    tick(1);
    EXPECT_EQ(s->lifetime, 0);
    EXPECT_TRUE(draw().empty());
}

TEST_F(BulletSparks, ASparkBehindTheCameraIsNotDrawnButAges) {
    const Coord3d behind{0.0f, 0.0f, 500.0f};
    const SparkRecord* s = create_bullet_spark(&behind, 1, 26.0f, 1);
    std::vector<Gfx> list;
    EXPECT_TRUE(draw(&list).empty());
    // Not even setup commands are written when no spark is visible.
    EXPECT_TRUE(list.empty());
    tick(3);
    EXPECT_EQ(s->age, 3);
}

TEST_F(BulletSparks, WithTheSwitchOffSparksAgeAndExpireUndrawn) {
    testsupport::ScopedSwitch off("HALVO_BULLET_SPARKS", "0");
    // The switch affects drawing only: a spark still takes a slot, and unless it aged as usual the
    // slots would fill up.
    const SparkRecord* s = create_bullet_spark(&kAhead, 1, 26.0f, 1);
    std::vector<Gfx> list;
    EXPECT_TRUE(draw(&list).empty());
    EXPECT_TRUE(list.empty());
    // One step of 11 ticks reaches the whole lifetime at once.
    tick(11);
    EXPECT_EQ(s->lifetime, 0);
}

} // namespace
