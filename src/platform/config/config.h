// config.h -- settings registry, configuration store (halvo.ini) and the engine's command line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------------------------------------
// Configuration store: typed values parsed from text, and the settings file.

struct ConfigEnumOption {
    const char* token;
    int32_t value;
};

constexpr int CONFIG_MAX_ENTRIES = 128;   // registered settings
constexpr int CONFIG_KEY_SIZE = 129;      // "Section.Key", 128 characters and the terminator
// halvo.ini keeps every line a user wrote, whatever its length or number; a file beyond this size is
// neither loaded nor rewritten (it is left as it is).
constexpr int CONFIG_FILE_MAX_BYTES = 1 << 20;
constexpr const char* CONFIG_FILE_NAME = "halvo.ini";

void configRegisterInt(const char* key, int32_t* storage, int32_t min, int32_t max);
void configRegisterUInt(const char* key, uint32_t* storage, uint32_t min, uint32_t max);
void configRegisterFloat(const char* key, float* storage, float min, float max);
void configRegisterEnum(const char* key, int32_t* storage, const ConfigEnumOption* options, int count);
void configRegisterString(const char* key, char* buffer, size_t capacity);

// 1 when the key has an entry and the text was taken (a number out of range is clamped with one
// line); 0 for an unknown key or a text the setting refuses (not wholly a number, not one of an
// option list's tokens: one line, the value unchanged).
int configSetValue(const char* key, const char* text);
// 1 when the key has an entry.
int configHasKey(const char* key);
// 1 when the file could be opened, whatever it held (a regular file within CONFIG_FILE_MAX_BYTES).
int configLoad(const char* path);
// Loads halvo.ini from the save folder, or writes a fresh one with the defaults.
void configInit();
// 1 on success or while saving is suppressed, 0 on failure (the old file stays). A halvo.ini that
// was there but could not be read at configInit is never written that run (0, with one line).
int configSave();
void configSetSaveSuppressed(int flag);
int configIsSaveSuppressed();

// ---------------------------------------------------------------------------------------------
// Settings registry: one record per user setting, pointing at the owner's variable.

enum : int32_t { SETTING_INT = 0, SETTING_UINT = 1, SETTING_FLOAT = 2, SETTING_ENUM = 3, SETTING_STRING = 4 };
enum : int32_t { SETTING_SCOPE_LIVE = 0, SETTING_SCOPE_RESTART = 1 };
enum : int32_t {
    SETTING_SOURCE_NONE = 0,
    SETTING_SOURCE_ENV = 1,
    SETTING_SOURCE_CLI = 2,
    SETTING_SOURCE_FAITHFUL = 3,
    SETTING_SOURCE_REMASTER = 4,
};

constexpr int SETTINGS_MAX = 128;
constexpr size_t SETTINGS_FORMAT_SIZE = 64; // buffers of settingsFormatDefaultValue and settingsFormatRange

union SettingValue {
    int32_t i;
    uint32_t u;
    float f;
};

// Stores value into a numeric setting for this run only: while the setting still holds it, saves
// write what the setting held before (the settings file's own text when the file had the key).
// 1 when the key has a numeric entry.
int configPinForRun(const char* key, SettingValue value);

struct SettingRecord {
    const char* key; // not copied: must outlive the registry
    int32_t type;
    int32_t scope;
    void* storage;
    SettingValue defaultValue;
    SettingValue min;
    SettingValue max;
    const char* defaultText;
    const ConfigEnumOption* options;
    int32_t optionCount;
    uint64_t capacity;
    const char* envVar;
    const char* cliHint;
    const char* label;
    const char* help;
    int32_t overrideSource;
    int32_t advanced;
};

void settingsRegisterInt(const char* key, int32_t* storage, int32_t def, int32_t min, int32_t max, int32_t scope,
                         const char* envVar, const char* cliHint, const char* label, const char* help);
void settingsRegisterUInt(const char* key, uint32_t* storage, uint32_t def, uint32_t min, uint32_t max, int32_t scope,
                          const char* envVar, const char* cliHint, const char* label, const char* help);
void settingsRegisterFloat(const char* key, float* storage, float def, float min, float max, int32_t scope,
                           const char* envVar, const char* cliHint, const char* label, const char* help);
void settingsRegisterEnum(const char* key, int32_t* storage, int32_t def, const ConfigEnumOption* options, int32_t count,
                          int32_t scope, const char* envVar, const char* cliHint, const char* label, const char* help);
void settingsRegisterString(const char* key, char* buffer, size_t capacity, const char* defaultText, int32_t scope,
                            const char* envVar, const char* cliHint, const char* label, const char* help);

int settingsCount();
SettingRecord* settingsAt(int i);
SettingRecord* settingsFind(const char* key);

