// The file table and its loaders, read back from fixture images through the real image loader.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formats/rom_image_format.h"
#include "game/memp/memp.h"
#include "game/ob/ob.h"
#include "platform/rom/rom.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"
#include "support/boot_fixture.h"

namespace {

const char* nameOf(int slot) { return romfmt::kRomFiles[slot - 1].name; }

std::vector<uint8_t> modelLike(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i % 97 < 60 ? (i / 7) & 0x3F : rng());
    return v;
}

struct ObTest : testing::Test {
    fixture::Image img = testsupport::standardImage();

    // Writes the image, loads it through the platform loader and readies the table and banks.
    void boot() {
        ASSERT_EQ(testsupport::bootImage(img), "");
        for (auto& info : resource_lookup_data_array) info.bank = 0;
        // The banks as the boot and a stage load lay them out.
        uint8_t* pool = mempPoolAcquire();
        ASSERT_NE(pool, nullptr);
        mempResetForRun();
        tokenSetString("-ml0 -me0");
        mempCheckMemflagTokens(pool, MEMP_POOL_SIZE);
        mempResetBank(MEMP_BANK_PERMANENT);
        mempResetBank(MEMP_BANK_STAGE);
    }
    void TearDown() override { platformReleaseRom(); }
};

} // namespace

TEST_F(ObTest, NamesResolveToSlotsAndUnknownNamesToZero) {
    boot();
    EXPECT_EQ(fileGetIndex("ob/ob_end.seg"), 726);
    EXPECT_EQ(fileGetIndex(nameOf(1)), 1);
    EXPECT_EQ(fileGetIndex(nameOf(584)), 584);
    EXPECT_EQ(fileGetIndex(""), 0);
    EXPECT_EQ(fileGetIndex(nullptr), 0);
    EXPECT_EQ(fileGetIndex("Pnosuchthing"), 0);
    EXPECT_EQ(fileGetIndex("Pnosuchthing"), 0);
    EXPECT_EQ(file_entry_max, 727); // the host has nothing, so no host slot is taken
}

TEST_F(ObTest, StoredSizesComeFromTheNextSlotsPosition) {
    boot();
    EXPECT_EQ(resource_lookup_data_array[1].romSize, 0x449450u - 0x438660u);
    EXPECT_EQ(resource_lookup_data_array[2].romSize, 331584u);
    for (int slot : {23, 24, 25, 26, 27, 29, 31, 32, 33, 35, 36, 563, 564, 567, 569, 570, 572, 575, 583})
        EXPECT_EQ(resource_lookup_data_array[slot].romSize, 0u) << slot;
    EXPECT_EQ(resource_lookup_data_array[28].romSize, romfmt::romFileLength(28));
    EXPECT_GT(resource_lookup_data_array[28].romSize, 0u);
}

