// The state trace's event hooks and lists over records made in memory: what each hook records and when
// it records nothing, the table limits and their overflow, the names as stored, the shot ids and the
// pending impact material, the hits-landed total, the intro record and the latch, each list's format,
// its fallback, and the lists as the full line holds them in play and outside it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "game/bg/bg.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/clock/clock.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/trace/trace.h"
#include "game/trace/trace_local.h"
#include "platform/boot/crash.h"
#include "platform/diag/diag.h"
#include "platform/diag/diag_local.h"
#include "platform/os/os.h"
#include "support/switches.h"

namespace {

using nlohmann::json;

// A member text ("key":{...},) as the object it holds.
json evMember(const char* text) {
    // A member is no JSON document by itself, so its trailing comma is removed and braces are put
    // round it. The text "hit":{"count":0}, becomes {"hit":{"count":0}} and the result is
    // {"count":0}. The key is dropped unchecked; EmptyListsPrintTheirHeadAndClose compares it as
    // text.
    std::string s = text;
    EXPECT_FALSE(s.empty());
    // An EXPECT does not leave the function, and back() on an empty string is undefined.
    if (s.empty()) return json();
    EXPECT_EQ(s.back(), ',') << s;
    s.pop_back();
    json j = json::parse("{" + s + "}", nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << s;
    return j.is_discarded() ? json() : j.begin().value();
}

// The helpers below share this buffer, each with its own list's limit, so the shot list's size has
// to be at least as large as the others. The next build overwrites the text; the parsed json does
// not depend on it.
char s_evBuf[TRACE_SHOT_JSON_BYTES];

// Building a list also empties its table. A test that needs several values from one list must
// therefore keep the result, as a second call returns only what was recorded since the first.
json evShots() { return evMember(traceBuildShotJson(s_evBuf, TRACE_SHOT_JSON_BYTES)); }
json evImpacts() { return evMember(traceBuildBulletImpactJson(s_evBuf, TRACE_IMPACT_JSON_BYTES)); }
json evProjectiles() { return evMember(traceBuildProjectileJson(s_evBuf, TRACE_PROJECTILE_JSON_BYTES)); }
json evHits() { return evMember(traceBuildHitJson(s_evBuf, TRACE_HIT_JSON_BYTES)); }
json evForcedHits() { return evMember(traceBuildForcedHitJson(s_evBuf, TRACE_FORCED_HIT_JSON_BYTES)); }
json evSpawns() { return evMember(traceBuildSpawnJson(s_evBuf, TRACE_SPAWN_JSON_BYTES)); }
json evDrops() { return evMember(traceBuildDropJson(s_evBuf, TRACE_DROP_JSON_BYTES)); }

// A plausible shot in which only the phase and the prop vary. The frame, the shot id and the
// prop's summary are absent because the hook fills them in.
void evShot(const char* phase, PropRecord* prop = nullptr) {
    TraceShotEvent e{};
    e.weapon = 2;
    e.slot = 1;
    e.objPad = -1;
    e.doDamage = 1;
    e.distance = 10.0f;
    e.mtx = -1;
    e.texture = 5;
    e.playerRoom = e.bestRoom = 1;
    e.hitSomething = e.hitCount = 1;
    portTraceShotEvent(phase, prop, e);
}
// An impact on no prop; only the slot varies, so a loop can fill the table with entries that can
// be told apart.
void evImpactCreate(int32_t slot) {
    TraceImpactCreateEvent e{};
    e.slot = slot;
    e.impact = 3;
    e.room = 1;
    e.modelPos = -1;
    e.image[0] = e.image[1] = 16;
    e.size[0] = e.size[1] = 4.0f;
    e.normalOffset = 0.1f;
    portTraceBulletImpactCreate(nullptr, e);
}
// The arguments are those that decide whether the hit counts, whether it is lethal and which
// reason code it gets. The rest stays fixed.
void evHitApply(ChrRecord* chr, int32_t isPlayer, int32_t accepted, float after, float max, const char* reason = "taken") {
    TraceHitEvent e{};
    e.initial = e.final = 1;
    e.weapon = 2;
    e.isPlayer = isPlayer;
    e.accepted = accepted;
    e.after = after;
    e.max = max;
    e.actionBefore = 1;
    e.actionAfter = 6;
    e.numarghsAfter = 1;
    e.angle = 0.5f;
    portTraceGuardHitApply(chr, reason, e);
}
// Source and target chr stay 0 here, which is a chr number like any other; callers that mean none
// set them to -1.
TraceSpawnEvent evSpawn(int32_t requestedPad, int32_t resolvedPad, uint32_t flags, int32_t freeSlots) {
    TraceSpawnEvent e{};
    e.requestedPad = requestedPad;
    e.resolvedPad = resolvedPad;
    e.flags = flags;
    e.freeSlots = freeSlots;
    return e;
}

// Works on records in the fixture itself, with no stage loaded. The hooks are called directly and
// their lists read back, so expected values such as chr 12, object 44, item 17 and pad 9 come from
// SetUp.
class TraceEvents : public testing::Test {
protected:
    void SetUp() override {
        testsupport::clearSwitches({"HALVO_GUARD_ORACLE_TRACE"});
        traceEventsReset();
        pcSetTraceStatePath("events.jsonl"); // tracing on; no frame is traced, so nothing opens it
        // The two clocks get different values so that a line shows which one stamped it: drops
        // carry the global timer, 7000, while shots and forced hits carry the frame count, 500.
        g_frame_count_diag = 500;
        g_GlobalTimer = 7000;
        // The room table is global and two tests here overwrite it, so it is saved whole and put
        // back in TearDown.
        savedMaxRooms_ = g_MaxNumRooms;
        std::memcpy(savedRooms_, g_BgRoomInfo, sizeof savedRooms_);

        chr_.chrnum = 12;
        chr_.action = uint8_t(ChrAction::STAND);
        chr_.damage = 1.5f;
        chr_.maxdamage = 4.0f;
        chr_.numarghs = 3;
        chr_.numclosearghs = 2;
        chr_.hidden = 0x10;
        chr_.chrflags = 0x40;
        // The chr and its prop point at each other, so a hook handed either one can reach the
        // other.
        chr_.prop = &chrProp_;
        // Zero would count as a chr seen here, as the latch cases show; -1 stands for none.
        chr_.chrseeshot = chr_.chrseedie = -1;
        chrProp_.type = kPropChr;
        chrProp_.record = &chr_;
        chrProp_.pos = {10.0f, 20.0f, 30.0f};
        // A zeroed room list would read as room 0 in each entry, so the entries are filled with
        // the value that means no room.
        std::memset(chrProp_.rooms, PROP_NO_ROOM, sizeof chrProp_.rooms);

        weapon_.base.type = 8;
        weapon_.base.modelnum = 44;
        weapon_.base.pad = 9;
        weapon_.base.runtimeflags = 0x1234;
        // The drop line takes its scale from this model, 0.25 below.
        weapon_.base.model = &model_;
        weapon_.base.prop = &weaponProp_;
        weapon_.weaponnum = 17;
        model_.scale = 0.25f;
        weaponProp_.type = kPropWeapon;
        weaponProp_.record = &weapon_;
        weaponProp_.pos = {1.0f, 2.0f, 3.0f};
        std::memset(weaponProp_.rooms, PROP_NO_ROOM, sizeof weaponProp_.rooms);
    }
    void TearDown() override {
        // Tracing is switched off first, so that later tests do not record events into the tables.
        pcSetTraceStatePath(nullptr);
        traceEventsReset();
        g_MaxNumRooms = savedMaxRooms_;
        std::memcpy(g_BgRoomInfo, savedRooms_, sizeof savedRooms_);
        g_frame_count_diag = 0;
        g_GlobalTimer = 0;
        // The latch test leaves bits set for chr 12, and they would otherwise add to those of a
        // later test.
        std::memset(s_traceChrReactLatched, 0, sizeof s_traceChrReactLatched);
    }

    ChrRecord chr_{};
    PropRecord chrProp_{};
    WeaponObject weapon_{};
    PropRecord weaponProp_{};
    ModelInstance model_{};
    int32_t savedMaxRooms_ = 0;
    RoomInfo savedRooms_[BG_MAX_ROOMS];
};

// Of 130 shots the table keeps 128 and counts the other 2 as overflow. Printing clears both
// numbers, so the second list starts from zero.
TEST_F(TraceEvents, AFullShotTableCountsItsOverflowUntilTheListIsPrinted) {
    for (int i = 0; i < 130; ++i) evShot("queued_hit");
    const json first = evShots();
    EXPECT_EQ(first["count"], 128);
    EXPECT_EQ(first["overflow"], 2);
    EXPECT_EQ(first["events"].size(), 128u);
    const json next = evShots();
    EXPECT_EQ(next["count"], 0);
    EXPECT_EQ(next["overflow"], 0);
}

TEST_F(TraceEvents, NamesAreStoredSanitisedAndCutAtTheirField) {
    const std::string forty(40, 'r');
    const struct {
        const char* name;
        int limit;
        std::string stored;
    } cases[] = {
        {"clear background", TRACE_SHOT_PHASE_CHARS, "clear_background"},
        {nullptr, TRACE_SHOT_PHASE_CHARS, "unknown"},
        {"a.b/c\"d\\e", TRACE_SHOT_PHASE_CHARS, "a_b_c_d_e"},
        {"Keep-these_09", TRACE_SHOT_PHASE_CHARS, "Keep-these_09"},
        {"\xC3\xA9t\xC3\xA9", TRACE_SHOT_PHASE_CHARS, "__t__"},
        {forty.c_str(), TRACE_SPAWN_REASON_CHARS, std::string(31, 'r')},
        {forty.c_str(), TRACE_DROP_PHASE_CHARS, std::string(15, 'r')},
        {"", TRACE_DROP_PHASE_CHARS, ""},
    };
    for (const auto& c : cases) {
        char out[40];
        // Filled with x so that a missing terminator shows up as extra characters in the
        // comparison.
        std::memset(out, 'x', sizeof out);
        traceCopyName(out, c.limit, c.name);
        EXPECT_EQ(std::string(out), c.stored) << (c.name ? c.name : "null");
    }
    // Through the hooks: the stored name is what the line prints.
    evShot("clear background");
    evShot(nullptr);
    const json s = evShots();
    EXPECT_EQ(s["events"][0]["phase"], "clear_background");
    EXPECT_EQ(s["events"][1]["phase"], "unknown");
    // A name of forty characters keeps 31 in the spawn reason, the same cut as in the direct call
    // above.
    TraceSpawnEvent spawn = evSpawn(1, 1, 0, 3);
    spawn.sourceChr = spawn.targetChr = -1;
    portTraceGuardSpawnEvent("scripted", forty.c_str(), nullptr, nullptr, nullptr, spawn);
    EXPECT_EQ(evSpawns()["events"][0]["reason"], std::string(31, 'r'));
}

TEST_F(TraceEvents, ShotIdsCountFromOneAndGroupWhatTheShotCauses) {
    pcSetTraceStatePath(nullptr);
    // With tracing off no shot is opened and no id is used up, which is why the first shot after
    // switching it on is number 1.
    EXPECT_EQ(portTraceBeginShot(), -1);
    EXPECT_EQ(s_traceCurrentShotId, -1);
    EXPECT_EQ(s_traceNextShotId, 0);
    pcSetTraceStatePath("events.jsonl");

    const int32_t id = portTraceBeginShot();
    EXPECT_EQ(id, 1);
    // The shot, the impact and the hit are all recorded while shot 1 is open, and each is stamped
    // with its id without being told it.
    evShot("queued_hit", &chrProp_);
    evImpactCreate(0);
    evHitApply(&chr_, 1, 1, 2.0f, 4.0f);
    portTraceEndShot(id + 5); // not the open shot: it stays open
    EXPECT_EQ(s_traceCurrentShotId, id);
    portTraceEndShot(id);
    // Recorded between two shots, so it gets -1. The next shot is number 2, as ending one does not
    // restart the count.
    evShot("return_no_impact");
    EXPECT_EQ(portTraceBeginShot(), 2);

    const json s = evShots();
    EXPECT_EQ(s["events"][0]["shot_id"], 1);
    EXPECT_EQ(s["events"][0]["frame"], 500);
    EXPECT_EQ(s["events"][0]["prop"],
              json::parse(R"({"type":3,"obj_type":-1,"chrnum":12,"obj":-1,"item":-1,"pad":-1})"));
    EXPECT_EQ(s["events"][1]["shot_id"], -1);
    EXPECT_EQ(evImpacts()["creates"][0]["shot_id"], 1);
    EXPECT_EQ(evHits()["events"][0]["shot_id"], 1);
}

TEST_F(TraceEvents, PropSummaryOfEachKindOfProp) {
    PropRecord door{};
    ObjectRecord doorObj{};
    doorObj.type = 1;
    doorObj.modelnum = 31;
    doorObj.pad = 4;
    door.type = kPropDoor;
    door.record = &doorObj;
    PropRecord explosion{};
    // This prop has no record, so the summary can give nothing but its type.
    explosion.type = kPropExplosion;
    const struct {
        const char* what;
        const PropRecord* prop;
        // The columns are type, object type, chr number, object, item and pad. Only the weapon has
        // an item, and fields that do not apply to a kind of prop read -1.
        TracePropSummary want;
    } cases[] = {
        {"none", nullptr, {-1, -1, -1, -1, -1, -1}},
        {"chr", &chrProp_, {3, -1, 12, -1, -1, -1}},
        {"door", &door, {2, 1, -1, 31, -1, 4}},
        {"weapon", &weaponProp_, {4, 8, -1, 44, 17, 9}},
        {"explosion", &explosion, {7, -1, -1, -1, -1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TracePropSummary s = traceSummarizeProp(c.prop);
        EXPECT_EQ(s.type, c.want.type);
        EXPECT_EQ(s.objType, c.want.objType);
        EXPECT_EQ(s.chrnum, c.want.chrnum);
        EXPECT_EQ(s.obj, c.want.obj);
        EXPECT_EQ(s.item, c.want.item);
        EXPECT_EQ(s.pad, c.want.pad);
    }
}

TEST_F(TraceEvents, ImpactRendersOfNothingAndDroppedCreationsLeaveNoTrace) {
    // The fifth argument is the number rendered. Zero and negative values are not recorded and do
    // not count as overflow either.
    portTraceBulletImpactRender(nullptr, 1, 0, 0, 0, 2, 3);
    portTraceBulletImpactRender(nullptr, 1, 0, 0, -1, 2, 3);
    json j = evImpacts();
    EXPECT_EQ(j["render_count"], 0);
    EXPECT_EQ(j["overflow"], 0);

    // The material arrives ahead of its impact and is held until the next creation, which takes it
    // along.
    portTraceBulletImpactMaterial(11, 22, 33);
    evImpactCreate(0);
    portTraceBulletImpactRender(&weaponProp_, 0, 1, 0, 2, 5, 6);
    j = evImpacts();
    EXPECT_EQ(j["creates"][0]["material"], json::parse(R"({"texture":11,"hit_sound":22,"impact":33})"));
    EXPECT_EQ(j["renders"][0]["rendered"], 2);
    EXPECT_EQ(j["renders"][0]["prop"]["item"], 17);

    // A 17th creation is dropped with the material meant for it.
    for (int i = 0; i < 16; ++i) evImpactCreate(i);
    portTraceBulletImpactMaterial(44, 55, 66);
    evImpactCreate(16);
    j = evImpacts();
    EXPECT_EQ(j["create_count"], 16);
    EXPECT_EQ(j["overflow"], 1);
    for (const json& c : j["creates"]) EXPECT_EQ(c["material"]["texture"], -1);
    // The material stays gone once there is room again. Both the dropped creation and the normal
    // formatting of the list discard a pending one.
    evImpactCreate(0);
    EXPECT_EQ(evImpacts()["creates"][0]["material"]["texture"], -1);
}

TEST_F(TraceEvents, ImpactCreationKeepsItsGeometry) {
    // The values differ from each other wherever the shape allows, so that swapped fields or axes
    // show in the output.
    TraceImpactCreateEvent e{.slot = 5,
                             .impact = 2,
                             .room = 7,
                             .modelPos = 3,
                             .clear = 1,
                             .image = {32, 16},
                             .pos = {1, 2, 3},
                             .normal = {0, 1, 0},
                             .size = {6.0f, 7.0f},
                             .normalOffset = 0.25f,
                             .normalUnit = {0, 1, 0},
                             .axisX = {1, 0, 0},
                             .axisY = {0, 0, 1},
                             .rawV = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                             .roundedV = {-1, 2, -3, 4, -5, 6, -7, 8, -9, 10, -11, 32767}};
    // Stamped by the hook whatever the caller left there.
    e.frame = e.shotId = 99;
    // The texture is the hook's to fill from the pending material. None is pending, so the 44 has
    // to come out as -1.
    e.texture = 44;
    portTraceBulletImpactCreate(&chrProp_, e);
    const json c = evImpacts()["creates"][0];
    EXPECT_EQ(c["slot"], 5);
    EXPECT_EQ(c["room"], 7);
    EXPECT_EQ(c["image"], json::parse("[32,16]"));
    EXPECT_EQ(c["size"], json::parse("[6.0,7.0]"));
    EXPECT_EQ(c["basis"]["axis_y"], json::parse("[0.0,0.0,1.0]"));
    // The twelve numbers are printed as four rows of three, so row 3 holds the tenth to the
    // twelfth.
    EXPECT_EQ(c["raw_v"][3], json::parse("[10.0,11.0,12.0]"));
    // The value 32767, the largest a signed 16-bit number can hold, has to come through unchanged
    // beside the negative ones.
    EXPECT_EQ(c["rounded_v"][3], json::parse("[10,-11,32767]"));
    EXPECT_EQ(c["rounded_v"][0], json::parse("[-1,2,-3]"));
    EXPECT_EQ(c["shot_id"], -1);
    EXPECT_EQ(c["material"]["texture"], -1);
}

TEST_F(TraceEvents, ProjectileHooks) {
    ProjectileRecord flight{};
    flight.flags = 0x41;
    flight.rooms[0] = 3;
    // The entries after this one stay zero. The list is printed raw and does not stop at the
    // no-room value, hence [3,255,0,0] below.
    flight.rooms[1] = PROP_NO_ROOM;
    // The flying flag goes together with the projectile pointer; the reposition line then takes
    // its flags, 0x41, and its rooms from the flight record.
    weapon_.base.runtimeflags = OBJ_RUNTIME_FLYING;
    weapon_.base.projectile = &flight;
    weapon_.base.runtimepos = {5.0f, 6.0f, 7.0f};
    const float at[3] = {8.0f, 9.0f, 10.0f};

    // A reposition without its position, object or prop records and counts nothing.
    portTraceProjectileImpactReposition(&weapon_.base, &weaponProp_, nullptr);
    portTraceProjectileImpactReposition(nullptr, &weaponProp_, at);
    portTraceProjectileImpactReposition(&weapon_.base, nullptr, at);
    json j = evProjectiles();
    EXPECT_EQ(j["motion_count"], 0);
    EXPECT_EQ(j["overflow"], 0);

    portTraceProjectileImpactReposition(&weapon_.base, &weaponProp_, at);
    const float nrm[3] = {0, 1, 0};
    const int32_t rooms[4] = {1, 2, -1, -1};
    chrProp_.flags = 0x06;
    // The end of a motion brings its own flags and rooms as arguments. It prints 0x80 and
    // [1,2,-1,-1], although the object still has the flight record with other values.
    portTraceProjectileMotionEnd(&weapon_.base, &weaponProp_, 2, at, nrm, &chrProp_, 0x80, rooms);
    j = evProjectiles();
    ASSERT_EQ(j["motion_count"], 2);
    // This reference points into j, so j must not be assigned again while it is in use.
    const json& r = j["motions"][0];
    EXPECT_EQ(r["phase"], "impact_reposition");
    EXPECT_EQ(r["obj"], 44);
    EXPECT_EQ(r["pad"], 9);
    EXPECT_EQ(r["result"], -1);
    EXPECT_EQ(r["pos"], json::parse("[5.0,6.0,7.0]"));
    EXPECT_EQ(r["prop_pos"], json::parse("[1.0,2.0,3.0]"));
    // A reposition knows a single position and writes it both as the hit and as the destination.
    // It has no result, so that reads -1.
    EXPECT_EQ(r["hit"], r["to"]);
    EXPECT_EQ(r["hit"], json::parse("[8.0,9.0,10.0]"));
    EXPECT_EQ(r["projflags"], 0x41);
    EXPECT_EQ(r["rooms"], json::parse("[3,255,0,0]"));
    EXPECT_EQ(r["hitprop"]["pad"], -1);
    EXPECT_EQ(r["hitprop"]["flags"], 0);
    const json& m = j["motions"][1];
    EXPECT_EQ(m["phase"], "motion_end");
    EXPECT_EQ(m["result"], 2);
    EXPECT_EQ(m["hit"], m["to"]);
    EXPECT_EQ(m["hitprop"]["chrnum"], 12);
    EXPECT_EQ(m["hitprop"]["flags"], 6);
    EXPECT_EQ(m["hitprop"]["pos"], json::parse("[10.0,20.0,30.0]"));
    EXPECT_EQ(m["projflags"], 0x80);
    EXPECT_EQ(m["rooms"], json::parse("[1,2,-1,-1]"));

    // Without a record its object fields are -1.
    portTraceProjectileMotionEnd(nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr);
    const json none = evProjectiles()["motions"][0];
    EXPECT_EQ(none["obj"], -1);
    EXPECT_EQ(none["type"], -1);
    EXPECT_EQ(none["pad"], -1);
    // A null room list prints as four times -1, not as an empty list.
    EXPECT_EQ(none["rooms"], json::parse("[-1,-1,-1,-1]"));
}

TEST_F(TraceEvents, AcceptedPlayerHitsCountWhetherOrNotTracingIsOn) {
    pcSetTraceStatePath(nullptr);
    // The three calls differ in one thing each. Only the first is both a player's hit and
    // accepted, so the total rises by 1, while the event table stays empty because tracing is off.
    evHitApply(&chr_, 1, 1, 2.0f, 4.0f);
    evHitApply(&chr_, 1, 0, 2.0f, 4.0f, "armour");
    evHitApply(&chr_, 0, 1, 2.0f, 4.0f);
    // Other tests here land accepted hits too, so the exact value relies on the counter being zero
    // after SetUp's reset.
    EXPECT_EQ(s_combatOracleHitsTotal, 1);
    EXPECT_EQ(s_traceEvents.hit.count, 0);
    EXPECT_EQ(evHits()["count"], 0);
}

TEST_F(TraceEvents, GuardHitsFillTheirColumns) {
    // A hit is lethal when the damage afterwards reaches the maximum and the maximum is above
    // zero. So 4.0 of 4.0 is lethal and 3.9 is not, while 9.0 of 0.0 and -1.0 of -2.0 are not,
    // although the damage is the larger number.
    const struct {
        float after, max;
        int lethal;
    } lethal[] = {{9.0f, 0.0f, 0}, {4.0f, 4.0f, 1}, {3.9f, 4.0f, 0}, {5.0f, 4.0f, 1}, {-1.0f, -2.0f, 0}};
    for (const auto& c : lethal) evHitApply(&chr_, 1, 1, c.after, c.max);
    json j = evHits();
    for (size_t i = 0; i < std::size(lethal); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(j["events"][i]["damage"]["lethal"], lethal[i].lethal);
    }
    EXPECT_EQ(j["events"][0]["phase"], "apply");
    EXPECT_EQ(j["events"][0]["hit"]["reason"], 0);
    EXPECT_EQ(j["events"][0]["impact"], json::parse(R"({"target":-1,"created":0,"model_pos":-1})"));

    // The hook derives some columns: delta is after minus before, 3.0 - 1.0 = 2.0, and preargh is
    // 1 because the new action is PREARGH. The argh counts, 3 and 2, are not given here and come
    // from the chr.
    portTraceGuardHitAnimation(&chr_, {.initial = 8,
                                       .final = 8,
                                       .weapon = 2,
                                       .before = 1.0f,
                                       .after = 3.0f,
                                       .max = 4.0f,
                                       .actionBefore = 1,
                                       .actionAfter = int32_t(ChrAction::PREARGH),
                                       .hiddenBefore = 0,
                                       .hiddenAfter = 1,
                                       .chrflagsBefore = 0x10,
                                       .chrflagsAfter = 0x110,
                                       .dropRight = 1,
                                       .dropLeft = 0,
                                       .dropHat = 1,
                                       .angle = 2.5f});
    // An impact changes no damage, so before and after are both the chr's current 1.5 and delta is
    // 0. The last three arguments are the target, whether an impact was created, and the model
    // position.
    portTraceGuardHitImpact(&chr_, 8, 2, 5, 1, 3);
    // A missing chr does not suppress the event; it is recorded with chr number -1.
    portTraceGuardHitImpact(nullptr, 8, 2, 5, 1, 3);
    j = evHits();
    const json& anim = j["events"][0];
    EXPECT_EQ(anim["phase"], "anim");
    EXPECT_EQ(anim["hit"], json::parse(R"({"initial":8,"final":8,"weapon":2,"is_player":0,"accepted":1,"reason":0,
                                           "hat_action":0})"));
    EXPECT_EQ(anim["damage"]["delta"], 2.0);
    EXPECT_EQ(anim["state"]["preargh"], 1);
    EXPECT_EQ(anim["state"]["numarghs_before"], 3);
    EXPECT_EQ(anim["state"]["numclose_after"], 2);
    EXPECT_EQ(anim["state"]["chrflags_after"], "0x00000110");
    EXPECT_EQ(anim["drop"], json::parse(R"({"right":1,"left":0,"hat":1})"));
    const json& impact = j["events"][1];
    EXPECT_EQ(impact["phase"], "impact");
    EXPECT_EQ(impact["hit"]["is_player"], 1);
    EXPECT_EQ(impact["damage"], json::parse(R"({"before":1.5,"after":1.5,"delta":0.0,"max":4.0,"lethal":0})"));
    EXPECT_EQ(impact["state"]["hidden_before"], 16);
    EXPECT_EQ(impact["impact"], json::parse(R"({"target":5,"created":1,"model_pos":3})"));
    EXPECT_EQ(impact["angle"], 0.0);
    EXPECT_EQ(j["events"][2]["chrnum"], -1);
}

TEST_F(TraceEvents, GuardHitReasonsAsCodes) {
    for (const char* reason : {"taken", "armour", "invincible", "dying", "other"}) evHitApply(&chr_, 1, 0, 1, 4, reason);
    evHitApply(&chr_, 1, 0, 1, 4, nullptr);
    const json j = evHits();
    // The four known reasons have the codes 0 to 3. An unknown name and a null both give -1, so
    // they cannot be taken for "taken", which is 0.
    const int want[] = {0, 1, 2, 3, -1, -1};
    for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(j["events"][i]["hit"]["reason"], want[i]) << i;
}

TEST_F(TraceEvents, ForcedHitsStoreTheirAimAsFilledWithTheSourceCopied) {
    const TraceForcedHitEvent base{.chrnum = 12, .hitPart = 9, .texture = 7, .mtxIndex = 2};
    // Three events: one with its aim in local terms only, one without an aim, and one that also
    // has the world vectors. They show that the hook stores the vectors as given and does not work
    // out the missing ones.
    TraceForcedHitEvent aimOnly = base, none = base, whole = base;
    aimOnly.collision = 1;
    aimOnly.queueNode = aimOnly.model = 1;
    aimOnly.aimValid = whole.aimValid = 1;
    for (TraceForcedHitEvent* e : {&aimOnly, &whole}) {
        // The array is a temporary that lives until the end of the statement, which is long enough
        // because traceCopy3 copies the three values.
        traceCopy3(e->origin, std::array<float, 3>{1, 2, 3}.data());
        traceCopy3(e->point, std::array<float, 3>{4, 5, 6}.data());
        traceCopy3(e->dir, std::array<float, 3>{0, 0, 1}.data());
    }
    traceCopy3(whole.worldOrigin, whole.origin);
    traceCopy3(whole.worldPoint, whole.point);
    traceCopy3(whole.worldDir, whole.dir);
    none.frame = 99; // the hook stamps the frame
    portTraceForcedGuardHitEvent("synthetic", aimOnly);
    portTraceForcedGuardHitEvent("model hit", none);
    portTraceForcedGuardHitEvent(nullptr, whole);
    const json j = evForcedHits();
    const json& a = j["events"][0];
    EXPECT_EQ(a["source"], "synthetic");
    EXPECT_EQ(a["queue_node"], 1);
    EXPECT_EQ(a["hit_node"], 0);
    EXPECT_EQ(a["aim"]["valid"], 1);
    EXPECT_EQ(a["aim"]["point"], json::parse("[4.0,5.0,6.0]"));
    // The aim is marked valid, yet the world origin stays zero because the caller did not fill it.
    EXPECT_EQ(a["aim"]["world_origin"], json::parse("[0.0,0.0,0.0]"));
    EXPECT_EQ(j["events"][1]["source"], "model_hit");
    EXPECT_EQ(j["events"][1]["frame"], 500);
    EXPECT_EQ(j["events"][1]["aim"]["valid"], 0);
    EXPECT_EQ(j["events"][1]["aim"]["world_point"], json::parse("[0.0,0.0,0.0]"));
    EXPECT_EQ(j["events"][2]["source"], "unknown");
    EXPECT_EQ(j["events"][2]["aim"]["world_point"], json::parse("[4.0,5.0,6.0]"));
}

TEST_F(TraceEvents, SpawnsCarryTheNewChrAndItsRooms) {
    StanTile tile{};
    // The tile's room, 6, differs from the prop's rooms, 2 and 3, so the output shows which source
    // each room field was taken from.
    tile.room = 6;
    chrProp_.rooms[0] = 2;
    chrProp_.rooms[1] = 3;
    // The hook is given only the address of a list and has to find its id. An entry of the global
    // table makes the expected id known and sets the global mark.
    const uint8_t* list = g_GlobalAILists[0].list;
    ASSERT_NE(list, nullptr);
    TraceSpawnEvent made = evSpawn(5, 6, 0xA0u, 7), noSlot = evSpawn(5, -1, 0, 0);
    for (TraceSpawnEvent* e : {&made, &noSlot}) {
        e->sourceChr = 1;
        e->targetChr = 2;
        e->body = 3;
        e->head = 4;
        traceCopy3(e->orig, std::array<float, 3>{1, 2, 3}.data());
    }
    made.finalValid = 1;
    traceCopy3(made.final, std::array<float, 3>{4, 5, 6}.data());
    // Stamped from the prop, the tile and the list, whatever the caller left there.
    noSlot.success = noSlot.roomCount = 1;
    noSlot.chrnum = 12;
    portTraceGuardSpawnEvent("clone", "scripted", &tile, list, &chrProp_, made);
    // With neither tile, list nor prop the event is still recorded, and the fields taken from them
    // fall back to -1 or 0. The position asked for is kept, which shows where the failed spawn was
    // meant to be.
    portTraceGuardSpawnEvent("clone", "no slot", nullptr, nullptr, nullptr, noSlot);
    const json j = evSpawns();
    const json& ok = j["events"][0];
    EXPECT_EQ(ok["success"], 1);
    EXPECT_EQ(ok["chrnum"], 12);
    EXPECT_EQ(ok["flags"], "0x000000A0");
    EXPECT_EQ(ok["ai"]["list"], g_GlobalAILists[0].id);
    EXPECT_EQ(ok["ai"]["global"], 1);
    EXPECT_EQ(ok["room"], json::parse(R"({"stan":6,"first":2,"count":2})"));
    EXPECT_EQ(ok["final_valid"], 1);
    EXPECT_EQ(ok["final"], json::parse("[4.0,5.0,6.0]"));
    const json& failed = j["events"][1];
    EXPECT_EQ(failed["reason"], "no_slot");
    EXPECT_EQ(failed["success"], 0);
    EXPECT_EQ(failed["chrnum"], -1);
    EXPECT_EQ(failed["ai"], json::parse(R"({"list":-1,"global":0})"));
    EXPECT_EQ(failed["room"], json::parse(R"({"stan":-1,"first":-1,"count":0})"));
    EXPECT_EQ(failed["final_valid"], 0);
    EXPECT_EQ(failed["orig"], json::parse("[1.0,2.0,3.0]"));
}

TEST_F(TraceEvents, DropsCarryTheGlobalTimerAndTheChildsState) {
    g_MaxNumRooms = 8;
    // Only room 5 is rendered, while the weapon lies in rooms 4 and 5. That separates the two
    // marks: any_rendered is 1, but first_rendered is 0 because the first room is 4.
    for (int r = 0; r < 8; ++r) g_BgRoomInfo[r].rendered = r == 5;
    StanTile tile{};
    tile.room = 4;
    weaponProp_.floorTile = &tile;
    weaponProp_.rooms[0] = 4;
    weaponProp_.rooms[1] = 5;
    weapon_.base.mtx = {};
    // The basis in the output holds the length of each matrix row. The first row, 3 and 4, gives
    // the square root of 9 + 16, which is 5; the others give 2 and 1.
    weapon_.base.mtx.m[0][0] = 3.0f;
    weapon_.base.mtx.m[0][1] = 4.0f;
    weapon_.base.mtx.m[1][1] = 2.0f;
    weapon_.base.mtx.m[2][2] = 1.0f;

    portTraceGuardDropHeldBegin(&chr_);
    // The chr's prop is passed twice, so both the owner and next_type, 3, come from it.
    portTraceGuardDropHeldChild(&chr_, &weaponProp_, &chrProp_, 1, &chrProp_);
    portTraceGuardDropHeldClear(nullptr);
    const json j = evDrops();
    ASSERT_EQ(j["count"], 3);
    const json& begin = j["events"][0];
    EXPECT_EQ(begin["frame"], 7000);
    EXPECT_EQ(begin["phase"], "begin");
    EXPECT_EQ(begin["state"], json::parse(R"({"action":1,"hidden":16,"damage":1.5,"maxdamage":4.0})"));
    // With no child yet, the position is that of the chr's own prop and the child's type is -1.
    EXPECT_EQ(begin["child"]["pos"], json::parse("[10.0,20.0,30.0]"));
    EXPECT_EQ(begin["child"]["type"], -1);
    EXPECT_EQ(begin["room"], json::parse(R"({"stan":-1,"first":-1,"count":0,"any_rendered":0,"first_rendered":0,
                                            "rooms":[]})"));
    const json& child = j["events"][1];
    EXPECT_EQ(child["child"], json::parse(R"({"type":4,"detail":17,"dropped":1,"runtime":"0x00001234","next_type":3,
                                             "pos":[1.0,2.0,3.0],"scale":0.25,"basis":[5.0,2.0,1.0]})"));
    EXPECT_EQ(child["owner"], json::parse(R"({"type":3,"chrnum":12,"obj":-1})"));
    EXPECT_EQ(child["room"], json::parse(R"({"stan":4,"first":4,"count":2,"any_rendered":1,"first_rendered":0,
                                            "rooms":[4,5]})"));
    const json& clear = j["events"][2];
    EXPECT_EQ(clear["phase"], "clear");
    // Clearing without a chr still leaves an event, with its chr number and action at -1.
    EXPECT_EQ(clear["chrnum"], -1);
    EXPECT_EQ(clear["state"]["action"], -1);
}

TEST_F(TraceEvents, PropRoomSummaries) {
    g_MaxNumRooms = 8;
    for (int r = 0; r < 8; ++r) g_BgRoomInfo[r].rendered = r == 2;
    StanTile tile{};
    tile.room = 2;
    PropRecord player{};
    player.type = kPropPlayer;
    // This player prop has no record, so no chr can be reached through it, and its room list is
    // empty. The room then comes from the floor tile, as "[2]" with a count of 1.
    player.floorTile = &tile;
    std::memset(player.rooms, PROP_NO_ROOM, sizeof player.rooms);
    // A weapon prop with a tile but no rooms. Unlike the player it does not fall back to the tile:
    // the list stays empty, though stan still reports room 2.
    PropRecord noRooms = weaponProp_;
    noRooms.floorTile = &tile;
    PropRecord three = weaponProp_;
    three.floorTile = &tile;
    // Room 7 comes first and is not rendered while room 2 after it is, so any is 1 and
    // firstRendered is 0. The rooms keep their stored order.
    three.rooms[0] = 7;
    three.rooms[1] = 2;
    three.rooms[2] = 6;
    const struct {
        const char* what;
        PropRecord* prop;
        const char* text;
        int32_t count, first, stan, any, firstRendered;
    } cases[] = {
        {"null", nullptr, "[]", 0, -1, -1, 0, 0},
        {"no rooms", &noRooms, "[]", 0, -1, 2, 0, 0},
        {"player without a chr: its tile's room", &player, "[2]", 1, 2, 2, 1, 1},
        {"three rooms", &three, "[7,2,6]", 3, 7, 2, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char text[TRACE_PROP_ROOMS_BYTES];
        // No case expects a 9, so an output that the function leaves unwritten fails its
        // comparison.
        int32_t count = 9, first = 9, stan = 9, any = 9, firstRendered = 9;
        traceBuildPropRoomsJson(c.prop, text, &count, &first, &stan, &any, &firstRendered);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(stan, c.stan);
        EXPECT_EQ(any, c.any);
        EXPECT_EQ(firstRendered, c.firstRendered);
    }
}

TEST_F(TraceEvents, IntroRenderAndReactionLatchRecordWithTracingOff) {
    pcSetTraceStatePath(nullptr);
    // The stored frame is one higher, 42: the render counts towards the line that comes after
    // frame 41.
    s_traceFrame = 41;
    portTraceTavoIntroRendered(nullptr, 1);
    // A null chr is not counted, so the two calls below bring the count to 2, and the later one
    // sets the last pass to 0.
    EXPECT_EQ(s_tavoIntroRenderCount, 0);
    portTraceTavoIntroRendered(&chr_, 1);
    portTraceTavoIntroRendered(&chr_, 0);
    EXPECT_EQ(s_tavoIntroRenderCount, 2);
    EXPECT_EQ(s_tavoIntroLastPass, 0);
    EXPECT_EQ(s_tavoIntroLastChrnum, 12);
    EXPECT_EQ(s_tavoIntroLastTraceFrame, 42);
    // TearDown does not put this counter back, so it is done here.
    s_traceFrame = 0;

    // Each condition has its own bit: near miss 1, heard target 2, a seen shot 4 and a seen death
    // 8, which make 15 together. Seeing counts from chr number 0 upwards, and the unrelated flag
    // 0x100 in the last row adds nothing.
    const struct {
        uint32_t flags;
        uint16_t hidden;
        int16_t seeShot, seeDie;
        uint8_t bits;
    } cases[] = {
        {0, 0, -1, -1, 0},
        {ChrFlag::NEAR_MISS, 0, -1, -1, 1},
        {0, ChrHiddenFlag::HEARD_TARGET, -1, -1, 2},
        {0, 0, 0, -1, 4},
        {0, 0, -1, 3, 8},
        {ChrFlag::NEAR_MISS | 0x100, ChrHiddenFlag::HEARD_TARGET, 5, 0, 15},
    };
    for (const auto& c : cases) {
        chr_.chrflags = c.flags;
        chr_.hidden = c.hidden;
        chr_.chrseeshot = c.seeShot;
        chr_.chrseedie = c.seeDie;
        // The latch only adds bits, so without this each row would also show those of the rows
        // before it.
        s_traceChrReactLatched[12] = 0;
        portTraceLatchChrReaction(&chr_);
        EXPECT_EQ(s_traceChrReactLatched[12], c.bits);
    }
    // Latched bits add up until the line clears them; chr numbers outside the table are ignored.
    chr_.chrflags = ChrFlag::NEAR_MISS;
    chr_.hidden = 0;
    chr_.chrseeshot = chr_.chrseedie = -1;
    portTraceLatchChrReaction(&chr_);
    // The chr now has only the near miss, bit 1, and the 15 of the last row remains.
    EXPECT_EQ(s_traceChrReactLatched[12], 15);
    chr_.chrnum = 1000;
    portTraceLatchChrReaction(&chr_);
    portTraceLatchChrReaction(nullptr);
}

// Compared as plain text because evMember would hide the key and the trailing comma, and the full
// line depends on both. The impact list has two counts and two arrays but a single overflow.
TEST_F(TraceEvents, EmptyListsPrintTheirHeadAndClose) {
    const struct {
        const char* (*build)(char*, size_t);
        size_t cap;
        const char* text;
    } cases[] = {
        {traceBuildSpawnJson, TRACE_SPAWN_JSON_BYTES, R"("spawn":{"count":0,"overflow":0,"events":[]},)"},
        {traceBuildShotJson, TRACE_SHOT_JSON_BYTES, R"("shot":{"count":0,"overflow":0,"events":[]},)"},
        {traceBuildBulletImpactJson, TRACE_IMPACT_JSON_BYTES,
         R"("impact":{"create_count":0,"render_count":0,"overflow":0,"creates":[],"renders":[]},)"},
        {traceBuildProjectileJson, TRACE_PROJECTILE_JSON_BYTES,
         R"("projectile":{"motion_count":0,"overflow":0,"motions":[]},)"},
        {traceBuildHitJson, TRACE_HIT_JSON_BYTES, R"("hit":{"count":0,"overflow":0,"events":[]},)"},
        {traceBuildForcedHitJson, TRACE_FORCED_HIT_JSON_BYTES,
         R"("forced_hit":{"count":0,"overflow":0,"events":[]},)"},
        {traceBuildDropJson, TRACE_DROP_JSON_BYTES, R"("drop":{"count":0,"overflow":0,"events":[]},)"},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.build(s_evBuf, c.cap), c.text);
}

TEST_F(TraceEvents, AListPastItsBufferPrintsItsFallbackAndTheLineStillParses) {
    evShot("queued_hit");
    evShot("queued_hit");
    evHitApply(&chr_, 1, 1, 2.0f, 4.0f);
    // Room enough for a fallback but not for an event. The fallback's overflow of 1 is a mark and
    // not a count: two shots were recorded and both are lost.
    char small[200];
    EXPECT_STREQ(traceBuildShotJson(small, sizeof small), R"("shot":{"count":0,"overflow":1,"events":[]},)");
    EXPECT_EQ(s_traceEvents.shot.count, 0) << "emptied by the fallback too";
    EXPECT_STREQ(traceBuildHitJson(small, sizeof small), R"("hit":{"count":0,"overflow":1,"events":[]},)");

    // The impact fallback also leaves the pending material alone; a normal formatting drops it.
    portTraceBulletImpactMaterial(1, 2, 3);
    // The creation takes material 1, 2, 3 with it, so the 4, 5, 6 set next is still pending when
    // the list is formatted.
    evImpactCreate(0);
    portTraceBulletImpactMaterial(4, 5, 6);
    EXPECT_STREQ(traceBuildBulletImpactJson(small, sizeof small),
                 R"("impact":{"create_count":0,"render_count":0,"overflow":1,"creates":[],"renders":[]},)");
    EXPECT_EQ(s_tracePendingImpactMaterial.valid, 1);
    evImpacts();
    EXPECT_EQ(s_tracePendingImpactMaterial.valid, 0);

    // Too small for the fallback as well: the member is left out and the line is still JSON.
    evShot("queued_hit");
    char tiny[8];
    EXPECT_STREQ(traceBuildShotJson(tiny, sizeof tiny), "");

    TraceStateLine line;
    evShot("queued_hit");
    // A slot keeps the pointer to the text, so the two lists need separate buffers, and neither
    // may be used again before the line is formatted.
    line.slots[static_cast<int>(TraceSlot::Shot)] = traceBuildShotJson(small, sizeof small);
    line.slots[static_cast<int>(TraceSlot::Hit)] = traceBuildHitJson(s_evBuf, TRACE_HIT_JSON_BYTES);
    static char full[TRACE_FULL_LINE_BYTES];
    const size_t len = traceFormatFullLine(line, full, sizeof full);
    const json parsed = json::parse(std::string(full, len), nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << full;
    EXPECT_EQ(parsed["shot"]["overflow"], 1);
    // The hits went with the earlier fallback, so this list is empty, although it is now built
    // with its full size.
    EXPECT_EQ(parsed["hit"]["count"], 0);
}

TEST_F(TraceEvents, EventsWaitForTheFirstFullLineInPlay) {
    // Recorded while the title runs: the lines outside play hold no list and empty no table.
    portTraceGuardSpawnEvent("setup", "title", nullptr, nullptr, nullptr, evSpawn(1, 1, 0, 3));
    evShot("bg_candidate");
    portTraceGuardDropHeldBegin(&chr_);
    TraceStateLine title;
    title.inPlay = 0;
    // Outside play the gathering leaves the seven slots null. The tables stay as they are, so the
    // line in play below still finds the three events.
    traceGatherFullMembers(&title);
    for (TraceSlot s : {TraceSlot::Spawn, TraceSlot::Shot, TraceSlot::Impact, TraceSlot::Projectile, TraceSlot::Hit,
                        TraceSlot::ForcedHit, TraceSlot::Drop})
        EXPECT_EQ(title.slots[static_cast<int>(s)], nullptr);

    TraceStateLine play;
    play.inPlay = 1;
    traceGatherFullMembers(&play);
    static char full[TRACE_FULL_LINE_BYTES];
    const size_t len = traceFormatFullLine(play, full, sizeof full);
    // The ordered json type keeps the keys as they stand in the text. The plain one sorts them,
    // and the order of the lists could not be checked.
    const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(std::string(full, len), nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << full;
    std::vector<std::string> keys;
    for (const auto& item : parsed.items()) keys.push_back(item.key());
    const std::vector<std::string> lists = {"spawn", "shot", "impact", "projectile", "hit", "forced_hit", "drop"};
    const auto at = std::find(keys.begin(), keys.end(), "spawn");
    // Makes sure that seven keys follow before a range of seven is taken. If "spawn" is missing,
    // at is the end, the difference is 0 and the test stops here.
    ASSERT_GE(keys.end() - at, 7) << full;
    EXPECT_EQ(std::vector<std::string>(at, at + 7), lists);
    EXPECT_EQ(parsed["spawn"]["events"][0]["reason"], "title");
    EXPECT_EQ(parsed["shot"]["count"], 1);
    EXPECT_EQ(parsed["drop"]["events"][0]["frame"], 7000);

    // The first line in play took the events with it, so the next one has an empty shot list,
    // present but with a count of 0.
    TraceStateLine next;
    next.inPlay = 1;
    traceGatherFullMembers(&next);
    EXPECT_STREQ(next.slots[static_cast<int>(TraceSlot::Shot)], R"("shot":{"count":0,"overflow":0,"events":[]},)");
}

} // namespace
