// decor_harness.h -- a stage's decor from arbitrary bytes: a set file, one model (.gltf or .glb), its
// external buffer and its texture, written into a private folder and loaded; then the invariants the
// drawing relies on are checked (segments of at most 16 vertices, triangle bytes inside their segment,
// textures the tile loads can take, mesh indices inside their vertices) and the set is freed, after
// which no vertex array may stay registered with the renderer. Shared by the libFuzzer target and the
// short fuzz pass of the suite.
// Input: a kind byte (bit 0: the model is m.glb, else m.gltf), then four parts, each a 16-bit
// little-endian length and its bytes (a length past the end takes what is left): the set file
// (s.decor.txt), the model, m.bin and t.png.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/user_file_harness.h"
#include "game/decor/decor_local.h"
#include "renderer/gfx_regions.h"

namespace decorfuzz {

constexpr size_t kMaxInput = 1 << 18;
constexpr int kParts = 4;

inline const std::string& folder() {
    static const std::string dir = [] {
        const std::string d = userfilefuzz::folder() + "decor";
        mkdir(d.c_str(), 0700);
        return d;
    }();
    return dir;
}

// The input format above, from its parts.
inline std::vector<uint8_t> pack(bool glb, const std::vector<std::string>& parts) {
    std::vector<uint8_t> out{uint8_t(glb ? 1 : 0)};
    for (const std::string& p : parts) {
        const size_t n = p.size() < 0xFFFF ? p.size() : 0xFFFF;
        out.push_back(uint8_t(n));
        out.push_back(uint8_t(n >> 8));
        out.insert(out.end(), p.begin(), p.begin() + long(n));
    }
    return out;
}

inline void checkModel(const DecorModel& m) {
    using userfilefuzz::check;
    check(m.meshCount >= 0 && m.meshCount <= DECOR_MAX_PRIMS && m.batchCount >= 0 && m.batchCount <= DECOR_MAX_PRIMS);
    check(m.textureCount >= 0 && m.textureCount <= DECOR_MAX_PRIMS);
    for (int k = 0; k < m.meshCount; k++) {
        const DecorMesh& d = m.meshes[k];
        check(d.width >= 1 && d.height >= 1 && d.width <= DECOR_MAX_MODERN_TEXTURE_SIDE &&
              d.height <= DECOR_MAX_MODERN_TEXTURE_SIDE);
        for (int i = 0; i < d.indexCount; i++) check(d.indices[i] < uint32_t(d.vertexCount));
    }
    for (int t = 0; t < m.textureCount; t++) {
        const DecorTexture& x = m.textures[t];
        check(x.width > 0 && (x.width & (x.width - 1)) == 0 && x.height > 0 && (x.height & (x.height - 1)) == 0);
        check(int64_t(x.width) * x.height <= DECOR_MAX_CLASSIC_TEXELS);
    }
    for (int b = 0; b < m.batchCount; b++) {
        const DecorBatch& batch = m.batches[b];
        check(batch.texture >= 0 && batch.texture < m.textureCount);
        for (int s = 0; s < batch.segmentCount; s++) {
            const DecorSegment& seg = batch.segments[s];
            check(seg.vertexCount >= 1 && seg.vertexCount <= DECOR_SEGMENT_VERTICES);
            check(seg.vertices >= m.vertices && seg.vertices + seg.vertexCount <= m.vertices + m.vertexTotal);
            check(seg.triangles >= m.triangles && seg.triangles + 3 * seg.triangleCount <= m.triangles + 3 * m.triangleTotal);
            for (int i = 0; i < 3 * seg.triangleCount; i++) check(seg.triangles[i] < seg.vertexCount);
        }
    }
    if (m.vertexBytes > 0) check(gfx_addr_in_pc_vertex_region(reinterpret_cast<uintptr_t>(m.vertices)));
}

inline void run(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInput) return;
    static const char* const kNames[kParts] = {"s.decor.txt", nullptr, "m.bin", "t.png"};
    const std::string& dir = folder();
    size_t at = 1;
    for (int p = 0; p < kParts; p++) {
        size_t n = 0;
        if (at + 2 <= size) n = size_t(data[at]) | size_t(data[at + 1]) << 8, at += 2;
        else at = size;
        if (n > size - at) n = size - at;
        const char* name = kNames[p] ? kNames[p] : (data[0] & 1) ? "m.glb" : "m.gltf";
        userfilefuzz::writeWhole(dir + "/" + name, data + at, n);
        at += n;
    }
    static DecorLevel level;
    decorAssetsLoadLevel(dir.c_str(), "s", &level);
    userfilefuzz::check(level.modelCount >= 0 && level.modelCount <= DECOR_MAX_MODELS);
    userfilefuzz::check(level.instanceCount >= 0 && level.instanceCount <= DECOR_MAX_INSTANCES);
    int64_t triangles = 0;
    for (int i = 0; i < level.instanceCount; i++) {
        userfilefuzz::check(level.instances[i].model >= 0 && level.instances[i].model < level.modelCount);
        triangles += level.models[level.instances[i].model].triangleTotal;
    }
    userfilefuzz::check(triangles == level.triangleTotal);
    const GfxVertex* arrays[DECOR_MAX_MODELS] = {};
    for (int i = 0; i < level.modelCount; i++) {
        checkModel(level.models[i]);
        if (level.models[i].vertexBytes > 0) arrays[i] = level.models[i].vertices;
    }
    decorAssetsFree(&level);
    for (const GfxVertex* v : arrays)
        if (v) userfilefuzz::check(!gfx_addr_in_pc_vertex_region(reinterpret_cast<uintptr_t>(v)));
}

} // namespace decorfuzz
