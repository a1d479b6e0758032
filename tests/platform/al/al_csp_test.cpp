// The compressed-sequence player on a real synthesizer driven frame by frame, with the fixture's
// instrument bank: note-ons and note-offs, the pedal, durations and tempo changes, pitch bend, stopping
// and the end of a sequence, percussion, channel messages while stopped, dropped notes, the event cap,
// the solo and mute lists and the MIDI trace. What reaches a voice is read from the updates its
// envelope mixer receives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/audio_format.h"
#include "platform/al/al.h"
#include "platform/mixer/mixer.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture_audio.h"
#include "support/fresh_process.h"
#include "support/text_lines.h"

using namespace fixture;

namespace {

using testsupport::runFresh;

// The sample source for all voices: zeros, whatever address is asked for. The longest accepted
// length, 3999 bytes from offset 16, stays inside the 4096-byte block; a negative or longer
// request gets null.
const uint8_t* silence(uint32_t, int32_t length, void*) {
    static const std::vector<uint8_t> zeros(4096, 0);
    return length >= 0 && length < 4000 ? zeros.data() + 16 : nullptr;
}
SynthDma silentDma(void**) { return silence; }

struct Update {
    PhysicalVoice* voice;
    SynthParam param;
};
// Updates of all voices in order of arrival. setUp empties the list, and a test clears it again
// when it wants to see only what follows.
std::vector<Update> g_updates;
// The mixer's own handler, which recordUpdate calls on to. One variable serves all voices, so they
// must share the same handler.
SynthSetParam g_envParam;

// Stands in for each envelope mixer's parameter handler. It finds the voice by stepping back from
// the mixer's address inside PhysicalVoice, keeps a copy of the update, and passes every command
// on unchanged, so the synthesizer behaves as it would without the recording.
int32_t recordUpdate(void* f, int32_t command, void* value) {
    if (command == AL_FILTER_ADD_UPDATE) {
        auto* pv = reinterpret_cast<PhysicalVoice*>(static_cast<uint8_t*>(f) - offsetof(PhysicalVoice, envMixer));
        g_updates.push_back({pv, *static_cast<SynthParam*>(value)});
    }
    return g_envParam(f, command, value);
}

// Loads the fixture's bank once per process and shares it between rigs; the bytes are static so
// that they live as long as the bank. The size is announced before alBnkfNew because that call
// takes no length.
SoundBank* instrumentBank() {
    static std::vector<uint8_t> file;
    static SoundBank* bank = nullptr;
    if (bank) return bank;
    file = fxBankFileBytes(fxInstrumentBankFile());
    portSetBankCtlSize(int32_t(file.size()));
    alBnkfNew(file.data(), 0x1000);
    bank = native_alBnkfBank(file.data(), 0);
    return bank;
}

using TracksAlCsp = std::array<std::optional<FxCseqTrack>, 16>;

// Division 48: 10,416 microseconds per tick until a tempo event.
constexpr int32_t kUspt = 10416;

// A synthesizer whose envelope mixers record every update, the bank, and one player on it.
struct Rig {
    // Returns false when the synthesizer or the bank could not be built.
    bool setUp() {
        // Closes whatever synthesizer an earlier rig left open. The test with a single voice also
        // calls setUp a second time within one test.
        alClose(nullptr);
        mixerInit();
        g_updates.clear();
        config = SynthConfig{0, voices, 128, 0, silentDma, &heap, 22050, 0, nullptr};
        alInit(&syn, &config);
        // This pointer is how the rig learns whether alInit worked.
        if (alGlobals != &syn) return false;
        // Done right after alInit, while the physical voices are still on the free list; one
        // already in use would be missed. The old handler is saved before it is replaced. Were a
        // voice hooked twice, g_envParam would hold recordUpdate, which would then call itself
        // without end.
        for (ALLink* l = syn.freeList.next; l; l = l->next) {
            auto* pv = reinterpret_cast<PhysicalVoice*>(l);
            g_envParam = pv->envMixer.head.setParam;
            pv->envMixer.head.setParam = recordUpdate;
        }
        bank = instrumentBank();
        if (!bank) return false;
        newPlayer(16);
        return true;
    }
    // Sets up the one player object with 16 voice states and room for 64 events. It may be on the
    // synthesizer's list from an earlier call, so the list is emptied before it is added again.
    // The bank is set by an event and takes effect at the player's next handler call, which is why
    // some tests run a frame first.
    void newPlayer(uint8_t channels) {
        const SeqPlayerConfig pc{16, 64, channels, 0, &heap, nullptr, nullptr, nullptr};
        syn.head = nullptr;
        alCSPNew(&player, &pc);
        alSeqpSetBank(&player, bank);
    }
    // Opens the tracks as a sequence of division 48 and starts it.
    void play(const TracksAlCsp& tracks) {
        // The bytes are kept in a member because the reader goes on using them, and writes loop
        // counts into them, long after this function returns.
        seqBytes = fxCseqBytes(48, tracks);
        native_alCSeqNewBounded(&seq, seqBytes.data(), uint32_t(seqBytes.size()));
        alCSPSetSeq(&player, &seq);
        alCSPPlay(&player);
    }
    // One 736-sample frame (33,378 microseconds).
    void frame(int count = 1) {
        // A frame spans about 3.2 ticks at division 48 and the default tempo, so what happens at
        // ticks 0 to 3 falls into the first one. Commands and samples are overwritten by the next
        // frame; the tests look at the player and the recorded updates.
        for (int i = 0; i < count; i++) {
            int32_t n = 0;
            alAudioFrame(cmds.data(), &n, out.data(), 736);
        }
    }
    std::vector<SynthParam> updatesOf(int16_t type) const {
        std::vector<SynthParam> v;
        for (const Update& u : g_updates)
            if (u.param.type == type) v.push_back(u.param);
        return v;
    }
    int allocated() const {
        int n = 0;
        for (SeqVoiceState* vs = player.vAllocHead; vs; vs = vs->next) n++;
        return n;
    }
    int freeStates() const {
        int n = 0;
        for (SeqVoiceState* vs = player.vFreeList; vs; vs = vs->next) n++;
        return n;
    }
    // The pending events as (type, microseconds from the player's next call).
    std::vector<std::pair<int16_t, int64_t>> pending() const {
        std::vector<std::pair<int16_t, int64_t>> v;
        int64_t t = 0;
        for (ALLink* l = player.evtq.pendingList.next; l; l = l->next) {
            auto* it = reinterpret_cast<SynthEventItem*>(l);
            t += it->delta;
            v.push_back({it->event.type, t});
        }
        return v;
    }
    // Hands a message straight to the player, past both the sequence and the event queue, so its
    // effect can be checked without running a frame.
    void midi(uint8_t status, uint8_t b1, uint8_t b2 = 0) {
        const SeqMidiMessage m{0, status, b1, b2, 0};
        native_csp_handle_midi(&player, &m);
    }

