// Text banks: lookups from fixture banks, the built-in cast roll, bounds, stage map, glyph cache.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/rom_image_format.h"
#include "game/lang/lang.h"
#include "game/memp/memp.h"
#include "platform/rom/rom.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture_text.h"
#include "support/boot_fixture.h"
#include "support/no_image.h"

using namespace fixture;

namespace {

// The stored bytes of a compressed fixture slot, inflated as the loader does.
std::vector<uint8_t> inflateSlot(const Image& img, int slot) {
    const uint8_t* src = img.bytes.data() + romfmt::romFileOffset(slot);
    EXPECT_EQ(src[0], 0x11);
    EXPECT_EQ(src[1], 0x72);
    std::vector<uint8_t> out(65536);
    z_stream zs{};
    inflateInit2(&zs, -15);
    zs.next_in = const_cast<Bytef*>(src + 2);
    zs.avail_in = uInt(fxSlotRoom(slot) - 2);
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    const int rc = inflate(&zs, Z_FINISH);
    out.resize(rc == Z_STREAM_END ? zs.total_out : 0);
    inflateEnd(&zs);
    return out;
}

struct Banks {
    Image img = fxNewImage();
    std::vector<std::vector<uint8_t>> files;
    Banks() {
        EXPECT_TRUE(fxPutTextBanks(img)) << img.error;
        for (int i = 0; i < LANG_BANK_COUNT; i++) langClearBank(i);
        files.reserve(8);
        for (int bank : {38, 39, 40, 41, 42, 43, 44, kFxStageTextBank}) {
            files.push_back(inflateSlot(img, fxTextBankSlot(bank)));
            langSetBank(bank, files.back().data(), uint32_t(files.back().size()));
        }
    }
};

std::string textLang(TextId id) {
    const char* t = langGet(id);
    return t ? std::string(t) : std::string("<null>");
}

} // namespace

TEST(Lang, FileNamesFollowTheFileTable) {
    EXPECT_STREQ(LnameX_lookuptable[38][0], "LgunE");
    EXPECT_STREQ(LnameX_lookuptable[38][1], "LgunJ");
    EXPECT_STREQ(LnameX_lookuptable[44][0], "LmiscE");
    EXPECT_STREQ(LnameX_lookuptable[1][0], "LlibE");
    EXPECT_STREQ(LnameX_lookuptable[0][0], "");
    EXPECT_STREQ(LnameX_lookuptable[45][1], "");
}

TEST(Lang, FixtureBanksResolve) {
    Banks b;
    EXPECT_EQ(textLang(textbankfmt::textId(38, 0)), "BANK 38");
    EXPECT_EQ(textLang(textbankfmt::textId(42, 2)), "SET 3");
    EXPECT_EQ(textLang(textbankfmt::textId(43, 0x3C)), "OBJECTIVES\n");
    EXPECT_EQ(textLang(textbankfmt::textId(44, 1)), "Z");
    EXPECT_EQ(textLang(textbankfmt::textId(kFxStageTextBank, 4)), "MISSION COMPLETE\n");
    // Zero offsets in a loaded bank: no text.
    EXPECT_EQ(langGet(textbankfmt::textId(44, 0)), nullptr);
    EXPECT_EQ(langGet(textbankfmt::textId(kFxStageTextBank, 1)), nullptr);
    // The loaded title bank lacks the cast roll: the built-in texts stand in.
    EXPECT_EQ(textLang(textbankfmt::textId(39, 2)), "PRESS START");
    EXPECT_EQ(textLang(textbankfmt::textId(39, 227)), "\n");
    // Banks never loaded, and bank numbers above 44.
    EXPECT_EQ(langGet(textbankfmt::textId(10, 0)), nullptr);
    EXPECT_EQ(langGet(TextId(50 * 1024)), nullptr);
}

TEST(Lang, CastRollWithoutTitleBank) {
    for (int i = 0; i < LANG_BANK_COUNT; i++) langClearBank(i);
    EXPECT_EQ(textLang(textbankfmt::textId(39, 227)), "\n");
    EXPECT_EQ(langGet(textbankfmt::textId(39, 265)), nullptr);
    EXPECT_EQ(langGet(textbankfmt::textId(39, 226)), nullptr);
    int withoutBreak = 0;
    for (int i = 227; i <= 264; i++) {
        const char* t = langGet(textbankfmt::textId(39, i));
        ASSERT_NE(t, nullptr) << i;
        const size_t n = std::strlen(t);
        if (n == 0 || t[n - 1] != '\n') withoutBreak++;
    }
    EXPECT_EQ(withoutBreak, 1);
}

