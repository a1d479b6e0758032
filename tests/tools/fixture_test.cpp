// The fixture builder: byte orders, compressed slots, refusals.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <numeric>

#include "formats/big_endian.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"

using namespace fixture;
using romfmt::kImageSize;

namespace {

// Undo a stored order by hand, as a reader of the image must.
std::vector<uint8_t> toBigEndian(std::vector<uint8_t> b, ByteOrder stored) {
    // Pairs swap: 37 80 becomes 80 37.
    if (stored == ByteOrder::V64)
        for (size_t i = 0; i < b.size(); i += 2) std::swap(b[i], b[i + 1]);
    // Each group of four bytes is reversed: 40 12 37 80 becomes 80 37 12 40.
    if (stored == ByteOrder::Qzo)
        for (size_t i = 0; i < b.size(); i += 4) {
            std::swap(b[i], b[i + 3]);
            std::swap(b[i + 1], b[i + 2]);
        }
    return b;
}

// Inflates a headerless deflate stream and returns what it held, or nothing when the stream does
// not end properly within the buffer.
std::vector<uint8_t> rawInflate(const uint8_t* src, size_t len, size_t expect) {
    // The 16 spare bytes let a stream that is slightly too long show up as a longer result instead
    // of stopping at the expected size.
    std::vector<uint8_t> out(expect + 16);
    z_stream zs{};
    // Negative window bits tell zlib to expect raw deflate data with no zlib header or checksum,
    // with a window of up to 32 KB.
    inflateInit2(&zs, -15);
    zs.next_in = const_cast<Bytef*>(src);
    zs.avail_in = uInt(len);
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    int rc = inflate(&zs, Z_FINISH);
    // Only Z_STREAM_END proves that the whole stream was decoded. Any other result empties the
    // output, so a comparison with non-empty content fails.
    out.resize(rc == Z_STREAM_END ? zs.total_out : 0);
    inflateEnd(&zs);
    return out;
}

} // namespace

TEST(FixtureImage, HeaderAndTitleInWorkingOrder) {
    Image img = fxStandardImage();
    // Asserted, not expected, because the lines below index into the bytes.
    ASSERT_EQ(img.bytes.size(), kImageSize);
    EXPECT_EQ(img.bytes[0], 0x80);
    EXPECT_EQ(img.bytes[1], 0x37);
    EXPECT_EQ(img.bytes[2], 0x12);
    EXPECT_EQ(img.bytes[3], 0x40);
    EXPECT_EQ(std::memcmp(img.bytes.data() + 0x20, "QUELLSPAR", 9), 0);
}

// Tests read the image the build wrote instead of building it; it must be what this builder writes
// now (the build writes it again whenever the builder changes).
TEST(FixtureImage, TheBuildsStandardImageIsTheBuildersOwn) {
    // Reads the file directly: standardImage() falls back to the builder when the copy is absent,
    // and the test would then compare the builder with itself.
    const Image built = testsupport::readBuiltStandardImage();
    ASSERT_EQ(built.bytes.size(), size_t(kImageSize)) << "the build wrote no standard image";
    const Image fresh = fxStandardImage();
    ASSERT_EQ(fresh.bytes.size(), size_t(kImageSize)) << fresh.error;
    EXPECT_TRUE(built.bytes == fresh.bytes);
    EXPECT_TRUE(testsupport::standardImage().bytes == fresh.bytes);
}

TEST(FixtureImage, SlotMarkersSitAtTheTableOffsets) {
    Image img = fxStandardImage();
    // (Slots 1 and 2 hold the backgrounds of the first mission's stage and of the fixture stage.)
    for (int slot : {3, 28, 150, 725}) {
        // A marker is the four letters followed by the slot number as a big-endian 16-bit value,
        // so slot 725 ends in 02 D5.
        const uint8_t* p = img.bytes.data() + romfmt::romFileOffset(slot);
        EXPECT_EQ(std::memcmp(p, "SLOT", 4), 0) << slot;
        EXPECT_EQ(bigendian::read16(p + 4), slot);
    }
}

TEST(FixtureImage, ThreeByteOrdersConvertToIdenticalBigEndianBytes) {
    Image img = fxStandardImage();
    std::vector<uint8_t> payload(3000);
    // Counts up from 7 and wraps after 255, so neighbouring bytes differ and a wrong swap inside
    // the payload shows.
    std::iota(payload.begin(), payload.end(), uint8_t(7));
    ASSERT_TRUE(fxPutSlot(img, 5, payload, Storage::Raw)) << img.error;

    testsupport::TempDir dir;
    struct Case { ByteOrder order; const char* name; uint8_t b0, b1; };
    // b0 and b1 are the first two bytes in the file. The header 80 37 12 40 starts 37 80 once
    // pairs are swapped, and 40 12 once fours are reversed.
    for (Case c : {Case{ByteOrder::Z64, "a.z64", 0x80, 0x37}, Case{ByteOrder::V64, "a.v64", 0x37, 0x80},
                   Case{ByteOrder::Qzo, "a.qzo", 0x40, 0x12}}) {
        std::string err;
        ASSERT_TRUE(fxWriteFile(img, (dir / c.name).string(), c.order, &err)) << err;
        std::string file = testsupport::readFile(dir / c.name);
        ASSERT_EQ(file.size(), kImageSize) << c.name;
        std::vector<uint8_t> stored(file.begin(), file.end());
        EXPECT_EQ(stored[0], c.b0) << c.name;
        EXPECT_EQ(stored[1], c.b1) << c.name;
        EXPECT_TRUE(toBigEndian(stored, c.order) == img.bytes) << c.name;
    }
}