    // A test that needs another number of physical voices changes this and calls setUp again.
    int32_t voices = 24;
    AudioHeap heap{};
    SynthConfig config{};
    Synthesizer syn{};
    SoundBank* bank = nullptr;
    SeqPlayer player{};
    CompressedSeq seq{};
    std::vector<uint8_t> seqBytes;
    std::vector<MixerCmd> cmds = std::vector<MixerCmd>(1 << 14);
    std::vector<int16_t> out = std::vector<int16_t>(2 * 736);
};

class SeqPlayerTest : public testing::Test, public Rig {
protected:
    void SetUp() override { ASSERT_TRUE(Rig::setUp()); }
    // The synthesizer is a member of this object, so it has to be closed before the object goes
    // away.
    void TearDown() override { alClose(nullptr); }
};

TracksAlCsp oneTrackSong(const FxCseqTrack& t) {
    TracksAlCsp tracks;
    tracks[0] = t;
    return tracks;
}

} // namespace

TEST_F(SeqPlayerTest, ANoteStartsWithTheComputedPitchVolumeAndPanAndDecaysAfterItsAttack) {
    // Key 62 on instrument 0: the saw (base 60), 200 cents up; velocity 100.
    play(oneTrackSong(FxCseqTrack().delta(0).noteOn(0x90, 62, 100, 0).delta(200).end()));
    frame();
    ASSERT_EQ(alCSPGetState(&player), AL_CSP_PLAYING);
    const auto starts = updatesOf(AL_UPDATE_START_PARAMS);
    ASSERT_EQ(starts.size(), 1u);
    const SynthParam& s = starts[0];
    EXPECT_EQ(s.time, 0);
    EXPECT_EQ(s.data.start.pitch, float(std::pow(2.0, 200.0 / 1200.0)));
    // (127 x 100 x 127 >> 6) x (127 x 32767 x 127 >> 14) >> 15 = 25201 x 32257 >> 15.
    EXPECT_EQ(s.data.start.volume, 24808);
    EXPECT_EQ(s.data.start.pan, 64);
    EXPECT_EQ(s.data.start.fxMix, 0);
    // At 22,050 Hz 10 ms are 220 samples, rounded down to a multiple of 16. The 500 ms decay goes
    // from 11,025 to 11,024 and the 40 ms release from 882 to 880 in the same way.
    EXPECT_EQ(s.data.start.rampSamples, 208) << "10 ms attack";
    EXPECT_EQ(s.data.start.wave, bank->instruments[0]->sounds[1]->waveTable);

    // At 10 ms the decay: gain 100, so (127 x 100 x 100 >> 6) x 32257 >> 15 over 500 ms.
    const auto vols = updatesOf(AL_UPDATE_VOLUME);
    ASSERT_EQ(vols.size(), 1u);
    EXPECT_EQ(vols[0].data.value, 19533);
    EXPECT_EQ(vols[0].moreData, 11024) << "500 ms";
    EXPECT_EQ(vols[0].time, 220 & ~15) << "the handler's sample (10 ms) rounded down to 16";
    ASSERT_EQ(allocated(), 1);
    EXPECT_EQ(player.vAllocHead->envPhase, AL_PHASE_DECAY);
    EXPECT_EQ(player.vAllocHead->envGain, kFxInstDecayVolume);
}

