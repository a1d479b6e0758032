// front_watch_draw_test.cpp -- the open watch's picture: the background's commands and flattening, the
// static burst, tab colours, slider shapes, the model state, each player's own lists, and the page texts
// seen through the text audit (objectives and their status lines, the inventory's cut line).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/text_bank_format.h"
#include "game/chr/chr.h"
#include "game/dyn/dyn.h"
#include "game/front/front.h"
#include "game/front/front_local.h"
#include "game/front/front_rules.h"
#include "game/gu/gu.h"
#include "game/gun/gun.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/objective/objective.h"
#include "game/setup/setup.h"
#include "game/tavoview/tavoview_watch_lists.h"
#include "game/text/text.h"
#include "game/vi/vi.h"
#include "platform/log/log_budget.h"
#include "platform/rom/rom.h"
#include "support/inventory.h"
#include "support/scripted_pads.h"
#include "support/switches.h"
#include "support/temp_dir.h"
#include "support/text_audit.h"
#include "tests/game/tavoview/tavoview_players.h"
#include "tools/fixture/fixture_setup.h"
#include "tools/fixture/fixture_text.h"

namespace {

using WordsFrontWatchDraw = std::vector<uint32_t>;

// One display-list command as two 64-bit words. w1 is that wide because many commands carry a host
// pointer there, which matrixAt, listAt and firstVertices cast back.
struct CmdFrontWatchDraw {
    uint64_t w0, w1;
    bool operator==(const CmdFrontWatchDraw&) const = default;
};
// gtest prints a failed comparison through this operator. The closing std::dec matters: without it
// later numbers on the same stream would come out in hex.
std::ostream& operator<<(std::ostream& o, const CmdFrontWatchDraw& c) {
    return o << std::hex << "{0x" << c.w0 << ", 0x" << c.w1 << "}" << std::dec;
}

// The complete first word of a call to another display list; calls() compares all of w0 with it,
// and w1 is then the called list's address.
constexpr uint64_t kDl = 0x06000000;
// A command with this first word has a pointer to a float Mtxf in w1, which is what lets matrixAt
// read it back.
constexpr uint64_t kMtxFloat = 0x010A0040;
constexpr uint64_t kPipe = 0xE7000000, kMode = 0xB900031D, kComb = 0xFCFFFFFF, kPrimFrontWatchDraw = 0xFA000000;

// Objective texts of a bank of our own: short, and long enough to end right of the screen's middle.
const std::vector<std::string> kObjectiveTexts = {"SHORT ONE\n", "ONLY FROM ONE\n",
                                                  "A MUCH LONGER OBJECTIVE TEXT THAT RUNS ACROSS\n", "LOST\n"};
// Shared by the objective texts and the made-up inventory names. Each test that uses it fills it
// from ownTexts, and TearDown empties it again.
constexpr int kObjectiveBank = 42;

// Fixture for one player with an initialised watch: fonts come from a small image, bank 43 holds
// the fixture's texts and the watch face lists are built. Tests set the player's record and the
// watch globals, call draw(), then check the copied commands or, through startAudit() and drawn(),
// the texts. Much of this state is global, so whatever a test changes has to be put back in
// TearDown or by the test itself.
class WatchDraw : public tavoviewtest::Players {
protected:
    fixture::Image img = fixture::fxNewImage();
    // Kept as a member because langSetBank is given a pointer to these bytes; they have to live
    // until TearDown has withdrawn the bank. The same goes for ownTexts.
    std::vector<uint8_t> watchTexts = textbankfmt::build(fixture::fxTextBankTexts(43));
    std::vector<uint8_t> ownTexts;
    // draw() fills this from the start each time, so a second draw overwrites the first one's
    // commands. Tests therefore work on the copy draw() returns.
    std::vector<Gfx> list = std::vector<Gfx>(32768);
    MtxFixed face{};
    uint8_t* setupFile = nullptr;
    testsupport::TempDir dir;

