// The frame's prop passes: the walk and its tick operations, the respawn countdown of hidden pickups,
// the once-a-frame and first-view steps, the on-screen list, the use search, pickups, the guarded child
// walk, the switch, lock and safe links, and the autogun beam switch.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "game/bg/bg.h"
#include "game/chr/chr.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/player/player_local.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "support/impact_ring.h"
#include "support/boot_fixture.h"
#include "support/gun_stage.h"
#include "support/inventory.h"
#include "support/player_standin.h"
#include "support/prop_rooms.h"
#include "support/switches.h"

namespace {

constexpr int kProps = 32;
DoorObject s_objs[kProps]; // large enough for a door's record
ChrRecord s_chrs[kProps];
std::vector<int> s_ticked;
int s_calls[PROP_POOL_SIZE];

int index(const PropRecord* p) { return p ? int(p - pos_data_entry) : -1; }

// Chr ticks that reached the action tick: the chrs' running AI timers count them at one tick a frame.
size_t chrTicks() {
    size_t ticks = 0;
    for (const ChrRecord& c : s_chrs) ticks += size_t(c.timer60);
    return ticks;
}

std::vector<int> activeOrder() {
    std::vector<int> order;
    for (PropRecord* p = ptr_obj_pos_list_current_entry; p && order.size() <= PROP_POOL_SIZE; p = p->next)
        order.push_back(index(p));
    return order;
}

class PropPass : public ::testing::Test {
protected:
    void SetUp() override {
        savedRooms_ = g_MaxNumRooms;
        ASSERT_TRUE(testsupport::freshPool());
        ASSERT_TRUE(testsupport::propStageStart(8));
        testsupport::gunStageReset();
        testsupport::playerViewStandInReset();
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(1);
        // Room in the inventory for whatever a test hands the player.
        ASSERT_NE(g_CurrentPlayer, nullptr);
        inventory_.attach(*g_CurrentPlayer);
        for (DoorObject& o : s_objs) o = DoorObject{};
        for (ChrRecord& c : s_chrs) c = ChrRecord{};
        s_ticked.clear();
        std::memset(s_calls, 0, sizeof s_calls);
        savedClock_ = g_ClockTimer;
        g_ClockTimer = 1;
        g_OnScreenPropList[0] = nullptr;
        g_LastOnScreenProp = g_OnScreenPropList;
        g_OnScreenPropCount = 0;
        g_SoloAmmoMultiplier = 1.0f; // as a stage load leaves it: an earlier stage's difficulty scales it
    }
    void TearDown() override {
        for (PropRecord& p : pos_data_entry) p = PropRecord{};
        g_MaxNumRooms = savedRooms_;
        g_ClockTimer = savedClock_;
        testsupport::playerViewStandInReset();
        reset_play_data_ptrs();
        g_LevelLoadPropSwitch = g_LevelLoadPropLockDoor = g_LevelLoadPropSafeItem = nullptr;
        difficulty = 1.0f;
    }
    // An object prop of `type` (1 object, 2 door, 4 weapon) with its own record, appended to the active
    // list.
    static PropRecord* object(uint8_t type = 1) {
        PropRecord* p = chrpropAllocate();
        ObjectRecord& o = s_objs[index(p) % kProps].base;
        p->type = type;
        p->record = &o;
        o.prop = p;
        chrpropActivateThisFrame(p);
        chrpropEnable(p);
        return p;
    }
    // A kneeling chr with a bare model and its AI timer running, so its action ticks are counted.
    static PropRecord* chr() {
        static ModelInstance models[kProps];
        PropRecord* p = chrpropAllocate();
        ChrRecord& c = s_chrs[index(p) % kProps];
        p->type = 3;
        p->record = &c;
        c.prop = p;
        c.model = &models[index(p) % kProps];
        *c.model = ModelInstance{};
        c.model->owner = &c;
        c.action = uint8_t(ChrAction::KNEEL);
        c.hidden = ChrHiddenFlag::TIMER_RUNNING;
        chrpropActivateThisFrame(p);
        chrpropEnable(p);
        return p;
    }
    // The player's own prop, at a position, not in the active list.
    static PropRecord* playerProp(int player, Coord3d pos) {
        PropRecord* p = chrpropAllocate();
        p->type = 6;
        p->pos = pos;
        g_playerPointers[player]->prop = p;
        return p;
    }
    static ObjectRecord& obj(PropRecord* p) { return *static_cast<ObjectRecord*>(p->record); }
    // Whether the room's list holds the prop.
    static bool inRoom(PropRecord* p, int32_t room) {
        const int32_t rooms[] = {room, -1};
        roomGetProps(rooms);
        for (int i = 0; ptr_list_object_lookup_indices[i] >= 0; ++i)
            if (ptr_list_object_lookup_indices[i] == index(p)) return true;
        return false;
    }
    int32_t savedRooms_ = 0;
    testsupport::InventoryPool<8> inventory_;
    int32_t savedClock_ = 0;
};

// ---- The walk ----

struct WalkCase {
    const char* name;
    int32_t (*script)(PropRecord* prop, int call); // the tick's op for the prop's nth call (from 1)
    std::vector<int> ticks;                         // in order
};

// Props 0, 1 and 2 are the active list at the start.
const WalkCase kWalkCases[] = {
    {"op 3 from the last prop ticks it twice in a row",
     [](PropRecord* p, int call) { return index(p) == 2 && call == 1 ? int32_t(PropTickOpMoveToTail) : 0; },
     {0, 1, 2, 2}},
    {"op 3 from the first prop ticks it again after the others",
     [](PropRecord* p, int call) { return index(p) == 0 && call == 1 ? int32_t(PropTickOpMoveToTail) : 0; },
     {0, 1, 2, 0}},
    {"op 5 goes on with the link read before the tick",
     [](PropRecord* p, int) {
         if (index(p) != 1) return 0;
         // Prop 2 leaves the list: prop 1's link now reads null.
         chrpropDelist(&pos_data_entry[2]);
         return int32_t(PropTickOpHandled);
     },
     {0, 1, 2}},
    {"op 0 goes on with the link read after the tick",
     [](PropRecord* p, int) {
         if (index(p) == 1) chrpropDelist(&pos_data_entry[2]);
         return 0;
     },
     {0, 1}},
    {"a prop appended mid-walk ticks in the walk",
     [](PropRecord* p, int) {
         if (index(p) == 0) chrpropActivateThisFrame(&pos_data_entry[3]);
         return 0;
     },
     {0, 1, 2, 3}},
    {"a prop inserted at the head mid-walk does not",
     [](PropRecord* p, int) {
         if (index(p) == 0) chrpropActivate(&pos_data_entry[3]);
         return 0;
     },
     {0, 1, 2}},
    {"a prop freed by op 1 leaves the walk going on with its next",
     [](PropRecord* p, int) { return index(p) == 1 ? int32_t(PropTickOpFree) : 0; }, {0, 1, 2}},
};

const WalkCase* s_walkCase = nullptr;

// Both passes share the walk; a scripted tick drives it.
TEST_F(PropPass, TheWalkGoesThroughTheActiveListByTheOpsTheTicksReturn) {
    for (const WalkCase& c : kWalkCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        for (int i = 0; i < 4; ++i) {
            PropRecord* p = chrpropAllocate();
            p->type = kPropSmoke;
            if (i < 3) chrpropActivateThisFrame(p); // prop 3 stays outside the list
        }
        s_walkCase = &c;
        propWalkActiveList([](PropRecord* p) {
            s_ticked.push_back(index(p));
            return s_walkCase->script(p, ++s_calls[index(p)]);
        });
        EXPECT_EQ(s_ticked, c.ticks);
        TearDown();
    }
}

// Each prop type reaches its own tick; types without one are passed over. Objects asking to be freed
// tell their tick ran by the free they make: the pickups stay hidden in the list, the door leaves it;
// an explosion and a smoke tell it by the view depth they take from the camera.
TEST_F(PropPass, TheMainTickDispatchesByPropType) {
    static ModelFileHeader header{};
    static ModelInstance models[3];
    PropRecord* o = object(1);
    PropRecord* d = object(2);
    PropRecord* w = object(4);
    int n = 0;
    for (PropRecord* p : {o, d, w}) {
        models[n] = ModelInstance{};
        models[n].header = &header;
        obj(p).model = &models[n++];
        obj(p).state = OBJSTATE_RESPAWNABLE; // hidden in place: the active list keeps it
        obj(p).runtimeflags = OBJ_RUNTIME_FREE_NEXT_TICK;
    }
    PropRecord* c = chr();
    PropRecord* none = chrpropAllocate();
    none->type = 5;
    chrpropActivateThisFrame(none);
    PropRecord* blast = chrpropAllocate();
    blast->type = kPropExplosion;
    blast->pos = {0, 0, -50}; // nearer than 100: half its distance
    chrpropActivateThisFrame(blast);
    PropRecord* smoke = chrpropAllocate();
    smoke->type = kPropSmoke;
    smoke->pos = {0, 0, -300}; // further: its distance less 100
    chrpropActivateThisFrame(smoke);
    Mtxf camera{};
    for (int i = 0; i < 4; ++i) camera.m[i][i] = 1.0f;
    Mtxf* const savedCamera = std::exchange(g_CurrentPlayer->worldToCameraMtx, &camera);
    testsupport::ImpactRing ring;
    for (PropRecord* p : {o, d, w}) ring.seed(p, 0), ring.seed(p, 1);
    const int kept = ring.seed(c, 0);
    determing_type_of_object_and_detection();
    g_CurrentPlayer->worldToCameraMtx = savedCamera;
    // Each free clears both kinds of decals of its prop.
    ASSERT_EQ(ring.made().size(), 1u);
    EXPECT_TRUE(ring.alive(kept));
    EXPECT_EQ(chrTicks(), 1u);
    EXPECT_FLOAT_EQ(blast->viewDepth, 25.0f);
    EXPECT_FLOAT_EQ(smoke->viewDepth, 200.0f);
    EXPECT_EQ(activeOrder(),
              (std::vector<int>{index(o), index(w), index(c), index(none), index(blast), index(smoke)}));
}

// ---- Tick operations ----

struct OpCase {
    const char* name;
    int32_t op;
    uint8_t state; // the object's state
    bool active, free, enabled, childOfPlayer;
    int16_t timer;
};

const OpCase kOpCases[] = {
    {"op 1 hides a respawnable pickup in place", PropTickOpFree, OBJSTATE_RESPAWNABLE | OBJSTATE_DESTROYED, true,
     false, false, false, PROP_RESPAWN_TICKS},
    {"op 1 frees any other prop", PropTickOpFree, 0, false, true, false, false, 0},
    {"op 2 delists and disables", PropTickOpDelist, 0, false, false, false, false, 0},
    {"op 4 gives the prop to the current player", PropTickOpGiveToPlayer, 0, false, false, false, true, 0},
    {"op 0 does nothing", PropTickOpNone, 0, true, false, true, false, 0},
    {"an unknown op does nothing", 9, 0, true, false, true, false, 0},
};

TEST_F(PropPass, TickOperationsEndMoveOrKeepTheProp) {
    for (const OpCase& c : kOpCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        PropRecord* player = playerProp(0, {0, 0, 0});
        PropRecord* p = object();
        ObjectRecord& o = obj(p);
        o.state = c.state;
        o.damage = 2.0f;
        o.runtimeflags = OBJ_RUNTIME_FREE_NEXT_TICK;
        // A prop given to the player lands with its flight released.
        ProjectileRecord flight{};
        if (c.childOfPlayer) {
            o.projectile = &flight;
            o.runtimeflags |= OBJ_RUNTIME_FLYING;
        }
        p->rooms[0] = 3;
        p->rooms[1] = PROP_NO_ROOM;
        chrpropRegisterRooms(p);
        propExecuteTickOperation(p, c.op);
        const std::vector<int> active = activeOrder();
        EXPECT_EQ(!active.empty() && active[0] == index(p), c.active);
        EXPECT_EQ(chrpropAllocate() == p, c.free);
        EXPECT_EQ((p->flags & PROPFLAG_ENABLED) != 0, c.enabled);
        EXPECT_EQ(p->respawnTimer, c.timer);
        EXPECT_EQ(p->parent == player && player->child == p, c.childOfPlayer);
        const bool left = c.op == PropTickOpFree || c.op == PropTickOpDelist || c.op == PropTickOpGiveToPlayer;
        EXPECT_EQ(inRoom(p, 3), !left);
        if (left) { EXPECT_EQ(p->rooms[0], PROP_NO_ROOM); }
        if (c.timer) {
            EXPECT_EQ(o.state, OBJSTATE_RESPAWNABLE);
            EXPECT_EQ(o.damage, 0.0f);
            EXPECT_EQ(o.runtimeflags, OBJ_RUNTIME_NOT_DRAWN);
        }
        if (c.childOfPlayer) {
            EXPECT_TRUE(flight.flags & PROJECTILE_FREE);
            EXPECT_EQ(o.projectile, nullptr);
            EXPECT_FALSE(o.runtimeflags & OBJ_RUNTIME_FLYING);
            EXPECT_EQ(p->floorTile, nullptr);
        }
        TearDown();
    }
}

// ---- Respawn ----

struct RespawnCase {
    const char* name;
    float playerDistance; // from the pickup; below 0: no player prop
    uint32_t flags;       // the object's flags
    float damageWhileHidden;
    int frames;           // of 50 ticks each
    bool shown;
    int16_t timer;
};

// From 1200 at 50 ticks a frame the countdown first reaches 59 or less in frame 23 (at 50).
const RespawnCase kRespawnCases[] = {
    {"still hidden before the arrival", -1, 0, 0, 22, false, 100},
    {"nobody near: it shows where the countdown arrives", -1, 0, 0, 23, true, 50},
    {"a player 401 away is not near", 401, 0, 0, 23, true, 50},
    {"a player exactly 400 away is not near", 400, 0, 0, 23, true, 50},
    {"a player 399 away pushes it back 60", 399, 0, 0, 23, false, 110},
    {"each arrival with the player near adds 60 again", 399, 0, 0, 25, false, 70},
    {"the countdown ends at 0", -1, 0, 0, 30, true, 0},
    {"an object never placed in the world never shows", -1, OBJFLAG_EMBEDDED, 0, 40, false, 0},
    {"damage taken while hidden is repaired and it stays hidden", -1, 0, 3.0f, 40, false, 0},
};

TEST_F(PropPass, AHiddenPickupCountsDownAndShowsWithNobodyNear) {
    for (const RespawnCase& c : kRespawnCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        StanTile tile{};
        tile.room = 2;
        PropRecord* p = object();
        p->pos = {1000, 0, 0};
        p->floorTile = &tile;
        ObjectRecord& o = obj(p);
        o.state = OBJSTATE_RESPAWNABLE | OBJSTATE_HAS_COLLISION | OBJSTATE_RESPAWN_HIDDEN;
        o.flags = c.flags;
        o.flags2 = OBJFLAG2_ROOM_BY_TILE;
        if (c.playerDistance >= 0) playerProp(0, {1000, 0, c.playerDistance});
        propExecuteTickOperation(p, PropTickOpFree);
        ASSERT_EQ(p->respawnTimer, PROP_RESPAWN_TICKS);
        o.damage = c.damageWhileHidden;
        g_ClockTimer = 50;
        for (int f = 0; f < c.frames; ++f) handle_mp_respawn_and_some_things();
        EXPECT_EQ(p->respawnTimer, c.timer);
        EXPECT_EQ((p->flags & PROPFLAG_ENABLED) != 0, c.shown);
        EXPECT_EQ((o.runtimeflags & OBJ_RUNTIME_NOT_DRAWN) == 0, c.shown);
        EXPECT_EQ(inRoom(p, 2), c.shown);
        EXPECT_EQ(activeOrder(), std::vector<int>{index(p)}); // hidden or shown, it stayed in the list
        EXPECT_EQ(o.damage, 0.0f);
        if (c.damageWhileHidden != 0) { EXPECT_EQ(o.flags & OBJFLAG_COLLISION_BLOCK, OBJFLAG_COLLISION_BLOCK); }
        if (c.timer == 0) { EXPECT_EQ(o.runtimeflags & OBJ_RUNTIME_1000, OBJ_RUNTIME_1000); }
        TearDown();
    }
}

TEST_F(PropPass, ClearOfPlayersLooksAtEveryPlayersPropIn3D) {
    init_player_data_ptrs_construct_viewports(2);
    const Coord3d at{0, 0, 0};
    EXPECT_EQ(propIsClearOfPlayers(&at), 1); // players without props
    playerProp(0, {0, 500, 0});
    EXPECT_EQ(propIsClearOfPlayers(&at), 1);
    playerProp(1, {0, 300, 250}); // 390.5 away
    EXPECT_EQ(propIsClearOfPlayers(&at), 0);
}

// ---- Once a frame, once a view ----

// The logic pass: the background chrs, every chr's two beams, explosions through the walk rules.
TEST_F(PropPass, TheLogicPassTicksBackgroundChrsAndBothBeamsOfEachChr) {
    PropRecord* c = chr();
    object();
    // Both beams live, advanced by one tick of 10.
    g_ClockTimer = 1;
    g_GlobalTimerDelta = 1.0f;
    for (BeamRecord& b : static_cast<ChrRecord*>(c->record)->gunbeams) b = BeamRecord{0, 4, {}, {0, 0, 1}, 1000, 10, 10, 0};
    g_SeenTavoRecentlyGuardCount = 77;
    handle_mp_respawn_and_some_things();
    EXPECT_EQ(g_SeenTavoRecentlyGuardCount, 0) << "the background tick recounted";
    for (const BeamRecord& b : static_cast<ChrRecord*>(c->record)->gunbeams) EXPECT_FLOAT_EQ(b.travelled, 10.0f);
    EXPECT_EQ(chrTicks(), 0u); // the chrs' own tick belongs to the views
}

TEST_F(PropPass, WithTwoPlayersAChrTicksInBothViewsAndTheFirstViewStepsRunOnceInTheFirstRanked) {
    init_player_data_ptrs_construct_viewports(2);
    array_PLAYER_IDs[0] = 1; // player 1 draws first
    array_PLAYER_IDs[1] = 0;
    chr();
    // Room 1 holds a chunk with a gap and a second chunk: the compaction folds them into one.
    std::vector<PropRecord*> props;
    for (int i = 0; i < 16; ++i) {
        props.push_back(chrpropAllocate());
        chrpropRegisterRoom(props.back(), 1);
    }
    chrpropDeregisterRoom(props[0], 1);
    const int16_t first = RoomPropListChunkIndexes[1];
    ASSERT_GE(testsupport::propRoomChunk(first)[PROP_ROOM_CHUNK_ENTRIES - 1], 0);

    g_SeenTavoRecentlyGuardCount = 77;
    handle_mp_respawn_and_some_things();
    EXPECT_EQ(g_SeenTavoRecentlyGuardCount, 0) << "the background tick ran once, in the logic pass";
    g_SeenTavoRecentlyGuardCount = 77;
    sfx_related[0] = AiSoundSlot{};
    sfx_related[0].volume = 500;
    // Gas that hurts at its next check tells in whose view the once-a-frame update ran.
    toxic_gas_sound_timer = gasTimeToFullOpacity = g_GasSoundTime = 3600.0f;
    gasDoesDamageFlag = 1;
    g_GasLastCoughTick = g_GlobalTimer - 1000;
    for (int p = 0; p < 2; ++p) {
        g_playerPointers[p]->health = 1.0f;
        g_playerPointers[p]->damageShowTimer = -1;
        g_playerPlayerData[p].damageScale = 1.0f;
    }
    for (int rank = 0; rank < 2; ++rank) {
        set_cur_player(get_nth_player_from_shuffled(rank));
        determing_type_of_object_and_detection();
    }
    EXPECT_EQ(chrTicks(), 2u);
    // Only player 1, whose view ran first, breathed the gas.
    EXPECT_FLOAT_EQ(g_playerPointers[1]->health, 0.875f);
    EXPECT_FLOAT_EQ(g_playerPointers[0]->health, 1.0f);
    toxic_gas_sound_timer = gasTimeToFullOpacity = g_GasSoundTime = 0.0f;
    gasDoesDamageFlag = 0;
    EXPECT_EQ(sfx_related[0].volume, 0) << "the sound slots were updated: an empty slot is silent";
    EXPECT_EQ(testsupport::propRoomChunk(first)[PROP_ROOM_CHUNK_ENTRIES - 1], PROP_CHUNK_EMPTY);
    EXPECT_EQ(g_SeenTavoRecentlyGuardCount, 77) << "not again in the views";
}

TEST_F(PropPass, TheSummaryCounterCountsCallsWithANonEmptyList) {
    const int32_t before = g_PropListSummaryCalls;
    determing_type_of_object_and_detection();
    EXPECT_EQ(g_PropListSummaryCalls, before);
    object();
    determing_type_of_object_and_detection();
    determing_type_of_object_and_detection();
    EXPECT_EQ(g_PropListSummaryCalls, before + 2);
}

// ---- The on-screen list ----

TEST_F(PropPass, TheOnScreenListHoldsEnabledPropsOnScreenFarthestFirst) {
    const float depths[] = {50, 400, 10, 400, 220};
    std::vector<PropRecord*> props;
    for (float d : depths) {
        props.push_back(object());
        props.back()->viewDepth = d;
        props.back()->flags |= PROPFLAG_ONSCREEN;
    }
    PropRecord* offScreen = object();
    offScreen->viewDepth = 1000;
    PropRecord* disabled = object();
    disabled->viewDepth = 1000;
    disabled->flags = PROPFLAG_ONSCREEN;
    chraiUpdateOnscreenPropCount();
    ASSERT_EQ(g_OnScreenPropCount, 5);
    // Equal depths keep the first found first.
    const std::vector<PropRecord*> want = {props[1], props[3], props[4], props[0], props[2]};
    EXPECT_EQ(std::vector<PropRecord*>(g_OnScreenPropList, g_OnScreenPropList + 5), want);
    EXPECT_EQ(g_OnScreenPropList[5], nullptr);
    EXPECT_EQ(g_LastOnScreenProp, &g_OnScreenPropList[5]);
}

TEST_F(PropPass, FiveHundredAndTwentyVisiblePropsKeepFourHundredAndNinetyNineAndTheNull) {
    for (int i = 0; i < 520; ++i) {
        PropRecord* p = object();
        p->flags |= PROPFLAG_ONSCREEN;
        p->viewDepth = float(i);
    }
    chraiUpdateOnscreenPropCount();
    ASSERT_EQ(g_OnScreenPropCount, PROP_ONSCREEN_ENTRIES - 1);
    EXPECT_EQ(g_OnScreenPropList[PROP_ONSCREEN_ENTRIES - 1], nullptr);
    EXPECT_EQ(g_LastOnScreenProp, &g_OnScreenPropList[PROP_ONSCREEN_ENTRIES - 1]);
    // The first 499 of the active list, farthest first.
    EXPECT_EQ(g_OnScreenPropList[0], &pos_data_entry[498]);
    EXPECT_EQ(g_OnScreenPropList[498], &pos_data_entry[0]);
}

TEST_F(PropPass, AnEmptyActiveListGivesAnEmptyOnScreenList) {
    g_OnScreenPropCount = 7;
    chraiUpdateOnscreenPropCount();
    EXPECT_EQ(g_OnScreenPropCount, 0);
    EXPECT_EQ(g_OnScreenPropList[0], nullptr);
    EXPECT_EQ(g_LastOnScreenProp, g_OnScreenPropList);
}

// ---- The use button ----

TEST_F(PropPass, TheUseSearchGoesFromTheNearestUntilATestEndsIt) {
    PropRecord* farObject = object(1);
    PropRecord* door = object(2);
    PropRecord* nearObject = object(4);
    PropRecord* aChr = chr();
    const float depths[] = {300, 200, 100, 50};
    PropRecord* props[] = {farObject, door, nearObject, aChr};
    for (int i = 0; i < 4; ++i) {
        props[i]->viewDepth = depths[i];
        props[i]->flags |= PROPFLAG_ONSCREEN;
    }
    chraiUpdateOnscreenPropCount();
    // The far object is usable right ahead of the player, who looks along +z, and so is the door on its
    // bound pad: the door accepts and ends the search before the far object is reached.
    playerProp(0, {0, 0, 0});
    g_CurrentPlayer->yaw = 0.0f;
    obj(farObject).flags = OBJFLAG_USE_COLLECT;
    obj(farObject).runtimepos = {0, 0, 50};
    BoundPadRecord pads[1] = {};
    pads[0].pad.pos = {0, 0, 100};
    pads[0].pad.up[1] = 1;
    pads[0].pad.look[2] = 1;
    const SetupFile savedSetup = g_CurrentSetup;
    const int32_t savedBoundPads = g_SetupBoundPadCount;
    g_CurrentSetup.boundPads = pads;
    g_SetupBoundPadCount = 1;
    auto& theDoor = *static_cast<DoorObject*>(door->record);
    theDoor.maxFrac = 1;
    theDoor.base.runtimepos = {0, 0, 100};
    EXPECT_EQ(propFindForInteract(), door);

    // The use button operates the prop found with its owner's op; a door that cannot open is passed by,
    // and the far object, collected on use, goes to the player.
    theDoor.maxFrac = 0;
    EXPECT_EQ(tavo_interact_object(), 0);
    g_CurrentSetup = savedSetup;
    g_SetupBoundPadCount = savedBoundPads;
    EXPECT_EQ(g_InteractProp, farObject);
    EXPECT_NE(obj(farObject).runtimeflags & OBJ_RUNTIME_USED, 0u);
    EXPECT_EQ(farObject->parent, g_CurrentPlayer->prop);
    EXPECT_EQ(activeOrder(), (std::vector<int>{index(door), index(nearObject), index(aChr)}));
}

TEST_F(PropPass, WithNothingToUseTheUseButtonReturnsOne) {
    EXPECT_EQ(tavo_interact_object(), 1);
    object()->flags |= PROPFLAG_ONSCREEN;
    chraiUpdateOnscreenPropCount();
    EXPECT_EQ(tavo_interact_object(), 1); // the neutral test accepts nothing
    EXPECT_EQ(g_InteractProp, nullptr);
}

// ---- Pickups ----

TEST_F(PropPass, PickupsApplyTheCollectResultAndSkipCountingAndOtherTypes) {
    playerProp(0, {0, 0, 0});
    static AmmoClipObject clips[2];
    // Walked over at the player's feet, no sight test: ammo clips (freed; a respawnable one kept and
    // hidden) and an object handed to the player.
    auto pickup = [](PropRecord* p, ObjectRecord* o, uint8_t type) {
        *o = ObjectRecord{};
        o->type = type;
        o->flags = type == 7 ? 0u : OBJFLAG_WALK_COLLECT;
        o->flags2 = OBJFLAG2_NO_SIGHT_NEEDED;
        o->prop = p;
        p->record = o;
    };
    PropRecord* plain = object(1);
    pickup(plain, &clips[0].base, 7);
    clips[0].ammotype = 1;
    PropRecord* respawnable = object(1);
    pickup(respawnable, &clips[1].base, 7);
    clips[1].ammotype = 2;
    clips[1].base.state = OBJSTATE_RESPAWNABLE;
    PropRecord* carried = object(1);
    pickup(carried, &obj(carried), 17);
    PropRecord* counting = object(1);
    pickup(counting, &obj(counting), 17);
    counting->respawnTimer = 30;
    PropRecord* door = object(2);
    propsCollectPickups();
    EXPECT_EQ(activeOrder(), (std::vector<int>{index(respawnable), index(counting), index(door)}));
    EXPECT_EQ(respawnable->respawnTimer, PROP_RESPAWN_TICKS);
    EXPECT_EQ(carried->parent, g_CurrentPlayer->prop);
    EXPECT_EQ(g_CurrentPlayer->ammoReserve[1], 10);
    EXPECT_EQ(chrpropAllocate(), plain); // freed: the next allocation returns it

    for (int invincible : {0, 1}) {
        SCOPED_TRACE(invincible);
        PropRecord* p = object(1);
        pickup(p, &obj(p), 17);
        g_PlayerInvincible = invincible;
        in_tank_flag = !invincible;
        propsCollectPickups();
        EXPECT_EQ(p->parent, nullptr);
        EXPECT_EQ(activeOrder().back(), index(p));
    }
    g_PlayerInvincible = 0;
    in_tank_flag = 0;
}

// ---- The guarded child walk ----

TEST_F(PropPass, TheChildWalkFollowsLiveSiblingsAndCutsTheRest) {
    PropRecord* parent = object();
    PropRecord* other = object();
    PropRecord* a = chrpropAllocate();
    PropRecord* b = chrpropAllocate();
    PropRecord* stranger = chrpropAllocate();
    for (PropRecord* p : {a, b, stranger}) {
        p->type = 1;
        p->record = &s_objs[index(p) % kProps];
        obj(p).prop = p;
    }
    chrpropReparent(b, parent);
    chrpropReparent(a, parent); // a, then b
    chrpropReparent(stranger, other);

    PropRecord* next = nullptr;
    int32_t steps = 0;
    EXPECT_EQ(portPrepareObjectChildTick(parent, a, &next, &steps), 1);
    EXPECT_EQ(next, b);
    EXPECT_EQ(portPrepareObjectChildTick(parent, b, &next, &steps), 1);
    EXPECT_EQ(next, nullptr);
    EXPECT_EQ(steps, 2);

    struct Cut {
        const char* name;
        PropRecord* link;
    } cuts[] = {{"a self-looping sibling", a}, {"a sibling of another parent", stranger},
                {"a pointer into the middle of a record", reinterpret_cast<PropRecord*>(reinterpret_cast<char*>(b) + 8)}};
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.name);
        a->next = c.link;
        EXPECT_EQ(portPrepareObjectChildTick(parent, a, &next, &steps), 1);
        EXPECT_EQ(next, nullptr);
        EXPECT_EQ(a->next, nullptr);
    }

    // After 600 steps the walk ends and cuts the child's link.
    a->next = b;
    steps = PROP_CHILD_WALK_STEPS - 1;
    EXPECT_EQ(portPrepareObjectChildTick(parent, a, &next, &steps), 1);
    EXPECT_EQ(next, b);
    EXPECT_EQ(portPrepareObjectChildTick(parent, b, &next, &steps), 0);
    EXPECT_EQ(b->next, nullptr);
    EXPECT_EQ(steps, PROP_CHILD_WALK_STEPS);

    // A freed first child is no child: the parent's link to it is cleared.
    parent->child = a;
    chrpropFree(a);
    steps = 0;
    EXPECT_EQ(portPrepareObjectChildTick(parent, a, &next, &steps), 0);
    EXPECT_EQ(parent->child, nullptr);
}

