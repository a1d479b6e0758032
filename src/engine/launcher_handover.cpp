// launcher_handover.cpp -- the launcher's boot request turned into engine options.
#include "engine/boot_config.h"

#include <cstdio>
#include <cstdlib>

#include "engine/engine_entry.h"

namespace {

// Null selects the real engine entry; a test's replacement stays in force until it is set again.
int (*s_entry)(int, char**) = nullptr;

// The fullest request takes 18 entries: the program name, 14 from the config and 3 for the
// screenshot. push does not check this bound, so raise it when options are added.
constexpr int kMaxBootArgs = 24;
// The longest 32-bit int, -2147483648, takes 12 bytes with its NUL.
constexpr int kNumberBufSize = 16;

bool given(const char* text) { return text && *text; }

} // namespace

int orvex_engine_boot(const QeltBootConfig* config) {
    // The vector points into these buffers, so they live until the engine returns.
    char levelBuf[kNumberBufSize], difficultyBuf[kNumberBufSize], playersBuf[kNumberBufSize],
        mpStageBuf[kNumberBufSize];
    char* argv[kMaxBootArgs + 1] = {};
    int argc = 0;
    // Stores the pointer without copying the text; the cast only suits the entry's char**
    // signature.
    auto push = [&](const char* arg) { argv[argc++] = const_cast<char*>(arg); };

    push("halvo");
    if (config) {
        if (given(config->romPath)) {
            push("--rom");
            push(config->romPath);
        }
        if (given(config->saveDir)) {
            push("--savedir");
            push(config->saveDir);
        }
        // A token wins over the numeric id. Id 0 is a real request; only negative ids mean none.
        if (given(config->levelToken)) {
            push("--level");
            push(config->levelToken);
        } else if (config->levelId >= 0) {
            std::snprintf(levelBuf, sizeof levelBuf, "%d", config->levelId);
            push("--level");
            push(levelBuf);
        }
        if (config->difficulty >= 0) {
            std::snprintf(difficultyBuf, sizeof difficultyBuf, "%d", config->difficulty);
            push("--difficulty");
            push(difficultyBuf);
        }
        switch (config->preset) {
        case QELT_PRESET_FAITHFUL: push("--faithful"); break;
        case QELT_PRESET_FAITHFUL_HD: push("--faithful-hd"); break;
        case QELT_PRESET_REMASTER: push("--remaster"); break;
        default: break;
        }
        // The player count and stage are dropped unless multiplayer is set, and a count of 1 or
        // less adds no option.
        if (config->multiplayer) {
            push("--multiplayer");
            if (config->numPlayers > 1) {
                std::snprintf(playersBuf, sizeof playersBuf, "%d", config->numPlayers);
                push("--players");
                push(playersBuf);
            }
            if (config->mpStage >= 0) {
                std::snprintf(mpStageBuf, sizeof mpStageBuf, "%d", config->mpStage);
                push("--mp-stage");
                push(mpStageBuf);
            }
        }
    }
    // Read outside the config test, so it applies to a null config too.
    const char* shotFrame = std::getenv("ORVEX_BOOT_SCREENSHOT_FRAME");
    if (given(shotFrame)) {
        push("--screenshot-frame");
        push(shotFrame);
        push("--screenshot-exit");
    }
    argv[argc] = nullptr;
    return s_entry ? s_entry(argc, argv) : orvex_headless_main(argc, argv);
}

// Passing null restores the real entry.
void orvexEngineBootSetEntryForTest(int (*entry)(int, char**)) { s_entry = entry; }