    void SetUp() override {
        // The fonts must be in the image before it is loaded, and the image loaded before
        // load_font_tables, whose result the pointer check below confirms.
        ASSERT_TRUE(fixture::fxPutFonts(img)) << img.error;
        ASSERT_EQ(testsupport::loadImageFile(img), "");
        Players::SetUp();
        load_font_tables();
        ASSERT_NE(ptrFontSmallChars, nullptr);
        langSetBank(43, watchTexts.data(), uint32_t(watchTexts.size()));
        dynInitMemory();
        testsupport::scriptPads();
        init_watch_at_start_of_stage(34);
        auto_watch_page = -1;
        auto_watch_close = -1;
        j_text_trigger = 0;
        tavoviewBuildWatchFaceLists();
        Mtxf identity;
        // With an identity face, the matrices in the drawn list hold the watch's own scale factors
        // directly, so a test can read m[2][2] as 0.25 and need not divide out a camera.
        matrix_4x4_set_identity(&identity);
        guMtxF2L(&identity, &face);
        // The inventory test expects its log line to appear, so the budget starts fresh here and
        // does not depend on what earlier tests logged.
        logBudgetReset(LogArea::Game);
    }
    void TearDown() override {
        testsupport::setSwitch("HALVO_TEXT_AUDIT", nullptr);
        // The banks point into this fixture's vectors, which die with it, so they are withdrawn
        // before the next test can look a text up.
        langSetBank(43, nullptr, 0);
        langSetBank(kObjectiveBank, nullptr, 0);
        // The converted arrays are released before the setup bytes, the same order as in
        // loadObjectives. For tests that loaded no setup, setupFile is still null and free does
        // nothing.
        setupFreeConvertedArrays();
        std::free(setupFile);
        something_with_stage_objectives();
        // Clears every stage flag, as the objectives test sets 0x1 and 0x8 and a later test would
        // otherwise begin with objectives already decided.
        chrUnsetStageFlags(nullptr, 0xFFFFFFFFu);
        lvlSetSelectedDifficulty(0);
        auto_watch_page = -2;
        // The burst test lowers this value. 224 is what the background test expects to find, so it
        // has to be back in place whatever order the tests run in.
        g_WatchBackgroundGreen = 224;
        Players::TearDown();
        platformReleaseRom();
    }

    // Draws the current player's watch and returns a copy of the commands from the list's start up
    // to the end pointer. The tests pass 0 while the watch opens or closes and 1 when a page is
    // open. Pointers inside the copied commands still lead to the original matrices, vertices and
    // lists.
    std::vector<CmdFrontWatchDraw> draw(int32_t open) {
        Gfx* end = draw_watch_menu(list.data(), &face, open);
        std::vector<CmdFrontWatchDraw> out;
        for (Gfx* g = list.data(); g < end; ++g) out.push_back({g->w0, g->w1});
        return out;
    }
    // Keeps just the list calls, in order. For the bare background that leaves five: armour,
    // health, band, disc, tabs.
    static std::vector<CmdFrontWatchDraw> calls(const std::vector<CmdFrontWatchDraw>& cmds) {
        std::vector<CmdFrontWatchDraw> out;
        for (const CmdFrontWatchDraw& c : cmds)
            if (c.w0 == kDl) out.push_back(c);
        return out;
    }
    static const Mtxf& matrixAt(const CmdFrontWatchDraw& c) { return *reinterpret_cast<const Mtxf*>(uintptr_t(c.w1)); }
    static const Gfx* listAt(const CmdFrontWatchDraw& c) { return reinterpret_cast<const Gfx*>(uintptr_t(c.w1)); }
    // Counts up to and including the command whose top byte is 0xB8, which ends a list. There is
    // no other limit, so the list passed in must contain one.
    static int listLength(const Gfx* l) {
        int n = 1;
        while ((l[n - 1].w0 >> 24) != 0xB8) ++n;
        return n;
    }
    // Valid just for a list whose first command loads vertices, since it takes that command's w1
    // as their address. The 29-command disc has its rim in the second command and needs the extra
    // step in the burst test.
    static GfxVertex* firstVertices(const Gfx* l) { return reinterpret_cast<GfxVertex*>(uintptr_t(l[0].w1)); }

