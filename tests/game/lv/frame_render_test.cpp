// The frame render pass on stages loaded from fixture images: the commands it writes around the
// views, the first-frame room preload and its failures, the per-view steps in the shuffled order and
// the position sync.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/bg/bg.h"
#include "game/dyn/dyn.h"
#include "game/lv/lv.h"
#include "game/memp/memp.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/ob/ob.h"
#include "game/player/player.h"
#include "game/player/player_local.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/vi/vi.h"
#include "platform/env/port_env.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_address_map.h"
#include "renderer/gfx_regions.h"
#include "support/boot_fixture.h"
#include "support/mp_settings.h"
#include "support/gun_stage.h"
#include "support/inventory.h"
#include "support/player_standin.h"
#include "support/standard_image.h"
#include "support/switches.h"
#include "tools/fixture/fixture_stage.h"

namespace {

using namespace fixture;

constexpr int32_t kTitleFrameRender = 90;
constexpr int32_t kStage = kFxStage;
constexpr int32_t kRoomless = 200; // no table has a row for it: a stage without rooms
constexpr int kListCommands = 8192;

struct Words {
    uint64_t w0, w1;
    bool operator==(const Words&) const = default;
};
void PrintTo(const Words& w, std::ostream* os) { *os << std::hex << "{0x" << w.w0 << ", 0x" << w.w1 << "}"; }

std::vector<Words> words(const Gfx* from, const Gfx* to) {
    std::vector<Words> out;
    for (const Gfx* g = from; g < to; ++g) out.push_back({g->w0, g->w1});
    return out;
}

// An object prop of the pool for the record, at the head of the active list; null when the pool is empty.
PropRecord* activeObject(ObjectRecord& obj) {
    PropRecord* prop = chrpropAllocate();
    if (!prop) return nullptr;
    prop->type = 1;
    prop->record = &obj;
    obj.prop = prop;
    chrpropActivate(prop);
    return prop;
}

class FrameRender : public ::testing::Test {
protected:
    static Gfx s_list[kListCommands];

    // Boots an image and loads a stage as the stage loop does.
    void boot(const Image& img) {
        ASSERT_EQ(testsupport::bootImage(img), "");
        ASSERT_TRUE(testsupport::freshPool());
        dynInitMemory();
        gfx_address_map_reset();
        gfx_regions_reset();
        viInit();
        viInitVideoSettings();
        testsupport::playerViewStandInReset();
        testsupport::mpSetupReset();
        port_env_reset_for_tests();
        lvInit();
    }
    void load(int32_t stage, int players = 1) {
        mempResetBank(MEMP_BANK_STAGE);
        obBlankResourcesLoadedInBank(MEMP_BANK_STAGE);
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(stage == kTitleFrameRender ? 0 : players);
        testing::internal::CaptureStderr();
        lvlStageLoad(stage);
        testing::internal::GetCapturedStderr();
    }
    // One frame, written where the game writes it (the active half of the frame arena, so object models
    // know their space) when the arena exists; the commands written, and standard error.
    std::vector<Words> frame(std::string* err = nullptr) {
        Gfx* const list = g_GfxBuffers[0] ? g_GfxBuffers[g_GfxActiveBufferIndex & 1] : s_list;
        testing::internal::CaptureStderr();
        Gfx* end = lvlRender(list);
        const std::string e = testing::internal::GetCapturedStderr();
        if (err) *err = e;
        EXPECT_LT(end - list, kListCommands);
        return words(list, end);
    }
    void TearDown() override {
        lvlUnloadStageTextData();
        reset_play_data_ptrs();
    }
};
Gfx FrameRender::s_list[kListCommands];

// The preamble: segment 0 = 0, segment 1 = the font list (its full pointer), then calls of the two
// built-in lists.
std::vector<Words> preamble() {
    return {{0xBC000006u, 0},
            {0xBC000406u, reinterpret_cast<uintptr_t>(g_lvFontDisplayList)},
            {0x06000000u, reinterpret_cast<uintptr_t>(dlFastPipelineSetup)},
            {0x06000000u, reinterpret_cast<uintptr_t>(dlZBufferGeometry)}};
}
// The closing scissor over the 320 x 240 frame in 10.2 fixed point.
constexpr Words kClose{0xED000000u, (320u * 4) << 12 | 240u * 4};

} // namespace

