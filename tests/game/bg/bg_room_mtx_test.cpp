// The room matrix pool: reuse while the view origin and base room hold, rebuilds, aging, a full pool,
// the command forms, the address look-ups, and the renderer recognising the pool's matrices.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/gfximports/gfx_imports.h"
#include "game/gu/gu.h"
#include "platform/boot/crash.h"
#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_state.h"
#include "support/switches.h"
#include "support/text_lines.h"
#include "tests/game/bg/bg_stage.h"

namespace {

// The view origin the room matrices subtract: an intro camera's eye is its own origin.
void viewFrom(Coord3d origin) { testsupport::placeDrivenCamera(0, origin, 0, 0); }

// Each test loads the standard background afresh, so the rooms sit at known positions. Several
// tests also count on the first request taking slot 0.
struct RoomMatrices : testsupport::BgStage {
    void SetUp() override {
        BgStage::SetUp();
        load(fixture::fxStandardBackground());
    }
    // The command one load writes.
    static Gfx command(int32_t room, bool impact = false) {
        // The writers return the position after their last command. Comparing it with g + 1 proves
        // that exactly one command was written, including when the pool is full.
        Gfx g[2] = {};
        Gfx* end = impact ? applyRoomMatrixToDisplayListForWorldImpact(g, room) : applyRoomMatrixToDisplayList(g, room);
        EXPECT_EQ(end, g + 1);
        return g[0];
    }
    static uint64_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }
};

// Follows room 2 through one slot's life. The checks depend on each other in order: k, moved and
// based are three different slots, and each step starts from the links and ages the previous one
// left.
TEST_F(RoomMatrices, SameOriginReusesTheSlotAMovedOriginRebuildsAndUndrawnSlotsAgeOut) {
    viewFrom({100, 5, -20});
    const int32_t k = setupRoomTransformationMatrix(2);
    ASSERT_GE(k, 0);
    EXPECT_EQ(g_BgRoomInfo[2].matrixSlot, k);
    EXPECT_EQ(roomIndices[k], 2);
    // The room scale sits on the diagonal, and the translation is the scaled room origin minus the
    // view origin. With the view at z = -20 the last term becomes origin[2] * c + 20.
    const float c = room_data_float2;
    const float* origin = getRoomPositionByIndex(2);
    EXPECT_EQ(origin[0], 2000.0f); // the fixture's room 2
    const Mtxf& m = roomMatricesF[k];
    for (int i = 0; i < 3; i++) EXPECT_EQ(m.m[i][i], c);
    EXPECT_FLOAT_EQ(m.m[3][0], origin[0] * c - 100);
    EXPECT_FLOAT_EQ(m.m[3][1], origin[1] * c - 5);
    EXPECT_FLOAT_EQ(m.m[3][2], origin[2] * c + 20);
    Mtxf back;
    // The fixed-point copy must describe the same matrix. Converting it back loses at most a
    // fraction step, hence the tolerance of 1/65536, the resolution of a 16.16 number.
    guMtxL2F(&back, &roomMatrices[k]);
    EXPECT_NEAR(back.m[3][0], m.m[3][0], 1.0f / 65536);

    // A second request in the same frame: same slot, nothing rebuilt.
    roomMatricesF[k].m[0][1] = 42.0f; // a rebuild would overwrite this
    EXPECT_EQ(setupRoomTransformationMatrix(2), k);
    EXPECT_EQ(roomMatricesF[k].m[0][1], 42.0f);

    // Any move of the view origin, or another base room, rebuilds in a new slot.
    viewFrom({100, 5, -20.001f});
    // The z origin moved by only 0.001, so the reuse test must not round or allow a tolerance. The
    // 42 planted in the old slot is absent here, which shows the new slot was really built.
    const int32_t moved = setupRoomTransformationMatrix(2);
    EXPECT_NE(moved, k);
    EXPECT_EQ(roomMatricesF[moved].m[0][1], 0.0f);
    EXPECT_EQ(roomIndices[k], -1); // the old slot is unlinked but stays in use this frame
    // Status 0 means used in this frame and 2 means free. The old matrix cannot be freed yet,
    // because a command already in the frame's list may point at it.
    EXPECT_EQ(roomStatusFlags[k], 0);
    setPlayerRoomField(3);
    const int32_t based = setupRoomTransformationMatrix(2);
    EXPECT_NE(based, moved);
    // The owner is the base room at build time, not the room drawn: the matrix belongs to room 2,
    // but its owner is 3.
    EXPECT_EQ(roomOwners[based], 3);

    // Drawn in the next frame it keeps its slot; two frames undrawn free it.
    updateRoomStatusFlags();
    // This request restarts the slot's age. The next aging call therefore leaves the link alone,
    // and the one after it frees the slot.
    EXPECT_EQ(setupRoomTransformationMatrix(2), based);
    updateRoomStatusFlags();
    EXPECT_EQ(g_BgRoomInfo[2].matrixSlot, based);
    updateRoomStatusFlags();
    EXPECT_EQ(g_BgRoomInfo[2].matrixSlot, -1);
    EXPECT_EQ(roomIndices[based], -1);
    EXPECT_EQ(roomOwners[based], -1);
    EXPECT_EQ(roomStatusFlags[based], 2);
    EXPECT_EQ(roomMatrixBasisValid[based], 0);
}

