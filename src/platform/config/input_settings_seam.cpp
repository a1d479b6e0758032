// input_settings_seam.cpp -- storage of the gamepad and rumble settings, at their defaults, until
// the settings schema registers them.
#include <cstdint>

float g_pcGamepadDeadzone = 0.15f;
int32_t g_pcGamepadRadialDeadzone = 1;
int32_t g_pcRumble = 1;
int32_t g_pcRumbleIntensity = 100;
