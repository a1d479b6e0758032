// Doors: initialisation, the state machine and its linked rings, the motion step with its rollback, the
// collision heights, the clipped vertices, the aim test and the player's use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "formats/big_endian.h"
#include "formats/text_bank_format.h"
#include "game/dyn/dyn.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/player/player_local.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/snd/snd.h"
#include "platform/rom/rom.h"
#include "support/hud_messages.h"
#include "support/chr_audio_lines.h"
#include "support/game_sound_player.h"
#include "support/inventory.h"
#include "support/prop_stage.h"
#include "support/switches.h"
#include "tests/game/obj/obj_test_models.h"
#include "tools/fixture/fixture_text.h"
#include "game/obj/obj_local.h"

namespace {

using testobj::AnyObject;

// A door model: a root holding a box (x -20..20, y 0..60, z -1..1) whose first child is a collision
// node of six vertices (one whole quad) in the model file's big-endian words, then switch nodes 0 to 3.
struct DoorModel {
    // The box, its parent root and the switch nodes live here; build() hangs the collision node
    // below the box. The nodes point at one another inside this struct, so a built DoorModel must
    // stay where it is: a copy would still point into the original.
    testobj::PaneModel pane;
    ModelNode collision{};
    ModelNodeDlCollisionRecord collisionRecord{};
    // Sixteen bytes a vertex, in six rows. build() fills the first four, which make the whole
    // quad; rows 4 and 5 stay zero as a remainder too short for a second one.
    uint8_t vertices[6][16]{};

    // Rebuilds the pane first, then resets the collision node and makes it the box's first child,
    // so the links are fresh whichever skeleton is given. The iris door test passes its own
    // skeleton; the fixture takes the default.
    void build(const ModelSkeleton* skeleton = &skeleton_door) {
        pane.build(skeleton);
        collision = ModelNode{};
        collision.type = MODELNODE_DLCOLLISION;
        collision.parent = &pane.box;
        pane.box.child = &collision;
        // Words 0 to 2 are x, y and z. Word 4 runs from 0 to 40 as x runs from -20 to 20, and word
        // 5 follows y, so a clipped corner's expected words can be read off directly: x 0 goes
        // with word 4 at 20.
        const int16_t quad[4][8] = {
            {-20, 0, 0, 0, 0, 0, 0, 0}, {20, 0, 0, 0, 40, 0, 0, 0}, {20, 60, 0, 0, 40, 60, 0, 0}, {-20, 60, 0, 0, 0, 60, 0, 0}};
        for (int v = 0; v < 4; ++v)
            for (int w = 0; w < 8; ++w) bigendian::write16(&vertices[v][2 * w], uint16_t(quad[v][w]));
        collisionRecord = ModelNodeDlCollisionRecord{};
        collisionRecord.vtx = vertices;
        collisionRecord.vertexCount = 6;
        collisionRecord.rwIndex = -1;
        collision.data = &collisionRecord;
    }
};

// Gives each test a harness with a steady clock and a built door model, and puts back the timers
// and the setup that tests overwrite. Tests make doors with door(), join them with link(), and
// read what happened from the door's fields or from the trace that traced() returns.
class Door : public testobj::ObjHarness {
protected:
    void SetUp() override {
        ObjHarness::SetUp();
        savedTimer_ = g_GlobalTimer;
        savedClock_ = g_ClockTimer;
        savedSetup_ = g_CurrentSetup;
        savedBoundPads_ = g_SetupBoundPadCount;
        // A timer of 100 differs from a stepTime of zero, so a new door's first doorTick moves it
        // without the test having to advance the timer. One clock tick a step keeps the arithmetic
        // plain.
        g_GlobalTimer = 100;
        g_ClockTimer = 1;
        g_InteractProp = nullptr;
        model_.build();
    }
    void TearDown() override {
        g_GlobalTimer = savedTimer_;
        g_ClockTimer = savedClock_;
        g_CurrentSetup = savedSetup_;
        g_SetupBoundPadCount = savedBoundPads_;
        // Putting the old setup back is a change of setup too, so the generation moves on here
        // just as it does when the ring test installs its own list.
        ++g_SetupGeneration;
        g_InteractProp = nullptr;
        ObjHarness::TearDown();
    }

