// Props across stage loads of the fixture stage: a second load frees the whole pool whatever the first
// left in it, and each player starts with a body-less player prop in its start room.
#include <gtest/gtest.h>

#include <vector>

#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "support/prop_stage.h"

namespace {

class PropStage : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(testsupport::propStageBoot(), ""); }
    void TearDown() override {
        testsupport::playerViewStandInReset();
        platformReleaseRom();
    }
};

TEST_F(PropStage, ASecondStageLoadPutsAllSixHundredRecordsOnTheFreeList) {
    testsupport::propStageLoad(1);
    // Use the pool up: some props active, some children, the rest taken and dropped.
    while (PropRecord* p = chrpropAllocate()) {
        const int i = int(p - pos_data_entry);
        p->type = 1;
        if (i % 3 == 0) {
            chrpropActivate(p);
        } else if (i % 3 == 1) {
            chrpropReparent(p, &pos_data_entry[0]);
        }
    }
    testsupport::propStageLoad(1);
    // The stage's own props (the player's, the setup's objects) come first; the rest stay free.
    std::vector<bool> seen(PROP_POOL_SIZE, false);
    int used = 0;
    for (PropRecord* p = ptr_obj_pos_list_current_entry; p; p = p->next) {
        seen[size_t(p - pos_data_entry)] = true;
        ++used;
        ASSERT_LE(used, PROP_POOL_SIZE);
    }
    int freeCount = 0;
    const PropRecord* last = nullptr;
    for (PropRecord* p = ptr_obj_pos_list_final_entry; p; p = p->next) {
        const int i = int(p - pos_data_entry);
        ASSERT_FALSE(seen[size_t(i)]) << i;
        seen[size_t(i)] = true;
        if (last) { EXPECT_EQ(p, last + 1) << "index order"; }
        last = p;
        ASSERT_LE(++freeCount, PROP_POOL_SIZE);
    }
    EXPECT_EQ(last, &pos_data_entry[PROP_POOL_SIZE - 1]);
    // Every record the load did not take is free, however the first stage left it.
    const int loadTook = int(ptr_obj_pos_list_final_entry - pos_data_entry);
    EXPECT_EQ(freeCount, PROP_POOL_SIZE - loadTook);
    EXPECT_GE(used, 1);
}

// A fresh pool frees the setup and the model conversions of the stage it forgets, so nothing may still
// reach them: the active props, the intro's cameras, the item models' headers.
TEST_F(PropStage, AFreshPoolLeavesNothingThatReachesTheForgottenStage) {
    testsupport::propStageLoad(1);
    const auto itemRoots = [] {
        int n = 0;
        for (const PitemZEntry* e = PitemZ_entries; e->header; ++e) n += e->header->root != nullptr;
        return n;
    };
    ASSERT_NE(ptr_obj_pos_list_current_entry, nullptr);
    ASSERT_NE(g_CurrentSetupIntroCamera, nullptr);
    ASSERT_GT(itemRoots(), 0);
    const PropRecord* const freeBefore = ptr_obj_pos_list_final_entry;
    ASSERT_TRUE(testsupport::freshPool());
    EXPECT_EQ(ptr_obj_pos_list_current_entry, nullptr);
    EXPECT_EQ(ptr_obj_pos_list_first_entry, nullptr);
    EXPECT_EQ(g_OnScreenPropCount, 0);
    EXPECT_NE(ptr_obj_pos_list_final_entry, freeBefore) << "the stage's props went back to the free list";
    EXPECT_EQ(g_CurrentSetupIntroCamera, nullptr);
    EXPECT_EQ(ptr_random06cam_entry, nullptr);
    EXPECT_EQ(g_IntroSwirl, nullptr);
    EXPECT_EQ(itemRoots(), 0);
}

