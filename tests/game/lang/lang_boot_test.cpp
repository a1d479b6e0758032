// Text banks loaded at boot and with a stage through the real file loaders from a fixture image.
#include <gtest/gtest.h>

#include <string>

#include "game/lang/lang.h"
#include "game/memp/memp.h"
#include "game/ob/ob.h"
#include "platform/rom/rom.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture_text.h"
#include "support/boot_fixture.h"

namespace {

// Each test owns a fresh image and must call boot() before langInit(), since the banks are read
// from the booted image into the new memory pool.
struct LangBoot : testing::Test {
    fixture::Image img = fixture::fxNewImage();

    void boot() {
        ASSERT_TRUE(fixture::fxPutTextBanks(img)) << img.error;
        ASSERT_EQ(testsupport::bootImage(img), "");
        ASSERT_TRUE(testsupport::freshPool());
    }
    void TearDown() override { platformReleaseRom(); }
};

// Turns a null lookup into a visible marker, because building a std::string from a null pointer is
// undefined.
std::string text(TextId id) {
    const char* t = langGet(id);
    return t ? std::string(t) : std::string("<null>");
}

} // namespace

TEST_F(LangBoot, PermanentBanksLoadIntoBankSix) {
    boot();
    langInit();
    for (int bank = 38; bank <= 44; bank++) {
        EXPECT_TRUE(mempPtrIsInBank(g_LangBanks[bank], MEMP_BANK_PERMANENT, 4)) << bank;
    }
    EXPECT_EQ(text(textbankfmt::textId(38, 0)), "BANK 38");
    EXPECT_EQ(text(textbankfmt::textId(39, 3)), "SELECT MISSION\n");
    EXPECT_EQ(text(textbankfmt::textId(44, 1)), "Z");
    // A loaded bank can still hold an entry without text, which reads as null, just like the
    // stage's bank below that langInit does not load.
    EXPECT_EQ(langGet(textbankfmt::textId(44, 0)), nullptr);
    EXPECT_EQ(text(textbankfmt::textId(39, 227)), "\n");
    EXPECT_EQ(langGet(textbankfmt::textId(fixture::kFxStageTextBank, 0)), nullptr);
}

TEST_F(LangBoot, StageBankLoadsIntoBankFourOrABuffer) {
    boot();
    langInit();
    const int32_t bank = langGetLangBankIndexFromStagenum(34);
    ASSERT_EQ(bank, fixture::kFxStageTextBank);
    langLoadToAddr(bank);
    EXPECT_TRUE(mempPtrIsInBank(g_LangBanks[bank], MEMP_BANK_STAGE, 4));
    EXPECT_EQ(text(textbankfmt::textId(bank, 0)), "OBJECTIVE A");
    // Clearing first makes sure the text checked after the second load comes from the caller's
    // buffer and not from the stage bank's copy.
    langClearBank(bank);
    EXPECT_EQ(langGet(textbankfmt::textId(bank, 0)), nullptr);
    static uint8_t frontEnd[LANG_FRONTEND_BUFFER_BYTES];
    langLoadToBank(bank, frontEnd, 4096);
    EXPECT_EQ(g_LangBanks[bank], frontEnd);
    EXPECT_EQ(text(textbankfmt::textId(bank, 4)), "MISSION COMPLETE\n");
    // The bank table is global, so the pointer to this buffer is dropped before other tests look
    // texts up.
    langClearBank(bank);
}
