// The setup file's lists converted into native arrays: records written out by hand, the fixture file's
// lists and object types at their native offsets, and the malformed files (overflowing lists, a bad
// intro, offsets past the end, a file cut inside a list) each held in a buffer of exactly its size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/big_endian.h"
#include "formats/setup_format.h"
#include "game/bg/bg.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "platform/env/port_env.h"
#include "support/switches.h"
#include "support/trouble_lines.h"
#include "tools/fixture/fixture_setup.h"
#include "tools/fixture/fixture_stage.h"

namespace {

using namespace fixture;
using bigendian::read16;
using bigendian::read32;

uint32_t le32(const void* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t le16(const void* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// A setup file in a heap buffer of exactly its size, converted; what the conversion printed.
struct Converted {
    uint8_t* file = nullptr;
    uint32_t size = 0;
    std::string err, out;

    explicit Converted(const std::vector<uint8_t>& bytes) {
        size = uint32_t(bytes.size());
        file = static_cast<uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
        if (!bytes.empty()) std::memcpy(file, bytes.data(), bytes.size());
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        setupConvertFile(file, size);
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
    }
    ~Converted() {
        setupFreeConvertedArrays();
        std::free(file);
    }
    Converted(const Converted&) = delete;
    Converted& operator=(const Converted&) = delete;
};

// A console object list of the given records and an end record, converted.
std::vector<uint8_t> convertList(const std::vector<uint8_t>& records, size_t pcBytes) {
    std::vector<uint8_t> list = records;
    for (uint8_t b : {0x00, 0x00, 0x00, 0x30}) list.push_back(b);
    PropDef* pc = propdef_convert_qzo_to_pc(list.data(), uint32_t(list.size()));
    if (!pc) return {};
    const auto* p = reinterpret_cast<const uint8_t*>(pc);
    std::vector<uint8_t> out(p, p + pcBytes);
    std::free(pc);
    return out;
}

class SetupConvert : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::clearSwitches({"HALVO_DEBUG", "HALVO_TRACE_INTRO_PARSE", "HALVO_TRACE_TILE_NAME"});
        // No tile file: every pad's tile search misses.
        stanDetermineEOF(nullptr, 0);
        stanLoadFile(nullptr);
    }
    void TearDown() override {
        testsupport::clearSwitches({"HALVO_DEBUG", "HALVO_TRACE_INTRO_PARSE", "HALVO_TRACE_TILE_NAME"});
    }
};

TEST_F(SetupConvert, HandWrittenRecordsBecomeTheirNativeBytes) {
    const struct {
        const char* name;
        std::vector<uint8_t> console;
        std::vector<uint8_t> pc; // the record, then the end record's head
    } cases[] = {
        {"dual-weapon link",
         {0x12, 0x34, 0x05, 0x0E, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFE},
         {0x34, 0x12, 0x05, 0x0E, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0,
          0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x30, 0, 0, 0, 0}},
        {"door scale", {0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x80, 0x00}, {0x01, 0x00, 0x00, 0x02, 0x00, 0x80, 0x00, 0x00, 0, 0, 0, 0x30, 0, 0, 0, 0}},
        {"guard",
         {0x00, 0x07, 0x00, 0x09, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00, 0x06,
          0x00, 0x07, 0x00, 0x08, 0xAB, 0xCD, 0x12, 0x34, 0xDE, 0xAD, 0xBE, 0xEF},
         {0x07, 0x00, 0x00, 0x09, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00, 0x06, 0x00,
          0x07, 0x00, 0x08, 0x00, 0xCD, 0xAB, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x30, 0, 0, 0, 0}},
        {"tag",
         {0x00, 0x02, 0x01, 0x16, 0xFF, 0xFE, 0x00, 0x63, 0xCA, 0xFE, 0xBA, 0xBE, 0x11, 0x22, 0x33, 0x44},
         {0x02, 0x00, 0x01, 0x16, 0xFE, 0xFF, 0x63, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          0, 0, 0, 0x30, 0, 0, 0, 0}},
        // Types outside 1 to 47 keep their head in 8 bytes.
        {"type 0", {0xAA, 0xBB, 0xCC, 0x00}, {0xBB, 0xAA, 0xCC, 0x00, 0, 0, 0, 0, 0, 0, 0, 0x30, 0, 0, 0, 0}},
        {"type 200", {0x00, 0x01, 0x02, 0xC8}, {0x01, 0x00, 0x02, 0xC8, 0, 0, 0, 0, 0, 0, 0, 0x30, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(convertList(c.console, c.pc.size()), c.pc);
    }
}

TEST_F(SetupConvert, TheFixtureListsConvertWithTheirEndRecords) {
    FxSetupLayout l;
    const std::vector<uint8_t> bytes = fxSetupBytes({}, &l);
    Converted c(bytes);
    const SetupFile& s = g_CurrentSetup;
    const float inv = get_room_data_float2();

    // Pads: world position, vectors, the name inside the file; the all-zero end record.
    ASSERT_NE(s.pads, nullptr);
    EXPECT_EQ(s.pads[1].pos.x, 180.0f * inv);
    EXPECT_EQ(s.pads[1].pos.z, 120.0f * inv);
    EXPECT_EQ(s.pads[1].up[1], 1.0f);
    EXPECT_EQ(s.pads[1].look[0], 1.0f);
    EXPECT_EQ(s.pads[2].look[2], -1.0f);
    EXPECT_EQ(s.pads[1].unused36, 0u);
    ASSERT_NE(s.pads[1].plink, nullptr);
    EXPECT_STREQ(s.pads[1].plink, "q12a");
    EXPECT_GE(reinterpret_cast<const uint8_t*>(s.pads[1].plink), c.file);
    EXPECT_LT(reinterpret_cast<const uint8_t*>(s.pads[1].plink), c.file + c.size);
    const PadRecord zeroPad{};
    EXPECT_EQ(std::memcmp(&s.pads[3], &zeroPad, sizeof zeroPad), 0);

    ASSERT_NE(s.boundPads, nullptr);
    EXPECT_STREQ(s.boundPads[0].pad.plink, "p14a");
    EXPECT_EQ(s.boundPads[0].xmin, -40.0f * inv);
    EXPECT_EQ(s.boundPads[0].ymax, 80.0f * inv);
    EXPECT_EQ(s.boundPads[0].zmax, 5.0f * inv);
    EXPECT_EQ(s.boundPads[1].pad.plink, nullptr);

    // Waypoints: neighbour lists swapped in place inside the file, end values included.
    ASSERT_NE(s.waypoints, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.waypoints[i].padnum, i);
        EXPECT_EQ(s.waypoints[i].dist, 10 * i);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(s.waypoints[i].neighbours), c.file + l.neighbourLists[i]);
    }
    EXPECT_EQ(s.waypoints[1].neighbours[0], 0);
    EXPECT_EQ(s.waypoints[1].neighbours[1], 2);
    EXPECT_EQ(s.waypoints[1].neighbours[2], -1);
    EXPECT_EQ(s.waypoints[3].padnum, -1);
    EXPECT_EQ(s.waypoints[3].neighbours, nullptr);

    ASSERT_NE(s.waygroups, nullptr);
    EXPECT_EQ(s.waygroups[0].neighbours[0], -1);
    EXPECT_EQ(s.waygroups[0].waypoints[2], 2);
    EXPECT_EQ(s.waygroups[0].waypoints[3], -1);
    EXPECT_EQ(s.waygroups[0].dist, 3);
    EXPECT_EQ(s.waygroups[1].neighbours, nullptr);

    ASSERT_NE(s.patrolPaths, nullptr);
    EXPECT_EQ(s.patrolPaths[0].id, 7);
    EXPECT_EQ(s.patrolPaths[0].flags, 1);
    EXPECT_EQ(s.patrolPaths[0].len, 3);
    EXPECT_EQ(s.patrolPaths[0].pads[1], 1);
    EXPECT_EQ(s.patrolPaths[1].pads, nullptr);

    ASSERT_NE(s.aiLists, nullptr);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(s.aiLists[i].list, c.file + l.aiCode[i]);
        EXPECT_EQ(s.aiLists[i].id, kFxAiListIds[i]);
    }
    EXPECT_EQ(s.aiLists[2].list, nullptr);
    // The byte code is read in place, untouched.
    EXPECT_EQ(s.aiLists[0].list[sizeof kFxPatrolListCode - 1], 0x04);

