// obj_pickup_test.cpp -- pickups on the fixture stage: what may be collected by walking over it, what
// collecting gives, the pickup texts from the standard image's words, the use action on an alarm switch,
// and freeing objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/gun/gun.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "game/model/model.h"
#include "game/snd/snd.h"
#include "game/vtxpool/vtxpool.h"
#include "support/impact_ring.h"
#include "support/hud_messages.h"
#include "support/game_sound_player.h"
#include "support/gun_stage.h"
#include "support/inventory.h"
#include "support/player_standin.h"
#include "support/prop_stage.h"

namespace {

// Maps a playing state back to its number by comparing sound pointers with those of the first
// instrument. Numbers start at 1 while the array starts at 0, and 0 is returned for a sound that
// is not in the bank.
int32_t soundNumber(const SoundState* s) {
    const BankInstrument* inst = g_musicSfxBufferPtr->instruments[0];
    for (int32_t n = 1; n <= inst->soundCount; ++n)
        if (inst->sounds[n - 1] == s->sound) return n;
    return 0;
}
// The sound numbers of the allocated states, oldest first.
std::vector<int32_t> sounds() {
    std::vector<int32_t> out;
    int steps = 0;
    // Inserting at the front turns the list, which has the newest state at its head, into order of
    // starting. The step limit ends the walk even if the links form a loop.
    for (SoundState* s = g_sndAllocList; s && steps < 512; s = s->next, ++steps) out.insert(out.begin(), soundNumber(s));
    return out;
}

// Large enough for every object record the tests build.
union AnyObject {
    // Tests set the shared fields through this member and the special ones through the others,
    // which relies on each record type beginning with the same ObjectRecord layout.
    ObjectRecord base;
    KeyObject key;
    AmmoClipObject clip;
    WeaponObject weapon;
    AmmoBoxObject box;
    BodyArmourObject armour;
    DoorObject door;
};

// Boots the stage and the sound player for each test, then puts the player into a known state
// where collecting is possible. Tests place objects at the player's feet and judge the outcome by
// return value, inventory, ammo, sounds and bottom messages.
class Pickups : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(testsupport::propStageBoot(), "");
        testsupport::propStageLoad(1);
        langInit(); // the permanent banks again, in the pool the stage boot made afresh
        ASSERT_TRUE(testsupport::gameSoundPlayerStart());
        testsupport::playerViewStandInReset();
        testsupport::hudMessagesReset();
        ASSERT_NE(g_CurrentPlayer, nullptr);
        self_ = g_CurrentPlayer->prop;
        ASSERT_NE(self_, nullptr);
        // Empty reserves let the tests compare totals directly, and no type starts out full, which
        // would make its pickup be refused.
        for (int32_t& r : g_CurrentPlayer->ammoReserve) r = 0;
        // These values remove the conditions that would alter a pickup: -1 turns the magnet off, a
        // level pitch avoids the refusal when looking steeply down, and one clock tick avoids the
        // refusal while time stands still.
        g_CurrentPlayer->magnetHumTicks = -1;
        g_CurrentPlayer->pitch = 0.0f;
        g_CurrentPlayer->armour = 0.0f;
        g_ClockTimer = 1;
        g_SoloAmmoMultiplier = 1.0f;
        j_text_trigger = 0;
        // Taken last, so that sounds started by the setup are not counted as the test's own.
        baseSounds_ = sounds().size();
    }
    void TearDown() override {
        // The alarm and the ammo multiplier are global state, so they are put back for the tests
        // that follow.
        alarmDeactivate();
        g_SoloAmmoMultiplier = 1.0f;
        testsupport::gameSoundPlayerStop();
    }
    // An object of `type` lying at the player's feet (no sight test), with a prop of the pool on the
    // active list.
    PropRecord* place(AnyObject& any, uint8_t type, uint32_t flags = 0) {
        // Clears the whole union and not just the base, so that fields of the special types, such
        // as ammo slots or timers, start at zero. Callers set those fields after this call.
        std::memset(&any, 0, sizeof any);
        ObjectRecord& o = any.base;
        o.type = type;
        o.flags = flags;
        o.flags2 = OBJFLAG2_NO_SIGHT_NEEDED;
        o.runtimepos = self_->pos;
        // The prop comes from the pool but its record is the caller's local variable. Tests that
        // place objects in a loop therefore free the prop before that variable goes out of scope.
        PropRecord* prop = chrpropAllocate();
        EXPECT_NE(prop, nullptr);
        prop->type = type == 8 ? kPropWeapon : kPropObject;
        // Prop and object point at each other. Freeing checks both directions, as the stale prop
        // test below shows, so both links have to be set.
        prop->record = &o;
        prop->pos = self_->pos;
        prop->floorTile = self_->floorTile;
        o.prop = prop;
        chrpropActivate(prop);
        chrpropEnable(prop);
        return prop;
    }
    // The sounds started since SetUp.
    std::vector<int32_t> newSounds() const {
        const std::vector<int32_t> all = sounds();
        // Skips as many states as existed at the baseline, which assumes that those are still at
        // the front. The minimum keeps the start iterator within the vector when fewer states are
        // left than before.
        return std::vector<int32_t>(all.begin() + std::min(baseSounds_, all.size()), all.end());
    }
    std::string lastMessage() const { return testsupport::lastBottomMessage(0); }
    PropRecord* self_ = nullptr;
    size_t baseSounds_ = 0;
};

