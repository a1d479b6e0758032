// boss.cpp -- the main thread: initialises the game modules once, then loads stages and runs their frames.
#include "game/boss/boss.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/anim/anim.h"
#include "game/bg/bg.h"
#include "game/chr/chr.h"
#include "game/deb/deb.h"
#include "game/deb/debmenu.h"
#include "game/debnotice/debnotice.h"
#include "game/dyn/dyn.h"
#include "game/file/file.h"
#include "game/front/front.h"
#include "game/front/front_rules.h"
#include "game/gun/gun.h"
#include "game/hostcomm/hostcomm.h"
#include "game/joy/joy.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/memp/memp.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/ob/ob.h"
#include "game/objective/objective.h"
#include "game/overlay/overlay.h"
#include "game/fog/fog.h"
#include "game/player/player.h"
#include "game/ramrom/ramrom.h"
#include "game/ramromplay/ramromplay.h"
#include "game/random/random.h"
#include "game/setup/setup.h"
#include "game/sched/sched.h"
#include "game/speedgraph/speedgraph.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/tex/tex.h"
#include "game/trace/trace.h"
#include "game/text/text.h"
#include "game/vi/vi.h"
#include "game/vtxpool/vtxpool.h"
#include "platform/config/config.h"
#include "platform/log/log_budget.h"
#include "platform/os/os.h"
#include "platform/os/os_devices.h"
#include "platform/rom/rom.h"
#include "platform/simhash/simhash.h"
#include "platform/sdl/platform_sdl.h"
#include "platform/watchdog/watchdog.h"

// The stage being loaded or run. It changes when bossRunOneStage moves g_MainStageNum into it, or
// when a stage the image lacks is replaced by the title. The title, 90, runs without players, so
// runFrame skips the view loop for it.
int32_t g_StageNum = 90;
// The stage asked for next, negative while there is none. A request blocks new frames through
// bossFrameGate, and the stage loop ends once the lists already submitted are done.
int32_t g_MainStageNum = -1;
// Size in bytes of the block handed to memaReset. A stage load overwrites it from the first -ma
// token; without such a token the earlier value stays.
int32_t g_CurentMaMallocValue = 300 * 1024;
int32_t g_DebugAndUpdateStageFlag = 0;
// One-shot request: runFrame prints the memory reports once and clears it, unlike
// g_ShowMemBarsFlag, which stays on until toggled again.
int32_t g_ShowMemUseFlag = 0;
int32_t g_ShowMemBarsFlag = 0;
int32_t g_BossIsDebugMenuOpen = 0;

