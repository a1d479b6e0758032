// cmdline.cpp -- the engine's options, the start request they fill and Section.Key=value edits.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/config/config_local.h"
#include "platform/env/switches.h"
#include "platform/os/os.h"
#include "platform/savedir/savedir.h"
#include "platform/sdl/platform_sdl.h"
#include "platform/simhash/simhash.h"
#include "platform/tape/tape.h"

// Turns the program's arguments into the globals the boot reads. pcParseCommandLine matches each
// argument against kOptions and passes it to applyOption, which stores the value itself or through
// an apply helper that checks it first. Arguments are handled from left to right, so a repeated
// single-value option keeps its last value, and the first refusal ends the parse with what was
// stored before it still in place. Config edits are only collected here; pcApplyConfigArg applies
// one such text when called. pcSetRamromNameHook has to come before the parse for --ramrom to be
// accepted.
const PcStartStage kPcStartStages[PC_NUM_START_STAGES] = {
    {1, 33, "dam", "Dam"},           {2, 34, "facility", "Facility"}, {3, 35, "runway", "Runway"},
    {4, 36, "surface1", "Surface 1"}, {5, 9, "bunker1", "Bunker 1"},   {6, 20, "silo", "Silo"},
    {7, 26, "frigate", "Frigate"},   {8, 43, "surface2", "Surface 2"}, {9, 27, "bunker2", "Bunker 2"},
    {10, 22, "statue", "Statue"},    {11, 24, "archives", "Archives"}, {12, 29, "streets", "Streets"},
    {13, 30, "depot", "Depot"},      {14, 25, "train", "Train"},       {15, 37, "jungle", "Jungle"},
    {16, 23, "control", "Control"},  {17, 39, "caverns", "Caverns"},   {18, 41, "cradle", "Cradle"},
    {19, 28, "aztec", "Aztec"},      {20, 32, "egypt", "Egyptian"},
};

// The position is the stage number: "temple" is 1 and "egypt" 11. Reordering the names would
// change what a numeric --mp-stage selects.
const char* const kPcMpStages[PC_NUM_MP_STAGES] = {
    "random", "temple", "complex", "caves", "library", "basement",
    "stack",  "facility", "bunker", "archives", "caverns", "egypt",
};

// Several aliases may share a number, as "onestrike" and "vmx" both give 4. The numbers run from 0
// to 7, the same range applyScenario accepts as digits.
const PcMpScenario kPcMpScenarios[PC_NUM_MP_SCENARIO_ALIASES] = {
    {"normal", 0}, {"deathmatch", 0}, {"combat", 0}, {"tworun", 1}, {"flagtag", 2}, {"velmgun", 3},
    {"onestrike", 4}, {"vmx", 4},      {"2v2", 5},    {"3v1", 6},    {"2v1", 7},
};

PcStartRequest g_pcStartRequest;

// Set by --deterministic and by both tape options, in each case together with g_freezeInput;
// --freeze-input sets the other flag alone.
int32_t g_deterministic = 0;
int32_t g_freezeInput = 0;
// Null unless --sim-state-hash-out was given.
const char* g_simStateHashOut = nullptr;

PcBootOptions g_pcBootOptions = {};

namespace {

// While this is null, every --ramrom name is refused.
int (*s_ramromNameCheck)(const char*) = nullptr;

// Index 0, "random", can be chosen by name only, so numbers start at 1 and end at the last index.
constexpr int kMaxMpStageNumber = PC_NUM_MP_STAGES - 1;
constexpr int kMaxMpTimeLimitSecs = 3600;

// A whole number written with decimal digits only.
bool parseDigits(const char* text, int* out) {
    if (!text || !*text) return false;
    long v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        // Testing after each digit stops an overlong number early: v is at most INT32_MAX before
        // the next multiplication, which a 64-bit long holds easily. "2147483647" passes and
        // "2147483648" is refused.
        if (v > INT32_MAX) return false;
    }
    *out = static_cast<int>(v);
    return true;
}

