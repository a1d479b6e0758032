// tavoview_local.h -- shared inside the player view module: the steps of its camera, body, HUD, spawn,
// movement, tank, collision and fade code that only the module calls; the destination line test, the
// correction switches, the watch's lists, the body's module state and its animation tables.
#pragma once

#include <cstdint>

#include "formats/math_types.h"
#include "game/tavoview/tavoview_watch_lists.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_services.h"

// ---- Camera ----
// 1 for the camera modes a camera drives with its own framing (1, 2, 3, 5, 6 and 7).
int32_t portCameraModeIsCinematic(int32_t mode);
// Death-camera passes so far.
extern int32_t camera_mode;
// Moves on from the current camera mode and clears the request.
void tavoviewAdvanceCameraMode();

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
inline constexpr int32_t INTRO_SWIRL_END = 0x1;
inline constexpr int32_t INTRO_SWIRL_TURNS = 0x2;
inline constexpr int32_t INTRO_SWIRL_LOOK_AT_PLAYER = 0x4;
// 1 once a press started the swirl's skip fade.
extern int32_t camera_fade_active;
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

// ---- Third-person body (solo_char_load, maybe_solo_intro_camera_handler: tavoview_services.h) ----
// With a swirl path and no demo: loads the intro body and starts its stage intro animation.
void tavoviewPrepareNativeTavoIntroChr();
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

// ---- Per-frame passes (each returns the new display-list position) ----
// The matrices from an eye, a look point and an up vector: tavoview_services.h.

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
// Replaces the bottom messages' font (text.h's copy_1stfonttable and copy_2ndfonttable): kerning, glyphs.
void setFontTables(uint32_t* font, FontChar* characters);
// The two areas' steps of a HUD pass.
void tavoviewIntroCameraTextTick();
Gfx* tavoviewDrawBottomMessage(Gfx* gdl);
void tavoviewUpperTextWindowTimerTick();
Gfx* tavoviewDrawTopMessage(Gfx* gdl);
// One frame of the credits scroll; the same only on the credits stage while they run.
Gfx* tavoviewDrawCredits(Gfx* gdl);
Gfx* tavoviewDrawCreditsIfRunning(Gfx* gdl);

// ---- Stage start, spawning and respawn ----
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
const char* tavoviewIntroCameraText(const IntroRecord* camera, int32_t which);
// The speed factor of the watch animations.
extern float watch_transition_time;
// The credits entries in the setup file (null none) and their scroll position in pixels.
extern const uint8_t* credits_pointer;
extern int32_t camera_80036438;
// Clears the intro cameras' texts and the top text area (the HUD messages' resets).
void tavoviewResetIntroCameraMessageDialogs();
void tavoviewResetUpperTextDisplay();

// ---- Viewports and the per-frame player tick ----
// 440 / 330 while the high-resolution frame is in use, else 320 / 240.
int32_t getWidth320or440();
int32_t getHeight330or240();
// The current player's view rectangle in frame pixels for the player count and screen format.
int32_t tavoviewGetCurrentPlayerViewportWidth();
int32_t get_curplayer_viewport_ulx();
int32_t tavoviewGetCurrentPlayerViewportHeight();
int32_t tavoviewGetCurrentPlayerViewportUly();

// Makes a room the camera's origin and base room.
void tavoviewUpdateCurrentRoomPosition(int32_t room);
// currentModelPos into camera space, kept in currentModelPosView.
void store_TAVOdata_curpos_to_previous();

// ---- Movement ----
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

// The pause watch: opens, closes or reverses it (closeOnly 1 only closes), and advances the field of
// view's change (zoomTime toward zoomDuration).
void trigger_solo_watch_menu(int32_t closeOnly);
void tavoviewUpdateWatchZoomIn();
// Pause: stops the alarm and gas sounds; the watch's raise and lower.
void tavoviewPlayerStopAudioForPause();
void tavoviewWatchAnimationTick();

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

// The watch hand drawn over the view.
Gfx* tavoviewRenderWatchHand(Gfx* gdl);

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

// Getting into the tank: item 32 with the tank's stored ammunition, the turret and hull angles and their
// smoothing from the tank object, the entry point and view for the climb in, the entry state and sit
// height, the damage penalty cleared and the turret pivot recomputed. Getting out: the tank takes back
// item 32's reserve and loaded rounds, item 32 goes, the tank stops firing. The input sets in_tank_flag
// and the player's speeds and crouch around them.
void tavoviewTankEnter();
void tavoviewTankLeave();

// ---- Auto-aim, heights and collision ----
// Fills the current player's footprint: the tank's corners while driving, else a diamond of the
// collision radius around collisionPos.
void tavoviewUpdatePlayerCollisionBounds();

