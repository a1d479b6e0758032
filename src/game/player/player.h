// player.h -- the player module's services: player records and their order, the current player and
// its statistics, its view, camera, projection and viewports, inventory, cheats, HUD messages, the
// head-bob callbacks and the boot's defaults.
#pragma once
#include <cstdint>

#include "formats/math_types.h"
#include "game/gun/gun.h"

struct LookAtRecord;
struct ModelInstance;
struct PropRecord;
struct SoundState;

// ---- Player records ----
// Number of players of the stage.
int getPlayerCount();
// Allocates `count` player records (0 or less gives one) and makes player 0 current.
void init_player_data_ptrs_construct_viewports(int32_t count);
void reset_play_data_ptrs();
void shuffle_player_ids();
int32_t get_nth_player_from_shuffled(int32_t n);
// Number of present players ahead of `player` in the shuffled order.
int playerGetShuffledRank(int player);
void set_cur_player(int32_t player);
// Index (0 to 3) of the player whose view is being drawn.
int32_t get_cur_playernum();
// Boot: the per-player perspective and height defaults.
void default_player_perspective_and_height();
// The current player's view rectangle (width, height, left, top), vertical field of view (degrees)
// and aspect.
void playerGetCurrentView(int16_t* width, int16_t* height, int16_t* left, int16_t* top);
float playerGetCurrentFovY();
float playerGetCurrentAspect();
// Whether the head-bob gait model clamps its frames.
int32_t theadGaitClampEnabled();
// Stage teardown: stores each player's favourite weapon.
void set_favorite_weapon_for_every_player();

// ---- Statistics ----
// One player's statistics and options, kept for the whole run.
struct PlayerStats {
    int32_t shotRegisters[7];
    int32_t killCount;
    int32_t velmGunHolderKills;
    int32_t killsOfPlayer[4];
    int32_t chrsDrawnCount;
    float distanceMoved;
    int32_t angledHitCount;
    float armourPickedUp;
    int32_t shortestKillInterval;
    int32_t longestKillInterval;
    int32_t longestLife;
    int32_t shortestLife;
    int32_t mostKillsInALife;
    int32_t bestMultiKill;
    float damageScale; // the handicap factor
    int32_t flagTime;
    float sizeScale;
    uint8_t livesUsed;
    uint8_t teamOrHolderFlag;
    uint8_t autoAimOption;
    uint8_t sightOption;
    int32_t civiliansKilled;
};
// The statistics of players 0 to 3.
extern PlayerStats g_playerPlayerData[4];

// ---- What a player record holds ----
// One inventory slot (type -1: free).
struct InventoryItem {
    int32_t type;
    int32_t weaponId;
    int32_t leftWeaponId;
    InventoryItem* next;
    InventoryItem* prev;
};
// One held-time entry (ticks -1: empty).
struct HeldTimeEntry {
    int32_t rightItem;
    int32_t leftItem;
    int32_t ticks;
};
inline constexpr int PLAYER_HELD_TIMES = 10;
inline constexpr int PLAYER_AMMO_TYPES = 30;
inline constexpr int PLAYER_CHEAT_PRESSES = 20;
// Matrices of the head-bob model a record holds.
inline constexpr int PLAYER_GAIT_MATRICES = 4;

// A player's record, allocated per stage. Until the player module lands it holds only the fields the
// level world reads and writes, in record order; the player module completes it when it lands.
struct PlayerRecord {
    int32_t viewMode;  // 1 while a camera mode drives the view
    Coord3d camEye;    // that camera's eye and look-at point (world units)
    Coord3d camLookAt;
    PropRecord* prop;  // null when the player has none
    int32_t isDead;    // non-zero from the kill until the respawn
    float health, armour; // 0 to 1
    int32_t isAiming;
    float yaw, yawSpeed;               // degrees, kept in 0..360
    float pitch, pitch360, pitchSpeed; // degrees: -90..90, and the same kept in 0..360
    float fadeDuration;                // screen fade length in ticks; below 0 none runs or it is complete
    Coord3d prevCollisionPos;          // the position before the last collision update
    int32_t deathAnimPending;
    int32_t deathBloodDone, deathFadeStarted;
    Coord3d viewLook;  // the view direction the render-camera clearance pushes against
    // head model and gait
    int32_t headPosReset, headRotReset;
    int32_t gaitMode;
    float headRotDamp;
    int32_t gaitTicks;
    float gaitPosAmp, gaitRotAmp;
    Coord3d headPos, headLook, headUp;
    Coord3d headPosAcc, headLookAcc, headUpAcc;
    Coord3d headRestOffset;
    float standHeight;
    Coord3d headRestOffsetInit;
    float idleRollTime;
    Coord3d idleLookTargets[2], idleUpTargets[2];
    int32_t idleRollSlot;
    ModelInstance* gaitModel;
    uint8_t gaitFlip;
    float gaitFrame;
    Mtxf gaitRenderData[PLAYER_GAIT_MATRICES];
    // first-person hands
    int32_t handModelState[2];
    int32_t handModelItem[2];
    uint8_t* handModelBuffer[2];
    HandRecord hands[2];
    int32_t emptySwitchArmed, fireTrigger, previousFireTrigger, fireHeldTicks, firingHand;
    uint8_t weaponShade[4];
    int32_t weaponShadeSnap;
    int32_t aimType;
    Coord3d crosshairPos, crosshairAcc;
    float crosshairSmoothingUsed;
    Coord3d gunAimPos, gunAimAcc;
    float gunSmoothingUsed;
    Coord3d crosshairAngles;
    float crosshairRotation;
    int32_t ammoHideMask;
    float sniperZoom, cameraZoom;
    int32_t sightHideMask;
    int32_t ammoReserve[PLAYER_AMMO_TYPES];
    // inventory
    InventoryItem* invHead;
    InventoryItem* invSlots;
    int32_t invSlotCount;
    int32_t allGuns;
    int32_t equippedItemIndex;
    void* textOverrides;
    HeldTimeEntry heldTimes[PLAYER_HELD_TIMES];
    int32_t magnetHumTicks;
    // cheats
    uint16_t cheatPressRing[PLAYER_CHEAT_PRESSES];
    uint8_t cheatPressWriteIndex;
    uint8_t cheatPressCount;
    // queued hand models
    int32_t pendingModelItem[2];
    int32_t handModelHidden[2];
};
// The records of players 0 to 3 (null: no such player); filled from index 0 without gaps.
extern PlayerRecord* g_playerPointers[4];

