// The sound-effect player on a real synthesizer driven frame by frame: the handle test, chains and their
// propagation, the voice limit and retries, replays, volume levels and slots, positions, the trace
// lines' order, and the standard image's effects bank.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/audio_format.h"
#include "formats/rom_image_format.h"
#include "game/snd/snd.h"
#include "platform/mixer/mixer.h"
#include "platform/sdl/platform_sdl.h"
#include "support/sound_player.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_audio.h"

using namespace fixture;

namespace {

// The wave data's start address, handed to alBnkfNew as the base of the bank's wave tables. No
// samples have to exist there, because silence ignores the address it is asked for.
constexpr uint32_t kWaveData = 0x1000;

// Every fetch reads silence: the player's tests look at what reaches the voices, not at samples.
const uint8_t* silence(uint32_t, int32_t length, void*) {
    // The buffer is larger than the longest accepted fetch: 16 bytes in plus 3,999 bytes ends at
    // 4,015 of 4,096. A negative length, or one of 4,000 and up, gets null instead of a pointer
    // that would run past the zeros.
    static const std::vector<uint8_t> zeros(4096, 0);
    return length >= 0 && length < 4000 ? zeros.data() + 16 : nullptr;
}
// The state pointer is left unwritten, which is fine here because silence ignores its last
// argument too.
SynthDma silentDma(void**) { return silence; }

// One parameter update as it arrived at a voice's envelope mixer, kept with the voice so that
// lastUpdate can tell the voices apart.
struct Update {
    PhysicalVoice* voice;
    int16_t type;
    int32_t value;
    int32_t more;
};
std::vector<Update> g_updates;
// One saved handler serves for all the voices: SetUp overwrites it for each voice, so this relies
// on their envelope mixers sharing the same handler.
SynthSetParam g_envParam;

// Stands in front of the envelope mixer's own handler. The filter pointer is the address of the
// voice's envMixer member, so taking off that member's offset gives the voice itself.
int32_t recordUpdate(void* f, int32_t command, void* value) {
    if (command == AL_FILTER_ADD_UPDATE) {
        auto* p = static_cast<SynthParam*>(value);
        auto* pv = reinterpret_cast<PhysicalVoice*>(static_cast<uint8_t*>(f) - offsetof(PhysicalVoice, envMixer));
        g_updates.push_back({pv, p->type, p->data.value, p->moreData});
    }
    // Passing each command on, recorded or not, keeps the synthesizer working as it would without
    // the recorder.
    return g_envParam(f, command, value);
}

// The argument order differs from the struct's: flags come before slot here, while FxKeyMap takes
// the slot first. A next of 0 ends the chain; other values are 1-based sound numbers.
FxKeyMap key(uint8_t next, uint8_t delay = 0, uint8_t flags = 0, uint8_t slot = 0) {
    return FxKeyMap{next, delay, slot, flags, 60, 0};
}

// The wave table is the same for each sound, so the test sounds differ only in envelope and
// keymap.
FxSound sfx(FxEnvelope env, FxKeyMap k) {
    FxSound s;
    s.envelope = env;
    s.keyMap = k;
    s.waveTable = FxWaveTable{0, 64, audiofmt::kWaveTypeRaw16, FxLoop{0, 32, 0xFFFFFFFF, {}}, std::nullopt};
    return s;
}

// The test bank's sounds (1-based).
enum : int16_t {
    kChainFirst = 1, // one-shot, then 2
    kChainHeld = 2,  // sustained, then 3
    kChainLast = 3,  // one-shot
    kOneShot = 4,    // one-shot with a 2 s decay
    kHeld = 5,       // sustained
    kReplay = 6,     // restart sound, start delay 2 units
    kQuick = 7,      // decay 50 ms to 127, release 0
    kLoopBack = 8,   // its keymap names itself
    // Has to match the number of entries in testBank's list, since kSoundCount + 1 is used as the
    // first number past the instrument.
    kSoundCount = 8,
};

// Built on the first call and shared from then on. The file bytes are static as well, so they live
// as long as the bank made from them.
SoundBank* testBank() {
    static std::vector<uint8_t> file;
    static SoundBank* bank = nullptr;
    if (bank) return bank;
    // Times are in microseconds: attack, decay and release, then the attack and decay volumes. A
    // decay time of -1 makes the sound sustained, so it holds its voice until it is stopped.
    const FxEnvelope shot{0, 100000, 20000, 127, 100}, held{0, -1, 20000, 127, 127};
    FxInstrument inst;
    // The order must follow the enum, because entry i is sound number i + 1. The first entry's
    // key(2) therefore leads to the second one, and key(8) in the last entry leads back to itself.
    inst.sounds = {sfx(shot, key(2)),
                   sfx(held, key(3)),
                   sfx(shot, key(0)),
                   sfx(FxEnvelope{0, 2000000, 20000, 127, 100}, key(0)),
                   sfx(held, key(0)),
                   sfx(shot, key(0, 2, 0x10)),
                   sfx(FxEnvelope{0, 50000, 0, 127, 127}, key(0)),
                   sfx(shot, key(8))};
    FxBank b;
    b.instruments = {inst};
    FxBankFile f;
    f.banks = {b};
    file = fxBankFileBytes(f);
    portSetBankCtlSize(int32_t(file.size()));
    alBnkfNew(file.data(), kWaveData);
    bank = native_alBnkfBank(file.data(), 0);
    return bank;
}

// Walks the player's queue of events not yet handled. Tests compare the count before and after a
// call, since a live sound may have events of its own waiting.
int32_t pending() {
    int32_t n = 0;
    for (ALLink* l = g_sndPlayer.queue.pendingList.next; l; l = l->next) n++;
    return n;
}

class SndPlayer : public testing::Test {
protected:
    // Some tests also call this by hand in mid-test to go on with a fresh synthesizer and player,
    // which is why it closes the current one first.
    void SetUp() override {
        platformReset(); // the listener back at its start: pans are heard from there
        alClose(nullptr);
        mixerInit();
        g_updates.clear();
        config = SynthConfig{0, 24, 128, 0, silentDma, &heap, 22050, 0, nullptr};
        alInit(&syn, &config);
        ASSERT_EQ(alGlobals, &syn);
        // Right after alInit no voice is in use, so the free list reaches them all. The hook must
        // go in once per alInit: a second pass over the same voices would save recordUpdate as its
        // own target and recurse without end.
        for (ALLink* l = syn.freeList.next; l; l = l->next) {
            auto* pv = reinterpret_cast<PhysicalVoice*>(l);
            g_envParam = pv->envMixer.head.setParam;
            pv->envMixer.head.setParam = recordUpdate;
        }
        // The tests count on these sizes: 64 states, and eight voices for sounds out of the
        // synthesizer's 24.
        const SoundPlayerConfig pc{64, 64, 8, &heap};
        EXPECT_EQ(sndNewPlayerInit(&pc), SND_FRAME_TIME_US);
        bank = testBank();
        ASSERT_NE(bank, nullptr);
    }
    // alGlobals points at syn, a member of the fixture, so the synthesizer has to be closed before
    // the fixture is destroyed.
    void TearDown() override { alClose(nullptr); }
    // One 736-sample frame (33.4 ms): the player's due events run, then the samples are made.
    void frame(int count = 1) {
        // 736 samples at 22,050 Hz last 33,379 us. Events posted by a test take effect only when a
        // frame runs, so a check on their result needs a call to this first.
        for (int i = 0; i < count; i++) {
            int32_t n = 0;
            alAudioFrame(cmds.data(), &n, out.data(), 736);
        }
    }
    // Searches from the newest update backwards, matching the voice the state holds. The record is
    // cleared only in SetUp, so an update left by an earlier sound on the same voice would match
    // too; -1 means none was found.
    static int16_t lastUpdate(const SoundState* st, int16_t type) {
        for (auto it = g_updates.rbegin(); it != g_updates.rend(); ++it)
            if (it->voice == st->voice.pvoice && it->type == type) return int16_t(it->value);
        return -1;
    }

