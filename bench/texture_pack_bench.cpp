// texture_pack_bench.cpp -- a pack whose one large picture is linked under eight texture numbers: the
// eight loads as a ratio to loading one number in the same run (near 1 when the file is decoded once).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "platform/config/settings_storage.h"
#include "renderer/texture_pack.h"
#include "support/temp_dir.h"

namespace {

constexpr int kSide = 1024;
constexpr int kLinkedNumbers = 8;

bool writeLinkedPack(const testsupport::TempDir& dir) {
    namespace fs = std::filesystem;
    fs::create_directory(dir / "textures");
    std::vector<uint8_t> px(static_cast<size_t>(kSide) * kSide * 4);
    // Texels that do not repeat within a row, so the picture does not compress to nothing.
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    const fs::path first = dir / "textures" / "tok0000.png";
    if (!stbi_write_png(first.c_str(), kSide, kSide, 4, px.data(), kSide * 4)) return false;
    std::error_code ec;
    for (int n = 1; n < kLinkedNumbers; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "tok%04d.png", n);
        fs::create_hard_link(first, dir / "textures" / name, ec);
        if (ec) return false;
    }
    return true;
}

bool loadNumbers(int count) {
    for (int n = 0; n < count; ++n) {
        const uint8_t* px = nullptr;
        int w = 0, h = 0;
        if (!texture_pack_try_load(n, &px, &w, &h) || w != kSide) return false;
    }
    return true;
}

void BM_TexturePackLinkedPictureAgainstOneNumber(benchmark::State& state) {
    testsupport::TempDir dir;
    if (!writeLinkedPack(dir)) {
        state.SkipWithError("pack not written");
        return;
    }
    std::snprintf(g_pcTexturePack, sizeof g_pcTexturePack, "%s", dir.str().c_str());
    using Clock = std::chrono::steady_clock;
    Clock::duration one{}, linked{};
    bool ok = true;
    for (auto _ : state) {
        texture_pack_reset();
        const auto t0 = Clock::now();
        ok = ok && loadNumbers(1);
        const auto t1 = Clock::now();
        texture_pack_reset();
        const auto t2 = Clock::now();
        ok = ok && loadNumbers(kLinkedNumbers);
        const auto t3 = Clock::now();
        one += t1 - t0;
        linked += t3 - t2;
    }
    if (!ok) state.SkipWithError("a linked number did not load");
    else if (one.count() > 0) state.counters["linked8/one"] = double(linked.count()) / double(one.count());
    state.counters["decodes_per_pass"] = double(texture_pack_decodes());
    texture_pack_reset();
    g_pcTexturePack[0] = '\0';
}
BENCHMARK(BM_TexturePackLinkedPictureAgainstOneNumber)->Unit(benchmark::kMillisecond);

} // namespace
