// The per-frame camera: matrices relative to the room origin (or to the eye of a camera that drives the
// view), the camera position scale, arena exhaustion, the fixed-point product, the crosshair angles, and
// frames whose look vector degenerates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/dyn/dyn.h"
#include "game/gu/gu.h"
#include "game/math/gmath.h"
#include "platform/boot/crash.h"
#include "platform/log/log_budget.h"
#include "support/fresh_process.h"
#include "support/switches.h"
#include "tests/game/tavoview/tavoview_players.h"
#include "game/tavoview/tavoview_local.h"

namespace {

// Builds a player's camera matrices from an eye, a look direction and an up vector, and checks
// what ends up in the player's record and behind its getters. The fixture first installs a small
// room table with a known origin and forces the current room, then emits the viewport so that the
// record has a projection; only then can a camera be built. Most tests rebuild the expected matrix
// in floats and compare it with the fixed-point one. Tests that set a switch latched for the whole
// run do so in a fresh process.
constexpr Coord3d kRoomOrigin = {1000, 0, 2000};
constexpr Coord3d kEye = {1100, 50, 2100};
constexpr Coord3d kLook = {0.6f, -0.1f, 0.8f};
constexpr Coord3d kUp = {0, 1, 0};

// A point through a matrix as a row vector (w = 1).
Coord3d apply(const Mtxf& m, Coord3d p) {
    // The trailing 1 lets row 3 of the matrix add its translation. No w is computed or divided by,
    // so this suits view matrices but not one with a projection in it.
    const float in[4] = {p.x, p.y, p.z, 1};
    float out[3] = {};
    for (int c = 0; c < 3; c++)
        for (int r = 0; r < 4; r++) out[c] += in[r] * m.m[r][c];
    return {out[0], out[1], out[2]};
}

// Callers comparing an unpacked view pass 2/65536, two steps of the 16.16 fixed-point format,
// because the conversion rounds each element.
void expectNear(const Mtxf& got, const Mtxf& want, float tolerance) {
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) EXPECT_NEAR(got.m[r][c], want.m[r][c], tolerance) << r << "," << c;
}

class Camera : public tavoviewtest::Players {
protected:
    void SetUp() override {
        Players::SetUp();
        // The values are saved in the member order of saved_. They must be read before the lines
        // below replace them.
        saved_ = {ptr_bgdata_room_fileposition_list, g_MaxNumRooms, room_data_float1, room_data_float2,
                  mCurrentLevelVisibilityScale};
        // Room 1 of a three-room background, at the world scale of 1.
        rooms_[1].origin[0] = kRoomOrigin.x;
        rooms_[1].origin[1] = kRoomOrigin.y;
        rooms_[1].origin[2] = kRoomOrigin.z;
        ptr_bgdata_room_fileposition_list = rooms_;
        g_MaxNumRooms = 3;
        room_data_float1 = room_data_float2 = 1;
        mCurrentLevelVisibilityScale = 1;
        testsupport::setSwitch("HALVO_FORCE_CURRENT_ROOM", "1");
        // Only a place to write the viewport commands; the list is never looked at.
        Gfx list[8];
        viEmitViewportAndProjection(list); // hands the player its projection
        // The degenerate-look test compares the exact lines printed, so earlier logging must not
        // have used up the budget.
        logBudgetResetAll();
    }
    void TearDown() override {
        // rooms_ is a member of the fixture, so the global must stop pointing at it before the
        // fixture is destroyed.
        ptr_bgdata_room_fileposition_list = saved_.rooms;
        g_MaxNumRooms = saved_.count;
        room_data_float1 = saved_.f1;
        room_data_float2 = saved_.f2;
        mCurrentLevelVisibilityScale = saved_.visibility;
        // The scale is not part of saved_. It goes back to 1 because the first test leaves it at
        // 2.
        tavoviewSetCameraPositionScale(1);
        testsupport::clearSwitches({"HALVO_FORCE_CURRENT_ROOM"});
        Players::TearDown();
    }
    // The vectors are taken by value, so the builder gets pointers to copies and the shared
    // constants stay as they are.
    static void build(Coord3d eye = kEye, Coord3d look = kLook, Coord3d up = kUp) {
        tavoviewBuildCameraMatrices(&eye, &look, &up);
    }
    // The frame's fixed-point view matrix as floats.
    static Mtxf view() {
        Mtxf m;
        // Needs a camera built beforehand: the pointer is null in a record that has had none.
        guMtxL2F(&m, record().frameViewMtxFixed);
        return m;
    }
    // The reference to compare with: the same vectors in floats, with the eye the caller expects
    // the view to be built from. The look is a direction, not a target point.
    static Mtxf lookDir(Coord3d eye, Coord3d look = kLook, Coord3d up = kUp) {
        Mtxf m;
        matrix_4x4_look_dir(&m, &eye, &look, &up);
        return m;
    }

