// A short deterministic fuzz run of the background load: fixture backgrounds with their head words
// mutated, pointed elsewhere in the head part, cut short, and random bytes, each loaded with its head
// part flush against an unreadable page, its visibility list run and every room loaded and freed. The
// sanitizer build catches what the page does not.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "formats/big_endian.h"
#include "fuzz/bg_head_harness.h"
#include "game/bg/bg_local.h"
#include "support/byte_mutate.h"

namespace {

fixture::FxBgDesc withPortalsDesc(size_t n, bool terminator = true) {
    fixture::FxBgDesc d = fixture::fxStandardBackground();
    d.portals.resize(n, d.portals[0]);
    d.portalTerminator = terminator;
    return d;
}

std::vector<uint8_t> withPortals(size_t n, bool terminator) { return fixture::fxBgBytes(withPortalsDesc(n, terminator)); }

// The standard background with a visibility list that uses every kind of command: values and room
// tests, blocks and conditionals with breaks and toggles, box commands on portals, admissions, blocks
// and loads.
std::vector<uint8_t> withCommands() {
    fixture::FxBgDesc d = fixture::fxStandardBackground();
    std::vector<uint8_t>& v = d.visCommands;
    v.clear();
    auto unit = [&](uint8_t first, uint8_t length, uint32_t word) {
        const size_t at = v.size();
        v.resize(at + 8, 0);
        v[at] = first;
        v[at + 1] = length;
        bigendian::write32(v.data() + at + 4, word);
    };
    auto room = [&](uint8_t op, uint32_t r) { unit(op, 2, 0), unit(1, 0, r); };
    auto range = [&](uint8_t op, uint32_t lo, uint32_t hi) { unit(op, 3, 0), unit(1, 0, lo), unit(1, 0, hi); };
    auto portal = [&](uint8_t op, uint32_t p) { unit(op, 2, 0), unit(bgfmt::kVisPortalRef, 0, p); };
    unit(1, 1, 3);
    range(20, 1, 2);
    unit(4, 1, 0);
    unit(90, 1, 0);
    unit(30, 1, 0);
    portal(31, 0);
    portal(34, 1);
    portal(35, 0);
    room(32, 2);
    unit(81, 1, 0);
    unit(92, 1, 0);
    unit(80, 1, 0);
    unit(91, 1, 0);
    room(36, 1);
    range(37, 2, 3);
    room(38, 3);
    range(39, 1, 3);
    unit(33, 1, 0);
    unit(0, 1, 0);
    unit(82, 1, 0);
    unit(0, 1, 0);
    return fixture::fxBgBytes(d);
}

} // namespace

TEST(BgHeadFuzz, MutatedAndRandomBackgroundsStayInsideTheirHeadPart) {
    fixture::FxBgDesc single;
    single.singleList = true;
    const std::vector<std::vector<uint8_t>> seeds = {fixture::fxBgBytes(fixture::fxStandardBackground()),
                                                     fixture::fxBgBytes(single), withPortals(200, false),
                                                     withPortals(5, true), withCommands()};
    std::mt19937 rng(0xB635);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int iter = 0; iter < 3000; ++iter) {
        std::vector<uint8_t> in;
        const int kind = int(rng() % 6);
        if (kind == 0) {
            in.resize(rng() % 700);
            for (uint8_t& b : in) b = uint8_t(rng());
            if (in.size() >= 8 && rng() % 2) bigendian::write32(in.data() + 4, bgfmt::kSegmentBase + rng() % 40);
        } else {
            in = seeds[rng() % seeds.size()];
            const uint32_t head = bgfuzz::headBytesOf(in.data(), in.size());
            if (kind == 1) {
                in = testsupport::mutateBytes(in, rng);
            } else {
                // Words of the head part: offsets to other places in it (or just past it), counts,
                // room bytes and plain noise.
                const int edits = 1 + int(rng() % 4);
                for (int e = 0; e < edits && head >= 8; ++e) {
                    const uint32_t at = (rng() % (head / 4)) * 4;
                    switch (rng() % 4) {
                    case 0: bigendian::write32(in.data() + at, bgfmt::kSegmentBase + rng() % (head + 64)); break;
                    case 1: in[at] = uint8_t(rng() % 12); break;
                    case 2: in[at + rng() % 4] = uint8_t(rng()); break;
                    default: bigendian::write32(in.data() + at, 0); break;
                    }
                }
                if (kind == 5 && !in.empty()) in.resize(rng() % in.size());
            }
        }
        bgfuzz::run(in.data(), in.size());
        ASSERT_EQ(g_MaxNumRooms >= 0 && g_MaxNumRooms <= BG_MAX_ROOMS, true) << "iteration " << iter;
        for (int32_t r = 0; r < BG_MAX_ROOMS; ++r) ASSERT_EQ(s_pc_room_vtx_bufs[r], nullptr) << "iteration " << iter;
    }
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
}

// A file may lay a portal's vertex list over a later portal's entry: the list passes its check with
// count 0, then the load's own swap of that entry's word puts 240 in its count byte. Every reader of
// the list (the plane and orientation at the load among them) stops at eight corners inside the head.
TEST(BgHeadFuzz, APortalListLaidOverALaterEntryIsReadInsideTheHeadPart) {
    fixture::FxBgLayout layout;
    std::vector<uint8_t> in = fixture::fxBgBytes(withPortalsDesc(5), &layout);
    const uint32_t entry1 = layout.portalTable + bgfmt::kPortalBytes;
    bigendian::write32(in.data() + layout.portalTable, bgfmt::kSegmentBase + entry1);
    bigendian::write32(in.data() + entry1, 0x000000F0u); // not an address: portal 1 itself is disabled
    testing::internal::CaptureStderr();
    bgfuzz::run(in.data(), in.size()); // the head part ends at an unreadable page
    testing::internal::GetCapturedStderr();
    ASSERT_NE(g_BgPortalPtrs[0], nullptr);
    EXPECT_EQ(g_BgPortalPtrs[0]->count, 0xF0);
    EXPECT_EQ(bgPortalCorners(g_BgPortalPtrs[0]), int32_t(bgfmt::kMaxPortalVertices));
    EXPECT_EQ(g_BgPortalPtrs[1], nullptr);
}
