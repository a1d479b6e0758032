// port_env.cpp -- the environment switch registry
#include "platform/env/port_env.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Looks up environment switches through a table that captures each variable's text once and
// answers later reads from that copy. A name's address leads to its entry; typed values, number
// forms and lists are all parsed from the captured text and kept beside it. When the table is
// full, readers go to the environment on each call instead. This counter ties the registry to the
// holds: they start at generation 0 and it starts at 1, so a new hold takes the slow path first,
// and each bump sends every hold back there.
uint32_t g_port_env_generation = 1;

namespace {

// This array and the two below share one index per switch. They never grow or move, so an entry
// pointer, which holds keep, stays good; text and list pointers in an entry point into the other
// two.
std::array<PortEnvEntry, PORT_ENV_MAX_ENTRIES> s_entries;
std::array<std::string, PORT_ENV_MAX_ENTRIES> s_texts;
std::array<std::vector<int64_t>, PORT_ENV_MAX_ENTRIES> s_lists;
int s_count = 0;

// Switches are read from per-triangle and per-vertex paths, so a name's address finds its entry
// without comparing text: open addressing from the address to the entry index.
constexpr int kSlotBits = 12;
// A power of two, so that a mask wraps the probe. One switch may use several slots, one for each
// address its name is passed under.
constexpr int kSlots = 1 << kSlotBits;
struct Slot {
    const char* key;
    int32_t index;
};
// Static storage starts zeroed, and a null key marks a free slot.
std::array<Slot, kSlots> s_slots;

const char* typeName(PortEnvType t) {
    switch (t) {
    case PortEnvType::Bool: return "bool";
    case PortEnvType::Int: return "int";
    case PortEnvType::Text: return "text";
    case PortEnvType::Float: return "float";
    }
    return "?";
}

int findByText(const char* name) {
    for (int i = 0; i < s_count; i++) {
        if (std::strcmp(s_entries[i].name, name) == 0) return i;
    }
    return -1;
}

size_t slotOf(const char* name) {
    // The multiplication spreads the address bits upward and the shift by 52 keeps the top 12,
    // giving a slot from 0 to 4,095.
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(name) * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
}

// Linear probing by address, with a text search only when the address is new. If two source files
// pass equal names at different addresses, the second misses, matches by text and gets its own
// slot for the same entry. Unknown names are not filed, so they cost a text search each time.
PortEnvEntry* findEntry(const char* name) {
    const size_t home = slotOf(name);
    for (int probe = 0; probe < kSlots; probe++) {
        Slot& s = s_slots[(home + probe) & (kSlots - 1)];
        if (s.key == name) return &s_entries[s.index];
        // Slots are never freed singly, so a free one proves this address is not filed further on.
        if (!s.key) {
            const int i = findByText(name);
            if (i < 0) return nullptr;
            s = Slot{name, i};
            return &s_entries[i];
        }
    }
    // Every slot holds some other address: the entry can still be found by text, just not filed.
    const int i = findByText(name);
    return i < 0 ? nullptr : &s_entries[i];
}

// Call only after findEntry found nothing, since no check for a duplicate is made here. The new
// entry has read = 0 and counts as uncached until a reader captures its text.
PortEnvEntry* appendEntry(const char* name, const char* description, PortEnvType type) {
    if (s_count >= PORT_ENV_MAX_ENTRIES) return nullptr;
    // The count goes up before the findEntry call below, whose text search covers only counted
    // entries.
    const int i = s_count++;
    s_entries[i] = PortEnvEntry{name, description ? description : "", type, 0, 0, 0, 0, 0, 0.0f, 0.0f, nullptr,
                                {}, false, 0, nullptr};
    s_texts[i].clear();
    s_lists[i].clear();
    findEntry(name); // files the address
    return &s_entries[i];
}

// Replaces the text and drops every number and list parsed from the old one. Pointers handed out
// for the earlier text may no longer hold after this.
void captureText(PortEnvEntry* e, const char* value) {
    std::string& store = s_texts[static_cast<size_t>(e - s_entries.data())];
    e->set = value != nullptr;
    store = value ? value : "";
    // Taken after the assignment, which may move the string's storage.
    e->text = value ? store.c_str() : nullptr;
    for (PortEnvReading& r : e->numbers) r.read = false;
    e->listRead = false;
}

// The text as a number in the given form.
PortEnvReading readNumber(const char* v, PortEnvNumber form) {
    // Marked read from the start, so that "no value" is cached as well and not parsed again.
    PortEnvReading r{true, false, 0, 0.0};
    if (!v) return r;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, and WholeDecimal tests it.
    errno = 0;
    switch (form) {
    case PortEnvNumber::Leading:
        r.number = std::strtoll(v, &end, 0);
        r.has = end != v;
        break;
    case PortEnvNumber::Decimal:
        r.number = std::strtoll(v, nullptr, 10);
        // Set but empty text is 0 here, while LooseDecimal below calls it no value; both read
        // "abc" as 0.
        r.has = true;
        break;
    case PortEnvNumber::Real:
        r.real = std::strtod(v, &end);
        r.has = end != v;
        break;
    case PortEnvNumber::LooseDecimal:
        r.number = std::strtoll(v, nullptr, 10);
        r.has = *v != '\0';
        break;
    case PortEnvNumber::LooseReal:
        r.real = std::strtod(v, nullptr);
        r.has = *v != '\0';
        break;
    case PortEnvNumber::WholeDecimal:
        // Past 64 bits is not the number written.
        r.number = std::strtoll(v, &end, 10);
        // "12" passes; "12x" stops at the x, and a number of 20 nines sets ERANGE, so both are
        // refused.
        r.has = end != v && *end == '\0' && errno != ERANGE;
        break;
    case PortEnvNumber::WholeReal:
        r.real = std::strtod(v, &end);
        r.has = end != v && *end == '\0';
        break;
    case PortEnvNumber::None: break;
    }
    // A refused text may have left a partial number, such as 12 from "12x".
    if (!r.has) {
        r.number = 0;
        r.real = 0.0;
    }
    return r;
}

void readList(const char* v, std::vector<int64_t>& out) {
    out.clear();
    for (const char* p = v; p && *p;) {
        char* end = nullptr;
        const long long n = std::strtoll(p, &end, 0);
        // No number starts here, so one character is skipped, which also guarantees progress.
        // "3,0x10;-2" gives 3, 16, -2, and "1-2" gives 1 and -2.
        if (end == p) {
            ++p;
            continue;
        }
        out.push_back(n);
        p = end;
    }
}

// The entry of a switch read for its text, or null when the table is full.
PortEnvEntry* readEntry(const char* name, const char* description, const char** text) {
    *text = port_env_text(name, description);
    PortEnvEntry* e = findEntry(name);
    return e && e->read ? e : nullptr;
}

// With a full table the result lives in one shared scratch that the next such call overwrites, so
// callers copy the value out at once.
const PortEnvReading& reading(const char* name, PortEnvNumber form, const char* description) {
    static PortEnvReading scratch;
    const char* v = nullptr;
    PortEnvEntry* e = readEntry(name, description, &v);
    if (!e) return scratch = readNumber(v, form); // a full table: read the text each time
    PortEnvReading& r = e->numbers[static_cast<int>(form)];
    if (!r.read) r = readNumber(e->text, form);
    return r;
}

int32_t parseInt(const char* value, int32_t def) {
    if (!value || value[0] == '\0') return def;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(value, &end, 0);
    if (end == value) return def;
    // Keep out-of-range numbers at the s32 limits rather than wrapping them.
    if (v > INT32_MAX) return INT32_MAX;
    // Together with the upper limit above, "3000000000" becomes 2147483647. Base 0 applies as
    // well: "010" is 8.
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

int32_t parseBool(const char* value, int32_t def) {
    if (!value || value[0] == '\0') return def;
    // Only the first character counts: "01" is 0 and "off" is 1.
    return value[0] == '0' ? 0 : 1;
}

float parseFloat(const char* value, float def) {
    if (!value || value[0] == '\0') return def;
    char* end = nullptr;
    const float v = std::strtof(value, &end);
    return end == value ? def : v;
}

// Carries either kind of typed value; the member the type does not use is 0.
struct Typed {
    int32_t i;
    float f;
};

Typed parseTyped(PortEnvType type, const char* value, int32_t defInt, float defFloat) {
    switch (type) {
    case PortEnvType::Bool: return {parseBool(value, defInt), 0.0f};
    case PortEnvType::Int: return {parseInt(value, defInt), 0.0f};
    case PortEnvType::Float: return {0, parseFloat(value, defFloat)};
    case PortEnvType::Text: break;
    }
    return {0, 0.0f};
}

// Parses the text already captured, not the environment, so an entry's value and text come from
// the same moment. The default goes into the cached value too.
void storeTyped(PortEnvEntry* e, PortEnvType type, int32_t defInt, float defFloat) {
    const Typed t = parseTyped(type, e->text, defInt, defFloat);
    e->type = type;
    e->defaultValue = defInt;
    e->defaultFloat = defFloat;
    e->current = t.i;
    e->currentFloat = t.f;
}

Typed readTyped(const char* name, PortEnvType type, int32_t defInt, float defFloat, const char* description) {
    PortEnvEntry* e = findEntry(name);
    // The caller's default is not looked at again: if an unset switch was first read with default
    // 5, a later read with default 7 still gets 5.
    if (e && e->read && e->type == type) return {e->current, e->currentFloat};
    if (e && e->read && e->type == PortEnvType::Text) {
        // First typed read of a switch read so far for its text: the cached text gives the value.
        storeTyped(e, type, defInt, defFloat);
        return {e->current, e->currentFloat};
    }
    if (e && e->read) {
        if (!e->mismatchWarned) {
            std::fprintf(stderr,
                         "[port_env] WARNING: '%s' was registered as %s but is now requested as %s; ignoring the "
                         "cached entry and reading the environment directly for this call instead of returning "
                         "a type-punned value.\n",
                         name, typeName(e->type), typeName(type));
            // Kept in the entry, so the warning prints once per switch however often the mismatch
            // recurs.
            e->mismatchWarned = 1;
        }
        return parseTyped(type, std::getenv(name), defInt, defFloat);
    }
    // An entry may exist unread, after port_env_set or port_env_text_now; it is filled again in
    // place and takes the type asked for now.
    if (!e) e = appendEntry(name, description, type);
    if (!e) return parseTyped(type, std::getenv(name), defInt, defFloat);
    captureText(e, std::getenv(name));
    storeTyped(e, type, defInt, defFloat);
    e->read = 1;
    return {e->current, e->currentFloat};
}

} // namespace

// The default is reduced to 0 or 1, so the result is one of those two whatever the caller passes.
int port_env_bool(const char* name, int def, const char* description) {
    return readTyped(name, PortEnvType::Bool, def ? 1 : 0, 0.0f, description).i;
}

int32_t port_env_int(const char* name, int32_t def, const char* description) {
    return readTyped(name, PortEnvType::Int, def, 0.0f, description).i;
}

float port_env_float(const char* name, float def, const char* description) {
    return readTyped(name, PortEnvType::Float, 0, def, description).f;
}

const char* port_env_text(const char* name, const char* description) {
    PortEnvEntry* e = findEntry(name);
    // An entry of any type will do, as typed reads capture the text too.
    if (e && e->read) return e->text;
    if (!e) e = appendEntry(name, description, PortEnvType::Text);
    if (!e) return std::getenv(name);
    captureText(e, std::getenv(name));
    // Marks the entry as having no typed value yet, which lets the first typed read adopt it
    // without a mismatch.
    e->type = PortEnvType::Text;
    e->read = 1;
    return e->text;
}

bool port_env_present(const char* name, const char* description) {
    return port_env_text(name, description) != nullptr;
}

bool port_env_is(const char* name, const char* text, const char* description) {
    const char* v = port_env_text(name, description);
    return v && text && std::strcmp(v, text) == 0;
}

// Compares the whole text, so "00" is on here although port_env_bool reads it as 0.
bool port_env_on(const char* name, const char* description) {
    const char* v = port_env_text(name, description);
    return v && v[0] != '\0' && std::strcmp(v, "0") != 0;
}

// Pass an integer form: a real form fills only the real member, and the number would come back as
// 0.
std::optional<int64_t> port_env_number(const char* name, PortEnvNumber form, const char* description) {
    const PortEnvReading& r = reading(name, form, description);
    return r.has ? std::optional<int64_t>(r.number) : std::nullopt;
}

std::optional<double> port_env_real(const char* name, const char* description, PortEnvNumber form) {
    const PortEnvReading& r = reading(name, form, description);
    return r.has ? std::optional<double>(r.real) : std::nullopt;
}

std::span<const int64_t> port_env_list(const char* name, const char* description) {
    const char* v = nullptr;
    PortEnvEntry* e = readEntry(name, description, &v);
    if (!e) {
        // Static because the returned span points into it; the next list read with a full table
        // overwrites it.
        static std::vector<int64_t> scratch;
        readList(v, scratch);
        return scratch;
    }
    if (!e->listRead) {
        std::vector<int64_t>& store = s_lists[static_cast<size_t>(e - s_entries.data())];
        readList(e->text, store);
        e->list = store.data();
        e->listCount = static_cast<int32_t>(store.size());
        e->listRead = true;
    }
    return {e->list, static_cast<size_t>(e->listCount)};
}

const char* port_env_text_now(const char* name, const char* description) {
    // Registers the switch so that it shows in the registry, but leaves it unread; a cached reader
    // coming later still captures the text itself.
    if (!findEntry(name)) appendEntry(name, description, PortEnvType::Text);
    return std::getenv(name);
}

void port_env_set(const char* name, const char* value) {
    setenv(name, value, 1);
    // Clearing read is enough for registry lookups, but holds do not check it, so the generation
    // must move as well.
    if (PortEnvEntry* e = findEntry(name)) e->read = 0;
    g_port_env_generation++;
}

// Runs after a slow read, which is what makes the entry read. If it returns early the generation
// stays behind, and the next read is slow again.
void PortEnvHold::hold() {
    const PortEnvEntry* e = findEntry(name_);
    if (!e || !e->read) return; // a full table: every read goes to the environment
    entry_ = e;
    generation_ = g_port_env_generation;
}

const char* PortEnvHold::textSlow() {
    const char* v = port_env_text(name_, description_);
    hold();
    return v;
}

// The default matters only on this path. On a type mismatch the entry is still held, but the type
// check in held keeps sending boolean reads here.
bool PortEnvHold::boolSlow(int def) {
    const bool v = port_env_bool(name_, def, description_) != 0;
    hold();
    return v;
}

int32_t PortEnvHold::intSlow(int32_t def) {
    const int32_t v = port_env_int(name_, def, description_);
    hold();
    return v;
}

float PortEnvHold::floatSlow(float def) {
    const float v = port_env_float(name_, def, description_);
    hold();
    return v;
}

// The registry has stored this form in the entry by now, so the next read of the same form is
// served from there.
std::optional<int64_t> PortEnvHold::numberSlow(PortEnvNumber form) {
    const std::optional<int64_t> v = port_env_number(name_, form, description_);
    hold();
    return v;
}

std::optional<double> PortEnvHold::realSlow(PortEnvNumber form) {
    const std::optional<double> v = port_env_real(name_, description_, form);
    hold();
    return v;
}

std::span<const int64_t> PortEnvHold::listSlow() {
    const std::span<const int64_t> v = port_env_list(name_, description_);
    hold();
    return v;
}

// Finding a switch can file the caller's address in a slot, so the name passed here must also live
// for the run.
const PortEnvEntry* port_env_find(const char* name) { return findEntry(name); }

int port_env_count() { return s_count; }

// Slots must be emptied with the count, or they would lead to entries no longer registered. The
// generation moves on and does not return to 1, so holds from before the reset cannot match it.
void port_env_reset_for_tests() {
    s_count = 0;
    s_slots.fill(Slot{nullptr, 0});
    g_port_env_generation++;
}
