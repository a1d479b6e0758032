// sim_state_hash.cpp -- the simulation-state hash: FNV-1a over the regions' names and bytes, with
// every 8-byte word that points into a region rewritten as that region's number and offset, and the
// JSON report.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "formats/little_endian.h"
#include "platform/fs/atomic_file.h"
#include "platform/simhash/simhash.h"

namespace {

constexpr uint64_t kBandLow = uint64_t(1) << 32;
constexpr uint64_t kBandHigh = uint64_t(1) << 47;
constexpr int kRegionTagShift = 48;

// The address ranges of the list made disjoint: each part of the address space belongs to the
// first region of the list that covers it. Sorted by start, so a word is placed by binary search
// instead of a walk over every region.
struct Span {
    uint64_t lo, hi; // half-open
    uint64_t base;   // the owning region's base
    uint64_t tag;    // its number in list order, from 1, shifted to the top 16 bits
};

class SpanTable {
public:
    SpanTable(const SimHashRegion* regions, int count) {
        for (int i = 0; i < count; ++i) {
            const SimHashRegion& r = regions[i];
            if (!r.base || r.size == 0) continue;
            const uint64_t lo = reinterpret_cast<uintptr_t>(r.base);
            const uint64_t hi = r.size > UINT64_MAX - lo ? UINT64_MAX : lo + r.size;
            addUncovered(lo, hi, lo, uint64_t(i + 1) << kRegionTagShift);
        }
        std::sort(spans_.begin(), spans_.begin() + n_, [](const Span& a, const Span& b) { return a.lo < b.lo; });
        if (n_ > 0) {
            min_ = spans_[0].lo;
            for (int i = 0; i < n_; ++i) max_ = std::max(max_, spans_[i].hi);
        }
    }

    uint64_t classify(uint64_t v) const {
        if (v >= min_ && v < max_) {
            // The last span starting at or below v.
            int a = 0, b = n_;
            while (b - a > 1) {
                const int m = (a + b) / 2;
                if (spans_[m].lo <= v) a = m;
                else b = m;
            }
            const Span& s = spans_[a];
            if (v >= s.lo && v < s.hi) return (v - s.base) ^ s.tag;
        }
        if (v >= kBandLow && v < kBandHigh) return SIM_HASH_FOREIGN_POINTER;
        return v;
    }

private:
    // Adds the parts of [lo, hi) no earlier span covers.
    void addUncovered(uint64_t lo, uint64_t hi, uint64_t base, uint64_t tag) {
        const int existing = n_;
        uint64_t cursor = lo;
        while (cursor < hi) {
            // The earliest-starting existing span that still reaches past the cursor.
            const Span* next = nullptr;
            for (int i = 0; i < existing; ++i) {
                const Span& s = spans_[i];
                if (s.hi > cursor && s.lo < hi && (!next || s.lo < next->lo)) next = &s;
            }
            if (!next) {
                push(cursor, hi, base, tag);
                return;
            }
            if (next->lo > cursor) push(cursor, next->lo, base, tag);
            cursor = next->hi;
        }
    }
    void push(uint64_t lo, uint64_t hi, uint64_t base, uint64_t tag) {
        if (n_ < static_cast<int>(spans_.size())) spans_[n_++] = Span{lo, hi, base, tag};
    }

    // n regions split one another into at most 2n - 1 disjoint parts.
    std::array<Span, 2 * SIM_HASH_MAX_REGIONS> spans_{};
    int n_ = 0;
    uint64_t min_ = 0, max_ = 0;
};

inline uint64_t foldByte(uint64_t h, uint8_t b) { return (h ^ b) * SIM_HASH_PRIME; }

inline uint64_t foldWord(uint64_t h, uint64_t w) {
    for (int i = 0; i < 8; ++i) h = foldByte(h, uint8_t(w >> (8 * i)));
    return h;
}

uint64_t foldRegion(uint64_t h, const SimHashRegion& r, const SpanTable& spans) {
    if (r.name)
        for (const char* p = r.name; *p; ++p) h = foldByte(h, uint8_t(*p));
    if (!r.base || r.size == 0) return h;
    const uint8_t* p = static_cast<const uint8_t*>(r.base);
    const size_t words = r.size / 8;
    for (size_t i = 0; i < words; ++i) h = foldWord(h, spans.classify(littleendian::read64(p + 8 * i)));
    for (size_t i = words * 8; i < r.size; ++i) h = foldByte(h, p[i]);
    return h;
}

void appendf(std::string& out, const char* fmt, auto... args) {
    char buf[512];
    const int n = std::snprintf(buf, sizeof buf, fmt, args...);
    if (n > 0) out.append(buf, std::min(static_cast<size_t>(n), sizeof buf - 1));
}

} // namespace

uint64_t sim_state_hash_compute(const SimHashRegion* regions, int count) {
    if (!regions || count <= 0) return SIM_HASH_START;
    const SpanTable spans(regions, count);
    uint64_t h = SIM_HASH_START;
    for (int i = 0; i < count; ++i) h = foldRegion(h, regions[i], spans);
    return h;
}

uint64_t sim_state_hash_compute_region(const SimHashRegion* regions, int count, int index) {
    if (!regions || index < 0 || index >= count) return SIM_HASH_START;
    const SpanTable spans(regions, count);
    return foldRegion(SIM_HASH_START, regions[index], spans);
}

int sim_state_hash_emit_json(const char* path, uint64_t hash, const SimHashRegion* regions, int count, int32_t frame,
                             const char* replay, std::string* why) {
    std::string text = "{\n";
    appendf(text, "  \"hash\": \"%016llx\",\n", static_cast<unsigned long long>(hash));
    appendf(text, "  \"frame\": %d,\n", frame);
    text += "  \"replay\": \"";
    text += replay ? replay : "";
    text += "\",\n  \"regions\": [";
    for (int i = 0; regions && i < count; ++i) {
        if (i > 0) text += ", ";
        text += "{\"name\": \"";
        text += regions[i].name ? regions[i].name : "";
        appendf(text, "\", \"size\": %zu}", regions[i].size);
    }
    text += "]\n}\n";
    return platformWriteFileAtomic(path, text.data(), text.size(), why) ? 0 : -1;
}
