// player.h -- the player module's services: player records and their order, the current player and
// its statistics, its view, camera, projection and viewports (player_view.h), inventory, cheats, HUD messages, the
// head-bob callbacks and the boot's defaults.
//
// Sections: player records; statistics; what a player record holds; the current player; inventory of the
// current player; cheats; head bob; aim-down-sights profiles.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "formats/math_types.h"
#include "game/gun/gun.h"
#include "game/math/geometry.h"
#include "game/model/model.h"
#include "game/player/player_view.h"
#include "game/tex/tex.h"
#include "renderer/gfx_command.h"

struct LookAtRecord;
struct ModelInstance;
struct PropRecord;
struct SoundState;
struct StanTile;

// ---- Player records ----
// The inventory's answers for the weapon cycle: whether an item is carried, and the next or previous
// selectable (right, left) selection, only weapons with ammunition when ammoOnly is set.
int32_t tavoinvItemAvailable(int32_t item);
void tavoinvCycleForward(int32_t* right, int32_t* left, int32_t ammoOnly);
void tavoinvCycleBackward(int32_t* right, int32_t* left, int32_t ammoOnly);
// Whether the pair (right, left) may be held; marks the page row of the right hand's weapon as equipped.
int32_t tavoinvItemAvailableForHand(int32_t right, int32_t left);
void tavoinvDetermineEquippedItem();
// Stage start: one record per player (0 or less: one, with the video layer's current view), the
// stage's random byte drawn first; player 0 becomes current.
void init_player_data_ptrs_construct_viewports(int32_t count);
// Forgets the records and the current player; the order back to 0, 1, 2, 3.
void reset_play_data_ptrs();
// Re-shuffles the player order: three draws of the shared generator, whatever the count.
void shuffle_player_ids();
// The n-th present player in the shuffled order; 0 when there is none.
int32_t get_nth_player_from_shuffled(int32_t n);
// Makes a player current: its record (null when it has none) and its statistics entry.
void set_cur_player(int32_t player);
// Boot: the per-player perspective and height defaults.
void default_player_perspective_and_height();
// The current player's view rectangle (width, height, left, top), vertical field of view (degrees)
// and aspect; the setters store them in its record.
void playerGetCurrentView(int16_t* width, int16_t* height, int16_t* left, int16_t* top);
float playerGetCurrentFovY();
float playerGetCurrentAspect();
void set_cur_player_screen_size(int32_t width, int32_t height);
// Despite the name, the view's position.
void set_cur_player_viewport_size(int32_t left, int32_t top);
void set_cur_player_fovy(float fovy);
float get_cur_player_fovy();
void set_cur_player_aspect(float aspect);
// Whether the head-bob gait model clamps its frames.
int32_t theadGaitClampEnabled();
// Stage teardown: stores each player's favourite weapon.
void set_favorite_weapon_for_every_player();

// Index of the current player.
extern int32_t player_num;

// The object model an item is held as; -1 when it has none.
int32_t getPropForHeldItem(uint32_t item);
// Sets object flag 4 on the weapon the current player's character holds in the hand.
void currentPlayerFlagHeldWeaponObject(int32_t hand);
// Makes the weapon object of the hand's item for the current player's character: the hand when the
// character already holds one there, the item when it has no held model.
int32_t currentPlayerMakeHeldWeaponObject(uint32_t hand);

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
// One inventory slot: type -1 free, 1 single item, 2 carried prop, 3 dual pair (weaponId the right-hand
// item). The prop has a field of its own rather than sharing the ids' storage.
struct InventoryItem {
    int32_t type;
    int32_t weaponId;
    int32_t leftWeaponId;
    PropRecord* prop;
    InventoryItem* next;
    InventoryItem* prev;
};
inline constexpr int32_t INV_FREE = -1, INV_SINGLE = 1, INV_PROP = 2, INV_PAIR = 3;
// A setup text override, as the setup conversion lays it out: object reference 0 means it applies to
// the weapon id, else to the resolved object; a text id of 0 is not overridden.
struct ObjectRecord;
struct TextOverride {
    int32_t header;
    int32_t objectRef;
    int32_t weaponId;
    int32_t firstTitle, secondTitle;
    int32_t shortName, longName;
    int32_t pickupText;
    TextOverride* next;
    ObjectRecord* object;
};
static_assert(sizeof(TextOverride) == 48 && offsetof(TextOverride, next) == 32 && offsetof(TextOverride, object) == 40);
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

