// Character records on the loaded fixture stage: slots filled in order and reused, a created chr's start
// values and model set-up, the rooms it is registered in, its release (sounds on the real sound player,
// children, model, joint list), the accessors, the collision diamond, and no slot left.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "game/snd/snd.h"
#include "game/stan/stan.h"
#include "platform/al/al.h"
#include "platform/audio/audio_config.h"
#include "platform/config/config.h"
#include "support/chr_body.h"
#include "support/mp_settings.h"
#include "support/game_sound_player.h"
#include "support/gun_stage.h"
#include "support/k44_difficulty.h"
#include "support/prop_stage.h"
#include "tools/fixture/fixture_audio.h"
#include "tools/fixture/fixture_model.h"
#include "tools/fixture/fixture_stage.h"

namespace {

using fixture::fxstage::kLength;

// Each test gets a freshly loaded stage, one body header and one floor tile of room 1. The tests
// compare global state such as slot indexes, the number counter and the free prop list, so the
// expected numbers hold only straight after this set-up.
class ChrRecords : public ::testing::Test {
protected:
    void SetUp() override {
        // An ASSERT that fails in SetUp keeps the test body from running, while TearDown still
        // runs, so the tests can rely on the stage, the body and the tile being there.
        ASSERT_EQ(testsupport::propStageBoot(), "");
        testsupport::propStageLoad(1);
        testsupport::mpSetupReset();
        ASSERT_TRUE(testsupport::loadFixtureBody(&body_));
        room1_ = stanMatchTileName("p1a");
        ASSERT_NE(room1_, nullptr);
    }
    // Puts back the globals that single tests change, such as the health multiplier and the
    // animation rate of 4, so no test inherits them from the one before.
    void TearDown() override {
        testsupport::mpSetupReset();
        testsupport::k44Reset();
        testsupport::gunStageReset();
        g_AnimationRate = 1.0f;
        platformReleaseRom();
    }

    // Makes a new instance from the shared header on each call, so that chrs do not share a model.
    // It uses EXPECT because a fatal ASSERT cannot stand in a function that returns a value.
    ModelInstance* bodyInstance() {
        ModelInstance* m = get_aircraft_obj_instance_controller(&body_);
        EXPECT_NE(m, nullptr);
        return m;
    }
    // The tile handed over is room1_ whatever x and z are, with no lookup, so callers have to pick
    // points that lie on that tile.
    PropRecord* create(float x, float z, float yaw = 0.0f) {
        const Coord3d pos = {x, 0.0f, z};
        return chrAllocate(bodyInstance(), &pos, yaw, room1_, nullptr);
    }
    // Passes null through, so a failed create can go straight in. The cast is unchecked: the
    // prop's record must really be a chr.
    static ChrRecord* chrOf(PropRecord* prop) { return prop ? static_cast<ChrRecord*>(prop->record) : nullptr; }
    // Walks the list of free props and counts it. The tests compare counts from before and after a
    // step, which shows whether props were taken or given back.
    static int32_t freeProps() {
        int32_t n = 0;
        for (PropRecord* p = ptr_obj_pos_list_final_entry; p; p = p->next) ++n;
        return n;
    }
    // roomGetProps takes a room list ended by -1 and leaves its answer in a global index list,
    // ended by a negative number. The copy keeps the answer apart from that shared list.
    static std::vector<int16_t> propsInRoom(int32_t room) {
        const int32_t rooms[2] = {room, -1};
        roomGetProps(rooms);
        std::vector<int16_t> out;
        for (int16_t* p = ptr_list_object_lookup_indices; *p >= 0; ++p) out.push_back(*p);
        return out;
    }
    // A prop's index is its distance from the start of the prop array, so this works only for
    // props inside that array and not for a copy on the stack.
    static bool inRoom(PropRecord* prop, int32_t room) {
        const std::vector<int16_t> props = propsInRoom(room);
        return std::find(props.begin(), props.end(), int16_t(prop - pos_data_entry)) != props.end();
    }

