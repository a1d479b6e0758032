// Bodies, heads and setup guards on the loaded fixture stage: guards the setup cannot stand create
// nothing, random bodies and heads come from the stage's cursors in their order, a body with its own
// head takes none, the Gorm cheat shrinks new chrs, the guard flags, and the deformation generator.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "formats/chr_tables.h"
#include "game/chr/chr.h"
#include "game/model/model.h"
#include "game/lv/lv.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "game/random/random.h"
#include "game/setup/setup.h"
#include "support/prop_stage.h"
#include "support/standard_image.h"
#include "tools/fixture/fixture_model.h"
#include "tools/fixture/fixture_setup.h"
#include "tools/fixture/fixture_stage.h"

namespace {

using fixture::FxGuard;
using fixture::fxstage::kListRecords;

constexpr int32_t kMaleBody = 1, kFemaleBody = 36, kOwnHeadBody = 19, kScaledBody = 29;
constexpr int32_t kFirstExtraPad = fixture::fxstage::kAutogun.pad + 1; // after every pad of the stage

// Pads of our own after the stage's, 80 apart in rooms 2 and 3, clear of what the stage places.
std::vector<fixture::FxSetupPad> extraPads() {
    std::vector<fixture::FxSetupPad> pads;
    for (float z : {650.0f, 750.0f, 1250.0f, 1350.0f})
        for (float x : {-240.0f, -160.0f, -80.0f})
            pads.push_back({{x, 0, z}, {0, 1, 0}, {1, 0, 0}, z < 1200.0f ? "p2a" : "p3a"});
    return pads;
}

FxGuard guardOn(uint16_t chrnum, int pad, uint16_t body, int16_t head, uint16_t flags = 0) {
    FxGuard g;
    g.chrnum = chrnum;
    g.pad = uint16_t(pad);
    g.body = body;
    g.head = head;
    g.flags = flags;
    g.hearing = 500;
    g.vision = 700;
    return g;
}

class ChrBodies : public ::testing::Test {
protected:
    void TearDown() override {
        initCheatTextBuffer(); // every cheat off
        platformReleaseRom();
    }
    // The fixture stage with these guards after its own list; returns what the load printed.
    std::string load(const std::vector<FxGuard>& guards) {
        fixture::FxSetupOptions o = fixture::fxStageSetup();
        for (const fixture::FxSetupPad& p : extraPads()) o.pads.push_back(p);
        for (const FxGuard& g : guards) o.extraPropDefs.push_back(fixture::fxGuardWords(g));
        fixture::Image img = testsupport::standardImage();
        EXPECT_TRUE(fixture::fxPutStageSetups(img, o, o)) << img.error;
        EXPECT_EQ(testsupport::propStageBoot(img), "");
        reset_counter_rand_body_head(); // the program boot's count, which the test boot leaves to us
        return testsupport::propStageLoad(1);
    }
    static GuardRecord* record(int k) {
        return reinterpret_cast<GuardRecord*>(setupGetPtrToCommandByIndex(kListRecords + k));
    }
    // A guard record of the test's own, expanded now.
    static ChrRecord* expand(GuardRecord& g) {
        expand_09_characters(testsupport::kPropStage, &g, 0);
        return g.chr;
    }
    static GuardRecord direct(uint16_t chrnum, int pad, uint16_t body, int16_t head, uint16_t flags = 0) {
        GuardRecord g{};
        g.head.type = 9;
        g.chrnum = chrnum;
        g.pad = uint16_t(pad);
        g.body = body;
        g.headnum = head;
        g.flags = flags;
        return g;
    }
    // The head model attached to a chr's body, or null.
    static ModelFileHeader* headOf(const ChrRecord* chr) {
        const ModelHeadEntry* e = modelFindHeadEntry(chr->model);
        return e ? e->header : nullptr;
    }
    // The runtime byte of the head's first switch node (1 shown).
    static int headSwitchShown(ChrRecord* chr) {
        ModelFileHeader* head = headOf(chr);
        ModelNode* node = head ? modelGetSwitchNodeBounded(head, 0) : nullptr;
        return node ? *static_cast<uint8_t*>(modelGetNodeRwData(chr->model, node)) : -1;
    }
};

TEST_F(ChrBodies, GuardsTheSetupCannotStandMakeNoChr) {
    const std::string err = load({
        guardOn(20, kFirstExtraPad, kMaleBody, 50),
        guardOn(21, kFirstExtraPad, kMaleBody, 50), // the same pad: no room for radius 20
        guardOn(22, kFirstExtraPad + 1, 90, 50),
        guardOn(23, 500, kMaleBody, 50),
        guardOn(24, kFirstExtraPad + 2, kMaleBody, 90),
        guardOn(25, kFirstExtraPad + 3, kMaleBody, 5), // a body row as a head
    });
    const struct {
        int record;
        bool made;
        int headnum;
    } cases[] = {{0, true, 50}, {1, false, 0}, {2, false, 0}, {3, false, 0}, {4, true, -1}, {5, true, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        GuardRecord* g = record(c.record);
        ASSERT_NE(g, nullptr);
        ChrRecord* chr = chrFindByLiteralId(g->chrnum);
        EXPECT_EQ(chr != nullptr, c.made);
        EXPECT_EQ(g->chr, chr);
        if (!chr) continue;
        EXPECT_EQ(chr->headnum, c.headnum);
        EXPECT_EQ(headOf(chr), c.headnum >= 0 ? c_item_entries[c.headnum].header : nullptr);
        EXPECT_EQ(chr->prop->record, chr);
        EXPECT_TRUE(chr->prop->flags & PROPFLAG_ENABLED);
    }
    EXPECT_NE(err.find("[CHR] guard 22 names body 90, which the body table does not have; no guard\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("[CHR] guard 23 stands on pad 500, which the setup does not have; no guard\n"),
              std::string::npos)
        << err;
}

TEST_F(ChrBodies, AGuardTakesItsRecordsNumbersFacingAndFlags) {
    load({});
    const struct {
        uint16_t flags;
        uint32_t chrflags;
        int shown;
    } cases[] = {{0x0, 0, 0}, {0x1, 0, 1}, {0x4, ChrFlag::CLONEABLE, 0}, {0x8, ChrFlag::INVINCIBLE, 0}};
    int pad = kFirstExtraPad;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        GuardRecord g = direct(uint16_t(30 + pad), pad, kMaleBody, 50, c.flags);
        g.ailist = 7;
        g.padpreset = 3;
        g.chrpreset = 1;
        g.hearing = 1500;
        g.vision = 900;
        ChrRecord* chr = expand(g);
        ASSERT_NE(chr, nullptr);
        EXPECT_EQ(chr->chrnum, 30 + pad);
        EXPECT_EQ(chr->chrflags & (ChrFlag::CLONEABLE | ChrFlag::INVINCIBLE), c.chrflags);
        EXPECT_EQ(headSwitchShown(chr), c.shown);
        EXPECT_EQ(chr->bodynum, kMaleBody);
        EXPECT_FLOAT_EQ(chr->hearingscale, 1.5f);
        EXPECT_EQ(chr->visionrange, 900.0f);
        EXPECT_EQ(chr->padpreset1, 3);
        EXPECT_EQ(chr->chrpreset1, 1);
        EXPECT_EQ(chr->ailist, ailistFindById(7));
        // The extra pads look along +x: a quarter turn.
        EXPECT_NEAR(getsubroty(chr->model), 1.5707964f, 1e-5f);
        EXPECT_EQ(chr->prop->pos.x, g_CurrentSetup.pads[pad].pos.x);
        ++pad;
    }
}

TEST_F(ChrBodies, RandomBodiesAndHeadsComeFromTheStagesCursors) {
    std::vector<FxGuard> guards;
    for (int k = 0; k < 4; ++k) guards.push_back(guardOn(uint16_t(40 + k), kFirstExtraPad + k, 0xFFFF, -1));
    for (int k = 0; k < 4; ++k) guards.push_back(guardOn(uint16_t(50 + k), kFirstExtraPad + 4 + k, kMaleBody, -1));
    for (int k = 0; k < 4; ++k) guards.push_back(guardOn(uint16_t(60 + k), kFirstExtraPad + 8 + k, kFemaleBody, -1));
    load(guards);
    const int32_t body = list_of_bodies[current_random_body];
    std::set<int32_t> near;
    for (int k = 0; k < 4; ++k) near.insert(random_male_heads[(current_random_male_head + k) % num_male_heads]);
    for (int k = 0; k < 12; ++k) {
        SCOPED_TRACE(k);
        ChrRecord* chr = record(k)->chr;
        ASSERT_NE(chr, nullptr);
        if (k < 4) { EXPECT_EQ(chr->bodynum, body); }
        else if (k < 8) { EXPECT_TRUE(near.count(chr->headnum)) << int(chr->headnum); }
        else EXPECT_EQ(chr->headnum, random_female_heads[current_random_female_head]);
        if (chr->headnum >= 0 && !c_item_entries[chr->bodynum].ownHead) {
            EXPECT_EQ(headOf(chr), c_item_entries[chr->headnum].header);
        }
    }
}

// A male body's random head draws first, then the half-chance show flag; a female body draws only the
// flag; a given head draws only the flag.
TEST_F(ChrBodies, TheDrawsFollowTheirOrder) {
    load({});
    const struct {
        const char* name;
        int32_t body;
        int16_t head;
    } cases[] = {{"male, random head", kMaleBody, -1}, {"female, random head", kFemaleBody, -1}, {"given head", kMaleBody, 60}};
    int pad = kFirstExtraPad;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        randomSetSeed(1234 + uint64_t(pad));
        int32_t head = c.head;
        if (head < 0 && c_item_entries[c.body].male)
            head = random_male_heads[(int32_t(randomGetNext() & 3) + current_random_male_head) % num_male_heads];
        else if (head < 0)
            head = random_female_heads[current_random_female_head];
        const int shown = int(~randomGetNext() & 1);
        const uint32_t next = randomGetNext();
        randomSetSeed(1234 + uint64_t(pad));
        GuardRecord g = direct(uint16_t(70 + pad), pad, uint16_t(c.body), c.head, 0x2);
        ChrRecord* chr = expand(g);
        ASSERT_NE(chr, nullptr);
        EXPECT_EQ(chr->headnum, head);
        EXPECT_EQ(headSwitchShown(chr), shown);
        EXPECT_EQ(randomGetNext(), next);
        ++pad;
    }
}

TEST_F(ChrBodies, ABodyWithItsOwnHeadTakesNoneAndTheGormCheatShrinksOldAndNewChrs) {
    load({});
    ASSERT_TRUE(c_item_entries[kOwnHeadBody].ownHead);
    GuardRecord own = direct(80, kFirstExtraPad, kOwnHeadBody, 50);
    ChrRecord* chr = expand(own);
    ASSERT_NE(chr, nullptr);
    EXPECT_EQ(headOf(chr), nullptr);
    EXPECT_EQ(chr->headnum, 50);

    GuardRecord plain = direct(81, kFirstExtraPad + 1, kScaledBody, 50);
    ChrRecord* before = expand(plain);
    ASSERT_NE(before, nullptr);
    cheatButtonTurnOnCheatForPlayers(CHEAT_GORM);
    GuardRecord small = direct(82, kFirstExtraPad + 2, kScaledBody, 50);
    ChrRecord* after = expand(small);
    ASSERT_NE(after, nullptr);
    const float rowScale = c_item_entries[kScaledBody].scale;
    ASSERT_NE(rowScale, 1.0f);
    // One made before shrinks as the cheat turns on; one made after is built small.
    EXPECT_EQ(before->model->scale, 0.100000009f * rowScale * 0.8f);
    EXPECT_EQ(after->model->scale, 0.100000009f * rowScale * 0.8f);
    EXPECT_EQ(after->model->animTransScale, c_item_entries[kScaledBody].translation);
}

TEST(ChrObjRandom, SeedZeroStartsFromOneAndGivesItsFirstValue) {
    const uint64_t saved = g_chrObjRandomSeed;
    chrObjRandomSetSeed(0);
    EXPECT_EQ(g_chrObjRandomSeed, 1u);
    EXPECT_EQ(chrObjRandomGetNext(), 0x100001000ull);
    EXPECT_EQ(g_chrObjRandomSeed, 0x100001000ull);
    g_chrObjRandomSeed = saved;
}

} // namespace
