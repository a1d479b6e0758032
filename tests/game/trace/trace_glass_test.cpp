// The state trace's glass, impact and screen builders over records made in memory: the shard pool with
// its hash, the setup's glass objects, the shards projected in their scale variants, the impact ring,
// the intro body and the first-person weapon sample, the projection matrix in both forms, and every
// builder's text at every buffer size.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/chr/chr.h"
#include "game/gun/gun.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/trace/trace_local.h"
#include "support/impact_ring.h"
#include "support/switches.h"

namespace {

using nlohmann::json;

// The expected hashes are rebuilt from this start value. A builder that finds no record to fold
// reports the start itself, so several tests compare with it directly.
constexpr uint64_t kGlassHashStart = 0x14650FB0739D0383ull;
constexpr uint64_t kGlassHashPrime = 0x100000001B3ull;
// One slot more than the 512 the builder accepts, so a test can claim a pool of 513 slots and
// still have memory behind each of them.
constexpr int kGlassPoolSlots = 513;

// Parsing runs with exceptions off, so malformed text gives a discarded value. The failure is
// recorded together with the text that caused it, and the discarded value is still returned to the
// caller.
json glassJson(const std::string& text) {
    json j = json::parse(text, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << text;
    return j;
}
// The digits are upper case and zero-padded to 16, which is the form the builders write. With the
// prefix and the terminator that takes 19 of the 24 bytes.
std::string glassHex(uint64_t h) {
    char b[24];
    std::snprintf(b, sizeof b, "0x%016llX", static_cast<unsigned long long>(h));
    return b;
}
// The value is widened to 64 bits, so the xor touches only the low half of the hash and the
// multiplication carries it upwards, wrapping modulo 2^64. Each step depends on the one before, so
// the expected values must be folded in exactly the builder's order.
uint64_t glassFold(uint64_t h, uint32_t v) { return (h ^ v) * kGlassHashPrime; }
// The hash takes a float's stored bits and not its value, so 0.0 and -0.0 fold differently and no
// rounding comes into it.
uint32_t glassBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// A setup object list built record by record, each the length the conversion gives its type.
class GlassSetupList {
public:
    // The header has to be written before the length is asked for, because sizepropdef reads the
    // type from it. It answers in 4-byte words, hence the factor 4 on the byte cursor. T only
    // chooses how the caller sees the record; the step to the next one depends on the type alone.
    template <typename T = ObjectRecord>
    T& add(uint8_t type) {
        auto* head = reinterpret_cast<PropDef*>(bytes() + at_);
        *head = PropDef{0, 0, type};
        at_ += size_t(sizepropdef(head)) * 4;
        return *reinterpret_cast<T*>(head);
    }
    // The closing record, type 48, is written at the cursor without moving it, so a later add
    // would overwrite it. Call this after the last add; the result is the start of the list, ready
    // for g_CurrentSetup.propDefs.
    PropDef* end() {
        *reinterpret_cast<PropDef*>(bytes() + at_) = PropDef{0, 0, 48};
        return reinterpret_cast<PropDef*>(bytes());
    }

private:
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(words_.data()); }
    // The storage is 512 KiB, zeroed and never resized. Fields a test leaves alone therefore read
    // 0, and the references handed out by add stay valid while more records follow.
    std::vector<uint64_t> words_ = std::vector<uint64_t>(64 * 1024);
    size_t at_ = 0;
};

// The builders take their input from globals, so the fixture saves those globals, gives each test
// a bare state and puts the old one back. A test then installs what it needs, a player, a pool or
// a setup list, before it calls one of the JSON helpers, which run a builder into the shared
// buffer and parse the result.
class TraceGlass : public ::testing::Test {
protected:
    void SetUp() override {
        // The switches are cleared before the test as well as after it, so a value set earlier
        // cannot change a default the test relies on.
        testsupport::clearSwitches(kSwitches);
        savedPlayer_ = g_CurrentPlayer;
        savedPool_ = ptr_shattered_window_pieces;
        savedLen_ = SHATTERED_WINDOW_PIECES_BUFFER_LEN;
        savedNext_ = g_NextShardNum;
        savedSetup_ = g_CurrentSetup;
        // The room table and its count are saved here but not reset below; the test that places an
        // impact in a room installs its own.
        savedRooms_ = ptr_bgdata_room_fileposition_list;
        savedMaxRooms_ = g_MaxNumRooms;
        savedScale_ = room_data_float1;
        savedInverse_ = room_data_float2;
        savedVis_ = mCurrentLevelVisibilityScale;
        g_CurrentPlayer = nullptr;
        ptr_shattered_window_pieces = nullptr;
        SHATTERED_WINDOW_PIECES_BUFFER_LEN = 0;
        g_NextShardNum = 0;
        g_CurrentSetup = SetupFile{};
        // With the room scale, its inverse and the visibility scale all at 1, positions pass
        // through unscaled unless a test sets one of them.
        room_data_float1 = room_data_float2 = 1.0f;
        mCurrentLevelVisibilityScale = 1.0f;
    }
    // The globals may point at the fixture's shards and player or at records on the test's own
    // stack, and those go away with the test, so each pointer has to be put back here.
    void TearDown() override {
        g_CurrentPlayer = savedPlayer_;
        ptr_shattered_window_pieces = savedPool_;
        SHATTERED_WINDOW_PIECES_BUFFER_LEN = savedLen_;
        g_NextShardNum = savedNext_;
        g_CurrentSetup = savedSetup_;
        ptr_bgdata_room_fileposition_list = savedRooms_;
        g_MaxNumRooms = savedMaxRooms_;
        room_data_float1 = savedScale_;
        room_data_float2 = savedInverse_;
        mCurrentLevelVisibilityScale = savedVis_;
        testsupport::clearSwitches(kSwitches);
    }