    ModelFileHeader body_{};
    StanTile* room1_ = nullptr;
};

// Follows slots and numbers separately: a released slot is handed out again, but the number
// counter only goes up, so an old number does not come back with the slot.
TEST_F(ChrRecords, SlotsFillInOrderAndAReleasedSlotIsFoundFirst) {
    // One setup guard: 1 + 10 slots, the first taken by the guard, the second by the player's body, which
    // the stage's start in first person builds.
    ASSERT_EQ(get_numguards(), 1 + 10);
    ASSERT_NE(g_ChrSlots[0].model, nullptr);
    ASSERT_NE(g_ChrSlots[1].model, nullptr);
    EXPECT_EQ(g_playerPointers[0]->prop->record, &g_ChrSlots[1]);
    // 11 slots less the guard's and the player body's leaves 9.
    EXPECT_EQ(chrGetNumFree(), 9);
    // The setup guard took 5000 before its record's number replaced it; the body 5001.
    EXPECT_EQ(player1_guardID, 5002);

    // The three take slots 2 to 4 and numbers 5002 to 5004, which moves the counter on to 5005 and
    // the free count from 9 to 6.
    PropRecord* props[3];
    for (int i = 0; i < 3; ++i) {
        props[i] = create(0.0f, 100.0f + 50.0f * float(i));
        ASSERT_NE(props[i], nullptr);
        EXPECT_EQ(chrOf(props[i]), &g_ChrSlots[2 + i]) << i;
        EXPECT_EQ(chrOf(props[i])->chrnum, 5002 + i) << i;
        EXPECT_EQ(chrFindByLiteralId(5002 + i), &g_ChrSlots[2 + i]) << i;
    }
    EXPECT_EQ(player1_guardID, 5005);
    EXPECT_EQ(chrGetNumFree(), 6);

    // Releasing the middle one leaves a hole at slot 3, below the untouched slots from 5 up. The
    // next creation has to pick 3, which shows that the search starts from the front, and it gets
    // number 5005 instead of the released 5003.
    disable_sounds_attached_to_player_then_something(props[1]);
    EXPECT_EQ(chrFindByLiteralId(5003), nullptr);
    EXPECT_EQ(chrGetNumFree(), 7);
    PropRecord* again = create(0.0f, 400.0f);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(chrOf(again), &g_ChrSlots[3]);
    EXPECT_EQ(chrOf(again)->chrnum, 5005);
}

TEST_F(ChrRecords, ACreatedChrStartsFromTheNeutralValuesWithItsModelSetUp) {
    // The multiplier, the animation rate and the timer each get a value that stands out, so the
    // expectations below prove that creation reads them: 8 for the maximum damage, 4 for the play
    // speed and 321 for the last good move.
    testsupport::k44Difficulty({.health = 2.0f});
    g_AnimationRate = 4.0f;
    g_GlobalTimer = 321;
    // A slot left dirty by an earlier chr must not leak into the new one.
    ChrRecord& slot = g_ChrSlots[1];
    // Every byte becomes 0x5A, so a member that creation forgets to set shows up as neither 0, -1
    // nor null. Clearing the model afterwards is what makes the slot count as free, and slot 1 is
    // then the first free one because the guard holds slot 0.
    std::memset(&slot, 0x5A, sizeof slot);
    slot.model = nullptr;

    PropRecord* prop = create(40.0f, 300.0f, 1.5f);
    ASSERT_NE(prop, nullptr);
    ChrRecord* c = chrOf(prop);
    ASSERT_EQ(c, &slot);
    EXPECT_EQ(prop->type, 3);
    EXPECT_EQ(prop->floorTile, room1_);
    EXPECT_EQ(c->prop, prop);
    EXPECT_EQ(c->accuracyrating, 0);
    EXPECT_EQ(c->headnum, 0);
    EXPECT_EQ(c->action, uint8_t(ChrAction::INIT));
    EXPECT_EQ(c->fadealpha, 255);
    EXPECT_EQ(c->flinchcount, -1);
    EXPECT_EQ(c->hidden, 0);
    EXPECT_EQ(c->chrflags, 0u) << "the creation's move snapped the chr onto the floor";
    EXPECT_EQ(c->jointlist, nullptr);
    // The collision diamond test further down builds on these two sizes: its points lie 20 from
    // the centre and its top 185 above the ground.
    EXPECT_EQ(c->width, 20.0f);
    EXPECT_EQ(c->height, 185.0f);
    EXPECT_EQ(c->prevpos.z, 300.0f);
    EXPECT_EQ(c->lastmoveok60, 321);
    EXPECT_EQ(c->visionrange, 250.0f);
    EXPECT_EQ(c->lastseetargettile, nullptr);
    EXPECT_EQ(c->hearingscale, 1.0f);
    EXPECT_EQ(c->damage, 0.0f);
    // The basic maximum of 4 times the health multiplier of 2.
    EXPECT_EQ(c->maxdamage, 8.0f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c->shadecol[i], c->nextcol[i]) << i;
    EXPECT_EQ(c->ailist, nullptr);
    EXPECT_EQ(c->aioffset, 0);
    EXPECT_EQ(c->aireturnlist, -1);
    EXPECT_EQ(c->random, 0);
    EXPECT_EQ(c->padpreset1, -1);
    EXPECT_EQ(c->chrpreset1, -1);
    EXPECT_EQ(c->chrseeshot, -1);
    EXPECT_EQ(c->chrseedie, -1);
    // A later element is checked in each array, since a reset that stopped after the first would
    // leave the 0x5A bytes here.
    EXPECT_EQ(c->aimangles[7], 0.0f);
    EXPECT_EQ(c->weaponprops[1], nullptr);
    EXPECT_EQ(c->soundhandles[3], nullptr);
    EXPECT_EQ(c->gunbeams[0].state, BEAM_DONE);
    EXPECT_EQ(c->gunbeams[1].state, BEAM_DONE);
    EXPECT_EQ(c->hatprop, nullptr);

    ModelInstance* m = c->model;
    EXPECT_EQ(m->tag, 10);
    EXPECT_EQ(m->owner, c);
    EXPECT_EQ(m->rootMoveFunc, &chrRootMoveCallback);
    EXPECT_EQ(m->playSpeed, 4.0f);
    Coord3d root;
    // Only x and z are compared with the creation point; the height is settled by the floor and is
    // covered by the ground checks below.
    getsuboffset(m, &root);
    EXPECT_EQ(root.x, 40.0f);
    EXPECT_EQ(root.z, 300.0f);
    EXPECT_FLOAT_EQ(getsubroty(m), 1.5f);
    // The callback ran where the chr stands and snapped it onto its floor; the shade came from its tile.
    const float floor = stanGetPositionYValue(room1_, 40.0f, 300.0f);
    EXPECT_EQ(c->ground, floor);
    EXPECT_EQ(c->manground, floor);
    // The sum holds about ten times the ground height, so a floor at 50 would give roughly 500.
    // Were it left at zero, it would disagree with the ground that was just set.
    EXPECT_FLOAT_EQ(c->groundsum, floor / 0.100000016f);
    EXPECT_EQ(prop->pos.z, 300.0f);
    uint8_t shade[4];
    // Works the shade out afresh from the prop's tile, so the test needs no fixed colour and only
    // asks that both of the chr's colours equal it.
    set_color_shading_from_tile(c->prop, shade);
    EXPECT_EQ(std::memcmp(c->nextcol, shade, 4), 0);
    EXPECT_EQ(std::memcmp(c->shadecol, shade, 4), 0);
}

// The values that are not zero (-1, 255, 4 and BEAM_DONE) sit among members that are zero or null,
// so a value that slipped into a neighbouring member would fail on one side or the other. The 4 is
// the maximum damage before any health multiplier.
TEST_F(ChrRecords, TheTemplateOfBackgroundRecordsHoldsEachValueInItsOwnMember) {
    const ChrRecord& t = global_action_block_temp_buffer;
    EXPECT_EQ(t.chrnum, -1);
    EXPECT_EQ(t.headnum, -1);
    EXPECT_EQ(t.fadealpha, 255);
    EXPECT_EQ(t.flinchcount, -1);
    EXPECT_EQ(t.model, nullptr);
    EXPECT_EQ(t.ground, 0.0f);
    EXPECT_EQ(t.ailist, nullptr);
    EXPECT_EQ(t.aioffset, 0);
    EXPECT_EQ(t.aireturnlist, -1);
    EXPECT_EQ(t.chrpreset1, -1);
    EXPECT_EQ(t.maxdamage, 4.0f);
    EXPECT_EQ(t.weaponprops[0], nullptr);
    EXPECT_EQ(t.gunbeams[1].state, BEAM_DONE);
}

// Both chrs are created with the same room 1 tile, so the second room can only come from the
// position near the portal and not from the tile.
TEST_F(ChrRecords, AChrNearAPortalIsRegisteredInBothRooms) {
    const struct {
        const char* name;
        float z;
        std::vector<int32_t> rooms;
    } cases[] = {
        {"20 units before the portal into room 2", float(kLength) - 20.0f, {1, 2}},
        {"in the middle of room 1", float(kLength) / 2, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PropRecord* prop = create(0.0f, c.z);
        ASSERT_NE(prop, nullptr);
        // Goes through all the rooms and not just the wanted ones, so a chr registered in too many
        // rooms fails as well.
        for (int32_t room = 1; room <= fixture::fxstage::kRooms; ++room) {
            const bool want = std::find(c.rooms.begin(), c.rooms.end(), room) != c.rooms.end();
            EXPECT_EQ(inRoom(prop, room), want) << "room " << room;
        }
        // The release has to take the prop out of the room lists too, although the prop itself is
        // not freed here.
        disable_sounds_attached_to_player_then_something(prop);
        for (int32_t room = 1; room <= fixture::fxstage::kRooms; ++room) EXPECT_FALSE(inRoom(prop, room)) << room;
    }
}

// The release, with the sound player on SDL's dummy driver.
class ChrRelease : public ChrRecords {
protected:
    void SetUp() override {
        ChrRecords::SetUp();
        ASSERT_TRUE(testsupport::gameSoundPlayerStart());
    }
    // The sound player goes first, because the base class's TearDown releases the ROM.
    void TearDown() override {
        testsupport::gameSoundPlayerStop();
        ChrRecords::TearDown();
    }
    // Moves the audio on by hand, one frame per call, so the test decides how much time the player
    // gets between a request and a check.
    static void frames(int n) {
        for (int i = 0; i < n; ++i) portAudioFrame();
    }
};

TEST_F(ChrRelease, SoundsChildrenModelAndJointListGoThePropStays) {
    PropRecord* prop = create(0.0f, 300.0f);
    ASSERT_NE(prop, nullptr);
    ChrRecord* c = chrOf(prop);
    // Kept apart because the release clears the chr's own pointer, and the instance is inspected
    // afterwards.
    ModelInstance* model = c->model;

    // Hand 0's gunfire sound is its own; hand 1's slot holds a sound another owner started.
    SoundHandle foreign = nullptr;
    // Each sound is started with the address of the handle that owns it. The first gets the chr's
    // own slot, the second the local variable, so copying that handle into slot 2 does not make
    // the chr its owner.
    ASSERT_NE(sndPlaySfx(g_musicSfxBufferPtr, fixture::kFxSfxSine, &c->soundhandles[0]), nullptr);
    ASSERT_NE(sndPlaySfx(g_musicSfxBufferPtr, fixture::kFxSfxSine, &foreign), nullptr);
    c->soundhandles[2] = foreign;
    frames(2);
    // Another copy for later: the release empties the slot, and without the handle the sound's
    // state could no longer be asked for.
    SoundHandle owned = c->soundhandles[0];
    ASSERT_NE(sndGetPlayingState(owned), 0);
    ASSERT_NE(sndGetPlayingState(foreign), 0);

    // A held weapon whose object points back at its prop, and a child whose object belongs elsewhere.
    static WeaponObject weapon;
    // Static, because the props hold pointers to these records and the stage outlives the test
    // body. Both are cleared before use, since a static keeps its contents if the test is run
    // again in the same process.
    static ObjectRecord stray;
    weapon = WeaponObject{};
    stray = ObjectRecord{};
    PropRecord* held = chrpropAllocate();
    PropRecord* other = chrpropAllocate();
    ASSERT_TRUE(held && other);
    held->type = 4;
    held->record = &weapon;
    // This back pointer is the difference between the two children. The stray object's stays null,
    // so it does not match the prop that carries it.
    weapon.base.prop = held;
    other->type = 1;
    other->record = &stray;
    chrpropReparent(held, prop);
    chrpropReparent(other, prop);
    c->jointlist = jointlistAddModel(nullptr, model);
    ASSERT_NE(c->jointlist, nullptr);
    JointListEntry* list = c->jointlist;
    // Counted after both children were allocated, so the rise of one checked below is the held
    // weapon's prop alone.
    const int32_t freeBefore = freeProps();

    disable_sounds_attached_to_player_then_something(prop);

    // Every slot is emptied, including the one with the foreign sound; the release forgets that
    // handle without stopping the sound.
    for (SoundHandle h : c->soundhandles) EXPECT_EQ(h, nullptr);
    // A stop may take some audio frames to show, so up to ten are allowed. The bound makes a sound
    // that never ends fail the test and not hang it.
    for (int i = 0; i < 10 && sndGetPlayingState(owned); ++i) frames(1);
    EXPECT_EQ(sndGetPlayingState(owned), 0) << "the owned sound is stopped";
    EXPECT_NE(sndGetPlayingState(foreign), 0) << "the taken-over sound plays on";

    // Both children are detached: neither names the chr as its parent any more.
    EXPECT_EQ(other->parent, nullptr);
    EXPECT_EQ(weapon.base.prop, nullptr) << "the held weapon is freed for good";
    EXPECT_EQ(prop->child, nullptr);
    EXPECT_EQ(held->parent, nullptr);
    EXPECT_EQ(model->header, nullptr);
    EXPECT_EQ(c->model, nullptr);
    // With -1 the slot no longer answers to the number it had, and the null model makes it free
    // for the next chr.
    EXPECT_EQ(c->chrnum, -1);
    EXPECT_EQ(c->jointlist, nullptr);
    EXPECT_EQ(g_jointlistFreeHead, list);
    // The weapon's prop is back in the pool; the chr's own is the prop pass's to free.
    EXPECT_EQ(freeProps(), freeBefore + 1);
    EXPECT_EQ(prop->type, 3);
    // The foreign sound plays on through the release, so the test has to end it itself.
    sndDeactivate(foreign);
}

// The release checks two things before it touches anything: the prop's type, which the impostor
// fails, and that the chr's record points back at this very prop, which the copy fails although
// its type is right.
TEST_F(ChrRecords, ReleaseIgnoresAPropThatIsNotItsChrs) {
    PropRecord* prop = create(0.0f, 300.0f);
    ASSERT_NE(prop, nullptr);
    ChrRecord* c = chrOf(prop);
    PropRecord impostor = *prop;
    impostor.type = 1;
    disable_sounds_attached_to_player_then_something(&impostor);
    PropRecord copy = *prop; // same record, but the record points at the real prop
    disable_sounds_attached_to_player_then_something(&copy);
    EXPECT_NE(c->model, nullptr);
    EXPECT_EQ(c->chrnum, 5002); // after the guard and the player's body
}

TEST_F(ChrRecords, HealthAndArmourAccessors) {
    const struct {
        const char* name;
        float multiplier;
        float damage;
        float (*op)(ChrRecord*);
        float result;
        float damageAfter;
    } cases[] = {
        {"armour of damage -2.5", 1.0f, -2.5f, chrGetArmor, 2.5f, -2.5f},
        {"armour of damage 1.0", 1.0f, 1.0f, chrGetArmor, 0.0f, 1.0f},
        {"armour is not scaled", 2.0f, -2.5f, chrGetArmor, 2.5f, -2.5f},
        {"max damage 4 with multiplier 2", 2.0f, 0.0f,
         [](ChrRecord* c) {
             // Setting and reading back scales once, to 8; scaling on both ways would give 16.
             chrSetMaxDamage(c, 4.0f);
             return chrGetMaxDamage(c);
         },
         8.0f, 0.0f},
        {"4 health with multiplier 2", 2.0f, 1.0f, [](ChrRecord* c) { return chrAddHealth(c, 4.0f); }, 8.0f, -7.0f},
        {"4 health with multiplier 1", 1.0f, 1.0f, [](ChrRecord* c) { return chrAddHealth(c, 4.0f); }, 4.0f, -3.0f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Set anew for each row, before the operation runs, because the multiplier is global and
        // would otherwise carry over from the row before.
        testsupport::k44Difficulty({.health = k.multiplier});
        ChrRecord c{};
        c.damage = k.damage;
        EXPECT_EQ(k.op(&c), k.result);
        EXPECT_EQ(c.damage, k.damageAfter);
    }
}

TEST_F(ChrRecords, SmallAccessors) {
    PropRecord* prop = create(10.0f, 200.0f);
    ASSERT_NE(prop, nullptr);
    ChrRecord* c = chrOf(prop);
    c->ground = 7.5f;
    c->width = 30.0f;
    float radius, height, step;
    chrGetChrWidthHeight(prop, &radius, &height, &step);
    EXPECT_EQ(radius, 30.0f);
    // Height and step add up to the 185 that a created chr is tall.
    EXPECT_EQ(height, 165.0f);
    EXPECT_EQ(step, 20.0f);
    EXPECT_EQ(chrGetChrGround(prop), 7.5f);

    // The argument works on bit 0x0100: 0 sets it and 1 clears it, which is the bit that takes a
    // chr out of the collision tests in the diamond test below. Bit 0x0001 is set beforehand to
    // show that other flags survive.
    c->hidden = 0x0001;
    chrSetMoving(c, 0);
    EXPECT_EQ(c->hidden, 0x0101);
    chrSetMoving(c, 1);
    EXPECT_EQ(c->hidden, 0x0001);

    // Hand 0 a one-handed gun that fires (the compact pistol); hand 1 an item that is neither (the
    // detonator).
    static WeaponObject gun, knife;
    gun = knife = WeaponObject{};
    gun.weaponnum = 4;
    knife.weaponnum = 30;
    PropRecord gunProp{}, knifeProp{};
    gunProp.type = knifeProp.type = 4;
    gunProp.record = &gun;
    knifeProp.record = &knife;
    c->weaponprops[0] = &gunProp;
    c->weaponprops[1] = &knifeProp;
    EXPECT_EQ(chrGetEquippedWeaponProp(c, 1), &knifeProp);
    // The checked lookup hands out the pistol but gives null for the detonator, which the plain
    // lookup above does return. An index past the two hands gives null as well.
    EXPECT_EQ(chrGetEquippedWeaponPropWithCheck(c, 0), &gunProp);
    EXPECT_EQ(chrGetEquippedWeaponPropWithCheck(c, 1), nullptr);
    EXPECT_EQ(chrGetEquippedWeaponProp(c, 2), nullptr);
    EXPECT_EQ(weaponIsOneHanded(&gunProp), 1);
    EXPECT_EQ(weaponIsOneHanded(&knifeProp), 0);
    EXPECT_EQ(weaponIsOneHanded(nullptr), 0);

    uint8_t rgb[3];
    // The blood colour is one global for all chrs, so the test puts the starting red back once it
    // has tried another.
    chrGetgBloodColour(rgb);
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 3), (std::vector<uint8_t>{90, 0, 0}));
    const uint8_t green[3] = {0, 200, 10};
    chrSetgBloodColour(green);
    chrGetgBloodColour(rgb);
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 3), (std::vector<uint8_t>{0, 200, 10}));
    const uint8_t red[3] = {90, 0, 0};
    chrSetgBloodColour(red);

    set_show_patrols_flag(1);
    EXPECT_EQ(get_show_patrols_flag(), 1);
    set_show_patrols_flag(0);
    // The hook gives its argument back unchanged.
    EXPECT_EQ(chrRemovedBgLoadHook(2.5f), 2.5f);
}

