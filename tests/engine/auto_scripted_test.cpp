// The scripted player and camera actions on the fixture stage: facing the guard or a point, forcing
// the player's position and view, the camera modes with their waits and refusals, hand ammunition,
// and the firing rule's pending events, each set up through the HALVO_AUTO_* variables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/auto_events.h"
#include "engine/auto_scripted.h"
#include "game/anim/anim.h"
#include "game/bg/bg.h"
#include "game/boss/boss.h"
#include "game/chr/chr.h"
#include "game/front/front_rules.h"
#include "game/gun/gun.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "platform/config/config.h"
#include "support/prop_stage.h"
#include "tests/engine/auto_stage.h"
#include "support/standard_image.h"
#include "support/switches.h"
#include "tools/fixture/fixture_stage.h"

namespace {

using fixture::fxstage::kGuard;
using fixture::fxstage::kGuardChrnum;

// Every argument travels as a double, so the format may hold only floating conversions; whole
// numbers are written with %.0f. Unused arguments are ignored, and text beyond 159 characters is
// cut off.
std::string fmt(const char* format, double a = 0, double b = 0, double c = 0, double d = 0, double e = 0) {
    char buf[160];
    std::snprintf(buf, sizeof buf, format, a, b, c, d, e);
    return buf;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int countOf(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
    return n;
}

class AutoScripted : public autotest::AutoStage {
protected:
    // Reads the global at each call, so a case sees whichever player record is current at that
    // moment.
    static PlayerRecord& player() { return *g_CurrentPlayer; }
    // Moves only the prop, and only across the floor: height, tile and the collision position keep
    // their values. It suits the actions that measure from the prop's position, not checks on
    // collisionPos.
    static void placePlayer(float x, float z) {
        player().prop->pos.x = x;
        player().prop->pos.z = z;
    }
    // The cinema pad can point into the loaded setup's pads, so both cinema globals are cleared
    // before the base class tears the stage down; otherwise the next case would start with a
    // camera left over from this one.
    void TearDown() override {
        g_CinemaCameraPad = nullptr;
        gTavoViewCutscene = nullptr;
        AutoStage::TearDown();
    }
};

TEST_F(AutoScripted, FaceChrWaitsWhileTheChrStandsOnThePlayer) {
    const ChrRecord* guard = chrFindByLiteralId(kGuardChrnum);
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(guard->prop, nullptr);
    const Coord3d g = guard->prop->pos;
    // Frame 50, then the character's number. The player is moved afterwards, since the action
    // measures the direction when it runs and not when the variable is read.
    script({{"HALVO_AUTO_FACE_CHR_SCRIPT", "50:1"}});
    placePlayer(g.x + 0.5f, g.z + 0.5f); // dx² + dz² = 0.5
    // A yaw that none of the directions used here gives, so an unchanged value shows that the
    // action did nothing.
    player().yaw = 123.0f;
    pcMaybeApplyScriptedFaceChr(50);
    EXPECT_FLOAT_EQ(player().yaw, 123.0f);

    // Still pending: the same frame number again, the guard now along +x of the player.
    placePlayer(g.x - 100.0f, g.z);
    pcMaybeApplyScriptedFaceChr(50);
    // Yaw 0 looks along +z and grows toward -x, which puts +x at 270. The facing vector's x is
    // then -sin(270°) = 1, as the next check expects.
    EXPECT_NEAR(player().yaw, 270.0f, 1e-3);
    EXPECT_NEAR(player().facingDir.x, 1.0f, 1e-5) << "the look vectors follow the yaw";

    // From here the guard lies along +z, which would give yaw 0; staying at 270 shows that the
    // event was used up by the turn above.
    placePlayer(g.x, g.z - 100.0f); // done: it does not act again
    pcMaybeApplyScriptedFaceChr(50);
    EXPECT_NEAR(player().yaw, 270.0f, 1e-3);
}

TEST_F(AutoScripted, FaceCoordinateTurnsYawAndPitchFromThePlayersPosition) {
    // The deltas place the target relative to the player, and yaw and pitch are the angles
    // expected once the offsets are added. For +x with offset -100 that is 270 - 100 = 170; for
    // (-100, -100, 0) with offset 10 it is 90 + 10 = 100, with pitch -45 from equal drop and
    // distance. Where `acts` is false, the expected angles are not read.
    struct Case {
        float dx, dy, dz, yawOffset, pitchOffset;
        bool acts;
        float yaw, pitch;
    } cases[] = {
        {0, 0.5f, 0, 0, 0, false, 0, 0},     // straight above by less than 1: no direction
        {0, 2, 0, 0, -15, true, 0, 75},      // straight above: pitch 90 plus the offset
        {100, 0, 0, 0, 0, true, 270, 0},
        {100, 0, 0, 720, 0, true, 270, 0},   // whole turns of offset change nothing
        {100, 0, 0, -100, 0, true, 170, 0},
        {0, 0, 100, 0, 0, true, 0, 0},
        {-100, -100, 0, 10, 0, true, 100, -45}, // below the horizon the pitch is negative
        {0.5f, 0, 0.5f, 0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        const Coord3d p = player().prop->pos;
        // Three decimals keep the rounding of each coordinate within 0.0005, too little to lift
        // the 0.5 offsets to the distance of 1 at which a direction exists.
        const std::string item = fmt("60:%.3f:%.3f:%.3f:%.3f:%.3f", p.x + c.dx, p.y + c.dy, p.z + c.dz, c.yawOffset,
                                     c.pitchOffset);
        script({{"HALVO_AUTO_FACE_COORD_SCRIPT", item.c_str()}});
        player().yaw = 33.0f;
        player().pitch = -7.0f;
        // The turn speeds start above zero so that the checks can tell a reset from a value that
        // was already 0: a turn that acts must stop them, and one that is refused must leave them
        // alone.
        player().yawSpeed = player().pitchSpeed = 0.5f;
        pcMaybeApplyScriptedFaceCoord(60);
        SCOPED_TRACE(item);
        if (!c.acts) {
            EXPECT_FLOAT_EQ(player().yaw, 33.0f);
            EXPECT_FLOAT_EQ(player().yawSpeed, 0.5f);
            continue;
        }
        EXPECT_NEAR(player().yaw, c.yaw, 2e-3);
        EXPECT_NEAR(player().pitch, c.pitch, 0.01); // the game's own arc tangent
        EXPECT_EQ(player().yawSpeed, 0.0f);
        EXPECT_EQ(player().pitchSpeed, 0.0f);
    }
}

TEST_F(AutoScripted, TheExtraScriptAddsItsEventsAfterTheFirst) {
    const Coord3d p = player().prop->pos;
    const std::string first = fmt("10:%.1f:%.1f:%.1f", p.x + 100, p.y, p.z);
    // A range of frames in place of a single one. The action is called only at 12, so the event
    // must also be taken on a frame after the range's first.
    const std::string extra = fmt("11-12:%.1f:%.1f:%.1f", p.x - 100, p.y, p.z);
    script({{"HALVO_AUTO_FACE_COORD_SCRIPT", first.c_str()}, {"HALVO_AUTO_FACE_COORD_SCRIPT_EXTRA", extra.c_str()}});
    pcMaybeApplyScriptedFaceCoord(10);
    EXPECT_NEAR(player().yaw, 270.0f, 1e-3);
    // Yaw goes back to 0 so that the 90 below, the direction of -x, can come only from the extra
    // script's event.
    player().yaw = 0.0f;
    pcMaybeApplyScriptedFaceCoord(12);
    EXPECT_NEAR(player().yaw, 90.0f, 1e-3);
}

TEST_F(AutoScripted, ForcePlayerPlacesTheWholePositionOnTheChosenTile) {
    // The table below takes the addresses of bound pad 1 and pad 2, so both must exist before it
    // is built.
    ASSERT_GE(g_SetupBoundPadCount, 2);
    ASSERT_GE(g_SetupPadCount, 3);
    StanTile* const ownTile = player().stanTile;
    ASSERT_NE(ownTile, nullptr);
    // The tail holds an eye height and then a pad. A height of 0.5 is not used as given: the
    // player's standHeight of 150 takes its place, or 160.33334 when standHeight is only 1. Pad 2
    // means the setup's pad 2, 10001 means bound pad 1, and -1 or no pad keeps the player's own
    // tile.
    struct Case {
        const char* tail;  // after frame:x:y:z:yaw:pitch
        float standHeight; // the player's base height
        float headY;       // the eye offset before
        float eye;         // the eye height used
        float headYAfter;
        StanTile* tile;
    } cases[] = {
        {":0.5", 150.0f, 170.0f, 150.0f, 150.0f, ownTile},
        {":0.5", 1.0f, 170.0f, 160.33334f, 160.33334f, ownTile},
        {":120", 150.0f, 170.0f, 120.0f, 120.0f, ownTile},
        {"", 150.0f, 170.0f, 170.0f, 170.0f, ownTile}, // no height: the eye offset as it stands
        {":130:10001", 150.0f, 170.0f, 130.0f, 130.0f, g_CurrentSetup.boundPads[1].pad.stan},
        {":130:2", 150.0f, 170.0f, 130.0f, 130.0f, g_CurrentSetup.pads[2].stan},
        {":130:-1", 150.0f, 170.0f, 130.0f, 130.0f, ownTile},
    };
    // The forced y is the height of the eye, not of the feet, so the floor is found by
    // subtraction: 180 - 150 = 30 in the first case.
    constexpr float x = -20.0f, y = 180.0f, z = 420.0f;
    for (const Case& c : cases) {
        const std::string item = "70:-20:180:420:400:-5" + std::string(c.tail);
        SCOPED_TRACE(item);
        // A pad without a tile would make the tile checks below pass or fail for the wrong reason,
        // so the case stops here.
        ASSERT_NE(c.tile, nullptr);
        script({{"HALVO_AUTO_FORCE_PLAYER_SCRIPT", item.c_str()}});
        PlayerRecord& r = player();
        // An earlier pass may have left the player on a pad's tile. Without this, the last case,
        // whose pad is -1, would keep that tile and not ownTile.
        r.stanTile = ownTile;
        r.standHeight = c.standHeight;
        r.headPos.y = c.headY;
        // Speeds and push start away from zero, and the room below at -1, so that each value
        // checked afterwards must have been written by the action.
        r.forwardSpeed = r.strafeSpeed = r.yawSpeed = r.pitchSpeed = 0.3f;
        r.pushVelocity = {1, 2, 3};
        g_BgCurrentRoom = -1;
        pcMaybeApplyScriptedForcePlayer(70);

        EXPECT_FLOAT_EQ(r.headPos.y, c.headYAfter);
        EXPECT_FLOAT_EQ(r.floorHeight, y - c.eye);
        // The accumulator is expected to hold the floor height divided by 0.17, so a floor of 30
        // gives about 176.47. The position accumulator further down follows the same pattern with
        // 0.1: z = 420 gives 4200.
        EXPECT_FLOAT_EQ(r.floorEaseAcc, (y - c.eye) / 0.17f);
        EXPECT_EQ(r.stanTile, c.tile);
        EXPECT_EQ(r.prop->floorTile, c.tile);
        // The current and previous collision positions and the prop must agree; a previous
        // position left behind would look like a long move from the old place to the new one.
        for (const Coord3d& at : {r.collisionPos, r.prop->pos, r.prevCollisionPos}) {
            EXPECT_FLOAT_EQ(at.x, x);
            EXPECT_FLOAT_EQ(at.y, y);
            EXPECT_FLOAT_EQ(at.z, z);
        }
        EXPECT_FLOAT_EQ(r.smoothPosAcc.z, z / 0.1f);
        // The script asks for 400, which is brought into one turn: 400 - 360 = 40. The pitch of -5
        // passes through unchanged.
        EXPECT_NEAR(r.yaw, 40.0f, 1e-3);
        EXPECT_FLOAT_EQ(r.pitch, -5.0f);
        EXPECT_EQ(r.forwardSpeed, 0.0f);
        EXPECT_EQ(r.yawSpeed, 0.0f);
        EXPECT_EQ(r.pitchSpeed, 0.0f);
        EXPECT_EQ(r.pushVelocity.y, 0.0f);
        EXPECT_EQ(g_BgCurrentRoom, getTileRoom(c.tile));
    }
}

TEST_F(AutoScripted, DeathCameraWaitsOnceForTheDeathThenSwitches) {
    script({{"HALVO_AUTO_CAMERA_MODE_FRAME", "100"},
            {"HALVO_AUTO_CAMERA_MODE", "death"},
            {"HALVO_AUTO_DAMAGE_TAVO_FRAME", "104"},
            {"HALVO_AUTO_DAMAGE_TAVO_AMOUNT", "10"}});
    // The scripted damage has to kill the player, which an invincible player would not allow.
    player().invincible = 0;
    g_CameraMode = 4;
    testing::internal::CaptureStderr();
    // Both stay -1 until their event is seen and then keep the first frame at which it was, so a
    // later change cannot overwrite them.
    int switchedAt = -1, diedAt = -1;
    for (int32_t f = 95; f <= 110; f++) {
        // Runs the frame's whole schedule rather than a single action, since the order of damage
        // and camera within one frame is part of what is checked.
        autoRunFrameEvents(f);
        if (diedAt < 0 && player().isDead) diedAt = f;
        if (switchedAt < 0 && g_CameraMode == 5) switchedAt = f;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // The camera is due from frame 100 and the death comes at 104, so four reads find the player
    // alive; they must print the waiting line once between them.
    EXPECT_EQ(countOf(err, "[HALVO-PC] waiting to force death camera until Tavo is dead; use "
                           "HALVO_AUTO_DAMAGE_TAVO_FRAME/AMOUNT for a natural setup\n"),
              1)
        << err;
    EXPECT_EQ(diedAt, 104);
    // The damage comes before the camera in the frame's schedule, so the camera switches on that read.
    EXPECT_EQ(switchedAt, 104);
}

TEST_F(AutoScripted, CameraModeLinesAndTheUnseededCinema) {
    // Each case starts from camera mode 2, so an expected 2 means that the mode was refused or is
    // still waiting. Modes can be given by name or by number, including hexadecimal: "fp" ends at
    // 4, "end" at 7 and "0x3" at 3. Without a frame even an invalid mode prints nothing.
    struct Case {
        const char* frame;
        const char* mode;
        const char* pad;
        const char* line; // printed exactly once over the frames, or null for no line at all
        int32_t cameraMode; // after the frames, from 2
        bool cinemaPadSet;
    } cases[] = {
        {"5", "9", nullptr, "[HALVO-PC] invalid HALVO_AUTO_CAMERA_MODE='9'; camera-mode automation disabled\n", 2,
         false},
        {nullptr, "9", nullptr, nullptr, 2, false},
        {"5", "posend", nullptr,
         "[HALVO-PC] refusing unseeded posend camera force; set HALVO_AUTO_CAMERA_POSEND_PAD to a valid setup pad\n",
         2, false},
        {"5", "posend", "600",
         "[HALVO-PC] waiting to force posend camera; HALVO_AUTO_CAMERA_POSEND_PAD=600 is not available yet\n", 2,
         false},
        {"5", "end", "10001", nullptr, 7, true},
        {"5", "fp", nullptr, nullptr, 4, false},
        {"7", "0x3", nullptr, nullptr, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.frame ? c.frame : "-") + " " + c.mode);
        script({{"HALVO_AUTO_CAMERA_MODE", c.mode}});
        // These can follow `script` because it leaves the families unread, and the first call in
        // the loop below is what reads them.
        if (c.frame) testsupport::setSwitch("HALVO_AUTO_CAMERA_MODE_FRAME", c.frame);
        if (c.pad) testsupport::setSwitch("HALVO_AUTO_CAMERA_POSEND_PAD", c.pad);
        g_CinemaCameraPad = nullptr;
        gTavoViewCutscene = nullptr;
        g_CameraMode = 2;
        testing::internal::CaptureStderr();
        // Starts before the frame and runs past it: thirteen calls in all, so a line that was
        // repeated on each waiting frame would be counted several times.
        for (int32_t f = 0; f <= 12; f++) pcMaybeApplyScriptedCameraMode(f);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.line) {
            EXPECT_EQ(countOf(err, c.line), 1) << err;
        } else {
            // Only the action's own prefix is ruled out; other output on stderr does not fail the
            // case.
            EXPECT_EQ(err.find("[HALVO-PC]"), std::string::npos) << err;
        }
        EXPECT_EQ(g_CameraMode, c.cameraMode);
        EXPECT_EQ(g_CinemaCameraPad != nullptr, c.cinemaPadSet);
        if (c.cinemaPadSet) {
            // 10001 names bound pad 1, by the same numbering as in the forced player script.
            EXPECT_EQ(g_CinemaCameraPad, &g_CurrentSetup.boundPads[1].pad);
        }
    }
}

TEST_F(AutoScripted, CameraModeWaitsOutTheTitleStageAndAPlayerWithoutAProp) {
    script({{"HALVO_AUTO_CAMERA_MODE_FRAME", "5"}, {"HALVO_AUTO_CAMERA_MODE", "fp"}});
    g_CameraMode = 2;
    g_MainStageNum = 90; // the title stage is being loaded
    pcMaybeApplyScriptedCameraMode(5);
    EXPECT_EQ(g_CameraMode, 2);
    // With no stage waiting to load, the missing prop is the only thing left that can hold the
    // camera back.
    g_MainStageNum = -1;
    PropRecord* prop = player().prop;
    player().prop = nullptr;
    pcMaybeApplyScriptedCameraMode(6);
    EXPECT_EQ(g_CameraMode, 2);
    player().prop = prop;
    pcMaybeApplyScriptedCameraMode(7); // from its frame on, until it can act
    EXPECT_EQ(g_CameraMode, 4);
}

TEST_F(AutoScripted, HandAmmoSetsTheMagazineAndTheReserveOfTheHandsType) {
    // The fixture's pistol in the right hand, the left one empty.
    player().hands[0].heldItem = fixture::fxstage::kWeaponItem;
    player().hands[1].heldItem = 0;
    // The type comes from the game's own tables and is then checked, because it serves as an index
    // into the reserves; 1 to 29 are the types for which a reserve is written.
    const int32_t rightItem = getCurrentPlayerWeaponId(0);
    const int32_t rightType = get_ammo_type_for_weapon(rightItem);
    ASSERT_GE(rightType, 1) << rightItem;
    ASSERT_LE(rightType, 29);
    const int32_t leftType = get_ammo_type_for_weapon(getCurrentPlayerWeaponId(1));
    ASSERT_FALSE(leftType >= 1 && leftType <= 29) << "the empty hand has no ammunition type";

    // Each item is frame, hand, magazine and reserve, with hand 0 the right and 1 the left. The
    // trace variable is set to 0, and the lines checked below are expected all the same.
    script({{"HALVO_AUTO_SET_HAND_AMMO_SCRIPT", "10:2:5:5,11:0:7:33,12:1:4:44"}, {"HALVO_TRACE_SCRIPTED_AMMO", "0"}});
    // A copy of every reserve, kept up to date by hand with the one change expected. Comparing the
    // whole array at the end also catches a write to some other type.
    int32_t reserves[PLAYER_AMMO_TYPES];
    std::copy(std::begin(player().ammoReserve), std::end(player().ammoReserve), reserves);
    const int32_t rightLoaded = *currentPlayerHandLoadedAmmo(0), leftLoaded = *currentPlayerHandLoadedAmmo(1);
    testing::internal::CaptureStderr();
    pcMaybeApplyScriptedSetHandAmmo(10); // hand 2: never applied
    EXPECT_EQ(*currentPlayerHandLoadedAmmo(0), rightLoaded);
    EXPECT_EQ(*currentPlayerHandLoadedAmmo(1), leftLoaded);
    pcMaybeApplyScriptedSetHandAmmo(11);
    EXPECT_EQ(*currentPlayerHandLoadedAmmo(0), 7);
    EXPECT_EQ(player().ammoReserve[rightType], 33);
    reserves[rightType] = 33;
    pcMaybeApplyScriptedSetHandAmmo(12); // the left hand's type is outside 1..29: reserves stay
    EXPECT_EQ(*currentPlayerHandLoadedAmmo(1), 4);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::equal(std::begin(reserves), std::end(reserves), std::begin(player().ammoReserve)));
    EXPECT_NE(err.find(fmt("[AUTO_SET_HAND_AMMO] frame=11 hand=0 weapon=%.0f ammo_type=%.0f mag=7 reserve=33\n",
                           rightItem, rightType)),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("frame=12 hand=1 weapon="), std::string::npos) << err;
    // A reserve of -1 in the line marks a hand whose type has none, although the script gave 44;
    // the magazine is set to 4 regardless.
    EXPECT_NE(err.find("mag=4 reserve=-1\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("frame=10"), std::string::npos) << err;
}

TEST_F(AutoScripted, AFailedWarpStaysPendingForItsFrameOnly) {
    script({{"HALVO_AUTO_WARP_SCRIPT", "20:2"}});
    const PadRecord& pad = g_CurrentSetup.pads[2];
    // Copied by value, so the comparisons below are made against the place before the warp and not
    // against the live record.
    const Coord3d start = player().collisionPos;
    PropRecord* prop = player().prop;
    player().prop = nullptr; // the warp cannot place the player
    pcMaybeApplyScriptedWarp(20);
    // Put back before the next frame, so that frame 21 is refused for its number and not for the
    // missing prop.
    player().prop = prop;
    pcMaybeApplyScriptedWarp(21); // later frames do not try it again
    EXPECT_EQ(player().collisionPos.x, start.x);
    EXPECT_EQ(player().collisionPos.z, start.z);
    pcMaybeApplyScriptedWarp(20); // the same frame number again does
    EXPECT_FLOAT_EQ(player().collisionPos.x, pad.pos.x);
    EXPECT_FLOAT_EQ(player().collisionPos.z, pad.pos.z);
}

TEST_F(AutoScripted, OutsideDeterministicRunsOnlyAutoAimActs) {
    // Items may be separated by semicolons as well as commas, and any non-zero number turns
    // auto-aim on: 0x10 is reported as enabled=1.
    script({{"HALVO_AUTO_WARP_SCRIPT", "30:2"}, {"HALVO_AUTO_AUTOAIM_SCRIPT", "30:0;31:0x10"}});
    g_deterministic = 0;
    cur_player_set_autoaim(1);
    // Some target is needed here, since switching auto-aim off must also let go of whatever it was
    // following.
    player().autoAimYTarget = player().prop;
    const Coord3d start = player().collisionPos;
    testing::internal::CaptureStderr();
    pcMaybeApplyScriptedAutoAim(30);
    pcMaybeApplyScriptedWarp(30);
    EXPECT_EQ(cur_player_get_autoaim(), 0);
    EXPECT_EQ(player().autoAimYTarget, nullptr);
    EXPECT_EQ(player().collisionPos.x, start.x);
    pcMaybeApplyScriptedAutoAim(31);
    EXPECT_EQ(cur_player_get_autoaim(), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    // Both lines are searched as one string, so they must be adjacent and in order; the warp tried
    // between the two calls may not print anything there.
    EXPECT_NE(err.find("[AUTO_AUTOAIM] frame=30 enabled=0\n[AUTO_AUTOAIM] frame=31 enabled=1\n"), std::string::npos)
        << err;
    // The warp was read all the same: a deterministic read of its frame applies it.
    g_deterministic = 1;
    pcMaybeApplyScriptedWarp(30);
    EXPECT_FLOAT_EQ(player().collisionPos.x, g_CurrentSetup.pads[2].pos.x);
}

TEST_F(AutoScripted, WarpFormsFromTheFieldsGivenOrTheFallbackVariables) {
    const ChrRecord* guard = chrFindByLiteralId(kGuardChrnum);
    ASSERT_NE(guard, nullptr);
    const Coord3d g = guard->prop->pos;
    const PadRecord& pad2 = g_CurrentSetup.pads[2]; // looks along -z, so its right is -x
    // The expected place is x and z, unless `toward` is set. Pad 2 looks along -z, so a forward
    // offset of -30 gives z + 30. The guard's angle runs the other way from the player's yaw: 90
    // is +x here, while a yaw of 270 faces it.
    struct Case {
        std::vector<std::pair<const char*, const char*>> vars;
        float x, z;
        float toward = 0; // above 0: this far from the guard toward where the player stood instead
    } cases[] = {
        {{{"HALVO_AUTO_WARP_SCRIPT", "9:2"}}, pad2.pos.x, pad2.pos.z},
        {{{"HALVO_AUTO_WARP_SCRIPT", "9:2:40"}}, pad2.pos.x - 40, pad2.pos.z}, // right alone: forward 0
        {{{"HALVO_AUTO_WARP_SCRIPT", "9:2:0:-30:5"}}, pad2.pos.x, pad2.pos.z + 30},
        {{{"HALVO_AUTO_WARP_FRAME", "9"}, {"HALVO_AUTO_WARP_PAD", "2"}, {"HALVO_AUTO_WARP_PAD_FORWARD_OFFSET", "25"}},
         pad2.pos.x, pad2.pos.z - 25},
        {{{"HALVO_AUTO_WARP_FRAME", "9"}, {"HALVO_AUTO_WARP_PAD", "2"}}, pad2.pos.x, pad2.pos.z},
        {{{"HALVO_AUTO_WARP_CHR_SCRIPT", "9:1:50:90"}}, g.x + 50, g.z},  // at the angle (+x)
        {{{"HALVO_AUTO_WARP_CHR_SCRIPT", "9:1:50:"}}, 0, 0, 50},        // no angle: toward the player
        {{{"HALVO_AUTO_WARP_CHR_SCRIPT", "9:1"}}, 0, 0, 96},            // the default distance
    };
    for (const Case& c : cases) {
        script({});
        // `script` takes only a literal list, so the vector's variables are set by hand after it
        // has cleared the rest. The reset that follows makes the configuration read them afresh.
        for (const auto& [name, value] : c.vars) setenv(name, value, 1);
        port_env_reset_for_tests();
        SCOPED_TRACE(std::string(c.vars[0].first) + "=" + c.vars[0].second);
        // Every case sets out from the same pad, as the player's position decides the direction
        // when the guard warp has no angle.
        ASSERT_EQ(portWarpTavoToPad(0), 1); // the start pad, south of the guard and of pad 2
        float x = c.x, z = c.z;
        // Worked out before the warp moves the player: the direction from guard to player, brought
        // to length 1 and multiplied by the distance. With no distance in the script, 96 is
        // expected.
        if (c.toward > 0) {
            const float dx = player().prop->pos.x - g.x, dz = player().prop->pos.z - g.z;
            const float len = std::sqrt(dx * dx + dz * dz);
            x = g.x + dx / len * c.toward;
            z = g.z + dz / len * c.toward;
        }
        // Both actions are called for every case; the one whose variables are unset has no event
        // and leaves the player where the other put it.
        pcMaybeApplyScriptedWarp(9);
        pcMaybeApplyScriptedWarpChr(9);
        EXPECT_NEAR(player().collisionPos.x, x, 0.05f);
        EXPECT_NEAR(player().collisionPos.z, z, 0.05f);
    }

    // A fallback without every required value gives no event; a negative pad none either.
    for (const char* pad : {"-1", "x"}) {
        script({{"HALVO_AUTO_WARP_FRAME", "9"}, {"HALVO_AUTO_WARP_PAD", pad}});
        ASSERT_EQ(portWarpTavoToPad(0), 1);
        const float x = player().collisionPos.x;
        testing::internal::CaptureStderr();
        pcMaybeApplyScriptedWarp(9);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(player().collisionPos.x, x) << pad;
    }
    const Coord3d p = player().prop->pos;
    // A frame, x and y are given but no z, so no event may be made with z filled in as 0.
    script({{"HALVO_AUTO_FACE_COORD_FRAME", "9"}, {"HALVO_AUTO_FACE_COORD_X", "1000"}, {"HALVO_AUTO_FACE_COORD_Y", "0"}});
    player().yaw = 12.0f;
    pcMaybeApplyScriptedFaceCoord(9);
    EXPECT_FLOAT_EQ(player().yaw, 12.0f) << "z is required";
    const std::string x = std::to_string(p.x + 100), y = std::to_string(p.y), z = std::to_string(p.z);
    script({{"HALVO_AUTO_FACE_COORD_FRAME", "9"},
            {"HALVO_AUTO_FACE_COORD_X", x.c_str()},
            {"HALVO_AUTO_FACE_COORD_Y", y.c_str()},
            {"HALVO_AUTO_FACE_COORD_Z", z.c_str()},
            {"HALVO_AUTO_FACE_COORD_PITCH_OFFSET", "20"}});
    pcMaybeApplyScriptedFaceCoord(9);
    EXPECT_NEAR(player().yaw, 270.0f, 1e-3);
    // The target is level with the player, so the pitch is 0 plus the offset of 20.
    EXPECT_NEAR(player().pitch, 20.0f, 1e-3);
}

TEST_F(AutoScripted, TankAimWaitsForThePlayerToDriveATank) {
    const Coord3d p = player().prop->pos;
    const std::string item = fmt("15:%.1f:%.1f:%.1f", p.x, p.y, p.z + 300);
    script({{"HALVO_AUTO_TANK_FACE_COORD_SCRIPT", item.c_str()}, {"HALVO_VERBOSE", "1"}});
    // These tank globals do not belong to the player record, so the test puts them back itself
    // before its last checks.
    const int32_t savedFlag = in_tank_flag;
    const float savedHull = g_TankOrientationAngle;
    g_TankOrientationAngle = 0.0f;
    in_tank_flag = 0;
    // A turret angle other than the expected 0, so that both the wait and the later turn can be
    // seen.
    g_TankTurretAngle = 1.0f;
    testing::internal::CaptureStderr();
    pcMaybeApplyScriptedTankFaceCoord(15);
    const std::string idle = testing::internal::GetCapturedStderr();
    EXPECT_FLOAT_EQ(g_TankTurretAngle, 1.0f);
    // Verbose output is on, so the missing line shows that the action did not run, not that it
    // kept quiet.
    EXPECT_EQ(idle.find("[AUTO_TANK_FACE_COORD]"), std::string::npos);
    in_tank_flag = 1; // pending: the same frame number again, now driving
    testing::internal::CaptureStderr();
    pcMaybeApplyScriptedTankFaceCoord(15);
    const std::string err = testing::internal::GetCapturedStderr();
    in_tank_flag = savedFlag;
    g_TankOrientationAngle = savedHull;
    EXPECT_NEAR(g_TankTurretAngle, 0.0f, 1e-3) << "the point lies straight ahead along +z";
    EXPECT_NE(err.find(fmt("[AUTO_TANK_FACE_COORD] frame=15 target=(%.1f,%.1f,%.1f)\n", p.x, p.y, p.z + 300)),
              std::string::npos)
        << err;
}

TEST_F(AutoScripted, VerboseLinesOfTheFacingAndForcedActions) {
    const Coord3d p = player().prop->pos;
    const std::string face = fmt("5:%.1f:%.1f:%.1f", p.x + 100, p.y, p.z);
    // One script call holds both actions, because each call clears the variables of the one
    // before. The forced player's item ends in height 150 and pad -1, which the second line must
    // repeat.
    script({{"HALVO_VERBOSE", "1"},
            {"HALVO_AUTO_FACE_COORD_SCRIPT", face.c_str()},
            {"HALVO_AUTO_FORCE_PLAYER_SCRIPT", "6:-20:180:420:10:0:150:-1"}});
    testing::internal::CaptureStderr();
    pcMaybeApplyScriptedFaceCoord(5);
    pcMaybeApplyScriptedForcePlayer(6);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(fmt("[AUTO_FACE_COORD] frame=5 target=(%.1f,%.1f,%.1f) yaw=270.00 pitch=0.00 yoff=0.00 "
                           "poff=0.00 dx=100.0 dy=0.0 dz=0.0\n",
                           p.x + 100, p.y, p.z)),
              std::string::npos)
        << err;
    // Read after the action: with pad -1 the player keeps the same tile, whose room is the one
    // printed.
    EXPECT_NE(err.find(fmt("[AUTO_FORCE_PLAYER] frame=6 pos=(-20.00,180.00,420.00) yaw=10.00 pitch=0.00 "
                           "height=150.00 pad=-1 room=%.0f\n",
                           getTileRoom(player().stanTile))),
              std::string::npos)
        << err;
}

} // namespace
