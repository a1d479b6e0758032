// The engine's options: the start request they fill and their rejections; the launcher's window.
#include <gtest/gtest.h>

#include <strings.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "config_test_schema.h"
#include "platform/config/config.h"
#include "platform/sdl/host_window.h"
#include "platform/sdl/platform_sdl.h"
#include "support/cli.h"
#include "support/switches.h"

namespace {

using testsupport::Args;

// What one parse gives back: the result code and all it wrote to standard error. The code is
// PC_PARSE_CONTINUE when the boot may go on; otherwise it is the exit code for the process, 2 for
// a rejected option and 0 when the option itself was the whole job.
struct ParseResult {
    int rc;
    std::string err;
};

// The built-in demos as the game's check answers (two of them are enough here).
int knownDemo(const char* name) { return strcasecmp(name, "facility3") == 0 || strcasecmp(name, "train") == 0; }

// Parses from fresh defaults; the vector stays alive because the parse keeps pointers into it.
ParseResult parse(Args& args) {
    // The parse writes into globals, so without this reset a value from the previous table row
    // would still be there for the next.
    pcCommandLineReset();
    // The check of --ramrom names goes through this hook, so these tests need no game behind them.
    pcSetRamromNameHook(knownDemo);
    testing::internal::CaptureStderr();
    int rc = pcParseCommandLine(args.argc(), args.argv());
    return {rc, testing::internal::GetCapturedStderr()};
}

// Makes one readable line of the arguments for the trace of a failing row.
std::string joined(const std::vector<const char*>& list) {
    std::string s;
    for (const char* a : list) s += std::string(a) + " ";
    return s;
}

} // namespace

// Each row gives a command line and the complete request expected from it, so a row also shows
// which fields its option leaves alone. The empty first row holds the defaults. --mission 2,
// --level 34 and the name facility mean the same stage. Any of the multiplayer options, such as
// --players 3, turns multiplayer on by itself. Names match in any letter case, a later --level
// replaces an earlier one, and --ramrom after --level takes the level back to -1.
TEST(CommandLine, AcceptedValuesFillTheStartRequest) {
    const struct {
        std::vector<const char*> args;
        // The expected values stand in the rows in this order. A level of -1 means that none was
        // chosen; 0 cannot serve for that, because --stage-id 0 asks for it.
        int level, difficulty, multiplayer, players, mpStage, scenario, timeLimit;
    } cases[] = {
        {{}, -1, 0, 0, 2, 1, 0, 0},
        {{"--mission", "2"}, 34, 0, 0, 2, 1, 0, 0},
        {{"--level", "34"}, 34, 0, 0, 2, 1, 0, 0},
        {{"--level", "SURFACE"}, 36, 0, 0, 2, 1, 0, 0},
        {{"--level", "Surface 2"}, 43, 0, 0, 2, 1, 0, 0},
        {{"--level", "bunker"}, 9, 0, 0, 2, 1, 0, 0},
        {{"--level", "Egyptian"}, 32, 0, 0, 2, 1, 0, 0},
        {{"--level", "egypt"}, 32, 0, 0, 2, 1, 0, 0},
        {{"--level", "dam", "--level", "cradle"}, 41, 0, 0, 2, 1, 0, 0},
        {{"--difficulty", "Secret"}, -1, 1, 0, 2, 1, 0, 0},
        {{"--difficulty", "k44-MODE"}, -1, 3, 0, 2, 1, 0, 0},
        {{"--difficulty", " 2"}, -1, 2, 0, 2, 1, 0, 0},
        {{"--players", "3"}, -1, 0, 1, 3, 1, 0, 0},
        {{"--mp-stage", "random"}, -1, 0, 1, 2, 0, 0, 0},
        {{"--mp-stage", "Caverns"}, -1, 0, 1, 2, 10, 0, 0},
        {{"--mp-stage", "11"}, -1, 0, 1, 2, 11, 0, 0},
        {{"--scenario", "7"}, -1, 0, 1, 2, 1, 7, 0},
        {{"--scenario", "2V1"}, -1, 0, 1, 2, 1, 7, 0},
        {{"--scenario", "vmx"}, -1, 0, 1, 2, 1, 4, 0},
        {{"--mp-timelimit", "3600"}, -1, 0, 1, 2, 1, 0, 3600},
        {{"--multiplayer"}, -1, 0, 1, 2, 1, 0, 0},
        {{"--stage-id", "77"}, 77, 0, 0, 2, 1, 0, 0},
        {{"--stage-id", "0"}, 0, 0, 0, 2, 1, 0, 0},
        {{"--level", "dam", "--ramrom", "Facility3"}, -1, 0, 0, 2, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.args));
        Args args(c.args);
        ParseResult r = parse(args);
        EXPECT_EQ(r.rc, PC_PARSE_CONTINUE);
        // An accepted option must also be a quiet one: no warning or note is printed for an alias
        // or a different spelling.
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(g_pcStartRequest.level, c.level);
        EXPECT_EQ(g_pcStartRequest.difficulty, c.difficulty);
        EXPECT_EQ(g_pcStartRequest.multiplayer, c.multiplayer);
        EXPECT_EQ(g_pcStartRequest.mpPlayers, c.players);
        EXPECT_EQ(g_pcStartRequest.mpStage, c.mpStage);
        EXPECT_EQ(g_pcStartRequest.mpScenario, c.scenario);
        EXPECT_EQ(g_pcStartRequest.mpTimeLimitSecs, c.timeLimit);
    }
}