TEST_F(RoomMatrices, ASlotBuiltWithoutABaseRoomAgesOutToo) {
    ASSERT_EQ(currentPlayerGetBaseRoom(), -1);
    const int32_t k = setupRoomTransformationMatrix(1);
    // An owner of -1 is also what a freed slot carries, so this slot looks unowned while room 1
    // uses it. Aging must still reach it, or the slot would stay linked for good.
    EXPECT_EQ(roomOwners[k], -1);
    updateRoomStatusFlags();
    updateRoomStatusFlags();
    EXPECT_EQ(g_BgRoomInfo[1].matrixSlot, -1);
    EXPECT_EQ(roomStatusFlags[k], 2);
}

// Leaving out room 6 separates slot numbers from room numbers: rooms 1 to 5 take slots 0 to 4, and
// room 7 takes slot 5. A look-up that merely added one to the slot would answer 6 instead of 7.
TEST_F(RoomMatrices, AddressesInEachArrayNameTheRoomOfTheirSlot) {
    // Fill slots 0-5; slot 5 holds room 7.
    for (int32_t room = 1; room <= 7; room++)
        if (room != 6) setupRoomTransformationMatrix(room);
    ASSERT_EQ(g_BgRoomInfo[7].matrixSlot, 5);
    const uint8_t* arrays[3] = {reinterpret_cast<const uint8_t*>(roomMatrices),
                                reinterpret_cast<const uint8_t*>(roomMatricesF),
                                reinterpret_cast<const uint8_t*>(roomMatricesFVisibilityCompensated)};
    // The three arrays share slot numbers, so the same offsets must give the same rooms in each.
    // The cases take the first and last byte of a slot, the last byte of unused slot 299 (inside
    // the pool, but with no room), and the bytes just outside either end.
    for (const uint8_t* a : arrays) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(a + 5 * 64) % 64, 0u);
        struct Case {
            const uint8_t* at;
            int contains;
            int32_t room;
        } cases[] = {
            {a + 5 * 64, 1, 7},  {a + 5 * 64 + 63, 1, 7}, {a + 4 * 64 + 63, 1, 5}, {a, 1, 1},
            {a + 299 * 64 + 63, 1, -1}, {a + 300 * 64, 0, -1}, {a - 1, 0, -1},
        };
        for (const Case& c : cases) {
            // The arrays may lie back to back: one past an array can be the next one's start.
            const bool inAnother = c.contains == 0 && roomMatrixContainsAddress(c.at);
            if (!inAnother) { EXPECT_EQ(roomMatrixContainsAddress(c.at), c.contains) << c.at - a; }
            if (!inAnother) { EXPECT_EQ(roomMatrixRoomFromAddress(c.at), c.room) << c.at - a; }
        }
    }
    int local = 0;
    EXPECT_EQ(roomMatrixContainsAddress(&local), 0);
    EXPECT_EQ(roomMatrixRoomFromAddress(nullptr), -1);
}

