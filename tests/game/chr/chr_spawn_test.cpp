// Chrs made during play and the orders and commands around them, on the fixture stage's guards: spawns
// and their spot search, heads and bad rows, the scripted spawn and clone, items dropped and grenades
// thrown, the reaction orders, and the AI commands over a chr's own state, its timer, clones, gifts and
// teleports.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "formats/ai_format.h"
#include "formats/prop_models.h"
#include "game/anim/anim.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/obj/obj.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/setup/setup.h"
#include "support/ai_asm.h"
#include "support/ai_run.h"
#include "support/chr_armed_stage.h"
#include "support/prop_stage.h"
#include "support/standard_image.h"
#include "support/switches.h"
#include "tools/fixture/fixture_model.h"

namespace {

using testsupport::aiAsm;

// Item numbers, given to chrGiveWeapon and chrDropItem and compared with what chrWeaponItem
// returns; the prop model is a separate argument.
constexpr int32_t kPistol = 4, kRifle = 5, kGrenade = 26;
// The clone test's script spells this id out as 1400 in its text, so a new value here has to be
// changed there too.
constexpr int32_t kListA = 1400;
// Used both as the index into propmodels::kRows, to find the model's file, and as the modelnum the
// finished weapon must carry.
constexpr int32_t kLauncherModel = 211;
constexpr uint32_t kForced = 0x10;
// Pad 0 stands clear of both guards; chr 2 stands on pad 1; pad 2 is moved beyond a wall where a test needs it.
constexpr int32_t kClearPad = 0, kOccupiedPad = 1, kMovedPad = 2;

// The lists and records a stage is loaded with are static, so a test can change them and call
// reload() to get a stage with its own scripts. Such a test puts the default list back at its end,
// because the next test's SetUp loads whatever is left here.
class ChrSpawn : public AiRunTest {
protected:
    void SetUp() override {
        // The load comes first because guard() looks the chrs up in the stage it builds. self_ and
        // other_ are set only here: a test that reloads has to call guard() again and leave these
        // two alone.
        reload();
        g_GlobalTimer = 10000;
        g_ClockTimer = 1;
        self_ = guard();
        other_ = guard(kChrNumB);
        ASSERT_NE(self_, nullptr);
        ASSERT_NE(other_, nullptr);
    }
    // The stage again, with the animation table the boot's reset forgot (it lived in the pool).
    void reload() {
        load(lists_, records_);
        // What the two table builders print is captured and dropped to keep it out of the test's
        // output. Google Test allows one stderr capture at a time, so reload() must not be called
        // inside spawnReason().
        testing::internal::CaptureStderr();
        alloc_load_expand_ani_table();
        init_weapon_animation_groups_maybe();
        testing::internal::GetCapturedStderr();
    }
    void TearDown() override {
        // The borrowed model pointers are dropped before the base class takes the stage down, so
        // that no slot still names self_'s model as its own.
        for (ChrRecord* c : fakes_) c->model = nullptr;
        initCheatTextBuffer(); // every cheat off
        g_ClockTimer = 0;
        AiRunTest::TearDown();
    }
    // Marks free slots as taken until only `n` are free.
    void leaveFree(int32_t n) {
        // A slot counts as free while its model is null, so filling that pointer is enough to use
        // it up. The count is asked again on each step and the loop stops as soon as it has come
        // down to n.
        for (int32_t i = 0; i < g_NumChrSlots && chrGetNumFree() > n; ++i)
            if (!g_ChrSlots[i].model) {
                // This is self_'s own model, borrowed and not copied; the slot is noted in fakes_
                // so that the pointer can be cleared again.
                g_ChrSlots[i].model = self_->model;
                fakes_.push_back(&g_ChrSlots[i]);
            }
        // Fails when fewer than n slots were free to begin with, since the loop can only lower the
        // count. A failed assertion here leaves this helper, not the test that called it.
        ASSERT_EQ(chrGetNumFree(), n);
    }
    // What a call printed on the spawn trace: the reason of its one line, or "" without one.
    template <typename F> std::string spawnReason(F call) {
        testsupport::ScopedSwitch on("HALVO_CHR_SPAWN_TRACE", "1");
        testing::internal::CaptureStderr();
        call();
        const std::string out = testing::internal::GetCapturedStderr();
        const size_t at = out.find("reason=");
        // "reason=" is 7 characters long, so the word starts at at + 7 and ends at the next space.
        // With at = 10 and "reason=success ", the space is at 24 and the length is 24 - 10 - 7 =
        // 7. When no space follows, npos makes the length huge and substr runs to the end of the
        // output.
        return at == std::string::npos ? "" : out.substr(at + 7, out.find(' ', at) - at - 7);
    }
    // A reference into the loaded setup, so a pad moved by a test is seen here at once.
    const PadRecord& pad(int32_t n) { return g_CurrentSetup.pads[n]; }
    // Height is left out: only the place on the floor plan is compared.
    static float flatDistance(const Coord3d& a, const Coord3d& b) { return std::hypot(a.x - b.x, a.z - b.z); }
    // Runs the list and tells whether it jumped: "<command> yield label 1 yield endlist".
    bool jumped(ChrRecord* chr, const std::string& command, int32_t id) {
        // The same text is assembled again for its length, from which the two possible stopping
        // points are counted, and to compare with the loaded list.
        const std::vector<uint8_t> code = aiAsm(command + " yield label 1 yield endlist");
        // Catches a test whose command text differs from what it loaded, as the offsets below
        // would then be wrong. An id that is not in lists_ passes without a comparison.
        for (const auto& l : lists_)
            if (l.id == id) { EXPECT_EQ(l.code, code) << "list " << id << " was loaded with other code"; }
        give(chr, id);
        run(chr);
        // After the first yield come label 1 (2 bytes), yield (1) and endlist (1), so falling
        // through stops at size - 4. A jump lands on the label and stops past the second yield, 3
        // bytes on. For 12 bytes of code that is 8 without a jump and 11 with one.
        const uint32_t fall = uint32_t(code.size()) - 4; // just past the first yield
        // Any other offset means the list stopped at neither yield, which fails the test whatever
        // the caller expected of the jump.
        EXPECT_TRUE(chr->aioffset == fall || chr->aioffset == fall + 3) << chr->aioffset;
        return chr->aioffset == fall + 3;
    }

