// The state trace's character and combat builders over chr slots, props and a player made in memory:
// the actor summary's counts and nearest sample, the combat oracle's guards, floor, totals and
// projectiles, the target values of a prop, the choice of the nearest guard, the held-item snapshot, and
// every builder's text at every buffer size.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/bg/bg.h"
#include "game/chr/chr.h"
#include "game/clock/clock.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/stan/stan.h"
#include "game/trace/trace.h"
#include "game/trace/trace_local.h"
#include "platform/diag/diag.h"
#include "support/switches.h"

namespace {

using nlohmann::json;

// More than the 64 guards the oracle lists, so its overflow can be reached, and below the count of
// 256 that the summary refuses.
constexpr int kSlots = 80;
// Well above the 600 ticks for which a sighting or sound counts as recent, so ages of 599 and 600
// can be set up without reaching 0, which means never.
constexpr int32_t kTimer = 10000;

// Parses without exceptions, so broken text is reported together with the text itself and the test
// goes on with a discarded value.
json parsed(const std::string& text) {
    json j = json::parse(text, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << text;
    return j;
}
// A member text ("key":{...},) as the object it holds.
json member(const std::string& text) {
    EXPECT_FALSE(text.empty());
    // The expectation above does not end the function, so the empty case must be caught again
    // before back() is called. A text without its closing comma gives a null value, which the
    // callers' checks then fail on.
    if (text.empty() || text.back() != ',') return json();
    // The last comma is cut and braces are put round the rest: "k":{"a":1}, becomes {"k":{"a":1}},
    // and the value of its first key, {"a":1}, is returned.
    const json j = parsed("{" + text.substr(0, text.size() - 1) + "}");
    return j.is_object() && !j.empty() ? j.begin().value() : json();
}

// Fixture that points the game's globals at slots, props and a player it owns, so no stage is
// needed. The originals are saved before they are replaced and put back in TearDown, which runs
// before these members are destroyed, so no global is left pointing at freed memory.
class TraceCombat : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::clearSwitches({"HALVO_TRACE_COMBAT_SCAN", "HALVO_GUARD_ORACLE_TRACE"});
        savedSlots_ = g_ChrSlots;
        savedNumSlots_ = g_NumChrSlots;
        savedPlayer_ = g_CurrentPlayer;
        savedPerm_ = g_playerPerm;
        savedList_ = ptr_obj_pos_list_current_entry;
        savedSeed_ = g_randomSeed;
        savedMaxRooms_ = g_MaxNumRooms;
        std::memcpy(savedRooms_, g_BgRoomInfo, sizeof savedRooms_);
        g_ChrSlots = chrs_.get();
        g_NumChrSlots = kSlots;
        // Tests start without a player; those that need one call currentPlayer().
        g_CurrentPlayer = nullptr;
        g_playerPerm = nullptr;
        ptr_obj_pos_list_current_entry = nullptr;
        g_GlobalTimer = kTimer;
        g_MaxNumRooms = 8;
        // Rooms 2 and 5 are the drawn ones; the expected "rendered" values in the tests rest on
        // this choice.
        for (int r = 0; r < 8; ++r) g_BgRoomInfo[r].rendered = r == 2 || r == 5;
        // Hits recorded by an earlier test would otherwise be added to the oracle's total, which
        // one test expects to be exactly 1.
        traceEventsReset();
    }
    void TearDown() override {
        g_ChrSlots = savedSlots_;
        g_NumChrSlots = savedNumSlots_;
        g_CurrentPlayer = savedPlayer_;
        g_playerPerm = savedPerm_;
        ptr_obj_pos_list_current_entry = savedList_;
        g_randomSeed = savedSeed_;
        g_MaxNumRooms = savedMaxRooms_;
        std::memcpy(g_BgRoomInfo, savedRooms_, sizeof savedRooms_);
        // The timer is set back to 0 and not to an earlier value; it is the one global here that
        // is changed without being saved.
        g_GlobalTimer = 0;
        traceEventsReset();
    }

