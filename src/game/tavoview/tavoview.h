// tavoview.h -- the player view: camera modes, the current player's eye, room, health and armour, the
// per-player stage start and movement tick, the per-frame camera and HUD passes, and the view's widener
// switches.
//
// Sections: camera; stage intro; third-person body; per-frame passes; HUD messages; 2D images; stage start,
// spawning and respawn; scripted warps; viewports and the per-frame player tick; movement; speeds, crouch
// and lean; tank; auto-aim, heights and collision; health and damage; screen and body fades.
#pragma once
#include <cstdint>

#include "formats/math_types.h"
#include "game/math/geometry.h"
#include "game/tavoview/tavoview_services.h"

struct Gfx;
struct IntroRecord;
struct ModelInstance;
struct PadRecord;
struct PlayerRecord;
struct PropDef;
struct PropRecord;
struct StanTile;
struct ScreenPoint;
struct FontChar;

// ---- Camera ----
// Who drives a player's view. Automation and AI commands pass modes as plain numbers, so the mode is
// kept as a 32-bit number holding one of these.
enum CameraMode : int32_t {
    CAMERA_NONE = 0,
    CAMERA_INTRO_CAMERA = 1, // a fixed intro camera with the mission texts
    CAMERA_INTRO_FADE = 2,   // fade to black, still on the intro camera
    CAMERA_INTRO_SWIRL = 3,
    CAMERA_FIRST_PERSON = 4,
    CAMERA_DEATH_CAMERA = 5,
    CAMERA_DEATH_FADE = 6,
    CAMERA_CINEMA = 7, // scripted: pad, record or orbiting camera
    CAMERA_CINEMA_END = 8,
    CAMERA_MP_SPIRAL = 9, // the multiplayer start spiral
    CAMERA_DEMO_END_FADE = 10,
};
int32_t tavoviewGetCameraMode();
// Who drives the current player's view, a CameraMode.
extern int32_t g_CameraMode;
// The room of the current player's prop (visibility starts from its low byte).
int32_t tavoviewGetCurrentPlayersRoom();
// The current player's unsmoothed forward and sideways speeds of the last on-foot input step: the stick's
// value over its full throw where the stick drove, else the buttons' ramp; 0 before any step.
void tavoviewGetRawMove(float out[2]);
// The scale applied to the camera position relative to the room origin (1 until a background sets it).
extern float g_CameraPositionScale;
void tavoviewSetCameraPositionScale(float scale);
// The effective and the base vertical field of view: the setting clamped to 45..105 degrees; in the
// cinematic modes the cutscene setting (when above 0, clamped alike) replaces the given one.
float tavoviewResolveCutsceneFovY(float fovy);
float tavoviewGetBaseFovY();
// Clears the request, stores the mode and runs its set-up (a mode above 10 is stored with none).
void tavoviewSetCameraMode(int32_t mode);
// The sources of the scripted cinema (mode 7): a pad, else a setup record, else the orbit around
// g_CinemaOrbitPad (10000 and up: bound pads).
extern PadRecord* g_CinemaCameraPad;
extern PropDef* gTavoViewCutscene;
// 1: the record camera looks at the player; the record camera's second parameter.
extern int32_t g_CinemaLookAtPlayer, g_CinemaCutsceneParam2;
// The orbit: pad, look point height above it, eye rise above that, distance, radians per tick and angle.
extern int32_t g_CinemaOrbitPad;
extern float g_CinemaOrbitHeight, g_CinemaOrbitRise, g_CinemaOrbitDistance, g_CinemaOrbitSpeed, g_CinemaOrbitAngle;

// Set by a camera mode that has run its course; the per-frame tick then advances the mode.
extern int32_t g_CameraAfterCinema;

// ---- Stage intro (the state trace reads it) ----
// A swirl record (type 3) with its fixed-point fields turned into floats; consecutive records form the path.
struct IntroSwirlRecord {
    int32_t type;
    int32_t flags; // INTRO_SWIRL_* bits
    Coord3d offset;
    float tension;
    float duration; // ticks
    int32_t pad;    // negative: none
};
static_assert(sizeof(IntroSwirlRecord) == 32);
// The intro camera chosen at stage start and the first swirl record (null when the stage has none).
struct IntroCameraRecord;
extern IntroCameraRecord* ptr_random06cam_entry;
extern IntroSwirlRecord* g_IntroSwirl;
// Ticks in the current mode (in the swirl: in the current segment); the current swirl segment.
extern float camera_transition_timer;
extern int32_t intro_camera_index;
// The intro camera records (newest first, linked through their next slot) and their count.
extern IntroRecord* g_CurrentSetupIntroCamera;
extern int32_t g_SetupIntroCameraCount;
// The converted intro camera record: position (floats), yaw and pitch (radians), pad, the two text
// pointers and the next link, by byte offset; records are only 4-byte aligned, so read them by memcpy.
inline constexpr uint32_t kIntroCameraPos = 4, kIntroCameraYaw = 16, kIntroCameraPitch = 20, kIntroCameraPad = 24,
                          kIntroCameraText1 = 32, kIntroCameraText2 = 40, kIntroCameraNext = 48;