// Searched from the top, with the stage 0 row as the end mark as well as the default, so that row
// must stay last. The -ma number counts units of 1024 bytes: -ma275 becomes 281600.
const MemAllocStringRow memallocstringtable[] = {
    {33, "-ml0 -me0 -mgfx70  -mvtx50 -mt625 -ma275"},
    {34, "-ml0 -me0 -mgfx70  -mvtx50 -mt650 -ma160"},
    {35, "-ml0 -me0 -mgfx100 -mvtx50 -mt610 -ma300"},
    {36, "-ml0 -me0 -mgfx70  -mvtx50 -mt600 -ma300"},
    {9, "-ml0 -me0 -mgfx100 -mvtx50 -mt700 -ma150"},
    {20, "-ml0 -me0 -mgfx70  -mvtx50 -mt660 -ma150"},
    {26, "-ml0 -me0 -mgfx70  -mvtx50 -mt750 -ma225"},
    {43, "-ml0 -me0 -mgfx100 -mvtx50 -mt550 -ma350"},
    {27, "-ml0 -me0 -mgfx100 -mvtx50 -mt725 -ma150"},
    {22, "-ml0 -me0 -mgfx70  -mvtx50 -mt750 -ma220"},
    {24, "-ml0 -me0 -mgfx70  -mvtx50 -mt600 -ma250"},
    {29, "-ml0 -me0 -mgfx60  -mvtx40 -mt635 -ma290"},
    {30, "-ml0 -me0 -mgfx60  -mvtx50 -mt710 -ma300"},
    {25, "-ml0 -me0 -mgfx100 -mvtx50 -mt600 -ma200"},
    {37, "-ml0 -me0 -mgfx70  -mvtx50 -mt500 -ma200"},
    {23, "-ml0 -me0 -mgfx70  -mvtx50 -mt671 -ma200"},
    {41, "-ml0 -me0 -mgfx100 -mvtx50 -mt650 -ma250"},
    {39, "-ml0 -me0 -mgfx100 -mvtx50 -mt530 -ma250"},
    {28, "-ml0 -me0 -mgfx60  -mvtx40 -mt855 -ma135"},
    {32, "-ml0 -me0 -mgfx100 -mvtx50 -mt600 -ma250"},
    {40, "-ml0 -me0 -mgfx100 -mvtx50 -mt650 -ma150"},
    {54, "-ml0 -me0 -mgfx100 -mvtx50 -mt300 -ma300"},
    {90, "-ml0 -me0 -mgfx80 -mvtx20 -mt646 -ma001"},
    {91, "-ml0 -me0 -mgfx60 -mvtx20 -mt500 -ma001"},
    {99, "-ml0 -me0 -mgfx60 -mvtx20 -mt500 -ma001"},
    {38, "-ml0 -me0 -mgfx130 -mvtx100 -mt390 -ma100"},
    {31, "-ml0 -me0 -mgfx130 -mvtx100 -mt400 -ma100"},
    {48, "-ml0 -me0 -mgfx130 -mvtx100 -mt400 -ma100"},
    {45, "-ml0 -me0 -mgfx130 -mvtx100 -mt400 -ma100"},
    {46, "-ml0 -me0 -mgfx130 -mvtx100 -mt400 -ma100"},
    {50, "-ml0 -me0 -mgfx130 -mvtx100 -mt400 -ma300"},
    {427, "-ml0 -me0 -mgfx130 -mvtx100 -mt550 -ma170"},
    {424, "-ml0 -me0 -mgfx80  -mvtx100 -mt550 -ma250"},
    {439, "-ml0 -me0 -mgfx130 -mvtx100 -mt440 -ma220"},
    {434, "-ml0 -me0 -mgfx90  -mvtx100 -mt550 -ma230"},
    {432, "-ml0 -me0 -mgfx110 -mvtx100 -mt350 -ma400"},
    {0, "-ml0 -me0 -mgfx100 -mvtx50 -mt700 -ma400"},
};