    // A current player whose projection is the identity (every point projects with w 1) and whose
    // viewport is 640 x 480 at 10, 20, with the render origin given.
    PlayerRecord& currentPlayer(Coord3d origin = {}) {
        // The record is new and value-initialised on each call, so nothing set through an earlier
        // reference survives. That earlier reference dangles after a second call.
        player_ = std::make_unique<PlayerRecord>();
        matrix_4x4_set_identity(&projection_);
        // The matrix belongs to the fixture and the player only points at it, so a test can point
        // projViewMtx at another matrix or at null without touching this one.
        player_->projViewMtx = &projection_;
        player_->viewLeft = 10;
        player_->viewTop = 20;
        player_->viewWidth = 640;
        player_->viewHeight = 480;
        player_->currentModelPos = origin;
        g_CurrentPlayer = player_.get();
        return *player_;
    }
    // A pool of `slots` with the first `active` pieces live, each a small triangle about the origin.
    void pool(int slots, int active) {
        // All 513 records are allocated and zeroed whatever `slots` says. The length given to the
        // builder is only a claim, and a test may raise it to 513 afterwards.
        shards_.assign(size_t(kGlassPoolSlots), ShardRecord{});
        for (int i = 0; i < active; ++i) {
            ShardRecord& s = shards_[size_t(i)];
            // Ages start at 1 because a piece with age 0 does not count as live.
            s.age = 1 + i;
            s.pos = Coord3d{float(i), 0.5f, -2.0f};
            s.angles = Coord3d{0.0f, 0.25f * float(i), 0.5f};
            s.vel = Coord3d{0.1f, 0.2f, 0.3f};
            s.spin = Coord3d{0.01f, 0.02f, 0.03f};
            s.verts[0].x = -1;
            s.verts[1].x = 1;
            s.verts[1].y = 1;
            s.verts[2].y = -1;
        }
        ptr_shattered_window_pieces = shards_.data();
        SHATTERED_WINDOW_PIECES_BUFFER_LEN = slots;
        g_NextShardNum = active;
    }

    // These helpers share buf_, and each passes the size limit of its own builder. The text is
    // parsed into a value of its own before the next call overwrites the buffer.
    json shattered() { return glassJson(traceBuildShatteredGlassJson(buf_, TRACE_GLASS_JSON_BYTES)); }
    json glassProps(int32_t valid = 0, Coord3d at = {}) {
        return glassJson(traceBuildGlassPropsJson(buf_, TRACE_GLASS_PROPS_JSON_BYTES, valid, at.x, at.y, at.z));
    }
    json projection() { return glassJson(traceBuildGlassProjectionJson(buf_, TRACE_GLASS_PROJECTION_JSON_BYTES)); }
    json impacts() { return glassJson(traceBuildImpactStateJson(buf_, TRACE_IMPACT_STATE_JSON_BYTES)); }

    // A switch that a test sets must be listed here, since this list is what both SetUp and
    // TearDown clear.
    static constexpr const char* kSwitches[] = {"HALVO_FIELD_10E0_SCALED", "HALVO_FIELD_10E0_FIXED",
                                                "HALVO_TRACE_GLASS_PROJECTION_ALL", "HALVO_GLASS_SHARDS",
                                                "HALVO_BULLET_IMPACT_INV_VIS_SCALE", "HALVO_INTRO_BODY_Y_OFFSET"};
    std::unique_ptr<PlayerRecord> player_;
    Mtxf projection_{};
    std::vector<ShardRecord> shards_;
    // The buffer is sized for the projection text but also serves the other builders at their own
    // limits, so this limit has to stay at least as large as theirs.
    char buf_[TRACE_GLASS_PROJECTION_JSON_BYTES];

