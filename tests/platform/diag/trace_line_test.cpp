// The state trace line's driver: when a frame is traced, the defaults a line carries without the
// game, the member formats and order of both variants, the repair of non-finite numbers, the limits of
// the two buffers, the latch table and the camera matrix log.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/math_types.h"
#include "platform/diag/diag.h"
#include "platform/diag/diag_local.h"
#include "platform/fs/run_outputs.h"
#include "platform/os/os.h"
#include "support/file_size_limit.h"
#include "support/switches.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"

namespace fs = std::filesystem;

namespace {

using testsupport::readFile;
using testsupport::setSwitch;
using testsupport::TempDir;

// Drives the trace line at two levels: through portTraceFrame(), reading back the file it wrote,
// and through the two formatters directly on a record built in the test. For the driver, a test
// fills s_given and installs kGiven, whose hooks copy that record into the line and note what was
// asked of them. The expected default lines are put together from string pieces shared by the full
// and the flow variant. Switches, the driver's counters and latches, and the hook records are
// process-wide, so the fixture resets them around a test and traceReset() separates runs within
// one.
constexpr const char* kTraceLineSwitches[] = {"HALVO_GUARD_ORACLE_TRACE", "HALVO_DUMP_MISSION_GATES",
                                     "HALVO_DUMP_STAGE_PADS",    "HALVO_DUMP_STAGE_CHRS",
                                     "HALVO_TRACE_FLOW_ONLY",    "HALVO_TRACE_MINIMAL",
                                     "HALVO_TRACE_CAMERA_MTX",   "HALVO_TRACE_CAMERA_MTX_AFTER_FRAME"};

// What the game's hooks give, and what the driver asked of them.
TraceStateLine s_given;
// One entry per line built, holding the previous menu the driver passed in. It stays empty when a
// frame is traced without a line.
std::vector<int32_t> s_prevMenusSeen;
std::vector<int32_t> s_dumpFrames;
// Tells the variants apart: a full line asks for the full members, a flow line doesn't.
int s_fullCalls = 0;

// Replaces the whole record, so the frame number the driver has already put in is saved first and
// restored after. Without that the lines would print the f of s_given instead of counting up.
void givenMembers(TraceStateLine* line, int32_t prevMenu) {
    const int32_t f = line->f;
    *line = s_given;
    line->f = f;
    s_prevMenusSeen.push_back(prevMenu);
}
void givenFullMembers(TraceStateLine*) { ++s_fullCalls; }
void recordDumps(int32_t frame) { s_dumpFrames.push_back(frame); }

const PortTraceGameHooks kGiven = {recordDumps, givenMembers, givenFullMembers};

// A target that is absent, as every target member starts: its members up to "vis", its plain "vis", and
// its members from "damage" on.
const std::string kDefaultTargetHead =
    R"({"type":-1,"chrnum":-1,"hidden":0,"alive":0,"action":-1,"alert":-1,"firecount":0,"hidden_bits":0,)"
    R"("sleep":0,"ai":{"list":-1,"global":0,"offset":-1,"return":-1,"cmd":-1,"arg0":-1},)"
    R"("sense":{"seen_age":-1,"heard_age":-1,"seen_recent":0,"heard_recent":0},)";
// The targets "target_x" and "target_y" use this form. The nearest target doesn't: kDefaultFull
// writes out a longer "vis" for it, with two more members, followed by a "blocker".
const std::string kDefaultTargetVis = R"("vis":{"line_clear":0,"same_stan":0,"could_see_tavo":0},)";
const std::string kDefaultTargetTail =
    R"("damage":0.0000,"maxdamage":0.0000,"dist":0.00,"pos":[0.00,0.00,0.00],"delta":[0.00,0.00,0.00]})";

// The default full line, written out from the member formats.
const std::string kDefaultHealth =
    R"("tris":0,"rooms_drawn":0,"crashes":0,"bad_cmds":0,"dl":{"mtx_fail":0,"vtx_fail":0,"dl_fail":0,)"
    R"("movemem_fail":0,"texture_fail":0,"settimg_fail":0,"non_dl_skip_pc":0,"non_dl_skip_qzo":0,)"
    R"("unregistered_skip":0,"dyn_overflow":0,"hud_image_fault":0},)";
// The world group before (or without) its builders: every object in its empty form.
const std::string kDefaultWorld =
    R"("actors":{"slots":0,"live":0,"alive":0,"hidden":0,"onscreen":0,"rendered":0,"sample":[]},)"
    R"("combat_oracle":{"guards":[],"guards_overflow":0,"floor":{"stan_id":-1,"stan_room":-1,"stan_flags":-1,)"
    R"("height":0.00},"combat":{"player_health":0.0000,"player_armor":0.0000,"shots_fired_total":0,)"
    R"("hits_landed_total":0,"rng_seed":"0x00000000"},"projectiles":[],"projectiles_overflow":0},)"
    R"("glass":{"present":0,"buffer_len":0,"next":0,"active":0,"first":{"index":-1},"sample":[],)"
    R"("hash":"0x0000000000000000"},)"
    R"("glass_projection":{"present":0,"emit_enabled":0,"projection_valid":0,"active":0,"projected":0,)"
    R"("onscreen":0,"behind":0,"sample":[]},)"
    R"("glass_props":{"present":0,"count":0,"live":0,"with_prop":0,"with_model":0,"destroyed":0,"remove":0,)"
    R"("truncated":0,"nearest":{"index":-1},"first_removed":{"index":-1},"first_destroyed":{"index":-1},)"
    R"("sample":[],"sample_truncated":0,"hash":"0x0000000000000000"},)"
    R"("impact_state":{"present":0,"buffer_len":0,"current_slot":-1,"occupied":0,"first":{"index":-1},)"
    R"("sample":[],"hash":"0x0000000000000000"},)" +
    kDefaultHealth + R"("fog":[0,0,0],"fog_mul":0,"fog_off":0,"geom":"0x00000000","segs":"0x0000",)";

// The front end and the latches, as both variants print them without the game.
const std::string kDefaultFront =
    R"("front":{"menu":-1,"menu_pending":0,"menu_prev":0,"menu_timer":0,"gamemode":0,"stage":0,"difficulty":0,)"
    R"("loaded_stage":0,"pending_stage":0,"active_stage":0,"mission_state":0,"entered":0,"cursor":[0.00,0.00],)"
    R"("folder":0,"hover_folder":0,"folder_option":0,"folder_delete":0,"folder_delete_choice":0,"highlight":0,)"
    R"("briefing":0,"briefing_page":0,"mission_failed":0,"tavo_kia":0,"all_obj_complete":0},)";
// Kept apart from the front end because the variants place it differently: the flow line prints it
// straight after "front", the full line after "intro" and "title".
const std::string kDefaultAssert = R"("assert":{"file_select":0,"stage_menu":0,"mission_start":0,"post_mission":0},)";
const std::string kDefaultIntro =
    R"("intro":{"timer":0.00,"setup":{"anim_index":-1,"swirl":{"present":0,"count":0,"hash":"0x0000000000000000",)"
    R"("current":{"index":-1,"flags":0,"pos":[0.0000,0.0000,0.0000],"curve":0.0000,"duration":0.0000,"pad":-1}}},)"
    R"("tavo_present":0,"tavo_chrnum":-1,"tavo_action":-1,"tavo_sleep":-1,"tavo_field20":0,"tavo_model_mtx":0,)"
    R"("tavo_onscreen":0,"tavo_seen_onscreen":0,"tavo_rendered":0,"tavo_render_count":0,"tavo_render_chrnum":-1,)"
    R"("tavo_render_pass":-1,"tavo_anim":{"valid":0,"offset":-1,"frames":-1,"hash":"0x0000000000000000",)"
    R"("entry_offset":-1,"bits_offset":-1,"frame":0.00,"end":0.00,"speed":0.0000,"abs_speed":0.0000,"looping":0,)"
    R"("gunhand":-1},"tavo_held":{"right":{"present":0,"item":-1,"obj":-1,"has_mtx":0},)"
    R"("left":{"present":0,"item":-1,"obj":-1,"has_mtx":0}},"tavo_body":{"present":0},)"
    R"("selected_camera":{"present":0,"index":-1,"count":0,"pos":[0.00,0.00,0.00],"yaw":0.000000,"pitch":0.000000,)"
    R"("pad":-1,"pad_room":-1,"pad_pos":[0.00,0.00,0.00]}},)";
const std::string kDefaultTitle =
    R"("title":{"gunbarrel_mode":0,"eye_counter":0,"blood_state":0,"title_x":0.0000,"title_y":0.0000,)"
    R"("transition_x":0.0000,"transition_y":0.0000,"wave":0,"pelk_rotation":0.0000,"korrinth_rotation":0.0000,)"
    R"("korrinth_scale":0.000000},)";
// A hand's block before its first draw, every key under the hand's prefix.
std::string defaultHand(const std::string& p) {
    // Positions print with two decimals and bases and poses with four, hence two zero vectors.
    const std::string z3 = "[0.00,0.00,0.00]", b3 = "[0.0000,0.0000,0.0000]";
    std::string out = "\"" + p + "valid\":0,";
    for (const char* k : {"item", "vis", "fire", "flash", "state", "hold", "switch1", "switches", "s060", "s078",
                          "sxflash", "shell_l", "shell_r"})
        out += "\"" + p + k + "\":0,";
    out += "\"" + p + R"(cuff":[0,0,0,0,0,0],)";
    out += "\"" + p +
           R"(raw":{"item":0,"pending":0,"invis":0,"lock":0,"mag":0,"weaponnum":0,"watchmenu":0,"anim":0,)"
           R"("ammo_type":0,"reserve":0,"mag_size":0,"flags":0},)";
    out += "\"" + p + R"(a84":0.00000,")" + p + R"(a88":0.00000,)";
    out += "\"" + p + R"(pose":{"smooth":)" + b3 + R"(,"base":)" + b3 + R"(,"target":)" + b3 + R"(,"stats":)" + b3 +
           R"(,"screen":[0.0000,0.0000,0.0000,0.0000,0.0000],"accum":)" + b3 +
           R"(,"player":[0.0000,0.0000,0.0000,0.0000,0.0000,0.0000,0.0000],"blend_meta":[0,0],)"
           R"("blend_state":[0.0000,0.0000,0.0000,0.0000,0.0000],"blendpos":[)" +
           b3 + "," + b3 + "," + b3 + "," + b3 + "]},";
    out += "\"" + p + R"(root":)" + z3 + ",\"" + p + R"(render_root":)" + z3 + ",\"" + p + R"(render_root_diag":)" +
           b3 + ",\"" + p + R"(world":)" + z3 + ",\"" + p + R"(muzzle":)" + z3 + ",";
    // The positions of the five switches come first and their bases follow in a second run, so the
    // two loops can't be merged. The list also gives the index order: element 4 of a switch array
    // is "sw7".
    for (const char* n : {"2", "3", "4", "6", "7"}) out += "\"" + p + "sw" + n + "\":" + z3 + ",";
    for (const char* n : {"2", "3", "4", "6", "7"})
        out += "\"" + p + "sw" + n + "_basis\":[" + b3 + "," + b3 + "," + b3 + "],";
    return out + "\"" + p + R"(depth":0.00,)";
}
// The right hand's block comes before the left one's, the reverse of their indices in the record,
// where hands[1] is the left.
const std::string kDefaultTail =
    R"("nan":0,"cam":0,"cam_after":0,"icam":0,"p_unk":0,)" + defaultHand("wr_") + defaultHand("wl_") +
    R"("stub_hits":{"snd_total":0,"snd_play":0,"snd_legacy_overlap":0,"snd_new_player_init":0,)"
    R"("snd_get_playing_state":0,"snd_deactivate":0,"snd_deactivate_all_1":0,"snd_deactivate_all_11":0,)"
    R"("snd_deactivate_all_3":0,"snd_create_post_event":0,"snd_dispose_sound":0,"snd_set_priority":0,)"
    R"("snd_unlink_clear":0,"snd_count_alloc_list":0},"mp":{"time_ticks":0,"player_count":0}})";