    // Read by reload() at the moment of the load; changing it afterwards does nothing to the stage
    // already running.
    static std::vector<fixture::FxSetupOptions::AiList> lists_;
    static std::vector<std::vector<uint32_t>> records_;
    ChrRecord* self_ = nullptr;
    ChrRecord* other_ = nullptr;
    std::vector<ChrRecord*> fakes_;
};
std::vector<fixture::FxSetupOptions::AiList> ChrSpawn::lists_ = {{kListA, aiAsm("yield endlist")}};
std::vector<std::vector<uint32_t>> ChrSpawn::records_;

// A refused spawn's null passes through, so a caller can assert on the chr alone.
ChrRecord* chrOf(PropRecord* prop) { return prop ? static_cast<ChrRecord*>(prop->record) : nullptr; }

// ---- Spawning ----

TEST_F(ChrSpawn, ASpawnLeavesTwoSlotsFreeAndTheNewChrTicksThisFrame) {
    uint8_t* list = ailistFindById(kListA);
    // The limit is tried from both sides: with two slots free the spawn is refused, with three it
    // goes through and leaves two.
    leaveFree(2);
    // spawnReason() returns only the traced word, so the spawn's own result is checked inside the
    // lambda.
    EXPECT_EQ(spawnReason([&] { EXPECT_EQ(chrSpawnAtPad(self_, 0, 75, kClearPad, list, kForced), nullptr); }),
              "no_free_slots");
    // leaveFree() can only take slots, so the ones taken so far are given back before it is asked
    // for three.
    for (ChrRecord* c : fakes_) c->model = nullptr;
    fakes_.clear();
    leaveFree(3);
    PropRecord* prop = nullptr;
    EXPECT_EQ(spawnReason([&] { prop = chrSpawnAtPad(self_, 0, 75, kClearPad, list, kForced); }), "success");
    ChrRecord* chr = chrOf(prop);
    ASSERT_NE(chr, nullptr);
    EXPECT_EQ(ptr_obj_pos_list_first_entry, prop); // the tail of the active list: the running walk reaches it
    EXPECT_EQ(chr->bodynum, 0);
    EXPECT_EQ(chr->headnum, 75);
    EXPECT_EQ(chr->ailist, list);
    EXPECT_FLOAT_EQ(flatDistance(prop->pos, pad(kClearPad).pos), 0.0f);
}

// A guard spawned with a pistol in each hand and a hat, then removed as a removed chr is (its tick
// frees it): its three model instances go back to the stage's pool.
void spawnArmedAndRemove(ChrRecord* self, uint8_t* list) {
    PropRecord* prop = chrSpawnAtPad(self, 0, 75, kClearPad, list, kForced);
    ChrRecord* chr = chrOf(prop);
    ASSERT_NE(chr, nullptr);
    ASSERT_NE(chrGiveWeapon(chr, fixture::kFxGunPropModel, kPistol, 0), nullptr);
    ASSERT_NE(chrGiveWeapon(chr, fixture::kFxGunPropModel, kPistol, OBJFLAG_LEFT_HAND), nullptr);
    ASSERT_NE(hatCreateForChr(chr, fixture::kFxFirstHatPropModel, 0), nullptr);
    // Removal takes two steps: with this bit set the tick only answers that the prop is to be
    // freed, and the operation run after it does the freeing. Leaving out the second step would
    // keep the chr, both guns and the hat.
    chr->hidden |= ChrHiddenFlag::REMOVE;
    ASSERT_EQ(chrTickBeams(prop), PropTickOpFree);
    propExecuteTickOperation(prop, PropTickOpFree);
}

TEST_F(ChrSpawn, AHundredSpawnsAndRemovalsLeaveThePoolsFreeCountUnchanged) {
    uint8_t* list = ailistFindById(kListA);
    // Both counts are taken before the first spawn, so one instance or slot lost in any of the
    // hundred rounds shows in the final comparison.
    const int32_t freeInstances = modelInstancePoolFreeCount(), freeChrs = chrGetNumFree();
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        spawnArmedAndRemove(self_, list);
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(modelInstancePoolFreeCount(), freeInstances);
    EXPECT_EQ(chrGetNumFree(), freeChrs);
}

// The resident memory of the process over a long run of spawns and removals: after the first ones have
// warmed every pool and buffer up, four thousand more leave it where it was (each spawn used to keep its
// three instances and their buffers, some 9 MB here). Freed heap is handed back before each reading.
size_t residentBytes() {
    malloc_trim(0); // freed heap pages go back, so what stays resident is what is held
    long pages = 0, resident = 0;
    // The second number of /proc/self/statm is the resident size in pages; the first, the total
    // size, is read only to get past it.
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        // A line that can't be parsed gives 0, as does a file that can't be opened, and the test
        // refuses a reading of 0 before it compares anything.
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    // Pages to bytes: with pages of 4096 bytes, 2500 pages are 10240000 bytes.
    return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

TEST_F(ChrSpawn, ResidentMemoryStaysFlatOverALongRunOfSpawns) {
    uint8_t* list = ailistFindById(kListA);
    // The warm-up rounds: what the pools and buffers take once and keep is already part of the
    // first reading.
    for (int i = 0; i < 200; ++i) {
        spawnArmedAndRemove(self_, list);
        if (HasFatalFailure()) return;
    }
    const size_t before = residentBytes();
    ASSERT_GT(before, 0u);
    for (int i = 0; i < 4000; ++i) {
        spawnArmedAndRemove(self_, list);
        if (HasFatalFailure()) return;
    }
    // The allowance is 262144 bytes over 4000 spawns, about 65 bytes each. It absorbs the
    // allocator's noise, but a model instance kept per spawn would go far past it.
    EXPECT_LT(residentBytes(), before + 256 * 1024) << "grew from " << before;
}

// The spot on the pad is taken by chr 2: the first candidate, 60 units along the pad's facing, is used,
// with flag 0x10 too.
TEST_F(ChrSpawn, ATakenSpotMovesTheChrToTheFirstFreeCandidate) {
    const PadRecord& p = pad(kOccupiedPad);
    // The angle is measured from +z towards +x, which is why sine goes with x and cosine with z
    // below. A pad looking along +x gives a quarter turn, and so a spot at x + 60 with z
    // unchanged.
    const float facing = std::atan2(p.look[0], p.look[2]);
    for (const uint32_t flags : {0u, kForced}) {
        PropRecord* prop = chrSpawnAtPad(self_, 0, -1, kOccupiedPad, nullptr, flags);
        ASSERT_NE(prop, nullptr);
        EXPECT_NEAR(prop->pos.x, p.pos.x + 60.0f * std::sin(facing), 0.01f);
        EXPECT_NEAR(prop->pos.z, p.pos.z + 60.0f * std::cos(facing), 0.01f);
        EXPECT_NE(prop->floorTile, nullptr);
        // The first round's chr would otherwise stand on the very candidate the second round
        // expects. Its rooms are worked out again after the move because they still belong to the
        // old position.
        prop->pos = {0.0f, 0.0f, 100000.0f}; // out of the next spawn's way
        chrUpdatePropRooms(prop);
    }
}

// A point beyond the room's wall: neither it nor any point 60 units round it can be reached.
TEST_F(ChrSpawn, ASpotWithNoReachableFreePointIsRefused) {
    // Only the point lies outside: the tile handed over with it is still pad 0's, so the search
    // starts inside the room and has to cross the wall to reach the point.
    const Coord3d beyond = {1000.0f, 0.0f, pad(kClearPad).pos.z};
    const int32_t free = chrGetNumFree();
    EXPECT_EQ(spawnReason([&] { EXPECT_EQ(chrSpawnAtCoord(0, -1, &beyond, pad(kClearPad).stan, 0.0f, nullptr, kForced), nullptr); }),
              "blocked_or_visible");
    // A refused spawn must not keep a chr slot.
    EXPECT_EQ(chrGetNumFree(), free);
}

TEST_F(ChrSpawn, AFemaleBodyTakesTheHeadAtTheCursorWithoutADraw) {
    int32_t female = -1;
    // Takes the first body row that is female and has no head of its own; a body with its own head
    // would not take one from the list the cursor points into.
    for (int32_t row = 0; row < CHR_FIRST_HEAD_ROW && female < 0; ++row)
        if (!c_item_entries[row].male && !c_item_entries[row].ownHead) female = row;
    ASSERT_GE(female, 0);
    current_random_female_head = 1;
    // Read just before the spawn and compared after it, so a random draw anywhere in the spawn,
    // not just in the choice of head, would fail the test.
    const uint64_t seed = g_randomSeed;
    ChrRecord* chr = chrOf(chrSpawnAtPad(self_, female, -1, kClearPad, nullptr, kForced | 0x01));
    ASSERT_NE(chr, nullptr);
    EXPECT_EQ(chr->headnum, random_female_heads[1]);
    EXPECT_EQ(g_randomSeed, seed);
}

// Rows from a list outside the body and head table fail the spawn before any row is read.
TEST_F(ChrSpawn, BodyOrHeadRowsOutsideTheTableFailTheModel) {
    // Each half of the pair is tried alone, with the other half good: first the row just past the
    // table's end, then one taken from further out.
    const struct {
        int32_t body, head;
    } cases[] = {{CHR_MODEL_ROWS, 75}, {200, 75}, {0, CHR_MODEL_ROWS}, {0, 127}};
    const int32_t free = chrGetNumFree();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.body) + "/" + std::to_string(c.head));
        EXPECT_EQ(spawnReason([&] { EXPECT_EQ(chrSpawnAtPad(self_, c.body, c.head, kClearPad, nullptr, kForced), nullptr); }),
                  "model_failed");
        // The model fails before a slot is used up, so the free count stays the same after each
        // case.
        EXPECT_EQ(chrGetNumFree(), free);
    }
}

