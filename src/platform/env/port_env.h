// port_env.h -- HALVO_* environment switches: typed, read once, cached for the run
#pragma once

#include <cstdint>

enum class PortEnvType : int32_t { Bool = 0, Int = 1 };

// One registered switch. Name and description must be text that lives for
// the run (the registry keeps the pointers).
struct PortEnvEntry {
    const char* name;
    const char* description;
    PortEnvType type;
    int32_t read;
    int32_t set;
    int32_t mismatchWarned;
    int32_t defaultValue;
    int32_t current;
};

constexpr int PORT_ENV_MAX_ENTRIES = 1024;

// 1 when the variable exists, is not empty and does not begin with '0';
// otherwise the default.
int port_env_bool(const char* name, int def, const char* description);
// The leading number (decimal, 0x hex or leading-zero octal) of a non-empty
// variable; otherwise the default.
int32_t port_env_int(const char* name, int32_t def, const char* description);

// The text of a variable, read once and kept for the run; null when it is not set (an empty
// variable gives ""). For paths and other values that are not numbers.
const char* port_env_text(const char* name, const char* description);
// Exact text: the variable exists and equals the text exactly.
bool port_env_is(const char* name, const char* text, const char* description);

// Switches read on every call (never cached): the environment's text now, or null.
const char* port_env_text_now(const char* name, const char* description);

// Registry inspection for diagnostics and tests.
const PortEnvEntry* port_env_find(const char* name);
int port_env_count();
// Forgets every cached switch (tests only: the game never re-reads).
void port_env_reset_for_tests();
// How many times the registry forgot its switches: a hot path that keeps a switch's answer beside it
// reads the switch again when this has moved.
uint32_t port_env_generation();
