// The player's third-person body on the fixture stage: the scripted camera's tile, the body and head a
// costume gives, the held weapon and the buffer it must fit, the intro animation, the detach and the
// hand-off, and the body tick: root motion during the intro and another player's body in multiplayer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/anim/anim.h"
#include "game/chr/chr.h"
#include "game/deb/debmenu.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/ob/ob.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/player/player_local.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "formats/prop_models.h"
#include "support/chr_body.h"
#include "support/standard_image.h"
#include "support/mp_settings.h"
#include "support/switches.h"
#include "tests/game/tavoview/tavoview_players.h"

namespace {

// An all-zero path record. The intro body is loaded only while g_IntroSwirl is not null, so the
// intro tests point it here.
IntroSwirlRecord dummySwirl{};

// Null means the prop has no body: either there is no prop, or its record was never set or was
// cleared by a detach.
ChrRecord* bodyOf(PropRecord* prop) { return prop ? static_cast<ChrRecord*>(prop->record) : nullptr; }
// The offset counts from the start of the loaded animation table, so this may be called only after
// load() has filled ptr_animation_table.
AnimHeader* animAt(uint32_t offset) { return reinterpret_cast<AnimHeader*>(ptr_animation_table + offset); }

// Whether the item carries every one of the bits (the flag test answers for any of them).
bool hasEach(int32_t item, uint32_t bits) {
    // The shift drops the top bit after 32 rounds, which makes `bit` 0 and ends the loop. With no
    // bits asked for the answer is true, which lets heldItem search by the excluded flags alone.
    for (uint32_t bit = 1; bit; bit <<= 1)
        if ((bits & bit) && !tavowalkItemCheckBitflags(item, bit)) return false;
    return true;
}

// The first item of 2..30 with a held model whose flags match: `want` bits set, `without` bits clear.
int32_t heldItem(uint32_t want, uint32_t without) {
    // An item with any one of the `without` bits is passed over. The range is the one heldImage
    // gives a gun model to, and -1 means that nothing matched, which callers check before they use
    // the item.
    for (int32_t item = 2; item <= 30; ++item)
        if (getPropForHeldItem(uint32_t(item)) >= 0 && hasEach(item, want) && !tavowalkItemCheckBitflags(item, without))
            return item;
    return -1;
}

// Every test calls load() itself because the number of players differs. The tests then change
// globals and the current player's record directly, and TearDown puts the globals back whatever
// the test did.
class BodyStage : public ::testing::Test {
protected:
    void TearDown() override {
        g_CameraMode = 4;
        g_IntroSwirl = nullptr;
        g_IntroAnimationIndex = 0;
        starting_weapon[0] = starting_weapon[1] = 0;
        // These flags let each message out once a run. Left set, they would silence a message that
        // a later test waits for.
        g_tavoBody.warnedUnavailable = g_tavoBody.warnedAlias = g_tavoBody.warnedHead = false;
        g_tavoBody.warnedWeapon = g_tavoBody.warnedSnap = false;
        set_cur_player(0);
        platformReleaseRom();
    }
    // The standard image with the gun model under every held-weapon model of items 2 to 30.
    static const fixture::Image& heldImage() {
        // The image is built once and shared by all the tests. Items without a held model give a
        // negative row and are skipped, and the grenade keeps the model it already has in the
        // standard image.
        static const fixture::Image img = [] {
            fixture::Image i = testsupport::standardImage();
            for (int32_t item = 2; item <= 30; ++item) {
                const int32_t row = getPropForHeldItem(uint32_t(item));
                if (row >= 0 && row != fixture::kFxGrenadePropModel)
                    fixture::fxPutModel(i, propmodels::kRows[row].file, fixture::fxGunModel());
            }
            return i;
        }();
        return img;
    }
    // The animation table and the weapon groups must exist before the stage is loaded, because
    // starting a one-player stage already builds a body. A failed ASSERT here returns only from
    // load(), not from the test that called it.
    void load(int players) {
        ASSERT_EQ(testsupport::propStageBoot(heldImage()), "");
        testing::internal::CaptureStderr();
        alloc_load_expand_ani_table();
        init_weapon_animation_groups_maybe();
        testing::internal::GetCapturedStderr();
        ASSERT_NE(ptr_animation_table, nullptr);
        testsupport::propStageLoad(players);
        testsupport::mpSetupReset();
        // Starting the stage enters first person, which builds the one-player body; the tests build
        // their own from a bare prop.
        if (players == 1) {
            ASSERT_NE(rec().bodyModel, nullptr);
            // This takes the body off again and sets the disarm flag as a side effect, so the flag
            // is cleared on the next line to give the test a neutral start.
            maybe_solo_intro_camera_handler();
            g_tavoviewForceDisarm = 0;
        }
        // The build during stage start may already have used up the messages, so the flags are
        // cleared again after it.
        g_tavoBody.warnedUnavailable = g_tavoBody.warnedAlias = g_tavoBody.warnedHead = false;
        g_tavoBody.warnedWeapon = g_tavoBody.warnedSnap = false;
        set_cur_player(0);
        ASSERT_NE(g_CurrentPlayer->prop, nullptr);
        // One clock tick per call keeps the counts of turns and frames in the tests exact.
        g_ClockTimer = 1;
        g_GlobalTimerDelta = 1.0f;
    }
    static PlayerRecord& rec() { return *g_CurrentPlayer; }
    static PropRecord* prop() { return g_CurrentPlayer->prop; }
    // Builds the body, returning what it printed on standard error.
    static std::string build() {
        // Only the output of this one call is captured, so an empty string proves that the build
        // itself reported nothing.
        testing::internal::CaptureStderr();
        solo_char_load();
        return testing::internal::GetCapturedStderr();
    }
};

// ---- The scripted camera's tile ----

TEST_F(BodyStage, AnUnmovedCameraKeepsItsTileAndGroundPosition) {
    load(1);
    rec().viewMode = 1;
    // The eye stands 150 above the prop, so the floor tile of the prop is also the tile under the
    // camera.
    Coord3d eye = {prop()->pos.x, prop()->pos.y + 150.0f, prop()->pos.z}, look = {0, 0, 0}, up = {0, 1, 0};
    tavoviewSetCurrentPlayerPosition(&eye, &look, &up, prop()->floorTile, &eye);
    ASSERT_NE(rec().camTile, nullptr);
    StanTile* tile = rec().camTile;
    // Values that no resolve would produce. If y is still 2 after the second call, the function
    // returned early without storing a new ground position.
    rec().camGroundPos = {1, 2, 3}; // a store would overwrite it
    tavoviewSetCurrentPlayerPosition(&eye, &look, &up, nullptr, &eye);
    EXPECT_EQ(rec().camTile, tile);
    EXPECT_EQ(rec().camGroundPos.y, 2.0f);
    // A camera-mode set-up clears the tile: the same camera then resolves afresh.
    rec().camTile = nullptr;
    tavoviewSetCurrentPlayerPosition(&eye, &look, &up, nullptr, &eye);
    EXPECT_EQ(rec().camTile, tile);
    EXPECT_FLOAT_EQ(rec().camGroundPos.y, stanGetPositionYValue(tile, eye.x, eye.z));
}

TEST_F(BodyStage, TheEyesTileComesFromTheHintRoomThenAllRoomsThenTheNearestTile) {
    load(1);
    rec().viewMode = 1;
    StanTile* own = prop()->floorTile;
    ASSERT_NE(own, nullptr);
    StanTile* elsewhere = nullptr;
    // Any tile of another room serves as the wrong hint; the loop stops at the first one.
    for (StanTile* t = stanFirstTile(); t && !elsewhere; t = stanNextTile(t))
        if (t->room != own->room) elsewhere = t;
    ASSERT_NE(elsewhere, nullptr);
    const Coord3d above = {prop()->pos.x, prop()->pos.y + 150.0f, prop()->pos.z};
    // So far to the side that no tile lies under it, which leaves only the search for the nearest
    // tile.
    const Coord3d outside = {above.x + 100000.0f, above.y, above.z};
    struct Case {
        const char* name;
        Coord3d eye;
        StanTile* hint;
        bool expectOwn; // else a tile other than the hint, found by nearness
    } cases[] = {
        {"in the hint's room", above, own, true},
        {"not in the hint's room: all rooms", above, elsewhere, true},
        {"under no tile: the nearest", outside, elsewhere, false},
    };
    for (const Case& c : cases) {
        // The remembered tile of the case before must go, or an unmoved eye would skip the lookup
        // that this case is about.
        rec().camTile = nullptr;
        Coord3d eye = c.eye, look = {0, 0, 0}, up = {0, 1, 0};
        testsupport::ScopedSwitch verbose("HALVO_VERBOSE", "1");
        testing::internal::CaptureStdout();
        tavoviewSetCurrentPlayerPosition(&eye, &look, &up, c.hint, &eye);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("[FROZEN_ROOM] pos="), std::string::npos) << c.name;
        ASSERT_NE(rec().camTile, nullptr) << c.name;
        if (c.expectOwn) {
            EXPECT_EQ(rec().camTile, own) << c.name;
        } else {
            // Copies are passed because the search takes pointers to the coordinates, while the
            // eye is still needed unchanged for the height check below.
            float x = eye.x, y = eye.y, z = eye.z;
            EXPECT_EQ(rec().camTile, stanFindNearestTilePoint(&x, &y, &z, 0.0f)) << c.name;
        }
        EXPECT_FLOAT_EQ(rec().camGroundPos.y, stanGetPositionYValue(rec().camTile, eye.x, eye.z)) << c.name;
        EXPECT_EQ(rec().camEye.x, eye.x) << c.name;
    }
}

