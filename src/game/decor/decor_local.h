// decor_local.h -- the decor set and its converted models, shared by the loader and the drawing.
#pragma once
#include <cstdint>

#include "renderer/gfx_command.h"

constexpr int DECOR_MAX_MODELS = 16;
constexpr int DECOR_MAX_INSTANCES = 96;
constexpr int DECOR_MAX_PRIMS = 4; // meshes, batches and textures per model
constexpr int DECOR_SEGMENT_VERTICES = 16;
constexpr int DECOR_MAX_PRIM_VERTICES = 65536;
constexpr int DECOR_MAX_CLASSIC_TEXELS = 4096;
constexpr int DECOR_MAX_MODERN_TEXTURE_SIDE = 4096;
constexpr int DECOR_LINE_CAPACITY = 1024;
constexpr float DECOR_QUANT_RANGE = 30000.0f;

struct DecorMesh {
    int32_t meshId;
    uint8_t* vertices; // 36 bytes each: position, normal, uv (floats), then RGBA bytes
    int32_t vertexCount;
    uint32_t* indices;
    int32_t indexCount;
    uint8_t* pixels; // RGBA8, width x height x 4
    int32_t width, height;
    int32_t cutout;
};
constexpr int DECOR_MESH_VERTEX_BYTES = 36;

struct DecorSegment {
    GfxVertex* vertices;
    int32_t vertexCount; // 1..16
    uint8_t* triangles;  // three segment-local indices per triangle
    int32_t triangleCount;
};

struct DecorBatch {
    int32_t texture;
    int32_t cutout;
    DecorSegment* segments;
    int32_t segmentCount;
};

struct DecorTexture {
    uint16_t* pixels; // 5-5-5-1, big-endian, in the set's texel arena
    int32_t width, height;
};

struct DecorModel {
    char name[32];
    int32_t modern;
    DecorMesh meshes[DECOR_MAX_PRIMS];
    int32_t meshCount;
    DecorBatch batches[DECOR_MAX_PRIMS];
    int32_t batchCount;
    DecorTexture textures[DECOR_MAX_PRIMS];
    int32_t textureCount;
    float quant;
    GfxVertex* vertices;
    DecorSegment* segments;
    uint8_t* triangles;
    int32_t vertexTotal, triangleTotal;
    // the classic vertex array's registered length (bytes), so it can be unregistered exactly
    int64_t vertexBytes;
};

struct DecorInstance {
    int32_t model;
    float x, y, z, yaw, scale;
};

struct DecorLevel {
    DecorModel models[DECOR_MAX_MODELS];
    int32_t modelCount;
    DecorInstance instances[DECOR_MAX_INSTANCES];
    int32_t instanceCount;
    int32_t triangleTotal;
};

extern DecorLevel g_decorLevel;

// Reads "<directory>/<slug>.decor.txt" into the level; 1 when at least one instance was placed. Model
// files and their images must lie inside the directory.
int32_t decorAssetsLoadLevel(const char* directory, const char* slug, DecorLevel* level);
// Releases what the models own (classic vertex arrays unregistered from the renderer) and zeroes it.
void decorAssetsFree(DecorLevel* level);
// Loads one glTF or GLB file into a model whose name and modern flag are set; 1 on success. Files it
// reads must lie inside the folder of the set being loaded (or the model's own folder without one).
int32_t decor_load_model(const char* path, DecorModel* model);
void decor_warn(const char* message, const char* detail);

// Drawing state back to "no stage loaded" (the set is freed).
void decorReset();