// ---- Texts ----

TEST_F(Pickups, PickupTextsTakeTheirWordsInOrderAndDropThePickedUpWordForMoreThanTwoPlayers) {
    // With three or more players the leading words go and the rest stays, so the rounds text
    // shrinks from "#0#1#5." to "#5.". With j_text_trigger set, the picked-up word moves to the
    // end and the full stop disappears.
    const struct {
        const char* name;
        int players;
        int j;
        int ammotype;  // -1: the weapon text of `item`
        int count;
        int item;
        const char* want;
    } cases[] = {
        {"rounds", 1, 0, 1, 20, 0, "#0#1#5.\n"},
        {"rounds, three players", 3, 0, 1, 20, 0, "#5.\n"},
        {"one knife", 2, 0, 10, 1, 0, "#0#2#15#16.\n"},
        {"two mines, the other order", 1, 1, 4, 2, 0, "#6#18#0\n"},
        {"two mines, the other order, four players", 4, 1, 4, 2, 0, "#6#18\n"},
        {"ammo name only", 1, 0, 19, 1, 0, "#0#2#25#24.\n"},
        {"a pistol", 1, 0, -1, 0, 4, "#0#33"},
        {"a pistol, three players", 3, 0, -1, 0, 4, "#33"},
        {"a pistol, the other order", 2, 1, -1, 0, 4, "#33#0\n"},
        {"an item without a word", 1, 0, -1, 0, 70, "#0#59"},
    };
    // The expected strings are written in the image's "#n" words, so this stops the test early if
    // the text bank does not hold them.
    ASSERT_STREQ(langGet(41984), "#0");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_play_data_ptrs();
        // The texts depend on the number of players, so the player data is rebuilt for each case.
        init_player_data_ptrs_construct_viewports(c.players);
        j_text_trigger = c.j;
        // Starts with old content so that a function which appended to the buffer, instead of
        // starting it afresh, would be noticed.
        char text[OBJ_PICKUP_TEXT_BYTES] = "left over";
        if (c.ammotype >= 0) prepare_ammo_type_collection_text(text, c.ammotype, c.count);
        else generate_language_specific_text_for_weapon(text, c.item);
        EXPECT_STREQ(text, c.want);
    }
    // A thrown item's text is its ammo's, counted once.
    char weapon[OBJ_PICKUP_TEXT_BYTES], ammo[OBJ_PICKUP_TEXT_BYTES];
    generate_language_specific_text_for_weapon(weapon, 26);
    prepare_ammo_type_collection_text(ammo, get_ammo_type_for_weapon(26), 1);
    EXPECT_STREQ(weapon, ammo);
    j_text_trigger = 0;
}