TEST(Lang, LookupsStayInsideTheBank) {
    // Index 0 -> "OK"; index 1 points past the end; index 2 has no terminator before the end.
    std::vector<uint8_t> bank = {0, 0, 0, 12, 0, 0, 0x10, 0, 0, 0, 0, 15, 'O', 'K', 0, 'N', 'O'};
    langSetBank(40, bank.data(), uint32_t(bank.size()));
    testing::internal::CaptureStderr();
    EXPECT_EQ(textLang(textbankfmt::textId(40, 0)), "OK");
    EXPECT_EQ(langGet(textbankfmt::textId(40, 1)), nullptr);
    EXPECT_EQ(langGet(textbankfmt::textId(40, 2)), nullptr);
    // Index 3 would read the texts themselves as an offset.
    EXPECT_EQ(langGet(textbankfmt::textId(40, 3)), nullptr);
    EXPECT_EQ(langGet(textbankfmt::textId(40, 1000)), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[LANG] langGet: text 0xA001 points past the end of its bank"), std::string::npos) << err;
    EXPECT_NE(err.find("[LANG] langGet: text 0xA002 has no terminator in its bank"), std::string::npos) << err;
    EXPECT_NE(err.find("[LANG] langGet: text 0xA003 is past the bank's offset table"), std::string::npos) << err;
    langClearBank(40);
}

TEST(Lang, StageToBank) {
    struct Case {
        uint32_t stage;
        int32_t bank;
    } cases[] = {{9, 30}, {20, 34}, {24, 2}, {34, 3}, {48, 1}, {55, 37}, {56, 24}, {39, 7}};
    for (const Case& c : cases) EXPECT_EQ(langGetLangBankIndexFromStagenum(c.stage), c.bank) << c.stage;
    for (uint32_t stage : {21u, 10u}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(langGetLangBankIndexFromStagenum(stage), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[LANG] langGetLangBankIndexFromStagenum: unknown level " + std::to_string(stage) +
                      ", returning 0\n");
    }
}

TEST(Lang, InitClearsBanksAndLoadsNothingMissing) {
    ASSERT_TRUE(testsupport::freshPool());
    testsupport::noImage(); // nothing to load, whatever an earlier test booted
    uint8_t stray[8] = {0, 0, 0, 4, 'X', 0};
    langSetBank(12, stray, sizeof stray);
    langInit();
    for (int i = 0; i < LANG_BANK_COUNT; i++) EXPECT_EQ(g_LangBanks[i], nullptr) << i;
    EXPECT_EQ(g_JpnCacheCacheItems, nullptr);  // English: no glyph cache
    EXPECT_EQ(textLang(textbankfmt::textId(39, 227)), "\n");
}

TEST(LangJpnCache, EntriesAgeAndPairsNeverWrap) {
    ASSERT_TRUE(testsupport::freshPool());
    Image img = fxNewImage();
    const uint32_t jfont = romfmt::romRegion(romfmt::RomRegion::JfontCharData).start;
    img.bytes[jfont + 5 * 96] = 0x5A;  // first byte of one-cell glyph key 5
    ASSERT_EQ(testsupport::loadImageFile(img), "");
    j_text_trigger = 1;
    langInit();
    ASSERT_NE(g_JpnCacheCacheItems, nullptr);
    EXPECT_TRUE(mempPtrIsInBank(g_JpnCharCachePixels, MEMP_BANK_PERMANENT, 124 * 96));
    EXPECT_EQ(g_JpnCacheCacheItems[0], 0xFFFC);

    // A miss takes the last free entry and reads its pixels from the image.
    uint8_t* px = langGetJpnCharPixels(10);  // key 5
    EXPECT_EQ(px, g_JpnCharCachePixels + 123 * 96);
    EXPECT_EQ(px[0], 0x5A);
    EXPECT_EQ(g_JpnCacheCacheItems[123], (5 << 2) | 2);
    EXPECT_EQ(langGetJpnCharPixels(11), px);  // same key: a hit
    langTick();
    langTick();
    EXPECT_EQ(g_JpnCacheCacheItems[123] & 3, 0);  // unused for two frames: free again

    // Only entries 0 and 123 free: a two-cell glyph finds no neighbouring pair.
    for (int i = 0; i < 124; i++) g_JpnCacheCacheItems[i] = uint16_t((100 + i) << 2 | 1);
    g_JpnCacheCacheItems[0] = 0xFFFC;
    g_JpnCacheCacheItems[123] = 0xFFFC;
    EXPECT_EQ(langGetJpnCharPixels(0x2000 | 40), g_JpnCharCachePixels);
    EXPECT_EQ(g_JpnCacheCacheItems[0], 0xFFFC);
    EXPECT_EQ(g_JpnCacheCacheItems[123], 0xFFFC);
    j_text_trigger = 0;
    langInit(); // an English start after it keeps no cache in memory it no longer owns
    EXPECT_EQ(g_JpnCacheCacheItems, nullptr);
    EXPECT_EQ(g_JpnCharCachePixels, nullptr);
    platformReleaseRom();
}
