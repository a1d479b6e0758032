// The PC music sequence parser: hand-written sequences into their event lists (notes, running status,
// tempo, loops, track order), tracks that run outside the copy, the caps against endless sequences,
// the start's preconditions and the stop. The device and the bank parse last for the run, so each
// scenario runs in a fresh process and prints what it saw.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "formats/audio_format.h"
#include "formats/big_endian.h"
#include "fuzz/port_music_harness.h"
#include "platform/audio/audio_config.h"
#include "platform/audio/audio_music.h"
#include "platform/audio/audio_voice.h"
#include "tools/fixture/fixture_audio.h"
#include "support/fresh_process.h"

using namespace fixture;

namespace {

using testsupport::runFresh;

using TracksAudioMusic = std::array<std::optional<FxCseqTrack>, 16>;

std::vector<uint8_t> oneTrack(const FxCseqTrack& t, uint32_t division = 48) {
    TracksAudioMusic tracks;
    tracks[0] = t;
    return fxCseqBytes(division, tracks);
}

// Starts the sequence; what the start printed.
std::string play(const std::vector<uint8_t>& seq) {
    testing::internal::CaptureStdout();
    portMusicPlaySequence(seq.data(), uint32_t(seq.size()));
    return testing::internal::GetCapturedStdout();
}

// "type@tick channel data1 data2 value" per event.
std::vector<std::string> events() {
    std::vector<std::string> out;
    for (int i = 0; i < s_seqEventCount; i++) {
        const PortMusicEvent& e = s_seqEvents[i];
        char s[64];
        std::snprintf(s, sizeof s, "%u@%u %u %u %u %d", e.type, e.tick, e.channel, e.data1, e.data2, e.value);
        out.push_back(s);
    }
    return out;
}

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& e : v) s += (s.empty() ? "" : ", ") + e;
    return s;
}

struct Case {
    const char* name;
    std::vector<uint8_t> seq;
    std::vector<std::string> events;
    std::string printed;
};

std::string parsed(int n, unsigned division, int loop) {
    char s[80];
    std::snprintf(s, sizeof s, "[MUSIC] Parsed %d events, division=%u, loop=%d\n", n, division, loop);
    return s;
}

std::string cutLine(int tracks, uint32_t length) {
    char s[120];
    std::snprintf(s, sizeof s, "[MUSIC] %d sequence track(s) ran outside the %u bytes of the copy; ended there\n",
                  tracks, length + 256);
    return s;
}

