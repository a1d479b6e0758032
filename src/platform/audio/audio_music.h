// audio_music.h -- the music half of the PC voice interface: one compressed sequence parsed into a
// flat list of timed events, and the channel state a PC music mixer would start from. Music is played
// by the synthesizer's sequence players; nothing reads this list yet.
#pragma once
#include <cstdint>

constexpr int PORT_MUSIC_CHANNELS = 16;
constexpr uint32_t PORT_MUSIC_VOICE_AREA_BYTES = 960;
// Room in the event list; a parse records at most PORT_MUSIC_MAX_EVENTS, so an end event always fits.
constexpr int PORT_MUSIC_EVENT_CAPACITY = 32768;
constexpr int PORT_MUSIC_MAX_EVENTS = 32767;
// A parse ends after this many track events, recorded or not, so looping sequences end.
constexpr int PORT_MUSIC_MAX_STEPS = 500000;

enum PortMusicEventType : uint8_t {
    PORT_MUSIC_EVT_NOTE = 0,     // key, velocity; value = duration in ticks
    PORT_MUSIC_EVT_NOTE_OFF = 1, // key
    PORT_MUSIC_EVT_TEMPO = 2,    // value = microseconds per quarter note
    PORT_MUSIC_EVT_PROGRAM = 3,  // program
    PORT_MUSIC_EVT_CONTROL = 4,  // controller, value
    PORT_MUSIC_EVT_END = 5,
};

// One event of the list (12 bytes).
struct PortMusicEvent {
    uint32_t tick; // absolute
    uint8_t type;  // PortMusicEventType
    uint8_t channel;
    uint8_t data1; // key, program or controller
    uint8_t data2; // velocity or controller value, else 0
    int32_t value;
};
static_assert(sizeof(PortMusicEvent) == 12);

extern int32_t s_musicPlaying;
extern uint32_t s_seqDivision; // ticks per quarter note of the last parsed sequence
extern uint8_t s_channelVolume[PORT_MUSIC_CHANNELS];
extern uint8_t s_channelPan[PORT_MUSIC_CHANNELS];
extern uint8_t s_channelProgram[PORT_MUSIC_CHANNELS];
extern uint8_t s_musicVoices[PORT_MUSIC_VOICE_AREA_BYTES];
extern PortMusicEvent* s_seqEvents; // PORT_MUSIC_EVENT_CAPACITY events, allocated by the first start
extern uint32_t s_cspAbsTick;       // absolute tick the last parse reached
extern int32_t s_cspLoopResult;     // 1 when the last parse met a loop end marked endless
extern int32_t s_seqEventCount;     // events the last parse recorded

// Parses a copy of `length` bytes of compressed sequence into the event list and flags music as
// playing; the caller's bytes are never changed. Nothing without audio or without the instrument bank.
void portMusicPlaySequence(const uint8_t* sequence, uint32_t length);
void portMusicStop();
void portMusicSetVolume(); // nothing to set: no mixer plays the list
int32_t portMusicIsPlaying();
