// The music module on the standard fixture image: the audio boot, the three slots (play, stop, fades,
// volumes, traces, tracks that give silence), the mission-music states with the timed slots, and the
// player control options that act on music.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/big_endian.h"
#include "formats/rom_image_format.h"
#include "game/front/front_rules.h"
#include "game/lv/lv.h"
#include "game/music/music.h"
#include "game/player/player.h"
#include "game/snd/snd.h"
#include "platform/audio/audio_config.h"
#include "platform/config/config.h"
#include "platform/env/port_env.h"
#include "support/fresh_process.h"
#include "support/lent_rom.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_audio.h"

#if defined(__SANITIZE_ADDRESS__)
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
// GCC ships no header for the allocator statistics, but its runtime has them.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif
#endif

using namespace fixture;

namespace {

const romfmt::RomRegionRow& tracksRegion() { return romfmt::romRegion(romfmt::RomRegion::MusicTracks); }

// The standard image with room for edits: track 5's data a run of bytes no stream can start with,
// track 9 without compressed data.
Image& image() {
    static Image img = [] {
        Image i = testsupport::standardImage();
        // The track table opens with 4 bytes ahead of its entries, then 8 bytes per track: a
        // 32-bit offset counted from the table's start, a 16-bit unpacked length at +4 and a
        // 16-bit compressed length at +6. Track 5's entry therefore begins at 4 + 8 x 5 = 44 bytes
        // into the region.
        const uint32_t table = tracksRegion().start;
        const uint32_t junk = 0x1000;
        std::memset(i.bytes.data() + table + junk, 0xFF, 16);
        // The offset is written relative to the table, not to the image, because the loader adds
        // the region's start itself. The compressed length becomes 16 to match the 16 junk bytes,
        // so track 5 has data to read and fails while inflating.
        bigendian::write32(i.bytes.data() + table + 4 + 8 * 5, junk);
        bigendian::write16(i.bytes.data() + table + 4 + 8 * 5 + 6, 16);
        // A compressed length of 0 makes track 9 unplayable, but its unpacked length at +4 stays.
        // The reload test relies on that split: it raises the unpacked length to resize the
        // buffers without needing real data.
        bigendian::write16(i.bytes.data() + table + 4 + 8 * 9 + 6, 0);
        return i;
    }();
    // One image is shared by reference for the whole process, so a test that needs other bytes
    // must edit a copy, as the broken-bank and reload tests do.
    return img;
}

testsupport::LentRom g_lent;

// Configuration is registered and the image lent before musicSeqPlayerInit, which reads both the
// settings and the ROM regions. The alClose before it shuts down what an earlier test may have
// left running.
void boot() {
    settingsClearForTest();
    portAudioRegisterConfig();
    ASSERT_TRUE(g_lent.lend(image()));
    alClose(nullptr);
    musicSeqPlayerInit();
}

// Runs the synthesizer (its player handlers and the pull chain) for `samples` stereo samples.
void runAudio(int32_t samples) {
    // The command list and the output are scratch space that each frame overwrites; the samples
    // are thrown away, since these tests look at player state and not at sound. The output holds
    // 1024 stereo pairs, enough for the 736 asked for at most.
    static MixerCmd cmds[1 << 16];
    static int16_t out[2 * 1024];
    while (samples > 0) {
        // Work goes in frames of up to 736, the frame size the boot reports, and the last one is
        // shorter: 2000 samples run as 736, 736 and 528.
        const int32_t n = std::min<int32_t>(samples, 736);
        int32_t count = 0;
        alAudioFrame(cmds, &count, out, n);
        samples -= n;
    }
}

// Boots the module anew for each test and puts the shared globals in a known state. The slots,
// volumes and mission state are process-wide, so whatever a test changes beyond what SetUp resets
// has to be put back by that test.
class Music : public testing::Test {
protected:
    void SetUp() override {
        // gtest allows one capture per stream at a time, so both are collected before the test
        // body begins and may start its own. The boot's stdout is kept for the test that checks
        // it; its stderr is dropped.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        boot();
        testing::internal::GetCapturedStderr();
        bootOut_ = testing::internal::GetCapturedStdout();
        // Full slot volumes, full music volume, stage 0 and idle timed slots are the starting
        // point that the volume and state numbers below are worked out from.
        for (MusicTrackSlot& s : g_musicSlots) s.volume = 0x7FFF;
        set_mTrack2Vol(32767);
        musicSetStageAndResetMissionState(0);
        musicClearAllSlots();
    }
    void TearDown() override {
        alClose(nullptr);
        // Without this, the 0.5 that one test gives Audio.MusicVolume could reach the tests that
        // expect a full music bus.
        settingsResetAllToDefaults();
        settingsClearForTest();
        g_lent.giveBack();
    }
    std::string bootOut_;
};

TEST_F(Music, BootReportsTheSynthesizerAndLoadsBanksTableAndBuffers) {
    // The line is matched whole, newline included, so a change to the rate, the frame size or the
    // wording of the boot report fails here.
    EXPECT_NE(bootOut_.find("[AUDIO-PORT] Synthesizer ready: rate=22050, frameSize=736 fxType=6 custom=1\n"),
              std::string::npos)
        << bootOut_;
    ASSERT_NE(g_musicSfxBufferPtr, nullptr);
    ASSERT_NE(g_musicInstrumentBufferPtr, nullptr);
    EXPECT_EQ(g_musicInstrumentBufferPtr->instrumentCount, 3);
    ASSERT_NE(g_musicDataTable, nullptr);
    ASSERT_EQ(g_musicDataTable->count, kFxMusicTrackCount);
    // Addresses are absolute: the table's offset plus the entry's.
    const uint8_t* e = image().bytes.data() + tracksRegion().start + 4 + 8 * kFxMusicSineTrack;
    EXPECT_EQ(g_musicDataTable->entries[kFxMusicSineTrack].address, tracksRegion().start + bigendian::read32(e));
    EXPECT_EQ(g_musicDataTable->entries[kFxMusicSineTrack].length, fxMusicSineSequence().size());
    // Every track is short, so each slot gets its minimum plus the 256-byte tail.
    EXPECT_EQ(g_musicSlots[0].seqDataCapacity, 6344u + 256);
    EXPECT_EQ(g_musicSlots[1].seqDataCapacity, 2000u + 256);
    EXPECT_EQ(g_musicSlots[2].seqDataCapacity, 4000u + 256);
    for (const MusicTrackSlot& s : g_musicSlots) EXPECT_EQ(s.volume, 0x7FFF);
}

TEST_F(Music, ABankThatCannotBeBuiltLeavesItsPointerNullAndTheRestRuns) {
    // Zeroing the instrument bank in a copy leaves the sound-effect bank intact, so the test can
    // tell one failed bank from a failed boot. Playing a track and running audio afterwards shows
    // that a null instrument bank is tolerated by both paths.
    Image broken = image();
    const auto& bank = romfmt::romRegion(romfmt::RomRegion::InstrumentBank);
    std::memset(broken.bytes.data() + bank.start, 0, bank.length);
    ASSERT_TRUE(g_lent.lend(broken));
    alClose(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    musicSeqPlayerInit();
    const std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_musicInstrumentBufferPtr, nullptr);
    EXPECT_NE(g_musicSfxBufferPtr, nullptr);
    EXPECT_NE(err.find("[MUSIC] the instrument bank could not be built"), std::string::npos) << err;
    musicTrack1Play(kFxMusicSineTrack);
    runAudio(2000);
    EXPECT_EQ(g_musicSlots[0].currentTrackNum, kFxMusicSineTrack);
}

// Bytes the process holds from the general allocator (the sanitizers keep their own count).
size_t heldBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    // uordblks counts what is in use in the allocator's arenas and hblkhd what it took straight
    // from mmap. Large audio buffers may land in the second, so both are needed for a leak to
    // show.
    return m.uordblks + m.hblkhd;
#endif
}

