// Glass opacity by the current player's distance, and the gunfire beams drawn apart from their models:
// every chr's, every automatic gun's and every other player's, never the current player's own. Run on the
// fixture stage with two players and a second guard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/chr/chr.h"
#include "game/dyn/dyn.h"
#include "game/gun/gun.h"
#include "game/math/gmath.h"
#include "game/obj/obj.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "renderer/gfx_command.h"
#include "support/ai_run.h"

namespace {

class ObjViewTest : public AiRunTest {
protected:
    void SetUp() override {
        load({}, {}, 2);
        set_cur_player(0);
    }
    void TearDown() override {
        testsupport::gunStageReset();
        AiRunTest::TearDown();
    }
};

// ---- Glass opacity ----

TEST_F(ObjViewTest, GlassOpacityRampsFromNearToFar) {
    PropRecord* eye = get_curplayer_positiondata();
    ASSERT_NE(eye, nullptr);
    eye->pos = {10.0f, 20.0f, 30.0f};
    // Each distance is 5 x (3, 0, 4) x k away, so it is exact in floats.
    struct Case {
        const char* name;
        float k;
        float nearDist, farDist, minOpacity;
        int32_t opacity;
    };
    const Case cases[] = {
        {"inside near", 10.0f, 100.0f, 300.0f, 0.5f, 127},
        {"exactly near", 20.0f, 100.0f, 300.0f, 0.5f, 127},
        {"halfway", 40.0f, 100.0f, 300.0f, 0.5f, 191},
        {"exactly far", 60.0f, 100.0f, 300.0f, 0.5f, 255},
        {"exactly far, a minimum whose ramp sums short of 1", 60.0f, 100.0f, 300.0f, 0.33f, 255},
        {"beyond far", 61.0f, 100.0f, 300.0f, 0.5f, 255},
        {"minimum 0 at near", 20.0f, 100.0f, 300.0f, 0.0f, 0},
        {"far equal to near, at near", 20.0f, 100.0f, 100.0f, 0.5f, 127},
        {"far equal to near, beyond", 21.0f, 100.0f, 100.0f, 0.5f, 255},
        {"far below near, between them", 30.0f, 200.0f, 100.0f, 0.5f, 127},
        {"far below near, beyond near", 50.0f, 200.0f, 100.0f, 0.5f, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Coord3d at = {10.0f + 3.0f * c.k, 20.0f, 30.0f + 4.0f * c.k};
        EXPECT_EQ(glassCalculateOpacity(&at, c.nearDist, c.farDist, c.minOpacity), c.opacity);
    }
}

// ---- Gunfire beams ----

class GunfireTest : public ObjViewTest {
protected:
    void SetUp() override {
        ObjViewTest::SetUp();
        if (HasFatalFailure()) return;
        for (int32_t i = 0; i < 2; ++i) {
            PlayerRecord* player = g_playerPointers[i];
            ASSERT_TRUE(player && player->prop) << "player " << i;
            player->prop->record = &bodies_[i];
        }
        chrs_[0] = chrFindByLiteralId(fixture::fxstage::kGuardChrnum);
        chrs_[1] = chrFindByLiteralId(kChrNumB);
        ASSERT_TRUE(chrs_[0] && chrs_[1]);
        gun_.base.type = OBJTYPE_AUTOGUN;
        gun_.tracer = tracer_;
        bare_.base.type = OBJTYPE_AUTOGUN; // no beam record
        for (AutogunObject* g : {&gun_, &bare_}) {
            PropRecord* prop = chrpropAllocate();
            ASSERT_NE(prop, nullptr);
            prop->type = kPropObject;
            prop->record = g;
            g->base.prop = prop;
            chrpropActivate(prop);
        }
        // Every prop's beam live and told apart by where it starts, so nothing but the walk decides what
        // is drawn and each drawing names its beam through the matrix it loads.
        dynInitMemory();
        matrix_4x4_set_identity(&view_);
        for (int32_t i = 0; i < 2; ++i) g_playerPointers[i]->worldToCameraMtx = &view_;
        for (ChrRecord* c : {chrs_[0], chrs_[1], &bodies_[0], &bodies_[1]})
            for (BeamRecord& b : c->gunbeams) live(&b);
        for (PropRecord* prop = ptr_obj_pos_list_current_entry; prop; prop = prop->next) {
            auto* obj = static_cast<ObjectRecord*>(prop->record);
            if (prop->type != kPropObject || !obj || obj->type != OBJTYPE_AUTOGUN) continue;
            if (auto* gun = static_cast<AutogunObject*>(prop->record); gun->tracer)
                live(reinterpret_cast<BeamRecord*>(gun->tracer));
        }
    }
    void live(BeamRecord* b) {
        *b = BeamRecord{0, 4, {float(100 * (all_.size() + 1)), 0, 0}, {0, 0, -1}, 1000, 10, 10, 0};
        all_.push_back(b);
    }
    void TearDown() override {
        for (int32_t i = 0; i < 2; ++i)
            if (g_playerPointers[i] && g_playerPointers[i]->prop) g_playerPointers[i]->prop->record = nullptr;
        ObjViewTest::TearDown();
    }

    // The beams the walk drew, in the order it wrote them, each known by its matrix's translation.
    std::vector<const BeamRecord*> drawn() {
        std::fill(std::begin(dl_), std::end(dl_), Gfx{});
        Gfx* end = chrobjRenderGunfireFlashes(dl_);
        std::vector<const BeamRecord*> out;
        for (Gfx* g = dl_; g < end; ++g) {
            if (uint32_t(g->w0) != 0x01020040u) continue;
            Mtxf m;
            matrix_4x4_s32_to_f32(reinterpret_cast<const MtxFixed*>(uintptr_t(g->w1)), &m);
            const size_t index = size_t(std::lround(m.m[3][0] / 100.0f)) - 1;
            EXPECT_LT(index, all_.size());
            if (index < all_.size()) out.push_back(all_[index]);
        }
        return out;
    }
    // Where each record's beams came in the walk, hand 0 then hand 1 side by side; -1 when not drawn.
    static int32_t at(const std::vector<const BeamRecord*>& beams, const ChrRecord* chr) {
        const auto it = std::find(beams.begin(), beams.end(), &chr->gunbeams[0]);
        if (it == beams.end()) return -1;
        EXPECT_TRUE(it + 1 != beams.end() && it[1] == &chr->gunbeams[1]) << "hand 1 right after hand 0";
        return int32_t(it - beams.begin());
    }

    ChrRecord* chrs_[2] = {};
    ChrRecord bodies_[2] = {};
    alignas(8) uint8_t tracer_[48] = {};
    AutogunObject gun_{}, bare_{};
    Mtxf view_;
    std::vector<BeamRecord*> all_;
    Gfx dl_[1024];
};

TEST_F(GunfireTest, EveryChrGunAndOtherPlayerIsDrawnButNeverTheCurrentPlayer) {
    for (int32_t current = 0; current < 2; ++current) {
        SCOPED_TRACE(current);
        set_cur_player(current);
        const std::vector<const BeamRecord*> beams = drawn();
        // Two chrs and one other player with two hands each, the one test gun with a beam record and the
        // stage's own automatic gun.
        ASSERT_EQ(beams.size(), 8u);
        EXPECT_GE(at(beams, chrs_[0]), 0);
        EXPECT_GE(at(beams, chrs_[1]), 0);
        EXPECT_GE(at(beams, &bodies_[1 - current]), 0);
        EXPECT_EQ(at(beams, &bodies_[current]), -1);
        EXPECT_EQ(std::count(beams.begin(), beams.end(), reinterpret_cast<const BeamRecord*>(tracer_)), 1);
    }
}

TEST_F(GunfireTest, APlayerWithoutABodyDrawsNothing) {
    g_playerPointers[1]->prop->record = nullptr;
    const std::vector<const BeamRecord*> beams = drawn();
    EXPECT_EQ(beams.size(), 6u);
    EXPECT_EQ(at(beams, &bodies_[1]), -1);
}

} // namespace