// Float is the default. "0" in the float switch selects the fixed form, and so does a fixed switch
// with a value other than "0", even against a float switch of "1", as the last case shows.
TEST_F(RoomMatrices, TheCommandLoadsTheFloatOrTheFixedForm) {
    struct Case {
        const char* floatSwitch;
        const char* fixedSwitch;
        bool fixed;
    } cases[] = {
        {nullptr, nullptr, false}, {"0", nullptr, true}, {"1", nullptr, false},
        {nullptr, "1", true},      {nullptr, "0", false}, {"1", "yes", true},
    };
    for (const Case& c : cases) {
        testsupport::ScopedSwitch f("HALVO_FLOAT_ROOM_MTX", c.floatSwitch);
        testsupport::ScopedSwitch x("HALVO_FIXED_ROOM_MTX", c.fixedSwitch);
        const Gfx g = command(1);
        const int32_t k = g_BgRoomInfo[1].matrixSlot;
        const std::string what =
            std::string(c.floatSwitch ? c.floatSwitch : "-") + "/" + (c.fixedSwitch ? c.fixedSwitch : "-");
        // The two words differ only in the second byte: 0x02 for the fixed form and 0x0A for the
        // float form, the value the renderer test below also passes for a float load. The low
        // half, 0x40, is the 64 bytes of one matrix.
        EXPECT_EQ(g.w0, c.fixed ? 0x01020040u : 0x010A0040u) << what;
        EXPECT_EQ(g.w1, c.fixed ? addr(&roomMatrices[k]) : addr(&roomMatricesF[k])) << what;
    }
}

TEST_F(RoomMatrices, WorldImpactsUndoTheVisibilityScale) {
    viewFrom({10, 20, 30});
    // At scale 1 there is nothing to undo, so the impact form must give the very command that
    // ordinary room drawing gets.
    mCurrentLevelVisibilityScale = 1.0f;
    const Gfx plain = command(3);
    EXPECT_EQ(command(3, true).w0, plain.w0);
    EXPECT_EQ(command(3, true).w1, plain.w1);

    mCurrentLevelVisibilityScale = 0.5f;
    const Gfx g = command(3, true);
    const int32_t k = g_BgRoomInfo[3].matrixSlot;
    EXPECT_EQ(g.w0, 0x010A0040u);
    EXPECT_EQ(g.w1, addr(&roomMatricesFVisibilityCompensated[k]));
    const Mtxf& f = roomMatricesF[k];
    const Mtxf& v = roomMatricesFVisibilityCompensated[k];
    // A scale of 0.5 is undone by a factor of 2 on the x, y and z columns. The fourth column must
    // stay as it is: scaling w as well would cancel the factor in the perspective divide.
    for (int r = 0; r < 4; r++) {
        for (int col = 0; col < 3; col++) EXPECT_FLOAT_EQ(v.m[r][col], f.m[r][col] * 2.0f) << r << col;
        EXPECT_EQ(v.m[r][3], f.m[r][3]);
    }

    // With the switch at "0" the impact uses the ordinary matrix again, although the scale is
    // still 0.5.
    testsupport::ScopedSwitch off("HALVO_BULLET_IMPACT_INV_VIS_SCALE", "0");
    EXPECT_EQ(command(3, true).w1, plain.w1);
}

TEST_F(RoomMatrices, AFullPoolNeverChangesAMatrixAlreadyInTheFrame) {
    // Two view origins in one frame use every slot: 150 rooms twice.
    for (int32_t room = 0; room < BG_MAX_ROOMS; room++) ASSERT_GE(setupRoomTransformationMatrix(room), 0);
    viewFrom({1, 0, 0});
    for (int32_t room = 0; room < BG_MAX_ROOMS; room++) ASSERT_GE(setupRoomTransformationMatrix(room), 0);
    // This snapshot is compared twice below: after the refused requests, and again after drawing
    // with a full pool. Commands in the frame hold addresses, so a rewritten slot would move rooms
    // that are already queued.
    std::vector<Mtxf> before(roomMatricesF, roomMatricesF + ROOM_MATRIX_SLOTS);

    viewFrom({2, 0, 0});
    testing::internal::CaptureStderr();
    EXPECT_EQ(setupRoomTransformationMatrix(1), -1);
    EXPECT_EQ(setupRoomTransformationMatrix(2), -1);
    const std::string log = testing::internal::GetCapturedStderr();
    // Two requests were refused, but the log must equal this single line. The message therefore
    // appears for room 1 and is not repeated for room 2.
    EXPECT_EQ(log, "[ROOM-MTX] all 300 room matrices are in this frame's list: room 1 is not drawn\n");
    EXPECT_EQ(std::memcmp(before.data(), roomMatricesF, sizeof roomMatricesF), 0);

    // Room drawing emits nothing for it; an effect gets a matrix that collapses what it draws.
    Gfx list[4] = {};
    EXPECT_EQ(bgDrawRoomPrimary(list, 1), list);
    const Gfx effect = command(1);
    EXPECT_EQ(effect.w0, 0x010A0040u);
    const Mtxf* collapsed = reinterpret_cast<const Mtxf*>(static_cast<uintptr_t>(effect.w1));
    EXPECT_EQ(roomMatrixContainsAddress(collapsed), 0);
    // With the first three rows zero, each vertex lands on the point in the last row, so triangles
    // have no area. The matrix lies outside the pool, so providing it costs no slot.
    for (int r = 0; r < 3; r++)
        for (int col = 0; col < 4; col++) EXPECT_EQ(collapsed->m[r][col], 0.0f);
    EXPECT_EQ(std::memcmp(before.data(), roomMatricesF, sizeof roomMatricesF), 0);

    // The next frame may take them again.
    updateRoomStatusFlags();
    EXPECT_GE(setupRoomTransformationMatrix(1), 0);
}