TEST_F(ObTest, InPlaceLoadNeedsRoomForTheStoredBytesPlusEight) {
    std::vector<uint8_t> content = modelLike(300, 1);
    ASSERT_TRUE(fixture::fxPutSlot(img, 40, content, fixture::Storage::Compressed, 0)) << img.error;
    boot();
    uint32_t r8 = (resource_lookup_data_array[40].romSize + 7) & ~7u;

    std::vector<uint8_t> buf(r8 + 8);
    testing::internal::CaptureStdout();
    _fileNameLoadToAddr(nameOf(40), OB_MODE_INPLACE, buf.data(), r8 + 8);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(get_pc_buffer_remaining_value(nameOf(40)), content.size());
    EXPECT_EQ(std::memcmp(buf.data(), content.data(), content.size()), 0);
    EXPECT_EQ(get_rom_remaining_buffer_for_index(40), r8 + 8);

    testing::internal::CaptureStdout();
    _fileNameLoadToAddr(nameOf(40), OB_MODE_INPLACE, buf.data(), r8 + 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[LOAD-RES] WARNING: source-ptrdata < 8 (bytes=" + std::to_string(r8 + 7) +
                  " rom_size=" + std::to_string(resource_lookup_data_array[40].romSize) +
                  ") \u2192 poolRemaining=0\n");
    EXPECT_EQ(get_pc_remaining_buffer_for_index(40), 0u);
}

TEST_F(ObTest, SecondTrimmedBankLoadAllocatesExactlyTheInflatedSize) {
    std::vector<uint8_t> content = modelLike(20000, 2);
    ASSERT_TRUE(fixture::fxPutSlot(img, 3, content, fixture::Storage::Compressed)) << img.error;
    boot();

    uint32_t before = mempGetBankSizeLeft(4);
    auto* first = static_cast<uint8_t*>(_fileNameLoadToBank(nameOf(3), OB_MODE_INPLACE_TRIM, 256, 4));
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(get_pc_buffer_remaining_value(nameOf(3)), content.size());
    EXPECT_EQ(std::memcmp(first, content.data(), content.size()), 0);
    EXPECT_EQ(get_rom_remaining_buffer_for_index(3), before); // the first load takes all the free space
    uint32_t afterFirst = mempGetBankSizeLeft(4);
    EXPECT_EQ(before - afterFirst, content.size()); // trimmed to the inflated size

    // The second buffer is exactly the inflated size; whether it decodes in so tight a buffer
    // depends on the data, so only the allocation is checked.
    testing::internal::CaptureStdout();
    auto* second = static_cast<uint8_t*>(_fileNameLoadToBank(nameOf(3), OB_MODE_INPLACE_TRIM, 256, 4));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(get_rom_remaining_buffer_for_index(3), content.size());
    EXPECT_EQ(second, first + content.size()); // right after the trimmed first load
}

TEST_F(ObTest, StageResetOfBankFourForgetsEveryLoadedSize) {
    std::vector<uint8_t> a = modelLike(1000, 3), b = modelLike(2000, 4);
    ASSERT_TRUE(fixture::fxPutSlot(img, 600, a, fixture::Storage::Compressed)) << img.error;
    ASSERT_TRUE(fixture::fxPutSlot(img, 620, b, fixture::Storage::Compressed)) << img.error;
    boot();
    ASSERT_NE(_fileNameLoadToBank(nameOf(600), OB_MODE_INPLACE_TRIM, 256, 4), nullptr);
    ASSERT_NE(_fileNameLoadToBank(nameOf(620), OB_MODE_INPLACE_TRIM, 256, 6), nullptr);
    ASSERT_NE(_fileNameLoadToBank(nameOf(50), OB_MODE_RAW, 0, 6), nullptr);
    EXPECT_EQ(get_pc_buffer_remaining_value(nameOf(620)), b.size());
    EXPECT_EQ(resource_lookup_data_array[50].bank, 6);

    obBlankResourcesLoadedInBank(5);
    EXPECT_EQ(resource_lookup_data_array[50].bank, 6); // above bank 5: kept
    EXPECT_EQ(get_pc_buffer_remaining_value(nameOf(600)), a.size());

    obBlankResourcesLoadedInBank(4);
    for (int slot = 0; slot < OB_FILE_SLOTS; ++slot)
        ASSERT_EQ(resource_lookup_data_array[slot].loadedSize, 0u) << slot;
}

TEST_F(ObTest, RawByteReadsMayEndInTheFifteenBytesOfPadding) {
    boot();
    const int slot = 30;
    uint32_t romSize = resource_lookup_data_array[slot].romSize;
    ASSERT_GT(romSize, 32u);
    std::vector<uint8_t> buf(64, 0x55);

    obLoadBGFileBytesAtOffset(nameOf(slot), buf.data(), romSize - 1, 16); // ends at romSize + 15
    EXPECT_EQ(buf[0], g_romData[romfmt::romFileOffset(slot) + romSize - 1]);

    std::fill(buf.begin(), buf.end(), 0x55);
    testing::internal::CaptureStderr();
    obLoadBGFileBytesAtOffset(nameOf(slot), buf.data(), romSize, 16); // ends at romSize + 16
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[OB] obLoadBGFileBytesAtOffset(debug): file too small (rom_size=" + std::to_string(romSize) +
                  ", offset=" + std::to_string(romSize) + ", len=16), skipping\n");
    EXPECT_EQ(buf[0], 0x55);

    // An offset and length whose 32-bit sum wraps are refused too.
    testing::internal::CaptureStderr();
    obLoadBGFileBytesAtOffset(nameOf(slot), buf.data(), 0xFFFFFFF0u, 0x20);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("file too small"), std::string::npos);
    EXPECT_EQ(buf[0], 0x55);

    obLoadBGFileBytesAtOffset(nameOf(slot), buf.data(), 0, 4); // the fixture's marker
    EXPECT_EQ(std::memcmp(buf.data(), "SLOT", 4), 0);
}

TEST_F(ObTest, RawLoadsNeverPassTheirBuffer) {
    boot();
    const int slot = 150; // a slot the standard image leaves to its marker
    uint32_t romSize = resource_lookup_data_array[slot].romSize;
    std::vector<uint8_t> buf(romSize + 32, 0x55);
    testing::internal::CaptureStdout();
    _fileNameLoadToAddr(nameOf(slot), OB_MODE_RAW, buf.data(), 16);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, std::string("[LOAD-RES] WARNING: raw load of ") + nameOf(slot) + " cut to the buffer's 16 of " +
                       std::to_string(romSize) + " bytes\n");
    EXPECT_EQ(std::memcmp(buf.data(), "SLOT", 4), 0);
    EXPECT_EQ(buf[16], 0x55);
    EXPECT_EQ(get_pc_remaining_buffer_for_index(slot), 16u);

    // A zero-sized buffer in an in-place mode stands for a raw copy, and receives nothing.
    std::fill(buf.begin(), buf.end(), 0x55);
    testing::internal::CaptureStdout();
    _fileNameLoadToAddr(nameOf(slot), OB_MODE_INPLACE, buf.data(), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(buf[0], 0x55);

    std::fill(buf.begin(), buf.end(), 0x55);
    _fileNameLoadToAddr(nameOf(slot), OB_MODE_RAW, buf.data(), uint32_t(buf.size()));
    EXPECT_EQ(get_pc_remaining_buffer_for_index(slot), romSize);
    EXPECT_EQ(buf[romSize], 0x55);
}

