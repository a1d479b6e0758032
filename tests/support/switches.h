// switches.h -- tests set HALVO_* switches the user's way, in the environment, and the switch
// registry reads them afresh.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>

#include "platform/env/port_env.h"
#include "platform/env/switches.h"

namespace testsupport {

// Sets (value not null) or unsets one switch; the registry forgets what it had read.
inline void setSwitch(const char* name, const char* value) {
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
    port_env_reset_for_tests();
}
inline void setSwitch(const PortSwitch& s, const char* value) { setSwitch(s.name(), value); }

// Unsets every named switch; the registry forgets what it had read.
template <typename Names>
void clearSwitches(const Names& names) {
    for (const char* name : names) unsetenv(name);
    port_env_reset_for_tests();
}
inline void clearSwitches(std::initializer_list<const char*> names) { clearSwitches<>(names); }

// One switch set (or unset) for a scope, then restored; the registry re-reads it both times.
class ScopedSwitch {
public:
    ScopedSwitch(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setSwitch(name, value);
    }
    ~ScopedSwitch() { setSwitch(name_, old_ ? old_->c_str() : nullptr); }
    ScopedSwitch(const ScopedSwitch&) = delete;
    ScopedSwitch& operator=(const ScopedSwitch&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace testsupport
