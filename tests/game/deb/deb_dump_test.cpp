// The state dump: when it is written and under which number, what a character section shows of slots
// whose pointers cannot be trusted, the model checks, the window-title notice and failed writes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "game/chr/chr.h"
#include "game/deb/deb.h"
#include "game/dyn/dyn.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/prop/prop_record.h"
#include "platform/boot/crash.h"
#include "platform/diag/diag.h"
#include "platform/fs/run_outputs.h"
#include "platform/savedir/savedir.h"
#include "platform/sdl/platform_sdl.h"
#include "support/switches.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// More slots than the fifty a dump covers, so that the cut-off can be seen.
constexpr int kSlots = 60;
// The test characters take the props from this index of the pool onward, 100 to 159.
constexpr int kFirstProp = 100;

// Sends dumps to a temporary directory and works on the program's own globals, which are saved
// first and put back afterwards. Tests ask for a dump, call renderFrame to have it written, and
// then read the file or the captured stderr. The base fixture starts with no player and no
// character slots.
class StateDump : public ::testing::Test {
protected:
    void SetUp() override {
        savedirResetForTest();
        // Swallows what the save directory prints on stdout when it is set up.
        testing::internal::CaptureStdout();
        savedirInit(dir_.str().c_str());
        testing::internal::GetCapturedStdout();
        testsupport::clearSwitches({"HALVO_AUTO_DEBUG_DUMP_FRAME", "HALVO_DEBUG_DUMP_BONES", "HALVO_DEBUG_DUMP_RWDATA"});
        debugDumpReset();
        (void)debugDumpTakeRequest();
        platformRunOutputsReset();
        savedSlots_ = g_ChrSlots;
        savedSlotCount_ = g_NumChrSlots;
        savedPlayer_ = g_CurrentPlayer;
        savedFrame_ = g_frame_count_diag;
        savedHalf_ = g_GfxActiveBufferIndex;
        std::copy(std::begin(g_VtxBuffers), std::end(g_VtxBuffers), savedVtx_.begin());
        // The whole prop pool is copied, since derived fixtures write their own records into it.
        std::copy(std::begin(pos_data_entry), std::end(pos_data_entry), savedProps_.begin());
        g_ChrSlots = nullptr;
        g_NumChrSlots = 0;
        g_CurrentPlayer = nullptr;
        g_frame_count_diag = 0;
    }
    void TearDown() override {
        g_ChrSlots = savedSlots_;
        g_NumChrSlots = savedSlotCount_;
        g_CurrentPlayer = savedPlayer_;
        g_frame_count_diag = savedFrame_;
        g_GfxActiveBufferIndex = savedHalf_;
        std::copy(savedVtx_.begin(), savedVtx_.end(), std::begin(g_VtxBuffers));
        std::copy(savedProps_.begin(), savedProps_.end(), std::begin(pos_data_entry));
        testsupport::clearSwitches({"HALVO_AUTO_DEBUG_DUMP_FRAME", "HALVO_DEBUG_DUMP_BONES", "HALVO_DEBUG_DUMP_RWDATA"});
        debugDumpReset();
        platformRunOutputsReset();
        savedirResetForTest();
    }

    // One frame's render: the dump step, then the notice's; returns what it printed on stderr.
    static std::string renderFrame() {
        testing::internal::CaptureStderr();
        debugDumpExecute();
        debugDumpOverlayTick();
        return testing::internal::GetCapturedStderr();
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_.path())) names.push_back(e.path().filename().string());
        // Directory iteration has no fixed order, and the tests compare whole lists of names.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string dump(int n) const {
        // The number is padded to four digits: 1 gives halvo_dump_0001.txt.
        char name[32];
        std::snprintf(name, sizeof name, "halvo_dump_%04d.txt", n);
        return testsupport::readFile(dir_ / name);
    }
    // The lines of a character section, from its header to the next section.
    static std::string chrSection(const std::string& text, int slot) {
        // The closing bracket is part of the search, so slot 1 is not found in the header of slot
        // 14.
        const std::string head = "\n  --- chr[" + std::to_string(slot) + "] ";
        const size_t at = text.find(head);
        if (at == std::string::npos) return {};
        // A search that finds nothing gives npos, the largest value, so the minimum picks
        // whichever end exists. The last section has no following character and ends at the
        // closing line.
        const size_t next = std::min(text.find("\n  --- chr[", at + 1), text.find("\n=== END DUMP", at + 1));
        // Leaves out the newline searched for at either end, while the section's last line keeps
        // its own.
        return text.substr(at + 1, next - at - 1);
    }

    testsupport::TempDir dir_;
    ChrRecord* savedSlots_ = nullptr;
    int32_t savedSlotCount_ = 0;
    PlayerRecord* savedPlayer_ = nullptr;
    int32_t savedFrame_ = 0;
    uint8_t savedHalf_ = 0;
    std::array<uint8_t*, 3> savedVtx_{};
    std::vector<PropRecord> savedProps_ = std::vector<PropRecord>(PROP_POOL_SIZE);
};