// Numbers are read whole: "12abc", " 12" or "1e9" taken as their leading digits would name a frame
// or a stage other than the one asked for. The frame counter starts at 1, so a screenshot frame
// below that never comes and the run it should end would never end; the game timer starts at 0.
bool applyScreenshotFrame(const char* value) {
    int n = 0;
    if (!parseDigits(value, &n) || n < 1) {
        std::fprintf(stderr, "[HALVO-PC] Invalid --screenshot-frame value '%s'. Use a frame number from 1 to %d.\n",
                     value, INT32_MAX);
        return false;
    }
    g_autoScreenshotFrame = n;
    g_screenshotFrameSessionActive = 1;
    return true;
}

bool applyScreenshotGameTimer(const char* value) {
    int n = 0;
    // Zero passes here, unlike for the screenshot frame. n is stored only after the whole text was
    // accepted, so a refused value leaves the earlier setting alone.
    if (!parseDigits(value, &n)) {
        std::fprintf(stderr,
                     "[HALVO-PC] Invalid --screenshot-game-timer value '%s'. Use a game time from 0 to %d.\n", value,
                     INT32_MAX);
        return false;
    }
    g_autoScreenshotGameTimer = n;
    return true;
}

// The way past the mission table: any number from 0 up is stored without a lookup, and
// levelForcedRaw marks it as such. With --level the same number must belong to a solo mission.
bool applyStageId(const char* value) {
    int n = 0;
    if (!parseDigits(value, &n)) {
        std::fprintf(stderr, "[HALVO-PC] Invalid --stage-id value '%s'. Use a LEVELID from 0 to %d.\n", value,
                     INT32_MAX);
        return false;
    }
    g_pcStartRequest.level = n;
    g_pcStartRequest.levelForcedRaw = 1;
    return true;
}