std::vector<Case> cases() {
    std::vector<Case> cs;
    {
        FxCseqTrack t;
        t.delta(0).noteOn(0x90, 60, 100, 48).delta(0).end();
        cs.push_back({"one note, then the end", oneTrack(t), {"0@0 0 60 100 48", "5@0 0 0 0 0"}, parsed(2, 48, 0)});
    }
    {
        // Velocity 0 reads its duration and is a note off; a note off's velocity is read and dropped;
        // running status carries the controller; pressures and bend record nothing but are read past.
        FxCseqTrack t;
        t.delta(5).noteOn(0x92, 64, 0, 300).delta(2).message(0x82, 65, 70);
        t.delta(1).message(0xB3, 7, 99).delta(0).message(0xB3, 10, 30, true);
        t.delta(1).message(0xA3, 1, 2).delta(1).message(0xD3, 5).delta(1).message(0xE3, 0, 64);
        t.delta(1).message(0xC3, 0xFE).delta(1).noteOn(0x9F, 0xFE, 127, 0x1FFFFF).delta(4).end();
        cs.push_back({"note offs, controllers, running status and messages read past",
                      oneTrack(t, 96),
                      {"1@5 2 64 0 0", "1@7 2 65 0 0", "4@8 3 7 99 0", "4@8 3 10 30 0", "3@12 3 254 0 0",
                       "0@13 15 254 127 2097151", "5@17 0 0 0 0"},
                      parsed(7, 96, 0)});
    }
    {
        // The three tempo bytes; a loop start and a meta of another type record nothing, and a meta
        // clears running status (the data byte after it runs on no status and is read as one byte).
        FxCseqTrack t;
        t.delta(0).message(0xB0, 7, 1).delta(0).tempo(0x07A120).delta(3).loopStart();
        t.delta(0).meta(0x03).delta(0).raw({0x11}).delta(1).message(0xB0, 8, 2).delta(0).end();
        cs.push_back({"tempo and other metas", oneTrack(t),
                      {"4@0 0 7 1 0", "2@0 0 0 0 500000", "4@4 0 8 2 0", "5@4 0 0 0 0"}, parsed(4, 48, 0)});
    }
    {
        // Current count 2: two jumps back, then the count is reset and reading goes on.
        FxCseqTrack t;
        t.delta(0).loopStart().delta(1).message(0xC0, 7).delta(0).loopEnd(2).delta(2).message(0xC0, 8).delta(0).end();
        cs.push_back({"a loop end with current count 2 plays its section three times", oneTrack(t),
                      {"3@1 0 7 0 0", "3@2 0 7 0 0", "3@3 0 7 0 0", "3@5 0 8 0 0", "5@5 0 0 0 0"},
                      parsed(5, 48, 0)});
    }
    {
        FxCseqTrack t;
        t.delta(0).loopStart().delta(1).message(0xC0, 7).delta(0).loopEnd(255).delta(0).message(0xC0, 8).delta(0).end();
        cs.push_back({"count 255 ends its track", oneTrack(t), {"3@1 0 7 0 0", "5@1 0 0 0 0"}, parsed(2, 48, 1)});
    }
    {
        // Both tracks are due at tick 10: the lower track goes first, its end included.
        TracksAudioMusic tracks;
        tracks[3].emplace();
        tracks[3]->delta(0).message(0xC3, 1).delta(10).message(0xC3, 2).delta(0).end();
        tracks[9].emplace();
        tracks[9]->delta(5).message(0xC9, 3).delta(5).message(0xC9, 4).delta(1).end();
        cs.push_back({"two tracks interleave by delta, the lower first on a tie", fxCseqBytes(480, tracks),
                      {"3@0 3 1 0 0", "3@5 9 3 0 0", "3@10 3 2 0 0", "3@10 9 4 0 0", "5@11 0 0 0 0"},
                      parsed(5, 480, 0)});
    }
    {
        // Program 5 again, through a back-reference to the bytes C0 05.
        FxCseqTrack t;
        t.delta(1).message(0xC0, 5).delta(1).backRefTo(1, 2).delta(0).end();
        cs.push_back({"a back-reference repeats earlier bytes", oneTrack(t),
                      {"3@1 0 5 0 0", "3@2 0 5 0 0", "5@2 0 0 0 0"}, parsed(3, 48, 0)});
    }
    {
        TracksAudioMusic tracks;
        tracks[0].emplace();
        tracks[0]->delta(0).message(0xC0, 1).delta(1).backRef(0x4000, 3).delta(0).end();
        tracks[1].emplace();
        tracks[1]->delta(4).message(0xC1, 2).delta(0).end();
        const std::vector<uint8_t> seq = fxCseqBytes(48, tracks);
        cs.push_back({"a back-reference before the sequence's start ends its track", seq,
                      {"3@0 0 1 0 0", "3@4 1 2 0 0", "5@4 0 0 0 0"},
                      cutLine(1, uint32_t(seq.size())) + parsed(3, 48, 0)});
    }
    {
        // A distance that only a 32-bit wrap would bring back inside: it lands past the copy.
        FxCseqTrack t;
        t.delta(0).message(0xC0, 1).delta(0).meta(audiofmt::kMetaLoopEnd).loopEndRaw(1, 1, 0xFFFFFF00).delta(0).end();
        const std::vector<uint8_t> seq = oneTrack(t);
        cs.push_back({"a loop distance past the sequence's end ends its track", seq, {"3@0 0 1 0 0", "5@0 0 0 0 0"},
                      cutLine(1, uint32_t(seq.size())) + parsed(2, 48, 0)});
    }
    {
        // Track 2's offset lies past the copy; track 0's bytes run into the zero tail and off its end.
        TracksAudioMusic tracks;
        tracks[0].emplace();
        tracks[0]->delta(0).message(0xC0, 1);
        std::vector<uint8_t> seq = fxCseqBytes(48, tracks);
        bigendian::write32(seq.data() + audiofmt::seqTrackOffset(2), 0x10000);
        std::vector<std::string> want = {"3@0 0 1 0 0"};
        // The tail reads as delta 0, then 00 00 for program 0 on the running status, and so on.
        const uint32_t left = 256;
        for (uint32_t i = 0; i + 2 <= left; i += 2) want.push_back("3@0 0 0 0 0");
        want.push_back("5@0 0 0 0 0");
        cs.push_back({"a track offset past the copy and a track running off its end", seq, want,
                      cutLine(2, uint32_t(seq.size())) + parsed(int(want.size()), 48, 0)});
    }
    {
        TracksAudioMusic none;
        cs.push_back({"no tracks: the end at once", fxCseqBytes(48, none), {"5@0 0 0 0 0"}, parsed(1, 48, 0)});
    }
    return cs;
}

