// mixer.cpp -- the mixing commands: memory moves, ADPCM decode, resampling, envelope mixing, mixing,
// the pole filter and interleaving, all saturating to 16 bits.
#include "platform/fs/regular_file.h"
#include "platform/mixer/mixer.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/env/switches.h"
#include "platform/log/log_budget.h"

// The state all commands share. The setters leave offsets, counts, volumes and the coefficient
// table here and the processing commands read them, so each command depends on the calls made
// before it. Offsets are in bytes from the start of dmem.
MixerState zcua;

namespace {

using Row = std::array<int16_t, 4>;

// Weights for four neighbouring input samples, scaled so that 32768 is one. Row 0 adds up to
// 32779, so a steady signal passes at nearly unchanged level.
constexpr Row kRows0To31[32] = {
    {3129, 26285, 3398, -33},   {2873, 26262, 3679, -40},   {2628, 26217, 3971, -48},   {2394, 26150, 4276, -56},
    {2173, 26061, 4592, -65},   {1963, 25950, 4920, -74},   {1764, 25817, 5260, -84},   {1576, 25663, 5611, -95},
    {1399, 25487, 5974, -106},  {1233, 25291, 6347, -118},  {1077, 25075, 6732, -130},  {932, 24838, 7127, -143},
    {796, 24583, 7532, -156},   {671, 24309, 7947, -170},   {554, 24016, 8371, -184},   {446, 23706, 8804, -198},
    {347, 23379, 9246, -212},   {257, 23036, 9696, -226},   {174, 22678, 10153, -240},  {99, 22304, 10618, -254},
    {31, 21917, 11088, -268},   {-30, 21517, 11564, -280},  {-84, 21104, 12045, -293},  {-132, 20679, 12531, -304},
    {-173, 20244, 13020, -314}, {-210, 19799, 13512, -323}, {-241, 19345, 14006, -330}, {-267, 18882, 14501, -336},
    {-289, 18413, 14997, -340}, {-306, 17937, 15493, -341}, {-320, 17456, 15988, -340}, {-330, 16970, 16480, -337},
};

// Rows 32-63 mirror rows 0-31: row 63 - k is row k reversed.
constexpr std::array<Row, 64> makeResampleTable() {
    std::array<Row, 64> t{};
    for (int k = 0; k < 32; k++) {
        t[size_t(k)] = kRows0To31[k];
        // Row 32, for example, is row 31 backwards: -337, 16480, 16970, -330.
        t[size_t(63 - k)] = Row{kRows0To31[k][3], kRows0To31[k][2], kRows0To31[k][1], kRows0To31[k][0]};
    }
    return t;
}

} // namespace

// Indexed by the top six bits of a 16-bit fraction: 0x8000 >> 10 picks row 32.
const std::array<Row, 64> resample_table = makeResampleTable();