// A boot keeps about 300 KB on the audio heap (frame buffers, command lists, reverb lines, sequence
// buffers, bank copies and records); booting again must hand the previous boot's back.
TEST_F(Music, BootingAgainReleasesThePreviousBootsAudioMemory) {
    auto bootQuietly = [] {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        musicSeqPlayerInit();
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
    };
    // One repeat boot comes before the baseline, so that memory which is allocated once and then
    // kept is not taken for a leak.
    bootQuietly();
    const size_t before = heldBytes();
    for (int i = 0; i < 4; ++i) bootQuietly();
    const size_t after = heldBytes();
    // The allowance of 16 KB covers four boots together, so a steady loss of 4 KB per boot already
    // fails, and losing a whole boot's 300 KB or so does by a wide margin.
    EXPECT_LT(after, before + 16 * 1024) << "held " << before << " bytes, then " << after;
    ASSERT_NE(g_musicInstrumentBufferPtr, nullptr);
    EXPECT_EQ(g_musicInstrumentBufferPtr->instrumentCount, 3);
    musicTrack1Play(kFxMusicSineTrack);
    runAudio(2000);
    EXPECT_EQ(g_musicSlots[0].currentTrackNum, kFxMusicSineTrack);
}

// A changed track region is read again without a second boot: the new table and buffers sized for it,
// the same banks and players, what played stopped, and nothing left behind by the tables before.
TEST_F(Music, ReloadingTheTracksReadsTheChangedTableAndKeepsTheBoot) {
    const SoundBank* const bank = g_musicInstrumentBufferPtr;
    const SeqPlayer* const player = &g_musicSlots[0].seqPlayer;
    musicTrack1Play(kFxMusicSineTrack);
    runAudio(2000);
    // The track has to be really playing here, or the stopped state checked after the reload would
    // prove nothing.
    ASSERT_EQ(alCSPGetState(&g_musicSlots[0].seqPlayer), AL_CSP_PLAYING);

    Image longer = image();
    // 20000 is above the three slot minimums of 6344, 2000 and 4000, so the longest track decides
    // all three capacities and each becomes 20256.
    constexpr uint16_t kLong = 20000;
    bigendian::write16(longer.bytes.data() + tracksRegion().start + 4 + 8 * 9 + 4, kLong);
    ASSERT_TRUE(g_lent.lend(longer));
    musicReloadTracks();
    EXPECT_EQ(g_musicSlots[0].currentTrackNum, 0);
    EXPECT_EQ(alCSPGetState(&g_musicSlots[0].seqPlayer), AL_CSP_STOPPED);
    // The buffers are sized anew by the reload, so the slot's sequence must not go on holding a
    // file from before it.
    EXPECT_EQ(g_musicSlots[0].seq.file, nullptr);
    ASSERT_NE(g_musicDataTable, nullptr);
    EXPECT_EQ(g_musicDataTable->entries[9].length, kLong);
    for (const MusicTrackSlot& s : g_musicSlots) {
        EXPECT_EQ(s.seqDataCapacity, kLong + 256u);
        EXPECT_NE(s.seqData, nullptr);
        EXPECT_TRUE(s.playerExists);
    }
    EXPECT_EQ(g_musicInstrumentBufferPtr, bank);

    const size_t before = heldBytes();
    for (int i = 0; i < 4; ++i) {
        // Both operands are lvalues of the same type, so the conditional yields a reference and
        // copies no image into the count of held bytes. The passes alternate longer, standard,
        // longer, standard; ending on the standard image is what brings slot 3 back to its minimum
        // below.
        ASSERT_TRUE(g_lent.lend(i % 2 ? image() : longer));
        musicReloadTracks();
    }
    EXPECT_LT(heldBytes(), before + 16 * 1024);
    EXPECT_EQ(g_musicSlots[2].seqDataCapacity, 4000u + 256);

    musicTrack1Play(kFxMusicSineTrack);
    runAudio(2000);
    EXPECT_EQ(&g_musicSlots[0].seqPlayer, player);
    EXPECT_EQ(g_musicSlots[0].currentTrackNum, kFxMusicSineTrack);
    EXPECT_EQ(alCSPGetState(&g_musicSlots[0].seqPlayer), AL_CSP_PLAYING);
}