// Every case; a mismatch prints the case with what it gave.
void handWrittenSequences() {
    musicfuzz::openAudioWithBanks();
    int bad = 0;
    for (const Case& c : cases()) {
        const std::vector<uint8_t> before = c.seq;
        const std::string printed = play(c.seq);
        const std::vector<std::string> got = events();
        if (got != c.events || printed != c.printed || c.seq != before || !portMusicIsPlaying()) {
            std::fprintf(stderr, "%s:\n  got  %s\n  want %s\n  printed %s  want    %s  caller's bytes %s\n", c.name,
                         joined(got).c_str(), joined(c.events).c_str(), printed.c_str(), c.printed.c_str(),
                         c.seq == before ? "kept" : "CHANGED");
            bad++;
        }
    }
    std::fprintf(stderr, "%d bad\n", bad);
}

} // namespace

TEST(PortMusicDeathTest, HandWrittenSequencesGiveTheirEventLists) {
    runFresh(handWrittenSequences, "^0 bad\n$");
}

namespace {

// 255 x 255 programs, one tick apart (the inner loop's count is reset in the copy each time round):
// the list stops at the cap, with no end event.
void moreEventsThanTheCap() {
    musicfuzz::openAudioWithBanks();
    FxCseqTrack t;
    t.delta(0).loopStart();
    const uint32_t outer = t.size();
    t.delta(0).loopStart().delta(1).message(0xC5, 9).delta(0).loopEnd(254);
    t.delta(0).loopEndTo(254, outer).delta(0).end();
    const std::string printed = play(oneTrack(t));
    const PortMusicEvent& last = s_seqEvents[s_seqEventCount - 1];
    std::fprintf(stderr, "%s%d last %u@%u\n", printed.c_str(), s_seqEventCount, last.type, last.tick);
}

// Three nested loops of bends, one tick per step: nothing is recorded and the parse stops at its
// step cap, the tick telling how many steps it took.
void nestedLoopsOfBends() {
    musicfuzz::openAudioWithBanks();
    FxCseqTrack t;
    t.delta(1).loopStart();
    const uint32_t l1 = t.size();
    t.delta(1).loopStart();
    const uint32_t l2 = t.size();
    t.delta(1).loopStart().delta(1).message(0xE0, 0, 64).delta(1).loopEnd(254);
    t.delta(1).loopEndTo(254, l2).delta(1).loopEndTo(254, l1).delta(1).end();
    const std::string printed = play(oneTrack(t));
    std::fprintf(stderr, "%stick %u playing %d\n", printed.c_str(), s_cspAbsTick, portMusicIsPlaying());
}

} // namespace

