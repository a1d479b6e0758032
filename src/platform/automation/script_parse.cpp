// script_parse.cpp -- the one item syntax of the HALVO_AUTO_* lists, the button-pattern syntax and
// the firing test. Pure text work: the variables are read in automation.cpp.
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/automation/automation.h"
#include "platform/automation/automation_local.h"

namespace {

// Most characters of an offending item quoted in an "[AUTO]" line.
constexpr int AUTO_QUOTE_MAX = 48;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// strchr also finds the terminating NUL of `seps`, so without the first test the end of the text
// would count as a separator and the skipping loop in autoParseItems would run past it.
bool isSeparator(char c, const char* seps) { return c != '\0' && std::strchr(seps, c) != nullptr; }

// The result is the precision for "%.*s", which keeps the message to the one offending item
// instead of the whole remaining list.
int quoteLength(const char* item, const char* seps) {
    int n = 0;
    while (n < AUTO_QUOTE_MAX && item[n] != '\0' && !isSeparator(item[n], seps)) n++;
    return n;
}

// `kept` counts the events added from this text, not those already in the list from an earlier
// one.
void reportMalformed(const char* varName, const char* item, const char* seps, int32_t kept) {
    std::fprintf(stderr, "[AUTO] %s: the list ends at the malformed item '%.*s'; %d event(s) kept\n",
                 varName ? varName : "script", quoteLength(item, seps), item, kept);
}

void reportFull(const char* varName, const char* item, const char* seps, int32_t capacity, int32_t kept) {
    std::fprintf(stderr, "[AUTO] %s: no room for more than %d events; the list is cut at '%.*s'; %d event(s) kept\n",
                 varName ? varName : "script", capacity, quoteLength(item, seps), item, kept);
}

// Int, Unsigned, Real and Word values each take four bytes. syntaxFits and the zeroing of lenient
// fields rely on this matching what scanField copies.
size_t fieldSize(AutoFieldKind kind) { return kind == AutoFieldKind::Wide ? sizeof(uint64_t) : sizeof(int32_t); }

// Reads one field's value at `text` into the record; nothing is written when it fails.
bool scanField(const char* text, const AutoField& field, unsigned char* record, const char** end) {
    // Only Int and Unsigned use this base. Wide always scans in the automatic base, Real is always
    // decimal, and a Word reader picks its own.
    const int base = (field.flags & AUTO_FIELD_BASE0) ? 0 : 10;
    unsigned char* at = record + field.offset;
    long long v = 0;
    switch (field.kind) {
    case AutoFieldKind::Int: {
        if (!autoScanInt(text, base, INT32_MIN, INT32_MAX, &v, end)) return false;
        const int32_t value = static_cast<int32_t>(v);
        std::memcpy(at, &value, sizeof value);
        return true;
    }
    case AutoFieldKind::Unsigned: {
        // Negative numbers keep their two's-complement bits, as a C reader of flags gives them.
        if (!autoScanInt(text, base, INT32_MIN, UINT32_MAX, &v, end)) return false;
        // For example "-1" becomes 0xFFFFFFFF, and "0x80000000", which an Int field refuses as too
        // large, is accepted.
        const uint32_t value = static_cast<uint32_t>(v);
        std::memcpy(at, &value, sizeof value);
        return true;
    }
    case AutoFieldKind::Wide: {
        uint64_t value = 0;
        if (!autoScanWide(text, &value, end)) return false;
        std::memcpy(at, &value, sizeof value);
        return true;
    }
    case AutoFieldKind::Real: {
        float value = 0.0f;
        if (!autoScanReal(text, &value, end)) return false;
        std::memcpy(at, &value, sizeof value);
        return true;
    }
    case AutoFieldKind::Word: {
        int32_t value = 0;
        const char* wordEnd = text;
        // A reader that reports success without moving the end is treated as a failure, so a word
        // value has at least one character.
        if (!field.word || !field.word(text, &wordEnd, &value) || wordEnd <= text) return false;
        *end = wordEnd;
        std::memcpy(at, &value, sizeof value);
        return true;
    }
    }
    return false;
}

// Checks the table against the record size once per list, so parseItem can write at the offsets
// without testing them. A field may not overlap the AutoEventHead, since autoParseItems fills that
// itself.
bool syntaxFits(const AutoSyntax& syntax, size_t stride) {
    if (stride < sizeof(AutoEventHead) || syntax.fieldCount < 0 || syntax.fieldCount > AUTO_ITEM_MAX_FIELDS)
        return false;
    if (syntax.givenOffset >= 0 && size_t(syntax.givenOffset) + sizeof(int32_t) > stride) return false;
    for (int i = 0; i < syntax.fieldCount; i++) {
        const AutoField& f = syntax.fields[i];
        if (f.offset < sizeof(AutoEventHead) || f.offset + fieldSize(f.kind) > stride) return false;
    }
    return true;
}

// Parses the item at `text` into `record`: its frames go to first..last, the fields into the record.
// False for a malformed item.
bool parseItem(const char* text, const AutoSyntax& syntax, unsigned char* record, const void* prototype, size_t stride,
               long long* first, long long* last, const char** end) {
    const char* p = text;
    long long f = 0;
    // A leading minus belongs to the number, so "-5" is frame -5 and not the start of a range.
    if (!autoScanInt(p, syntax.frameBase, INT32_MIN, INT32_MAX, &f, &p)) return false;
    long long g = f;
    // The digit after '-' is required, so a '-' followed by anything else is left in place and
    // then fails or ends the item as any stray character would.
    if (syntax.frames != AutoFrames::One && *p == '-' && isDigit(p[1])) {
        if (!autoScanInt(p + 1, 10, 0, INT32_MAX, &g, &p)) return false;
        // With EitherOrder "105-100" is swapped to 100..105; with Ascending it makes the item
        // malformed. A single frame leaves g equal to f and never gets here.
        if (g < f) {
            if (syntax.frames == AutoFrames::Ascending) return false;
            const long long t = f;
            f = g;
            g = t;
        }
    }
    // Done for each item, so nothing carries over from the item before it or from an earlier
    // failed parse in the same slot.
    if (prototype) std::memcpy(record, prototype, stride);
    else std::memset(record, 0, stride);

    int32_t given = 0;
    for (int i = 0; i < syntax.fieldCount; i++) {
        const AutoField& field = syntax.fields[i];
        const bool optional = (field.flags & (AUTO_FIELD_OPTIONAL | AUTO_FIELD_LENIENT)) != 0;
        // The first missing colon ends the item, and the fields after it keep their prototype
        // values. An optional field can therefore be given only when those before it have their
        // colons.
        if (*p != ':') {
            if (optional) break;
            return false; // a required field's colon is missing
        }
        const char* value = p + 1;
        const char* valueEnd = value;
        if (scanField(value, field, record, &valueEnd)) {
            p = valueEnd;
            given++;
            continue;
        }
        // A field that is merely optional must hold a value once its colon is there: "60:12:" is
        // malformed in the warp list, while "60:12" is fine.
        if (!(field.flags & AUTO_FIELD_LENIENT)) return false;
        // A lenient field without digits: the item stays and the parsing goes on after the colon.
        if (!(field.flags & AUTO_FIELD_EMPTY_IS_ABSENT)) {
            // Zero replaces the prototype's value here. In the warp-near-chr list "10:3" keeps the
            // default distance of 96, but "10:3:" sets it to 0 and counts two fields.
            std::memset(record + field.offset, 0, fieldSize(field.kind));
            given++;
        }
        // Stepping over just the colon lets the next field be read: "10:3::45" gives chr 3,
        // distance 0, angle 45 and three fields given.
        p = value;
    }
    if (syntax.givenOffset >= 0) std::memcpy(record + syntax.givenOffset, &given, sizeof given);
    *first = f;
    *last = g;
    *end = p;
    // Nothing checks what follows the last field. Any leftover characters become the start of the
    // next item, so "10:3:abc" in the warp-near-chr list keeps its event and then ends the list at
    // "abc".
    return true;
}

} // namespace

