// The triangle diagnostic lines as a drawn frame meets them: with every one of them on, a list with a
// drawn and a clipped-away triangle reads back the same pixels as with none, and the lines are written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/boot/crash.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_state.h"
#include "support/flat_window_test.h"
#include "support/gfx_test_list.h"
#include "support/switches.h"
#include "support/text_lines.h"

namespace {

using testsupport::listTri;
using testsupport::listVertex;
using testsupport::listVtx;

class DiagTriWindow : public testsupport::FlatWindowTest {
protected:
    // The whole window, after one frame of the list.
    std::vector<uint32_t> drawAndRead() {
        static const GfxVertex verts[6] = {
            listVertex(-80, -80, 255, 0, 0), listVertex(80, -80, 255, 0, 0), listVertex(-80, 80, 255, 0, 0),
            // Wholly beyond the right edge: the clipper leaves nothing of it.
            listVertex(300, -20, 0, 255, 0), listVertex(400, -20, 0, 255, 0), listVertex(300, 60, 0, 255, 0),
        };
        zlu.combine_mode = uint64_t(4) << 13 | uint64_t(4) << 25; // shade, colour and alpha
        Gfx list[] = {listVtx(verts, 6), listTri(0, 1, 2), listTri(3, 4, 5), gfxMakeCommand(G_ENDDL)};
        gfx_run_dl(list);
        std::vector<uint32_t> px;
        for (int y = 0; y < 48; y++)
            for (int x = 0; x < 64; x++) px.push_back(win_.readPixel(x, y));
        return px;
    }
};

TEST_F(DiagTriWindow, EveryLineOnDrawsTheSamePixels) {
    const std::vector<uint32_t> plain = drawAndRead();
    ASSERT_NE(plain[24 * 64 + 20], plain[0]) << "the red triangle is drawn";

    for (const char* name : {"HALVO_TRACE_TRI_REJECTS", "HALVO_TRACE_TRI_REJECTS_ANY", "HALVO_TRACE_GUARD_TRIS",
                             "HALVO_TRACE_GUARD_PATHOLOGY", "HALVO_TRACE_SETTEX", "HALVO_TRACE_ZLU_RENDER_MODES"})
        testsupport::setSwitch(name, "1");
    testsupport::setSwitch("HALVO_DEBUG_CMD_RANGE", "0:0xFFFFFFFFFFFFFFFF");
    std::vector<uint32_t> traced;
    const std::string err = testsupport::captured([&] { traced = drawAndRead(); });
    EXPECT_EQ(traced, plain);
    EXPECT_EQ(testsupport::countOf(err, "[GFX-REJECT]"), 1u) << err;
    EXPECT_EQ(testsupport::countOf(err, "[GFX-FOCUS-REJECT]"), 1u) << err;
    EXPECT_GE(testsupport::countOf(err, "[GFX-FOCUS-EMIT]"), 1u) << err;
    EXPECT_GE(testsupport::countOf(err, "[ZLU-MODE]"), 1u) << err;
}

} // namespace