    AudioHeap heap{};
    SynthConfig config{};
    Synthesizer syn{};
    SoundBank* bank = nullptr;
    std::vector<MixerCmd> cmds = std::vector<MixerCmd>(1 << 14);
    std::vector<int16_t> out = std::vector<int16_t>(2 * 736);
};

} // namespace

TEST_F(SndPlayer, OnlyARecordsStartOnALiveRecordPassesTheHandleTest) {
    SoundHandle h = nullptr;
    ASSERT_NE(sndPlaySfx(bank, kOneShot, &h), nullptr);
    frame();
    ASSERT_EQ(sndGetPlayingState(h), SND_STATE_PLAYING);
    EXPECT_EQ(sndStateIsOwnedBySlot(h, &h), 1);

    // With a single sound started, the last record of the array is still free, which the next line
    // makes sure of.
    SoundState* freed = &g_sndPlayer.states[s_sndPlayerStateCount - 1];
    ASSERT_EQ(freed->playState, SND_STATE_FREE);
    freed->sound = h->sound; // a record that played once still names its sound
    // Each pointer fails in its own way: inside the array but not on a record's start, one whole
    // record before the array, and on a record's start but free.
    SoundHandle bad[] = {
        reinterpret_cast<SoundHandle>(reinterpret_cast<uint8_t*>(h) + 4),
        reinterpret_cast<SoundHandle>(reinterpret_cast<uintptr_t>(g_sndPlayer.states) - sizeof(SoundState)),
        freed,
    };
    for (SoundHandle b : bad) {
        // Counted anew for each handle because the live sound's own events stay in the queue, so
        // the number need not be zero.
        const int32_t before = pending();
        EXPECT_EQ(sndGetPlayingState(b), 0);
        EXPECT_EQ(sndStateIsOwnedBySlot(b, &b), 0);
        sndDeactivate(b);
        sndCreatePostEvent(b, SND_EVT_VOLUME, 0);
        sndSetStatePosition(b, 1.0f, 2.0f, 3.0f);
        EXPECT_EQ(pending(), before) << "nothing posted";
    }
    // Holds the same handle value at another address: ownership goes by the slot's address, not by
    // what the slot contains.
    SoundHandle other = h;
    EXPECT_EQ(sndStateIsOwnedBySlot(h, &other), 0) << "not the slot the state was started into";
    EXPECT_EQ(sndGetPlayingState(nullptr), 0);
}