// Vertices of one health or armour arc of the watch.
inline constexpr int PLAYER_ARC_VERTICES = 46;

// The current player's control-style list state: the style chosen (0-7) and the watch list showing it.
struct PlayerControlStyleList {
    int32_t selected;
    int32_t targetOffset; // pixels
    float scroll;
    int32_t shownOffset; // pixels
    int32_t settled;
};

// The screen position of a crosshair or gun aim: x, y in pixels.
struct ScreenPoint {
    float x, y;
};

// A player's record, allocated from the stage bank at each stage start and zero but for the values
// `initTAVOdataforPlayer` gives it. Groups follow in record order; the modules named own their fields.
struct PlayerRecord {
    // camera source: the own view (0) or a camera mode (1); the mode's eye, look-at and up
    int32_t viewMode;
    Coord3d camEye, camLookAt, camUp, camGroundPos;
    StanTile* camTile; // null until resolved for camEye
    // the camera's room origin and this frame's view matrices
    Coord3d currentModelPos, currentModelPosView, currentRoomPos;
    MtxFixed* frameViewMtxFixed;
    int32_t* frameViewMtxWords;
    Mtxf* frameWorldToCameraMtx;
    Mtxf* frameCameraToWorldMtx;
    // floor following, falling and landing; crouch request (0 full duck, 1 half, 2 standing)
    float floorEaseAcc, feetHeight, floorHeight, fallSpeed;
    float landingSpring, landingDip;
    int32_t landingDipTicks;
    float landingDipSpeed;
    int32_t crouchPos;
    float crouchOffset, crouchOffsetSpeed;
    int32_t noYelp;   // 1: the player's body stays silent when hit; 0 unless set
    PropRecord* prop; // null when the player has none
    int32_t collisionEnabled;
    PlanePoint footprint[4];
    int32_t actionPressed;
    ModelInstance* bodyModel; // third-person body, null none
    // life, health and armour (0 to 1)
    int32_t isDead;
    float health, armour, healthBeforeHit, armourBeforeHit;
    float shownHealth, shownArmour;
    int32_t damageShowTimer, healthShowTimer; // -1: none
    // pitch centering and aim mode
    int32_t pitchCentering, lookInputActive, lookedWhileRunning, lookAheadToGround;
    int32_t lookAhead;
    int32_t centerOnRun, centerLatched, isAiming;
    // auto-aim: screen positions -1..1, targets, hold ticks (negative: free)
    int32_t autoAimY;
    float autoAimYValue;
    PropRecord* autoAimYTarget;
    int32_t autoAimYHold;
    int32_t autoAimX;
    float autoAimXValue;
    PropRecord* autoAimXTarget;
    int32_t autoAimXHold;
    // facing in degrees (yaw 0..360, pitch -90..90 and the same in 0..360), speeds as stick fractions
    float yaw, yawSpeed, yawCos, yawSin;
    float pitch, pitch360, pitchSpeed, pitchCos, pitchSin;
    float strafeSpeed, strafeSpeedAcc, forwardSpeed;
    float speedBoost;
    int32_t forwardHeldTicks;
    Coord3d pushVelocity;
    // the body's opacity fade (duration below 0: none)
    float chrFadeElapsed, chrFadeDuration, chrFadeFrom, chrFadeTo;
    float breathing;
    // pause watch
    int32_t watchStateFrames, watchStateTicks, watchState, outsideWatchMenu, watchCloseRequested;
    Coord3d watchPosePosition, watchPoseLook, watchPoseUp;
    int32_t watchHandVisible;
    float savedPitch, pitchFrom, pitchTo, pitchElapsed, pitchDuration;
    int32_t pitchAnimState;
    int32_t watchOpenSoundArmed;
    int32_t handAnimState;
    float handAnimFrame, handAnimDuration, handAnimRate;
    ModelInstance* watchHandModel;
    Mtxf* watchHandMatrices;
    float watchHandFrameFallback;
    uint16_t prevButtons;
    uint16_t prevButtons2;
    Coord3d smoothPosAcc, smoothPos;
    // screen fade: colours 0..255, alphas 0..1; duration below 0: complete or none
    int32_t fadeRed, fadeGreen, fadeBlue;
    float fadeAlpha;
    float fadeElapsed, fadeDuration;
    int32_t fadeFromRed, fadeToRed, fadeFromGreen, fadeToGreen, fadeFromBlue, fadeToBlue;
    float fadeFromAlpha, fadeToAlpha;
    Coord3d prevCollisionPos; // the position before the last collision update
    float deathViewAngles[2];
    int32_t costume;
    int32_t deathAnimPending;
    int32_t deathBloodDone, deathFadeStarted;
    int32_t aimState;
    // the position block (stanTile to viewTile) as it was at death
    uint8_t deathPositionBlock[96];
    StanTile* stanTile;
    Coord3d collisionPos; // x, z the ground position, y the world eye height
    Coord3d facingDir, viewFloorPoint;
    float collisionRadius;
    Coord3d viewTilePoint, viewLook, viewUp;
    StanTile* viewTile;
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
    // the video layer's viewport records: scale then translation, per video record
    PlayerViewport viewports[2];
    int16_t viewWidth, viewHeight, viewLeft, viewTop; // pixels of the frame
    // first-person hands
    int32_t handModelState[2];
    int32_t handModelItem[2];
    uint8_t* handModelBuffer[2];
    ModelFileHeader handItemHeader[2];
    TexPool handTexturePool[2];
    HandRecord hands[2]; // right hand first
    float swayAmplitude;
    int32_t emptySwitchArmed, fireTrigger, previousFireTrigger, fireHeldTicks, firingHand;
    uint8_t weaponShade[4]; // red, green, blue, level
    int32_t weaponShadeSnap;
    // crosshair and gun aim
    int32_t aimType;
    ScreenPoint crosshairPos, crosshairAcc;
    float crosshairSmoothingUsed;
    ScreenPoint gunAimPos, gunAimAcc;
    float gunSmoothingUsed;
    Coord3d crosshairAngles; // radians
    Mtxf crosshairRotation;
    int32_t keyAnalyserActive;
    int32_t ammoHideMask;
    float swayDrift, swayDriftRate, swayDriftTimer;
    int32_t swayKeyLead;
    float swayRateAcc, swayAmplitudeAcc;
    float sniperZoom, cameraZoom;
    int32_t baseRoom; // the room the camera's matrices are built for, -1 none
    // camera and projection
    float c_screenwidth, c_screenheight, c_screenleft, c_screentop;
    float c_perspnear, c_perspfovy, c_perspaspect;
    float c_halfwidth, c_halfheight;
    float c_scalex, c_scaley, c_recipscalex, c_recipscaley;
    int32_t* viewMtxWords;
    MtxFixed* viewMtxFixed;
    Mtxf* worldToCameraMtx;
    void* spareMtx;
    Mtxf* cameraToWorldMtx;
    MtxFixed* projMtxFixed;
    Mtxf* projMtxF;
    void* projViewMtx; // Mtxf or MtxFixed, as HALVO_FIELD_10E0_FIXED chooses
    LookAtRecord* lookAtRecord;
    Mtxf* prevWorldToCameraMtx;
    Mtxf* prevCameraToWorldMtx;
    float c_lodscaleref, c_lodscaley, c_lodscalez;
    uint32_t c_lodscalezu32;
    Coord3d c_cameratopnorm, c_cameraleftnorm;
    float screenBox[4]; // x1, y1, x2, y2 of the room visibility pass
    int32_t sightHideMask;
    int32_t ammoReserve[PLAYER_AMMO_TYPES];
    // blood overlay
    uint8_t* bloodCur;
    uint8_t* bloodNext;
    uint8_t* bloodFrames[2];
    int32_t bloodFrameIndex;
    // field-of-view change (ticks, degrees)
    float zoomTime, zoomDuration, zoomFovy, zoomFrom, zoomTo;
    float fovY, aspect; // degrees; width over height
    uint32_t hudHideBits;
    int32_t bottomMsgTimer; // -1 none
    // inventory
    InventoryItem* invHead;
    InventoryItem* invSlots;
    int32_t invSlotCount;
    int32_t allGuns;
    int32_t equippedItemIndex;
    TextOverride* textOverrides; // newest first
    HeldTimeEntry heldTimes[PLAYER_HELD_TIMES];
    int32_t magnetHumTicks; // -1 off
    float swayTarget;
    float leanOffset[2]; // x, z
    // another player's view of this player's body
    float bodyTurn;
    float bodyAnimSpeed;
    void* bodyAnim;
    float bodyAimValues[2];
    // cheat presses
    uint16_t cheatPressRing[PLAYER_CHEAT_PRESSES];
    uint8_t cheatPressWriteIndex;
    uint8_t cheatPressCount;
    uint8_t invincible;
    // the watch's arcs, its page tabs and static bar
    GfxVertex armourArc[PLAYER_ARC_VERTICES];
    GfxVertex healthArc[PLAYER_ARC_VERTICES];
    GfxVertex watchTabVertices[20];
    GfxVertex watchStaticVertices[4];
    int32_t healthDisplayRow;
    float eyeStandHeight, neckOffset;
    // multiplayer pause menu: open flag, page, quit choice, stick latch
    int32_t mpMenuOpen, mpMenuPage, mpMenuCursor, mpMenuStickLatch;
    int32_t damageDisplayRow;
    int32_t deathCount, suicideCount;
    int32_t spawnPadCursor;
    int32_t recentKillTimes[4]; // newest first, -1 none
    int32_t lifeStartTime;
    int32_t killsThisLife;
    int32_t maxCrouchPos;
    int32_t mpMenuCloseDelay; // ticks the menu still counts as up after closing
    int16_t registeredRoom;   // -1 none
    float aimPitch, aimYaw;   // radians
    int32_t mpAwardText[2];
    // per hand, the body's muzzle position and the stage frame it was found at
    Coord3d bodyGunMuzzlePos[2];
    int32_t bodyGunMuzzleFrame[2];
    // per hand, where the body's beam of a multiplayer shot starts (the body's muzzle of this frame)
    Coord3d bodyMuzzlePos[2];
    int32_t unarmedModelItem;
    float healthScale, armourScale;
    int32_t pendingModelItem[2]; // -1 none
    float forwardSpeedAcc;
    int32_t handModelHidden[2];
    PlayerControlStyleList controlStyle;
    int32_t altFloorActive;
    StanTile* altFloorTile;
};
// The death copy holds exactly the fields from stanTile to viewTile.
static_assert(offsetof(PlayerRecord, viewTile) + sizeof(StanTile*) - offsetof(PlayerRecord, stanTile) ==
              sizeof(PlayerRecord::deathPositionBlock));
