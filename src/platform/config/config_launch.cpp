// config_launch.cpp -- the boot's settings steps after halvo.ini is loaded: preset, environment, command-line edits.
#include <cstdio>

#include "platform/config/config_local.h"

namespace {

// Name of the active preset for the read-only line, in the order the line prefers them.
const char* activePresetName() {
    // pcApplyLaunchPreset lets at most one of these flags through, so the order only matters if
    // that check has not run. Null means no preset is active.
    if (g_pcBootOptions.faithful) return "faithful";
    if (g_pcBootOptions.remaster) return "remaster";
    if (g_pcBootOptions.faithfulHd) return "faithful-hd";
    return nullptr;
}

// Deterministic runs hash the simulation, which the field of view feeds; values the file or the
// remaster preset chose go back to the default, values asked for explicitly stay.
void pinDeterministicFov(const char* key) {
    SettingRecord* r = settingsFind(key);
    // The cast to float below relies on this type check; an unregistered key is skipped without a
    // message.
    if (!r || r->type != SETTING_FLOAT || !r->storage) return;
    // Loading halvo.ini leaves overrideSource alone, so a value from the file still counts as NONE
    // and goes on to the pin. ENV, CLI and FAITHFUL stop here.
    if (r->overrideSource != SETTING_SOURCE_NONE && r->overrideSource != SETTING_SOURCE_REMASTER) return;
    float* value = static_cast<float*>(r->storage);
    const float def = r->defaultValue.f;
    // The comparison is exact: with a default of 60, a stored 60.0001 is still pinned, though the
    // message prints 60.000 for both.
    if (*value == def) return;
    std::fprintf(stderr,
                 "[CONFIG] --deterministic: %s=%.3f differs from the default %.3f; pinning to %.3f for this run so "
                 "the sim-invariance hash is reproducible.\n",
                 r->key, static_cast<double>(*value), static_cast<double>(def), static_cast<double>(def));
    *value = def;
}

} // namespace

// Runs before pcApplyLaunchConfigEdits, so that the environment and command-line edits land on top
// of the preset's values. Returns PC_PARSE_CONTINUE to go on, also when no preset was asked for,
// or 2 on a conflict.
int pcApplyLaunchPreset() {
    const PcBootOptions& b = g_pcBootOptions;
    // Counts the flags before anything is applied: --faithful with --remaster gives 2 and is
    // refused with the settings untouched.
    if ((b.faithful ? 1 : 0) + (b.faithfulHd ? 1 : 0) + (b.remaster ? 1 : 0) > 1) {
        std::fprintf(stderr, "[CONFIG] --faithful, --faithful-hd, and --remaster are mutually exclusive.\n");
        return 2;
    }
    if (b.faithful) {
        const int n = platformApplyFaithfulPreset();
        // From here on configSave writes nothing and still returns 1, so later callers see no
        // failure.
        configSetSaveSuppressed(1);
        std::printf("[CONFIG] --faithful: pinned %d setting(s) to the pre-remaster baseline (RemasterFX off, native "
                    "res, stock textures, classic FOV, no modern crosshair/hitmarkers, vanilla pad aim, minimap off). "
                    "Read-only session: halvo.ini is not modified.\n",
                    n);
    } else if (b.remaster) {
        const int n = platformApplyRemasterPreset();
        configSetSaveSuppressed(1);
        std::printf("[CONFIG] --remaster: enabled %d remaster setting(s) (RemasterFX + SSAO + "
                    "bloom/FXAA/tonemap/grade/vignette/sharpen/dither, 2x SSAA)%s. Launch-only preset; "
                    "env/--config-override still win. halvo.ini not modified.\n",
                    n, "");
    } else if (b.faithfulHd) {
        const int n = platformApplyFaithfulHdPreset();
        configSetSaveSuppressed(1);
        std::printf("[CONFIG] --faithful-hd: pinned %d setting(s) to the faithful look at 2x SSAA (post-FX off, "
                    "classic FOV/crosshair/aim). Supply Video.TexturePack (HALVO_TEXTURE_PACK=... or "
                    "--config-override Video.TexturePack=...) for HD textures. Read-only session: halvo.ini is not "
                    "modified.\n",
                    n);
    }
    return PC_PARSE_CONTINUE;
}

// Returns 2 for a refused argument, 1 when the save fails, else PC_PARSE_CONTINUE.
int pcApplyLaunchConfigEdits() {
    const PcBootOptions& b = g_pcBootOptions;
    // The environment goes first, so a --config-override for the same key replaces its value.
    settingsApplyEnvOverrides();
    for (int i = 0; i < b.numConfigOverrides; ++i)
        if (!pcApplyConfigArg(b.configOverrides[i], 1)) return 2;
    // The reset must precede the --config-set values, or it would wipe them; together they leave
    // the defaults plus those edits.
    if (b.resetConfig) settingsResetAllToDefaults();
    // A refused edit returns before the save below, so halvo.ini never receives half of the list.
    for (int i = 0; i < b.numConfigSets; ++i)
        if (!pcApplyConfigArg(b.configSets[i], 0)) return 2;
    // Overrides alone do not trigger a save here.
    if (b.resetConfig || b.numConfigSets > 0) {
        if (const char* preset = activePresetName()) {
            std::printf("[CONFIG] --%s is a read-only session; --config-set/--reset-config was applied to this run "
                        "only and NOT written to halvo.ini.\n",
                        preset);
        } else if (!configSave()) {
            return 1;
        }
    }
    // Comes after every edit above, so the check sees the final values and their sources.
    if (g_deterministic) {
        pinDeterministicFov("Video.FovY");
        pinDeterministicFov("Video.CutsceneFovY");
    }
    return PC_PARSE_CONTINUE;
}