TEST_F(SndPlayer, VoiceVolumeIsTheLevelLessOne) {
    SoundHandle h = nullptr;
    // The 2 s decay outlasts the six frames run here, about 200 ms, so the sound is still playing
    // for the last volume.
    sndPlaySfx(bank, kOneShot, &h);
    frame();
    ASSERT_EQ(sndGetPlayingState(h), SND_STATE_PLAYING);
    // (decay volume 100 x sample volume 127 x volume / 16129) x slot 32767 / 32767, then max(level, 1) - 1.
    const std::pair<int32_t, int16_t> cases[] = {{0, 0}, {1, 0}, {2, 0}, {1000, 786}, {0x7FFF, 25799}};
    // For 1000 the level is 12,700,000 / 16129 = 787, less one 786. For 2 it is 25,400 / 16129 =
    // 1, less one 0; for 0 and 1 it rounds down to 0 and is first lifted to 1, so the voice never
    // gets a negative volume.
    for (auto [volume, voice] : cases) {
        sndCreatePostEvent(h, SND_EVT_VOLUME, volume);
        frame();
        EXPECT_EQ(lastUpdate(h, AL_UPDATE_VOLUME), voice) << volume;
    }
    SoundPlayerStats st{};
    sndGetPlayerStats(&st);
    EXPECT_EQ(st.realPath, 1u);
    EXPECT_EQ(st.playerInits, 1u);
    EXPECT_EQ(st.volumeUpdates, 5u + 1u) << "five volume events and the decay";
}