// Built from the strings above during static initialization, which runs in order of definition
// within a file. A piece moved below this one would still be empty when it is joined in.
const std::string kDefaultFull =
    R"({"f":1,"p":0,"pos":[0.00,0.00,0.00],"cam_pos":[0.0000,0.0000,0.0000],"cam_target":[0.0000,0.0000,0.0000],)"
    R"("cam_up":[0.000000,0.000000,0.000000],"cam_floor":[0.00,0.00,0.00],"cam_delta":[0.00,0.00,0.00],)"
    R"("render_cam_pos":[0.0000,0.0000,0.0000],"render_cam_target":[0.0000,0.0000,0.0000],)"
    R"("render_cam_delta":[0.00,0.00,0.00],"room_basis":[0.00,0.00,0.00],"view":[0,0,0,0],"vi_view":[0,0,0,0],)"
    R"("theta":0.0000,"floor":0.00,"stan_h":0.00,"col":[0.00,0.00,0.00],"facing":[0.0000,0.0000,0.0000],)"
    R"("view_basis":{"vv_verta":0.0000,"vv_verta360":0.0000,"vv_cosverta":0.000000,"vv_sinverta":0.000000,)"
    R"("headlook":[0.0000,0.0000,0.0000],"headup":[0.0000,0.0000,0.0000]},)"
    R"("move":{"speed":[0.00000,0.00000],"raw":[0.00000,0.00000],"boost":0.00000,"turn":0.00000,"pitch":0.00000,)"
    R"("max_t":0,"head":[0.000,0.000,0.000],"prev":[0.00,0.00,0.00],"clock":0,"dt":0.00,"global":0},)"
    R"("rng":{"seed":"0x0000000000000000","seed_low":0,"call_count":0},)"
    R"("rooms":{"tile":-1,"portal":-1,"room_ptr":-1,"prop":-1,"cur":-1,"render":-1,"lookup":-1,"nearest":-1,)"
    R"("cam_lookup":-1,"cam_nearest":-1,"vis":{"rendered":0,"neighbor":0,"loaded":0,"sample":[],"draw_sample":[]},)"
    R"("fallback":{"active":0,"rooms":0,"total":0}},)" +
    kDefaultWorld + R"("watch":{"state":0,"page":-1,"brief":-1,"pause":0,"open_req":0,"pausing":0,"hands":{"ready":[0,0],)"
    R"("item":[0,0],"active":[0,0],"weapon":[0,0],"next":[-1,-1],"pending":[0,0],"invis":[0,0],"det":0,)"
    R"("disarm":0}},)"
    R"("combat":{"aim_mode":0,"gunsightmode":0,"autoaim_opt":0,"enabled":[0,0],"autoaim":[0.0000,0.0000],)"
    R"("crosshair":[0.00,0.00],"gunsight":[0.00,0.00],"autoaim_time":[-1,-1],"target_same":0,)"
    R"("health":{"tavo":0.0000,"armor":0.0000,"actual_h":0.0000,"actual_a":0.0000,"damage_show":-1,)"
    R"("health_show":-1,"damage_type":-1,"health_type":-1,"fade_rgba":[0,0,0,0.0000]},)"
    R"("shots":{"total":0,"regs":[0,0,0,0,0,0,0]},"casings":0,)"
    R"("scan":{"nearest":)" + kDefaultTargetHead +
    R"("vis":{"line_clear":0,"same_stan":0,"could_see_tavo":0,"line_clear_world":0,"line_clear_solid":0},)"
    R"("blocker":{"type":-1,"chrnum":-1,"self":0,"dist":0.00},)" + kDefaultTargetTail + R"(},)"
    R"("target_x":)" + kDefaultTargetHead + kDefaultTargetVis + kDefaultTargetTail + R"(,)"
    R"("target_y":)" + kDefaultTargetHead + kDefaultTargetVis + kDefaultTargetTail + R"(},)"
    R"("tank":{"in":0,"can_enter":0,"world_present":0,"player_present":0,"world_obj":-1,"world_pad":-1,)"
    R"("player_obj":-1,"player_pad":-1,"stored_ammo":-1,"reserve_ammo":-1,"firing":0,"yoff":0.00,)"
    R"("orient":0.0000,"turret_h":0.0000,"turret_v":0.0000,"world_pos":[0.00,0.00,0.00],)"
    R"("player_pos":[0.00,0.00,0.00]},)"
    R"("inv":{"count":0,"keyflags":"0x00000000","hlv_key":0,"hlv_copied":0},)" +
    kDefaultFront + kDefaultIntro + kDefaultTitle + kDefaultAssert + kDefaultTail + "\n";