// ---- Ammo ----

TEST_F(Pickups, AnAmmoBoxsSecondSlotAddsToTypeOne) {
    // A slot normally feeds the type one above its index: slot 3 adds its 7 to type 4. Slot 1 is
    // the exception, so its 20 must arrive in type 1 and leave type 2 at zero. Two filled slots
    // still play a single sound.
    AnyObject any;
    PropRecord* prop = place(any, 20);
    any.box.ammo[1].quantity = 20;
    any.box.ammo[3].quantity = 7;
    EXPECT_EQ(object_collectability_routines(prop), OBJ_COLLECT_FREED);
    EXPECT_EQ(g_CurrentPlayer->ammoReserve[1], 20);
    EXPECT_EQ(g_CurrentPlayer->ammoReserve[2], 0);
    EXPECT_EQ(g_CurrentPlayer->ammoReserve[4], 7);
    EXPECT_EQ(newSounds(), std::vector<int32_t>{234}) << "the box's one sound";
    EXPECT_EQ(any.base.prop, nullptr);
}

TEST_F(Pickups, TheSoloMultiplierScalesListedTypesAndAZeroAddsNothing) {
    // The scaled amount is cut down to a whole number: 3 times 0.5 is 1.5 and gives 1, while 3
    // times 0.2 is 0.6 and gives 0. The clip is used up in each case, even when nothing is added.
    const struct {
        float multiplier;
        int ammotype;
        int want;
        std::vector<int32_t> sound;
    } cases[] = {
        {0.5f, 13, 1, {234}},  // 3 becomes 1
        {0.2f, 13, 0, {}},     // 0: nothing added, nothing played
        {0.5f, 7, 1, {235}},   // the other types' 1 is never scaled
        {1.0f, 30, 0, {}},     // a type outside the reserves adds nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ammotype);
        for (int32_t& r : g_CurrentPlayer->ammoReserve) r = 0;
        // The baseline is renewed for each case, since sounds of earlier cases may still be
        // allocated.
        baseSounds_ = sounds().size();
        g_SoloAmmoMultiplier = c.multiplier;
        AnyObject any;
        PropRecord* prop = place(any, 7);
        any.clip.ammotype = uint32_t(c.ammotype);
        EXPECT_EQ(collect_or_interact_object(prop, 1), OBJ_COLLECT_FREED);
        // A type outside the reserves has no slot to read, so for it the absence of a sound is the
        // evidence.
        if (c.ammotype < AMMO_TYPES) { EXPECT_EQ(g_CurrentPlayer->ammoReserve[c.ammotype], c.want); }
        EXPECT_EQ(newSounds(), c.sound);
        propExecuteTickOperation(prop, PropTickOpFree);
    }
}

TEST_F(Pickups, FullAmmoLeavesAClipAndAddingAmmoBringsTheTypesItems) {
    AnyObject any;
    PropRecord* prop = place(any, 7);
    any.clip.ammotype = 7;
    // The same clip is offered twice, first with the reserve at its maximum and then empty. The
    // refusal must leave the object intact, or the second attempt could not collect it.
    g_CurrentPlayer->ammoReserve[7] = get_max_ammo_for_type(7);
    EXPECT_EQ(object_collectability_routines(prop), OBJ_COLLECT_NONE);
    g_CurrentPlayer->ammoReserve[7] = 0;
    // Checked beforehand so that finding both items afterwards proves that the ammo brought them.
    ASSERT_FALSE(tavoinvHasInvItem(29));
    ASSERT_FALSE(tavoinvHasInvItem(30));
    EXPECT_EQ(object_collectability_routines(prop), OBJ_COLLECT_FREED);
    EXPECT_TRUE(tavoinvHasInvItem(29)); // remote mine and its detonator
    EXPECT_TRUE(tavoinvHasInvItem(30));
    EXPECT_EQ(lastMessage(), "#0#2#12.\n");
}

// ---- What may be collected ----