namespace {

// At the 46,875,000 counts a second implied by the settle timer this is about 8.28 ms, just under
// half of a 1/60 s frame, so a retrace one full period after the last frame passes the gate.
constexpr uint32_t kHalfSpeedFrameCounts = 387936;
constexpr uint32_t kSettleTimerCounts = 4687500; // 0.1 s of the count

// A done message on the loop's stack per stage; its address is what the task start posts back.
SchedMesg g_bossGfxDoneMsg = [] {
    SchedMesg m{};
    m.type = SCHED_MSG_DONE;
    return m;
}();

// The count when the last frame's work began. Differences from it are taken in unsigned 32-bit
// arithmetic, so they stay right when the counter wraps round.
uint32_t s_lastFrameCount = 0;

// Null when the stage has no row of its own. Stage 0 also gives null, because the end mark is
// tested before the match; the caller picks the default row itself.
const char* findRow(int32_t stage) {
    for (const MemAllocStringRow& r : memallocstringtable) {
        if (r.stage == 0) break;
        if (r.stage == stage) return r.tokens;
    }
    return nullptr;
}

// Blocks for about 0.4 s in total: two timer waits, a controller status check, then two more waits
// that each end in a poll. The queue has one slot and each timer fires once, so every receive
// pairs with the timer set just before it.
void settleControllers() {
    MesgQueue q;
    OSMesg slot[1];
    OSTimer timer{};
    osCreateMesgQueue(&q, slot, 1);
    OSMesg got = nullptr;
    for (int i = 0; i < 2; ++i) {
        osSetTimer(&timer, kSettleTimerCounts, 0, &q, nullptr);
        osRecvMesg(&q, &got, OS_MESG_BLOCK);
    }
    joyCheckStatusThreadSafe();
    // The samples are consumed right after each poll, so none gathered while settling is left for
    // the first game frame.
    for (int i = 0; i < 2; ++i) {
        osSetTimer(&timer, kSettleTimerCounts, 0, &q, nullptr);
        osRecvMesg(&q, &got, OS_MESG_BLOCK);
        joyPoll();
        joyConsumeSamplesWrapper();
    }
    // The timer and its queue live on this stack frame, so nothing may still refer to them after
    // the return.
    osStopTimer(&timer);
}

// Takes the cursor by reference and moves it one command on, so successive calls append to the
// list.
void putCommand(Gfx*& p, uint8_t op, uint32_t operands24, uint64_t w1) {
    *p++ = gfxMakeCommand(op, operands24, w1);
}

// One game frame; returns whether a display list was submitted.
bool runFrame(SchedMesg* doneMsg) {
    // During ramrom activity the iterate call takes the place of the normal wait for the next
    // frame; exactly one of the two runs.
    if (get_is_ramrom_flag()) {
        pcRamromTraceLoopPhase("mainloop_before_ramrom_iterate");
        iterate_ramrom_entries_handle_camera_out();
        pcRamromTraceLoopPhase("mainloop_after_ramrom_iterate");
    } else {
        waitForNextFrame();
    }
    // Read after the wait, so the gate measures from the start of this frame's work and not from
    // the time spent waiting.
    s_lastFrameCount = osGetCount();
    speedgraphRenderGraph();
    speedgraphMarkerCommit();
    speedgraphMarkerHandler(0x20000);
    pcRamromTraceLoopPhase("mainloop_before_joy_poll");
    joyPoll();
    pcRamromTraceLoopPhase("mainloop_after_joy_poll");
    pcRamromTraceLoopPhase("mainloop_before_joy_consume");
    joyConsumeSamplesWrapper();
    pcRamromTraceLoopPhase("mainloop_after_joy_consume");
    permit_stderr(0);

    // Input has been polled by now, but nothing is simulated and no list is built. Returning false
    // keeps the caller from counting a done message that will not come.
    if (g_pcUncapRenderOnlyFrame) {
        portWatchdogFrameTick();
        return false;
    }
    // Fades step per game frame, never on render-only frames.
    musicFadeTick();
    // The start of the list is kept here while the cursor advances through the drawing calls; the
    // task start needs both ends.
    Gfx* master = dynGetMasterDisplayList();
    // Every game frame: the menu opens from its closed state, and frame grabs count down either way.
    g_BossIsDebugMenuOpen = debug_menu_processor(joyGetStickX(0), joyGetStickY(0), joyGetButtons(0, 0xFFFF),
                                                 joyGetButtonsPressedThisFrame(0, 0xFFFF));
    lvlManageMpGame();
    shuffle_player_ids();
    if (g_StageNum != 90) {
        // The current player and the view's size and position are set before each move tick, which
        // takes no arguments and so depends on that shared state. The shuffled order changes only
        // who goes first; each index is visited once.
        for (int32_t i = 0; i < getPlayerCount(); ++i) {
            set_cur_player(get_nth_player_from_shuffled(i));
            int16_t w = 0, h = 0, l = 0, t = 0;
            playerGetCurrentView(&w, &h, &l, &t);
            viSetViewSize(w, h);
            viSetViewPosition(l, t);
            lvlViewMoveTick();
        }
    }
    Gfx* cursor = lvlRender(master);
    if (get_debug_VisCVG_flag()) {
        putCommand(cursor, 0xE7, 0, 0);
        putCommand(cursor, 0xBA, 0x001402, 0);
        putCommand(cursor, 0xF9, 0, 0xFFFFFFFF);
        putCommand(cursor, 0xEE, 0, 0xFFFFFFFF);
        putCommand(cursor, 0xB9, 0x000201, 4);
        putCommand(cursor, 0xB9, 0x00031D, 0x0FA54040);
        // Rectangle corners are in quarter pixels, 12 bits each, x above y. On a 320 by 240 screen
        // the last pixel (319, 239) becomes (1276, 956).
        uint32_t x1 = uint32_t(viGetX() - 1) << 2, y1 = uint32_t(viGetY() - 1) << 2;
        putCommand(cursor, 0xF6, ((x1 & 0xFFF) << 12) | (y1 & 0xFFF), 0);
    }
    // Each drawing step continues from the cursor the one before returned, so the debug output
    // lands over the level's picture.
    cursor = debmenuDraw(cursor);
    if (get_memusage_display_flag()) cursor = speedgraphDisplayMetrics(cursor);
    if (g_BossIsDebugMenuOpen) {
        debugmenuUpdate();
        cursor = debugmenuRender(cursor);
    }
    cursor = dynEndDisplayList(cursor);
    if (g_ShowMemUseFlag) {
        nulled_mempLoopAllMemBanks();
        memaDumpPrePostMerge();
        dynRemovedFunc();
        texRemovedFunc(nullptr);
        g_ShowMemUseFlag = 0;
    }
    if (g_ShowMemBarsFlag) cursor = dynDrawMembars(cursor);
    dynGetFreeGfx2(cursor);
    dynSwapBuffers();
    video_related_8();
    debugTaskGrabCheck(joyGetButtons(0, 0xFFFF), joyGetButtonsPressedThisFrame(0, 0xFFFF));
    bool submitted = false;
    // A pending reload drops this frame's finished list. The flag is used up here, so the next
    // frame submits again, and the false result leaves the pending count alone.
    if (g_pc_stage_reload_pending) {
        g_pc_stage_reload_pending = 0;
    } else {
        zcuGfxTaskStart(master, cursor, 0, doneMsg);
        submitted = true;
    }
    memaSingleDefragPass();
    speedgraphMarkerHandler(0x10000);
    portWatchdogFrameTick();
    return submitted;
}

} // namespace