// Each row is compared with the complete error text, so a second message or a stray line fails as
// well. Limits are tried from the outside, one step past the accepted range: 21 for a mission, 4
// for a difficulty, 0 and 12 for a multiplayer stage.
TEST(CommandLine, RejectedValuesPrintTheirMessageAndAskForExitTwo) {
    const std::string mpStage = "[HALVO-PC] Unknown --mp-stage. Use a stage name like 'temple' or 'complex',\n"
                                "[HALVO-PC] or a raw MP_STAGE index (1-11).\n";
    const std::string scenario = "[HALVO-PC] Unknown --scenario. Use 'normal' (combat deathmatch), 'tworun',\n"
                                 "[HALVO-PC] 'flagtag', 'velmgun', 'vmx', '2v2', '3v1', or '2v1'.\n";
    const std::string difficulty = "[HALVO-PC] Invalid --difficulty value. Use agent, secret, K4, K44, or 0-3.\n";
    const std::string mission = "[HALVO-PC] Invalid --mission value. Use 1-20 for the solo campaign.\n";
    // The message repeats the value exactly as typed. 4294967297 is 2 to the power 32 plus 1: cut
    // to 32 bits it would become 1, a valid frame, so the range has to be checked before the
    // number is narrowed.
    auto frame = [](const std::string& v) {
        return "[HALVO-PC] Invalid --screenshot-frame value '" + v + "'. Use a frame number from 1 to 2147483647.\n";
    };
    // Unlike a frame number, a game time may be 0. 2147483648 is one more than a 32-bit int can
    // hold.
    auto timer = [](const std::string& v) {
        return "[HALVO-PC] Invalid --screenshot-game-timer value '" + v + "'. Use a game time from 0 to 2147483647.\n";
    };
    // The label becomes part of a file name, so a slash, which would lead into another folder, is
    // refused, and so is a space.
    auto label = [](const std::string& v) {
        return "[HALVO-PC] Invalid --screenshot-label value '" + v +
               "'. Use at most 95 of A-Z, a-z, 0-9, '-', '.' and '_'; screenshots are written in the working folder.\n";
    };
    // Named strings are needed here, since the table keeps just their c_str() pointers and they
    // have to outlive it.
    const std::string tooLongLabel(96, 'l');
    const std::string tooLongSaveDir(960, 'd'); // the folder, "/", a file name and a temporary suffix pass 1,023
    const struct {
        std::vector<const char*> args;
        std::string message;
    } cases[] = {
        {{"--level", "2"},
         "[HALVO-PC] --level 2 is a raw LEVELID, not solo mission 2.\n"
         "[HALVO-PC] If you meant Facility, use --mission 2 or --level facility (raw LEVELID 34).\n"},
        {{"--level", "90"},
         "[HALVO-PC] Raw LEVELID 90 is not a supported direct-boot solo mission.\n"
         "[HALVO-PC] Use --stage-id 90 to force an internal stage id.\n"},
        {{"--level", "surface3"},
         "[HALVO-PC] Unknown level 'surface3'. Use a solo stage name like 'facility' or a raw LEVELID like 34.\n"},
        {{"--level", ""},
         "[HALVO-PC] Unknown level ''. Use a solo stage name like 'facility' or a raw LEVELID like 34.\n"},
        {{"--mission", "21"}, mission},
        {{"--mission", "2x"}, mission},
        {{"--difficulty", "4"}, difficulty},
        {{"--difficulty", "-1"}, difficulty},
        {{"--difficulty", ""}, difficulty},
        {{"--players", "5"}, "[HALVO-PC] Invalid --players value. Use 2, 3, or 4.\n"},
        {{"--mp-stage", "0"}, mpStage},
        {{"--mp-stage", "12"}, mpStage},
        {{"--mp-stage", "+3"}, mpStage},
        {{"--mp-stage", ""}, mpStage},
        {{"--scenario", "8"}, scenario},
        {{"--scenario", "ctf"}, scenario},
        {{"--mp-timelimit", "0"}, "[HALVO-PC] Invalid --mp-timelimit value. Use seconds, 1-3600.\n"},
        {{"--ramrom", "dam3"},
         "[HALVO-PC] Invalid --ramrom value 'dam3'. Use a built-in symbol like ramrom_Facility_3 or an alias like "
         "facility3.\n"},
        // The first bad option ends the parse; what follows is never looked at.
        {{"--players", "9", "--level", "2"}, "[HALVO-PC] Invalid --players value. Use 2, 3, or 4.\n"},
        // A screenshot frame the run never reaches would keep an automated run from ever ending.
        {{"--screenshot-frame", "0"}, frame("0")},
        {{"--screenshot-frame", "-5"}, frame("-5")},
        {{"--screenshot-frame", "none"}, frame("none")},
        {{"--screenshot-frame", "4294967297"}, frame("4294967297")},
        {{"--screenshot-frame", "99999999999999999999"}, frame("99999999999999999999")},
        // Read whole: a leading part of the text would name another frame than the one asked for.
        {{"--screenshot-frame", "12abc"}, frame("12abc")},
        {{"--screenshot-frame", " 12"}, frame(" 12")},
        {{"--screenshot-frame", "1e9"}, frame("1e9")},
        {{"--screenshot-frame", ""}, frame("")},
        {{"--screenshot-game-timer", "-1"}, timer("-1")},
        {{"--screenshot-game-timer", "2147483648"}, timer("2147483648")},
        {{"--screenshot-game-timer", "abc"}, timer("abc")},
        {{"--stage-id", "nonsense"},
         "[HALVO-PC] Invalid --stage-id value 'nonsense'. Use a LEVELID from 0 to 2147483647.\n"},
        {{"--stage-id", "34x"}, "[HALVO-PC] Invalid --stage-id value '34x'. Use a LEVELID from 0 to 2147483647.\n"},
        {{"--screenshot-label", tooLongLabel.c_str()}, label(tooLongLabel)},
        {{"--screenshot-label", "shots/run1"}, label("shots/run1")},
        {{"--screenshot-label", "run 1"}, label("run 1")},
        {{"--savedir", tooLongSaveDir.c_str()},
         "[HALVO-PC] --savedir is too long (960 characters); use a folder path of at most 959.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.args));
        Args args(c.args);
        ParseResult r = parse(args);
        // The 2 is handed back and not acted on; the death test further down passes it to exit as
        // a boot would.
        EXPECT_EQ(r.rc, 2);
        EXPECT_EQ(r.err, c.message);
    }
}

// One long command line shows that the options do not disturb one another. The unknown switch is
// passed over without an error and does not swallow the word after it: "third.z64" still counts as
// an image path.
TEST(CommandLine, OptionsFlagsAndPathsAreKeptForTheBoot) {
    Args args({"first.z64", "--rom", "second.z64", "--unknown-switch", "third.z64", "--savedir", "saves",
               "--stage-id", "77", "--deterministic", "--sim-state-hash-out", "hash.json", "--list-settings",
               "--dump-config", "--faithful-hd", "--config-override", "Video.FovY=70", "--config-set", "Game.Lives=4",
               "--screenshot-frame", "12", "--screenshot-exit", "--background", "--ramrom", "train"});
    // Cleared first, so that the "1" found in both variables below can only come from --background
    // in this parse.
    testsupport::setSwitch("HALVO_BACKGROUND", nullptr);
    testsupport::setSwitch("HALVO_NO_INPUT_GRAB", nullptr);
    ParseResult r = parse(args);
    ASSERT_EQ(r.rc, PC_PARSE_CONTINUE);
    const PcBootOptions& b = g_pcBootOptions;
    EXPECT_STREQ(b.romPath, "third.z64"); // the last image path wins
    EXPECT_STREQ(b.saveDir, "saves");
    // The mark for a raw stage stays from --stage-id even though the demo given later takes the
    // level itself back to -1.
    EXPECT_EQ(g_pcStartRequest.levelForcedRaw, 1);
    EXPECT_EQ(g_deterministic, 1);
    // No option for this was given: --deterministic turns it on along with its own flag.
    EXPECT_EQ(g_freezeInput, 1);
    EXPECT_STREQ(g_simStateHashOut, "hash.json");
    EXPECT_STREQ(g_pcStartRequest.ramrom, "train");
    EXPECT_EQ(g_pcStartRequest.level, -1); // a demo replaces the raw stage
    // The three flags given add up to 3, and the four not given add up to 0 in the next check.
    EXPECT_EQ(b.listSettings + b.dumpConfig + b.faithfulHd, 3);
    EXPECT_EQ(b.listDisplays + b.resetConfig + b.faithful + b.remaster, 0);
    // The count is asserted before the first entry is read, as the array has no valid entry when
    // the count is 0.
    ASSERT_EQ(b.numConfigOverrides, 1);
    EXPECT_STREQ(b.configOverrides[0], "Video.FovY=70");
    ASSERT_EQ(b.numConfigSets, 1);
    EXPECT_STREQ(b.configSets[0], "Game.Lives=4");
    EXPECT_STREQ(std::getenv("HALVO_BACKGROUND"), "1");
    EXPECT_STREQ(std::getenv("HALVO_NO_INPUT_GRAB"), "1");
    // The environment belongs to the whole test process, so the variables are cleared again for
    // the tests that follow.
    testsupport::setSwitch("HALVO_BACKGROUND", nullptr);
    testsupport::setSwitch("HALVO_NO_INPUT_GRAB", nullptr);
}

TEST(CommandLine, AnOptionWithoutItsValueEndsTheRun) {
    for (const char* option : {"--screenshot-frame", "--screenshot-game-timer", "--screenshot-label", "--ramrom",
                               "--sim-state-hash-out", "--trace-state", "--config-override", "--config-set",
                               "--record-tape", "--play-tape", "--rom", "--savedir", "--mission", "--level",
                               "--stage-id", "--difficulty", "--players", "--mp-stage", "--scenario", "--mp-timelimit"}) {
        SCOPED_TRACE(option);
        // The option stands last, so no word is left for it. The valid option before it shows that
        // the missing value ends a parse already under way.
        Args args({"--deterministic", option});
        ParseResult r = parse(args);
        EXPECT_EQ(r.rc, 2);
        EXPECT_EQ(r.err, "[HALVO-PC] " + std::string(option) + " needs a value.\n");
    }
    // The longest save folder and label there is room for, and frames the run reaches, are taken.
    const std::string saveDir(959, 'd');
    // The first part has 12 characters, and with 83 more the label reaches the limit of 95. It
    // also uses each of the allowed marks: dash, underscore and dot.
    const std::string label = "run-1_final." + std::string(83, 'x');
    Args args({"--savedir", saveDir.c_str(), "--screenshot-frame", "1", "--screenshot-game-timer", "0",
               "--screenshot-label", label.c_str()});
    ParseResult r = parse(args);
    EXPECT_EQ(r.rc, PC_PARSE_CONTINUE) << r.err;
    EXPECT_EQ(g_pcBootOptions.saveDir, saveDir);
    // 1 and 0 are the lowest values the two options accept, the neighbours of the rejected 0 and
    // -1.
    EXPECT_EQ(g_autoScreenshotFrame, 1);
    EXPECT_EQ(g_autoScreenshotGameTimer, 0);
    EXPECT_STREQ(g_screenshotLabel, label.c_str());
}

// The values are held in arrays of fixed size, so one too many must be refused and not stored. The
// same key is repeated each time: repeats are not merged, and every one takes up a place.
TEST(CommandLine, TheThirtyThirdConfigValueIsRejected) {
    for (const char* option : {"--config-override", "--config-set"}) {
        SCOPED_TRACE(option);
        std::vector<const char*> list;
        for (int i = 0; i < PC_MAX_CONFIG_ARGS + 1; ++i) {
            list.push_back(option);
            list.push_back("Game.Lives=4");
        }
        Args args(list);
        ParseResult r = parse(args);
        EXPECT_EQ(r.rc, 2);
        EXPECT_EQ(r.err, "[CONFIG] Too many " + std::string(option) + " values; max is 32.\n");
    }
}

// The bad level after the switch would give 2 if it were looked at. The result of 0 shows that the
// parse ends at the switch.
TEST(CommandLine, PrintingTheHashRegionsEndsTheRunWithZero) {
    Args args({"--print-sim-hash-regions", "--level", "2"});
    EXPECT_EQ(parse(args).rc, 0);
}

// Leading spaces and a sign are accepted, while anything after the digits, even a single space, is
// not. Hexadecimal text is refused, and 99999999999 fails because it does not fit an int.
TEST(CommandLine, IntegerArgumentsMustBeWholeDecimalNumbers) {
    const struct {
        const char* text;
        int ok;
        int value;
    } cases[] = {{"34", 1, 34},   {"  -7", 1, -7}, {"+5", 1, 5},        {"", 0, 0},   {"3 ", 0, 0},
                 {"0x10", 0, 0}, {"12a", 0, 0},  {"99999999999", 0, 0}, {" ", 0, 0}, {"-", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int v = 0;
        EXPECT_EQ(pcParseIntArg(c.text, &v), c.ok);
        // The value is compared only on success; what the variable holds after a refusal is left
        // open, so callers must go by the result.
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
    int v = 0;
    // A null text is refused like an empty one and is not read.
    EXPECT_EQ(pcParseIntArg(nullptr, &v), 0);
}

// Calls the function behind the configuration options directly. A refused argument gives 0 and
// exactly one message, from a missing equals sign or key to a value of the wrong kind. In the last
// row the key matches in any letter case and the text is split at the first equals sign, so the
// value is "a=b".
TEST(CommandLine, ConfigArgumentsNeedAKnownSectionKeyAndAValue) {
    testschema::registerAll();
    const std::string tooLong = std::string(129, 'k') + "=1";
    const struct {
        std::string text;
        int ok;
        std::string err;
    } cases[] = {
        {"Video.FovY", 0, "[CONFIG] Invalid --config-set 'Video.FovY'. Expected Section.Key=value.\n"},
        {"=70", 0, "[CONFIG] Invalid --config-set '=70'. Expected Section.Key=value.\n"},
        {tooLong, 0, "[CONFIG] --config-set key is too long: " + tooLong + "\n"},
        {"Video.Nope=1", 0, "[CONFIG] Unknown config key: Video.Nope\n"},
        {"Video.VSync=fast", 0, "[CONFIG] Video.VSync=fast is not one of its options; the value is not changed.\n"},
        {"Video.FovY=7O", 0, "[CONFIG] Video.FovY=7O is not a number; the value is not changed.\n"},
        {"video.texturepack=a=b", 1, ""},
    };
    // The rows share one registry, but just the last is accepted, so the checks after the loop see
    // its effect alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        testing::internal::CaptureStderr();
        EXPECT_EQ(pcApplyConfigArg(c.text.c_str(), 1), c.ok);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    }
    EXPECT_STREQ(testschema::texturePack, "a=b");
    // With 1 as the second argument the setting is marked as coming from the command line. With 0,
    // as for Lives below, the value is taken but no mark is left.
    EXPECT_EQ(settingsFind("Video.TexturePack")->overrideSource, SETTING_SOURCE_CLI);
    ASSERT_EQ(pcApplyConfigArg("Game.Lives=5", 0), 1);
    EXPECT_EQ(testschema::lives, 5);
    EXPECT_EQ(settingsFind("Game.Lives")->overrideSource, SETTING_SOURCE_NONE);
    // The registry is global, so the test schema is taken out again before other tests run.
    settingsClearForTest();
}

// The slug is one fixed name per stage: 32 can be typed as "Egyptian" or "egypt", yet gives
// "egypt". An id outside the solo missions gives null, which callers have to check for.
TEST(CommandLine, StageSlugsComeFromTheSoloMissions) {
    EXPECT_STREQ(pcStageSlugForLevelId(34), "facility");
    EXPECT_STREQ(pcStageSlugForLevelId(32), "egypt");
    EXPECT_EQ(pcStageSlugForLevelId(90), nullptr);
}

// The parse returns its code and does not end the process, so the block hands the code to exit, as
// a main function would. The expected text is searched for anywhere in the child's error output,
// so it may be the second line of the message.
TEST(CommandLineDeathTest, BadOptionEndsTheProcessWithCodeTwo) {
    EXPECT_EXIT(
        {
            Args args({"--level", "2"});
            std::exit(pcParseCommandLine(args.argc(), args.argv()));
        },
        testing::ExitedWithCode(2), "If you meant Facility, use --mission 2 or --level facility");
}

TEST(LauncherHandover, HostWindowIsKeptAsGiven) {
    EXPECT_EQ(platformHasHostWindow(), 0);
    // Made-up addresses: the hand-over must just store the pointers, and nothing here may follow
    // them.
    auto* window = reinterpret_cast<SDL_Window*>(0x1000);
    void* context = reinterpret_cast<void*>(0x2000);
    platformSetHostWindow(window, context);
    EXPECT_EQ(platformHasHostWindow(), 1);
    EXPECT_EQ(platformHostWindow(), window);
    EXPECT_EQ(platformHostGLContext(), context);
    // The window alone decides whether there is a host; a context without one does not count. The
    // call also takes the made-up window away again for later tests.
    platformSetHostWindow(nullptr, context);
    EXPECT_EQ(platformHasHostWindow(), 0);
}
