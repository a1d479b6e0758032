// tavoview.h -- the player view: camera modes, the current player's eye, room, health and armour, the
// per-player stage start and movement tick, the per-frame camera and HUD passes, and the view's widener
// switches.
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
// The scale applied to the camera position relative to the room origin (1 until a background sets it).
extern float g_CameraPositionScale;
void tavoviewSetCameraPositionScale(float scale);
// The effective and the base vertical field of view: the setting clamped to 45..105 degrees; in the
// cinematic modes the cutscene setting (when above 0, clamped alike) replaces the given one.
float tavoviewResolveCutsceneFovY(float fovy);
float tavoviewGetBaseFovY();
// 1 for the camera modes a camera drives with its own framing (1, 2, 3, 5, 6 and 7).
int32_t portCameraModeIsCinematic(int32_t mode);
// Set by a camera mode that has run its course; the per-frame tick then advances the mode.
extern int32_t g_CameraAfterCinema;
// Death-camera passes so far.
extern int32_t camera_mode;
// Moves on from the current camera mode and clears the request.
void tavoviewAdvanceCameraMode();
// Clears the request, stores the mode and runs its set-up (a mode above 10 is stored with none).
void tavoviewSetCameraMode(int32_t mode);
// An intro camera record (type 6) as the stage start converts it: eye, yaw and pitch in radians, the pad
// standing for the camera, the two mission texts (text2 may be null) and the next camera record. The
// record camera of a cinema reads the same leading fields.
struct IntroCameraRecord {
    int32_t type;
    Coord3d pos;
    float yaw, pitch;
    int32_t pad;
    int32_t unused28;
    char* text1;
    char* text2;
    IntroCameraRecord* next;
};
static_assert(sizeof(IntroCameraRecord) == 56);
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
inline constexpr int32_t INTRO_SWIRL_END = 0x1;
inline constexpr int32_t INTRO_SWIRL_TURNS = 0x2;
inline constexpr int32_t INTRO_SWIRL_LOOK_AT_PLAYER = 0x4;
// The intro camera chosen at stage start and the first swirl record (null when the stage has none).
extern IntroCameraRecord* ptr_random06cam_entry;
extern IntroSwirlRecord* g_IntroSwirl;
// Ticks in the current mode (in the swirl: in the current segment); 1 once a press started the swirl's
// skip fade; the current swirl segment.
extern float camera_transition_timer;
extern int32_t camera_fade_active, intro_camera_index;
// The multiplayer start spiral, shared by all players: angle (degrees, relative to the yaw), distance and
// their speeds per tick.
extern float g_MpSwirlAngleDegrees, g_MpSwirlDistance, g_MpSwirlRotateSpeed, g_MpSwirlForwardSpeed;
// The death camera's eye and the prop it looks at.
extern Coord3d g_DeathCameraEye;
extern PropRecord* g_DeathCameraTarget;
// Places the death camera around lookPos: 1 when placed, 0 when no place was found.
int32_t pickDeathCameraAngles(PropRecord* target, Coord3d* lookPos, PropRecord* ignoreProp, Coord3d* startPos,
                              StanTile* tile, float minDist);