namespace {

constexpr uint32_t kDmem = MIXER_DMEM_BYTES;

LogBudget s_refusalReported{LogArea::Platform, "mixer_refusal", 1};
// Kept apart from the mask because a mask given as 0 still counts: it forces xor 0 for the values
// listed in poleXor, while no mask at all leaves them to poleSampleXor.
bool s_fcMaskSet = false;
int32_t s_fcMask = 0;
// Set even when no file was opened, so the attempt is made once and not at each filter call.
bool s_poleTraceRead = false;
FILE* s_poleTrace = nullptr;

uint8_t* dmemBytes() { return reinterpret_cast<uint8_t*>(zcua.dmem); }
// The offset's lowest bit is dropped: byte offsets 6 and 7 both give sample 3.
int16_t* samples(uint32_t byteOffset) { return zcua.dmem + (byteOffset >> 1); }

// Takes 64 bits so that callers can pass a sum before it is narrowed; 40000 becomes 32767 and adds
// one to hits.
int16_t clamp16(int64_t v, uint32_t& hits) {
    if (v > 32767) {
        hits++;
        return 32767;
    }
    if (v < -32768) {
        hits++;
        return -32768;
    }
    return int16_t(v);
}

// Works only when to is a power of two: roundUp(20, 16) is 32, and 0 stays 0.
uint32_t roundUp(uint32_t v, uint32_t to) { return (v + to - 1) & ~(to - 1); }
// The load and save counts: rounded up to 8 in 16-bit arithmetic.
uint32_t transferBytes() { return uint16_t(zcua.count + 7) & 0xFFF8u; }

// The sum is taken in 64 bits so it cannot wrap to a small number; a span may end exactly at the
// end of the memory.
bool fits(uint64_t start, uint64_t bytes) { return start + bytes <= kDmem; }

// A span that would leave the buffer memory: the operation is skipped and counted, and the first one
// of the run is reported.
void refuse(const char* op, uint64_t start, uint64_t bytes) {
    zcua.refusedOperations++;
    if (!s_refusalReported.take()) return;
    std::fprintf(stderr,
                 "[AUDIO] mixer: %s refused: bytes %llu to %llu lie outside the %u-byte buffer memory "
                 "(further refusals are only counted)\n",
                 op, (unsigned long long)start, (unsigned long long)(start + bytes), kDmem);
}

bool envSwitch(const PortSwitchInt& s) { return s.integer(0) != 0; }

FILE* poleTrace() {
    if (s_poleTraceRead) return s_poleTrace;
    s_poleTraceRead = true;
    const char* path = sw::HALVO_AUDIO_POLE_TRACE_JSONL.text();
    s_poleTrace = platformOpenTraceFile(path, false);
    return s_poleTrace;
}

// Which sample of a group of 8 the pole filter takes for index i: i xor w.
uint32_t poleXor(int16_t fc) {
    // Bits 0 to 4 of the mask belong to the five listed values in order. A mask of 5 gives xor 1
    // for 4736 and 6784 and 0 for the other three; an unlisted value keeps the general setting.
    if (!s_fcMaskSet) return zcua.poleSampleXor;
    switch (fc) {
    case 4736: return uint32_t(s_fcMask) & 1;
    case 6144: return (uint32_t(s_fcMask) >> 1) & 1;
    case 6784: return (uint32_t(s_fcMask) >> 2) & 1;
    case 8192: return (uint32_t(s_fcMask) >> 3) & 1;
    case 8832: return (uint32_t(s_fcMask) >> 4) & 1;
    default: return zcua.poleSampleXor;
    }
}

} // namespace

void mixerInit() {
    // Wipes the buffer memory, table, volumes and statistics together, so the switches have to be
    // read after it.
    std::memset(&zcua, 0, sizeof zcua);
    zcua.envSampleXor = envSwitch(sw::HALVO_MIXER_ENV_SAMPLE_XOR);
    zcua.poleSampleXor = envSwitch(sw::HALVO_MIXER_POLE_SAMPLE_XOR);
    zcua.poleFilterDisabled = envSwitch(sw::HALVO_DISABLE_NATIVE_POLE_FILTER);
    zcua.raw16SwapDisabled = envSwitch(sw::HALVO_DISABLE_RAW16_BYTESWAP);
    zcua.stats.envSampleXor = zcua.envSampleXor;
    zcua.stats.poleSampleXor = zcua.poleSampleXor;
    const char* mask = sw::HALVO_MIXER_POLE_FC_XOR_MASK.text();
    s_fcMaskSet = mask && *mask;
    // Base 0 lets the text choose its notation: 0x1F is 31, 010 is 8.
    s_fcMask = s_fcMaskSet ? int32_t(std::strtol(mask, nullptr, 0)) : 0;
}

void mixerTraceReset() {
    platformCloseTraceFile(s_poleTrace);
    // Lets the next filter call that reaches the trace look up the path and open the file again.
    s_poleTraceRead = false;
}

// One command fills two sets of fields, chosen by the flag, so the envelope mixer needs both forms
// called first. Its dry left output is out from the plain form. Values are cut to 16 bits.
void mixerSetBuffer(uint32_t flags, uint32_t a, uint32_t b, uint32_t c) {
    if (flags & MIXER_F_AUX) {
        zcua.dryRight = uint16_t(a);
        zcua.wetLeft = uint16_t(b);
        zcua.wetRight = uint16_t(c);
    } else {
        zcua.in = uint16_t(a);
        zcua.out = uint16_t(b);
        zcua.count = uint16_t(c);
    }
}

void mixerSegment(uint32_t index, uint64_t base) {
    if (index < MIXER_SEGMENTS) zcua.segments[index] = base;
}

