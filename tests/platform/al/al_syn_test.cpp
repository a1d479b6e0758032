// The synthesizer driver: construction, voice allocation and stealing, update stamps, release, the
// SFX bus scaling, players and the frame's chunks, observed through the stages' own operations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/al/al.h"
#include "platform/audio/audio_config.h"
#include "platform/config/config.h"

namespace {

// A copy of an update taken as it is posted. The SynthParam itself goes back to the pool once it
// is used, so a pointer to it could later show another update. The knob tells which voice's
// envelope mixer received it.
struct Posted {
    SynthFilter* knob;
    int16_t type;
    int32_t time;
    int32_t value;
    int32_t more;
};

struct Chunk {
    int32_t samples;
    int32_t time;
};

// The hooks below are plain function pointers with no room for a test object, so what they record
// lives in globals that SetUp clears.
std::vector<Posted> g_posted;
std::vector<Chunk> g_chunks;
std::vector<void**> g_dmaSlots;
// SetUp overwrites this for each voice, so recordUpdate forwards through the last one saved. That
// relies on the envelope mixers sharing one handler.
SynthSetParam g_envParam;
SynthPull g_savePull;

// Records and then forwards, so the real update queue still fills and the frames behave as usual.
// The value is a SynthParam only for the add-update command, which is why the cast sits inside the
// test.
int32_t recordUpdate(void* f, int32_t command, void* value) {
    if (command == AL_FILTER_ADD_UPDATE) {
        auto* p = static_cast<SynthParam*>(value);
        g_posted.push_back({static_cast<SynthFilter*>(f), p->type, p->time, p->data.value, p->moreData});
    }
    return g_envParam(f, command, value);
}

MixerCmd* recordChunk(void* f, int16_t* offset, int32_t n, int32_t t, MixerCmd* cursor) {
    g_chunks.push_back({n, t});
    return g_savePull(f, offset, n, t, cursor);
}

const uint8_t* noDma(uint32_t, int32_t, void*) { return nullptr; }
// Called once for each voice built. The slot addresses are kept in call order, which lets the
// construction test match them to the voices.
SynthDma dmaFactory(void** slot) {
    g_dmaSlots.push_back(slot);
    return noDma;
}

// The head is a bare link and not a voice, so the walk starts at its next. The cast holds only
// while the link is the first member of PhysicalVoice.
std::vector<PhysicalVoice*> listOf(const ALLink& head) {
    std::vector<PhysicalVoice*> v;
    for (ALLink* l = head.next; l; l = l->next) v.push_back(reinterpret_cast<PhysicalVoice*>(l));
    return v;
}

// Counts the updates that are free. A test compares it with the configured 128 to see how many are
// queued, or that none was lost.
int poolSize(const Synthesizer& s) {
    int n = 0;
    for (SynthParam* p = s.paramList; p; p = p->next) n++;
    return n;
}

// A player whose handler runs a test's callback.
struct TestPlayer {
    // Must stay the first member: the synthesizer hands the handler a SynthPlayer pointer, and
    // runTestPlayer casts it back to the TestPlayer around it.
    SynthPlayer node{};
    std::vector<int32_t>* calls = nullptr; // the parameter time at each call
    int32_t returns = 0;                   // microseconds
    void (*during)(TestPlayer*) = nullptr;
    int id = 0;
};

std::vector<int> g_order;

// The result is the time in microseconds until this player's next call. The parameter time is
// noted before the callback runs, so it is the value that updates posted by the callback would
// see.
int32_t runTestPlayer(SynthPlayer* p) {
    auto* t = reinterpret_cast<TestPlayer*>(p);
    g_order.push_back(t->id);
    if (t->calls) t->calls->push_back(alGlobals->paramTime);
    if (t->during) t->during(t);
    return t->returns;
}

class Synth : public testing::Test {
protected:
    // The hooks go in after alInit, because the voices and the output filter do not exist before
    // it, and while the free list still holds each voice. A test that calls this again must close
    // the synthesizer first or let the alClose here do it.
    void SetUp() override {
        // alInit makes no second synthesizer while one exists, so one left open would keep this
        // one from being built.
        alClose(nullptr);
        g_posted.clear();
        g_chunks.clear();
        g_dmaSlots.clear();
        g_order.clear();
        alHeapInit(&heap, nullptr, 0);
        // 24 voices, 128 updates, 22,050 samples a second and effect type 6. Many expected numbers
        // in the tests come from these: 1,000 us, for example, is 22 samples.
        config = SynthConfig{0, 24, 128, 0, dmaFactory, &heap, 22050, 6, nullptr};
        alInit(&syn, &config);
        ASSERT_EQ(alGlobals, &syn);
        for (PhysicalVoice* pv : listOf(syn.freeList)) {
            g_envParam = pv->envMixer.head.setParam;
            pv->envMixer.head.setParam = recordUpdate;
        }
        g_savePull = syn.outputFilter->head.pull;
        syn.outputFilter->head.pull = recordChunk;
        // A frame with no player makes no samples, so this one is always present. Its second is
        // 22,050 samples, far beyond the longest run here, so it is called once at the start and
        // then stays out of the way.
        idle.node.handler = runTestPlayer;
        idle.returns = 1000000; // once a second
        alSynAddPlayer(&syn, &idle.node);
    }
    // alGlobals points at the fixture's own synthesizer, so it has to be released before that
    // member goes away.
    void TearDown() override { alClose(nullptr); }