// The swirl's eye and look-at point at a segment and time.
void tavoviewIntroSwirlCameraPoint(int32_t segment, float time, Coord3d* eye, Coord3d* lookAt);
// Ends the intro at once in first person (one-player games only); each output may be null.
void tavoviewNativeSkipIntroToFp(Coord3d* eye, Coord3d* lookAt, StanTile** tileOut, Coord3d* posOut);
// The bottom message ring: five texts of 100 characters and a terminator. One player: a ring of
// display_statusbar queued messages from status_bar_text_buffer_index; more players: entry n is player n's.
inline constexpr int32_t HUD_BOTTOM_MESSAGES = 5;
inline constexpr int32_t HUD_BOTTOM_MESSAGE_CHARS = 100;
extern char stringbuffer_lowerleft[HUD_BOTTOM_MESSAGES][HUD_BOTTOM_MESSAGE_CHARS + 1];
extern int32_t display_statusbar, status_bar_text_buffer_index;
// The sources of the scripted cinema (mode 7): a pad, else a setup record, else the orbit around
// g_CinemaOrbitPad (10000 and up: bound pads).
extern PadRecord* g_CinemaCameraPad;
extern PropDef* gTavoViewCutscene;
// 1: the record camera looks at the player; the record camera's second parameter.
extern int32_t g_CinemaLookAtPlayer, g_CinemaCutsceneParam2;
// The orbit: pad, look point height above it, eye rise above that, distance, radians per tick and angle.
extern int32_t g_CinemaOrbitPad;
extern float g_CinemaOrbitHeight, g_CinemaOrbitRise, g_CinemaOrbitDistance, g_CinemaOrbitSpeed, g_CinemaOrbitAngle;
// The scripted camera of the current mode for this tick: the eye, look-at point, and a standing tile
// and position for the camera; writes nothing in modes 0, 4, 8 and 10.
void tavoviewFrozenCameraTick(uint16_t buttons, uint16_t prevButtons, Coord3d* eye, Coord3d* lookAt, Coord3d* up,
                              StanTile** tileOut, Coord3d* posOut);
// Stores a scripted camera into the current player's camEye, camLookAt and camUp.
void tavoviewSetCurrentPlayerPosition(Coord3d* eye, Coord3d* lookAt, Coord3d* up, StanTile* tileHint,
                                      Coord3d* posHint);
// Stores the current player's viewMode (0 its own view, 1 a camera drives it); two names, one store.
void currentPlayerSetViewMode(int32_t mode);
void currentPlayerSetField00(int32_t mode);

// ---- Third-person body ----
// Builds the current player's body on its prop (or readies the one there): one player borrows the
// first-person buffers, more players load into the stage bank.
void solo_char_load();
// With a swirl path and no demo: loads the intro body and starts its stage intro animation.
void tavoviewPrepareNativeTavoIntroChr();
// One-player game: takes the body off the player's prop (the chr record stays as it is).
void maybe_solo_intro_camera_handler();
// Hands the view back to first person at the prop: collision fields, floor seed, body placed.
void tavoviewFinalizeNativeFpHandoff();
// The intro animations {table offset, start frame, end frame (-1 none), speed}, ended by a row of zeros.
struct StageIntroAnim {
    int32_t offset;
    float startFrame, endFrame, speed;
};
inline constexpr int STAGE_INTRO_ANIM_ROWS = 10;
extern const StageIntroAnim stage_intro_anim_table[STAGE_INTRO_ANIM_ROWS];
// Multiplayer body ticks made while the first player in the shuffled order is current (never reset).
extern int32_t g_PlayerBodyTickCounter;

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
// Builds and publishes the current player's matrices from an eye (world units), a look direction and an
// up vector (not necessarily unit): the view relative to the origin of the player's room (or to the eye
// itself while a camera drives the view), the absolute world-to-camera and camera-to-world pair, the
// view x projection product and the look-at record; then the frustum planes.
void tavoviewBuildCameraMatrices(Coord3d* eye, Coord3d* look, Coord3d* up);
// A model-view load of the frame's fixed-point view matrix (nothing while there is none).
Gfx* tavoviewGfxPlayerField5cMatrix(Gfx* gdl);
// Returns the list unchanged.
Gfx* tavoviewRemovedRenderHook(Gfx* gdl);
// The HUD pass of the current view: the weapon range (draw class 2) and everything over it (class 5);
// a view a camera drives gets the messages, the clock, the fade and the credits alone.
Gfx* maybe_mp_interface(Gfx* gdl);
// The watch hand and cuff while the watch is up and its hand shown; the health and armour arcs.
Gfx* tavoviewRenderWatchHandIfShown(Gfx* gdl);
Gfx* tavoviewRenderHealthArmourArcs(Gfx* gdl);