TEST_F(Pickups, ASpentMineIsAPickupAnArmedOrArmingOneIsNot) {
    // A timer of -1 marks the spent mine; 1 and 40 stand for one about to go off and one still
    // counting, and neither may be picked up.
    for (int16_t timer : {int16_t(-1), int16_t(1), int16_t(40)}) {
        SCOPED_TRACE(timer);
        AnyObject any;
        PropRecord* prop = place(any, 8);
        any.weapon.weaponnum = 28;
        any.weapon.dualweaponnum = -1;
        any.weapon.timer = timer;
        const int32_t taken = object_collectability_routines(prop);
        EXPECT_EQ(taken, timer == -1 ? OBJ_COLLECT_FREED : OBJ_COLLECT_NONE);
        // The value returned for a collected object is itself a tick operation, so it is passed on
        // to finish the removal. A refused mine is freed explicitly instead.
        if (!taken) propExecuteTickOperation(prop, PropTickOpFree);
        else propExecuteTickOperation(prop, taken);
    }
}

TEST_F(Pickups, ArmourWeakerThanWornStays) {
    g_CurrentPlayer->armour = 0.5f;
    // The order matters: 0.5 is offered while 0.5 is worn and is refused, as equal strength is not
    // enough. Then 0.8 replaces the worn value instead of adding to it, so the result is 0.8 and
    // one sound has played.
    for (float strength : {0.5f, 0.8f}) {
        SCOPED_TRACE(strength);
        AnyObject any;
        PropRecord* prop = place(any, 21);
        any.armour.armourstrength = strength;
        const int32_t taken = object_collectability_routines(prop);
        EXPECT_EQ(taken, strength > 0.5f ? OBJ_COLLECT_FREED : OBJ_COLLECT_NONE);
        propExecuteTickOperation(prop, PropTickOpFree);
    }
    EXPECT_EQ(g_CurrentPlayer->armour, 0.8f);
    EXPECT_EQ(newSounds(), std::vector<int32_t>{81});
    EXPECT_EQ(lastMessage(), "#61");
}

TEST_F(Pickups, TheMagnetWidensTheReachAfter60Ticks) {
    // The limits are inclusive and separate for the floor distance and the height: 100 and 200
    // without the magnet, 350 and 500 with it. At 59 ticks the wide reach does not apply yet, so
    // 350 is still too far.
    const struct {
        float away, above;
        int32_t magnet;
        bool taken;
    } cases[] = {
        {350.0f, 0.0f, 60, true},   {350.0f, 0.0f, 59, false}, {0.0f, 500.0f, 60, true},
        {0.0f, -500.0f, 60, true},  {0.0f, 501.0f, 60, false}, {351.0f, 0.0f, 60, false},
        {100.0f, 0.0f, -1, true},   {101.0f, 0.0f, -1, false}, {0.0f, 200.0f, -1, true},
        {0.0f, 201.0f, -1, false},
    };
    self_->pos = {1000.0f, 0.0f, 2000.0f}; // whole units: the limits are compared exactly
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.away) + " " + std::to_string(c.above) + " " + std::to_string(c.magnet));
        g_CurrentPlayer->magnetHumTicks = c.magnet;
        AnyObject any;
        PropRecord* prop = place(any, 17, OBJFLAG_WALK_COLLECT);
        // Only runtimepos is moved while the prop's own position stays at the player, so the
        // distance must be taken from the object.
        any.base.runtimepos = {self_->pos.x + c.away, self_->pos.y + c.above, self_->pos.z};
        const int32_t taken = object_collectability_routines(prop);
        EXPECT_EQ(taken, c.taken ? OBJ_COLLECT_TO_INVENTORY : OBJ_COLLECT_NONE);
        propExecuteTickOperation(prop, PropTickOpFree);
    }
    // Looking down steeply without the magnet collects nothing.
    g_CurrentPlayer->magnetHumTicks = -1;
    g_CurrentPlayer->pitch = -50.0f;
    AnyObject any;
    EXPECT_EQ(object_collectability_routines(place(any, 17, OBJFLAG_WALK_COLLECT)), OBJ_COLLECT_NONE);
}

