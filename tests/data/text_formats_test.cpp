// Text-bank and font byte layouts checked against bytes written out by hand.
#include <gtest/gtest.h>

#include <vector>

#include "formats/font_format.h"
#include "formats/text_bank_format.h"

TEST(TextBankFormat, BuildWritesBigEndianOffsetsThenTexts) {
    const std::vector<uint8_t> want = {
        0x00, 0x00, 0x00, 0x0C,  // index 0 -> byte 12
        0x00, 0x00, 0x00, 0x00,  // index 1: no text
        0x00, 0x00, 0x00, 0x0F,  // index 2 -> byte 15
        'H', 'I', 0, 'Y', 'O', 0,
    };
    EXPECT_EQ(textbankfmt::build({"HI", "", "YO"}), want);
    EXPECT_EQ(textbankfmt::tableEntries(want.data(), uint32_t(want.size())), 3u);
    EXPECT_EQ(textbankfmt::textId(39, 227), 39 * 1024 + 227);
}

TEST(TextBankFormat, TableEntriesStayInsideShortOrBrokenFiles) {
    // Only zeros: no text starts anywhere, so the table runs to the end of the file.
    const std::vector<uint8_t> zeros(10, 0);
    EXPECT_EQ(textbankfmt::tableEntries(zeros.data(), uint32_t(zeros.size())), 2u);
    // An offset pointing into the table ends the table there.
    const std::vector<uint8_t> self = {0, 0, 0, 8, 0, 0, 0, 2, 'A', 0};
    EXPECT_EQ(textbankfmt::tableEntries(self.data(), uint32_t(self.size())), 0u);
}

TEST(FontFormat, RecordAndPixelOffsets) {
    EXPECT_EQ(fontfmt::kKerningWords, 169);
    EXPECT_EQ(fontfmt::kGlyphRecordsOffset, 676u);
    EXPECT_EQ(fontfmt::glyphRecordOffset('!'), 676u);
    EXPECT_EQ(fontfmt::glyphRecordOffset('~'), 676u + 93 * 24);
    EXPECT_EQ(fontfmt::kPixelsOffset, 2932u);
    EXPECT_EQ(fontfmt::rowBytes(1), 8u);
    EXPECT_EQ(fontfmt::rowBytes(8), 8u);
    EXPECT_EQ(fontfmt::rowBytes(9), 16u);
    EXPECT_EQ(fontfmt::kSmallFontBytes, 9392u);
    EXPECT_EQ(fontfmt::kLargeFontBytes, 13632u);
}
