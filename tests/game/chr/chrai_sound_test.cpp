// The AI's sound slots on the fixture stage with the game's sound player: starting into free, busy and
// stale slots, following a pad or an object, fades, locked controls, stopping, the slot test, arguments
// that name nothing, a stage change, and the lines the sound trace gets.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/bg/bg.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/lv/lv.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/objective/objective.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/snd/snd.h"
#include "platform/audio/audio_config.h"
#include "support/ai_asm.h"
#include "support/ai_run.h"
#include "support/fresh_process.h"
#include "support/game_sound_player.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "tools/fixture/fixture_aisound.h"
#include "tools/fixture/fixture_audio.h"

namespace {

using testsupport::aiAsm;
constexpr int32_t kFirstListChraiSound = 5000;
constexpr int32_t kSine = fixture::kFxSfxSine;

class AiSoundSlots : public AiRunTest {
protected:
    void TearDown() override {
        lvlSetControlsLockedFlag(0);
        if (started_) testsupport::gameSoundPlayerStop();
        AiRunTest::TearDown();
    }

    // The stage with the fixture's sound list and one list per command text (ids from kFirstListChraiSound), the
    // sound player running, one tick a frame.
    void loadSound(const std::vector<std::string>& texts = {}) {
        std::vector<fixture::FxSetupOptions::AiList> lists = {fixture::fxAiSoundList()};
        for (size_t i = 0; i < texts.size(); ++i)
            lists.push_back({kFirstListChraiSound + int32_t(i), aiAsm(texts[i] + " yield label 1 yield endlist")});
        load(std::move(lists));
        started_ = testsupport::gameSoundPlayerStart();
        ASSERT_TRUE(started_);
        g_ClockTimer = 1;
        g_GlobalTimer = 100;
    }
    // Runs list i (or a list by id) on the stage's guard; whether it jumped to its label.
    bool runList(int32_t id) {
        ChrRecord* chr = guard();
        give(chr, id);
        const uint16_t start = chr->aioffset;
        run(chr);
        return chr->aioffset != start + uint32_t(chraiitemsize(chr->ailist, 0)) + 1;
    }
    bool runText(size_t i) { return runList(kFirstListChraiSound + int32_t(i)); }
    static SoundHandle playUnslotted() { return sndPlaySfx(g_musicSfxBufferPtr, kSine, nullptr); }
    static bool playing(SoundHandle h) { return sndGetPlayingState(h) != SND_STATE_FREE; }
    static void audioFrames(int n) {
        for (int i = 0; i < n; ++i) portAudioFrame();
    }
    static const Coord3d& padPos(int32_t pad) { return g_CurrentSetup.pads[pad].pos; }
    static Coord3d& playerPos() { return g_playerPointers[0]->prop->pos; }