// A label names a file in the working folder: text the name could not hold (a folder, a blank,
// more than fits) would be dropped silently and the picture land under another name.
bool applyScreenshotLabel(const char* value) {
    size_t n = 0;
    bool kept = true;
    for (const char* p = value; *p; ++p, ++n) {
        const char c = *p;
        // One bad character clears kept for good, while the loop runs on so that n ends as the
        // full length for the test below.
        kept &= (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                c == '_';
    }
    if (!kept || n > static_cast<size_t>(kScreenshotLabelMax)) {
        std::fprintf(stderr,
                     "[HALVO-PC] Invalid --screenshot-label value '%s'. Use at most %d of A-Z, a-z, 0-9, '-', '.' "
                     "and '_'; screenshots are written in the working folder.\n",
                     value, kScreenshotLabelMax);
        return false;
    }
    platformSetScreenshotLabel(value);
    return true;
}

// Room for the save folder's own files and a writer's temporary name after the folder's path.
constexpr size_t kSaveDirMaxLength = SAVEDIR_MAX_PATH - 1 - SAVEDIR_FILE_NAME_ROOM;

// Relies on the table being sorted by mission number without gaps: mission 5 reads row 4, Bunker
// 1. The range test keeps 0 and 21 from reading outside the table.
const PcStartStage* missionByNumber(int mission) {
    return (mission >= 1 && mission <= PC_NUM_START_STAGES) ? &kPcStartStages[mission - 1] : nullptr;
}

// Level ids follow no order in the table, so this searches. Mission 1 has id 33, while id 20
// belongs to mission 6.
const PcStartStage* missionByLevelId(int levelId) {
    for (const PcStartStage& s : kPcStartStages)
        if (s.levelId == levelId) return &s;
    return nullptr;
}

// Matches the slug or the display name without regard to case, so "surface1" and "Surface 1" both
// work. The aliases come last and let a name without its number mean the first of the pair:
// "bunker" gives id 9, Bunker 1.
const PcStartStage* missionByName(const char* text) {
    for (const PcStartStage& s : kPcStartStages)
        if (strcasecmp(text, s.slug) == 0 || strcasecmp(text, s.name) == 0) return &s;
    static const struct {
        const char* alias;
        int levelId;
    } kAliases[] = {{"surface", 36}, {"bunker", 9}, {"egyptian", 32}};
    for (const auto& a : kAliases)
        if (strcasecmp(text, a.alias) == 0) return missionByLevelId(a.levelId);
    return nullptr;
}

// Tries a name first, then a number as level id. A number that is only a mission number is refused
// with a hint rather than converted, because the two ranges overlap: 20 is the id of Silo but also
// the mission number of Egyptian.
bool applyLevel(const char* value) {
    if (*value) {
        if (const PcStartStage* s = missionByName(value)) {
            g_pcStartRequest.level = s->levelId;
            return true;
        }
    }
    int n = 0;
    if (!pcParseIntArg(value, &n)) {
        std::fprintf(stderr,
                     "[HALVO-PC] Unknown level '%s'. Use a solo stage name like 'facility' or a raw LEVELID like 34.\n",
                     value);
        return false;
    }
    // The id is tested before the mission number, so --level 9 starts Bunker 1 (id 9) and not
    // mission 9, Bunker 2.
    if (const PcStartStage* s = missionByLevelId(n)) {
        g_pcStartRequest.level = s->levelId;
        return true;
    }
    // Reached with --level 1, for example: no stage has id 1, so the text points to --mission 1 or
    // --level dam, id 33.
    if (const PcStartStage* s = missionByNumber(n)) {
        std::fprintf(stderr,
                     "[HALVO-PC] --level %d is a raw LEVELID, not solo mission %d.\n"
                     "[HALVO-PC] If you meant %s, use --mission %d or --level %s (raw LEVELID %d).\n",
                     n, n, s->name, n, s->slug, s->levelId);
        return false;
    }
    std::fprintf(stderr,
                 "[HALVO-PC] Raw LEVELID %d is not a supported direct-boot solo mission.\n"
                 "[HALVO-PC] Use --stage-id %d to force an internal stage id.\n",
                 n, n);
    return false;
}

// Names ignore case, so "k4" gives 2 like "K4". Other text is read as a number, and only 0 to 3 is
// stored.
bool applyDifficulty(const char* value) {
    static const struct {
        const char* name;
        int difficulty;
    } kNames[] = {{"agent", 0},   {"secret", 1},  {"secretagent", 1}, {"sa", 1},       {"K4", 2},
                  {"K4agent", 2}, {"K44", 3},     {"K44mode", 3},     {"K44-mode", 3}};
    if (*value) {
        for (const auto& d : kNames) {
            if (strcasecmp(value, d.name) == 0) {
                g_pcStartRequest.difficulty = d.difficulty;
                return true;
            }
        }
    }
    int n = 0;
    if (pcParseIntArg(value, &n) && n >= 0 && n <= 3) {
        g_pcStartRequest.difficulty = n;
        return true;
    }
    std::fprintf(stderr, "[HALVO-PC] Invalid --difficulty value. Use agent, secret, K4, K44, or 0-3.\n");
    return false;
}

// Choosing a stage also switches multiplayer on, so --multiplayer need not be given as well.
// "facility" and "7" select the same stage; "0" is refused although "random" has that index.
bool applyMpStage(const char* value) {
    for (int i = 0; i < PC_NUM_MP_STAGES && *value; ++i) {
        if (strcasecmp(value, kPcMpStages[i]) == 0) {
            g_pcStartRequest.mpStage = i;
            g_pcStartRequest.multiplayer = 1;
            return true;
        }
    }
    int n = 0;
    if (parseDigits(value, &n) && n >= 1 && n <= kMaxMpStageNumber) {
        g_pcStartRequest.mpStage = n;
        g_pcStartRequest.multiplayer = 1;
        return true;
    }
    std::fprintf(stderr,
                 "[HALVO-PC] Unknown --mp-stage. Use a stage name like 'temple' or 'complex',\n"
                 "[HALVO-PC] or a raw MP_STAGE index (1-%d).\n",
                 kMaxMpStageNumber);
    return false;
}

// Like the stage, a scenario switches multiplayer on. "flagtag" and "2" have the same effect, and
// a refused value changes nothing.
bool applyScenario(const char* value) {
    for (const PcMpScenario& s : kPcMpScenarios) {
        if (*value && strcasecmp(value, s.alias) == 0) {
            g_pcStartRequest.mpScenario = s.scenario;
            g_pcStartRequest.multiplayer = 1;
            return true;
        }
    }
    int n = 0;
    if (parseDigits(value, &n) && n >= 0 && n <= 7) {
        g_pcStartRequest.mpScenario = n;
        g_pcStartRequest.multiplayer = 1;
        return true;
    }
    std::fprintf(stderr,
                 "[HALVO-PC] Unknown --scenario. Use 'normal' (combat deathmatch), 'tworun',\n"
                 "[HALVO-PC] 'flagtag', 'velmgun', 'vmx', '2v2', '3v1', or '2v1'.\n");
    return false;
}

void printSimHashRegions() {
    SimHashRegion regions[SIM_HASH_MAX_REGIONS] = {};
    int count = 0;
    simHashRegistryBuild(regions, &count);
    // The registry's count is cut to the array's length, so the loop never reads past regions.
    if (count > SIM_HASH_MAX_REGIONS) count = SIM_HASH_MAX_REGIONS;
    // The list is printed before boot: a region whose memory is not there yet says so, with its size.
    for (int i = 0; i < count; ++i) {
        const char* name = regions[i].name ? regions[i].name : "?";
        if (regions[i].base)
            std::printf("%s %p %zu\n", name, regions[i].base, regions[i].size);
        else
            std::printf("%s (not yet allocated) %zu\n", name, regions[i].size);
    }
}

// A new option needs an enumerator here, a row in kOptions and a case in applyOption. The switch
// has no default, so an enumerator without a case would be accepted and do nothing.
enum class Opt {
    Rom, SaveDir, ListSettings, ListDisplays, DumpConfig, ResetConfig, Faithful, FaithfulHd, Remaster,
    ConfigOverride, ConfigSet, Background, NoInputGrab, ScreenshotFrame, ScreenshotGameTimer, ScreenshotExit,
    ScreenshotLabel, FreezeInput, Deterministic, TraceState, SimStateHashOut, RecordTape, PlayTape,
    PrintSimHashRegions, ListSwitches, Mission, Level, StageId, Difficulty, Ramrom, Multiplayer, Players, MpStage,
    Scenario, MpTimeLimit,
};

struct OptionRow {
    const char* name;
    Opt opt;
    // When true, the parser takes the following argument as the value, whatever it looks like;
    // even one that starts with a dash is not read as an option.
    bool takesValue;
};

// Names are compared whole and with case, so a joined form such as "--rom=file" matches no row.
constexpr OptionRow kOptions[] = {
    {"--rom", Opt::Rom, true},
    {"--savedir", Opt::SaveDir, true},
    {"--list-settings", Opt::ListSettings, false},
    {"--list-displays", Opt::ListDisplays, false},
    {"--dump-config", Opt::DumpConfig, false},
    {"--reset-config", Opt::ResetConfig, false},
    {"--faithful", Opt::Faithful, false},
    {"--faithful-hd", Opt::FaithfulHd, false},
    {"--remaster", Opt::Remaster, false},
    {"--config-override", Opt::ConfigOverride, true},
    {"--config-set", Opt::ConfigSet, true},
    {"--background", Opt::Background, false},
    {"--no-input-grab", Opt::NoInputGrab, false},
    {"--screenshot-frame", Opt::ScreenshotFrame, true},
    {"--screenshot-game-timer", Opt::ScreenshotGameTimer, true},
    {"--screenshot-exit", Opt::ScreenshotExit, false},
    {"--screenshot-label", Opt::ScreenshotLabel, true},
    {"--freeze-input", Opt::FreezeInput, false},
    {"--deterministic", Opt::Deterministic, false},
    {"--trace-state", Opt::TraceState, true},
    {"--sim-state-hash-out", Opt::SimStateHashOut, true},
    {"--record-tape", Opt::RecordTape, true},
    {"--play-tape", Opt::PlayTape, true},
    {"--print-sim-hash-regions", Opt::PrintSimHashRegions, false},
    {"--list-switches", Opt::ListSwitches, false},
    {"--mission", Opt::Mission, true},
    {"--level", Opt::Level, true},
    {"--stage-id", Opt::StageId, true},
    {"--difficulty", Opt::Difficulty, true},
    {"--ramrom", Opt::Ramrom, true},
    {"--multiplayer", Opt::Multiplayer, false},
    {"--players", Opt::Players, true},
    {"--mp-stage", Opt::MpStage, true},
    {"--scenario", Opt::Scenario, true},
    {"--mp-timelimit", Opt::MpTimeLimit, true},
};

// Applies one recognised option. Returns PC_PARSE_CONTINUE or the exit code.
int applyOption(Opt opt, const char* value) {
    // For options whose row takes no value, the value argument is null, so only cases with
    // takesValue set may read it.
    PcBootOptions& b = g_pcBootOptions;
    int n = 0;
    switch (opt) {
    case Opt::Rom: b.romPath = value; break;
    case Opt::SaveDir:
        // An empty folder would quietly become the default one.
        if (!value[0]) {
            std::fprintf(stderr, "[HALVO-PC] --savedir needs a folder; an empty value is refused.\n");
            return 2;
        }
        // Checked here so that a file name can still be added to the folder's path within
        // SAVEDIR_MAX_PATH.
        if (std::strlen(value) > kSaveDirMaxLength) {
            std::fprintf(stderr, "[HALVO-PC] --savedir is too long (%zu characters); use a folder path of at most %zu.\n",
                         std::strlen(value), kSaveDirMaxLength);
            return 2;
        }
        b.saveDir = value;
        break;
    case Opt::ListSettings: b.listSettings = 1; break;
    case Opt::ListDisplays: b.listDisplays = 1; break;
    case Opt::DumpConfig: b.dumpConfig = 1; break;
    case Opt::ResetConfig: b.resetConfig = 1; break;
    case Opt::Faithful: b.faithful = 1; break;
    case Opt::FaithfulHd: b.faithfulHd = 1; break;
    case Opt::Remaster: b.remaster = 1; break;
    case Opt::ConfigOverride:
        // Tested before the store: at the limit, the next index would lie past the last slot.
        // Unlike the single-value options, these collect every occurrence in the order given.
        if (b.numConfigOverrides >= PC_MAX_CONFIG_ARGS) {
            std::fprintf(stderr, "[CONFIG] Too many --config-override values; max is %d.\n", PC_MAX_CONFIG_ARGS);
            return 2;
        }
        b.configOverrides[b.numConfigOverrides++] = value;
        break;
    case Opt::ConfigSet:
        if (b.numConfigSets >= PC_MAX_CONFIG_ARGS) {
            std::fprintf(stderr, "[CONFIG] Too many --config-set values; max is %d.\n", PC_MAX_CONFIG_ARGS);
            return 2;
        }
        b.configSets[b.numConfigSets++] = value;
        break;
    // Also sets the switch that --no-input-grab sets, so the two need not be combined.
    case Opt::Background:
        port_switch_set(sw::HALVO_BACKGROUND, "1");
        port_switch_set(sw::HALVO_NO_INPUT_GRAB, "1");
        break;
    case Opt::NoInputGrab: port_switch_set(sw::HALVO_NO_INPUT_GRAB, "1"); break;
    case Opt::ScreenshotFrame:
        if (!applyScreenshotFrame(value)) return 2;
        break;
    case Opt::ScreenshotGameTimer:
        if (!applyScreenshotGameTimer(value)) return 2;
        break;
    case Opt::ScreenshotExit: g_autoScreenshotExit = 1; break;
    case Opt::ScreenshotLabel:
        if (!applyScreenshotLabel(value)) return 2;
        break;
    case Opt::FreezeInput: g_freezeInput = 1; break;
    case Opt::Deterministic: g_deterministic = g_freezeInput = 1; break;
    case Opt::TraceState: pcSetTraceStatePath(value); break;
    case Opt::SimStateHashOut: g_simStateHashOut = value; break;
    // Both tape options set the same two flags as --deterministic, so a tape is recorded and
    // played back under the same settings.
    case Opt::RecordTape:
        inputTapeConfigureRecord(value);
        g_deterministic = g_freezeInput = 1;
        break;
    case Opt::PlayTape:
        inputTapeConfigurePlayback(value);
        g_deterministic = g_freezeInput = 1;
        break;
    // The listing options end the parse with exit code 0, so arguments after them are never looked
    // at.
    case Opt::PrintSimHashRegions: printSimHashRegions(); return 0;
    case Opt::ListSwitches: port_switch_print_list(stdout); return 0;
    // Stores the stage's level id, not the mission number: --mission 2 puts 34 in the request.
    // Text that is no number and numbers outside 1 to 20 both leave s null.
    case Opt::Mission: {
        const PcStartStage* s = pcParseIntArg(value, &n) ? missionByNumber(n) : nullptr;
        if (!s) {
            std::fprintf(stderr, "[HALVO-PC] Invalid --mission value. Use 1-20 for the solo campaign.\n");
            return 2;
        }
        g_pcStartRequest.level = s->levelId;
        break;
    }
    case Opt::Level:
        if (!applyLevel(value)) return 2;
        break;
    case Opt::StageId:
        if (!applyStageId(value)) return 2;
        break;
    case Opt::Difficulty:
        if (!applyDifficulty(value)) return 2;
        break;
    case Opt::Ramrom:
        g_pcStartRequest.ramrom = value;
        // The hook is tested for null before the call, so a program that never set it refuses the
        // option instead of crashing.
        if (!s_ramromNameCheck || !s_ramromNameCheck(value)) {
            std::fprintf(stderr,
                         "[HALVO-PC] Invalid --ramrom value '%s'. Use a built-in symbol like ramrom_Facility_3 or an "
                         "alias like facility3.\n",
                         value);
            return 2;
        }
        // Clears a level chosen earlier on the line. A --level after --ramrom sets one again, as
        // the last option wins.
        g_pcStartRequest.level = -1;
        break;
    case Opt::Multiplayer: g_pcStartRequest.multiplayer = 1; break;
    case Opt::Players:
        // n is read only when the parse succeeded, and the bounds refuse 1 as well as 5. A valid
        // count also switches multiplayer on.
        if (!pcParseIntArg(value, &n) || n < 2 || n > 4) {
            std::fprintf(stderr, "[HALVO-PC] Invalid --players value. Use 2, 3, or 4.\n");
            return 2;
        }
        g_pcStartRequest.mpPlayers = n;
        g_pcStartRequest.multiplayer = 1;
        break;
    case Opt::MpStage:
        if (!applyMpStage(value)) return 2;
        break;
    case Opt::Scenario:
        if (!applyScenario(value)) return 2;
        break;
    case Opt::MpTimeLimit:
        if (!pcParseIntArg(value, &n) || n < 1 || n > kMaxMpTimeLimitSecs) {
            std::fprintf(stderr, "[HALVO-PC] Invalid --mp-timelimit value. Use seconds, 1-3600.\n");
            return 2;
        }
        // Kept in seconds, so "600" asks for ten minutes; the upper bound is one hour.
        g_pcStartRequest.mpTimeLimitSecs = n;
        g_pcStartRequest.multiplayer = 1;
        break;
    }
    return PC_PARSE_CONTINUE;
}

} // namespace