void mixerClearBuffer(uint32_t offset, uint32_t count) {
    // Clears whole blocks of 16 bytes, so a count of 20 clears 32. A span that does not fit is
    // skipped without being counted as a refusal.
    const uint32_t n = roundUp(count, 16);
    if (fits(offset, n)) std::memset(dmemBytes() + offset, 0, n);
}

void mixerLoadBuffer(const void* src) {
    // The source must hold the rounded size: a count of 20 reads 24 bytes. A count of 65529 or
    // more wraps to 0 and copies nothing.
    const uint32_t n = transferBytes();
    if (src && n > 0 && fits(zcua.in, n)) std::memmove(dmemBytes() + zcua.in, src, n);
}

void mixerLoadBufferSwap16(const void* src) {
    const uint32_t n = transferBytes();
    if (!src || n == 0 || !fits(zcua.in, n)) return;
    uint8_t* dst = dmemBytes() + zcua.in;
    if (zcua.raw16SwapDisabled) {
        std::memmove(dst, src, n);
        return;
    }
    // Pair by pair, so a source overlapping the destination still swaps each word once.
    const uint8_t* s = static_cast<const uint8_t*>(src);
    // n is a multiple of 8, so the last pair is complete.
    for (uint32_t i = 0; i < n; i += 2) {
        const uint8_t hi = s[i], lo = s[i + 1];
        dst[i] = lo;
        dst[i + 1] = hi;
    }
}

void mixerSaveBuffer(void* dst) {
    const uint32_t n = transferBytes();
    // The destination needs room for the rounded size, up to 7 bytes more than the count.
    if (!dst || n == 0 || !fits(zcua.out, n)) return;
    std::memmove(dst, dmemBytes() + zcua.out, n);
    zcua.stats.saveBufferCalls++;
    zcua.stats.saveBufferBytes += n;
    if (zcua.out != 0) zcua.stats.saveBufferDmemoutCalls++;
}

void mixerDMEMMove(uint32_t from, uint32_t to, uint32_t count) {
    const uint32_t n = roundUp(count, 16);
    // Both spans are checked before the copy, and memmove lets them overlap.
    if (fits(from, n) && fits(to, n)) std::memmove(dmemBytes() + to, dmemBytes() + from, n);
}

void mixerLoadADPCM(uint32_t count, const int16_t* table) {
    // The count is in bytes, not entries, and is used without rounding.
    if (table && count >= 1 && count <= sizeof zcua.table) std::memcpy(zcua.table, table, count);
}

// Only the pointer is kept; it is read by a later decode with the loop flag, so it must still be
// valid then. Null makes such a decode start from silence.
void mixerSetLoop(const int16_t* loopState) { zcua.loopState = loopState; }