    bool started_ = false;
};

// The fixture list: slot 0 follows pad 1 and slot 1 the tagged object, each posted at once at the
// volume the player hears there; moving the player moves both on the next frame's update.
TEST_F(AiSoundSlots, TheStageListTiesSlotsToAPadAndAnObject) {
    loadSound();
    runList(fixture::kFxAiSoundList);
    const AiSoundSlot& pad = sfx_related[fixture::kFxAiSoundPadSlot];
    const AiSoundSlot& obj = sfx_related[fixture::kFxAiSoundObjectSlot];
    ObjectRecord* tagged = objFindByTagId(fixture::kFxAiSoundTag);
    ASSERT_NE(tagged, nullptr);
    ASSERT_TRUE(playing(pad.handle));
    ASSERT_TRUE(playing(obj.handle));
    EXPECT_NE(pad.handle, obj.handle);
    EXPECT_EQ(pad.position, &padPos(fixture::kFxAiSoundPad));
    EXPECT_EQ(pad.object, nullptr);
    EXPECT_EQ(obj.object, tagged);
    EXPECT_EQ(obj.position, nullptr);
    const int32_t atPad = chrobjSndGetVolumeAtPos(&padPos(fixture::kFxAiSoundPad));
    const int32_t atObject = chrobjSndGetVolumeAtPos(&tagged->runtimepos);
    ASSERT_NE(atPad, 32767) << "the pad is far enough to be quieter";
    EXPECT_EQ(pad.volume, atPad);
    EXPECT_EQ(obj.volume, atObject);
    audioFrames(2);
    EXPECT_EQ(pad.handle->volume, atPad) << "the volume reached the sound";

    playerPos() = padPos(fixture::kFxAiSoundPad);
    loop_set_sound_effect_all_slots();
    EXPECT_EQ(pad.volume, 32767);
    EXPECT_EQ(obj.volume, chrobjSndGetVolumeAtPos(&tagged->runtimepos));
    EXPECT_NE(obj.volume, atObject);
}

// Busy slots keep their sound; a stale one is cleared and takes the new sound at full volume; slots
// outside 0..7 start the sound without a slot.
TEST_F(AiSoundSlots, PlayingIntoBusyStaleAndOutsideSlots) {
    loadSound({"play_sound 1 0", "play_sound 1 8", "play_sound 1 -1"});
    runText(0);
    AiSoundSlot& s = sfx_related[0];
    const SoundHandle first = s.handle;
    ASSERT_TRUE(playing(first));
    EXPECT_EQ(s.volume, 32767);
    EXPECT_EQ(s.fadeTicks, -1);
    EXPECT_EQ(s.target, 32767);

    s.volume = 1234;
    const SoundHandle second = audioPlayFromProp(0, kSine);
    ASSERT_TRUE(playing(second)) << "started without a slot";
    EXPECT_NE(second, first);
    EXPECT_EQ(s.handle, first);
    EXPECT_EQ(s.volume, 1234) << "the busy slot is left as it was";
    EXPECT_TRUE(playing(first));

    const SoundHandle foreign = playUnslotted();
    s.handle = foreign; // a record the slot does not own
    s.position = &padPos(0);
    runText(0);
    EXPECT_NE(s.handle, foreign);
    EXPECT_TRUE(playing(s.handle));
    EXPECT_EQ(s.volume, 32767);
    EXPECT_EQ(s.position, nullptr);
    EXPECT_TRUE(playing(foreign)) << "the stale handle's record is not touched";

    AiSoundSlot before[CHR_AI_SOUND_SLOTS];
    std::memcpy(before, sfx_related, sizeof before);
    for (size_t i : {1u, 2u}) {
        SCOPED_TRACE(i);
        runText(i);
        EXPECT_EQ(std::memcmp(before, sfx_related, sizeof before), 0);
    }
}

// 0xC7's integer fade over the frame's ticks, from full volume toward 2767.
TEST_F(AiSoundSlots, AVolumeFadesByTheFramesTicksAndLandsOnTheTarget) {
    const struct {
        const char* name;
        int32_t fade, ticks;
        int32_t afterCommand, afterFrame;
    } cases[] = {
        {"no fade: at once", 0, 1, 2767, 2767},
        {"30 ticks at one a frame: a thirtieth", 30, 1, 32767, 32767 - 1000},
        {"5 ticks at 4 a frame: four fifths", 5, 4, 32767, 32767 - 24000},
        {"ticks left equal the frame's: lands", 4, 4, 32767, 2767},
        {"ticks left below the frame's: lands", 3, 4, 32767, 2767},
    };
    std::vector<std::string> texts;
    for (const auto& c : cases) texts.push_back("sound_slot_volume 0 2767 " + std::to_string(c.fade));
    loadSound(texts);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        audioStopFromProp(0);
        audioPlayFromProp(0, kSine);
        g_ClockTimer = cases[i].ticks;
        runText(i);
        EXPECT_EQ(sfx_related[0].volume, cases[i].afterCommand);
        loop_set_sound_effect_all_slots();
        EXPECT_EQ(sfx_related[0].volume, cases[i].afterFrame);
    }
    // The thirty-tick fade reaches the target on its thirtieth frame and stays there.
    audioStopFromProp(0);
    audioPlayFromProp(0, kSine);
    g_ClockTimer = 1;
    runText(1);
    for (int frame = 1; frame < 30; ++frame) {
        loop_set_sound_effect_all_slots();
        ASSERT_GT(sfx_related[0].volume, 2767) << "frame " << frame;
    }
    loop_set_sound_effect_all_slots();
    EXPECT_EQ(sfx_related[0].volume, 2767);
    loop_set_sound_effect_all_slots();
    EXPECT_EQ(sfx_related[0].volume, 2767);
    audioFrames(2);
    EXPECT_EQ(sfx_related[0].handle->volume, 2767);
}