    // Intro: the start pad, the camera with its 16-bit values apart, the end.
    ASSERT_NE(s.intro, nullptr);
    const auto* in = reinterpret_cast<const uint8_t*>(s.intro);
    EXPECT_EQ(le32(in + 0), 0u);
    EXPECT_EQ(le32(in + 4), 0u); // start pad 0
    const uint8_t* cam = in + 12;
    EXPECT_EQ(le32(cam), 6u);
    for (int w = 1; w <= 6; ++w) EXPECT_EQ(le32(cam + 4 * w), kFxIntroCamera[w - 1]) << w;
    EXPECT_EQ(le16(cam + 32), 0x1234);
    EXPECT_EQ(le16(cam + 34), 0x5678);
    EXPECT_EQ(le32(cam + 40), 0x0BADF00Du);
    for (int zero : {28, 36, 44, 48, 52}) EXPECT_EQ(le32(cam + zero), 0u) << zero;
    EXPECT_EQ(le32(cam + 56), 9u);

    EXPECT_NE(c.err.find("[SETUP-PC] Converted 1 bound pads\n"), std::string::npos) << c.err;
    for (const char* line : {"[SETUP-PC] Converted 3 waypoints\n", "[SETUP-PC] Converted 1 waygroups\n",
                             "[SETUP-PC] Converted 1 patrol paths\n", "[SETUP-PC] Converted 2 AI lists\n"})
        EXPECT_NE(c.err.find(line), std::string::npos) << line;
    EXPECT_EQ(c.err.find("ERROR"), std::string::npos) << c.err;
    EXPECT_EQ(c.out, "");
}