TEST(FixtureImage, CompressedSlotCarriesTagAndInflatesBack) {
    Image img = fxStandardImage();
    std::vector<uint8_t> text;
    // The 20-letter phrase repeats, so it compresses well, but every 997 bytes the letters shift
    // by 0, 1 or 2. Byte 997 falls on the "o" of "fox" and becomes "p".
    for (int i = 0; i < 20000; ++i) text.push_back(uint8_t("the quick brown fox "[i % 20] + (i / 997) % 3));
    ASSERT_TRUE(fxPutSlot(img, 40, text, Storage::Compressed)) << img.error;
    const uint8_t* p = img.bytes.data() + romfmt::romFileOffset(40);
    EXPECT_EQ(p[0], 0x11);
    EXPECT_EQ(p[1], 0x72);
    // The two tag bytes are skipped and the rest of the slot's room is passed in. Inflate stops at
    // the stream's own end, so the compressed length need not be known.
    EXPECT_EQ(rawInflate(p + 2, fxSlotRoom(40) - 2, text.size()), text);
}

TEST(FixtureImage, ContentLargerThanItsSlotIsRefusedNotTruncated) {
    Image img = fxStandardImage();
    uint32_t room = fxSlotRoom(3);
    // One byte over the room is the smallest content that must be refused; the same buffer cut to
    // exactly the room must be accepted below.
    std::vector<uint8_t> big(room + 1, 0xAB);
    std::vector<uint8_t> before = img.bytes;
    EXPECT_FALSE(fxPutSlot(img, 3, big, Storage::Raw));
    EXPECT_NE(img.error.find("do not fit"), std::string::npos) << img.error;
    EXPECT_TRUE(img.bytes == before);

    big.resize(room);
    EXPECT_TRUE(fxPutSlot(img, 3, big, Storage::Raw)) << img.error;
}

TEST(FixtureImage, ZeroLengthSlotsAndTheEndMarkerTakeNothing) {
    Image img = fxStandardImage();
    const uint8_t one = 1;
    for (int slot : {23, 27, 36, 583, 726, 0}) {
        // A single byte is the least content there is, so its refusal shows that the slot has no
        // room at all.
        EXPECT_FALSE(fxPutSlot(img, slot, {&one, 1}, Storage::Raw)) << slot;
    }
}

TEST(FixtureImage, RegionContentMustStayInsideItsRegion) {
    Image img = fxStandardImage();
    const auto& tex = romfmt::romRegion(romfmt::RomRegion::TextureSegment);
    std::vector<uint8_t> four(4, 0xEE);
    // Four bytes at length - 4 end on the region's last byte. At length - 3 they would run one
    // byte past it, which must be refused.
    EXPECT_TRUE(fxPutRegion(img, romfmt::RomRegion::TextureSegment, tex.length - 4, four)) << img.error;
    EXPECT_EQ(img.bytes[tex.start + tex.length - 1], 0xEE);
    EXPECT_FALSE(fxPutRegion(img, romfmt::RomRegion::TextureSegment, tex.length - 3, four));
}

TEST(FixtureImage, HandMadeStreamGoesIntoSlot28WhichSharesItsStartWithTheEmptySlots) {
    Image img = fxStandardImage();
    const std::vector<uint8_t> stream = {0x11, 0x72, 0x01, 0x02, 0x00, 0xFD, 0xFF, 'o', 'k'};
    // The stream is handed over with its tag already in front, and must land in the slot byte for
    // byte.
    ASSERT_TRUE(fxPutSlotStored(img, 28, stream)) << img.error;
    // An empty slot takes up no bytes, so slot 23 has the same offset as slot 28, and writing 28
    // changes what is found at 23's offset.
    EXPECT_EQ(romfmt::romFileOffset(23), romfmt::romFileOffset(28));
    const uint8_t* at = img.bytes.data() + romfmt::romFileOffset(28);
    EXPECT_TRUE(std::equal(stream.begin(), stream.end(), at));
    EXPECT_EQ(at[stream.size()], 0); // the rest of the slot's room is cleared
}
