// al_bank.cpp -- builds banks, instruments, sounds, envelopes, keymaps and wave tables from a bank file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "formats/audio_format.h"
#include "platform/al/al.h"
#include "platform/audio/audio_voice.h"

using namespace audiofmt;

namespace {

// Each announcement serves one build: alBnkfNew takes the value and puts -1 back before it checks
// anything else.
int32_t s_announcedLength = -1; // -1: nothing announced

// In a well-formed file the built records take at most about twice the bytes they are read from
// (references are wider than offsets); overlapping records in a hostile file could take far more,
// so the whole build is held to this budget.
constexpr uint64_t kBuildBytesPerFileByte = 8;
// Lets very small files build too: a 100-byte file gets 8 * 100 + 4096 = 4896 bytes.
constexpr uint64_t kBuildBytesSlack = 4096;
// alBnkfNew copies raw pointers into slots of kFileBankRefBytes, and native_alBnkfBank reads them
// back the same way, so pointer and slot must have the same size.
static_assert(sizeof(SoundBank*) == kFileBankRefBytes, "one 8-byte reference per bank");

// Each kind has its own map in Builder::built, so one offset read as two kinds gives two records
// and a pointer is never cast to the wrong type. Count must stay last, because it sizes that
// array.
enum class Kind { Bank, Instrument, Sound, Envelope, KeyMap, WaveTable, AdpcmLoop, RawLoop, Book, Count };

// State of a single alBnkfNew call. The maps go away with it, while the records it allocated stay.
struct Builder {
    const uint8_t* file = nullptr;
    uint32_t length = 0;
    // Added to the offset in each wave table to form its base.
    uintptr_t waveBase = 0;
    // Bytes that may still be allocated; alloc lowers it and nothing raises it again.
    uint64_t budget = 0;
    uint32_t leftOut = 0;
    // The records live as long as the file's own block: a file from the audio heap gives them to it.
    AudioHeap* heap = nullptr;
    // Records already built (or refused) by offset, so records the file shares stay shared and a
    // record referenced many times is built once.
    std::unordered_map<uint32_t, void*> built[int(Kind::Count)];

    // Adds in 64 bits so a large offset cannot wrap: 0xFFFFFFF0 + 0x20 is 0x100000010 here and
    // fails, where a 32-bit sum would be 0x10 and pass.
    bool fits(uint32_t off, uint32_t bytes) const { return uint64_t(off) + bytes <= length; }
    // The readers convert from the file's big-endian order and do no bounds check, so every
    // builder calls fits for the range first.
    int16_t s16(uint32_t off) const { return int16_t(bigendian::read16(file + off)); }
    int32_t s32(uint32_t off) const { return int32_t(bigendian::read32(file + off)); }
    uint32_t u32(uint32_t off) const { return bigendian::read32(file + off); }