TEST_F(SetupConvert, APadListWhoseFirstNameIsZeroIsTheEndRecordAlone) {
    FxSetupOptions o;
    o.bad = FxSetupBad::FirstPadNameZero;
    Converted c(fxSetupBytes(o));
    ASSERT_NE(g_CurrentSetup.pads, nullptr);
    const PadRecord zeroPad{};
    EXPECT_EQ(std::memcmp(&g_CurrentSetup.pads[0], &zeroPad, sizeof zeroPad), 0);
    EXPECT_NE(g_CurrentSetup.boundPads, nullptr);
}

// A walk with sizepropdef from the first record reaches the end record through every type.
TEST_F(SetupConvert, ObjectRecordsWalkBySizeToTheEndRecord) {
    Converted c(fxSetupBytes());
    ASSERT_NE(g_CurrentSetup.propDefs, nullptr);
    std::vector<int> types, words;
    const auto* p = reinterpret_cast<const uint8_t*>(g_CurrentSetup.propDefs);
    for (int guard = 0; guard < 64; ++guard) {
        const auto* r = reinterpret_cast<const PropDef*>(p);
        types.push_back(r->type);
        words.push_back(sizepropdef(r));
        if (r->type == setupfmt::kPropDefEnd) break;
        p += 4 * sizepropdef(r);
    }
    EXPECT_EQ(types, (std::vector<int>{1, 2, 3, 8, 9, 14, 22, 23, 47, 0, 49, 48}));
    EXPECT_EQ(words, (std::vector<int>{74, 2, 36, 40, 8, 8, 6, 4, 42, 2, 2, 2}));
}