    // A living guard in the slot, standing at the position in no room.
    ChrRecord& guard(int slot, int32_t chrnum, Coord3d pos) {
        ChrRecord& c = chrs_[slot];
        PropRecord& p = props_[slot];
        c.chrnum = int16_t(chrnum);
        // A slot counts as in use when its model is not null, so the guards can share one empty
        // instance.
        c.model = &model_;
        c.maxdamage = 4.0f;
        c.prop = &p;
        c.height = 185.0f;
        p.type = kPropChr;
        p.record = &c;
        p.pos = pos;
        // A zeroed list would put the guard in room 0, so the entries are filled with the value
        // for no room.
        std::memset(p.rooms, PROP_NO_ROOM, sizeof p.rooms);
        return c;
    }
    // Guards in slot order on the x axis, each at the squared distance given from the origin.
    void guardsAtSquaredDistances(const std::vector<float>& keys) {
        // The root is taken because the tests give squared distances: a key of 9 stands at x = 3.
        // Chr numbers start at 100, so they cannot be mistaken for slot numbers.
        for (size_t i = 0; i < keys.size(); ++i) guard(int(i), 100 + int(i), {std::sqrt(keys[i]), 0.0f, 0.0f});
    }
    // A current player standing on the tile with the health and armour given.
    void currentPlayer(StanTile* tile) {
        player_ = std::make_unique<PlayerRecord>();
        playerProp_.type = kPropPlayer;
        playerProp_.floorTile = tile;
        player_->prop = &playerProp_;
        player_->floorHeight = 12.5f;
        player_->health = 0.75f;
        player_->armour = 0.25f;
        g_CurrentPlayer = player_.get();
    }

    // Builds the summary as seen from the origin. The cap must not exceed buf_, which is sized for
    // the oracle's text. The result is copied into a string, so a later build into the same buffer
    // does not change it.
    std::string actors(size_t cap = TRACE_ACTORS_JSON_BYTES, int32_t valid = 1) {
        return traceBuildActorSummaryJson(buf_, cap, valid, 0.0f, 0.0f, 0.0f);
    }
    std::string oracle(size_t cap = TRACE_COMBAT_ORACLE_JSON_BYTES, int32_t valid = 1, int32_t shots = 0) {
        return traceBuildCombatOracleJson(buf_, cap, valid, shots);
    }

    // Slot i of one array belongs with slot i of the other. make_unique zeroes both, so an
    // untouched slot has no model and is skipped as free.
    std::unique_ptr<ChrRecord[]> chrs_ = std::make_unique<ChrRecord[]>(kSlots);
    std::unique_ptr<PropRecord[]> props_ = std::make_unique<PropRecord[]>(kSlots);
    ModelInstance model_{};
    std::unique_ptr<PlayerRecord> player_;
    PropRecord playerProp_{};
    char buf_[TRACE_COMBAT_ORACLE_JSON_BYTES];

    ChrRecord* savedSlots_ = nullptr;
    int32_t savedNumSlots_ = 0;
    PlayerRecord* savedPlayer_ = nullptr;
    PlayerStats* savedPerm_ = nullptr;
    PropRecord* savedList_ = nullptr;
    uint64_t savedSeed_ = 0;
    int32_t savedMaxRooms_ = 0;
    RoomInfo savedRooms_[BG_MAX_ROOMS];
};

std::vector<int> sampleSlots(const json& a) {
    std::vector<int> slots;
    for (const json& e : a["sample"]) slots.push_back(e["slot"]);
    return slots;
}

// ---- Actor summary ----

TEST_F(TraceCombat, SampleKeepsTheSixNearestEqualKeysInSlotOrder) {
    guardsAtSquaredDistances({5, 1, 3, 1, 9, 2, 7});
    const json a = parsed(actors());
    EXPECT_EQ(sampleSlots(a), (std::vector<int>{1, 3, 5, 2, 0, 6}));
    std::vector<double> dist;
    for (const json& e : a["sample"]) dist.push_back(e["dist"]);
    const std::vector<double> expected = {1.0, 1.0, std::sqrt(2.0), std::sqrt(3.0), std::sqrt(5.0), std::sqrt(7.0)};
    ASSERT_EQ(dist.size(), expected.size());
    // Distances are written with two decimals, so rounding can move a value by up to 0.005; the
    // tolerance sits just above that.
    for (size_t i = 0; i < dist.size(); ++i) EXPECT_NEAR(dist[i], expected[i], 0.006) << i;
    // The live count covers the seven guards, not just the six sampled.
    EXPECT_EQ(a["live"], 7);
    EXPECT_EQ(a["slots"], kSlots);
}