TEST_F(ObTest, BadStreamsAndEmptySlotsFailTheLoadWithLoadedSizeZero) {
    std::vector<uint8_t> reserved = {0x11, 0x72, 0x07, 0x00};
    ASSERT_TRUE(fixture::fxPutSlotStored(img, 70, reserved)) << img.error;
    boot();

    std::vector<uint8_t> buf(4096);
    testing::internal::CaptureStdout();
    _fileNameLoadToAddr(nameOf(70), OB_MODE_INPLACE, buf.data(), uint32_t(buf.size()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string("[LOAD-RES] WARNING: inflate failed for ") + nameOf(70) + " (err=2) -> poolRemaining=0\n");
    EXPECT_EQ(get_pc_remaining_buffer_for_index(70), 0u);

    // A zero-length slot reads and decodes nothing, quietly.
    testing::internal::CaptureStdout();
    void* p = _fileNameLoadToBank(nameOf(24), OB_MODE_INPLACE_TRIM, 256, 4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(get_pc_remaining_buffer_for_index(24), 0u);

    // Unknown names: bank loads give null, address loads leave the buffer alone.
    EXPECT_EQ(_fileNameLoadToBank("Pnosuchthing", OB_MODE_INPLACE_TRIM, 256, 4), nullptr);
    std::fill(buf.begin(), buf.end(), 0x55);
    EXPECT_EQ(_fileNameLoadToAddr("Pnosuchthing", OB_MODE_RAW, buf.data(), 16), buf.data());
    EXPECT_EQ(buf[0], 0x55);
}

// A file that cannot be decoded is reported once a run, however often it is asked for again (a hand
// retrying its model every frame), while each other bad file gets its own line.
TEST_F(ObTest, FailedInflateIsToldOncePerFileAndRun) {
    std::vector<uint8_t> reserved = {0x11, 0x72, 0x07, 0x00};
    ASSERT_TRUE(fixture::fxPutSlotStored(img, 70, reserved)) << img.error;
    ASSERT_TRUE(fixture::fxPutSlotStored(img, 71, reserved)) << img.error;
    boot();
    const std::string line70 = std::string("[LOAD-RES] WARNING: inflate failed for ") + nameOf(70) +
                               " (err=2) -> poolRemaining=0\n";
    const std::string line71 = std::string("[LOAD-RES] WARNING: inflate failed for ") + nameOf(71) +
                               " (err=2) -> poolRemaining=0\n";

    std::vector<uint8_t> buf(4096);
    testing::internal::CaptureStdout();
    for (int frame = 0; frame < 5; ++frame) {
        _fileNameLoadToAddr(nameOf(70), OB_MODE_INPLACE, buf.data(), uint32_t(buf.size()));
        EXPECT_EQ(get_pc_remaining_buffer_for_index(70), 0u);
    }
    _fileNameLoadToBank(nameOf(70), OB_MODE_INPLACE_TRIM, 256, 4);
    obBlankResourcesLoadedInBank(4); // a stage reset does not start the count again
    _fileNameLoadToAddr(nameOf(70), OB_MODE_INPLACE, buf.data(), uint32_t(buf.size()));
    _fileNameLoadToAddr(nameOf(71), OB_MODE_INPLACE, buf.data(), uint32_t(buf.size()));
    _fileNameLoadToAddr(nameOf(71), OB_MODE_INPLACE, buf.data(), uint32_t(buf.size()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), line70 + line71);

    // A new run (the boot's table set-up) tells it again.
    platformReleaseRom();
    boot();
    testing::internal::CaptureStdout();
    _fileNameLoadToAddr(nameOf(70), OB_MODE_INPLACE, buf.data(), uint32_t(buf.size()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), line70);
}

TEST_F(ObTest, SetSizeRecordsAndResizesTheStageBanksLastAllocation) {
    std::vector<uint8_t> content = modelLike(5000, 5);
    ASSERT_TRUE(fixture::fxPutSlot(img, 100, content, fixture::Storage::Compressed)) << img.error;
    boot();
    void* p = _fileNameLoadToBank(nameOf(100), OB_MODE_INPLACE_TRIM, 256, 4);
    ASSERT_NE(p, nullptr);
    uint32_t left = mempGetBankSizeLeft(4);
    fileSetSize(100, p, 1000, 1);
    EXPECT_EQ(get_pc_remaining_buffer_for_index(100), 1000u);
    EXPECT_EQ(get_rom_remaining_buffer_for_index(100), 1000u);
    EXPECT_EQ(mempGetBankSizeLeft(4), left + 4000);
}