    BgRoomEntry rooms_[3] = {};
    // Filled by position in SetUp. The last three are all floats, so reordering them would still
    // compile but restore the wrong globals.
    struct {
        BgRoomEntry* rooms;
        int32_t count;
        float f1, f2, visibility;
    } saved_{};
};

TEST_F(Camera, TheViewIsBuiltRelativeToTheRoomOriginWhileWorldToCameraKeepsTheAbsoluteEye) {
    // The eye less the room origin is (1100 - 1000, 50 - 0, 2100 - 2000) = (100, 50, 100). A
    // position scale of 2 doubles that to (200, 100, 200).
    const struct {
        float positionScale;
        Coord3d relativeEye;
    } cases[] = {{1, {100, 50, 100}}, {2, {200, 100, 200}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.positionScale);
        tavoviewSetCameraPositionScale(c.positionScale);
        build();
        EXPECT_EQ(record().currentModelPos.x, kRoomOrigin.x);
        EXPECT_EQ(record().currentModelPos.z, kRoomOrigin.z);
        EXPECT_EQ(currentPlayerGetBaseRoom(), 1);
        expectNear(view(), lookDir(c.relativeEye), 2.0f / 65536);
        // The absolute eye must land on zero under both scales, so the scale must not leak into
        // this matrix.
        const Coord3d atEye = apply(*camGetWorldToScreenMtxf(), kEye);
        EXPECT_NEAR(atEye.x, 0, 1e-3f);
        EXPECT_NEAR(atEye.y, 0, 1e-3f);
        EXPECT_NEAR(atEye.z, 0, 1e-3f);
        // The words are the same matrix unpacked, and the room origin in camera space goes with it.
        int32_t words[16];
        matrix_4x4_s32_unpack(record().frameViewMtxFixed, words);
        EXPECT_EQ(std::memcmp(words, currentPlayerGetMatrix10C4(), sizeof words), 0);
        Coord3d rotated = kRoomOrigin;
        mtx4RotateVecInPlace(camGetWorldToScreenMtxf(), &rotated);
        EXPECT_NEAR(record().currentModelPosView.x, rotated.x, 1e-3f);
        EXPECT_NEAR(record().currentModelPosView.z, rotated.z, 1e-3f);
    }
}

TEST_F(Camera, ACameraThatDrivesTheViewIsItsOwnOrigin) {
    // With a nonzero view mode the eye is taken as the origin: 1100 - 1100 = 0 on x, and likewise
    // on y and z. The translation row is therefore compared with exact zeros, without a tolerance.
    record().viewMode = 1;
    build();
    EXPECT_EQ(record().currentModelPos.x, kEye.x);
    EXPECT_EQ(record().currentModelPos.y, kEye.y);
    EXPECT_EQ(record().currentModelPos.z, kEye.z);
    const Mtxf v = view();
    for (int c = 0; c < 3; c++) EXPECT_EQ(v.m[3][c], 0.0f) << "the room-relative eye is the origin";
    expectNear(v, lookDir({0, 0, 0}), 2.0f / 65536);
}

// The switches are read once per run, so these run in a process of their own (the fixture's state
// carried into it); the child prints what it found.
void legacyRoomOrigin() {
    // The variable has to be set and the cached environment dropped before the first build, which
    // is when the switch would be read.
    setenv("HALVO_LEGACY_ROOM_ORIGIN", "1", 1);
    port_env_reset_for_tests();
    // The mode that otherwise makes the eye the origin. Without the switch this would print
    // (1100,50,2100).
    g_CurrentPlayer->viewMode = 1;
    Coord3d eye = kEye, look = kLook, up = kUp;
    tavoviewBuildCameraMatrices(&eye, &look, &up);
    const Coord3d& o = g_CurrentPlayer->currentModelPos;
    std::fprintf(stderr, "origin=(%.0f,%.0f,%.0f)\n", o.x, o.y, o.z);
}
TEST_F(Camera, WithTheLegacySwitchACameraThatDrivesTheViewUsesTheRoomOrigin) {
    // The expected text is a pattern, so the parentheses are escaped.
    testsupport::runFresh(legacyRoomOrigin, "origin=\\(1000,0,2000\\)");
}