using NoStage = tavoviewtest::Players;

TEST_F(NoStage, BothViewModeSettersStoreTheSameField) {
    // Two setters write one field, so a change to the storage of one has to keep the other in
    // step.
    currentPlayerSetViewMode(1);
    EXPECT_EQ(record().viewMode, 1);
    currentPlayerSetField00(0);
    EXPECT_EQ(record().viewMode, 0);
}

// ---- Building the body ----

TEST(BodyChoice, CostumeAndFolderChoiceChooseTheBodyAndHead) {
    // A choice other than 0 decides the head whatever the costume: 1 to 3 give 78, 4 and 5 give
    // 75. With choice 0 the costume brings its own head, as 2 does with 76. Costume 8 takes even
    // its body from the choice: 5 for choice 1, and 23 for choice 4.
    struct Case {
        int32_t costume, choice, body, head;
    } cases[] = {
        {1, 0, 5, 78}, {0, 0, 23, 75}, {0, 2, 23, 78}, {1, 4, 5, 75}, {5, 3, 5, 78}, {2, 0, 24, 76},
        {2, 1, 24, 78}, {3, 0, 22, 74}, {3, 5, 22, 75}, {4, 3, 25, 78}, {8, 1, 5, 78}, {8, 4, 23, 75},
        {9, 0, 23, 75},
    };
    for (const Case& c : cases) {
        // Starting at -1 makes an output that was never written fail the comparison.
        int32_t body = -1, head = -1;
        tavoviewSoloBodyAndHead(c.costume, c.choice, &body, &head);
        EXPECT_EQ(body, c.body) << c.costume << "/" << c.choice;
        EXPECT_EQ(head, c.head) << c.costume << "/" << c.choice;
    }
}