TEST_F(SeqPlayerTest, ANoteOnWithVelocityZeroActsAsANoteOff) {
    play(oneTrackSong(FxCseqTrack().delta(0).noteOn(0x90, 60, 100, 0).delta(2).noteOn(0x90, 60, 0, 0).delta(200).end()));
    frame();
    ASSERT_EQ(allocated(), 1);
    SeqVoiceState* vs = player.vAllocHead;
    EXPECT_EQ(vs->phase, AL_PHASE_RELEASED);
    EXPECT_EQ(vs->envPhase, AL_PHASE_RELEASE);
    EXPECT_EQ(vs->voice.priority, 0) << "first in line for stealing";
    const auto vols = updatesOf(AL_UPDATE_VOLUME);
    ASSERT_EQ(vols.size(), 2u);
    EXPECT_EQ(vols[1].data.value, 0);
    EXPECT_EQ(vols[1].moreData, 880) << "the 40 ms release";
    EXPECT_EQ(updatesOf(AL_UPDATE_START_PARAMS).size(), 1u) << "the second message starts nothing";
    frame(2); // the note end at 2 x 10,416 + 40,000 us
    EXPECT_EQ(allocated(), 0);
    EXPECT_EQ(updatesOf(AL_UPDATE_STOP).size(), 1u);
    // All sixteen states are back on the free list, so the finished note has not leaked one.
    EXPECT_EQ(freeStates(), 16);
}

TEST_F(SeqPlayerTest, ANoteOffUnderThePedalOnlyMarksTheVoiceUntilThePedalIsReleased) {
    FxCseqTrack t;
    t.delta(0).message(0xB0, 64, 127).delta(0).noteOn(0x90, 60, 100, 0).delta(2).message(0x80, 60, 0);
    t.delta(4).message(0xB0, 64, 0).delta(200).end();
    play(oneTrackSong(t));
    frame(); // up to 33 ms: on, decay, off (20.8 ms); the pedal comes up at 62.5 ms
    ASSERT_EQ(allocated(), 1);
    SeqVoiceState* vs = player.vAllocHead;
    EXPECT_EQ(vs->phase, AL_PHASE_SUSTAIN_REL);
    EXPECT_EQ(updatesOf(AL_UPDATE_VOLUME).size(), 1u) << "only the decay";
    frame();
    EXPECT_EQ(vs->phase, AL_PHASE_RELEASED);
    const auto vols = updatesOf(AL_UPDATE_VOLUME);
    ASSERT_EQ(vols.size(), 2u);
    EXPECT_EQ(vols[1].data.value, 0);
    EXPECT_EQ(vols[1].moreData, 880);
    // The pedal comes up at tick 6, 62,496 microseconds: sample 1378, rounded down to 1376. The
    // product still fits in 32 bits; with 10 ticks in place of 6 it would overflow.
    EXPECT_EQ(vols[1].time, (6 * kUspt * 22050 / 1000000) & ~15);
}

TEST_F(SeqPlayerTest, ADurationSchedulesItsNoteOffAndATempoChangeRescalesIt) {
    play(oneTrackSong(FxCseqTrack().delta(0).noteOn(0x90, 60, 100, 30).delta(400).end()));
    frame();
    // Handler calls at 0, 10,000 (decay), 16,000 and 32,000 (ticks): the next is due at 48,000.
    ASSERT_EQ(player.curTime, 48000);
    const auto before = pending();
    // If no note-off is pending, this value stays and the check below fails.
    int64_t noteOff = -1;
    for (auto [type, at] : before)
        if (type == AL_CSP_NOTEOFF_EVT) noteOff = at;
    EXPECT_EQ(noteOff, 30 * kUspt - 48000) << "30 ticks from the note-on";

    // 250,000 us a quarter: 5,208 per tick. 264,480 / 10,416 = 25 ticks (the division first), x 5,208.
    native_csp_handle_meta(&player, 0x03, 0xD0, 0x90);
    EXPECT_EQ(player.uspt, 5208);
    const auto after = pending();
    ASSERT_EQ(after.size(), before.size());
    for (auto [type, at] : after) {
        if (type == AL_CSP_NOTEOFF_EVT) {
            EXPECT_EQ(at, 25 * 5208);
            continue;
        }
        // Events are matched by type alone, so two pending events of one type at different times
        // would make this check fail.
        for (auto [t0, a0] : before) {
            if (t0 == type) {
                EXPECT_EQ(at, a0) << "event " << type << " keeps its time";
            }
        }
    }
    // Six frames reach 200,268 microseconds. The note-off comes at 48,000 + 130,200 = 178,200 and
    // its 40 ms release lasts until 218,200, so the voice is released but still allocated when it
    // is looked at.
    frame(5); // 130,200 us from 48,000
    ASSERT_EQ(allocated(), 1);
    EXPECT_EQ(player.vAllocHead->phase, AL_PHASE_RELEASED);
}

