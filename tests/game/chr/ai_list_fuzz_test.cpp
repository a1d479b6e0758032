// A short deterministic fuzz run of the AI interpreter: the fixture's stage lists, the built-in lists
// and lists that break their bounds, mutated, cut and given other control bytes, and random bytes, each
// run as a stage list flush against an unreadable page. The harness aborts when a run leaves its chr
// with a list from nowhere; the page guard and the sanitizer build catch every stray read or write.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fuzz/ai_list_harness.h"
#include "game/player/player.h"
#include "support/ai_asm.h"
#include "support/byte_mutate.h"
#include "tools/fixture/fixture_setup.h"
#include "game/chr/chr_local.h"

namespace {

std::vector<uint8_t> withControl(uint8_t control, const std::vector<uint8_t>& list) {
    std::vector<uint8_t> in = {control};
    in.insert(in.end(), list.begin(), list.end());
    return in;
}

TEST(AiListFuzz, MutatedAndRandomListsStayInsideTheirBytes) {
    // The fuzz target's world has no player: an earlier test's would stand on tiles of a file now gone.
    reset_play_data_ptrs();
    std::vector<std::vector<uint8_t>> seeds;
    // The fixture file's own two lists, as its writer lays them out.
    fixture::FxSetupLayout layout;
    const std::vector<uint8_t> file = fixture::fxSetupBytes({}, &layout);
    seeds.push_back(withControl(0, std::vector<uint8_t>(file.begin() + layout.aiCode[0], file.begin() + layout.aiCode[1])));
    seeds.push_back(withControl(0x80, std::vector<uint8_t>(file.begin() + layout.aiCode[1], file.begin() + layout.aiCode[1] + 2)));
    for (int32_t id = 0; id < CHR_GLOBAL_AI_LISTS; ++id) {
        const uint8_t* list = g_GlobalAILists[id].list;
        std::vector<uint8_t> bytes;
        for (uint32_t at = 0;; at += uint32_t(chraiitemsize(list, int32_t(at)))) {
            if (list[at] == 0x04) {
                bytes.assign(list, list + at + 1);
                break;
            }
        }
        seeds.push_back(withControl(uint8_t(id), bytes));
    }
    seeds.push_back(withControl(0, testsupport::aiAsm("label 1 goto_first 1")));
    seeds.push_back(withControl(3, {0xAD, 0x6F, 0x70, 0x65, 0x6E}));
    std::mt19937 rng(0xA1);
    testing::internal::CaptureStderr();
    for (const std::vector<uint8_t>& s : seeds) aifuzz::run(s.data(), s.size());
    for (int iter = 0; iter < 2000; ++iter) {
        std::vector<uint8_t> in;
        if (iter % 10 == 0) {
            in.resize(2 + rng() % 300);
            for (uint8_t& b : in) b = uint8_t(rng());
        } else {
            in = testsupport::mutateBytes(seeds[rng() % seeds.size()], rng);
            if (!in.empty() && rng() % 4 == 0) in[0] = uint8_t(rng());
        }
        aifuzz::run(in.data(), in.size());
    }
    testing::internal::GetCapturedStderr();
}

} // namespace