// Much shorter than the full line: the renderer counters follow "move" directly, "rooms" holds
// nothing but its fallback, and "nan" closes the object.
const std::string kDefaultFlow =
    R"({"f":1,"p":0,"pos":[0.00,0.00,0.00],)"
    R"("move":{"speed":[0.00000,0.00000],"raw":[0.00000,0.00000],"boost":0.00000,"turn":0.00000,"pitch":0.00000,)"
    R"("max_t":0,"head":[0.000,0.000,0.000],"prev":[0.00,0.00,0.00],"clock":0,"dt":0.00,"global":0},)" +
    kDefaultHealth + R"("rooms":{"fallback":{"active":0,"rooms":0,"total":0}},)"
    R"("inv":{"count":0,"keyflags":"0x00000000","hlv_key":0,"hlv_copied":0},)" + kDefaultFront + kDefaultAssert +
    R"("nan":0})"
    "\n";

// Each test traces into t.jsonl in a folder of its own, with no trace switch set and no game hooks.
class TraceLine : public testing::Test {
protected:
    // The folder is changed first so that relative names such as t.jsonl land in the test's own
    // folder. The hook records are globals and would otherwise carry over from the previous test.
    void SetUp() override {
        home_ = fs::current_path();
        fs::current_path(dir_.path());
        testsupport::clearSwitches(kTraceLineSwitches);
        pcSetTraceStatePath(nullptr);
        traceReset();
        platformRunOutputsReset();
        portTraceSetGameHooks(nullptr);
        s_given = TraceStateLine{};
        s_prevMenusSeen.clear();
        s_dumpFrames.clear();
        s_fullCalls = 0;
    }
    // The hooks go first, and the files are closed before their path is dropped. The working
    // folder moves back before dir_ is destroyed.
    void TearDown() override {
        portTraceSetGameHooks(nullptr);
        traceReset();
        pcSetTraceStatePath(nullptr);
        testsupport::clearSwitches(kTraceLineSwitches);
        platformRunOutputsReset();
        fs::current_path(home_);
    }

    // Traces n frames into t.jsonl (the report line swallowed) and returns the file.
    std::string trace(int frames) {
        // Frames are numbered on from the driver's counter, so a test that traces twice calls
        // traceReset() in between to start again at 1.
        pcSetTraceStatePath("t.jsonl");
        testsupport::captured([frames] {
            for (int i = 0; i < frames; ++i) portTraceFrame();
        });
        return readFile(dir_ / "t.jsonl");
    }
    // One line of the given record in a variant, the way the driver formats it.
    static std::string formatted(const TraceStateLine& line, bool flow) {
        // Static, so a buffer of a full line's size doesn't sit on the stack. The returned string
        // is a copy, which lets a test hold several results at once.
        static char buf[TRACE_FULL_LINE_BYTES];
        const size_t n = flow ? traceFormatFlowLine(line, buf, sizeof buf) : traceFormatFullLine(line, buf, sizeof buf);
        // A returned length that doesn't fit the buffer counts as no line and gives an empty
        // string.
        return std::string(buf, n < sizeof buf ? n : 0);
    }

    TempDir dir_;
    fs::path home_;
};

// Gives the top-level keys in the order they were printed. It needs ordered_json, since the plain
// json type sorts its keys and would hide a wrong order.
std::vector<std::string> keys(const std::string& line) {
    std::vector<std::string> out;
    const nlohmann::ordered_json j = nlohmann::ordered_json::parse(line);
    for (const auto& item : j.items()) out.push_back(item.key());
    return out;
}

TEST(TraceRepair, NonFiniteTokensOutsideStringsBecomeZeroOfTheSameWidth) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {R"({"a":nan})", R"({"a":0.0})"},
        {R"({"a":-inf})", R"({"a":0.00})"},
        {R"({"a":[NaN,1]})", R"({"a":[0.0,1]})"},
        {R"({"a":[1,INF],"b":-NAN})", R"({"a":[1,0.0],"b":0.00})"},
        {R"({"a": nan	,"b":-nan
})", R"({"a": 0.0	,"b":0.00
})"},
        {"nan", "0.0"},
        {R"({"a":inf)", R"({"a":0.0)"},
        // Strings, escapes in them, and tokens that only begin or end like one stay.
        {R"({"s":"nan","t":"a \"nan\" b","u":"-inf"})", R"({"s":"nan","t":"a \"nan\" b","u":"-inf"})"},
        {R"({"s":"\\",x:nan})", R"({"s":"\\",x:0.0})"},
        {R"({"a":banana,"b":nanx,"c":infinity,"d":1nan,"e":--nan,"f":+nan})",
         R"({"a":banana,"b":nanx,"c":infinity,"d":1nan,"e":--nan,"f":+nan})"},
    };
    // Works on a copy because the repair writes into the text it is given.
    for (const auto& c : cases) {
        std::string text = c.in;
        traceRepairNonFinite(text.data(), text.size());
        EXPECT_EQ(text, c.out) << c.in;
    }
}

