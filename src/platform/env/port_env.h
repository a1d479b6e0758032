// port_env.h -- HALVO_* environment switches: one registry, read once, cached for the run
// (main thread only: reads may add to the registry)
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

// Bool and Int are the typed readers' kinds; Text holds a switch first read for its text (presence,
// exact text, paths, scripts, numbers parsed by their owner); Float is the typed float reader.
enum class PortEnvType : int32_t { Bool = 0, Int = 1, Text = 2, Float = 3 };

// How a switch's text is read as a 64-bit number.
// Leading: the leading number (decimal, 0x hex or leading-zero octal); unset, empty or without a
//   number is no value.
// Decimal: the leading decimal number as atoi reads it (set text without one is 0); only unset is
//   no value.
// Real: the leading decimal or hex floating-point number; unset, empty or without a number is no value.
// LooseDecimal, LooseReal: the leading number as atoi and atof read it (0 when the text has none);
//   unset or empty is no value.
// WholeDecimal, WholeReal: the text wholly one number, as strtoll (decimal, within 64 bits) and
//   strtod read it, leading blanks allowed; unset or any other text is no value.
enum class PortEnvNumber : int32_t {
    None = 0,
    Leading = 1,
    Decimal = 2,
    Real = 3,
    LooseDecimal = 4,
    LooseReal = 5,
    WholeDecimal = 6,
    WholeReal = 7,
};
constexpr int PORT_ENV_NUMBER_FORMS = 8;

// The text read in one form: integer forms fill `number`, real forms `real`.
struct PortEnvReading {
    bool read; // read in this form since the text was captured
    bool has;  // a value (else: no value)
    int64_t number;
    double real;
};

// A reading that takes only text wholly a number, with the text it came from (null when unset), so
// the reader can name text it refuses.
template <typename T>
struct PortEnvWhole {
    std::optional<T> value;
    const char* text;
};

// One registered switch. Name and description must be text that lives for the
// run (the registry keeps the pointers, and finds a switch by its name's address first).
struct PortEnvEntry {
    const char* name;
    const char* description;
    PortEnvType type;
    int32_t read;
    int32_t set;
    int32_t mismatchWarned;
    int32_t defaultValue;
    int32_t current;
    float defaultFloat;
    float currentFloat;
    const char* text; // the value as read (the registry's own copy); null when unset
    // The text read as a number, per form, kept beside the text it came from.
    PortEnvReading numbers[PORT_ENV_NUMBER_FORMS];
    // The text read as a list of numbers (listRead false: not read so yet).
    bool listRead;
    int32_t listCount;
    const int64_t* list;
};

constexpr int PORT_ENV_MAX_ENTRIES = 1024;

// 1 when the variable exists, is not empty and does not begin with '0';
// otherwise the default.
int port_env_bool(const char* name, int def, const char* description);
// The leading number (decimal, 0x hex or leading-zero octal) of a non-empty
// variable; otherwise the default.
int32_t port_env_int(const char* name, int32_t def, const char* description);
// The leading decimal or hex floating-point number of a non-empty variable (trailing text
// ignored); otherwise the default.
float port_env_float(const char* name, float def, const char* description);

// The variable's text as first read (empty when set empty), or null when unset. Any switch may be
// read for its text whatever kind its other readers give it: the text is never a punned value.
const char* port_env_text(const char* name, const char* description);
// Presence: the variable exists, whatever its value ("" and "0" included).
bool port_env_present(const char* name, const char* description);
// Exact text: the variable exists and equals the text exactly.
bool port_env_is(const char* name, const char* text, const char* description);
// Value: the variable exists, is not empty and is not exactly "0".
bool port_env_on(const char* name, const char* description);

// port_env_on's rule for a text already read: set, not empty and not exactly "0".
inline bool port_env_value_on(const char* v) { return v && v[0] != '\0' && !(v[0] == '0' && v[1] == '\0'); }