// Fields of the object base and of several types' tails at their native offsets, read against the
// console bytes at the offsets the format gives.
TEST_F(SetupConvert, ObjectFieldsLandAtTheirNativeOffsets) {
    FxSetupLayout l;
    const std::vector<uint8_t> bytes = fxSetupBytes({}, &l);
    Converted c(bytes);
    ASSERT_NE(g_CurrentSetup.propDefs, nullptr);
    // Native records by list index.
    std::vector<const uint8_t*> pc;
    for (const auto* p = reinterpret_cast<const uint8_t*>(g_CurrentSetup.propDefs);;) {
        const auto* r = reinterpret_cast<const PropDef*>(p);
        pc.push_back(p);
        if (r->type == setupfmt::kPropDefEnd) break;
        p += 4 * sizepropdef(r);
    }
    ASSERT_EQ(pc.size(), l.propDefOffsets.size());
    enum Kind { Word, Half, Byte, Zero8 };
    const struct {
        const char* what;
        int index; // in the fixture's list: 0 door, 2 object, 3 weapon, 5 dual link, 6 tag, 8 tinted glass
        Kind kind;
        uint32_t from, to;
    } cases[] = {
        {"base model number", 0, Half, 4, 4},    {"base pad", 2, Half, 6, 6},
        {"base flags2", 3, Word, 12, 12},        {"base prop slot", 0, Zero8, 16, 16},
        {"base instance slot", 2, Zero8, 20, 24}, {"base word 24", 8, Word, 24, 32},
        {"base word 100", 0, Word, 100, 108},    {"base slot 104", 3, Zero8, 104, 112},
        {"base word 112", 2, Word, 112, 128},    {"base bytes 120", 0, Byte, 120, 136},
        {"base byte 127", 8, Byte, 127, 143},
        {"door word 128", 0, Word, 128, 144},    {"door half 154", 0, Half, 154, 170},
        {"door word 184", 0, Word, 184, 200},    {"door byte 189", 0, Byte, 189, 205},
        {"door half 190", 0, Half, 190, 206},    {"door word 192", 0, Word, 192, 208},
        {"door half 196", 0, Half, 196, 212},    {"door byte 198", 0, Byte, 198, 214},
        {"door slot 200", 0, Zero8, 200, 216},   {"door word 240", 0, Word, 240, 264},
        {"door slot 244", 0, Zero8, 244, 272},   {"door word 252", 0, Word, 252, 288},
        {"weapon byte 129", 3, Byte, 129, 145},  {"weapon half 130", 3, Half, 130, 146},
        {"weapon slot 132", 3, Zero8, 132, 152},
        {"dual first", 5, Word, 4, 8},           {"dual second", 5, Word, 8, 16},
        {"tag index", 6, Half, 4, 4},            {"tag half 6", 6, Half, 6, 6},
        {"tag slot", 6, Zero8, 8, 8},
        {"objective word", 7, Word, 12, 12},
        {"tinted glass first", 8, Word, 128, 144}, {"tinted glass last", 8, Word, 144, 160},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const uint8_t* con = bytes.data() + l.propDefOffsets[size_t(k.index)] + k.from;
        const uint8_t* out = pc[size_t(k.index)] + k.to;
        switch (k.kind) {
        case Word: EXPECT_EQ(le32(out), read32(con)); break;
        case Half: EXPECT_EQ(le16(out), read16(con)); break;
        case Byte: EXPECT_EQ(*out, *con); break;
        case Zero8: EXPECT_EQ(le32(out) | le32(out + 4), 0u); break;
        }
    }
    // The door's native record ends in zeros after its last word (292-295).
    EXPECT_EQ(le32(pc[0] + 292), 0u);
    EXPECT_EQ(pc[1] - pc[0], 296);
    // The object base's head, model number and pad as the fixture set them.
    EXPECT_EQ(le16(pc[2]), 256);
    EXPECT_EQ(le16(pc[2] + 4), 102);
    EXPECT_EQ(le16(pc[2] + 6), 2);

    // An ammo box: 24 halves, then two more at 192; its last quantity at 194.
    std::vector<uint8_t> box(180);
    for (uint32_t k = 0; k < box.size(); ++k) box[k] = fxPropDefPattern(20, k);
    box[3] = 20;
    const std::vector<uint8_t> native = convertList(box, 200);
    ASSERT_EQ(native.size(), 200u);
    for (uint32_t from : {128u, 150u, 174u})
        EXPECT_EQ(le16(native.data() + 144 + (from - 128)), read16(box.data() + from)) << from;
    EXPECT_EQ(le16(native.data() + 192), read16(box.data() + 176));
    EXPECT_EQ(le16(native.data() + 194), read16(box.data() + 178));
}

