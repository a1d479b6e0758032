// Destroying objects: the explosion, the crumpled copy of the collision vertices (or the squash when
// the pool is full), later stages, and what stood on a destroyed object falling.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/gun/gun_local.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/obj/obj_local.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/vtxpool/vtxpool.h"
#include "support/gun_stage.h"
#include "support/prop_stage.h"
#include "tools/fixture/fixture_model.h"

namespace {

// Each test runs on a freshly loaded stage with an empty vertex pool and projectile table. header_
// points at the loaded model that every crate shares, so a test that edits model data has to put
// it back itself.
class ObjDestroy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(testsupport::propStageBoot(), "");
        testsupport::propStageLoad(1);
        modelLoad(fixture::kFxCratePropModel);
        header_ = PitemZ_entries[fixture::kFxCratePropModel].header;
        ASSERT_NE(header_, nullptr);
        vtxPoolsInit();
        testsupport::gunStageReset();
        // g_Projectiles is global, so records taken by an earlier test's falling objects would
        // otherwise still be in use.
        for (ProjectileRecord& p : g_Projectiles) p.flags = PROJECTILE_FREE;
    }
    void TearDown() override {
        testsupport::playerViewStandInReset();
        platformReleaseRom();
    }

    // A crate on the fixture model standing free on a tile whose rooms are set explicitly (its explosion
    // needs no tile walk).
    ObjectRecord* crate(float maxdamage = 1.0f, bool active = true) {
        // Every field not set below starts at zero, so a test can tell which flags and state bits
        // a hit added.
        auto* o = static_cast<ObjectRecord*>(mempAllocBytesInBank(sizeof(ObjectRecord), MEMP_BANK_STAGE));
        std::memset(o, 0, sizeof *o);
        o->type = 3;
        o->modelnum = int16_t(fixture::kFxCratePropModel);
        o->maxdamage = maxdamage;
        o->mtx = identity();
        EXPECT_NE(objInit(o, header_, nullptr, nullptr), nullptr);
        // An inactive crate still gets its prop from objInit but is not put among the active ones.
        // The compaction test hangs such a crate under another by hand.
        if (active) chrpropActivate(o->prop);
        // All crates of a test share this one tile and so count as being in the same place.
        // Clearing floorTile afterwards takes a used crate out of the way of later ones.
        o->prop->floorTile = &tile_;
        o->prop->flags |= PROPFLAG_ROOMS_EXPLICIT;
        return o;
    }
    static Mtxf identity() {
        Mtxf m{};
        for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
        return m;
    }
    ModelNode* collisionNode() {
        // The walk stops at the root's parent and gives the first collision node. The callers
        // dereference the result, so the model under test has to contain one.
        for (ModelNode* n = header_->root; n; n = modelWalkNext(n, header_->root->parent))
            if (modelNodeType(n) == MODELNODE_DLCOLLISION) return n;
        return nullptr;
    }
    // The vertices the object's collision node draws with.
    std::vector<uint8_t> drawn(ObjectRecord* o) {
        // Either output pointer may be null; only the vertices are wanted here.
        void* vtx = nullptr;
        modelGetDlColRuntimePointers(o->model, collisionNode(), &vtx, nullptr);
        const auto* r = static_cast<ModelNodeDlCollisionRecord*>(collisionNode()->data);
        const auto* b = static_cast<const uint8_t*>(vtx);
        // A vertex takes 16 bytes, so 24 vertices give 384 bytes. The result is a copy, so it
        // still holds the old shape after a later deformation changes what the object draws.
        return std::vector<uint8_t>(b, b + r->vertexCount * 16);
    }
    // The vertices in the model itself, shared by all crates. An object whose runtime pointer
    // equals this one has no crumpled copy of its own.
    const void* source() { return static_cast<ModelNodeDlCollisionRecord*>(collisionNode()->data)->vtx; }
    // The hit point stays the same, so only the amount matters: 1.0 uses up the default maxdamage
    // at once, while 0.004 after that adds a single step.
    void hit(ObjectRecord* o, float amount) {
        float at[3] = {1.0f, 2.0f, 3.0f};
        maybe_detonate_object(o, amount, at, 0x16, 0);
    }
    // Takes every free unit of the deformed objects' pool.
    static void exhaustPool() {
        // Asking for one unit at a time leaves no small gap behind, and the loop ends when the
        // pool returns null. Nothing gives these units back; the next vtxPoolsInit does that.
        while (vtxPoolAlloc(1, VTXPOOL_ID_OBJ, 9, 9)) {
        }
    }

    ModelFileHeader* header_ = nullptr;
    StanTile tile_{};
};