TEST(FrameRenderLists, TheBuiltInListsHoldThePipelineAndGeometryDefaults) {
    // (shift, length, value) fields of set-other-mode written out as first and second words.
    const std::vector<Words> pipeline = {
        {0xBA001402u, 0},        {0xBA001701u, 0x800000}, {0xBA001001u, 0},      {0xBA000E02u, 0},
        {0xBA001102u, 0},        {0xBA001301u, 0x80000},  {0xBA000C02u, 0x2000}, {0xBA000903u, 0xC00},
        {0xFCFFFFFFu, 0xFFFE793Cu}, {0xBA000801u, 0},     {0xB9000002u, 0},      {0xB900031Du, 0x0F0A4000},
        {0xBA000602u, 0},        {0xE7000000u, 0},        {0xB8000000u, 0},
    };
    EXPECT_EQ(words(dlFastPipelineSetup, dlFastPipelineSetup + LV_FAST_PIPELINE_COMMANDS), pipeline);
    const std::vector<Words> geometry = {
        {0xB6000000u, 0x1F3204}, {0xBB000000u, 0}, {0xB7000000u, 0x205}, {0xB8000000u, 0}};
    EXPECT_EQ(words(dlZBufferGeometry, dlZBufferGeometry + LV_ZBUFFER_GEOMETRY_COMMANDS), geometry);
}

// The title stage writes the preamble, its view and menu, and the close; a stage without rooms only the
// preamble and the close. Neither draws a player view, and both lists are registered as static.
TEST_F(FrameRender, TitleAndRoomlessStagesWriteOnlyThePreambleTheMenuAndTheClose) {
    boot(testsupport::standardImage());
    load(kRoomless);
    std::vector<Words> want = preamble();
    want.push_back(kClose);
    std::string roomlessErr;
    EXPECT_EQ(frame(&roomlessErr), want);
    EXPECT_EQ(roomlessErr, "");
    EXPECT_TRUE(gfx_addr_is_static_pc_dl(reinterpret_cast<uintptr_t>(dlFastPipelineSetup)));
    EXPECT_TRUE(gfx_addr_is_static_pc_dl(reinterpret_cast<uintptr_t>(dlZBufferGeometry)));
    EXPECT_TRUE(gfx_addr_is_static_pc_dl(reinterpret_cast<uintptr_t>(dlBasicGeometry)));

    load(kTitleFrameRender);
    alarm_timer = 1;
    std::string err;
    const std::vector<Words> title = frame(&err);
    EXPECT_EQ(err, "");
    ASSERT_GT(title.size(), preamble().size() + 1);
    EXPECT_EQ(std::vector<Words>(title.begin(), title.begin() + 4), preamble());
    EXPECT_EQ(title.back(), kClose);
    // Before the close: the full-frame scissor the menu draws under (the menu itself writes nothing yet).
    EXPECT_EQ(title[title.size() - 2], kClose);
    // The view's viewport and projection: a viewport move-memory and a projection matrix load.
    int viewports = 0, projections = 0;
    for (const Words& w : title) {
        viewports += (w.w0 & 0xFFFFFFFF) == 0x03800010u;
        projections += (w.w0 & 0xFFFFFFFF) == 0x01030040u;
    }
    EXPECT_EQ(viewports, 1);
    EXPECT_EQ(projections, 1);
    // No view logic on the title stage: the main prop tick's first-view steps never ran.
    EXPECT_EQ(alarm_timer, 1);
    alarm_timer = 0;
}