// Every type with a tail of its own, written out field by field: the whole native record (head, object
// base, tail and the zeros between) as it must come out of the console record, and its native size.
TEST_F(SetupConvert, EachTypesTailLandsAtItsNativeOffsets) {
    enum Kind : uint8_t { W, H, B }; // words and halves swapped, bytes copied
    struct Span {
        Kind kind;
        uint16_t from, to, count;
    };
    // The object base: the head's 16-bit value, its two bytes, model and pad, flags and flags2, twenty
    // words after the two pointer slots, two more after the next two, eight bytes as they are.
    const Span base[] = {{W, 8, 8, 2}, {H, 4, 4, 2}, {W, 24, 32, 20}, {W, 112, 128, 2}, {B, 120, 136, 8}};
    const struct {
        uint8_t type;
        bool base;
        uint16_t console, pc;
        std::vector<Span> tail;
    } cases[] = {
        {4, true, 132, 152, {{W, 128, 144, 1}}},
        {6, true, 236, 272, {{W, 128, 144, 27}}},
        {7, true, 132, 152, {{W, 128, 144, 1}}},
        {10, true, 256, 288, {{W, 244, 272, 3}}},
        {11, true, 596, 664, {{B, 592, 656, 4}}},
        {13, true, 216, 248, {{W, 128, 144, 17}, {W, 208, 240, 2}}},
        {18, false, 12, 16, {{W, 4, 4, 2}}},
        {19, false, 16, 32, {{W, 4, 8, 1}, {W, 8, 16, 1}}},
        {21, true, 136, 152, {{W, 128, 144, 2}}},
        {25, false, 8, 8, {{W, 4, 4, 1}}},
        {26, false, 8, 8, {{W, 4, 4, 1}}},
        {27, false, 8, 8, {{W, 4, 4, 1}}},
        {28, false, 8, 8, {{W, 4, 4, 1}}},
        {29, false, 8, 8, {{W, 4, 4, 1}}},
        {30, false, 16, 24, {{W, 4, 4, 2}}},
        {32, false, 16, 24, {{W, 4, 4, 2}}},
        {33, false, 20, 24, {{W, 4, 4, 3}}},
        {35, false, 16, 24, {{W, 4, 4, 2}}},
        {37, false, 40, 48, {{W, 4, 4, 8}}},
        {38, false, 16, 32, {{W, 4, 8, 1}, {W, 8, 16, 1}}},
        {39, true, 176, 208, {{W, 128, 144, 1}, {H, 132, 152, 2}, {W, 136, 156, 7}, {W, 168, 192, 1}}},
        {40, true, 180, 208, {{W, 128, 144, 1}, {H, 132, 152, 2}, {W, 136, 156, 9}}},
        {44, false, 20, 40, {{W, 4, 8, 1}, {W, 8, 16, 1}, {W, 12, 24, 1}}},
        {45, true, 224, 248, {{W, 132, 152, 23}}},
        {46, false, 28, 32, {{W, 4, 4, 6}}},
    };
    auto apply = [](const Span& sp, const std::vector<uint8_t>& con, std::vector<uint8_t>& pc) {
        const uint32_t unit = sp.kind == W ? 4 : sp.kind == H ? 2 : 1;
        for (uint32_t k = 0; k < sp.count; ++k)
            for (uint32_t b = 0; b < unit; ++b)
                pc[sp.to + k * unit + b] = con[sp.from + k * unit + (sp.kind == B ? b : unit - 1 - b)];
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        std::vector<uint8_t> con(c.console);
        for (uint32_t k = 0; k < con.size(); ++k) con[k] = fxPropDefPattern(c.type, k);
        con[3] = c.type;
        std::vector<uint8_t> want(c.pc, 0);
        apply({H, 0, 0, 1}, con, want);
        apply({B, 2, 2, 2}, con, want);
        if (c.base)
            for (const Span& sp : base) apply(sp, con, want);
        for (const Span& sp : c.tail) apply(sp, con, want);
        // The end record follows at the native size.
        const std::vector<uint8_t> got = convertList(con, c.pc + 8u);
        ASSERT_EQ(got.size(), c.pc + 8u);
        EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + c.pc), want);
        EXPECT_EQ(got[c.pc + 3u], setupfmt::kPropDefEnd);
    }
}

