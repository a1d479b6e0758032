// Model files loaded by name through the file table of a fixture image: into the stage bank or a
// caller's buffer, converted, named, counted and registered with the renderer; names the table does
// not know, files that fail to inflate and buffers too small leave the header as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "formats/rom_image_format.h"
#include "game/memp/memp.h"
#include "game/model/model.h"
#include "game/ob/ob.h"
#include "renderer/gfx_public.h"
#include "renderer/gfx_regions.h"
#include "support/boot_fixture.h"
#include "support/standard_image.h"
#include "tests/game/model/model_files.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_model.h"

using namespace modeltest;

namespace {

constexpr const char* kBrokenFile = "PdoorbZ";

int slotOf(const char* name) {
    for (const romfmt::RomFileRow& row : romfmt::kRomFiles)
        if (std::strcmp(row.name, name) == 0) return row.slot;
    return 0;
}

// The standard image with the joint model in its slot and a compressed file whose stream is broken.
const fixture::Image& image() {
    static const fixture::Image img = [] {
        fixture::Image i = testsupport::standardImage();
        EXPECT_TRUE(fixture::fxPutModel(i, fixture::kFxJointModelFile, fixture::fxJointModel())) << i.error;
        std::vector<uint8_t> broken(64, 0xFF);
        broken[0] = romfmt::kRzipTag[0];
        broken[1] = romfmt::kRzipTag[1];
        EXPECT_TRUE(fixture::fxPutSlotStored(i, slotOf(kBrokenFile), broken)) << i.error;
        return i;
    }();
    return img;
}

struct ModelLoad : ModelTest {
    void SetUp() override {
        ASSERT_EQ(testsupport::bootImage(image()), "");
        ASSERT_TRUE(testsupport::freshPool());
    }
};

TEST_F(ModelLoad, AModelLoadsConvertsAndRegistersOrLeavesTheHeaderAlone) {
    const uint32_t fileBytes = uint32_t(fixture::fxModelBytes(fixture::fxJointModel()).size());
    enum class Form { FileLoad, Bank, Buffer };
    const struct Case {
        const char* name;
        const char* file;
        Form form;
        uint32_t bufferLength;
        bool converted;
    } cases[] = {
        {"into the stage bank", fixture::kFxJointModelFile, Form::FileLoad, 0, true},
        {"into the stage bank, no buffer given", fixture::kFxJointModelFile, Form::Bank, 0, true},
        {"into a buffer", fixture::kFxJointModelFile, Form::Buffer, 8192, true},
        {"a name the table does not know, bank", "PnosuchmodelZ", Form::FileLoad, 0, false},
        {"a name the table does not know, buffer", "PnosuchmodelZ", Form::Buffer, 8192, false},
        {"a stream that fails to inflate, bank", kBrokenFile, Form::FileLoad, 0, false},
        {"a stream that fails to inflate, buffer", kBrokenFile, Form::Buffer, 8192, false},
        {"a buffer too small for the file", fixture::kFxJointModelFile, Form::Buffer, 256, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        obInit();
        ASSERT_TRUE(testsupport::freshPool());
        gfx_clear_qzo_dl_regions();
        std::vector<uint8_t> buffer(k.bufferLength + 16, 0xA5);
        ModelFileHeader h = headerFor(fixture::kFxJointModelFile);
        const ModelFileHeader before = h;
        testing::internal::CaptureStdout();
        switch (k.form) {
        case Form::FileLoad: fileLoad(&h, k.file); break;
        case Form::Bank: load_object_fill_header(&h, k.file, nullptr, 0); break;
        case Form::Buffer: load_object_fill_header(&h, k.file, buffer.data(), k.bufferLength); break;
        }
        testing::internal::GetCapturedStdout();
        if (!k.converted) {
            EXPECT_EQ(std::memcmp(&h, &before, sizeof h), 0);
            EXPECT_EQ(gfx_qzo_region_count(), 0);
            continue;
        }
        ASSERT_NE(h.root, nullptr);
        EXPECT_EQ(modelNodeType(h.root), MODELNODE_HEADER);
        if (k.form == Form::Buffer) {
            EXPECT_EQ(h.fileData, buffer.data());
        }
        EXPECT_EQ(h.fileSize, fileBytes);
        EXPECT_EQ(h.name, k.file);
        EXPECT_EQ(h.renderPosCount, fixture::fxjoint::kMatrices);
        EXPECT_TRUE(gfx_qzo_region_holds(uintptr_t(h.fileData), fileBytes));
        EXPECT_FALSE(gfx_qzo_region_holds(uintptr_t(h.fileData), fileBytes + 1));
        EXPECT_EQ(h.switches[1], h.root->child->next->next); // kHand

        // The caller's step: slots and the initialised mark.
        EXPECT_EQ(h.initialised, 0u);
        modelCalculateRwDataLen(&h);
        EXPECT_EQ(h.initialised, 1u);
        EXPECT_EQ(h.rwDataLen, MODEL_HEADER_SLOTS + 3); // the root; the switch, OP11 and the flash
        modelConvertFreeAll();
    }
}

} // namespace