bool autoScanInt(const char* text, int base, long long lo, long long hi, long long* out, const char** end) {
    if (!text) return false;
    char* e = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // make a valid number look out of range.
    errno = 0;
    const long long v = std::strtoll(text, &e, base);
    // On failure `*out` and `*end` are left alone, which callers rely on when they pass their own
    // cursor as `end`. In base 0, "08" reads as 0 and stops at the 8, because 8 is no octal digit.
    if (e == text || errno == ERANGE || v < lo || v > hi) return false;
    *out = v;
    *end = e;
    return true;
}

bool autoScanWide(const char* text, uint64_t* out, const char** end) {
    if (!text) return false;
    char* e = nullptr;
    errno = 0;
    // strtoull accepts a minus sign and negates modulo 2^64, so "-1" gives the largest 64-bit
    // value instead of failing.
    const unsigned long long v = std::strtoull(text, &e, 0);
    if (e == text || errno == ERANGE) return false;
    *out = v;
    *end = e;
    return true;
}

bool autoScanReal(const char* text, float* out, const char** end) {
    if (!text) return false;
    // The decimal syntax decides where the number ends; strtof would also take hexadecimal forms,
    // "inf" and "nan".
    const char* s = text;
    while (std::isspace(static_cast<unsigned char>(*s))) s++;
    if (*s == '+' || *s == '-') s++;
    int digits = 0;
    while (isDigit(*s)) s++, digits++;
    if (*s == '.') {
        s++;
        while (isDigit(*s)) s++, digits++;
    }
    // Digits on either side of the point are enough: ".5" and "5." are numbers, "." and "-" are
    // not.
    if (digits == 0) return false;
    if (*s == 'e' || *s == 'E') {
        const char* x = s + 1;
        if (*x == '+' || *x == '-') x++;
        // An exponent counts only when it has digits. In "2e" the number is 2 and `s` stays on the
        // 'e' for the caller to deal with.
        if (isDigit(*x)) {
            while (isDigit(*x)) x++;
            s = x;
        }
    }
    char* e = nullptr;
    float v = std::strtof(text, &e);
    if (e != s) {
        // strtof read on into a form the decimal syntax stops inside ("0x1p3" is the number 0).
        char buf[64];
        const size_t n = size_t(s - text);
        // `n` includes leading blanks and the sign. A number too long for the buffer is refused;
        // this limit applies only when strtof and the decimal scan disagree about the end.
        if (n >= sizeof buf) return false;
        std::memcpy(buf, text, n);
        buf[n] = '\0';
        v = std::strtof(buf, &e);
        // The copy holds just the decimal part, so strtof must consume all of it for the value to
        // match the reported end.
        if (e != buf + n) return false;
    }
    // Refuses values beyond float range, such as "1e50", for which strtof returns infinity. Values
    // too small for a float are not refused.
    if (!std::isfinite(v)) return false;
    *out = v;
    *end = s;
    return true;
}