// A request is a flag and not a count: two presses before a render give one file, and the render
// that writes it clears the flag. The next press takes the next number and leaves the first file
// in place.
TEST_F(StateDump, KeyPressesBeforeARenderGiveOneFileAndTheNextPressTheNextNumber) {
    EXPECT_EQ(renderFrame(), "") << "nothing asked, nothing written";
    debugDumpRequest();
    debugDumpRequest();
    g_frame_count_diag = 41;
    const std::string err = renderFrame();
    const std::string path = savedirPath("halvo_dump_0000.txt");
    EXPECT_EQ(err, "[DUMP] Wrote " + path + " at frame 41\n");
    EXPECT_EQ(files(), (std::vector<std::string>{"halvo_dump_0000.txt"}));
    EXPECT_STREQ(debugDumpOverlayText(), path.c_str());
    EXPECT_EQ(debugDumpOverlayActive(), 1);

    renderFrame();
    EXPECT_EQ(files().size(), 1u) << "the request was taken by the dump";
    debugDumpRequest();
    renderFrame();
    EXPECT_EQ(files(), (std::vector<std::string>{"halvo_dump_0000.txt", "halvo_dump_0001.txt"}));

    // No player and no character slots: every section's header, in order, with its stand-in lines.
    const std::string text = dump(0);
    EXPECT_EQ(text.rfind("=== HALVO Debug Dump \xE2\x80\x94 frame 41 ===\n\n== CAMERA ==\n  player_room=", 0), 0u)
        << text;
    // Each search starts where the last part was found, so the parts must appear in this order and
    // not merely somewhere in the text.
    size_t at = 0;
    for (const char* part : {"== CAMERA ==\n", "\n== FOG ==\n  DiffFromFar=", "\n== PLAYER WEAPON/HUD ==\n",
                             "  g_CurrentPlayer=NULL\n", "\n== GUARDS/CHRS ==\n", "  g_ChrSlots=NULL (no chr data)\n",
                             "\n=== END DUMP ===\n"}) {
        const size_t found = text.find(part, at);
        ASSERT_NE(found, std::string::npos) << part << "\n" << text;
        at = found;
    }
    EXPECT_EQ(text.find("player_pos="), std::string::npos) << "without a player its position is not known";
    EXPECT_TRUE(text.ends_with("\n=== END DUMP ===\n"));
}

