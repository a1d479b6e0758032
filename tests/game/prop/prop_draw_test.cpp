// Drawing object props in the room passes: the render state they hand the model drawing (alpha of a
// reappearing pickup, tinted glass's least opacity, the damage shade), the prop context and scissors
// around each prop, the distance limit of visibility, and the object model drawing's monitor screens,
// crumpled objects and wall-mounted projection.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/bg/bg.h"
#include "game/dyn/dyn.h"
#include "game/model/model.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "game/prop/prop_trace.h"
#include "game/stan/stan.h"
#include "renderer/gfx_regions.h"
#include "support/switches.h"
#include "tests/game/bg/bg_stage.h"
#include "tests/game/model/model_files.h"
#include "tools/fixture/fixture_model.h"

namespace {

constexpr uint32_t kScissor = 0xED000000u, kFog = 0xF8000000u, kEnv = 0xFB000000u, kPrim = 0xFA000000u;
// A matrix load into the projection, whatever the matrix's command flag (bits 16-23).
constexpr uint32_t kMatrixCmd = 0x01000040u, kMatrixFlagBits = 0x00FF0000u;
constexpr uint32_t kFullViewW1 = (1280u << 12) | 960u; // the whole 320 x 240 view, in quarter pixels

struct Cmd {
    uint32_t w0;
    uint64_t w1;
};

// The console with its switch as switch node 0, so that its collision node is a monitor screen.
fixture::FxModelDesc monitorConsole() {
    fixture::FxModelDesc d = fixture::fxConsoleModel();
    d.switches = {fixture::FxRef::node(fixture::fxconsole::kSwitch)};
    return d;
}

// Room records big enough for every object type drawn here.
union AnyObject {
    ObjectRecord base;
    TintedGlassObject glass;
    SingleMonitorObject monitor;
};

struct PropDraw : testsupport::BgStage {
    modeltest::Converted crate;
    modeltest::Converted console;
    std::vector<Mtxf> matrices = std::vector<Mtxf>(8);
    std::unique_ptr<modeltest::Instance> instance;
    AnyObject record{};
    StanTile tile{};
    PropRecord prop{};
    Gfx* list = nullptr;

