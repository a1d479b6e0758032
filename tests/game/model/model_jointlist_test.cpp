// Joint lists: taking entries from the 600-entry pool in walk order, depths by node type and the held
// item's ordering against its holder, the farthest-first sort, drawing entry by entry and the
// nearest-first shot search.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "game/boss/boss.h"
#include "game/model/model.h"
#include "platform/env/port_env.h"
#include "renderer/gfx_address_map.h"
#include "renderer/gfx_regions.h"
#include "tests/game/model/joint_fixture.h"

using namespace modeltest;
using fixture::FxModelDesc;
using fixture::FxRef;

namespace {

uint64_t ptr(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }

int count(const std::string& s, const char* tag) {
    int n = 0;
    for (size_t p = 0; (p = s.find(tag, p)) != std::string::npos; ++p) ++n;
    return n;
}

// A HEADER root over `children` nodes of the given types (no records), linked in order.
FxModelDesc flatModel(const std::vector<uint16_t>& childTypes) {
    FxModelDesc d;
    d.nodes.resize(childTypes.size() + 1);
    d.nodes[0].typeWord = MODELNODE_HEADER;
    d.nodes[0].hasRecord = true;
    d.nodes[0].record = fixture::fxRecord(MODELNODE_HEADER);
    std::vector<uint32_t> kids;
    for (size_t i = 0; i < childTypes.size(); ++i) {
        d.nodes[i + 1].typeWord = childTypes[i];
        kids.push_back(uint32_t(i + 1));
    }
    fixture::fxLinkChildren(d, 0, kids);
    return d;
}

using JointLists = JointModelTest;

// ---- Taking and releasing entries ----------------------------------------------------------------

TEST_F(JointLists, PartsTakeFreeEntriesInWalkOrderUntilThePoolOrTheWalkEnds) {
    std::vector<uint16_t> sevenHundred(699, MODELNODE_OP14);
    std::vector<uint16_t> longWalk(1998, MODELNODE_UNKNOWN);
    longWalk.push_back(MODELNODE_OP14); // the 2000th node visited
    longWalk.push_back(MODELNODE_OP14); // the 2001st: past the walk's end
    std::vector<uint32_t> firstSix;
    for (uint32_t i = 0; i < 600; ++i) firstSix.push_back(i);
    const struct Case {
        const char* name;
        FxModelDesc desc;
        int freeEntries;
        std::vector<uint32_t> taken; // node indexes of the description
    } cases[] = {
        {"700 parts, 600 free", flatModel(sevenHundred), 600, firstSix},
        {"the walk ends at 2000 nodes", flatModel(longWalk), 600, {0, 1999}},
        {"3 free entries", fixture::fxJointModel(), 3, {fxjoint::kHeader, fxjoint::kUpper, fxjoint::kLower}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        linkJointListPool();
        pc_render_slot_pool[size_t(k.freeEntries - 1)].next = nullptr;
        Converted m = convert(k.desc, headerFor(k.desc, 1));
        ASSERT_NE(m.header.root, nullptr);
        Instance i(&m.header, 64, false);

        JointListEntry* list = jointlistAddModel(nullptr, &i.inst);
        const std::vector<JointListEntry*> got = chain(list);
        ASSERT_EQ(got.size(), k.taken.size());
        for (size_t n = 0; n < got.size(); ++n) {
            EXPECT_EQ(got[n], &pc_render_slot_pool[n]) << n;
            EXPECT_EQ(got[n]->instance, &i.inst) << n;
            EXPECT_EQ(got[n]->node, m.node(k.taken[n])) << n;
        }
        const int left = k.freeEntries - int(got.size());
        EXPECT_EQ(g_jointlistFreeHead, left > 0 ? &pc_render_slot_pool[got.size()] : nullptr);
        EXPECT_EQ(chain(g_jointlistFreeHead).size(), size_t(left));

        jointlistRelease(list);
        EXPECT_EQ(g_jointlistFreeHead, list);
        EXPECT_EQ(chain(g_jointlistFreeHead).size(), size_t(k.freeEntries));
        modelConvertFreeAll();
    }
}

TEST_F(JointLists, ASecondModelIsAppendedAndNothingIsTakenWithoutEntriesOrTree) {
    JointInstance x(&c.header), y(&c.header);
    JointListEntry* list = jointlistAddModel(nullptr, x.get());
    EXPECT_EQ(jointlistAddModel(list, y.get()), list);
    const std::vector<JointListEntry*> got = chain(list);
    const std::vector<uint32_t> parts = {fxjoint::kHeader, fxjoint::kUpper, fxjoint::kLower, fxjoint::kHand,
                                         fxjoint::kAnchor, fxjoint::kShadow, fxjoint::kLink, fxjoint::kOp11,
                                         fxjoint::kFlash, fxjoint::kOp14};
    ASSERT_EQ(got.size(), 2 * parts.size());
    for (size_t n = 0; n < got.size(); ++n) {
        EXPECT_EQ(got[n]->instance, n < parts.size() ? x.get() : y.get()) << n;
        EXPECT_EQ(got[n]->node, node(parts[n % parts.size()])) << n;
    }
    EXPECT_EQ(chain(g_jointlistFreeHead).size(), size_t(600 - got.size()));

    // Nothing to take from, or nothing to walk: the list comes back as it was.
    ModelFileHeader empty = c.header;
    empty.root = nullptr;
    Instance rootless(&empty, 64, false);
    EXPECT_EQ(jointlistAddModel(list, &rootless.inst), list);
    EXPECT_EQ(jointlistAddModel(list, nullptr), list);
    JointListEntry* freeHead = g_jointlistFreeHead;
    g_jointlistFreeHead = nullptr;
    EXPECT_EQ(jointlistAddModel(list, x.get()), list);
    EXPECT_EQ(jointlistAddModel(nullptr, x.get()), nullptr);
    g_jointlistFreeHead = freeHead;
    EXPECT_EQ(chain(list).size(), got.size());
}

// ---- Sorting --------------------------------------------------------------------------------------

TEST(JointListSort, FarthestFirstEqualDepthsKeepTheirOrderAndTheFloorStaysBehind) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct Case {
        std::vector<float> depths;
        std::vector<int> order; // positions of the input, farthest first
    } cases[] = {
        {{5, 9, 9, 2}, {1, 2, 0, 3}},
        {{-5e9f, 3, -4294967296.0f, 7}, {3, 1, 0, 2}},
        {{nan, 1, -1}, {1, 2, 0}},
        {{4}, {0}},
    };
    for (const Case& k : cases) {
        std::vector<JointListEntry> e(k.depths.size());
        for (size_t i = 0; i < e.size(); ++i) {
            e[i].depth = k.depths[i];
            e[i].prev = i > 0 ? &e[i - 1] : nullptr;
            e[i].next = i + 1 < e.size() ? &e[i + 1] : nullptr;
        }
        const std::vector<JointListEntry*> got = chain(jointlistSortByDepth(e.data()));
        ASSERT_EQ(got.size(), k.order.size());
        for (size_t n = 0; n < got.size(); ++n) EXPECT_EQ(got[n], &e[size_t(k.order[n])]) << "position " << n;
        EXPECT_EQ(got.back()->next, nullptr);
    }
    EXPECT_EQ(jointlistSortByDepth(nullptr), nullptr);
}

// ---- Depths ---------------------------------------------------------------------------------------

// The root's matrix turns y into view z (z' = y - 100), so every point's depth shows which of its
// coordinates was read.
TEST_F(JointLists, EachPartTakesTheDepthOfItsType) {
    JointInstance x(&c.header);
    Mtxf& root = x.mtx[0];
    root = translation(0, 0, -100);
    root.m[1][1] = 0, root.m[1][2] = 1; // y -> z
    root.m[2][1] = -1, root.m[2][2] = 0; // z -> -y
    x.mtx[1] = translation(0, 0, -50);
    x.mtx[2] = translation(0, 0, -30);
    x.mtx[3] = translation(0, 0, -20);
    x.model.root()->groundY = 7;
    x.model.root()->rootPos = {0, 3, 0};

    JointListEntry* list = jointlistAddModel(nullptr, x.get());
    for (JointListEntry* e : chain(list)) e->depth = 123; // what OP14 keeps
    jointlistComputeDepths(list);
    const struct {
        uint32_t node;
        float depth;
    } want[] = {
        {fxjoint::kHeader, 65},  // halfway to its far end: -(-100 + -30) / 2
        {fxjoint::kUpper, 50},   // its own translation
        {fxjoint::kLower, 30},
        {fxjoint::kHand, 20},
        {fxjoint::kAnchor, 98},  // y 2
        {fxjoint::kShadow, 96},  // y = ground 7 - root y 3
        {fxjoint::kLink, 95},    // the nearer-to-view of y 2 and y 5
        {fxjoint::kOp11, 94},    // y 6
        {fxjoint::kFlash, 103},  // y -3
        {fxjoint::kOp14, 123},
    };
    const std::vector<JointListEntry*> got = chain(list);
    ASSERT_EQ(got.size(), std::size(want));
    for (size_t n = 0; n < got.size(); ++n) {
        EXPECT_EQ(got[n]->node, node(want[n].node)) << n;
        EXPECT_FLOAT_EQ(got[n]->depth, want[n].depth) << n;
    }
}

// The anchor (depth a) is ordered against its holder's parts N1 kUpper (m), N2 kLower (G) and N3 kHand
// (F). The hand's matrix has rows (1,0,0), (0,sy,0), (0,0,sz) and translation (0, 10, -F), so the anchor
// point (1, 2, 3) lands at p = (1, 2 sy + 10, 3 sz - F): s1 = 2 + 10 sy takes the sign of sy and
// s2 = 3 - sz F (F > 3) the sign of -sz.
TEST_F(JointLists, TheHeldItemOrdersItselfAgainstThreePartsOfItsHolder) {
    const struct Case {
        const char* name;
        float a, F, G, m, sy, sz;
        float upper, lower, hand, anchor; // E1, E2, E3, E
    } cases[] = {
        {"s2 >= 0, s1 < 0", 10, 12, 11, 8, -1, -1, 8, 7.999908447265625f, 7.99993896484375f, 7.9999847412109375f},
        {"s2 >= 0, s1 >= 0", 10, 12, 11, 11.5f, 1, -1, 9.9999237060546875f, 9.999908447265625f, 9.99993896484375f, 10},
        {"s2 >= 0, F <= G", 10, 11, 12, 20, 1, -1, 9.9999847412109375f, 9.999969482421875f, 9.99993896484375f, 10},
        {"s2 < 0, s1 < 0", 10, 7, 6, 4, -1, 1, 4, 6, 7, 3.9999847412109375f},
        {"s2 < 0, s1 >= 0", 10, 6, 7, 9, 1, 1, 5.9999542236328125f, 7, 6, 5.999969482421875f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        linkJointListPool();
        JointInstance holder(&c.header), item(&c.header);
        item->attachedTo = holder.get();
        item.mtx[0] = translation(0, 0, -k.a - 3); // the anchor (1, 2, 3) sits at view z -a
        item.mtx[1] = translation(0, 0, -k.m);
        item.mtx[2] = translation(0, 0, -k.G);
        item.mtx[3] = translation(0, 10, -k.F);
        item.mtx[3].m[1][1] = k.sy;
        item.mtx[3].m[2][2] = k.sz;
        JointListEntry* list = jointlistAddModel(nullptr, item.get());
        jointlistComputeDepths(list);
        const std::vector<JointListEntry*> e = chain(list);
        ASSERT_EQ(e.size(), 10u);
        EXPECT_FLOAT_EQ(e[1]->depth, k.upper);
        EXPECT_FLOAT_EQ(e[2]->depth, k.lower);
        EXPECT_FLOAT_EQ(e[3]->depth, k.hand);
        EXPECT_FLOAT_EQ(e[4]->depth, k.anchor);

        // Without a holder nothing moves.
        item->attachedTo = nullptr;
        jointlistComputeDepths(list);
        EXPECT_FLOAT_EQ(e[1]->depth, k.m);
        EXPECT_FLOAT_EQ(e[2]->depth, k.G);
        EXPECT_FLOAT_EQ(e[3]->depth, k.F);
        EXPECT_FLOAT_EQ(e[4]->depth, k.a);
    }
}

// ---- Drawing --------------------------------------------------------------------------------------

struct JointListDraw : JointModelTest {
    std::vector<Gfx> buf = std::vector<Gfx>(512);
    ModelRenderContext ctx{};
    void SetUp() override {
        JointModelTest::SetUp();
        gameReset(); // the debug lines are a run's, as at start-up
        unsetenv("HALVO_DEBUG");
        port_env_reset_for_tests();
        reset();
    }
    void reset() {
        ctx = ModelRenderContext{};
        ctx.passFlags = 1;
        ctx.zbufEnabled = 1;
        ctx.gdl = buf.data();
        ctx.gdlEnd = buf.data() + buf.size();
    }
    std::vector<Gfx> emitted() const { return std::vector<Gfx>(buf.begin(), buf.begin() + (ctx.gdl - buf.data())); }
    void* blobAt(uint32_t blob) const { return c.at(c.layout.blobOffsets[blob]); }
};

// Segment-3 commands and list calls, in order: where each entry starts and what its part drew.
std::vector<std::string> segmentsAndCalls(const std::vector<Gfx>& v) {
    std::vector<std::string> out;
    char b[64];
    for (const Gfx& g : v) {
        if (g.w0 == 0xBC000C06) std::snprintf(b, sizeof b, "seg3 %p", reinterpret_cast<void*>(uintptr_t(g.w1)));
        else if (g.w0 == 0x06000000) std::snprintf(b, sizeof b, "call %p", reinterpret_cast<void*>(uintptr_t(g.w1)));
        else continue;
        out.push_back(b);
    }
    return out;
}

TEST_F(JointListDraw, EachEntryPointsSegmentThreeAtItsInstanceThenDrawsOnlyItsOwnPart) {
    JointInstance near(&c.header), far(&c.header);
    // Parts of the two instances interleave: far's upper body lies between near's parts.
    near.mtx[1] = translation(0, 0, -50);
    near.mtx[2] = translation(0, 0, -30);
    far.mtx[1] = translation(0, 0, -40);
    far.mtx[2] = translation(0, 0, -60);
    for (JointInstance* i : {&near, &far}) {
        i->mtx[0] = translation(0, 0, -200);
        i->mtx[3] = translation(0, 0, -10);
    }
    near.mtx[3] = translation(0, 0, -5);
    // A model whose header was never initialised contributes entries that draw nothing.
    Converted raw = convert(fixture::fxJointModel(), headerFor(fixture::kFxJointModelFile));
    JointInstance uninitialised(&raw.header);

    JointListEntry* list = jointlistAddModel(nullptr, near.get());
    list = jointlistAddModel(list, far.get());
    list = jointlistAddModel(list, uninitialised.get());
    jointlistComputeDepths(list);
    list = jointlistSortByDepth(list);
    const std::vector<JointListEntry*> sorted = chain(list);
    ASSERT_EQ(sorted.size(), 30u);

    drawjointlist(&ctx, list);

    std::vector<std::string> want;
    char b[64];
    std::vector<ModelInstance*> drawnOrder;
    for (JointListEntry* e : sorted) {
        if (e->instance == uninitialised.get()) continue;
        std::snprintf(b, sizeof b, "seg3 %p", static_cast<void*>(e->instance->renderPos));
        want.push_back(b);
        const uint32_t blob = e->node == node(fxjoint::kUpper)   ? fxjoint::kUpperList
                              : e->node == node(fxjoint::kLower) ? fxjoint::kSwitchList
                                                                 : fxjoint::kBlobCount;
        if (blob != fxjoint::kBlobCount) {
            // The list node sets segment 3 again before its call.
            want.push_back(want.back());
            std::snprintf(b, sizeof b, "call %p", blobAt(blob));
            want.push_back(b);
            drawnOrder.push_back(e->instance);
        }
    }
    EXPECT_EQ(segmentsAndCalls(emitted()), want);
    // Farthest first: far's lower body (60), near's upper (50), far's upper (40), near's lower (30).
    EXPECT_EQ(drawnOrder, (std::vector<ModelInstance*>{far.get(), near.get(), far.get(), near.get()}));
    // The matrices reach the renderer through the pointer-token map.
    for (JointInstance* i : {&near, &far})
        EXPECT_EQ(gfx_ptr_lookup(uint32_t(ptr(i->mtx.data()))), uintptr_t(i->mtx.data()));
    // At a visibility scale of 1 (the stage default) no matrices need rescaling.
    drawjointlistRegisterLevelVisibilityScaledRenderPos(list);
    for (JointInstance* i : {&near, &far}) EXPECT_FALSE(gfx_addr_is_visibility_scaled_matrix(uintptr_t(i->mtx.data())));
}

TEST_F(JointListDraw, SuppressedDrawingSkipsEntriesNearerThanTheirJointSize) {
    // The lower body's joint size is 40 (kLowerSize) times the instance scale; drawing its part links
    // the switch's chain, which shows whether the part was walked at all.
    const struct Case {
        uint32_t suppress;
        float depth, scale;
        bool drawn;
    } cases[] = {{1, 30, 1, false}, {1, 40, 1, true}, {1, 50, 1, true}, {1, 50, 2, false}, {0, 30, 1, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "suppress " << k.suppress << " depth " << k.depth << " scale " << k.scale);
        JointInstance x(&c.header);
        modelSetScale(x.get(), k.scale);
        ModelNode* sw = node(fxjoint::kSwitch);
        sw->child = nullptr;
        JointListEntry e{x.get(), node(fxjoint::kLower), k.depth, nullptr, nullptr};
        reset();
        ctx.suppressDraw = k.suppress;
        drawjointlist(&ctx, &e);
        EXPECT_EQ(sw->child, k.drawn ? node(fxjoint::kSwitchDl) : nullptr);
        std::vector<std::string> want;
        char b[64];
        std::snprintf(b, sizeof b, "seg3 %p", static_cast<void*>(x.mtx.data()));
        want.push_back(b);
        if (k.drawn && !k.suppress) {
            want.push_back(want.back());
            std::snprintf(b, sizeof b, "call %p", blobAt(fxjoint::kSwitchList));
            want.push_back(b);
        }
        EXPECT_EQ(segmentsAndCalls(emitted()), want);
    }
}

TEST_F(JointListDraw, DebugLinesDescribeTheFirstFiveEntries) {
    JointInstance x(&c.header);
    JointListEntry* list = jointlistAddModel(nullptr, x.get());
    setenv("HALVO_DEBUG", "0", 1); // any value turns it on
    port_env_reset_for_tests();
    testing::internal::CaptureStderr();
    drawjointlist(&ctx, list);
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv("HALVO_DEBUG");
    port_env_reset_for_tests();
    EXPECT_EQ(count(err, "[DJL_TREE]"), 5);
    EXPECT_EQ(count(err, "[DJL_DONE]"), 5);
    // The first entry is the root: its whole tree, 18 nodes, switch chain included.
    char want[512];
    std::snprintf(want, sizeof want,
                  "[DJL_TREE] model=%p obj=%p root_node=%p opcode=0x01 node_count~18 gdl=%p datas=%p render_pos=%p\n"
                  "[DJL_DONE] model=%p gdl_now=%p\n",
                  static_cast<void*>(x.get()), static_cast<void*>(&c.header), static_cast<void*>(node(fxjoint::kHeader)),
                  static_cast<void*>(buf.data()), static_cast<void*>(x->rwData), static_cast<void*>(x.mtx.data()),
                  static_cast<void*>(x.get()), static_cast<void*>(buf.data() + 1));
    EXPECT_EQ(err.rfind(want, 0), 0u) << err;
}

// ---- Shot search ----------------------------------------------------------------------------------

// Translations only: the lower body (depth 30) is nearer than the upper (50). A ray along -z at y 20
// meets kBoxL (the lower matrix is raised by 25) and both upper boxes (20 is the edge they share).
TEST_F(JointLists, AResumedSearchFinishesTheHitBoxsPartBeforeTheNextEntry) {
    JointInstance x(&c.header);
    x.mtx[0] = translation(0, 0, -100);
    x.mtx[1] = translation(0, 0, -50);
    x.mtx[2] = translation(0, 25, -30);
    x.mtx[3] = translation(0, 0, -20);
    JointListEntry* list = jointlistAddModel(nullptr, x.get());
    jointlistComputeDepths(list);
    list = jointlistSortByDepth(list);

    const Coord3d pos{0, 20, 0}, dir{0, 0, -1};
    JointListEntry* cursor = list;
    ModelInstance* hitInstance = nullptr;
    ModelNode* hitNode = node(fxjoint::kBoxU2); // stale outputs are cleared by the first search
    struct Hit {
        int32_t part;
        ModelNode* entry;
        ModelNode* box;
    };
    std::vector<Hit> hits;
    int32_t part = jointlistFindFirstShotHit(&cursor, &pos, &dir, &hitInstance, &hitNode);
    for (int guard = 0; part != 0 && guard < 10; ++guard) {
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(hitInstance, x.get());
        hits.push_back({part, cursor->node, hitNode});
        part = probably_damage_detail_blood_effect_related(&cursor, &pos, &dir, &hitInstance, &hitNode);
    }
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].part, fxjoint::kPartL);
    EXPECT_EQ(hits[0].entry, node(fxjoint::kLower));
    EXPECT_EQ(hits[0].box, node(fxjoint::kBoxL));
    EXPECT_EQ(hits[1].part, fxjoint::kPartU1);
    EXPECT_EQ(hits[1].entry, node(fxjoint::kUpper));
    EXPECT_EQ(hits[2].part, fxjoint::kPartU2);
    EXPECT_EQ(hits[2].entry, node(fxjoint::kUpper));
    EXPECT_EQ(hits[2].box, node(fxjoint::kBoxU2));
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(hitNode, nullptr);

    // A switch turned off hides the box behind it even while its chain is still linked.
    ModelNode* sw = node(fxjoint::kSwitch);
    sw->child = node(fxjoint::kSwitchDl);
    x.mtx[2] = translation(0, 35, -30); // kBoxS now spans y 15..25
    cursor = list;
    EXPECT_EQ(jointlistFindFirstShotHit(&cursor, &pos, &dir, &hitInstance, &hitNode), fxjoint::kPartS);
    portSetNodeToggleOverride(x.get(), modelNodeRelativeOffset(&c.header, sw), 0);
    cursor = list;
    EXPECT_EQ(jointlistFindFirstShotHit(&cursor, &pos, &dir, &hitInstance, &hitNode), fxjoint::kPartU1);
    EXPECT_EQ(sw->child, nullptr);
    portClearNodeToggleOverridesForModel(x.get());
}

} // namespace