// The dump comes at the first render whose frame is at or past the chosen one. With 300 and
// renders at 299, 301 and 302, frame 300 itself is never rendered, so 301 dumps and the later ones
// do not. A negative value or one that is not a number asks for nothing.
TEST_F(StateDump, TheAutomaticFrameDumpsOnceAtTheFirstRenderThatReachesIt) {
    const struct {
        const char* value; // HALVO_AUTO_DEBUG_DUMP_FRAME, null: unset
        std::vector<int32_t> renders;
        int32_t dumpedAt; // frame of the one dump, -1: none
    } cases[] = {
        {"0", {0, 1, 2}, 0},
        {"300", {0, 150, 299, 301, 302, 400}, 301},
        {"300", {300, 300}, 300},
        {"-1", {0, 10, 500}, -1},
        {"soon", {0, 10, 500}, -1},
        {nullptr, {0, 10, 500}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        for (const std::string& name : files()) fs::remove(dir_ / name);
        // Forgets that the automatic dump was made and starts the numbers at 0 again; without it
        // the second case would write nothing or use another name.
        debugDumpReset();
        testsupport::ScopedSwitch frame("HALVO_AUTO_DEBUG_DUMP_FRAME", c.value);
        std::string err;
        for (int32_t f : c.renders) {
            g_frame_count_diag = f;
            err += renderFrame();
        }
        if (c.dumpedAt < 0) {
            EXPECT_TRUE(files().empty());
            EXPECT_EQ(err, "");
            continue;
        }
        EXPECT_EQ(files(), (std::vector<std::string>{"halvo_dump_0000.txt"}));
        EXPECT_EQ(err, "[DUMP] Wrote " + std::string(savedirPath("halvo_dump_0000.txt")) + " at frame " +
                           std::to_string(c.dumpedAt) + "\n");
    }
}

// Slots 0-59 hold characters whose props point back at them, apart from the slots each case spoils.
class StateDumpChrs : public StateDump {
protected:
    void SetUp() override {
        StateDump::SetUp();
        // Sized once, before the addresses are taken: the props point into this vector, and
        // growing it later would leave them pointing at freed memory.
        chrs_.assign(kSlots, ChrRecord{});
        for (int i = 0; i < kSlots; ++i) {
            PropRecord& p = pos_data_entry[kFirstProp + i];
            // Clears whatever the pool entry held, so that the fields not set here print as zero.
            p = PropRecord{};
            p.type = kPropChr;
            p.record = &chrs_[size_t(i)];
            // The x position repeats the slot number and chrnum is 200 more, so a section that
            // mixes up two slots shows it: slot 14 must print 214 and 14.0.
            p.pos = Coord3d{float(i), 2.0f, -3.0f};
            p.rooms[0] = 7, p.rooms[1] = 255;
            chrs_[size_t(i)].chrnum = int16_t(200 + i);
            chrs_[size_t(i)].action = 14;
            chrs_[size_t(i)].prop = &p;
        }
        g_ChrSlots = chrs_.data();
        g_NumChrSlots = kSlots;
        // The root only has to be non-null for these checks; it points at eight zero bytes and not
        // at a real node, so nothing may follow it.
        header_.root = reinterpret_cast<ModelNode*>(&rootStandIn_);
        header_.matrixCount = 3;
        model_.header = &header_;
        model_.scale = 1.0f;
    }
    // Reads file number 0, so it gives the right text only for the first dump of a test.
    std::string dumpNow() {
        debugDumpRequest();
        renderFrame();
        return dump(0);
    }

    std::vector<ChrRecord> chrs_;
    ModelFileHeader header_{};
    ModelInstance model_{};
    uint64_t rootStandIn_ = 0;
};

// Slots 50 and 59 have sound props and are left out by the limit alone. Slot 4 lies within the
// limit and is left out for its null prop, without disturbing the sections after it.
TEST_F(StateDumpChrs, OnlyTheFirstFiftySlotsWithAPropAreDumped) {
    chrs_[4].prop = nullptr;
    const std::string text = dumpNow();
    EXPECT_NE(chrSection(text, 0), "");
    EXPECT_EQ(chrSection(text, 4), "") << "an empty slot prints nothing";
    EXPECT_NE(chrSection(text, 49), "");
    EXPECT_EQ(chrSection(text, 50), "");
    EXPECT_EQ(chrSection(text, 59), "");
    EXPECT_EQ(chrSection(text, 14),
              "  --- chr[14] chrnum=214 ---\n"
              "  action=14(PATROL) hidden=0x0000 chrflags=0x0 sleep=0\n"
              "  pos=(14.0, 2.0, -3.0) ground=0.0 manground=0.0\n"
              "  prop_type=3(CHR) flags=0x0 rooms=[7,255,0,0] stan=(nil)\n"
              "  model=NULL\n");
}

// Spoils one link per slot and expects the header, one line naming the reason, and nothing after
// it. Slots 3 and 4 fail because the prop does not lead back to the character, slots 5 and 6
// because the prop pointer itself is refused.
TEST_F(StateDumpChrs, APointerThatFailsItsCheckEndsTheSlotWithOneLine) {
    PropRecord door{};
    // A proper record, but not one of the pool's, so its address alone has to rule it out.
    static PropRecord outside{};
    pos_data_entry[kFirstProp + 3].type = kPropDoor;
    pos_data_entry[kFirstProp + 3].record = &door;
    pos_data_entry[kFirstProp + 4].record = &chrs_[5]; // a chr prop naming another character
    chrs_[5].prop = &outside;
    // Four bytes into an entry: the address lies within the pool but is not the start of a record,
    // so a plain range check would let it through.
    chrs_[6].prop = reinterpret_cast<PropRecord*>(reinterpret_cast<uint8_t*>(&pos_data_entry[kFirstProp + 6]) + 4);
    chrs_[7].model = &model_;
    // A scale of 0 is enough to make the model fail debugDumpModelLooksSane, although its header
    // is complete.
    model_.scale = 0.0f;
    const std::string text = dumpNow();

    // Compares the whole section, so an extra line after the reason fails as well as a wrong one.
    auto expectOnly = [&](int slot, const std::string& line) {
        SCOPED_TRACE(slot);
        char head[64];
        std::snprintf(head, sizeof head, "  --- chr[%d] chrnum=%d ---\n", slot, 200 + slot);
        EXPECT_EQ(chrSection(text, slot), head + line);
    };
    char line[160];
    std::snprintf(line, sizeof line, "  skipped: prop mismatch type=2 prop_chr=%p expected_chr=%p\n",
                  static_cast<void*>(&door), static_cast<void*>(&chrs_[3]));
    expectOnly(3, line);
    std::snprintf(line, sizeof line, "  skipped: prop mismatch type=3 prop_chr=%p expected_chr=%p\n",
                  static_cast<void*>(&chrs_[5]), static_cast<void*>(&chrs_[4]));
    expectOnly(4, line);
    std::snprintf(line, sizeof line, "  skipped: invalid prop pointer %p\n", static_cast<void*>(&outside));
    expectOnly(5, line);
    std::snprintf(line, sizeof line, "  skipped: invalid prop pointer %p\n", static_cast<void*>(chrs_[6].prop));
    expectOnly(6, line);
    // The unsafe model ends the section: no distance either.
    const std::string seven = chrSection(text, 7);
    std::snprintf(line, sizeof line, "  model=%p skipped: unsafe model/header state obj=%p datas=(nil) render_pos=(nil)\n",
                  static_cast<void*>(&model_), static_cast<void*>(&header_));
    EXPECT_TRUE(seven.ends_with(std::string("stan=(nil)\n") + line)) << seven;
}

// Gives four characters models that differ in one point each: live matrices, a count that is too
// high, matrices in the unused half, and none at all. Bones are printed for the first alone, even
// though the switch asks for them everywhere.
TEST_F(StateDumpChrs, MatricesAreFollowedOnlyWithinTheirCountAndTheLiveArena) {
    testsupport::ScopedSwitch bones("HALVO_DEBUG_DUMP_BONES", "1");
    // Three matrices in the active half of the vertex arena, the second all zero.
    alignas(16) static uint8_t arena[2][1024];
    // The three pointers bound two halves: the first half runs from entry 0 to entry 1 and the
    // second from entry 1 to entry 2. With index 0 active, an address counts as live only within
    // the first.
    g_VtxBuffers[0] = arena[0];
    g_VtxBuffers[1] = arena[1];
    g_VtxBuffers[2] = arena[1] + sizeof arena[1];
    g_GfxActiveBufferIndex = 0;
    // Set some way into the half, so that the pointer is not simply equal to the start of the
    // buffer.
    Mtxf* matrices = reinterpret_cast<Mtxf*>(arena[0] + 64);
    matrices[0] = Mtxf{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {10, 20, 30, 1}}};
    matrices[1] = Mtxf{};
    // The last row holds the translation and the diagonal the scale, so this one must print -5.5
    // and three times 2.000.
    matrices[2] = Mtxf{{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {-5.5f, 0, 0, 1}}};
    model_.renderPos = matrices;
    chrs_[0].model = &model_;

    // The cached count of another model says 600: above 512 nothing is followed.
    ModelFileHeader bigHeader = header_;
    // The header still says 3 in matrixCount, but the cached count is taken before it. Being above
    // 512, it makes the dump report 0 matrices and not a shortened number.
    bigHeader.renderPosCount = 600;
    ModelInstance big = model_;
    big.header = &bigHeader;
    chrs_[1].model = &big;

    // Matrices outside the arena (the half not in use) are not live.
    ModelInstance stale = model_;
    // The memory is valid and the count is still 3; the address in the other half is what turns
    // dyn_live to 0.
    stale.renderPos = reinterpret_cast<Mtxf*>(arena[1]);
    g_GfxActiveBufferIndex = 0;
    chrs_[2].model = &stale;

    ModelInstance none = model_;
    none.renderPos = nullptr;
    chrs_[3].model = &none;

    const std::string text = dumpNow();
    const std::string zero = chrSection(text, 0);
    char line[128];
    std::snprintf(line, sizeof line, "  render_pos=%p matrices=3 dyn_live=1\n", static_cast<void*>(matrices));
    // The three bone lines follow the render_pos line directly, and the all-zero matrix is marked
    // while its neighbours pass.
    EXPECT_NE(zero.find(std::string(line) +
                        "  bone[0] trans=(    10.0,    20.0,    30.0) diag=( 1.000, 1.000, 1.000) OK\n"
                        "  bone[1] trans=(     0.0,     0.0,     0.0) diag=( 0.000, 0.000, 0.000) *** ZERO ***\n"
                        "  bone[2] trans=(    -5.5,     0.0,     0.0) diag=( 2.000, 2.000, 2.000) OK\n"),
              std::string::npos)
        << zero;
    EXPECT_NE(zero.find("  scale=1.0000 render_pos="), std::string::npos);
    EXPECT_EQ(zero.find("dist_to_player"), std::string::npos) << "no player";

    const char* skipped = "  bone dump skipped (set HALVO_DEBUG_DUMP_BONES=1 for live dyn matrices)\n";
    std::snprintf(line, sizeof line, "  render_pos=%p matrices=0 dyn_live=0\n", static_cast<void*>(matrices));
    EXPECT_TRUE(chrSection(text, 1).ends_with(std::string(line) + skipped)) << chrSection(text, 1);
    std::snprintf(line, sizeof line, "  render_pos=%p matrices=3 dyn_live=0\n", static_cast<void*>(arena[1]));
    EXPECT_TRUE(chrSection(text, 2).ends_with(std::string(line) + skipped)) << chrSection(text, 2);
    EXPECT_TRUE(chrSection(text, 3).ends_with(std::string("  *** render_pos = NULL ***\n") + skipped))
        << chrSection(text, 3);
}

