// Console commands as they lie in image data: the vertex-load fields and the triangle slots, read from
// bytes written out by hand.
#include <gtest/gtest.h>

#include <cstdint>

#include "formats/gfx_qzo_command.h"

// The second byte packs the count less one in its high four bits and the first slot in its low
// four. 0x32 thus gives 3 + 1 = 4 vertices from slot 2, and 0xF0 gives 16 from slot 0, the largest
// count the field can hold. The last four bytes are a segment number and a 24-bit offset.
TEST(QzoCommand, VertexLoadFields) {
    // Four vertices into slots from 2, from segment 14 at byte 0x120.
    const uint8_t bytes[8] = {0x04, 0x32, 0x00, 0x40, 0x0E, 0x00, 0x01, 0x20};
    const GfxQzoCommand c = gfx_qzo_read(bytes);
    EXPECT_EQ(gfx_qzo_opcode(c), G_VTX);
    const GfxQzoVertexLoad v = gfx_qzo_vertex_load(c);
    EXPECT_EQ(v.count, 4u);
    EXPECT_EQ(v.firstSlot, 2u);
    EXPECT_EQ(v.segment, 0x0Eu);
    EXPECT_EQ(v.offset, 0x120u);
    const uint8_t sixteen[8] = {0x04, 0xF0, 0x01, 0x00, 0x05, 0x12, 0x34, 0x50};
    const GfxQzoVertexLoad w = gfx_qzo_vertex_load(gfx_qzo_read(sixteen));
    EXPECT_EQ(w.count, 16u);
    EXPECT_EQ(w.firstSlot, 0u);
    EXPECT_EQ(w.segment, 0x05u);
    EXPECT_EQ(w.offset, 0x123450u);
}

TEST(QzoCommand, TriangleSlots) {
    const uint8_t tri1[8] = {0xBF, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x14, 0x9B}; // 10, 20, 155 -> 1, 2, 15
    const GfxQzoTriangle t = gfx_qzo_tri1(gfx_qzo_read(tri1));
    EXPECT_EQ(t.s[0], 1);
    EXPECT_EQ(t.s[1], 2);
    EXPECT_EQ(t.s[2], 15);

    // (0, 1, 2), (3, 3, 3), (4, 5, 6), (15, 14, 13).
    const uint8_t tri4[8] = {0xB1, 0x00, 0xD6, 0x32, 0xEF, 0x54, 0x33, 0x10};
    const GfxQzoCommand c = gfx_qzo_read(tri4);
    EXPECT_EQ(gfx_qzo_opcode(c), G_TRI4);
    const uint8_t want[4][3] = {{0, 1, 2}, {3, 3, 3}, {4, 5, 6}, {15, 14, 13}};
    for (int k = 0; k < GFX_QZO_TRI4_COUNT; ++k) {
        const GfxQzoTriangle s = gfx_qzo_tri4(c, k);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(s.s[i], want[k][i]) << k << " " << i;
        // Triangle 1 has the same slot three times, which marks it as unused.
        EXPECT_EQ(gfx_qzo_tri4_used(s), k != 1) << k;
    }
    // Two equal slots are not enough to mark a triangle as unused; all three must match.
    EXPECT_TRUE(gfx_qzo_tri4_used(GfxQzoTriangle{{3, 3, 4}}));
}
