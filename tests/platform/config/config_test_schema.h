// config_test_schema.h -- a small settings schema registered in-process for the config tests.
#pragma once
#include <cstdint>
#include <string>

#include "platform/config/config.h"

namespace testschema {

// Gives the configuration tests a fixed set of seven settings covering every kind they check:
// enum, float, string, int and unsigned. registerAll() ties each one to a plain variable, which
// the tests read to see what a load or a set did. Option names are what the file shows; the
// numbers are what the variables hold.
inline constexpr ConfigEnumOption kVsyncOptions[] = {{"off", 0}, {"on", 1}, {"adaptive", 2}};
inline constexpr ConfigEnumOption kFrameCapOptions[] = {{"30", 30}, {"60", 60}, {"display", 0}};

// Inline variables are one object across the program, so the addresses given to the registry are
// those the tests read.
inline float fovY;
inline float gamma;
inline int32_t vsync;
inline int32_t frameCap;
inline char texturePack[1024];
inline int32_t lives;
inline uint32_t mask;

// Empties the registry and registers the test rows with their owners' variables at the defaults.
inline void registerAll() {
    // Tests call this again for each case, so the old rows go first.
    settingsClearForTest();
    // These values must agree with the defaults passed below.
    fovY = 50.0f;
    gamma = 1.0f;
    vsync = 2;
    frameCap = 60;
    lives = 3;
    mask = 0xFF;
    // The order of these calls is the order in a fresh file.
    settingsRegisterEnum("Video.VSync", &vsync, 2, kVsyncOptions, 3, SETTING_SCOPE_LIVE, "HALVO_VSYNC",
                         "--config-override Video.VSync=VALUE", "VSync", nullptr);
    settingsRegisterEnum("Video.FrameCap", &frameCap, 60, kFrameCapOptions, 3, SETTING_SCOPE_LIVE, "HALVO_FRAME_CAP",
                         nullptr, "Frame cap", nullptr);
    settingsRegisterFloat("Video.Gamma", &gamma, 1.0f, 0.5f, 2.5f, SETTING_SCOPE_LIVE, "HALVO_GAMMA", nullptr, nullptr,
                          nullptr);
    settingsRegisterFloat("Video.FovY", &fovY, 50.0f, 45.0f, 105.0f, SETTING_SCOPE_LIVE, "HALVO_FOV_Y",
                          "--config-override Video.FovY=VALUE", "Vertical FOV", "Gameplay vertical field of view.");
    settingsRegisterString("Video.TexturePack", texturePack, sizeof texturePack, "", SETTING_SCOPE_RESTART,
                           "HALVO_TEXTURE_PACK", "--config-override Video.TexturePack=PATH", "HD texture pack", nullptr);
    settingsRegisterInt("Game.Lives", &lives, 3, 1, 9, SETTING_SCOPE_RESTART, "HALVO_LIVES", nullptr, nullptr, nullptr);
    settingsRegisterUInt("Game.Mask", &mask, 0xFF, 0, 0xFFFF, SETTING_SCOPE_LIVE, nullptr, nullptr, nullptr, nullptr);
}

} // namespace testschema
