// fog_format.h -- the active stage environment as the fog module keeps it: read by the renderer's frame
// driver (fog range and colour), the room passes (bytes 8 to 10 as the clear colour) and the sky.
#pragma once
#include <cstddef>
#include <cstdint>

struct FogCurrentEnvironment {
    int32_t fogStart, fogEnd; // per mille of the clip range
    uint8_t fogR, fogG, fogB;
    uint8_t cloudsOn;
    float cloudHeight;
    uint16_t skyImage;
    float cloudColor[3]; // 0..255
    uint8_t waterOn;
    float waterHeight;
    uint16_t waterImage;
    float waterColor[3]; // 0..255
    float horizonOffset; // screen rows added to the sky's horizon
};
static_assert(offsetof(FogCurrentEnvironment, fogR) == 8);
static_assert(offsetof(FogCurrentEnvironment, cloudsOn) == 11);
static_assert(offsetof(FogCurrentEnvironment, cloudColor) == 20);
static_assert(offsetof(FogCurrentEnvironment, waterHeight) == 36);
static_assert(offsetof(FogCurrentEnvironment, horizonOffset) == 56);
static_assert(sizeof(FogCurrentEnvironment) == 60);