TEST_F(BodyStage, TheCostumesBodyIsBuiltWithItsHeadAttached) {
    load(1);
    // Costume 3 stands for body 22, whose file name the built model must carry.
    rec().costume = 3;
    build();
    ASSERT_NE(rec().bodyModel, nullptr);
    EXPECT_STREQ(rec().bodyModel->header->name, c_item_entries[22].fileName);
    // The head hangs under a switch node of the body model, so a child below that node shows that
    // the head was attached and not just loaded.
    const ModelNode* headNode = modelGetSwitchNodeBounded(rec().bodyModel->header, fixture::fxchr::kHeadSwitch);
    ASSERT_NE(headNode, nullptr);
    EXPECT_NE(headNode->child, nullptr);
}

TEST_F(BodyStage, TheBodyStandsOnThePropAsAPlayerAtTheScaledSize) {
    load(1);
    rec().costume = 1;
    // The hands are marked hidden first, so that the zeros checked below can only come from the
    // build.
    rec().handModelHidden[0] = rec().handModelHidden[1] = 1;
    EXPECT_EQ(build(), "");
    ChrRecord* chr = bodyOf(prop());
    ASSERT_NE(chr, nullptr);
    EXPECT_EQ(prop()->type, kPropPlayer);
    EXPECT_EQ(chr->model, rec().bodyModel);
    EXPECT_EQ(chr->action, uint8_t(ChrAction::STAND));
    EXPECT_TRUE(chr->chrflags & ChrFlag::SNAP_TO_FLOOR);
    // The model scale is a product of three factors: 0.97, about 0.1, and the scale of entry 5,
    // which is the body of costume 1.
    EXPECT_FLOAT_EQ(rec().bodyModel->scale, 0.97f * 0.100000009f * c_item_entries[5].scale);
    EXPECT_EQ(rec().handModelHidden[0], 0);
    EXPECT_EQ(rec().handModelHidden[1], 0);
    // A second load readies the body that is there.
    ModelInstance* model = rec().bodyModel;
    // With a body in place the build must not make another one. Code that keeps a pointer to the
    // model relies on it staying the same.
    build();
    EXPECT_EQ(rec().bodyModel, model);
}

TEST_F(BodyStage, DuringTheSwirlTheBodyHoldsTheStartingWeapon) {
    load(1);
    const int32_t gun = heldItem(ITEM_FLAG_GUN, 0);
    ASSERT_GT(gun, 0);
    starting_weapon[0] = gun;
    // Camera mode 3 is the swirl. The build takes the starting weapon from starting_weapon[0], so
    // both are set before it.
    g_CameraMode = 3;
    build();
    ChrRecord* chr = bodyOf(prop());
    ASSERT_NE(chr, nullptr);
    EXPECT_EQ(chrWeaponItem(chrGetEquippedWeaponProp(chr, 0)), gun);
}

// A dedicated buffer of the test's own, with guard bytes on both sides, for the build to use.
struct GuardedBuffer {
    static constexpr size_t kGuard = 256;
    std::vector<uint8_t> bytes;
    uint8_t* saved = nullptr;
    int32_t savedSize = 0;
    // All bytes start as 0xA5 and only the middle is zeroed, so 256 marked bytes remain on each
    // side. A write past either end of the usable part changes a mark.
    explicit GuardedBuffer(int32_t size) : bytes(size_t(size) + 2 * kGuard, 0xA5) {
        std::memset(bytes.data() + kGuard, 0, size_t(size));
        // The old buffer and its size are kept and put back by the destructor, so the replacement
        // lasts exactly as long as this object's scope.
        saved = g_tavoBody.buffer;
        savedSize = g_tavoBody.bufferSize;
        g_tavoBody.buffer = bytes.data() + kGuard;
        g_tavoBody.bufferSize = size;
    }
    ~GuardedBuffer() {
        g_tavoBody.buffer = saved;
        g_tavoBody.bufferSize = savedSize;
    }
    bool guardsIntact() const {
        // One index walks inwards from both ends, checking byte i and its mirror byte together.
        for (size_t i = 0; i < kGuard; ++i)
            if (bytes[i] != 0xA5 || bytes[bytes.size() - 1 - i] != 0xA5) return false;
        return true;
    }
};