TEST_F(Music, PlayingOverATrackRestartsTheSlotFromTheNewTracksStart) {
    // Track 3 gets 4000 samples so that its player is well under way; a slot that merely carried
    // on would then show a tick count other than 0.
    musicTrack1Play(3);
    runAudio(4000);
    ASSERT_EQ(alCSPGetState(&g_musicSlots[0].seqPlayer), AL_CSP_PLAYING);
    musicTrack1Play(kFxMusicSineTrack);
    EXPECT_EQ(g_musicSlots[0].currentTrackNum, kFxMusicSineTrack);
    // Read before more audio runs, since the next frame would move the new sequence on from its
    // start.
    EXPECT_EQ(g_musicSlots[0].seq.lastTicks, 0u);
    // The tracks after the header the reader rewrites in place.
    const std::vector<uint8_t> sine = fxMusicSineSequence();
    EXPECT_EQ(std::memcmp(g_musicSlots[0].seqData + 68, sine.data() + 68, sine.size() - 68), 0);
    runAudio(2000);
    EXPECT_EQ(alCSPGetState(&g_musicSlots[0].seqPlayer), AL_CSP_PLAYING);
    // The effective volume: track default x slot volume x music bus, each Q15.
    EXPECT_EQ(g_musicSlots[0].seqPlayer.vol, int16_t(26213 * 0x7FFF / 32768 * 0x8000 / 32768));
}

