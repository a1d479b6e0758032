// port_env.cpp -- the environment switch registry
#include "platform/env/port_env.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::array<PortEnvEntry, PORT_ENV_MAX_ENTRIES> s_entries;
int s_count = 0;

// Text switches keep a copy of their value: the environment may change after the first read.
struct PortEnvText {
    const char* name;
    const char* description;
    char* value; // null when the variable was not set
};
constexpr int PORT_ENV_MAX_TEXTS = 256;
std::array<PortEnvText, PORT_ENV_MAX_TEXTS> s_texts;
int s_textCount = 0;
uint32_t s_generation = 0;

const char* typeName(PortEnvType t) { return t == PortEnvType::Bool ? "bool" : "int"; }

PortEnvEntry* findEntry(const char* name) {
    for (int i = 0; i < s_count; i++) {
        if (std::strcmp(s_entries[i].name, name) == 0) return &s_entries[i];
    }
    return nullptr;
}

int32_t parseValue(PortEnvType type, const char* value, int32_t def) {
    if (!value || value[0] == '\0') return def;
    if (type == PortEnvType::Bool) return value[0] == '0' ? 0 : 1;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(value, &end, 0);
    if (end == value) return def;
    // Keep out-of-range numbers at the s32 limits rather than wrapping them.
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

int32_t readSwitch(const char* name, PortEnvType type, int32_t def, const char* description) {
    PortEnvEntry* e = findEntry(name);
    if (e && e->type == type && e->read) return e->current;
    if (e && e->type != type) {
        if (!e->mismatchWarned) {
            std::fprintf(stderr,
                         "[port_env] WARNING: '%s' was registered as %s but is now requested as %s; ignoring the "
                         "cached entry and reading the environment directly for this call instead of returning "
                         "a type-punned value.\n",
                         name, typeName(e->type), typeName(type));
            e->mismatchWarned = 1;
        }
        return parseValue(type, std::getenv(name), def);
    }
    if (!e) {
        if (s_count >= PORT_ENV_MAX_ENTRIES) return parseValue(type, std::getenv(name), def);
        e = &s_entries[s_count++];
        *e = PortEnvEntry{name, description ? description : "", type, 0, 0, 0, def, def};
    }
    const char* value = std::getenv(name);
    e->set = value != nullptr;
    e->defaultValue = def;
    e->current = parseValue(type, value, def);
    e->read = 1;
    return e->current;
}

}  // namespace

int port_env_bool(const char* name, int def, const char* description) {
    return readSwitch(name, PortEnvType::Bool, def ? 1 : 0, description);
}

int32_t port_env_int(const char* name, int32_t def, const char* description) {
    return readSwitch(name, PortEnvType::Int, def, description);
}

const char* port_env_text(const char* name, const char* description) {
    for (int i = 0; i < s_textCount; i++)
        if (std::strcmp(s_texts[i].name, name) == 0) return s_texts[i].value;
    const char* value = std::getenv(name);
    char* copy = value ? strdup(value) : nullptr;
    if (s_textCount < PORT_ENV_MAX_TEXTS) s_texts[s_textCount++] = PortEnvText{name, description ? description : "", copy};
    return copy;
}

bool port_env_is(const char* name, const char* text, const char* description) {
    const char* v = port_env_text(name, description);
    return v && text && std::strcmp(v, text) == 0;
}

const char* port_env_text_now(const char* name, const char*) { return std::getenv(name); }

const PortEnvEntry* port_env_find(const char* name) { return findEntry(name); }

int port_env_count() { return s_count; }

void port_env_reset_for_tests() {
    s_count = 0;
    for (int i = 0; i < s_textCount; i++) std::free(s_texts[i].value);
    s_textCount = 0;
    ++s_generation;
}

uint32_t port_env_generation() { return s_generation; }
