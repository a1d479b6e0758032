// A short deterministic fuzz run of the decor loader: sets with a classic and a modern model in each
// file kind, mutated byte by byte, loaded, checked and freed by the shared harness (which aborts on a
// broken invariant or a vertex array left registered); the sanitizer build catches the rest.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fuzz/decor_harness.h"
#include "support/byte_mutate.h"
#include "support/decor_models.h"
#include "support/temp_dir.h"

namespace {

using testsupport::DecorFileKind;

constexpr const char* kSet = "model a m.gltf\nmodel b m.glb\nmodel c m.gltf modern\nmodel d m.glb modern\n"
                             "place a 0 0 0 0 1\nplace b 1 2 3 45 2\nplace c 0 0 0 0 1\nplace d 0 0 0 90 1\n";

// Every seed as the harness reads it, each model written by the tests' own writer.
std::vector<std::vector<uint8_t>> seeds() {
    testsupport::TempDir dir;
    testsupport::writeDecorPng((dir / "t.png").string(), 64, 64, 0x40C020FF);
    const std::string png = testsupport::readFile(dir / "t.png");
    const std::vector<testsupport::DecorPrimSpec> prims = {testsupport::decorSeparateTriangles(6, "t.png"),
                                                           testsupport::decorStrip(20, "t.png")};
    std::vector<std::vector<uint8_t>> out;
    for (DecorFileKind kind : {DecorFileKind::GltfExternalBin, DecorFileKind::GltfDataUri, DecorFileKind::Glb}) {
        const bool glb = kind == DecorFileKind::Glb;
        const std::string name = glb ? "m.glb" : "m.gltf";
        EXPECT_TRUE(testsupport::writeDecorModel((dir / name).string(), prims, kind));
        const std::string bin = kind == DecorFileKind::GltfExternalBin ? testsupport::readFile(dir / "m.bin") : "";
        out.push_back(decorfuzz::pack(glb, {kSet, testsupport::readFile(dir / name), bin, png}));
    }
    return out;
}

TEST(DecorFuzz, MutatedSetsModelsAndTexturesLoadCheckedAndFreed) {
    const std::vector<std::vector<uint8_t>> base = seeds();
    std::mt19937 rng(0xDEC0);
    testing::internal::CaptureStderr();
    for (const std::vector<uint8_t>& s : base) decorfuzz::run(s.data(), s.size());
    for (int iter = 0; iter < 1500; ++iter) {
        const std::vector<uint8_t> in = testsupport::mutateBytes(base[rng() % base.size()], rng);
        decorfuzz::run(in.data(), in.size());
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // The unmutated seeds load both models of their kind, each placed.
    EXPECT_NE(err.find("2 model(s), 2 instance(s)"), std::string::npos) << err.substr(0, 2000);
}

} // namespace