    void frame(int32_t samples) {
        // Two 16-bit values a sample, for the interleaved left and right.
        std::vector<int16_t> out(size_t(samples) * 2, 0x1111);
        MixerCmd cmds[64];
        alAudioFrame(cmds, &count, out.data(), samples);
    }
    // Gives 1 when a voice was found and 0 when not. The two zeros leave unity pitch off and
    // choose effect bus 0.
    int32_t allocate(SynthVoice& v, int16_t priority) {
        SynthVoiceConfig c{priority, 0, 0};
        return alSynAllocVoice(&syn, &v, &c);
    }
    std::vector<Posted> postedTo(PhysicalVoice* pv) const {
        std::vector<Posted> r;
        for (const Posted& p : g_posted)
            if (p.knob == &pv->envMixer.head) r.push_back(p);
        return r;
    }

    AudioHeap heap{};
    SynthConfig config{};
    Synthesizer syn{};
    TestPlayer idle;
    int32_t count = -1;
};

} // namespace

TEST_F(Synth, ConstructionBuildsTheGraphAndThePools) {
    EXPECT_EQ(syn.numPVoices, 24);
    EXPECT_EQ(syn.maxOutSamples, 160);
    EXPECT_EQ(syn.maxAuxBusses, 1);
    EXPECT_EQ(syn.outputRate, 22050);
    EXPECT_EQ(poolSize(syn), 128);
    const std::vector<PhysicalVoice*> free = listOf(syn.freeList);
    ASSERT_EQ(free.size(), 24u);
    EXPECT_TRUE(listOf(syn.allocList).empty());
    ASSERT_EQ(syn.auxBus->sourceCount, 24);
    // Built one by one and pushed at the head: the aux bus's first source is the last voice on the list.
    EXPECT_EQ(syn.auxBus->sources[23], &free.front()->envMixer.head);
    EXPECT_EQ(syn.auxBus->sources[0], &free.back()->envMixer.head);
    ASSERT_EQ(g_dmaSlots.size(), 24u);
    // The voices are pushed at the head as they are built, so the first factory call belongs to
    // the one at the back of the list.
    EXPECT_EQ(g_dmaSlots[0], &free.back()->loader.dmaState);
    for (PhysicalVoice* pv : free) {
        EXPECT_EQ(pv->channelKnob, &pv->envMixer.head);
        EXPECT_EQ(pv->envMixer.head.source, &pv->resampler.head);
        EXPECT_EQ(pv->resampler.head.source, &pv->loader.head);
        EXPECT_EQ(pv->loader.dma, noDma);
        EXPECT_EQ(pv->envMixer.volume, 1);
        EXPECT_EQ(pv->resampler.ratio, 1.0f);
    }
    // Effect type 6: the effect takes the aux bus and feeds the main bus.
    ASSERT_EQ(syn.mainBus->sourceCount, 1);
    EXPECT_EQ(syn.mainBus->sources[0], &syn.auxBus->fx.head);
    EXPECT_EQ(syn.auxBus->fx.head.source, &syn.auxBus->head);
    EXPECT_EQ(syn.outputFilter->head.source, &syn.mainBus->head);

    // Effect type 0: the aux bus itself is the main bus's source.
    alClose(nullptr);
    Synthesizer dry{};
    // The changed type stays in the config for the rest of this test.
    config.fxType = 0;
    alInit(&dry, &config);
    ASSERT_EQ(dry.mainBus->sourceCount, 1);
    EXPECT_EQ(dry.mainBus->sources[0], &dry.auxBus->head);
    alClose(nullptr);

    // A second synthesizer is not made while one exists; without a heap or voices nothing is built.
    alInit(&syn, &config);
    Synthesizer other{};
    alInit(&other, &config);
    EXPECT_EQ(alGlobals, &syn);
    config.heap = nullptr;
    // Fills the struct with a pattern so that an untouched field can be told from one set to zero.
    // alSynNew is called directly here because alInit would stop at the synthesizer that already
    // exists.
    std::memset(&other, 0x5A, sizeof other);
    alSynNew(&other, &config);
    EXPECT_EQ(other.numPVoices, 0x5A5A5A5A);
    config.heap = &heap;
    config.maxPVoices = 0;
    alSynNew(&other, &config);
    // Unlike the missing heap, a voice count of 0 does clear the struct, though no filter is
    // built.
    EXPECT_EQ(other.numPVoices, 0);
    EXPECT_EQ(other.outputFilter, nullptr);
}