// The records of players 0 to 3 (null: no such player); filled from index 0 without gaps.
extern PlayerRecord* g_playerPointers[4];

// ---- The current player ----
// The current player's record (null before players exist) and statistics entry.
extern PlayerRecord* g_CurrentPlayer;
extern PlayerStats* g_playerPerm;
// The current player's prop (null when there is none) and collision position (world units; null
// without a current player).
PropRecord* currentPlayerGetProp();
Coord3d* currentPlayerGetCollisionPos();
// The current player's prop, by the name the prop code uses.
PropRecord* get_curplayer_positiondata();
// The current player's yaw in radians, (360 - yaw in degrees) x 2 pi / 360, despite the name.
float get_curplay_horizontal_rotation_in_degrees();
// The current player's pitch in radians, despite the name.
float get_curplay_vertical_rotation_in_degrees();
// The index of the player whose record holds the prop, -1 when none; only records below the count are
// looked at.
int32_t getPlayerPointerIndex(PropRecord* prop);
// Whether the player's record keeps the player's body from yelping when hit.
int32_t playerGetNoYelp(int32_t player);
// The tick of a player's prop in the main prop tick (its third-person body); a prop tick result.
int32_t playerTickBeams(PropRecord* prop);
// The tank prop the current player drives (null none), and whether the player is in a tank.
PropRecord* get_ptr_for_players_tank();
int32_t isTavoInTank();
// 1 makes the player invincible (nothing is collected then).
extern int32_t g_PlayerInvincible;
// The forced player move of AI commands and the stage intro.
extern Coord3d g_ForceTavoMoveOffset;
// Guards can see the player; the player collides with objects (the prop type mask is 31 while set).
extern int32_t g_VisibleToGuardsFlag;
extern int32_t obj_collision_flag;
// The tank: whether the current player drives it, and its turret and hull angles (radians).
extern int32_t in_tank_flag;
extern float g_TankTurretAngle;
extern float g_TankOrientationAngle;
extern float g_TankTurretOrientationAngleRad;
// The turret yaw and the gun elevation in the driving code's smoothing steps, the turret's turn of this
// frame and the elevation itself (-5 to 25 degrees).
extern float g_TankTurretOrientationAngleDeg;
extern float g_TankTurretTurn;
// The driving code's turret and hull turning speeds (the automation's aim stops them).
extern float tank_turret_turn_speed, g_TankTurnSpeed;
extern float g_TankTurretVerticalAngle;
extern float g_TankTurretVerticalAngleRelated;
// The climb in: 0 climbing, 1 about to sit, 2 seated; where it started and the view it started with.
extern int32_t g_EnterTankAudioState;
extern Coord3d g_EnterTankCoord;
extern float g_TankEnterTavoHorizAngleDeg, g_TankEnterTavoVertAngleDeg;
extern float g_TankEnteringSitHeight, g_TankEnteringSitHeightRemain;
// The turret pivot's offset from the tank's origin (model units).
extern Coord3d g_TankModelPositionOffset;
// The tank's two sound handles, the engine value last posted and the ticks of halved speed after an
// object was run over.
extern SoundState* g_TankSfxState[2];
extern int32_t g_TankEngineSfxVolume;
extern int32_t g_TankDamagePenaltyTicks;
// The tank the player stands on or drives (null none).
extern PropRecord* g_PlayerTankProp;
// A tank that blocked the player's last rejected move (null none), the height of the player's feet
// above the tank's floor, and 1 while the player stands inside the tank's entry polygon.
extern PropRecord* g_WorldTankProp;
extern float g_PlayerTankYOffset;
extern int32_t g_TavoCanEnterTank;

