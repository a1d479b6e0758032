// The weapon's HUD: the hit marker's sizes, colours and life, the modern reticle's shapes, the sight's
// styles and hide mask, and the ammo displays of both hands with the icon fallback.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "game/tex/tex.h"
#include "game/text/text.h"
#include "gun_player.h"
#include "platform/env/port_env.h"
#include "support/boot_fixture.h"
#include "support/fresh_process.h"
#include "support/switches.h"
#include "tools/fixture/fixture_text.h"
#include "game/gun/gun_local.h"

namespace {

using Rect = std::array<int32_t, 4>;

// The fill colours set and the rectangles filled, in order.
struct Fills {
    std::vector<uint16_t> colours;
    std::vector<Rect> rects;
};
// Walks the commands from the start up to, not including, the end pointer. Opcode 0xF7 sets a fill
// colour, kept in the low 16 bits of w1. Opcode 0xF6 fills a rectangle, with left and top in w1
// and right and bottom in w0. Coordinates are in quarter pixels, so the shifts by 14 and 2 drop
// the fraction. The two lists are not paired, so one colour may serve several rectangles.
Fills fillsOf(const Gfx* from, const Gfx* to) {
    Fills f;
    for (const Gfx* g = from; g < to; ++g) {
        if (gfxOpcode(*g) == 0xF7) f.colours.push_back(uint16_t(g->w1));
        if (gfxOpcode(*g) == 0xF6)
            f.rects.push_back({int32_t(g->w1 >> 14 & 0x3FF), int32_t(g->w1 >> 2 & 0x3FF), int32_t(g->w0 >> 14 & 0x3FF),
                               int32_t(g->w0 >> 2 & 0x3FF)});
    }
    return f;
}

class Hud : public guntest::GunPlayer {
protected:
    // Saves the globals the tests change before setting a known start: modern reticle and hit
    // markers on, sighting off, a 320 x 240 view with the crosshair at its centre.
    void SetUp() override {
        GunPlayer::SetUp();
        savedModern = g_pcModernCrosshair;
        savedMarkers = g_pcHitMarkers;
        savedCrosshair = crosshairimage;
        saved9mm = ammo9mmimage;
        g_pcModernCrosshair = g_pcHitMarkers = 1;
        g_pcAdsEnabled = 0;
        // Marker state is kept per player outside the fixture, so a marker left running by an
        // earlier test would otherwise show up in the next one.
        for (int p = 0; p < 4; ++p) s_hitmarker_kind[p] = s_hitmarker_timer[p] = 0;
        g_hud_image_fault_count = 0;
        setView(320, 240);
        player.crosshairPos = {160.0f, 120.0f};
    }
    void TearDown() override {
        g_pcModernCrosshair = savedModern;
        g_pcHitMarkers = savedMarkers;
        crosshairimage = savedCrosshair;
        ammo9mmimage = saved9mm;
        // Done here and not in the reticle test that sets it, so that it still happens when an
        // ASSERT ends that test early.
        testsupport::setSwitch("HALVO_ADS_RETICLE_DOT", nullptr);
        GunPlayer::TearDown();
    }
    static void setView(int16_t w, int16_t h) {
        player.viewWidth = w;
        player.viewHeight = h;
        player.viewLeft = player.viewTop = 0;
    }
    // The buffer is not cleared between draws. The pointer the draw function returns is what
    // separates this draw's commands from older ones behind it.
    Fills draw(Gfx* (*f)(Gfx*)) {
        Gfx* end = f(buf.data());
        return fillsOf(buf.data(), end);
    }
    // A call stands for one frame: drawing the marker also uses up one frame of its life.
    Fills marker(int32_t x, int32_t y) {
        Gfx* end = drawHitMarker(buf.data(), x, y);
        return fillsOf(buf.data(), end);
    }
    std::vector<Gfx> buf = std::vector<Gfx>(4096);
    int32_t savedModern = 0, savedMarkers = 0;
    ImageEntry *savedCrosshair = nullptr, *saved9mm = nullptr;
};

// The wanted sizes match height / 30 for the arm, / 48 for the gap and / 240 for the half
// thickness, rounded down, with minimums of 6, 4 and 1. Height 360 gives 12, 7 and 1; height 100
// falls to the minimums. Height 0 gives the sizes of a 240-high view: 8, 5 and 1.
TEST_F(Hud, HitMarkerArmsGapAndThicknessFollowTheViewHeight) {
    const struct {
        int16_t height;
        int32_t arm, gap, half;
    } cases[] = {{480, 16, 10, 2}, {360, 12, 7, 1}, {200, 6, 4, 1}, {100, 6, 4, 1}, {0, 8, 5, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        setView(320, c.height);
        triggerHitMarker(0);
        const int32_t x = 100, y = 90;
        // Left, right, top and bottom arm, in drawing order. At height 480 the left arm runs from
        // x 74 to 90 and from y 88 to 92.
        const std::vector<Rect> want = {
            {x - c.gap - c.arm, y - c.half, x - c.gap, y + c.half},
            {x + c.gap, y - c.half, x + c.gap + c.arm, y + c.half},
            {x - c.half, y - c.gap - c.arm, x + c.half, y - c.gap},
            {x - c.half, y + c.gap, x + c.half, y + c.gap + c.arm},
        };
        EXPECT_EQ(marker(x, y).rects, want);
        s_hitmarker_timer[0] = 0;
    }
}

// Kind 0 is a body hit, 1 a head shot and 2 a kill. A weaker hit does not lower the kind of a
// marker that is still live. The two draws before the kill do not shorten its nine frames, so a
// new hit restarts the life.
TEST_F(Hud, AHeadShotStaysYellowThroughABodyHitAKillTurnsItRedAndItLastsNineFrames) {
    // Five bits each of red, green and blue, then one of alpha: 0xFFC1 is 31, 31, 0 and 1.
    constexpr uint16_t kWhite = 0xFFFF, kYellow = 0xFFC1, kRed = 0xF801;
    triggerHitMarker(1);
    EXPECT_EQ(marker(160, 120).colours, std::vector<uint16_t>{kYellow});
    triggerHitMarker(0);
    EXPECT_EQ(marker(160, 120).colours, std::vector<uint16_t>{kYellow});
    triggerHitMarker(2);
    for (int frame = 1; frame <= 9; ++frame) EXPECT_EQ(marker(160, 120).colours, std::vector<uint16_t>{kRed}) << frame;
    EXPECT_TRUE(marker(160, 120).rects.empty()) << "gone after nine frames";
    // A body hit after the marker ran out starts a white one, whatever the last kind was.
    triggerHitMarker(0);
    EXPECT_EQ(marker(160, 120).colours, std::vector<uint16_t>{kWhite});
    // With hit markers off nothing starts.
    s_hitmarker_timer[0] = 0;
    g_pcHitMarkers = 0;
    triggerHitMarker(2);
    EXPECT_TRUE(marker(160, 120).rects.empty());
}

TEST_F(Hud, TheReticleAtAViewHeightOf480HasAGapOf8TicksOf10AndAThicknessOf1) {
    setView(640, 480);
    player.crosshairPos = {200.0f, 150.0f};
    const Fills f = draw(gunDrawSight);
    constexpr int32_t x = 200, y = 150;
    // Top, bottom, left and right tick, then the centre dot. A tick starts 8 pixels from the
    // crosshair and ends at 18, which makes it 10 long.
    const std::vector<Rect> red = {
        {x, y - 18, x + 1, y - 8}, {x, y + 8, x + 1, y + 18}, {x - 18, y, x - 8, y + 1}, {x + 8, y, x + 18, y + 1},
        {x, y, x + 1, y + 1},
    };
    // The colour is set once per group: five black outlines come first and the five red shapes are
    // drawn over them, so the red ones start at index 5.
    ASSERT_EQ(f.colours, (std::vector<uint16_t>{0x0001, 0xF801})) << "outline black, then red";
    ASSERT_EQ(f.rects.size(), 10u);
    EXPECT_EQ(std::vector<Rect>(f.rects.begin() + 5, f.rects.end()), red);
    // The top tick (200, 132, 201, 142) gets the outline (199, 131, 202, 143).
    EXPECT_EQ(f.rects[0], (Rect{x - 1, y - 19, x + 2, y - 7})) << "the outline is one pixel larger all round";
    // On target: green with a dot twice as large, drawn even with the dot setting off.
    testsupport::setSwitch("HALVO_ADS_RETICLE_DOT", "0");
    // A non-null pointer is enough to count as on target. There is no PropRecord behind this one,
    // so the sight must not read through it.
    int32_t target = 0;
    player.autoAimXTarget = reinterpret_cast<PropRecord*>(&target);
    const Fills on = draw(gunDrawSight);
    EXPECT_EQ(on.colours.back(), 0x07CD);
    // The larger dot keeps its top left corner at the crosshair and grows to the right and down.
    EXPECT_EQ(on.rects.back(), (Rect{x, y, x + 2, y + 2}));
    player.autoAimXTarget = nullptr;
    // Eight is four ticks and their four outlines; the dot's own outline goes with the dot.
    EXPECT_EQ(draw(gunDrawSight).rects.size(), 8u) << "off target and the dot off: the ticks alone";
}

TEST_F(Hud, TheStageStartsHideMaskHidesEveryStyleOfSight) {
    static ImageEntry token = {0x12345678u, 32, 32, 0, 0, 3, 0, 0, 0};
    crosshairimage = &token;
    const struct {
        const char* name;
        // The modern reticle shows without aiming, while the other two styles are set up with the
        // player aiming.
        int32_t modern, ads, aiming;
    } styles[] = {{"modern", 1, 0, 0}, {"sighting reticle", 0, 1, 1}, {"classic", 0, 0, 1}};
    for (const auto& s : styles) {
        SCOPED_TRACE(s.name);
        g_pcModernCrosshair = s.modern;
        g_pcAdsEnabled = s.ads;
        player.isAiming = s.aiming;
        player.sightHideMask = 2;
        // Getting the start pointer back means that no command was written.
        EXPECT_EQ(gunDrawSight(buf.data()), buf.data());
        // Showing takes bit 2 out of the mask and hiding puts it back, so the mask goes from 2 to
        // 0 and to 2 again.
        gunSetSightVisible(2, 1);
        EXPECT_EQ(player.sightHideMask, 0);
        EXPECT_NE(gunDrawSight(buf.data()), buf.data());
        gunSetSightVisible(2, 0);
        EXPECT_EQ(player.sightHideMask, 2);
    }
}

TEST_F(Hud, WithoutTheModernCrosshairAndSightingAimingShowsTheClassicCrosshairAtTheCrosshair) {
    static ImageEntry token = {0x12345678u, 32, 32, 0, 0, 3, 0, 0, 0};
    crosshairimage = &token;
    g_pcModernCrosshair = 0;
    g_pcAdsEnabled = 0;
    player.isAiming = 1;
    player.crosshairPos = {100.0f, 80.0f};
    Gfx* end = gunDrawSight(buf.data());
    bool rect = false, colour = false;
    for (Gfx* g = buf.data(); g < end; ++g) {
        EXPECT_NE(gfxOpcode(*g), 0xF6) << "no reticle";
        // A textured rectangle in quarter pixels, lower right corner first: 464 / 4 = 116 and 384
        // / 4 = 96, then 336 / 4 = 84 and 256 / 4 = 64. That is 84 to 116 by 64 to 96, around
        // (100, 80).
        if (g->w0 == (0xE4000000u | (464u << 12) | 384u) && g->w1 == ((336u << 12) | 256u)) rect = true;
        if (g->w0 == 0xFB000000u && g->w1 == 0xFFFFFF6Eu) colour = true;
    }
    EXPECT_TRUE(rect) << "32 x 32 centred on the crosshair";
    EXPECT_TRUE(colour) << "white at alpha 110";
    // With sighting on, aiming shows the reticle at the view's centre instead.
    g_pcAdsEnabled = 1;
    const Fills f = draw(gunDrawSight);
    ASSERT_FALSE(f.rects.empty());
    // The crosshair is still at (100, 80), so a dot at (160, 120) can only come from the view's
    // centre.
    EXPECT_EQ(f.rects.back(), (Rect{160, 120, 161, 121}));
}

// ---- Ammo displays ----

class HudAmmo : public Hud {
protected:
    // The fonts are loaded once for the suite, in this order: the image, a fresh pool, then the
    // tables. The widths the tests expect are measured with these fonts.
    static void SetUpTestSuite() {
        fixture::Image img = fixture::fxNewImage();
        ASSERT_TRUE(fixture::fxPutFonts(img)) << img.error;
        ASSERT_EQ(testsupport::loadImageFile(img), "");
        ASSERT_TRUE(testsupport::freshPool());
        load_font_tables();
    }
    void SetUp() override {
        Hud::SetUp();
        ASSERT_NE(ptrFontSmallChars, nullptr);
        ammo9mmimage = nullptr; // no icon: 5 pixels wide
        for (int32_t& r : player.ammoReserve) r = 0;
    }
    // The black boxes behind the counts, opaque so that they show: (left, right) of each, in drawing order.
    std::vector<std::array<int32_t, 2>> boxes() {
        Gfx* end = generate_ammo_total_microcode(buf.data());
        std::vector<std::array<int32_t, 2>> out;
        // A box is a filled rectangle straight after a command that sets opaque black as the
        // primitive colour; this leaves out the placeholder icon's rectangles. Starting at the
        // second command keeps g[-1] inside the buffer.
        for (Gfx* g = buf.data() + 1; g < end; ++g)
            if (gfxOpcode(*g) == 0xF6 && gfxOpcode(g[-1]) == 0xFA && g[-1].w1 == 0x000000FFu)
                out.push_back({int32_t(g->w1 >> 14 & 0x3FF), int32_t(g->w0 >> 14 & 0x3FF)});
        return out;
    }
    static int32_t width(int32_t n) {
        char text[16];
        // The longest int32_t takes 11 characters, so with the line break and the terminator 13 of
        // the 16 bytes are used.
        std::snprintf(text, sizeof text, "%d\n", n);
        int32_t h = 0, w = 0;
        textMeasure(&h, &w, text, ptrFontSmallChars, ptrFontSmall, 0);
        return w;
    }
public:
    // For the fresh children.
    void giveFor(int h, int32_t item, int32_t magazine, int32_t reserve) { give(h, item, magazine, reserve); }
    // faultedPistolBoxes is not a member of the fixture and reaches the protected helpers through
    // this pair of public ones.
    std::vector<std::array<int32_t, 2>> boxesFor() { return boxes(); }

protected:
    // The reserve is stored by ammo type and not by item, so the pistol's goes to ammoReserve[1]
    // and items of one type share it.
    static void give(int h, int32_t item, int32_t magazine, int32_t reserve) {
        hold(h, item, magazine);
        player.ammoReserve[get_ptr_item_statistics(item)->ammoType] = reserve;
    }
};

constexpr int32_t kPistolHud = 4, kThrowingKnifeHud = 3;

TEST_F(HudAmmo, ItemsWithoutAmmoOrMarkedNotToShowItShowNothing) {
    constexpr int32_t kLaser = 22;
    for (const int32_t item : {ITEM_UNARMED, 2, kLaser, ITEM_TOKEN}) {
        SCOPED_TRACE(item);
        const WeaponStats* s = get_ptr_item_statistics(item);
        ASSERT_TRUE(s->ammoType == 0 || (s->flags & ITEM_FLAG_NO_AMMO_DISPLAY));
        // Both counts are 5, so an empty result comes from the item and not from a lack of ammo.
        give(0, item, 5, 5);
        EXPECT_TRUE(boxes().empty());
    }
}

TEST_F(HudAmmo, CountsStandBesideTheIconOnEitherHand) {
    ASSERT_EQ(get_ptr_item_statistics(kPistolHud)->ammoType, 1);
    ASSERT_TRUE(get_ptr_item_statistics(kThrowingKnifeHud)->flags & ITEM_FLAG_ONE_COUNT);
    // The right icon is centred on 261: the magazine's box ends at 261 - 2 - 4 = 255 and the
    // reserve's starts at 261 + 3 + 3 = 267. On the left hand, centred on 59, the magazine moves
    // to the icon's right and starts at 64, and the reserve ends at 52.
    constexpr int32_t right = 320 - 59, left = 59; // icon width 5: halves 2 and 3
    const struct {
        const char* name;
        int hand;
        int32_t item, magazine, reserve;
        std::vector<std::array<int32_t, 2>> want;
    } cases[] = {
        {"pistol, empty reserve: the magazine alone", 0, kPistolHud, 7, 0, {{right - 2 - 4 - width(7), right - 2 - 4}}},
        {"pistol with a reserve", 0, kPistolHud, 7, 20,
         {{right - 2 - 4 - width(7), right - 2 - 4}, {right + 3 + 3, right + 3 + 3 + width(20)}}},
        {"left hand mirrors the sides", 1, kPistolHud, 7, 20,
         {{left + 2 + 3, left + 2 + 3 + width(7)}, {left - 3 - 4 - width(20), left - 3 - 4}}},
        {"throwing knives: one count", 0, kThrowingKnifeHud, 0, 3, {{right + 3 + 3, right + 3 + 3 + width(3)}}},
        {"throwing knives, none left: still one count", 0, kThrowingKnifeHud, 0, 0, {{right + 3 + 3, right + 3 + 3 + width(0)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both hands are emptied first, or the weapon of the case before would add its boxes when
        // the hand changes.
        hold(0, 0, 0);
        hold(1, 0, 0);
        give(c.hand, c.item, c.magazine, c.reserve);
        EXPECT_EQ(boxes(), c.want);
    }
    // The knives of the last case are still held and showed a count of 0 just before, so it is the
    // mask that empties the list.
    player.ammoHideMask = 8;
    EXPECT_TRUE(boxes().empty()) << "hidden";
}

TEST_F(HudAmmo, AnIconFailingValidationDrawsThePlaceholderCountsAFaultAndKeepsTheCounts) {
    // The width of this entry is 0.
    ImageEntry broken = {2232, 0, 14, 0, 0, 3, 2, 2, 0};
    ammo9mmimage = &broken;
    give(0, kPistolHud, 7, 20);
    // Half of 10 lies on either side, so the magazine's box ends at 261 - 5 - 4 = 252 and the
    // reserve's starts at 261 + 5 + 3 = 269.
    constexpr int32_t x = 320 - 59; // the placeholder counts 10 wide
    const std::vector<std::array<int32_t, 2>> want = {{x - 5 - 4 - width(7), x - 5 - 4},
                                                      {x + 5 + 3, x + 5 + 3 + width(20)}};
    testing::internal::CaptureStderr();
    EXPECT_EQ(boxes(), want);
    testing::internal::GetCapturedStderr();
    // Checked before the second draw below, so that the number covers a single draw.
    EXPECT_EQ(g_hud_image_fault_count, 1);
    // The placeholder: filled rectangles without a colour of their own, 10 pixels wide, on the baseline.
    Gfx* end = generate_ammo_total_microcode(buf.data());
    const Fills f = fillsOf(buf.data(), end);
    EXPECT_TRUE(f.colours.empty());
    // The rectangle (256, 208, 266, 220) is searched for because the list also holds the boxes
    // behind the counts.
    EXPECT_NE(std::find(f.rects.begin(), f.rects.end(), Rect{x - 5, 240 - 20 - 12, x + 5, 240 - 20}), f.rects.end());
}


// ---- The icon fault switches, read once: in a fresh child ----

// The pistol's counts drawn with a valid icon in place and type 1 faulted by the switch.
std::vector<std::array<int32_t, 2>> faultedPistolBoxes(HudAmmo* t, const char* name) {
    static ImageEntry icon = {2231, 5, 12, 0, 0, 3, 2, 2, 0};
    // The variable must be set and the cached environment reset before anything draws, because the
    // switch is read once. Both changes outlive this call, which is why it runs in a child.
    setenv(name, "1", 1);
    port_env_reset_for_tests();
    ammo9mmimage = &icon;
    t->giveFor(0, kPistolHud, 7, 20);
    return t->boxesFor();
}

TEST_F(HudAmmo, TheIconFaultLeavesThePistolWithoutAnIconAndItsCountsDrawn) {
    // The child's lambda captures nothing, so the fixture and the expected boxes have to be static
    // for it to reach them.
    static HudAmmo* self = this;
    static std::vector<std::array<int32_t, 2>> want;
    constexpr int32_t x = 320 - 59; // no icon: 5 wide
    want = {{x - 2 - 4 - width(7), x - 2 - 4}, {x + 3 + 3, x + 3 + 3 + width(20)}};
    testsupport::runFresh(
        [] {
            CHILD_CHECK(faultedPistolBoxes(self, "HALVO_AMMO_ICON_FAULT") == want);
            // The valid icon is 5 wide as well, so the boxes alone could not show that it is gone.
            // The null image for type 1 does, and type 3 shows that other types keep theirs.
            CHILD_CHECK(portGetAmmoImage(1) == nullptr && portGetAmmoImage(3) == rifleammoimage);
            // A missing icon is not counted as a fault, unlike one that fails validation.
            CHILD_CHECK(g_hud_image_fault_count == 0);
            std::fprintf(stderr, "counts without the icon\n");
        },
        "^counts without the icon\n$");
}

TEST_F(HudAmmo, TheInvalidIconFaultDrawsThePlaceholderAndCountsAFault) {
    static HudAmmo* self = this;
    static std::vector<std::array<int32_t, 2>> want;
    constexpr int32_t x = 320 - 59; // the placeholder: 10 wide
    want = {{x - 5 - 4 - width(7), x - 5 - 4}, {x + 5 + 3, x + 5 + 3 + width(20)}};
    testsupport::runFresh(
        [] {
            // The entry put in place is the same valid one as in the test above, so the
            // placeholder comes from the switch.
            CHILD_CHECK(faultedPistolBoxes(self, "HALVO_AMMO_ICON_FAULT_INVALID") == want);
            CHILD_CHECK(g_hud_image_fault_count == 1);
            std::fprintf(stderr, "placeholder\n");
        },
        "placeholder\n$");
}

} // namespace