// The first frame loads every room into buffers the records own and registers them; later frames keep
// them; the next stage load gives them back and the next first frame loads again.
TEST_F(FrameRender, ThePreloadRunsOnTheFirstFrameOnlyUntilTheNextLoad) {
    boot(testsupport::standardImage());
    load(kStage);
    EXPECT_EQ(pc_rooms_loaded, 0);
    EXPECT_EQ(pc_num_loaded_rooms, 0);
    std::string err;
    frame(&err);
    EXPECT_EQ(err, "");
    ASSERT_EQ(pc_rooms_loaded, 1);
    ASSERT_EQ(pc_num_loaded_rooms, fxstage::kRooms);
    std::vector<PcRoomAlloc> first(pc_room_allocs, pc_room_allocs + pc_num_loaded_rooms);
    for (int i = 0; i < fxstage::kRooms; ++i) {
        SCOPED_TRACE(i);
        const PcRoomAlloc& a = first[size_t(i)];
        ASSERT_EQ(a.room, i + 1);
        const RoomInfo& info = g_BgRoomInfo[a.room];
        EXPECT_EQ(info.loaded, 1);
        EXPECT_EQ(static_cast<void*>(info.vertices), a.buffers[0]);
        EXPECT_EQ(static_cast<void*>(info.primaryList), a.buffers[1]);
        EXPECT_EQ(static_cast<void*>(info.secondaryList), a.buffers[2]);
        EXPECT_EQ(a.buffers[2] != nullptr, a.room == fxstage::kPaneRoom);
        for (void* b : a.buffers)
            if (b) { EXPECT_TRUE(gfx_addr_in_qzo_region(reinterpret_cast<uintptr_t>(b))); }
    }

    frame();
    frame();
    ASSERT_EQ(pc_num_loaded_rooms, fxstage::kRooms);
    for (int i = 0; i < fxstage::kRooms; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(pc_room_allocs[i].buffers[k], first[size_t(i)].buffers[k]);

    lvlUnloadStageTextData();
    load(kStage);
    EXPECT_EQ(pc_rooms_loaded, 0);
    EXPECT_EQ(pc_num_loaded_rooms, 0);
    frame();
    EXPECT_EQ(pc_rooms_loaded, 1);
    EXPECT_EQ(pc_num_loaded_rooms, fxstage::kRooms);
}

// A room whose opaque list does not inflate is skipped with the loader's line while the others load;
// a translucent list that does not inflate leaves its room drawn with the opaque list alone.
TEST_F(FrameRender, ARoomThatFailsToLoadIsSkippedAndABadTranslucentListLeavesItsRoom) {
    struct Case {
        const char* name;
        int room;
        bool primary; // the opaque list fails, else the translucent one
        std::vector<int> recorded;
        const char* line;
    };
    const Case cases[] = {
        {"opaque", 3, true, {1, 2, 4}, "[BG] room 3 primary block does not inflate"},
        {"translucent", fxstage::kPaneRoom, false, {1, 2, 3, 4}, "[BG] room 2 secondary block does not inflate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FxBgDesc d = fxStageBackground();
        FxBgRoom& room = d.rooms[size_t(c.room - 1)];
        // Stored as given, the list is not a compressed stream; the other list stays valid as raw too
        // only when it is empty, so the good one is compressed here by hand.
        room.rawBlocks = true;
        std::vector<uint8_t>& bad = c.primary ? room.primary : room.secondary;
        std::vector<uint8_t>& good = c.primary ? room.secondary : room.primary;
        bad.assign(bad.size(), 0xFF);
        if (!good.empty()) good = fxRzipCompress(good);
        Image img = testsupport::standardImage();
        ASSERT_TRUE(fxPutBackground(img, kStage, fxBgBytes(d))) << img.error;
        boot(img);
        load(kStage);
        std::string err;
        frame(&err);
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        std::vector<int> recorded;
        for (int i = 0; i < pc_num_loaded_rooms; ++i) recorded.push_back(pc_room_allocs[i].room);
        EXPECT_EQ(recorded, c.recorded);
        EXPECT_EQ(g_BgRoomInfo[c.room].loaded, c.primary ? 0 : 1);
        EXPECT_EQ(g_BgRoomInfo[c.room].secondaryList, nullptr);
        EXPECT_EQ(pc_rooms_loaded, 1);
        lvlUnloadStageTextData();
    }
}

// With four players the per-view steps run once per view in the frame's shuffled order, the prop tick
// among them; the world tick's calls are not made by the pass.
TEST_F(FrameRender, FourPlayersDrawFourViewsInTheShuffledOrder) {
    boot(testsupport::standardImage());
    load(kStage, 4);
    const int rank[4] = {2, 0, 3, 1}; // player p draws at rank[p]
    for (int p = 0; p < 4; ++p) array_PLAYER_IDs[rank[p]] = p;
    // An object in the active list: its pickup test tells whose view ran it.
    static PropRecord* s_prop;
    // Every player stands on the object, which the inventory cannot take: each view's pickup pass tries.
    ObjectRecord obj{};
    obj.flags = OBJFLAG_WALK_COLLECT;
    obj.flags2 = OBJFLAG2_NO_SIGHT_NEEDED;
    PropRecord* prop = s_prop = activeObject(obj);
    ASSERT_NE(prop, nullptr);
    for (int p = 0; p < 4; ++p) {
        ASSERT_NE(g_playerPointers[p]->prop, nullptr);
        obj.runtimepos = g_playerPointers[p]->prop->pos = g_playerPointers[0]->prop->pos;
    }
    // Each player's inventory is a pool of one slot, full.
    static testsupport::InventoryPool<1> pools[4];
    PlayerRecord* const was = g_CurrentPlayer;
    const auto fill = [&](int p, bool full) {
        pools[p].attach(*g_playerPointers[p]);
        g_CurrentPlayer = g_playerPointers[p];
        if (full) testsupport::carry({1});
        g_CurrentPlayer = was;
    };
    const auto carries = [&](int p, PropRecord* prop) {
        g_CurrentPlayer = g_playerPointers[p];
        const bool has = tavoinvHasPropInInv(prop);
        g_CurrentPlayer = was;
        return has;
    };
    for (int p = 0; p < 4; ++p) fill(p, true);
    // Gas that hurts at its next check tells in whose view the once-a-frame update ran.
    toxic_gas_sound_timer = gasTimeToFullOpacity = g_GasSoundTime = 3600.0f;
    gasDoesDamageFlag = 1;
    g_GasLastCoughTick = g_GlobalTimer - 1000;
    // Each player fires a gun of its own in its right hand: the shots counted tell whose view shot.
    int32_t shotsBefore[4];
    for (int p = 0; p < 4; ++p) {
        g_playerPlayerData[p].damageScale = 1.0f; // the stage load gave each the handicap of its unset row
        g_playerPointers[p]->hands[0].heldItem = 4 + p;
        g_playerPointers[p]->hands[0].firing = 1;
        g_playerPointers[p]->hands[1].firing = 0;
        g_playerPointers[p]->health = 1.0f;
        g_playerPointers[p]->damageShowTimer = -1;
        shotsBefore[p] = g_playerPlayerData[p].shotRegisters[0];
    }
    frame();
    for (int p = 0; p < 4; ++p) g_playerPointers[p]->hands[0].firing = 0;
    const std::vector<std::string> order = {"(1)", "(3)", "(0)", "(2)"};
    for (int p = 0; p < 4; ++p) EXPECT_FALSE(carries(p, prop));
    EXPECT_EQ(prop->parent, nullptr) << "no full inventory takes it, so it stays in the world";
    // Each trigger pull counts in the statistics of the player who fired.
    for (int p = 0; p < 4; ++p) EXPECT_EQ(g_playerPlayerData[p].shotRegisters[0], shotsBefore[p] + 1) << p;
    // The first-view steps ran once, in player 1's view (rank 0): only player 1 breathed the gas.
    for (int p = 0; p < 4; ++p) EXPECT_FLOAT_EQ(g_playerPointers[p]->health, p == 1 ? 0.875f : 1.0f) << p;
    toxic_gas_sound_timer = gasTimeToFullOpacity = g_GasSoundTime = 0.0f;
    gasDoesDamageFlag = 0;
    propExecuteTickOperation(prop, PropTickOpFree);
    // The pickup passes try in the same order: with the inventories of the views before it full, the
    // next view's player takes the object.
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(order[k]);
        for (int p = 0; p < 4; ++p) fill(p, rank[p] < k);
        static ObjectRecord next;
        next = ObjectRecord{};
        next.flags = OBJFLAG_WALK_COLLECT;
        next.flags2 = OBJFLAG2_NO_SIGHT_NEEDED;
        next.runtimepos = g_playerPointers[0]->prop->pos;
        // The start spiral's frames put each prop back where its player stands: all stand on it again.
        for (int p = 0; p < 4; ++p)
            g_playerPointers[p]->collisionPos = g_playerPointers[p]->prop->pos = next.runtimepos;
        PropRecord* taken = activeObject(next);
        ASSERT_NE(taken, nullptr);
        frame();
        for (int p = 0; p < 4; ++p) EXPECT_EQ(carries(p, taken), rank[p] == k) << "player " << p;
        if (taken->parent) chrpropDetach(taken);
        propExecuteTickOperation(taken, PropTickOpFree);
    }
    for (int p = 0; p < 4; ++p) fill(p, false);
}

// The use button: with nothing on screen to use, both hands try a reload; a prop to use takes the press.
TEST_F(FrameRender, TheUseButtonReloadsBothHandsOnlyWhenNothingIsThereToUse) {
    boot(fxStandardImage());
    load(kStage);
    struct Case {
        const char* name;
        bool somethingToUse;
        int32_t reloadState; // both hands' requested state after the frame
    } cases[] = {
        {"nothing on screen", false, 9},
        {"an object accepted", true, 0},
    };
    // A model of one matrix and no nodes: drawn without a list, enough for the tick to put it on screen.
    static ModelFileHeader header{};
    header.renderPosCount = 1;
    static ModelInstance model{};
    model.header = &header;
    // The player stands at the origin looking along +z; the object, usable by the button, 50 ahead.
    PropRecord self{};
    self.type = 6;
    ASSERT_NE(g_CurrentPlayer, nullptr);
    PropRecord* const placed = g_CurrentPlayer->prop;
    g_CurrentPlayer->prop = &self;
    g_CurrentPlayer->yaw = 0.0f;
    static testsupport::InventoryPool<1> pool;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_CurrentPlayer->actionPressed = 1;
        // Collected on use, it stays: the inventory is full.
        pool.attach(*g_CurrentPlayer);
        testsupport::carry({1});
        ObjectRecord obj{};
        obj.flags = OBJFLAG_USE_COLLECT;
        obj.runtimepos = {0.0f, 0.0f, 50.0f};
        // Its tick puts it on screen when it is to be usable.
        if (c.somethingToUse) {
            obj.model = &model;
            obj.flags2 = OBJFLAG2_ALWAYS_VISIBLE;
        }
        PropRecord* prop = activeObject(obj);
        ASSERT_NE(prop, nullptr);
        chrpropEnable(prop);
        // Both hands hold a pistol, which takes ammunition, so a reload request shows.
        for (HandRecord& h : g_CurrentPlayer->hands) {
            h.heldItem = 4;
            h.nextState = 0;
        }
        frame();
        for (const HandRecord& h : g_CurrentPlayer->hands) EXPECT_EQ(h.nextState, c.reloadState);
        EXPECT_EQ((obj.runtimeflags & OBJ_RUNTIME_USED) != 0, c.somethingToUse);
        propExecuteTickOperation(prop, PropTickOpFree);
    }
    g_CurrentPlayer->actionPressed = 0;
    g_playerPointers[0]->prop = placed;
}