// Takes each limit at its last allowed value and one step beyond: 512 matrices pass and 513 do
// not. Every failing case breaks one rule on a model that is otherwise sound, so the result can be
// traced to that rule. NaN needs a case of its own because it compares false with every number, so
// testing for too small or too large would not catch it.
TEST_F(StateDumpChrs, AModelLooksSaneOnlyWithinEveryLimit) {
    static const ModelSkeleton joints0{0, nullptr, 0}, joints512{512, nullptr, 0}, joints513{513, nullptr, 0};
    const struct {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; what they change
        // comes in as arguments.
        void (*spoil)(ModelInstance&, ModelFileHeader&);
        int32_t sane;
    } cases[] = {
        {"as built", [](ModelInstance&, ModelFileHeader&) {}, 1},
        {"512 matrices, 1,024 switches, 4,096 data bytes, 512 joints",
         [](ModelInstance& m, ModelFileHeader& h) {
             h.matrixCount = 512, h.switchCount = 1024, h.rwDataLen = 4096, h.skeleton = &joints512;
             m.rwData = reinterpret_cast<uint32_t*>(&m); // any set slots
         },
         1},
        {"scale 1000", [](ModelInstance& m, ModelFileHeader&) { m.scale = 1000.0f; }, 1},
        {"no header", [](ModelInstance& m, ModelFileHeader&) { m.header = nullptr; }, 0},
        {"no root", [](ModelInstance&, ModelFileHeader& h) { h.root = nullptr; }, 0},
        {"513 matrices", [](ModelInstance&, ModelFileHeader& h) { h.matrixCount = 513; }, 0},
        {"1,025 switches", [](ModelInstance&, ModelFileHeader& h) { h.switchCount = 1025; }, 0},
        {"4,097 data bytes", [](ModelInstance& m, ModelFileHeader& h) {
             h.rwDataLen = 4097;
             // Slots are set here so that the length is the one thing wrong; data bytes without
             // slots are a separate case below.
             m.rwData = reinterpret_cast<uint32_t*>(&m);
         }, 0},
        {"data bytes without slots", [](ModelInstance&, ModelFileHeader& h) { h.rwDataLen = 8; }, 0},
        {"a skeleton without joints", [](ModelInstance&, ModelFileHeader& h) { h.skeleton = &joints0; }, 0},
        {"513 joints", [](ModelInstance&, ModelFileHeader& h) { h.skeleton = &joints513; }, 0},
        {"scale 0", [](ModelInstance& m, ModelFileHeader&) { m.scale = 0.0f; }, 0},
        {"negative scale", [](ModelInstance& m, ModelFileHeader&) { m.scale = -1.0f; }, 0},
        {"scale above 1000", [](ModelInstance& m, ModelFileHeader&) { m.scale = 1000.5f; }, 0},
        {"scale NaN", [](ModelInstance& m, ModelFileHeader&) { m.scale = std::numeric_limits<float>::quiet_NaN(); }, 0},
        {"scale infinite", [](ModelInstance& m, ModelFileHeader&) { m.scale = INFINITY; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh copies for each case, so that one case's damage does not reach the next.
        ModelFileHeader h = header_;
        ModelInstance m = model_;
        // Has to come before spoil: the copied model still points at the fixture's header, and the
        // case that sets the header to null would be undone if this ran after it.
        m.header = &h;
        c.spoil(m, h);
        EXPECT_EQ(debugDumpModelLooksSane(&m), c.sane);
    }
    EXPECT_EQ(debugDumpModelLooksSane(nullptr), 0);
}

// Adds a hidden window and makes it the program's window, so that the notice has a title to change
// and the test can read it back.
class StateDumpWindow : public StateDump {
protected:
    void SetUp() override {
        StateDump::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("ORVEX", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        savedWindow_ = g_sdlWindow;
        g_sdlWindow = window_;
    }
    void TearDown() override {
        // The global is put back before the window is destroyed, so that it does not point at a
        // dead window while the base fixture cleans up.
        g_sdlWindow = savedWindow_;
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        StateDump::TearDown();
    }
    std::string title() const { return SDL_GetWindowTitle(window_); }
    SDL_Window* window_ = nullptr;
    SDL_Window* savedWindow_ = nullptr;
};

// The title carries the notice from the frame of the dump and goes back by itself once the
// countdown ends. The dump's render is the first of the 180, so 179 further renders follow.
TEST_F(StateDumpWindow, TheNoticeShowsThePathAndTheTitleReturns180FramesAfterTheDump) {
    g_frame_count_diag = 77;
    debugDumpRequest();
    renderFrame();
    const std::string notice = "HALVO - DUMP SAVED: " + std::string(savedirPath("halvo_dump_0000.txt")) + " (frame 77)";
    EXPECT_EQ(title(), notice);
    int frames = 1; // the dump's own frame counts the notice down too
    // The limit of 400 ends the loop if the title never returns; the count then differs from 180
    // and the test fails without hanging.
    while (title() != "ORVEX" && frames < 400) {
        renderFrame();
        ++frames;
    }
    EXPECT_EQ(frames, 180);
    EXPECT_EQ(debugDumpOverlayActive(), 0);
}

// A failed dump behaves differently by who asked. After a key press the overlay text alone tells
// of it, and the run still counts as good. For a dump asked for by the switch there is also a line
// on stderr, and the run is marked as having failed outputs.
TEST_F(StateDumpWindow, AnUnwritableDumpShowsTheFailureAndFailsOnlyARunThatAskedForIt) {
    // A directory under the file's name makes opening it for writing fail, without depending on
    // access rights.
    fs::create_directory(dir_ / "halvo_dump_0000.txt");
    fs::create_directory(dir_ / "halvo_dump_0001.txt");
    debugDumpRequest();
    EXPECT_EQ(renderFrame(), "") << "a key's dump reports only through its notice";
    EXPECT_STREQ(debugDumpOverlayText(), "DUMP FAILED (fopen)");
    EXPECT_EQ(debugDumpOverlayActive(), 1);
    EXPECT_EQ(title(), "ORVEX");
    EXPECT_FALSE(platformOutputsFailed());

    // The frame counter is still 0, so the next render already reaches the chosen frame.
    testsupport::ScopedSwitch frame("HALVO_AUTO_DEBUG_DUMP_FRAME", "0");
    const std::string err = renderFrame();
    // The text after the colon is left open and only the beginning is compared.
    EXPECT_EQ(err.rfind("[DUMP] cannot write " + std::string(savedirPath("halvo_dump_0001.txt")) + ": ", 0), 0u) << err;
    EXPECT_TRUE(platformOutputsFailed());
    EXPECT_STREQ(debugDumpOverlayText(), "DUMP FAILED (fopen)");

    debugDumpRequest();
    renderFrame();
    // Numbers 0 and 1 went to the two failed attempts, so the first dump that succeeds is number
    // 2.
    EXPECT_TRUE(fs::is_regular_file(dir_ / "halvo_dump_0002.txt")) << "every attempt takes its number";
}

} // namespace