TEST_F(SeqPlayerTest, PitchBendCentreIsExactlyOneAndFullUpIsTruncatedTo199Cents) {
    play(oneTrackSong(FxCseqTrack().delta(0).noteOn(0x90, 60, 100, 0).delta(400).end()));
    frame();
    struct Case {
        uint8_t lsb, msb;
        float ratio;
    };
    // The bend is a 14-bit number, msb x 128 + lsb, with its centre at 8192, and the instrument's
    // range is 200 cents. Full up is 16383: 8191 x 200 / 8192 = 199.97, cut to 199. Full down is
    // exactly -200.
    const Case cases[] = {{0x00, 0x40, 1.0f},
                          {0x7F, 0x7F, float(std::pow(2.0, 199.0 / 1200.0))},
                          {0x00, 0x00, float(std::pow(2.0, -200.0 / 1200.0))},
                          {0x7F, 0x3F, 1.0f}}; // 0x1FFF: -200 / 8192 cents truncates to 0
    for (const Case& c : cases) {
        g_updates.clear();
        midi(0xE0, c.lsb, c.msb);
        EXPECT_EQ(player.chanState[0].pitchBend, c.ratio) << int(c.msb);
        const auto pitches = updatesOf(AL_UPDATE_PITCH);
        ASSERT_EQ(pitches.size(), 1u);
        EXPECT_EQ(pitches[0].data.pitch, c.ratio) << "the note's own ratio is 1";
    }
}

TEST_F(SeqPlayerTest, StopSilencesAtOnceAndANewSequenceStartsAtTheNextCall) {
    play(oneTrackSong(FxCseqTrack().delta(0).noteOn(0x90, 60, 100, 0).delta(0).noteOn(0x90, 48, 90, 0, true).delta(400).end()));
    frame();
    ASSERT_EQ(allocated(), 2);
    g_updates.clear();
    // Taken before the stop. Both stop updates and the next sequence's first note must carry this
    // time, since no frame runs in between.
    const int32_t paramTime = syn.paramTime;
    alCSPStop(&player);
    EXPECT_EQ(alCSPGetState(&player), AL_CSP_STOPPED);
    EXPECT_EQ(allocated(), 0);
    EXPECT_EQ(freeStates(), 16);
    const auto stops = updatesOf(AL_UPDATE_STOP);
    ASSERT_EQ(stops.size(), 2u);
    for (const SynthParam& p : stops) EXPECT_EQ(p.time, paramTime);
    EXPECT_TRUE(pending().empty());
    EXPECT_EQ(player.nextEvent.type, AL_SEQP_TICK_EVT);
    int retired = 0;
    // Released physical voices wait on the retired list, so they are counted there and not on the
    // free list.
    for (ALLink* l = syn.retiredList.next; l; l = l->next) retired++;
    EXPECT_EQ(retired, 2) << "both physical voices released";

    // The end at tick 9 is about 94 ms away, so the player is still playing after one frame. The
    // bytes and the reader are locals that outlive the player's last call.
    std::vector<uint8_t> second = fxCseqBytes(48, oneTrackSong(FxCseqTrack().delta(0).noteOn(0x90, 70, 100, 0).delta(9).end()));
    CompressedSeq seq2{};
    native_alCSeqNewBounded(&seq2, second.data(), uint32_t(second.size()));
    alCSPSetSeq(&player, &seq2);
    alCSPPlay(&player);
    frame();
    EXPECT_EQ(alCSPGetState(&player), AL_CSP_PLAYING);
    const auto starts = updatesOf(AL_UPDATE_START_PARAMS);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].time, paramTime) << "at the player's next call";
    ASSERT_EQ(allocated(), 1);
    EXPECT_EQ(player.vAllocHead->key, 70);
}

TEST_F(SeqPlayerTest, TheEndLeavesStateTwoUntilTheQueuedStopThenZero) {
    play(oneTrackSong(FxCseqTrack().delta(0).noteOn(0x90, 60, 100, 5).delta(1).end()));
    frame(); // the end at 10.4 ms; the stop waits behind the note-off at 52 ms
    EXPECT_EQ(alCSPGetState(&player), AL_CSP_STOPPING);
    EXPECT_EQ(allocated(), 1);
    frame();
    EXPECT_EQ(alCSPGetState(&player), AL_CSP_STOPPED);
    EXPECT_EQ(allocated(), 0);
    EXPECT_EQ(updatesOf(AL_UPDATE_STOP).size(), 1u);
    // That event is due at 52,080 + 40,000 = 92,080 microseconds, after the stop has freed the
    // state. Handling it must not free the state twice, so the count has to be exactly 16.
    frame(3); // the released voice's own note end comes to nothing
    EXPECT_EQ(freeStates(), 16);
}