TEST_F(Music, TheMusicBusSettingScalesTheEffectiveVolume) {
    ASSERT_EQ(pcApplyConfigArg("Audio.MusicVolume=0.5", 1), 1); // as --config-override applies it
    ASSERT_EQ(portAudioGetMusicBusVolumeQ15(), 0x4000);
    musicTrack2Play(kFxMusicSineTrack);
    // At half the bus the play gives 26212 x 16384 / 32768 = 13106. Changing the slot volume to
    // 1000 afterwards gives 799 after the first division and 399 after the second, so the bus is
    // applied on a volume change as well as at the start of a track.
    EXPECT_EQ(g_musicSlots[1].seqPlayer.vol, int16_t(26213 * 0x7FFF / 32768 * 0x4000 / 32768));
    musicTrack2ApplySeqpVol(1000);
    EXPECT_EQ(g_musicSlots[1].seqPlayer.vol, int16_t(26213 * 1000 / 32768 * 0x4000 / 32768));
}

TEST_F(Music, FadesStepOncePerGameFrameToTheirTarget) {
    musicTrack1Play(kFxMusicSineTrack);
    runAudio(1000);
    musicTrack1FadeOut(2.0f);
    // Fades count 60 frames to the second, so 2 seconds is 120 steps. After 119 of them one
    // remains, and the volume must not have reached 0 early.
    EXPECT_EQ(g_musicSlots[0].fadeRemainingFrames, 120);
    for (int i = 0; i < 119; ++i) musicFadeTick();
    EXPECT_GT(g_musicSlots[0].volume, 0);
    // A second fade-out during the fade changes nothing.
    musicTrack1FadeOut(5.0f);
    // Had the second call been taken, the count would be 300 for its 5 seconds; it stays at the 1
    // frame left of the first fade.
    EXPECT_EQ(g_musicSlots[0].fadeRemainingFrames, 1);
    musicFadeTick();
    EXPECT_EQ(g_musicSlots[0].volume, 0);
    EXPECT_EQ(g_musicSlots[0].fade, 0);
    // The player's handler runs inside the audio frames, so some audio is run before its state is
    // read, here and after the fade-in.
    runAudio(1000);
    EXPECT_EQ(alCSPGetState(&g_musicSlots[0].seqPlayer), AL_CSP_STOPPED);

    // 0xFFFF: back to the volume saved when the fade-out began, the player resumed.
    musicTrack1FadeIn(1.0f, 0xFFFF);
    for (int i = 0; i < 60; ++i) musicFadeTick();
    EXPECT_EQ(g_musicSlots[0].volume, 0x7FFF);
    EXPECT_EQ(g_musicSlots[0].fade, 0);
    runAudio(1000);
    EXPECT_EQ(alCSPGetState(&g_musicSlots[0].seqPlayer), AL_CSP_PLAYING);

    // A fade of 0 frames ends at its first step with the volume unchanged.
    musicTrack3ApplySeqpVol(500);
    musicTrack3FadeOut(0.0f);
    musicFadeTick();
    // Ending at once does not mean jumping to the target: the volume stays at 500 and does not
    // drop to 0.
    EXPECT_EQ(g_musicSlots[2].volume, 500);
    EXPECT_EQ(g_musicSlots[2].fade, 0);
}

TEST_F(Music, SavingAVolumeAsDefaultChangesEveryLaterPlayOfTheTrack) {
    // The default volumes are a global table that SetUp leaves alone, so the old value is kept
    // here and written back at the end. The checks between are EXPECT, not ASSERT, so a failed one
    // still reaches that last line.
    const int16_t before = g_musicDefaultTrackVolume[11];
    musicTrack2ApplySeqpVol(16384);
    musicTrack2Play(11);
    musicTrack2SaveCurrentVolumeAsTrackDefault();
    // Slot 3 plays at full volume, so the value it ends with comes from the saved default and not
    // from slot 2: 16384 x 32767 / 32768 = 16383.
    musicTrack3ApplySeqpVol(0x7FFF);
    musicTrack3Play(11);
    EXPECT_EQ(g_musicSlots[2].seqPlayer.vol, int16_t(16384 * 0x7FFF / 32768));
    g_musicDefaultTrackVolume[11] = before;
}