TEST_F(ChrSpawn, ASeenTargetRefusesUnlessTheScriptAllowsIt) {
    // The same target stays marked as seen throughout, so the refusals and the success below
    // differ only in the arguments.
    other_->chrflags |= ChrFlag::WAS_ON_SCREEN;
    EXPECT_EQ(spawnReason([&] { EXPECT_EQ(chrSpawnAtChr(self_, 0, -1, kChrNumB, nullptr, 0), nullptr); }),
              "target_onscreen");
    EXPECT_EQ(portDeterministicGuardSpawnNextToChr(-1, kChrNumB, -1, -1, -1, 0, 0), 0);
    const int32_t free = chrGetNumFree();
    // The last argument lifts the refusal: with 0 the same seen target made nothing, with 1 one
    // chr is made and one slot goes.
    EXPECT_EQ(portDeterministicGuardSpawnNextToChr(1, kChrNumB, -1, -1, -1, 0, 1), 1);
    EXPECT_EQ(chrGetNumFree(), free - 1);
    // The permitted spawn must leave the target marked as seen, or later checks on it would take
    // it for unseen.
    EXPECT_TRUE(other_->chrflags & ChrFlag::WAS_ON_SCREEN);
    // A missing source, a missing target or a list id naming nothing make nothing.
    EXPECT_EQ(portDeterministicGuardSpawnNextToChr(99, kChrNumB, -1, -1, -1, 0, 1), 0);
    EXPECT_EQ(portDeterministicGuardSpawnNextToChr(-1, 99, -1, -1, -1, 0, 1), 0);
    EXPECT_EQ(portDeterministicGuardSpawnNextToChr(-1, kChrNumB, -1, -1, 3999, 0, 1), 0);
    // Still one fewer than at the start: none of the three failed calls took a slot.
    EXPECT_EQ(chrGetNumFree(), free - 1);
}