// Only the exact text "0" is off. "00" or "0,5:1" goes on to the item parser.
bool autoTextIsOff(const char* text) { return !text || !*text || std::strcmp(text, "0") == 0; }

int32_t autoParseItems(const char* text, const AutoSyntax& syntax, AutoEventList* list, const void* prototype,
                       const char* varName) {
    if (autoTextIsOff(text) || !list || !list->events || list->capacity <= 0) return 0;
    if (list->count < 0 || list->count > list->capacity || !syntaxFits(syntax, list->stride)) {
        std::fprintf(stderr, "[AUTO] %s: the event array does not take this list; ignored\n",
                     varName ? varName : "script");
        return 0;
    }
    const char* seps = syntax.separators ? syntax.separators : AUTO_SEPARATORS;
    int32_t added = 0;
    const char* p = text;
    for (;;) {
        while (isSeparator(*p, seps)) p++;
        if (*p == '\0') break;
        const char* item = p;
        // Tested only once another item has been found, so a list that fills the array exactly,
        // even with trailing separators, prints no message.
        if (list->count >= list->capacity) {
            reportFull(varName, item, seps, list->capacity, added);
            break;
        }
        // The item is parsed directly into the next free slot. If it fails, the half-filled slot
        // lies beyond `count` and is not an event.
        auto* record = reinterpret_cast<unsigned char*>(autoEventAt(*list, list->count));
        long long first = 0, last = 0;
        // `p` moves only on success, and `item` keeps the start of the text for the messages.
        if (!parseItem(p, syntax, record, prototype, list->stride, &first, &last, &p)) {
            reportMalformed(varName, item, seps, added);
            break;
        }
        // One event per frame of a range, all with the same fields.
        for (long long frame = first; frame <= last; frame++) {
            // With 10 slots left, "1-1000:..." adds frames 1 to 10 and returns. The first pass
            // always has room because of the check before the parse.
            if (list->count >= list->capacity) {
                reportFull(varName, item, seps, list->capacity, added);
                return added;
            }
            AutoEventHead* event = autoEventAt(*list, list->count);
            // The first frame's event is the parsed record itself, and memcpy onto the same memory
            // is undefined. Later frames copy from it and then overwrite its frame number.
            if (reinterpret_cast<unsigned char*>(event) != record) std::memcpy(event, record, list->stride);
            event->frame = static_cast<int32_t>(frame);
            event->done = 0;
            list->count++;
            added++;
        }
    }
    return added;
}

bool autoEventDue(const AutoEventHead& event, int32_t frame, AutoFire rule) {
    // This only tests; `done` has to be set by whoever acts on the event, otherwise FromFrame and
    // AfterFrame events stay due on every later frame.
    if (event.done || event.frame < 0) return false;
    switch (rule) {
    // An event at 100 is due at 100 only under AtFrame, from 100 on under FromFrame, and from 101
    // on under AfterFrame. An AtFrame event is missed if its frame is never tested.
    case AutoFire::AtFrame: return frame == event.frame;
    case AutoFire::FromFrame: return frame >= event.frame;
    case AutoFire::AfterFrame: return frame > event.frame;
    }
    return false;
}

// ---- Button patterns ----

void autoParsePattern(PcScriptedPattern* pattern, const char* text, const char* varName) {
    if (!pattern) return;
    // Set before the early exits, so an off or malformed pattern is parsed once and its message is
    // not printed again on every frame.
    pattern->parsed = 1;
    pattern->count = 0;
    if (autoTextIsOff(text)) return;
    const char* name = varName ? varName : "pattern";
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t') p++;
        if (*p == '\0') break;
        const char* item = p;
        if (pattern->count >= AUTO_PATTERN_MAX_RANGES) {
            std::fprintf(stderr, "[AUTO] %s: no room for more than %d ranges; the pattern is cut at '%.*s'\n", name,
                         AUTO_PATTERN_MAX_RANGES, quoteLength(item, ","), item);
            break;
        }
        long long start = 0;
        const char* q = p;
        if (!autoScanInt(p, 10, INT32_MIN, INT32_MAX, &start, &q)) {
            std::fprintf(stderr, "[AUTO] %s: the pattern ends at the malformed item '%.*s'; %d range(s) kept\n", name,
                         quoteLength(item, ","), item, pattern->count);
            break;
        }
        // Used when the item has no colon: "30" covers frames 30 and 31.
        long long length = 2;
        if (*q == ':') {
            char* e = nullptr;
            errno = 0;
            const long long v = std::strtoll(q + 1, &e, 10); // saturates when too large
            // Equal pointers mean no digits after the colon, so "30:" covers frame 30 alone, and
            // so does "30:0".
            length = e == q + 1 ? 1 : v;
            if (length < 1) length = 1;
        }
        // The comparison subtracts instead of adding because `length` can be as large as
        // LLONG_MAX, where start + length would overflow. Such a range ends at INT32_MAX.
        const long long last = length - 1 > INT32_MAX - start ? INT32_MAX : start + length - 1;
        pattern->first[pattern->count] = static_cast<int32_t>(start);
        pattern->last[pattern->count] = static_cast<int32_t>(last);
        pattern->count++;
        // The rest of the item is skipped up to the next comma.
        const char* comma = std::strchr(q, ',');
        // Only a comma separates items here. In "30 40" the 40 is skipped as the rest of the first
        // item, and in "10,,20" the pattern ends at the empty item.
        if (!comma) break;
        p = comma + 1;
    }
}