TEST_F(Synth, AllocationTakesTheFreeHeadAndStealingTakesTheLowestPriorityNearestTheTail) {
    std::vector<SynthVoice> clients(24);
    const PhysicalVoice* firstFree = listOf(syn.freeList).front();
    for (SynthVoice& v : clients) ASSERT_EQ(allocate(v, 5), 1);
    EXPECT_EQ(clients[0].pvoice, firstFree);
    EXPECT_TRUE(listOf(syn.freeList).empty());
    // Newest allocation at the head: client 0's voice is at the tail.
    EXPECT_EQ(listOf(syn.allocList).back(), clients[0].pvoice);

    SynthVoice low{};
    // A newcomer can take a voice of equal or lower priority, and here each one is held at 5. The
    // failure must leave no pointer in the client and post no fade.
    EXPECT_EQ(allocate(low, 4), 0) << "every voice is held at a higher priority";
    EXPECT_EQ(low.pvoice, nullptr);
    EXPECT_TRUE(g_posted.empty());

    SynthVoice a{}, b{};
    // Kept before the steal, because the steal clears the old owner's pointer.
    PhysicalVoice* tail = clients[0].pvoice;
    ASSERT_EQ(allocate(a, 5), 1);
    EXPECT_EQ(a.pvoice, tail) << "an equal priority steals the voice nearest the tail";
    EXPECT_EQ(clients[0].pvoice, nullptr);
    EXPECT_EQ(tail->voice, &a);
    EXPECT_EQ(tail->stealOffset, 512);
    EXPECT_EQ(listOf(syn.allocList).back(), tail) << "a stolen voice stays where it is";
    // The tail voice also has priority 5 but is skipped while its stealOffset is not 0, so the
    // choice moves on to the second-oldest, client 1's.
    PhysicalVoice* next = clients[1].pvoice;
    ASSERT_EQ(allocate(b, 5), 1);
    EXPECT_EQ(b.pvoice, next) << "a voice whose steal is under way is not chosen again";
    EXPECT_EQ(clients[1].pvoice, nullptr);

    // The lowest priority goes first wherever it is in the list.
    alSynSetPriority(&syn, &clients[20], 2);
    SynthVoice c{};
    PhysicalVoice* lowest = clients[20].pvoice;
    ASSERT_EQ(allocate(c, 3), 1);
    EXPECT_EQ(c.pvoice, lowest);
    EXPECT_EQ(c.priority, 3);
}

