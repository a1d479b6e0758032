// audio_voice.cpp -- the PC voice interface: the sample caches decoded from the banks, 24 voices that
// play them straight into the audio frame, the spatial mix and the sound-effect trace.
#include "platform/fs/regular_file.h"
#include "platform/audio/audio_voice.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/audio_format.h"
#include "platform/audio/audio_config.h"
#include "platform/audio/audio_local.h"
#include "platform/env/switches.h"
#include "platform/rom/rom.h"
#include "platform/sdl/platform_sdl.h"

using namespace audiofmt;

// Decodes the banks into sample caches and plays the effects straight into the output frame. The
// first bank file fills the effect cache and later ones the instrument cache. A play call claims a
// voice that points into the effect cache, and later calls address that voice by index to change
// its gains, pitch or volume ramp. portAudioMixSfxIntoBuffer then adds the active voices to the
// frame and advances position, ramp and envelope one output sample at a time. The voice table is
// used under AudioLock; JSON trace lines are written after the lock is released.
PortAudioSample s_sfxSamples[PORT_AUDIO_SFX_SAMPLES];
// Counts the bank's sounds, not the successful decodes: a slot below this count can still have
// null data.
int32_t s_sfxSampleCount = 0;
bool s_sfxBankParsed = false;
PortAudioInstrument s_instruments[PORT_AUDIO_INSTRUMENTS];
bool s_instBankParsed = false;

