// prop_impacts_test.cpp -- decals on objects the stage load placed: a plain object and a tinted-glass
// object, ticked in view, hit through the object hit code and drawn by the prop renderer, each decal in
// the pass its type belongs to under the render matrix it hangs from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "game/dyn/dyn.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "game/tex/tex.h"
#include "support/prop_stage.h"
#include "support/standard_image.h"
#include "tools/fixture/fixture_impacts.h"

namespace {

using namespace fixture;

constexpr int32_t kPistol = 5;
constexpr float kFaceZ = 400.0f - 20.0f; // both objects' faces toward the start pad
constexpr Coord3d kEye{-60.0f, 20.0f, 150.0f};

struct PropImpacts : testing::Test {
    Mtxf camToWorld{}, worldToCam{};
    Mtxf* savedCamToWorld = nullptr;
    Mtxf* savedWorldToCam = nullptr;
    PropRecord* plain = nullptr;
    PropRecord* glass = nullptr;

    void SetUp() override {
        Image img = testsupport::standardImage();
        ASSERT_TRUE(fxPutStageSetups(img, fxImpactStageSetup(), fxStageMpSetup())) << img.error;
        ASSERT_EQ(testsupport::propStageBoot(img), "");
        testsupport::propStageLoad(1);
        ASSERT_NE(g_CurrentPlayer, nullptr);
        ASSERT_NE(g_BulletImpactBuffer, nullptr) << "the stage's ring";
        for (PropRecord* p = get_ptr_obj_pos_list_current_entry(); p; p = p->next) {
            const auto* obj = static_cast<const ObjectRecord*>(p->record);
            if (p->type != kPropObject || !obj) continue;
            if (obj->pad == fxImpactObjectPad()) plain = p;
            if (obj->pad == fxImpactGlassPad()) glass = p;
        }
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(glass, nullptr);
        ASSERT_EQ(object(glass).type, 47);
        // The eye above the start pad looking along +z: view x is world -x, view z world -z.
        matrix_4x4_set_identity(&camToWorld);
        camToWorld.m[0][0] = -1.0f;
        camToWorld.m[2][2] = -1.0f;
        camToWorld.m[3][0] = kEye.x, camToWorld.m[3][1] = kEye.y, camToWorld.m[3][2] = kEye.z;
        matrix_4x4_invert_affine(&camToWorld, &worldToCam);
        savedCamToWorld = std::exchange(g_CurrentPlayer->cameraToWorldMtx, &camToWorld);
        savedWorldToCam = std::exchange(g_CurrentPlayer->worldToCameraMtx, &worldToCam);
        dynInitMemory();
        // This frame's render matrices, as the prop pass's tick builds them for what is in view.
        for (PropRecord* p : {plain, glass}) {
            object(p).flags2 |= OBJFLAG2_ALWAYS_VISIBLE;
            object_interaction(p);
            ASSERT_TRUE(p->flags & PROPFLAG_ONSCREEN);
            ASSERT_NE(object(p).model->renderPos, nullptr);
        }
    }
    void TearDown() override {
        if (g_CurrentPlayer) {
            g_CurrentPlayer->cameraToWorldMtx = savedCamToWorld;
            g_CurrentPlayer->worldToCameraMtx = savedWorldToCam;
        }
        testsupport::gunStageReset();
        platformReleaseRom();
    }
    static ObjectRecord& object(PropRecord* p) { return *static_cast<ObjectRecord*>(p->record); }

