// engine_entry.cpp -- the engine's one entry: the boot in its fixed order, then the game loop.
#include "engine/engine_entry.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "engine/auto_events.h"
#include "engine/engine_hooks.h"
#include "formats/rom_image_format.h"
#include "game/bg/bg.h"
#include "game/boss/boss.h"
#include "game/chr/chr.h"
#include "game/gfximports/gfx_imports.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/sched/sched.h"
#include "game/tavoview/tavoview.h"
#include "platform/audio/audio_config.h"
#include "platform/boot/crash.h"
#include "platform/boot/rom_search.h"
#include "platform/config/config.h"
#include "platform/env/switches.h"
#include "platform/fs/run_outputs.h"
#include "platform/input/input.h"
#include "platform/log/log_budget.h"
#include "platform/os/os.h"
#include "platform/rom/rom.h"
#include "platform/rom/rom_validate.h"
#include "platform/savedir/savedir.h"
#include "platform/sdl/platform_sdl.h"
#include "platform/tape/tape.h"
#include "platform/watchdog/watchdog.h"
#include "renderer/gfx_public.h"

namespace {

// Boots the engine in one fixed sequence and runs the game until it ends. Command line, tapes,
// save directory and settings come first, and requests that only list or change settings return
// there, before an image is loaded or a window opened. After that the image is read on a second
// thread while the window is made, and both results are settled before audio, graphics and the
// game start. The helpers apply presets, pin settings for reproducible runs and print the start
// lines. The steps lean on g_pcBootOptions and g_pcStartRequest, which must be filled by the
// parser first.
BootStepObserver s_stepObserver = nullptr;

// Reports a boot stage by name just before it runs. Without an observer it does nothing, so the
// calls cost an ordinary run next to nothing.
void step(const char* name) {
    if (s_stepObserver) s_stepObserver(name);
}

const char* kNoImageHelp =
    "[HALVO-PC] No Quellspar ROM found.\n"
    "  * Place your ROM next to the executable (e.g. baserom.u.z64), or\n"
    "  * pass it explicitly:  halvo --rom /path/to/your_rom.z64\n"
    "  Auto-detect also scans: ./, ~/Downloads, ~/Documents, ~/Desktop, ~\n"
    "  You must supply your own legally-dumped ROM (see README.md).\n";

// The first seven states come back through pointers from two calls, the last three straight from
// getters. The arguments must stay in the order of the names in the format, since all are plain
// ints and a swap would go unnoticed.
void printWidenerLine(const char* prefix) {
    int a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0;
    bgGetFaithfulWidenerStates(&a, &b, &c);
    tavoviewGetFaithfulWidenerStates(&d, &e, &f, &g);
    std::printf("[CONFIG] %s: widener states -- PortalEdgeRescue=%d PortalProjectFrustumFallback=%d "
                "VisSupplement=%d DoorFloorCollision=%d FloorReattach=%d RenderCameraClearance=%d "
                "PortalSeedRefresh=%d HatHitList=%d TavoheadGaitClamp=%d PropNeighborVisibility=%d\n",
                prefix, a, b, c, d, e, f, g, chrHatHitListEnabled(), theadGaitClampEnabled(),
                chrPropNeighborVisibilityEnabled());
}

// Returns -1 to go on, else the exit code.
int applyPresets() {
    const PcBootOptions& o = g_pcBootOptions;
    // Each flag becomes 0 or 1 before adding, so the sum counts presets whatever non-zero value a
    // flag holds. Faithful with remaster gives 2, and the boot ends with code 2 before any setting
    // is touched.
    if ((o.faithful != 0) + (o.faithfulHd != 0) + (o.remaster != 0) > 1) {
        std::fprintf(stderr, "[CONFIG] --faithful, --faithful-hd, and --remaster are mutually exclusive.\n");
        return 2;
    }
    if (o.faithful) {
        int n = platformApplyFaithfulPreset();
        configSetSaveSuppressed(1);
        std::printf("[CONFIG] --faithful: pinned %d setting(s) to the pre-remaster baseline (RemasterFX off, native "
                    "res, stock textures, classic FOV, no modern crosshair/hitmarkers, vanilla pad aim, minimap off). "
                    "Read-only session: halvo.ini is not modified.\n", n);
        // Set before the widener line is printed, so that the line is produced with the faithful
        // simulation already on. The remaster branch leaves this flag alone, as it changes only
        // the look.
        g_pcFaithfulSim = 1;
        printWidenerLine("--faithful");
    } else if (o.remaster) {
        int n = platformApplyRemasterPreset();
        configSetSaveSuppressed(1);
        std::printf("[CONFIG] --remaster: enabled %d remaster setting(s) (RemasterFX + SSAO + "
                    "bloom/FXAA/tonemap/grade/vignette/sharpen/dither, 2x SSAA)%s. Launch-only preset; "
                    "env/--config-override still win. halvo.ini not modified.\n", n, "");
    } else if (o.faithfulHd) {
        int n = platformApplyFaithfulHdPreset();
        configSetSaveSuppressed(1);
        g_pcFaithfulSim = 1;
        std::printf("[CONFIG] --faithful-hd: pinned %d setting(s) to the faithful look at 2x SSAA (post-FX off, "
                    "classic FOV/crosshair/aim). Supply Video.TexturePack (HALVO_TEXTURE_PACK=... or "
                    "--config-override Video.TexturePack=...) for HD textures. Read-only session: halvo.ini is not "
                    "modified.\n", n);
        printWidenerLine("--faithful-hd");
    }
    return -1;
}

// A regular file of exactly the image's size: the loader's own checks then pass or fail on reading.
bool imageSized(const char* path) {
    std::error_code ec;
    const std::filesystem::path p(path);
    // Both queries use the overloads that report through `ec` instead of throwing, so a missing or
    // unreadable path just gives false. The size is asked only for a regular file, and `ec` is
    // tested last, after both calls.
    return std::filesystem::is_regular_file(p, ec) && std::filesystem::file_size(p, ec) == romfmt::kImageSize &&
           !ec;
}

// Depends on the parsed options alone, so it can be asked before the presets are applied. Null
// means an ordinary session, whose settings may be saved.
const char* presetName() {
    const PcBootOptions& o = g_pcBootOptions;
    if (o.faithful) return "faithful";
    if (o.remaster) return "remaster";
    if (o.faithfulHd) return "faithful-hd";
    return nullptr;
}

void pinDeterministicFov(const char* key) {
    SettingRecord* r = settingsFind(key);
    if (!r || r->type != SETTING_FLOAT || !r->storage) return;
    // A value from the settings file or from the remaster preset is pinned, while one given by
    // another override source stays, since it was asked for explicitly for this run. That is why
    // this must run after the overrides have been applied.
    if (r->overrideSource != SETTING_SOURCE_NONE && r->overrideSource != SETTING_SOURCE_REMASTER) return;
    float* v = static_cast<float*>(r->storage);
    float def = r->defaultValue.f;
    if (*v == def) return; // NaN compares unequal and is pinned too
    std::fprintf(stderr, "[CONFIG] --deterministic: %s=%.3f differs from the default %.3f; pinning to %.3f for this "
                 "run so the sim-invariance hash is reproducible.\n", key, double(*v), double(def), double(def));
    // For this run only: the save at exit writes what the user had, not the pinned default.
    if (!configPinForRun(key, r->defaultValue)) *v = def;
}

// A missing setting, one of another type or one without storage gives 0 with *found false. The
// caller has to look at *found, because 0 is also a legitimate stored value.
int32_t settingInt(const char* key, bool* found) {
    SettingRecord* r = settingsFind(key);
    *found = r && r->storage && (r->type == SETTING_INT || r->type == SETTING_UINT || r->type == SETTING_ENUM);
    return *found ? *static_cast<int32_t*>(r->storage) : 0;
}

void printStartLine() {
    std::printf("[HALVO-PC] Starting...\n");
    // Multiplayer is tested first and returns, so a level or demo in the same request is not
    // printed. Numbers outside the stage or scenario tables show as "?" and are never used as an
    // index.
    if (g_pcStartRequest.multiplayer) {
        const char* stage = (g_pcStartRequest.mpStage >= 0 && g_pcStartRequest.mpStage < PC_NUM_MP_STAGES) ? kPcMpStages[g_pcStartRequest.mpStage] : "?";
        const char* scen = "?";
        for (const PcMpScenario& s : kPcMpScenarios) {
            if (g_pcStartRequest.mpScenario >= 0 && g_pcStartRequest.mpScenario <= 7 && s.scenario == g_pcStartRequest.mpScenario) {
                scen = s.alias;
                break;
            }
        }
        std::printf("[HALVO-PC] Start multiplayer: %d players, stage %s (MP_STAGE %d), scenario %s (SCENARIO %d)\n",
                    g_pcStartRequest.mpPlayers, stage, g_pcStartRequest.mpStage, scen, g_pcStartRequest.mpScenario);
        return;
    }
    if (g_pcStartRequest.level >= 0) {
        for (const PcStartStage& s : kPcStartStages) {
            if (s.levelId == g_pcStartRequest.level) {
                std::printf("[HALVO-PC] Start stage: %s (mission %d, LEVELID %d)\n", s.name, s.mission, s.levelId);
                return;
            }
        }
        // Reached only when no listed stage has this number. A forced raw number is printed as it
        // is; otherwise control falls through to the demo line, which may print nothing.
        if (g_pcStartRequest.levelForcedRaw) {
            std::printf("[HALVO-PC] Start stage: raw internal LEVELID %d\n", g_pcStartRequest.level);
            return;
        }
    }
    if (g_pcStartRequest.ramrom && g_pcStartRequest.ramrom[0]) std::printf("[HALVO-PC] Start RAMROM demo: %s\n", g_pcStartRequest.ramrom);
}

} // namespace

