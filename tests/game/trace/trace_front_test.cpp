// The state trace's front-end, intro, title and hand members on the fixture stage: the swirl walk with
// its limit and hash, the intro's defaults off the stage while the front end and title stay live, the
// selected intro camera's index, and the hands' blocks with the fill-stamp rule.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "game/boss/boss.h"
#include "game/front/front.h"
#include "game/front/front_rules.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lv/lv.h"
#include "game/player/player.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/trace/trace.h"
#include "platform/boot/crash.h"
#include "platform/diag/diag.h"
#include "platform/diag/diag_local.h"
#include "support/prop_stage.h"

namespace {

constexpr int32_t kStage = testsupport::kPropStage;
// hashOf starts from this seed, so it is also the hash of a swirl list that exists but has no kind
// 3 entries.
constexpr uint64_t kSeed = 0x14650FB0739D0383ull;

// Puts the program into play on the prop stage before each test. The tests set globals directly,
// then read them back through gather() and, where the JSON form matters, line().
class TraceFront : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(testsupport::propStageBoot(), "");
        testsupport::propStageLoad(1);
        set_cur_player(0);
        ASSERT_NE(g_CurrentPlayer, nullptr);
        g_StageNum = kStage;
        g_CurrentStageToLoad = kStage;
        // Menu 11 together with kStage is what these tests use as play. Switching to menu 4 or to
        // the title stage makes the gather leave play-only blocks at their defaults.
        current_menu = 11;
        gamemode = 0;
        menu_update = maybe_prev_menu = -1;
        savedSwirl_ = g_IntroSwirl;
        savedIndex_ = intro_camera_index;
    }
    // The tests point g_IntroSwirl at vectors local to their bodies, so the saved pointer must go
    // back before anything else reads it. The stage and menus are left out of play.
    void TearDown() override {
        g_IntroSwirl = savedSwirl_;
        intro_camera_index = savedIndex_;
        g_StageNum = LV_TITLE_STAGE;
        current_menu = gamemode = menu_update = maybe_prev_menu = -1;
    }
    // Both passes fill the same line object, and the globals are read at the moment of the call,
    // so a test must set its state first and gather again after each change.
    static TraceStateLine gather() {
        TraceStateLine l;
        traceGatherMembers(&l, -1);
        traceGatherFullMembers(&l);
        return l;
    }
    static nlohmann::ordered_json line(const TraceStateLine& l) {
        // The formatter writes into this buffer and returns the length, which bounds the string
        // handed to the parser. The parsed JSON owns its values, so reusing the static buffer on
        // the next call leaves earlier results intact.
        static char buf[TRACE_FULL_LINE_BYTES];
        return nlohmann::ordered_json::parse(std::string(buf, traceFormatFullLine(l, buf, sizeof buf)));
    }
    // These initial values matter when an assertion in SetUp fails before the save: googletest
    // still runs TearDown, which then restores null and 0.
    IntroSwirlRecord* savedSwirl_ = nullptr;
    int32_t savedIndex_ = 0;
};

// Swirl entries of kind 3 whose words tell them apart.
std::vector<IntroSwirlRecord> swirlList(int kind3, int32_t tailKind) {
    std::vector<IntroSwirlRecord> list;
    // Each field depends on i in its own way, so a wrong entry or swapped field shows up. For i =
    // 4 the entry has flags 4, offset (4, 8, -1.5), tension 1.0, duration 64 and pad 0.
    for (int i = 0; i < kind3; ++i)
        list.push_back({3, i, {float(i), 2.0f * float(i), -1.5f}, 0.25f * float(i), 60.0f + float(i), i % 3 - 1});
    // The tail ends the walk when its kind is not 3. With tail kind 3 the list has no terminator,
    // and only the entry limit can stop the walk.
    list.push_back({tailKind, 0, {}, 0, 0, 0});
    return list;
}