TEST_F(Synth, AStealFadesTheOldSoundThenStopsItAndTheNewOwnersUpdatesWait) {
    std::vector<SynthVoice> clients(24);
    for (SynthVoice& v : clients) allocate(v, 5);
    // Set by hand to a non-zero multiple of 16, so that times counted from the parameter time can
    // be told from times counted from 0.
    syn.paramTime = 320;
    SynthVoice thief{};
    PhysicalVoice* victim = clients[0].pvoice;
    ASSERT_EQ(allocate(thief, 5), 1);
    alSynSetVol(&syn, &clients[0], 100, 0); // the old owner has lost its voice: ignored
    alSynSetPitch(&syn, &thief, 1.5f);
    alSynSetVol(&syn, &thief, 20000, 1000);
    const std::vector<Posted> got = postedTo(victim);
    ASSERT_EQ(got.size(), 4u);
    // Volume 0 over 448 samples at the parameter time, a stop 512 later, then the new owner's updates.
    EXPECT_EQ(got[0].type, AL_UPDATE_VOLUME);
    EXPECT_EQ(got[0].time, 320);
    EXPECT_EQ(got[0].value, 0);
    EXPECT_EQ(got[0].more, 448);
    EXPECT_EQ(got[1].type, AL_UPDATE_STOP);
    // 320 + 512. The fade is over at 320 + 448 = 768, which leaves 64 samples of silence before
    // the stop.
    EXPECT_EQ(got[1].time, 832);
    EXPECT_EQ(got[2].type, AL_UPDATE_PITCH);
    EXPECT_EQ(got[2].time, 832);
    EXPECT_EQ(got[3].type, AL_UPDATE_VOLUME);
    EXPECT_EQ(got[3].time, 832);
    EXPECT_EQ(got[3].value, 20000);
    EXPECT_EQ(got[3].more, 16) << "1,000 us is 16 samples";
    // The update list keeps posting order.
    int n = 0;
    // Walks the mixer's own queue beside the recorded list. Three updates share time 832, so the
    // stop must stay ahead of the new owner's pitch and volume or it would end the new sound's
    // setup.
    for (SynthParam* p = victim->envMixer.updateHead; p; p = p->next, n++) EXPECT_EQ(p->time, got[size_t(n)].time);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(poolSize(syn), 124);

    // A voice from the free list gets its updates at the parameter time itself.
    alClose(nullptr);
    // Builds a fresh synthesizer, which also empties the records and hooks the new voices.
    SetUp();
    SynthVoice fresh{};
    allocate(fresh, 1);
    syn.paramTime = 480;
    alSynStartVoice(&syn, &fresh, nullptr);
    ASSERT_EQ(g_posted.size(), 1u);
    EXPECT_EQ(g_posted[0].time, 480);
    EXPECT_EQ(g_posted[0].type, AL_UPDATE_START);
}

TEST_F(Synth, UpdatesCarryTheirPayloads) {
    SynthVoice v{};
    SynthVoiceConfig c{3, 1, 1};
    ASSERT_EQ(alSynAllocVoice(&syn, &v, &c), 1);
    EXPECT_EQ(v.unityPitch, 1);
    EXPECT_EQ(v.fxBus, 1);
    // Only its address is compared; no frame runs in this test, so the wave is not played.
    BankWaveTable wave{};
    alSynStartVoiceParams(&syn, &v, &wave, 0.75f, 9000, 100, 30, 10000);
    alSynSetPan(&syn, &v, 77);
    alSynSetFXMix(&syn, &v, 12);
    alSynStopVoice(&syn, &v);
    // The payload is read from the queued updates themselves, because Posted keeps just the plain
    // value and not the start parameters.
    SynthParam* p = v.pvoice->envMixer.updateHead;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type, AL_UPDATE_START_PARAMS);
    EXPECT_EQ(p->unity, 1);
    EXPECT_EQ(p->data.start.pitch, 0.75f);
    EXPECT_EQ(p->data.start.volume, 9000);
    EXPECT_EQ(p->data.start.pan, 100);
    EXPECT_EQ(p->data.start.fxMix, 30);
    EXPECT_EQ(p->data.start.rampSamples, 208) << "10,000 us: 221 samples, down to a multiple of 16";
    EXPECT_EQ(p->data.start.wave, &wave);
    p = p->next;
    EXPECT_EQ(p->type, AL_UPDATE_PAN);
    EXPECT_EQ(p->data.value, 77);
    p = p->next;
    EXPECT_EQ(p->type, AL_UPDATE_FX_MIX);
    EXPECT_EQ(p->data.value, 12);
    EXPECT_EQ(p->next->type, AL_UPDATE_STOP);

    // Without a physical voice, or with an empty pool, nothing is posted.
    SynthVoice none{};
    const size_t before = g_posted.size();
    alSynSetPan(&syn, &none, 1);
    // Hides the free updates to imitate an empty pool, then puts them back so that they are not
    // lost to the synthesizer.
    SynthParam* saved = syn.paramList;
    syn.paramList = nullptr;
    alSynSetPan(&syn, &v, 2);
    syn.paramList = saved;
    EXPECT_EQ(g_posted.size(), before);
}