// Puts back the globals defined in this module before another parse. The name hook is kept, so it
// need not be set again.
void pcCommandLineReset() {
    g_pcStartRequest = PcStartRequest{};
    g_deterministic = 0;
    g_freezeInput = 0;
    g_simStateHashOut = nullptr;
    g_pcBootOptions = PcBootOptions{};
}

void pcSetRamromNameHook(int (*isValid)(const char*)) { s_ramromNameCheck = isValid; }

// Returns PC_PARSE_CONTINUE when the start may go on, otherwise the exit code: 0 after a listing,
// 2 after a refused value. The scan starts at 1 because argv[0] is the program's name.
int pcParseCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!arg) continue;
        const OptionRow* row = nullptr;
        for (const OptionRow& r : kOptions) {
            if (std::strcmp(arg, r.name) == 0) {
                row = &r;
                break;
            }
        }
        // A run missing an option's value would go on to do something else than asked (the title
        // screen instead of a stage, no report), so it ends before anything starts.
        if (row && row->takesValue && (i + 1 >= argc || !argv[i + 1])) {
            std::fprintf(stderr, "[HALVO-PC] %s needs a value.\n", row->name);
            return 2;
        }
        if (!row) {
            // A bare argument is the image path and shares its field with --rom, so whichever
            // comes last wins. An unknown argument with a leading dash is passed over.
            if (arg[0] != '-') g_pcBootOptions.romPath = arg;
            continue;
        }
        // Moves i past the value, which would otherwise be read as the next argument. The test
        // above has made sure that it exists and is not null.
        const char* value = row->takesValue ? argv[++i] : nullptr;
        int rc = applyOption(row->opt, value);
        if (rc != PC_PARSE_CONTINUE) return rc;
    }
    return PC_PARSE_CONTINUE;
}