TEST(PortMusicDeathTest, MoreThan32767EventsYieldExactly32767) {
    runFresh(moreEventsThanTheCap, "^\\[MUSIC\\] Parsed 32767 events, division=48, loop=0\n32767 last 3@32767\n$");
}

TEST(PortMusicDeathTest, NestedLoopsOfBendsStopAt500000Steps) {
    runFresh(nestedLoopsOfBends, "^\\[MUSIC\\] Parsed 0 events, division=48, loop=0\ntick 500000 playing 1\n$");
}

namespace {

void withoutAudio() {
    setenv("HALVO_AUDIO", "0", 1);
    testing::internal::CaptureStdout();
    portAudioInit();
    testing::internal::GetCapturedStdout();
    std::vector<uint8_t> image(0x2000, 0);
    g_romData = image.data();
    g_romSize = uint32_t(image.size());
    const std::vector<uint8_t> bank = musicfuzz::smallBank();
    testing::internal::CaptureStdout();
    portAudioParseBankFile(bank.data(), uint32_t(bank.size()), musicfuzz::kWaveData);
    portAudioParseBankFile(bank.data(), uint32_t(bank.size()), musicfuzz::kWaveData);
    testing::internal::GetCapturedStdout();
    g_romData = nullptr;
    const std::string printed = play(fxSmallestCseq());
    portMusicStop();
    std::fprintf(stderr, "bank %d printed '%s' list %d playing %d\n", int(s_instBankParsed), printed.c_str(),
                 s_seqEvents != nullptr, portMusicIsPlaying());
}

// Only the sound-effect bank: the instrument bank is missing.
void withoutInstrumentBank() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("HALVO_AUDIO");
    std::vector<uint8_t> image(0x2000, 0);
    g_romData = image.data();
    g_romSize = uint32_t(image.size());
    const std::vector<uint8_t> bank = musicfuzz::smallBank();
    testing::internal::CaptureStdout();
    portAudioInit();
    portAudioParseBankFile(bank.data(), uint32_t(bank.size()), musicfuzz::kWaveData);
    testing::internal::GetCapturedStdout();
    g_romData = nullptr;
    const std::string printed = play(fxSmallestCseq());
    std::fprintf(stderr, "%ssfx %d list %d playing %d\n", printed.c_str(), int(s_sfxBankParsed), s_seqEvents != nullptr,
                 portMusicIsPlaying());
}

// A start sets the channels and clears the voice area; a stop clears the flag and the area again.
void startAndStop() {
    musicfuzz::openAudioWithBanks();
    s_channelVolume[3] = 1;
    s_channelPan[15] = 2;
    s_channelProgram[0] = 3;
    s_musicVoices[959] = 4;
    play(fxSmallestCseq());
    std::fprintf(stderr, "start %d %u %u %u %u %u\n", portMusicIsPlaying(), s_channelVolume[3], s_channelPan[15],
                 s_channelProgram[0], s_musicVoices[959], s_seqDivision);
    s_musicVoices[0] = 5;
    portMusicSetVolume();
    portMusicStop();
    std::fprintf(stderr, "stop %d %u\n", portMusicIsPlaying(), s_musicVoices[0]);
}

} // namespace

TEST(PortMusicDeathTest, WithoutAudioNothingIsParsed) {
    runFresh(withoutAudio, "^bank 1 printed '' list 0 playing 0\n$");
}

TEST(PortMusicDeathTest, WithoutTheInstrumentBankTheStartSaysSo) {
    runFresh(withoutInstrumentBank,
             "^\\[MUSIC\\] No instrument bank loaded, cannot play music\nsfx 1 list 0 playing 0\n$");
}

TEST(PortMusicDeathTest, AStartResetsTheChannelsAndAStopClearsThePlayingFlag) {
    runFresh(startAndStop, "^start 1 127 64 0 0 48\nstop 0 0\n$");
}