// The fixture stage's own files (solo and multiplayer) convert every record at its type's size and
// report nothing wrong; every object, and the guard, names a pad of the converted lists.
TEST_F(SetupConvert, TheStageSetupConvertsEveryRecordAndNamesOnlyItsOwnPads) {
    for (const FxSetupOptions& o : {fxStageSetup(), fxStageMpSetup()}) {
        SCOPED_TRACE(o.startPad);
        Converted c(fxSetupBytes(o));
        EXPECT_EQ(testsupport::troubleLines(c.err + c.out), "") << c.err << c.out;
        ASSERT_NE(g_CurrentSetup.propDefs, nullptr);
        EXPECT_EQ(g_SetupPadCount, int32_t(o.pads.size()));
        EXPECT_EQ(g_SetupBoundPadCount, int32_t(1 + o.extraBoundPads.size())); // the door's among them
        int records = 0;
        for (const auto* p = reinterpret_cast<const uint8_t*>(g_CurrentSetup.propDefs);; ++records) {
            const auto* r = reinterpret_cast<const PropDef*>(p);
            if (r->type == setupfmt::kPropDefEnd) break;
            ASSERT_LT(records, 64);
            SCOPED_TRACE("record " + std::to_string(records));
            EXPECT_TRUE(setupfmt::isSizedType(r->type)) << int(r->type);
            const uint16_t pad = le16(p + 6); // an object's pad, a guard's after its chr number
            if (r->type == 1) { EXPECT_LT(pad, g_SetupBoundPadCount); }
            else if (r->type == 9 || setupCommandGetObject(0, records)) { EXPECT_LT(pad, g_SetupPadCount); }
            p += 4 * sizepropdef(r);
        }
        EXPECT_EQ(records, fxstage::kListRecords);
    }
}