// The distance form takes the curve's volume for its distance.
TEST_F(AiSoundSlots, AVolumeByDistanceTakesTheCurvesVolume) {
    loadSound({"sound_slot_volume_by_distance 0 5500 0"});
    audioPlayFromProp(0, kSine);
    runText(0);
    EXPECT_EQ(sfx_related[0].target, 5000);
    EXPECT_EQ(sfx_related[0].volume, 5000);
}

// Locked controls silence every playing slot; unlocked, each returns to its volume.
TEST_F(AiSoundSlots, LockedControlsSilenceEveryPlayingSlotUntilUnlocked) {
    loadSound({"sound_slot_volume 3 20000 0"});
    runList(fixture::kFxAiSoundList);
    audioPlayFromProp(3, kSine);
    runText(0);
    const int32_t before[2] = {sfx_related[0].volume, sfx_related[1].volume};
    lvlSetControlsLockedFlag(1);
    loop_set_sound_effect_all_slots();
    for (int slot : {0, 1, 3}) EXPECT_EQ(sfx_related[slot].volume, 0) << slot;
    audioFrames(2);
    EXPECT_EQ(sfx_related[3].handle->volume, 0);
    lvlSetControlsLockedFlag(0);
    loop_set_sound_effect_all_slots();
    EXPECT_EQ(sfx_related[0].volume, before[0]);
    EXPECT_EQ(sfx_related[1].volume, before[1]);
    EXPECT_EQ(sfx_related[3].volume, 20000);
}

// A stopped slot's sound ends; a stale handle is only cleared, its record left to its owner.
TEST_F(AiSoundSlots, StoppingEndsTheSlotsOwnSoundAndOnlyForgetsAStaleOne) {
    loadSound({"stop_sound_slot 0", "stop_sound_slot 8"});
    audioPlayFromProp(0, kSine);
    const SoundHandle own = sfx_related[0].handle;
    runText(1);
    EXPECT_EQ(sfx_related[0].handle, own) << "slot 8 is no slot";
    runText(0);
    EXPECT_EQ(sfx_related[0].handle, nullptr);
    EXPECT_EQ(sfx_related[0].volume, 0);
    audioFrames(3);
    EXPECT_EQ(sndGetPlayingState(own), SND_STATE_FREE);

    const SoundHandle foreign = playUnslotted();
    audioFrames(1);
    sfx_related[0].handle = foreign;
    sfx_related[0].volume = 700;
    runText(0);
    EXPECT_EQ(sfx_related[0].handle, nullptr);
    EXPECT_EQ(sfx_related[0].volume, 0);
    audioFrames(3);
    EXPECT_EQ(sndGetPlayingState(foreign), SND_STATE_PLAYING) << "another owner's sound plays on";
}

// Arguments that name no slot, object or pad change no slot; a bound pad is found from 10000.
TEST_F(AiSoundSlots, CommandsOnNothingChangeNoSlot) {
    loadSound({"sound_slot_at_object 0 99 0", "sound_slot_at_object 8 1 0", "sound_slot_at_pad 0 9999 0",
               "sound_slot_at_pad 0 10099 0", "sound_slot_at_pad 8 1 0", "sound_slot_volume 8 10 0",
               "sound_slot_volume_by_distance 200 10 0", "sound_slot_at_pad 0 10000 0"});
    audioPlayFromProp(0, kSine);
    sfx_related[0].fadeTicks = 12;
    sfx_related[0].target = 3000;
    AiSoundSlot before[CHR_AI_SOUND_SLOTS];
    std::memcpy(before, sfx_related, sizeof before);
    for (size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        runText(i);
        EXPECT_EQ(std::memcmp(before, sfx_related, sizeof before), 0);
    }
    runText(7);
    EXPECT_EQ(sfx_related[0].position, &g_CurrentSetup.boundPads[0].pad.pos);
}

// The volume test compares the last posted volume, and never with slot 8.
TEST_F(AiSoundSlots, TheVolumeTestJumpsBelowTheGivenVolume) {
    const struct {
        const char* text;
        bool jumps;
    } cases[] = {
        {"if_sound_slot_volume_lt 0 101 1", true},
        {"if_sound_slot_volume_lt 0 100 1", false},
        {"if_sound_slot_volume_lt 0 -5 1", false},
        {"if_sound_slot_volume_lt 8 32767 1", false},
        {"if_sound_slot_volume_lt 255 32767 1", false},
    };
    std::vector<std::string> texts;
    for (const auto& c : cases) texts.push_back(c.text);
    loadSound(texts);
    sfx_related[0].volume = 100;
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(runText(i), cases[i].jumps) << cases[i].text;
}

