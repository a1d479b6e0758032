// Positional object sounds: the volume curve, the nearest player deciding it, and a thrown knife's
// flight sound letting go of slots another owner took over.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/lv/lv.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/snd/snd.h"
#include "support/chr_audio_lines.h"
#include "support/fresh_process.h"
#include "support/held_sound_bank.h"
#include "support/sound_player.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"

namespace {

// Checks how loud an object's sound is and who may hold it. The volume tests go from the bare
// distance curve to the nearest of the placed players, and then to the trace line that positioning
// prints. The last test runs a knife's flight sound in a fresh process, where both slots hold
// sounds with another owner, and compares the slots and the trace lines with the expected text.
// The player pointers, the timer and the environment variables are shared state that the tests set
// themselves.
TEST(ObjSoundVolume, FullNearTheSourceASquareRootFallThenLinearToTheFadeEnd) {
    const struct {
        float distance, start, end;
        int32_t volume;
    } cases[] = {
        {0.0f, 5000.0f, 6000.0f, 32767},
        {200.0f, 5000.0f, 6000.0f, 32767},
        {2600.0f, 5000.0f, 6000.0f, 32767 - 16098}, // sqrt(2400) / sqrt(4800) of 22767
        {5000.0f, 5000.0f, 6000.0f, 10000},
        {5500.0f, 5000.0f, 6000.0f, 5000},
        {6000.0f, 5000.0f, 6000.0f, 0},
        {9000.0f, 5000.0f, 6000.0f, 0},
        {1200.0f, 1200.0f, 1400.0f, 10000}, // another range
        {1300.0f, 1200.0f, 1400.0f, 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        // Full volume holds up to 200, then 22767 is lost along a square root until 10000 remains
        // at the start distance. From there it falls evenly, so 5500, halfway from 5000 to 6000,
        // gives 5000.
        EXPECT_EQ(chrobjSndVolumeForDistance(c.distance, c.start, c.end), c.volume);
    }
    EXPECT_EQ(chrobjSndGetVolumeByDistance(5000.0f), 10000) << "the default range";
}

// Players stand in for the test; the records are restored afterwards.
class NearestPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        // All four pointers are saved and then cleared, so only players a test places can be heard
        // by the search.
        for (int i = 0; i < 4; ++i) saved_[size_t(i)] = g_playerPointers[i], g_playerPointers[i] = nullptr;
    }
    void TearDown() override {
        for (int i = 0; i < 4; ++i) g_playerPointers[i] = saved_[size_t(i)];
    }
    // There are records for two players only, so i must be 0 or 1. Placing the same player again
    // moves him.
    void place(int i, Coord3d at) {
        props_[size_t(i)] = PropRecord{};
        props_[size_t(i)].pos = at;
        players_[size_t(i)].prop = &props_[size_t(i)];
        g_playerPointers[i] = &players_[size_t(i)];
    }
    std::array<PlayerRecord*, 4> saved_{};
    std::array<PlayerRecord, 2> players_{};
    std::array<PropRecord, 2> props_{};
};

TEST_F(NearestPlayer, TheNearerPlayerDecidesAndNoPlayerHearsNothing) {
    const Coord3d source = {0.0f, 0.0f, 0.0f};
    EXPECT_EQ(chrobjSndGetVolumeAtPos(&source), 0) << "no player";
    place(0, {0.0f, 0.0f, 9000.0f});
    EXPECT_EQ(chrobjSndGetVolumeAtPos(&source), 0) << "beyond the fade end";
    // 3000 and 4000 are the sides of a right triangle with a long side of 5000, the distance at
    // which 10000 remains.
    place(1, {3000.0f, 0.0f, 4000.0f}); // 5000 away
    EXPECT_EQ(chrobjSndGetVolumeAtPos(&source), 10000);
    place(0, {0.0f, 150.0f, 0.0f});
    EXPECT_EQ(chrobjSndGetVolumeAtPos(&source), 32767);
    // The player is 150 away, past this range's end of 120, so full volume here shows that the
    // near limit is tested before the range.
    EXPECT_EQ(chrobjSndGetVolumeAtPosRange(&source, 100.0f, 120.0f), 32767) << "within 200 whatever the range";
    EXPECT_EQ(chrobjSndGetVolumeAtPos(nullptr), 0) << "no point to hear";
}

TEST_F(NearestPlayer, PositioningPrintsItsVolumeAndRangeWhenTraced) {
    place(0, {0.0f, 0.0f, 5500.0f});
    const Coord3d at = {0.0f, 0.0f, 0.0f};
    setenv("HALVO_TRACE_CHR_AUDIO", "1", 1);
    testing::internal::CaptureStdout();
    // Both calls have the same range, since the default is 5000 to 6000, so they must print the
    // same line twice. A null sound still prints its line.
    chrobjSndCreatePostEvent(nullptr, &at, 5000.0f, 6000.0f);
    chrobjSndCreatePostEventDefault(nullptr, &at);
    const std::string out = testing::internal::GetCapturedStdout();
    unsetenv("HALVO_TRACE_CHR_AUDIO");
    char want[256];
    std::snprintf(want, sizeof want, "[CHR_AUDIO] post_event state=%p pos=%p vol=5000 low=5000.0 high=6000.0\n",
                  static_cast<void*>(nullptr), static_cast<const void*>(&at));
    EXPECT_EQ(out, std::string(want) + want);
    testing::internal::CaptureStdout();
    chrobjSndCreatePostEventDefault(nullptr, &at);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "looked up on every call";
}