    // An idle shut sliding door at x = `x` in room 1, opening along +x by 80 units, a quarter a tick.
    DoorObject& door(float x = 100.0f) {
        // The record is reached through two references: `o` for the fields common to objects and
        // `d` for the door's own. Both name the same storage.
        ObjectRecord& o = object(1, 100.0f, kPropDoor);
        auto& d = as<DoorObject>(o);
        o.model = &model_.pane.instance;
        // With a unit matrix the model's box carries over unscaled: a door at x 100 spans x 80 to
        // 120, and its height of 0 to 60 becomes 20 to 80 because it stands at y 20.
        for (int i = 0; i < 3; ++i) o.mtx.m[i][i] = 1.0f;
        o.mtx.m[3][3] = 1.0f;
        o.runtimepos = {x, 20.0f, -300.0f};
        o.prop->pos = o.runtimepos;
        // Room 1, where the collision tests look for what is in the way.
        o.prop->floorTile = &tile_;
        o.prop->rooms[0] = 1;
        // Ends the room list after its single entry.
        o.prop->rooms[1] = PROP_NO_ROOM;
        o.flags |= OBJFLAG_COLLISION_BLOCK | OBJFLAG_KEEP_SHADE;
        // Each call takes the next of the fixture's eight blocks and none is given back, so a test
        // may make at most eight doors. The height test comes closest, with seven.
        o.collision = &blocks_[blockCount_++];
        d.maxFrac = d.perimFrac = 1.0f;
        // Acceleration equals top speed, so a resting door reaches full speed on its first tick:
        // openPos goes from 0 to 0.25, which is 20 of the 80 units of slide.
        d.accel = d.decel = d.maxSpeed = 0.25f;
        d.slideVector = {80.0f, 0.0f, 0.0f};
        d.portal = -1;
        chrpropRegisterRoom(o.prop, 1);
        // Comes after the position, matrix and travel are set, since the collision corners and
        // heights are worked out from the door's current fields. A test that changes the type,
        // flags or openPos afterwards calls it again.
        doorUpdateCollisionBbox(&d);
        return d;
    }
    // Joins the doors in the order given and leads the last back to the first: {a, b} gives a to b
    // and b to a. A single door would link to itself. An empty list does nothing.
    static void link(std::initializer_list<DoorObject*> ring) {
        std::vector<DoorObject*> v(ring);
        for (size_t i = 0; i < v.size(); ++i) v[i]->linkedDoor = v[(i + 1) % v.size()];
    }
    // The door trace lines written while `fn` runs.
    template <typename Fn>
    static std::string traced(Fn&& fn) {
        // Both switches hold only until this function returns.
        testsupport::ScopedSwitch on("HALVO_DOOR_TRACE", "1");
        testsupport::ScopedSwitch budget("HALVO_DOOR_TRACE_BUDGET", "-1");
        // googletest allows one stderr capture at a time, so `fn` must not call traced() itself.
        testing::internal::CaptureStderr();
        fn();
        return testing::internal::GetCapturedStderr();
    }
    static size_t occurrences(const std::string& text, const std::string& what) {
        size_t n = 0;
        // The search resumes one character after the last hit, so overlapping matches count too:
        // "aa" is found twice in "aaa".
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    // Shared by every door that door() makes, as each one's model pointer is set to this pane's
    // instance. A test that needs another model builds its own and repoints the door.
    DoorModel model_;
    StanTile tile_{};
    ObjCollisionBlock blocks_[8]{};
    int blockCount_ = 0;
    int32_t savedTimer_ = 0, savedClock_ = 0, savedBoundPads_ = 0;
    // A copy of the whole setup, so a test may point g_CurrentSetup at its own local pads or list
    // and leave the restoring to TearDown.
    SetupFile savedSetup_{};
};

// ---- Initialisation and the start-open exemption ----

TEST_F(Door, AStartOpenDoorIsOpenAndNeverClosesByItselfUntilItMoves) {
    constexpr int kRow = 1;
    // The table row is borrowed for the model header and put back right after doorInit, ahead of
    // the first ASSERT, so that a failing test cannot leave the row pointing at this fixture's
    // model.
    PitemZEntry saved = PitemZ_entries[kRow];
    PitemZ_entries[kRow] = {&model_.pane.header, "door", 1.0f};
    // Static storage is still valid when TearDown runs after the test body has returned. The
    // assignment below clears what an earlier run in the same process left in it.
    static AnyObject record;
    record = AnyObject{};
    auto& d = record.door;
    d.base.type = 1;
    d.base.modelnum = kRow;
    d.base.flags = OBJFLAG_STARTS_OPEN;
    // Starting open puts openPos at maxFrac, 0.75. That lies beyond perimFrac, 0.5, so the
    // collision block is expected to have no corners.
    d.maxFrac = 0.75f;
    d.perimFrac = 0.5f;
    d.doorFlags = DOORFLAG_CLIPPED;
    Mtxf m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    const Coord3d pos{1, 2, 3}, slide{0, 0, 50}, centre{1, 40, 3};
    // The matrix is a unit one and the scale is 2, so the first diagonal entry of the placement
    // should come out as 2.
    PropRecord* prop = doorInit(&d.base, &pos, &m, nullptr, &slide, &centre, 2.0f);
    PitemZ_entries[kRow] = saved;
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->type, kPropDoor);
    EXPECT_EQ(d.openPos, 0.75f);
    EXPECT_EQ(d.portal, -1);
    EXPECT_FLOAT_EQ(d.base.mtx.m[0][0], 2.0f) << "the placement carries the instance's scale";
    ASSERT_NE(d.base.collision, nullptr);
    EXPECT_EQ(static_cast<ObjCollisionBlock*>(d.base.collision)->count, 0u) << "open beyond perimFrac";
    EXPECT_NE(d.clipVertices, nullptr);