// ---- Dropping an item ----

TEST_F(ChrSpawn, ADroppedCopyOfAHeldWeaponTakesItsScale) {
    PropRecord* held = chrGiveWeapon(other_, fixture::kFxGunPropModel, kPistol, 0);
    ASSERT_NE(held, nullptr);
    auto* w = static_cast<WeaponObject*>(held->record);
    ASSERT_NE(w->base.model, nullptr);
    // Set by hand after the gun is made, so a fresh gun left with its defaults could not pass for
    // a copy. 0.375 is 3/8, which a float holds exactly.
    w->base.model->scale = 0.375f;
    w->base.extrascale = 300;
    EXPECT_EQ(chrDropItem(other_, fixture::kFxGunPropModel, kPistol), 1);
    WeaponObject* fresh = nullptr;
    // The new weapon hangs on the chr's prop beside the held one, so the walk over the children
    // skips the held gun and takes the other weapon.
    for (PropRecord* c = other_->prop->child; c; c = c->next)
        if (c != held && c->type == kPropWeapon) fresh = static_cast<WeaponObject*>(c->record);
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(fresh->base.model, nullptr);
    EXPECT_FLOAT_EQ(fresh->base.model->scale, 0.375f);
    EXPECT_EQ(fresh->base.extrascale, 300);
    EXPECT_EQ(fresh->timer, 180);
    EXPECT_TRUE(other_->hidden & ChrHiddenFlag::DROP_HELD_ITEMS);
}

// ---- Grenades ----