// All three tests must hold: enough time since the last frame, fewer than two lists in flight and
// no stage request. A delta of 781250 with one list pending and request -1 passes; with two
// pending it fails. Refusing frames after a request is what lets the pending count fall to zero.
bool bossFrameGate(uint32_t countDelta, int32_t pending, int32_t stageRequest) {
    return countDelta > kHalfSpeedFrameCounts && pending < 2 && stageRequest < 0;
}

// Tries the multiplayer row, then the stage's own, then the default. Two players on stage 27 get
// row 427 (-mt550 -ma170); on stage 33 there is no row 433, so row 33 serves. The title never uses
// a multiplayer row.
const char* bossMemoryStringForStage(int32_t stage, int32_t players) {
    const char* row = nullptr;
    if (players > 1 && stage != 90) row = findRow(stage + 400);
    if (!row) row = findRow(stage);
    if (!row) {
        for (const MemAllocStringRow& r : memallocstringtable)
            if (r.stage == 0) return r.tokens;
    }
    return row;
}

void bossInit() { debTryAdd(nullptr, "boss_c_debug"); }

// The order matters: the queues, memory and video modules come first, the controllers settle only
// after joyInit, and the language and level modules start once the pool is in place and the
// permanent bank is reset.
void bossInitMainthreadData() {
    debInit();
    romCreateMesgQueue();
    tlbmanageEstablishManagementTable();
    image_entries_load();
    mempInit();
    memaInit();
    bgInit();
    viInit();
    viInitVideoSettings();
    hostcommInit();
    g_DebugAndUpdateStageFlag = 1; // the remote-monitor token query always answers here
    obInit();
    zcuInit();
    dynInit();
    joyInit();
    settleControllers();
    stanInit();
    gameInit();
    // The same sizes as the default row of the table, in force until the first stage load installs
    // its own string.
    if (g_DebugAndUpdateStageFlag) tokenSetString("          -ml0 -me0 -mgfx100 -mvtx50 -mt700 -ma400");
    // A pool that already exists is used again; it is acquired only when there is none. Nothing
    // after this can run without it, so a failure ends the program.
    uint8_t* pool = mempPoolBase();
    if (!pool) pool = mempPoolAcquire();
    if (!pool) {
        std::printf("[FATAL] Failed to allocate %d byte memory pool\n", int(MEMP_POOL_SIZE));
        std::exit(1);
    }
    mempCheckMemflagTokens(pool, mempPoolSize());
    mempResetBank(MEMP_BANK_PERMANENT);
    langInit();
    lvInit();
    debTryAdd(nullptr, "boss_c_debug");
    textrelatedInit_REMOVED();
    debmenuBootStub();
    default_player_perspective_and_height();
    store_osgetcount();
    null_init_main_1();
    speedgraphInit();
    set_gu_scale();
    null_init_main_2();
    initResetCasingSlots();
    alloc_load_expand_ani_table();
    init_weapon_animation_groups_maybe();
    reset_counter_rand_body_head();
    null_init_main_3();
    init_player_gait_object();
    initGameData();
    fileResetRamRomSave();
    clear_ramrom_block_buffer_heading_ptrs();
}

