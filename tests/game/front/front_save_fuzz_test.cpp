// A short deterministic fuzz pass of the save image's validation: the corpus seeds, mutations of them,
// images whose slots carry random folder bytes under good checksums, and random bytes of any length up
// to the device's. The harness aborts when a folder keeps two live copies, a slot fails its checksum,
// file and device disagree or a second validation changes a byte; the sanitizer build turns any stray
// access into a failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/save_harness.h"
#include "support/byte_mutate.h"
#include "support/temp_dir.h"
#include "support/tree_dirs.h"
#include "tools/fixture/fixture_save.h"

namespace {

using Seeds = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// The inputs of fuzz/corpus/save, file by file.
Seeds seeds() {
    using namespace fixture;
    Seeds s;
    s.push_back({"fresh", fxSaveBytes(fxFreshSave())});
    FxSave interrupted = fxFreshSave();
    interrupted.positions[4] = fxFolderSlot(2, 1);
    interrupted.positions[4]->times = {{3, 1, 250}};
    s.push_back({"interrupted_update", fxSaveBytes(interrupted)});
    FxSave crowded = fxFreshSave();
    crowded.positions[0] = fxFolderSlot(1, 3);
    crowded.positions[4] = fxFolderSlot(5);
    s.push_back({"no_free_position", fxSaveBytes(crowded)});
    FxSave cut = fxFreshSave();
    cut.positions[1]->times = {{0, 0, 0}, {19, 2, 99999999}};
    cut.positions[1]->cheats = 0xFFFFF;
    cut.positions[1]->k44 = true;
    cut.length = savefmt::positionAt(2);
    s.push_back({"cut_after_position_1", fxSaveBytes(cut)});
    FxSave damaged = fxFreshSave();
    damaged.freshHeader = false;
    damaged.positions[3]->badChecksum = true;
    s.push_back({"damaged", fxSaveBytes(damaged)});
    return s;
}

// An image of five sealed slots whose byte 8 is random: any folder, generation, character and free bit.
std::vector<uint8_t> randomFolders(std::mt19937& rng) {
    fixture::FxSave save;
    for (auto& p : save.positions) {
        const uint32_t b = rng();
        fixture::FxSaveSlot slot = fixture::fxFolderSlot(int32_t(b % 6 == 5 ? 4 + (b >> 3) % 4 : (b >> 3) % 4),
                                                         int32_t(b >> 5 & 3));
        slot.character = int32_t(b >> 7 & 3);
        slot.free = (b >> 9) % 4 == 0;
        slot.times = {{int32_t(b >> 11 & 15), int32_t(b >> 15 & 1), int32_t(b >> 16 & 0x7FF)}};
        p = slot;
    }
    return fixture::fxSaveBytes(save);
}

void fuzzPass() {
    savefuzz::ScratchFolder folder;
    const Seeds corpus = seeds();
    std::mt19937 rng(1531);
    for (const auto& [name, bytes] : corpus) savefuzz::run(bytes.data(), bytes.size());
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> s;
        switch (round % 4) {
        case 0: s = randomFolders(rng); break;
        case 1:
            s.resize(rng() % (savefuzz::kMaxFile + 1));
            for (auto& b : s) b = uint8_t(rng());
            break;
        default: s = testsupport::mutateBytes(corpus[rng() % corpus.size()].second, rng); break;
        }
        savefuzz::run(s.data(), s.size());
    }
    std::fprintf(stderr, "done\n");
}

} // namespace

TEST(SaveFuzz, TheSeedsAreTheCorpusFiles) {
    const std::string src = testsupport::sourceDir();
    ASSERT_NE(src, "");
    for (const auto& [name, bytes] : seeds()) {
        const std::string file = testsupport::readFile(src + "/fuzz/corpus/save/" + name);
        EXPECT_EQ(file, std::string(bytes.begin(), bytes.end())) << name;
    }
}

TEST(SaveFuzzDeathTest, AnyFileValidatesToOneCopyAFolderAndStaysAsItIs) {
    EXPECT_EXIT(
        {
            fuzzPass();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "done\n$");
}