TEST_F(ObjDestroy, FirstDestructionExplodesAndCrumplesACrateIntoAPoolCopy) {
    ObjectRecord* o = crate();
    const std::vector<uint8_t> before = drawn(o);
    hit(o, 1.0f);
    EXPECT_TRUE(o->state & OBJSTATE_DESTROYED);
    // The full 1.0 of the hit is not left standing: damage reads zero again once the object is
    // destroyed.
    EXPECT_EQ(o->damage, 0.0f);
    EXPECT_EQ(testsupport::explosionCount(), 1);
    // The explosion table is flat with seven entries for each model, so this index is the first
    // entry of the crate's row.
    EXPECT_EQ(testsupport::lastExplosionType(), objExplosionDetail(7 * fixture::kFxCratePropModel));
    void* vtx = nullptr;
    modelGetDlColRuntimePointers(o->model, collisionNode(), &vtx, nullptr);
    // A different pointer shows that the crate has its own copy, and the different bytes checked
    // next show that the copy was really changed.
    EXPECT_NE(vtx, source()) << "a crumpled copy is drawn";
    EXPECT_NE(drawn(o), before);
    EXPECT_FALSE(o->runtimeflags & OBJ_RUNTIME_FREE_NEXT_TICK);
}

TEST_F(ObjDestroy, ACrateFlaggedToBeFreedGoesAtItsNextTickWithItsExplosionButUncrumpled) {
    ObjectRecord* o = crate();
    // Set before the hit, because the destruction itself decides between crumpling and freeing.
    o->flags2 = 0x2000;
    hit(o, 1.0f);
    EXPECT_TRUE(o->runtimeflags & OBJ_RUNTIME_FREE_NEXT_TICK);
    EXPECT_EQ(testsupport::explosionCount(), 1);
    void* vtx = nullptr;
    modelGetDlColRuntimePointers(o->model, collisionNode(), &vtx, nullptr);
    // The object is only marked, not yet freed, so its model can still be read here.
    EXPECT_EQ(vtx, source());
}

// Weak shots after destruction: each adds a quarter stage; at D = 4 and D = 8 it crumples again with a
// stage explosion, and from D = 8 it is hidden from shots and loses its collision block.
TEST_F(ObjDestroy, LaterStagesCrumpleAgainAndFinallyHideTheCrateFromShots) {
    ObjectRecord* o = crate();
    // Set by hand so that its loss at the eighth shot can be seen.
    o->flags |= OBJFLAG_COLLISION_BLOCK;
    hit(o, 1.0f);
    for (int shot = 1; shot <= 8; ++shot) {
        SCOPED_TRACE(shot);
        // The explosion count has to start at zero for each shot, since the check below expects 0
        // or 1 for this shot alone and the destroying hit has already made one.
        testsupport::gunStageReset();
        // Taken anew for each shot, so shot 8 has to change the shape that shot 4 left and not
        // merely differ from the source.
        const std::vector<uint8_t> before = drawn(o);
        hit(o, 0.004f); // 250 x 0.004 = one step of damage
        // Four steps make a stage: shot 4 brings D to 4 and shot 8 brings it to 8, while shots
        // such as 3 or 5 fall between and change nothing visible.
        const bool boundary = shot == 4 || shot == 8;
        EXPECT_EQ(testsupport::explosionCount(), boundary ? 1 : 0);
        if (boundary) { EXPECT_EQ(testsupport::lastExplosionType(), 16); }
        EXPECT_EQ(drawn(o) != before, boundary) << "crumpled again only at a stage boundary";
        EXPECT_EQ(bool(o->runtimeflags & OBJ_RUNTIME_1000), shot >= 8);
        EXPECT_EQ(bool(o->flags & OBJFLAG_COLLISION_BLOCK), shot < 8);
    }
}

TEST_F(ObjDestroy, DeformingTwiceFromTheSourceWithTheSameSeedGivesTheSameVertices) {
    ObjectRecord* o = crate();
    // Marked destroyed by hand so that objDeform can be called directly, with no hit or explosion
    // before it.
    o->state |= OBJSTATE_DESTROYED;
    std::vector<uint8_t> results[2];
    for (std::vector<uint8_t>& result : results) {
        void* vtx = nullptr;
        void* gdl = nullptr;
        modelGetDlColRuntimePointers(o->model, collisionNode(), &vtx, &gdl);
        // On the second pass the crate still draws the first pass's copy, and deforming that would
        // start from a different shape. The source is put back before the copy is released, so the
        // crate never points at released units; the display list pointer is handed back unchanged.
        if (vtx != source()) {
            modelSetDlColRuntimePointers(o->model, collisionNode(), const_cast<void*>(source()), gdl);
            vtxPoolRelease(vtx);
        }
        // Seeded directly before each deformation so that both passes draw the same random
        // numbers.
        randomSetSeed(77);
        objDeform(o, 1);
        result = drawn(o);
    }
    EXPECT_EQ(results[0], results[1]);
    // Level 1 clears the alpha of every vertex it does not darken.
    for (size_t v = 0; v < results[0].size(); v += 16) {
        // The colour is in bytes 12 to 15 of a vertex, with alpha last. Each vertex must be either
        // opaque black or fully transparent; v / 16 names the failing one, so byte 48 is vertex 3.
        const uint8_t* c = &results[0][v + 12];
        EXPECT_TRUE((c[0] == 0 && c[1] == 0 && c[2] == 0 && c[3] == 255) || c[3] == 0) << v / 16;
    }
}