// In multiplayer the start spiral builds each player's body on its prop, for the others to see.
TEST_F(PropStage, TwoPlayersGetPlayerPropsCarryingTheirBodiesInTheirStartRooms) {
    testsupport::propStageLoad(2);
    std::vector<PropRecord*> props;
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        set_cur_player(p);
        PropRecord* prop = get_curplayer_positiondata();
        ASSERT_NE(prop, nullptr);
        EXPECT_EQ(prop, g_playerPointers[p]->prop);
        EXPECT_EQ(prop->type, 6);
        ASSERT_NE(prop->record, nullptr);
        EXPECT_EQ(static_cast<ChrRecord*>(prop->record)->prop, prop);
        EXPECT_EQ(g_playerPointers[p]->bodyModel, static_cast<ChrRecord*>(prop->record)->model);
        EXPECT_TRUE(prop->flags & PROPFLAG_ENABLED);
        ASSERT_NE(prop->floorTile, nullptr);
        const int32_t startRoom = tavoviewGetCurrentPlayersRoom();
        EXPECT_EQ(prop->floorTile->room, startRoom) << "the start pad's room";
        EXPECT_EQ(getPlayerPointerIndex(prop), p);
        // Listed in its room and active.
        const int32_t rooms[] = {prop->floorTile->room, -1};
        roomGetProps(rooms);
        bool listed = false;
        for (int i = 0; ptr_list_object_lookup_indices[i] >= 0; ++i)
            listed |= ptr_list_object_lookup_indices[i] == int16_t(prop - pos_data_entry);
        EXPECT_TRUE(listed);
        bool active = false;
        for (PropRecord* a = get_ptr_obj_pos_list_current_entry(); a; a = a->next) active |= a == prop;
        EXPECT_TRUE(active);
        int32_t ids[4];
        chraiGetPropRoomIds(prop, ids);
        EXPECT_EQ(ids[0], startRoom);
        EXPECT_EQ(ids[1], -1);
        props.push_back(prop);
    }
    EXPECT_NE(props[0], props[1]);
    EXPECT_EQ(playerGetShuffledRank(get_nth_player_from_shuffled(0)), 0) << "the first view's rank";
    // Frames run with the players' props in place.
    testsupport::setFrameStep(2);
    testsupport::runFrames(3);
    EXPECT_EQ(g_StageFramesRun, 3);
}

// Whether the room's list holds the prop.
bool listedIn(int32_t room, const PropRecord* prop) {
    const int32_t rooms[] = {room, -1};
    roomGetProps(rooms);
    for (int i = 0; ptr_list_object_lookup_indices[i] >= 0; ++i)
        if (ptr_list_object_lookup_indices[i] == int16_t(prop - pos_data_entry)) return true;
    return false;
}

TEST_F(PropStage, UpdatingRoomsReRegistersObjectsAndLeavesOtherTypes) {
    testsupport::propStageLoad(1);
    PropRecord* object = nullptr;
    for (PropRecord* p = get_ptr_obj_pos_list_current_entry(); p && !object; p = p->next)
        if (p->type == 1 && p->record && p->rooms[0] != PROP_NO_ROOM) object = p;
    ASSERT_NE(object, nullptr) << "the fixture stage places objects";
    const int32_t room = object->rooms[0];
    ASSERT_TRUE(listedIn(room, object));
    chrpropDeregisterRooms(object);
    EXPECT_FALSE(listedIn(room, object));
    propUpdateRooms(object);
    EXPECT_EQ(object->rooms[0], room);
    EXPECT_TRUE(listedIn(room, object));
    // An explosion's rooms are its own: the update leaves them and its lists alone.
    PropRecord* boom = chrpropAllocate();
    ASSERT_NE(boom, nullptr);
    boom->type = 7;
    boom->rooms[0] = uint8_t(room);
    boom->rooms[1] = PROP_NO_ROOM;
    propUpdateRooms(boom);
    EXPECT_FALSE(listedIn(room, boom));
    EXPECT_EQ(boom->rooms[0], room);
}

} // namespace