// The current player's control-style list words; a scratch set without a current player.
PlayerControlStyleList* playerControlStyleList();

// ---- Inventory of the current player ----
// Every pool slot free, the key-flag cache cleared (all players'), the list and the overrides empty.
void tavoinvReinitInv();
// 0 when the single item is already carried; else adds it (when a slot is free) and returns 1 unless
// the all-guns flag already counts it (items 1 to 32).
int32_t tavoinvAddInvItem(int32_t item);
// 0 when the pair is already carried; else adds it when a slot is free and returns 1.
int32_t tavoinvAddDoublesInvItem(int32_t right, int32_t left);
// Carries a prop and records a key object's flags; 0 when no slot is free (nothing is recorded, and
// the pickup must leave the prop in the world).
int32_t tavoinvAddPropToInv(PropRecord* prop);
// Pickup of a weapon object: its item, and the pair once both linked dual weapons are picked up.
// Returns whether something new was gained; 0 for a prop that is not a weapon object.
int32_t tavoinvAddWeaponByProp(PropRecord* prop);
// Removes the first carried weapon prop of the item and returns its object (null none).
ObjectRecord* tavoinvRemovePropWeaponByID(int32_t item);
// Removes every single of the item and every carried weapon prop of it; pairs stay.
void tavoinvRemoveItemByID(int32_t item);
// Queries: singles only, pairs only, props.
InventoryItem* tavoinvGetInvItem(int32_t item);
int32_t tavoinvHasInvItem(int32_t item);
InventoryItem* tavoinvGetDualWeapon(int32_t right, int32_t left);
int32_t tavoinvHasDualWeapon(int32_t right, int32_t left);
bool tavoinvHasPropInInv(PropRecord* prop);
// Alive and carrying the flag; holding the Velm gun.
int32_t tavoinvIsAliveWithFlag();
int32_t tavoinvHasVelmGun();
// Whether the player holds the title key (HALVO_FORCE_QUELLSPAR_KEY forces it).
int32_t tavoinvHasHLVKey();
// The key flags the carried keys hold, with HALVO_FORCE_KEYFLAGS; true when every requested bit is held.
uint32_t tavoinvGetHeldKeyFlags();
bool tavoinvCheckHasKeyFlags(uint32_t flags);
// The watch inventory page: its entries, the slot of one (null for the all-guns rows and past the end),
// and per entry the resolved item id, its texts (overrides first) and its model placement.
int32_t tavoinvCountTotalItemsInInv();
InventoryItem* tavoinvGetItemByIndex(int32_t n);
int32_t tavoinvGetTextbyInvIndex(int32_t n);
const char* tavoinvGetNameByIndex(int32_t n);
const char* tavoinvGetLongNameByIndex(int32_t n);
const char* tavoinvGetFirstTitlebyIndex(int32_t n);
const char* tavoinvGetSecondTitlebyIndex(int32_t n);
int32_t tavoinvGet45AngleForIndex(int32_t n);
int32_t tavoinvGetDifferent45AngleForIndex(int32_t n);
int32_t tavoinvGetHoffsetForIndex(int32_t n);
int32_t tavoinvGetVoffsetForIndex(int32_t n);
int32_t tavoinvGetDepthForIndex(int32_t n);
int32_t tavoinvGetVposWatchForIndex(int32_t n);
int32_t tavoinvGetHposWatchForIndex(int32_t n);
int32_t tavoinvGetDepthWatchForIndex(int32_t n);
int32_t tavoinvGetXrotWatchForIndex(int32_t n);
int32_t tavoinvGetYrotWatchForIndex(int32_t n);
int32_t tavoinvGetCurEquippedItem();
void tavoinvSetCurEquippedItem(int32_t n);
// Text overrides: pushed by the setup loader; found by object or by weapon id; the pickup text of one
// (null when it has none, so the pickup composes its own message).
void tavoinvAddTextOverride(TextOverride* record);
TextOverride* tavoinvGetTextbyObj(ObjectRecord* object);
TextOverride* tavoinvGetTextbyWeaponID(int32_t item);
const char* tavoinvGetActivatedTextObject(ObjectRecord* object);
const char* tavoinvGetActivatedTextWeapon(int32_t item);
// Counts the frame's ticks for the pair in hand (favourite weapons only).
void tavoinvIncrementHeldTime(int32_t right, int32_t left);
// The weapon pair held longest (right, left); (0, 0) when nothing was held. Returns 0.
int32_t tavoinvGetWeaponOfChoice(int32_t* right, int32_t* left);
void tavoinvSetAllGunsFlag(int32_t flag);
int32_t tavoinvGetAllGunsFlag();
// Preloads the model an item throws or launches (modelLoad's result); 0 for other items.
int32_t weaponLoadProjectileModels(uint32_t item);

