// fog_env_seam.h -- the active stage environment the renderer reads, until the fog module lands.
#pragma once
#include <cstdint>

struct FogEnvironment {
    int32_t id;
    float nearClip, farClip;
    float nearFog, maxVis, maxObfus;
    int32_t reserved0, reserved1;
    int32_t fogStart, fogEnd; // per mille of the clip range
    uint8_t fogR, fogG, fogB;
    uint8_t cloudsOn;
    float cloudHeight;
    uint16_t skyImage;
    float cloudColor[3];
    uint8_t waterOn;
    float waterHeight;
    uint16_t waterImage;
    float waterColor[3];
    float horizonOffset;
};

// The active environment, or null before a stage chose one.
FogEnvironment* fogGetCurrentEnvironmentp();
// Test control: the record the stand-in reports (null for none).
void fogEnvSeamSet(const FogEnvironment* env);

// 1 while a stage environment (fog and sky) is loaded and active; room geometry takes blender fog
// only then.
extern int32_t g_FogSkyIsEnabled;