// ---- HUD messages ----
// Bottom messages: a ring of 5 in a one-player game, else entry n is player n's line; top messages: a
// ring of 2. Longer texts are cut.
inline constexpr int32_t HUD_TOP_SLOTS = 2, HUD_TOP_CHARS = 150;
extern char stringbuffer_top[HUD_TOP_SLOTS][HUD_TOP_CHARS + 1];
// Queued top messages, the oldest's slot, and the ticks it still shows (-1 nothing shown).
extern int32_t display_upper_text_window, upper_text_buffer_index, upper_text_window_timer;
// Replaces the bottom messages' font (front.h's copy_1stfonttable and copy_2ndfonttable): kerning, glyphs.
void setFontTables(uint32_t* font, FontChar* characters);
// The two areas' steps of a HUD pass.
void tavoviewIntroCameraTextTick();
Gfx* tavoviewDrawBottomMessage(Gfx* gdl);
void tavoviewUpperTextWindowTimerTick();
Gfx* tavoviewDrawTopMessage(Gfx* gdl);
// One frame of the credits scroll; the same only on the credits stage while they run.
Gfx* tavoviewDrawCredits(Gfx* gdl);
Gfx* tavoviewDrawCreditsIfRunning(Gfx* gdl);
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
// The starting loadout of the current player; returns the new eyeStandHeight.
float tavoviewPlayerSpawnRelated();
// A start pad for the current player: the next one along its cursor that no other player stands within
// 1,000 units of, else a random one; 0 without start pads.
int32_t tavoviewGetRandomSpawnPadIndex();
// The multiplayer respawn of the current player after a death.
void mp_respawn_handler();
// Places the current player at pos (x, z) on tile facing angle (radians); a floor of exactly 0 takes
// the fallback.
void portApplySpawnStateFromPosition(const Coord3d* pos, StanTile* tile, float angle, float fallbackFloor);
// Places the current player on a pad, facing along its look vector.
void portApplySpawnStateFromPad(const PadRecord* pad);
// One-player game: places the player on start pad 0.
void portApplyGameplaySpawnFromIntro();
// The start pads of the stage (table of kTavoviewStartPads) and their count.
inline constexpr int32_t kTavoviewStartPads = 16;
extern int32_t startpadcount;
extern PadRecord* g_Startpad[kTavoviewStartPads];
// The hands' starting items of the spawn: right, left (0 none).
extern int32_t starting_weapon[2];
// The intro camera records (newest first, linked through their next slot), their count and the chosen one.
extern IntroRecord* g_CurrentSetupIntroCamera;
extern int32_t g_SetupIntroCameraCount;
// The converted intro camera record: position (floats), yaw and pitch (radians), pad, the two text
// pointers and the next link, by byte offset; records are only 4-byte aligned, so read them by memcpy.
inline constexpr uint32_t kIntroCameraPos = 4, kIntroCameraYaw = 16, kIntroCameraPitch = 20, kIntroCameraPad = 24,
                          kIntroCameraText1 = 32, kIntroCameraText2 = 40, kIntroCameraNext = 48;
const char* tavoviewIntroCameraText(const IntroRecord* camera, int32_t which);
IntroRecord* tavoviewIntroCameraNext(const IntroRecord* camera);
// The intro animation row of the third-person body; the speed factor of the watch animations.
extern int32_t g_IntroAnimationIndex;
extern float watch_transition_time;
// The credits entries in the setup file (null none) and their scroll position in pixels.
extern const uint8_t* credits_pointer;
extern int32_t camera_80036438;
// Clears the intro cameras' texts and the top text area (the HUD messages' resets).
void tavoviewResetIntroCameraMessageDialogs();
void tavoviewResetUpperTextDisplay();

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
// 440 / 330 while the high-resolution frame is in use, else 320 / 240.
int32_t getWidth320or440();
int32_t getHeight330or240();
// The current player's view rectangle in frame pixels for the player count and screen format.
int32_t tavoviewGetCurrentPlayerViewportWidth();
int32_t get_curplayer_viewport_ulx();
int32_t tavoviewGetCurrentPlayerViewportHeight();
int32_t tavoviewGetCurrentPlayerViewportUly();
// The credits: 0 idle, 1 running, 2 finished.
extern int32_t credits_state;
// The per-frame player tick: view, fade, options, movement, clocks and the end-of-mission presses;
// the sticks are read as signed bytes.
void tavoviewMovePlayerUpdateViewport(int32_t stickX, int32_t stickY, uint32_t buttons);
// Makes a room the camera's origin and base room.
void tavoviewUpdateCurrentRoomPosition(int32_t room);
// currentModelPos into camera space, kept in currentModelPosView.
void store_TAVOdata_curpos_to_previous();