TEST_F(PropPass, ALiveObjectPropIsAPoolRecordOffTheFreeListWhoseObjectPointsBack) {
    PropRecord* p = object();
    EXPECT_EQ(portPropRecordCanObjectTick(p), 1);
    EXPECT_EQ(portPropRecordCanObjectTick(chr()), 0);
    PropRecord outside = *p;
    EXPECT_EQ(portPropRecordCanObjectTick(&outside), 0);
    EXPECT_EQ(portPropRecordCanObjectTick(nullptr), 0);
    obj(p).prop = nullptr;
    EXPECT_EQ(portPropRecordCanObjectTick(p), 0);
    obj(p).prop = p;
    chrpropFree(chrpropDelist(p));
    EXPECT_EQ(portPropRecordCanObjectTick(p), 0);
}

// ---- Switch, lock and safe links ----

struct Link {
    uint8_t bytes[40] = {};
    template <typename T> void put(uint32_t at, T v) { std::memcpy(bytes + at, &v, sizeof v); }
};

TEST_F(PropPass, ASwitchTogglesTheDoorsLinkedToIt) {
    PropRecord* sw = object();
    PropRecord* door = object(2);
    PropRecord* otherSwitch = object();
    Link mine, theirs;
    mine.put(LV_LINK_FIRST, sw);
    mine.put(LV_LINK_SECOND, door);
    mine.put(LV_LINK_NEXT_SWITCH, theirs.bytes);
    theirs.put(LV_LINK_FIRST, otherSwitch);
    theirs.put(LV_LINK_SECOND, otherSwitch);
    g_LevelLoadPropSwitch = mine.bytes;
    auto& theDoor = *static_cast<DoorObject*>(door->record);
    objActivateLinkedDoors(sw);
    EXPECT_EQ(theDoor.doorState, DOORSTATE_IDLE); // not a switch yet
    obj(sw).runtimeflags |= OBJ_RUNTIME_SWITCH;
    objActivateLinkedDoors(sw);
    EXPECT_EQ(theDoor.doorState, DOORSTATE_OPENING);
    EXPECT_TRUE(theDoor.base.runtimeflags & OBJ_RUNTIME_USED);
}