IntroRecord* tavoviewIntroCameraNext(const IntroRecord* camera);
// The intro animation row of the third-person body.
extern int32_t g_IntroAnimationIndex;

// ---- Third-person body ----
// Look vectors from yaw and pitch; the view basis from the head.
void tavoviewApplyVertaTheta();
void tavoviewSyncViewBasisFromHead();
// Pushes the render eye straight back from a wall it looks into, or out from one it stands beside, in
// the floor plane; 1 when it moved the eye. The source names the caller in the trace only.
int32_t tavoviewApplyNativeRenderCameraClearance(Coord3d* eye, const Coord3d* look, const char* source);

// ---- Per-frame passes (each returns the new display-list position) ----
// A player's body, drawn as a chr when the prop carries one.
Gfx* tavoviewRenderProp(PropRecord* prop, Gfx* gdl, int32_t withAlpha);
// The current player's camera of the frame: the eye, look and up of the camera mode that drives the view
// (viewMode 1) or of the player's own eye, its matrices, and the angles of the crosshair ray (aimPitch,
// aimYaw). A look or up vector without length builds nothing and publishes the player's last good
// matrices again.
Gfx* tavoviewUpdateCamera(Gfx* gdl);
// A model-view load of the frame's fixed-point view matrix (nothing while there is none).
Gfx* tavoviewGfxPlayerField5cMatrix(Gfx* gdl);
// Returns the list unchanged.
Gfx* tavoviewRemovedRenderHook(Gfx* gdl);
// The HUD pass of the current view: the weapon range (draw class 2) and everything over it (class 5);
// a view a camera drives gets the messages, the clock, the fade and the credits alone.
Gfx* maybe_mp_interface(Gfx* gdl);

// ---- HUD messages ----
// Ticks since the stage started.
int32_t getMissiontimer();
// 1 while the current player of a multiplayer game lies dead at the death sequence's last step, waiting
// for a button to respawn.
int32_t tavoviewWaitingToRespawn();

// ---- 2D images ----
// The selected texture as a screen rectangle (centre and half size in pixels, texture size in texels),
// clipped at the top and left edges, axes optionally swapped and mirrored; the cursor is advanced. The
// second sets the environment colour and a combiner first (modeA, else modeB, else the plain one).
void draw_textured_rectangle(Gfx** gdl, ScreenPoint centre, ScreenPoint half, int32_t texWidth, int32_t texHeight,
                             int32_t swapAxes, int32_t mirrorX, int32_t mirrorY);
void display_image_at_position(Gfx** gdl, ScreenPoint centre, ScreenPoint half, int32_t texWidth, int32_t texHeight,
                               int32_t swapAxes, int32_t mirrorX, int32_t mirrorY, int32_t red, int32_t green,
                               int32_t blue, int32_t alpha, int32_t modeA, int32_t modeB);
// Matrix steps of model drawing: a float matrix turned into the fixed-point form in its own storage
// (after taking off the room origin, `currentModelPosView`, for the room-relative pair), the model view
// scaled by the stage's visibility scale when that is not 1, and count matrices taken from camera to
// world, less the room origin `currentModelPos`; two steps that do nothing.
void tavoviewTransformPosToViewMatrix(Mtxf* m);
void tavoviewApplyLevelVisibilityScaleToModelView(Mtxf* m);
void tavoviewTransformManyPosToViewMatrix(Mtxf* matrices, int32_t count);
void tavoviewMatrixToFixedRoomRelative(Mtxf* m);
void tavoviewMatricesToFixedRoomRelative(Mtxf* m, int32_t count);
void tavoviewTransformMatricesToCamera(Mtxf* m, int32_t count);
void tavoviewEmptyStep();