TEST_F(SeqPlayerTest, ChannelNinePlaysPercussionOnlyWithMoreThanNineChannels) {
    frame(); // the bank event
    EXPECT_EQ(player.chanState[9].instrument, bank->percussion);
    EXPECT_EQ(player.chanState[9].volume, 120);
    EXPECT_EQ(player.chanState[9].priority, 9);
    EXPECT_EQ(player.chanState[10].instrument, bank->instruments[0]);
    play(oneTrackSong(FxCseqTrack().delta(0).noteOn(0x99, 36, 100, 0).delta(0).noteOn(0x99, 30, 100, 0, true).delta(400).end()));
    frame();
    ASSERT_EQ(allocated(), 1) << "key 30 has no percussion sound";
    EXPECT_EQ(player.vAllocHead->sound, bank->percussion->sounds[0]);
    EXPECT_EQ(player.vAllocHead->voice.priority, 9);

    // Nine channels are 0 to 8, so 0xC9 and 0xB9 address a channel that does not exist. Channel 8
    // is checked because it is the last valid one, next to where a stray write would land.
    newPlayer(9);
    frame();
    EXPECT_EQ(player.maxChannels, 9);
    EXPECT_EQ(player.chanState[8].instrument, bank->instruments[0]);
    midi(0xC9, 1);
    midi(0xB9, 7, 10);
    EXPECT_EQ(player.chanState[8].volume, 127) << "a channel-9 message changes nothing";
}

TEST_F(SeqPlayerTest, SoundLookupFollowsKeyRangesAndProgramChangesTakeTheInstrumentsSettings) {
    frame();
    struct Case {
        uint8_t key;
        int instrument;
        int sound; // -1: none
    };
    midi(0xC1, 1);
    EXPECT_EQ(player.chanState[1].instrument, bank->instruments[1]);
    EXPECT_EQ(player.chanState[1].volume, 100);
    EXPECT_EQ(player.chanState[1].pan, 40);
    EXPECT_EQ(player.chanState[1].priority, 7);
    EXPECT_EQ(player.chanState[1].bendRange, 1200);
    // The keys sit on both sides of each split: 59 and 60 on instrument 0, 47 and 48 on instrument
    // 1. The channel doubles as the instrument number, since channel 0 has instrument 0 and the
    // program change gave channel 1 instrument 1.
    const Case cases[] = {{0, 0, 0}, {59, 0, 0}, {60, 0, 1}, {127, 0, 1}, {47, 1, 0}, {48, 1, 1}};
    for (const Case& c : cases) {
        const uint8_t chan = uint8_t(c.instrument);
        EXPECT_EQ(__lookupSoundQuick(&player, c.key, 100, chan), bank->instruments[c.instrument]->sounds[c.sound])
            << int(c.key);
        EXPECT_EQ(__lookupSound(&player, c.key, 100, chan), bank->instruments[c.instrument]->sounds[c.sound]);
    }
    EXPECT_EQ(__lookupSoundQuick(&player, 34, 100, 9), nullptr);
    EXPECT_EQ(__lookupSoundQuick(&player, 50, 100, 9), bank->percussion->sounds[1]);
    // The player has channels 0 to 15, so channel 16 finds nothing.
    EXPECT_EQ(__lookupSoundQuick(&player, 60, 100, 16), nullptr);
    midi(0xC1, 3); // no program 3: nothing changes
    EXPECT_EQ(player.chanState[1].instrument, bank->instruments[1]);

    // The saw on instrument 1: detune +10, sample pan 32 against channel pan 40, sample volume 100.
    SeqVoiceState vs{};
    vs.sound = bank->instruments[1]->sounds[1];
    vs.channel = 1;
    vs.velocity = 100;
    vs.tremelo = 127;
    vs.envGain = 127;
    EXPECT_EQ(__vsPan(&vs, &player), 8);
    // (127 x 100 x 127 >> 6) x (32767 x 100 x 100 / 16384) >> 15 = 25201 x 19999 >> 15.
    EXPECT_EQ(__vsVol(&vs, &player), 15380);
    vs.envEndTime = 5000;
    EXPECT_EQ(__vsDelta(&vs, 1000), 4000);
    // The remaining time has a floor of 1,000 microseconds, so a ramp started after the end of its
    // segment does not get a negative length.
    EXPECT_EQ(__vsDelta(&vs, 6000), 1000) << "past its end";
}

