// The AI byte code's command lengths against the length table written out by hand, the comment rule,
// the bounded length inside a list, and the assembler's output and refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/ai_format.h"
#include "support/ai_asm.h"

namespace {

// Rows 0x00 to 0xF0, columns 0 to F; 0 marks the comment (variable), the last three bytes are no command.
constexpr uint8_t kLengths[256] = {
    2, 2, 2, 1, 1, 4, 3, 1, 1, 1, 9, 2, 1, 1, 2, 2,  2, 2, 2, 2, 6, 6, 6, 6, 4, 4, 2, 5, 3, 1, 3, 3,
    2, 1, 1, 2, 4, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 2,  3, 3, 2, 1, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    3, 2, 2, 2, 4, 2, 2, 3, 3, 3, 3, 4, 4, 7, 7, 5,  5, 4, 6, 6, 5, 4, 3, 3, 4, 3, 3, 3, 3, 3, 2, 2,
    2, 2, 2, 2, 3, 4, 2, 2, 4, 3, 3, 3, 4, 3, 3, 3,  3, 3, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 4, 4, 3, 3,
    3, 2, 2, 2, 3, 2, 2, 2, 2, 3, 2, 3, 2, 2, 2, 3,  3, 2, 2, 2, 2, 2, 3, 3, 3, 4, 5, 5, 6, 5, 5, 6,
    6, 6, 7, 6, 6, 7, 6, 6, 7, 2, 3, 3, 4, 0, 1, 1,  1, 1, 2, 5, 5, 1, 1, 3, 1, 1, 2, 4, 4, 12, 11, 9,
    8, 5, 3, 3, 4, 5, 6, 6, 6, 2, 5, 2, 5, 5, 2, 2,  4, 2, 1, 1, 3, 6, 4, 2, 1, 5, 1, 1, 2, 1, 1, 2,
    3, 3, 4, 2, 2, 3, 5, 2, 2, 1, 1, 2, 1, 1, 13, 1, 2, 2, 3, 2, 4, 2, 1, 3, 3, 1, 1, 1, 2, 1, 1, 1,
};

TEST(AiFormat, EveryCommandLengthMatchesTheTableByteForByte) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end. The comment command 0xAD is compared too, and its table entry must be 0.
    for (int op = 0; op < 256; ++op) EXPECT_EQ(aifmt::kItemSize[size_t(op)], kLengths[op]) << "command 0x" << std::hex << op;
}

TEST(AiFormat, CommandLengthInsideAListHonoursTheCommentRuleAndTheListEnd) {
    // The shortest comment is the command byte and its NUL, so 2; the 0x04 behind it belongs to
    // the next command.
    const std::vector<uint8_t> emptyComment = {0xAD, 0x00, 0x04};
    // 0xAD, four letters and the NUL make 6, which is also the offset where the endlist command
    // starts.
    const std::vector<uint8_t> wait = {0xAD, 'w', 'a', 'i', 't', 0x00, 0x04};
    // With no NUL before the list ends, the length must come back as 0 instead of the search
    // running past the buffer.
    const std::vector<uint8_t> openComment = {0xAD, 'n', 'o'};
    // Command 0x14 takes 6 bytes by the table, but only 4 are left, so the answer is 0, not a
    // shortened length.
    const std::vector<uint8_t> cutAim = {0x14, 0x00, 0x01, 0x00};
    struct Case {
        const char* name;
        const std::vector<uint8_t>* list;
        uint32_t offset, length;
    } cases[] = {
        {"empty comment", &emptyComment, 0, 2},
        {"comment \"wait\"", &wait, 0, 6},
        {"endlist after a comment", &wait, 6, 1},
        {"comment without its NUL", &openComment, 0, 0},
        {"command cut by the end", &cutAim, 0, 0},
        {"offset at the end", &cutAim, 4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(aifmt::commandLength(c.list->data(), uint32_t(c.list->size()), c.offset), c.length) << c.name;
    // Bytes that are no command count as 1, so a walk over a list still advances. The last has
    // exactly one byte left, which must be enough.
    const uint8_t stray[] = {0xFD, 0xFE, 0xFF};
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(aifmt::commandLength(stray, 3, i), 1u);
}

TEST(AiFormat, TheAssemblerWritesBigEndianArgumentsTextAndRawBytes) {
    // Here -1 becomes FF FF, 4096 becomes 10 00, and 600 fills three bytes as 00 02 58. The # note
    // yields no bytes, and the text after it on the next line is still assembled.
    EXPECT_EQ(testsupport::aiAsm("ai_try_aim 0x0021 -1 7  set_chr_list 0xFD 4096 # note\n"
                                 "comment \"no go!\\n\" byte 0xFE if_timer_gt 600 9 endlist"),
              (std::vector<uint8_t>{0x14, 0x00, 0x21, 0xFF, 0xFF, 7, 0x05, 0xFD, 0x10, 0x00, 0xAD, 'n', 'o', ' ', 'g',
                                    'o', '!', '\n', 0x00, 0xFE, 0xB4, 0x00, 0x02, 0x58, 9, 0x04}));
}

TEST(AiFormat, TheAssemblerRefusesWhatItCannotWrite) {
    // 256 is the first value too large for one byte, 0x10000 the first too large for two.
    for (const char* text : {"no_such_command", "label", "label 256", "set_return_list 0x10000", "label x1",
                             "comment wait", "comment \"open", "byte 300"}) {
        // The sink drops its bytes, as only the verdict is checked.
        const aifmt::AsmResult r = aifmt::assemble(text, [](uint8_t) {});
        EXPECT_FALSE(r.ok) << text;
    }
}

} // namespace
