// Pointer tokens, segment resolution and the texture-image word order.
#include <gtest/gtest.h>

#include <vector>

#include "support/renderer_game.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_address_map.h"
#include "renderer/gfx_command.h"
#include "support/renderer_fixture.h"

namespace {

// Registers host pointers with the token map and checks the 32-bit tokens, the slots they occupy
// and the addresses they resolve to, along with segment resolution and the segment mask. The tests
// write through gfx_ptr_token_addr and read back either through gfx_ptr_lookup or straight from
// gfx_ptr_keys. To force collisions, one helper searches for tokens that share a home slot and
// another scans the keys for where a token landed. The map and the segment table are global, so
// the slot expectations hold only when a test starts with an empty map.
class AddressMap : public testsupport::RendererTest {};

// Distinct tokens above 24 bits whose probe starts at `home`.
std::vector<uint32_t> tokensWithHome(uint32_t home, int count) {
    std::vector<uint32_t> out;
    // The counter is 64 bits wide so that it can reach 0x100000000 and stop; a 32-bit one would
    // wrap to zero and loop on. The result may hold fewer than `count` tokens, so callers assert
    // its size first.
    for (uint64_t t = 0x01000000; out.size() < static_cast<size_t>(count) && t < 0x100000000ull; t += 4)
        if (gfx_ptr_home_slot(static_cast<uint32_t>(t)) == home) out.push_back(static_cast<uint32_t>(t));
    return out;
}

int slotOf(uint32_t token) {
    for (uint32_t s = 0; s < GFX_PTR_MAP_SLOTS; s++)
        if (gfx_ptr_keys[s] == token) return static_cast<int>(s);
    return -1;
}

TEST_F(AddressMap, ValuesUpTo24BitsAreNotTokenised) {
    for (uintptr_t v : {uintptr_t{0}, uintptr_t{0x10}, uintptr_t{0xFFFFFF}}) {
        EXPECT_EQ(gfx_ptr_token_addr(v), static_cast<uint32_t>(v));
    }
    // A zero key marks an empty slot, so 0xFFFFFF passed through without being stored.
    EXPECT_EQ(gfx_ptr_keys[gfx_ptr_home_slot(0xFFFFFF)], 0u);
    EXPECT_EQ(gfx_ptr_token_addr(0x1000000), 0x1000000u);
    EXPECT_EQ(gfx_ptr_lookup(0x1000000), 0x1000000u);
}

TEST_F(AddressMap, EqualLow32BitsShareOneTokenAndTheLaterWins) {
    const uintptr_t a = 0x100000000ull + 0x12345678, b = 0x700000000ull + 0x12345678;
    EXPECT_EQ(gfx_ptr_token_addr(a), 0x12345678u);
    EXPECT_EQ(gfx_ptr_token_addr(b), 0x12345678u);
    EXPECT_EQ(gfx_ptr_lookup(0x12345678), b);
    // Counting the matching keys shows that the second pointer replaced the first one's value
    // instead of taking another slot.
    int slots = 0;
    for (uint32_t s = 0; s < GFX_PTR_MAP_SLOTS; s++) slots += gfx_ptr_keys[s] == 0x12345678u;
    EXPECT_EQ(slots, 1);
}

TEST_F(AddressMap, FifthTokenOnOneHomeSlotOverwritesTheHomeSlot) {
    const uint32_t home = 0x1234;
    auto t = tokensWithHome(home, 5);
    ASSERT_EQ(t.size(), 5u);
    // The high bits 0x5 make each stored address differ from its token, so a lookup that just
    // returned the token would be noticed. The first four tokens fill slots 0x1234 to 0x1237, and
    // the fifth finds no room there.
    for (int i = 0; i < 5; i++) gfx_ptr_token_addr(0x500000000ull | t[i]);
    EXPECT_EQ(slotOf(t[4]), static_cast<int>(home));
    EXPECT_EQ(slotOf(t[0]), -1);
    for (int i = 1; i < 4; i++) EXPECT_EQ(slotOf(t[i]), static_cast<int>(home) + i);
    // The displaced token no longer resolves through the map.
    EXPECT_EQ(gfx_ptr_lookup(t[0]), 0u);
    EXPECT_EQ(gfx_ptr_lookup(t[4]), 0x500000000ull | t[4]);
}

TEST_F(AddressMap, ProbeWindowWrapsAtTheEndOfTheMap) {
    // From home slot 0xFFFE the four probes visit 0xFFFE, 0xFFFF, 0 and 1.
    auto t = tokensWithHome(0xFFFE, 4);
    ASSERT_EQ(t.size(), 4u);
    for (uint32_t tok : t) gfx_ptr_token_addr(0x200000000ull | tok);
    EXPECT_EQ(slotOf(t[0]), 0xFFFE);
    EXPECT_EQ(slotOf(t[1]), 0xFFFF);
    EXPECT_EQ(slotOf(t[2]), 0x0000);
    EXPECT_EQ(slotOf(t[3]), 0x0001);
    EXPECT_EQ(gfx_ptr_lookup(t[3]), 0x200000000ull | t[3]);
}

TEST_F(AddressMap, PcAddressWordsResolveThroughSegmentsOnly) {
    // Bits 24-27 pick the segment and the low 24 bits are added to its base: 0x03000040 gives
    // 0x300000000 + 0x40.
    gfx_segment_table[3] = 0x300000000ull;
    struct Case {
        uint64_t w1;
        uintptr_t want;
    } cases[] = {
        {0x400000000ull, 0x400000000ull}, // full pointer
        {0, 0},
        {0x03000040, 0x300000040ull},
        {0xF3000040, 0x300000040ull}, // bits 28-31 ignored
        {0x00000040, 0},              // segment 0 never resolves
        {0x05000040, 0},              // no base
    };
    for (const auto& c : cases) EXPECT_EQ(gfx_resolve_pc_addr(c.w1), c.want) << std::hex << c.w1;
    // A token is not a PC address word.
    gfx_ptr_token_addr(0x612345678ull);
    // Bits 24-27 of 0x12345678 select segment 2, which has no base here, and the registered token
    // is not consulted.
    EXPECT_EQ(gfx_resolve_pc_addr(0x12345678), 0u);
}

TEST_F(AddressMap, SegmentMaskIncludesSegmentZero) {
    gfx_segment_table[0] = 0x1000;
    gfx_segment_table[15] = 0x2000;
    // Bit n stands for segment n: 1 | 0x8000 = 0x8001.
    EXPECT_EQ(gfx_get_segment_mask(), 0x8001);
}

} // namespace

namespace {

TEST_F(AddressMap, FreedChunkEmptiesTheSlotsPointingIntoIt) {
    gfx_ptr_token_addr(0x300001000ull);
    gfx_ptr_token_addr(0x300001FF0ull);
    gfx_ptr_token_addr(0x300002000ull);
    // The end of the range is exclusive, so the pointer to 0x300002000 survives.
    gfx_ptr_forget_range(0x300001000ull, 0x300002000ull);
    EXPECT_EQ(gfx_ptr_lookup(0x00001000u), 0u);
    EXPECT_EQ(gfx_ptr_lookup(0x00001FF0u), 0u);
    EXPECT_EQ(gfx_ptr_lookup(0x00002000u), 0x300002000ull);
}

} // namespace