    void SetUp() override {
        BgStage::SetUp();
        load(fixture::fxStandardBackground());
        dynInitMemory();
        list = g_GfxBuffers[g_GfxActiveBufferIndex & 1];
        crate = modeltest::convert(fixture::fxCrateModel()); // type 3: takes the shade and alpha
        console = modeltest::convert(monitorConsole());
        for (Mtxf& m : matrices) {
            m = Mtxf{};
            for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
        }
        // Room 1 drawn in the box (40, 30)-(200, 150) of the view.
        g_BgNumberOfRoomsDrawn = 0;
        g_BgRoomDrawList[g_BgNumberOfRoomsDrawn++] = RoomDrawEntry{1, 0, 40, 30, 200, 150, 1};
        g_BgRoomInfo[1].rendered = 1;
        object(crate, 3);
        g_TintedGlassMinRenderOpacity = -1;
    }
    void TearDown() override {
        instance.reset();
        modelConvertFreeAll();
        g_TintedGlassMinRenderOpacity = -1;
        BgStage::TearDown();
    }
    // An intact object of that type and model standing in room 1, on screen.
    void object(modeltest::Converted& model, uint8_t type) {
        instance = std::make_unique<modeltest::Instance>(&model.header);
        instance->inst.renderPos = matrices.data();
        record = AnyObject{};
        ObjectRecord& o = record.base;
        o.type = type;
        o.model = &instance->inst;
        o.maxdamage = 6.0f;
        o.shadecol[0] = 200, o.shadecol[1] = 100, o.shadecol[2] = 50, o.shadecol[3] = 80;
        tile = StanTile{};
        tile.room = 1;
        prop = PropRecord{};
        prop.type = kPropObject;
        prop.record = &o;
        o.prop = &prop;
        prop.flags = PROPFLAG_ONSCREEN;
        prop.floorTile = &tile;
        prop.rooms[0] = 1;
        prop.rooms[1] = 255;
        prop.viewDepth = 100.0f;
    }
    ObjectRecord& obj() { return record.base; }
    std::vector<Cmd> draw(int32_t withAlpha) {
        Gfx* end = chrobjRenderProp(&prop, list, withAlpha);
        return commands(end);
    }
    std::vector<Cmd> commands(Gfx* end) const {
        std::vector<Cmd> out;
        for (const Gfx* g = list; g < end; ++g) out.push_back({uint32_t(g->w0), uint64_t(g->w1)});
        return out;
    }
    // The second word of the first command with that first word, or -1.
    static int64_t first(const std::vector<Cmd>& cmds, uint32_t w0) {
        for (const Cmd& c : cmds)
            if (c.w0 == w0) return int64_t(c.w1);
        return -1;
    }
};

// ---- The render state ----

TEST_F(PropDraw, AlphaAndShadeReachTheModelDrawing) {
    struct Case {
        const char* name;
        std::function<void(PropDraw&)> set;
        int32_t withAlpha;
        int64_t env, prim, shade; // -1: no such command
    } cases[] = {
        {"intact and opaque: shade times 255/256, no alpha", [](PropDraw&) {}, 0, 0xFFFFFFFF, 0, 0xC7633150},
        {"a pickup reappearing with 59 ticks to go: 1/60 of its alpha",
         [](PropDraw& t) { t.prop.respawnTimer = 59; }, 1, 0xFFFFFF00 + 4, -1, 0xC7633150},
        {"with 1 tick to go: 59/60", [](PropDraw& t) { t.prop.respawnTimer = 1; }, 1, 0xFFFFFF00 + 250, -1,
         0xC7633150},
        {"a fading pickup is not drawn in the opaque pass", [](PropDraw& t) { t.prop.respawnTimer = 30; }, 0, -1, -1,
         -1},
        {"damage 2 of 6: shade times 234/256, alpha up by 15", [](PropDraw& t) { t.obj().damage = 2.0f; }, 0,
         0xFFFFFFFF, 0, 0xB65B2D5F},
        {"tinted glass of opacity 0 shows the least opacity, 16",
         [](PropDraw& t) {
             t.obj().type = 47;
             t.record.glass.opacity = 0;
         },
         0, 0xFFFFFFFF, 16, 0xC7633150},
        {"tinted glass above 255 is held at 255",
         [](PropDraw& t) {
             t.obj().type = 47;
             t.record.glass.opacity = 300;
         },
         0, 0xFFFFFFFF, 255, 0xC7633150},
        {"always translucent: drawn whole in the translucent pass",
         [](PropDraw& t) { t.obj().flags2 = 0x00010000; }, 1, -1, -1, 0xC7633150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        object(crate, 3);
        c.set(*this);
        const std::vector<Cmd> cmds = draw(c.withAlpha);
        EXPECT_EQ(first(cmds, kEnv), c.env);
        EXPECT_EQ(first(cmds, kPrim), c.prim);
        EXPECT_EQ(first(cmds, kFog), c.shade);
    }
}

TEST_F(PropDraw, TheLeastTintedGlassOpacityComesFromItsSwitch) {
    struct Case {
        const char* value;
        int64_t prim;
    } cases[] = {{nullptr, 16}, {"", 16}, {"40", 40}, {"-3", 0}, {"999", 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        testsupport::ScopedSwitch least("HALVO_TINTED_GLASS_MIN_OPACITY", c.value);
        g_TintedGlassMinRenderOpacity = -1;
        object(crate, 47);
        record.glass.opacity = 0;
        const std::vector<Cmd> cmds = draw(0);
        // A least opacity of 0 leaves the opaque set without the blend colour.
        EXPECT_EQ(first(cmds, kPrim), c.prim);
    }
}

// ---- Around each prop ----

// The prop's context is set while it draws and cleared after; it is scissored to its rooms and the pass
// ends on the whole view.
TEST_F(PropDraw, EachPropDrawsInItsContextScissoredToItsRooms) {
    testsupport::ScopedSwitch trace("HALVO_TRACE_PROP_CONTEXT", "1");
    g_OnScreenPropList[0] = &prop;
    g_OnScreenPropCount = 1;
    testing::internal::CaptureStderr();
    Gfx* end = chrpropsRenderPass(list, 1, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("type=1 obj=3 pad=0 room=1 pass=0 alpha=0 stan_room=1"), std::string::npos) << err;
    EXPECT_FALSE(g_current_prop_context.valid);
    const std::vector<Cmd> cmds = commands(end);
    ASSERT_GE(cmds.size(), 3u);
    EXPECT_EQ(cmds.front().w0, kScissor | (160u << 12) | 120u);
    EXPECT_EQ(cmds.front().w1, (800u << 12) | 600u);
    EXPECT_NE(first(cmds, kFog), -1) << "the model drew";
    EXPECT_EQ(cmds.back().w0, kScissor);
    EXPECT_EQ(cmds.back().w1, kFullViewW1);

    // Without a room box (or told not to), the whole view.
    for (uint32_t flags2 : {0u, 0x04000000u}) {
        SCOPED_TRACE(flags2);
        g_BgNumberOfRoomsDrawn = flags2 ? 1 : 0;
        obj().flags2 = flags2;
        const std::vector<Cmd> whole = draw(0);
        ASSERT_FALSE(whole.empty());
        EXPECT_EQ(whole.front().w0, kScissor);
        EXPECT_EQ(whole.front().w1, kFullViewW1);
    }
}

TEST_F(PropDraw, NothingMoreThan32000UnitsAwayIsVisible) {
    const Coord3d eye = *tavoviewGetCurrentPlayersPosition();
    struct Case {
        float distance;
        int32_t visible;
    } cases[] = {{31999.0f, 1}, {32001.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        // Straight ahead of the camera, which looks along +z.
        const Coord3d pos = {eye.x, eye.y, eye.z + c.distance};
        g_BgRoomDrawList[0] = RoomDrawEntry{1, 0, 0, 0, 320, 240, 1};
        EXPECT_EQ(chrobjPropIsVisible(&prop, &pos, 10.0f, 0), c.visible);
    }
}

// The visibility test's trace lines reach standard error through the object and door channels; the
// visibility switch drops only the object channel's visibility lines.
TEST_F(PropDraw, TheVisibilityTestTracesThroughTheObjectAndDoorChannels) {
    testsupport::ScopedSwitch object("HALVO_OBJECT_TRACE", "1");
    testsupport::ScopedSwitch door("HALVO_DOOR_TRACE", "1");
    obj().modelnum = 17;
    const Coord3d eye = *tavoviewGetCurrentPlayersPosition();
    const Coord3d far = {eye.x, eye.y, eye.z + 40000.0f};
    g_BgRoomDrawList[0] = RoomDrawEntry{1, 0, 0, 0, 320, 240, 1};
    auto run = [&] {
        testing::internal::CaptureStderr();
        EXPECT_EQ(chrobjPropIsVisible(&prop, &far, 10.0f, 0), 0);
        objectTracePrintf("use obj=%d", 17);
        return testing::internal::GetCapturedStderr();
    };
    const std::string err = run();
    EXPECT_NE(err.find("[OBJECT_TRACE] visibility obj=17 pad=0 visible=0 room=1 "), std::string::npos) << err;
    EXPECT_NE(err.find("[DOOR_TRACE] frame="), std::string::npos) << err;
    EXPECT_NE(err.find(" visibility detail prop="), std::string::npos) << err;
    testsupport::ScopedSwitch quiet("HALVO_OBJECT_TRACE_VISIBILITY", "0");
    const std::string without = run();
    EXPECT_EQ(without.find("[OBJECT_TRACE] visibility"), std::string::npos) << without;
    EXPECT_NE(without.find("[OBJECT_TRACE] use obj=17"), std::string::npos) << without;
}

// ---- The object model drawing ----

// An opaque monitor draws in both passes, but its screens advance only with its opaque parts.
TEST_F(PropDraw, AMonitorsScreensRunOncePerView) {
    object(console, 10);
    MonitorScreen& screen = record.monitor.screen;
    // The grey list turns the screen grey in its first run.
    auto arm = [&] {
        screen = g_InitialMonitorAnimController;
        monitorSetImageByNum(&screen, 48);
    };
    arm();
    draw(0);
    EXPECT_EQ(screen.colour[0], 0x80);
    arm();
    draw(1);
    EXPECT_EQ(screen.colour[0], 0xFF) << "not with the translucent parts";
    obj().flags2 = 0x00010000; // drawn whole, once
    arm();
    draw(1);
    EXPECT_EQ(screen.colour[0], 0x80);
}

TEST_F(PropDraw, ADestroyedObjectsCrumpledVerticesDrawWithItsDamageAlpha) {
    ModelNode* node = crate.node(fixture::fxcrate::kDlCol);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(objFindDlCollisionNode(&obj()), node);
    std::vector<uint8_t> crumpled(16 * fixture::fxcrate::kCount);
    struct Case {
        const char* name;
        bool destroyed, crumple;
        float damage;
        int64_t env;
    } cases[] = {
        {"destroyed, damage 3, crumpled: alpha 150", true, true, 3.0f, 150},
        {"destroyed, damage 4, crumpled: alpha 200", true, true, 4.0f, 200},
        {"destroyed but not crumpled", true, false, 3.0f, 0xFFFFFFFF},
        {"crumpled but intact", false, true, 3.0f, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        object(crate, 3);
        obj().damage = c.damage;
        obj().maxdamage = 100.0f;
        if (c.destroyed) obj().state |= OBJSTATE_DESTROYED;
        void* vtx = nullptr;
        void* gdl = nullptr;
        modelGetDlColRuntimePointers(obj().model, node, &vtx, &gdl);
        if (c.crumple) modelSetDlColRuntimePointers(obj().model, node, crumpled.data(), gdl);
        EXPECT_EQ(first(draw(0), kEnv), c.env);
    }
}

TEST_F(PropDraw, GlassKeepsTheNormalProjectionUnderTheWallMountFlag) {
    Mtxf projView{};
    set_TAVOdata_field_10E0(&projView);
    const uint64_t special = uint64_t(reinterpret_cast<uintptr_t>(&projView));
    for (uint8_t type : {uint8_t(3), uint8_t(42), uint8_t(47)}) {
        SCOPED_TRACE(int(type));
        object(crate, type);
        obj().flags = 0x00000200;
        const std::vector<Cmd> cmds = draw(0);
        int specials = 0, matrices = 0;
        for (const Cmd& c : cmds) {
            if ((c.w0 & ~kMatrixFlagBits) != kMatrixCmd) continue;
            ++matrices;
            specials += c.w1 == special;
        }
        // An ordinary object switches to the special projection and back to the normal one.
        EXPECT_EQ(specials, type == 3 ? 1 : 0);
        EXPECT_EQ(matrices, type == 3 ? 2 : 0);
    }
    set_TAVOdata_field_10E0(nullptr);
}

} // namespace