TEST_F(Synth, TimeToSamplesRoundsThenDropsToAMultipleOfSixteen) {
    // At 22,050 samples a second, 1,000 us is 22.05, rounded to 22 and dropped to 16. 10,000 us is
    // 220.5, rounded to 221 and dropped to 208. One second is 22,050, dropped to 22,048.
    const std::vector<std::pair<int32_t, int32_t>> cases = {{1000, 16}, {0, 0}, {10000, 208}, {1000000, 22048}};
    for (auto [us, samples] : cases) EXPECT_EQ(_timeToSamples(&syn, us), samples) << us;
    // A synthesizer that was never set up has output rate 0, so the result is 0 for a time that
    // would otherwise give 16.
    Synthesizer silent{};
    EXPECT_EQ(_timeToSamples(&silent, 1000), 0);
}

TEST_F(Synth, AReleasedVoiceIsRetiredUntilTheFrameEndsAndTakenBackFirst) {
    SynthVoice a{}, b{};
    allocate(a, 5);
    PhysicalVoice* pv = a.pvoice;
    // This voice was not stolen, so it leaves its client at once, but it waits on the retired list
    // instead of joining the 23 free ones.
    alSynFreeVoice(&syn, &a);
    EXPECT_EQ(a.pvoice, nullptr);
    EXPECT_EQ(listOf(syn.retiredList), std::vector<PhysicalVoice*>{pv});
    EXPECT_EQ(listOf(syn.freeList).size(), 23u);
    allocate(b, 5);
    EXPECT_EQ(b.pvoice, pv) << "taken back from the retired list before the free list";

    alSynFreeVoice(&syn, &b);
    frame(160);
    EXPECT_TRUE(listOf(syn.retiredList).empty());
    EXPECT_EQ(listOf(syn.freeList).front(), pv) << "back at the head of the free list at the frame's end";
}

TEST_F(Synth, ReleasingAStolenVoiceWaitsForItsStop) {
    std::vector<SynthVoice> clients(24);
    for (SynthVoice& v : clients) allocate(v, 5);
    syn.paramTime = 0;
    SynthVoice thief{};
    allocate(thief, 5);
    PhysicalVoice* pv = thief.pvoice;
    // The client loses its pointer now, but the voice still has a fade and a stop queued. A free
    // update is therefore posted behind them at 0 + 512, and the voice stays on the allocated list
    // until then.
    alSynFreeVoice(&syn, &thief);
    EXPECT_EQ(thief.pvoice, nullptr);
    const std::vector<Posted> got = postedTo(pv);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].type, AL_UPDATE_FREE_VOICE);
    EXPECT_EQ(got[2].time, 512);
    EXPECT_EQ(listOf(syn.allocList).size(), 24u) << "still allocated until the envelope mixer reaches it";
    // Covers samples 0 to 479 and so ends before the free update is due. The next frame covers 480
    // to 639 and reaches it.
    frame(480);
    EXPECT_EQ(pv->stealOffset, 512);
    frame(160); // the free update at sample 512 falls in this frame
    EXPECT_EQ(pv->stealOffset, 0);
    // The other 23 voices are still held by their clients, so this one is alone on the free list.
    EXPECT_EQ(listOf(syn.freeList), std::vector<PhysicalVoice*>{pv});
    EXPECT_EQ(poolSize(syn), 128) << "every update went back to the pool";
}