TEST_F(SeqPlayerTest, WhileStoppedNoteOnsAreIgnoredButControllersAndProgramsApply) {
    frame();
    ASSERT_EQ(alCSPGetState(&player), AL_CSP_STOPPED);
    midi(0x90, 60, 100);
    EXPECT_EQ(allocated(), 0);
    midi(0xB0, 7, 55);
    midi(0xB0, 10, 20);
    midi(0xB0, 91, 33);
    midi(0xB0, 16, 3);
    midi(0xC0, 1);
    EXPECT_EQ(player.chanState[0].instrument, bank->instruments[1]);
    // Channel 2 gets no program change, so its volume of 55 stays and shows that the controller
    // worked while stopped.
    midi(0xB2, 7, 55);
    EXPECT_EQ(player.chanState[2].volume, 55);
    EXPECT_EQ(player.chanState[0].volume, 100) << "the program change took the instrument's volume";

    // Stopping (state 2) ignores note-ons too.
    play(oneTrackSong(FxCseqTrack().delta(0).noteOn(0x90, 60, 100, 40).delta(1).end()));
    frame();
    ASSERT_EQ(alCSPGetState(&player), AL_CSP_STOPPING);
    const int before = allocated();
    midi(0x90, 62, 100);
    EXPECT_EQ(allocated(), before);
}

TEST_F(SeqPlayerTest, ControllersReachTheChannelsSoundingVoices) {
    play(oneTrackSong(FxCseqTrack().delta(0).noteOn(0x90, 60, 100, 0).delta(0).noteOn(0x91, 60, 100, 0).delta(400).end()));
    frame();
    ASSERT_EQ(allocated(), 2);
    // From here no frame runs: the messages reach the sounding voices directly, in the order sent.
    // The volume change therefore gives the first volume update and the pressure the second.
    g_updates.clear();
    midi(0xB0, 10, 0);
    midi(0xB0, 91, 70);
    midi(0xB0, 7, 64);
    midi(0xD0, 50);
    const auto pans = updatesOf(AL_UPDATE_PAN);
    ASSERT_EQ(pans.size(), 1u) << "channel 0 only";
    EXPECT_EQ(pans[0].data.value, 0);
    const auto fx = updatesOf(AL_UPDATE_FX_MIX);
    ASSERT_EQ(fx.size(), 1u);
    EXPECT_EQ(fx[0].data.value, 70);
    const auto vols = updatesOf(AL_UPDATE_VOLUME);
    ASSERT_EQ(vols.size(), 2u);
    // Volume 64: (127 x 100 x 100 >> 6) x (32767 x 127 x 64 / 16384) >> 15 = 19843 x 16255 >> 15.
    EXPECT_EQ(vols[0].data.value, 9843);
    // Pressure 50: (127 x 50 x 100 >> 6) x 16255 >> 15.
    EXPECT_EQ(vols[1].data.value, 4921);
    EXPECT_EQ(player.vAllocHead->velocity, 50);

    g_updates.clear();
    alCSPSetVol(&player, 0x4000);
    const auto set = updatesOf(AL_UPDATE_VOLUME);
    ASSERT_EQ(set.size(), 2u) << "at once, for both voices";
    // Channel 1 kept volume 127: 19843 x (16384 x 127 x 127 / 16384) >> 15.
    EXPECT_EQ(set[1].data.value, 9767);
    // The decay ends at 510 ms and the player stands at 48 ms, so 462 ms are left: 10,187 samples,
    // rounded down to 10,176.
    EXPECT_EQ(set[1].moreData, 10176) << "to the end of the decay: 462 ms";
}

TEST_F(SeqPlayerTest, NotesWithoutSoundVoiceStateOrVoiceAreDropped) {
    // SetUp has already built a rig with 24 voices, so a new one is built with a single physical
    // voice. The second note takes it; the last finds none, and its voice state must go back to
    // the free list, leaving 15.
    voices = 1;
    ASSERT_TRUE(Rig::setUp());
    FxCseqTrack t;
    t.delta(0).noteOn(0x99, 20, 100, 0); // no percussion sound
    t.delta(0).noteOn(0x90, 60, 100, 0);
    t.delta(0).message(0xB1, 16, 0).delta(0).noteOn(0x91, 60, 100, 0); // priority 0 steals nothing
    play(oneTrackSong(t.delta(400).end()));
    frame();
    EXPECT_EQ(allocated(), 1);
    EXPECT_EQ(freeStates(), 15);
    EXPECT_EQ(updatesOf(AL_UPDATE_START_PARAMS).size(), 1u);

    // Seventeen notes for sixteen voice states: the last has none.
    voices = 24;
    ASSERT_TRUE(Rig::setUp());
    FxCseqTrack many;
    for (int k = 0; k < 17; k++) many.delta(0).noteOn(0x90, uint8_t(60 + k), 100, 0);
    play(oneTrackSong(many.delta(400).end()));
    frame();
    EXPECT_EQ(allocated(), 16);
    EXPECT_EQ(freeStates(), 0);
    EXPECT_EQ(updatesOf(AL_UPDATE_START_PARAMS).size(), 16u);
}