TEST_F(Pickups, FlagsDecideWhatIsWalkedOver) {
    // Type 4 is collected by walking unless a flag forbids it, while type 17 needs
    // OBJFLAG_WALK_COLLECT. OBJFLAG_USE_COLLECT prevents it for both, even when the walk flag is
    // also set.
    const struct {
        uint8_t type;
        uint32_t flags;
        bool taken;
    } cases[] = {
        {4, 0, true}, {4, OBJFLAG_NO_WALK_COLLECT, false}, {4, OBJFLAG_USE_COLLECT, false},
        {17, 0, false}, {17, OBJFLAG_WALK_COLLECT, true}, {17, OBJFLAG_WALK_COLLECT | OBJFLAG_USE_COLLECT, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.flags));
        AnyObject any;
        PropRecord* prop = place(any, c.type, c.flags);
        EXPECT_EQ(object_collectability_routines(prop) != 0, c.taken);
        propExecuteTickOperation(prop, PropTickOpFree);
    }
}

// ---- Collecting ----

TEST_F(Pickups, AKeyTheInventoryCannotRecordStaysInTheWorld) {
    AnyObject any;
    PropRecord* prop = place(any, 4);
    any.key.keyflags = 0x3;
    // The test swaps the player's inventory for its own pools, so the stage's slots and their
    // count are remembered for the end.
    InventoryItem* const stageSlots = g_CurrentPlayer->invSlots;
    const int32_t stageSlotCount = g_CurrentPlayer->invSlotCount;
    // Static because the player record keeps pointing into the pool after attach.
    static testsupport::InventoryPool<1> full;
    full.attach(*g_CurrentPlayer);
    // Fills the single slot, leaving no room to record the key. The refusal has to come before any
    // effect: no sound, no message, and the object still owns its prop.
    testsupport::carry({1});
    EXPECT_EQ(object_collectability_routines(prop), OBJ_COLLECT_NONE);
    EXPECT_EQ(any.base.prop, prop);
    EXPECT_FALSE(tavoinvHasPropInInv(prop));
    EXPECT_EQ(newSounds(), std::vector<int32_t>{}) << "nothing was given";
    EXPECT_EQ(testsupport::bottomMessageCount(0), 0);
    static testsupport::InventoryPool<4> room;
    // Now there is room and the same key succeeds, which shows that the failed attempt changed
    // nothing that matters.
    room.attach(*g_CurrentPlayer);
    EXPECT_EQ(object_collectability_routines(prop), OBJ_COLLECT_TO_INVENTORY);
    EXPECT_TRUE(tavoinvHasPropInInv(prop));
    EXPECT_EQ(newSounds(), std::vector<int32_t>{229});
    EXPECT_EQ(lastMessage(), "#60");
    // An override's pickup text for the key is shown instead.
    static TextOverride text;
    text = TextOverride{};
    text.objectRef = 1;
    text.pickupText = 42045;
    // The override names the object by pointer, which is how its text is matched to this key and
    // not to others.
    text.object = &any.base;
    tavoinvAddTextOverride(&text);
    EXPECT_EQ(collect_or_interact_object(prop, 1), OBJ_COLLECT_TO_INVENTORY);
    EXPECT_EQ(lastMessage(), "#61");
    // The stage's slots go back first, so that the following reinitialisation works on them and
    // not on the test's pool.
    g_CurrentPlayer->invSlots = stageSlots;
    g_CurrentPlayer->invSlotCount = stageSlotCount;
    tavoinvReinitInv();
}

TEST_F(Pickups, ADeadPlayerOrAStoppedClockCollectsNothing) {
    AnyObject any;
    PropRecord* prop = place(any, 4);
    g_CurrentPlayer->isDead = 1;
    EXPECT_EQ(collect_or_interact_object(prop, 1), OBJ_COLLECT_NONE);
    // Each condition is lifted before the next is tried, so that each refusal has a single cause.
    g_CurrentPlayer->isDead = 0;
    g_ClockTimer = 0;
    EXPECT_EQ(collect_or_interact_object(prop, 1), OBJ_COLLECT_NONE);
    EXPECT_FALSE(tavoinvHasPropInInv(prop));
}