// ---- The current player ----
// The current player's record (null before players exist) and statistics entry.
extern PlayerRecord* g_CurrentPlayer;
extern PlayerStats* g_playerPerm;
// The current player's prop (null when there is none) and collision position (world units).
PropRecord* currentPlayerGetProp();
Coord3d* currentPlayerGetCollisionPos();
// The current player's prop, by the name the prop code uses.
PropRecord* get_curplayer_positiondata();
// The current player's yaw in radians, (360 - yaw in degrees) x 2 pi / 360, despite the name.
float get_curplay_horizontal_rotation_in_degrees();
// The index of the player whose record holds the prop, -1 when none.
int32_t getPlayerPointerIndex(PropRecord* prop);
// The tick of a player's prop in the main prop tick (its third-person body); a prop tick result.
int32_t playerTickBeams(PropRecord* prop);
// Whether vertical / horizontal auto-aim is on for the current player.
int32_t redirect_get_TAVOdata_autoaim_y();
int32_t redirect_get_TAVOdata_autoaim_x();
// The tank prop the current player drives (null none), and whether the player is in a tank.
PropRecord* get_ptr_for_players_tank();
int32_t isTavoInTank();
// 1 makes the player invincible (nothing is collected then).
extern int32_t g_PlayerInvincible;
// Non-zero while the player's movement is being processed.
extern int32_t g_playerMovementActive;
// The tank: whether the current player drives it, and its turret and hull angles.
extern int32_t in_tank_flag;
extern float g_TankTurretAngle;
extern float g_TankOrientationAngle;
extern float g_TankTurretOrientationAngleRad;
// The tank's two sound handles.
extern SoundState* g_TankSfxState[2];

// The current player's control-style list state: the style chosen (0-7) and the watch list showing it.
struct PlayerControlStyleList {
    int32_t selected;
    int32_t targetOffset; // pixels
    float scroll;
    int32_t shownOffset; // pixels
    int32_t settled;
};
PlayerControlStyleList* playerControlStyleList();

// Inventory of the current player.
bool tavoinvHasPropInInv(PropRecord* prop);
int32_t tavoinvAddInvItem(int32_t item);
int32_t tavoinvAddDoublesInvItem(int32_t right, int32_t left);
// Alive and carrying the flag; holding the Velm gun.
int32_t tavoinvIsAliveWithFlag();
int32_t tavoinvHasVelmGun();
void tavoinvReinitInv();
void tavoinvAddTextOverride(void* record);
// Preloads the projectile model of a weapon.
void weaponLoadProjectileModels(int32_t item);

// Queues a bottom HUD message for the current player.
void hudmsgBottomShow(const char* text);

// ---- Cheats ----
constexpr int CHEAT_COUNT = 75; // ids 1 to 74
constexpr int CHEAT_GORM = 12; // characters made while it is on are smaller
constexpr int CHEAT_ENEMY_ROCKETS = 28;
// Cheats chosen in the cheat menu (by id); the solo append flag; a cheat newly unlocked this stage.
extern uint8_t g_CheatActivated[CHEAT_COUNT];
extern int32_t g_AppendCheatSinglePlayer;
extern int32_t g_NewCheatUnlocked;
bool cheatIsEnemyRockets(int32_t id);
void cheatButtonTurnOnCheatForPlayers(int32_t id);
void cheatDisableAllCheats();
// The cheat is on for the current player.
int32_t cheatIsActive(int32_t id);
// The frame's cheat-sequence input.
void cheat_buttons_mp_related();