TEST_F(Camera, AnExhaustedArenaLeavesEachMatrixInItsOwnStaticAndTheOldLookAtRecord) {
    // The first build runs with a fresh arena, so its look-at record is the one that must survive
    // the second build.
    dynInitMemory();
    build();
    LookAtRecord* const fromArena = currentPlayerGetMatrix10E4();
    ASSERT_NE(fromArena, nullptr);
    // Moves the write position to the start of the next buffer, which is the end of the active
    // one, so the next allocation finds no room.
    g_GfxMemPos = g_VtxBuffers[g_GfxActiveBufferIndex + 1]; // nothing left this frame
    testing::internal::CaptureStderr();
    build();
    testing::internal::GetCapturedStderr();
    const void* own[] = {record().frameViewMtxFixed, record().frameViewMtxWords, get_TAVOdata_field_10E0()};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        ASSERT_NE(own[i], nullptr);
        EXPECT_EQ(dynIsOverflowMatrix(static_cast<const MtxFixed*>(own[i])), 0) << "not the shared scratch";
        // Compares each pointer with those before it, which covers all three pairs. Shared storage
        // would let one matrix overwrite another.
        for (int j = 0; j < i; j++) EXPECT_NE(own[i], own[j]);
    }
    EXPECT_EQ(currentPlayerGetMatrix10E4(), fromArena) << "a missing record keeps the old one";
    // The frame still draws with the view the static holds.
    expectNear(view(), lookDir({100, 50, 100}), 2.0f / 65536);
    Gfx list[2];
    // A result of list + 1 means exactly one command was written, and its second word must carry
    // the address of the view matrix.
    ASSERT_EQ(tavoviewGfxPlayerField5cMatrix(list), list + 1);
    EXPECT_EQ(list[0].w1, uint64_t(reinterpret_cast<uintptr_t>(record().frameViewMtxFixed)));
}

void fixedProduct() {
    setenv("HALVO_FIELD_10E0_FIXED", "1", 1);
    port_env_reset_for_tests();
    Coord3d eye = kEye, look = kLook, up = kUp;
    tavoviewBuildCameraMatrices(&eye, &look, &up);
    CHILD_CHECK(tavoviewField10E0IsFloat() == 0);
    CHILD_CHECK(tavoviewGetField10E0GbiFlags() == 0);
    Mtxf product, want, v;
    // With this switch on, the getter points at a fixed-point matrix. By default the same pointer
    // names a float matrix, as the degenerate-look test reads it, so a cast must match the mode.
    guMtxL2F(&product, static_cast<const MtxFixed*>(get_TAVOdata_field_10E0()));
    const Coord3d relative = {100, 50, 100};
    matrix_4x4_look_dir(&v, &relative, &look, &up);
    // The expected product uses the view from the room-relative eye, not the absolute one.
    matrix_4x4_multiply(currentPlayerGetProjectionMatrixF(), &v, &want);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) CHILD_CHECK(std::fabs(product.m[r][c] - want.m[r][c]) < 1e-3f);
    std::fprintf(stderr, "fixed product\n");
}
TEST_F(Camera, WithTheFixedSwitchTheProductIsFixedPointAndCarriesNoFloatFlag) {
    // Read in the parent, where the switch is not set: 8 is the float flag of the default mode.
    // The child expects 0.
    EXPECT_EQ(tavoviewGetField10E0GbiFlags(), 8);
    testsupport::runFresh(fixedProduct, "fixed product");
}

