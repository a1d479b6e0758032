// The simulation-state hash: the fold, the classification of every 8-byte word against the region
// list, region hashes, the report's exact text and the registry's fixed group order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "platform/simhash/simhash.h"
#include "support/temp_dir.h"

namespace {

using testsupport::readFile;
using testsupport::TempDir;

// What the hash should have folded, written out piece by piece: a region's name, an 8-byte word (least
// significant byte first) or raw bytes.
struct Name {
    const char* text;
};
struct Word {
    uint64_t value;
};
struct Raw {
    std::vector<uint8_t> bytes;
};
using Piece = std::variant<Name, Word, Raw>;

uint64_t fnv(const std::vector<Piece>& pieces) {
    uint64_t h = 0x14650FB0739D0383ull;
    auto fold = [&](uint8_t b) { h = (h ^ b) * 0x100000001B3ull; };
    for (const Piece& p : pieces) {
        if (const Name* n = std::get_if<Name>(&p))
            for (const char* c = n->text; *c; ++c) fold(uint8_t(*c));
        if (const Word* w = std::get_if<Word>(&p))
            for (int i = 0; i < 8; ++i) fold(uint8_t(w->value >> (8 * i)));
        if (const Raw* r = std::get_if<Raw>(&p))
            for (uint8_t b : r->bytes) fold(b);
    }
    return h;
}

uint64_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }
constexpr uint64_t kConst = 0xFEEDFACECAFEBEEFull;
uint64_t tag(int j) { return uint64_t(j) << 48; }

void put(uint8_t* at, uint64_t v) { std::memcpy(at, &v, 8); }

TEST(SimStateHash, EmptyListsAndOutOfRangeRegionsGiveTheStartValue) {
    alignas(8) uint8_t data[8] = {};
    const SimHashRegion one[] = {{"r", data, 8}};
    EXPECT_EQ(sim_state_hash_compute(one, 0), 0x14650FB0739D0383ull);
    EXPECT_EQ(sim_state_hash_compute_region(one, 1, -1), 0x14650FB0739D0383ull);
    EXPECT_EQ(sim_state_hash_compute_region(one, 1, 1), 0x14650FB0739D0383ull);
    EXPECT_EQ(sim_state_hash_compute_region(one, 1, 0), fnv({Name{"r"}, Word{0}}));
}