TEST_F(RoomMatrices, AFullPoolGivesUpTheSlotUsedLongestAgoAndItsRoomRebuilds) {
    viewFrom({1, 0, 0});
    ASSERT_EQ(setupRoomTransformationMatrix(5), 0);
    // Fills 149 slots from one view origin. The ASSERT inside returns from the lambda only, so
    // after a failure the test body carries on.
    auto allBut5 = [](float x) {
        viewFrom({x, 0, 0});
        for (int32_t room = 0; room < BG_MAX_ROOMS; room++)
            if (room != 5) { ASSERT_GE(setupRoomTransformationMatrix(room), 0); }
    };
    allBut5(2); // slots 1-149
    allBut5(3); // slots 150-298; slots 1-149 no longer linked
    // One aging call makes the slots available for reclaiming without freeing them. 1 + 149 + 149
    // slots are taken, which leaves only slot 299 free.
    updateRoomStatusFlags();

    viewFrom({4, 0, 0});
    EXPECT_EQ(setupRoomTransformationMatrix(1), 299); // the last free slot
    EXPECT_EQ(setupRoomTransformationMatrix(2), 0);   // slot 0, used first, though room 5 holds it
    // Reclaiming has to cut the old link as well. Otherwise room 5 would go on using slot 0, which
    // now holds room 2's matrix.
    EXPECT_EQ(g_BgRoomInfo[5].matrixSlot, -1);
    EXPECT_EQ(roomIndices[0], 2);
    viewFrom({1, 0, 0});
    const int32_t again = setupRoomTransformationMatrix(5);
    EXPECT_EQ(again, 1); // rebuilt in the next oldest slot
    // The view is back at the origin room 5 was first built for, but that matrix is gone, so the
    // translation is computed again: scaled x minus 1.
    EXPECT_FLOAT_EQ(roomMatricesF[again].m[3][0], getRoomPositionByIndex(5)[0] * room_data_float2 - 1);
}

// Two resets of different reach: invalidateRoomMatrices empties the pool and keeps the player's
// base room, while initializeRoomData clears the base room too.
TEST_F(RoomMatrices, StageResetFreesEverySlotAndOnlyTheStageLoadForgetsBaseRooms) {
    set_cur_player(0);
    setPlayerRoomField(2);
    const int32_t k = setupRoomTransformationMatrix(1);
    invalidateRoomMatrices();
    EXPECT_EQ(currentPlayerGetBaseRoom(), 2);
    EXPECT_EQ(g_BgRoomInfo[1].matrixSlot, -1);
    EXPECT_EQ(roomIndices[k], -1);
    EXPECT_EQ(roomStatusFlags[k], 2);
    EXPECT_EQ(findAvailableRoomIndex(), 0);
    initializeRoomData();
    EXPECT_EQ(currentPlayerGetBaseRoom(), -1);
}