TEST_F(ObjDestroy, WithThePoolFullADestroyedObjectIsSquashedAndRaisedExceptTheFlatModel) {
    ModelNodeBboxRecord* box = chrobjGetBboxFromObjFile(header_);
    ASSERT_NE(box, nullptr);
    // The box belongs to the shared model, so the old value is kept and restored after the loop.
    const float savedMin = box->ymin;
    box->ymin = -20.0f;
    for (int16_t model : {int16_t(fixture::kFxCratePropModel), int16_t(76)}) {
        SCOPED_TRACE(model);
        ObjectRecord* o = crate();
        // Changed only after objInit, so the crate keeps the fixture model and its box while
        // objDeform sees the other number.
        o->modelnum = model;
        // A value off the diagonal shows that the whole vertical row is squashed: 0.5 x 0.85 =
        // 0.425, while row 0 keeps its 1.
        o->mtx.m[1][2] = 0.5f;
        o->runtimepos.y = 100.0f;
        exhaustPool();
        objDeform(o, 1);
        EXPECT_FLOAT_EQ(o->mtx.m[1][1], 0.85f);
        EXPECT_FLOAT_EQ(o->mtx.m[1][2], 0.425f);
        EXPECT_FLOAT_EQ(o->mtx.m[0][0], 1.0f);
        // Squashing to 0.85 about the origin brings a bottom at -20 up to -17. At scale 1 the
        // origin therefore moves by 0.15 x -20 = -3, from 100 to 97, which keeps the bottom where
        // it was. Model 76 gets no such shift.
        const float lift = model == 76 ? 0.0f : 0.15f * o->model->scale * -20.0f;
        EXPECT_FLOAT_EQ(o->runtimepos.y, 100.0f + lift);
        void* vtx = nullptr;
        modelGetDlColRuntimePointers(o->model, collisionNode(), &vtx, nullptr);
        EXPECT_EQ(vtx, source()) << "the source vertices are drawn";
    }
    box->ymin = savedMin;
}

// Compaction shares two crumpled copies of one stage: the crate whose copy went draws the kept one,
// whether it stands in the world or hangs on a holder.
TEST_F(ObjDestroy, AfterACompactionMovesADeformedCopyTheObjectDrawsTheMovedOne) {
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "held by another crate" : "standing free");
        // Each pass ends with a full pool, so the next one needs a new pool before it can make
        // copies.
        vtxPoolsInit();
        ObjectRecord* first = crate();
        ObjectRecord* second = crate(1.0f, !held);
        if (held) {
            // The holder link is made in both directions and the held crate was never activated,
            // so it can be reached only through its holder.
            second->prop->parent = first->prop;
            first->prop->child = second->prop;
            second->runtimeflags |= OBJ_RUNTIME_EMBEDDED;
        }
        first->state |= OBJSTATE_DESTROYED;
        second->state |= OBJSTATE_DESTROYED;
        objDeform(first, 1);
        objDeform(second, 1);
        void* copies[2] = {};
        modelGetDlColRuntimePointers(first->model, collisionNode(), &copies[0], nullptr);
        modelGetDlColRuntimePointers(second->model, collisionNode(), &copies[1], nullptr);
        ASSERT_NE(copies[0], source());
        ASSERT_NE(copies[1], source());
        // Two separate copies are needed first; if they were already one, the equality after
        // compaction would prove nothing.
        ASSERT_NE(copies[0], copies[1]);
        exhaustPool(); // under a quarter free: the next compaction shares
        vtxPoolCompact();
        void* after[2] = {};
        modelGetDlColRuntimePointers(first->model, collisionNode(), &after[0], nullptr);
        modelGetDlColRuntimePointers(second->model, collisionNode(), &after[1], nullptr);
        EXPECT_EQ(after[0], after[1]) << "both draw the one copy kept";
        // Which of the two survives is left open. What matters is that the crate whose copy went
        // was pointed at the other.
        EXPECT_TRUE(after[0] == copies[0] || after[0] == copies[1]);
        EXPECT_EQ(drawn(first), drawn(second));
        if (held) {
            // The hand-made links are undone before the next pass builds new crates.
            second->prop->parent = nullptr;
            first->prop->child = nullptr;
        }
    }
}