TEST_F(Pickups, ARespawnableObjectCollectedInMultiplayerKeepsItsPropAndModelAndLosesItsDecals) {
    reset_play_data_ptrs();
    init_player_data_ptrs_construct_viewports(2);
    // Rebuilding the player data for two players drops the link to the prop, so it is set again on
    // each player that exists.
    for (PlayerRecord* r : g_playerPointers)
        if (r) r->prop = self_;
    static ModelInstance model;
    AnyObject any;
    PropRecord* prop = place(any, 7);
    any.clip.ammotype = 1;
    any.base.state = OBJSTATE_RESPAWNABLE;
    any.base.model = &model;
    // Releasing an instance clears its header, so a header that is still set afterwards shows that
    // the model was kept. The pointer is a marker and describes no real model.
    model.header = reinterpret_cast<ModelFileHeader*>(&model); // any header: it must stay
    testsupport::ImpactRing ring;
    ring.seed(prop, 0), ring.seed(prop, 1);
    // The result is the same as for an object that is removed for good, so the caller cannot tell
    // from it that the prop stays for a later respawn.
    EXPECT_EQ(collect_or_interact_object(prop, 1), OBJ_COLLECT_FREED);
    EXPECT_EQ(any.base.prop, prop);
    EXPECT_NE(model.header, nullptr);
    EXPECT_TRUE(ring.made().empty()) << "its decals go";
    model.header = nullptr;
}

// ---- Use and freeing ----

TEST_F(Pickups, AnAlarmSwitchStopsARunningAlarmStartsAStoppedOneAndOperatesItsDoors) {
    AnyObject alarm, door;
    PropRecord* sw = place(alarm, 5);
    PropRecord* doorProp = place(door, 1);
    door.door.portal = -1;
    alarm.base.runtimeflags = OBJ_RUNTIME_SWITCH;
    // The link is built as raw bytes, with the switch and the door stored at the two offsets.
    // Copying with memcpy avoids any demand on the buffer's alignment.
    uint8_t link[40] = {};
    std::memcpy(link + LV_LINK_FIRST, &sw, sizeof sw);
    std::memcpy(link + LV_LINK_SECOND, &doorProp, sizeof doorProp);
    g_LevelLoadPropSwitch = link;
    // With the alarm already running, the first use has to stop it and the second starts it again,
    // leaving the timer at 1. The door is operated on the first use too, and each use plays the
    // switch sound once.
    alarmActivate();
    EXPECT_EQ(propobjInteract(sw), 0);
    EXPECT_FALSE(alarmIsActive());
    EXPECT_NE(alarm.base.runtimeflags & OBJ_RUNTIME_USED, 0u);
    EXPECT_EQ(door.door.doorState, DOORSTATE_OPENING);
    EXPECT_NE(door.base.runtimeflags & OBJ_RUNTIME_USED, 0u);
    EXPECT_EQ(propobjInteract(sw), 0);
    EXPECT_EQ(alarm_timer, 1);
    EXPECT_EQ(newSounds(), (std::vector<int32_t>{186, 186}));
    // The link lives on this test's stack, so the global must stop pointing at it before the
    // function returns.
    g_LevelLoadPropSwitch = nullptr;
}

TEST_F(Pickups, AStalePropGivenToObjFreeIsLeftAlone) {
    AnyObject any;
    PropRecord* prop = place(any, 3);
    // The copy has the right contents but the wrong address. Freeing through it must only drop the
    // object's pointer, because the pool can take back nothing but its own entries.
    PropRecord copy = *prop; // not the pool's
    any.base.prop = &copy;
    objFree(&any.base, 1, 0);
    EXPECT_EQ(any.base.prop, nullptr);
    EXPECT_EQ(copy.record, &any.base);
    EXPECT_EQ(prop->record, &any.base) << "the pool's prop was not touched";
    EXPECT_FALSE(propIsOnFreeList(prop));
    // A live prop that belongs to another object is stale too.
    AnyObject other;
    other.base = ObjectRecord{};
    // Here the prop is a real one, but its record still names the first object. Freeing it would
    // take the prop away from its owner, so again only the pointer is cleared.
    other.base.prop = prop;
    objFree(&other.base, 1, 0);
    EXPECT_EQ(other.base.prop, nullptr);
    EXPECT_FALSE(propIsOnFreeList(prop));
    // With both links agreeing once more the prop really is returned, which shows that the earlier
    // refusals came from the mismatch.
    any.base.prop = prop;
    objFreePermanently(&any.base, 1);
    EXPECT_TRUE(propIsOnFreeList(prop));
}

} // namespace