// The sound-trace switch is read once per run: a fresh process. Both of a knife's slots hold sounds that
// other owners took over: the flight lets go of the one it would use, then, once the knife has bounced,
// of the other as it stops.
void knifeSlotsTakenOver() {
    testsupport::TempDir dir;
    const std::string path = (dir / "sfx.jsonl").string();
    // Must be set before any sound call, because the switch is read once and a later change would
    // have no effect.
    setenv("HALVO_SFX_TRACE_JSONL", path.c_str(), 1);
    testsupport::SilentSoundPlayer player;
    SoundBank* bank = testsupport::heldSoundBank();
    CHILD_CHECK(bank);

    ProjectileRecord p{};
    p.flags = PROJECTILE_IN_FLIGHT | PROJECTILE_HAS_SOUNDS;
    ObjectRecord knife{};
    knife.runtimeflags = OBJ_RUNTIME_FLYING | OBJ_RUNTIME_KNIFE_SOUND;
    knife.projectile = &p;
    sndPlaySfx(bank, 1, &p.flightSound);
    sndPlaySfx(bank, 1, &p.flightSound2);
    player.frames(2);
    // The handles are kept aside because the slots are about to be cleared, and both sounds are
    // looked at again afterwards.
    SoundHandle a = p.flightSound, b2 = p.flightSound2;
    CHILD_CHECK(a && b2);
    // Each sound now names a local variable as its owner, while the knife's slots still point at
    // it. That mismatch is what makes a slot stale.
    a->ownerSlot = &a;
    b2->ownerSlot = &b2;
    char names[2][32];
    std::snprintf(names[0], sizeof names[0], "%p", static_cast<void*>(a));
    std::snprintf(names[1], sizeof names[1], "%p", static_cast<void*>(b2));

    // Positioning sends its volume (no player: 0) with the world point to the sound trace.
    g_GlobalTimer = 40;
    for (PlayerRecord*& player : g_playerPointers) player = nullptr;
    const Coord3d at = {1.0f, 2.5f, -3.0f};
    chrobjSndCreatePostEventDefault(a, &at);

    lvlSetControlsLockedFlag(1); // nothing new starts
    g_GlobalTimer = 50;
    // Before any bounce only the first slot is dealt with, hence "slots 0 1"; its trace line
    // carries frame 50 from the timer.
    projectileUpdateFlightSound(&knife);
    std::fprintf(stderr, "slots %d %d\n", p.flightSound != nullptr, p.flightSound2 != nullptr);
    p.bounceCount = 1;
    g_GlobalTimer = 51;
    projectileUpdateFlightSound(&knife);
    // Only the knife's pointers are cleared. Both sounds must go on playing, because they now
    // belong to someone else.
    std::fprintf(stderr, "slots %d %d, sound flag %d, taken ones playing %d %d\n", p.flightSound != nullptr,
                 p.flightSound2 != nullptr, (knife.runtimeflags & OBJ_RUNTIME_KNIFE_SOUND) != 0,
                 sndGetPlayingState(a), sndGetPlayingState(b2));
    lvlSetControlsLockedFlag(0);

    for (std::string line : testsupport::fileLines(path)) {
        if (line.find("owner_stale_clear") == std::string::npos && line.find("post_source") == std::string::npos)
            continue;
        for (int i = 0; i < 2; ++i)
            if (size_t at = line.find(std::string("\"state\":\"") + names[i] + "\""); at != std::string::npos)
                line.replace(at + 9, std::strlen(names[i]), i == 0 ? "A" : "B");
        // Addresses differ from run to run, so handles become A and B and everything from the slot
        // on is cut. That is why the expected stale lines have no closing brace.
        if (size_t slot = line.find(",\"slot\""); slot != std::string::npos) line.erase(slot);
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

TEST(KnifeSoundDeathTest, ASlotTakenOverByAnotherOwnerIsClearedWithItsLine) {
    testsupport::runFresh(knifeSlotsTakenOver,
                          "^slots 0 1\n"
                          "slots 0 0, sound flag 0, taken ones playing 1 1\n"
                          "\\{\"event\":\"post_source\",\"frame\":40,\"source\":\"chrobj_default\",\"state\":\"A\","
                          "\"value\":0,\"x\":1.000,\"y\":2.500,\"z\":-3.000\\}\n"
                          "\\{\"event\":\"owner_stale_clear\",\"frame\":50,\"source\":\"knife_throw\",\"state\":\"A\"\n"
                          "\\{\"event\":\"owner_stale_clear\",\"frame\":51,\"source\":\"knife_throw_stop\","
                          "\"state\":\"B\"\n$");
}

} // namespace