TEST_F(BodyStage, AWeaponThatDoesNotFitBehindTheHeadLeavesTheBodyUnarmedWithOneMessage) {
    load(1);
    const int32_t gun = heldItem(ITEM_FLAG_GUN, 0);
    starting_weapon[0] = gun;
    g_CameraMode = 3;
    rec().costume = 1;
    // The layout of a full-size build tells where the weapon would start.
    std::string trace;
    {
        // The trace switch is limited to this block so that its line does not appear in the output
        // checked for the failing builds.
        testsupport::ScopedSwitch t("HALVO_TRACE_TAVO_BUF", "1");
        trace = build();
    }
    int headStart = 0, headEnd = 0, weapon = 0, size = 0, overlap = 0;
    ASSERT_EQ(std::sscanf(trace.c_str(),
                          "[TAVO-BUF] head_start=%d head_end=%d weapon_offset(totalsize)=%d bodyBufSize=%d "
                          "OVERLAP=%d",
                          &headStart, &headEnd, &weapon, &size, &overlap),
              5)
        << trace;
    // The buffer holds the file header, then the head, then the weapon, each part starting on a
    // multiple of 64. The head may therefore start no earlier than the size of the header.
    EXPECT_EQ(headStart % 64, 0);
    EXPECT_GE(headStart, int(sizeof(ModelFileHeader)));
    EXPECT_EQ(headEnd % 64, 0);
    EXPECT_EQ(weapon % 64, 0);
    EXPECT_EQ(overlap, 0);
    ASSERT_NE(chrGetEquippedWeaponProp(bodyOf(prop()), 0), nullptr);

    struct Case {
        const char* name;
        // The buffer has the full size that held the weapon a moment ago, so it is the switch
        // alone that makes the weapon count as not fitting.
        int32_t bufferSize;
        const char* failSwitch;
    } cases[] = {
        {"asked to fail", size, "1"},
    };
    for (const Case& c : cases) {
        // The armed body of the build before must be detached first; otherwise the next call would
        // only ready that body and never reach the weapon.
        maybe_solo_intro_camera_handler();
        g_tavoBody.warnedWeapon = false;
        GuardedBuffer buffer(c.bufferSize);
        testsupport::ScopedSwitch fail("HALVO_TAVO_WEAPON_BUF_FAIL", c.failSwitch);
        const std::string first = build();
        EXPECT_NE(first.find("[TAVOVIEW][RENDER-HEALTH] intro weapon skipped: body buffer exhausted"), std::string::npos)
            << c.name << ": " << first;
        ASSERT_NE(bodyOf(prop()), nullptr) << c.name;
        EXPECT_EQ(chrGetEquippedWeaponProp(bodyOf(prop()), 0), nullptr) << c.name;
        // Detaching and building again repeats the failure, but the flag set by the first message
        // keeps this one quiet.
        maybe_solo_intro_camera_handler();
        EXPECT_EQ(build(), "") << c.name << ": once a run";
        EXPECT_TRUE(buffer.guardsIntact()) << c.name;
    }
}

TEST_F(BodyStage, AMissingDedicatedBufferOrHeaderSkipsTheBodyWithOneMessage) {
    load(1);
    // The switch can take away the header, the buffer or both, and \"1\" means the same as
    // \"both\". The message names exactly what is unavailable.
    struct Case {
        const char* value;
        const char* missing;
    } cases[] = {{"both", "header+buffer"}, {"1", "header+buffer"}, {"buffer", "buffer"}, {"header", "header"}};
    for (const Case& c : cases) {
        g_tavoBody.warnedUnavailable = false;
        testsupport::ScopedSwitch fail("HALVO_TAVO_BODY_ALLOC_FAIL", c.value);
        // Even when no body can be built, the hand must be shown again. Otherwise the player would
        // be left without a visible hand.
        rec().handModelHidden[0] = 1;
        const std::string out = build();
        EXPECT_NE(out.find(std::string("1P Tavo viewer body dedicated ") + c.missing + " unavailable"),
                  std::string::npos)
            << c.value << ": " << out;
        EXPECT_EQ(bodyOf(prop()), nullptr) << c.value;
        EXPECT_EQ(rec().bodyModel, nullptr) << c.value;
        EXPECT_EQ(rec().handModelHidden[0], 0) << c.value;
        EXPECT_EQ(build(), "") << c.value << ": once a run";
    }
}

// ---- The intro animation, the detach and the hand-off ----

TEST_F(BodyStage, RowOnesIntroAnimationStartsAtEightAndAHalfAndEndsAtForty) {
    load(1);
    // Both the swirl path and the animation index must be set before the build and the intro call,
    // because they select the animation row.
    g_IntroSwirl = &dummySwirl;
    g_IntroAnimationIndex = 1;
    build(); // the body exists already: the intro fades it in and starts the animation on it
    testing::internal::CaptureStderr();
    tavoviewPrepareNativeTavoIntroChr();
    testing::internal::GetCapturedStderr();
    ChrRecord* chr = bodyOf(prop());
    ASSERT_NE(chr, nullptr);
    ASSERT_NE(rec().bodyModel, nullptr);
    // Row 1 plays the animation at offset 0x6254 from frame 8.5 at half speed, and its end is
    // limited to frame 40.
    EXPECT_EQ(rec().bodyModel->anim, animAt(0x6254));
    EXPECT_FLOAT_EQ(rec().bodyModel->frame, 8.5f);
    EXPECT_FLOAT_EQ(rec().bodyModel->speed, 0.5f);
    EXPECT_FLOAT_EQ(modelGetAnimEndFrame(rec().bodyModel), 40.0f);
    EXPECT_EQ(chr->action, uint8_t(ChrAction::TAVOINTRO));
    // Clearing the tile forces the first camera position of the intro to be looked up afresh, as
    // the test of the unmoved camera shows.
    EXPECT_EQ(rec().camTile, nullptr);
}

