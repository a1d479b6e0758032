// input.h -- the console controller services on the PC: controller emulation, the keyboard and
// gamepad binding files, game-controller slots, mouse, stick mapping and rumble.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "platform/input/cont_pad.h"
#include "platform/os/os.h"

// ---- Controller emulation --------------------------------------------------------------------

constexpr uint16_t CONT_TYPE_NORMAL = 5;
constexpr uint8_t CONT_NO_RESPONSE_ERROR = 8;

// Presence of one controller.
struct ContStatus {
    uint16_t type;   // 5 standard controller, 0 none
    uint8_t status;  // accessory pack: always 0
    uint8_t error;   // 0 present, 8 no response
};

int32_t osContInit(MesgQueue* mq, uint8_t* mask, ContStatus* status);
int32_t osContStartQuery(MesgQueue* mq);
int32_t osContGetQuery(ContStatus* status);
int32_t osContStartReadData(MesgQueue* mq);
int32_t osContGetReadData(ContPad* pads);
int32_t osContReset(MesgQueue* mq, ContStatus* status);
void osContSetCh(uint8_t ch);
int32_t osMotorInit(MesgQueue* mq, void* pfs, int32_t channel);
int32_t osMotorStart(void* pfs);
int32_t osMotorStop(void* pfs);

// Written here for the player code.
extern int32_t g_pcCrouchRequest;        // one crouch toggle requested
extern int32_t g_pcScriptedMouseDeltaX;  // scripted look, consumed by platformGetMouseDelta
extern int32_t g_pcScriptedMouseDeltaY;

// Input that reaches the game beside the controller pads, so no input tape can hold it: each bit is
// set once such input was given this run (mouse motion in play, or its scripted pattern).
enum : uint32_t {
    INPUT_BESIDE_PADS_LOOK = 1u << 0,          // mouse look and the scripted look patterns
    INPUT_BESIDE_PADS_RELOAD = 1u << 1,        // the scripted reload pattern
    INPUT_BESIDE_PADS_WEAPON_CYCLE = 1u << 2,  // mouse wheel and the scripted weapon patterns
    INPUT_BESIDE_PADS_CROUCH = 1u << 3,        // the crouch key and the scripted crouch pattern
};
uint32_t inputBesidePadsUsed();

// What controller emulation asks of the game (the engine installs it at start-up). A hook left null
// leaves the game out: no front-end menu, no scripted game events, nothing reloaded, one player.
struct InputGameHooks {
    int (*frontEndActive)();           // a front-end menu takes the keys this read
    void (*beforeRead)(int32_t frame); // the game's scripted events of the frame about to be read
    void (*reloadHands)();             // the scripted reload pattern is active this read
    int (*playerCount)();              // the stage's number of players
};
void inputSetGameHooks(const InputGameHooks* hooks); // null removes them

// Where the keyboard and mouse buttons are read. Tests install their own; null restores SDL.
struct InputDeviceSource {
    const uint8_t* (*keyboardState)(int* numkeys); // indexed by SDL scancode
    uint32_t (*mouseButtons)();                     // SDL_BUTTON masks
};
void inputSetDeviceSource(const InputDeviceSource* source);
// The keyboard state through the installed source, indexed by SDL scancode (null when none);
// numkeys receives its length.
const uint8_t* inputKeyboardState(int* numkeys);

// ---- Binding files ---------------------------------------------------------------------------

constexpr int INPUT_KEY_ACTIONS = 9;
constexpr int INPUT_PAD_ACTIONS = 14;
constexpr int32_t GP_BIND_AXIS_BASE = 1000;
constexpr int32_t GP_BIND_NONE = -1;
constexpr int32_t GP_TRIGGER_THRESHOLD = 8000;

int inputBindingCount();
const char* inputActionLabel(int i);
int32_t inputBindingScancode(int i);
void inputBindingSet(int i, int32_t scancode);
void inputBindingResetDefaults();
void inputBindingForceDefaults(int flag);
void inputBindingLoad();
void inputBindingSave();

int gamepadBindingCount();
const char* gamepadActionLabel(int i);
const char* gamepadBindingName(int i);
void gamepadBindingSetButton(int i, int32_t button);
void gamepadBindingSetTrigger(int i, int32_t axis);
void gamepadBindingResetDefaults();
void gamepadBindingForceDefaults(int flag);
int gamepadBindingActive(SDL_GameController* controller, int i);
void gamepadBindingLoad();
void gamepadBindingSave();

// ---- Game controllers, mouse and rumble ------------------------------------------------------

constexpr int PLATFORM_MAX_PADS = 4;
constexpr int PLATFORM_PAD_BUTTONS = 21;
constexpr int32_t WEAPON_CYCLE_MAX_STEPS = 5;
constexpr int32_t STICK_SQUARE_DEADZONE = 8000;

struct PlatformPad {
    SDL_GameController* controller;
    int32_t instanceId; // -1 when empty
    int32_t slot;
};
extern PlatformPad g_pads[PLATFORM_MAX_PADS];
extern SDL_GameController* g_gameController; // slot 0's controller, or null

extern int32_t g_pcWeaponCycleForward;
extern int32_t g_pcWeaponCycleBack;

void platformLoadControllerMappings();
int platformOpenPad(int deviceIndex);
// Empties every slot, closing what is open (SDL start-up and tests).
void platformResetPads();
// Closes the controller with that instance id and empties its slot; the slot or -1.
int platformClosePadByInstanceId(int32_t instanceId);
int platformGetPadCount();
int32_t platformGetPad0InstanceId();
int platformGetPlayerCount();
uint32_t platformGetPadButtons(int slot);
void platformGetPadLeftStick(int slot, int16_t* x, int16_t* y);
void platformGetPadTriggers(int slot, int16_t* left, int16_t* right);
void platformGetPadRightStick(int slot, int16_t* x, int16_t* y);
void platformGetRightStick(int16_t* x, int16_t* y);
void platformGetMouseDelta(int32_t* x, int32_t* y);
int32_t platformGetMouseWheel();
int platformRumblePlayer(int32_t player, float seconds);
void platformRumbleStopAll();
void platformApplyRadialDeadzone(float* x, float* y, float deadzone, int32_t enable);
void pcMapMovementStickOstra(int32_t rawX, int32_t rawY, float deadzone, int32_t radial, int32_t squareDeadzone,
                             int8_t* outX, int8_t* outY);
void pcQueueWeaponCycleSteps(int32_t* counter, int32_t n);
int pcDrainWeaponCycleStep(int32_t* counter);

// Forgets every cached switch, latch, binding table and pad slot (tests start each case clean).
void inputReset();
