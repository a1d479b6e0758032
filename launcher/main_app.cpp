// main_app.cpp -- the program entry: self-test, automation, schema dump, boots, smoke run or launcher.
#include "launcher/main_app.h"

#include <SDL.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/app_config.h"
#include "launcher/app_host.h"
#include "launcher/app_theme.h"
#include "launcher/arg_triage.h"
#include "launcher/diag_log.h"
#include "launcher/overlay.h"
#include "launcher/ui_launcher.h"
#include "launcher/update_check.h"
#include "engine/engine_entry.h"
#include "engine/boot_config.h"
#include "platform/config/qelt_config.h"

namespace {

// Picks one way to run from the command line and environment, then carries it out. Self-test,
// headless and schema dump return before this code creates a window; the other roads share one
// setup of log capture, host, configuration and launcher. Autoplay, handheld and launcher reach
// the engine through the same boot step, whose result becomes the exit code if it returns. The
// smoke run draws a set number of launcher frames without calling that step.
constexpr int kSelfTestPolls = 120;
constexpr int kSelfTestPollMs = 50;
constexpr int kBannerTagBytes = 128;

// Presence alone counts, so a variable set to "0" or to nothing is still set.
bool isSet(AppEnvFn env, const char* name) { return env(name) != nullptr; }

int runSelfTest(int argc, char** argv) {
    qelt_config_init();
    AppConfig::load();
    UpdateCheck_start(argc, argv);
    // Waits at most 120 polls of 50 ms, about six seconds. A check still running then is no error:
    // the banner is queried anyway and the exit code is 0.
    for (int i = 0; i < kSelfTestPolls && !UpdateCheck_isDone(); ++i) SDL_Delay(kSelfTestPollMs);
    char tag[kBannerTagBytes];
    if (UpdateCheck_bannerTag(tag, sizeof tag))
        std::printf("[selftest] banner: %s\n", tag);
    else
        std::printf("[selftest] no banner\n");
    return 0;
}

int runSchemaDump() {
    qelt_config_init();
    const int count = qelt_config_count();
    std::printf("[app] config schema: %d settings\n", count);
    int player = 0, advanced = 0;
    for (int i = 0; i < count; ++i) {
        QeltConfigDesc d;
        // Settings that cannot be read enter neither tier, so player plus advanced may be less
        // than count.
        if (!qelt_config_get(i, &d)) continue;
        if (d.advanced) {
            std::printf("[app] advanced: %s\n", d.fullKey);
            ++advanced;
        } else {
            ++player;
        }
        if (std::strcmp(d.fullKey, "Video.VSync") == 0)
            std::printf("[app] Video.VSync kind=%d live=%d enum_count=%d cur_idx=%d cur_token=%s\n", d.type, d.live,
                        d.enumCount, d.enumIndex, qelt_config_enum_token(d.fullKey, d.enumIndex));
    }
    std::printf("[app] tiers: player=%d advanced=%d\n", player, advanced);
    return 0;
}

// Every field zero, the numbers that mean "not given" -1.
QeltBootConfig emptyBootConfig() {
    QeltBootConfig cfg{};
    cfg.levelId = -1;
    cfg.difficulty = -1;
    cfg.mpStage = -1;
    return cfg;
}

} // namespace

int appSmokeFrameCount(const char* value) {
    if (!value || !*value) return 0;
    const long n = std::strtol(value, nullptr, 10);
    // strtol gives 0 for text without a leading number, so "abc", "0" and "-5" all become one
    // frame, while "12x" becomes 12. Values above INT_MAX are capped before the cast.
    return n <= 0 ? 1 : (n > INT_MAX ? INT_MAX : static_cast<int>(n));
}

AppRoad appChooseRoad(int argc, char** argv, AppEnvFn env) {
    // The first match wins: with both the autoplay and the handheld variable set, the result is
    // Autoplay. Moving a test changes which road such a combination takes.
    if (isSet(env, "ORVEX_UPDATE_CHECK_SELFTEST")) return AppRoad::SelfTest;
    if (qelt_is_automation_invocation(argc, argv)) return AppRoad::Headless;
    if (isSet(env, "ORVEX_APP_DUMP_SCHEMA")) return AppRoad::SchemaDump;
    if (isSet(env, "ORVEX_APP_AUTOPLAY")) return AppRoad::Autoplay;
    if (appSmokeFrameCount(env("ORVEX_APP_SMOKE_FRAMES")) > 0) return AppRoad::Smoke;
    if (isSet(env, "ORVEX_HANDHELD")) return AppRoad::Handheld;
    return AppRoad::Launcher;
}