TEST_F(ChrSpawn, AGrenadeIsThrownByChanceWithAFreeOrGrenadeHandAndRoom) {
    PropRecord* player = get_curplayer_positiondata();
    ASSERT_NE(player, nullptr);
    struct Case {
        const char* name;
        uint8_t prob;
        int32_t hand0, hand1; // items, -1 empty
        bool nearPlayer;
        bool throws;
        // Read only when the case throws; for the others it is a filler.
        int32_t hand; // the throwing hand
    } cases[] = {
        {"never at 0", 0, -1, -1, false, false, 0},
        {"empty hands", 255, -1, -1, false, true, 0},
        {"a pistol in hand 0", 255, kPistol, -1, false, true, 1},
        {"a grenade in hand 1", 255, kPistol, kGrenade, false, true, 1},
        {"two guns", 255, kPistol, kRifle, false, false, 0},
        {"the player within 10", 255, -1, -1, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh stage for each case, so no weapon, action or player position carries over from
        // the one before. The chr and the player are looked up again after it for the same reason.
        reload();
        ChrRecord* chr = guard(kChrNumB);
        chr->grenadeprob = c.prob;
        chr->action = uint8_t(ChrAction::STAND);
        const int32_t items[2] = {c.hand0, c.hand1};
        for (int32_t h = 0; h < 2; ++h)
            if (items[h] >= 0) {
                ASSERT_NE(chrGiveWeapon(chr, items[h] == kGrenade ? fixture::kFxGrenadePropModel : fixture::kFxGunPropModel,
                                        items[h], h ? OBJFLAG_LEFT_HAND : 0),
                          nullptr);
            }
        // Either exactly on the chr, at distance 0, or 200 units along x, well beyond the 10
        // within which the throw is refused.
        get_curplayer_positiondata()->pos = c.nearPlayer ? chr->prop->pos : Coord3d{chr->prop->pos.x + 200, 0, chr->prop->pos.z};
        EXPECT_EQ(actor_draws_throws_grenade_at_player_if_possible(chr), c.throws ? 1 : 0);
        EXPECT_EQ(chr->action == uint8_t(ChrAction::THROWGRENADE), c.throws);
        if (!c.throws) continue;
        // With a pistol in hand 0 and nothing in hand 1, the grenade turns up in hand 1; with both
        // hands empty, hand 0 is used.
        PropRecord* grenade = chrGetEquippedWeaponProp(chr, c.hand);
        ASSERT_NE(grenade, nullptr);
        EXPECT_EQ(chrWeaponItem(grenade), kGrenade);
        // The throw is mirrored for the left hand, so flip is 1 for hand 1 and 0 for hand 0.
        EXPECT_EQ(chr->model->flip, c.hand);
        // A grenade given for the throw is hidden until the throw draws it.
        const bool given = items[c.hand] != kGrenade;
        EXPECT_EQ((static_cast<ObjectRecord*>(grenade->record)->flags & 0x800) != 0, given);
    }
}

// ---- Reaction orders ----

TEST_F(ChrSpawn, OrdersRefuseAChrThatIsNotAble) {
    // The last two orders take more arguments, so lambdas fill those in and the whole table can be
    // called in one way.
    const std::function<int32_t(ChrRecord*)> orders[] = {
        chrTrySurrender, chrTrySurprisedOneHand, chrTrySurprisedSurrender, chrTrySurprisedLookAround,
        check_if_able_to_then_kneel, removed_animation_routine_27, removed_animation_routine_2B,
        [](ChrRecord* c) { return chrTryStartAlarm(c, kClearPad); },
        [](ChrRecord* c) { return check_if_able_to_then_perform_animation(c, 0, 0, -1, 0, 16); },
    };
    for (const ChrAction a : {ChrAction::DIE, ChrAction::DEAD, ChrAction::PREARGH, ChrAction::ARGH}) {
        for (const auto& order : orders) {
            // Set again before each order, so one that wrongly changes the action fails by itself
            // and does not spoil the checks of those after it.
            self_->action = uint8_t(a);
            EXPECT_EQ(order(self_), 0) << int(a);
            EXPECT_EQ(self_->action, uint8_t(a));
        }
    }
}

TEST_F(ChrSpawn, TheAnimationOrderHoldsSleepsAndRefusesNumbersNamingNothing) {
    self_->action = uint8_t(ChrAction::STAND);
    // 0x14 is 0x10 + 0x04, and the two bits come out as flag10 and flag04 in the action; the last
    // argument becomes the chr's sleep.
    EXPECT_EQ(check_if_able_to_then_perform_animation(self_, 0, 0, -1, 0x14, 12), 1);
    EXPECT_EQ(self_->action, uint8_t(ChrAction::ANIM));
    EXPECT_EQ(self_->sleep, 12);
    EXPECT_EQ(self_->act_anim.flag04, 1);
    EXPECT_EQ(self_->act_anim.flag10, 1);

    self_->action = uint8_t(ChrAction::STAND);
    // Different from the 12 asked for below, so a refused order that had already written the sleep
    // would be noticed.
    self_->sleep = 3;
    // The first number past the table's end, the largest byte value and a negative number.
    for (const int32_t n : {ANIM_PTRS1_ENTRIES, 255, -1}) {
        EXPECT_EQ(check_if_able_to_then_perform_animation(self_, n, 0, -1, 0x10, 12), 0) << n;
        EXPECT_EQ(self_->action, uint8_t(ChrAction::STAND));
        EXPECT_EQ(self_->sleep, 3);
    }
}

TEST_F(ChrSpawn, RunningAwayWithNoPadToGoToLeavesThePadPresetAlone) {
    for (const auto order : {removed_animation_routine_27, removed_animation_routine_2B}) {
        other_->prop->pos = pad(kMovedPad).pos; // no waypoint and no tile: no route anywhere
        other_->prop->floorTile = nullptr;
        // A marker value: the order looks for a pad to run to, and must not store anything here
        // until it has found one.
        other_->padpreset1 = 7;
        other_->action = uint8_t(ChrAction::STAND);
        EXPECT_EQ(order(other_), 0);
        EXPECT_EQ(other_->padpreset1, 7);
        EXPECT_EQ(other_->action, uint8_t(ChrAction::STAND));
    }
}

TEST_F(ChrSpawn, SurrenderAndSurpriseStartTheirActions) {
    // The orders run on from one another: each starts from the action the last one left, which
    // shows that being surprised or surrendering does not make a chr unable to take a new order.
    self_->action = uint8_t(ChrAction::STAND);
    EXPECT_EQ(chrTrySurprisedSurrender(self_), 1);
    EXPECT_EQ(self_->action, uint8_t(ChrAction::SURPRISED));
    EXPECT_EQ(self_->aimblendcount, 10);
    EXPECT_EQ(chrTrySurrender(self_), 1);
    EXPECT_EQ(self_->action, uint8_t(ChrAction::SURRENDER));
    EXPECT_EQ(chrTrySurrender(self_), 1); // already surrendering
    EXPECT_EQ(self_->action, uint8_t(ChrAction::SURRENDER));
    EXPECT_EQ(check_if_able_to_then_kneel(self_), 1);
    EXPECT_EQ(self_->action, uint8_t(ChrAction::KNEEL));
}

// ---- Raising the alarm: an alarm object (type 5) on pad 0 ----

class ChrAlarm : public ChrSpawn {
protected:
    void SetUp() override {
        // Filled before the base SetUp, which loads the stage from it. It is cleared straight
        // after because it is static and the next fixture would otherwise load the alarm too; a
        // reload() inside a ChrAlarm test would therefore have no alarm.
        records_ = {fixture::fxObjectWords(5, uint16_t(fixture::kFxBoxPropModel), kClearPad)};
        ChrSpawn::SetUp();
        records_.clear();
    }
};

TEST_F(ChrAlarm, AnAlarmIsRaisedOnlyAtAnIntactAlarmObject) {
    ObjectRecord* alarm = scan_position_data_table_for_normal_object_at_preset(kClearPad);
    ASSERT_NE(alarm, nullptr);
    self_->action = uint8_t(ChrAction::STAND);
    EXPECT_EQ(chrTryStartAlarm(self_, kOccupiedPad), 0); // nothing there
    self_->padpreset1 = kClearPad;
    // 9000 stands for the chr's own pad preset, set to pad 0 just above, so the alarm on that pad
    // is found.
    EXPECT_EQ(chrTryStartAlarm(self_, 9000), 1);
    EXPECT_EQ(self_->action, uint8_t(ChrAction::STARTALARM));
    // Reset so that the last check can tell a refusal from the action the successful order left
    // behind.
    self_->action = uint8_t(ChrAction::STAND);
    alarm->state |= OBJSTATE_DESTROYED;
    EXPECT_EQ(chrTryStartAlarm(self_, kClearPad), 0);
    EXPECT_EQ(self_->action, uint8_t(ChrAction::STAND));
}

// ---- AI commands over the chr's own state ----

struct StateCase {
    const char* name;
    std::string list;
    std::function<void(ChrRecord*)> setup;
    std::function<bool(ChrRecord*)> holds;
};

TEST_F(ChrSpawn, CountersRatingsAndFlagWordsTakeTheirValues) {
    auto none = [](ChrRecord*) {};
    // The saturation rows are picked to tell clamping from wrapping: 200 + 100 is 300, held at 255
    // where a byte would wrap to 44, and 250 + 6 would wrap to 0. The argh rating is a signed
    // byte, so 200 is stored as -56, and the check casts the same way.
    const std::vector<StateCase> cases = {
        {"counter saturates at 255", "set_aicounter 200 add_aicounter 100", none, [](ChrRecord* c) { return c->aicounter == 255; }},
        {"counter saturates at 0", "set_aicounter 10 subtract_aicounter 20", none, [](ChrRecord* c) { return c->aicounter == 0; }},
        {"counter adds below 255", "set_aicounter 10 add_aicounter 20", none, [](ChrRecord* c) { return c->aicounter == 30; }},
        {"alert saturates at 255", "set_alert 250 add_alert 6", none, [](ChrRecord* c) { return c->alert == 255; }},
        {"alert saturates at 0", "set_alert 5 subtract_alert 6", none, [](ChrRecord* c) { return c->alert == 0; }},
        {"hearing in thousandths", "set_hearing_scale 1500", none, [](ChrRecord* c) { return c->hearingscale == 1.5f; }},
        {"ratings", "set_speed_rating 90 set_argh_rating 200 set_accuracy_rating 7 set_grenade_prob 255",
         none, [](ChrRecord* c) { return c->speedrating == 90 && c->arghrating == int8_t(200) && c->accuracyrating == 7 && c->grenadeprob == 255; }},
        {"chr number", "set_chrnum 77", none, [](ChrRecord* c) { return c->chrnum == 77; }},
        {"flags2", "set_flags2 0x05 clear_flags2 0x04", none, [](ChrRecord* c) { return c->flags2 == 0x01; }},
        {"chrflags, 32 bits", "set_chrflags 0x80000001 clear_chrflags 0x00000001",
         [](ChrRecord* c) { c->chrflags = 0; }, [](ChrRecord* c) { return c->chrflags == 0x80000000u; }},
        {"another chr's chrflags", "set_chr_chrflags 2 0x01000000", none,
         [](ChrRecord*) { return (chrFindByLiteralId(kChrNumB)->chrflags & 0x01000000u) != 0; }},
        {"timer restarts running", "restart_timer", [](ChrRecord* c) { c->timer60 = 50; c->hidden = 0; },
         [](ChrRecord* c) { return c->timer60 == 0 && (c->hidden & ChrHiddenFlag::TIMER_RUNNING); }},
        {"timer reset keeps it stopped", "reset_timer", [](ChrRecord* c) { c->timer60 = 50; c->hidden = 0; },
         [](ChrRecord* c) { return c->timer60 == 0 && !(c->hidden & ChrHiddenFlag::TIMER_RUNNING); }},
        {"pause and resume", "pause_timer resume_timer", [](ChrRecord* c) { c->timer60 = 50; c->hidden = 0; },
         [](ChrRecord* c) { return c->timer60 == 50 && (c->hidden & ChrHiddenFlag::TIMER_RUNNING); }},
        {"pad preset 9000 keeps it", "set_pad_preset 9000", [](ChrRecord* c) { c->padpreset1 = 4; },
         [](ChrRecord* c) { return c->padpreset1 == 4; }},
        {"hide every chr", "hide_all_chrs", none,
         [](ChrRecord* c) { return (c->chrflags & ChrFlag::CHRFLAG_HIDDEN) && (chrFindByLiteralId(kChrNumB)->chrflags & ChrFlag::CHRFLAG_HIDDEN); }},
        {"show every chr", "hide_all_chrs show_all_chrs", none,
         [](ChrRecord* c) { return !(c->chrflags & ChrFlag::CHRFLAG_HIDDEN); }},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The list has to be in place before the reload, which is what puts it into the stage; the
        // chr is looked up only after that.
        lists_ = {{kListA, aiAsm(c.list + " yield endlist")}};
        reload();
        ChrRecord* chr = guard();
        c.setup(chr);
        give(chr, kListA);
        EXPECT_EQ(run(chr), "");
        EXPECT_TRUE(c.holds(chr));
    }
    // The default list goes back because lists_ outlives the test and the next SetUp loads it.
    lists_ = {{kListA, aiAsm("yield endlist")}};
}

TEST_F(ChrSpawn, StateConditionalsJumpExactlyWhenTheyHold) {
    // A chrflags test needs all the bits named: for 0x3, flags of 0x7 jump and 0x1 do not, so a
    // mask of 0 jumps. The flags2 test wants a shared bit, so a mask of 0 can't jump. Random is
    // compared unsigned: 200 is above 100, though as a signed byte it would be -56.
    const std::vector<StateCase> cases = {
        {"all of no chrflags", "if_chrflags 0 1", [](ChrRecord*) {}, nullptr},
        {"any of no flags2", "if_flags2 0 1", [](ChrRecord*) {}, nullptr},
        {"all chrflags set", "if_chrflags 0x00000003 1", [](ChrRecord* c) { c->chrflags = 0x7; }, nullptr},
        {"only some chrflags set", "if_chrflags 0x00000003 1", [](ChrRecord* c) { c->chrflags = 0x1; }, nullptr},
        {"a timer never started is stopped", "reset_timer if_timer_stopped 1", [](ChrRecord* c) { c->hidden = 0; }, nullptr},
        {"a restarted timer runs", "restart_timer if_timer_stopped 1", [](ChrRecord* c) { c->hidden = 0; }, nullptr},
        {"59 ticks are fewer than 60", "if_timer_lt 60 1", [](ChrRecord* c) { c->timer60 = 59; }, nullptr},
        {"60 ticks are not", "if_timer_lt 60 1", [](ChrRecord* c) { c->timer60 = 60; }, nullptr},
        {"61 ticks are more", "if_timer_gt 60 1", [](ChrRecord* c) { c->timer60 = 61; }, nullptr},
        {"random below", "if_random_less_than 100 1", [](ChrRecord* c) { c->random = 99; }, nullptr},
        {"random equal is not below", "if_random_less_than 100 1", [](ChrRecord* c) { c->random = 100; }, nullptr},
        {"random above, unsigned", "if_random_greater_than 100 1", [](ChrRecord* c) { c->random = 200; }, nullptr},
        {"counter below random", "if_aicounter_lt_random 1", [](ChrRecord* c) { c->aicounter = 3; c->random = 4; }, nullptr},
        {"alert below", "if_alert_lt 4 1", [](ChrRecord* c) { c->alert = 3; }, nullptr},
        {"missing chr's flags2", "if_chr_flags2 99 1 1", [](ChrRecord*) {}, nullptr},
    };
    // The expected jumps, matched to the rows above by position: a row added or moved there needs
    // the same change here.
    const bool jumps[] = {true, false, true, false, true, false, true, false, true, true, false, true, true, true, false};
    // Catches a row without an outcome, but not two that have changed places.
    ASSERT_EQ(std::size(jumps), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        lists_ = {{kListA, aiAsm(cases[i].list + " yield label 1 yield endlist")}};
        reload();
        ChrRecord* chr = guard();
        cases[i].setup(chr);
        EXPECT_EQ(jumped(chr, cases[i].list, kListA), jumps[i]);
    }
    lists_ = {{kListA, aiAsm("yield endlist")}};
}

TEST_F(ChrSpawn, TheRandomByteIsOneDrawsLowByte) {
    lists_ = {{kListA, aiAsm("set_new_random yield endlist")}};
    reload();
    ChrRecord* chr = guard();
    // Peeking leaves the generator where it is, so this is the very value the command will draw.
    // The chr keeps its low byte, as 0x1234 would become 0x34.
    const uint32_t drawn = testsupport::peekRandom(1)[0];
    give(chr, kListA);
    run(chr);
    EXPECT_EQ(chr->random, uint8_t(drawn));
    // The next value has changed, so the command took its draw from the generator and did not just
    // look at it.
    EXPECT_NE(testsupport::peekRandom(1)[0], drawn);
    lists_ = {{kListA, aiAsm("yield endlist")}};
}

// ---- Clones, gifts and teleports ----

TEST_F(ChrSpawn, ACloneTakesTheNextNumberBothGunsStillPairedAndTheHat) {
    // Clones chr 2, hands the clone list 1400, the same list self is running, and goes to label 1
    // on success.
    lists_ = {{kListA, aiAsm("try_clone_chr 2 1400 1 yield label 1 yield endlist")}};
    reload();
    ChrRecord* self = guard();
    ChrRecord* source = guard(kChrNumB);
    ASSERT_NE(chrGiveWeapon(source, fixture::kFxGunPropModel, kPistol, 0), nullptr);
    // The dual flag pairs the left gun with the right one already held, which is why the right one
    // is given first.
    ASSERT_NE(chrGiveWeapon(source, fixture::kFxGunPropModel, kPistol, OBJFLAG_LEFT_HAND | OBJFLAG_DUAL), nullptr);
    ASSERT_NE(hatCreateForChr(source, fixture::kFxFirstHatPropModel, 0), nullptr);
    const int32_t free = chrGetNumFree();

    // Without this bit the command falls through and uses no slot.
    source->chrflags &= ~ChrFlag::CLONEABLE;
    EXPECT_FALSE(jumped(self, "try_clone_chr 2 1400 1", kListA));
    EXPECT_EQ(chrGetNumFree(), free);

    source->chrflags |= ChrFlag::CLONEABLE;
    EXPECT_TRUE(jumped(self, "try_clone_chr 2 1400 1", kListA));
    // The clone's number is the source's plus 10000, here 10002.
    ChrRecord* clone = chrFindByLiteralId(kChrNumB + 10000);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->bodynum, source->bodynum);
    EXPECT_EQ(clone->ailist, ailistFindById(kListA));
    auto* w0 = static_cast<WeaponObject*>(chrGetEquippedWeaponProp(clone, 0)->record);
    auto* w1 = static_cast<WeaponObject*>(chrGetEquippedWeaponProp(clone, 1)->record);
    // The pair has to be the clone's own two guns: a plain copy of the pointer would name the
    // source's gun.
    EXPECT_EQ(w0->dualweapon, w1);
    EXPECT_EQ(w1->dualweapon, w0);
    ASSERT_NE(clone->hatprop, nullptr);
    EXPECT_EQ(static_cast<ObjectRecord*>(clone->hatprop->record)->modelnum, fixture::kFxFirstHatPropModel);

    // A second clone finds the number taken and keeps its own.
    EXPECT_TRUE(jumped(self, "try_clone_chr 2 1400 1", kListA));
    EXPECT_EQ(chrGetNumFree(), free - 2);

    // Seen: the list's clone refuses, the automation's may clone and puts the bit back.
    source->chrflags |= ChrFlag::WAS_ON_SCREEN;
    EXPECT_FALSE(jumped(self, "try_clone_chr 2 1400 1", kListA));
    EXPECT_EQ(portDeterministicTryCloneChr(1, kChrNumB, kListA, 1), 1);
    EXPECT_TRUE(source->chrflags & ChrFlag::WAS_ON_SCREEN);
    // Two clones from the list and one from the automation; the refused attempt between them took
    // no slot.
    EXPECT_EQ(chrGetNumFree(), free - 3);
    lists_ = {{kListA, aiAsm("yield endlist")}};
}