TEST_F(SndPlayer, StoppingAChainReleasesTheHandleAndTheSustainedSoundButNotTheOlderOneShot) {
    SoundHandle h = nullptr;
    SoundState* last = sndPlaySfx(bank, kChainFirst, &h);
    ASSERT_NE(last, nullptr);
    // sndPlaySfx returns the state of the chain's last sound, and next leads back to the sounds
    // started before it: 3, then 2, then 1.
    SoundState* held = last->next;
    SoundState* first = held->next;
    ASSERT_EQ(held->flags & SND_FLAG_SUSTAINED, SND_FLAG_SUSTAINED);
    EXPECT_EQ(h->flags & SND_FLAG_HANDLE, SND_FLAG_HANDLE);
    EXPECT_EQ(first->flags & SND_FLAG_HANDLE, 0);
    frame();
    ASSERT_EQ(first->playState, SND_STATE_PLAYING);
    ASSERT_EQ(held->playState, SND_STATE_PLAYING);
    sndCreatePostEvent(h, SND_EVT_STOP, 0);
    frame();
    EXPECT_EQ(h->playState, SND_STATE_RELEASING);
    EXPECT_EQ(held->playState, SND_STATE_RELEASING);
    EXPECT_EQ(first->playState, SND_STATE_PLAYING) << "left to finish its envelope";
    frame(4); // the first one's 100 ms decay ends with its own stop
    // The plain pointers are needed here: h is set to null when its state is freed, but the record
    // stays in the player's array and can still be read.
    EXPECT_EQ(last->playState, SND_STATE_FREE);
    EXPECT_EQ(first->playState, SND_STATE_FREE);
    EXPECT_EQ(h, nullptr) << "the owner slot was cleared with its state";
}

TEST_F(SndPlayer, DeactivatingAReplayingChainBeforeItsReplayCancelsIt) {
    SoundHandle h = nullptr;
    sndPlaySfx(bank, kReplay, &h);
    ASSERT_EQ(h->flags & (SND_FLAG_HANDLE | SND_FLAG_RESTART), SND_FLAG_HANDLE | SND_FLAG_RESTART);
    // Four frames make 133.5 ms, just past two replay periods of 66.7 ms.
    frame(4); // the replay is due every 66,667 us
    SoundPlayerStats st{};
    sndGetPlayerStats(&st);
    EXPECT_GE(st.submitEvents, 2u) << "replayed";
    EXPECT_NE(h, nullptr);

    // A new player also starts its statistics again, so the count of 1 expected below covers only
    // the second run.
    SetUp();
    SoundHandle cancelled = nullptr;
    sndPlaySfx(bank, kReplay, &cancelled);
    // One frame is 33.4 ms, so the deactivation comes before the replay at 66.7 ms. The five
    // frames after it span two more periods in which a replay would show.
    frame();
    sndDeactivate(cancelled);
    frame(5);
    sndGetPlayerStats(&st);
    EXPECT_EQ(st.submitEvents, 1u) << "no replay";
    EXPECT_EQ(cancelled, nullptr) << "released and freed";
    int16_t freeCount = 0, fromHead = 0;
    EXPECT_EQ(sndCountAllocList(&freeCount, &fromHead), 0);
    EXPECT_EQ(freeCount, 64);
}

TEST_F(SndPlayer, WithEightVoicesHeldAnOrdinarySoundWaitsTwiceThenGoesAndASustainedOneWaits) {
    SoundHandle held[8] = {};
    // The loop variable is a reference so that each state is given its own array element as owner
    // slot; a copy would leave the array empty.
    for (SoundHandle& s : held) sndPlaySfx(bank, kHeld, &s);
    frame();
    ASSERT_EQ(g_sndAllocatedVoicesCount, 8);
    SoundHandle ordinary = nullptr, waiting = nullptr;
    sndPlaySfx(bank, kOneShot, &ordinary);
    sndPlaySfx(bank, kHeld, &waiting);
    // Keeps the record readable after the player sets ordinary to null on freeing it.
    SoundState* o = ordinary;
    frame();
    EXPECT_EQ(o->playState, SND_STATE_WAITING);
    // The count drops by one with each failed try. An ordinary sound is freed at the try after 0,
    // while the sustained one goes on below zero.
    EXPECT_EQ(o->retries, 1);
    frame();
    EXPECT_EQ(o->playState, SND_STATE_WAITING);
    EXPECT_EQ(o->retries, 0);
    frame();
    EXPECT_EQ(o->playState, SND_STATE_FREE) << "freed after two waits";
    EXPECT_EQ(ordinary, nullptr);
    frame(3);
    EXPECT_EQ(waiting->playState, SND_STATE_WAITING) << "a sustained sound keeps waiting";
    EXPECT_LT(waiting->retries, 0);
    sndDeactivate(held[0]);
    frame(3); // released over 20 ms, freed, then the next retry finds the voice
    EXPECT_EQ(waiting->playState, SND_STATE_PLAYING);
    EXPECT_EQ(g_sndAllocatedVoicesCount, 8);
}