    // The world point at the middle height of the object's face where the eye's line to its centre
    // crosses it.
    static Coord3d onFace(const PropRecord* p) {
        const float t = (kFaceZ - kEye.z) / (p->pos.z - kEye.z);
        return {kEye.x + t * (p->pos.x - kEye.x), 20.0f, kFaceZ};
    }
    // One shot from the eye at the object's face, applied as the shot pass applies an object hit: the
    // point and the normal in the space of render matrix 0, glass passed through without damage. The
    // slot its decal took.
    int32_t shoot(PropRecord* p) {
        ObjectRecord& obj = object(p);
        Coord3d view = onFace(p);
        mtx4TransformVecInPlace(&worldToCam, &view);
        Mtxf toModel;
        matrix_4x4_invert_affine(&obj.model->renderPos[0], &toModel);
        HitRecord h{};
        h.prop = p;
        h.model = obj.model;
        h.distance = -view.z;
        h.doDamage = obj.type == 47 ? 0 : 1;
        h.mtxIndex = 0;
        h.surface.texture = -1;
        h.surface.pos = view;
        mtx4TransformVecInPlace(&toModel, &h.surface.pos);
        h.surface.normal = {0.0f, 0.0f, -1.0f}; // toward the eye
        mtx4RotateVecInPlace(&worldToCam, &h.surface.normal);
        mtx4RotateVecInPlace(&toModel, &h.surface.normal);
        ShotRecord shot{};
        const float len = std::sqrt(view.x * view.x + view.y * view.y + view.z * view.z);
        shot.viewDir = {view.x / len, view.y / len, view.z / len};
        shot.weapon = kPistol;
        shot.threshold = SHOT_NO_LIMIT;
        const int32_t slot = g_NumImpactEntries;
        objApplyShotHit(&shot, &h);
        return slot;
    }
    // The object's drawing in one pass.
    static std::vector<Gfx> draw(PropRecord* p, int32_t pass) {
        Gfx* const list = g_GfxBuffers[0]; // models draw only into the frame's lists
        Gfx* end = chrobjRenderProp(p, list, pass);
        return std::vector<Gfx>(list, end);
    }
    static bool loads(const std::vector<Gfx>& list, uint32_t w0, const void* what) {
        for (const Gfx& g : list)
            if (g.w0 == w0 && g.w1 == uint64_t(reinterpret_cast<uintptr_t>(what))) return true;
        return false;
    }
};

TEST_F(PropImpacts, EachObjectTakesItsDecalOnTheFaceHitAndDrawsItInItsTypesPass) {
    const struct {
        const char* what;
        PropRecord* PropImpacts::*prop;
        bool glassType;
        float offset; // off the face toward the eye
    } cases[] = {
        {"the plain object: the material's decal, opaque", &PropImpacts::plain, false, 0.0f},
        {"the tinted glass: a glass decal two units out, translucent", &PropImpacts::glass, true, 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PropRecord* p = this->*c.prop;
        ObjectRecord& obj = object(p);
        const int32_t slot = shoot(p);
        const BulletImpactRecord& r = g_BulletImpactBuffer[slot];
        ASSERT_EQ(r.prop, p);
        EXPECT_EQ(r.room, 1);
        EXPECT_EQ(r.clearTag, 0);
        EXPECT_EQ(r.impactType >= 17 && r.impactType <= 19, c.glassType) << r.impactType;
        const int32_t count = modelGetRenderPosCount(obj.model);
        ASSERT_GE(r.modelPos, 0);
        ASSERT_LT(r.modelPos, count);
        const int32_t pass = c.glassType ? 1 : 0;
        EXPECT_EQ(obj.state & 3, 1 << pass) << "the renderer is asked for that pass only";

        // The corners' middle, carried to the world through its render matrix, lies on the face hit.
        const Mtxf& m = obj.model->renderPos[r.modelPos];
        Coord3d mid{};
        for (const GfxVertex& v : r.verts) mid.x += v.x / 4.0f, mid.y += v.y / 4.0f, mid.z += v.z / 4.0f;
        mtx4TransformVecInPlace(&m, &mid);
        mtx4TransformVecInPlace(&camToWorld, &mid);
        const Coord3d want = onFace(p);
        EXPECT_NEAR(mid.x, want.x, 1.5f);
        EXPECT_NEAR(mid.y, want.y, 1.5f);
        EXPECT_NEAR(mid.z, want.z - c.offset, 1.0f);

        const std::vector<Gfx> drawn = draw(p, pass);
        EXPECT_TRUE(loads(drawn, 0x04300040u, r.verts)) << "the decal's corners";
        EXPECT_TRUE(loads(drawn, 0x010A0040u, &m)) << "under its render matrix";
        EXPECT_FALSE(loads(draw(p, 1 - pass), 0x04300040u, r.verts)) << "not in the other pass";
    }
}

TEST_F(PropImpacts, DestroyingAnObjectDropsItsDecalsAndLeavesTheOthers) {
    const int32_t onPlain = shoot(plain);
    const int32_t onGlass = shoot(glass);
    ASSERT_GE(g_BulletImpactBuffer[onPlain].room, 0);
    float at[3] = {plain->pos.x, plain->pos.y, plain->pos.z};
    maybe_detonate_object(&object(plain), float(fximpact::kHealth >> 16) + 1.0f, at, kPistol, 0);
    EXPECT_EQ(g_BulletImpactBuffer[onPlain].room, -1) << "deformed, it loses its decals";
    EXPECT_EQ(g_BulletImpactBuffer[onGlass].room, 1);
}

} // namespace

// The decals load whole blocks of their image entries' sizes: the fixture's pictures must match them.
TEST_F(PropImpacts, TheFixturesImpactPicturesHaveTheirImageEntriesSizes) {
    ASSERT_NE(impactimages, nullptr);
    for (int t = 0; t < GUN_IMPACT_TYPES; ++t) {
        SCOPED_TRACE(t);
        const ImageEntry& e = impactimages[t];
        const FxImpactImage* row = nullptr;
        for (const FxImpactImage& i : kFxImpactImages)
            if (uint32_t(i.number) == e.texturenum) row = &i;
        ASSERT_NE(row, nullptr) << e.texturenum;
        EXPECT_EQ(row->width, e.width);
        EXPECT_EQ(row->height, e.height);
        EXPECT_EQ(row->rgba16, e.format == 0 && e.depth == 2);
    }
}