// Hooks are installed and a latch is set beforehand, so the checks can tell an untouched state
// from an empty one: no hook is called, the frame counter stays 0 and the latch stays set.
TEST_F(TraceLine, WithNoOutputConfiguredAFrameTouchesNothing) {
    portTraceSetGameHooks(&kGiven);
    s_traceChrReactLatched[3] = 1;
    EXPECT_EQ(testsupport::captured([] { portTraceFrame(); }), "");
    EXPECT_EQ(s_traceFrame, 0);
    EXPECT_EQ(s_prevMenu, -1);
    EXPECT_TRUE(s_dumpFrames.empty());
    EXPECT_TRUE(s_prevMenusSeen.empty());
    EXPECT_EQ(s_traceChrReactLatched[3], 1);
    EXPECT_TRUE(fs::is_empty(dir_.path()));
}

// Either of the two switches is enough to pick the flow line. With neither set the line is the
// full one.
TEST_F(TraceLine, WithoutTheGamesHooksEveryLineCarriesTheDefaults) {
    const struct {
        const char* flowOnly;
        const char* minimal;
        const std::string& first;
    } cases[] = {
        {nullptr, nullptr, kDefaultFull},
        {"1", nullptr, kDefaultFlow},
        {nullptr, "", kDefaultFlow},
        {"0", "1", kDefaultFlow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.flowOnly ? "FLOW_ONLY " : "") + (c.minimal ? "MINIMAL" : ""));
        traceReset();
        setSwitch("HALVO_TRACE_FLOW_ONLY", c.flowOnly);
        setSwitch("HALVO_TRACE_MINIMAL", c.minimal);
        const std::vector<std::string> lines = testsupport::linesOf(trace(3));
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0] + "\n", c.first);
        for (int i = 0; i < 3; ++i) {
            std::string expected = c.first;
            // The first six characters are {"f":1, so swapping them for {"f":2 gives the second
            // frame's line. The rest must be the same in the three frames.
            expected.replace(0, 6, "{\"f\":" + std::to_string(i + 1));
            EXPECT_EQ(lines[size_t(i)] + "\n", expected);
        }
        EXPECT_EQ(s_traceFrame, 3);
        // Without hooks the menu keeps its default of -1, and that is what gets remembered.
        EXPECT_EQ(s_prevMenu, -1);
    }
}

// The values are chosen so that a wrong number of decimals, a wrong sign or a swapped index shows
// in the text. The record goes straight to the formatter, so the driver changes nothing in it.
TEST_F(TraceLine, EachMemberPrintsInItsFormat) {
    TraceStateLine l;
    l.f = 7;
    l.playerPresent = l.inPlay = 1;
    l.p = 2;
    const float pos[3] = {1.5f, -2.25f, 3.0f};
    std::copy_n(pos, 3, l.pos);
    const float up[3] = {0.0f, 1.0f, -0.5f};
    std::copy_n(up, 3, l.camUp);
    // At four decimals 1.23456 rounds up to 1.2346 and -9.87654 gives -9.8765.
    const float target[3] = {1.23456f, 0.0f, -9.87654f};
    std::copy_n(target, 3, l.camTarget);
    const int16_t view[4] = {-1, 2, 320, 240};
    std::copy_n(view, 4, l.view);
    l.theta = 12.34567f;
    l.move.speed[0] = 0.123456f;
    l.move.maxT = 181;
    // Three decimals for the head: the float nearest 0.0005 lies just above it, so it prints as
    // 0.001.
    const float head[3] = {0.0005f, 1.25f, -3.0f};
    std::copy_n(head, 3, l.move.head);
    l.move.clock = 2;
    l.move.dt = 1.999f;
    l.move.global = 1234;
    // Wider than 32 bits on purpose. The seed prints as sixteen hex digits, and "seed_low" keeps
    // the lower half, 0xDEADBEEF, as 3735928559.
    l.rngSeed = 0x1DEADBEEFull;
    l.rngCallCount = 12345678901ull;
    l.rooms.tile = 3;
    l.rooms.render = 255;
    l.rooms.rendered = 3;
    l.rooms.sample = {3, {1, 2, 5}};
    l.rooms.drawSample = {2, {5, 1}};
    l.rooms.fallbackActive = 1;
    l.rooms.fallbackRooms = 4;
    l.rooms.fallbackTotal = 9;
    l.watch.weapon[0] = 2; // the right hand prints second
    l.watch.weapon[1] = 5;
    l.combat.autoaim[0] = 0.123456f;
    l.combat.fadeAlpha = 0.5f;
    l.combat.nearest.blockerDist = 12.345f;
    l.tank.yoff = 1.234f;
    l.inv.keyflags = 0xAB;
    l.menu = 7;
    l.front.cursor[0] = 12.345f;
    l.front.allObjComplete = 1;
    l.intro.swirl.hash = 0x8000000000000001ull;
    l.intro.anim.speed = 0.123456f;
    l.intro.camera.yaw = 1.5f;
    // Index 1 is the left side here too, so the 9 appears under "left".
    l.intro.held[1].item = 9;
    l.title.wave = -32768;
    l.title.korrinthScale = 0.1234567f;
    // The latches print in index order, so number 2 is "mission_start".
    l.latches[2] = 1;
    l.cameraAfterCinema = 1;
    l.introCameraIndex = 3;
    l.pUnk = 1;
    // The top bit is set in a 32-bit value, which must print as 2147483649 and not as a negative
    // number.
    l.hands[1].raw.flags = 0x80000001u;
    l.hands[1].a84 = 0.123456f;
    // The fifth switch is "sw7"; its third row and second column take the -1, as the expected
    // "wr_sw7_basis" shows.
    l.hands[0].swBasis[4][2][1] = -1.0f;
    l.hands[0].pose.blendMeta[1] = -2;
    // The last of the fourteen counters, with a value above the signed 32-bit range.
    l.stubHits[13] = 4000000000u;
    l.mpTimeTicks = 3600;
    l.playerCount = 2;
    const std::string full = formatted(l, false);
    // Many fragments run over into the next member, so they pin the neighbour as well as the
    // format, for example "segs" directly followed by "watch".
    const char* members[] = {
        R"({"f":7,"p":2,"pos":[1.50,-2.25,3.00],)",
        R"("cam_target":[1.2346,0.0000,-9.8765],"cam_up":[0.000000,1.000000,-0.500000],)",
        R"("view":[-1,2,320,240],)",
        R"("theta":12.3457,)",
        R"("move":{"speed":[0.12346,0.00000],)",
        R"("max_t":181,"head":[0.001,1.250,-3.000],"prev":[0.00,0.00,0.00],"clock":2,"dt":2.00,"global":1234},)",
        R"("rng":{"seed":"0x00000001DEADBEEF","seed_low":3735928559,"call_count":12345678901},)",
        R"("rooms":{"tile":3,"portal":-1,"room_ptr":-1,"prop":-1,"cur":-1,"render":255,)",
        R"("vis":{"rendered":3,"neighbor":0,"loaded":0,"sample":[1,2,5],"draw_sample":[5,1]},)",
        R"("fallback":{"active":1,"rooms":4,"total":9}},"actors":{)",
        R"("segs":"0x0000","watch":{)",
        R"("weapon":[5,2],)",
        R"("autoaim":[0.1235,0.0000],)",
        R"("fade_rgba":[0,0,0,0.5000]},)",
        R"("blocker":{"type":-1,"chrnum":-1,"self":0,"dist":12.35},)",
        R"("yoff":1.23,)",
        R"("inv":{"count":0,"keyflags":"0x000000AB","hlv_key":0,"hlv_copied":0},"front":{"menu":7,)",
        R"("cursor":[12.35,0.00],)",
        R"("all_obj_complete":1},"intro":{)",
        R"("hash":"0x8000000000000001",)",
        R"("speed":0.1235,)",
        R"("left":{"present":0,"item":9,"obj":-1,"has_mtx":0}},)",
        R"("yaw":1.500000,)",
        R"("wave":-32768,)",
        R"("korrinth_scale":0.123457},"assert":{"file_select":0,"stage_menu":0,"mission_start":1,"post_mission":0},)",
        R"("nan":0,"cam":0,"cam_after":1,"icam":3,"p_unk":1,"wr_valid":0,)",
        R"("blend_meta":[0,-2],)",
        R"("wr_sw7_basis":[[0.0000,0.0000,0.0000],[0.0000,0.0000,0.0000],[0.0000,-1.0000,0.0000]],"wr_depth":0.00,)",
        R"("wl_raw":{"item":0,"pending":0,"invis":0,"lock":0,"mag":0,"weaponnum":0,"watchmenu":0,"anim":0,)",
        R"("flags":2147483649},"wl_a84":0.12346,)",
        R"("snd_count_alloc_list":4000000000},"mp":{"time_ticks":3600,"player_count":2}})",
    };
    for (const char* m : members) EXPECT_NE(full.find(m), std::string::npos) << m << "\nin " << full;
    EXPECT_NE(formatted(l, true).find(R"("rooms":{"fallback":{"active":1,"rooms":4,"total":9}},"inv":)"),
              std::string::npos);
    EXPECT_NE(formatted(l, true).find(R"("all_obj_complete":1},"assert":{"file_select":0,"stage_menu":0,)"
                                      R"("mission_start":1,"post_mission":0},"nan":0})"),
              std::string::npos);
}

