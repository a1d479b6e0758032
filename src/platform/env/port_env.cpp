// port_env.cpp -- the environment switch registry
#include "platform/env/port_env.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

uint32_t g_port_env_generation = 1;

namespace {

std::array<PortEnvEntry, PORT_ENV_MAX_ENTRIES> s_entries;
std::array<std::string, PORT_ENV_MAX_ENTRIES> s_texts;
int s_count = 0;

// Switches are read from per-triangle and per-vertex paths, so a name's address finds its entry
// without comparing text: open addressing from the address to the entry index.
constexpr int kSlotBits = 12;
constexpr int kSlots = 1 << kSlotBits;
struct Slot {
    const char* key;
    int32_t index;
};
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
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(name) * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
}

PortEnvEntry* findEntry(const char* name) {
    const size_t home = slotOf(name);
    for (int probe = 0; probe < kSlots; probe++) {
        Slot& s = s_slots[(home + probe) & (kSlots - 1)];
        if (s.key == name) return &s_entries[s.index];
        if (!s.key) {
            const int i = findByText(name);
            if (i < 0) return nullptr;
            s = Slot{name, i};
            return &s_entries[i];
        }
    }
    const int i = findByText(name);
    return i < 0 ? nullptr : &s_entries[i];
}

PortEnvEntry* appendEntry(const char* name, const char* description, PortEnvType type) {
    if (s_count >= PORT_ENV_MAX_ENTRIES) return nullptr;
    const int i = s_count++;
    s_entries[i] = PortEnvEntry{name, description ? description : "", type, 0, 0, 0, 0, 0, 0.0f, 0.0f, nullptr,
                                PortEnvNumber::None, false, 0, 0.0};
    s_texts[i].clear();
    findEntry(name); // files the address
    return &s_entries[i];
}

void captureText(PortEnvEntry* e, const char* value) {
    std::string& store = s_texts[static_cast<size_t>(e - s_entries.data())];
    e->set = value != nullptr;
    store = value ? value : "";
    e->text = value ? store.c_str() : nullptr;
    e->numberForm = PortEnvNumber::None;
}

// The text as a number in the given form, kept in the entry beside the text it came from.
void storeNumber(PortEnvEntry* e, PortEnvNumber form) {
    const char* v = e->text;
    e->numberForm = form;
    e->hasNumber = false;
    e->number = 0;
    e->realNumber = 0.0;
    if (!v) return;
    char* end = nullptr;
    errno = 0;
    switch (form) {
    case PortEnvNumber::Leading: {
        const long long n = std::strtoll(v, &end, 0);
        if (end == v) return;
        e->number = n;
        break;
    }
    case PortEnvNumber::Decimal: e->number = std::strtoll(v, nullptr, 10); break;
    case PortEnvNumber::Real: {
        const double d = std::strtod(v, &end);
        if (end == v) return;
        e->realNumber = d;
        break;
    }
    case PortEnvNumber::None: return;
    }
    e->hasNumber = true;
}

int32_t parseInt(const char* value, int32_t def) {
    if (!value || value[0] == '\0') return def;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(value, &end, 0);
    if (end == value) return def;
    // Keep out-of-range numbers at the s32 limits rather than wrapping them.
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

int32_t parseBool(const char* value, int32_t def) {
    if (!value || value[0] == '\0') return def;
    return value[0] == '0' ? 0 : 1;
}

float parseFloat(const char* value, float def) {
    if (!value || value[0] == '\0') return def;
    char* end = nullptr;
    const float v = std::strtof(value, &end);
    return end == value ? def : v;
}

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
            e->mismatchWarned = 1;
        }
        return parseTyped(type, std::getenv(name), defInt, defFloat);
    }
    if (!e) e = appendEntry(name, description, type);
    if (!e) return parseTyped(type, std::getenv(name), defInt, defFloat);
    captureText(e, std::getenv(name));
    storeTyped(e, type, defInt, defFloat);
    e->read = 1;
    return {e->current, e->currentFloat};
}

} // namespace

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
    if (e && e->read) return e->text;
    if (!e) e = appendEntry(name, description, PortEnvType::Text);
    if (!e) return std::getenv(name);
    captureText(e, std::getenv(name));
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

bool port_env_on(const char* name, const char* description) {
    const char* v = port_env_text(name, description);
    return v && v[0] != '\0' && std::strcmp(v, "0") != 0;
}

std::optional<int64_t> port_env_number(const char* name, PortEnvNumber form, const char* description) {
    const char* v = port_env_text(name, description);
    PortEnvEntry* e = findEntry(name);
    if (!e || !e->read) {
        // A full table: read the text each time.
        PortEnvEntry scratch{};
        scratch.text = v;
        storeNumber(&scratch, form);
        return scratch.hasNumber ? std::optional<int64_t>(scratch.number) : std::nullopt;
    }
    if (e->numberForm != form) storeNumber(e, form);
    return e->hasNumber ? std::optional<int64_t>(e->number) : std::nullopt;
}

std::optional<double> port_env_real(const char* name, const char* description) {
    const char* v = port_env_text(name, description);
    PortEnvEntry* e = findEntry(name);
    if (!e || !e->read) {
        PortEnvEntry scratch{};
        scratch.text = v;
        storeNumber(&scratch, PortEnvNumber::Real);
        return scratch.hasNumber ? std::optional<double>(scratch.realNumber) : std::nullopt;
    }
    if (e->numberForm != PortEnvNumber::Real) storeNumber(e, PortEnvNumber::Real);
    return e->hasNumber ? std::optional<double>(e->realNumber) : std::nullopt;
}

const char* port_env_text_now(const char* name, const char* description) {
    if (!findEntry(name)) appendEntry(name, description, PortEnvType::Text);
    return std::getenv(name);
}

void port_env_set(const char* name, const char* value) {
    setenv(name, value, 1);
    if (PortEnvEntry* e = findEntry(name)) e->read = 0;
    g_port_env_generation++;
}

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

std::optional<int64_t> PortEnvHold::numberSlow(PortEnvNumber form) {
    const std::optional<int64_t> v = port_env_number(name_, form, description_);
    hold();
    return v;
}

std::optional<double> PortEnvHold::realSlow() {
    const std::optional<double> v = port_env_real(name_, description_);
    hold();
    return v;
}

const PortEnvEntry* port_env_find(const char* name) { return findEntry(name); }

int port_env_count() { return s_count; }

void port_env_reset_for_tests() {
    s_count = 0;
    s_slots.fill(Slot{nullptr, 0});
    g_port_env_generation++;
}