TEST_F(SetupConvert, OverflowingListsConvertTenThousandAndOneRecordsAndTheOthersStill) {
    const struct {
        int list;
        const char* line;
    } cases[] = {
        {setupfmt::kPads, "[SETUP-PC] ERROR: pad count overflow\n"},
        {setupfmt::kWaypoints, "[SETUP-PC] ERROR: waypoint count overflow\n"},
        {setupfmt::kAiLists, "[SETUP-PC] ERROR: ailist count overflow\n"},
        {setupfmt::kIntro, "[SETUP-PC] ERROR: intro record count overflow\n"
                           "[SETUP-PC] WARNING: intro data parse failed, setting to NULL\n"},
        {setupfmt::kPropDefs, "[SETUP-PC] ERROR: propDef record count overflow\n"
                              "[SETUP-PC] ERROR: propDef conversion failed\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.line);
        FxSetupOptions o;
        o.overflowList = k.list;
        Converted c(fxSetupBytes(o));
        EXPECT_NE(c.err.find(k.line), std::string::npos) << c.err;
        const SetupFile& s = g_CurrentSetup;
        switch (k.list) {
        case setupfmt::kPads:
            ASSERT_NE(s.pads, nullptr);
            EXPECT_NE(s.pads[10000].plink, nullptr);
            EXPECT_EQ(s.pads[10001].plink, nullptr);
            break;
        case setupfmt::kWaypoints:
            ASSERT_NE(s.waypoints, nullptr);
            EXPECT_NE(s.waypoints[10000].neighbours, nullptr);
            EXPECT_EQ(s.waypoints[10001].padnum, -1);
            EXPECT_NE(c.err.find("[SETUP-PC] Converted 10001 waypoints\n"), std::string::npos);
            break;
        case setupfmt::kAiLists:
            ASSERT_NE(s.aiLists, nullptr);
            EXPECT_EQ(s.aiLists[10000].id, 10000);
            EXPECT_EQ(s.aiLists[10001].list, nullptr);
            break;
        case setupfmt::kIntro: EXPECT_EQ(s.intro, nullptr); break;
        case setupfmt::kPropDefs: EXPECT_EQ(s.propDefs, nullptr); break;
        }
        // The lists that did not overflow converted.
        EXPECT_NE(s.pads, nullptr);
        EXPECT_NE(s.boundPads, nullptr);
        EXPECT_NE(s.waygroups, nullptr);
        EXPECT_NE(s.patrolPaths, nullptr);
        EXPECT_EQ(s.intro == nullptr, k.list == setupfmt::kIntro);
        EXPECT_EQ(s.propDefs == nullptr, k.list == setupfmt::kPropDefs);
    }
}

TEST_F(SetupConvert, ABadIntroTypeLeavesTheIntroNullAndTheRestConverted) {
    FxSetupOptions o;
    o.bad = FxSetupBad::IntroType10;
    Converted c(fxSetupBytes(o));
    EXPECT_NE(c.err.find("[SETUP-PC] ERROR: bad intro type 10 at byte offset 12\n"
                         "[SETUP-PC] WARNING: intro data parse failed, setting to NULL\n"),
              std::string::npos)
        << c.err;
    EXPECT_EQ(g_CurrentSetup.intro, nullptr);
    EXPECT_NE(g_CurrentSetup.pads, nullptr);
    EXPECT_NE(g_CurrentSetup.aiLists, nullptr);
    EXPECT_NE(g_CurrentSetup.propDefs, nullptr);
}

// Offsets past the end and a cut file read nothing outside the file (its buffer is exactly its size);
// each fault prints its line and what lies inside still converts.
TEST_F(SetupConvert, OffsetsPastTheEndAndACutFileReadOnlyTheFile) {
    {
        FxSetupOptions o;
        o.bad = FxSetupBad::OffsetPastEnd;
        FxSetupLayout l;
        const std::vector<uint8_t> bytes = fxSetupBytes(o, &l);
        Converted c(bytes);
        const SetupFile& s = g_CurrentSetup;
        EXPECT_EQ(s.waygroups, nullptr);
        ASSERT_NE(s.waypoints, nullptr);
        EXPECT_NE(s.waypoints[0].neighbours, nullptr);
        EXPECT_EQ(s.waypoints[1].neighbours, nullptr);
        EXPECT_NE(s.waypoints[2].neighbours, nullptr);
        ASSERT_NE(s.aiLists, nullptr);
        EXPECT_NE(s.aiLists[0].list, nullptr);
        EXPECT_EQ(s.aiLists[1].list, nullptr);
        EXPECT_EQ(s.aiLists[1].id, kFxAiListIds[1]);
        ASSERT_NE(s.pads, nullptr);
        EXPECT_EQ(s.pads[1].plink, nullptr);
        EXPECT_STREQ(s.pads[2].plink, "p10a");
        EXPECT_NE(s.propDefs, nullptr);
        EXPECT_NE(s.intro, nullptr);
        for (const char* line : {"[SETUP-PC] ERROR: waygroup list offset", "[SETUP-PC] ERROR: waypoint 1 list offset",
                                 "[SETUP-PC] ERROR: ailist 1 byte-code offset", "[SETUP-PC] ERROR: pad 1 name offset"})
            EXPECT_NE(c.err.find(line), std::string::npos) << line << "\n" << c.err;
    }
    {
        FxSetupOptions o;
        o.bad = FxSetupBad::CutInsideList;
        Converted c(fxSetupBytes(o));
        EXPECT_NE(c.err.find("[SETUP-PC] ERROR: propDef list runs to the end of the file without its end record (4 records)\n"),
                  std::string::npos)
            << c.err;
        ASSERT_NE(g_CurrentSetup.propDefs, nullptr);
        std::vector<int> types;
        for (const auto* p = reinterpret_cast<const uint8_t*>(g_CurrentSetup.propDefs);;) {
            const auto* r = reinterpret_cast<const PropDef*>(p);
            types.push_back(r->type);
            if (r->type == setupfmt::kPropDefEnd) break;
            p += 4 * sizepropdef(r);
        }
        EXPECT_EQ(types, (std::vector<int>{1, 2, 3, 8, 48}));
        EXPECT_NE(g_CurrentSetup.pads, nullptr);
        EXPECT_NE(g_CurrentSetup.intro, nullptr);
    }
    // Files shorter than their header, and index lists that run to the end without their end value.
    {
        std::vector<uint8_t> tiny = {0x00, 0x00, 0x00};
        Converted c(tiny);
        EXPECT_EQ(c.err, "[SETUP-PC] ERROR: setup file of 3 bytes is shorter than its header\n");
        EXPECT_EQ(g_CurrentSetup.pads, nullptr);
    }
    {
        FxSetupLayout l;
        std::vector<uint8_t> bytes = fxSetupBytes({}, &l);
        // Waypoint 2's neighbour list now starts on the file's last word, which is not negative.
        bigendian::write32(bytes.data() + l.header[setupfmt::kWaypoints] + 2 * 16 + 4, uint32_t(bytes.size() - 4));
        Converted c(bytes);
        ASSERT_NE(g_CurrentSetup.waypoints, nullptr);
        EXPECT_EQ(g_CurrentSetup.waypoints[2].neighbours, nullptr);
        EXPECT_NE(c.err.find("without its end value"), std::string::npos) << c.err;
    }
}

TEST_F(SetupConvert, DebugAndIntroTraceLines) {
    testsupport::setSwitch("HALVO_DEBUG", "1");
    testsupport::setSwitch("HALVO_TRACE_INTRO_PARSE", "1");
    Converted c(fxSetupBytes());
    // Pads: the summary and each named pad among the first five, on standard output.
    EXPECT_NE(c.out.find("[SETUP-PC] Pads: 3 total, 0 with stan tile, 3 without (0 null plink)\n"), std::string::npos)
        << c.out;
    EXPECT_NE(c.out.find("[SETUP-PC]   pad[1] plink='q12a' stan=(nil) pos=(180,0,120)\n"), std::string::npos) << c.out;
    EXPECT_NE(c.err.find("[SETUP-PC] propDefs: converted 12 records ("), std::string::npos) << c.err;
    EXPECT_NE(c.err.find("[INTRO-PARSE] rec=1 off=12 type=6 raw=00000006\n"), std::string::npos) << c.err;
    EXPECT_NE(c.err.find("[INTRO-PARSE] total_records=3 total_size=72\n"), std::string::npos) << c.err;
    EXPECT_NE(c.err.find("[INTRO-DIGEST] {\"i\":0,\"type\":0,\"qzo_off\":0,\"w\":[0,0,0]}\n"), std::string::npos) << c.err;
    EXPECT_NE(c.err.find("[INTRO-DIGEST-END] {\"count\":3}\n"), std::string::npos) << c.err;
    // Ammo boxes print their thirteen quantities.
    std::vector<uint8_t> box(180, 0);
    box[3] = 20;
    box[6] = 0x00;
    box[7] = 0x09;
    bigendian::write16(box.data() + 128, 0x00AB);
    bigendian::write16(box.data() + 130, 40);
    testing::internal::CaptureStderr();
    EXPECT_EQ(convertList(box, 200).size(), 200u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[SETUP-PC] AMMO crate pad=9 slots: 00ab/40 0000/0"), std::string::npos) << err;
}

} // namespace