// ---- Object-tag and stage-flag lists ----

const AutoSyntax g_autoObjectTagSyntax = {
    AUTO_SEPARATORS, 0, AutoFrames::One, 2, -1,
    {{AutoFieldKind::Int, AUTO_FIELD_BASE0, offsetof(PcScriptedObjectTagEvent, tag), nullptr},
     {AutoFieldKind::Real, AUTO_FIELD_OPTIONAL, offsetof(PcScriptedObjectTagEvent, amount), nullptr}},
};

// The frame also uses the automatic base, so "0x64:0x10" sets flags 16 at frame 100.
const AutoSyntax g_autoStageFlagSyntax = {
    AUTO_SEPARATORS, 0, AutoFrames::One, 1, -1,
    {{AutoFieldKind::Unsigned, AUTO_FIELD_BASE0, offsetof(PcScriptedStageFlagEvent, flags), nullptr}},
};

namespace {

// Wraps a caller's typed array as an AutoEventList for autoParseItems. `*count` is both input and
// output: new events go after the existing ones, so several texts can be gathered by repeated
// calls.
template <class Event>
int32_t parseInto(const char* text, const AutoSyntax& syntax, std::span<Event> events, int32_t* count,
                  const Event& prototype, const char* varName) {
    if (!count) return 0;
    // A larger span is clamped because the list's capacity is an int32_t.
    const size_t room = events.size() < size_t(INT32_MAX) ? events.size() : size_t(INT32_MAX);
    AutoEventList list{events.data(), sizeof(Event), static_cast<int32_t>(room), *count};
    const int32_t added = autoParseItems(text, syntax, &list, &prototype, varName);
    *count = list.count;
    return added;
}

} // namespace

int32_t pcParseScriptedObjectTagEvents(const char* text, std::span<PcScriptedObjectTagEvent> events, int32_t* count,
                                       float defaultAmount, const char* varName) {
    PcScriptedObjectTagEvent prototype{};
    // The default sits in the prototype, so an item "60:5" takes `defaultAmount` while "60:5:2.5"
    // overwrites it.
    prototype.amount = defaultAmount;
    return parseInto(text, g_autoObjectTagSyntax, events, count, prototype, varName);
}

int32_t pcParseScriptedStageFlagEvents(const char* text, std::span<PcScriptedStageFlagEvent> events, int32_t* count,
                                       const char* varName) {
    return parseInto(text, g_autoStageFlagSyntax, events, count, PcScriptedStageFlagEvent{}, varName);
}

// ---- Player and camera lists ----

namespace {
using K = AutoFieldKind;
constexpr uint8_t OPT = AUTO_FIELD_OPTIONAL, LENIENT = AUTO_FIELD_LENIENT, ABSENT = AUTO_FIELD_EMPTY_IS_ABSENT;
} // namespace

// The frame is decimal but the value uses the automatic base. The number is stored as given;
// nothing here reduces it to 0 or 1.
const AutoSyntax g_autoAutoAimSyntax = {
    AUTO_SEPARATORS_SEMICOLON, 10, AutoFrames::One, 1, -1,
    {{K::Int, AUTO_FIELD_BASE0, offsetof(PcScriptedAutoAimEvent, enabled), nullptr}},
};

// "60:12" gives one field and "60:12:1.5" gives two, which reaches AUTO_WARP_OFFSET_FIELDS. The
// count is stored because a left-out offset and a given 0 would otherwise look alike.
const AutoSyntax g_autoWarpSyntax = {
    AUTO_SEPARATORS, 10, AutoFrames::One, 4, offsetof(PcScriptedWarpEvent, fieldsGiven),
    {{K::Int, 0, offsetof(PcScriptedWarpEvent, pad), nullptr},
     {K::Real, OPT, offsetof(PcScriptedWarpEvent, right), nullptr},
     {K::Real, OPT, offsetof(PcScriptedWarpEvent, forward), nullptr},
     {K::Real, OPT, offsetof(PcScriptedWarpEvent, height), nullptr}},
};

// A distance without digits reads 0; an angle without digits counts as left out.
const AutoSyntax g_autoWarpChrSyntax = {
    AUTO_SEPARATORS, 10, AutoFrames::One, 3, offsetof(PcScriptedWarpChrEvent, fieldsGiven),
    {{K::Int, 0, offsetof(PcScriptedWarpChrEvent, chrNum), nullptr},
     {K::Real, LENIENT, offsetof(PcScriptedWarpChrEvent, distance), nullptr},
     {K::Real, LENIENT | ABSENT, offsetof(PcScriptedWarpChrEvent, angle), nullptr}},
};

// The yaw is lenient, so "60:3:" is kept with a yaw offset of 0.
const AutoSyntax g_autoFaceChrSyntax = {
    AUTO_SEPARATORS, 10, AutoFrames::One, 2, -1,
    {{K::Int, 0, offsetof(PcScriptedFaceChrEvent, chrNum), nullptr},
     {K::Real, LENIENT, offsetof(PcScriptedFaceChrEvent, yawOffset), nullptr}},
};