TEST_F(PropPass, ALockedDoorIsFreeOnceEveryLockIsGoneOrDestroyed) {
    ObjectRecord& door = obj(object(2));
    ObjectRecord& lock = obj(object());
    Link link;
    link.put(LV_LINK_FIRST, &door);
    link.put(LV_LINK_SECOND, &lock);
    g_LevelLoadPropLockDoor = link.bytes;
    EXPECT_EQ(doorIsPadlockFree(&door), 1); // no lock flag
    door.runtimeflags |= OBJ_RUNTIME_LOCKED_DOOR;
    EXPECT_EQ(doorIsPadlockFree(&door), 0);
    lock.state |= OBJSTATE_DESTROYED;
    lock.damage = -2.0f;
    EXPECT_EQ(doorIsPadlockFree(&door), 0); // damage stage 0 still counts as intact
    lock.damage = 4.0f;
    EXPECT_EQ(doorIsPadlockFree(&door), 1);
    lock.state = 0;
    lock.prop = nullptr;
    EXPECT_EQ(doorIsPadlockFree(&door), 1);
}

TEST_F(PropPass, AnItemInASafeIsCollectableOnceTheSafeDoorIsMoreThanHalfOpen) {
    ObjectRecord& item = obj(object());
    ObjectRecord& safe = obj(object());
    // A door record with room for its open fraction.
    alignas(8) static uint8_t doorBytes[512];
    std::memset(doorBytes, 0, sizeof doorBytes);
    auto* door = reinterpret_cast<ObjectRecord*>(doorBytes);
    door->prop = object(2);
    Link link;
    link.put(LV_LINK_FIRST, &item);
    link.put(LV_LINK_SECOND, &safe);
    link.put(LV_LINK_THIRD, door);
    g_LevelLoadPropSafeItem = link.bytes;
    EXPECT_EQ(objCanPickupFromSafe(&item), 1); // not marked as in a safe
    item.flags2 |= OBJFLAG2_SAFE_LINKED;
    for (float open : {0.0f, 0.5f, 0.51f}) {
        SCOPED_TRACE(open);
        std::memcpy(doorBytes + offsetof(DoorObject, openPos), &open, sizeof open);
        EXPECT_EQ(objCanPickupFromSafe(&item), open > 0.5f ? 1 : 0);
    }
}