// The four cases end differently. A number outside the table leaves the slot at track 0, data that
// does not inflate leaves the slot holding the number asked for, and an entry with no compressed
// data ends with track 1 in the slot.
TEST_F(Music, TracksWithoutUsableDataGiveSilenceAndOneLine) {
    const struct {
        int32_t track;
        int32_t slot;
        const char* line;
        int32_t playing; // the track the slot ends with
    } cases[] = {
        {63, 1, "[MUSIC] track 63 is outside the track table (0-62); slot 1 stays silent", 0},
        {-1, 2, "[MUSIC] track -1 is outside the track table (0-62); slot 2 stays silent", 0},
        {5, 3, "[MUSIC] track 5 does not inflate", 5},
        {9, 1, "[MUSIC] track 9 has no mapped ROM address", 1},
    };
    void (*play[3])(int32_t) = {musicTrack1Play, musicTrack2Play, musicTrack3Play};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.track);
        // Slots are numbered from 1 in the messages and the play functions but from 0 in the
        // arrays, hence the - 1 here and below.
        MusicTrackSlot& s = g_musicSlots[c.slot - 1];
        testing::internal::CaptureStderr();
        play[c.slot - 1](c.track);
        runAudio(2000);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        // Exactly one line is allowed, so a failure may not be reported twice, nor may the change
        // to track 1 in the last case add a message of its own.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(s.currentTrackNum, c.playing);
        // Track 1 may be playing by now, so the stopped state is required just of the cases that
        // end without it.
        if (c.playing != 1) { EXPECT_EQ(alCSPGetState(&s.seqPlayer), AL_CSP_STOPPED); }
    }
}

// The trace switches belong to the run: a fresh process for them.
void traceScenario() {
    testsupport::TempDir dir;
    const std::string path = (dir / "music.jsonl").string();
    // The switches are set before the boot so that they are in place before anything in the run
    // can ask for them.
    port_env_set("HALVO_MUSIC_TRACE", path.c_str());
    port_env_set("HALVO_MUSIC_TRACE_SNAPSHOT", "1");
    boot();
    musicTrack1Play(3);
    runAudio(2000);
    musicTrack1Play(kFxMusicSineTrack);
    musicPortTraceSnapshotTick();
    // Each line is cut from its event field up to seqp_volume. Plays and stops have no such field
    // here and print to their closing brace, while snapshots end before it, which is why their
    // expected lines have no brace.
    for (const std::string& line : testsupport::fileLines(path)) {
        // Frame numbers and player times are the run's; the events' fields are what counts.
        const size_t at = line.find("\"event\"");
        const size_t end = line.find(",\"seqp_volume\"");
        std::fprintf(stderr, "%s\n", line.substr(at, end == std::string::npos ? std::string::npos : end - at).c_str());
    }
}

// The second play reports previous 0, not 3, because the stop written before it has already
// emptied the slot. The stop shows state 1, as track 3 had run for 2000 samples; the snapshot of
// track 7 shows state 0, as no audio has run since it was started.
TEST(MusicTrace, PlayOverATrackWritesItsStopThenThePlayAndSnapshots) {
    testsupport::runFresh(traceScenario,
                          "\"event\":\"play\",\"slot\":1,\"track\":3,\"previous\":0,\"state\":0}\n"
                          "\"event\":\"stop\",\"slot\":1,\"track\":3,\"previous\":3,\"state\":1}\n"
                          "\"event\":\"play\",\"slot\":1,\"track\":7,\"previous\":0,\"state\":0}\n"
                          "\"event\":\"snapshot\",\"slot\":1,\"track\":7,\"state\":0,\"volume\":32767\n"
                          "\"event\":\"snapshot\",\"slot\":2,\"track\":0,\"state\":0,\"volume\":32767\n"
                          "\"event\":\"snapshot\",\"slot\":3,\"track\":0,\"state\":0,\"volume\":32767\n");
}