TEST_F(RoomMatrices, SingleStepsLinkUnlinkAndFindSlots) {
    assignRoomIndexToRoomID(4, 3);
    EXPECT_EQ(g_BgRoomInfo[3].matrixSlot, 4);
    EXPECT_EQ(roomIndices[4], 3);
    removeRoomIndexFromRoomID(4);
    EXPECT_EQ(g_BgRoomInfo[3].matrixSlot, -1);
    EXPECT_EQ(roomIndices[4], -1);
    // Writing the owner and status by hand makes slot 0 look occupied without building a matrix,
    // so the search must pass over it and return 1.
    roomOwners[0] = 1;
    roomStatusFlags[0] = 0;
    EXPECT_EQ(findAvailableRoomIndex(), 1);
    assignRoomIndexToRoomID(0, 2);
    resetRoomState(0);
    EXPECT_EQ(g_BgRoomInfo[2].matrixSlot, -1);
    EXPECT_EQ(roomOwners[0], -1);
    EXPECT_EQ(findAvailableRoomIndex(), 0);
    // Only the owners are written here, which is enough to make the search find nothing. Its
    // answer is then 0, the same as when slot 0 is free, so the result alone does not tell the two
    // cases apart.
    for (int k = 0; k < ROOM_MATRIX_SLOTS; k++) roomOwners[k] = 0;
    EXPECT_EQ(findAvailableRoomIndex(), 0); // none free
}

TEST_F(RoomMatrices, TraceLinesOnTheFirstCameraFrames) {
    testsupport::ScopedSwitch trace("HALVO_TRACE_CAMERA", "1");
    viewFrom({1, 2, 3});
    setPlayerRoomField(1);
    // Frame 3 is still traced and frame 4 is not. The later request does rebuild, because the view
    // moved, so its silence comes from the frame number and not from reuse.
    g_frame_count_diag = 3;
    testing::internal::CaptureStderr();
    setupRoomTransformationMatrix(1);
    setupRoomTransformationMatrix(1); // reused: no line
    g_frame_count_diag = 4;
    viewFrom({0, 0, 0});
    setupRoomTransformationMatrix(1);
    std::string log;
    for (const std::string& line : testsupport::linesOf(testing::internal::GetCapturedStderr()))
        if (line.rfind("[ROOM-MTX]", 0) == 0) log += line + "\n"; // the camera traces its own build too
    char expected[256];
    // The translation follows from room 1's position: 1000 * scale - 1, then 0 * scale - 2 = -2,
    // then -100 * scale - 3. Comparing the whole log also proves there was only one line.
    std::snprintf(expected, sizeof expected,
                  "[ROOM-MTX] frame=3 room=1 curRoom=1 mtx=0 owner=1 scale=%.6f roompos=(1000.0,0.0,-100.0) "
                  "curModel=(1.0,2.0,3.0) trans=(%.1f,%.1f,%.1f)\n",
                  room_data_float2, 1000 * room_data_float2 - 1, -2.0f, -100 * room_data_float2 - 3);
    EXPECT_EQ(log, expected);
    // The frame counter is a global that other tests read, so it is put back.
    g_frame_count_diag = 0;
}

TEST_F(RoomMatrices, TheRendererKnowsPoolMatricesAndLeavesThemUnscaled) {
    gfx_init_with_backend(&gfx_recording_api, gameGfxImports());
    gfx_state_reset_frame();
    mCurrentLevelVisibilityScale = 0.5f;
    // Static storage keeps the registered address valid after the test body returns.
    static Mtxf other;
    other = Mtxf{};
    for (int i = 0; i < 4; i++) other.m[i][i] = 1;
    other.m[3][0] = 100;
    gfx_register_visibility_scaled_matrix_region(&other, sizeof other);
    const int32_t k = setupRoomTransformationMatrix(2);
    // Both matrices now carry the same x translation and both are registered for scaling.
    // Different results below can only come from the pool address being recognised.
    roomMatricesF[k].m[3][0] = 100;
    gfx_register_visibility_scaled_matrix_region(&roomMatricesF[k], sizeof(Mtxf)); // a room matrix still wins

    gfx_sp_matrix(0x0A, &other, reinterpret_cast<uintptr_t>(&other)); // float load
    // The registered matrix is scaled on load: 100 * 0.5 = 50. The room matrix below keeps its
    // 100.
    EXPECT_EQ(zcu.modelview_stack[0][3][0], 50.0f);
    EXPECT_EQ(zcu.level_is_room[0], 0);
    gfx_sp_matrix(0x0A, &roomMatricesF[k], reinterpret_cast<uintptr_t>(&roomMatricesF[k]));
    EXPECT_EQ(zcu.modelview_stack[0][3][0], 100.0f);
    EXPECT_EQ(zcu.level_is_room[0], 1);
    // The room number is not part of the command. It is found from the matrix address, through the
    // slot that room 2 holds.
    EXPECT_EQ(zcu.level_room[0], 2);
}

} // namespace