    // Returns null when the budget or the allocator runs out. Only a successful allocation is
    // charged, so a smaller record can still be built after a large one was refused.
    void* alloc(uint64_t bytes) {
        if (bytes > budget) return nullptr;
        void* p = heap ? alHeapAlloc(heap, 1, int32_t(bytes)) : std::calloc(1, size_t(bytes));
        if (p) budget -= bytes;
        return p;
    }
};

// Looks a record up by kind and offset; builds it with `make` the first time. Offset 0 is no record;
// a record that cannot be built is null and counted once as left out.
template <typename T, typename Make> T* record(Builder& b, Kind kind, uint32_t off, Make make) {
    // An absent reference is normal and does not add to leftOut.
    if (off == 0) return nullptr;
    auto& seen = b.built[int(kind)];
    auto it = seen.find(off);
    // A refused record is found here as null, which is why further references to it are not
    // counted again.
    if (it != seen.end()) return static_cast<T*>(it->second);
    seen.emplace(off, nullptr); // a record reached again while it is being built stays null
    T* r = make(off);
    if (!r) b.leftOut++;
    // Stores by key instead of through a held iterator, so the result is right whatever make added
    // to the map meanwhile.
    seen[off] = r;
    return r;
}

// Like the other builders, it checks the range first and allocates second, so a record outside the
// file costs no budget and none of its bytes are read.
SynthEnvelope* buildEnvelope(Builder& b, uint32_t off) {
    return record<SynthEnvelope>(b, Kind::Envelope, off, [&](uint32_t o) -> SynthEnvelope* {
        if (!b.fits(o, kEnvelopeBytes)) return nullptr;
        auto* e = static_cast<SynthEnvelope*>(b.alloc(sizeof(SynthEnvelope)));
        if (!e) return nullptr;
        e->attackTime = b.s32(o + kEnvAttackTime);
        e->decayTime = b.s32(o + kEnvDecayTime);
        e->releaseTime = b.s32(o + kEnvReleaseTime);
        e->attackVolume = b.file[o + kEnvAttackVolume];
        e->decayVolume = b.file[o + kEnvDecayVolume];
        return e;
    });
}

BankKeyMap* buildKeyMap(Builder& b, uint32_t off) {
    return record<BankKeyMap>(b, Kind::KeyMap, off, [&](uint32_t o) -> BankKeyMap* {
        if (!b.fits(o, kKeyMapBytes)) return nullptr;
        auto* k = static_cast<BankKeyMap*>(b.alloc(sizeof(BankKeyMap)));
        if (!k) return nullptr;
        k->velocityMin = b.file[o + kKeyVelocityMin];
        k->velocityMax = b.file[o + kKeyVelocityMax];
        k->keyMin = b.file[o + kKeyKeyMin];
        k->keyMax = b.file[o + kKeyKeyMax];
        k->keyBase = b.file[o + kKeyKeyBase];
        // The only signed byte of the record: 0xF6 becomes -10.
        k->detune = int8_t(b.file[o + kKeyDetune]);
        return k;
    });
}

AdpcmLoop* buildAdpcmLoop(Builder& b, uint32_t off) {
    return record<AdpcmLoop>(b, Kind::AdpcmLoop, off, [&](uint32_t o) -> AdpcmLoop* {
        if (!b.fits(o, kAdpcmLoopBytes)) return nullptr;
        auto* l = static_cast<AdpcmLoop*>(b.alloc(sizeof(AdpcmLoop)));
        if (!l) return nullptr;
        l->start = b.u32(o + kLoopStart);
        l->end = b.u32(o + kLoopEnd);
        l->count = b.u32(o + kLoopCount);
        // The state entries are 16-bit values, so entry i lies 2 * i bytes into the state area.
        for (uint32_t i = 0; i < kLoopStateSamples; i++) l->state[i] = b.s16(o + kLoopState + 2 * i);
        return l;
    });
}

// Uses the same start, end and count offsets as the ADPCM loop, but has its own size check and
// carries no decoder state.
RawLoop* buildRawLoop(Builder& b, uint32_t off) {
    return record<RawLoop>(b, Kind::RawLoop, off, [&](uint32_t o) -> RawLoop* {
        if (!b.fits(o, kRawLoopBytes)) return nullptr;
        auto* l = static_cast<RawLoop*>(b.alloc(sizeof(RawLoop)));
        if (!l) return nullptr;
        l->start = b.u32(o + kLoopStart);
        l->end = b.u32(o + kLoopEnd);
        l->count = b.u32(o + kLoopCount);
        return l;
    });
}

// The size depends on two header fields, so the range is checked twice: first the header alone,
// then the whole book once order and predictors are known.
AdpcmBook* buildBook(Builder& b, uint32_t off) {
    return record<AdpcmBook>(b, Kind::Book, off, [&](uint32_t o) -> AdpcmBook* {
        if (!b.fits(o, kBookCoefficients)) return nullptr;
        const int32_t order = b.s32(o + kBookOrder);
        const int32_t predictors = b.s32(o + kBookPredictors);
        // Must come before bookBytes and bookCoefficientCount, so that sizes are worked out only
        // from small positive numbers.
        if (order < 1 || order > kBookMaxOrder || predictors < 1 || predictors > kBookMaxPredictors) return nullptr;
        if (!b.fits(o, bookBytes(order, predictors))) return nullptr;
        const uint32_t n = bookCoefficientCount(order, predictors);
        // Header and coefficients share one block, with 2 bytes for each coefficient right behind
        // the struct.
        auto* k = static_cast<AdpcmBook*>(b.alloc(sizeof(AdpcmBook) + 2ull * n));
        if (!k) return nullptr;
        k->order = order;
        k->predictors = predictors;
        k->coefficients = reinterpret_cast<int16_t*>(k + 1);
        for (uint32_t i = 0; i < n; i++) k->coefficients[i] = b.s16(o + kBookCoefficients + 2 * i);
        return k;
    });
}

// The type byte decides how long the record is, so a minimum size is checked to read it and the
// full size afterwards.
BankWaveTable* buildWaveTable(Builder& b, uint32_t off) {
    return record<BankWaveTable>(b, Kind::WaveTable, off, [&](uint32_t o) -> BankWaveTable* {
        if (!b.fits(o, kWaveMinBytes)) return nullptr;
        const uint8_t type = b.file[o + kWaveType];
        if (!b.fits(o, waveTableBytes(type))) return nullptr;
        auto* w = static_cast<BankWaveTable*>(b.alloc(sizeof(BankWaveTable)));
        if (!w) return nullptr;
        w->base = b.waveBase + b.u32(o + kWaveBase);
        w->length = b.s32(o + kWaveLength);
        w->type = type;
        w->flags = 1;
        // The type selects which member of info is filled. A loop or book that is absent or
        // refused leaves a null pointer, and the wave table is still built.
        if (type == kWaveTypeAdpcm) {
            w->info.adpcm.loop = buildAdpcmLoop(b, b.u32(o + kWaveLoop));
            w->info.adpcm.book = buildBook(b, b.u32(o + kWaveBook));
        } else if (type == kWaveTypeRaw16) {
            w->info.raw.loop = buildRawLoop(b, b.u32(o + kWaveLoop));
        }
        return w;
    });
}

// Allocates the sound before its parts, so a sound that does not fit builds nothing below it. A
// part that fails is left null and does not refuse the sound.
BankSound* buildSound(Builder& b, uint32_t off) {
    return record<BankSound>(b, Kind::Sound, off, [&](uint32_t o) -> BankSound* {
        if (!b.fits(o, kSoundReadBytes)) return nullptr;
        auto* s = static_cast<BankSound*>(b.alloc(sizeof(BankSound)));
        if (!s) return nullptr;
        s->envelope = buildEnvelope(b, b.u32(o + kSoundEnvelope));
        s->keyMap = buildKeyMap(b, b.u32(o + kSoundKeyMap));
        s->waveTable = buildWaveTable(b, b.u32(o + kSoundWaveTable));
        s->samplePan = b.file[o + kSoundPan];
        s->sampleVolume = b.file[o + kSoundVolume];
        s->flags = 1;
        return s;
    });
}

BankInstrument* buildInstrument(Builder& b, uint32_t off) {
    return record<BankInstrument>(b, Kind::Instrument, off, [&](uint32_t o) -> BankInstrument* {
        if (!b.fits(o, kInstHeaderBytes)) return nullptr;
        const int16_t count = b.s16(o + kInstSoundCount);
        // The offset of entry number count is the end of the list: with 3 sounds the entries are 0
        // to 2, and entry 3 starts where the list stops.
        if (count < 0 || !b.fits(o, instSoundOffset(uint32_t(count)))) return nullptr;
        // The pointer array sits directly behind the struct in the same block; 3 sounds add 3
        // pointers, or 24 bytes.
        auto* in = static_cast<BankInstrument*>(b.alloc(sizeof(BankInstrument) + sizeof(BankSound*) * size_t(count)));
        if (!in) return nullptr;
        in->volume = b.file[o + kInstVolume];
        in->pan = b.file[o + kInstPan];
        in->priority = b.file[o + kInstPriority];
        in->flags = 1;
        in->tremoloType = b.file[o + kInstTremType];
        in->tremoloRate = b.file[o + kInstTremRate];
        in->tremoloDepth = b.file[o + kInstTremDepth];
        in->tremoloDelay = b.file[o + kInstTremDelay];
        in->vibratoType = b.file[o + kInstVibType];
        in->vibratoRate = b.file[o + kInstVibRate];
        in->vibratoDepth = b.file[o + kInstVibDepth];
        in->vibratoDelay = b.file[o + kInstVibDelay];
        in->bendRange = b.s16(o + kInstBendRange);
        in->soundCount = count;
        in->sounds = reinterpret_cast<BankSound**>(in + 1);
        // A refused sound keeps its slot as null, so the other sounds keep their file index.
        for (int s = 0; s < count; s++) in->sounds[s] = buildSound(b, b.u32(o + instSoundOffset(uint32_t(s))));
        return in;
    });
}

// Top of the record tree: it builds its instruments, which build their sounds and so on down. A
// negative count or a list running past the file refuses the whole bank.
SoundBank* buildBank(Builder& b, uint32_t off) {
    return record<SoundBank>(b, Kind::Bank, off, [&](uint32_t o) -> SoundBank* {
        if (!b.fits(o, kBankHeaderBytes)) return nullptr;
        const int16_t count = b.s16(o + kBankInstCount);
        if (count < 0 || !b.fits(o, bankInstOffset(uint32_t(count)))) return nullptr;
        auto* bank = static_cast<SoundBank*>(b.alloc(sizeof(SoundBank) + sizeof(BankInstrument*) * size_t(count)));
        if (!bank) return nullptr;
        bank->instrumentCount = count;
        bank->flags = 1;
        bank->sampleRate = b.s32(o + kBankSampleRate);
        // Goes through the same map as the list below, so a percussion instrument that is also
        // listed there is one shared object.
        bank->percussion = buildInstrument(b, b.u32(o + kBankPercussion));
        bank->instruments = reinterpret_cast<BankInstrument**>(bank + 1);
        for (int k = 0; k < count; k++)
            bank->instruments[k] = buildInstrument(b, b.u32(o + bankInstOffset(uint32_t(k))));
        return bank;
    });
}

} // namespace

