// Cartridge image loading in three byte orders, the file-table patch, and copies and DMA from the image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include <unistd.h>

#include "formats/rom_image_format.h"
#include "platform/os/os.h"
#include "platform/rom/rom.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"

using romfmt::kImageSize;

namespace {

// Writes a fixture image to a temporary folder, loads it with platformInitRom and compares what
// the global image, the file-table hook, the copies and the DMA calls give back. A test edits img
// first, then writes, then loads, because the file is the only way its bytes reach g_romData.
// Ranges that leave the image are refused as a whole: the copies report false, while DMA still
// returns 0 and shows the refusal only by an unchanged buffer.
struct RomTest : testing::Test {
    testsupport::TempDir dir;
    fixture::Image img = testsupport::standardImage();

    std::string write(const std::string& name, fixture::ByteOrder order = fixture::ByteOrder::Z64) {
        std::string path = (dir / name).string();
        std::string err;
        // ASSERT macros need a void function, so a failed write is only recorded here and the test
        // goes on with the path.
        EXPECT_TRUE(fixture::fxWriteFile(img, path, order, &err)) << err;
        return path;
    }
    // This also runs after tests in which no load succeeded, so releasing must cope with having no
    // image. It also gives the next test a null g_romData to start from.
    void TearDown() override { platformReleaseRom(); }
};

} // namespace

TEST_F(RomTest, ThreeByteOrdersLoadToTheSameBigEndianBytes) {
    std::vector<uint8_t> payload(5000);
    // The counter is a uint8_t, so the values run from 3 to 255 and then start again at 0.
    std::iota(payload.begin(), payload.end(), uint8_t(3));
    ASSERT_TRUE(fixture::fxPutSlot(img, 7, payload, fixture::Storage::Compressed)) << img.error;
    struct Case {
        fixture::ByteOrder order;
        const char* name;
        // The conversion notice expected on stderr; the big-endian file needs no conversion and
        // must print none.
        const char* line;
    };
    for (Case c : {Case{fixture::ByteOrder::Z64, "a.z64", ""},
                   Case{fixture::ByteOrder::V64, "a.v64", "[ROM] Detected .v64 byte-swapped format, converting...\n"},
                   Case{fixture::ByteOrder::Qzo, "a.qzo", "[ROM] Detected .qzo little-endian format, converting...\n"}}) {
        std::string path = write(c.name, c.order);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        // Each pass loads over the image of the pass before, with no release in between.
        ASSERT_EQ(platformInitRom(path.c_str()), 0) << c.name;
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(out, "[ROM] Loaded 12582912 bytes (12.0 MB) from " + path + "\n");
        ASSERT_EQ(g_romSize, kImageSize);
        // Each load is compared with the fixture's own bytes, so three loads that were wrong in
        // the same way would still fail.
        EXPECT_EQ(std::memcmp(g_romData, img.bytes.data(), kImageSize), 0) << c.name;
    }
}

TEST_F(RomTest, WrongSizesAndMissingFilesFailWithTheirLines) {
    std::string good = write("good.z64");
    std::string content = testsupport::readFile(good);
    std::string headered = (dir / "headered.z64").string();
    // 512 zero bytes in front make 12,582,912 + 512 = 12,583,424, the size the message has to
    // name.
    ASSERT_TRUE(testsupport::writeFile(headered, std::string(512, '\0') + content));
    std::string empty = (dir / "empty.z64").string();
    ASSERT_TRUE(testsupport::writeFile(empty, ""));

    testing::internal::CaptureStderr();
    EXPECT_EQ(platformInitRom(headered.c_str()), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[ROM] " + headered +
                       " is 12583424 bytes, but a Quellspar K44 ROM must be exactly 12582912 bytes (12 MB).\n"
                       "[ROM] This does not look like a valid ROM (wrong game, a headered/over-dumped file, or a "
                       "truncated download).\n"
                       "[ROM] Expected SHA-1s are in halvo.u.sha1 / halvo.e.sha1 / halvo.j.sha1.\n");
    EXPECT_EQ(g_romData, nullptr);

    testing::internal::CaptureStderr();
    EXPECT_EQ(platformInitRom(empty.c_str()), -1);
    // An empty file is reported as having no usable size, not as having the wrong one.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ROM] Could not determine size of: " + empty + "\n");

    std::string missing = (dir / "missing.z64").string();
    testing::internal::CaptureStderr();
    EXPECT_EQ(platformInitRom(missing.c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ROM] Failed to open: " + missing + "\n");
    EXPECT_EQ(g_romData, nullptr);
}

TEST_F(RomTest, AFileCutShortOrRewrittenAfterTheLoadLeavesTheImageWhole) {
    std::string path = write("cut.z64");
    testing::internal::CaptureStdout();
    ASSERT_EQ(platformInitRom(path.c_str()), 0);
    testing::internal::GetCapturedStdout();
    // A mapped file would lose its pages here (SIGBUS on the next touch) or show the new bytes.
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    EXPECT_EQ(std::memcmp(g_romData, img.bytes.data(), kImageSize), 0);
    ASSERT_TRUE(testsupport::writeFile(path, std::string(kImageSize, '\xAA')));
    EXPECT_EQ(std::memcmp(g_romData, img.bytes.data(), kImageSize), 0);
    std::vector<uint8_t> tail(64);
    // The range ends exactly at kImageSize, so this checks the upper bound as well as the bytes
    // kept after the rewrite.
    EXPECT_TRUE(romCopy(tail.data(), kImageSize - 64, 64));
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), img.bytes.end() - 64));
}