// What stands on a destroyed crate inside its footprint falls when it may; the destroyed crate itself,
// standing on another, is marked and falls only on a draw divisible by 3.
TEST_F(ObjDestroy, ObjectsStandingOnADestroyedCrateFallByTheFallRule) {
    static ObjCollisionBlock block;
    block = ObjCollisionBlock{};
    block.count = 4;
    // A square from -50 to 50 on both axes: a crate at (10, 10) is inside and one at x = 80 is
    // outside. In height, 40 counts as on the base and -5 as below it.
    const PlanePoint corners[4] = {{-50, -50}, {50, -50}, {50, 50}, {-50, 50}};
    for (int i = 0; i < 4; ++i) block.points[i] = corners[i];
    block.ymax = 100.0f;
    struct Case {
        const char* name;
        uint32_t flags, flags2, runtime;
        Coord3d pos;
        bool falls;
    } cases[] = {
        {"on it and free to fall", OBJFLAG_MAY_FALL, 0, OBJ_RUNTIME_ON_OBJECT, {10, 40, 10}, true},
        {"not allowed to fall", 0, 0, OBJ_RUNTIME_ON_OBJECT, {10, 40, 10}, false},
        {"flagged never to fall", OBJFLAG_MAY_FALL, 0x100, OBJ_RUNTIME_ON_OBJECT, {10, 40, 10}, false},
        {"not standing on an object", OBJFLAG_MAY_FALL, 0, 0, {10, 40, 10}, false},
        {"outside the footprint", OBJFLAG_MAY_FALL, 0, OBJ_RUNTIME_ON_OBJECT, {80, 40, 10}, false},
        {"below it", OBJFLAG_MAY_FALL, 0, OBJ_RUNTIME_ON_OBJECT, {10, -5, 10}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRecord* base = crate();
        base->collision = &block;
        base->flags |= OBJFLAG_COLLISION_BLOCK;
        // With so large a maxdamage the base's explosion cannot destroy the crate on top, so
        // flying can come only from the fall rule.
        ObjectRecord* top = crate(1e9f);
        // Plain assignment also drops whatever bits objInit set, so each case runs with exactly
        // the flags in its row.
        top->flags = c.flags;
        top->flags2 = c.flags2;
        top->runtimeflags = c.runtime;
        top->runtimepos = c.pos;
        hit(base, 1.0f);
        EXPECT_EQ(bool(top->runtimeflags & OBJ_RUNTIME_FLYING), c.falls);
        // A falling crate no longer counts as standing on something.
        if (c.falls) { EXPECT_FALSE(top->runtimeflags & OBJ_RUNTIME_ON_OBJECT); }
        base->prop->floorTile = nullptr; // out of the next case's room
        top->prop->floorTile = nullptr;
    }
    int fell = 0, stayed = 0;
    // With one draw in three falling, 24 trials all staying has a chance of about 6 in 100,000, so
    // both outcomes are expected to turn up.
    for (int trial = 0; trial < 24; ++trial) {
        ObjectRecord* o = crate();
        o->flags = OBJFLAG_MAY_FALL;
        o->runtimeflags = OBJ_RUNTIME_ON_OBJECT;
        hit(o, 1.0f);
        // The mark and the fall go together: a crate that lost the draw has neither.
        const bool marked = o->runtimeflags & 0x10000;
        EXPECT_EQ(bool(o->runtimeflags & OBJ_RUNTIME_FLYING), marked);
        (marked ? fell : stayed) += 1;
        o->prop->floorTile = nullptr;
    }
    EXPECT_GT(fell, 0);
    EXPECT_GT(stayed, 0);
    // A crate that stands on no object needs no lucky draw, so one attempt is enough.
    ObjectRecord* free = crate();
    free->flags = OBJFLAG_MAY_FALL;
    hit(free, 1.0f);
    EXPECT_TRUE(free->runtimeflags & 0x10000);
    EXPECT_TRUE(free->runtimeflags & OBJ_RUNTIME_FLYING);
}

// Needs no stage or model, so it does without the fixture.
TEST(ObjExplosionTable, ReadsPastItsEndGiveZero) {
    EXPECT_EQ(objExplosionDetail(PROP_MODEL_ROWS * 7), 0);
    EXPECT_EQ(objExplosionDetail(-1), 0);
    // An entry inside the crate's row is not zero, so the zeros above come from the range check
    // and not from an empty table.
    EXPECT_NE(objExplosionDetail(7 * fixture::kFxCratePropModel + 1), 0);
}

} // namespace