// "100-102:1:2:3" makes three events with the same coordinates, one each for frames 100, 101 and
// 102.
const AutoSyntax g_autoFaceCoordSyntax = {
    AUTO_SEPARATORS, 10, AutoFrames::Ascending, 5, -1,
    {{K::Real, 0, offsetof(PcScriptedFaceCoordEvent, x), nullptr},
     {K::Real, 0, offsetof(PcScriptedFaceCoordEvent, y), nullptr},
     {K::Real, 0, offsetof(PcScriptedFaceCoordEvent, z), nullptr},
     {K::Real, LENIENT, offsetof(PcScriptedFaceCoordEvent, yawOffset), nullptr},
     {K::Real, LENIENT, offsetof(PcScriptedFaceCoordEvent, pitchOffset), nullptr}},
};

const AutoSyntax g_autoTankFaceSyntax = {
    AUTO_SEPARATORS, 10, AutoFrames::One, 3, -1,
    {{K::Real, 0, offsetof(PcScriptedTankFaceCoordEvent, x), nullptr},
     {K::Real, 0, offsetof(PcScriptedTankFaceCoordEvent, y), nullptr},
     {K::Real, 0, offsetof(PcScriptedTankFaceCoordEvent, z), nullptr}},
};

// The five fields up to the pitch are required. A sixth reaches AUTO_FORCE_PLAYER_HEIGHT_FIELDS,
// and a pad can be given only together with a height.
const AutoSyntax g_autoForcePlayerSyntax = {
    AUTO_SEPARATORS, 10, AutoFrames::Ascending, 7, offsetof(PcScriptedForcePlayerEvent, fieldsGiven),
    {{K::Real, 0, offsetof(PcScriptedForcePlayerEvent, x), nullptr},
     {K::Real, 0, offsetof(PcScriptedForcePlayerEvent, y), nullptr},
     {K::Real, 0, offsetof(PcScriptedForcePlayerEvent, z), nullptr},
     {K::Real, 0, offsetof(PcScriptedForcePlayerEvent, yaw), nullptr},
     {K::Real, 0, offsetof(PcScriptedForcePlayerEvent, pitch), nullptr},
     {K::Real, OPT, offsetof(PcScriptedForcePlayerEvent, height), nullptr},
     {K::Int, OPT, offsetof(PcScriptedForcePlayerEvent, pad), nullptr}},
};

const AutoSyntax g_autoHandAmmoSyntax = {
    AUTO_SEPARATORS, 10, AutoFrames::One, 3, -1,
    {{K::Int, 0, offsetof(PcScriptedHandAmmoEvent, hand), nullptr},
     {K::Int, 0, offsetof(PcScriptedHandAmmoEvent, magazine), nullptr},
     {K::Int, 0, offsetof(PcScriptedHandAmmoEvent, reserve), nullptr}},
};

// These initialisers are positional, so a change in the struct's member order must be repeated
// here. Frame -1 is a placeholder that the parser replaces for every event.
const PcScriptedForcePlayerEvent g_autoForcePlayerDefaults = {{-1, 0}, 0, 0, 0, 0, 0, 0, -1, 0};
const PcScriptedWarpChrEvent g_autoWarpChrDefaults = {{-1, 0}, -1, AUTO_WARP_CHR_DEFAULT_DISTANCE, 0, 0};

int32_t pcParseScriptedFaceCoordEvents(const char* text, std::span<PcScriptedFaceCoordEvent> events, int32_t* count,
                                       const char* varName) {
    return parseInto(text, g_autoFaceCoordSyntax, events, count, PcScriptedFaceCoordEvent{}, varName);
}

int32_t pcParseScriptedForcePlayerEvents(const char* text, std::span<PcScriptedForcePlayerEvent> events,
                                         int32_t* count, const char* varName) {
    return parseInto(text, g_autoForcePlayerSyntax, events, count, g_autoForcePlayerDefaults, varName);
}

bool autoCameraModeFromText(const char* text, int32_t* mode) {
    if (!text || !mode) return false;
    static constexpr struct {
        const char* word;
        int32_t mode;
    } kWords[] = {{"swirl", 3}, {"fp", 4}, {"death", 5}, {"death_sp", 5}, {"death_mp", 6}, {"posend", 7}, {"end", 7}};
    for (const auto& w : kWords) {
        // The whole text must match. With a prefix test "death_mp" would stop at "death" and give
        // 5 instead of 6.
        if (std::strcmp(text, w.word) == 0) {
            *mode = w.mode;
            return true;
        }
    }
    constexpr long long kFirst = 3, kLast = 7; // intro cameras .. scripted cinema
    long long v = 0;
    const char* end = text;
    // The mode range is applied by the scan itself, so "0x5" gives 5, while "8" and "5x" fail and
    // leave `*mode` unchanged.
    if (!autoScanInt(text, 0, kFirst, kLast, &v, &end) || *end != '\0') return false;
    *mode = static_cast<int32_t>(v);
    return true;
}

// ---- Character lists ----

namespace {

struct ModeWord {
    const char* word;
    int32_t mode;
};

// The mode of the first word of `words` that starts `text`; 0 when none does.
int32_t prefixWord(const char* text, const char** end, std::span<const ModeWord> words) {
    if (!text) return 0;
    for (const ModeWord& w : words) {
        const size_t n = std::strlen(w.word);
        // Only the start of the text is compared, since in a list more fields or items follow.
        // "coverage" thus matches "cover" and leaves "age" for the caller. The first match wins,
        // so table order matters when one word begins another.
        if (std::strncmp(text, w.word, n) == 0) {
            if (end) *end = text + n;
            return w.mode;
        }
    }
    return 0;
}

// Turns the mode readers' "0 for none" into the bool that AutoField::word expects. It works
// because no mode in these tables is 0.
bool wordField(int32_t mode, int32_t* value) {
    if (mode == 0) return false;
    *value = mode;
    return true;
}

// What the list readers take before the modes' own readers.
constexpr ModeWord kMoveListWords[] = {{"runfrom", AUTO_MOVE_RUNFROM}, {"cover", AUTO_MOVE_COVER}};
constexpr ModeWord kReactListWords[] = {{"point", AUTO_REACT_POINT}, {"look", AUTO_REACT_LOOK}};

} // namespace