    // Opened long ago, it stays open: the setup opened it.
    d.openedTime = 1;
    // The timer stands at 100, so a stepTime of 0 lets this tick run instead of being taken for
    // one already done. By then the door has been open for 99 ticks, and it must still rest.
    d.stepTime = 0;
    doorTick(&d);
    EXPECT_EQ(d.doorState, DOORSTATE_IDLE);
    // Closing takes the exemption away.
    doorActivate(&d, DOORSTATE_CLOSING);
    EXPECT_EQ(d.doorState, DOORSTATE_CLOSING);
    // The flag is gone once the door has been told to close, so a later opening gets the ordinary
    // timed closing.
    EXPECT_FALSE(d.base.flags & OBJFLAG_STARTS_OPEN);
}

// With a null header in the table row, doorInit returns null and leaves the record without a prop.
TEST_F(Door, ADoorWithoutAModelHeaderIsNotMade) {
    constexpr int kRow = 2;
    PitemZEntry saved = PitemZ_entries[kRow];
    PitemZ_entries[kRow] = {nullptr, "none", 1.0f};
    static AnyObject record;
    record = AnyObject{};
    record.door.base.type = 1;
    record.door.base.modelnum = kRow;
    Mtxf m{};
    const Coord3d at{};
    EXPECT_EQ(doorInit(&record.door.base, &at, &m, nullptr, &at, &at, 1.0f), nullptr);
    PitemZ_entries[kRow] = saved;
    EXPECT_EQ(record.door.base.prop, nullptr);
}

// ---- State changes ----

TEST_F(Door, StateChangesStartOnlyWhatTheyMust) {
    // `startClose` and `startOpen` count the trace lines of a start, which tells a true start from
    // a bare change of state. Reversing a moving door changes doorState and writes neither line.
    struct Case {
        const char* name;
        int8_t state;
        float openPos;
        int32_t asked;
        int8_t after;
        size_t startClose, startOpen;
    } cases[] = {
        {"closing a shut idle door does nothing", DOORSTATE_IDLE, 0.0f, DOORSTATE_CLOSING, DOORSTATE_IDLE, 0, 0},
        {"closing an open idle door starts it", DOORSTATE_IDLE, 1.0f, DOORSTATE_CLOSING, DOORSTATE_CLOSING, 1, 0},
        {"reversing an opening door starts nothing", DOORSTATE_OPENING, 0.5f, DOORSTATE_CLOSING, DOORSTATE_CLOSING,
         0, 0},
        {"reversing a closing door starts nothing", DOORSTATE_CLOSING, 0.5f, DOORSTATE_OPENING, DOORSTATE_OPENING, 0,
         0},
        {"opening a shut door starts it", DOORSTATE_IDLE, 0.0f, DOORSTATE_OPENING, DOORSTATE_OPENING, 0, 1},
        {"a waiting shut door asked to close rests", DOORSTATE_WAITING, 0.0f, DOORSTATE_CLOSING, DOORSTATE_IDLE, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new door for each case, so neither state nor speed carries over from the one before.
        DoorObject& d = door();
        d.doorState = c.state;
        d.openPos = c.openPos;
        const std::string lines = traced([&] { doorActivate(&d, c.asked); });
        EXPECT_EQ(d.doorState, c.after);
        EXPECT_EQ(occurrences(lines, "start close obj="), c.startClose) << lines;
        EXPECT_EQ(occurrences(lines, "start open obj="), c.startOpen) << lines;
    }
}

// Only `a` has the interlock flag. Asked to open while `b` stands open, it goes to WAITING and
// sets `b` closing instead of moving itself.
TEST_F(Door, AnInterlockedDoorWaitsForItsPartnersToShut) {
    DoorObject& a = door(100.0f);
    DoorObject& b = door(400.0f);
    link({&a, &b});
    a.base.flags2 |= DOOR_FLAG2_INTERLOCKED;
    b.openPos = 1.0f;
    doorActivate(&a, DOORSTATE_OPENING);
    EXPECT_EQ(a.doorState, DOORSTATE_WAITING);
    EXPECT_EQ(b.doorState, DOORSTATE_CLOSING);
    // A tick of the waiting door moves its closing partner; it opens once the partner is shut.
    for (int tick = 0; tick < 20 && a.doorState == DOORSTATE_WAITING; ++tick) {
        // The timer has to advance on each pass, because a ring steps once per timer value. At
        // 0.25 a tick `b` needs only a few passes; the limit of 20 ends the loop if `a` never
        // leaves WAITING.
        ++g_GlobalTimer;
        doorTick(&a);
    }
    EXPECT_EQ(b.doorState, DOORSTATE_IDLE);
    EXPECT_EQ(b.openPos, 0.0f);
    EXPECT_EQ(a.doorState, DOORSTATE_OPENING);
    // From any other state it opens at once.
    a.doorState = DOORSTATE_CLOSING;
    doorActivate(&a, DOORSTATE_OPENING);
    EXPECT_EQ(a.doorState, DOORSTATE_OPENING);
}

// ---- Motion ----

TEST_F(Door, ARingMovesOnceATimerValueHoweverManyOfItsDoorsAreTicked) {
    DoorObject& a = door(100.0f);
    DoorObject& b = door(400.0f);
    link({&a, &b});
    doorActivate(&a, DOORSTATE_OPENING);
    ++g_GlobalTimer;
    // Ticking `a` moves both doors and marks the step as done for this timer value, so the tick of
    // `b` must add nothing: each stands at 0.25, not 0.5.
    doorTick(&a);
    doorTick(&b);
    EXPECT_FLOAT_EQ(a.openPos, 0.25f);
    EXPECT_FLOAT_EQ(b.openPos, 0.25f);
    // With no time passing the step runs and moves nothing.
    g_ClockTimer = 0;
    doorTick(&a);
    EXPECT_FLOAT_EQ(a.openPos, 0.25f);
    EXPECT_EQ(a.stepTime, uint32_t(g_GlobalTimer));
}

// One step carries `b` 20 units, its leading edge going from 420 to 440 and into the crate at 425
// to 435. Nothing stands in front of `a`, yet it goes back as well, so the pair stays in step.
TEST_F(Door, WhenOneDoorOfAPairWouldHitSomethingBothGoBackAndKeepTheirStates) {
    DoorObject& a = door(100.0f);
    DoorObject& b = door(400.0f);
    link({&a, &b});
    // A crate just beyond the second door's closed edge (x 420), in its way after one step.
    ObjectRecord& crate = object(3);
    static ObjCollisionBlock crateBlock;
    crateBlock = ObjCollisionBlock{};
    // The four corners span z -310 to -290 and the heights 0 to 100. That encloses the door's own
    // z and its 20 to 80 height, leaving x to decide the hit.
    crateBlock.count = 4;
    crateBlock.points[0] = {425, -310};
    crateBlock.points[1] = {435, -310};
    crateBlock.points[2] = {435, -290};
    crateBlock.points[3] = {425, -290};
    crateBlock.ymin = 0;
    crateBlock.ymax = 100;
    crate.collision = &crateBlock;
    crate.flags |= OBJFLAG_COLLISION_BLOCK;
    // The doors look for obstacles in room 1, so the crate must be registered there to be found.
    chrpropRegisterRoom(crate.prop, 1);
    doorActivate(&a, DOORSTATE_OPENING);
    ++g_GlobalTimer;
    const std::string lines = traced([&] { doorTick(&a); });
    EXPECT_EQ(a.openPos, 0.0f);
    EXPECT_EQ(b.openPos, 0.0f);
    // Position and speed are undone but the state stays OPENING, so the pair can try again on a
    // later tick.
    EXPECT_EQ(a.speed, 0.0f);
    EXPECT_EQ(a.doorState, DOORSTATE_OPENING);
    EXPECT_EQ(b.doorState, DOORSTATE_OPENING);
    EXPECT_EQ(occurrences(lines, "rollback state=1"), 2u) << lines;
}

// Starting at 0.9 and moving at 0.25, the door reaches its end of 1.0 in one tick, rests, and
// notes the timer value as openedTime. A wait of zero still needs the timer to pass that value, so
// closing begins at 101 and not in the second tick at 100.
TEST_F(Door, AutoCloseTicksZeroClosesOnTheTickAfterOpeningFinishes) {
    DoorObject& d = door();
    d.autoCloseTicks = 0;
    d.openPos = 0.9f;
    d.doorState = DOORSTATE_OPENING;
    d.speed = 0.25f;
    doorTick(&d);
    ASSERT_EQ(d.doorState, DOORSTATE_IDLE);
    EXPECT_EQ(d.openedTime, uint32_t(g_GlobalTimer));
    doorTick(&d);
    EXPECT_EQ(d.doorState, DOORSTATE_IDLE) << "not within the same tick";
    ++g_GlobalTimer;
    doorTick(&d);
    EXPECT_EQ(d.doorState, DOORSTATE_CLOSING);
}

// The links run 0 to 1, 1 to 2 and 2 back to 1. A walk from door 0 that waits to see door 0 again
// would never end, and one that follows the links blindly would meet doors 1 and 2 more than once.
TEST_F(Door, ARingWhoseLastLinkPointsIntoItsMiddleIsWalkedOncePerDoor) {
    // The setup's list holds these three doors and nothing else.
    static struct {
        DoorObject doors[3];
        // The end marker directly follows the doors, with its type in the high byte of its first
        // word, so a walk over the setup's records stops after the third.
        uint32_t end[2];
    } list;
    list = {};
    for (DoorObject& d : list.doors) d.base.type = 1;
    list.end[0] = uint32_t(setupfmt::kPropDefEnd) << 24;
    g_CurrentSetup.propDefs = reinterpret_cast<PropDef*>(&list);
    // Marks the setup as changed, now that the list has been replaced.
    ++g_SetupGeneration;
    DoorObject* ring[3];
    for (int i = 0; i < 3; ++i) {
        DoorObject& made = door(100.0f + 300.0f * float(i));
        // door() makes its record outside the list, so it is copied in. The prop still points at
        // the first record and is turned to the copy on the next line; the ring is then built from
        // the copies alone.
        list.doors[i] = made;
        list.doors[i].base.prop->record = &list.doors[i];
        ring[i] = &list.doors[i];
    }
    ring[0]->linkedDoor = ring[1];
    ring[1]->linkedDoor = ring[2];
    ring[2]->linkedDoor = ring[1];
    const std::string lines = traced([&] { doorActivate(ring[0], DOORSTATE_OPENING); });
    // Three starts for three doors: door 1 is linked to twice but must start once.
    EXPECT_EQ(occurrences(lines, "start open obj="), 3u) << lines;
    for (DoorObject* d : ring) EXPECT_EQ(d->doorState, DOORSTATE_OPENING);
    ++g_GlobalTimer;
    doorTick(ring[0]);
    for (DoorObject* d : ring) EXPECT_FLOAT_EQ(d->openPos, 0.25f) << "each door stepped once";
}

// ---- Collision heights ----

TEST_F(Door, TheHeightRangeFollowsTheDoorType) {
    // The door's box spans y 20 to 80. Tall gives 20 - 1000 = -980 and 80 + 1000 = 1080; a
    // half-open still door keeps 20 to 20 + 50 = 70. The case at exactly 0.4 shows that the limit
    // itself still counts as blocking whole.
    struct Case {
        const char* name;
        uint16_t type, flags;
        float openPos;
        float ymin, ymax;
    } cases[] = {
        {"a sliding door spans its box", 0, 0, 0.0f, 20, 80},
        {"a tall door reaches 1000 further each way", 0, DOORFLAG_TALL, 0.0f, -980, 1080},
        {"type 6 at 0.4 of the way still blocks whole", DOORTYPE_STILL_A, 0, 0.4f, 20, 80},
        {"type 6 beyond 0.4 blocks with its bottom 50", DOORTYPE_STILL_A, 0, 0.5f, 20, 70},
        {"type 7 beyond 0.4 blocks with its bottom 50", DOORTYPE_STILL_B, 0, 0.5f, 20, 70},
        {"a falling door blocks from far below to above", DOORTYPE_FALLING, 0, 0.0f, -9980, 1020},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoorObject& d = door();
        d.doorType = c.type;
        d.doorFlags = c.flags;
        d.openPos = c.openPos;
        // door() worked out the block for a plain shut door, so it is done again with the case's
        // type, flags and openPos.
        doorUpdateCollisionBbox(&d);
        const auto* block = static_cast<ObjCollisionBlock*>(d.base.collision);
        EXPECT_EQ(block->count, 4u);
        EXPECT_FLOAT_EQ(block->ymin, c.ymin);
        EXPECT_FLOAT_EQ(block->ymax, c.ymax);
    }
    // A falling door stops colliding as it starts to open.
    DoorObject& falling = door();
    falling.doorType = DOORTYPE_FALLING;
    doorActivate(&falling, DOORSTATE_OPENING);
    // No bounding box call is made here: doorActivate itself must empty the block that door() had
    // filled with four corners.
    EXPECT_EQ(static_cast<ObjCollisionBlock*>(falling.base.collision)->count, 0u);
    EXPECT_TRUE(falling.base.flags & OBJFLAG_UNUSABLE);
}

// ---- Clipped vertices ----

TEST_F(Door, AClippedDoorsCopyFitsItsAllocationAndClipsItsQuadAtTheMovingEdge) {
    dynInitMemory();
    DoorObject& d = door();
    d.doorFlags = DOORFLAG_CLIPPED;
    d.openPos = 0.5f; // the low x edge moves from -20 to 0
    doorUpdateCollisionBbox(&d);
    // Asking for zero vertices returns the pool's current position without moving it. One such
    // call before the clipping and one after therefore bracket what the clipping took.
    auto* start = reinterpret_cast<uint8_t*>(dynAllocateVertices(0));
    ASSERT_NE(start, nullptr);
    // Marks eight vertices' worth of bytes, two more than the door should take, so any stray write
    // shows up.
    std::memset(start, 0xAB, 128);
    doorClipModelVertices(&d);
    auto* end = reinterpret_cast<uint8_t*>(dynAllocateVertices(0));
    EXPECT_EQ(end - start, 6 * 16) << "six 16-byte vertices taken";
    void* vtx = nullptr;
    modelGetDlColRuntimePointers(d.base.model, &model_.collision, &vtx, nullptr);
    EXPECT_EQ(vtx, start);
    int16_t quad[4][8];
    for (int v = 0; v < 4; ++v)
        for (int w = 0; w < 8; ++w) quad[v][w] = int16_t(bigendian::read16(start + 16 * v + 2 * w));
    // The two corners at low x move from -20 to 0, and their word 4 moves in proportion from 0 to
    // 20. The corners at x 20 keep all their words.
    const int16_t want[4][6] = {{0, 0, 0, 0, 20, 0}, {20, 0, 0, 0, 40, 0}, {20, 60, 0, 0, 40, 60}, {0, 60, 0, 0, 20, 60}};
    for (int v = 0; v < 4; ++v)
        for (int k = 0; k < 6; ++k) EXPECT_EQ(quad[v][k], want[v][k]) << "vertex " << v << " word " << k;
    // Bytes 64 to 95 belong to the two spare vertices, which are allocated but not written. Bytes
    // 96 to 127 lie past the allocation of 96.
    for (int i = 64; i < 128; ++i) ASSERT_EQ(start[i], 0xAB) << "byte " << i << " beyond the whole quad";
}

// ---- The aim test ----

TEST_F(Door, TheAimSelectsWithinTwentyDegreesOrAcrossASpanBelowHalfATurn) {
    // `left` and `right` are the door's edges in radians from the aim; 0.34906587 is 20 degrees.
    // An edge a little further out still selects when the two lie on opposite sides and the span,
    // here 0.70, is below pi. Edges at 0.5 and 0.9 are both outside 20 degrees on one side, so
    // they miss.
    struct Case {
        const char* name;
        float left, right;
        bool selected;
    } cases[] = {
        {"exactly 20 degrees either side", -0.34906587f, 0.34906587f, true},
        {"just beyond 20 degrees, across the aim", -0.35f, 0.35f, true},
        {"a span of exactly pi", -gmath::kHalfPi, gmath::kHalfPi, false},
        {"wholly to one side", 0.5f, 0.9f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoorObject& d = door();
        // A selected door stays in g_InteractProp, so it is cleared before each case; otherwise a
        // miss would show the previous case's prop.
        g_InteractProp = nullptr;
        EXPECT_EQ(doorTestInteractSpan(&d, c.left, c.right, 0), c.selected ? 0 : 1);
        EXPECT_EQ(g_InteractProp, c.selected ? d.base.prop : nullptr);
    }
}

// ---- Swinging and fading ----

TEST_F(Door, ASwingingDoorTurnsAboutTheHingeItsFlagsPick) {
    BoundPadRecord pads[1] = {};
    // Up is +y and look is +z, and their cross product gives the +x side along which xmin and xmax
    // are measured.
    pads[0].pad.up[1] = 1;
    pads[0].pad.look[2] = 1; // its side vector is +x
    pads[0].xmin = -50;
    pads[0].xmax = 50;
    pads[0].ymax = 100;
    g_CurrentSetup.boundPads = pads;
    g_SetupBoundPadCount = 1;
    struct Case {
        const char* name;
        uint16_t type;
        uint32_t flags;
        float hingeX;
    } cases[] = {
        {"type 5 hinges at the box's low x", DOORTYPE_SWING, 0, -50},
        {"swinging the other way moves the hinge to the high x", DOORTYPE_SWING, DOOR_FLAG_SWING_REVERSE, 50},
        {"type 9 always hinges at the high x", DOORTYPE_SWING_Z, 0, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoorObject& d = door(0.0f);
        // Replaces the y 20 and z -300 that door() sets, so the matrix's translation shows the
        // swing alone.
        d.base.runtimepos = {0, 0, 0};
        d.base.pad = 0;
        d.doorType = c.type;
        d.base.flags |= c.flags;
        d.openPos = 90.0f; // degrees
        Mtxf m;
        doorGetModelMatrix(&d, &m);
        // A quarter turn about the hinge: the centre ends beside the hinge, 50 away from it.
        if (c.type == DOORTYPE_SWING) {
            // The centre starts 50 from the hinge. Turned a quarter about (-50, 0, 0), it ends at
            // x -50 and 50 away in z; type 9 turns in the other plane, so its 50 appears in y. The
            // sign is left open by fabs.
            EXPECT_NEAR(m.m[3][0], c.hingeX, 1e-3f);
            EXPECT_NEAR(std::fabs(m.m[3][2]), 50.0f, 1e-3f);
        } else {
            EXPECT_NEAR(m.m[3][0], c.hingeX, 1e-3f);
            EXPECT_NEAR(std::fabs(m.m[3][1]), 50.0f, 1e-3f);
        }
        d.openPos = 0.0f;
        doorGetModelMatrix(&d, &m);
        EXPECT_NEAR(m.m[3][0], 0.0f, 1e-3f) << "shut, it stands where it was placed";
    }
}

// Alpha grows with the viewer's distance between fadeNear and fadeFar: at 200 in a range of 100 to
// 300 it is half of 255, cut down to 127. Equal ends leave no range to divide by, so the door is
// simply 0 or 255. A range with its ends swapped gives 0 at 200, where plain interpolation would
// give 127.
TEST_F(Door, TheDistanceFadeAndItsPortalFollowTheViewer) {
    static PropRecord self;
    self = PropRecord{};
    g_CurrentPlayer->prop = &self;
    struct Case {
        const char* name;
        int32_t fadeNear;
        int16_t fadeFar;
        float distance;
        int16_t alpha;
    } cases[] = {
        {"nearer than the fade", 100, 300, 50, 0},
        {"half way", 100, 300, 200, 127},
        {"beyond the fade", 100, 300, 400, 255},
        {"no range: beyond its start", 100, 100, 150, 255},
        {"no range: at its start", 100, 100, 100, 0},
        {"a range turned round", 300, 100, 200, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoorObject& d = door();
        d.doorFlags = DOORFLAG_FADED;
        d.fadeNear = c.fadeNear;
        d.fadeFar = c.fadeFar;
        d.portal = 0;
        // The viewer is moved along x only, so the distance to the door is exactly the case's
        // number.
        self.pos = {d.base.runtimepos.x + c.distance, d.base.runtimepos.y, d.base.runtimepos.z};
        const std::string lines = traced([&] { doorUpdateDistanceFade(&d); });
        EXPECT_EQ(d.fadeAlpha, c.alpha);
        // One viewer: a shut door faded out closes its portal.
        EXPECT_EQ(occurrences(lines, c.alpha == 255 ? "portal deactivate" : "portal activate"), 1u) << lines;
    }
    g_CurrentPlayer->prop = nullptr;
}

// Out of direct reach (200 units), a player still comes near enough to use a door inside its bound
// pad's box grown by 150 units, in a room they share. The box here is 600 wide, so its grown sides lie
// far beyond direct reach.
TEST_F(Door, BeyondReachTheUseTestTakesTheBoundPadBoxGrownBy150) {
    BoundPadRecord pads[1] = {};
    pads[0].pad.up[1] = 1;
    pads[0].pad.look[2] = 1; // across the box is +x
    pads[0].xmin = -300;
    pads[0].xmax = 300;
    pads[0].ymax = 100;
    pads[0].zmin = -5;
    pads[0].zmax = 5;
    g_CurrentSetup.boundPads = pads;
    g_SetupBoundPadCount = 1;
    static PropRecord self;
    PropRecord* const savedSelf = g_CurrentPlayer->prop;
    g_CurrentPlayer->prop = &self;
    // Half the box's width plus the margin is 300 + 150 = 450, so 420 is inside and 460 outside,
    // on either side. All of these are well past the direct reach of 200, which leaves the box as
    // the only way to pass.
    struct Case {
        const char* name;
        float across; // from the box's middle
        uint8_t room;
        bool near;
    } cases[] = {
        {"120 outside its side: inside the grown box", 420, 1, true},
        {"160 outside its side: beyond it", 460, 1, false},
        {"120 outside its other side", -420, 1, true},
        {"160 outside its other side", -460, 1, false},
        {"inside the grown box in another room", 420, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoorObject& d = door();
        d.base.pad = 0;
        d.base.prop->flags |= PROPFLAG_ONSCREEN;
        // The pad follows the door's place, so `across` is measured from the middle of its box.
        pads[0].pad.pos = {d.base.runtimepos.x, 0, d.base.runtimepos.z};
        self = PropRecord{};
        self.pos = {d.base.runtimepos.x + c.across, 0, d.base.runtimepos.z};
        // Empties every room slot before the first is set, so the player shares a room with the
        // door only if the case's room is 1.
        std::memset(self.rooms, PROP_NO_ROOM, sizeof self.rooms);
        self.rooms[0] = c.room;
        g_InteractProp = nullptr;
        const std::string lines = traced([&] { doorTestForInteract(d.base.prop); });
        EXPECT_EQ(occurrences(lines, "interact proximity maybe mode=boundpad"), c.near ? 1u : 0u) << lines;
        EXPECT_EQ(occurrences(lines, "interact proximity reject"), c.near ? 0u : 1u) << lines;
    }
    g_CurrentPlayer->prop = savedSelf;
}

// ---- Use ----

class DoorUse : public Door {
protected:
    // Adds to a plain door a text bank, an empty inventory of 30 slots and a key whose keyflags
    // match the 0x1 the test gives its doors. Door::SetUp comes first because the pool is attached
    // to the current player.
    void SetUp() override {
        Door::SetUp();
        bank_ = textbankfmt::build(fixture::fxTextBankTexts(41));
        langSetBank(41, bank_.data(), uint32_t(bank_.size()));
        pool_.attach(*g_CurrentPlayer, 30);
        key_.base.type = 4;
        key_.keyflags = 0x1;
        keyProp_.type = kPropObject;
        keyProp_.record = &key_.base;
    }
    // Undoes the set-up before the fixture's members go: the language code is given the bank's
    // bytes and the player's slots lie in pool_, so both are let go here.
    void TearDown() override {
        langSetBank(41, nullptr, 0);
        tavoinvReinitInv();
        g_CurrentPlayer->invSlots = nullptr;
        g_CurrentPlayer->invSlotCount = 0;
        Door::TearDown();
    }
    // Holds the bytes handed to langSetBank, so it must not be resized or freed while the bank is
    // set.
    std::vector<uint8_t> bank_;
    testsupport::InventoryPool<30> pool_;
    KeyObject key_{};
    PropRecord keyProp_{};
};

// Only a shut, resting door announces that it is locked and remembers the refusal. The message
// count is taken beforehand and must rise by exactly one, then stay there through both silent
// refusals.
TEST_F(DoorUse, ALockedShutDoorSaysSoAndAnOpenOneSaysNothing) {
    const int32_t p = get_cur_playernum() & 3;
    DoorObject& d = door();
    d.keyflags = 0x1;
    testsupport::hudMessagesReset();
    const int32_t before = testsupport::bottomMessageCount(p);
    EXPECT_EQ(propdoorInteract(d.base.prop), 0);
    EXPECT_EQ(d.doorState, DOORSTATE_IDLE);
    EXPECT_EQ(testsupport::bottomMessageCount(p), before + 1);
    EXPECT_EQ(testsupport::lastBottomMessage(p), langGet(DOOR_LOCKED_TEXT));
    // Checked against the literal as well, since a lookup that returned the same wrong text on
    // both sides would satisfy the line above.
    EXPECT_EQ(testsupport::lastBottomMessage(p), "LOCKED");
    EXPECT_TRUE(d.base.flags2 & DOOR_FLAG2_REFUSED);
    // Open or moving: refused without a word.
    for (int8_t state : {DOORSTATE_IDLE, DOORSTATE_OPENING}) {
        DoorObject& open = door();
        open.keyflags = 0x1;
        open.doorState = state;
        // An idle door counts as open only through its openPos, so that case needs 1. The moving
        // one is at 0, where its state alone tells it from a shut door.
        open.openPos = state == DOORSTATE_IDLE ? 1.0f : 0.0f;
        propdoorInteract(open.base.prop);
        EXPECT_EQ(testsupport::bottomMessageCount(p), before + 1);
        EXPECT_FALSE(open.base.flags2 & DOOR_FLAG2_REFUSED);
    }
    // With the key the door opens and forgets the refusal.
    ASSERT_EQ(tavoinvAddPropToInv(&keyProp_), 1);
    propdoorInteract(d.base.prop);
    EXPECT_EQ(d.doorState, DOORSTATE_OPENING);
    EXPECT_FALSE(d.base.flags2 & DOOR_FLAG2_REFUSED);
}

// ---- Sounds, with the standard image's effect bank playing ----

class DoorSound : public Door {
protected:
    // The image is loaded before the door fixture is set up, and the sound player starts last.
    // TearDown runs the other way round, so that sounds stop while the doors whose slots they use
    // still exist.
    void SetUp() override {
        ASSERT_EQ(testsupport::propStageBoot(), "");
        Door::SetUp();
        ASSERT_TRUE(testsupport::gameSoundPlayerStart());
    }
    void TearDown() override {
        testsupport::gameSoundPlayerStop();
        Door::TearDown();
        platformReleaseRom();
    }
};

// A start places one one-shot in the world and puts its loop in openSound. Reversing places none
// and must leave the very same loop running, which is why the handle is kept for comparison.
TEST_F(DoorSound, OnlyStartingAndFinishingMakeSounds) {
    // Each one-shot is placed in the world as it starts.
    auto placed = [](auto&& call) { return testsupport::positionedSounds(call).size(); };
    DoorObject& d = door();
    d.soundType = 1; // 210 with the loop 211 at each start
    EXPECT_EQ(placed([&] { doorActivate(&d, DOORSTATE_CLOSING); }), 0u);
    EXPECT_EQ(d.openSound, nullptr) << "a shut idle door asked to close makes no sound";
    EXPECT_EQ(placed([&] { doorActivate(&d, DOORSTATE_OPENING); }), 1u);
    ASSERT_NE(d.openSound, nullptr);
    const SoundHandle loop = d.openSound;
    EXPECT_EQ(placed([&] { doorActivate(&d, DOORSTATE_CLOSING); }), 0u) << "reversing starts nothing";
    EXPECT_EQ(d.openSound, loop);
    EXPECT_EQ(d.closeSound, nullptr);
    // A type above 17 is silent.
    DoorObject& silent = door();
    // DOOR_SOUND_TYPES is the first value past the last type with sounds.
    silent.soundType = DOOR_SOUND_TYPES;
    EXPECT_EQ(placed([&] { doorActivate(&silent, DOORSTATE_OPENING); }), 0u);
    EXPECT_EQ(silent.openSound, nullptr);
}

// Types 9, 14 and 15 start with a loop alone. Every start first stops the door's loops, so with both
// slots holding live loops the start clears them and its own loop takes the first slot: no one-shot,
// no second loop.
TEST_F(DoorSound, ALoopOnlyStartWithBothSlotsTakenStopsThemAndTakesOnlyTheFirst) {
    for (uint32_t type : {9u, 14u, 15u}) {
        SCOPED_TRACE("sound type " + std::to_string(type));
        DoorObject& d = door();
        d.soundType = type;
        // Each slot's address is passed along with the sound, making that slot the owner of its
        // loop; the ownership checks below rest on this.
        ASSERT_NE(sndPlaySfxTagged(g_musicSfxBufferPtr, 211, &d.openSound, __FILE__, __LINE__), nullptr);
        ASSERT_NE(sndPlaySfxTagged(g_musicSfxBufferPtr, 211, &d.closeSound, __FILE__, __LINE__), nullptr);
        // Copied now because the start overwrites openSound and clears closeSound.
        const SoundHandle earlier[2] = {d.openSound, d.closeSound};
        EXPECT_TRUE(testsupport::positionedSounds([&] { doorActivate(&d, DOORSTATE_OPENING); }).empty());
        EXPECT_EQ(d.doorState, DOORSTATE_OPENING);
        ASSERT_NE(d.openSound, nullptr) << "its loop in the first slot";
        EXPECT_TRUE(sndStateIsOwnedBySlot(d.openSound, &d.openSound));
        EXPECT_EQ(d.closeSound, nullptr) << "the second slot cleared and left free";
        // The new loop may be given a handle that one of the stopped loops had, so an earlier
        // handle equal to the current one is left out of the check.
        for (SoundHandle h : earlier)
            if (h != d.openSound) { EXPECT_FALSE(sndStateIsOwnedBySlot(h, &d.closeSound)); }
        doorStopSounds(&d);
    }
}

// The sound belongs to the step that crosses 0.3 of maxFrac, here 27. Of the steps 0 to 20, 20 to
// 30, 30 to 40 and 40 to 90, only the second crosses it, hence one sound in the second place.
TEST_F(DoorSound, AnIrisDoorSoundsOnceAsItPassesThreeTenthsOfItsWay) {
    DoorModel iris;
    iris.build(&skeleton_iris_door);
    iris.pane.header.renderPosCount = 13;
    // One matrix for each of the 13 the header declares, as the part update writes into this
    // array.
    Mtxf matrices[13] = {};
    iris.pane.instance.renderPos = matrices;
    DoorObject& d = door();
    d.base.model = &iris.pane.instance;
    d.maxFrac = 90.0f; // the sound at 27
    std::vector<size_t> sounds;
    float previous = 0.0f;
    for (float at : {20.0f, 30.0f, 40.0f, 90.0f}) {
        d.openPos = at;
        sounds.push_back(testsupport::positionedSounds([&] { doorUpdatePartMatrices(&d, 1, previous); }).size());
        // Hands the position just used to the next call as its starting point; a crossing can only
        // be told from both ends of the step.
        previous = at;
    }
    EXPECT_EQ(sounds, (std::vector<size_t>{0, 1, 0, 0}));
    // Not in a view that does not handle the door.
    d.openPos = 20.0f;
    EXPECT_TRUE(testsupport::positionedSounds([&] { doorUpdatePartMatrices(&d, 0, 40.0f); }).empty());
}

} // namespace