TEST_F(Synth, TheSfxBusScalesSoundEffectVoicesOnly) {
    settingsClearForTest();
    portAudioRegisterConfig();
    ASSERT_EQ(pcApplyConfigArg("Audio.SfxVolume=0.5", 1), 1); // as --config-override applies it
    ASSERT_EQ(portAudioGetSfxBusVolumeQ15(), 16384);
    int owner = 0;
    SynthVoice sfx{}, music{};
    allocate(sfx, 5);
    allocate(music, 5);
    // A voice with client data counts as music and keeps its volume; one without it is taken for a
    // sound effect and scaled.
    music.clientData = &owner;
    alSynSetVol(&syn, &sfx, 20000, 0);
    alSynSetVol(&syn, &music, 20000, 0);
    // -1001 * 16384 / 32768 is -500.5. The shift rounds down to -501, where an integer division
    // would give -500.
    alSynSetVol(&syn, &sfx, -1001, 0);
    ASSERT_EQ(g_posted.size(), 3u);
    EXPECT_EQ(g_posted[0].value, 10000);
    EXPECT_EQ(g_posted[1].value, 20000);
    EXPECT_EQ(g_posted[2].value, -501) << "an arithmetic shift";
    ASSERT_EQ(pcApplyConfigArg("Audio.SfxVolume=1.0", 1), 1);
    alSynSetVol(&syn, &sfx, 20000, 0);
    EXPECT_EQ(g_posted.back().value, 20000);
    // The volume setting belongs to the whole process and not to the fixture, so it is put back
    // before other tests run.
    settingsResetAllToDefaults();
    settingsClearForTest();
}

TEST_F(Synth, AFrameRunsDuePlayersFirstThenPullsChunksOfAtMost160) {
    std::vector<int32_t> calls;
    TestPlayer seq;
    seq.node.handler = runTestPlayer;
    seq.calls = &calls;
    seq.returns = 10000; // 221 samples
    seq.id = 1;
    alSynAddPlayer(&syn, &seq.node);
    frame(736);
    ASSERT_EQ(g_chunks.size(), 5u);
    // 736 samples are four chunks of 160 and a rest of 96; each time is the sum of the chunks
    // before it.
    const std::vector<std::pair<int32_t, int32_t>> want = {{160, 0}, {160, 160}, {160, 320}, {160, 480}, {96, 640}};
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(g_chunks[i].samples, want[i].first);
        EXPECT_EQ(g_chunks[i].time, want[i].second);
    }
    // Per chunk, with no voice playing: the segment; the aux bus's two clears; the bypass effect's fold
    // (set buffer, two mixes), save, clear and move; the main bus's two clears, set buffer and two
    // mixes; the output stage's set buffer, interleave, set buffer and save.
    EXPECT_EQ(count, 5 * (1 + 2 + 7 + 5 + 4));
    EXPECT_EQ(syn.curTime, 736);
    // Called at samples 0, 221, 442 and 663: parameter times rounded down to 16.
    EXPECT_EQ(calls, (std::vector<int32_t>{0, 208, 432, 656}));
    // Calls are spaced by the exact 221 samples, and 4 * 221 = 884 lies past the frame. The
    // rounding to 16 applies to the parameter time alone, 884 to 880, so it does not add up from
    // call to call.
    EXPECT_EQ(seq.node.nextCall, 884);
    EXPECT_EQ(syn.paramTime, 880) << "outside handlers: the next player call, rounded down";
    EXPECT_EQ(g_order, (std::vector<int>{1, 0, 1, 1, 1})) << "the later-added player first when both are due";
}

// Getting the same command pointer back means that nothing was written. The count starts at -1, so
// the first check shows that it is set to 0 even when no frame is made.
TEST_F(Synth, AFrameWithoutPlayersOrOutputDoesNothing) {
    MixerCmd cmds[8];
    int16_t out[8];
    int32_t n = -1;
    EXPECT_EQ(alAudioFrame(cmds, &n, out, 0), cmds);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(alAudioFrame(cmds, &n, nullptr, 4), cmds);
    syn.head = nullptr;
    EXPECT_EQ(alAudioFrame(cmds, &n, out, 4), cmds);
    EXPECT_TRUE(g_chunks.empty());
}