TEST_F(BodyStage, WithoutASwirlPathNoIntroBodyIsLoaded) {
    load(1);
    g_IntroSwirl = nullptr; // the fixture stage's intro has a swirl path
    tavoviewPrepareNativeTavoIntroChr();
    EXPECT_EQ(bodyOf(prop()), nullptr);
    EXPECT_EQ(rec().bodyModel, nullptr);
}

TEST_F(BodyStage, DetachingLeavesThePropInTheRoomOfItsTile) {
    load(1);
    build();
    ASSERT_NE(bodyOf(prop()), nullptr);
    // Cleared first, so that the 1 expected below is known to come from the detach.
    g_tavoviewForceDisarm = 0;
    // The tile gives the room in which the prop is registered again. A prop without a body still
    // needs a room of its own.
    rec().stanTile = prop()->floorTile;
    ASSERT_NE(rec().stanTile, nullptr);
    maybe_solo_intro_camera_handler();
    EXPECT_EQ(g_tavoviewForceDisarm, 1);
    EXPECT_EQ(prop()->record, nullptr);
    EXPECT_EQ(rec().bodyModel, nullptr);
    EXPECT_EQ(rec().registeredRoom, rec().stanTile->room);
    EXPECT_EQ(prop()->rooms[0], rec().stanTile->room);
}

TEST_F(BodyStage, TheHandOffSeedsTheFloorFromTheTileElseTheHeight) {
    load(1);
    StanTile* tile = prop()->floorTile;
    ASSERT_NE(tile, nullptr);
    // The fixture's floors lie at 0: a floor found on the tile is the floor even there (the prop's height
    // is the eye's, which would lift the view by itself); without a tile the height serves.
    ASSERT_EQ(stanGetPositionYValue(tile, prop()->pos.x, prop()->pos.z), 0.0f);
    // The floor of a tile wins over the prop's height, even when that floor is 0: a prop at 500
    // gets feet at 0. Without a tile the height is used as it is, including values below 1 such as
    // 0.5.
    struct Case {
        const char* name;
        StanTile* tile;
        float y, feet;
    } cases[] = {{"a tile at 0", tile, 500.0f, 0.0f}, {"no tile", nullptr, 300.0f, 300.0f},
                 {"no tile, below 1", nullptr, 0.5f, 0.5f}};
    for (const Case& c : cases) {
        prop()->floorTile = c.tile;
        prop()->pos.y = c.y;
        // Zero stands for a floor not yet known, so every case has to start from it to be seeded
        // again.
        rec().feetHeight = 0.0f;
        testing::internal::CaptureStderr();
        tavoviewFinalizeNativeFpHandoff();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name << ": the seed found a floor";
        EXPECT_EQ(rec().feetHeight, c.feet) << c.name;
        EXPECT_EQ(rec().floorHeight, c.feet) << c.name;
        // The easing store holds the height divided by 0.17, so a floor of 300 is stored as about
        // 1764.7. Seeding it together with the height lets the view start settled.
        EXPECT_FLOAT_EQ(rec().floorEaseAcc, c.feet / 0.17f) << c.name;
        EXPECT_EQ(rec().collisionRadius, 30.0f) << c.name;
        EXPECT_EQ(rec().stanTile, c.tile) << c.name;
        EXPECT_EQ(rec().collisionPos.y, c.y) << c.name;
        EXPECT_EQ(prop()->type, kPropPlayer) << c.name;
    }
    // A floor already known is kept.
    rec().feetHeight = 12.0f;
    tavoviewFinalizeNativeFpHandoff();
    EXPECT_EQ(rec().feetHeight, 12.0f);
}

// ---- The body tick during the intro ----

class IntroTick : public BodyStage {
protected:
    // The player's position and tile are copied from the prop before the intro begins, so any
    // later difference between the two comes from the ticks. The switches a test needs must be set
    // before this call.
    void startIntro() {
        load(1);
        g_IntroSwirl = &dummySwirl;
        g_IntroAnimationIndex = 1;
        g_CameraMode = 3;
        rec().viewMode = 1;
        rec().collisionPos = prop()->pos;
        rec().stanTile = prop()->floorTile;
        testing::internal::CaptureStderr();
        tavoviewPrepareNativeTavoIntroChr();
        testing::internal::GetCapturedStderr();
        ASSERT_NE(bodyOf(prop()), nullptr);
        start_ = prop()->pos;
    }
    // The sum of the distances along x and z. Height is left out, because the body may move up and
    // down without going anywhere.
    static float moved(const Coord3d& a, const Coord3d& b) { return std::fabs(a.x - b.x) + std::fabs(a.z - b.z); }
    Coord3d start_{};
};

TEST_F(IntroTick, TheAnimatedIntroBodyMovesThePlayerUntilFirstPerson) {
    startIntro();
    for (int i = 0; i < 10; ++i) {
        // In the swirl the body leads: its animation moves the prop, and the player's position and
        // tile are copied from the prop in the same tick.
        playerTickBeams(prop());
        EXPECT_EQ(rec().collisionPos.x, prop()->pos.x);
        EXPECT_EQ(rec().collisionPos.z, prop()->pos.z);
        EXPECT_EQ(rec().stanTile, prop()->floorTile);
    }
    EXPECT_GT(moved(prop()->pos, start_), 0.1f) << "the intro animation's root motion moved the player";
    // In first person the prop goes back to the player every tick.
    g_CameraMode = 4;
    const Coord3d anchor = rec().collisionPos;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 5; ++i) {
        playerTickBeams(prop());
        EXPECT_EQ(prop()->pos.x, anchor.x);
        EXPECT_EQ(prop()->pos.z, anchor.z);
        EXPECT_EQ(rec().collisionPos.x, anchor.x);
    }
    testing::internal::GetCapturedStderr();
}

