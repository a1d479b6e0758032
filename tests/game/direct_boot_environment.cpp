// direct_boot_environment.cpp -- game tests start stages as the command line's direct boot does: in
// first person, without the intro. Tests of the intro turn it back on for themselves.
#include <gtest/gtest.h>

#include "game/front/front.h"

namespace {
class DirectBoot : public testing::Environment {
public:
    void SetUp() override { g_pcDirectBootLevelActive = 1; }
};
[[maybe_unused]] testing::Environment* const s_directBoot = testing::AddGlobalTestEnvironment(new DirectBoot);
} // namespace