// Queues a bottom or top HUD message for the current player.
void hudmsgBottomShow(const char* text);
void hudmsgTopShow(const char* text);
// Both message queues empty and their texts cleared (a player's own line goes with its record).
void hudmsgReset();
// Clear or set bits of the current player's hudHideBits.
void hudmsgsSetOn(uint32_t bits);
void hudmsgsSetOff(uint32_t bits);
// Whether the current player is aiming.
int32_t get_TAVOdata_is_aiming();
// Explosions around the current player until g_GlobalTimer + ticks.
void SurroundWithExplosions(int32_t ticks);

// The multiplayer radar of the current player; the list unchanged when nothing is drawn.
Gfx* display_red_blue_on_radar(Gfx* gdl);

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
// The cheat's name for the cheat menu; flag 0x04 of its row; every guard model smaller (on) or back.
const char* cheatGetMenuTextPointer(int32_t id);
int32_t cheatCheckIfMPCheat(int32_t id);
void cheatButtonSetGormMode(int32_t on);
int32_t cheatButtonCountBitsSet(uint16_t mask);

// ---- Head bob ----
// Installed as the head model's flip function: called after each loop wrap of the gait animation; it
// toggles the current player's gaitFlip.
void theadFlipAnimation(ModelInstance* instance);
// Draws the next idle-roll targets (four draws of the shared generator) and flips the slot.
void theadUpdateIdleRoll();
// The head model's breathing value for the sway (0 during the death animation).
float theadGetBreathingValue();
// During a demo replay's first input block: counts one deferred idle roll and answers 1; else 0.
int32_t pcTheadDeferRamromFirstBlockIdleRoll();
// The demo replay's first block ended: the deferred idle rolls, in order.
void pcTheadRunDeferredRamromFirstBlockIdleRoll();
// One head-bob tick; the gait chosen for a gait speed; a death animation played on the gait model (at
// speed x 0.5); the gait animation's speed (x 0.5).
struct AnimHeader;
void theadUpdate(float forwardRatio, float sideways);
void theadAdjustAnimation(float gaitSpeed);
void theadStartDeathAnimation(AnimHeader* anim, uint32_t flip, float startFrame, float speed);
void theadSetSpeed(float speed);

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
    uint8_t keepWeaponZoom; // 1: no field of view of its own, the weapon's zoom applies
};
// The weapon's profile with the environment overrides applied: one shared record rebuilt at every
// call, so read it before the next.
const AdsProfile* adsGetProfile(int32_t weapon);
// The field of view to zoom to while aiming; -1 when the weapon's own zoom applies (no profile, or
// one that keeps the weapon's zoom).
float adsResolveFovY(const AdsProfile* profile, float baseFovY);