// A stage change leaves no slot pointing into the previous stage.
TEST_F(AiSoundSlots, AStageChangeEmptiesEverySlot) {
    loadSound();
    runList(fixture::kFxAiSoundList);
    ASSERT_NE(sfx_related[0].position, nullptr);
    ASSERT_NE(sfx_related[1].object, nullptr);
    testsupport::propStageLoad(1);
    for (const AiSoundSlot& s : sfx_related) {
        EXPECT_EQ(s.handle, nullptr);
        EXPECT_EQ(s.position, nullptr);
        EXPECT_EQ(s.object, nullptr);
    }
}

// The sound trace's lines, read in a fresh process (its switch is read once per run): stale handles
// cleared by a start, an update and a stop; a posted volume, an unchanged one posting nothing; the pan
// from a pad in level units.
class AiSoundTrace : public AiSoundSlots {
protected:
    static void scenario() {
        testsupport::TempDir dir;
        const std::string path = (dir / "sfx.jsonl").string();
        setenv("HALVO_SFX_TRACE_JSONL", path.c_str(), 1);
        s_self->loadSound({"play_sound 1 2", "sound_slot_volume 2 1000 0", "sound_slot_at_pad 2 1 0"});
        const SoundHandle foreign = playUnslotted();
        CHILD_CHECK(foreign);
        g_GlobalTimer = 10;
        sfx_related[2].handle = foreign;
        s_self->runText(0);
        const SoundHandle own = sfx_related[2].handle;
        CHILD_CHECK(own && own != foreign);
        g_GlobalTimer = 11;
        sfx_related[3].handle = foreign;
        audioPlayFromProp2(3);
        g_GlobalTimer = 12;
        sfx_related[4].handle = foreign;
        audioStopFromProp(4);
        g_GlobalTimer = 13;
        s_self->runText(1);
        loop_set_sound_effect_all_slots();
        g_GlobalTimer = 14;
        s_self->runText(2);
        const Coord3d& pad = padPos(1);
        const float scale = get_room_data_float1();
        char at[96];
        std::snprintf(at, sizeof at, "\"x\":%.3f,\"y\":%.3f,\"z\":%.3f", pad.x * scale, pad.y * scale, pad.z * scale);
        char names[2][32];
        std::snprintf(names[0], sizeof names[0], "%p", static_cast<void*>(foreign));
        std::snprintf(names[1], sizeof names[1], "%p", static_cast<void*>(own));
        std::fprintf(stderr, "---\n");
        for (std::string line : testsupport::fileLines(path)) {
            const bool position = line.find("\"state_position\"") != std::string::npos;
            if (!position && line.find("chrai_slot") == std::string::npos) continue;
            for (int i = 0; i < 2; ++i)
                if (size_t p = line.find(std::string("\"state\":\"") + names[i] + "\""); p != std::string::npos)
                    line.replace(p + 9, std::strlen(names[i]), i == 0 ? "F" : "S");
            if (position) line = line.find(at) != std::string::npos ? "pan from the pad" : "pan elsewhere: " + line;
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    }
    static AiSoundTrace* s_self;
};
AiSoundTrace* AiSoundTrace::s_self = nullptr;

TEST_F(AiSoundTrace, StaleClearsAndPostsAreTracedWithTheirKeysInOrder) {
    s_self = this;
    testsupport::runFresh(
        scenario,
        "---\n"
        "\\{\"event\":\"owner_stale_clear\",\"frame\":10,\"source\":\"chrai_slot_play\",\"state\":\"F\",\"slot\":2\\}\n"
        "\\{\"event\":\"owner_stale_clear\",\"frame\":11,\"source\":\"chrai_slot_update\",\"state\":\"F\",\"slot\":3\\}\n"
        "\\{\"event\":\"owner_stale_clear\",\"frame\":12,\"source\":\"chrai_slot_stop\",\"state\":\"F\",\"slot\":4\\}\n"
        "\\{\"event\":\"post_source\",\"frame\":13,\"source\":\"chrai_slot\",\"state\":\"S\",\"value\":1000,\"slot\":2\\}\n"
        "pan from the pad\n"
        "\\{\"event\":\"post_source\",\"frame\":14,\"source\":\"chrai_slot\",\"state\":\"S\",\"value\":[0-9]+,\"slot\":2\\}\n$");
}

} // namespace