// Loads g_StageNum, runs frames until another stage is requested and every submitted list is done,
// then unloads and makes the request current. The done message lives on this stack frame and its
// address goes out with each task, so returning with a list pending would leave a dangling
// pointer.
void bossRunOneStage() {
    SchedMesg doneMsg = g_bossGfxDoneMsg;
    OSMesg received = nullptr;
    // A stage the image does not hold would load as an empty world, a black screen with no way out.
    if (g_StageNum != LV_TITLE_STAGE && !bgStageHeld(g_StageNum)) {
        std::printf("[BOSS] stage %d is not in this image (%s): back to the menu\n", int(g_StageNum),
                    bgStageFileName(g_StageNum));
        // The replacement happens before anything below reads g_StageNum, so the whole load sees
        // the title. The title is exempt from the test, which keeps the fallback from being
        // refused in turn.
        frontStageRefused();
        g_StageNum = LV_TITLE_STAGE;
    }
    portClearAllHeads();
    portWatchdogLoadBegin();
    test_if_recording_demos_this_stage_load(g_StageNum, lvlGetSelectedDifficulty());
    // The token string has to be in place before the -ma scan below, which reads the stage's heap
    // size from it.
    if (g_DebugAndUpdateStageFlag) tokenSetString(bossMemoryStringForStage(g_StageNum, get_selected_num_players()));
    mempResetBank(MEMP_BANK_STAGE);
    // The bank's memory is about to be handed out again, so resources recorded as loaded in it
    // must not be taken for present.
    obBlankResourcesLoadedInBank(MEMP_BANK_STAGE);
    // The scan starts at token 1 and the first -ma wins. Adding 3 skips the prefix, leaving the
    // number.
    for (int i = 1; i < g_TokenCount; ++i) {
        if (std::strncmp(g_Tokens[i], "-ma", 3) == 0) {
            g_CurentMaMallocValue = int32_t(tokenReadNumber(g_Tokens[i] + 3) * 1024);
            break;
        }
    }
    // The block comes out of the stage bank, so it lasts only until that bank is reset for the
    // next stage. Both arguments use the same size.
    memaReset(mempAllocBytesInBank(uint32_t(g_CurentMaMallocValue), MEMP_BANK_STAGE), uint32_t(g_CurentMaMallocValue));
    reset_play_data_ptrs();
    int32_t players = get_selected_num_players();
    // The title gets no players; any other stage gets at least one, even if the selected count is
    // zero.
    init_player_data_ptrs_construct_viewports(g_StageNum == 90 ? 0 : (players > 1 ? players : 1));
    dynInitMemory();
    joyCheckStatusThreadSafe();
    lvlStageLoad(g_StageNum);
    viInitBuffers();
    debmenuInit();
    store_osgetcount();
    waitForNextFrame();
    speedgraphMarkerCommit();
    MesgQueue* frameQ = osGetFrameQueue();
    // Messages queued up during the load are thrown away without blocking, so the loop below
    // starts level with its pending count of zero.
    while (frameQ && osRecvMesg(frameQ, &received, OS_MESG_NOBLOCK) == 0) {
    }
    platformDrainEvents();
    store_osgetcount();
    // Restarts the measurement so the time spent loading does not count towards the first frame's
    // gap.
    s_lastFrameCount = osGetCount();
    portWatchdogLoadEnd();

    // A request made while loading skips the loop, and the stage is unloaded without running a
    // frame.
    if (g_MainStageNum < 0 && frameQ) {
        int32_t pending = 0;
        for (;;) {
            osRecvMesg(frameQ, &received, OS_MESG_BLOCK);
            const SchedMesg* m = static_cast<const SchedMesg*>(received);
            // A null message gets kind 0 and is ignored, though the exit test after it still runs.
            int16_t kind = m ? m->type : 0;
            if (kind == SCHED_MSG_DONE) {
                --pending;
            } else if (kind == SCHED_MSG_PRE_RESET) {
                // Four is above the gate's limit of two, so no frame starts until done messages
                // have brought the count down.
                pending = 4;
            } else if (kind == SCHED_MSG_RETRACE) {
                // Only a frame that really submitted a list raises the count. The gate is
                // evaluated first, so a refused retrace does no frame work at all.
                if (bossFrameGate(osGetCount() - s_lastFrameCount, pending, g_MainStageNum) && runFrame(&doneMsg))
                    ++pending;
            }
            // Tested after every message. A request alone is not enough: lists in flight still use
            // the stage's memory and the local done message.
            if (g_MainStageNum >= 0 && pending == 0) break;
        }
    }
    lvlUnloadStageTextData();
    stop_demo_playback();
    mempNullNextEntryInBank(MEMP_BANK_STAGE);
    obBlankResourcesLoadedInBank(MEMP_BANK_STAGE);
    g_StageNum = g_MainStageNum;
    // The request is cleared once taken; left set, it would end the next stage before its first
    // frame.
    g_MainStageNum = -1;
}

