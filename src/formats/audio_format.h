// audio_format.h -- sound and instrument bank files and compressed music sequences, as stored in the
// image (every number big-endian). Used by the audio library's readers and by the fixture builder.
#pragma once
#include <cstdint>

#include "formats/big_endian.h"

namespace audiofmt {

// ---- Bank file. Offsets count from the start of the file; 0 means none.

// Header: revision, bank count (1 to 32767), then one offset per bank.
inline constexpr uint32_t kFileRevision = 0;
inline constexpr uint32_t kFileBankCount = 2;
inline constexpr uint32_t kFileBankOffsets = 4;
constexpr uint32_t fileBankOffset(uint32_t i) { return kFileBankOffsets + 4 * i; }
// The reader rewrites the header: native revision and count, then one 8-byte reference per bank.
inline constexpr uint32_t kFileBankRefs = 8;
inline constexpr uint32_t kFileBankRefBytes = 8;

// Bank: instrument count, flags, pad, sample rate, percussion instrument, then the instruments.
inline constexpr uint32_t kBankInstCount = 0;
inline constexpr uint32_t kBankFlags = 2;
inline constexpr uint32_t kBankSampleRate = 4;
inline constexpr uint32_t kBankPercussion = 8;
inline constexpr uint32_t kBankInstOffsets = 12;
inline constexpr uint32_t kBankHeaderBytes = 12;
constexpr uint32_t bankInstOffset(uint32_t k) { return kBankInstOffsets + 4 * k; }

// Instrument: eleven bytes of voice settings, flags, bend range, sound count, then the sounds.
inline constexpr uint32_t kInstVolume = 0;
inline constexpr uint32_t kInstPan = 1;
inline constexpr uint32_t kInstPriority = 2;
inline constexpr uint32_t kInstFlags = 3;
inline constexpr uint32_t kInstTremType = 4;
inline constexpr uint32_t kInstTremRate = 5;
inline constexpr uint32_t kInstTremDepth = 6;
inline constexpr uint32_t kInstTremDelay = 7;
inline constexpr uint32_t kInstVibType = 8;
inline constexpr uint32_t kInstVibRate = 9;
inline constexpr uint32_t kInstVibDepth = 10;
inline constexpr uint32_t kInstVibDelay = 11;
inline constexpr uint32_t kInstBendRange = 12;
inline constexpr uint32_t kInstSoundCount = 14;
inline constexpr uint32_t kInstSoundOffsets = 16;
inline constexpr uint32_t kInstHeaderBytes = 16;
constexpr uint32_t instSoundOffset(uint32_t s) { return kInstSoundOffsets + 4 * s; }

// Sound: envelope, keymap and wave table offsets, sample pan and volume, flags, pad. The pad byte
// need not be inside the file.
inline constexpr uint32_t kSoundEnvelope = 0;
inline constexpr uint32_t kSoundKeyMap = 4;
inline constexpr uint32_t kSoundWaveTable = 8;
inline constexpr uint32_t kSoundPan = 12;
inline constexpr uint32_t kSoundVolume = 13;
inline constexpr uint32_t kSoundFlags = 14;
inline constexpr uint32_t kSoundBytes = 16;
inline constexpr uint32_t kSoundReadBytes = 15;

// Envelope: attack, decay (-1 holds until release) and release times in microseconds, then the
// attack and decay volumes.
inline constexpr uint32_t kEnvAttackTime = 0;
inline constexpr uint32_t kEnvDecayTime = 4;
inline constexpr uint32_t kEnvReleaseTime = 8;
inline constexpr uint32_t kEnvAttackVolume = 12;
inline constexpr uint32_t kEnvDecayVolume = 13;
inline constexpr uint32_t kEnvelopeBytes = 14;

// Keymap: velocity range, key range, base key, detune in cents (signed).
inline constexpr uint32_t kKeyVelocityMin = 0;
inline constexpr uint32_t kKeyVelocityMax = 1;
inline constexpr uint32_t kKeyKeyMin = 2;
inline constexpr uint32_t kKeyKeyMax = 3;
inline constexpr uint32_t kKeyKeyBase = 4;
inline constexpr uint32_t kKeyDetune = 5;
inline constexpr uint32_t kKeyMapBytes = 6;

// Wave table: sample data offset (from the wave data's start), length, type, flags, pad, loop, book.
inline constexpr uint32_t kWaveBase = 0;
inline constexpr uint32_t kWaveLength = 4;
inline constexpr uint32_t kWaveType = 8;
inline constexpr uint32_t kWaveFlags = 9;
inline constexpr uint32_t kWaveLoop = 12;
inline constexpr uint32_t kWaveBook = 16;
inline constexpr uint8_t kWaveTypeAdpcm = 0;
inline constexpr uint8_t kWaveTypeRaw16 = 1;
inline constexpr uint32_t kWaveMinBytes = 12;
inline constexpr uint32_t kWaveAdpcmBytes = 20;
inline constexpr uint32_t kWaveRawBytes = 16;
// Bytes a wave table of this type needs inside the file.
constexpr uint32_t waveTableBytes(uint8_t type) {
    return type == kWaveTypeAdpcm ? kWaveAdpcmBytes : type == kWaveTypeRaw16 ? kWaveRawBytes : kWaveMinBytes;
}

// Loops: start, end and count (samples), and for ADPCM the 16 decoder samples at the loop start.
inline constexpr uint32_t kLoopStart = 0;
inline constexpr uint32_t kLoopEnd = 4;
inline constexpr uint32_t kLoopCount = 8;
inline constexpr uint32_t kLoopState = 12;
inline constexpr uint32_t kLoopStateSamples = 16;
inline constexpr uint32_t kAdpcmLoopBytes = 44;
inline constexpr uint32_t kRawLoopBytes = 12;

// ADPCM book: order and predictor count (1 to 16 each), then order x predictors x 8 coefficients.
inline constexpr uint32_t kBookOrder = 0;
inline constexpr uint32_t kBookPredictors = 4;
inline constexpr uint32_t kBookCoefficients = 8;
inline constexpr int32_t kBookMaxOrder = 16;
inline constexpr int32_t kBookMaxPredictors = 16;
constexpr uint32_t bookCoefficientCount(int32_t order, int32_t predictors) {
    return uint32_t(order) * uint32_t(predictors) * 8u;
}
constexpr uint32_t bookBytes(int32_t order, int32_t predictors) {
    return kBookCoefficients + 2u * bookCoefficientCount(order, predictors);
}

// ---- Compressed sequence (one music track after inflation).

inline constexpr int kSeqTracks = 16;
inline constexpr uint32_t kSeqTrackOffsets = 0; // one word per track; 0 = no track
inline constexpr uint32_t kSeqDivision = 64;    // ticks per quarter note
inline constexpr uint32_t kSeqHeaderBytes = 68;
inline constexpr uint32_t kSeqHeaderWords = 17;
constexpr uint32_t seqTrackOffset(int track) { return kSeqTrackOffsets + 4u * uint32_t(track); }

// Track stream bytes. 0xFE starts an escape: 0xFE 0xFE is one 0xFE; 0xFE hi lo n repeats the n bytes
// that begin hi x 256 + lo bytes before the 0xFE.
inline constexpr uint8_t kSeqEscape = 0xFE;
inline constexpr uint32_t kSeqBackRefBytes = 4;
inline constexpr uint8_t kSeqMeta = 0xFF;
inline constexpr uint8_t kMetaTempo = 0x51;     // three tempo bytes follow (microseconds per quarter note)
inline constexpr uint8_t kMetaEndOfTrack = 0x2F;
inline constexpr uint8_t kMetaLoopStart = 0x2E; // two bytes follow, not interpreted
inline constexpr uint8_t kMetaLoopEnd = 0x2D;   // six bytes follow, read and rewritten in place
// Loop-end bytes after the type: loop count, current count (255 loops for ever), distance back from
// the end of these six bytes to the loop's start.
inline constexpr uint32_t kLoopEndCount = 0;
inline constexpr uint32_t kLoopEndCurrent = 1;
inline constexpr uint32_t kLoopEndDistance = 2;
inline constexpr uint32_t kLoopEndBytes = 6;
inline constexpr uint8_t kLoopForever = 255;
inline constexpr uint8_t kStatusNoteOn = 0x90;

// ---- Standard MIDI files of type 0.
inline constexpr uint32_t kMidiFormat = 8;
inline constexpr uint32_t kMidiTrackCount = 10;
inline constexpr uint32_t kMidiDivision = 12;
inline constexpr uint32_t kMidiTrackChunk = 14;
inline constexpr uint32_t kMidiTrackData = 22;
inline constexpr uint32_t kMidiMinBytes = 22; // a shorter file is left unread (its track data would start past it)

} // namespace audiofmt