TEST_F(IntroTick, WithoutRootMotionThePropFollowsThePlayerAndTheSplitIsReportedOnce) {
    testsupport::ScopedSwitch off("HALVO_NO_INTRO_ROOTMOTION", "1");
    startIntro();
    const Coord3d anchor = rec().collisionPos;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 10; ++i) {
        playerTickBeams(prop());
        // With the switch on, the animation still plays, but after every tick the prop is put back
        // on the player, who stays where he was.
        EXPECT_EQ(rec().collisionPos.x, anchor.x);
        EXPECT_EQ(rec().collisionPos.z, anchor.z);
        EXPECT_EQ(prop()->pos.x, anchor.x);
        EXPECT_EQ(prop()->pos.z, anchor.z);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string line = "[TAVOVIEW][RENDER-HEALTH] intro post-tick snap moved viewer body";
    // The second search starts one character after the first hit, so it finds nothing only when
    // the line was printed exactly once in ten ticks.
    const size_t at = err.find(line);
    EXPECT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(line, at + 1), std::string::npos) << err;
}

TEST_F(IntroTick, APropWithoutABodyIsNothingToDraw) {
    load(1);
    // The flag is set beforehand to show that the tick clears it and does not just leave it clear.
    // load() has already detached the body from this prop.
    prop()->flags |= PROPFLAG_ONSCREEN;
    EXPECT_EQ(playerTickBeams(prop()), 0);
    EXPECT_FALSE(prop()->flags & PROPFLAG_ONSCREEN);
}

// ---- Another player's body in multiplayer ----

class MpBody : public BodyStage {
protected:
    void SetUp() override {
        load(2);
        // The build works on the current player, so player 1 is made current for it. Player 0 then
        // becomes current again, because the tests look at the other body through his view.
        set_cur_player(1);
        other().costume = 1;
        solo_char_load();
        set_cur_player(0);
        ASSERT_NE(bodyOf(body()), nullptr);
        ASSERT_NE(other().bodyModel, nullptr);
        for (int i = 0; i < 4; ++i) array_PLAYER_IDs[i] = i;
        other().viewMode = 0;
        // Position 2 is standing, and the crouching test sets 1.
        other().crouchPos = other().maxCrouchPos = 2;
        other().collisionPos = body()->pos;
        other().stanTile = body()->floorTile;
        // Starts past the first frame of a run, in which no animation is chosen, so that the first
        // tick of a test already chooses one.
        g_PlayerBodyTickCounter = 2;
        // The build leaves a blend into the standing animation running. While it lasts no new
        // animation is taken, so it is ended before the test starts.
        endBlend(); // the stand the build started
    }
    static PlayerRecord& other() { return *g_playerPointers[1]; }
    static PropRecord* body() { return g_playerPointers[1]->prop; }
    static ModelInstance* model() { return g_playerPointers[1]->bodyModel; }
    static void tick(int n = 1) {
        for (int i = 0; i < n; ++i) playerTickBeams(body());
    }
    // Lets a blend run out so the next choice can start.
    static void endBlend() {
        // Both fields are cleared, since together they describe the running blend: the time left
        // and the animation being blended from.
        model()->mergeTime = 0.0f;
        model()->mergeAnim = nullptr;
    }
    static AnimHeader* entryAnim(int group, int entry) {
        // An entry names its animation either by its own offset or through a record. The offset is
        // tried first, because entries with an offset have no record to follow.
        const FiringAnimEntry& e = firing_animation_groups[group][entry];
        return animAt(e.offset ? e.offset : uint32_t(e.record->animation));
    }
    static void give(int32_t item, int32_t hand) {
        chrGiveWeapon(bodyOf(body()), getPropForHeldItem(uint32_t(item)), item, hand ? OBJFLAG_LEFT_HAND : 0);
    }
};

// Player 0's tick of the other body counts; the other player's tick of player 0's body does not, so the
// run's first frame chooses nothing for either body.
TEST_F(MpBody, TheFirstFrameOfARunChoosesNothing) {
    g_PlayerBodyTickCounter = 0;
    other().forwardSpeed = 1.0f;
    // The first tick only raises the counter from 0 to 1, and walking speed is ignored. The second
    // raises it to 2 and picks the animation.
    tick(1);
    EXPECT_EQ(other().bodyAnim, nullptr);
    EXPECT_EQ(g_PlayerBodyTickCounter, 1);
    tick(1);
    EXPECT_EQ(g_PlayerBodyTickCounter, 2);
    EXPECT_NE(other().bodyAnim, nullptr);
    EXPECT_EQ(bodyOf(body())->action, uint8_t(ChrAction::TAVOBODY));
    EXPECT_TRUE(bodyOf(body())->hidden & ChrHiddenFlag::ANIMATION_FROZEN);
}