void mixerADPCMdec(uint32_t flags, int16_t* state) {
    if (zcua.in >= kDmem || zcua.out >= kDmem) return;
    const uint32_t b = roundUp(zcua.count, 32);
    if (b == 0 || b > 2048 || !state) return;
    const uint32_t in = zcua.in, out = zcua.out & ~1u;
    // Each 9-byte frame becomes 16 samples, or 32 bytes, and 16 history samples are written in
    // front of them. A count of 100 rounds to 128, which reads 36 bytes and writes 160.
    const uint32_t inBytes = 9 * b / 32, outBytes = b + 32;
    if (!fits(in, inBytes)) return refuse("ADPCM decode input", in, inBytes);
    if (!fits(out, outBytes)) return refuse("ADPCM decode output", out, outBytes);
    zcua.stats.adpcmDecCalls++;

    int16_t* dst = samples(out);
    // The init flag wins over the loop flag; with neither, decoding carries on from where state
    // was left.
    const int16_t* history = (flags & MIXER_F_INIT) ? nullptr : (flags & MIXER_F_LOOP) ? zcua.loopState : state;
    for (int i = 0; i < 16; i++) dst[i] = history ? history[i] : 0;
    int32_t prev2 = dst[14], prev1 = dst[15];
    dst += 16;
    const uint8_t* frame = dmemBytes() + in;
    for (uint32_t f = 0; f < b / 32; f++, frame += 9) {
        const uint8_t header = frame[0];
        // The header's low three bits choose a pair of eight-entry rows: row0 weighs the sample
        // before last, row1 the last one.
        const int16_t* row0 = zcua.table + 16 * (header & 7);
        const int16_t* row1 = row0 + 8;
        const int shift = header >> 4;
        for (int half = 0; half < 2; half++, dst += 8) {
            int16_t ins[8];
            for (int j = 0; j < 8; j++) {
                const uint8_t byte = frame[1 + half * 4 + j / 2];
                // Takes the high half of the byte first and extends its sign: 0xF gives 7 - 8 =
                // -1, 0x8 gives -8, and 0x7 gives 7.
                const int code = ((j & 1 ? byte & 0xF : byte >> 4) ^ 8) - 8;
                ins[j] = int16_t(code << shift); // high bits lost, as in a 16-bit register
            }
            for (int i = 0; i < 8; i++) {
                // 32-bit accumulation, wrapping as the hardware's would.
                uint32_t acc = uint32_t(row0[i] * prev2) + uint32_t(row1[i] * prev1) + uint32_t(ins[i] * 2048);
                // Adds the effect of the earlier residuals in this group of eight; for i = 2 these
                // are row1[1] * ins[0] and row1[0] * ins[1].
                for (int j = 0; j < i; j++) acc += uint32_t(row1[i - 1 - j] * ins[j]);
                // Coefficients have 11 fraction bits, which is why the residual was multiplied by
                // 2048: with zero coefficients a residual of 100 comes out as 100.
                dst[i] = clamp16(int32_t(acc) >> 11, zcua.stats.adpcmClampHits);
            }
            // The next eight samples are predicted from the saturated outputs, not the raw sums.
            prev2 = dst[6];
            prev1 = dst[7];
        }
    }
    // The last 16 output samples become the history for the next call.
    std::memcpy(state, dst - 16, 16 * sizeof(int16_t));
}

void mixerResample(uint32_t flags, uint16_t pitch, int16_t* state) {
    if (zcua.in >= kDmem || zcua.out >= kDmem || pitch == 0 || !state) return;
    const uint32_t in = zcua.in & ~1u, out = zcua.out & ~1u;
    const uint32_t n = roundUp(zcua.count, 16) / 2;
    uint32_t frac = (flags & MIXER_F_INIT) ? 0 : uint16_t(state[4]);
    // The history goes just before in; the read position then moves (frac + 2 x pitch x n) >> 16
    // samples, and the last four samples it reaches are kept.
    const uint64_t moved = (uint64_t(frac) + uint64_t(n) * 2 * pitch) >> 16;
    // The history takes the 8 bytes before in, so an input nearer the start than that has no room
    // for it.
    if (in < 8) return refuse("resample history", 0, in + 8);
    if (!fits(in - 8, 2 * (moved + 4))) return refuse("resample input", in - 8, 2 * (moved + 4));
    if (!fits(out, 2 * n)) return refuse("resample output", out, 2 * n);
    zcua.stats.resampleCalls++;

    // Overwrites the four samples ahead of the input, so that old and new samples can be read as
    // one run.
    int16_t* hist = samples(in - 8);
    for (int k = 0; k < 4; k++) hist[k] = (flags & MIXER_F_INIT) ? 0 : state[k];
    const int16_t* pos = hist;
    int16_t* dst = samples(out);
    for (uint32_t o = 0; o < n; o++) {
        const Row& row = resample_table[frac >> 10];
        int32_t v = 0;
        // Each product is rounded on its own before it is added, so rounding the total once
        // instead would change some outputs.
        for (int k = 0; k < 4; k++) v += (int32_t(pos[k]) * row[size_t(k)] + 0x4000) >> 15;
        dst[o] = clamp16(v, zcua.stats.resampleClampHits);
        // Steps are twice the pitch in 16.16 form: a pitch of 0x8000 moves exactly one input
        // sample per output. The sum is at most 196605, so a step moves two samples at most.
        const uint32_t sum = frac + 2u * pitch;
        pos += sum >> 16;
        frac = sum & 0xFFFF;
    }
    // pos already stands at the next position to be read, so these four samples and the fraction
    // let the next call go on without a seam.
    for (int k = 0; k < 4; k++) state[k] = pos[k];
    state[4] = int16_t(uint16_t(frac));
}