// ---- Movement ----
// Counts frames after an intro until both hands are re-queued (0 idle).
extern int32_t g_tavoviewForceDisarm;
// The base movement offset of a tick (zero).
extern Coord3d g_DefaultMoveTavoOffset;
// The full movement tick while the player has control, and the one while a camera drives the view.
void MoveTavo(int32_t stickX, int32_t stickY, int32_t buttons, int32_t prevButtons);
void tavoviewFrozenMoveTavo(int32_t stickX, int32_t stickY, int32_t buttons, int32_t prevButtons);
// The input of one frame: speeds, crouch, weapons and the watch.
void tavoviewProcessInput(int32_t stickX, int32_t stickY, int32_t buttons, int32_t prevButtons);
// The damage flash and health bar of the current player's last hit, advanced one step.
void tavoviewPlayerTickDamageAndHealth();
// At most one of the ordered explosions around the current player: set, a side chosen by the call
// counter (0 +x, 1 -x, 2 +z, 3 -z), and the global time before which no new one comes.
extern int32_t g_SurroundTavoWithExplosionsFlag, g_SurroundTavoWithExplosionsTicks;
extern int32_t g_PlayerTickExplodeCreatePosition;
void tavoviewPlayerTickExplode();
// Bits that stop the top message area counting down and drawing (bit 0 the watch, bit 2 the damage
// flash).
extern int32_t g_UpperTextDisplayFlag;
void tavoviewSetUpperTextDisplayFlag(int32_t bits);
void tavoviewClearUpperTextDisplayFlag(int32_t bits);
// The pause watch: opens, closes or reverses it (closeOnly 1 only closes), and advances the field of
// view's change (zoomTime toward zoomDuration).
void trigger_solo_watch_menu(int32_t closeOnly);
void tavoviewUpdateWatchZoomIn();
// Pause: stops the alarm and gas sounds; the watch's raise and lower.
void tavoviewPlayerStopAudioForPause();
void tavoviewWatchAnimationTick();
// The sleeve of a first-person model (its cuff selector switch) chosen for the player's outfit.
struct ModelFileHeader;
int32_t seems_to_load_cuff_microcode(ModelInstance* instance, ModelFileHeader* header, int32_t cuffSwitch);
// The pause watch's requests and flags: close asked by the menu, the menu off the face, and how far
// the face is open for the menu's effects (0..1).
void set_open_close_solo_watch_menu_to1();
void set_TAVOdata_outside_watch_menu_flag(int32_t flag);
int32_t get_TAVOdata_outside_watch_menu_flag();
float tavoviewWatchAnimationRelated();
// The watch's view-pitch animation: saved pitch, the duration toward -40 (down 1) or back (down 0),
// starting it forward or back, and its progress.
void tavoviewSavePauseAngle();
float tavoviewPauseAngleRelated(int32_t down);
void tavoviewStartPauseAngleForward(float duration);
void tavoviewStartPauseAngleBack(float duration);
int32_t tavoviewIsPauseAngleRunning();
float tavoviewGetPauseAngleProgress();
void tavoviewTickPauseAngle();
// The watch hand: its model, the raise and lower of its frame (0..20) and how far raised it is.
void tavoviewLoadWatchHandModel();
void tavoviewSetPauseWatchRelated(float duration);
void tavoviewSetPauseWatchRelatedAlt(float duration);
void tavoviewStepWatchAnimation();
float tavoviewGetPauseAnimationPercent();
// The watch's field-of-view changes (the zoom of the player's record).
void trigger_watch_zoom(float target, float duration);
float tavoviewGetWatchZoomFovy();
int32_t check_watch_page_transistion_running();
void tavoviewTriggerWatchZoom(float fovy);
void tavoviewTriggerWatchZoomDefault();
void tavoviewZoomToWatchOnOpen();
void tavoviewZoomFromWatchOnExit();
// The watch hand drawn over the view.
Gfx* tavoviewRenderWatchHand(Gfx* gdl);
// Stage teardown: every player's watch-hand instance and matrices are freed.
void tavoviewFreeWatchHandModels();
// A player's prop out of its room, and back into the room it stands in.
void tavoviewDeregisterPlayerRoom(int32_t player);
void tavoviewReregisterPlayerRoom(int32_t player);
// Moves the current player by move's x and z against walls and props; may zero them on a rollback.
void tavoviewCalcUpdatePlayerCollision(Coord3d* move, int32_t allowSlide);
// Floor following for one tick (climbing onto a ledge with `rise` gained); returns landingDip.
float tavoviewUpdatePlayerY(int32_t climbing, float rise);
// Eye height, view tile, prop position and smoothed position after the move.
void tavoviewUpdatePlayerCollisionPositionFields();
// Feeds the head-bob model and rebuilds the view basis.
void tavoviewMoveAnimationTick(float gaitSpeed, float forward, float sideways);
// Whether the walk comes from the synthetic rule rather than the head model's motion.
int32_t portUseNativeSyntheticWalkMovement();
// 1 when the current player may stand at dest (x, z), with the tile reached in outTile; 0 when blocked,
// the blocking edge left saved in the level world. Moves nothing.
int32_t tavoviewTryMoveToStan(Coord3d* dest, StanTile** outTile);
// The move attempts of a blocked move, each tested before the player moves. The straight move: 1
// moved, 0 blocked with the edge in edgeA, edgeB. A quarter of the way to the contact with an edge: 1
// moved, 0 blocked by another edge (in newEdgeA, newEdgeB), -1 blocked by the same one. A slide along
// an edge: 1, 0, or -1 for an edge without length. A hop around an end of the edge: 1 or 0.
int32_t tavoviewTrySimpleMovePlayerCollision(Coord3d* dest, Coord3d* edgeA, Coord3d* edgeB);
int32_t tavoviewTryFractionMovePlayerCollision(Coord3d* dest, Coord3d* edgeA, Coord3d* edgeB, Coord3d* newEdgeA,
                                               Coord3d* newEdgeB);
