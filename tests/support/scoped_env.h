// scoped_env.h -- an environment switch set for one test. The switch registry reads each switch once
// and keeps it for the run, so it forgets its switches when the value is set and again when the old
// value comes back: the test sees its value and later tests never see it.
// Header-only: only executables that link the platform include it.
#pragma once
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/env/port_env.h"

namespace testsupport {

class ScopedEnv {
public:
    // A null value unsets the variable for the scope.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
        port_env_reset_for_tests();
    }
    ~ScopedEnv() {
        if (old_) setenv(name_.c_str(), old_->c_str(), 1);
        else unsetenv(name_.c_str());
        port_env_reset_for_tests();
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

} // namespace testsupport