TEST_F(RomTest, UnrecognisedHeaderWarnsAndLoadsUnconverted) {
    // Only the first two bytes change; the 12 40 at the end of the warning is what the fixture
    // image already holds.
    img.bytes[0] = 0x40;
    img.bytes[1] = 0x13;
    std::string path = write("odd.v64"); // the extension plays no part
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    // An unknown header is a warning and not a refusal: the load returns 0 and keeps the bytes in
    // file order.
    EXPECT_EQ(platformInitRom(path.c_str()), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ROM] Warning: unrecognized ROM header: 40 13 12 40\n");
    EXPECT_EQ(std::memcmp(g_romData, img.bytes.data(), kImageSize), 0);
}

TEST_F(RomTest, PatchPointsImageSlotsAtTheirOffsetsOnly) {
    std::string path = write("a.z64");
    testing::internal::CaptureStdout();
    ASSERT_EQ(platformInitRom(path.c_str()), 0);
    testing::internal::GetCapturedStdout();
    // The file table's hook is told where each slot lies.
    static std::vector<const uint8_t*> s_slots;
    // Null marks a slot the hook was never called for, and assign also clears pointers left by an
    // earlier run.
    s_slots.assign(736, nullptr);
    // The lambda cannot capture, hence the static vector. at() throws for a slot outside 0 to 735
    // instead of writing past the end.
    platformSetFileTableHook([](int slot, const uint8_t* data) { s_slots.at(size_t(slot)) = data; });
    platformPatchFileTable(g_romData);
    platformSetFileTableHook(nullptr);
    EXPECT_EQ(s_slots[0], nullptr);
    EXPECT_EQ(s_slots[1], g_romData + 0x438660);
    EXPECT_EQ(s_slots[726], g_romData + 0x8F7DE0);
    EXPECT_EQ(s_slots[727], nullptr);
    EXPECT_EQ(std::memcmp(s_slots[150], "SLOT", 4), 0); // the fixture's marker
    // Ten entries stay null: slot 0 and slots 727 to 735.
    EXPECT_EQ(std::count(s_slots.begin(), s_slots.end(), nullptr), 736 - 726) << "slots 1-726 only";
    // Without a hook nothing is patched (and nothing fails).
    platformPatchFileTable(g_romData);
}

TEST_F(RomTest, CopiesTakeAnOffsetOrAPointerIntoTheImageAndRefuseTheRest) {
    // Each value tells its own offset: 0x100 holds 0xA0 and 0x108 holds 0xA8, so the first byte
    // copied shows where a copy began.
    for (uint32_t i = 0; i < 64; ++i) img.bytes[0x100 + i] = uint8_t(0xA0 + i);
    for (uint32_t i = 0; i < 16; ++i) img.bytes[kImageSize - 16 + i] = uint8_t(i + 1);
    std::string path = write("a.z64");
    testing::internal::CaptureStdout();
    ASSERT_EQ(platformInitRom(path.c_str()), 0);
    testing::internal::GetCapturedStdout();

    uint8_t buf[64] = {};
    EXPECT_TRUE(romCopy(buf, 0x100, 8));
    EXPECT_EQ(buf[0], 0xA0);
    EXPECT_EQ(buf[7], 0xA7);
    EXPECT_TRUE(romCopyFromImage(buf, g_romData + 0x108, 4));
    EXPECT_EQ(buf[0], 0xA8);

    std::memset(buf, 0x55, sizeof buf);
    testing::internal::CaptureStderr();
    // The start is inside, but 0xBFFFF0 + 0x20 = 0xC00010 is 16 bytes past the end. The 16 bytes
    // that do exist must not be copied either.
    EXPECT_FALSE(romCopy(buf, kImageSize - 16, 32));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[ROM] doRomCopy: out of bounds offset=0x00bffff0 size=0x20 romSize=0xc00000\n");
    EXPECT_EQ(buf[0], 0x55);

    // A pointer outside the image (here: the address of a 32-bit offset) is refused, not read through.
    uint32_t word = 0x100;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(romCopyFromImage(buf, &word, 4));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[ROM] doRomCopy: out of bounds"), std::string::npos);
    EXPECT_EQ(buf[0], 0x55);

    // This ends exactly on the last byte, 0xBFFFF0 + 0x10 = 0xC00000, and so is allowed.
    EXPECT_TRUE(romCopy(buf, kImageSize - 16, 16));
    EXPECT_EQ(buf[15], 16);
}