// The player's collision position takes the prop's x and z; the prop's height never moves it.
TEST_F(FrameRender, ThePositionSyncCopiesXAndZButNeverY) {
    boot(testsupport::standardImage());
    load(kStage);
    PropRecord prop{};
    prop.type = 6;
    prop.pos = {120.0f, 999.0f, -340.0f};
    PlayerRecord& player = *g_playerPointers[0];
    PropRecord* const placed = player.prop;
    player.prop = &prop;
    player.collisionPos = {1.0f, 2.0f, 3.0f};
    frame();
    EXPECT_EQ(player.collisionPos.x, 120.0f);
    EXPECT_EQ(player.collisionPos.y, 2.0f);
    EXPECT_EQ(player.collisionPos.z, -340.0f);
    player.prop = placed;
}

// The phase trace names each phase of a view once per view, in the pass's order, from the frame the
// second switch names on.
TEST_F(FrameRender, ThePhaseTraceNamesEachPhaseOfEveryView) {
    boot(testsupport::standardImage());
    load(kStage, 2);
    testsupport::ScopedSwitch trace("HALVO_TRACE_FRAME_PHASES", "1");
    std::string err;
    frame(&err);
    std::vector<std::string> phases;
    for (size_t at = err.find("[FRAME-PHASE] "); at != std::string::npos; at = err.find("[FRAME-PHASE] ", at + 1)) {
        const size_t p = err.find(" phase=", at) + 7;
        phases.push_back(err.substr(p, err.find(' ', p) - p));
    }
    const std::vector<std::string> view = {"video_related_F", "sub_GAME_7F087A08", "viSetupScreensForNumPlayers",
                                           "skyRender",       "bgLevelRender",     "chrpropPass",
                                           "flyingParticles"};
    std::vector<std::string> want = view;
    want.insert(want.end(), view.begin(), view.end());
    EXPECT_EQ(phases, want);

    testsupport::ScopedSwitch later("HALVO_TRACE_FRAME_PHASES_AFTER_FRAME", "1000000");
    frame(&err);
    EXPECT_EQ(err.find("[FRAME-PHASE]"), std::string::npos);
}