int32_t tavoviewTryEdgeMovePlayerCollision(Coord3d* dest, Coord3d* edgeA, Coord3d* edgeB);
int32_t tavoviewTryEndHopPlayerCollision(Coord3d* dest, Coord3d* edgeA, Coord3d* edgeB);
// floorY, or the top of a closed door under the player's circle when that is higher and within reach.
float tavoviewClosedDoorFloorCandidate(float floorY, float radius);
// Places the player's position block at pos on tile, facing +z with the default view basis.
void change_player_pos_to_target(PlayerRecord* block, Coord3d* pos, StanTile* tile);
// The head hand-over of a freshly spawned player (no movement).
void tavoviewPrimeSpawnHeadState();
// The current player's floor height at a point: the tank's floor on a tank, else the alternate floor
// tile's while it is in use, else the tile's.
float tavoviewYPositionRelated(StanTile* tile, float x, float z);

// ---- Speeds, crouch and lean ----
// Ramps toward full speed in a direction (-1, 0 or 1); returns the new speed.
float tavoviewUpdateSpeedSideways(int32_t direction);
float tavoviewUpdateSpeedForwards(int32_t direction);
// Ramps the turn and look speeds toward the stick's target.
void tavoviewCurrentPlayerUpdateSpeedTheta(float stick);
void tavoviewCurrentPlayerUpdateSpeedVerta(float stick);
// -0.7 x stick x fovY / 60.
float tavoviewLookSpeedTarget(float stick);
float tavoviewTurnSpeedTarget(float stick);
// The lean input (-1, 0, 1) as a sway target.
void currentPlayerSetSwayTarget(int32_t lean);
// Moves the crouch request within 0..2 (0 full duck); returns it.
int32_t currentPlayerAdjustCrouchPos(int32_t delta);
// The crouch in effect: the request, lowered by what the ceiling allows.
int32_t currentPlayerGetCrouchPos();
int32_t playerGetCrouchPos(int32_t player);
// The player's death animations (offsets into the animation table, ended by 0) and how many the stage
// start counted.
extern uint32_t g_tavoviewTavoDeathAnimations[13];
extern int32_t g_tavoviewTavoDeathAnimationsCount;