// ---- Head bob ----
// Installed as the head model's flip function: called after each loop wrap of the gait animation.
void theadFlipAnimation(ModelInstance* instance);
void theadUpdateIdleRoll();
// True while demo playback defers the first idle-roll draw.
int32_t pcTheadDeferRamromFirstBlockIdleRoll();

// ---- Aim-down-sights profiles ----
struct AdsProfile {
    float fovScale;
    float enterTime;
    float exitTime;
    float lookScale;
    float spreadScale;
    float moveScale;
    float strafeScale;
    float poseYaw, posePitch, poseRoll;
    float poseX, poseY, poseZ;
    uint8_t keepWeaponZoom;
};
const AdsProfile* adsGetProfile(int32_t weapon);

// ---- View and projection ----
// A player's viewport record: scale x, y, z, pad, translation x, y, z, pad.
struct PlayerViewport {
    int16_t scale[4];
    int16_t trans[4];
};

// The video layer writes the view and perspective, then asks for the derived scales.
void currentPlayerSetScreenSize(float width, float height);
void currentPlayerSetScreenPosition(float left, float top);
void currentPlayerSetPerspective(float near, float fovy, float aspect);
void currentPlayerSetCameraScale();
void currentPlayerSetProjectionMatrix(MtxFixed* m);
void currentPlayerSetProjectionMatrixF(Mtxf* m);
// The current player's viewport record for a video-record index.
PlayerViewport* currentPlayerViewport(int index);

// The current view's rectangle in pixels and its LOD distance scale (view depth is multiplied by it
// before LOD bands are tested).
float getPlayer_c_screenleft();
float getPlayer_c_screentop();
float getPlayer_c_screenwidth();
float getPlayer_c_screenheight();
float getPlayer_c_lodscalez();

// The current view's matrices, each null when not set: world to camera (the camera looks along
// negative z), camera to world (rows right, up, backward, eye), the projection in floats and in fixed
// point, and the projection-times-view product of the frame (room-relative: the view origin is
// subtracted, as the room matrices do).
Mtxf* camGetWorldToScreenMtxf();
// Hands the current player a world-to-screen matrix built elsewhere (the debug background renderer).
void currentPlayerSetWorldToScreen(Mtxf* m);
Mtxf* currentPlayerGetMatrix10D4();
Mtxf* currentPlayerGetProjectionMatrixF();
MtxFixed* currentPlayerGetProjectionMatrix();
void* get_TAVOdata_field_10E0();
// Non-zero when the product is held as floats (HALVO_FIELD_10E0_FIXED absent).
int32_t tavoviewField10E0IsFloat();
// The look-at record of the frame (reflection mapping), null when none.
LookAtRecord* currentPlayerGetMatrix10E4();
// The current view's eye (world units; the origin until a camera is placed), the view origin that the
// room-relative matrices subtract, and the room the camera is based in (-1 none).
Coord3d* currentPlayerGetEye();
const Coord3d* currentPlayerGetViewOrigin();
int32_t currentPlayerGetBaseRoom();
void currentPlayerSetBaseRoom(int32_t room);
// The current view's screen box (x1, y1, x2, y2 in pixels), which every visibility pass rewrites first
// and then reads.
float* currentPlayerScreenMinMax();
// The standing tile under the current view's camera (null none).
struct StanTile;
StanTile* currentPlayerGetCameraTile();
// The player's portal and collision tiles (null none); diagnostics print their rooms.
StanTile* currentPlayerGetPortalTile();
StanTile* currentPlayerGetCollisionTile();
// What the player view answers from the current view until it lands: the camera mode, the room the
// player is in, and the second position (null while unset).
int32_t currentPlayerGetCameraMode();
int32_t currentPlayerGetRoom();
void currentPlayerSetRoom(int32_t room);
// The player prop the current view keeps in step (null: none).
void currentPlayerSetProp(PropRecord* prop);
Coord3d* currentPlayerGetSecondPosition();
// Places the current view's camera at an eye, facing a yaw and pitch in degrees (yaw 0 looks along +z
// and grows towards -x, pitch grows upwards); room-relative matrices subtract `viewOrigin`.
void currentPlayerPlaceCamera(const Coord3d& eye, float yaw, float pitch, const Coord3d& viewOrigin);

// Screen pixels to a camera-space direction of the given length (z negative away from the viewer).
void transformAndNormalizeByLength2Dto3D(const float screen[2], Coord3d* out, float length);
// Recomputes the current view's frustum planes after a change of current player.
void camCalcFrustumPlanes();
// 1 when a sphere (world units) lies inside the current view, or inside a screen box (x1, y1, x2, y2).
int32_t camIsPosInScreen(const Coord3d* pos, float radius);
int32_t camIsPosInScreenBox(const Coord3d* pos, float radius, const float box[4]);
// A camera-space point (in front: z negative) to screen pixels of the current view.
void transform3Dto2DCoords(const Coord3d* in, float out[2]);
// The same; a depth of exactly 0 takes the factor -1e20 for 1 / z.
void transform3Dto2DWithZScaling(const Coord3d* in, float out[2]);

// The high-resolution mode flag.
extern int32_t resolution;