TEST_F(Synth, APlayerThatNeverMovesOnHitsTheCallCapOnce) {
    TestPlayer stuck;
    stuck.node.handler = runTestPlayer;
    // One microsecond rounds to 0 samples, so the player is due again as soon as it returns.
    // Without a cap on the calls the frame would not end.
    stuck.returns = 1; // 0.52 samples: its next call stays where it is
    stuck.id = 2;
    alSynAddPlayer(&syn, &stuck.node);
    // The capture spans both frames. The player is still due in the second one and meets the cap
    // again, yet the message must appear once.
    testing::internal::CaptureStderr();
    frame(320);
    frame(320);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[AUDIO] alAudioFrame: 10000 player calls in one frame; the rest wait for the next frame\n");
    EXPECT_EQ(g_chunks.size(), 4u) << "both frames still made their samples";
    EXPECT_EQ(syn.curTime, 640);
}

TEST_F(Synth, HandlersPostAtTheirOwnSample) {
    // The callback is a plain function pointer, so its lambda cannot capture a local. The voice is
    // static for that reason and reset on the next line for a repeated run.
    static SynthVoice voice;
    voice = SynthVoice{};
    allocate(voice, 5);
    TestPlayer p;
    p.node.handler = runTestPlayer;
    p.returns = 20000; // 441 samples
    p.during = [](TestPlayer*) { alSynSetPan(alGlobals, &voice, 10); };
    alSynAddPlayer(&syn, &p.node);
    // The handler runs at samples 0 and 441; its third call, at 882, lies beyond these 736
    // samples.
    frame(736);
    ASSERT_EQ(g_posted.size(), 2u);
    EXPECT_EQ(g_posted[0].time, 0);
    EXPECT_EQ(g_posted[1].time, 432); // sample 441 rounded down to 16
}

TEST_F(Synth, AllocFxAppendsTheAuxBusEffectToTheMainBus) {
    // There is one aux bus, so 0 is the one valid index; 1 and -1 must both be refused without
    // touching the main bus.
    EXPECT_EQ(alSynAllocFX(&syn, 1, &config, 0), nullptr);
    EXPECT_EQ(alSynAllocFX(&syn, -1, &config, 0), nullptr);
    ReverbFx* fx = alSynAllocFX(&syn, 0, &config, 1);
    ASSERT_EQ(fx, &syn.auxBus->fx);
    EXPECT_EQ(fx->head.source, &syn.auxBus->head);
    // Construction with effect type 6 has already connected this effect, so the main bus now holds
    // it twice: the call appends without looking for an earlier entry.
    ASSERT_EQ(syn.mainBus->sourceCount, 2);
    EXPECT_EQ(syn.mainBus->sources[1], &fx->head);
}

TEST(SynthEventQueue, EventsKeepTheirTimesAndPostingOrder) {
    SynthEventQueue q;
    SynthEventItem items[4];
    alEvtqNew(&q, items, 4);
    // The payload byte is derived from the type, so next() can tell whether an event came out with
    // its own contents.
    auto post = [&](int16_t type, int32_t delta) {
        SynthEvent e{};
        e.type = type;
        e.payload[0] = uint8_t(type * 3);
        alEvtqPostEvent(&q, &e, delta);
    };
    // Gives "type@delta", with "!" added if the payload does not match. The delta counts from the
    // previous event and not from the start: events posted at 50, 100 and 100 come out as 50, 50
    // and 0. An empty queue gives type -1, which has no payload to check.
    auto next = [&] {
        SynthEvent e{};
        const int32_t d = alEvtqNextEvent(&q, &e);
        return std::to_string(e.type) + "@" + std::to_string(d) + (e.type >= 0 && e.payload[0] != uint8_t(e.type * 3) ? "!" : "");
    };
    post(1, 100);
    post(2, 100); // due with 1: after it
    post(3, 50);
    // Goes behind whatever is queued and adds no time of its own, hence "4@0" after the events due
    // at 100.
    post(4, AL_DELTA_LAST);
    post(5, 0); // the queue is full: dropped
    EXPECT_EQ(next(), "3@50");
    EXPECT_EQ(next(), "1@50");
    EXPECT_EQ(next(), "2@0");
    EXPECT_EQ(next(), "4@0");
    EXPECT_EQ(next(), "-1@0");

    post(4, AL_DELTA_LAST); // into an empty queue
    EXPECT_EQ(next(), "4@0");

    post(1, 10);
    post(2, 20);
    post(3, 30);
    // The events lie 10 apart. Removing the middle one must hand its 10 ticks to the one behind
    // it, which then follows the first by 20.
    alEvtqFlushType(&q, 2); // 3 stays due at 30
    EXPECT_EQ(next(), "1@10");
    EXPECT_EQ(next(), "3@20");
    post(1, 5);
    post(2, 6);
    alEvtqFlush(&q);
    EXPECT_EQ(next(), "-1@0");
    // Four posts need all four items, so this works only if both the flushes and the reads gave
    // theirs back.
    for (int i = 0; i < 4; i++) post(int16_t(i + 1), i);
    EXPECT_EQ(next(), "1@0"); // all four items came back to the free list
}

