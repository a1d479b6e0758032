// model_ray_harness.h -- each converted model (as the converter's harness lays it against an unreadable
// page) takes 64 seeded rays through the model walk and the triangle sampling at indexes 0 to 8; the
// walks must stay inside the file and the lists they are given. Shared by the libFuzzer target and the
// short fuzz test of the suite.
#pragma once
#include <cstdint>
#include <random>

#include "fuzz/model_convert_harness.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"

namespace modelrayfuzz {

inline void rays(ModelFileHeader* h, ModelInstance* inst) {
    std::mt19937 rng(h->fileSize ? uint32_t(h->fileSize) : 1u);
    std::uniform_real_distribution<float> pos(-500.0f, 500.0f), dir(-1.0f, 1.0f);
    for (int i = 0; i < 64; ++i) {
        const Coord3d start{pos(rng), pos(rng), pos(rng)};
        Coord3d d{dir(rng), dir(rng), dir(rng)};
        if (i % 8 == 0) d = {0.0f, 0.0f, -1.0f};
        SurfaceHit hit{};
        int32_t mtx = -1;
        ModelNode* node = nullptr;
        chrobjTestRayAgainstModel(inst, nullptr, &start, &d, &hit, &mtx, &node);
    }
    for (int32_t index = 0; index <= 8; ++index) {
        SurfaceHit hit{};
        int32_t mtx = -1;
        ModelNode* node = nullptr;
        chrobjTrySampleModelCollisionMaterialAtIndex(inst, nullptr, index, &hit, &mtx, &node);
    }
}

inline void run(const uint8_t* data, size_t size) {
    modelfuzz::g_afterMatrices = rays;
    modelfuzz::run(data, size);
    modelfuzz::g_afterMatrices = nullptr;
}

} // namespace modelrayfuzz