void mixerSetVolume(uint32_t flags, int16_t v, int16_t t, int16_t r) {
    // t is the whole part and r the fraction: t = 1 with r = 0x8000 gives 0x18000, or 1.5. The
    // order of the tests below matters, since flags 6 contains both 4 and 2: together they set the
    // left volume and both amounts, 4 alone the right volume, 2 alone the left target, neither the
    // right target.
    const int32_t rate = int32_t(uint32_t(uint16_t(t)) << 16 | uint16_t(r));
    if (flags & MIXER_F_AUX) {
        zcua.dryAmount = v;
        zcua.wetAmount = r;
    } else if ((flags & 6) == 6) {
        zcua.volLeft = v;
        zcua.dryAmount = t;
        zcua.wetAmount = r;
    } else if (flags & 4) {
        zcua.volRight = v;
    } else if (flags & 2) {
        zcua.volTargetLeft = v;
        zcua.rateLeft = rate;
    } else {
        zcua.volTargetRight = v;
        zcua.rateRight = rate;
    }
}

namespace {

// One side of the envelope: step the accumulator and stop at the target. The step is compared before
// it is kept in 32 bits: a jump (rate 0x0FFFFFFF a sample) toward a target near full scale passes 2^31,
// and a wrapped sum would never reach the target but swing the volume negative first.
void envStep(int32_t& acc, int32_t& rate, int16_t target) {
    const int64_t next = int64_t(acc) + rate;
    const int64_t t = int64_t(target) * 65536;
    // The sign of the rate tells which side the target is approached from. With rate 12288 from 0
    // toward target 1, held as 65536, five steps reach 61440 and the sixth would pass, so it stops
    // at 65536. The rate is then 0 and the second test holds the value there.
    if (rate > 0 ? next >= t : next <= t) {
        acc = int32_t(t);
        rate = 0;
    } else {
        acc = int32_t(next);
    }
}

int32_t envGain(int32_t amount, int32_t volume) {
    // Half times half, 16384 by 16384, gives 8192. The cap is needed for -32768 by -32768, which
    // would give 32768.
    const int32_t g = (amount * volume + 0x4000) >> 15;
    return g < 32767 ? g : 32767;
}

} // namespace

void mixerEnvMixer(uint32_t flags, MixerEnvState* st) {
    if (!st) return;
    // The count is not rounded up to 16 bytes here, unlike in mixing: 20 bytes are 10 samples.
    const uint32_t n = zcua.count >> 1;
    // With the sample xor an odd count reaches one sample further.
    const uint32_t span = 2 * (zcua.envSampleXor ? roundUp(n, 2) : n);
    const uint32_t in = zcua.in & ~1u, out = zcua.out & ~1u, dryR = zcua.dryRight & ~1u, wetL = zcua.wetLeft & ~1u,
                   wetR = zcua.wetRight & ~1u;
    const struct {
        const char* what;
        uint32_t at;
    } spans[] = {{"envelope mixer input", in},
                 {"envelope mixer dry left", out},
                 {"envelope mixer dry right", dryR},
                 {"envelope mixer wet left", wetL},
                 {"envelope mixer wet right", wetR}};
    // All five spans are tested before anything is written, so a refusal leaves the buffers and
    // the envelope state as they were.
    for (const auto& s : spans)
        if (!fits(s.at, span)) return refuse(s.what, s.at, span);
    zcua.stats.envMixerCalls++;
    zcua.stats.envMixerSampleFrames += n;

    MixerEnvState e = *st;
    // Without the init flag the ramp resumes from st, and volumes set since then have no effect.
    if (flags & MIXER_F_INIT) {
        e.accLeft = int32_t(zcua.volLeft) << 16;
        e.accRight = int32_t(zcua.volRight) << 16;
        e.targetLeft = zcua.volTargetLeft;
        e.targetRight = zcua.volTargetRight;
        // The envelope steps once per sample, so it takes an eighth of the given rate: 0x18000
        // becomes 0x3000.
        e.rateLeft = zcua.rateLeft >> 3;
        e.rateRight = zcua.rateRight >> 3;
        e.dryAmount = zcua.dryAmount;
        e.wetAmount = zcua.wetAmount;
    }
    const int16_t* src = samples(in);
    int16_t* dl = samples(out);
    int16_t* dr = samples(dryR);
    int16_t* wl = samples(wetL);
    int16_t* wr = samples(wetR);
    uint32_t& hits = zcua.stats.envMixerClampHits;
    for (uint32_t i = 0; i < n; i++) {
        // Swaps the two samples of each pair in all five buffers, while the ramp still advances in
        // the order of i.
        const uint32_t k = zcua.envSampleXor ? i ^ 1 : i;
        envStep(e.accLeft, e.rateLeft, e.targetLeft);
        envStep(e.accRight, e.rateRight, e.targetRight);
        const int32_t volL = e.accLeft >> 16, volR = e.accRight >> 16;
        const int32_t gdl = envGain(e.dryAmount, volL), gdr = envGain(e.dryAmount, volR);
        const int32_t gwl = envGain(e.wetAmount, volL), gwr = envGain(e.wetAmount, volR);
        const int32_t s = src[k];
        // Adds to what the output already holds, so a buffer must be cleared before the first
        // voice is mixed into it.
        dl[k] = clamp16(dl[k] + ((gdl * s) >> 15), hits);
        dr[k] = clamp16(dr[k] + ((gdr * s) >> 15), hits);
        wl[k] = clamp16(wl[k] + ((gwl * s) >> 15), hits);
        wr[k] = clamp16(wr[k] + ((gwr * s) >> 15), hits);
    }
    *st = e;
}

