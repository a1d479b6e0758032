// boot_local.h -- the services of other modules that the boot and the stage loop call.
#pragma once
#include <cstdint>
#include <cstdio>

#include "game/ob/ob.h"
#include "platform/audio/audio_config.h"
#include "platform/config/config.h"
#include "platform/os/os_devices.h"
#include "platform/rom/rom.h"

struct Gfx;


// Window, events and pacing.
int platformInitSDL();
void platformShutdownSDL();
int platformPrintDisplays(FILE* stream);
void platformDrainEvents();
void store_osgetcount();
void waitForNextFrame();
extern int32_t g_pcUncapRenderOnlyFrame;

// Settings schema and presets (platformRegisterConfig and the presets are in config.h).
extern int32_t g_pcFaithfulSim;

// Input bindings and controllers.
void inputBindingLoad();
void gamepadBindingLoad();
void inputBindingForceDefaults(int flag);
void gamepadBindingForceDefaults(int flag);
void joyInit();
void joyPoll();
void joyConsumeSamplesWrapper();
void joyCheckStatusThreadSafe();
int8_t joyGetStickX(int8_t controller);
int8_t joyGetStickY(int8_t controller);
uint16_t joyGetButtons(int8_t controller, uint16_t mask);
uint16_t joyGetButtonsPressedThisFrame(int8_t controller, uint16_t mask);

// Audio (portAudioInit is in audio_config.h).
void musicSeqPlayerInit();

// Renderer.
void gfx_init();

// Video record.
void viInit();
void viInitVideoSettings();
void viInitBuffers();
void video_related_8();
void viSetViewSize(int16_t width, int16_t height);
void viSetViewPosition(int16_t left, int16_t top);
int16_t viGetX();
int16_t viGetY();

// Files, textures, text and vertex pools.
void langInit();
void textrelatedInit_REMOVED();
void null_init_main_1();

// Console device services: the image's in rom.h, the paging manager's in os_devices.h.

// Level world.
void lvlStageLoad(int32_t stage);
void lvlManageMpGame();
void lvlViewMoveTick();
Gfx* lvlRender(Gfx* gdl);
void lvlUnloadStageTextData();
int32_t lvlGetSelectedDifficulty();
int32_t objectiveIsAllComplete();
void bgInit();
void stanInit();
void gameInit();
void lvInit();
void null_init_main_2();
void null_init_main_3();
void initResetCasingSlots();
void init_weapon_animation_groups_maybe();
void reset_counter_rand_body_head();
void init_player_gait_object();
void reset_mem_bank_5();
void bgGetFaithfulWidenerStates(int* portalEdgeRescue, int* frustumFallback, int* visSupplement);
extern int32_t g_pc_stage_reload_pending;

// Models.
void portClearAllHeads();

// Player.
void reset_play_data_ptrs();
void init_player_data_ptrs_construct_viewports(int32_t count);
void shuffle_player_ids();
int32_t get_nth_player_from_shuffled(int32_t n);
void set_cur_player(int32_t player);
int32_t getPlayerCount();
void default_player_perspective_and_height();
void tavoviewGetFaithfulWidenerStates(int* doorFloor, int* floorReattach, int* cameraClearance, int* portalSeed);
int32_t theadGaitClampEnabled();
// The current player's view rectangle (width, height, left, top).
void playerGetCurrentView(int16_t* width, int16_t* height, int16_t* left, int16_t* top);

// Characters and props.
int32_t chrHatHitListEnabled();
int32_t chrPropNeighborVisibilityEnabled();

// Front end and saves.
void initGameData();
void fileResetRamRomSave();
int32_t get_selected_num_players();
void end_of_mission_briefing();

// Diagnostics and automation.
void debInit();
void debmenuBootStub();
void debmenuInit();
Gfx* debmenuDraw(Gfx* gdl);
int32_t debug_menu_processor(int8_t stickX, int8_t stickY, uint16_t held, uint16_t pressed);
void debugmenuUpdate();
Gfx* debugmenuRender(Gfx* gdl);
int32_t get_memusage_display_flag();
int32_t get_debug_VisCVG_flag();
int32_t get_debug_taskgrab_val();
void speedgraphInit();
void speedgraphMarkerCommit();
void speedgraphMarkerHandler(uint32_t marker);
void speedgraphRenderGraph();
Gfx* speedgraphDisplayMetrics(Gfx* gdl);
void hostcommInit();
void portWatchdogInit();
void portWatchdogLoadBegin();
void portWatchdogLoadEnd();
void portWatchdogFrameTick();
void test_if_recording_demos_this_stage_load(int32_t stage, int32_t difficulty);
void stop_demo_playback();
int32_t get_is_ramrom_flag();
void iterate_ramrom_entries_handle_camera_out();
void pcRamromTraceLoopPhase(const char* name);
void clear_ramrom_block_buffer_heading_ptrs();
int inputTapeIsRecordingRequested();
int inputTapeIsPlaybackRequested();
void inputTapeSetSessionParams(int32_t levelId, int32_t difficulty);