// ---- Tank ----
// 1 when the tank fits at pos with the hull yaw; edgeA and edgeB (both null or both set) receive the
// blocking segment.
int32_t tavoviewTankCollisionStatus(Coord3d* pos, StanTile* tile, float hullYaw, Coord3d* edgeA, Coord3d* edgeB);
int32_t tavoviewCallTankCollisionStatus(Coord3d* pos, StanTile* tile, float hullYaw);
// A driving player's move to dest: the line there, then the footprint at dest; the reached tile goes
// to outTile.
int32_t tavoviewTankTryMoveToStan(Coord3d* dest, float hullYaw, StanTile** outTile);
// A line test whose blocking edge (when edgeA and edgeB are set) is the tested segment itself.
int32_t tavoviewTestLineUnobstructed(StanTile** tile, float x1, float z1, float x2, float z2, int32_t types,
                                     Coord3d* edgeA, Coord3d* edgeB);
// Recomputes the turret pivot g_TankModelPositionOffset.
void tavoviewTankModelRotationRelated();
// The tank's four footprint corners around pos.
void tavoviewGetTankCollisionBounds(PlanePoint out[4], const Coord3d* pos, float hullYaw);
// The unit direction of the barrel, and the gun's elevation (radians).
void tavoviewTankTurretPosition(Coord3d* out);
float tavoviewGetTankTurretVerticalAngle();
// Points the driven tank's turret and gun at a world point (the automation's hook).
void portTankAimAtCoord(float x, float y, float z);
// Getting into the tank: item 32 with the tank's stored ammunition, the turret and hull angles and their
// smoothing from the tank object, the entry point and view for the climb in, the entry state and sit
// height, the damage penalty cleared and the turret pivot recomputed. Getting out: the tank takes back
// item 32's reserve and loaded rounds, item 32 goes, the tank stops firing. The input sets in_tank_flag
// and the player's speeds and crouch around them.
void tavoviewTankEnter();
void tavoviewTankLeave();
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
// Fills the current player's footprint: the tank's corners while driving, else a diamond of the
// collision radius around collisionPos.
void tavoviewUpdatePlayerCollisionBounds();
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
// Controller 0's stick y in nine bands, 0 full down to 8 full up.
int32_t tavoviewGetStickYBand();
// Rescales collisionPos x and z from the old world position scale to `scale`.
void tavoviewSetWorldPositionScale(float scale);
extern float g_WorldPositionScale, g_WorldPositionScaleRecip;
// The two highlighted debug tiles (null none) and their drawing through the level world's debug hook.
extern StanTile* g_DebugHighlightTiles[2];
Gfx* write_stan_tiles_in_yellow(Gfx* gdl, Gfx* unused);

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
// Kills the current player unless invincible or already dead: empty hands, the death view kept.
void tavoviewKillCurrentPlayer();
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
// The overlay's step of the frame (by g_GlobalTimerDelta), and its commands over the view: opaque black
// while the high-resolution frame switches, else nothing when clear (or white with
// HALVO_SUPPRESS_DAMAGE_FLASH on).
void currentPlayerUpdateColourScreenProperties();
Gfx* currentPlayerDrawFade(Gfx* gdl);
// The opacity of the player's own body (its character's fade byte): a fade from where it stands to
// alpha, and its step of the frame. Nothing without a character record.
void currentPlayerStartChrFade(float duration, float alpha);
void currentPlayerTickChrFade();