// Gives every slot a text, so the places where slots are printed can be seen among the fixed
// members. A slot's text brings its own key and trailing comma.
TEST_F(TraceLine, MembersAndSlotsComeInLineOrderInBothVariants) {
    TraceStateLine l;
    // In the order of the record's slot array, since the loop below assigns them by index.
    const char* slotKeys[] = {"combat_oracle", "obj", "alarm", "track", "spawn", "shot", "impact", "projectile",
                              "hit", "forced_hit", "drop", "save", "ramrom", "wr_mtx", "wl_mtx"};
    std::vector<std::string> slotTexts;
    for (const char* k : slotKeys) slotTexts.push_back(std::string("\"") + k + "\":{\"n\":1},");
    // A loop of its own, after the strings are complete: the record keeps bare pointers, and
    // growing the vector would move the strings and leave earlier pointers dangling.
    for (size_t i = 0; i < slotTexts.size(); ++i) l.slots[i] = slotTexts[i].c_str();

    std::vector<std::string> full = {
        "f", "p", "pos", "cam_pos", "cam_target", "cam_up", "cam_floor", "cam_delta", "render_cam_pos",
        "render_cam_target", "render_cam_delta", "room_basis", "view", "vi_view", "theta", "floor", "stan_h", "col",
        "facing", "view_basis", "move", "rng", "rooms", "actors", "combat_oracle", "glass", "glass_projection",
        "glass_props", "impact_state", "tris", "rooms_drawn", "crashes", "bad_cmds", "dl", "fog", "fog_mul", "fog_off",
        "geom", "segs", "watch", "combat", "tank", "inv", "obj",
        "alarm", "track", "spawn", "shot", "impact", "projectile", "hit", "forced_hit", "drop", "save", "ramrom",
        "front", "intro", "title", "assert", "nan", "cam", "cam_after", "icam", "p_unk"};
    // Both hands have the same keys in the same order, and the matrix slot of a hand closes its
    // block, right after "depth".
    for (const char* p : {"wr_", "wl_"}) {
        for (const char* k : {"valid", "item", "vis", "fire", "flash", "state", "hold", "switch1", "switches", "s060",
                              "s078", "sxflash", "shell_l", "shell_r", "cuff", "raw", "a84", "a88", "pose", "root",
                              "render_root", "render_root_diag", "world", "muzzle", "sw2", "sw3", "sw4", "sw6", "sw7",
                              "sw2_basis", "sw3_basis", "sw4_basis", "sw6_basis", "sw7_basis", "depth", "mtx"})
            full.push_back(std::string(p) + k);
    }
    full.push_back("stub_hits");
    full.push_back("mp");
    EXPECT_EQ(keys(formatted(l, false)), full);
    // Of the fifteen slots the flow line prints three: "obj", "save" and "ramrom".
    const std::vector<std::string> flow = {"f",   "p",   "pos",    "move",   "tris", "rooms_drawn", "crashes",
                                           "bad_cmds", "dl", "rooms", "inv", "obj",  "save",        "ramrom",
                                           "front", "assert", "nan"};
    EXPECT_EQ(keys(formatted(l, true)), flow);
}

