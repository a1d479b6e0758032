// switches.h -- every HALVO_* switch, declared once in switches.def. A reader names its row
// (sw::HALVO_VERBOSE); the row's kind is its type, so only the one read that kind means compiles.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

#include "platform/env/port_env.h"

#define PORT_SWITCH_PREFIX(text) inline constexpr const char kPortSwitchPrefix[] = text;
#include "platform/env/switches.def"
#undef PORT_SWITCH_PREFIX

// What a switch's text means. Bool: set, not empty and not beginning with '0' (else the reader's
// default); Int, Float: the leading number (else the default), or no value when unset, empty or
// without a number; Dec: the leading decimal number as atoi reads it (0 when set without one), or
// no value when unset; List: the numbers in the text, in any base; Text: the text itself (null when
// unset); Present: set at all, "" and "0" included; Is: set to one exact text; On: set, not empty
// and not exactly "0"; Now: the text, read again on every call. Numbers are read in 64 bits.
// Dec and Float rows have two more readings: loose() as atoi and atof read the text (0 without a
// number) with unset or empty text as no value, and whole() for readers that take only text wholly
// a number and name the text they refuse.
enum class PortSwitchKind : int32_t { Bool, Int, Float, Dec, List, Text, Present, Is, On, Now };

struct PortSwitchRow {
    const char* name;
    PortSwitchKind kind;
    const char* help;
};

// A name with two meanings has a second row (PORT_SWITCH_ALSO) whose identifier adds its kind.
enum class PortSwitchId : int32_t {
#define PORT_SWITCH(name, kind, help) name,
#define PORT_SWITCH_ALSO(name, kind, help) name##_##kind,
#include "platform/env/switches.def"
#undef PORT_SWITCH
#undef PORT_SWITCH_ALSO
    Count
};

constexpr int PORT_SWITCH_COUNT = static_cast<int>(PortSwitchId::Count);

extern const PortSwitchRow g_port_switches[PORT_SWITCH_COUNT];
// One hold per row: reads on hot paths cost a generation compare once the row has been read.
extern PortEnvHold g_port_switch_holds[PORT_SWITCH_COUNT];

struct PortSwitch {
    PortSwitchId id;
    const char* name() const { return g_port_switches[static_cast<int>(id)].name; }
    const char* help() const { return g_port_switches[static_cast<int>(id)].help; }

protected:
    PortEnvHold& hold() const { return g_port_switch_holds[static_cast<int>(id)]; }
};

struct PortSwitchBool : PortSwitch {
    bool boolean(int def) const { return hold().boolean(def); }
};
struct PortSwitchInt : PortSwitch {
    int32_t integer(int32_t def) const { return hold().integer(def); }
    std::optional<int64_t> value() const { return hold().number(PortEnvNumber::Leading); }
};
struct PortSwitchFloat : PortSwitch {
    float real(float def) const { return hold().real(def); }
    std::optional<double> value() const { return hold().realNumber(); }
    std::optional<double> loose() const { return hold().realNumber(PortEnvNumber::LooseReal); }
    PortEnvWhole<double> whole() const { return {hold().realNumber(PortEnvNumber::WholeReal), hold().text()}; }
};
struct PortSwitchDec : PortSwitch {
    std::optional<int64_t> value() const { return hold().number(PortEnvNumber::Decimal); }
    std::optional<int64_t> loose() const { return hold().number(PortEnvNumber::LooseDecimal); }
    PortEnvWhole<int64_t> whole() const { return {hold().number(PortEnvNumber::WholeDecimal), hold().text()}; }
};
struct PortSwitchList : PortSwitch {
    std::span<const int64_t> values() const { return hold().list(); }
};
struct PortSwitchText : PortSwitch {
    const char* text() const { return hold().text(); }
};
struct PortSwitchPresent : PortSwitch {
    bool present() const { return hold().present(); }
};
struct PortSwitchIs : PortSwitch {
    bool is(const char* exact) const { return hold().is(exact); }
};
struct PortSwitchOn : PortSwitch {
    bool on() const { return hold().on(); }
};
struct PortSwitchNow : PortSwitch {
    const char* now() const { return port_env_text_now(name(), help()); }
};

namespace sw {
#define PORT_SWITCH(name, kind, help) inline constexpr PortSwitch##kind name{{PortSwitchId::name}};
#define PORT_SWITCH_ALSO(name, kind, help)                                                                             \
    inline constexpr PortSwitch##kind name##_##kind{{PortSwitchId::name##_##kind}};
#include "platform/env/switches.def"
#undef PORT_SWITCH
#undef PORT_SWITCH_ALSO
} // namespace sw

// The program's own write to a switch (see port_env_set).
inline void port_switch_set(const PortSwitch& s, const char* value) { port_env_set(s.name(), value); }

// The kind's name as the list prints it.
const char* port_switch_kind_name(PortSwitchKind kind);
// "--list-switches": one line per row, name, kind and help.
void port_switch_print_list(FILE* out);