TEST_F(SeqPlayerTest, AnEndlessLoopWithAnEmptyBodyEndsItsHandlerCallAtTheCap) {
    FxCseqTrack t;
    // No delta in the loop lets time pass, so one handler call could process events for ever. The
    // cap ends the call and the next comes a frame time later, which is why curTime still
    // advances.
    t.delta(0).loopStart().delta(0).loopEnd(audiofmt::kLoopForever);
    play(oneTrackSong(t));
    frame(2);
    EXPECT_EQ(alCSPGetState(&player), AL_CSP_PLAYING);
    EXPECT_GE(player.curTime, 3 * AL_CSP_FRAME_TIME);
    EXPECT_EQ(native_csp_voice_handler(nullptr), AL_CSP_FRAME_TIME);
}

TEST_F(SeqPlayerTest, AnEmptyQueueRestartsTheTick) {
    frame();
    // Flushing drops the waiting events, and a type that matches no event stands for the one
    // already taken out. Without a restarted tick the player would have nothing left to read its
    // sequence with.
    alEvtqFlush(&player.evtq);
    player.nextEvent.type = -1; // the tick lost
    EXPECT_EQ(native_csp_voice_handler(&player.node), AL_CSP_FRAME_TIME);
    EXPECT_EQ(player.nextEvent.type, AL_SEQP_TICK_EVT);
    EXPECT_TRUE(pending().empty());
    EXPECT_EQ(native_csp_voice_handler(&player.node), AL_CSP_FRAME_TIME) << "the tick posted itself again";
    EXPECT_EQ(player.nextEvent.type, AL_SEQP_TICK_EVT);
}