// The codes are compared as text, not scanned as numbers: "20" means sidestep, while "0x20" and
// the plain mode number "3" match nothing.
int32_t pcParseScriptedAIMoveMode(const char* text, const char** end) {
    // Whole words before the short forms and codes; the codes are the AI commands' numbers.
    static constexpr ModeWord kWords[] = {
        {"sidestep", AUTO_MOVE_SIDESTEP}, {"sidehop", AUTO_MOVE_SIDEHOP},   {"siderun", AUTO_MOVE_SIDERUN},
        {"firewalk", AUTO_MOVE_FIREWALK}, {"firerun", AUTO_MOVE_FIRERUN},   {"fireroll", AUTO_MOVE_FIREROLL},
        {"27", AUTO_MOVE_RUNFROM},        {"2B", AUTO_MOVE_COVER},          {"2b", AUTO_MOVE_COVER},
        {"20", AUTO_MOVE_SIDESTEP},       {"21", AUTO_MOVE_SIDEHOP},        {"22", AUTO_MOVE_SIDERUN},
        {"23", AUTO_MOVE_FIREWALK},       {"24", AUTO_MOVE_FIRERUN},        {"25", AUTO_MOVE_FIREROLL},
        {"ss", AUTO_MOVE_SIDESTEP},       {"sh", AUTO_MOVE_SIDEHOP},        {"sr", AUTO_MOVE_SIDERUN},
        {"fw", AUTO_MOVE_FIREWALK},       {"fr", AUTO_MOVE_FIRERUN},        {"fo", AUTO_MOVE_FIREROLL},
    };
    return prefixWord(text, end, kWords);
}

int32_t pcParseScriptedAIReactMode(const char* text, const char** end) {
    static constexpr ModeWord kWords[] = {
        {"surrender", AUTO_REACT_SURRENDER},
        {"alarm", AUTO_REACT_ALARM},
        {"drop_surrender", AUTO_REACT_DROP_SURRENDER},
        {"drop_fresh_right", AUTO_REACT_DROP_FRESH_RIGHT},
    };
    if (const int32_t mode = prefixWord(text, end, kWords)) return mode;
    long long v = 0;
    const char* e = text;
    // autoScanInt would accept blanks or a sign first; the digit test keeps those out. "0x3" gives
    // 3, and "7" is outside the range and gives 0.
    if (!text || !isDigit(*text) || !autoScanInt(text, 0, AUTO_REACT_POINT, AUTO_REACT_DROP_FRESH_RIGHT, &v, &e))
        return 0;
    if (end) *end = e;
    return static_cast<int32_t>(v);
}

bool autoAIMoveModeWord(const char* text, const char** end, int32_t* value) {
    // "runfrom" and "cover" are taken only here; pcParseScriptedAIMoveMode knows those two modes
    // by their codes alone.
    if (const int32_t mode = prefixWord(text, end, kMoveListWords)) return wordField(mode, value);
    return wordField(pcParseScriptedAIMoveMode(text, end), value);
}

bool autoAIReactModeWord(const char* text, const char** end, int32_t* value) {
    if (const int32_t mode = prefixWord(text, end, kReactListWords)) return wordField(mode, value);
    return wordField(pcParseScriptedAIReactMode(text, end), value);
}

bool autoRollSideWord(const char* text, const char** end, int32_t* value) {
    if (!text) return false;
    const char c = *text;
    // One letter is the whole word. In "left" the 'l' is taken and "eft" is left over, which then
    // ends the list as a malformed item after this event is kept.
    if (c == 'L' || c == 'l' || c == 'R' || c == 'r') {
        *value = (c == 'L' || c == 'l') ? AUTO_ROLL_LEFT : AUTO_ROLL_RIGHT;
        *end = text + 1;
        return true;
    }
    long long v = 0;
    // Any 32-bit number is stored as it is, without being reduced to the two side values.
    if (!autoScanInt(text, 10, INT32_MIN, INT32_MAX, &v, end)) return false;
    *value = static_cast<int32_t>(v);
    return true;
}

bool autoGuardSpawnModeWord(const char* text, const char** end, int32_t* value) {
    static constexpr ModeWord kWords[] = {{"clone", AUTO_GUARD_SPAWN_CLONE}, {"chr", AUTO_GUARD_SPAWN_NEXT_TO}};
    if (const int32_t mode = prefixWord(text, end, kWords)) return wordField(mode, value);
    long long v = 0;
    // The scan's limits are the two modes themselves, so "0" and "3" fail just like an unknown
    // word.
    if (!autoScanInt(text, 0, AUTO_GUARD_SPAWN_NEXT_TO, AUTO_GUARD_SPAWN_CLONE, &v, end)) return false;
    *value = static_cast<int32_t>(v);
    return true;
}

namespace {
constexpr uint8_t B0 = AUTO_FIELD_BASE0;
} // namespace