// ---- Stage start, spawning and respawn ----
// The per-life reset of the current player's record.
void init_player_TAVOdata();
// The per-stage reset, then the setup's intro records: start pads, loadout, swirl, cameras, watch time
// and credits; the start position, the player's prop and the opening camera mode.
void tavoviewLoadSetupIntroSection();
// Forgets the intro records read from the setup (start pads, swirl, cameras, credits): they lie in the
// setup file and go with it.
void tavoviewForgetIntroSection();
// Forgets the movement traces' call counters, so their first lines print again.
void tavoviewMoveTraceReset();
// Closes the HALVO_TRACE_Y file (standard error stays open) and forgets the switch (the game's reset).
void tavoviewTraceYReset();
// The starting loadout of the current player; returns the new eyeStandHeight.
float tavoviewPlayerSpawnRelated();

// ---- Scripted warps (1 when the current player was placed, 0 and nothing changed otherwise) ----
// Pads 0..9,999 are the setup's pads, 10,000 on its bound pads; a pad without a tile cannot be reached.
// Onto a pad with its facing; to right and forward in the pad's own frame, facing along it; the same
// raised by up.
int32_t portWarpTavoToPad(int32_t pad);
int32_t portWarpTavoToPadOffset(int32_t pad, float right, float forward);
int32_t portWarpTavoToPadOffsetY(int32_t pad, float right, float forward, float up);
// At a distance (16 at least) from the character with this literal number, facing it: on the line
// toward the player, or in the direction of angle (degrees; 0 is +z).
int32_t portWarpTavoNearChr(int32_t chr, float distance);
int32_t portWarpTavoNearChrAtAngle(int32_t chr, float distance, float angle);

// ---- Viewports and the per-frame player tick ----
// 1 while the high-resolution frame of 440 x 330 is in use, and the countdowns of a pending switch to
// it and back.
extern int32_t cameraBufferToggle, cameraFrameCounter1, cameraFrameCounter2;
// 1 while the player has control (0: the frozen move runs instead of the movement tick).
extern int32_t is_timer_active;
// 0 normal, 1 the mission has ended and play stopped, 2 a button has been pressed since.
extern int32_t stop_time_flag;
// Frames advanced by the frame delta; mission ticks advanced by player 0.
extern int32_t watch_time_0, mission_timer;
// The credits: 0 idle, 1 running, 2 finished.
extern int32_t credits_state;
// The per-frame player tick: view, fade, options, movement, clocks and the end-of-mission presses;
// the sticks are read as signed bytes.
void tavoviewMovePlayerUpdateViewport(int32_t stickX, int32_t stickY, uint32_t buttons);

// ---- Movement ----
// Counts frames after an intro until both hands are re-queued (0 idle).
extern int32_t g_tavoviewForceDisarm;
// Bits that stop the top message area counting down and drawing (bit 0 the watch, bit 2 the damage
// flash).
extern int32_t g_UpperTextDisplayFlag;
void tavoviewSetUpperTextDisplayFlag(int32_t bits);
void tavoviewClearUpperTextDisplayFlag(int32_t bits);
// The sleeve of a first-person model (its cuff selector switch) chosen for the player's outfit.
struct ModelFileHeader;
int32_t seems_to_load_cuff_microcode(ModelInstance* instance, ModelFileHeader* header, int32_t cuffSwitch);
// The pause watch's requests and flags: close asked by the menu, the menu off the face, and how far
// the face is open for the menu's effects (0..1).
void set_open_close_solo_watch_menu_to1();
void set_TAVOdata_outside_watch_menu_flag(int32_t flag);
int32_t get_TAVOdata_outside_watch_menu_flag();
float tavoviewWatchAnimationRelated();
// The watch's field-of-view changes (the zoom of the player's record).
void trigger_watch_zoom(float target, float duration);
float tavoviewGetWatchZoomFovy();
int32_t check_watch_page_transistion_running();
void tavoviewTriggerWatchZoom(float fovy);
void tavoviewTriggerWatchZoomDefault();
void tavoviewZoomToWatchOnOpen();
void tavoviewZoomFromWatchOnExit();
// Stage teardown: every player's watch-hand instance and matrices are freed.
void tavoviewFreeWatchHandModels();
// Places the player's position block at pos on tile, facing +z with the default view basis.
void change_player_pos_to_target(PlayerRecord* block, Coord3d* pos, StanTile* tile);

// ---- Speeds, crouch and lean ----
// The crouch in effect: the request, lowered by what the ceiling allows.
int32_t currentPlayerGetCrouchPos();
int32_t playerGetCrouchPos(int32_t player);

// ---- Tank ----
// The unit direction of the barrel, and the gun's elevation (radians).
void tavoviewTankTurretPosition(Coord3d* out);
float tavoviewGetTankTurretVerticalAngle();
// Points the driven tank's turret and gun at a world point (the automation's hook).
void portTankAimAtCoord(float x, float y, float z);
// Whether the reload or use button was pressed this frame.
int32_t tavo_pressed_reload_activate();

