// The player and camera lists: frame ranges that must run upward, the optional and lenient trailing
// fields of each list, appending a second list after the first, and the camera-mode words.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "platform/automation/automation.h"
#include "tests/platform/automation/auto_list_parse.h"

namespace {

using autotest::parse;

// Checks the lists that face, move, warp and equip the player, and the words that name a camera
// mode. Single lists go through autotest::parse, which returns the kept events and whether a
// problem was reported; the append test calls the typed parsers directly, because there one array
// and its count must carry over from call to call. Ranges must run upward: "20-18" ends the list,
// so in "5:1:2:3,20-18:1:2:3,30:1:2:3" only frame 5 survives. An empty offset reads 0 and keeps
// its item.
TEST(PlayerScriptLists, FaceCoordinateRangesRunUpwardAndOffsetsAreLenient) {
    struct Case {
        const char* text;
        std::vector<int32_t> frames;
        bool reported;
        float yawOffset, pitchOffset; // of the last event
    } cases[] = {
        {"18-20:1:2:3", {18, 19, 20}, false, 0, 0},
        {"20-18:1:2:3", {}, true, 0, 0},
        {"5:1:2:3,20-18:1:2:3,30:1:2:3", {5}, true, 0, 0},
        {"5:1:2:3:45:-10", {5}, false, 45, -10},
        {"5:1:2:3::-10", {5}, false, 0, -10}, // an offset without digits reads 0 and the item stays
        {"5:1:2:3:x", {5}, true, 0, 0},       // ... but what follows must still be a separator
        {"5:1:2", {}, true, 0, 0},            // z missing
        {"5:1:y:3", {}, true, 0, 0},
    };
    for (const Case& c : cases) {
        bool reported = false;
        const auto events = parse<PcScriptedFaceCoordEvent>(g_autoFaceCoordSyntax, c.text, nullptr, &reported);
        std::vector<int32_t> frames;
        for (const auto& e : events) frames.push_back(e.ev.frame);
        EXPECT_EQ(frames, c.frames) << c.text;
        EXPECT_EQ(reported, c.reported) << c.text;
        if (!events.empty()) {
            EXPECT_FLOAT_EQ(events.back().x, 1.0f) << c.text;
            EXPECT_FLOAT_EQ(events.back().z, 3.0f) << c.text;
            EXPECT_FLOAT_EQ(events.back().yawOffset, c.yawOffset) << c.text;
            EXPECT_FLOAT_EQ(events.back().pitchOffset, c.pitchOffset) << c.text;
        }
    }
}

// fieldsGiven counts the fields after the frame: five are required, the sixth is the height and
// the seventh the pad. It tells a height that was left out (5 fields, height 0) from one that was
// written. The pad is stricter than the offsets of the face list, as a bare colon there drops the
// item.
TEST(PlayerScriptLists, ForcePlayerNeedsFiveRealsAndKnowsWhetherAHeightCame) {
    struct Case {
        const char* text;
        int32_t events;
        bool reported;
        int32_t fieldsGiven;
        float height;
        int32_t pad;
    } cases[] = {
        {"10:1:2:3:90:-5", 1, false, 5, 0, -1},
        {"10:1:2:3:90", 0, true, 0, 0, -1}, // the pitch is missing
        {"10:1:2:3:90:x", 0, true, 0, 0, -1},
        {"10:1:2:3:90:-5:0.5", 1, false, 6, 0.5f, -1},
        {"10:1:2:3:90:-5:150:10003", 1, false, 7, 150, 10003},
        {"10:1:2:3:90:-5:150:", 0, true, 0, 0, -1}, // a pad field without digits
        {"10-12:1:2:3:90:-5,20:1:2:3:4:5", 4, false, 5, 0, -1},
        {"12-10:1:2:3:90:-5", 0, true, 0, 0, -1},
    };
    for (const Case& c : cases) {
        bool reported = false;
        const auto events =
            parse<PcScriptedForcePlayerEvent>(g_autoForcePlayerSyntax, c.text, &g_autoForcePlayerDefaults, &reported);
        // "10-12" expands to three events and frame 20 adds one, which makes the 4 in the table.
        ASSERT_EQ(int32_t(events.size()), c.events) << c.text;
        EXPECT_EQ(reported, c.reported) << c.text;
        if (events.empty()) continue;
        // The first event is the one to check: in the row with two items the last event has yaw 4
        // and pitch 5, which would not match the fixed 90 and -5 below.
        EXPECT_EQ(events[0].fieldsGiven, c.fieldsGiven) << c.text;
        EXPECT_FLOAT_EQ(events[0].yaw, 90.0f) << c.text;
        EXPECT_FLOAT_EQ(events[0].pitch, -5.0f) << c.text;
        EXPECT_FLOAT_EQ(events[0].height, c.height) << c.text;
        EXPECT_EQ(events[0].pad, c.pad) << c.text;
    }
}

// Each call returns the number of events it added, while count holds the running total and also
// tells the next call where to write. One event and then the range 20-22 give returns of 1 and 3
// and a count of 4.
TEST(PlayerScriptLists, TheTypedParsersAppendAfterTheEventsAlreadyThere) {
    PcScriptedFaceCoordEvent coords[4] = {};
    int32_t count = 0;
    EXPECT_EQ(pcParseScriptedFaceCoordEvents("10:1:2:3", coords, &count, "HALVO_AUTO_FACE_COORD_SCRIPT"), 1);
    EXPECT_EQ(pcParseScriptedFaceCoordEvents("20-22:4:5:6:7", coords, &count, "HALVO_AUTO_FACE_COORD_SCRIPT_EXTRA"),
              3);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(coords[0].ev.frame, 10);
    EXPECT_EQ(coords[3].ev.frame, 22);
    EXPECT_FLOAT_EQ(coords[3].yawOffset, 7.0f);

    // The second list is cut at the array's end.
    PcScriptedForcePlayerEvent forced[3] = {};
    // The count belongs to the array it is passed with. Left at 4 from the list above, it would
    // exceed the three slots of this one.
    count = 0;
    testing::internal::CaptureStderr();
    pcParseScriptedForcePlayerEvents("1:0:0:0:0:0", std::span(forced, 3), &count, "HALVO_AUTO_FORCE_PLAYER_SCRIPT");
    pcParseScriptedForcePlayerEvents("5-9:0:0:0:0:0", std::span(forced, 3), &count,
                                     "HALVO_AUTO_FORCE_PLAYER_SCRIPT_EXTRA");
    const std::string err = testing::internal::GetCapturedStderr();
    // The first list fills one slot, so only frames 5 and 6 of "5-9" fit and the last slot holds
    // 6.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(forced[2].ev.frame, 6);
    // The array was zeroed and no prototype is passed, so the -1 shows that the typed parser
    // applies the list's defaults itself.
    EXPECT_EQ(forced[2].pad, -1);
    EXPECT_NE(err.find("[AUTO] HALVO_AUTO_FORCE_PLAYER_SCRIPT_EXTRA: no room for more than 3 events"),
              std::string::npos)
        << err;
}

TEST(PlayerScriptLists, OptionalAndLenientFieldsOfTheOtherLists) {
    bool reported = false;
    // Warp: the offsets come as right and forward, then a height.
    auto warps = parse<PcScriptedWarpEvent>(g_autoWarpSyntax, "10:3,11:10002:40:-20,12:4:1:2:30", nullptr, &reported);
    ASSERT_EQ(warps.size(), 3u);
    EXPECT_FALSE(reported);
    // The pad counts as a field here, so a warp with only a pad has 1 and one with both offsets
    // has 3.
    EXPECT_EQ(warps[0].fieldsGiven, 1);
    EXPECT_EQ(warps[1].pad, 10002);
    EXPECT_EQ(warps[1].fieldsGiven, 3);
    EXPECT_FLOAT_EQ(warps[1].forward, -20.0f);
    EXPECT_FLOAT_EQ(warps[2].height, 30.0f);

    // Warp near a chr: a distance without digits reads 0, an angle without digits is no angle.
    auto chrs = parse<PcScriptedWarpChrEvent>(g_autoWarpChrSyntax, "10:1,11:1::45,12:1:50:,13:1:50:90", &g_autoWarpChrDefaults,
                                              &reported);
    ASSERT_EQ(chrs.size(), 4u);
    EXPECT_FALSE(reported);
    EXPECT_FLOAT_EQ(chrs[0].distance, AUTO_WARP_CHR_DEFAULT_DISTANCE);
    // Only whether an angle came matters, so the check is against the threshold and not an exact
    // count. The empty distance in "11:1::45" still counts as given, which lets its angle reach
    // the threshold; the bare colon in "12:1:50:" does not.
    EXPECT_LT(chrs[0].fieldsGiven, AUTO_WARP_CHR_ANGLE_FIELDS);
    EXPECT_FLOAT_EQ(chrs[1].distance, 0.0f);
    EXPECT_EQ(chrs[1].fieldsGiven, AUTO_WARP_CHR_ANGLE_FIELDS);
    EXPECT_FLOAT_EQ(chrs[1].angle, 45.0f);
    EXPECT_LT(chrs[2].fieldsGiven, AUTO_WARP_CHR_ANGLE_FIELDS);
    EXPECT_EQ(chrs[3].fieldsGiven, AUTO_WARP_CHR_ANGLE_FIELDS);

    // Auto-aim takes semicolons and an automatic-base value; the others end at one.
    auto aims = parse<PcScriptedAutoAimEvent>(g_autoAutoAimSyntax, "10:0x1;20:0", nullptr, &reported);
    ASSERT_EQ(aims.size(), 2u);
    EXPECT_EQ(aims[0].enabled, 1);
    auto ammo = parse<PcScriptedHandAmmoEvent>(g_autoHandAmmoSyntax, "10:0:5:20;20:1:5:20", nullptr, &reported);
    // A semicolon is no separator for this list, so the first item is kept and the list ends with
    // a report before frame 20.
    EXPECT_EQ(ammo.size(), 1u);
    EXPECT_TRUE(reported);
    EXPECT_EQ(parse<PcScriptedHandAmmoEvent>(g_autoHandAmmoSyntax, "10:0:5", nullptr, &reported).size(), 0u);
    // This list takes single frames only, so "10-12" yields no event at all.
    EXPECT_EQ(parse<PcScriptedTankFaceCoordEvent>(g_autoTankFaceSyntax, "10-12:1:2:3", nullptr, &reported).size(), 0u);
    EXPECT_EQ(parse<PcScriptedFaceChrEvent>(g_autoFaceChrSyntax, "10:1:", nullptr, &reported).size(), 1u);
}

// A number must fill the whole text and lie from 3 to 7, so "5x" is refused, and words are matched
// exactly and in lower case. "0x100000005" guards against narrowing too early: its low 32 bits are
// 5, which would pass the range check.
TEST(PlayerScriptLists, CameraModesAreWordsOrWholeNumbersFromThreeToSeven) {
    struct Case {
        const char* text;
        bool valid;
        int32_t mode;
    } cases[] = {
        {"swirl", true, 3},   {"fp", true, 4},      {"death", true, 5},    {"death_sp", true, 5},
        {"death_mp", true, 6}, {"posend", true, 7},  {"end", true, 7},      {"3", true, 3},
        {"7", true, 7},       {"0x5", true, 5},     {"06", true, 6},       {"9", false, 0},
        {"2", false, 0},      {"8", false, 0},      {"5x", false, 0},      {"FP", false, 0},
        {"deaths", false, 0}, {"", false, 0},       {"-5", false, 0},      {"0x100000005", false, 0},
    };
    for (const Case& c : cases) {
        int32_t mode = 0;
        EXPECT_EQ(autoCameraModeFromText(c.text, &mode), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(mode, c.mode) << c.text;
        }
    }
    // A null text is refused like an unknown word and must not be read.
    int32_t mode = 0;
    EXPECT_FALSE(autoCameraModeFromText(nullptr, &mode));
}

} // namespace