    // Records of the stage's object list registered as the setup loader does.
    void loadObjectives(const std::vector<WordsFrontWatchDraw>& records) {
        something_with_stage_objectives();
        fixture::FxSetupOptions o;
        o.extraPropDefs = records;
        const std::vector<uint8_t> bytes = fixture::fxSetupBytes(o);
        setupFreeConvertedArrays();
        std::free(setupFile);
        // bytes is local to this function, so the setup is copied to a block that outlives it and
        // stays in place until the next load or TearDown.
        setupFile = static_cast<uint8_t*>(std::malloc(bytes.size()));
        std::memcpy(setupFile, bytes.data(), bytes.size());
        // Whatever the conversion prints is captured and dropped, which keeps it out of the test's
        // output.
        testing::internal::CaptureStderr();
        setupConvertFile(setupFile, uint32_t(bytes.size()));
        // sizepropdef gives a record's length in 32-bit words, hence the step through uint32_t: a
        // record of 4 words moves p on by 16 bytes. The walk ends at the type 48 record, and type
        // 23 marks the objectives to register.
        for (PropDef* p = g_CurrentSetup.propDefs; p && p->type != 48;
             p = reinterpret_cast<PropDef*>(reinterpret_cast<uint32_t*>(p) + sizepropdef(p)))
            if (p->type == 23) add_ptr_to_objective(reinterpret_cast<ObjectiveRecord*>(p));
        testing::internal::GetCapturedStderr();
    }
    // Each audit in a file of its own.
    std::string audit() { return (dir / ("audit" + std::to_string(audits_) + ".jsonl")).string(); }
    // The counter goes up before the switch is set, so the first audit writes audit1.jsonl and
    // audit() keeps naming that file until the next start. Reusing one name would mix the texts of
    // two draws.
    void startAudit() {
        ++audits_;
        testsupport::setSwitch("HALVO_TEXT_AUDIT", audit().c_str());
    }
    int audits_ = 0;
    using Drawn = testsupport::AuditedText;
    // Ends the audit before reading its file, so draws made after this call are not recorded until
    // startAudit() runs again.
    std::vector<Drawn> drawn() {
        testsupport::setSwitch("HALVO_TEXT_AUDIT", nullptr);
        return testsupport::readTextAudit(audit());
    }
};

// ---- Background ----

TEST_F(WatchDraw, OpeningAndClosingDrawOnlyTheBackgroundFlattenedByTheOpenProgress) {
    // States 4 and 6 take their depth from the open progress; 3 and 7 use the fixed 0.05, which
    // makes the expected depth scale 0.25 * 0.05 = 0.0125.
    const struct {
        int32_t state;
        bool progress; // flattened by the open progress, else by 0.05
    } cases[] = {{4, true}, {6, true}, {3, false}, {7, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        dynInitMemory();
        record().watchState = c.state;
        // Read after the state is set and before the draw, so both see the same progress.
        const float s = c.progress ? tavoviewWatchAnimationRelated() : 0.05f;
        const std::vector<CmdFrontWatchDraw> cmds = draw(0);
        EXPECT_EQ(lvlGetDrawWorldFlag(), 1);
        EXPECT_EQ(get_TAVOdata_outside_watch_menu_flag(), 1);
        // The 22 are 5 state commands, 2 matrices, 7 commands around the armour and health calls,
        // the band, 3 more state commands, the disc, then 2 state commands and the tabs. The fixed
        // indices below and in the other tests rest on this layout.
        ASSERT_EQ(cmds.size(), 22u) << "the background alone";
        const TavoviewWatchLists own = tavoviewWatchLists(0);
        const std::vector<CmdFrontWatchDraw> head = {{kPipe, 0}, {0xBA001402, 0}, {kMode, 0x005041C8}, {kComb, 0xFFFE793C},
                                       {kPrimFrontWatchDraw, 0xE6E6E600}};
        EXPECT_EQ(std::vector<CmdFrontWatchDraw>(cmds.begin(), cmds.begin() + 5), head);
        EXPECT_EQ(cmds[5].w0, kMtxFloat);
        EXPECT_EQ(cmds[6].w0, kMtxFloat);
        EXPECT_NEAR(matrixAt(cmds[5]).m[2][2], 0.25f, 1e-6f) << "a quarter of the face";
        EXPECT_NEAR(matrixAt(cmds[6]).m[0][0], 0.25f, 1e-6f);
        EXPECT_NEAR(matrixAt(cmds[6]).m[2][2], 0.25f * s, 1e-6f) << "depth flattened";
        // The armour and health arcs come after the second matrix here, so they are flattened
        // along with the rest. Their addresses are compared, which also proves they are this
        // player's lists.
        const std::vector<CmdFrontWatchDraw> rest = {{0xB6000000, 0x3000},
                                       {kDl, uint64_t(uintptr_t(own.armour))},
                                       {kDl, uint64_t(uintptr_t(own.health))},
                                       {kPipe, 0},
                                       {kMode, 0x00504240},
                                       {kComb, 0xFFFDF6FB},
                                       {kPrimFrontWatchDraw, 0x00FF0000}};
        EXPECT_EQ(std::vector<CmdFrontWatchDraw>(cmds.begin() + 7, cmds.begin() + 14), rest);
        EXPECT_EQ(cmds[14].w0, kDl) << "the band";
        const std::vector<CmdFrontWatchDraw> disc = {{kPipe, 0}, {kMode, 0x005041C8}, {kComb, 0xFFFE793C}};
        EXPECT_EQ(std::vector<CmdFrontWatchDraw>(cmds.begin() + 15, cmds.begin() + 18), disc);
        EXPECT_EQ(cmds[18].w0, kDl) << "the disc";
        const std::vector<CmdFrontWatchDraw> tabs = {{kMode, 0x00504240}, {kComb, 0xFFFE793C}, {kDl, uint64_t(uintptr_t(own.tabs))}};
        EXPECT_EQ(std::vector<CmdFrontWatchDraw>(cmds.begin() + 19, cmds.end()), tabs);
        EXPECT_EQ(g_WatchBackgroundGreen, 224);
    }
}

TEST_F(WatchDraw, AnOpenPageCallsTheArcsUnflattenedThenFlattensOnlyDuringATurn) {
    record().watchState = 5;
    watch_screen_index = 3;
    std::vector<CmdFrontWatchDraw> cmds = draw(1);
    EXPECT_EQ(lvlGetDrawWorldFlag(), 0);
    EXPECT_EQ(get_TAVOdata_outside_watch_menu_flag(), 0);
    const TavoviewWatchLists own = tavoviewWatchLists(0);
    // On an open page the arcs follow the first matrix directly and the second matrix moves from
    // index 6 to 9. The total stays the same, so the band, disc and tabs keep their indices.
    const std::vector<CmdFrontWatchDraw> arcs = {{0xB6000000, 0x3000},
                                   {kDl, uint64_t(uintptr_t(own.armour))},
                                   {kDl, uint64_t(uintptr_t(own.health))}};
    EXPECT_EQ(std::vector<CmdFrontWatchDraw>(cmds.begin() + 6, cmds.begin() + 9), arcs);
    ASSERT_EQ(cmds[9].w0, kMtxFloat);
    EXPECT_NEAR(matrixAt(cmds[9]).m[2][2], 0.25f, 1e-6f);

    // Half way through a turn from 60 to 40 degrees: x = 10, t = 100 / 20 capped at 1; a quarter: 25 / 20.
    // A turn of 60 to 50 at a quarter: x = 2.5, t = 6.25 / 10.
    trigger_watch_zoom(50.0f, 20.0f);
    // The turn's fields are set by hand after the trigger, which pins it at exactly 5 of 20
    // whatever the trigger stored. The assertion then confirms that it still counts as running.
    record().zoomFrom = 60.0f;
    record().zoomTo = 50.0f;
    record().zoomTime = 5.0f;
    record().zoomDuration = 20.0f;
    ASSERT_TRUE(check_watch_page_transistion_running());
    dynInitMemory();
    cmds = draw(1);
    ASSERT_EQ(cmds[9].w0, kMtxFloat);
    EXPECT_NEAR(matrixAt(cmds[9]).m[2][2], 0.25f * 0.625f, 1e-5f);
    EXPECT_EQ(cmds.size(), 22u) << "nothing of the page while the turn runs";
}

// At 224 the disc is the 29-command opaque form. The two lower values give the 17-command strips
// in the translucent mode, followed by the static bar.
TEST_F(WatchDraw, ABurstDrawsTheDiscInStripsTranslucentWithTheStaticBar) {
    record().watchState = 5;
    watch_screen_index = 4;
    const struct {
        int32_t green, barZ, staticAlpha;
        int discCommands;
        uint64_t discMode;
        bool bar;
    } cases[] = {{224, 0, 0, 29, 0x005041C8, false}, {128, 100, 384, 17, 0x0050004B, true},
                 {200, -342, 96, 17, 0x0050004B, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.green);
        dynInitMemory();
        g_WatchBackgroundGreen = c.green;
        watch_static_bar_z = c.barZ;
        watch_static_alpha = c.staticAlpha;
        const std::vector<CmdFrontWatchDraw> cmds = draw(1);
        ASSERT_GE(cmds.size(), 22u);
        EXPECT_EQ(cmds[16], (CmdFrontWatchDraw{kMode, c.discMode}));
        const Gfx* band = listAt(cmds[14]);
        const Gfx* disc = listAt(cmds[18]);
        EXPECT_EQ(listLength(disc), c.discCommands);
        EXPECT_EQ(listLength(band), 17);
        GfxVertex* discVertices = firstVertices(disc);
        // The 29-command disc loads its centre vertex first, so the 30 rim vertices hang on the
        // second command. The strip form loads its vertices straight away.
        if (c.discCommands == 29) discVertices = reinterpret_cast<GfxVertex*>(uintptr_t(disc[1].w1)); // the centre
        // Despite its name, g_WatchBackgroundGreen ends up in the alpha byte of every band and
        // disc vertex checked here.
        for (int i = 0; i < 30; ++i) {
            EXPECT_EQ(discVertices[i].cn[3], c.green) << i;
            EXPECT_EQ(firstVertices(band)[i].cn[3], c.green) << i;
        }
        const TavoviewWatchLists own = tavoviewWatchLists(0);
        // The bar comes straight after the 22 background commands. On an open page other commands
        // can stand at 22 and 23, so the list being longer proves nothing and both words have to
        // match.
        const bool barCalled = cmds.size() > 23 && cmds[22] == (CmdFrontWatchDraw{kMode, 0x005041C8}) &&
                               cmds[23] == (CmdFrontWatchDraw{kDl, uint64_t(uintptr_t(own.bar))});
        EXPECT_EQ(barCalled, c.bar);
        if (!c.bar) continue;
        // Half the chord of a circle of radius 462 (462 squared is 213444) at height barZ, so the
        // bar's ends stay on the disc's edge. For barZ 100 it is the root of 203444, cut to 451;
        // for -342 the root of 96480, cut to 310.
        const int w = int(std::sqrt(double(213444 - c.barZ * c.barZ)));
        const GfxVertex* v = record().watchStaticVertices;
        const int xs[4] = {-w, -w, w, w}, zs[4] = {c.barZ, c.barZ + 4, c.barZ, c.barZ + 4};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(v[i].x, xs[i]) << i;
            EXPECT_EQ(v[i].y, 0);
            EXPECT_EQ(v[i].z, zs[i]) << i;
            EXPECT_EQ(v[i].cn[0], 0);
            EXPECT_EQ(v[i].cn[1], 160);
            EXPECT_EQ(v[i].cn[2], 0);
            // The alpha wraps instead of being clamped: 384 is stored as 128, while 96 is stored
            // unchanged.
            EXPECT_EQ(v[i].cn[3], uint8_t(c.staticAlpha)) << "kept as a byte";
        }
    }
}

TEST_F(WatchDraw, TheOpenPagesTabIsBrightOrDimmedWhileARowIsSelected) {
    for (int page = 0; page < 5; ++page)
        for (int selected = 0; selected < 2; ++selected) {
            SCOPED_TRACE(testing::Message() << "page " << page << " selected " << selected);
            watch_screen_index = page;
            watch_item_is_actively_selected = selected;
            set_page_rectangle_colors();
            // The five tabs have four vertices each in page order, so v / 4 is the tab's page:
            // page 2 owns vertices 8 to 11. A closed tab has the same colour whether or not a row
            // is selected.
            for (int v = 0; v < 20; ++v) {
                const GfxVertex& x = record().watchTabVertices[v];
                const bool open = v / 4 == page;
                const uint8_t want[3] = {uint8_t(!open ? 0x20 : selected ? 0x30 : 0x50),
                                         uint8_t(!open ? 0x70 : selected ? 0xA0 : 0xF0),
                                         uint8_t(!open ? 0x20 : selected ? 0x30 : 0x50)};
                EXPECT_EQ(x.cn[0], want[0]) << v;
                EXPECT_EQ(x.cn[1], want[1]) << v;
                EXPECT_EQ(x.cn[2], want[2]) << v;
                EXPECT_EQ(x.cn[3], 0xF0) << v;
            }
        }
    // This is a global and not part of the fixture's TearDown, so the test resets it.
    watch_item_is_actively_selected = 0;
}

// Split screen: the lists are read after every view is built, so each view must name its own.
TEST_F(WatchDraw, EachPlayersBackgroundCallsItsOwnLists) {
    start(2);
    dynInitMemory();
    // SetUp built the lists while there was one player, so they are built again for each of the
    // two, with that player current.
    for (int p = 0; p < 2; ++p) {
        set_cur_player(p);
        tavoviewBuildWatchFaceLists();
    }
    std::vector<CmdFrontWatchDraw> got[2];
    // Both views are drawn before either is checked, as in a split-screen frame. Lists shared
    // between the players would then show up as the wrong address for one of them.
    for (int p = 0; p < 2; ++p) {
        set_cur_player(p);
        record().watchState = 4;
        got[p] = calls(draw(0));
    }
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        const TavoviewWatchLists own = tavoviewWatchLists(p);
        ASSERT_EQ(got[p].size(), 5u);
        EXPECT_EQ(got[p][0].w1, uint64_t(uintptr_t(own.armour)));
        EXPECT_EQ(got[p][1].w1, uint64_t(uintptr_t(own.health)));
        EXPECT_EQ(got[p][4].w1, uint64_t(uintptr_t(own.tabs)));
    }
    // Without this, the checks above would also pass if both players were given the same lists.
    EXPECT_NE(got[0][0].w1, got[1][0].w1);
}