TEST_F(SndPlayer, APositionOnAStateWithoutAVoiceIsKeptForItsStart) {
    SoundHandle h = nullptr;
    sndPlaySfx(bank, kOneShot, &h);
    // No frame has run yet, so the sound has a state but no voice.
    ASSERT_EQ(sndGetPlayingState(h), SND_STATE_READY);
    const int32_t before = pending();
    sndSetStatePosition(h, 300.0f, 50.0f, -400.0f); // along +x from the listener at (0, 50, -400)
    EXPECT_EQ(h->pan, 127);
    EXPECT_EQ(pending(), before) << "nothing posted before the voice exists";
    frame();
    EXPECT_EQ(lastUpdate(h, AL_UPDATE_PAN), 127);

    // The hint sets the pan of every state of the next call only.
    sndSetPositionHint(-300.0f, 50.0f, -400.0f);
    SoundHandle left = sndPlaySfx(bank, kOneShot, nullptr);
    SoundHandle plain = sndPlaySfx(bank, kOneShot, nullptr);
    // The mirror of the 127 above: 63 steps to either side of the centre, 64, which a sound
    // started without a position gets.
    EXPECT_EQ(left->pan, 1);
    EXPECT_EQ(plain->pan, 64);
}

TEST_F(SndPlayer, VolumeSlotsScaleTheLevelAndSlotSevenIsNone) {
    EXPECT_EQ(sndGetSfxSlotNaturalVolume(7), 0x7FFF);
    sndSetSfxSlotVolume(7, 100);
    // Shows that setting slot 7 did not spill into the seven real slots.
    for (uint32_t s = 0; s < 7; s++) EXPECT_EQ(sndGetSfxSlotNaturalVolume(s), 0x7FFF);
    SoundHandle h = nullptr;
    sndPlaySfx(bank, kOneShot, &h);
    frame();
    // The test posts no volume event itself, so the update seen after the next frame has to come
    // from this call. 32767 x 0.5 is cut to 16383, while the natural volume keeps the unscaled
    // value.
    sndSetScalerApplyVolumeAllSfxSlot(0.5f);
    EXPECT_EQ(g_sndSfxSlotVolume[0], 16383);
    EXPECT_EQ(sndGetSfxSlotFirstNaturalVolume(), 0x7FFF);
    frame();
    // 100 x 127 x 32767 / 16129 = 25800, x 16383 / 32767 = 12899, less one.
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(lastUpdate(h, AL_UPDATE_VOLUME), 12898);
    sndSetSfxSlotVolume(3, 1000);
    EXPECT_EQ(sndGetSfxSlotNaturalVolume(3), 1000);
    EXPECT_EQ(g_sndSfxSlotVolume[3], 500);
    sndSetScalerApplyVolumeAllSfxSlot(1.0f);
}

TEST_F(SndPlayer, AChainThatNamesItselfStopsWhenTheStatesRunOut) {
    // Each start leads to sound 8 again and takes another state, so one call uses up all 64. The
    // handle returned is still a started state, not null.
    SoundHandle h = sndPlaySfx(bank, kLoopBack, nullptr);
    EXPECT_NE(h, nullptr);
    int16_t freeCount = -1, fromHead = -1;
    EXPECT_EQ(sndCountAllocList(&freeCount, &fromHead), 64);
    EXPECT_EQ(fromHead, 64);
    EXPECT_EQ(freeCount, 0);
    EXPECT_EQ(sndPlaySfx(bank, kOneShot, nullptr), nullptr) << "no free state";
    // The slot is filled with its own address, a value that is neither null nor a state, so a slot
    // left alone can be told from one set to null.
    SoundHandle slot = reinterpret_cast<SoundHandle>(&slot);
    EXPECT_EQ(sndPlaySfx(bank, 0, &slot), nullptr);
    EXPECT_EQ(slot, reinterpret_cast<SoundHandle>(&slot)) << "a number below 1 leaves the slot alone";
    EXPECT_EQ(sndPlaySfx(bank, kSoundCount + 1, &slot), nullptr);
    EXPECT_EQ(slot, nullptr) << "past the instrument: null stored";
}