namespace {

// One playing effect. Its sample belongs to the cache, not to the voice. Volume with its ramp and
// the envelope gain are separate factors, multiplied in the mix, so a fade can run while the
// envelope is still moving. Delay, ramp and envelope lengths are all counted in output samples,
// and an all-zero voice is idle.
struct PortAudioVoice {
    const PortAudioSample* sample;
    float position; // source samples
    float pitch;    // source samples per output sample
    float volume;
    float targetVolume;
    float rampStep;
    int32_t rampLeft;
    float leftGain;
    float rightGain;
    float envGain;
    float envTarget;
    float envStep;
    int32_t envLeft;
    float sustain;
    // Kept from the start of the voice because the mix sets up the decay itself when the attack
    // runs out.
    int32_t decaySamples;
    uint8_t envPhase; // 0 held, 1 attack, 2 decay
    uint8_t envelopeOn;
    // Set by a timed release; it lets the mix end the voice when a volume ramp finishes at 0.
    uint8_t releasing;
    uint8_t fxMix;
    int32_t delay;
    int32_t active;
};

PortAudioVoice s_voices[PORT_AUDIO_VOICES];
PortAudioSfxMixStats s_sfxMixStats{};
// Stays -1 until an effect has played, which the index check in controllable turns away.
int s_lastPlayedVoice = -1;
int s_filesParsed = 0;
const PortAudioGameHooks* s_hooks = nullptr;

// True once the trace switch has been read, whether or not a file was opened, so a run without a
// trace does not read it again for every event.
bool s_traceRead = false;
FILE* s_trace = nullptr;

constexpr uint32_t kSoundNeeded = 14; // offsets of envelope, keymap, wave table; pan, volume
constexpr uint32_t kWaveNeeded = 20;
constexpr uint32_t kBankHeader = 16;
constexpr uint32_t kInstrumentHeader = 16;

int32_t traceFrame() { return s_hooks && s_hooks->frame ? s_hooks->frame() : 0; }

bool weaponTrace() { return sw::HALVO_TRACE_WEAPON_AUDIO.now() != nullptr; }

// Microseconds to samples at 22,050 Hz, rounding up.
int32_t usToSamples(int32_t us) {
    if (us <= 0) return 0;
    // 10,000 microseconds is 220.5 samples and gives 221. Rounding up makes each positive time at
    // least one sample, so the envelope steps can divide by the result.
    return int32_t((uint64_t(us) * uint64_t(PORT_AUDIO_RATE) + 999999u) / 1000000u);
}

int16_t clamp16(int64_t v) { return int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

// The negated comparison sends NaN to 0 along with the negative values.
float clamp01(float v) { return !(v > 0.0f) ? 0.0f : v > 1.0f ? 1.0f : v; }

// The lowest pitch a voice plays at; the position only moves forward, so reads stay inside the samples.
float playablePitch(float pitch) { return pitch > 0.01f ? pitch : 0.01f; }

// Linear panning over 0 to 127, with the two gains adding up to 1: 0 is fully left, 127 fully
// right, and 64 gives about 0.496 left and 0.504 right. Values outside the range are held at the
// nearer side.
void setGains(PortAudioVoice& v, float pan) {
    float q = pan / 127.0f;
    if (q < 0.0f) {
        v.leftGain = 1.0f;
        v.rightGain = 0.0f;
        return;
    }
    if (q > 1.0f) q = 1.0f;
    v.leftGain = 1.0f - q;
    v.rightGain = q;
}

// Starts from the volume the voice has at this moment, even in the middle of another ramp, so a
// new target causes no jump. Going from 1.0 to 0.5 over 100 samples adds -0.005 per sample. A
// length of 0 or less applies the target at once and drops a ramp in progress.
void rampVolume(PortAudioVoice& v, float target, int32_t samples) {
    if (samples <= 0) {
        v.volume = v.targetVolume = target;
        v.rampStep = 0.0f;
        v.rampLeft = 0;
        return;
    }
    v.targetVolume = target;
    v.rampStep = (target - v.volume) / float(samples);
    v.rampLeft = samples;
}

// Expects the caller to hold the lock and to have found the voice active, so that each start is
// matched by at most one counted stop.
void stopVoice(PortAudioVoice& v) {
    v.active = 0;
    v.releasing = 0;
    s_sfxMixStats.voiceStops++;
}

// The sum is made in 64 bits: an offset of 0xFFFFFFF8 with 16 bytes would wrap to 8 in 32 bits and
// pass.
bool fits(uint32_t length, uint32_t offset, uint32_t bytes) { return uint64_t(offset) + bytes <= length; }

// ---- Bank parse.

struct BankFile {
    const uint8_t* p;
    uint32_t length;
    uint32_t waveData;
    uint32_t rate;
    uint16_t u16(uint32_t at) const { return bigendian::read16(p + at); }
    uint32_t u32(uint32_t at) const { return bigendian::read32(p + at); }
};

// Resets the other fields too, so a freed entry reads as empty and can be freed again.
void freeSample(PortAudioSample& s) {
    std::free(s.data);
    s = PortAudioSample{};
}

// The authored-mix switch: "0" exactly lifts quiet raw sound effects.
bool liftQuietSamples() { return sw::HALVO_SFX_AUTHORED_MIX.is("0"); }

void liftPeak(int16_t* data, uint32_t count) {
    int32_t peak = 0;
    for (uint32_t i = 0; i < count; i++) {
        const int32_t m = data[i] < 0 ? -int32_t(data[i]) : data[i];
        if (m > peak) peak = m;
    }
    // Silence has nothing to lift, and a peak above 511 counts as loud enough already.
    if (peak < 1 || peak > 511) return;
    // A peak of 100 gives a gain of 120 and a new peak of 12,000. A peak of 10 would need 1,200,
    // so the cap of 512 applies and it reaches 5,120.
    float gain = 12000.0f / float(peak);
    if (gain > 512.0f) gain = 512.0f;
    for (uint32_t i = 0; i < count; i++) {
        const float v = std::round(float(data[i]) * gain); // halves away from zero
        data[i] = clamp16(int64_t(v));
    }
}

// Decodes the wave table at `wave` (known to leave 20 bytes) into `out`; false leaves it empty.
bool decodeWave(const BankFile& f, uint32_t wave, bool sfx, PortAudioSample& out) {
    // Releases whatever an earlier parse left in the slot before it is filled again.
    freeSample(out);
    const uint32_t base = f.u32(wave + kWaveBase);
    const int32_t length = int32_t(f.u32(wave + kWaveLength));
    const uint8_t type = f.p[wave + kWaveType];
    // Sample bytes are found in the cartridge image, through the bank's wave data offset plus the
    // table's own base, not in the bank file. checkSound has to have tested that range already.
    const uint8_t* src = g_romData + f.waveData + base;
    out.rate = f.rate;
    const uint32_t loop = f.u32(wave + kWaveLoop);
    // A loop record that runs outside the file is ignored, and the sample then plays once.
    if (loop && fits(f.length, loop, kRawLoopBytes)) {
        out.loopStart = f.u32(loop + kLoopStart);
        out.loopEnd = f.u32(loop + kLoopEnd);
        // The count is reduced to a yes or no: the mix repeats an enabled loop until the voice is
        // stopped, whatever the number was.
        out.loopEnabled = f.u32(loop + kLoopCount) != 0 ? 1 : 0;
    }
    if (type == kWaveTypeAdpcm) {
        const uint32_t book = f.u32(wave + kWaveBook);
        if (!fits(f.length, book, kBookCoefficients)) return false;
        const int32_t order = int32_t(f.u32(book + kBookOrder));
        const int32_t predictors = int32_t(f.u32(book + kBookPredictors));
        // The header is checked first because the size of the table that follows depends on these
        // two numbers. The limits also match the fixed coefficient array below.
        if (order < 1 || order > kBookMaxOrder || predictors < 1 || predictors > kBookMaxPredictors) return false;
        if (!fits(f.length, book, bookBytes(order, predictors))) return false;
        const uint32_t n = bookCoefficientCount(order, predictors);
        int16_t coefficients[kBookMaxOrder * kBookMaxPredictors * 8];
        for (uint32_t i = 0; i < n; i++) coefficients[i] = int16_t(f.u16(book + kBookCoefficients + 2 * i));
        // Each 9-byte frame decodes to 16 samples, so 100 bytes make 11 frames and 176 samples,
        // and the odd byte is dropped. Order 1 is refused here because the decoder needs two rows
        // per predictor.
        const uint32_t frames = uint32_t(length) / 9;
        if (frames == 0 || order == 1) return false;
        out.data = static_cast<int16_t*>(std::calloc(frames * 16, sizeof(int16_t)));
        if (!out.data) return false;
        out.count = vadpcm_decode(src, uint32_t(length), coefficients, order, predictors, out.data, frames * 16);
        return true;
    }
    if (type == kWaveTypeRaw16) {
        const uint32_t count = uint32_t(length) / 2;
        if (count == 0) return false;
        out.data = static_cast<int16_t*>(std::malloc(count * sizeof(int16_t)));
        if (!out.data) return false;
        for (uint32_t i = 0; i < count; i++) out.data[i] = int16_t(bigendian::read16(src + 2 * i));
        out.count = count;
        // Lifting applies to effects alone; instrument samples keep their recorded level.
        if (sfx && liftQuietSamples()) liftPeak(out.data, count);
        return true;
    }
    return false;
}

// Why a sound was refused. The effect parser prints a line for BadOffset and OutOfRom and passes
// over Skip silently, while the instrument parser treats all three alike.
enum class SoundCheck { Ok, BadOffset, Skip, OutOfRom };

// The checks a sound passes before its wave table is decoded; `wave` receives the table's offset.
SoundCheck checkSound(const BankFile& f, uint32_t sound, uint32_t* wave) {
    if (!fits(f.length, sound, kSoundNeeded)) return SoundCheck::BadOffset;
    *wave = f.u32(sound + kSoundWaveTable);
    if (!fits(f.length, *wave, kWaveNeeded)) return SoundCheck::Skip;
    // Read as signed, so a length with its top bit set counts as negative and is skipped.
    const int32_t length = int32_t(f.u32(*wave + kWaveLength));
    if (length <= 0) return SoundCheck::Skip;
    const uint64_t start = uint64_t(f.waveData) + f.u32(*wave + kWaveBase);
    // Compared in 64 bits, since two offsets and a length can add up to more than 32 bits hold.
    if (start + uint64_t(length) > g_romSize) return SoundCheck::OutOfRom;
    return SoundCheck::Ok;
}

void parseSfxBank(const BankFile& bank) {
    BankFile f = bank;
    const int16_t bankCount = int16_t(f.u16(kFileBankCount));
    if (bankCount < 1 || bankCount > 16) {
        std::printf("[AUDIO] Invalid bankCount=%d, skipping\n", bankCount);
        return;
    }
    // Of the whole file, the first bank and that bank's first instrument are used; its sound list
    // is the effect list.
    const uint32_t b = f.u32(kFileBankOffsets);
    if (!fits(f.length, b, kBankHeader)) return;
    const int16_t instruments = int16_t(f.u16(b + kBankInstCount));
    f.rate = f.u32(b + kBankSampleRate);
    std::printf("[AUDIO] SFX bank: %d instruments, sampleRate=%u\n", instruments, f.rate);
    if (instruments <= 0) return;
    const uint32_t inst = f.u32(b + bankInstOffset(0));
    if (!fits(f.length, inst, kInstrumentHeader)) return;
    const int16_t sounds = int16_t(f.u16(inst + kInstSoundCount));
    std::printf("[AUDIO] First instrument: %d sounds\n", sounds);
    const int32_t n = sounds <= 0 ? 0 : sounds > PORT_AUDIO_SFX_SAMPLES ? PORT_AUDIO_SFX_SAMPLES : sounds;
    // Set before decoding, and slots are not packed: sound number s in the bank stays sound s for
    // the play calls even when its neighbours fail.
    s_sfxSampleCount = n;
    int32_t decoded = 0;
    for (int32_t s = 0; s < n; s++) {
        const uint32_t entry = inst + instSoundOffset(uint32_t(s));
        if (!fits(f.length, entry, 4)) {
            std::printf("[AUDIO]   Sound %d: soundOffsets[] entry out of bounds\n", s);
            // The offset entries lie one after another, so once one is outside the file the later
            // ones are too. A bad sound, by contrast, skips just itself.
            break;
        }
        const uint32_t sound = f.u32(entry);
        uint32_t wave = 0;
        switch (checkSound(f, sound, &wave)) {
        case SoundCheck::BadOffset: std::printf("[AUDIO]   Sound %d: invalid offset 0x%x\n", s, sound); continue;
        case SoundCheck::Skip: continue;
        case SoundCheck::OutOfRom: std::printf("[AUDIO]   Sound %d: sample data out of ROM bounds\n", s); continue;
        case SoundCheck::Ok: break;
        }
        if (decodeWave(f, wave, true, s_sfxSamples[s])) decoded++;
    }
    std::printf("[AUDIO] Decoded %d / %d SFX samples (rate=%u)\n", decoded, n, f.rate);
    s_sfxBankParsed = true;
}

void parseInstrumentBank(const BankFile& bank) {
    BankFile f = bank;
    const int16_t bankCount = int16_t(f.u16(kFileBankCount));
    if (bankCount < 1 || bankCount > 16) return;
    const uint32_t b = f.u32(kFileBankOffsets);
    if (!fits(f.length, b, kBankHeader)) return;
    // Held in 32 bits after the signed 16-bit read, and clamped below to the size of the table.
    int32_t count = int16_t(f.u16(b + kBankInstCount));
    f.rate = f.u32(b + kBankSampleRate);
    std::printf("[MUSIC] Instrument bank: %d instruments, sampleRate=%u\n", count, f.rate);
    count = count <= 0 ? 0 : count > PORT_AUDIO_INSTRUMENTS ? PORT_AUDIO_INSTRUMENTS : count;
    int32_t total = 0;
    for (int32_t i = 0; i < count; i++) {
        const uint32_t entry = b + bankInstOffset(uint32_t(i));
        if (!fits(f.length, entry, 4)) break;
        const uint32_t inst = f.u32(entry);
        if (!fits(f.length, inst, kInstrumentHeader)) continue;
        PortAudioInstrument& dst = s_instruments[i];
        dst.soundCount = 0;
        const int16_t sounds = int16_t(f.u16(inst + kInstSoundCount));
        const int32_t n = sounds <= 0 ? 0 : sounds > PORT_AUDIO_INSTRUMENT_SOUNDS ? PORT_AUDIO_INSTRUMENT_SOUNDS : sounds;
        for (int32_t s = 0; s < n; s++) {
            const uint32_t soundEntry = inst + instSoundOffset(uint32_t(s));
            if (!fits(f.length, soundEntry, 4)) break;
            const uint32_t sound = f.u32(soundEntry);
            uint32_t wave = 0;
            if (checkSound(f, sound, &wave) != SoundCheck::Ok) continue;
            // Unlike effects, an instrument's sounds are packed: the count moves on after a
            // successful decode, so a failed sound leaves its slot to the next one.
            PortAudioInstrumentSound& out = dst.sounds[dst.soundCount];
            if (!decodeWave(f, wave, false, out.sample)) continue;
            const uint32_t keymap = f.u32(sound + kSoundKeyMap);
            if (keymap && fits(f.length, keymap, kKeyMapBytes)) {
                out.keyBase = f.p[keymap + kKeyKeyBase];
                out.keyMin = f.p[keymap + kKeyKeyMin];
                out.keyMax = f.p[keymap + kKeyKeyMax];
                out.velocityMin = f.p[keymap + kKeyVelocityMin];
                out.velocityMax = f.p[keymap + kKeyVelocityMax];
                out.detune = int8_t(f.p[keymap + kKeyDetune]);
            } else {
                // Without a usable key map the sound covers all keys and velocities, with key 60
                // as its base.
                out.keyBase = 60;
                out.keyMin = 0;
                out.keyMax = 127;
                out.velocityMin = 0;
                out.velocityMax = 127;
                out.detune = 0;
            }
            // One 16-bit read takes two neighbouring bytes at once, the pan byte in the high half
            // and the byte after it in the low half.
            out.panVolume = f.u16(sound + kSoundPan);
            dst.soundCount++;
            total++;
        }
    }
    std::printf("[MUSIC] Parsed %d total instrument sounds across %d instruments\n", total, count);
    s_instBankParsed = true;
}

} // namespace

// ---- Hooks, device, spatial mix, trace.

void portAudioSetGameHooks(const PortAudioGameHooks* hooks) { s_hooks = hooks; }

void portAudioVoiceDeviceOpened() {
    AudioLock lock;
    s_sfxMixStats = PortAudioSfxMixStats{};
}

// The entries become empty but keep their place. Their data is null from here on, which the play
// call and the mix both test before reading samples. Instrument samples are not freed here.
void portAudioVoiceDeviceClosed() {
    for (PortAudioSample& s : s_sfxSamples) freeSample(s);
}

// Attenuation is 1 up to a distance of 500 and falls in a straight line to 0 at 15,000; at 7,750
// it is 0.5. Pan comes from how far the source lies along the camera's sideways axis: at yaw 0, a
// source straight along +x gets 127 and one along -x gets 1. Height adds to the distance and so
// pulls the pan towards the centre.
void portAudioComputeSpatialMix(float x, float y, float z, float* attenuation, float* pan) {
    const float dx = x - g_pcCamX, dy = y - g_pcCamY, dz = z - g_pcCamZ;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    float atten = 1.0f;
    if (d > 500.0f) {
        atten = 1.0f - (d - 500.0f) / 14500.0f;
        if (atten < 0.0f) atten = 0.0f;
    }
    float p = 64.0f;
    // At the camera itself there is no direction, and the division by d would fail at 0, so the
    // pan stays at 64.
    if (d > 1.0f) {
        const float s = std::sin(g_pcCamYaw), c = std::cos(g_pcCamYaw);
        p = (dx * c - dz * s) / d * 63.0f + 64.0f;
        if (p < 0.0f) p = 0.0f;
        if (p > 127.0f) p = 127.0f;
    }
    // Either result may be declined with a null pointer.
    if (attenuation) *attenuation = atten;
    if (pan) *pan = p;
}

void portAudioVoiceTraceReset() {
    platformCloseTraceFile(s_trace);
    s_traceRead = false;
}

void portAudioTraceSfxJson(const char* format, ...) {
    if (!s_traceRead) {
        // Set before the open, so a path that cannot be opened is tried once and not on every
        // event.
        s_traceRead = true;
        const char* path = sw::HALVO_SFX_TRACE_JSONL.text();
        s_trace = platformOpenTraceFile(path, true);
        // Line buffering writes each event out at its closing newline, so the file can be followed
        // while the program runs.
        if (s_trace) setvbuf(s_trace, nullptr, _IOLBF, 0);
    }
    if (!s_trace || !format) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(s_trace, format, args);
    va_end(args);
    std::fputc('\n', s_trace);
}

// ---- Bank parse and decoding.

uint32_t vadpcm_decode(const uint8_t* in, uint32_t length, const int16_t* book, int32_t order, int32_t predictors,
                       int16_t* out, uint32_t capacity) {
    // Returns the number of samples written, or 0 for unusable input. An order of 1 is refused
    // because each half frame reads two coefficient rows.
    if (!in || !book || !out || length <= 8 || order <= 1 || predictors < 1) return 0;
    uint32_t frames = length / 9;
    // Frames that do not fit the output whole are left out, so a capacity of 40 takes two frames,
    // or 32 samples.
    if (frames * 16 > capacity) frames = capacity / 16;
    int32_t prev2 = 0, prev1 = 0;
    int16_t* dst = out;
    for (uint32_t f = 0; f < frames; f++) {
        const uint8_t* frame = in + 9 * f;
        // The first byte of a frame holds the predictor in its low half and the scale's shift in
        // its high half. A predictor the book lacks falls back to 0 and does not read past the
        // table.
        int32_t predictor = frame[0] & 15;
        if (predictor >= predictors) predictor = 0;
        const int16_t* row0 = book + predictor * order * 8;
        const int16_t* row1 = row0 + 8;
        const int32_t scale = 1 << (frame[0] >> 4);
        for (int half = 0; half < 2; half++, dst += 8) {
            int16_t ins[8];
            for (int j = 0; j < 8; j++) {
                const uint8_t byte = frame[1 + half * 4 + j / 2];
                // Sign-extends a 4-bit code, high half of the byte first: 0xF becomes 7 - 8 = -1,
                // and 0x7 becomes 15 - 8 = 7.
                const int32_t code = ((j & 1 ? byte & 0xF : byte >> 4) ^ 8) - 8;
                ins[j] = int16_t(code * scale);
            }
            for (int i = 0; i < 8; i++) {
                // The book's numbers have 11 fraction bits, so the new residual is multiplied by
                // 2,048 to match and the shift by 11 removes the scale again. The sum is unsigned
                // because it may wrap, which would be undefined for signed integers.
                uint32_t acc = uint32_t(row0[i] * prev2) + uint32_t(row1[i] * prev1) + uint32_t(ins[i] * 2048);
                // Adds the effect of the residuals already seen in this group of eight. For i = 2
                // that is row1[1] * ins[0] + row1[0] * ins[1].
                for (int j = 0; j < i; j++) acc += uint32_t(row1[i - 1 - j] * ins[j]);
                dst[i] = clamp16(int32_t(acc) >> 11);
            }
            // The last two samples, already clamped, are the history for the next group of eight,
            // across frame borders as well.
            prev2 = dst[6];
            prev1 = dst[7];
        }
    }
    return frames * 16;
}

// The kind of bank is decided by call order, not by content, so the effect bank has to come first.
// A call turned away by the checks above the count does not use up a place in that order.
void portAudioParseBankFile(const uint8_t* file, uint32_t length, uint32_t waveDataOffset) {
    if (!file || length < 8) return;
    if (!g_romData) {
        std::printf("[AUDIO] No ROM data, cannot parse bank\n");
        return;
    }
    const BankFile f{file, length, waveDataOffset, 0};
    if (s_filesParsed++ == 0) parseSfxBank(f);
    else parseInstrumentBank(f);
}

// ---- Voices.

int portAudioPlaySfxDetailed(int sound, const PortAudioSfxOptions* options) {
    if (!s_audioInitialized || sound < 0 || sound >= s_sfxSampleCount) return -1;
    const PortAudioSample& sample = s_sfxSamples[sound];
    // The index can be valid while its decode failed, so the slot itself has to be tested too.
    if (!sample.data || sample.count == 0) return -1;
    // Used without options: full volume, centred, original pitch, no delay and no envelope.
    PortAudioSfxOptions o{1.0f, 64.0f, 1.0f, 0, 0, 0, 0, 0, 0, 0};
    if (options) o = *options;
    const float volume = clamp01(o.volume);
    const int32_t delay = o.delay < 0 ? 0 : o.delay;

    if (weaponTrace()) {
        int32_t peak = 0;
        // The traced peak looks at the first 4,096 samples at most; playback does not depend on
        // it.
        const uint32_t n = sample.count < 4096 ? sample.count : 4096;
        for (uint32_t i = 0; i < n; i++) {
            const int32_t m = sample.data[i] < 0 ? -int32_t(sample.data[i]) : sample.data[i];
            if (m > peak) peak = m;
        }
        std::printf("[SFX_SAMPLE] sound=%d samples=%u rate=%u peak=%d volume=%.6f pan=%.1f pitch=%.3f delay=%d fxMix=%u\n",
                    sound, sample.count, sample.rate, peak, double(volume), double(o.pan), double(o.pitch), delay,
                    unsigned(o.fxMix));
        if (o.envelopeOn)
            std::printf("[SFX_SAMPLE_AUTH] sound=%d volume=%.6f attackVol=%u decayVol=%u attackTime=%d decayTime=%d\n",
                        sound, double(volume), unsigned(o.attackVolume), unsigned(o.decayVolume), o.attackTime,
                        o.decayTime);
    }

    int voice = -1;
    bool stolen = false;
    {
        AudioLock lock;
        for (int i = 0; i < PORT_AUDIO_VOICES && voice < 0; i++)
            if (!s_voices[i].active) voice = i;
        if (voice < 0) {
            voice = 0;
            // With no voice free, the one that has read furthest into its sample is replaced, the
            // lowest index winning ties. Position is not age: a looping voice is set back at each
            // wrap.
            for (int i = 1; i < PORT_AUDIO_VOICES; i++)
                if (s_voices[i].position > s_voices[voice].position) voice = i;
            stolen = true;
        }
        PortAudioVoice& v = s_voices[voice];
        // Clears everything the previous sound left, such as a release in progress or a running
        // ramp.
        v = PortAudioVoice{};
        v.sample = &sample;
        v.pitch = playablePitch(o.pitch);
        v.delay = delay;
        v.fxMix = o.fxMix;
        v.active = 1;
        setGains(v, o.pan);
        v.volume = v.targetVolume = volume;
        v.envGain = v.envTarget = 1.0f;
        v.sustain = 1.0f;
        v.envelopeOn = o.envelopeOn;
        if (o.envelopeOn) {
            // Levels from 0 to 127 become gains from 0 to 1, and larger values are held at 1.
            v.sustain = std::fmin(float(o.decayVolume) / 127.0f, 1.0f);
            const float peak = std::fmin(float(o.attackVolume) / 127.0f, 1.0f);
            v.decaySamples = usToSamples(o.decayTime);
            // With an attack, the gain climbs from 0 to the peak and the mix starts the decay
            // afterwards. With a decay alone, it starts at the peak and falls to the sustain
            // level. With neither, the sustain level holds from the first sample.
            if (o.attackTime > 0) {
                v.envPhase = 1;
                v.envGain = 0.0f;
                v.envTarget = peak;
                v.envLeft = usToSamples(o.attackTime);
                // A peak of 1.0 reached over 221 samples climbs by 1/221 per sample.
                v.envStep = peak / float(v.envLeft);
            } else if (o.decayTime > 0) {
                v.envPhase = 2;
                v.envGain = peak;
                v.envTarget = v.sustain;
                v.envLeft = v.decaySamples;
                v.envStep = (v.sustain - peak) / float(v.envLeft);
            } else {
                v.envGain = v.envTarget = v.sustain;
                v.envPhase = 0;
            }
        }
        s_sfxMixStats.voiceStarts++;
    }
    // Called after the lock is released, so this game code does not run while the device's mutex
    // is held.
    if (stolen && s_hooks && s_hooks->voiceStolen) s_hooks->voiceStolen(voice);
    s_lastPlayedVoice = voice;
    portAudioTraceSfxJson("{\"event\":\"voice_start\",\"frame\":%d,\"voice\":%d,\"bank\":%d,\"volume\":%.6f,\"pan\":%.3f,"
                          "\"pitch\":%.6f,\"delay_samples\":%d,\"fx_mix\":%u,\"use_envelope\":%d,\"attack_time\":%d,"
                          "\"decay_time\":%d,\"attack_vol\":%u,\"decay_vol\":%u}",
                          traceFrame(), voice, sound, double(volume), double(o.pan), double(o.pitch), delay,
                          unsigned(o.fxMix), int(o.envelopeOn), o.attackTime, o.decayTime, unsigned(o.attackVolume),
                          unsigned(o.decayVolume));
    return voice;
}

int portAudioPlaySound(int sound, float volume, float pan, float pitch) {
    const PortAudioSfxOptions o{volume, pan, pitch, 0, 0, 0, 0, 0, 0, 0};
    return portAudioPlaySfxDetailed(sound, &o);
}

int portAudioSubmitSfx(int sound, float volume, float pan, float pitch) {
    return portAudioPlaySound(sound, volume, pan, pitch);
}

int portAudioPlaySoundDelayed(int sound, float volume, float pan, float pitch, int32_t delaySamples) {
    const PortAudioSfxOptions o{volume, pan, pitch, delaySamples, 0, 0, 0, 0, 0, 0};
    return portAudioPlaySfxDetailed(sound, &o);
}

int portAudioPlaySoundAtPosition(int sound, float volume, float pitch, float x, float y, float z) {
    float atten = 1.0f, pan = 64.0f;
    // The position is evaluated once, at the start. A moving source needs the spatial update calls
    // afterwards.
    portAudioComputeSpatialMix(x, y, z, &atten, &pan);
    return portAudioPlaySound(sound, volume * atten, pan, pitch);
}

int portAudioSubmitSfxAtPosition(int sound, float volume, float pitch, float x, float y, float z) {
    return portAudioPlaySoundAtPosition(sound, volume, pitch, x, y, z);
}

int portAudioIsReady() { return s_audioInitialized && s_sfxSampleCount > 0 ? 1 : 0; }

int portAudioVoiceIsActive(int voice) {
    if (!s_audioInitialized || voice < 0 || voice >= PORT_AUDIO_VOICES) return 0;
    AudioLock lock;
    return s_voices[voice].active;
}

namespace {

bool controllable(int voice) { return s_audioInitialized && voice >= 0 && voice < PORT_AUDIO_VOICES; }

void traceMix(int voice, float volume, float pan, int32_t rampUs, int32_t rampSamples) {
    portAudioTraceSfxJson("{\"event\":\"voice_mix\",\"frame\":%d,\"voice\":%d,\"volume\":%.6f,\"pan\":%.3f,"
                          "\"ramp_usec\":%d,\"ramp_samples\":%d}",
                          traceFrame(), voice, double(volume), double(pan), rampUs, rampSamples);
}

void traceSpatial(int voice, float base, float atten, float final, float pan, float x, float y, float z,
                  int32_t rampUs, int32_t rampSamples) {
    portAudioTraceSfxJson("{\"event\":\"voice_spatial\",\"frame\":%d,\"voice\":%d,\"base_volume\":%.6f,\"atten\":%.6f,"
                          "\"final_volume\":%.6f,\"pan\":%.3f,\"x\":%.3f,\"y\":%.3f,\"z\":%.3f,\"ramp_usec\":%d,"
                          "\"ramp_samples\":%d}",
                          traceFrame(), voice, double(base), double(atten), double(final), double(pan), double(x),
                          double(y), double(z), rampUs, rampSamples);
}

// Shared by the immediate and the ramped update. An idle voice is left alone but still traced, and
// the trace shows the volume as requested, before clamping.
void updateMix(int voice, float volume, float pan, int32_t rampUs, bool ramped) {
    if (!controllable(voice)) return;
    const int32_t samples = ramped ? usToSamples(rampUs) : 0;
    {
        AudioLock lock;
        PortAudioVoice& v = s_voices[voice];
        if (v.active) {
            setGains(v, pan);
            rampVolume(v, clamp01(volume), samples);
        }
    }
    traceMix(voice, volume, pan, ramped ? rampUs : 0, samples);
}

void updateSpatial(int voice, float base, float x, float y, float z, int32_t rampUs, bool ramped) {
    if (!controllable(voice)) return;
    float atten = 1.0f, pan = 64.0f;
    portAudioComputeSpatialMix(x, y, z, &atten, &pan);
    // Clamped after the distance is applied, so a base above 1 stays at full volume for longer:
    // 2.0 with an attenuation of 0.6 still gives 1.0.
    const float final = clamp01(base * atten);
    const int32_t samples = ramped ? usToSamples(rampUs) : 0;
    {
        AudioLock lock;
        PortAudioVoice& v = s_voices[voice];
        if (v.active) {
            setGains(v, pan);
            rampVolume(v, final, samples);
        }
    }
    traceSpatial(voice, base, atten, final, pan, x, y, z, ramped ? rampUs : 0, samples);
}

} // namespace

void portAudioStopVoice(int voice) {
    if (!controllable(voice)) return;
    {
        AudioLock lock;
        if (s_voices[voice].active) stopVoice(s_voices[voice]);
    }
    portAudioTraceSfxJson("{\"event\":\"voice_stop\",\"frame\":%d,\"voice\":%d}", traceFrame(), voice);
}

// Fades the voice out from its present volume and leaves the stop to the mix, which ends it when
// the ramp reaches 0; a time of 0 or less stops it at once. The fade is an ordinary volume ramp,
// so a later update to a volume above 0 replaces it and the voice plays on.
void portAudioReleaseVoice(int voice, int32_t releaseMicroseconds) {
    if (!controllable(voice)) return;
    const int32_t samples = usToSamples(releaseMicroseconds);
    int32_t active = 0;
    {
        AudioLock lock;
        PortAudioVoice& v = s_voices[voice];
        if (v.active) {
            if (releaseMicroseconds <= 0) {
                stopVoice(v);
            } else {
                rampVolume(v, 0.0f, samples);
                v.releasing = 1;
            }
        }
        // Read after the change, so the trace shows 0 for an immediate stop and 1 for a fade that
        // has just begun.
        active = v.active;
    }
    portAudioTraceSfxJson("{\"event\":\"voice_release\",\"frame\":%d,\"voice\":%d,\"release_usec\":%d,"
                          "\"release_samples\":%d,\"active\":%d}",
                          traceFrame(), voice, releaseMicroseconds, samples, active);
}

void portAudioUpdateVoiceMix(int voice, float volume, float pan) { updateMix(voice, volume, pan, 0, false); }

void portAudioUpdateVoiceMixRamp(int voice, float volume, float pan, int32_t rampMicroseconds) {
    updateMix(voice, volume, pan, rampMicroseconds, true);
}

void portAudioUpdateVoicePitch(int voice, float pitch) {
    if (!controllable(voice)) return;
    {
        AudioLock lock;
        if (s_voices[voice].active) s_voices[voice].pitch = playablePitch(pitch);
    }
    portAudioTraceSfxJson("{\"event\":\"voice_pitch\",\"frame\":%d,\"voice\":%d,\"pitch\":%.6f}", traceFrame(), voice,
                          double(pitch));
}

void portAudioUpdateVoiceFxMix(int voice, uint8_t fxMix) {
    if (!controllable(voice)) return;
    {
        AudioLock lock;
        if (s_voices[voice].active) s_voices[voice].fxMix = fxMix;
    }
    portAudioTraceSfxJson("{\"event\":\"voice_fxmix\",\"frame\":%d,\"voice\":%d,\"fx_mix\":%u}", traceFrame(), voice,
                          unsigned(fxMix));
}

void portAudioUpdateVoiceSpatial(int voice, float baseVolume, float x, float y, float z) {
    updateSpatial(voice, baseVolume, x, y, z, 0, false);
}

void portAudioUpdateVoiceSpatialRamp(int voice, float baseVolume, float x, float y, float z, int32_t rampMicroseconds) {
    updateSpatial(voice, baseVolume, x, y, z, rampMicroseconds, true);
}

// Takes only the pan from the position. The volume is applied as given, and the attenuation worked
// out along the way goes to the trace alone.
void portAudioUpdateVoicePanPositionRamp(int voice, float volume, float x, float y, float z, int32_t rampMicroseconds) {
    if (!controllable(voice)) return;
    float atten = 1.0f, pan = 64.0f;
    portAudioComputeSpatialMix(x, y, z, &atten, &pan);
    const int32_t samples = usToSamples(rampMicroseconds);
    {
        AudioLock lock;
        PortAudioVoice& v = s_voices[voice];
        if (v.active) {
            setGains(v, pan);
            rampVolume(v, clamp01(volume), samples);
        }
    }
    portAudioTraceSfxJson("{\"event\":\"voice_pan_position\",\"frame\":%d,\"voice\":%d,\"volume\":%.6f,"
                          "\"ignored_atten\":%.6f,\"pan\":%.3f,\"x\":%.3f,\"y\":%.3f,\"z\":%.3f,\"ramp_usec\":%d,"
                          "\"ramp_samples\":%d}",
                          traceFrame(), voice, double(volume), double(atten), double(pan), double(x), double(y),
                          double(z), rampMicroseconds, samples);
}

void portAudioApplySpatialToLastVoice(float x, float y, float z) {
    if (!controllable(s_lastPlayedVoice)) return;
    float atten = 1.0f, pan = 64.0f;
    portAudioComputeSpatialMix(x, y, z, &atten, &pan);
    AudioLock lock;
    PortAudioVoice& v = s_voices[s_lastPlayedVoice];
    if (!v.active) return;
    setGains(v, pan);
    // The attenuation multiplies the voice's present target, so repeated calls add up: a target of
    // 0.8 at 0.5 becomes 0.4, and a second call makes it 0.2. The change is immediate and ends a
    // ramp in progress.
    rampVolume(v, clamp01(v.targetVolume * atten), 0);
}

void portAudioStopAll() {
    if (!s_audioInitialized) return;
    AudioLock lock;
    // Voices are cut without a fade and without a trace line for each.
    for (PortAudioVoice& v : s_voices)
        if (v.active) stopVoice(v);
}

// Adds the voices to what the buffer already holds. The buffer is interleaved stereo, and the
// sample count is in left and right pairs, so twice as many values are touched.
void portAudioMixSfxIntoBuffer(int16_t* buffer, int32_t samples) {
    if (!s_audioInitialized || !buffer || samples <= 0) return;
    // Any value beginning with '1' keeps the older mix.
    const char* legacyText = sw::HALVO_SFX_MIX_LEGACY.text();
    const bool legacy = legacyText && legacyText[0] == '1';
    AudioLock lock;
    uint32_t active = 0, peakDelta = 0;
    for (PortAudioVoice& v : s_voices) {
        if (!v.active || !v.sample || !v.sample->data) continue;
        // Counted before the delay is looked at, so a voice still waiting to start is included.
        active++;
        int32_t from = 0;
        // A delay can span several frames and end inside one. With 256 samples per frame, a delay
        // of 300 leaves 44, and the next frame starts the voice at its sample 44.
        if (v.delay >= samples) {
            v.delay -= samples;
            continue;
        }
        if (v.delay > 0) {
            from = v.delay;
            v.delay = 0;
        }
        const PortAudioSample& s = *v.sample;
        const int16_t* data = s.data;
        const uint32_t n = s.count;
        bool ended = false;
        for (int32_t o = from; o < samples && !ended; o++) {
            float value;
            // The older mix takes the nearest earlier sample without blending and ignores the loop
            // end: a looping voice plays to the last sample before it returns to the loop start.
            if (legacy) {
                if (!(v.position < float(n))) {
                    // A loop start past the samples would read outside them: the voice ends instead.
                    if (s.loopEnabled && s.loopStart < s.loopEnd && s.loopStart < n) {
                        v.position = float(s.loopStart);
                    } else {
                        ended = true;
                        break;
                    }
                }
                value = float(data[uint32_t(v.position)]);
            } else {
                const bool loops = s.loopEnabled && s.loopStart < s.loopEnd && s.loopStart < n;
                // The end that playback respects: the loop end, held to the sample count, or the
                // sample count when nothing loops.
                const uint32_t e = loops ? (s.loopEnd < n ? s.loopEnd : n) : n;
                if (loops && v.position >= float(e)) {
                    // As many loop lengths as bring the position below the end, counted at once.
                    const double length = double(s.loopEnd - s.loopStart);
                    // For a loop from 100 to 200 and a position of 350, the floor of 1.5 plus 1
                    // gives 2 passes, and the position becomes 150. A high pitch on a short loop
                    // can overshoot by several lengths in one step.
                    const double passes = std::floor((double(v.position) - double(e)) / length) + 1.0;
                    v.position = float(double(v.position) - passes * length);
                    // Catches a result pushed outside the loop by rounding to float, or by a loop
                    // end that was cut to the sample count.
                    if (!(v.position >= float(s.loopStart) && v.position < float(e))) v.position = float(s.loopStart);
                }
                if (!loops && !(v.position < float(n))) {
                    ended = true;
                    break;
                }
                const uint32_t i = uint32_t(v.position);
                // The neighbour used for blending: at the loop's last sample it is the loop start,
                // which joins the two ends, and at the end of a one-shot sound the last sample is
                // repeated.
                const int16_t next = i + 1 < e ? data[i + 1] : loops ? data[s.loopStart] : data[n - 1];
                // Blends by the fraction of the position: between 100 and 200 at fraction 0.25 the
                // value is 125.
                value = float(data[i]) + float(next - data[i]) * (v.position - float(i));
            }
            float f = value * s_masterVolume * v.volume;
            if (v.envelopeOn) f *= v.envGain;
            int16_t* out = buffer + 2 * o;
            // Each voice is clamped as it is added, so when the sum clips, the result depends on
            // the order of the voices.
            const int16_t left = clamp16(int64_t(out[0]) + int64_t(v.leftGain * f));
            const int16_t right = clamp16(int64_t(out[1]) + int64_t(v.rightGain * f));
            const uint32_t dl = uint32_t(std::abs(int32_t(left) - out[0]));
            const uint32_t dr = uint32_t(std::abs(int32_t(right) - out[1]));
            const uint32_t change = dl > dr ? dl : dr;
            if (change > peakDelta) peakDelta = change;
            // Counts once per voice and output sample that changed the buffer, so two audible
            // voices add 2 for the same moment.
            if (change) s_sfxMixStats.sampleFrames++;
            out[0] = left;
            out[1] = right;
            v.position += v.pitch;

            if (v.rampLeft > 0) {
                v.volume += v.rampStep;
                if (--v.rampLeft == 0) {
                    // Landing on the exact target removes the rounding error collected by adding
                    // the step many times.
                    v.volume = v.targetVolume;
                    v.rampStep = 0.0f;
                    // The release flag alone does not end the voice; the finished ramp also has to
                    // have reached silence.
                    if (v.releasing && v.volume <= 0.0f) ended = true;
                }
            }
            if (v.envelopeOn && v.envLeft > 0) {
                v.envGain += v.envStep;
                if (--v.envLeft == 0) {
                    v.envGain = v.envTarget;
                    v.envStep = 0.0f;
                    // The attack has ended at its peak. The decay is set up from that gain towards
                    // the sustain level, or the gain goes straight there when no decay time was
                    // given.
                    if (v.envPhase == 1) {
                        if (v.decaySamples > 0) {
                            v.envPhase = 2;
                            v.envTarget = v.sustain;
                            v.envLeft = v.decaySamples;
                            v.envStep = (v.sustain - v.envGain) / float(v.envLeft);
                        } else {
                            v.envPhase = 0;
                            v.envGain = v.envTarget = v.sustain;
                        }
                    } else if (v.envPhase == 2) {
                        // The decay is over and the gain holds at the sustain level for as long as
                        // the voice plays.
                        v.envPhase = 0;
                    }
                }
            }
        }
        if (ended) stopVoice(v);
    }
    s_sfxMixStats.mixCalls++;
    s_sfxMixStats.activeVoices = active;
    // Adds this call's voice count to a running total; divided by the number of mix calls it gives
    // the average number of active voices.
    s_sfxMixStats.activeVoiceFrames += active;
    // The largest change one voice made to one channel in this call, measured after clamping. The
    // maximum beside it lasts until the counters are reset.
    s_sfxMixStats.peakDelta = peakDelta;
    if (peakDelta > s_sfxMixStats.peakDeltaMax) s_sfxMixStats.peakDeltaMax = peakDelta;

    if (weaponTrace()) {
        // Measures the finished frame, including what was in the buffer before the effects were
        // added, and prints nothing for silence.
        int32_t peak = 0;
        for (int32_t i = 0; i < 2 * samples; i++) {
            const int32_t m = buffer[i] < 0 ? -int32_t(buffer[i]) : buffer[i];
            if (m > peak) peak = m;
        }
        if (peak) std::printf("[SFX_MIX] samples=%d peak=%d\n", samples, peak);
    }
}

void portAudioGetSfxMixStats(PortAudioSfxMixStats* out) {
    if (!out) return;
    *out = PortAudioSfxMixStats{};
    // Copying under the lock keeps the counters together, so they do not mix values from before
    // and after a running mix.
    AudioLock lock;
    *out = s_sfxMixStats;
}