// ---- Models and sliders ----

TEST_F(WatchDraw, TheModelRenderStateIsFifteenCommandsOverTheWholeFrame) {
    Gfx* end = watch_item_render_setup(list.data());
    std::vector<CmdFrontWatchDraw> got;
    for (Gfx* g = list.data(); g < end; ++g) got.push_back({g->w0, g->w1});
    // The scissor corner is in quarter pixels, x from bit 12 up and y in the low 12 bits. A 320 x
    // 240 frame would give 1280 and 960, that is 0x5003C0.
    const uint64_t scissor = uint64_t(viGetX() * 4) << 12 | uint64_t(viGetY() * 4);
    const std::vector<CmdFrontWatchDraw> want = {
        {0xB7000000, 0x00002000}, {0xBA001402, 0},          {0xBA001701, 0x00800000}, {0xED000000, scissor},
        {0xBA001001, 0},          {0xBA000E02, 0},          {0xBA001102, 0},          {0xBA001301, 0x00080000},
        {0xBA000C02, 0x00002000}, {0xBA000903, 0x00000C00}, {0xFCFFFFFF, 0xFFFE793C}, {0xBA000801, 0},
        {0xB9000002, 0},          {0xB900031D, 0x0F0A4000}, {0xBA000602, 0}};
    EXPECT_EQ(got, want);
}