// The variable is set, but to 0, so this tells a switch read by its value from one read by its
// mere presence. Slot 2 was idle, so the play writes no stop first and the trace holds one line.
void noSnapshotScenario() {
    testsupport::TempDir dir;
    const std::string path = (dir / "music.jsonl").string();
    port_env_set("HALVO_MUSIC_TRACE", path.c_str());
    port_env_set("HALVO_MUSIC_TRACE_SNAPSHOT", "0");
    boot();
    musicTrack2Play(3);
    musicPortTraceSnapshotTick();
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "snapshots=%d lines=%d\n", int(text.find("snapshot") != std::string::npos),
                 int(std::count(text.begin(), text.end(), '\n')));
}

TEST(MusicTrace, ASnapshotSwitchOfZeroWritesNoSnapshots) {
    testsupport::runFresh(noSnapshotScenario, "snapshots=0 lines=1\n");
}

// The scenario is a plain function without arguments, so the test passes its choice through this
// flag and must set it before each fresh run.
bool s_traceThroughALink = false;

// The trace file is never opened through a link at its last component and is closed for a child
// the program starts (the release check, the folder dialog).
void traceFileScenario() {
    testsupport::TempDir dir;
    const std::filesystem::path path = dir / "music.jsonl", target = dir / "elsewhere.jsonl";
    if (s_traceThroughALink) std::filesystem::create_symlink(target, path);
    port_env_set("HALVO_MUSIC_TRACE", path.c_str());
    boot();
    musicTrack1Play(3);
    // Each entry here is a link named by a descriptor number and pointing at the open file. Both
    // names are compared because a file opened through the link would be listed under its target.
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::filesystem::path to = std::filesystem::read_symlink(fd.path(), ec);
        if (ec || (to != path && to != target)) continue;
        const int flags = fcntl(std::stoi(fd.path().filename().string()), F_GETFD);
        std::fprintf(stderr, "trace open, close-on-exec %d\n", (flags & FD_CLOEXEC) ? 1 : 0);
    }
    // The link's target is never created by the scenario, so if it exists, the trace was opened
    // through the link and made it.
    std::fprintf(stderr, "the link's target exists: %d\n", int(std::filesystem::exists(target)));
}

TEST(MusicTrace, TheFileIsNeverOpenedThroughALinkNorLeftOpenForChildren) {
    s_traceThroughALink = false;
    // The patterns are anchored at both ends, so nothing else may appear on stderr. Through a link
    // the open has to fail with the system's link error, and no descriptor line is printed.
    testsupport::runFresh(traceFileScenario, "^trace open, close-on-exec 1\nthe link's target exists: 0\n$");
    s_traceThroughALink = true;
    testsupport::runFresh(traceFileScenario, "^\\[TRACE\\] cannot write [^\n]*/music.jsonl: Too many levels of symbolic links\n"
                                             "the link's target exists: 0\n$");
}

// ---- Mission music ----

class MissionMusic : public Music {};

TEST_F(MissionMusic, TheAmbientStageEntersStateFourWithMainAndAmbientTracks) {
    musicSetStageAndResetMissionState(43);
    // An effects volume different from the music volume shows which of the two each slot uses:
    // 32767 for the main track and 20000 for the ambient one. SetUp does not reset it, so the test
    // puts it back at the end.
    call_sndApplyVolumeAllSfxSlot(20000);
    set_missionstate(4);
    EXPECT_EQ(get_mission_state(), 4);
    EXPECT_EQ(g_musicSlots[0].currentTrackNum, 28);
    EXPECT_EQ(g_musicSlots[2].currentTrackNum, 53);
    EXPECT_EQ(g_musicSlots[0].volume, 32767);
    EXPECT_EQ(g_musicSlots[2].volume, 20000); // the ambient slot plays at the effects volume
    EXPECT_EQ(g_musicSlots[1].currentTrackNum, 0);
    call_sndApplyVolumeAllSfxSlot(32767);
}

TEST_F(MissionMusic, StagesWithoutARowDrawTheirMainTrackAtRandom) {
    const std::vector<int32_t> list = {3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                       18, 19, 21, 22, 25, 26, 28, 29, 31, 32, 33, 34, 35, 36, 37,
                                       38, 40, 41, 42, 43, 45, 46, 47, 48, 50, 52, 56, 57};
    // The draw is random, so the test asks that each of 100 results belongs to the list, not that
    // the whole list turns up.
    for (int i = 0; i < 100; ++i) {
        const int32_t t = getmusictrack_or_randomtrack(90);
        EXPECT_NE(std::find(list.begin(), list.end(), t), list.end()) << t;
    }
    EXPECT_EQ(musicGetBgTrackForStage(90), -1);
    EXPECT_EQ(musicGetXTrackForStage(90), -1);
    EXPECT_EQ(getmusictrack_or_randomtrack(34), 7);
    EXPECT_EQ(musicGetXTrackForStage(34), 31);
    EXPECT_EQ(musicGetXTrackForStage(40), -1);
}