namespace {

// ---- Vertex relief ----

// The fixture stage's crates: objects whose model has a collision node.
std::vector<ObjectRecord*> crates() {
    std::vector<ObjectRecord*> out;
    // Walks the active prop list in its own order, and the vertex relief test relies on that order
    // when it picks the first and second crate.
    for (PropRecord* p = get_ptr_obj_pos_list_current_entry(); p; p = p->next) {
        auto* o = static_cast<ObjectRecord*>(p->record);
        if (p->type == kPropObject && o && objFindDlCollisionNode(o)) out.push_back(o);
    }
    return out;
}

TEST_F(Pickups, VertexReliefFreesOneWreckedOffScreenObjectHoldingACopy) {
    std::vector<ObjectRecord*> found = crates();
    ASSERT_EQ(found.size(), 2u);
    ObjectRecord* onScreen = found[0];
    ObjectRecord* wreck = found[1];
    // Both crates are wrecked and hidden first, then one is shown again, so visibility is what
    // sets them apart.
    for (ObjectRecord* o : found) {
        o->state |= OBJSTATE_DESTROYED;
        o->prop->flags &= uint8_t(~PROPFLAG_ONSCREEN);
    }
    onScreen->prop->flags |= PROPFLAG_ONSCREEN;
    ModelNode* node = objFindDlCollisionNode(wreck);
    auto* data = static_cast<ModelNodeDlCollisionRecord*>(node->data);
    // The function returns 0 here and also when it frees something, so the result says nothing;
    // the tests look at the prop and the pool instead.
    EXPECT_EQ(objFreeOneForVertexMemory(), 0);
    EXPECT_NE(wreck->prop, nullptr) << "its vertices are still the file's";

    void* copy = vtxPoolAlloc(data->vertexCount, VTXPOOL_ID_OBJ, 0, 0);
    ASSERT_NE(copy, nullptr);
    void* gdl = nullptr;
    // The setter writes vertices and display list together, so the current display list is read
    // first and handed back unchanged. Only the vertices now come from the pool.
    modelGetDlColRuntimePointers(wreck->model, node, nullptr, &gdl);
    modelSetDlColRuntimePointers(wreck->model, node, copy, gdl);
    // Measured after the copy was allocated, so a larger value later can only come from giving
    // units back.
    const int16_t freeBefore = g_VtxPoolObj.freeUnits;

    // An earlier wreck whose model has no collision node ends the search.
    AnyObject bare;
    PropRecord* first = place(bare, 3);
    bare.base.state = OBJSTATE_DESTROYED;
    EXPECT_EQ(objFreeOneForVertexMemory(), 0);
    EXPECT_NE(wreck->prop, nullptr);
    // Takes the blocking wreck off the active list, so the next search gets as far as the crate.
    propExecuteTickOperation(first, PropTickOpFree);

    // Kept in a local because freeing the object may drop its link to the model, while the test
    // still needs to look at the instance.
    ModelInstance* model = wreck->model;
    EXPECT_EQ(objFreeOneForVertexMemory(), 0);
    EXPECT_EQ(wreck->prop, nullptr);
    EXPECT_NE(onScreen->prop, nullptr);
    EXPECT_GT(g_VtxPoolObj.freeUnits, freeBefore) << "the copy went back to the pool";
    EXPECT_EQ(model->header, nullptr) << "the instance is released";
}

} // namespace