// Left and right x of the track, fill and blend quads, and the fill's colour.
TEST_F(WatchDraw, SliderShapesFollowTheVolume) {
    // The half-volume row follows the formula in the music test below: f is just over 0.5, a =
    // int(30 * 0.69998) = 20, and 620 * f - 319 is about -8.99, which truncates toward zero to -8.
    // At volume 0 the fill has no width, and at full volume the track and blend have none.
    const struct {
        int32_t volume;
        int track[2], fill[2], blend[2];
        uint8_t fillColour[3];
    } cases[] = {
        {0, {-263, 301}, {-299, -299}, {-299, -263}, {64, 128, 64}},
        {32767, {301, 301}, {-299, 301}, {301, 301}, {112, 224, 112}},
        {16384, {31, 301}, {-299, -8}, {-8, 31}, {88, 176, 88}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        GfxVertex v[12];
        // All three quads start as the same rectangle, x from -299 to 301 and z from -275 to -255.
        // The slider code then has to move just their x, which is why z is expected unchanged.
        for (int i = 0; i < 3; ++i) setup_watch_rectangles(v + 4 * i, 0, 0, 600, 20, -299, -275);
        shape_watch_volume_slider(v, float(c.volume) / 32767.0f);
        const int* spans[3] = {c.track, c.fill, c.blend};
        for (int q = 0; q < 3; ++q) {
            EXPECT_EQ(v[4 * q].x, spans[q][0]) << q;
            EXPECT_EQ(v[4 * q + 1].x, spans[q][0]) << q;
            EXPECT_EQ(v[4 * q + 2].x, spans[q][1]) << q;
            EXPECT_EQ(v[4 * q + 3].x, spans[q][1]) << q;
            EXPECT_EQ(v[4 * q].z, -275);
            EXPECT_EQ(v[4 * q + 1].z, -255);
        }
        EXPECT_EQ(v[0].cn[1], 0x40);
        EXPECT_EQ(v[0].cn[3], 0xE0);
        // Vertices 4 to 7 are the fill and 8 and 9 the blend's left edge, so the blend starts in
        // exactly the fill's colour. Its right edge, 10 and 11, has green 0x70 at every volume.
        for (int i : {4, 5, 6, 7, 8, 9}) {
            EXPECT_EQ(v[i].cn[0], c.fillColour[0]) << i;
            EXPECT_EQ(v[i].cn[1], c.fillColour[1]) << i;
            EXPECT_EQ(v[i].cn[2], c.fillColour[2]) << i;
            EXPECT_EQ(v[i].cn[3], 0xF0) << i;
        }
        EXPECT_EQ(v[10].cn[1], 0x70);
        EXPECT_EQ(v[11].cn[1], 0x70);
    }
}

// Page 3's first slider is the music volume: a lowered volume ends its fill further left.
TEST_F(WatchDraw, TheMusicFillEndsWhereTheVolumeSetsIt) {
    record().watchState = 5;
    watch_screen_index = 3;
    auto fillEnd = [&](int32_t volume) {
        dynInitMemory();
        set_mTrack2Vol(volume);
        const std::vector<CmdFrontWatchDraw> cmds = draw(1);
        // Index 22 skips the background, which sets this same mode itself. The first match
        // followed by a vertex load (top byte 0x04) is the first slider's track; the fill's
        // vertices are loaded two commands after that load.
        for (size_t i = 0; i + 1 < cmds.size(); ++i)
            if (cmds[i] == (CmdFrontWatchDraw{kMode, 0x00504240}) && (cmds[i + 1].w0 >> 24) == 0x04 && i >= 22) {
                const auto* v = reinterpret_cast<const GfxVertex*>(uintptr_t(cmds[i + 3].w1)); // the fill quad
                EXPECT_EQ(v[0].z, -275) << "the music slider comes first";
                return int(v[2].x);
            }
        ADD_FAILURE() << "no slider drawn";
        return 0;
    };
    EXPECT_EQ(fillEnd(32767), 301);
    // For 24575, f is just under 0.75, a = int(30 * 0.45) = 13, and 613 * f - 312 is about 147.7,
    // so the fill ends at 147.
    const float f = 24575.0f / 32767.0f;
    const int a = int(30.0f * (1.2f - f));
    EXPECT_EQ(fillEnd(24575), int(float(600 + a) * f + float(-299 - a)));
    EXPECT_LT(fillEnd(24575), 301);
}

// ---- Texts ----

TEST_F(WatchDraw, TextHelpersCutCountAndFindTheLastLine) {
    char buffer[WATCH_TEXT_BYTES] = "";
    // Longer than the room left in the buffer, so the append has to cut it and keep the
    // terminating zero. Appending to the full buffer afterwards must change nothing.
    const std::string longText(300, 'x');
    watchAppendText(buffer, "ab\n");
    watchAppendText(buffer, longText.c_str());
    EXPECT_EQ(std::strlen(buffer), WATCH_TEXT_BYTES - 1);
    watchAppendText(buffer, "more");
    EXPECT_EQ(std::strlen(buffer), WATCH_TEXT_BYTES - 1);
    // The count is of newlines, so blank lines count too: this text has four. last_text_line, in
    // contrast, passes over trailing empty lines to find the last one with text, and returns it
    // with those newlines still attached.
    EXPECT_EQ(count_text_lines(" \n \n\na: x\n"), 4);
    EXPECT_EQ(count_text_lines(""), 0);
    EXPECT_STREQ(last_text_line(" \n\na: first\nsecond\n\n"), "second\n\n");
    EXPECT_STREQ(last_text_line("one"), "one");
}

// The objectives page: objectives above the selected difficulty are skipped; the status stands on the
// objective's own line when that line ends left of the middle, else on the next; the status words.
TEST_F(WatchDraw, ObjectivesStandWithTheirStatusOnTheirLineOrTheNext) {
    ownTexts = textbankfmt::build(kObjectiveTexts);
    langSetBank(kObjectiveBank, ownTexts.data(), uint32_t(ownTexts.size()));
    auto text = [](int k) { return uint32_t(textbankfmt::textId(kObjectiveBank, k)); };
    // Each objective is its text, one condition on a stage flag, and a closing type 24 record.
    // With flags 0x1 and 0x8 set, the type 26 condition on 0x1 is met, the one on 0x4 stays open,
    // and the type 27 condition on 0x8 fails its objective.
    loadObjectives({fixture::fxObjectiveWords(0, text(0)), fixture::fxOneWordRecord(26, 0x1), {fixture::fxPropDefHead(24)},
                    fixture::fxObjectiveWords(1, text(1), 1), fixture::fxOneWordRecord(26, 0x2), {fixture::fxPropDefHead(24)},
                    fixture::fxObjectiveWords(2, text(2)), fixture::fxOneWordRecord(26, 0x4), {fixture::fxPropDefHead(24)},
                    fixture::fxObjectiveWords(3, text(3)), fixture::fxOneWordRecord(27, 0x8), {fixture::fxPropDefHead(24)}});
    ASSERT_EQ(objectiveGetCount(), 4);
    chrSetStageFlags(nullptr, 0x1 | 0x8);
    record().watchState = 5;
    watch_screen_index = 4;
    mission_brief_index = 4;
    lvlSetSelectedDifficulty(0);
    startAudit();
    draw(1);
    const std::vector<Drawn> d = drawn();
    std::vector<Drawn> lines, statuses;
    for (const Drawn& x : d) {
        // The audit has every text of the page; x tells them apart, 60 for the objective lines and
        // 175 for their statuses.
        if (x.x == 60 && x.text.find(": ") != std::string::npos) lines.push_back(x);
        if (x.x == 175) statuses.push_back(x);
    }
    ASSERT_EQ(lines.size(), 3u) << "objective 1 applies from difficulty 1";
    ASSERT_EQ(statuses.size(), 3u);
    // a: short, complete, on its own line; b: long, open, on the line after its own; c: failed, on its own
    // line after b's two and two gaps.
    EXPECT_EQ(lines[0].text, " \\na: SHORT ONE\\n");
    EXPECT_EQ(statuses[0].text, " \\nDONE\\n");
    EXPECT_EQ(statuses[0].colour, "0xA0FFA0F0");
    // Texts share one y and are moved down by leading newlines, which the audit writes as a
    // backslash and n. Three stand before b and four before its status, so OPEN is one line lower;
    // c and FAILED both have six and share a line.
    EXPECT_EQ(lines[1].text, " \\n \\n\\nb: A MUCH LONGER OBJECTIVE TEXT THAT RUNS ACROSS\\n");
    EXPECT_EQ(statuses[1].text, " \\n \\n \\n\\nOPEN\\n");
    EXPECT_EQ(statuses[1].colour.substr(0, 4), "0x40");
    EXPECT_EQ(lines[2].text, " \\n \\n \\n\\n \\n\\nc: LOST\\n");
    EXPECT_EQ(statuses[2].text, " \\n \\n \\n\\n \\n\\nFAILED\\n");
    EXPECT_EQ(statuses[2].colour, "0x00FF00B0");
    EXPECT_EQ(lines[0].y, statuses[0].y);
    EXPECT_EQ(overlap_correction, -1) << "reset after the list";

    // At difficulty 1 the second objective is shown as b.
    lvlSetSelectedDifficulty(1);
    dynInitMemory();
    startAudit();
    draw(1);
    int shown = 0;
    for (const Drawn& x : drawn()) shown += x.x == 60 && x.text.find(": ") != std::string::npos;
    EXPECT_EQ(shown, 4);
}

// An inventory whose names pass 1,999 characters: one line per run naming the row, and the names that fit.
TEST_F(WatchDraw, AnOverlongInventoryIsCutWithOneLinePerRun) {
    std::vector<std::string> names;
    // Each name is 100 characters with its newline, so 19 of them fit in 1,999 and the 20th passes
    // it.
    for (int k = 0; k < 24; ++k) names.push_back(std::string(99, char('A' + k)) + "\n");
    ownTexts = textbankfmt::build(names);
    langSetBank(kObjectiveBank, ownTexts.data(), uint32_t(ownTexts.size()));
    testsupport::InventoryPool<32> pool;
    pool.attach(record());
    uint16_t saved[ITEM_COUNT];
    // The item table is global and outlives the test, so its text ids are saved before they are
    // pointed at the made-up names.
    for (int i = 0; i < ITEM_COUNT; ++i) saved[i] = uint16_t(gitem_structs[i].watchShortText);
    for (int i = 1; i <= 24; ++i) gitem_structs[i].watchShortText = textbankfmt::textId(kObjectiveBank, i - 1);
    for (int i = 1; i <= 24; ++i) tavoinvAddInvItem(i);
    const int32_t rows = tavoinvCountTotalItemsInInv();
    ASSERT_GE(rows, 21) << "enough names to pass 1,999 characters";
    int firstLong = -1, total = 0;
    for (int r = 0; r < rows && firstLong < 0; ++r) {
        const char* n = tavoinvGetNameByIndex(r);
        // A row may have no name; it then adds nothing to the length.
        total += n ? int(std::strlen(n)) : 0;
        if (total > 1999) firstLong = r;
    }
    ASSERT_GE(firstLong, 0);
    record().watchState = 5;
    watch_screen_index = 1;
    testing::internal::CaptureStderr();
    startAudit();
    draw(1);
    const std::vector<Drawn> d = drawn();
    // A second draw in the same run, after the audit has ended, shows that the line is not logged
    // again for every frame.
    dynInitMemory();
    draw(1);
    const std::string err = testing::internal::GetCapturedStderr();
    // Copied into a string before the item table is restored, because the row's name is looked up
    // through that table.
    const std::string firstName = tavoinvGetNameByIndex(0);
    for (int i = 0; i < ITEM_COUNT; ++i) gitem_structs[i].watchShortText = saved[i];
    const std::string line = "[WATCH] Inventory text truncated at item " + std::to_string(firstLong) + "\n";
    // Equal first and last positions mean at most one copy of the line. They are also equal when
    // it is absent, so the next check is needed as well.
    EXPECT_EQ(err.find(line), err.rfind(line)) << err;
    EXPECT_NE(err.find(line), std::string::npos) << err;
    bool listSeen = false;
    for (const Drawn& x : d) {
        if (x.x != 78 || x.y != 140) continue;
        listSeen = true;
        std::string plain;
        // Turns each backslash pair of the audit back into a newline; the inner ++i steps over the
        // escaped letter.
        for (size_t i = 0; i < x.text.size(); ++i) plain += x.text[i] == '\\' ? (++i, '\n') : x.text[i];
        EXPECT_EQ(plain.substr(0, firstName.size()), firstName);
    }
    EXPECT_TRUE(listSeen);
}

} // namespace