// Call it just before alBnkfNew for the same file; a negative length counts as no announcement.
void portSetBankCtlSize(int32_t length) { s_announcedLength = length; }

// Builds all banks of the file, then replaces the header's offsets with pointers for
// native_alBnkfBank to read. Returns 1 only if bank 0 was built and its reference written,
// otherwise 0.
int32_t alBnkfNew(uint8_t* file, uint32_t waveDataOffset) {
    const int32_t announced = s_announcedLength;
    // Cleared before the early returns, so a rejected call cannot leave its length behind for
    // another file.
    s_announcedLength = -1;
    if (!file || waveDataOffset == 0) return 0;
    if (announced < 0) {
        // Without a length nothing bounds the reader.
        std::fprintf(stderr, "[AUDIO] Bank file without an announced length; no banks built\n");
        return 0;
    }
    // The two 16-bit header fields read below need 4 bytes.
    if (announced <= 3) return 0;
    const uint32_t length = uint32_t(announced);
    // Runs while the header still holds its big-endian fields and offsets, which the end of this
    // function overwrites.
    portAudioParseBankFile(file, length, waveDataOffset);

    const int16_t revision = int16_t(bigendian::read16(file + kFileRevision));
    const int16_t count = int16_t(bigendian::read16(file + kFileBankCount));
    if (count < 1 || uint64_t(fileBankOffset(uint32_t(count))) > length) {
        std::fprintf(stderr, "[AUDIO] Bank file header unusable (bank count %d, %u bytes); no banks built\n", count,
                     length);
        return 0;
    }
    Builder b;
    b.file = file;
    b.length = length;
    b.waveBase = waveDataOffset;
    // The product is 64-bit, so a large length cannot overflow it. A 1000-byte file gets 12096
    // bytes.
    b.budget = kBuildBytesPerFileByte * length + kBuildBytesSlack;
    b.heap = alHeapOwner(file);
    // Every bank is built before the header is rewritten over the offsets it holds.
    SoundBank** banks = static_cast<SoundBank**>(std::calloc(size_t(count), sizeof(SoundBank*)));
    // Nothing in the file has been changed yet, so failing here leaves it as it was.
    if (!banks) return 0;
    for (int i = 0; i < count; i++) banks[i] = buildBank(b, bigendian::read32(file + fileBankOffset(uint32_t(i))));
    if (b.leftOut)
        std::fprintf(stderr, "[AUDIO] Bank file: %u records left out (outside its %u bytes or malformed)\n",
                     b.leftOut, length);

    // Revision and count go back in the machine's own byte order, so later readers of the header
    // must not convert them again.
    std::memcpy(file + kFileRevision, &revision, sizeof revision);
    std::memcpy(file + kFileBankCount, &count, sizeof count);
    bool bank0Written = false;
    for (int i = 0; i < count; i++) {
        const uint64_t at = kFileBankRefs + uint64_t(kFileBankRefBytes) * uint32_t(i);
        // References take 8 bytes where the offsets took 4, so the new list can be longer than the
        // old one and reach past the end of a short file. Banks from that point on get no
        // reference.
        if (at + kFileBankRefBytes > length) break;
        std::memcpy(file + at, &banks[i], sizeof(SoundBank*));
        if (i == 0) bank0Written = banks[0] != nullptr;
    }
    // Frees only the temporary list; the banks stay alive through the references in the file.
    std::free(banks);
    return bank0Written ? 1 : 0;
}

// Valid only after alBnkfNew has returned 1 for this file, because before that the slots hold file
// offsets. A bank that was refused reads back as null.
SoundBank* native_alBnkfBank(const uint8_t* file, int32_t i) {
    if (!file || i < 0) return nullptr;
    SoundBank* bank = nullptr;
    // Copied bytewise because the slot need not be aligned for a pointer.
    std::memcpy(&bank, file + kFileBankRefs + uint64_t(kFileBankRefBytes) * uint32_t(i), sizeof bank);
    return bank;
}