// Game frames of one clock tick until the state leaves `state`; the frame count.
int framesIn(int32_t state, int limit) {
    // Sets the clock step for the calls below and leaves it at 1, so a caller that needs the clock
    // still afterwards has to clear it. The limit ends the loop if the state never changes, and
    // the caller's state check then fails.
    g_ClockTimer = 1;
    int n = 0;
    while (get_mission_state() == state && n < limit) {
        reset_all_music_slots();
        ++n;
    }
    return n;
}

// The slot is armed with a minimum of 5 and a maximum of 20 seconds, at 60 clock ticks each.
// Stopped at frame 120, the X music still lasts its minimum of 300 frames; never stopped, it ends
// at the maximum of 1200.
TEST_F(MissionMusic, TimedSlotsHoldXMusicForTheirMinimumAndMaximumTimes) {
    const struct {
        const char* name;
        int32_t stage;
        int32_t calm;
        int32_t action;
        int stopAt;    // frames after arming when the AI stops the slot; -1 never
        int xFrames;   // frames the X music lasts
    } cases[] = {
        {"ambient stage, stopped at 2 s", 43, 4, 5, 120, 300},
        {"ambient stage, never stopped", 43, 4, 5, -1, 1200},
        {"plain stage, stopped at 2 s", 34, 1, 2, 120, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        musicSetStageAndResetMissionState(c.stage);
        musicClearAllSlots();
        set_missionstate(c.calm);
        musicPlaySlot(0, 5, 20);
        g_ClockTimer = 1;
        // This first step moves the mission from calm to action and counts as frame 1, which is
        // why the stop comes after stopAt - 1 further frames: 1 + 119 = 120.
        reset_all_music_slots();
        ASSERT_EQ(get_mission_state(), c.action);
        int frames = 1;
        if (c.stopAt >= 0) {
            frames += framesIn(c.action, c.stopAt - 1);
            musicStopSlot(0);
        }
        frames += framesIn(c.action, 5000);
        EXPECT_EQ(get_mission_state(), c.calm);
        EXPECT_EQ(frames, c.xFrames);
    }
    g_ClockTimer = 0;
}

TEST_F(MissionMusic, ArmingIsRefusedForActiveOrOutOfRangeSlots) {
    musicSetStageAndResetMissionState(34);
    set_missionstate(1);
    musicPlaySlot(1, 0, 0); // active with no maximum: never wants X music
    g_ClockTimer = 1;
    for (int i = 0; i < 10; ++i) reset_all_music_slots();
    EXPECT_EQ(get_mission_state(), 1);
    // The slot is still active from the call with zero times, so the new times are ignored; had
    // they been taken, the next step would have entered the action state.
    musicPlaySlot(1, 1, 2); // still active: not re-armed
    reset_all_music_slots();
    EXPECT_EQ(get_mission_state(), 1);
    musicPlaySlot(4, 1, 2);
    musicPlaySlot(-3, 1, 2);
    reset_all_music_slots();
    EXPECT_EQ(get_mission_state(), 1);
    // No clock advance: nothing changes even with a slot that wants X music.
    musicPlaySlot(2, 1, 2);
    g_ClockTimer = 0;
    reset_all_music_slots();
    EXPECT_EQ(get_mission_state(), 1);
}

TEST_F(MissionMusic, TheWatchInStateFourFadesOneAndThreeOutAndBack) {
    musicSetStageAndResetMissionState(43);
    set_missionstate(4);
    musicEnterWatchState();
    EXPECT_EQ(get_mission_state(), 3);
    EXPECT_EQ(g_musicSlots[1].currentTrackNum, 24);
    for (int n : {0, 2}) {
        // A fade of -1 is on its way out, 1 on its way in and 0 at rest. Entering the watch takes
        // 30 frames, leaving it 60.
        EXPECT_EQ(g_musicSlots[n].fade, -1);
        EXPECT_EQ(g_musicSlots[n].fadeRemainingFrames, 30);
    }
    // The fade-out is run to its end first, so that leaving the watch starts the fade-in on slots
    // that are already silent.
    for (int i = 0; i < 30; ++i) musicFadeTick();
    musicLeaveWatchState();
    EXPECT_EQ(get_mission_state(), 4);
    EXPECT_EQ(g_musicSlots[0].fade, 1);
    EXPECT_EQ(g_musicSlots[2].fade, 1);
    EXPECT_EQ(g_musicSlots[1].fade, -1);
    for (int n : {0, 1, 2}) EXPECT_EQ(g_musicSlots[n].fadeRemainingFrames, 60);
    for (int i = 0; i < 60; ++i) musicFadeTick();
    EXPECT_EQ(g_musicSlots[0].volume, 32767);
    EXPECT_EQ(g_musicSlots[1].volume, 0);
}

TEST_F(MissionMusic, UndefinedTransitionsKeepTheStateAndSkipTheAction) {
    musicSetStageAndResetMissionState(34);
    set_missionstate(4);
    const int32_t slot2 = g_musicSlots[1].currentTrackNum;
    for (int32_t to : {2, 9}) {
        testing::internal::CaptureStderr();
        set_missionstate(to);
        const std::string err = testing::internal::GetCapturedStderr();
        // The state does take the new value although the transition is undefined; what is skipped
        // is the change to the slots, checked here on slot 2.
        EXPECT_EQ(get_mission_state(), to);
        EXPECT_NE(err.find("[MUSIC] no mission-music transition from state 4 to " + std::to_string(to)),
                  std::string::npos);
        EXPECT_EQ(g_musicSlots[1].currentTrackNum, slot2);
        // Going by way of state 0 gives each round the same start in state 4, whatever state the
        // last one ended in.
        set_missionstate_zero();
        set_missionstate(4);
    }
    // Stage unload from state 0 touches no slot.
    set_missionstate_zero();
    const int32_t slot1 = g_musicSlots[0].currentTrackNum;
    // The first call has already brought the state to 0, so this one goes from 0 to 0 and must
    // leave slot 1's track as it was.
    set_missionstate_zero();
    EXPECT_EQ(g_musicSlots[0].currentTrackNum, slot1);
}

// ---- Player control options ----

TEST_F(Music, ControlStyleAndOptionWordsReadBackAsSet) {
    cur_player_set_control_type(3);
    const PlayerControlStyleList* l = playerControlStyleList();
    EXPECT_EQ(cur_player_get_control_type(), 3);
    EXPECT_EQ(l->shownOffset, -30);
    EXPECT_EQ(l->scroll, 3.0f);
    EXPECT_EQ(l->settled, 1);
    const struct {
        int32_t (*get)();
        void (*set)(int32_t);
        int32_t def;
    } rows[] = {
        {get_cur_player_look_vertical_inverted, set_cur_player_look_vertical_inverted, 0},
        {cur_player_get_autoaim, cur_player_set_autoaim, 1},
        {cur_player_get_aim_control, cur_player_set_aim_control, 0},
        {cur_player_get_sight_onscreen_control, cur_player_set_sight_onscreen_control, 1},
        {cur_player_get_lookahead, cur_player_set_lookahead, 1},
        {cur_player_get_ammo_onscreen_setting, cur_player_set_ammo_onscreen_setting, 1},
        {cur_player_get_screen_setting, cur_player_set_screen_setting, 0},
        {get_screen_ratio, set_screen_ratio, 0},
    };
    // The value 5 is neither 0 nor 1, so a setter that turned its argument into a flag would be
    // caught. The default is checked before the change and written back after it, because the
    // options outlast the test.
    for (const auto& r : rows) {
        EXPECT_EQ(r.get(), r.def);
        r.set(5); // stored as given
        EXPECT_EQ(r.get(), 5);
        r.set(r.def);
    }
}

TEST_F(Music, SettingTheMusicVolumeToZeroSilencesSlotTwoAtOnce) {
    musicTrack2Play(kFxMusicSineTrack);
    runAudio(1000);
    ASSERT_GT(g_musicSlots[1].seqPlayer.vol, 0);
    // No audio runs between this call and the checks, so the player's own volume has to change
    // within the call and not at the next frame.
    set_mTrack2Vol(0);
    EXPECT_EQ(get_mTrack2Vol(), 0);
    EXPECT_EQ(g_musicSlots[1].seqPlayer.vol, 0);
    EXPECT_EQ(musicGetUserMusicVolume(), 0);
}

} // namespace