// Every number here uses the automatic base: "0x64:010:5" is frame 100, chr 8, list 5.
const AutoSyntax g_autoSetChrAISyntax = {
    AUTO_SEPARATORS, 0, AutoFrames::One, 2, -1,
    {{K::Int, B0, offsetof(PcScriptedSetChrAIEvent, chrNum), nullptr},
     {K::Int, B0, offsetof(PcScriptedSetChrAIEvent, listId), nullptr}},
};

// Both masks are required, so an item that only sets flags still has to end in ":0".
const AutoSyntax g_autoChrFlagSyntax = {
    AUTO_SEPARATORS, 0, AutoFrames::One, 3, -1,
    {{K::Int, B0, offsetof(PcScriptedChrFlagEvent, chrNum), nullptr},
     {K::Unsigned, B0, offsetof(PcScriptedChrFlagEvent, set), nullptr},
     {K::Unsigned, B0, offsetof(PcScriptedChrFlagEvent, clear), nullptr}},
};

// "50:7" keeps the prototype's amount, whereas "50:7:" stores 0.
const AutoSyntax g_autoDamageChrSyntax = {
    AUTO_SEPARATORS, 10, AutoFrames::One, 2, -1,
    {{K::Int, 0, offsetof(PcScriptedDamageChrEvent, chrNum), nullptr},
     {K::Real, LENIENT, offsetof(PcScriptedDamageChrEvent, amount), nullptr}},
};

// An empty side, as in "50:7:", is stored as 0, which is AUTO_ROLL_RIGHT.
const AutoSyntax g_autoAttackRollSyntax = {
    AUTO_SEPARATORS, 10, AutoFrames::One, 2, -1,
    {{K::Int, 0, offsetof(PcScriptedAttackRollEvent, chrNum), nullptr},
     {K::Word, LENIENT, offsetof(PcScriptedAttackRollEvent, side), autoRollSideWord}},
};

// This list and the reaction list below share one record type and differ only in the word reader,
// so a mode number has meaning only together with the list it came from.
const AutoSyntax g_autoAIMoveSyntax = {
    AUTO_SEPARATORS, 10, AutoFrames::One, 2, -1,
    {{K::Int, 0, offsetof(PcScriptedChrModeEvent, chrNum), nullptr},
     {K::Word, 0, offsetof(PcScriptedChrModeEvent, mode), autoAIMoveModeWord}},
};

const AutoSyntax g_autoAIReactSyntax = {
    AUTO_SEPARATORS, 10, AutoFrames::One, 2, -1,
    {{K::Int, 0, offsetof(PcScriptedChrModeEvent, chrNum), nullptr},
     {K::Word, 0, offsetof(PcScriptedChrModeEvent, mode), autoAIReactModeWord}},
};

// "20:3:5:" is accepted and stores 0 in `stop`, the lenient reading of an empty last field.
const AutoSyntax g_autoChrToPadSyntax = {
    AUTO_SEPARATORS, 0, AutoFrames::One, 3, -1,
    {{K::Int, B0, offsetof(PcScriptedChrToPadEvent, chrNum), nullptr},
     {K::Int, B0, offsetof(PcScriptedChrToPadEvent, pad), nullptr},
     {K::Int, B0 | LENIENT, offsetof(PcScriptedChrToPadEvent, stop), nullptr}},
};

// `stop` can be reached only through `pad`, so an item that wants it without a pad writes -1 for
// the pad, as in "10:3:0:0:0:90:-1:1".
const AutoSyntax g_autoForceChrSyntax = {
    AUTO_SEPARATORS_SEMICOLON, 10, AutoFrames::EitherOrder, 7, -1,
    {{K::Int, 0, offsetof(PcScriptedForceChrEvent, chrNum), nullptr},
     {K::Real, 0, offsetof(PcScriptedForceChrEvent, x), nullptr},
     {K::Real, 0, offsetof(PcScriptedForceChrEvent, y), nullptr},
     {K::Real, 0, offsetof(PcScriptedForceChrEvent, z), nullptr},
     {K::Real, 0, offsetof(PcScriptedForceChrEvent, yaw), nullptr},
     {K::Int, OPT, offsetof(PcScriptedForceChrEvent, pad), nullptr},
     {K::Int, OPT, offsetof(PcScriptedForceChrEvent, stop), nullptr}},
};

// The mode needs no base flag because its reader scans numbers in the automatic base itself. In
// "40:clone:5:6" the source is 5, the target 6, and the body, head and list stay at the
// prototype's -1.
const AutoSyntax g_autoGuardSpawnSyntax = {
    AUTO_SEPARATORS, 0, AutoFrames::One, 8, -1,
    {{K::Word, 0, offsetof(PcScriptedGuardSpawnEvent, kind), autoGuardSpawnModeWord},
     {K::Int, B0, offsetof(PcScriptedGuardSpawnEvent, chrNum), nullptr},
     {K::Int, B0, offsetof(PcScriptedGuardSpawnEvent, newChrNum), nullptr},
     {K::Int, B0 | OPT, offsetof(PcScriptedGuardSpawnEvent, body), nullptr},
     {K::Int, B0 | OPT, offsetof(PcScriptedGuardSpawnEvent, head), nullptr},
     {K::Int, B0 | OPT, offsetof(PcScriptedGuardSpawnEvent, aiList), nullptr},
     {K::Unsigned, B0 | OPT, offsetof(PcScriptedGuardSpawnEvent, flags), nullptr},
     {K::Int, B0 | OPT, offsetof(PcScriptedGuardSpawnEvent, allowSeen), nullptr}},
};