// A count of 0 means there is nothing to collide with. Dying, dead or any one of the three flag
// bits is enough for that, while the last row sets other bits to show that only those matter.
TEST_F(ChrRecords, CollisionDiamondOnlyForAChrThatCanBeTouched) {
    const struct {
        const char* name;
        ChrAction action;
        uint32_t chrflags;
        uint16_t hidden;
        bool points;
    } cases[] = {
        {"standing", ChrAction::STAND, 0, 0, true},
        {"hit and reacting", ChrAction::ARGH, 0, 0, true},
        {"dying", ChrAction::DIE, 0, 0, false},
        {"dead", ChrAction::DEAD, 0, 0, false},
        {"hidden chr", ChrAction::STAND, 0x400, 0, false},
        {"no collision", ChrAction::STAND, 0x10000, 0, false},
        {"out of collision tests", ChrAction::STAND, 0, 0x0100, false},
        {"other flags only", ChrAction::STAND, 0x200 | 0x1000, 0x0001 | 0x0200, true},
    };
    PropRecord* prop = create(100.0f, 200.0f);
    ASSERT_NE(prop, nullptr);
    ChrRecord* c = chrOf(prop);
    c->ground = 5.0f;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // One chr serves all the rows, so action and both flag words are overwritten in full each
        // time.
        c->action = uint8_t(k.action);
        c->chrflags = k.chrflags;
        c->hidden = k.hidden;
        PlanePoint* points = nullptr;
        // Starts at -1, so a count of 0 has to be written by the call and cannot be left over.
        int32_t count = -1;
        float ymax = 0, ymin = 0;
        chrUpdateCollisionBounds(prop, &points, &count, &ymax, &ymin);
        if (!k.points) {
            EXPECT_EQ(count, 0);
            continue;
        }
        ASSERT_EQ(count, 4);
        // The points are not a copy: they lie in the chr's own record, and the next update of that
        // chr overwrites them.
        ASSERT_EQ(points, c->collisiondiamond);
        // Centre (100, 200) and width 20 give the corners in the order +x, +z, -x, -z. The bottom
        // is the ground of 5 and the top 5 + 185 = 190.
        const float want[4][2] = {{120, 200}, {100, 220}, {80, 200}, {100, 180}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(points[i].x, want[i][0]) << i;
            EXPECT_EQ(points[i].z, want[i][1]) << i;
        }
        EXPECT_EQ(ymin, 5.0f);
        EXPECT_EQ(ymax, 190.0f);
    }
}

// A refused creation must leave no trace: no prop lost and no number used up.
TEST_F(ChrRecords, NoFreeSlotGivesNullAndThePropBack) {
    while (chrGetNumFree() > 0) ASSERT_NE(create(0.0f, 300.0f), nullptr);
    const int32_t before = freeProps();
    const int32_t counter = player1_guardID;
    EXPECT_EQ(create(0.0f, 300.0f), nullptr);
    EXPECT_EQ(freeProps(), before);
    EXPECT_EQ(player1_guardID, counter);
}

} // namespace