void bootSetStepObserver(BootStepObserver fn) { s_stepObserver = fn; }

// Gives back the engine's log budget and forgets the scripted events, so a second run in the same
// process does not inherit the first one's.
void engineReset() {
    logBudgetReset(LogArea::Engine);
    autoEventsReset();
}

// Code 2 stands for options that conflict or cannot be applied and for a failed save directory, 1
// for a failed save, display listing, image load or SDL start, and 0 for a settings request that
// was carried out. The parser may also end the run with a code of its own.
int orvex_headless_main(int argc, char** argv) {
    // Before anything is read or installed: a run handed over in-process starts as a fresh one.
    platformReset();
    engineReset();
    // Tells SDL that the program has its own entry point and does not go through SDL's main
    // wrapper. It has to come before SDL is initialised.
    SDL_SetMainReady();
    // Line buffering lets a finished line leave at once even when output goes to a pipe or file,
    // so progress is still readable if the run stops abruptly.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::setvbuf(stderr, nullptr, _IOLBF, 0);
    if (!sw::HALVO_NO_CRASH_HANDLER.present()) crashInstallHandlers();
    engineInstallHooks();

    step("parse");
    int rc = pcParseCommandLine(argc, argv);
    if (rc != PC_PARSE_CONTINUE) return rc;

    step("tapes");
    bool rec = inputTapeIsRecordingRequested(), play = inputTapeIsPlaybackRequested();
    if (rec && play) {
        std::fprintf(stderr, "[HALVO-PC] --record-tape and --play-tape are mutually exclusive.\n");
        return 2;
    }
    if ((rec || play) && g_pcStartRequest.ramrom && g_pcStartRequest.ramrom[0]) {
        std::fprintf(stderr, "[HALVO-PC] input tape and --ramrom cannot be combined.\n");
        return 2;
    }
    // A negative level means none was given. Tapes carry the level and difficulty as session
    // parameters, so both must be known before recording or playback starts.
    if ((rec || play) && g_pcStartRequest.level < 0) {
        std::fprintf(stderr, "[HALVO-PC] --record-tape/--play-tape require --level (direct boot).\n");
        return 2;
    }
    if (rec || play) inputTapeSetSessionParams(g_pcStartRequest.level, g_pcStartRequest.difficulty);

    bool automation_run = g_autoScreenshotExit || (g_traceStatePath && g_traceStatePath[0]);
    // Any one of these three switches being present leaves both defaults alone. They are set here
    // because the window is opened much later and has to find them in place.
    if (automation_run && !sw::HALVO_BACKGROUND_Present.present() && !sw::HALVO_NO_INPUT_GRAB_Present.present() &&
        !sw::HALVO_SHOW_AUTOMATION_WINDOW.present()) {
        port_switch_set(sw::HALVO_BACKGROUND, "1");
        port_switch_set(sw::HALVO_NO_INPUT_GRAB, "1");
    }

    PcBootOptions& o = g_pcBootOptions;
    const char* romPath = o.romPath && o.romPath[0] ? o.romPath : nullptr;
    // These requests all return before the image step, so the search through the user's folders is
    // skipped for them and they work without any image.
    bool needs_no_image = o.listSettings || o.listDisplays || o.dumpConfig || o.resetConfig || o.numConfigSets > 0;
    if (!romPath && !needs_no_image) romPath = romSearchDefault();

    step("savedir");
    if (!savedirInit(o.saveDir)) return 2;

    step("settings");
    // Registration comes before configInit so that the settings already exist when the
    // configuration is brought up.
    platformRegisterConfig();
    portAudioRegisterConfig();
    // A preset session is read-only from its first step: not even a missing file is written.
    if (presetName()) configSetSaveSuppressed(1);
    configInit();
    inputBindingLoad();
    gamepadBindingLoad();
    // Forced after the saved bindings are loaded, because loading afterwards would bring the
    // user's own keys back. A reproducible run then has the same bindings for everyone.
    if (g_deterministic || g_freezeInput) {
        inputBindingForceDefaults(1);
        gamepadBindingForceDefaults(1);
    }

    step("presets");
    rc = applyPresets();
    if (rc >= 0) return rc;
    step("env");
    // The layers go on from weakest to strongest: preset, environment, then --config-override. A
    // later one replaces an earlier one, so with --remaster an environment value for the same
    // setting wins.
    settingsApplyEnvOverrides();
    for (int i = 0; i < o.numConfigOverrides; ++i)
        if (!pcApplyConfigArg(o.configOverrides[i], 1)) return 2;
    // The reset comes before the --config-set loop, so both can be combined: everything returns to
    // its default first, and then the named settings get their new values. In the other order the
    // reset would undo them.
    if (o.resetConfig) settingsResetAllToDefaults();
    for (int i = 0; i < o.numConfigSets; ++i)
        if (!pcApplyConfigArg(o.configSets[i], 0)) return 2;
    if (o.resetConfig || o.numConfigSets > 0) {
        // Both exist only to change halvo.ini, which a preset session never writes.
        if (const char* p = presetName()) {
            std::fprintf(stderr, "[CONFIG] --%s is a read-only session; --config-set/--reset-config cannot be "
                         "saved in it, so nothing was changed.\n", p);
            return 2;
        }
        if (!configSave()) return 1;
    }
    // Runs after the save above, so an explicit settings change is written without the pinned
    // values, and before the listings, which therefore show what a deterministic run would use.
    if (g_deterministic) {
        pinDeterministicFov("Video.FovY");
        pinDeterministicFov("Video.CutsceneFovY");
    }

    // The sections follow one another in a fixed order with a blank line between them. A reset
    // alone prints nothing and returns 0; only a failed display listing turns the code into 1.
    if (o.listSettings || o.dumpConfig || o.listDisplays || o.resetConfig) {
        bool first = true;
        if (o.listSettings) {
            settingsPrintList(stdout);
            first = false;
        }
        if (o.dumpConfig) {
            if (!first) std::printf("\n");
            settingsPrintDump(stdout);
            first = false;
        }
        int ok = 1;
        if (o.listDisplays) {
            if (!first) std::printf("\n");
            ok = platformPrintDisplays(stdout);
        }
        return ok ? 0 : 1;
    }
    if (o.numConfigSets > 0) return 0;

    bool found_ads = false, found_reticle = false;
    int32_t ads = settingInt("Input.AdsEnabled", &found_ads);
    int32_t reticle = settingInt("Input.AdsModernReticle", &found_reticle);
    // The note needs both settings to be found, since a missing one reads as 0 and would look like
    // a reticle switched off.
    if (found_ads && found_reticle && ads != 0 && reticle == 0)
        std::printf("[HALVO-PC] Note: Input.AdsEnabled=1 but Input.AdsModernReticle=0 -- the classic crosshair will "
                    "show while aiming. Set Input.AdsModernReticle=1 in halvo.ini for the modern ADS reticle.\n");

    step("start-line");
    printStartLine();

    // Null here means that no path was given and the search found nothing. The start line has been
    // printed by then, so the help text follows it.
    if (!romPath) {
        std::fputs(kNoImageHelp, stderr);
        return 1;
    }
    step("rom");
    // A file of the image's size is read while the window and its GL context are made (which mostly
    // waits on the display server); any other path fails here, before a window opens.
    int romRc = -1;
    std::thread imageRead;
    // The thread writes romRc by reference, so nobody may read it before the join. From here to
    // the join no path may return either: destroying a std::thread that is still joinable ends the
    // process.
    if (imageSized(romPath)) imageRead = std::thread([&romRc, romPath] { romRc = platformInitRom(romPath); });
    else romRc = platformInitRom(romPath);
    // When no thread was started, romRc is already final and a failure can be reported at once.
    // With a thread running, joinable() is true and romRc is not read.
    if (!imageRead.joinable() && romRc != 0) {
        std::fprintf(stderr, "[HALVO-PC] Failed to load ROM: %s\n", romPath);
        return 1;
    }

    step("sdl");
    // The result is only stored, not acted on, because the image thread may still be running. A
    // failed window start still has to pass the join below.
    const int sdlRc = platformInitSDL();
    if (imageRead.joinable()) imageRead.join();
    if (romRc != 0) {
        std::fprintf(stderr, "[HALVO-PC] Failed to load ROM: %s\n", romPath);
        // A bad image is reported ahead of a failed SDL start, and SDL is shut down only if it did
        // come up.
        if (sdlRc == 0) platformShutdownSDL();
        return 1;
    }
    // The loader takes any 12 MiB file; the launcher's check tells a user who gave the wrong one.
    const QeltRomValidation check = qelt_validate_rom(romPath);
    // A mismatch only prints a message and the boot goes on with the image that was loaded.
    if (!check.ok) std::fprintf(stderr, "[ROM] %s: %s\n", romPath, check.message);
    platformPatchFileTable(g_romData);
    std::printf("[ROM] File table patched with %u-byte ROM\n", g_romSize);
    if (sdlRc != 0) {
        std::fprintf(stderr, "[HALVO-PC] SDL init failed, exiting\n");
        return 1;
    }
    step("audio");
    // Graphics setup has to follow the SDL step, which made the window and its GL context, and all
    // of this has to be ready before bossEntry starts the game.
    portAudioInit();
    gfx_init(gameGfxImports());
    schedulerInitThread();

    std::printf("[HALVO-PC] Entering game loop...\n");
    std::printf("[HALVO-PC] Controls: WASD=move Mouse=look LClick=fire RClick=aim Scroll=weapon R=reload F=interact "
                "C=crouch Q/E=lean Esc=pause  [H for full list]\n");
    step("watchdog");
    // The watchdog starts after the loading steps, so the time they take is not under its watch.
    portWatchdogInit();
    step("game");
    // Returns only when the game loop is over, so the shutdown and the exit code belong to a
    // finished run. The code starts as 0 and platformRunExitCode has the last word on it.
    bossEntry();
    platformShutdownSDL();
    return platformRunExitCode(0);
}
