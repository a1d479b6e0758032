// The state trace's world group on the fixture stage with its player: the renderer's counters come
// from their sources on every frame, on the title stage too, while the objects are built only in full
// lines in play and otherwise keep their empty forms.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "game/bg/bg.h"
#include "game/dyn/dyn.h"
#include "game/front/front.h"
#include "game/front/front_rules.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/player/player.h"
#include "game/trace/trace.h"
#include "platform/diag/diag.h"
#include "platform/diag/diag_local.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_state.h"
#include "support/prop_stage.h"

namespace {

using nlohmann::json;

// Plants known values in the renderer's and game's globals on a stage in play, then reads them
// back through line(). TearDown has to undo each of them, the shard pool above all, since it
// points into the fixture itself.
class TraceWorld : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(testsupport::propStageInPlay(), "");
        savedPool_ = ptr_shattered_window_pieces;
        savedLen_ = SHATTERED_WINDOW_PIECES_BUFFER_LEN;
        savedDrawn_ = g_BgNumberOfRoomsDrawn;
        savedZlu_ = zlu;
        savedZcu_ = zcu;
        // An age other than 0 marks a shard as in use. The other seven stay zero, so the trace
        // must count exactly one active piece.
        shards_[1].age = 3;
        ptr_shattered_window_pieces = shards_;
        // Has to match the size of shards_, or code that walks the pool would leave the array.
        SHATTERED_WINDOW_PIECES_BUFFER_LEN = 8;
        // The renderer's counters as a frame left them.
        g_tri_count_diag = 321;
        g_bad_cmd_count = 2;
        // Each kind gets its own value, 20 plus its index, so a member reading the wrong kind
        // shows: mtx_fail expects 20 from kind 0 and unregistered_skip 28 from kind 8.
        for (int i = 0; i < GFX_RESOLVE_KINDS; ++i) g_resolve_failures[i] = uint32_t(20 + i);
        zlu.fog_color.r = 11;
        zlu.fog_color.g = 22;
        zlu.fog_color.b = 33;
        zcu.fog_mul = 700;
        zcu.fog_off = -300;
        g_BgNumberOfRoomsDrawn = 4;
        g_dyn_overflow_count = 5;
        g_hud_image_fault_count = 6;
    }
    void TearDown() override {
        // The pool pointer must go back before the fixture and its shards are destroyed.
        ptr_shattered_window_pieces = savedPool_;
        SHATTERED_WINDOW_PIECES_BUFFER_LEN = savedLen_;
        g_BgNumberOfRoomsDrawn = savedDrawn_;
        zlu = savedZlu_;
        zcu = savedZcu_;
        g_tri_count_diag = g_bad_cmd_count = 0;
        for (uint32_t& f : g_resolve_failures) f = 0;
        g_dyn_overflow_count = g_hud_image_fault_count = 0;
        g_StageNum = LV_TITLE_STAGE;
        current_menu = gamemode = menu_update = maybe_prev_menu = -1;
    }

    // Builds one line the way the trace does for a frame. The full members are gathered only for a
    // full line, so a flow line shows what the common gathering supplies by itself.
    static json line(bool flow) {
        TraceStateLine l;
        traceGatherMembers(&l, -1);
        static char buf[TRACE_FULL_LINE_BYTES];
        size_t n;
        if (flow) {
            n = traceFormatFlowLine(l, buf, sizeof buf);
        } else {
            traceGatherFullMembers(&l);
            n = traceFormatFullLine(l, buf, sizeof buf);
        }
        // Parsing without exceptions turns a malformed line into a discarded value, so the failure
        // can print the text that caused it.
        json j = json::parse(std::string(buf, n), nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << buf;
        return j;
    }

    ShardRecord shards_[8]{};
    ShardRecord* savedPool_ = nullptr;
    int32_t savedLen_ = 0, savedDrawn_ = 0;
    GfxZlu savedZlu_{};
    GfxZcu savedZcu_{};
};

TEST_F(TraceWorld, TheCountersAreLiveOnTheTitleStageWhileTheObjectsKeepTheirEmptyForms) {
    const struct {
        const char* what;
        int32_t stage;
        bool inPlay;
    } cases[] = {{"title stage", LV_TITLE_STAGE, false}, {"in play", testsupport::kPropStage, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the stage number changes between the rows; the loaded stage and the planted
        // counters stay. The empty object forms on the title therefore come from the stage check
        // and not from missing data.
        g_StageNum = c.stage;
        for (bool flow : {false, true}) {
            SCOPED_TRACE(flow ? "flow-only" : "full");
            const json l = line(flow);
            // The counters are expected to be equal in all four combinations of stage and line
            // kind.
            EXPECT_EQ(l["tris"], 321);
            EXPECT_EQ(l["rooms_drawn"], 4);
            EXPECT_EQ(l["crashes"], 0);
            EXPECT_EQ(l["bad_cmds"], 2);
            EXPECT_EQ(l["dl"]["mtx_fail"], 20);
            EXPECT_EQ(l["dl"]["unregistered_skip"], 28);
            EXPECT_EQ(l["dl"]["dyn_overflow"], 5);
            EXPECT_EQ(l["dl"]["hud_image_fault"], 6);
            if (flow) {
                // A flow line leaves these members out altogether, so the checks below apply to
                // full lines only.
                EXPECT_FALSE(l.contains("glass"));
                EXPECT_FALSE(l.contains("fog"));
                continue;
            }
            EXPECT_EQ(l["fog"], json::parse("[11,22,33]"));
            EXPECT_EQ(l["fog_mul"], 700);
            EXPECT_EQ(l["fog_off"], -300);
            EXPECT_EQ(l["segs"].get<std::string>().size(), 6u);
            EXPECT_EQ(l["glass"]["present"], c.inPlay ? 1 : 0);
            EXPECT_EQ(l["glass"]["active"], c.inPlay ? 1 : 0);
            EXPECT_EQ(l["glass"]["buffer_len"], c.inPlay ? 8 : 0);
            // The object is there in both rows, but outside play its slot is negative, which marks
            // the empty form. The floor's stan_id below works the same way.
            EXPECT_EQ(l["impact_state"]["current_slot"].get<int>() >= 0, c.inPlay);
            EXPECT_EQ(l["glass_props"]["present"], c.inPlay ? 1 : 0);
            EXPECT_EQ(l["actors"]["slots"].get<int>() > 0, c.inPlay);
            EXPECT_EQ(l["combat_oracle"]["floor"]["stan_id"].get<int>() >= 0, c.inPlay);
        }
    }
}

} // namespace