// Controller 0's stick y in nine bands, 0 full down to 8 full up.
int32_t tavoviewGetStickYBand();
// Rescales collisionPos x and z from the old world position scale to `scale`.
void tavoviewSetWorldPositionScale(float scale);
extern float g_WorldPositionScale, g_WorldPositionScaleRecip;
// The two highlighted debug tiles (null none) and their drawing through the level world's debug hook.
extern StanTile* g_DebugHighlightTiles[2];
Gfx* write_stan_tiles_in_yellow(Gfx* gdl, Gfx* unused);

// ---- Health and damage (tavoviewKillCurrentPlayer: tavoview_services.h) ----

// ---- Screen and body fades ----
// The overlay's step of the frame (by g_GlobalTimerDelta), and its commands over the view: opaque black
// while the high-resolution frame switches, else nothing when clear (or white with
// HALVO_SUPPRESS_DAMAGE_FLASH on).
void currentPlayerUpdateColourScreenProperties();
Gfx* currentPlayerDrawFade(Gfx* gdl);

struct PadRecord;
struct AttackAnimRecord;
struct ModelFileHeader;
struct PropRecord;
struct StanTile;

// The line test the player's destination test runs (the level world's by default); tests put a
// recording one in its place.
using TavoviewLineTest = int32_t (*)(StanTile** tile, float sx, float sz, float dx, float dz, int32_t propTypes,
                                     float bandTop, float bandBottom, float endTop, float endBottom);
extern TavoviewLineTest g_tavoviewLineTest;
// Whether the render eye's wall clearance, the climbing player's floor reattach and the view tile's
// fallback to the standing tile are on (their switches and the faithful simulation).
bool tavoviewRenderCameraClearanceEnabled();
bool tavoviewFloorReattachEnabled();
bool tavoviewPortalSeedRefreshEnabled();
// A switch on unless the faithful simulation runs: "0" turns it off, any other text on.
bool tavoviewOnUnlessFaithful(const char* text);

// The facing a start pad gives (radians): 2 pi less its look vector's angle, turned round by pi with
// HALVO_PAD_LOOK_PI; *raw the angle before that turn.
float tavoviewPadSpawnAngle(const PadRecord* pad, float* raw);

// Opening the watch: the current player's arcs from its health and armour, and the face's tabs and bar,
// all registered with the renderer.
void tavoviewBuildWatchFaceLists();
// The watch's hour, minute and second hand angles (radians, 0..2 pi) at a watch time in ticks.
void tavoviewWatchHandAngles(int32_t ticks, float out[3]);
// How many watch-hand instances are allocated now.
int32_t tavoviewWatchHandModelsAlive();

// 1 while the intro body waits to be prepared on the first swirl tick.
extern int32_t s_nativeTavoIntroChrPending;


// The third-person body's module state: the nesting of intro body loads, the dedicated one-player
// buffer and header (kept for the run), the once-a-run messages and the intro-authority sequence.
struct TavoBodyState {
    int32_t loadingIntro = 0;
    uint8_t* buffer = nullptr;
    int32_t bufferSize = 0;
    ModelFileHeader* header = nullptr;
    bool warnedUnavailable = false, warnedAlias = false, warnedHead = false, warnedWeapon = false;
    bool warnedSnap = false;
    int32_t authoritySeq = 0;
};
extern TavoBodyState g_tavoBody;
// The one-player body's body and head rows by costume and the save folder's character choice.
void tavoviewSoloBodyAndHead(int32_t costume, int32_t choice, int32_t* body, int32_t* head);

// An animation of another player's body: an attack record whose first word is the animation (or
// null), else the offset; speed factor; start frame, also the loop frame (negative: from 0, no
// loop); end frame (-1 none).
struct FiringAnimEntry {
    const AttackAnimRecord* record;
    uint32_t offset;
    float speedFactor;
    float startFrame;
    float endFrame;
};
// Groups: 0 one-handed gun, 1 two-handed, 2 nothing or an item characters cannot fire, 3 two guns.
// Entries: 0 standing, 1 walking, 2 running, 3 strafing (positive), 4 strafing (negative), 5 crouched.
inline constexpr int BODY_ANIM_GROUPS = 4, BODY_ANIM_ENTRIES = 6;
extern const FiringAnimEntry firing_animation_groups[BODY_ANIM_GROUPS][BODY_ANIM_ENTRIES];
// The movement records the body's walking, running and strafing entries name (rows 0 to 9).
inline constexpr int BODY_MOVE_RECORDS = 10;
extern const AttackAnimRecord g_chrMoveAnimRecords[BODY_MOVE_RECORDS];