TEST(AudioLibraryHelpers, HeapListsAndPitch) {
    AudioHeap heap;
    uint8_t base[16];
    alHeapInit(&heap, base, 16);
    EXPECT_EQ(heap.base, base);
    EXPECT_EQ(heap.cur, base);
    EXPECT_EQ(heap.length, 16);
    EXPECT_EQ(heap.count, 0);
    // Three elements of 40 bytes make the 120 bytes checked for zero below.
    auto* block = static_cast<uint8_t*>(alHeapDBAlloc("file", 1, &heap, 3, 40));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 120; i++) EXPECT_EQ(block[i], 0);
    // A zero count and a negative size without a heap still give a non-null block, so callers need
    // not handle null for these sizes.
    EXPECT_NE(alHeapDBAlloc(nullptr, 0, &heap, 0, 8), nullptr);
    EXPECT_NE(alHeapDBAlloc(nullptr, 0, nullptr, 4, -1), nullptr);
    EXPECT_EQ(heap.cur, base) << "the heap record is not consulted";
    // One block goes back alone; a block another heap handed out, or none, is left alone.
    AudioHeap other;
    alHeapInit(&other, nullptr, 0);
    void* theirs = alHeapAlloc(&other, 1, 8);
    // The block is freed through the wrong heap on purpose; alHeapOwner then shows that it still
    // belongs to the other one.
    alHeapFree(&heap, theirs);
    alHeapFree(&heap, nullptr);
    EXPECT_EQ(alHeapOwner(theirs), &other);
    EXPECT_EQ(alHeapOwner(block), &heap);
    alHeapFree(&heap, block);
    EXPECT_EQ(alHeapOwner(block), nullptr);
    alHeapInit(&other, nullptr, 0);

    ALLink head{nullptr, nullptr}, a{}, b{};
    // alLink inserts directly behind the node it is given, so linking b to the head as well puts
    // it in front of a.
    alLink(&a, &head);
    alLink(&b, &head);
    EXPECT_EQ(head.next, &b);
    EXPECT_EQ(b.next, &a);
    EXPECT_EQ(a.prev, &b);
    alUnlink(&b);
    EXPECT_EQ(head.next, &a);
    EXPECT_EQ(a.prev, &head);
    EXPECT_EQ(b.next, &a) << "an unlinked node keeps its own pointers";

    char src[4] = {'a', 'b', 'c', 'd'}, dst[4] = {};
    alCopy(src, dst, 3);
    EXPECT_EQ(std::string(dst, 3), "abc");
    // A zero length and a null source must both be accepted. No check follows; the calls pass by
    // returning.
    alCopy(src, dst, 0);
    alCopy(nullptr, dst, 3);

    // 1,200 cents are an octave, so the ratio is 2 to the power cents / 1200: 2 upwards, 0.5
    // downwards, and about 1.05946 for one semitone.
    EXPECT_FLOAT_EQ(alCents2Ratio(1200), 2.0f);
    EXPECT_FLOAT_EQ(alCents2Ratio(-1200), 0.5f);
    EXPECT_FLOAT_EQ(alCents2Ratio(0), 1.0f);
    EXPECT_NEAR(alCents2Ratio(100), 1.0594631f, 1e-6);
}