// Until the stage intro lands, the stage start stands each player on the setup's first start pad: the
// feet on the floor under it, the eye 185 - 10 above them, the yaw of the pad's look (its tilt is not
// taken: the pitch keeps its start value of 4 degrees down), in first person with the view basis of that
// yaw and pitch; the player's room is the pad tile's and its position the eye.
TEST_F(FrameRender, ThePlayerStandsOnTheStartPadFacingItsLook) {
    constexpr float kRad = 3.14159265f / 180;
    struct Case {
        const char* name;
        float pos[3];
        float look[3];
        float yaw;
    };
    const Case cases[] = {
        {"down the row", {-60, 0, 150}, {0, 0, 1}, 0},
        {"turned towards -x", {100, 0, 300}, {-1, 0, 0}, 90},
        {"tilted up", {0, 0, 200}, {0, 1, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FxSetupOptions setup = fxStageSetup();
        FxSetupPad& pad = setup.pads[size_t(setup.startPad)];
        std::copy(c.pos, c.pos + 3, pad.pos);
        std::copy(c.look, c.look + 3, pad.look);
        Image img = testsupport::standardImage();
        ASSERT_TRUE(fxPutStageSetups(img, setup, fxStageMpSetup())) << img.error;
        boot(img);
        load(kStage);
        set_cur_player(0);
        const PlayerRecord* r = g_CurrentPlayer;
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->viewMode, 0);
        EXPECT_FLOAT_EQ(r->collisionPos.x, c.pos[0]);
        EXPECT_FLOAT_EQ(r->collisionPos.y, 175.0f); // the fixture's floors lie at height 0
        EXPECT_FLOAT_EQ(r->collisionPos.z, c.pos[2]);
        EXPECT_EQ(r->feetHeight, 0.0f);
        EXPECT_NEAR(std::remainder(r->yaw - c.yaw, 360.0f), 0.0f, 0.01); // a pad looking along +z gives 360
        EXPECT_EQ(r->pitch, -4.0f);
        const float fx = -std::sin(c.yaw * kRad), fz = std::cos(c.yaw * kRad);
        EXPECT_NEAR(r->viewLook.x, fx * std::cos(4 * kRad), 1e-4f);
        EXPECT_NEAR(r->viewLook.y, -std::sin(4 * kRad), 1e-4f);
        EXPECT_NEAR(r->viewLook.z, fz * std::cos(4 * kRad), 1e-4f);
        ASSERT_NE(r->stanTile, nullptr);
        EXPECT_EQ(tavoviewGetCurrentPlayersRoom(), getTileRoom(r->stanTile));
        EXPECT_EQ(tavoviewGetCurrentPlayersPosition(), &r->viewTilePoint);
        lvlUnloadStageTextData();
    }
}

namespace {

// The debug background renderer looks along the fly camera: each room's matrix takes the point one
// unit ahead of the camera to one unit down the view's -z, whichever way the camera turns.
TEST_F(FrameRender, TheDebugBackgroundLooksWhereTheFlyCameraTurns) {
    boot(testsupport::standardImage());
    load(kStage);
    testsupport::ScopedSwitch debugBg("HALVO_PC_BG_RENDERER", "1");
    const float kHalf = 0.70710678f;
    struct Case {
        const char* name;
        float yaw, pitch;
        float ahead[3]; // the camera's unit look direction in world axes
    } cases[] = {
        {"yaw 0 looks down -z", 0, 0, {0, 0, -1}},
        {"a quarter turn looks down -x", 1.5707963f, 0, {-1, 0, 0}},
        {"a half turn looks down +z", 3.1415927f, 0, {0, 0, 1}},
        {"pitched up an eighth of a turn", 0, 0.78539816f, {0, kHalf, -kHalf}},
    };
    const float savedCam[5] = {g_pcCamX, g_pcCamY, g_pcCamZ, g_pcCamYaw, g_pcCamPitch};
    float origin[3];
    ASSERT_TRUE(bgRoomOrigin(1, origin));
    const float scale = get_room_data_float1();
    const float offset[3] = {10, 20, 30}; // the camera beside the room's origin, in background units
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_pcCamX = (origin[0] + offset[0]) * scale;
        g_pcCamY = (origin[1] + offset[1]) * scale;
        g_pcCamZ = (origin[2] + offset[2]) * scale;
        g_pcCamYaw = c.yaw;
        g_pcCamPitch = c.pitch;
        const std::vector<Words> w = frame();
        // The first modelview load belongs to the first preloaded room, room 1.
        const auto m = std::find_if(w.begin(), w.end(), [](const Words& x) { return x.w0 == 0x010A0040u; });
        ASSERT_NE(m, w.end());
        ASSERT_EQ(pc_room_allocs[0].room, 1);
        const Mtxf& mtx = *reinterpret_cast<const Mtxf*>(uintptr_t(m->w1));
        // Room 1's local point one unit ahead of the camera.
        float q[4] = {offset[0] + c.ahead[0], offset[1] + c.ahead[1], offset[2] + c.ahead[2], 1};
        float eye[3];
        for (int j = 0; j < 3; ++j) eye[j] = q[0] * mtx.m[0][j] + q[1] * mtx.m[1][j] + q[2] * mtx.m[2][j] + mtx.m[3][j];
        EXPECT_NEAR(eye[0], 0.0f, 1e-3f);
        EXPECT_NEAR(eye[1], 0.0f, 1e-3f);
        EXPECT_NEAR(eye[2], -1.0f, 1e-3f);
        // The world-to-screen matrix handed to the player puts a point ahead in the middle of the view.
        const Mtxf* toScreen = camGetWorldToScreenMtxf();
        ASSERT_NE(toScreen, nullptr);
        float p[3], clip[4];
        for (int j = 0; j < 3; ++j) p[j] = origin[j] + offset[j] + 100 * c.ahead[j];
        for (int j = 0; j < 4; ++j)
            clip[j] = p[0] * toScreen->m[0][j] + p[1] * toScreen->m[1][j] + p[2] * toScreen->m[2][j] + toScreen->m[3][j];
        EXPECT_GT(clip[3], 0.0f);
        EXPECT_NEAR(clip[0] / clip[3], 0.0f, 1e-3f);
        EXPECT_NEAR(clip[1] / clip[3], 0.0f, 1e-3f);
    }
    g_pcCamX = savedCam[0], g_pcCamY = savedCam[1], g_pcCamZ = savedCam[2];
    g_pcCamYaw = savedCam[3], g_pcCamPitch = savedCam[4];
}

} // namespace