// The front end's progress as one run walks it: each step a menu, with the chosen stage and the game
// mode; the line's "entered" and the latches after the last step.
TEST_F(TraceLine, TheProgressLatchesFollowTheFrontEndAndStaySet) {
    // The defaults describe a solo game with stage 0 chosen, so {9} is a valid pick while {9, -1}
    // has no stage and {10, 3, 1} is in another game mode.
    struct Step {
        int32_t menu, stage = 0, mode = 0;
    };
    const struct {
        const char* what;
        std::vector<Step> steps;
        // One digit per step, set when the menu differs from the one before. The remembered menu
        // starts at -1, so -1, -1, 0 gives "001", and a later change back to -1 counts as well.
        const char* entered; // per line
        // In the order file select, stage menu, mission start, post mission. The third depends on
        // the step before: 10 to 11, or 23 to 11, sets it, but 9 to 11 doesn't. The fourth needs
        // menu 12 or 13 to be left for another menu: 12 to 7 sets it, while 12 to 5 and staying on
        // 13 don't.
        std::array<int32_t, 4> latches;
    } cases[] = {
        {"a first menu is entered", {{0}}, "1", {0, 0, 0, 0}},
        {"no menu at first is not", {{-1}, {-1}, {0}}, "001", {0, 0, 0, 0}},
        {"file select shows in its own line", {{0}, {5}, {5}}, "110", {1, 0, 0, 0}},
        {"and stays set", {{5}, {0}, {-1}}, "111", {1, 0, 0, 0}},
        {"a solo stage picked", {{5}, {9}}, "11", {1, 1, 0, 0}},
        {"no stage picked", {{5}, {9, -1}}, "11", {1, 0, 0, 0}},
        {"a multiplayer stage", {{5}, {10, 3, 1}}, "11", {1, 0, 0, 0}},
        {"started from the briefing", {{5}, {9}, {10}, {11}}, "1111", {1, 1, 1, 0}},
        {"through the switch screens", {{5}, {10}, {23}, {11}}, "1111", {1, 1, 1, 0}},
        {"straight from the stage menu", {{5}, {9}, {11}}, "111", {1, 1, 0, 0}},
        {"a stage run without a stage", {{5}, {10, -1}, {11, -1}}, "111", {1, 0, 0, 0}},
        {"failed, then mission select", {{11}, {12}, {7}}, "111", {0, 0, 0, 1}},
        {"complete, then the cast roll", {{11}, {13}, {24}}, "111", {0, 0, 0, 1}},
        {"failed, then complete", {{12}, {13}}, "11", {0, 0, 0, 1}},
        {"failed, then file select", {{12}, {5}}, "11", {1, 0, 0, 0}},
        {"complete, staying", {{13}, {13}}, "10", {0, 0, 0, 0}},
    };
    portTraceSetGameHooks(&kGiven);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the latches and the remembered menu, which would otherwise carry over from the
        // previous case.
        traceReset();
        std::string entered;
        nlohmann::json last;
        pcSetTraceStatePath("t.jsonl");
        for (const Step& step : c.steps) {
            s_given.menu = step.menu;
            s_given.front.stage = step.stage;
            s_given.front.gamemode = step.mode;
            testsupport::captured([] { portTraceFrame(); });
            // The file grows by one line per step, so the line of this step is the last one.
            const std::vector<std::string> lines = testsupport::fileLines(dir_ / "t.jsonl");
            ASSERT_FALSE(lines.empty());
            last = nlohmann::json::parse(lines.back());
            entered += std::to_string(last["front"]["entered"].get<int>());
        }
        EXPECT_EQ(entered, c.entered);
        const nlohmann::json& a = last["assert"];
        const std::array<int32_t, 4> shown = {a["file_select"].get<int32_t>(), a["stage_menu"].get<int32_t>(),
                                              a["mission_start"].get<int32_t>(), a["post_mission"].get<int32_t>()};
        EXPECT_EQ(shown, c.latches);
        EXPECT_EQ(s_assertFileSelectSeen, c.latches[0]);
        fs::remove(dir_ / "t.jsonl");
    }
}

// An object that is given replaces the default text of its own key, and the others keep their
// empty form, which is why "glass" is followed by a default "glass_projection".
TEST_F(TraceLine, TheWorldGroupPrintsItsObjectsAndCountersInBothVariants) {
    TraceStateLine l;
    l.objects[static_cast<int>(TraceObject::Glass)] = "{\"present\":1}";
    l.objects[static_cast<int>(TraceObject::ImpactState)] = "{\"occupied\":2}";
    TraceStateLine::Renderer& g = l.gfx;
    g.tris = 812;
    g.roomsDrawn = 3;
    g.badCmds = 2;
    // The nine values 10 to 18 land in print order, from "mtx_fail" to "unregistered_skip", so two
    // swapped counters would show.
    for (int i = 0; i < 9; ++i) g.resolve[i] = 10 + i;
    g.dynOverflow = 5;
    g.hudImageFault = 6;
    g.fog[0] = 40;
    g.fog[2] = 200;
    g.fogMul = 1280;
    g.fogOff = -1000;
    g.geom = 0x22205;
    g.segs = 0x8001;
    // Shared by both checks: the counters print identically in the two variants, but the flow line
    // goes on to "rooms" without the fog and mode members.
    const std::string counters =
        R"("tris":812,"rooms_drawn":3,"crashes":0,"bad_cmds":2,"dl":{"mtx_fail":10,"vtx_fail":11,"dl_fail":12,)"
        R"("movemem_fail":13,"texture_fail":14,"settimg_fail":15,"non_dl_skip_pc":16,"non_dl_skip_qzo":17,)"
        R"("unregistered_skip":18,"dyn_overflow":5,"hud_image_fault":6},)";
    const std::string full = formatted(l, false);
    EXPECT_NE(full.find(R"("glass":{"present":1},"glass_projection":{"present":0,)"), std::string::npos) << full;
    EXPECT_NE(full.find(R"("impact_state":{"occupied":2},)" + counters +
                        R"("fog":[40,0,200],"fog_mul":1280,"fog_off":-1000,"geom":"0x00022205","segs":"0x8001",)"
                        R"("watch":)"),
              std::string::npos)
        << full;
    const std::string flow = formatted(l, true);
    EXPECT_NE(flow.find(R"("global":0},)" + counters + R"("rooms":{)"), std::string::npos) << flow;
}

// Three values are counted: the position, the up vector and the boost. The room basis and the text
// of the slot are not, though the repair still reaches into the slot's text.
TEST_F(TraceLine, NonFiniteNumbersAreCountedAndOnlyTheFullLineRepairsThem) {
    s_given.inPlay = s_given.playerPresent = 1;
    s_given.pos[0] = NAN;
    s_given.camUp[1] = -INFINITY;
    s_given.move.boost = INFINITY;
    s_given.roomBasis[2] = NAN; // the basis height is not counted
    s_given.move.clock = 5;
    // The same slot holds "nan" inside a string, which must survive, and a bare -inf, which must
    // not.
    s_given.slots[static_cast<int>(TraceSlot::Obj)] = R"("obj":{"name":"nan","v":-inf},)";
    portTraceSetGameHooks(&kGiven);

    const std::string full = trace(1);
    // Parsing is a check in itself, as bare nan and inf are not valid JSON.
    const nlohmann::json j = nlohmann::json::parse(full);
    EXPECT_EQ(j["nan"], 3);
    EXPECT_NE(full.find(R"("pos":[0.0,0.00,0.00])"), std::string::npos) << full;
    // The repaired value keeps the width of -inf, four characters, and so stands out as 0.00 among
    // six-decimal neighbours.
    EXPECT_NE(full.find(R"("cam_up":[0.000000,0.00,0.000000])"), std::string::npos) << full;
    EXPECT_NE(full.find(R"("boost":0.0,)"), std::string::npos) << full;
    EXPECT_NE(full.find(R"("obj":{"name":"nan","v":0.00})"), std::string::npos) << full;
    EXPECT_EQ(full.find("inf"), std::string::npos);

    traceReset();
    setSwitch("HALVO_TRACE_FLOW_ONLY", "1");
    // Searched as text and not parsed, because the flow line keeps its bare nan and inf. Its count
    // is still 3, including the up vector that this variant doesn't print.
    const std::string flow = trace(1);
    EXPECT_NE(flow.find(R"("pos":[nan,0.00,0.00])"), std::string::npos) << flow;
    EXPECT_NE(flow.find(R"("boost":inf,)"), std::string::npos) << flow;
    EXPECT_NE(flow.find(R"("obj":{"name":"nan","v":-inf},"front":)"), std::string::npos) << flow;
    EXPECT_NE(flow.find(R"("post_mission":0},"nan":3})"), std::string::npos) << flow;

    // Without a player present nothing is counted.
    s_given.playerPresent = 0;
    EXPECT_NE(formatted(s_given, true).find(R"("nan":0})"), std::string::npos);
}

