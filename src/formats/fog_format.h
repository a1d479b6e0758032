// fog_format.h -- the stage environment record of the built-in environment table: read by the fog
// module, which keeps the active copy, and by the renderer's frame driver.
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