// ---- Auto-aim, heights and collision ----
// The vertical / horizontal auto-aim target and value; a different target replaces the held one only
// after its hold has run out.
void tavoviewUpdateYAutoAimTime(PropRecord* target, float value);
void tavoviewUpdateXAutoAimTime(PropRecord* target, float value);
// Whether vertical / horizontal auto-aim is on for the current player: the record's flag with one
// player, the player's auto-aim option (for both axes) with more. The redirect_ names answer the same.
int32_t get_TAVOdata_autoaim_y();
int32_t get_TAVOdata_autoaim_x();
int32_t redirect_get_TAVOdata_autoaim_y();
int32_t redirect_get_TAVOdata_autoaim_x();
void set_TAVOdata_autoaim_y(int32_t on);
void set_TAVOdata_autoaim_x(int32_t on);
void set_TAVOdata_lookahead_setting(int32_t on);
int32_t get_TAVOdata_lookahead_setting();
// A player's eye height above its floor, and the floor height of its standing tile.
float tavoviewGetPlayerDuckingHeightRelated(PlayerRecord* player);
float tavoviewGetPlayerStanHeight(PlayerRecord* player);
// A player prop's collision radius, the height of its body above the step (eye height above the feet
// + 10 - 30, also returned) and the step of 30.
float tavoviewGetCollisionRadius(PropRecord* prop, float* radius, float* height, float* step);
// A player prop's collision polygon (its footprint; count 0 while its collision is off, while a camera
// drives its view, or while it lies dead in a multiplayer game) and height range (feet to eye + 10).
void tavoviewGetPropHeightRelatedValues(PropRecord* prop, PlanePoint** points, int32_t* count, float* lowerY,
                                        float* upperY);
// Takes the player's prop (and its vehicle) out of collision tests (0) and back (1).
void tavoviewUpdateGuardTankFlagsRelated(PropRecord* prop, int32_t on);
// Whether guards can see the player at all (the invisibility cheat clears it); whether the player
// collides with objects.
int32_t tavoviewGetVisibleToGuardsFlag();
void tavoviewSetVisibleToGuardsFlag(int32_t on);
void set_obj_collision_flag(int32_t on);
int32_t get_obj_collision_flag();
// The current player's invincibility, breathing, and the start of its position block (prevCollisionPos).
void set_tavoata_invincible_flag(uint8_t on);
uint8_t get_tavoata_invincible_flag();
float tavoviewGetTavoBreathing();
Coord3d* get_TAVOdata_field408();

// ---- Health and damage ----
// The current player's health and armour (0 to 1).
float tavoviewGetCurrentPlayerHealth();
float get_TAVOdata_watch_armor();
// Sets the current player's armour to `amount` and adds it to the armour statistic.
void tavoviewAddCurrentPlayerArmor(float amount);
// Damage to the current player from a direction (x, z) by an attacker player (the victim's own number
// for self-inflicted damage; a number that is no player's counts no kill), armour first when asked.
void record_damage_kills(float damage, float dirX, float dirZ, int32_t attacker, int32_t armourFirst);
// record_damage_kills from an angle: direction (sin angle, cos angle).
void tavoviewCallRecordDamageKills(float amount, float angle, int32_t player, int32_t affectsArmor);
// 1 while the current player's damage display of the last hit runs; 1 while its health bar shows.
int32_t tavoviewGetIfCurrentPlayerDamageShowTime();
int32_t tavoviewGetIfCurrentPlayerHealthShowTime();
// Set when a player is killed; set when one dies on a tank.
extern int32_t g_isTavoKIA, g_ExplodeTankOnDeathFlag;

// 0 or 1 for the door-floor collision, floor reattach, render-camera clearance and portal seed
// refresh switches, in that order (each output may be null).
void tavoviewGetFaithfulWidenerStates(int* doorFloor, int* floorReattach, int* cameraClearance, int* portalSeed);

// ---- Screen and body fades ----
// The current player's overlay: colour (0..255) and opacity (0..1) at once; a fade from the current
// ones to these over duration ticks; a fade of the opacity alone; whether no fade runs.
void currentPlayerSetFadeColour(int32_t red, int32_t green, int32_t blue, float alpha);
void currentPlayerAdjustFade(float duration, int32_t red, int32_t green, int32_t blue, float alpha);
void currentPlayerSetFadeFrac(float duration, float alpha);
int32_t currentPlayerIsFadeComplete();
// The opacity of the player's own body (its character's fade byte): a fade from where it stands to
// alpha, and its step of the frame. Nothing without a character record.
void currentPlayerStartChrFade(float duration, float alpha);
void currentPlayerTickChrFade();