TEST_F(TraceLine, AFullLineOfTheBufferSizeIsDroppedWholeAndTheLatchesAreStillCleared) {
    s_given.inPlay = 1;
    s_given.menu = 7;
    std::string slot;
    s_given.slots[static_cast<int>(TraceSlot::Spawn)] = nullptr;
    // Measured without the padding slot and with f at 0. The traced frames are numbered 1 and 2,
    // also one digit, so the length carries over to the driver's lines.
    const size_t base = formatted(s_given, false).size();
    // A slot of k letters adds k + 7 bytes: "x":"...",
    auto padTo = [&](size_t length) {
        // The seven fixed bytes are "x":" with five and the closing quote and comma with two. The
        // string is kept outside the lambda because the record holds just a pointer to it, which
        // is taken again after each change.
        slot = "\"x\":\"" + std::string(length - base - 7, 'a') + "\",";
        s_given.slots[static_cast<int>(TraceSlot::Spawn)] = slot.c_str();
    };
    portTraceSetGameHooks(&kGiven);

    // The longest line that fits, one byte below the buffer size, must be written whole with its
    // newline.
    padTo(TRACE_FULL_LINE_BYTES - 1);
    s_traceChrReactLatched[999] = 1;
    std::string file = trace(1);
    EXPECT_EQ(file.size(), TRACE_FULL_LINE_BYTES - 1);
    EXPECT_EQ(file.back(), '\n');
    EXPECT_EQ(s_traceChrReactLatched[999], 0);

    traceReset();
    // One byte more and the line is dropped, not cut, so two frames leave the file empty.
    padTo(TRACE_FULL_LINE_BYTES);
    s_traceChrReactLatched[0] = 1;
    file = trace(2);
    EXPECT_EQ(file, "");
    EXPECT_EQ(s_traceFrame, 2);
    // One call from the first run and two from the second, so the members are gathered even for a
    // line that is then dropped.
    EXPECT_EQ(s_fullCalls, 3);
    EXPECT_EQ(s_traceChrReactLatched[0], 0);
    EXPECT_EQ(s_prevMenu, 7);
    // The first run and the first frame after the reset see -1. The last frame sees 7, which shows
    // that a dropped line still updates the remembered menu.
    EXPECT_EQ(s_prevMenusSeen, (std::vector<int32_t>{-1, -1, 7}));
}