// Matters when the amount is left out: the event then carries AUTO_DAMAGE_CHR_DEFAULT from here.
const PcScriptedDamageChrEvent g_autoDamageChrDefaults = {{-1, 0}, -1, AUTO_DAMAGE_CHR_DEFAULT};
const PcScriptedForceChrEvent g_autoForceChrDefaults = {{-1, 0}, -1, 0, 0, 0, 0, -1, 0};
// Also the starting record for guardSpawnFallback, which depends on the mode being preset here
// when its variable is unset.
const PcScriptedGuardSpawnEvent g_autoGuardSpawnDefaults = {
    {-1, 0}, AUTO_GUARD_SPAWN_NEXT_TO, -1, -1, -1, -1, -1, 0, 0};

int32_t pcParseScriptedForceChrEvents(const char* text, std::span<PcScriptedForceChrEvent> events, int32_t* count,
                                      const char* varName) {
    return parseInto(text, g_autoForceChrSyntax, events, count, g_autoForceChrDefaults, varName);
}

// ---- Mission end and solo unlocks ----

bool autoMissionResultFromText(const char* text, int32_t* result) {
    if (!result) return false;
    // Compared with strcmp below, so each variant such as "fail" and "failed" needs its own entry,
    // and other spellings or upper case are refused.
    static constexpr ModeWord kWords[] = {
        {"success", AUTO_MISSION_SUCCESS}, {"complete", AUTO_MISSION_SUCCESS}, {"completed", AUTO_MISSION_SUCCESS},
        {"fail", AUTO_MISSION_FAIL},       {"failed", AUTO_MISSION_FAIL},      {"abort", AUTO_MISSION_ABORT},
        {"aborted", AUTO_MISSION_ABORT},   {"kia", AUTO_MISSION_KIA},          {"dead", AUTO_MISSION_KIA},
    };
    if (!text || !*text) {
        *result = AUTO_MISSION_SUCCESS;
        return true;
    }
    for (const ModeWord& w : kWords) {
        if (std::strcmp(text, w.word) == 0) {
            *result = w.mode;
            return true;
        }
    }
    return false;
}

namespace {

const char* skipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t') p++;
    return p;
}

// A decimal number after optional blanks; false without digits.
bool unlockNumber(const char* p, long long* out, const char** end) {
    p = skipBlanks(p);
    // Requires a digit, after an optional sign, right behind the blanks, because strtoll would by
    // itself skip further white space such as line breaks. The scan can still fail on a number
    // outside 32 bits.
    if (!isDigit(*p) && !((*p == '-' || *p == '+') && isDigit(p[1]))) return false;
    return autoScanInt(p, 10, INT32_MIN, INT32_MAX, out, end);
}

} // namespace

bool autoParseSoloUnlocks(const char* text, std::span<AutoSoloUnlockItem> items, int32_t* count) {
    if (!count) return true;
    *count = 0;
    if (!text) return true;
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == ',') p++;
        if (*p == '\0') return true;
        // A full array ends the reading with true, as the end of the text does, and the items
        // beyond it are dropped without a message.
        if (size_t(*count) >= items.size()) return true;
        // These defaults are what "all" alone yields: stages 0 to 19, difficulty 2 and the default
        // time.
        AutoSoloUnlockItem item{0, AUTO_UNLOCK_LAST_STAGE, AUTO_UNLOCK_DEFAULT_DIFFICULTY, AUTO_UNLOCK_DEFAULT_TIME};
        long long v = 0;
        if (std::strncmp(p, "all", 3) == 0) {
            p += 3;
        } else {
            if (!unlockNumber(p, &v, &p)) return false;
            item.first = item.last = static_cast<int32_t>(v);
            // The '-' after the first number is the range mark, so "3-5" is 3 to 5. A sign may
            // still precede either number: "-2-4" reads as -2 to 4 and is cut to 0 to 4 below.
            if (*p == '-') {
                if (!unlockNumber(p + 1, &v, &p)) return false;
                item.last = static_cast<int32_t>(v);
            }
        }
        if (*p == ':') {
            if (unlockNumber(p + 1, &v, &p)) {
                item.difficulty = v < INT32_MIN || v > INT32_MAX ? -1 : static_cast<int32_t>(v);
            } else {
                // unlockNumber left `p` on the colon, so stepping over it keeps the default and
                // lets the time be read: "3::500" is stage 3, difficulty 2, time 500.
                p++;
            }
            if (*p == ':') {
                if (unlockNumber(p + 1, &v, &p)) item.time = static_cast<int32_t>(v);
                else p++;
            }
        }
        if (item.first < 0) item.first = 0;
        if (item.last > AUTO_UNLOCK_LAST_STAGE) item.last = AUTO_UNLOCK_LAST_STAGE;
        // Checked after the clamping, which is how a range wholly outside is caught: "15-40"
        // becomes 15 to 19, but "25" becomes 25 to 19 and ends the list.
        if (item.last < item.first || item.difficulty < 0 || item.difficulty > 3) return false;
        items[size_t(*count)] = item;
        (*count)++;
        // The rest of the item is skipped up to the next comma.
        const char* comma = std::strchr(p, ',');
        // As in the button patterns, only a comma starts another item here: in "3 5" the 5 is
        // skipped.
        if (!comma) return true;
        p = comma + 1;
    }
}