TEST_F(Camera, TheCrosshairRayGivesTheAimAngles) {
    constexpr float kDeg = gmath::kPi / 180;
    const struct {
        const char* name;
        // Pitch is given in degrees while the aim angles are in radians, so -4 becomes about
        // -0.0698.
        float pitch;
        float crosshairX;
        float aimPitch, aimYaw;
    } cases[] = {
        {"straight ahead, centred", 0, 160, 0, 0},
        {"pitched down 4 degrees", -4, 160, -4 * kDeg, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        record().collisionPos = kEye;
        // The look stays level in both cases, so the tilt in the second can only come from the
        // record's pitch.
        record().viewLook = {0, 0, 1};
        record().viewUp = kUp;
        record().pitch = c.pitch;
        testsupport::setCrosshair(c.crosshairX, 120);
        Gfx list[1];
        // The returned pointer equals the one passed in: updating the camera appends no commands,
        // so one slot is enough.
        EXPECT_EQ(tavoviewUpdateCamera(list), list);
        EXPECT_NEAR(record().aimPitch, c.aimPitch, 1e-4f);
        EXPECT_NEAR(record().aimYaw, c.aimYaw, 1e-4f);
    }
}

// The previous frame's pointers name storage rebuilt since (another player's build here); a frame
// without a look direction publishes this player's last good matrices instead.
TEST_F(Camera, ADegenerateLookPublishesTheLastGoodMatricesAndSaysSoEachFrame) {
    start(2);
    testsupport::setSwitch("HALVO_FORCE_CURRENT_ROOM", "1");
    Gfx list[8];
    // The projection belongs to the record, so the new records need theirs emitted again, as
    // player 1 does below.
    viEmitViewportAndProjection(list);
    record().collisionPos = kEye;
    record().viewLook = kLook;
    record().viewUp = kUp;
    tavoviewUpdateCamera(list);
    // Copies, not pointers: the storage behind these getters is rebuilt by later frames, and
    // comparing it with itself would prove nothing.
    const Mtxf worldToCamera = *camGetWorldToScreenMtxf(), cameraToWorld = *currentPlayerGetMatrix10D4();
    const Mtxf product = *static_cast<const Mtxf*>(get_TAVOdata_field_10E0());
    const MtxFixed viewFixed = *currentPlayerGetMatrix10C8();
    const float aimPitch = record().aimPitch;

    set_cur_player(1);
    viEmitViewportAndProjection(list);
    testsupport::placeCamera(1, {-500, 20, 30}, 90, 10);
    set_cur_player(0);

    // Short but not zero: 0.001 squared is the 0.000001 shown as looklen2 in the log, and that
    // already counts as no direction.
    record().viewLook = {0, 0.001f, 0};
    g_frame_count_diag = 7;
    testing::internal::CaptureStderr();
    // The second pass shows that falling back does not damage the stored matrices and that the
    // message comes again.
    for (int frame = 0; frame < 2; frame++) {
        SCOPED_TRACE(frame);
        tavoviewUpdateCamera(list);
        EXPECT_EQ(std::memcmp(camGetWorldToScreenMtxf(), &worldToCamera, sizeof(Mtxf)), 0);
        EXPECT_EQ(std::memcmp(currentPlayerGetMatrix10D4(), &cameraToWorld, sizeof(Mtxf)), 0);
        EXPECT_EQ(std::memcmp(get_TAVOdata_field_10E0(), &product, sizeof(Mtxf)), 0);
        EXPECT_EQ(std::memcmp(currentPlayerGetMatrix10C8(), &viewFixed, sizeof(MtxFixed)), 0);
        EXPECT_EQ(std::memcmp(record().frameViewMtxFixed, &viewFixed, sizeof(MtxFixed)), 0);
        EXPECT_EQ(record().aimPitch, aimPitch);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string line =
        "[CAM_EARLY_RET] f=7 unknown=0 looklen2=0.000001 uplen2=1.000000 look=(0.0000,0.0010,0.0000) "
        "up=(0.0000,1.0000,0.0000)\n";
    EXPECT_EQ(log, line + line);
    // The fixture does not restore this counter, so the test does.
    g_frame_count_diag = 0;
}

// A new stage's record has had no camera: a first frame without a look direction publishes nothing,
// not the matrices of the record the last stage had in its place.
TEST_F(Camera, ANewStagesRecordHasNoLastGoodMatrices) {
    Gfx list[8];
    record().collisionPos = kEye;
    record().viewLook = kLook;
    record().viewUp = kUp;
    tavoviewUpdateCamera(list);
    // Proves that the old stage did publish matrices; otherwise the null checks below would pass
    // for the wrong reason.
    ASSERT_NE(camGetWorldToScreenMtxf(), nullptr);

    start(1); // the next stage's records
    viEmitViewportAndProjection(list);
    record().viewLook = {0, 0, 0};
    record().viewUp = kUp;
    testing::internal::CaptureStderr();
    tavoviewUpdateCamera(list);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(camGetWorldToScreenMtxf(), nullptr);
    EXPECT_EQ(record().frameViewMtxFixed, nullptr);
    // The unchanged pointer means no command was written, so a null matrix address never reaches
    // the display list.
    EXPECT_EQ(tavoviewGfxPlayerField5cMatrix(list), list) << "no view to load";
}

} // namespace
