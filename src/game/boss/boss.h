// boss.h -- the engine's main thread: one-time initialisation and the stage loop.
#pragma once
#include <cstddef>
#include <cstdint>

struct SimHashRegion;

extern int32_t g_StageNum;
extern int32_t g_MainStageNum;
extern int32_t g_CurentMaMallocValue;
extern int32_t g_DebugAndUpdateStageFlag;
extern int32_t g_ShowMemUseFlag;
extern int32_t g_ShowMemBarsFlag;
extern int32_t g_BossIsDebugMenuOpen;

struct MemAllocStringRow {
    int32_t stage;
    const char* tokens;
};
// Per-stage memory strings; multiplayer rows carry the stage id plus 400; the last row (stage 0) is the default.
extern const MemAllocStringRow memallocstringtable[];

// The token string a stage load installs, by stage and selected player count.
const char* bossMemoryStringForStage(int32_t stage, int32_t players);

// The game's one reset: every game module's run state back to a fresh start (the game's line budgets,
// once-per-model reports, the weapon code's scripts and dumps, the character program tables, the
// run's random generator, the portal projection cache, the palette cache, the sky's water scroll).
// `bossEntry` calls it; so do tests, so that no test sees what an earlier one left. Registrations and
// loaded data are kept; the joystick, memory pool and minimap are set up by the engine before the game
// starts and keep their own resets.
void gameReset();

void bossEntry();
void bossInit();
void bossInitMainthreadData();
void bossMainloop();
// One pass of the stage loop body for one stage (load, frames until a request, end of stage); for tests.
void bossRunOneStage();
void bossRunTitleStage();
void bossSetLoadedStage(int32_t stage);
void bossReturnTitleStage();
int32_t bossGetStageNum();
uint8_t* bossGetPcPoolBase();
size_t bossGetPcPoolSize();
// Appends the state hash's "pool" region: the whole game memory pool (before it exists, a null base
// with the size it will have, which the hash skips like any null region).
void bossBuildHashRegions(SimHashRegion* regions, int* count);
void bossEnableShowMemUseFlag();
void bossMemBarsFlagToggle();
int32_t bossGetDebugParseFlag();

// The frame gate of the stage loop: whether a retrace message runs a game frame.
bool bossFrameGate(uint32_t countDelta, int32_t pending, int32_t stageRequest);