TEST_F(TraceLine, AFlowOnlyLineIsCutToItsBufferStillEndingTheLineAndLeavesTheLatches) {
    setSwitch("HALVO_TRACE_FLOW_ONLY", "1");
    std::string slot;
    const size_t base = formatted(s_given, true).size();
    auto padTo = [&](size_t length) {
        slot = "\"x\":\"" + std::string(length - base - 7, 'a') + "\",";
        // The padding goes into the "obj" slot because the flow line doesn't print the spawn slot
        // used for the full line.
        s_given.slots[static_cast<int>(TraceSlot::Obj)] = slot.c_str();
    };
    portTraceSetGameHooks(&kGiven);
    const struct {
        size_t length;
        // From the buffer size upwards the written length stays at one byte below it.
        size_t written;
    } cases[] = {{TRACE_FLOW_LINE_BYTES - 1, TRACE_FLOW_LINE_BYTES - 1},
                 {TRACE_FLOW_LINE_BYTES, TRACE_FLOW_LINE_BYTES - 1},
                 {9000, TRACE_FLOW_LINE_BYTES - 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        traceReset();
        padTo(c.length);
        s_traceChrReactLatched[10] = 1;
        const std::string file = trace(1);
        ASSERT_EQ(file.size(), c.written);
        EXPECT_EQ(file.back(), '\n');
        // The first newline is also the last byte, so the cut line still ends as one line and
        // can't run into the next.
        EXPECT_EQ(file.find('\n'), c.written - 1);
        EXPECT_EQ(file.compare(0, 6, "{\"f\":1"), 0);
        // A cut line is no longer valid JSON; the one that just fits is.
        EXPECT_EQ(nlohmann::json::accept(file), c.length == c.written);
        // Unlike the full line, the flow line leaves the reaction latches set.
        EXPECT_EQ(s_traceChrReactLatched[10], 1);
        EXPECT_EQ(s_fullCalls, 0);
    }
}

// The two samples are limited separately: the first is too long and becomes [], while the second
// still prints whole.
TEST_F(TraceLine, ARoomSampleThatDoesNotFitItsBufferIsAnEmptyArray) {
    TraceStateLine l;
    l.rooms.rendered = TRACE_ROOM_SAMPLE_MAX;
    l.rooms.sample.count = l.rooms.drawSample.count = TRACE_ROOM_SAMPLE_MAX;
    std::string fits = "[";
    for (int i = 0; i < TRACE_ROOM_SAMPLE_MAX; ++i) {
        // A value takes 11 characters, so 204 of them with their commas and brackets come to
        // 2,449.
        l.rooms.sample.rooms[i] = INT32_MIN; // 204 of these need more than the 1,024 bytes
        // Three digits a value: 612 for the numbers, 203 commas and 2 brackets make 817
        // characters, which fits.
        l.rooms.drawSample.rooms[i] = 100 + i % 50;
        fits += (i ? "," : "") + std::to_string(100 + i % 50);
    }
    fits += "]";
    const std::string full = formatted(l, false);
    EXPECT_NE(full.find(R"("vis":{"rendered":204,"neighbor":0,"loaded":0,"sample":[],"draw_sample":)" + fits + "}"),
              std::string::npos)
        << full;
    EXPECT_TRUE(nlohmann::json::accept(full));
}

TEST_F(TraceLine, TheStageDumpsRunOnEveryTracedFrameEvenWithoutATraceFile) {
    setSwitch("HALVO_DUMP_STAGE_PADS", "pads.txt");
    portTraceSetGameHooks(&kGiven);
    // A stage dump file alone makes a frame count as traced. The frame numbers handed to the dump
    // hook start at 1.
    EXPECT_EQ(testsupport::captured([] {
                  for (int i = 0; i < 3; ++i) portTraceFrame();
              }),
              "[TRACE] Stage pads -> pads.txt\n");
    EXPECT_EQ(s_dumpFrames, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_TRUE(s_prevMenusSeen.empty()); // no line, so no members
    EXPECT_EQ(s_traceFrame, 3);
}

// A disk that fills part way through a line: one line naming the file, no line after it even once there
// is room again (a file with a gap in it would pass for whole), and the run fails.
TEST_F(TraceLine, AWriteThatFailsIsReportedOnceEndsTheFilesLinesAndFailsTheRun) {
    // The two ways to name the trace file must behave alike when a write fails, so the body runs
    // once for each.
    const struct {
        const char* file;
        const char* oracle; // HALVO_GUARD_ORACLE_TRACE, or null for --trace-state
    } cases[] = {{"t.jsonl", nullptr}, {"oracle.jsonl", "oracle.jsonl"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        traceReset();
        platformRunOutputsReset();
        pcSetTraceStatePath(c.oracle ? nullptr : c.file);
        setSwitch("HALVO_GUARD_ORACLE_TRACE", c.oracle);
        // The first frame writes a whole line before the limit exists, and its length sets the
        // limit below.
        testsupport::captured([] { portTraceFrame(); });
        const std::string first = readFile(dir_ / c.file);
        ASSERT_FALSE(first.empty());
        // Room for half of the next line. (The captured lines are a file too, far shorter than this.)
        const size_t room = first.size() + first.size() / 2;
        const std::string said = testsupport::captured([&] {
            {
                // The limit holds for this inner block. The first frame in it fails part way and
                // is reported, the second must stay silent, and the frame after the block shows
                // that regained room doesn't restart the writing.
                testsupport::FileSizeLimit disk(room);
                portTraceFrame();
                portTraceFrame();
            }
            portTraceFrame();
        });
        EXPECT_EQ(said, "[TRACE] cannot write " + std::string(c.file) + ": File too large\n");
        EXPECT_EQ(s_traceFd, -1);
        // Frames are still counted after the file has been given up: one before the limit, two
        // under it and one after.
        EXPECT_EQ(s_traceFrame, 4);
        const std::string file = readFile(dir_ / c.file);
        // The half line stays in the file as it was written, behind an untouched first line.
        EXPECT_EQ(file.size(), room);
        EXPECT_EQ(file.substr(0, first.size()), first);
        // A run that would have ended with 0 gets the output-failure code instead, and asking for
        // the code prints nothing more.
        EXPECT_EQ(testsupport::captured([] { EXPECT_EQ(platformRunExitCode(0), PLATFORM_EXIT_OUTPUT_FAILED); }), "");
    }
}

// The camera matrices of a player in play, on standard error.
TEST_F(TraceLine, TheCameraMatrixLogPrintsSixteenLogsAtMost) {
    // Static because s_given, a global, keeps pointers to the matrices beyond the end of this
    // test.
    static Mtxf proj{{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16.123456f}}};
    static Mtxf clip{{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    static Mtxf product{};
    s_given.inPlay = s_given.playerPresent = 1;
    s_given.renderFrame = 40;
    s_given.cameraMode = 4;
    s_given.pUnk = 1;
    s_given.rooms.render = 2;
    s_given.proj = &proj;
    s_given.clip = &clip;
    s_given.field10e0 = &product; // held in fixed point: its rows are not printed
    portTraceSetGameHooks(&kGiven);
    // Formats with %p so that the expected text follows wherever the matrices happen to lie. The
    // view pointer is left null and prints as (nil).
    auto address = [](const void* p) {
        char text[32];
        std::snprintf(text, sizeof text, "%p", p);
        return std::string(text);
    };
    // One header, then four rows for a matrix that can be printed and a single "null" line for one
    // that can't. The last element, 16.123456, shows the rounding to five decimals.
    const std::string firstLog =
        "[CAM-MTX] frame=1 render_frame=40 cam=4 p_unk=1 room=2 field10e0_float=0 field10e0=" + address(&product) +
        " proj=" + address(&proj) + " view=(nil) clip=" + address(&clip) +
        "\n"
        "[CAM-MTX] proj[0]=(1.00000,2.00000,3.00000,4.00000)\n"
        "[CAM-MTX] proj[1]=(5.00000,6.00000,7.00000,8.00000)\n"
        "[CAM-MTX] proj[2]=(9.00000,10.00000,11.00000,12.00000)\n"
        "[CAM-MTX] proj[3]=(13.00000,14.00000,15.00000,16.12346)\n"
        "[CAM-MTX] view=null\n"
        "[CAM-MTX] clip[0]=(-1.00000,0.00000,0.00000,0.00000)\n"
        "[CAM-MTX] clip[1]=(0.00000,1.00000,0.00000,0.00000)\n"
        "[CAM-MTX] clip[2]=(0.00000,0.00000,1.00000,0.00000)\n"
        "[CAM-MTX] clip[3]=(0.00000,0.00000,0.00000,1.00000)\n"
        "[CAM-MTX] field10e0=null\n";
    auto logs = [this](int frames) {
        pcSetTraceStatePath("t.jsonl");
        return testsupport::captured([frames] {
            for (int i = 0; i < frames; ++i) portTraceFrame();
        });
    };
    // Picks the frame numbers out of the headers. The prefix is 16 characters long, so the number
    // runs from there to the next space.
    auto headers = [](const std::string& log) {
        std::vector<std::string> frames;
        for (const std::string& line : testsupport::linesOf(log))
            if (line.rfind("[CAM-MTX] frame=", 0) == 0) frames.push_back(line.substr(16, line.find(' ', 16) - 16));
        return frames;
    };

    EXPECT_EQ(logs(3), "[TRACE] State trace -> t.jsonl\n"); // the switch is off

    traceReset();
    // Setting the switch is what turns the log on, even with the value 0.
    setSwitch("HALVO_TRACE_CAMERA_MTX", "0");
    const std::string log = logs(20);
    // Cuts the output just before the second frame's header, leaving the report of the opened file
    // and the first log.
    EXPECT_EQ(log.substr(0, log.find("[CAM-MTX] frame=2 ")), "[TRACE] State trace -> t.jsonl\n" + firstLog);
    std::vector<std::string> sixteen;
    for (int f = 1; f <= 16; ++f) sixteen.push_back(std::to_string(f));
    // Twenty frames were traced, but the log stops after sixteen.
    EXPECT_EQ(headers(log), sixteen);

    // The reset also gives back the sixteen logs, which the run above had used up.
    traceReset();
    setSwitch("HALVO_TRACE_CAMERA_MTX_AFTER_FRAME", "18");
    // The named frame is included, so 18 of 20 leaves three logs.
    EXPECT_EQ(headers(logs(20)), (std::vector<std::string>{"18", "19", "20"}));

    // Outside play, or without a player, nothing is logged.
    traceReset();
    // The matrices and both switches are still in place, so the missing player alone keeps frames
    // 18 to 20 out of the log.
    s_given.playerPresent = 0;
    EXPECT_TRUE(headers(logs(20)).empty());
}

} // namespace