int appBootStep(AppHost& host, const char* programPath, const QeltBootConfig& cfg) {
    // Window and overlay must be in place before the boot call, since the engine may run the whole
    // game inside it and end the process there.
    platformSetHostWindow(host.window, host.glContext);
    Overlay_install(host.window, programPath);
    return orvex_engine_boot(&cfg);
}

bool appLauncherFrame(AppHost& host, Launcher& launcher, const std::function<void(const QeltBootConfig&)>& boot) {
    if (host.pumpAndShouldQuit()) return false;
    // Read every frame, so a scale changed in the Settings panel applies on the next one.
    AppTheme::setUiScale(qelt_config_get_float("UI.Scale", 1.0f));
    host.beginFrame();
    const LauncherAction action = launcher.draw(host);
    host.endFrame(nullptr);
    // The action is handled only after endFrame, so a boot never starts while the launcher's frame
    // is still open.
    if (action.kind == LAUNCHER_ACTION_QUIT) return false;
    if (action.kind == LAUNCHER_ACTION_LAUNCH) {
        boot(action.boot);
        return false;
    }
    return true;
}

int appMain(int argc, char** argv) {
    // Before anything sets a variable for the boot: "Return to Launcher" restarts with this.
    Overlay_keepStartEnvironment();
    // The lambda adapts getenv, which returns a non-const pointer, to AppEnvFn; it captures
    // nothing, which is what lets it convert to a plain function pointer.
    const AppEnvFn env = [](const char* name) -> const char* { return std::getenv(name); };
    const AppRoad road = appChooseRoad(argc, argv, env);
    if (road == AppRoad::SelfTest) return runSelfTest(argc, argv);
    if (road == AppRoad::Headless) return orvex_headless_main(argc, argv);
    if (road == AppRoad::SchemaDump) return runSchemaDump();

    // The three roads above have already returned, so what they print does not pass through the
    // capture installed here.
    DiagLog_install();
    AppHost host;
    if (!host.init("ORVEX", 1280, 800)) return 1;
    qelt_config_init();
    Launcher launcher;
    launcherInitDefaults(launcher);

    // The engine normally ends the process itself; a code it returns is passed on when it failed.
    int exitCode = 0;
    const char* programPath = argc > 0 && argv ? argv[0] : nullptr;
    // Captures locals by reference, so it must not be kept beyond this call of appMain.
    auto boot = [&](const QeltBootConfig& cfg) { exitCode = appBootStep(host, programPath, cfg); };

    switch (road) {
    case AppRoad::Autoplay: {
        QeltBootConfig cfg = emptyBootConfig();
        cfg.saveDir = std::getenv("ORVEX_APP_SAVEDIR");
        cfg.levelToken = std::getenv("ORVEX_APP_AUTOPLAY_LEVEL");
        boot(cfg);
        break;
    }
    case AppRoad::Smoke: {
        const int frames = appSmokeFrameCount(std::getenv("ORVEX_APP_SMOKE_FRAMES"));
        const char* shot = std::getenv("ORVEX_APP_SMOKE_SHOT");
        bool sawQuit = false;
        for (int i = 0; i < frames; ++i) {
            // The compound assignment does not short-circuit, so events are pumped on each frame
            // even after a quit was seen. The quit is only recorded; the full number of frames is
            // still drawn.
            sawQuit |= host.pumpAndShouldQuit();
            host.beginFrame();
            launcher.draw(host);
            host.endFrame(i == frames - 1 ? shot : nullptr);
        }
        std::printf("[app] smoke: rendered %d frames, drawable %dx%d, sawQuit=%d\n", frames, host.drawableWidth(),
                    host.drawableHeight(), sawQuit ? 1 : 0);
        break;
    }
    case AppRoad::Handheld: {
        QeltBootConfig cfg = emptyBootConfig();
        cfg.romPath = std::getenv("ORVEX_ROM");
        cfg.saveDir = std::getenv("ORVEX_APP_SAVEDIR");
        boot(cfg);
        break;
    }
    default: {
        UpdateCheck_start(argc, argv);
        host.applyLauncherFullscreen(qelt_config_get_int("UI.LauncherFullscreen", 0));
        // The body is empty because the condition does the work: one frame for each test, ending
        // on false.
        while (appLauncherFrame(host, launcher, boot)) {
        }
        UpdateCheck_quiesce();
        break;
    }
    }
    host.shutdown();
    return exitCode;
}