// The variable's text read as a number in the given form (see PortEnvNumber), kept with its text:
// integer forms through port_env_number, real forms through port_env_real.
std::optional<int64_t> port_env_number(const char* name, PortEnvNumber form, const char* description);
std::optional<double> port_env_real(const char* name, const char* description,
                                    PortEnvNumber form = PortEnvNumber::Real);
// The variable's text read as a list: every number strtoll finds from left to right (decimal, 0x hex
// or leading-zero octal), a character where none starts skipped alone; empty when unset. The span
// lives until the switch is read afresh.
std::span<const int64_t> port_env_list(const char* name, const char* description);

// Switches read on every call (never cached): the environment's text now, or null.
const char* port_env_text_now(const char* name, const char* description);

// The program's own writes to a switch (automation runs turning on the background mode): sets the
// process environment and forgets the cached value so the next read sees it.
void port_env_set(const char* name, const char* value);

// Bumped whenever cached readings may change (the program's own writes, the reset for tests); the
// holds below compare against it.
extern uint32_t g_port_env_generation;

// The hold on one switch that the switch table (switches.h) keeps per row, cheap enough for reads
// per vertex, triangle or draw: the first read goes through the registry and keeps its entry, later
// reads take the entry's cached reading directly until the registry's readings change. The reading
// stays the registry's: a hold never keeps a value of its own. Name and description live for the run.
class PortEnvHold {
public:
    constexpr PortEnvHold(const char* name, const char* description) : name_(name), description_(description) {}

    // As port_env_text, port_env_present, port_env_is, port_env_on, port_env_bool, port_env_int and
    // port_env_float.
    const char* text() { return held(PortEnvType::Text) ? entry_->text : textSlow(); }
    bool present() { return text() != nullptr; }
    bool is(const char* exact) {
        const char* v = text();
        return v && std::strcmp(v, exact) == 0;
    }
    bool on() { return port_env_value_on(text()); }
    bool boolean(int def) { return held(PortEnvType::Bool) ? entry_->current != 0 : boolSlow(def); }
    int32_t integer(int32_t def) { return held(PortEnvType::Int) ? entry_->current : intSlow(def); }
    float real(float def) { return held(PortEnvType::Float) ? entry_->currentFloat : floatSlow(def); }
    // As port_env_number and port_env_real.
    std::optional<int64_t> number(PortEnvNumber form) {
        if (!held(PortEnvType::Text) || !entry_->numbers[int(form)].read) return numberSlow(form);
        const PortEnvReading& r = entry_->numbers[int(form)];
        return r.has ? std::optional<int64_t>(r.number) : std::nullopt;
    }
    std::optional<double> realNumber(PortEnvNumber form = PortEnvNumber::Real) {
        if (!held(PortEnvType::Text) || !entry_->numbers[int(form)].read) return realSlow(form);
        const PortEnvReading& r = entry_->numbers[int(form)];
        return r.has ? std::optional<double>(r.real) : std::nullopt;
    }
    // As port_env_list.
    std::span<const int64_t> list() {
        if (!held(PortEnvType::Text) || !entry_->listRead) return listSlow();
        return {entry_->list, size_t(entry_->listCount)};
    }

private:
    // The entry is kept only once read, and stays read until the generation moves on. Any entry
    // serves a text read; a typed read needs an entry of its own type.
    bool held(PortEnvType type) const {
        return generation_ == g_port_env_generation && (type == PortEnvType::Text || entry_->type == type);
    }
    const char* textSlow();
    bool boolSlow(int def);
    int32_t intSlow(int32_t def);
    float floatSlow(float def);
    std::optional<int64_t> numberSlow(PortEnvNumber form);
    std::optional<double> realSlow(PortEnvNumber form);
    std::span<const int64_t> listSlow();
    void hold();

    const char* name_;
    const char* description_;
    const PortEnvEntry* entry_ = nullptr;
    uint32_t generation_ = 0;
};

// Registry inspection for diagnostics and tests.
const PortEnvEntry* port_env_find(const char* name);
int port_env_count();
// Forgets every cached switch (tests only: the game never re-reads).
void port_env_reset_for_tests();