TEST_F(MpBody, StrafingTurnsFifteenATickToNinetyAndBack) {
    other().strafeSpeed = 0.5f;
    // The body turns against the sign of the strafe, 15 degrees a tick, and stops at 90. The
    // repeated last value shows the limit being held.
    const float out[] = {-15, -30, -45, -60, -75, -90, -90};
    for (float want : out) {
        tick();
        EXPECT_EQ(other().bodyTurn, want);
    }
    other().strafeSpeed = -0.5f;
    tick();
    // A reversed strafe does not jump to the other side; it walks back from -90 by the same 15
    // degrees.
    EXPECT_EQ(other().bodyTurn, -75.0f);
    other().strafeSpeed = 0.0f;
    const float back[] = {-60, -45, -30, -15, 0, 0};
    for (float want : back) {
        tick();
        EXPECT_EQ(other().bodyTurn, want);
    }
}

TEST_F(MpBody, ACrouchingBodyUsesTheCrouchedEntryAndDoesNotTurn) {
    other().crouchPos = 1;
    other().strafeSpeed = 0.5f;
    tick(3);
    EXPECT_EQ(other().bodyTurn, 0.0f);
    // Entry 5 of a group is the crouched one, and group 2 serves empty hands. Its animation is
    // held between frames 28 and 29, which are the start and end given in the table.
    EXPECT_EQ(other().bodyAnim, entryAnim(2, 5)); // holding nothing
    EXPECT_GE(model()->frame, 28.0f);
    EXPECT_LE(model()->frame, 29.0f);
}

TEST_F(MpBody, ADeadBodyKeepsItsDeathAnimation) {
    other().isDead = 1;
    tick();
    // Which of the twelve death animations comes up is not fixed, so the test accepts any of them
    // and then checks that it stays the same.
    void* chosen = other().bodyAnim;
    bool death = false;
    for (int i = 0; i < 12; ++i) death = death || chosen == animAt(g_tavoviewTavoDeathAnimations[i]);
    EXPECT_TRUE(death);
    for (int i = 0; i < 5; ++i) {
        // The blend is ended before every tick, so it cannot be what holds the animation; only the
        // death does.
        endBlend();
        tick();
        EXPECT_EQ(other().bodyAnim, chosen);
        EXPECT_EQ(model()->anim, chosen);
    }
}

TEST_F(MpBody, DuringABlendNeitherTheAnimationNorTheSpeedChanges) {
    other().forwardSpeed = -1.0f;
    tick(); // walking backwards: starts with a 16-tick blend
    ASSERT_GT(model()->mergeTime, 0.0f);
    AnimHeader* backwards = model()->anim;
    EXPECT_EQ(other().bodyAnim, backwards);
    const float speed = model()->speed;
    // The input now asks for a strafe, but the 16-tick blend is still running, so the animation,
    // the remembered choice and the speed must all stay.
    other().forwardSpeed = 0.0f;
    other().strafeSpeed = 0.5f;
    tick();
    EXPECT_EQ(model()->anim, backwards);
    EXPECT_EQ(other().bodyAnim, backwards);
    EXPECT_EQ(model()->speed, speed);
    endBlend();
    other().strafeSpeed = 0.0f;
    other().forwardSpeed = 1.0f;
    tick();
    EXPECT_EQ(other().bodyAnim, entryAnim(2, 1));
    // Walking on at another speed changes only the speed.
    endBlend();
    other().forwardSpeed = 0.2f;
    tick();
    EXPECT_EQ(other().bodyAnim, entryAnim(2, 1));
    // A forward speed of 0.2 gives 0.4, and the walking entry's own factor of 0.5 brings it to
    // 0.2.
    EXPECT_FLOAT_EQ(other().bodyAnimSpeed, 0.4f * 0.5f);
}

// The body's animation table written out cell by cell: a movement row of the character code's records,
// a named attack record (known by its animation), or an animation offset of its own.
TEST(MpBodyTable, TheGroupsHoldTheWrittenOutEntries) {
    // Exactly one of the three sources is used in a cell: a movement row, an attack animation or
    // an offset. The unused ones hold -1 or 0, and an end of -1 means that no end frame is set.
    struct Cell {
        int moveRow;        // -1: not a movement record
        int32_t attackAnim; // the named attack record's animation, 0 none
        uint32_t offset;
        float speed, start, end;
    };
    constexpr float kNone = -1.0f;
    // Entries from the movement records share the same values: factor 0.5, start at frame 0, no
    // end frame.
    const auto row = [](int n) { return Cell{n, 0, 0, 0.5f, 0, kNone}; };
    // Rows are the groups by what is held, in the order one-handed gun, two-handed gun, no gun,
    // two guns. Entry 1 is walking forward and entry 5 is crouching.
    const Cell table[BODY_ANIM_GROUPS][BODY_ANIM_ENTRIES] = {
        {{-1, 0x60D4, 0, 0.1f, 79, 87}, row(2), row(3), row(8), row(9), {-1, 0x149C, 0, 0.1f, 56, 68}},
        {{-1, 0x1890, 0, 0.05f, 35, 40}, row(0), row(1), row(8), row(9), {-1, 0x23FC, 0, 0.1f, 45, 55}},
        {{-1, 0, 0x8194, 0.25f, 0, kNone},
         {-1, 0, 0x8204, 0.5f, 0, kNone},
         {-1, 0, 0x777C, 0.5f, 0, kNone},
         row(8),
         row(9),
         {-1, 0, 0x6C18, 0.05f, 28, 29}},
        // Two guns strafe with row 8 both ways.
        {{-1, 0x3214, 0, 0.1f, 32, 42}, row(4), row(5), row(8), row(8), {-1, 0x2CF4, 0, 0.1f, 37, 47}},
    };
    for (int g = 0; g < BODY_ANIM_GROUPS; ++g)
        for (int e = 0; e < BODY_ANIM_ENTRIES; ++e) {
            SCOPED_TRACE(testing::Message() << "group " << g << ", entry " << e);
            const Cell& want = table[g][e];
            const FiringAnimEntry& got = firing_animation_groups[g][e];
            if (want.moveRow >= 0) {
                EXPECT_EQ(got.record, &g_chrMoveAnimRecords[want.moveRow]);
            } else if (want.attackAnim) {
                ASSERT_NE(got.record, nullptr);
                // An attack record must not be one of the movement rows, even if the animation
                // number happens to agree.
                for (const AttackAnimRecord& move : g_chrMoveAnimRecords) EXPECT_NE(got.record, &move);
                EXPECT_EQ(got.record->animation, want.attackAnim);
            } else {
                EXPECT_EQ(got.record, nullptr);
            }
            // Checked for all three kinds, so an entry with a record must also have an offset of
            // 0; entryAnim depends on that.
            EXPECT_EQ(got.offset, want.offset);
            EXPECT_EQ(got.speedFactor, want.speed);
            EXPECT_EQ(got.startFrame, want.start);
            EXPECT_EQ(got.endFrame, want.end);
        }
}