TEST(SimStateHash, WordsAreClassifiedAgainstTheWholeList) {
    // Three buffers: `outer` holds `inner` in its middle; `probe` holds the words under test.
    alignas(8) static uint8_t outer[64];
    uint8_t* inner = outer + 16; // 16 bytes
    // `other` keeps 16 bytes of its own behind it, so that its end lies in no region whatever the
    // compiler's placement of these statics (unoptimised, `probe` follows it directly).
    alignas(8) static uint8_t otherSpace[32];
    uint8_t* other = otherSpace;
    alignas(8) static uint8_t probe[16];
    const struct {
        const char* what;
        std::vector<SimHashRegion> list; // probe is always the last region
        uint64_t word;
        uint64_t folded;
    } cases[] = {
        {"a region's base", {{"o", other, 16}}, addr(other), tag(1)},
        {"a region's last byte", {{"o", other, 16}}, addr(other) + 15, 15 ^ tag(1)},
        {"base + size lies outside", {{"o", other, 16}}, addr(other) + 16, kConst},
        {"overlap: the first region in list order, the inner one", {{"i", inner, 16}, {"o", outer, 64}},
         addr(inner) + 2, 2 ^ tag(1)},
        {"overlap: the first region in list order, the outer one", {{"o", outer, 64}, {"i", inner, 16}},
         addr(inner) + 2, 18 ^ tag(1)},
        {"overlap: past the inner region the outer one", {{"i", inner, 16}, {"o", outer, 64}}, addr(inner) + 16,
         32 ^ tag(2)},
        {"a null region is never a target", {{"n", nullptr, 16}, {"o", other, 16}}, addr(other) + 4, 4 ^ tag(2)},
        {"a word into the probe itself", {{"o", other, 16}}, addr(probe) + 8, 8 ^ tag(2)},
        {"top of the pointer band", {}, 0x00007FFFFFFFFFFFull, kConst},
        {"bottom of the pointer band", {}, 0x0000000100000000ull, kConst},
        {"above the band", {}, 0x0000800000000000ull, 0x0000800000000000ull},
        {"below the band", {}, 0x00000000FFFFFFFFull, 0x00000000FFFFFFFFull},
        {"zero", {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SimHashRegion> list = c.list;
        list.push_back({"p", probe, 16});
        put(probe, c.word);
        put(probe + 8, 7);
        const int n = int(list.size());
        EXPECT_EQ(sim_state_hash_compute_region(list.data(), n, n - 1), fnv({Name{"p"}, Word{c.folded}, Word{7}}));
    }
}

TEST(SimStateHash, TheWholeListFoldsNamesThenWordsThenTheOddBytes) {
    alignas(8) static uint8_t a[13];
    alignas(8) static uint8_t b[8];
    put(a, addr(b) + 3);
    for (int i = 8; i < 13; ++i) a[i] = uint8_t(0xA0 + i);
    put(b, 0x1122334455667788ull);
    const SimHashRegion list[] = {
        {"a", a, 13},         // one classified word and five raw bytes
        {nullptr, b, 8},      // no name: only its word
        {"empty", b, 0},      // zero size: only its name
        {"none", nullptr, 8}, // no base: only its name
    };
    EXPECT_EQ(sim_state_hash_compute(list, 4),
              fnv({Name{"a"}, Word{3 ^ tag(2)}, Raw{{0xA8, 0xA9, 0xAA, 0xAB, 0xAC}}, Word{0x1122334455667788ull},
                   Name{"empty"}, Name{"none"}}));
}

TEST(SimStateHash, AnUnalignedRegionIsReadWordByWord) {
    alignas(8) static uint8_t buf[24];
    put(buf + 1, 0x0102030405060708ull);
    put(buf + 9, 0x00000000FFFFFFFFull);
    const SimHashRegion list[] = {{"u", buf + 1, 16}};
    EXPECT_EQ(sim_state_hash_compute(list, 1), fnv({Name{"u"}, Word{0x0102030405060708ull}, Word{0xFFFFFFFFull}}));
}

TEST(SimStateHashReport, WritesTheExactPieces) {
    TempDir dir;
    alignas(8) uint8_t data[8] = {};
    const SimHashRegion list[] = {{"pool", data, 8388608}, {nullptr, data, 4}, {"g_randomSeed", data, 8}};
    const struct {
        const SimHashRegion* regions;
        int count;
        const char* replay;
        std::string text;
    } cases[] = {
        {list, 3, "tape",
         "{\n  \"hash\": \"00000000000abc12\",\n  \"frame\": -7,\n  \"replay\": \"tape\",\n  \"regions\": ["
         "{\"name\": \"pool\", \"size\": 8388608}, {\"name\": \"\", \"size\": 4}, "
         "{\"name\": \"g_randomSeed\", \"size\": 8}]\n}\n"},
        {list, 0, nullptr,
         "{\n  \"hash\": \"00000000000abc12\",\n  \"frame\": -7,\n  \"replay\": \"\",\n  \"regions\": []\n}\n"},
    };
    for (const auto& c : cases) {
        const std::string path = (dir / "hash.json").string();
        ASSERT_EQ(sim_state_hash_emit_json(path.c_str(), 0xabc12, c.regions, c.count, -7, c.replay), 0);
        EXPECT_EQ(readFile(path), c.text);
    }
    std::string why;
    EXPECT_EQ(sim_state_hash_emit_json((dir / "missing/hash.json").c_str(), 1, list, 3, 0, "", &why), -1);
    EXPECT_EQ(why, "No such file or directory");
    EXPECT_TRUE(testsupport::temporaryFilesIn(dir.path()).empty());
}

// ---- Registry ----

alignas(8) uint8_t g_a[8], g_b[8];
void appendA(SimHashRegion* r, int* n) { simHashAppendRegion(r, n, "a", g_a, 8); }
void appendB(SimHashRegion* r, int* n) { simHashAppendRegion(r, n, "b", g_b, 8); }
void appendMany(SimHashRegion* r, int* n) {
    for (int i = 0; i < 70; ++i) simHashAppendRegion(r, n, "many", g_b, 1);
}

class SimHashRegistry : public ::testing::Test {
protected:
    void TearDown() override {
        for (int g = 0; g < int(SimHashGroup::Count); ++g)
            simHashSetGroupHook(SimHashGroup(g), nullptr);
    }
};

TEST_F(SimHashRegistry, GroupsKeepTheirOrderWhateverOrderTheyRegisterIn) {
    simHashSetGroupHook(SimHashGroup::Bg, appendB);
    simHashSetGroupHook(SimHashGroup::Pool, appendA);
    SimHashRegion list[SIM_HASH_MAX_REGIONS];
    int count = -1;
    simHashRegistryBuild(list, &count);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(list[0].name, "a");
    EXPECT_STREQ(list[1].name, "b");
}

TEST_F(SimHashRegistry, TheListNeverGrowsPastItsRoom) {
    simHashSetGroupHook(SimHashGroup::Stan, appendMany);
    simHashSetGroupHook(SimHashGroup::Bg, appendB);
    SimHashRegion list[SIM_HASH_MAX_REGIONS + 1];
    list[SIM_HASH_MAX_REGIONS] = SimHashRegion{"guard", nullptr, 0};
    int count = 0;
    simHashRegistryBuild(list, &count);
    EXPECT_EQ(count, SIM_HASH_MAX_REGIONS);
    EXPECT_STREQ(list[SIM_HASH_MAX_REGIONS - 1].name, "many");
    EXPECT_STREQ(list[SIM_HASH_MAX_REGIONS].name, "guard");
}

} // namespace