    PlayerRecord* savedPlayer_ = nullptr;
    ShardRecord* savedPool_ = nullptr;
    int32_t savedLen_ = 0, savedNext_ = 0, savedMaxRooms_ = 0;
    SetupFile savedSetup_{};
    BgRoomEntry* savedRooms_ = nullptr;
    float savedScale_ = 0, savedInverse_ = 0, savedVis_ = 0;
};

TEST_F(TraceGlass, APoolOutsideOneTo512SlotsIsAbsent) {
    const struct {
        const char* what;
        bool pool;
        int slots;
    } cases[] = {{"no pool", false, 30}, {"513 slots", true, 513}, {"no slots", true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The three live pieces are there in each case, so an active count of 0 and an unfolded
        // hash show that the builder turned the pool down without reading it. The length and the
        // next slot are still reported as they stand.
        pool(kGlassPoolSlots, 3);
        if (!c.pool) ptr_shattered_window_pieces = nullptr;
        SHATTERED_WINDOW_PIECES_BUFFER_LEN = c.slots;
        const json g = shattered();
        EXPECT_EQ(g["present"], 0);
        EXPECT_EQ(g["buffer_len"], c.slots);
        EXPECT_EQ(g["next"], 3);
        EXPECT_EQ(g["active"], 0);
        EXPECT_EQ(g["hash"], glassHex(kGlassHashStart));
    }
}

TEST_F(TraceGlass, FiveActivePiecesSampleFourAndHashEveryWordOfAll) {
    pool(40, 0);
    // The live slots have gaps between them, so an index taken from the sample position instead of
    // the slot would show. They ascend because the builder folds the pool in slot order.
    const int slots[] = {2, 5, 6, 11, 39};
    uint64_t h = kGlassHashStart;
    for (int slot : slots) {
        ShardRecord& s = shards_[size_t(slot)];
        s.age = slot;
        s.pos = Coord3d{1.5f, float(slot), -3.0f};
        s.angles = Coord3d{0.1f, 0.2f, 0.3f};
        s.verts[1].y = int16_t(slot);
        s.verts[2].z = -7;
        // The hash covers the record's raw memory, 26 words or 104 bytes, so a change to the
        // layout of ShardRecord changes both this loop and the expected value.
        uint32_t words[26];
        std::memcpy(words, &s, sizeof words);
        for (uint32_t w : words) h = glassFold(h, w);
    }
    const json g = shattered();
    EXPECT_EQ(g["present"], 1);
    EXPECT_EQ(g["active"], 5);
    EXPECT_EQ(g["hash"], glassHex(h));
    ASSERT_EQ(g["sample"].size(), 4u);
    // The sample stops at four of the five pieces, so its last entry is slot 11. Slot 39 appears
    // only in the active count and in the hash.
    EXPECT_EQ(g["sample"][3]["index"], 11);
    // The second sample is slot 5, whose second vertex was given y = 5; the other coordinates stay
    // at the zero the pool left.
    EXPECT_EQ(g["sample"][1]["v1"], json::parse("[0,5,0]"));
    EXPECT_EQ(g["sample"][0]["v2"], json::parse("[0,0,-7]"));
    const json& f = g["first"];
    EXPECT_EQ(f["index"], 2);
    EXPECT_EQ(f["piece"], 2);
    EXPECT_EQ(f["timer"], 2);
    EXPECT_DOUBLE_EQ(f["age"].get<double>(), 0.2);
    // The stored angle is the float 0.2f, which is not the double 0.2. The two compare equal here
    // because the text carries only a few decimals.
    EXPECT_DOUBLE_EQ(f["rot_y"].get<double>(), 0.2);
    EXPECT_DOUBLE_EQ(f["rot_z"].get<double>(), 0.3);
}

TEST_F(TraceGlass, APoolWithNoActivePieceHashesToTheStart) {
    pool(40, 0);
    shards_[3].age = -4; // only a timer above 0 is active
    const json g = shattered();
    EXPECT_EQ(g["present"], 1);
    EXPECT_EQ(g["active"], 0);
    EXPECT_EQ(g["first"], json::parse("{\"index\":-1}"));
    // The text is spelled out here instead of going through glassHex, so the constant and the
    // helper are checked as well.
    EXPECT_EQ(g["hash"], "0x14650FB0739D0383");
}

// For destroyed glass the two results go with maxdamage: 9.5 gives level 3 and 13 shots, 3 gives
// level 1 and 7. Whole glass stays at level 0 and its shots depend on the damage: with maxdamage
// 6, damage 2 gives 9. Damage 0 gives 0 shots, and so does 1e-30, where 6 / 1e-30 would be far
// beyond an int.
TEST_F(TraceGlass, AGlassObjectsLevelAndShotsFollowItsDamage) {
    const struct {
        const char* what;
        uint8_t state;
        float damage, maxdamage;
        int level, shots;
    } cases[] = {
        {"destroyed 9.5", OBJSTATE_DESTROYED, 1.0f, 9.5f, 3, 13},
        {"destroyed 3", OBJSTATE_DESTROYED, 0.0f, 3.0f, 1, 7},
        {"whole", 0, 2.0f, 6.0f, 0, 9},
        {"whole, no damage", 0, 0.0f, 6.0f, 0, 0},
        {"whole, damage beyond an int", 0, 1e-30f, 6.0f, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectRecord o{};
        o.type = 42;
        o.state = c.state;
        o.damage = c.damage;
        o.maxdamage = c.maxdamage;
        // Bit 0x04 is the one that marks an object as removed; the inventory test sets it alone.
        // The extra bit 0x10 shows that the mark is masked out while the full value is still
        // printed.
        o.runtimeflags = 0x14;
        const json j = glassJson(traceFormatGlassPropObjectJson(buf_, TRACE_GLASS_OBJECT_JSON_BYTES, &o, 7, 2.5f));
        EXPECT_EQ(j["destroyed_level"], c.level);
        EXPECT_EQ(j["shots"], c.shots);
        EXPECT_EQ(j["remove"], 1);
        EXPECT_EQ(j["runtime"], "0x00000014");
        EXPECT_EQ(j["index"], 7);
    }
    // A null object gives the same placeholder as an empty pick, and the index passed in is
    // ignored.
    EXPECT_STREQ(traceFormatGlassPropObjectJson(buf_, TRACE_GLASS_OBJECT_JSON_BYTES, nullptr, 3, 0.0f),
                 "{\"index\":-1}");
}

TEST_F(TraceGlass, TheGlassInventoryCountsPicksAndHashesGlassAndTintedGlass) {
    GlassSetupList list;
    PropRecord prop{};
    ModelInstance model{};
    // The record that is not glass takes list position 0, so the glass objects have the indices 1,
    // 2 and 3: an index counts list records, not glass.
    list.add(3).pad = 1; // not glass
    ObjectRecord& far = list.add(42);
    far.runtimepos = {100.0f, 0.0f, 0.0f};
    far.prop = &prop;
    ObjectRecord& removed = list.add<TintedGlassObject>(47).base;
    removed.runtimepos = {10.0f, 0.0f, 0.0f};
    removed.runtimeflags = 0x04;
    removed.prop = &prop;
    removed.model = &model;
    ObjectRecord& broken = list.add(42);
    broken.state = OBJSTATE_DESTROYED;
    broken.maxdamage = 9.5f;
    broken.modelnum = 12;
    broken.pad = -1;
    broken.runtimepos = {-5.0f, 1.0f, 2.0f};
    g_CurrentSetup.propDefs = list.end();

    const json g = glassProps(1, {0.0f, 0.0f, 0.0f});
    EXPECT_EQ(g["present"], 1);
    EXPECT_EQ(g["count"], 3);
    // The far and the removed glass have a prop and only the removed one has a model. Each of the
    // three objects falls into a different one of the live, removed and destroyed counts.
    EXPECT_EQ(g["with_prop"], 2);
    EXPECT_EQ(g["with_model"], 1);
    EXPECT_EQ(g["live"], 1);
    EXPECT_EQ(g["destroyed"], 1);
    EXPECT_EQ(g["remove"], 1);
    EXPECT_EQ(g["truncated"], 0);
    EXPECT_EQ(g["nearest"]["index"], 3);
    // From the origin the broken glass lies at 25 + 1 + 4 = 30 squared, against 100 for the
    // removed and 10000 for the far one. It comes last in the list, so being nearest does not come
    // from its order.
    EXPECT_DOUBLE_EQ(g["nearest"]["dist_sq"].get<double>(), 30.0);
    EXPECT_EQ(g["first_removed"]["index"], 2);
    EXPECT_EQ(g["first_destroyed"]["index"], 3);
    EXPECT_EQ(g["first_destroyed"]["destroyed_level"], 3);
    ASSERT_EQ(g["sample"].size(), 3u);
    EXPECT_EQ(g["sample_truncated"], 0);

    uint64_t h = kGlassHashStart;
    // Fifteen words are folded for each glass, in list order. The model number and the pad are
    // sign-extended first, so pad -1 folds as 0xFFFFFFFF. The prop and the model fold as 0 or 1,
    // never as addresses, which keeps the hash the same from run to run.
    for (const auto& [o, index] : {std::pair<ObjectRecord*, uint32_t>{&far, 1}, {&removed, 2}, {&broken, 3}})
        for (uint32_t v : {index, uint32_t(o->type), uint32_t(int32_t(o->modelnum)), uint32_t(int32_t(o->pad)),
                           uint32_t(o->state), o->flags, o->flags2, o->runtimeflags, o->prop ? 1u : 0u,
                           o->model ? 1u : 0u, glassBits(o->runtimepos.x), glassBits(o->runtimepos.y), glassBits(o->runtimepos.z),
                           glassBits(o->maxdamage), glassBits(o->damage)})
            h = glassFold(h, v);
    EXPECT_EQ(g["hash"], glassHex(h));

    // Without a player position every distance is 0 and the first glass is the nearest.
    EXPECT_EQ(glassProps(0)["nearest"]["index"], 1);
}

TEST_F(TraceGlass, TheGlassInventoryWithoutGlassOrWithoutAListAndPastItsLimits) {
    GlassSetupList none;
    // A list without glass is still present with a count of 0, while a null list is absent. Both
    // leave the hash at its start.
    none.add(3);
    g_CurrentSetup.propDefs = none.end();
    json g = glassProps();
    EXPECT_EQ(g["present"], 1);
    EXPECT_EQ(g["count"], 0);
    EXPECT_EQ(g["hash"], glassHex(kGlassHashStart));

    g_CurrentSetup.propDefs = nullptr;
    g = glassProps();
    EXPECT_EQ(g["present"], 0);
    EXPECT_EQ(g["nearest"], json::parse("{\"index\":-1}"));
    EXPECT_EQ(g["hash"], glassHex(kGlassHashStart));

    GlassSetupList many;
    // The 40 glass objects come first, so the walk has counted them all before it gives up on the
    // 2100 records. That separates the two limits: the walk is cut short, and the sample stops at
    // 32 of the 40.
    for (int i = 0; i < 2100; ++i) many.add(i < 40 ? 42 : 3);
    g_CurrentSetup.propDefs = many.end();
    g = glassProps();
    EXPECT_EQ(g["truncated"], 1);
    EXPECT_EQ(g["count"], 40);
    EXPECT_EQ(g["sample"].size(), 32u);
    EXPECT_EQ(g["sample_truncated"], 1);
}

TEST_F(TraceGlass, WithoutACurrentPlayerTheProjectionIsAbsentAndImpactsUseTheDefaultViewport) {
    // There are live shards in the pool, so the projection is absent for want of a player and not
    // for want of pieces.
    pool(40, 5);
    json p = projection();
    EXPECT_EQ(p["present"], 0);
    EXPECT_EQ(p["projection_valid"], 0);
    EXPECT_EQ(p["emit_enabled"], 1);

    testsupport::ImpactRing ring;
    const json i = impacts();
    EXPECT_EQ(i["present"], 1);
    EXPECT_EQ(i["occupied"], 0);
    EXPECT_EQ(i["projection"]["viewport"], json::parse("[0.0,0.0,320.0,240.0]"));
    EXPECT_EQ(i["projection"]["valid"], 0);
    EXPECT_EQ(i["hash"], glassHex(kGlassHashStart));
}

// Twenty live shards exceed the usual sample limit of 16, so the sample is cut unless the second
// switch lifts the limit to 512. That switch set to "0" behaves as if it were unset. Setting the
// scale switch to "0" changes the mode from inv_vis_full to no_basis.
TEST_F(TraceGlass, TheScaleSwitchChoosesTheVariantAndTheSampleItsLength) {
    const struct {
        const char* what;
        const char* scaled;
        const char* all;
        const char* mode;
        int noBasis, invVis, count, truncated, limit;
    } cases[] = {
        {"default", nullptr, nullptr, "inv_vis_full", 0, 1, 16, 1, 16},
        {"scaling off", "0", nullptr, "no_basis", 1, 0, 16, 1, 16},
        {"every shard", nullptr, "1", "inv_vis_full", 0, 1, 20, 0, 512},
        {"every shard off", nullptr, "0", "inv_vis_full", 0, 1, 16, 1, 16},
    };
    currentPlayer();
    pool(64, 20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::setSwitch("HALVO_FIELD_10E0_SCALED", c.scaled);
        testsupport::setSwitch("HALVO_TRACE_GLASS_PROJECTION_ALL", c.all);
        const json p = projection();
        EXPECT_EQ(p["present"], 1);
        EXPECT_EQ(p["scale_mode"], c.mode);
        EXPECT_EQ(p["no_basis_scale"], c.noBasis);
        EXPECT_EQ(p["inv_vis_scale"], c.invVis);
        EXPECT_EQ(p["active"], 20);
        // The counts cover all 20 shards even when the sample holds 16, and all five variants are
        // written whichever mode is chosen.
        EXPECT_EQ(p["projected"], 20);
        EXPECT_EQ(p["sample_limit"], c.limit);
        EXPECT_EQ(p["sample_count"], c.count);
        EXPECT_EQ(p["sample"].size(), size_t(c.count));
        EXPECT_EQ(p["sample_truncated"], c.truncated);
        EXPECT_EQ(p["variants"].size(), 5u);
    }
}

// The room scale is 4, the visibility scale 2 and the shard lies 2 units from the render origin.
// For a vertex at x = 1, basis multiplies only the vertex by 4, sqrt_basis by 2 and no_basis by 1.
// The full_matrix variant multiplies the offset too, 2 * 4 + 4 = 12, and inv_vis_full halves both,
// 1 + 0.5 = 1.5. No two results agree, so a mix-up shows.
TEST_F(TraceGlass, EachVariantScalesTheShardItsOwnWay) {
    room_data_float1 = 4.0f;
    mCurrentLevelVisibilityScale = 2.0f;
    currentPlayer({1.0f, 0.0f, 0.0f});
    pool(8, 0);
    ShardRecord& s = shards_[2];
    // The angles stay 0, so the shard is not rotated and its vertices go through with the scale
    // alone.
    s.age = 5;
    s.pos = {3.0f, 0.0f, 0.0f}; // 2 units from the render origin
    s.verts[0].x = 1;
    s.verts[1].y = 1;
    s.verts[2].x = -1;
    const json p = projection();
    // The first vertex's x: the translation and the basis scaled as each variant says.
    const struct {
        const char* variant;
        double x;
    } cases[] = {{"basis", 2.0 + 4.0}, {"sqrt_basis", 2.0 + 2.0}, {"no_basis", 2.0 + 1.0}, {"full_matrix", 8.0 + 4.0},
                 {"inv_vis_full", 1.0 + 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        const json& v = p["variants"][c.variant];
        EXPECT_EQ(v["active"], 1);
        EXPECT_EQ(v["projected"], 1);
        EXPECT_EQ(v["max_piece"]["index"], 2);
        EXPECT_NEAR(v["max_piece"]["model"][0][0].get<double>(), c.x, 1e-4);
    }
    // The identity projection puts x on the screen at (x * 0.5 + 0.5) * width + left.
    const json& piece = p["sample"][0];
    // The sample uses the default mode, inv_vis_full, whose x is 1.5. That gives (0.75 + 0.5) *
    // 640 + 10 = 810.
    EXPECT_NEAR(piece["screen"][0][0].get<double>(), (1.5 * 0.5 + 0.5) * 640.0 + 10.0, 1e-2);
    // The world position is the shard's own, before the render origin is taken off, and the box
    // holds the unscaled vertices as least x, least y, greatest x, greatest y.
    EXPECT_EQ(piece["world"], json::parse("[3.0,0.0,0.0]"));
    EXPECT_EQ(piece["local_bbox"], json::parse("[-1.0,0.0,1.0,1.0]"));
}

TEST_F(TraceGlass, AFixedPointProjectionReadsAsItsFloatTwin) {
    Mtxf f{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) f.m[r][c] = float(r * 4 + c) * 0.75f - 5.125f;
    MtxFixed fixed;
    matrix_4x4_f32_to_s32(&f, &fixed);
    Mtxf twin;
    // The expected values come from converting the fixed matrix back, not from the first float
    // matrix, so any rounding in the fixed form is part of what is expected.
    matrix_4x4_s32_to_f32(&fixed, &twin);

    // The same pointer field holds either form and nothing in the matrix tells them apart; the
    // switch decides how the bytes are read. Pointer and switch must therefore change together.
    currentPlayer().projViewMtx = &fixed;
    testsupport::setSwitch("HALVO_FIELD_10E0_FIXED", "1");
    float out[16];
    // Both flags start with the opposite of the expected answer, so the test fails if the call
    // leaves them unwritten.
    int32_t valid = 0, isFloat = 1;
    traceLoadCurrentField10E0(out, &valid, &isFloat);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(isFloat, 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], (&twin.m[0][0])[i]) << i;

    testsupport::setSwitch("HALVO_FIELD_10E0_FIXED", nullptr);
    g_CurrentPlayer->projViewMtx = &f;
    traceLoadCurrentField10E0(out, &valid, &isFloat);
    EXPECT_EQ(isFloat, 1);
    EXPECT_EQ(std::memcmp(out, &f, sizeof out), 0);

    g_CurrentPlayer = nullptr;
    traceLoadCurrentField10E0(out, &valid, &isFloat);
    EXPECT_EQ(valid, 0);
    EXPECT_EQ(isFloat, 0);
    // Without a player the output is overwritten with zeros, so the matrix loaded by the previous
    // call does not linger.
    for (float v : out) EXPECT_EQ(v, 0.0f);
}

TEST_F(TraceGlass, AnImpactOnAPropIsNotPlacedInTheWorld) {
    testsupport::ImpactRing ring;
    PropRecord prop{};
    prop.type = kPropChr;
    const int slot = ring.seed(&prop, 3);
    // The player is set so that a projection would be possible; it is invalid here because the
    // impact sits on a prop.
    currentPlayer();
    const json i = impacts();
    EXPECT_EQ(i["occupied"], 1);
    ASSERT_EQ(i["sample"].size(), 1u);
    const json& e = i["sample"][0];
    EXPECT_EQ(e["index"], slot);
    EXPECT_EQ(e["prop"], 1);
    EXPECT_EQ(e["prop_type"], kPropChr);
    EXPECT_EQ(e["world"], 0);
    EXPECT_EQ(e["projection"]["source"], "prop_matrix_not_traced");
    EXPECT_EQ(e["projection"]["valid"], 0);
    EXPECT_EQ(i["first"]["world"], 0);
}

// Room 2's origin (100, 0, -40) is halved by the inverse scale to (50, 0, -20). The last vertex
// (6, 0, 4) halves to (3, 0, 2), which puts it at (53, 0, -18). The four x values average 1.5, so
// the centre is at 51.5. Taking off the render origin (50, 0, -18) leaves (3, 0, 0) in the model.
TEST_F(TraceGlass, AWorldImpactTakesItsRoomOriginAndTheInverseScale) {
    testsupport::ImpactRing ring;
    BgRoomEntry rooms[3]{};
    rooms[2].origin[0] = 100.0f;
    rooms[2].origin[2] = -40.0f;
    ptr_bgdata_room_fileposition_list = rooms;
    g_MaxNumRooms = 3;
    room_data_float2 = 0.5f;
    BulletImpactRecord& r = g_BulletImpactBuffer[7];
    // The null prop makes this an impact on the world, and the leading 2 is the room whose origin
    // is used.
    r = BulletImpactRecord{2, 4, {}, nullptr, 1, 9};
    for (int k = 0; k < 4; ++k) {
        r.verts[k].x = int16_t(k * 2);
        r.verts[k].z = 4;
        r.verts[k].cn[3] = 200;
    }
    currentPlayer({50.0f, 0.0f, -18.0f});
    const json i = impacts();
    EXPECT_EQ(i["occupied"], 1);
    EXPECT_EQ(i["first"]["index"], 7);
    EXPECT_EQ(i["first"]["world"], 1);
    const json& e = i["sample"][0];
    EXPECT_EQ(e["world_v"][3], json::parse("[53.0,0.0,-18.0]"));
    EXPECT_EQ(e["world_center"], json::parse("[51.5,0.0,-18.0]"));
    EXPECT_EQ(e["projection"]["source"], "room_matrix_field10e0_inv_vis");
    EXPECT_EQ(e["projection"]["valid"], 1);
    EXPECT_EQ(e["projection"]["model"][3], json::parse("[3.0,0.0,0.0]"));
    EXPECT_EQ(e["rgba"][2][3], 200);

    uint64_t h = kGlassHashStart;
    // The slot number is folded first, then the record's small fields, and last the four vertices
    // as 16 raw words.
    for (uint32_t v : {7u, 2u, 4u, 1u, 9u, 0u}) h = glassFold(h, v);
    uint32_t words[16];
    std::memcpy(words, r.verts, sizeof words);
    for (uint32_t w : words) h = glassFold(h, w);
    EXPECT_EQ(i["hash"], glassHex(h));
}

TEST_F(TraceGlass, TheWeaponSampleNeedsAPointInFrontOfTheView) {
    ViewmodelTrace t{};
    t.count = 12;
    t.sampled = 3;
    t.fovy = 60.0f;
    t.aspect = 4.0f / 3.0f;
    t.viewWidth = 320.0f;
    t.viewHeight = 240.0f;
    t.viewX = 5.0f;
    // The view looks along negative z. The first point lies at the eye and the third only 0.0005
    // in front of it, too near to be divided by, so only the middle one can be placed.
    const float samples[3][3] = {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, -10.0f}, {0.0f, 0.0f, -0.0005f}};
    std::memcpy(t.samples, samples, sizeof samples);
    const std::string text = traceFormatViewmodelMtxJson(buf_, TRACE_VIEWMODEL_JSON_BYTES, "wr_mtx", &t);
    // The formatter writes one member of a larger object, with its trailing comma. The comma has
    // to be cut and braces added before the text can be parsed.
    ASSERT_EQ(text.back(), ',');
    const json j = glassJson("{" + text.substr(0, text.size() - 1) + "}")["wr_mtx"];
    EXPECT_EQ(j["sampled"], 3);
    for (const char* list : {"screen", "screen50"}) {
        SCOPED_TRACE(list);
        EXPECT_EQ(j[list][0]["valid"], 0);
        EXPECT_EQ(j[list][0]["xy"], json::parse("[0.0,0.0]"));
        EXPECT_EQ(j[list][1]["valid"], 1);
        EXPECT_EQ(j[list][2]["valid"], 0);
    }
    // Dividing by 360 instead of 180 gives the half angle, 30 degrees, so f is about 1.732. Times
    // 0.75, the inverse of the aspect, and over the depth 10 that is 0.13, which puts x at about
    // 1.13 * 160 + 5 = 185.8.
    const double f = 1.0 / std::tan(60.0 * M_PI / 360.0);
    EXPECT_NEAR(j["screen"][1]["xy"][0].get<double>(), ((f * 0.75 / 10.0) + 1.0) * 160.0 + 5.0, 0.01);
    // The second list uses a fixed field of view: 2.144507 is 1 / tan(25 degrees), half of 50.
    // Screen y runs downwards, so a point above the centre is subtracted: (1 - 0.214) * 120 is
    // about 94.3.
    EXPECT_NEAR(j["screen50"][1]["xy"][1].get<double>(), (1.0 - 2.144507 / 10.0) * 120.0, 0.01);

    t.fovy = 0.0f; // no field of view: only the fixed one places points
    t.sampled = 40; // clamped to the eight samples
    const std::string none = traceFormatViewmodelMtxJson(buf_, TRACE_VIEWMODEL_JSON_BYTES, "wl_mtx", &t);
    const json k = glassJson("{" + none.substr(0, none.size() - 1) + "}")["wl_mtx"];
    EXPECT_EQ(k["sampled"], 8);
    EXPECT_EQ(k["screen"][1]["valid"], 0);
    EXPECT_EQ(k["screen50"][1]["valid"], 1);
}

TEST_F(TraceGlass, TheIntroBodyNeedsItsPropModelAndAPlayer) {
    ChrRecord chr{};
    PropRecord prop{};
    ModelInstance model{};
    ModelFileHeader header{};
    header.renderPosCount = 2;
    model.header = &header;
    Mtxf matrices[2];
    matrix_4x4_set_identity(&matrices[0]);
    matrix_4x4_set_identity(&matrices[1]);
    matrices[1].m[3][0] = 0.5f;
    model.renderPos = matrices;
    prop.pos = {4.0f, 1.0f, 0.0f};
    chr.prop = &prop;
    chr.model = &model;
    // The character is complete at this point but there is no current player yet, and that alone
    // makes the body absent. A null character gives the same text.
    EXPECT_STREQ(traceBuildIntroTavoBodyJson(buf_, TRACE_INTRO_BODY_JSON_BYTES, &chr), "{\"present\":0}");
    EXPECT_STREQ(traceBuildIntroTavoBodyJson(buf_, TRACE_INTRO_BODY_JSON_BYTES, nullptr), "{\"present\":0}");

    testsupport::setSwitch("HALVO_INTRO_BODY_Y_OFFSET", "2.5");
    currentPlayer({4.0f, 0.0f, 0.0f});
    json j = glassJson(traceBuildIntroTavoBodyJson(buf_, TRACE_INTRO_BODY_JSON_BYTES, &chr));
    EXPECT_EQ(j["present"], 1);
    EXPECT_EQ(j["projected"], 1);
    // The switch adds 2.5 to the root's height only: y goes from 1 to 3.5 while x and z stay as
    // the prop has them.
    EXPECT_EQ(j["world_root"], json::parse("[4.0,3.5,0.0]"));
    EXPECT_EQ(j["root_screen_valid"], 1);
    EXPECT_EQ(j["head_screen_valid"], 1);
    EXPECT_EQ(j["render_pos_count"], 2);
    EXPECT_DOUBLE_EQ(j["height"].get<double>(), 180.0);
    // The right edge of the box comes from the second matrix, at x = 0.5: 0.75 * 640 + 10 = 490.
    EXPECT_NEAR(j["screen_bbox"][2].get<double>(), (0.5 * 0.5 + 0.5) * 640.0 + 10.0, 1e-2);
    EXPECT_EQ(j["vp"], json::parse("[10.0,20.0,640.0,480.0]"));

    // With a player but no matrix the text is still written, only without the members that come
    // from projecting.
    g_CurrentPlayer->projViewMtx = nullptr;
    j = glassJson(traceBuildIntroTavoBodyJson(buf_, TRACE_INTRO_BODY_JSON_BYTES, &chr));
    EXPECT_EQ(j["projected"], 0);
    EXPECT_FALSE(j.contains("behind"));
}

// A buffer that is too small must give either an empty text or a complete JSON value, never one
// cut in the middle. The data is chosen to give the builders samples to write, so that there are
// many places where the text could be cut.
TEST_F(TraceGlass, EveryBuilderStaysJsonAtEveryBufferSize) {
    currentPlayer();
    pool(64, 20);
    GlassSetupList list;
    for (int i = 0; i < 6; ++i) list.add(42).maxdamage = 3.0f;
    g_CurrentSetup.propDefs = list.end();
    testsupport::ImpactRing ring;
    PropRecord prop{};
    // Impacts on a prop and on the world alternate, because the two are written with different
    // members.
    for (int i = 0; i < 6; ++i) ring.seed(i % 2 ? &prop : nullptr, uint8_t(i));
    ChrRecord chr{};
    PropRecord chrProp{};
    ModelInstance model{};
    chr.prop = &chrProp;
    chr.model = &model;
    ViewmodelTrace t{};
    t.sampled = 8;
    const struct {
        const char* what;
        size_t full;
        std::function<const char*(size_t)> build;
    } builders[] = {
        {"glass", TRACE_GLASS_JSON_BYTES, [&](size_t cap) { return traceBuildShatteredGlassJson(buf_, cap); }},
        {"glass props", TRACE_GLASS_PROPS_JSON_BYTES,
         [&](size_t cap) { return traceBuildGlassPropsJson(buf_, cap, 1, 0, 0, 0); }},
        {"glass projection", TRACE_GLASS_PROJECTION_JSON_BYTES,
         [&](size_t cap) { return traceBuildGlassProjectionJson(buf_, cap); }},
        {"impact state", TRACE_IMPACT_STATE_JSON_BYTES, [&](size_t cap) { return traceBuildImpactStateJson(buf_, cap); }},
        {"intro body", TRACE_INTRO_BODY_JSON_BYTES,
         [&](size_t cap) { return traceBuildIntroTavoBodyJson(buf_, cap, &chr); }},
    };
    for (const auto& b : builders) {
        SCOPED_TRACE(b.what);
        // The text is copied, since the next build writes over the same buffer.
        const std::string whole = b.build(b.full);
        glassJson(whole);
        // Sizes below 600 are tried one by one and larger ones in steps of 97, which keeps the
        // long texts affordable. The builder's text must be shorter than the size because the
        // terminator needs a byte.
        for (size_t cap = 1; cap <= whole.size() + 1; cap += cap < 600 ? 1 : 97) {
            const std::string text = b.build(cap);
            ASSERT_LT(text.size(), cap);
            if (!text.empty()) {
                EXPECT_FALSE(json::parse(text, nullptr, false).is_discarded()) << cap << " " << text;
            }
        }
    }
    // The weapon sample has its own loop because its text is a member with a trailing comma and
    // not a value that parses by itself.
    for (size_t cap = 1; cap < 1200; ++cap) {
        const std::string text = traceFormatViewmodelMtxJson(buf_, cap, "wr_mtx", &t);
        ASSERT_LT(text.size(), cap);
        if (text.empty()) continue;
        ASSERT_EQ(text.back(), ',');
        EXPECT_FALSE(json::parse("{" + text.substr(0, text.size() - 1) + "}", nullptr, false).is_discarded()) << cap;
    }
}

} // namespace
