// The cast roll's and the title logo's trace lines: silent without their switches, read once for the
// run, and each line in its format with null phases, vectors, matrices and records printing "?" and
// zeros.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "formats/math_types.h"
#include "game/clock/clock.h"
#include "game/front/front.h"
#include "game/model/model.h"
#include "game/trace/trace.h"
#include "platform/diag/diag.h"
#include "support/switches.h"
#include "support/text_lines.h"

namespace {

using testsupport::setSwitch;

// Runs the cast-roll and logo trace functions with stderr captured and compares the captured text
// with whole expected lines, down to the last digit. The fixture clears both switches and pins the
// two clock globals, because several lines print them. A test then sets the switches it needs,
// makes the calls through a capture, and leaves the clean-up of switches and clock to the fixture.
// The switch helper makes the next trace call look the switch up again, whereas a direct change to
// the environment goes unnoticed, and one test relies on that difference. Expected lines hold real
// addresses, so the records are static objects whose addresses stay put.
constexpr const char* kCastSwitches[] = {"HALVO_TRACE_DISPLAYCAST", "HALVO_TRACE_QUELLSPAR_LOGO_RENDER"};

// GoogleTest allows one stderr capture at a time, so a callback passed here must not call stderrOf
// itself. Fetching the text also ends the capture, which leaves stderr normal for the next call.
std::string stderrOf(const std::function<void()>& calls) {
    testing::internal::CaptureStderr();
    calls();
    return testing::internal::GetCapturedStderr();
}

// Formats a pointer with %p, the form the expected lines use, so the comparison does not depend on
// where an object was placed. A 64-bit address needs at most 19 bytes with its prefix and
// terminator, well inside the 32. Null pointers are written out as "(nil)" in the expectations
// instead.
std::string address(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

// Stands in for all the vectors of the two follow records below. No test compares its numbers with
// literal text; they only have to print the same way twice.
const Coord3d kV{1.5f, -2.0f, 0.25f};

// Every cast-roll function once.
void allCastCalls() {
    // Static, because the model's address is printed: two runs of this function must give
    // identical text for the before-and-after comparison to hold.
    static const Mtxf m{};
    static ModelInstance model{};
    portTraceDisplayCastLoad("body-loaded", 1, 2, 3, -1, 1, 4096);
    portTraceDisplayCastModel("update", 1, 2, 3, -1, 0, &model);
    // Filled by position, so the values follow the declaration order of the record: seven integers
    // from row to timer, then distance, yaw and height as current, start and end. Reordering the
    // fields would silently shift these values.
    portTraceDisplayCastState("init", {1, 0, 4, 7, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    portTraceDisplayCastAnim("post-tick", 1, 5, &model);
    portTraceDisplayCastMatrix("root", 1, 5, &m);
    // A null record still yields its line, so this call counts towards the eight lines expected
    // when the switch is on.
    portTraceDisplayCastRootData("pre-follow", 1, 5, nullptr);
    portTraceDisplayCastFollow("constructor", {1, 5, &kV, &kV, &kV, &kV, &kV, &kV, &kV, &kV});
    portTraceDisplayCastFollowStep("subtick", {1, 5, 1, 1, &kV, &kV, &kV, &kV, &kV, &kV, &kV, &kV, &kV});
}

class CastRollTrace : public testing::Test {
protected:
    void SetUp() override {
        // Cleared before the test as well as after it, so a switch exported in the shell cannot
        // turn on lines that a test expects to be absent.
        testsupport::clearSwitches(kCastSwitches);
        clock_ = g_ClockTimer;
        delta_ = g_GlobalTimerDelta;
        // These two values appear as "clock=2 global_delta=2.000000" in the expected lines;
        // changing them here means changing those strings too.
        g_ClockTimer = 2;
        g_GlobalTimerDelta = 2.0f;
    }
    void TearDown() override {
        testsupport::clearSwitches(kCastSwitches);
        g_ClockTimer = clock_;
        g_GlobalTimerDelta = delta_;
    }
    int32_t clock_ = 0;
    float delta_ = 0;
};

TEST_F(CastRollTrace, WithoutTheirSwitchesNoLineIsWritten) {
    EXPECT_EQ(stderrOf([] {
                  allCastCalls();
                  portTraceQuellsparLogoRender("pre-subdraw", 0, nullptr, nullptr, nullptr, nullptr, nullptr);
              }),
              "");
    // Each switch serves its own lines only.
    setSwitch("HALVO_TRACE_QUELLSPAR_LOGO_RENDER", "");
    EXPECT_EQ(stderrOf(allCastCalls), "");
    // A null value unsets the switch, while the empty string on the next line turns it on: what
    // counts is that the variable exists, not what it holds.
    setSwitch("HALVO_TRACE_QUELLSPAR_LOGO_RENDER", nullptr);
    setSwitch("HALVO_TRACE_DISPLAYCAST", "");
    EXPECT_EQ(
        stderrOf([] { portTraceQuellsparLogoRender("pre-subdraw", 0, nullptr, nullptr, nullptr, nullptr, nullptr); }),
        "");
    // Eight functions, one line apiece. A new call in allCastCalls has to raise this number.
    EXPECT_EQ(testsupport::linesOf(stderrOf(allCastCalls)).size(), 8u);
}

TEST_F(CastRollTrace, ASwitchChangedAfterItsFirstLookUpChangesNothing) {
    // The cast gives both list elements the type const char*; a bare nullptr beside a string
    // literal would leave the list's type undeducible. "0" is used as the set value because it too
    // must switch the trace on.
    for (const char* first : {static_cast<const char*>(nullptr), "0"}) {
        SCOPED_TRACE(first ? "set, then unset" : "unset, then set");
        setSwitch("HALVO_TRACE_DISPLAYCAST", first);
        // This capture does two jobs: it makes the first look-up, which fixes the answer, and it
        // keeps the text to compare with.
        const std::string before = stderrOf(allCastCalls);
        // Changed behind the registry's back, as a program would see it.
        if (first) unsetenv("HALVO_TRACE_DISPLAYCAST");
        else setenv("HALVO_TRACE_DISPLAYCAST", "1", 1);
        EXPECT_EQ(stderrOf(allCastCalls), before);
        // Without this check the equality above would also pass if the trace wrote nothing in
        // either state. Unset must give empty text, and "0" must give some.
        EXPECT_EQ(before.empty(), first == nullptr);
    }
}

// The follow case names only row and timer, so its vector pointers are left null. In the anim case
// a null model gives anim_frames=-1, not 0, while its other numbers print as zero.
TEST_F(CastRollTrace, NullPhasesVectorsMatricesAndRecordsPrintQuestionMarksAndZeros) {
    setSwitch("HALVO_TRACE_DISPLAYCAST", "");
    const std::string zero3 = "(0.000000,0.000000,0.000000)";
    const std::string zero4 = "(0.000000,0.000000,0.000000,0.000000)";
    const struct {
        const char* what;
        std::function<void()> call;
        std::string line;
    } cases[] = {
        {"follow", [] {
             portTraceDisplayCastFollow(nullptr, {.row = 3, .timer = 7});
         },
         "[DISPLAYCAST_FOLLOW] phase=? idx=3 timer=7 clock=2 global_delta=2.000000 root=" + zero3 + " smooth=" + zero3 +
             " delta=" + zero3 + " velocity=" + zero3 + " smooth_velocity=" + zero3 + " target_velocity=" + zero3 +
             " eye=" + zero3 + " at=" + zero3},
        {"matrix", [] { portTraceDisplayCastMatrix(nullptr, 3, 7, nullptr); },
         "[DISPLAYCAST_MATRIX] phase=? idx=3 timer=7 diag=" + zero4 + " row0=" + zero4 + " row1=" + zero4 +
             " row2=" + zero4 + " row3=" + zero4},
        {"anim", [] { portTraceDisplayCastAnim("post-tick", 3, 7, nullptr); },
         "[DISPLAYCAST_ANIM] phase=post-tick idx=3 timer=7 clock=2 global_delta=2.000000 frame=0.000000 framea=0 "
         "frameb=0 end=0.000000 speed=0.000000 playspeed=0.000000 animrate=0.000000 loop=0 loopframe=0.000000 "
         "frame2=0.000000 frame2a=0 frame2b=0 speed2=0.000000 anim_frames=-1 anim=(nil) anim2=(nil)"},
        {"root data", [] { portTraceDisplayCastRootData(nullptr, 3, 7, nullptr); },
         "[DISPLAYCAST_ROOTDATA] phase=? idx=3 timer=7 flags=(0,0,0) ground=0.000000 pos=" + zero3 +
             " unk14=0.000000 unk18=0.000000 unk1c=0.000000 unk20=0.000000 unk24=" + zero3 +
             " unk30=0.000000 unk34=" + zero3 + " unk40=" + zero3 + " unk4c=" + zero3 +
             " unk58=0.000000 unk5c=0.000000"},
        {"load", [] { portTraceDisplayCastLoad(nullptr, 0, 1, 2, -1, 0, 0); },
         "[DISPLAYCAST_LOAD] phase=? idx=0 body=1 head=2 item=-1 result=0 size=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The newline is added here, so a case passes only if the call writes exactly one line and
        // nothing around it.
        EXPECT_EQ(stderrOf(c.call), c.line + "\n");
    }
}

TEST_F(CastRollTrace, EachLineReadsItsRecordsInItsFormat) {
    setSwitch("HALVO_TRACE_DISPLAYCAST", "1");
    setSwitch("HALVO_TRACE_QUELLSPAR_LOGO_RENDER", "1");
    // The records from here on are static so that the captureless lambdas in the table can use
    // them.
    static AnimHeader anim{};
    anim.frameCount = 40;
    static ModelInstance model{};
    model.anim = &anim;
    model.frame = 3.5f;
    model.frameA = 3;
    model.frameB = 4;
    model.endFrame = 39;
    model.speed = 0.5f;
    model.playSpeed = 1.25f;
    model.animTransScale = 2;
    model.looping = 1;
    model.loopFrame = 1;
    // The merge fields print as frame2, frame2a, frame2b and speed2. Their values differ from the
    // main animation's 3.5, 3, 4 and 0.5, so a mix-up of the two sets would show.
    model.mergeFrame = 7.25f;
    model.mergeFrameA = 7;
    model.mergeFrameB = 8;
    model.mergeSpeed = -0.5f;
    model.scale = 0.1f;
    static ModelRootRwData root{};
    // The expected flags are (1,0,1): the two fields set here are the outer ones, and the middle
    // one stays zero.
    root.rootMotionOff = 1;
    root.mergeRootValid = 1;
    root.groundY = -3;
    root.rootPos = {1, 2, 3};
    root.heading = 0.5f;
    root.nextRoot = {4, 5, 6};
    root.mergeCurRoot = {7, 8, 9};
    root.turnLeft = 10;
    // Sixteen different values reveal a transposed print: row0 must be 1,2,3,4, not 1,5,9,13. The
    // diagonal 1,6,11,16 would be the same either way, so the rows are what catch it.
    static Mtxf m{{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}};
    // Ambient (8 bytes), then one light: colour, its copy, direction.
    static const uint8_t lights[24] = {10, 20, 30, 0, 10, 20, 30, 0, 200, 100, 50, 0, 200, 100, 50, 0, 0, 127, 0x81};
    static uint8_t lookAt[32] = {};
    // The buffer is two 16-byte entries with the direction 8 bytes into each, at 8 and 24. Byte 8
    // gives lookatX=(127,0,0). Byte 25 is the second component of the other entry, and 0x81 read
    // as signed is 129 - 256 = -127, giving lookatY=(0,-127,0).
    lookAt[8] = 127;
    lookAt[24 + 1] = 0x81;
    static ModelRenderContext context{};
    context.zbufEnabled = 1;
    context.passFlags = 3;
    // Printed from the highest byte down: FF, 80, 40, 20 become env=(255,128,64,32), and the fog
    // word below becomes (1,2,3,4).
    context.colourWord = 0xFF804020;
    context.fogColour = 0x01020304;
    context.cullMode = 3;
    const std::string rows = "diag=(1.000000,6.000000,11.000000,16.000000) row0=(1.000000,2.000000,3.000000,4.000000) "
                             "row1=(5.000000,6.000000,7.000000,8.000000) row2=(9.000000,10.000000,11.000000,12.000000) "
                             "row3=(13.000000,14.000000,15.000000,16.000000)";
    // The fixture does not look after this global, so the test saves it and puts it back itself.
    const int32_t savedMenu = current_menu;
    current_menu = 4;
    const struct {
        const char* what;
        std::function<void()> call;
        std::string line;
    } cases[] = {
        {"model", [] { portTraceDisplayCastModel("constructor", 5, 6, 7, 8, 1, &model); },
         "[DISPLAYCAST_MODEL] phase=constructor idx=5 body=6 head=7 weapon=8 hand=1 model=" + address(&model)},
        {"state",
         [] {
             // Each group of three prints as current/start/end, so distance 1.5, 2, 3 becomes
             // dist=1.500000/2.000000/3.000000.
             portTraceDisplayCastState("init", {.row = 1,
                                                .animRow = 2,
                                                .animCount = 3,
                                                .anim = 4,
                                                .weaponClass = 5,
                                                .full = 1,
                                                .timer = 6,
                                                .distance = 1.5f,
                                                .distanceStart = 2,
                                                .distanceEnd = 3,
                                                .yaw = 0.25f,
                                                .yawStart = 5,
                                                .yawEnd = 6,
                                                .height = -1,
                                                .heightStart = 8,
                                                .heightEnd = 9});
         },
         "[DISPLAYCAST_STATE] phase=init idx=1 anim_index=2 anim_count=3 anim_id=4 camera_preset=5 full=1 timer=6 "
         "dist=1.500000/2.000000/3.000000 yaw=0.250000/5.000000/6.000000 height=-1.000000/8.000000/9.000000"},
        {"anim", [] { portTraceDisplayCastAnim("post-tick", 1, 9, &model); },
         "[DISPLAYCAST_ANIM] phase=post-tick idx=1 timer=9 clock=2 global_delta=2.000000 frame=3.500000 framea=3 "
         "frameb=4 end=39.000000 speed=0.500000 playspeed=1.250000 animrate=2.000000 loop=1 loopframe=1.000000 "
         "frame2=7.250000 frame2a=7 frame2b=8 speed2=-0.500000 anim_frames=40 anim=" +
             address(&anim) + " anim2=(nil)"},
        {"matrix", [] { portTraceDisplayCastMatrix("pre-follow", 1, 9, &m); },
         "[DISPLAYCAST_MATRIX] phase=pre-follow idx=1 timer=9 " + rows},
        {"root data", [] { portTraceDisplayCastRootData("pre-follow", 1, 9, &root); },
         "[DISPLAYCAST_ROOTDATA] phase=pre-follow idx=1 timer=9 flags=(1,0,1) ground=-3.000000 "
         "pos=(1.000000,2.000000,3.000000) unk14=0.500000 unk18=0.000000 unk1c=0.000000 unk20=0.000000 "
         "unk24=(4.000000,5.000000,6.000000) unk30=0.000000 unk34=(0.000000,0.000000,0.000000) "
         "unk40=(0.000000,0.000000,0.000000) unk4c=(7.000000,8.000000,9.000000) unk58=0.000000 unk5c=10.000000"},
        {"follow step", [] {
             // Each vector is non-zero on a different axis, so a swapped field is visible. The
             // record holds only their addresses, and they live until the call returns.
             const Coord3d a{1, 0, 0}, b{0, 2, 0}, c{0, 0, 3};
             // Two of the nine vectors are null among valid ones: they must print as zeros without
             // disturbing their neighbours.
             portTraceDisplayCastFollowStep("subtick", {.row = 1,
                                                        .timer = 9,
                                                        .reset = 1,
                                                        .ticks = 4,
                                                        .rootVelocity = &a,
                                                        .smoothBefore = &b,
                                                        .targetVelocityBefore = &c,
                                                        .smoothAfter = nullptr,
                                                        .transformed = &a,
                                                        .secondaryInput = &b,
                                                        .velocityBefore = &c,
                                                        .velocityAfter = nullptr,
                                                        .deltaAfter = &a});
         },
         "[DISPLAYCAST_FOLLOW_STEP] phase=subtick idx=1 timer=9 clock=2 global_delta=2.000000 reset=1 step_ticks=4 "
         "root_velocity=(1.000000,0.000000,0.000000) smooth_before=(0.000000,2.000000,0.000000) "
         "target_velocity_before=(0.000000,0.000000,3.000000) smooth_after=(0.000000,0.000000,0.000000) "
         "transformed=(1.000000,0.000000,0.000000) secondary_input=(0.000000,2.000000,0.000000) "
         "velocity_before=(0.000000,0.000000,3.000000) velocity_after=(0.000000,0.000000,0.000000) "
         "delta_after=(1.000000,0.000000,0.000000)"},
        {"logo", [] { portTraceQuellsparLogoRender("pre-subdraw", 12, &m, lights, lookAt, &context, &model); },
         "[HLVLOGO_RENDER] phase=pre-subdraw frame=" + std::to_string(s_traceFrame) +
             " menu=4 timer=12 clock=2 global_delta=2.000000 model=" + address(&model) +
             " model_obj=(nil) model_scale=0.100000 renderdata=" + address(&context) +
             " flags=0x00000003 zbuf=1 gdl=(nil) mtxlist=(nil) env=(255,128,64,32) fog=(1,2,3,4) cull=3 "
             "ambient=(10,20,30) light0_col=(200,100,50) light0_dir=(0,127,-127) lookatX=(127,0,0) "
             "lookatY=(0,-127,0) " + rows},
        {"logo without records", [] {
             // Only the look-at buffer is passed, which shows that the pointers are checked one by
             // one: its directions still print while the light, matrix, context and model values
             // fall back to zeros.
             portTraceQuellsparLogoRender(nullptr, 0, nullptr, nullptr, lookAt, nullptr, nullptr);
         },
         "[HLVLOGO_RENDER] phase=? frame=" + std::to_string(s_traceFrame) +
             " menu=4 timer=0 clock=2 global_delta=2.000000 model=(nil) model_obj=(nil) model_scale=0.000000 "
             "renderdata=(nil) flags=0x00000000 zbuf=0 gdl=(nil) mtxlist=(nil) env=(0,0,0,0) fog=(0,0,0,0) cull=0 "
             "ambient=(0,0,0) light0_col=(0,0,0) light0_dir=(0,0,0) lookatX=(127,0,0) lookatY=(0,-127,0) "
             "diag=(0.000000,0.000000,0.000000,0.000000) row0=(0.000000,0.000000,0.000000,0.000000) "
             "row1=(0.000000,0.000000,0.000000,0.000000) row2=(0.000000,0.000000,0.000000,0.000000) "
             "row3=(0.000000,0.000000,0.000000,0.000000)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(stderrOf(c.call), c.line + "\n");
    }
    // Reached even after a mismatch, because EXPECT_EQ lets the test go on. An ASSERT in the loop
    // would return early and leave the menu at 4 for later tests.
    current_menu = savedMenu;
}

} // namespace