// Recomputes the expected hash independently, over the first n entries only. Each entry is taken
// as eight raw 32-bit words, so the floats count by bit pattern; each word is XORed in before the
// multiply, which makes the order of words and entries matter.
uint64_t hashOf(const std::vector<IntroSwirlRecord>& list, int n) {
    uint64_t h = kSeed;
    for (int i = 0; i < n; ++i) {
        uint32_t words[8];
        std::memcpy(words, &list[size_t(i)], sizeof words);
        for (uint32_t w : words) h = (h ^ w) * 0x100000001B3ull;
    }
    return h;
}

// An index outside 0 to count - 1 falls back to entry 0, and an empty walk gives -1. With five
// entries, index 5 would land on the tail, so 0 is reported; index 4 is still accepted. The
// 65-entry case holds 66 records of kind 3 and must still count 64.
TEST_F(TraceFront, TheSwirlWalkStopsAtSixtyFourEntriesOrAnotherKind) {
    const struct {
        const char* what;
        int kind3;
        int32_t tail, cameraIndex;
        int count, index;
    } cases[] = {
        {"65 of kind 3", 65, 3, 2, 64, 2},
        {"an index beyond the count", 5, 9, 5, 5, 0},
        {"a negative index", 5, 9, -1, 5, 0},
        {"the last entry", 5, 9, 4, 5, 4},
        {"another kind first", 0, 2, 0, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<IntroSwirlRecord> list = swirlList(c.kind3, c.tail);
        // The global borrows the vector's storage, which is gone at the end of this iteration, so
        // each pass sets it again before gathering.
        g_IntroSwirl = list.data();
        intro_camera_index = c.cameraIndex;
        const nlohmann::ordered_json swirl = line(gather())["intro"]["setup"]["swirl"];
        EXPECT_EQ(swirl["present"], 1);
        EXPECT_EQ(swirl["count"], c.count);
        char hash[24];
        // The text needs 19 bytes: the prefix, 16 zero-padded digits and the terminator.
        std::snprintf(hash, sizeof hash, "0x%016llX", static_cast<unsigned long long>(hashOf(list, c.count)));
        EXPECT_EQ(swirl["hash"], hash);
        const nlohmann::ordered_json& current = swirl["current"];
        EXPECT_EQ(current["index"], c.index);
        // With no entry to select, the whole block must equal its defaults, including pad -1.
        // Comparing the full object also catches a missing or extra key.
        if (c.index < 0) {
            EXPECT_EQ(current, nlohmann::ordered_json::parse(
                                   R"({"index":-1,"flags":0,"pos":[0.0,0.0,0.0],"curve":0.0,"duration":0.0,"pad":-1})"));
            continue;
        }
        const IntroSwirlRecord& e = list[size_t(c.index)];
        EXPECT_EQ(current["flags"], e.flags);
        EXPECT_EQ(current["pos"], nlohmann::ordered_json::array({e.offset.x, e.offset.y, e.offset.z}));
        EXPECT_FLOAT_EQ(current["curve"].get<float>(), e.tension);
        EXPECT_FLOAT_EQ(current["duration"].get<float>(), e.duration);
        EXPECT_EQ(current["pad"], e.pad);
    }
    // A null list hashes to plain zero, unlike a present but empty one, which gives the seed.
    g_IntroSwirl = nullptr;
    EXPECT_EQ(line(gather())["intro"]["setup"]["swirl"]["hash"], "0x0000000000000000");
}

TEST_F(TraceFront, OnTheTitleStageTheIntroKeepsItsDefaultsWhileFrontAndTitleAreLive) {
    std::vector<IntroSwirlRecord> list = swirlList(3, 9);
    // Three readable entries are in place, so a default swirl block on the title stage comes from
    // the stage check and not from a lack of data.
    g_IntroSwirl = list.data();
    const float savedX = g_TitleX;
    const int16_t savedWave = gunbarrel_dot_timer;
    g_TitleX = 880.0f;
    gunbarrel_dot_timer = -200;
    g_StageNum = LV_TITLE_STAGE;
    current_menu = 4;
    g_MenuTimer = 33;
    selected_stage = 5;
    const nlohmann::ordered_json l = line(gather());
    TraceStateLine nothing;
    // The transition timer is carried even on the title stage, so the otherwise default line takes
    // the live value before the comparison.
    nothing.intro.timer = camera_transition_timer;
    nlohmann::ordered_json defaults = line(nothing)["intro"];
    // The three tavo_render members are copied from the gathered line, which takes them out of the
    // comparison; every other intro member must match its default.
    defaults["tavo_render_count"] = l["intro"]["tavo_render_count"];
    defaults["tavo_render_chrnum"] = l["intro"]["tavo_render_chrnum"];
    defaults["tavo_render_pass"] = l["intro"]["tavo_render_pass"];
    EXPECT_EQ(l["intro"], defaults);
    EXPECT_EQ(l["front"]["menu"], 4);
    EXPECT_EQ(l["front"]["menu_timer"], 33);
    EXPECT_EQ(l["front"]["stage"], 5);
    EXPECT_EQ(l["front"]["loaded_stage"], LV_TITLE_STAGE);
    EXPECT_EQ(l["title"]["title_x"], 880.0);
    EXPECT_EQ(l["title"]["wave"], -200);
    // In play the same swirl is read.
    g_StageNum = kStage;
    current_menu = 11;
    EXPECT_EQ(line(gather())["intro"]["setup"]["swirl"]["count"], 3);
    g_TitleX = savedX;
    gunbarrel_dot_timer = savedWave;
    g_MenuTimer = 0;
}

TEST_F(TraceFront, BeforeItsFirstDrawAHandIsZeroAndAZeroStampMakesARecordInvalid) {
    portResetViewmodelTrace(0, 0, 0);
    portResetViewmodelTrace(1, 0, 0);
    const nlohmann::ordered_json fresh = line(gather());
    for (const char* key : {"wr_valid", "wr_item", "wl_valid", "wl_hold", "wl_depth"}) EXPECT_EQ(fresh[key], 0) << key;
    EXPECT_EQ(fresh["wr_raw"]["flags"], 0);
    EXPECT_EQ(fresh["wl_sw7_basis"], nlohmann::ordered_json::parse("[[0.0,0.0,0.0],[0.0,0.0,0.0],[0.0,0.0,0.0]]"));
    EXPECT_EQ(fresh["wr_mtx"]["count"], 0);

    // The same draw stamped and unstamped: only the valid flag differs.
    HandRecord& hand = g_CurrentPlayer->hands[1];
    hand.trigger = 1;
    hand.magazine = 6;
    const int32_t savedFrame = g_frame_count_diag;
    // Hand 1 is the left. The diagnostic frame count is the stamp the draw records, so it has to
    // be set before the update; the result is then read back through a full gather.
    auto drawnLeft = [&](int32_t frame) {
        g_frame_count_diag = frame;
        portUpdateViewmodelTrace(1, 2, &hand, nullptr, nullptr, nullptr);
        return gather().hands[1];
    };
    const TraceHand stamped = drawnLeft(77);
    const TraceHand unstamped = drawnLeft(0);
    g_frame_count_diag = savedFrame;
    EXPECT_EQ(stamped.valid, 1);
    EXPECT_EQ(unstamped.valid, 0);
    EXPECT_EQ(stamped.hold, 1);
    EXPECT_EQ(stamped.raw.mag, 6);
    EXPECT_EQ(stamped.item, 2);
    // Once valid is levelled, the two blocks must match byte for byte. A zero stamp therefore
    // clears only the flag and leaves the drawn data in place.
    TraceHand same = unstamped;
    same.valid = 1;
    EXPECT_EQ(std::memcmp(&same, &stamped, sizeof same), 0);
    // The right hand's block is untouched by the left's draw.
    EXPECT_EQ(gather().hands[0].valid, 0);

    // Outside play both blocks stay zero whatever the records hold.
    current_menu = 4;
    // The last draw was unstamped, so valid would be 0 in any case. The magazine is the telling
    // check: the record still holds 6, yet the gathered block reads 0.
    const TraceStateLine outside = gather();
    EXPECT_EQ(outside.hands[1].valid, 0);
    EXPECT_EQ(outside.hands[1].raw.mag, 0);
    portResetViewmodelTrace(1, 0, 0);
}

TEST_F(TraceFront, TheSelectedIntroCameraIsCountedFromTheEndOfItsList) {
    // Three camera records, newest first, linked through their next slot.
    alignas(8) std::array<std::array<uint8_t, 56>, 3> records{};
    // The index is count - 1 - position in the list: with three records the head gives 3 - 1 - 0 =
    // 2 and the tail gives 0. At 56 bytes each, a multiple of 8, all the records keep the
    // alignment their pointers need.
    for (size_t i = 0; i < records.size(); ++i) {
        IntroRecord* next = i + 1 < records.size() ? reinterpret_cast<IntroRecord*>(records[i + 1].data()) : nullptr;
        std::memcpy(records[i].data() + kIntroCameraNext, &next, sizeof next);
        // Only the middle record names a pad, so it alone should lead to a pad lookup; the others
        // use -1 for none.
        const int32_t pad = i == 1 ? 0 : -1;
        std::memcpy(records[i].data() + kIntroCameraPad, &pad, sizeof pad);
        const float yaw = 0.5f * float(i);
        std::memcpy(records[i].data() + kIntroCameraYaw, &yaw, sizeof yaw);
    }
    IntroRecord* savedList = g_CurrentSetupIntroCamera;
    IntroCameraRecord* savedChosen = ptr_random06cam_entry;
    const int32_t savedCount = g_SetupIntroCameraCount;
    g_CurrentSetupIntroCamera = reinterpret_cast<IntroRecord*>(records[0].data());
    const struct {
        const char* what;
        int32_t count;
        const uint8_t* chosen;
        int index;
    } cases[] = {
        {"the newest record is the last index", 3, records[0].data(), 2},
        {"the middle one", 3, records[1].data(), 1},
        {"the oldest is index 0", 3, records[2].data(), 0},
        {"a record not in the list", 3, nullptr, -1},
    };
    // A selected record outside the list: it still counts as present, but the search never meets
    // it, so the index is -1.
    alignas(8) uint8_t stray[56] = {};
    const int32_t noPad = -1;
    std::memcpy(stray + kIntroCameraPad, &noPad, sizeof noPad);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_SetupIntroCameraCount = c.count;
        ptr_random06cam_entry = reinterpret_cast<IntroCameraRecord*>(const_cast<uint8_t*>(c.chosen ? c.chosen : stray));
        const TraceStateLine::Intro::Camera cam = gather().intro.camera;
        EXPECT_EQ(cam.present, 1);
        EXPECT_EQ(cam.count, c.count);
        EXPECT_EQ(cam.index, c.index);
        if (c.chosen == records[1].data()) {
            EXPECT_EQ(cam.pad, 0);
            EXPECT_FLOAT_EQ(cam.yaw, 0.5f);
            // The pad values come from the loaded stage, so they are compared only when it has
            // pads. A pad without a stan reports room -1.
            if (g_CurrentSetup.pads && g_SetupPadCount > 0) {
                EXPECT_EQ(cam.padPos[0], g_CurrentSetup.pads[0].pos.x);
                EXPECT_EQ(cam.padRoom, g_CurrentSetup.pads[0].stan ? g_CurrentSetup.pads[0].stan->room : -1);
            }
        } else {
            EXPECT_EQ(cam.padRoom, -1);
        }
    }
    // Presence follows the selected record alone: the list and its count are still set here.
    ptr_random06cam_entry = nullptr;
    EXPECT_EQ(gather().intro.camera.present, 0);
    // The list links stack records, so the saved head must be back before this test returns.
    g_CurrentSetupIntroCamera = savedList;
    ptr_random06cam_entry = savedChosen;
    g_SetupIntroCameraCount = savedCount;
}

} // namespace
