// fresh_process.h -- runs a scenario in a forked child (fresh statics) and matches what it printed.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// In a forked child, where gtest's own checks would not end it: a failed check says which and ends the
// child with code 1, through exit() so that its logs still drain.
#define CHILD_CHECK(cond)                                                                                           \
    do {                                                                                                            \
        if (!(cond)) {                                                                                              \
            std::fprintf(stderr, "child check failed at line %d: %s\n", __LINE__, #cond);                         \
            std::exit(1);                                                                                           \
        }                                                                                                           \
    } while (0)

namespace testsupport {

// The scenario prints its findings to stdout and the child's whole output must match `expected`.
inline void runFresh(void (*scenario)(), const char* expected) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            scenario();
            std::exit(0);
        },
        testing::ExitedWithCode(0), expected);
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace testsupport