// What the body holds chooses the group; the walking entry shows it (never the stand the build started).
class MpBodyGroup : public MpBody, public ::testing::WithParamInterface<int> {};

TEST_P(MpBodyGroup, WhatTheBodyHoldsChoosesTheGroup) {
    // The items are looked up by their flags at run time, since the lookup needs nothing but a
    // held model and the tests should not depend on item numbers.
    const int32_t oneHanded = heldItem(ITEM_FLAG_GUN | ITEM_FLAG_ONE_HANDED, 0);
    const int32_t twoHanded = heldItem(ITEM_FLAG_GUN, ITEM_FLAG_ONE_HANDED);
    const int32_t notAGun = heldItem(0, ITEM_FLAG_GUN);
    ASSERT_GT(oneHanded, 0);
    ASSERT_GT(twoHanded, 0);
    ASSERT_GT(notAGun, 0);
    struct Case {
        const char* name;
        int32_t right, left;
        int group;
    } cases[] = {
        {"two guns", twoHanded, oneHanded, 3},
        {"one item that is not a gun", notAGun, 0, 2},
        {"a one-handed gun", oneHanded, 0, 0},
        {"a two-handed gun", twoHanded, 0, 1},
        {"nothing", 0, 0, 2},
    };
    const Case& c = cases[GetParam()];
    ChrRecord* chr = bodyOf(body());
    other().forwardSpeed = 1.0f;
    if (c.right) give(c.right, 0);
    if (c.left) give(c.left, 1);
    ASSERT_EQ(chrGetEquippedWeaponProp(chr, 0) != nullptr, c.right != 0) << c.name;
    tick();
    EXPECT_EQ(other().bodyAnim, entryAnim(c.group, 1)) << c.name;
    // An entry with an attack record aims the shoulders; one without marks the chr.
    const bool record = firing_animation_groups[c.group][1].record != nullptr;
    EXPECT_EQ(bool(chr->hidden & ChrHiddenFlag::TORSO_AIM_BEYOND_LIMITS), !record) << c.name;
}
// The range stops before 5, giving the indices 0 to 4 for the five cases. A new case needs a
// higher end here, or it is never run.
INSTANTIATE_TEST_SUITE_P(Holding, MpBodyGroup, ::testing::Range(0, 5));

TEST_F(MpBody, TheBodyStandsAtThePlayerTurnedByItsYaw) {
    const int32_t gun = heldItem(ITEM_FLAG_GUN | ITEM_FLAG_ONE_HANDED, 0);
    give(gun, 0);
    // The player is moved 5 units away on both axes, so matching positions show that the tick
    // carried the body to him.
    other().collisionPos = {body()->pos.x + 5.0f, body()->pos.y, body()->pos.z - 5.0f};
    other().yaw = 90.0f;
    other().hands[0].firing = 1;
    testing::internal::CaptureStderr();
    tick();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(body()->pos.x, other().collisionPos.x);
    EXPECT_EQ(body()->pos.z, other().collisionPos.z);
    // The model turns the other way round from the yaw: 360 - 90 = 270 degrees, about 4.712 in
    // radians.
    EXPECT_NEAR(getsubroty(model()), 270.0f * 2.0f * float(M_PI) / 360.0f, 1e-4f);
}

TEST_F(MpBody, OnlyAnotherPlayersBodyIsTickedInMultiplayer) {
    // The body's own player is made current, which is the case that must be skipped: nothing is
    // drawn and no animation is chosen for it.
    set_cur_player(1);
    body()->flags |= PROPFLAG_ONSCREEN;
    EXPECT_EQ(playerTickBeams(body()), 0);
    EXPECT_FALSE(body()->flags & PROPFLAG_ONSCREEN);
    EXPECT_EQ(other().bodyAnim, nullptr);
}

} // namespace