// The stage's image given a launcher model (the gun's) under the launcher's row.
TEST_F(ChrSpawn, AGiftNeedsAModelAndTheRocketsCheatAddsALauncherFirst) {
    const std::string give = "try_give_weapon 50 5 0 1";
    fixture::FxSetupOptions o = fixture::fxStageSetup();
    lists_ = {{kListA, aiAsm(give + " yield label 1 yield endlist")}};
    // The same lists go into this image, so jumped() can still compare its code with what was
    // loaded.
    o.extraAiLists = lists_;
    fixture::FxGuard b;
    b.chrnum = kChrNumB;
    b.pad = 1;
    o.extraPropDefs.push_back(fixture::fxGuardWords(b));
    fixture::Image img = testsupport::standardImage();
    // The stage is built by hand here because reload() has no way to add a model to the image.
    // Both setups get the same options.
    ASSERT_TRUE(fixture::fxPutStageSetups(img, o, o)) << img.error;
    ASSERT_TRUE(fixture::fxPutModel(img, propmodels::kRows[kLauncherModel].file, fixture::fxGunModel()));
    ASSERT_EQ(testsupport::propStageBoot(img), "");
    testsupport::propStageLoad(1);
    ChrRecord* chr = guard(kChrNumB);
    ModelInstance* model = chr->model;
    // The model is taken away only for the refusal and put back before the gift that has to
    // succeed.
    chr->model = nullptr;
    EXPECT_FALSE(jumped(chr, give, kListA));
    chr->model = model;
    EXPECT_EQ(chrGetEquippedWeaponProp(chr, 0), nullptr);

    // Turned on after the refusal was checked; TearDown turns it off again for the tests that
    // follow.
    cheatButtonTurnOnCheatForPlayers(CHEAT_ENEMY_ROCKETS);
    // The jump itself is not asserted, but the call still checks that the list stopped at one of
    // its two yields.
    jumped(chr, give, kListA);
    PropRecord* first = chrGetEquippedWeaponProp(chr, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(chrWeaponItem(first), 25);
    EXPECT_EQ(static_cast<ObjectRecord*>(first->record)->modelnum, kLauncherModel);
    lists_ = {{kListA, aiAsm("yield endlist")}};
}

TEST_F(ChrSpawn, ATeleportMovesAChrToAFreeSpotAtThePadOrFallsThrough) {
    const std::string clear = "try_teleport_chr_to_pad 2 0 1", off = "try_teleport_chr_to_pad 2 2 1";
    // Pad 2 moved beyond its room's wall: no spot near it can be reached.
    lists_ = {{kListA, aiAsm(clear + " yield label 1 yield endlist")},
              {kListA + 1, aiAsm(off + " yield label 1 yield endlist")}};
    reload();
    ChrRecord* self = guard();
    ChrRecord* chr = guard(kChrNumB);
    // Cleared first, so finding it set afterwards shows that the teleport did it.
    chr->chrflags &= ~ChrFlag::SNAP_TO_FLOOR;
    EXPECT_TRUE(jumped(self, clear, kListA));
    EXPECT_FLOAT_EQ(flatDistance(chr->prop->pos, pad(kClearPad).pos), 0.0f);
    EXPECT_EQ(chr->prop->floorTile, pad(kClearPad).stan);
    EXPECT_NEAR(getsubroty(chr->model), std::atan2(pad(kClearPad).look[0], pad(kClearPad).look[2]), 1e-5f);
    EXPECT_TRUE(chr->chrflags & ChrFlag::SNAP_TO_FLOOR);
    EXPECT_FALSE(chr->hidden & ChrHiddenFlag::NO_COLLISION_TESTS);

    // Moved only now, in the loaded setup, so the first teleport ran with the pads untouched. The
    // pad's tile is not changed, only its x.
    g_CurrentSetup.pads[kMovedPad].pos.x = 1000.0f;
    const Coord3d before = chr->prop->pos;
    EXPECT_FALSE(jumped(self, off, kListA + 1));
    EXPECT_FLOAT_EQ(flatDistance(chr->prop->pos, before), 0.0f);
    // The bit must be off after a failed search as well, or the chr would go on without collision
    // tests.
    EXPECT_FALSE(chr->hidden & ChrHiddenFlag::NO_COLLISION_TESTS);
    lists_ = {{kListA, aiAsm("yield endlist")}};
}

} // namespace
