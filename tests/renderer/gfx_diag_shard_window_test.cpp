// Glass shards drawn in a real GL frame: triangles loaded from the shard pool's records name their
// piece and slot, and the frame's coverage summary counts the cells their overlapping boxes share.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "renderer/gfx_frame.h"
#include "renderer/gfx_public.h"
#include "renderer/gfx_state.h"
#include "support/flat_window_test.h"
#include "support/gfx_test_list.h"
#include "support/renderer_game.h"
#include "support/switches.h"
#include "support/text_lines.h"
#include "support/traced_triangles.h"

namespace {

using testsupport::listTri;
using testsupport::listVertex;
using testsupport::listVtx;

constexpr size_t kShardRecord = 104;
constexpr size_t kShardVertices = 56; // the record's three display-list vertices start here

std::string summaryField(const std::string& line, const std::string& name) {
    const size_t at = line.find(" " + name + "=");
    if (at == std::string::npos) return "";
    const size_t start = at + name.size() + 2;
    return line.substr(start, line.find(' ', start) - start);
}

class ShardWindow : public testsupport::FlatWindowTest {
protected:
    void SetUp() override {
        FlatWindowTest::SetUp();
        pool_.fill(0);
        testsupport::rendererGame().shardPool = pool_.data();
        testsupport::rendererGame().shardCount = 4;
        zlu.combine_mode = uint64_t(4) << 13 | uint64_t(4) << 25; // shade, colour and alpha
    }
    // Shard `piece` holds one triangle.
    void shard(int piece, const GfxVertex (&v)[3]) {
        std::memcpy(pool_.data() + piece * kShardRecord + kShardVertices, v, sizeof v);
    }
    const void* verticesOf(int piece) const { return pool_.data() + piece * kShardRecord + kShardVertices; }
    alignas(8) std::array<uint8_t, 4 * kShardRecord> pool_{};
};

TEST_F(ShardWindow, OverlappingShardsAreTracedByPieceAndCountedInTheFrameSummary) {
    // NDC boxes [-0.6,-0.4]-[0.4,0.4] and [-0.4,-0.2]-[0.6,0.4]: grid columns 12-44 by rows 14-33, and
    // columns 19-51 by rows 19-33; they share 26 x 15 cells.
    const GfxVertex a[3] = {listVertex(-60, -40, 255, 0, 0), listVertex(40, -40, 255, 0, 0), listVertex(-60, 40, 255, 0, 0)};
    const GfxVertex b[3] = {listVertex(-40, -20, 0, 0, 255), listVertex(60, -20, 0, 0, 255), listVertex(-40, 40, 0, 0, 255)};
    shard(3, a);
    shard(1, b);
    Gfx list[] = {listVtx(static_cast<const GfxVertex*>(verticesOf(3)), 3), listTri(0, 1, 2),
                  listVtx(static_cast<const GfxVertex*>(verticesOf(1)), 3), listTri(0, 1, 2), gfxMakeCommand(G_ENDDL)};
    testsupport::setSwitch("HALVO_TRACE_GLASS_SHARD_COVERAGE", "1");
    testsupport::setSwitch("HALVO_EFFECT_TRI_TRACE", "1");

    gfx_register_effect_dl_range("glass_shards", &list[0], &list[4]);
    const std::string err = testsupport::captured([&] { gfx_run_dl(list); });

    const std::vector<testsupport::TracedTriangle> tris = testsupport::tracedTriangles(err);
    ASSERT_EQ(tris.size(), 2u) << err;
    for (const auto& t : tris) {
        EXPECT_TRUE(t.drawn());
        EXPECT_EQ(t["label"], "glass_shards");
        EXPECT_EQ(t["shard_slot"], "(0,1,2)");
    }
    EXPECT_EQ(tris[0]["shard_piece"], "(3,3,3)");
    EXPECT_EQ(tris[1]["shard_piece"], "(1,1,1)");

    std::vector<std::string> summary;
    for (const std::string& l : testsupport::linesOf(err))
        if (l.rfind("[SHARD-COVERAGE] ", 0) == 0) summary.push_back(l);
    ASSERT_EQ(summary.size(), 1u) << err;
    EXPECT_EQ(summaryField(summary[0], "tris"), "2");
    EXPECT_EQ(summaryField(summary[0], "cells"), std::to_string(33 * 20 + 33 * 15 - 26 * 15));
    EXPECT_EQ(summaryField(summary[0], "cell_hits"), std::to_string(33 * 20 + 33 * 15));
    EXPECT_EQ(summaryField(summary[0], "overlap_cells"), std::to_string(26 * 15));
    EXPECT_EQ(summaryField(summary[0], "max_cell"), "2");
    EXPECT_EQ(summaryField(summary[0], "union_ndc"), "[-0.600,-0.400]-[0.600,0.400]");
    EXPECT_EQ(summaryField(summary[0], "raw_mismatch"), "0");

    // Both shards reach the screen where their boxes overlap: NDC (0, 0.1) is pixel (32, 26).
    EXPECT_NE(win_.readPixel(32, 26) >> 8, 0u);

    // The next frame draws no shard: no summary.
    Gfx empty[] = {gfxMakeCommand(G_ENDDL)};
    EXPECT_EQ(testsupport::countOf(testsupport::captured([&] { gfx_run_dl(empty); }), "[SHARD-COVERAGE]"), 0u);
}

} // namespace