// With no position to measure from there is nothing to sort by, so the candidates stay in slot
// order and slot 6 is left out although slot 4 is farther from the origin. The last check reads
// the raw text, because parsing would hide the two decimals.
TEST_F(TraceCombat, WithoutAPlayerPositionTheSampleIsTheFirstSixCandidates) {
    guardsAtSquaredDistances({5, 1, 3, 1, 9, 2, 7});
    const json a = parsed(actors(TRACE_ACTORS_JSON_BYTES, 0));
    EXPECT_EQ(sampleSlots(a), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    for (const json& e : a["sample"]) EXPECT_EQ(e["dist"], 0.0);
    EXPECT_NE(actors(TRACE_ACTORS_JSON_BYTES, 0).find("\"dist\":0.00,"), std::string::npos);
}

// Live are slots 0, 1, 2, 5 and 6, which makes 5; slot 1 is dead, so 4 are alive. Drawn are slot 1
// through its tile's room 5, and slots 2 and 5 through room 2, which makes 3. A prop that is
// missing or is not a chr's keeps a live slot out of the sample.
TEST_F(TraceCombat, ActorCountsAndRoomsOfEachKindOfChr) {
    StanTile tile{};
    tile.room = 5;
    guard(0, 10, {1, 0, 0}); // rooms all 255, no tile
    guard(1, 11, {2, 0, 0}).damage = 4.0f;
    props_[1].floorTile = &tile; // rooms all 255: its tile's room, drawn
    guard(2, 12, {3, 0, 0}).hidden = 0x40;
    props_[2].rooms[0] = 3; // 3 not drawn, 2 drawn
    props_[2].rooms[1] = 2;
    props_[2].flags = PROPFLAG_ONSCREEN;
    guard(3, 1000, {4, 0, 0});             // past the chr numbers: not live
    guard(4, 14, {5, 0, 0}).model = nullptr; // a free slot
    guard(5, 15, {6, 0, 0});
    props_[5].type = kPropPlayer; // live, but no sample candidate
    props_[5].rooms[0] = 2;
    guard(6, 16, {7, 0, 0}).prop = nullptr; // live without a prop

    const json a = parsed(actors());
    EXPECT_EQ(a["live"], 5);
    EXPECT_EQ(a["alive"], 4);
    EXPECT_EQ(a["hidden"], 1);
    EXPECT_EQ(a["onscreen"], 1);
    EXPECT_EQ(a["rendered"], 3);
    const struct {
        int chrnum, room, rendered, alive, hiddenBits, onscreen;
    } expected[] = {{10, -1, 0, 1, 0, 0}, {11, 5, 1, 0, 0, 0}, {12, 3, 1, 1, 0x40, 1}};
    ASSERT_EQ(a["sample"].size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const json& e = a["sample"][i];
        SCOPED_TRACE(e.dump());
        EXPECT_EQ(e["chrnum"], expected[i].chrnum);
        EXPECT_EQ(e["room"], expected[i].room);
        EXPECT_EQ(e["rendered"], expected[i].rendered);
        EXPECT_EQ(e["alive"], expected[i].alive);
        EXPECT_EQ(e["hidden_bits"], expected[i].hiddenBits);
        EXPECT_EQ(e["hidden"], expected[i].hiddenBits != 0 ? 1 : 0);
        EXPECT_EQ(e["onscreen"], expected[i].onscreen);
    }
}

TEST_F(TraceCombat, WithoutUsableSlotsTheSummaryIsEmpty) {
    const std::string empty =
        "{\"slots\":0,\"live\":0,\"alive\":0,\"hidden\":0,\"onscreen\":0,\"rendered\":0,\"sample\":[]}";
    // The array still has 80 slots, so a count of 256 must be refused before a slot is read, or
    // the walk would run past its end.
    for (int32_t count : {0, 256}) {
        g_NumChrSlots = count;
        EXPECT_EQ(actors(), empty) << count;
    }
    g_NumChrSlots = kSlots;
    g_ChrSlots = nullptr;
    EXPECT_EQ(actors(), empty);
}

// ---- Combat oracle ----

TEST_F(TraceCombat, OracleListsAtMost64Guards) {
    for (int i = 0; i < 70; ++i) guard(i, i, {float(i), 0.0f, 0.0f});
    const json o = member(oracle());
    EXPECT_EQ(o["guards"].size(), 64u);
    EXPECT_EQ(o["guards_overflow"], 1);
    EXPECT_EQ(o["guards"][63]["chrnum"], 63);

    g_NumChrSlots = 64;
    EXPECT_EQ(member(oracle())["guards_overflow"], 0);
}

TEST_F(TraceCombat, OracleGuardEntries) {
    AnimHeader anim{};
    // Set to a value other than zero so that including it would change the hash expected below.
    anim.frameData = 0xFFFFFFFF; // the first word is not hashed
    anim.frameCount = 0x0102;
    anim.bitsPerComponent = 3;
    anim.flags = 1;
    anim.rootDescriptors = 0x11223344;
    anim.rootBitsPerFrame = 5;
    anim.frameSize = 6;
    anim.rootStream = 0x55667788;
    ModelInstance animated{};
    animated.anim = &anim;
    StanTile tile{};
    tile.room = 6;

    const struct {
        const char* what;
        int32_t lastSeen;
        // A last sighting at tick 9401 is 599 ticks old and still visible; one at 9400 is 600 old
        // and is not. A stored 0 stands for never seen.
        int visible;
    } seen[] = {{"never seen", 0, 0}, {"599 ticks ago", kTimer - 599, 1}, {"600 ticks ago", kTimer - 600, 0}};
    for (int i = 0; i < 3; ++i) guard(i, 20 + i, {1, 2, 3}).lastseetarget60 = seen[i].lastSeen;
    // Health is what is left of maxdamage: 4.0 - 1.5 gives the 2.5 expected below.
    chrs_[0].damage = 1.5f;
    chrs_[0].shottavosum = 2.25f;
    chrs_[0].action = 6;
    chrs_[0].alert = 40;
    // Only slot 0 gets the animated model and a tile, so the other two show the values for a guard
    // without them: a zero hash and room -1.
    chrs_[0].model = &animated;
    props_[0].flags = PROPFLAG_ONSCREEN;
    props_[0].floorTile = &tile;

    const json o = member(oracle());
    ASSERT_EQ(o["guards"].size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(o["guards"][i]["target_visible"], seen[i].visible) << seen[i].what;
    const json& g = o["guards"][0];
    EXPECT_EQ(g["chrnum"], 20);
    EXPECT_EQ(g["pos"], json::parse("[1.0,2.0,3.0]"));
    EXPECT_EQ(g["actiontype"], 6);
    EXPECT_EQ(g["aimode"], 40);
    EXPECT_EQ(g["health"], 2.5);
    EXPECT_EQ(g["shottavosum"], 2.25);
    EXPECT_EQ(g["flags_onscreen"], 1);
    EXPECT_EQ(g["room"], 6);
    EXPECT_EQ(g["anim_hash"], "0x9ADA0704FF9ACACE");
    EXPECT_EQ(o["guards"][1]["anim_hash"], "0x0000000000000000") << "no animation";
    EXPECT_EQ(o["guards"][1]["room"], -1) << "no tile";
}

// Checks how the floor's values are packed. The id puts the suffix above the 16 bits of the name,
// so 0x56 and 0x1234 give 0x561234, or 5640756. The flags are read as signed 16 bits, so 0x8001
// gives -32767. The seed is cut to its low 32 bits.
TEST_F(TraceCombat, OracleFloorAndCombatTotals) {
    StanTile tile{};
    tile.name = 0x1234;
    tile.suffix = 0x56;
    tile.room = 7;
    tile.typeColour = 0x8001;
    currentPlayer(&tile);
    g_randomSeed = 0x0123456789ABCDEFull;
    ChrRecord& c = guard(0, 3, {0, 0, 0});
    // One accepted hit by the player, recorded through the same event call the total is counted
    // from.
    portTraceGuardHitApply(&c, "taken",
                           {.initial = 1, .final = 1, .weapon = 2, .isPlayer = 1, .accepted = 1, .after = 1.0f, .max = 4.0f,
                            .actionBefore = 1, .actionAfter = 1});

    json o = member(oracle(TRACE_COMBAT_ORACLE_JSON_BYTES, 1, 17));
    EXPECT_EQ(o["floor"], json::parse(R"({"stan_id":5640756,"stan_room":7,"stan_flags":-32767,"height":12.5})"));
    EXPECT_EQ(o["combat"], json::parse(R"({"player_health":0.75,"player_armor":0.25,"shots_fired_total":17,
                                           "hits_landed_total":1,"rng_seed":"0x89ABCDEF"})"));

    // Off the floor the tile's values become -1, but the height comes from the player and stays
    // 12.5.
    playerProp_.floorTile = nullptr;
    o = member(oracle());
    EXPECT_EQ(o["floor"], json::parse(R"({"stan_id":-1,"stan_room":-1,"stan_flags":-1,"height":12.5})"));

    // The player is still set, so it is the valid argument that turns the player's values to 0
    // here. The shot total is passed in by the caller and is kept.
    o = member(oracle(TRACE_COMBAT_ORACLE_JSON_BYTES, 0, 17));
    EXPECT_EQ(o["floor"], json::parse(R"({"stan_id":-1,"stan_room":-1,"stan_flags":-1,"height":0.0})"));
    EXPECT_EQ(o["combat"]["player_health"], 0.0);
    EXPECT_EQ(o["combat"]["shots_fired_total"], 17);
}

TEST_F(TraceCombat, OracleProjectilesFromTheActiveList) {
    currentPlayer(nullptr);
    ChrRecord& thrower = guard(0, 9, {0, 0, 0});
    // A flying grenade, an explosion, a weapon lying still and an object, linked in that order.
    ProjectileRecord flight{};
    // The reported kind is the flight's droppedMode, and the owner is found through the thrower's
    // prop, here the guard with chr number 9.
    flight.droppedMode = 2;
    flight.thrower = thrower.prop;
    WeaponObject flying{}, still{};
    flying.base.runtimeflags = OBJ_RUNTIME_FLYING;
    flying.base.projectile = &flight;
    still.base.projectile = &flight; // an embedment's slot, not a flight
    ObjectRecord box{};
    PropRecord props[4]{};
    const struct {
        uint8_t type;
        void* record;
        // The explosion has no record, so the builder must report it from its prop alone, with -1
        // for kind and owner.
        Coord3d pos;
    } linked[] = {{kPropWeapon, &flying, {1, 2, 3}}, {kPropExplosion, nullptr, {4, 5, 6}},
                  {kPropWeapon, &still, {7, 8, 9}}, {kPropObject, &box, {0, 0, 0}}};
    for (int i = 0; i < 4; ++i) {
        props[i].type = linked[i].type;
        props[i].record = linked[i].record;
        props[i].pos = linked[i].pos;
        // The builder walks these links from the list's head, so the last one must be null to end
        // the walk.
        props[i].next = i < 3 ? &props[i + 1] : nullptr;
    }
    ptr_obj_pos_list_current_entry = &props[0];

    json o = member(oracle());
    EXPECT_EQ(o["projectiles"], json::parse(R"([{"kind":2,"pos":[1.0,2.0,3.0],"owner_chrnum":9},
                                                {"kind":-1,"pos":[4.0,5.0,6.0],"owner_chrnum":-1}])"));
    EXPECT_EQ(o["projectiles_overflow"], 0);
    // The owner is a chr number, and the player's prop is not of the chr type, so it gives -1 as
    // if no owner were known.
    flight.thrower = &playerProp_;
    EXPECT_EQ(member(oracle())["projectiles"][0]["owner_chrnum"], -1) << "thrown by the player";
    EXPECT_EQ(member(oracle(TRACE_COMBAT_ORACLE_JSON_BYTES, 0))["projectiles"].size(), 0u) << "no player";

    // 33 explosions: 32 listed and the overflow.
    std::vector<PropRecord> many(33);
    // The links point into the vector, so its size is fixed before they are made; growing it later
    // would leave them dangling.
    for (size_t i = 0; i < many.size(); ++i) {
        many[i].type = kPropExplosion;
        many[i].next = i + 1 < many.size() ? &many[i + 1] : nullptr;
    }
    ptr_obj_pos_list_current_entry = many.data();
    o = member(oracle());
    EXPECT_EQ(o["projectiles"].size(), 32u);
    EXPECT_EQ(o["projectiles_overflow"], 1);
}

// Each builder, at every buffer size, leaves JSON (or nothing, for the line's preset to stand in).
TEST_F(TraceCombat, EveryBuilderStaysJsonAtEveryBufferSize) {
    currentPlayer(nullptr);
    for (int i = 0; i < 40; ++i) guard(i, i, {float(i) * 1000.5f, -3.25f, 77.0f});
    std::vector<PropRecord> booms(40);
    for (size_t i = 0; i < booms.size(); ++i) {
        booms[i].type = kPropExplosion;
        booms[i].next = i + 1 < booms.size() ? &booms[i + 1] : nullptr;
    }
    ptr_obj_pos_list_current_entry = booms.data();

    const json full = parsed(actors());
    ASSERT_EQ(full["sample"].size(), 6u);
    int emptySamples = 0;
    for (size_t cap = 1; cap <= TRACE_ACTORS_JSON_BYTES; cap += 3) {
        const std::string text = actors(cap);
        // Strictly less, because the terminating null needs a byte as well.
        ASSERT_LT(text.size(), cap);
        if (text.empty()) continue;
        const json a = parsed(text);
        // A buffer too small for the sample may drop it, but the counts must not change with the
        // size.
        EXPECT_EQ(a["live"], full["live"]) << cap;
        emptySamples += a["sample"].empty() ? 1 : 0;
    }
    EXPECT_GT(emptySamples, 0) << "some sizes hold the counts but not the sample";

    int fallbacks = 0, tails = 0;
    const std::string whole = oracle();
    // The last useful size is the full text plus its terminator; beyond that the output no longer
    // changes.
    for (size_t cap = 1; cap <= whole.size() + 1; cap += 5) {
        const std::string text = oracle(cap);
        ASSERT_LT(text.size(), cap);
        if (text.empty()) continue;
        const json o = member(text);
        ASSERT_TRUE(o.is_object()) << cap;
        EXPECT_TRUE(o.contains("guards") && o.contains("guards_overflow") && o.contains("projectiles")) << text;
        fallbacks += o["guards"].empty() ? 1 : 0;
        tails += !o["guards"].empty() && o["floor"].empty() ? 1 : 0;
    }
    // These two counts prove that the sizes tried did reach both shortened forms: one with an
    // empty guard list, and one that keeps its guards but has an empty floor.
    EXPECT_GT(fallbacks, 0);
    EXPECT_GT(tails, 0);
}

// ---- Targets ----

TEST_F(TraceCombat, TargetValuesOfNothingAPropAndAChr) {
    TraceTarget t;
    // A leftover value, to show that a null prop resets the target and does not leave it as it
    // was.
    t.chrnum = 55;
    traceCombatTarget(nullptr, 1, 2, 3, &t);
    const TraceTarget defaults;
    EXPECT_EQ(std::memcmp(&t, &defaults, sizeof t), 0);

    PropRecord door{};
    door.type = kPropDoor;
    door.pos = {4, 6, 15};
    // The deltas from (1, 2, 3) are 3, 4 and 12, and the root of 9 + 16 + 144 is 13. A door is not
    // a chr, so its chrnum stays -1.
    traceCombatTarget(&door, 1, 2, 3, &t);
    EXPECT_EQ(t.type, kPropDoor);
    EXPECT_EQ(t.chrnum, -1);
    EXPECT_FLOAT_EQ(t.dist, 13.0f);
    EXPECT_FLOAT_EQ(t.delta[2], 12.0f);

    static uint8_t list[] = {0x07, 0x2A, 0x04};
    ChrRecord& c = guard(0, 31, {1, 2, 3});
    c.hidden = 0x0100;
    c.damage = 1.0f;
    c.action = 8;
    c.alert = 99;
    c.firecount[0] = 2;
    c.firecount[1] = 3;
    c.sleep = -4;
    c.ailist = list;
    // The command is the list's byte at this offset and its first argument is the byte after it,
    // so the list must reach at least one byte past the offset.
    c.aioffset = 1;
    c.aireturnlist = -1;
    c.lastseetarget60 = 0;
    // One tick inside the recent window; the later change to 600 falls just outside it. The seen
    // time of 0 gives an age of -1, not 10000.
    c.lastheartarget60 = kTimer - 599;
    traceCombatTarget(c.prop, 1, 2, 3, &t);
    EXPECT_EQ(t.type, kPropChr);
    EXPECT_EQ(t.chrnum, 31);
    EXPECT_EQ(t.hidden, 1);
    EXPECT_EQ(t.hiddenBits, 0x100);
    EXPECT_EQ(t.alive, 1);
    EXPECT_EQ(t.action, 8);
    EXPECT_EQ(t.alert, 99);
    // The two fire counts are added: 2 + 3.
    EXPECT_EQ(t.firecount, 5);
    EXPECT_EQ(t.sleep, -4);
    EXPECT_EQ(t.aiList, -1) << "a list of neither table";
    EXPECT_EQ(t.aiGlobal, 0);
    EXPECT_EQ(t.aiOffset, 1);
    EXPECT_EQ(t.aiReturn, -1);
    EXPECT_EQ(t.aiCmd, 0x2A);
    EXPECT_EQ(t.aiArg0, 0x04);
    EXPECT_EQ(t.seenAge, -1) << "never seen";
    EXPECT_EQ(t.seenRecent, 0);
    EXPECT_EQ(t.heardAge, 599);
    EXPECT_EQ(t.heardRecent, 1);
    EXPECT_EQ(t.lineClear + t.sameStan + t.couldSee, 0) << "no tile to test from";
    EXPECT_FLOAT_EQ(t.dist, 0.0f);

    c.lastheartarget60 = kTimer - 600;
    c.damage = 4.0f;
    traceCombatTarget(c.prop, 1, 2, 3, &t);
    EXPECT_EQ(t.heardRecent, 0);
    EXPECT_EQ(t.alive, 0);
}

// Each case puts a guard at distance 1 that fails one condition and a good one at distance 9, so
// choosing the nearer one means the condition was not tested.
TEST_F(TraceCombat, TheNearestGuardIsAliveListedAndFirstOnATie) {
    const float origin[3] = {0, 0, 0};
    const struct {
        const char* what;
        void (*spoil)(ChrRecord&, PropRecord&);
    } nearerButNot[] = {
        {"chr number 1000", [](ChrRecord& c, PropRecord&) { c.chrnum = 1000; }},
        {"dead", [](ChrRecord& c, PropRecord&) { c.damage = c.maxdamage; }},
        {"free slot", [](ChrRecord& c, PropRecord&) { c.model = nullptr; }},
        {"not a chr prop", [](ChrRecord&, PropRecord& p) { p.type = kPropPlayer; }},
        {"no prop", [](ChrRecord& c, PropRecord&) { c.prop = nullptr; }},
    };
    for (const auto& c : nearerButNot) {
        SCOPED_TRACE(c.what);
        guard(0, 5, {1, 0, 0});
        c.spoil(chrs_[0], props_[0]);
        guard(1, 6, {0, 0, 9});
        EXPECT_EQ(traceFindNearestGuard(origin), &chrs_[1]);
        // guard() does not clear what a case has spoiled, such as the damage of the dead guard, so
        // the slot and its prop are emptied before the next case.
        chrs_[0] = ChrRecord{};
        props_[0] = PropRecord{};
    }

    // Both stand 3 units away on different axes, so their squared distances are exactly 9. The
    // guard left in slot 1 by the loop is farther off and does not matter.
    guard(3, 7, {0, 0, -3});
    guard(4, 8, {3, 0, 0});
    EXPECT_EQ(traceFindNearestGuard(origin), &chrs_[3]) << "equal distances: the lower slot";

    for (int i = 0; i < kSlots; ++i) chrs_[i] = ChrRecord{};
    EXPECT_EQ(traceFindNearestGuard(origin), nullptr);
}

// Two settings are kept apart: either one makes the scan choose a guard and leave it in
// s_traceScanNearestChr, but only HALVO_TRACE_COMBAT_SCAN fills the values in the line.
TEST_F(TraceCombat, TheScanRunsOnlyWhenAskedAndDefaultsWithoutAGuard) {
    const float origin[3] = {0, 0, 0};
    guard(2, 12, {5, 0, 0});
    TraceNearestGuard n;
    traceScanNearestGuard(origin, &n);
    EXPECT_EQ(n.target.chrnum, -1) << "neither the switch nor a guard oracle path";
    EXPECT_EQ(s_traceScanNearestChr, nullptr);

    {
        // Held in its own block so that this setting is gone before the next one is tried alone.
        testsupport::ScopedSwitch oracle("HALVO_GUARD_ORACLE_TRACE", "oracle.jsonl");
        traceScanNearestGuard(origin, &n);
        EXPECT_EQ(s_traceScanNearestChr, &chrs_[2]) << "a guard oracle path finds the guard";
        EXPECT_EQ(n.target.chrnum, -1) << "but only the switch fills its values";
    }
    testsupport::ScopedSwitch scan("HALVO_TRACE_COMBAT_SCAN", "1");
    traceScanNearestGuard(origin, &n);
    EXPECT_EQ(n.target.chrnum, 12);
    EXPECT_FLOAT_EQ(n.target.dist, 5.0f);
    EXPECT_EQ(n.blockerType, -1) << "the guard stands on no tile";

    // The target still holds chr number 12 from the scan before, so this also shows that finding
    // no guard resets both the values and the pointer.
    chrs_[2].damage = 4.0f;
    traceScanNearestGuard(origin, &n);
    EXPECT_EQ(s_traceScanNearestChr, nullptr);
    const TraceNearestGuard defaults;
    EXPECT_EQ(n.target.type, -1);
    EXPECT_EQ(n.target.chrnum, -1);
    EXPECT_EQ(n.blockerType, defaults.blockerType);
    EXPECT_EQ(n.blockerChrnum, -1);
    EXPECT_EQ(n.blockerSelf, 0);
    EXPECT_EQ(n.blockerDist, 0.0f);
}

// ---- Held items ----

TEST_F(TraceCombat, HeldItemSnapshotWithItsOwner) {
    TraceHeldSnapshot s;
    traceHeldPropSnapshot(nullptr, &s);
    EXPECT_EQ(s.present, 0);
    EXPECT_EQ(s.obj, -1);
    EXPECT_EQ(s.ownerType, -1);
    EXPECT_STREQ(s.rooms.text, "[]");
    EXPECT_EQ(s.rooms.first, -1);
    EXPECT_EQ(s.rooms.stan, -1);

    StanTile tile{};
    tile.room = 2;
    ChrRecord& owner = guard(0, 44, {0, 0, 0});
    props_[0].rooms[0] = 2;
    props_[0].floorTile = &tile;
    WeaponObject gun{};
    gun.base.modelnum = 186;
    gun.base.state = 0x08;
    gun.base.runtimeflags = 0x40;
    gun.weaponnum = 17;
    PropRecord held{};
    held.type = kPropWeapon;
    held.flags = 0x05;
    held.record = &gun;
    held.parent = owner.prop;
    // As with the guards, a zeroed list would read as room 0 and the snapshot would not print
    // "[]".
    std::memset(held.rooms, PROP_NO_ROOM, sizeof held.rooms);
    traceHeldPropSnapshot(&held, &s);
    EXPECT_EQ(s.present, 1);
    EXPECT_EQ(s.obj, 186);
    EXPECT_EQ(s.item, 17);
    EXPECT_EQ(s.state, 0x08);
    EXPECT_EQ(s.runtime, 0x40);
    EXPECT_EQ(s.propFlags, 0x05);
    EXPECT_EQ(s.hasMtx, 0) << "no model instance";
    EXPECT_EQ(s.ownerType, kPropChr);
    EXPECT_EQ(s.ownerChrnum, 44);
    // The owner is a chr, so it has a chr number and no object number.
    EXPECT_EQ(s.ownerObj, -1);
    EXPECT_STREQ(s.ownerRooms.text, "[2]");
    EXPECT_EQ(s.ownerRooms.stan, 2);
    EXPECT_EQ(s.ownerRooms.anyRendered, 1);
    EXPECT_STREQ(s.rooms.text, "[]") << "the item on no tile";
}

} // namespace
