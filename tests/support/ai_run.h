// ai_run.h -- tests that run AI lists of the fixture stage's setup file: the stage loaded as the
// stage loop loads it, with the test's lists and a second guard, and a chr's list run once.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "platform/watchdog/watchdog.h"
#include "support/ai_asm.h"
#include "support/prop_stage.h"
#include "support/standard_image.h"
#include "tools/fixture/fixture_setup.h"
#include "tools/fixture/fixture_stage.h"

inline constexpr uint8_t kChrNumB = 2; // the second guard the tests add

class AiRunTest : public ::testing::Test {
protected:
    void TearDown() override {
        g_portWatchdogAiChrnum = -1;
        g_portWatchdogAiOpcode = -1;
    }

    // The fixture stage with these lists added to its setup file (and a second guard, chr 2, on pad 1), loaded as
    // the stage loop loads it for that many players; returns what the load printed.
    std::string load(std::vector<fixture::FxSetupOptions::AiList> lists, std::vector<std::vector<uint32_t>> records = {},
                     int players = 1) {
        fixture::FxSetupOptions o = fixture::fxStageSetup();
        o.extraAiLists = std::move(lists);
        fixture::FxGuard b;
        b.chrnum = kChrNumB;
        b.pad = 1; // room 2, clear of the stage's guard
        o.extraPropDefs.push_back(fixture::fxGuardWords(b));
        for (auto& r : records) o.extraPropDefs.push_back(std::move(r));
        fixture::Image img = testsupport::standardImage();
        EXPECT_TRUE(fixture::fxPutStageSetups(img, o, o)) << img.error;
        EXPECT_EQ(testsupport::propStageBoot(img), "");
        return testsupport::propStageLoad(players);
    }
    ChrRecord* guard(int chrnum = fixture::fxstage::kGuardChrnum) {
        ChrRecord* c = chrFindByLiteralId(chrnum);
        EXPECT_NE(c, nullptr);
        return c;
    }
    // Points the chr at a stage list from offset 0 with no return list.
    void give(ChrRecord* chr, int32_t id, uint16_t offset = 0) {
        chr->ailist = ailistFindById(id);
        ASSERT_NE(chr->ailist, nullptr) << "list " << id;
        chr->aioffset = offset;
        chr->aireturnlist = -1;
    }
    // One list per command text, ids from `first`, each "<text> yield label 1 yield endlist".
    static std::vector<fixture::FxSetupOptions::AiList> commandLists(const std::vector<std::string>& texts,
                                                                     int32_t first) {
        std::vector<fixture::FxSetupOptions::AiList> lists;
        for (size_t i = 0; i < texts.size(); ++i)
            lists.push_back({first + int32_t(i), testsupport::aiAsm(texts[i] + " yield label 1 yield endlist")});
        return lists;
    }
    // Runs such a list once on the chr: whether its command jumped to the label.
    bool runJumped(ChrRecord* chr, int32_t id) {
        give(chr, id);
        const uint32_t fall = uint32_t(chraiitemsize(chr->ailist, 0)) + 1;
        run(chr);
        EXPECT_TRUE(chr->aioffset == fall || chr->aioffset == fall + 3) << "offset " << chr->aioffset;
        return chr->aioffset == fall + 3;
    }
    // Runs the chr's list once and returns what the run printed.
    std::string run(ChrRecord* chr) {
        testing::internal::CaptureStderr();
        ai(chr, 3);
        return testing::internal::GetCapturedStderr();
    }
};