// ---- The autogun beam ----

TEST_F(PropPass, TheAutogunBeamAdvancesUnlessTheSwitchStartsWithZero) {
    PropRecord* gun = object();
    alignas(8) static uint8_t gunBytes[256];
    std::memset(gunBytes, 0, sizeof gunBytes);
    auto* record = reinterpret_cast<ObjectRecord*>(gunBytes);
    record->type = OBJTYPE_AUTOGUN;
    record->prop = gun;
    gun->record = record;
    BeamRecord tracer{};
    BeamRecord* tracerPtr = &tracer;
    std::memcpy(gunBytes + offsetof(AutogunObject, tracer), &tracerPtr, sizeof tracerPtr);
    struct {
        const char* value;
        int ticks;
    } cases[] = {{nullptr, 1}, {"1", 1}, {"0", 0}, {"0x1", 0}, {"yes", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        testsupport::ScopedSwitch sw("HALVO_AUTOGUN_BEAM_TICK", c.value);
        testsupport::gunStageReset();
        tracer = BeamRecord{0, 4, {}, {0, 0, 1}, 1000, 10, 10, 0};
        g_ClockTimer = 1;
        g_GlobalTimerDelta = 1.0f;
        handle_mp_respawn_and_some_things();
        EXPECT_FLOAT_EQ(tracer.travelled, 10.0f * float(c.ticks));
        EXPECT_EQ(tracer.state, c.ticks);
    }
}

TEST_F(PropPass, TheFloorUnderAnObjectIsItsTilesHeight) {
    ObjectRecord& o = obj(object());
    o.runtimepos = {0, 77, 0};
    EXPECT_EQ(objGetFloorHeight(&o), 77.0f); // no tile: its own height
}

} // namespace