void mixerMix(uint32_t, int16_t gain, uint32_t in, uint32_t out) {
    const uint32_t n = roundUp(zcua.count, 16) / 2;
    in &= ~1u;
    out &= ~1u;
    if (!fits(in, 2 * n)) return refuse("mix input", in, 2 * n);
    if (!fits(out, 2 * n)) return refuse("mix output", out, 2 * n);
    zcua.stats.mixCalls++;
    const int16_t* src = samples(in);
    int16_t* dst = samples(out);
    for (uint32_t i = 0; i < n; i++) {
        // A gain of -32768 subtracts the source exactly, without the scaling. Otherwise, with gain
        // 16384, 1000 in the destination and 2000 in the source give 2000 after rounding.
        const int32_t o = dst[i], x = src[i];
        // 32767, not 32768: the destination loses 1/32768 each time.
        const int32_t v = gain == -32768 ? o - x : (o * 32767 + x * gain + 0x4000) >> 15;
        dst[i] = clamp16(v, zcua.stats.mixClampHits);
    }
}

void mixerPoleFilter(uint32_t flags, int16_t gain, int16_t* st) {
    const uint32_t rounded = roundUp(zcua.count, 16);
    const uint32_t in = zcua.in & ~1u, out = zcua.out & ~1u;
    if (!st || zcua.count == 0 || !fits(in, rounded) || !fits(out, rounded)) return;
    const uint32_t n = rounded / 2;
    zcua.stats.poleFilterCalls++;
    zcua.stats.poleFilterSampleFrames += n;
    // The call is still counted, but the output buffer and st are left untouched.
    if (zcua.poleFilterDisabled) return;

    // The filter's memory is its last two outputs: st[2] the older, st[3] the newer.
    const int16_t y2In = (flags & MIXER_F_INIT) ? 0 : st[2];
    const int16_t y1In = (flags & MIXER_F_INIT) ? 0 : st[3];
    int32_t y2 = y2In, y1 = y1In;
    // Read as unsigned with 14 fraction bits, so a gain passed as -16384 means 49152, or 3.0.
    const uint16_t g = uint16_t(gain);
    // The coefficients come from the table that ADPCM decoding uses too, so the right one must be
    // loaded before each of the two commands.
    const int16_t* c0 = zcua.table;
    const int16_t* c1 = zcua.table + 8;
    int16_t h[8];
    for (int k = 0; k < 8; k++) h[k] = int16_t((int32_t(c1[k]) * int32_t(g)) >> 14);
    const uint32_t w = poleXor(c1[0]);
    uint32_t inPeak = 0, outPeak = 0;
    const int16_t* src = samples(in);
    int16_t* dst = samples(out);
    for (uint32_t base = 0; base < n; base += 8) {
        int32_t x[8];
        for (uint32_t i = 0; i < 8; i++) {
            // A whole group is read before any of it is written, so input and output may be the
            // same span.
            x[i] = src[base + (i ^ w)];
            // Negated in 32 bits, so that -32768 gives 32768.
            const uint32_t m = uint32_t(x[i] < 0 ? -x[i] : x[i]);
            if (m > inPeak) inPeak = m;
        }
        int16_t y[8];
        for (int i = 0; i < 8; i++) {
            // y2 and y1 stay those from before the group for all eight samples; the per-index
            // coefficients and h carry the feedback inside the group. The sum is kept in 64 bits
            // until it is clamped.
            int64_t acc = int64_t(g) * x[i] + int64_t(c0[i]) * y2 + int64_t(c1[i]) * y1;
            for (int k = 0; k < i; k++) acc += int64_t(h[k]) * x[i - 1 - k];
            y[i] = clamp16(acc >> 14, zcua.stats.poleFilterClampHits);
            const uint32_t m = uint32_t(y[i] < 0 ? -int32_t(y[i]) : y[i]);
            if (m > outPeak) outPeak = m;
        }
        // Uses the same xor as the read, so samples return to the places they came from.
        for (uint32_t i = 0; i < 8; i++) dst[base + (i ^ w)] = y[i];
        y2 = y[6];
        y1 = y[7];
    }
    st[2] = int16_t(y2);
    st[3] = int16_t(y1);
    // The highest output peak of all calls since the statistics were cleared.
    if (outPeak > zcua.stats.poleFilterPeak) zcua.stats.poleFilterPeak = outPeak;

    if (FILE* f = poleTrace()) {
        std::fprintf(f,
                     "{\"event\":\"pole_filter\",\"call\":%u,\"flags\":%u,\"gain\":%d,\"ugain\":%u,\"dmemin\":%u,"
                     "\"dmemout\":%u,\"count_bytes\":%u,\"sample_frames\":%d,\"sample_xor\":%u,"
                     "\"section_sample_xor\":%u,\"fc\":%d,\"h2_1\":%d,\"h2_7\":%d,\"state_l1_in\":%d,"
                     "\"state_l2_in\":%d,\"state_l1_out\":%d,\"state_l2_out\":%d,\"input_peak\":%u,"
                     "\"output_peak\":%u}\n",
                     zcua.stats.poleFilterCalls, flags, int(gain), unsigned(g), unsigned(zcua.in), unsigned(zcua.out),
                     unsigned(zcua.count), int(n), unsigned(zcua.poleSampleXor), w, int(c1[0]), int(c1[1]),
                     int(c1[7]), int(y2In), int(y1In), int(y2), int(y1), inPeak, outPeak);
        // Written out line by line, so the trace is usable even if the run ends abruptly.
        std::fflush(f);
    }
}

