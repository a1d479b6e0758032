// audio_voice.h -- the PC voice interface: samples decoded from the two banks at boot, 24 voices mixed
// straight into each audio frame, the spatial mix of a world position and the sound-effect trace.
#pragma once
#include <cstdint>

constexpr int PORT_AUDIO_VOICES = 24;
constexpr int PORT_AUDIO_SFX_SAMPLES = 512;
constexpr int PORT_AUDIO_INSTRUMENTS = 80;
constexpr int PORT_AUDIO_INSTRUMENT_SOUNDS = 32;
constexpr int32_t PORT_AUDIO_RATE = 22050;

// One decoded sample: 16-bit PCM in host order.
struct PortAudioSample {
    int16_t* data;
    uint32_t count;
    uint32_t rate; // the bank's, informational
    int32_t loopEnabled;
    uint32_t loopStart;
    uint32_t loopEnd;
};

// An instrument-bank sound: its sample, then its keymap bytes and its pan and volume bytes.
struct PortAudioInstrumentSound {
    PortAudioSample sample;
    uint8_t keyBase;
    uint8_t keyMin;
    uint8_t keyMax;
    uint8_t velocityMin;
    uint8_t velocityMax;
    int8_t detune;
    uint16_t panVolume; // sample pan in the high byte, sample volume in the low one
};

struct PortAudioInstrument {
    PortAudioInstrumentSound sounds[PORT_AUDIO_INSTRUMENT_SOUNDS];
    int32_t soundCount;
};

extern PortAudioSample s_sfxSamples[PORT_AUDIO_SFX_SAMPLES];
extern int32_t s_sfxSampleCount;
extern bool s_sfxBankParsed;
extern PortAudioInstrument s_instruments[PORT_AUDIO_INSTRUMENTS];
extern bool s_instBankParsed;

// A start's options. Without a record: volume 1, pan 64, pitch 1, everything else 0.
struct PortAudioSfxOptions {
    float volume; // 0..1
    float pan;    // 0..127, 64 centre
    float pitch;  // source samples per output sample
    int32_t delay; // samples
    uint8_t envelopeOn;
    uint8_t attackVolume; // 0..127
    uint8_t decayVolume;  // 0..127
    uint8_t fxMix;        // kept, never mixed
    int32_t attackTime;   // microseconds
    int32_t decayTime;    // microseconds
};

// The mix counters, in the frame trace's order ("sfx_mix_calls" ... "sfx_peak_delta_max").
struct PortAudioSfxMixStats {
    uint32_t mixCalls;
    uint32_t voiceStarts;
    uint32_t voiceStops;
    uint32_t activeVoices;      // in the last mix
    uint32_t activeVoiceFrames; // summed over all mixes
    uint32_t sampleFrames;      // mixed frames that changed the output, summed
    uint32_t peakDelta;         // largest output change of the last mix
    uint32_t peakDeltaMax;      // largest ever
};

// What the PC voices need of the game, registered by it at start-up: the frame number of the trace
// lines (the game timer), and the notice that a voice was taken from the sound that held it.
struct PortAudioGameHooks {
    int32_t (*frame)();
    void (*voiceStolen)(int32_t voice);
};
void portAudioSetGameHooks(const PortAudioGameHooks* hooks); // null removes them

// Attenuation (1 up to 500 units, 0 from 15,000) and pan (0..127, 64 at the listener) of a world
// position heard from the listener (g_pcCamX/Y/Z and g_pcCamYaw). Either output may be null.
void portAudioComputeSpatialMix(float x, float y, float z, float* attenuation, float* pan);

// Appends one line (the formatted JSON object and a line end) to the file HALVO_SFX_TRACE_JSONL
// names; nothing when the switch is unset or empty or the file cannot be opened.
void portAudioTraceSfxJson(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The bank reader hands every bank file here first, with its length and the image offset of its wave
// data: the first builds the sound-effect cache, later ones the instrument cache.
void portAudioParseBankFile(const uint8_t* file, uint32_t length, uint32_t waveDataOffset);
// vadpcm_decode: `length` bytes of 9-byte frames into frames x 16 samples (the count is returned),
// with the predictors of a book of `order` x `predictors` x 8 coefficients; nothing for order 1.
uint32_t vadpcm_decode(const uint8_t* in, uint32_t length, const int16_t* book, int32_t order, int32_t predictors,
                       int16_t* out, uint32_t capacity);

// Voice starts: the voice index, or -1.
int portAudioPlaySfxDetailed(int sound, const PortAudioSfxOptions* options);
int portAudioPlaySound(int sound, float volume, float pan, float pitch);
int portAudioSubmitSfx(int sound, float volume, float pan, float pitch);
int portAudioPlaySoundDelayed(int sound, float volume, float pan, float pitch, int32_t delaySamples);
int portAudioPlaySoundAtPosition(int sound, float volume, float pitch, float x, float y, float z);
int portAudioSubmitSfxAtPosition(int sound, float volume, float pitch, float x, float y, float z);

int portAudioIsReady();
int portAudioVoiceIsActive(int voice);

// Voice control; a voice outside 0..23 or a closed device changes nothing.
void portAudioStopVoice(int voice);
void portAudioReleaseVoice(int voice, int32_t releaseMicroseconds);
void portAudioUpdateVoiceMix(int voice, float volume, float pan);
void portAudioUpdateVoiceMixRamp(int voice, float volume, float pan, int32_t rampMicroseconds);
void portAudioUpdateVoicePitch(int voice, float pitch);
void portAudioUpdateVoiceFxMix(int voice, uint8_t fxMix);
void portAudioUpdateVoiceSpatial(int voice, float baseVolume, float x, float y, float z);
void portAudioUpdateVoiceSpatialRamp(int voice, float baseVolume, float x, float y, float z, int32_t rampMicroseconds);
void portAudioUpdateVoicePanPositionRamp(int voice, float volume, float x, float y, float z, int32_t rampMicroseconds);
void portAudioApplySpatialToLastVoice(float x, float y, float z);
void portAudioStopAll();

// Adds the active voices to an interleaved stereo frame of `samples` samples.
void portAudioMixSfxIntoBuffer(int16_t* buffer, int32_t samples);
void portAudioGetSfxMixStats(PortAudioSfxMixStats* out);