TEST_F(SndPlayer, EachSoundOfAStandardChainStartsAtItsOwnDelay) {
    const Image img = testsupport::standardImage();
    ASSERT_FALSE(img.bytes.empty()) << img.error;
    const romfmt::RomRegionRow& region = romfmt::romRegion(romfmt::RomRegion::SfxBank);
    std::vector<uint8_t> file(img.bytes.begin() + region.start, img.bytes.begin() + region.start + region.length);
    portSetBankCtlSize(int32_t(file.size()));
    ASSERT_EQ(alBnkfNew(file.data(), romfmt::romRegion(romfmt::RomRegion::SfxWaveData).start), 1);
    SoundBank* standard = native_alBnkfBank(file.data(), 0);
    struct Case {
        const char* what;
        // The two cases together show that delays do not add up along a chain: in the second one
        // the later sound starts in frame 1, two frames before the sound that names it.
        int16_t head;
        int firstFrame, secondFrame; // the frame in which each sound of the chain starts, in chain order
    };
    // A delay of three 33,333 us units falls in the third 736-sample frame (33,379 us each).
    const Case cases[] = {
        {"the second sound delayed", kFxSfxChainHead, 1, 3},
        {"the first sound delayed", kFxSfxLateHead, 3, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        SoundState* second = sndPlaySfx(standard, c.head, nullptr);
        ASSERT_NE(second, nullptr) << c.what;
        SoundState* first = second->next;
        // 0 means not started yet; frames are counted from 1, and only the first frame that finds
        // the state playing is kept.
        int started[2] = {0, 0};
        for (int f = 1; f <= 4; f++) {
            frame();
            if (!started[0] && first->playState == SND_STATE_PLAYING) started[0] = f;
            if (!started[1] && second->playState == SND_STATE_PLAYING) started[1] = f;
        }
        EXPECT_EQ(started[0], c.firstFrame) << c.what;
        EXPECT_EQ(started[1], c.secondFrame) << c.what;
    }
}

namespace {

std::string s_tracePath;

// A fresh process: one sound started into a slot and played to its end, then the stale handle posted to.
void traceOneSound() {
    // Set before the player exists and anything is started, so the whole life of the sound is
    // traced.
    setenv("HALVO_SFX_TRACE_JSONL", s_tracePath.c_str(), 1);
    testsupport::SilentSoundPlayer player;
    SoundHandle h = nullptr;
    sndPlaySfxTagged(testBank(), kQuick, &h, "watch.c", 773);
    // A copy of the handle, because h becomes null when the state is freed, and the late post
    // needs the old value.
    SoundHandle stale = h;
    player.frames(4);
    std::fprintf(stderr, "slot %s\n", h ? "set" : "null");
    sndCreatePostEvent(stale, SND_EVT_VOLUME, 5);
    for (std::string line : testsupport::fileLines(s_tracePath)) {
        // 9 is the length of the quoted key, colon and opening quote, so the name runs from there
        // to the next quote.
        const size_t at = line.find("\"event\":\"") + 9;
        std::fprintf(stderr, "%s", line.substr(at, line.find('"', at) - at).c_str());
        // The submit and the ignored post are printed whole because their fields are checked; the
        // other events give only their names, which is enough to check the order.
        if (line.find("sndp_submit") != std::string::npos || line.find("post_ignored") != std::string::npos) {
            // The state's address differs from run to run.
            const size_t s = line.find("\"state\":\"") + 9;
            line.replace(s, line.find('"', s) - s, "S");
            std::fprintf(stderr, " %s", line.c_str());
        }
        std::fprintf(stderr, "\n");
    }
}

} // namespace

TEST(SndTraceDeathTest, OneSoundWithAHandleSlotTracesItsLifeInOrder) {
    testsupport::TempDir dir;
    s_tracePath = (dir / "sfx.jsonl").string();
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // In this style the child process runs the test program anew instead of continuing a fork, so
    // no player or trace from earlier tests is carried over. The flag is global, hence the old
    // value is saved and put back at the end.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            traceOneSound();
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        "^slot null\n"
        "sndp_submit \\{\"event\":\"sndp_submit\",\"frame\":0,\"sound\":7,\"public_sound\":7,\"bank_sound\":6,"
        "\"bank_public_sound\":7,\"entry_bank\":6,\"entry_public_sound\":7,\"entry_submit\":1,\"state\":\"S\","
        "\"caller\":\"watch.c\",\"line\":773,\"delay_usec\":1\\}\n"
        "sndp_voice_start\nsndp_decay\nsndp_release\nsndp_owner_clear\nsndp_voice_stop\n"
        "sndp_post_ignored \\{\"event\":\"sndp_post_ignored\",\"frame\":0,\"state\":\"S\",\"type\":8,"
        "\"reason\":\"stale\"\\}\n$");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(SndStandardBank, EveryNumberUpTo258ResolvesAndTheChainsAreAsBuilt) {
    const Image img = testsupport::standardImage();
    ASSERT_FALSE(img.bytes.empty()) << img.error;
    const romfmt::RomRegionRow& region = romfmt::romRegion(romfmt::RomRegion::SfxBank);
    const romfmt::RomRegionRow& waves = romfmt::romRegion(romfmt::RomRegion::SfxWaveData);
    std::vector<uint8_t> file(img.bytes.begin() + region.start, img.bytes.begin() + region.start + region.length);
    // A bank that loads cleanly prints nothing, so whatever the loader writes to stderr fails the
    // test.
    testing::internal::CaptureStderr();
    portSetBankCtlSize(int32_t(file.size()));
    ASSERT_EQ(alBnkfNew(file.data(), waves.start), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    SoundBank* b = native_alBnkfBank(file.data(), 0);
    ASSERT_EQ(b->instruments[0]->soundCount, kFxSfxCount);

    // Sound numbers start at 1 and the array at 0.
    const BankSound* sine = b->instruments[0]->sounds[kFxSfxSine - 1];
    EXPECT_EQ(sine->waveTable->base, waves.start);
    EXPECT_EQ(sine->keyMap->keyBase, 60);
    EXPECT_EQ(sine->envelope->decayTime, 500000);
    EXPECT_EQ(sine->envelope->releaseTime, 0);
    for (int i = 0; i < kFxSfxSineSamples; i++) {
        // Samples in the image are big-endian and two bytes each. None of the sine's samples is 0,
        // so silence read from a wrong place would fail at once.
        const int16_t s = int16_t(bigendian::read16(img.bytes.data() + waves.start + 2 * uint32_t(i)));
        ASSERT_NE(s, 0) << i;
        ASSERT_LE(std::abs(int(s)), 16000);
    }
    EXPECT_EQ(int16_t(bigendian::read16(img.bytes.data() + waves.start)), 1005) << "16,000 x sin(pi / 50)";

    AudioHeap heap{};
    SynthConfig config{0, 24, 128, 0, silentDma, &heap, 22050, 0, nullptr};
    Synthesizer syn{};
    // This test has no fixture, so it closes any synthesizer still open and sets up its own. No
    // frame is run: the checks look at the states as sndPlaySfx leaves them.
    alClose(nullptr);
    alInit(&syn, &config);
    const SoundPlayerConfig pc{64, 64, 8, &heap};
    sndNewPlayerInit(&pc);
    EXPECT_NE(sndPlaySfx(b, kFxSfxCount, nullptr), nullptr);
    EXPECT_EQ(sndPlaySfx(b, kFxSfxCount + 1, nullptr), nullptr);
    SoundHandle chain = sndPlaySfx(b, kFxSfxChainHead, nullptr);
    ASSERT_NE(chain, nullptr);
    // The returned state is the chain's last sound, the delayed one, and the head comes after it
    // in the list.
    EXPECT_EQ(chain->sound, b->instruments[0]->sounds[kFxSfxChainDelayed - 1]);
    EXPECT_EQ(chain->next->sound, b->instruments[0]->sounds[kFxSfxChainHead - 1]);
    EXPECT_NE(sndPlaySfx(b, kFxSfxSustained, nullptr)->flags & SND_FLAG_SUSTAINED, 0);
    EXPECT_NE(sndPlaySfx(b, kFxSfxRestart, nullptr)->flags & SND_FLAG_RESTART, 0);
    EXPECT_NE(sndPlaySfx(b, kFxSfxSweep, nullptr)->flags & SND_FLAG_SWEEP, 0);
    EXPECT_EQ(sndPlaySfx(b, kFxSfxAdpcm, nullptr)->sound->waveTable->type, audiofmt::kWaveTypeAdpcm);
    // The synthesizer and its heap are locals, so it must be closed before they go out of scope.
    alClose(nullptr);
}