void mixerInterleave(uint32_t left, uint32_t right) {
    const uint32_t n = zcua.count >> 1;
    if (n == 0) return;
    // Works in whole groups of 16 samples a side: a count of 100 gives 50 samples, rounded to 64,
    // so 128 bytes are read from each side and 256 written.
    const uint32_t m = roundUp(n, 16);
    left &= ~1u;
    right &= ~1u;
    // The result goes to the in offset; out is not used here.
    const uint32_t at = zcua.in & ~1u;
    if (!fits(left, 2 * m)) return refuse("interleave left", left, 2 * m);
    if (!fits(right, 2 * m)) return refuse("interleave right", right, 2 * m);
    if (!fits(at, 4 * m)) return refuse("interleave output", at, 4 * m);
    const int16_t* l = samples(left);
    const int16_t* r = samples(right);
    int16_t* dst = samples(at);
    for (uint32_t base = 0; base < m; base += 8) {
        // Both sides of a group are copied before its 16 output samples are written, so those
        // writes cannot disturb the group being read.
        int16_t gl[8], gr[8];
        for (int i = 0; i < 8; i++) {
            gl[i] = l[base + uint32_t(i)];
            gr[i] = r[base + uint32_t(i)];
        }
        for (int i = 0; i < 8; i++) {
            dst[2 * (base + uint32_t(i))] = gl[i];
            dst[2 * (base + uint32_t(i)) + 1] = gr[i];
        }
    }
}

// Gives a copy that later commands do not change; null is ignored.
void mixerGetStats(MixerStats* out) {
    if (out) *out = zcua.stats;
}
