// The launcher's boot request turned into the engine's argument vector.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/boot_config.h"

namespace {

// Boots the engine with a recording function in place of its entry and compares the arguments that
// function receives with those expected for each configuration. The recorder fills the shared
// vector below, which bootWith clears before each boot and returns by copy. One environment
// variable adds arguments as well, so the test unsets it before the table runs.
std::vector<std::string> s_bootArgs;

// The 7 comes back through orvex_engine_boot, so the check in bootWith shows both that this
// function ran and that argv ends in a null pointer.
int recordBootArgs(int argc, char** argv) {
    s_bootArgs.assign(argv, argv + argc);
    return argv[argc] == nullptr ? 7 : -1;
}

std::vector<std::string> bootWith(const QeltBootConfig* config) {
    s_bootArgs.clear();
    orvexEngineBootSetEntryForTest(recordBootArgs);
    EXPECT_EQ(orvex_engine_boot(config), 7);
    orvexEngineBootSetEntryForTest(nullptr);
    return s_bootArgs;
}

} // namespace

TEST(LauncherHandover, BootRequestBecomesTheArgumentVector) {
    unsetenv("ORVEX_BOOT_SCREENSHOT_FRAME");
    using V = std::vector<std::string>;
    // For level and difficulty -1 means not given, while 0 is a real value: the case with 0, 0
    // expects --level 0 --difficulty 0. A level name wins over the number, so 33 with dam gives
    // --level dam.
    const QeltBootConfig none{nullptr, nullptr, -1, -1, 0, 0, -1, nullptr, 0};
    const struct {
        QeltBootConfig config;
        V expected;
    } cases[] = {
        {none, V{"halvo"}},
        {{"", "", -1, -1, 0, 0, -1, "", 7}, V{"halvo"}},
        {{nullptr, nullptr, 33, -1, 0, 0, -1, "dam", 0}, V{"halvo", "--level", "dam"}},
        {{nullptr, nullptr, 0, 0, 0, 0, -1, nullptr, 0}, V{"halvo", "--level", "0", "--difficulty", "0"}},
        {{"/roms/a.z64", "/saves", 34, 2, 0, 0, -1, nullptr, 2},
         V{"halvo", "--rom", "/roms/a.z64", "--savedir", "/saves", "--level", "34", "--difficulty", "2",
           "--faithful-hd"}},
        {{nullptr, nullptr, -1, -1, 1, 4, 0, nullptr, 3},
         V{"halvo", "--remaster", "--multiplayer", "--players", "4", "--mp-stage", "0"}},
        {{nullptr, nullptr, -1, -1, 1, 1, -1, nullptr, 1}, V{"halvo", "--faithful", "--multiplayer"}},
        {{nullptr, nullptr, -1, -1, 0, 4, 5, nullptr, 0}, V{"halvo"}}, // players and stage only with multiplayer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.size());
        EXPECT_EQ(bootWith(&c.config), c.expected);
    }
    EXPECT_EQ(bootWith(nullptr), V{"halvo"});

    setenv("ORVEX_BOOT_SCREENSHOT_FRAME", "120", 1);
    EXPECT_EQ(bootWith(nullptr), (V{"halvo", "--screenshot-frame", "120", "--screenshot-exit"}));
    // Index 2 is the dam case, so reordering the table breaks this check.
    EXPECT_EQ(bootWith(&cases[2].config),
              (V{"halvo", "--level", "dam", "--screenshot-frame", "120", "--screenshot-exit"}));
    setenv("ORVEX_BOOT_SCREENSHOT_FRAME", "", 1);
    EXPECT_EQ(bootWith(nullptr), V{"halvo"});
    unsetenv("ORVEX_BOOT_SCREENSHOT_FRAME");
}