// More lenient than parseDigits: leading blanks and a sign are accepted, so " +7" gives 7 and "-3"
// gives -3, and callers must test the range themselves. Returns 0 and leaves out untouched on any
// failure.
int pcParseIntArg(const char* text, int* out) {
    if (!text || !*text || !out) return 0;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '+' || *p == '-') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a good number fail.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    // Anything after the digits refuses the text, as in "12abc" or "7 ". The INT bounds matter
    // where long is wider than int.
    if (*end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return 0;
    *out = static_cast<int>(v);
    return 1;
}

// Splits at the first '=', so the value may hold more of them: "A.B=c=d" sets key "A.B" to "c=d".
// An empty value is passed to the setter, an empty key is refused. Returns 1 only when the setter
// took the value.
int pcApplyConfigArg(const char* text, int mark) {
    const char* eq = text ? std::strchr(text, '=') : nullptr;
    if (!eq || eq == text) {
        std::fprintf(stderr, "[CONFIG] Invalid --config-set '%s'. Expected Section.Key=value.\n", text ? text : "");
        return 0;
    }
    size_t keyLen = static_cast<size_t>(eq - text);
    // A key of exactly PC_CONFIG_ARG_KEY_MAX characters still fits, because the buffer has one
    // more byte for the terminator.
    if (keyLen > PC_CONFIG_ARG_KEY_MAX) {
        std::fprintf(stderr, "[CONFIG] --config-set key is too long: %s\n", text);
        return 0;
    }
    char key[PC_CONFIG_ARG_KEY_MAX + 1];
    std::memcpy(key, text, keyLen);
    key[keyLen] = '\0';
    if (!configHasKey(key)) {
        std::fprintf(stderr, "[CONFIG] Unknown config key: %s\n", key);
        return 0;
    }
    if (!configSetValue(key, eq + 1)) return 0; // the setter said why; a run on another value than asked stops

    // Done only after the setter succeeded, so a refused value never marks its key.
    if (mark) settingsMarkCliOverride(key);
    return 1;
}

// Returns null for an id outside the solo table, which --stage-id can produce, so callers must
// test the result. Id 33 gives "dam".
const char* pcStageSlugForLevelId(int32_t levelId) {
    const PcStartStage* s = missionByLevelId(levelId);
    return s ? s->slug : nullptr;
}