TEST(SeqPlayerPrograms, ListMembership) {
    struct Case {
        const char* list;
        int32_t program;
        int32_t in;
    };
    // An entry counts by the number it starts with: "3x" is 3, while "x3" and "a b" are skipped
    // whole without ending the list. Digits are not joined across a comma, so "3,5" has no 35. A
    // negative number does not match, and one too large leaves the entries after it working.
    const Case cases[] = {{"3, 5", 3, 1},    {"3, 5", 5, 1},  {"3, 5", 4, 0},         {"3,5", 35, 0},
                          {"\t7 ,8", 8, 1},  {"x3,5", 3, 0},  {"x3,5", 5, 1},         {"3x,5", 3, 1},
                          {"", 0, 0},        {nullptr, 0, 0}, {"1,-1", -1, 0},        {"99999999999,2", 2, 1},
                          {"0", 0, 1},       {"a b,1", 1, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(native_csp_program_list_contains(c.list, c.program), c.in) << (c.list ? c.list : "null") << " "
                                                                             << c.program;
}

namespace {

// Used inside runFresh, where a new process gives the environment settings and the once-a-run log
// lines a clean start. A failed setup prints a line that breaks the expected output.
Rig& freshRig() {
    static Rig rig;
    if (!rig.setUp()) std::fprintf(stderr, "no rig\n");
    return rig;
}

// Channel 0 plays program 0 and channel 1 program 1; prints the sounding channels.
void playBothPrograms() {
    Rig& r = freshRig();
    FxCseqTrack t;
    t.delta(0).message(0xC1, 1).delta(0).noteOn(0x90, 60, 100, 0).delta(0).noteOn(0x91, 60, 100, 0).delta(99).end();
    r.play(oneTrackSong(t));
    r.frame();
    // The printed lines are what runFresh compares with its pattern. Voices are listed in the
    // order they were allocated, so channel 0 comes first.
    for (SeqVoiceState* vs = r.player.vAllocHead; vs; vs = vs->next) std::fprintf(stderr, "chan %d\n", vs->channel);
}

} // namespace

TEST(SeqPlayerPrograms, SoloAndMuteListsChooseWhatSounds) {
    // Program 5 is played by nobody here; an unused entry does no harm.
    runFresh(
        [] {
            setenv("HALVO_MUSIC_SOLO_PROGRAMS", "1, 5", 1);
            playBothPrograms();
        },
        "^chan 1\n$");
    // Program 1 is on both lists, and muting wins.
    runFresh(
        [] {
            setenv("HALVO_MUSIC_SOLO_PROGRAMS", "0,1", 1);
            setenv("HALVO_MUSIC_MUTE_PROGRAMS", "1", 1);
            playBothPrograms();
        },
        "^chan 0\n$");
    // An empty solo list means no restriction, not that nothing may sound.
    runFresh(
        [] {
            setenv("HALVO_MUSIC_SOLO_PROGRAMS", "", 1);
            playBothPrograms();
        },
        "^chan 0\nchan 1\n$");
}

TEST(SeqPlayerRun, TheCapAndTheEmptyQueueAreReportedOnceARun) {
    runFresh(
        [] {
            Rig& r = freshRig();
            FxCseqTrack t;
            t.delta(0).loopStart().delta(0).loopEnd(audiofmt::kLoopForever);
            r.play(oneTrackSong(t));
            // Three frames contain several handler calls that reach the cap, and the loop below
            // empties the queue twice, yet the anchored pattern allows each line a single time.
            r.frame(3);
            for (int i = 0; i < 2; i++) {
                alEvtqFlush(&r.player.evtq);
                r.player.nextEvent.type = -1;
                native_csp_voice_handler(&r.player.node);
            }
        },
        "^\\[MUSIC\\] Sequence player handled 1024 events without time passing; the rest wait one frame time\n"
        "\\[MUSIC\\] Sequence player found its event queue empty; its tick is restarted\n$");
}

namespace {

// Key 50 on instrument 1 takes its saw (keys 48-127, base 60, detune +10): -990 cents; volume
// (127 x 80 x 127 >> 6) x (90 x 32767 x 100 >> 14) >> 15 = 20161 x 17999 >> 15; pan 40 + 32 - 64.
const char* const kExpectedMidiTrace[] = {
    "{\"event\":\"program_change\",\"cur_time\":0,\"seq_ticks\":0,\"chan\":1,\"key\":1,\"value\":0}",
    "{\"event\":\"control_change\",\"cur_time\":20832,\"seq_ticks\":2,\"chan\":1,\"key\":7,\"value\":90}",
    "{\"event\":\"control_change_unhandled\",\"cur_time\":20832,\"seq_ticks\":2,\"chan\":1,\"key\":1,\"value\":5}",
    "{\"event\":\"note_on\",\"cur_time\":20832,\"seq_ticks\":2,\"chan\":1,\"key\":50,\"velocity\":80,"
    "\"duration_ticks\":3,\"program\":1,\"sound_index\":1,\"chan_volume\":90,\"chan_pan\":40,\"chan_fxmix\":0,"
    "\"computed_pitch\":0.564482212,\"computed_volume\":11074,\"computed_pan\":8,\"attack_delta_usec\":10000,"
    "\"sample_pan\":32,\"sample_volume\":100,\"key_min\":48,\"key_max\":127,\"vel_min\":0,\"vel_max\":127,"
    "\"key_base\":60,\"detune\":10,\"attack_time\":10000,\"decay_time\":500000,\"release_time\":40000,"
    "\"attack_volume\":127,\"decay_volume\":100,\"wave_type\":1,\"wave_base\":4160,\"wave_len\":128,"
    "\"loop_start\":0,\"loop_end\":64,\"loop_count\":-1}",
    "{\"event\":\"pitch_bend\",\"cur_time\":20832,\"seq_ticks\":2,\"chan\":1,\"key\":0,\"value\":80}",
    "{\"event\":\"note_off\",\"cur_time\":52080,\"seq_ticks\":2,\"chan\":1,\"key\":50,\"value\":0}",
};

void traceScenario() {
    testsupport::TempDir dir;
    const std::string path = (dir / "midi.jsonl").string();
    // Set before the rig is built, so the player finds the path when it starts. The directory
    // object stays in scope until the file has been read back.
    setenv("HALVO_MUSIC_MIDI_TRACE_JSONL", path.c_str(), 1);
    Rig& r = freshRig();
    FxCseqTrack t;
    t.delta(0).message(0xC1, 1).delta(2).message(0xB1, 7, 90).delta(0).message(0xB1, 1, 5);
    t.delta(0).noteOn(0x91, 50, 80, 3).delta(0).message(0xE1, 0x00, 0x50).delta(9).end();
    r.play(oneTrackSong(t));
    // Three frames cover about 100 ms. The note-off at tick 2 + 3, 52,080 microseconds, falls
    // inside them and the end at tick 11 does not. The note-off comes from the event queue, so its
    // line still shows seq_ticks 2, the last position read from the sequence.
    r.frame(3);
    size_t n = 0;
    // The file is read while the player is still open, so each line must already have been written
    // out.
    for (const std::string& line : testsupport::fileLines(path)) {
        // The index is tested first, so a surplus line is printed without reading past the
        // expected array. A wrong or surplus line adds output that breaks the pattern, and a
        // missing one shows in the count.
        if (n >= std::size(kExpectedMidiTrace) || line != kExpectedMidiTrace[n])
            std::fprintf(stderr, "line %zu: %s\n", n, line.c_str());
        n++;
    }
    std::fprintf(stderr, "%zu lines\n", n);
}

} // namespace

TEST(SeqPlayerTrace, MidiTraceLinesInOrder) { runFresh(traceScenario, "^6 lines\n$"); }