TEST_F(RomTest, AlignedCopyRoundsToSixteenAndStaysInsideItsBuffer) {
    for (uint32_t i = 0; i < 32; ++i) img.bytes[0x1230 + i] = uint8_t(i);
    std::string path = write("a.z64");
    testing::internal::CaptureStdout();
    ASSERT_EQ(platformInitRom(path.c_str()), 0);
    testing::internal::GetCapturedStdout();

    // The alignment makes the rounding predictable: buf + 1 always rounds up to buf + 16, which
    // costs 15 bytes of the room passed in.
    alignas(16) uint8_t buf[64];
    std::memset(buf, 0xEE, sizeof buf);
    // The offset rounds down from 0x1234 to 0x1230, and the 4 bytes gained come back as dest + 4.
    // The length 4 + 8 = 12 rounds up to 16, and 15 + 16 fits in 63.
    uint8_t* at = romCopyAligned(buf + 1, 63, 0x1234, 8);
    uint8_t* dest = buf + 16;
    EXPECT_EQ(at, dest + 4);
    EXPECT_EQ(at[0], 4);
    EXPECT_EQ(dest[0], 0);
    EXPECT_EQ(dest[15], 15);
    EXPECT_EQ(dest[16], 0xEE); // 16 bytes copied, no more

    // 0x1234 + 30 needs 48 bytes from dest: 15 + 48 > 47 bytes of room.
    std::memset(buf, 0xEE, sizeof buf);
    testing::internal::CaptureStderr();
    at = romCopyAligned(buf + 1, 47, 0x1234, 30);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[ROM] romCopyAligned"), std::string::npos);
    // A refused copy returns the same address a successful one would, so the result is no sign of
    // success; the untouched 0xEE bytes are.
    EXPECT_EQ(at, dest + 4);
    for (uint8_t b : buf) ASSERT_EQ(b, 0xEE);
}

TEST_F(RomTest, DmaNearTheTopOfTheAddressRangeDoesNotWrapIntoTheImage) {
    std::string path = write("a.z64");
    testing::internal::CaptureStdout();
    ASSERT_EQ(platformInitRom(path.c_str()), 0);
    testing::internal::GetCapturedStdout();
    uint8_t buf[0x40];
    std::memset(buf, 0x55, sizeof buf);
    // 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits, so a check on that sum alone would take the range for
    // one inside the image.
    EXPECT_EQ(osPiRawStartDma(0, 0xFFFFFFF0u, buf, 0x20), 0);
    EXPECT_EQ(buf[0], 0x55);
    // A valid transfer into the same buffer shows that the unchanged byte above came from the
    // refusal.
    EXPECT_EQ(osPiRawStartDma(0, 0, buf, 4), 0);
    EXPECT_EQ(buf[0], 0x80);
}

TEST_F(RomTest, DmaPostsItsCompletionEvenWhenTheRangeLeavesTheImage) {
    std::string path = write("a.z64");
    testing::internal::CaptureStdout();
    ASSERT_EQ(platformInitRom(path.c_str()), 0);
    testing::internal::GetCapturedStdout();
    romCreateMesgQueue();
    MesgQueue* mq = romGetMesgQueue();
    uint8_t buf[16];
    std::memset(buf, 0x55, sizeof buf);

    // The last 8 bytes lie outside, so nothing is copied. The message is still posted, because a
    // caller waiting for completion would otherwise never get one.
    EXPECT_EQ(osPiStartDma(nullptr, 0, 0, kImageSize - 8, buf, 16, mq), 0);
    EXPECT_EQ(buf[0], 0x55);
    // Starting from 1 shows that the null message was really written.
    OSMesg m = reinterpret_cast<OSMesg>(1);
    ASSERT_EQ(osRecvMesg(mq, &m, OS_MESG_NOBLOCK), 0);
    EXPECT_EQ(m, nullptr);

    EXPECT_EQ(osPiStartDma(nullptr, 0, 0, 0x20, buf, 9, mq), 0);
    EXPECT_EQ(std::memcmp(buf, "QUELLSPAR", 9), 0);
    // A full queue takes no second message, and the call does not wait.
    EXPECT_EQ(osPiStartDma(nullptr, 0, 0, 0, buf, 4, mq), 0);
    // Two transfers have run since the last receive but only one message comes out, so this queue
    // holds one.
    EXPECT_EQ(osRecvMesg(mq, &m, OS_MESG_NOBLOCK), 0);
    EXPECT_EQ(osRecvMesg(mq, &m, OS_MESG_NOBLOCK), -1);
}