void bossMainloop() {
    reset_mem_bank_5();
    randomSeedForRun();
    // A direct boot never shows the legal screen: without this the zeroed slots would pass for folders.
    fileValidateSaves();
    for (;;) bossRunOneStage();
}

// Of the variables defined here it assigns only g_MainStageNum directly; the memory and debug
// display flags keep their values.
void gameReset() {
    logBudgetReset(LogArea::Game);
    // The level reaches the menus only through their record; a test's stand-in record goes too.
    frontInstallMenuHooks();
    // A request left pending would end the first stage of the next run at once.
    g_MainStageNum = -1;
    modelReportsReset();
    // The instance pool and the per-instance side tables: a full collision table drops new copies.
    modelInstancePoolReleaseAll();
    gunReset();
    invalid_tex_log_count = 0;
    bgReset();
    bgSetLevelScale(1.0f); // until a stage's background gives its own
    chrProgramTablesReset();
    pcRandomResetForRun();
    bgResetPortalProjectionCache();
    texResetPaletteCache();
    skyWaterScrollReset();
    stanReset();
    musicReset();
    animReset();
    traceEventsReset();
    objectiveReset();
    setupReset();
    tavoviewForgetIntroSection();
    tavoviewMoveTraceReset();
    tavoviewTraceYReset();
    overlayReset();
    hudmsgReset();
    fogReset();
    hostcommReset();
    ramromReset();
    debReset();
    debugDumpReset();
    debmenuResetOptions();
}

// The reset comes before the one-time set-up, so what the modules set up there is not undone. The
// call never returns, because the main loop has no exit.
void bossEntry() {
    gameReset();
    bossInitMainthreadData();
    zcuAllocateBuffers();
    musicSeqPlayerInit();
    bossMainloop();
}

void bossRunTitleStage() { g_MainStageNum = 90; }
// Only records the request, so the running stage carries on until its loop ends. A negative number
// withdraws an earlier request; whether the image holds the stage is tested at load time.
void bossSetLoadedStage(int32_t stage) { g_MainStageNum = stage; }

void bossReturnTitleStage() {
    // This looks at the stage still running, so it has to happen at the time of the request,
    // before g_StageNum moves on. Stage 54 never leads to the briefing.
    if (g_StageNum != 54 && objectiveIsAllComplete()) end_of_mission_briefing();
    g_MainStageNum = 90;
}

int32_t bossGetStageNum() { return g_StageNum; }
uint8_t* bossGetPcPoolBase() { return mempPoolBase(); }
size_t bossGetPcPoolSize() { return mempPoolSize(); }
void bossBuildHashRegions(SimHashRegion* regions, int* count) {
    uint8_t* base = bossGetPcPoolBase();
    simHashAppendRegion(regions, count, "pool", base, base ? bossGetPcPoolSize() : MEMP_POOL_SIZE);
}
void bossEnableShowMemUseFlag() { g_ShowMemUseFlag = 1; }
void bossMemBarsFlagToggle() { g_ShowMemBarsFlag = !g_ShowMemBarsFlag; }
int32_t bossGetDebugParseFlag() { return g_BossIsDebugMenuOpen; }