const char* settingsTypeName(int32_t type);
const char* settingsScopeName(int32_t scope);
const char* settingsOverrideSourceName(int32_t source);
const char* settingsEnumTokenForValue(const SettingRecord* rec, int32_t value);
void settingsFormatEnumOptions(const SettingRecord* rec, char* buf, size_t size);
void settingsFormatDefaultValue(const SettingRecord* rec, char* buf); // SETTINGS_FORMAT_SIZE bytes
void settingsFormatRange(const SettingRecord* rec, char* buf);        // SETTINGS_FORMAT_SIZE bytes

void settingsMarkCliOverride(const char* key);
void settingsMarkAdvanced(const char* key);

int settingsApplyEnvOverrides();
int settingsApplyFaithfulValue(const char* key, const char* text);
int settingsApplyRemasterValue(const char* key, const char* text);
void settingsResetAllToDefaults();

void settingsPrintList(FILE* out);
void settingsPrintDump(FILE* out);

// "HALVO_" and the key's name after its section in upper snake case ("Video.FovY" -> HALVO_FOV_Y).
void settingsDeriveEnvVar(const char* key, char* buf, size_t size);

// The platform's settings in listing order (storage in settings_storage.h); a second call reuses
// the records. The audio module registers its own right after.
void platformRegisterConfig();
// Launch presets: each applies its fixed rows and returns how many named a registered key.
int platformApplyFaithfulPreset();
int platformApplyFaithfulHdPreset();
int platformApplyRemasterPreset();
// Set by the boot for --faithful and --faithful-hd; the game's widener switches read it when first asked.
extern int32_t g_pcFaithfulSim;

// Empties the registry and the store (entries, kept file lines, save suppression) for tests.
void settingsClearForTest();

// ---------------------------------------------------------------------------------------------
// Command line: the start request and run flags that the engine's options fill.

struct PcStartStage {
    int32_t mission;
    int32_t levelId;
    const char* slug;
    const char* name;
};

struct PcMpScenario {
    const char* alias;
    int32_t scenario;
};

constexpr int PC_NUM_START_STAGES = 20;
constexpr int PC_NUM_MP_STAGES = 12;
constexpr int PC_NUM_MP_SCENARIO_ALIASES = 11;
constexpr int PC_MAX_CONFIG_ARGS = 32; // --config-override and --config-set values each
constexpr int PC_CONFIG_ARG_KEY_MAX = 128;

extern const PcStartStage kPcStartStages[PC_NUM_START_STAGES];
extern const char* const kPcMpStages[PC_NUM_MP_STAGES];
extern const PcMpScenario kPcMpScenarios[PC_NUM_MP_SCENARIO_ALIASES];

// The start request: what the command line asks of the first title stage. The title stage's entry takes
// it and clears it, so a stage it started ends in the menus.
struct PcStartRequest {
    int32_t level = -1;         // LEVELID, -1 none
    int32_t levelForcedRaw = 0; // the level was given as a raw number
    int32_t difficulty = 0;
    int32_t multiplayer = 0;
    int32_t mpPlayers = 2;
    int32_t mpStage = 1;        // multiplayer stage row
    int32_t mpScenario = 0;
    int32_t mpTimeLimitSecs = 0;
    const char* ramrom = nullptr; // a demo to play, null none
};
extern PcStartRequest g_pcStartRequest;

// Run flags.
extern int32_t g_deterministic;
extern int32_t g_freezeInput;
extern const char* g_simStateHashOut;

// What the parse keeps for the boot alone. Texts point into the argument vector.
struct PcBootOptions {
    const char* romPath;
    const char* saveDir;
    int32_t listSettings;
    int32_t listDisplays;
    int32_t dumpConfig;
    int32_t resetConfig;
    int32_t faithful;
    int32_t faithfulHd;
    int32_t remaster;
    const char* configOverrides[PC_MAX_CONFIG_ARGS];
    int32_t numConfigOverrides;
    const char* configSets[PC_MAX_CONFIG_ARGS];
    int32_t numConfigSets;
};
extern PcBootOptions g_pcBootOptions;

constexpr int PC_PARSE_CONTINUE = -1;
// Parses the options from argv[1] on. Returns PC_PARSE_CONTINUE to go on booting, 2 after a
// rejected value (its message printed) or 0 when --print-sim-hash-regions or --list-switches has
// printed its list.
int pcParseCommandLine(int argc, char** argv);
// The game's check of a --ramrom name (a built-in demo or its alias, any case); the engine installs it
// before the command line is parsed. Without one no name is accepted.
void pcSetRamromNameHook(int (*isValid)(const char* name));
// Puts the start request, run flags and boot options back to their defaults.
void pcCommandLineReset();

int pcParseIntArg(const char* text, int* out);
int pcApplyConfigArg(const char* text, int mark);
const char* pcStageSlugForLevelId(int32_t levelId);
