// chrai_player.cpp -- the AI commands of the player's side: HUD texts, cinema cameras, fades, control,
// the player's weapons and state, credits, music and the end of the level; and the three that drive
// vehicles and aircraft. They act on the current player, so lists without a chr may run them.
#include "game/boss/boss.h"
#include "formats/big_endian.h"
#include "game/chr/chrai_local.h"
#include "game/file/file.h"
#include "game/fog/fog.h"
#include "game/gun/gun.h"
#include "game/lang/lang.h"
#include "game/math/gmath.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/objective/objective.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/tavoview/tavoview.h"
#include "game/chr/chr_local.h"

namespace {

// Camera modes the commands enter or test.
constexpr int32_t kCameraIntroSwirl = 1, kCameraSwirlFade = 2, kCameraIntroCameras = 3, kCameraCinema = 7,
                  kCameraCinemaEnd = 8;
// Masks the commands own in the HUD's shared show and hide words.
constexpr int32_t kSightMask = 4, kAmmoMask = 2, kCountdownMask = 16;
constexpr uint32_t kHudMask = 2, kUpperTextMask = 2;
// 0xD7's options: keep the upper texts, the HUD messages, the countdown clock.
constexpr uint8_t kKeepUpperText = 0x01, kKeepHudMessages = 0x02, kKeepCountdown = 0x04;
// Sixty ticks make one second, the same scale chrGetTimer uses.
constexpr float kFadeTicks = 60.0f;
// The value of stop_time_flag once the sequence has been skipped. The commands here read it but
// never write it; allowSkip only moves the flag from 0 to 1.
constexpr int32_t kSkipEndsScript = 2;
// A vehicle's speed argument is in 1/15360 of 100 units per tick; a rotor's in tenths of a degree.
constexpr float kVehicleSpeedUnit = 100.0f / 15360.0f;
// An argument of 3600 is one full turn and 900 a quarter turn, about 1.571 radians.
constexpr float kRotorSpeedUnit = gmath::kTwoPi / 3600.0f;
// The orbit's angle and speed arrive as fractions of a turn.
constexpr float kTurnUnit = gmath::kTwoPi / 65536.0f;

// Reads the byte as signed, -128 to 127, so 0xFF is -1. Limits read this way cannot go above 127.
int8_t arg8s(const AiRun& r, int32_t at) { return int8_t(chraiArg8(r, at)); }
// The 16-bit form: 0xFF38 is -200, which heights and turning speeds need to go below zero.
int16_t arg16s(const AiRun& r, int32_t at) { return int16_t(chraiArg16(r, at)); }

template <uint8_t type, typename T> T* craft(const AiRun& r) {
    // The type must be checked before the cast, because the object's record is reinterpreted as
    // the larger vehicle or aircraft type. A list run by a chr, or by the other kind of craft,
    // gets null and its caller leaves the object alone.
    return r.obj && r.obj->type == type ? reinterpret_cast<T*>(r.obj) : nullptr;
}

// ---- HUD, cameras and fades ----

template <void (*show)(const char*)> AiNext aiShowText(AiRun& r) {
    show(langGet(chraiArg16(r, 1)));
    return aiCommandStep(r);
}

bool cameraIntro() {
    const int32_t mode = tavoviewGetCameraMode();
    return mode == kCameraIntroSwirl || mode == kCameraSwirlFade;
}
bool cameraIntroCameras() { return tavoviewGetCameraMode() == kCameraIntroCameras; }
bool playerInTank() { return isTavoInTank() != 0; }

void endLevel() {
    // With cameraBufferToggle at 0 the title stage is requested at once. Otherwise
    // cameraFrameCounter2 is started at 1, and only from 0, so repeating the command does not
    // restart a count under way.
    if (cameraBufferToggle == 0) bossReturnTitleStage();
    else if (cameraFrameCounter2 == 0) cameraFrameCounter2 = 1;
}
void cameraToPlayer() { tavoviewSetCameraMode(kCameraCinemaEnd); }

AiNext aiCinemaCameraAtPad(AiRun& r) {
    // There is no chr to resolve against, so the preset pad number becomes -1 and finds no pad;
    // the list has to name a real one.
    g_CinemaCameraPad = chrlvPadById(nullptr, chraiArg16(r, 1));
    tavoviewSetCameraMode(kCameraCinema);
    return aiCommandStep(r);
}
// A tag whose target index names no record is treated as one without a record: the cinema would
// otherwise fall through to the orbit with whatever it last held.
AiNext aiCinemaCameraAtTag(AiRun& r) {
    TagRecord* tag = tagFindById(chraiArg8(r, 1));
    // The target is found relative to the tag's own place in the setup: a tag at index 40 with
    // offset 3 names the record at 43. An unknown tag gives -1 and the camera stays as it is.
    const int32_t index = tag ? tagGetCommandIndex(tag) : -1;
    PropDef* record = index >= 0 ? setupGetPtrToCommandByIndex(index + tag->offset) : nullptr;
    if (record) {
        // The pad is cleared so that the record set on the next line decides the view and not a
        // pad left from an earlier cinema command.
        g_CinemaCameraPad = nullptr;
        gTavoViewCutscene = record;
        g_CinemaLookAtPlayer = chraiArg16(r, 2);
        g_CinemaCutsceneParam2 = chraiArg16(r, 4);
        tavoviewSetCameraMode(kCameraCinema);
    }
    return aiCommandStep(r);
}
AiNext aiCinemaCameraOrbit(AiRun& r) {
    // The orbit is what the cinema falls back to, so both the pad and the record must be cleared
    // or an earlier shot would stay in force.
    g_CinemaCameraPad = nullptr;
    gTavoViewCutscene = nullptr;
    g_CinemaOrbitDistance = float(chraiArg16(r, 1));
    g_CinemaOrbitRise = float(arg16s(r, 3));
    // The speed is signed, so its sign picks the direction: 16384 is a quarter turn and -16384 the
    // same turn the other way. The angle further down is unsigned and covers 0 to just under a
    // full turn.
    g_CinemaOrbitSpeed = float(arg16s(r, 5)) * kTurnUnit;
    // Kept as a number; unlike aiCinemaCameraAtPad, this command does not look the pad up.
    g_CinemaOrbitPad = chraiArg16(r, 7);
    g_CinemaOrbitHeight = float(arg16s(r, 9));
    g_CinemaOrbitAngle = float(chraiArg16(r, 11)) * kTurnUnit;
    tavoviewSetCameraMode(kCameraCinema);
    return aiCommandStep(r);
}

AiNext aiIfPlayerYBelow(AiRun& r) {
    const PropRecord* prop = currentPlayerGetProp();
    // Without a player prop the test fails. The limit is signed, so heights below zero can be
    // tested, down to -32768.
    return chraiBranch(r, prop && prop->pos.y < float(arg16s(r, 1)));
}

AiNext aiPlayerControlOff(AiRun& r) {
    const uint8_t options = chraiArg8(r, 1);
    // The sight and the ammo display are hidden whatever the options say; only the three displays
    // below can be kept. Options of 0x05 keep the upper texts and the countdown and hide the HUD
    // messages.
    gunSetSightVisible(kSightMask, 0);
    gunSetGunAmmoVisible(kAmmoMask, 0);
    if (!(options & kKeepHudMessages)) hudmsgsSetOff(kHudMask);
    if (!(options & kKeepUpperText)) tavoviewSetUpperTextDisplayFlag(kUpperTextMask);
    if (!(options & kKeepCountdown)) countdownTimerSetVisible(kCountdownMask, 0);
    // The timer flag is cleared even when the options keep the countdown clock in view.
    is_timer_active = 0;
    return aiCommandStep(r);
}
// Undoes aiPlayerControlOff in full, whichever options it ran with. The masks must be the same as
// there, since the show and hide words are shared and another mask would leave these displays
// hidden.
void playerControlOn() {
    gunSetSightVisible(kSightMask, 1);
    gunSetGunAmmoVisible(kAmmoMask, 1);
    hudmsgsSetOn(kHudMask);
    tavoviewClearUpperTextDisplayFlag(kUpperTextMask);
    countdownTimerSetVisible(kCountdownMask, 1);
    is_timer_active = 1;
}

// Once a button press has ended the scripted sequence its fades are not started again.
template <float from, float to> void fade() {
    if (stop_time_flag == kSkipEndsScript) return;
    // The colour and starting fraction are set first, then the fraction is sent to its end value
    // over kFadeTicks, so the fade does not start from a value left by an earlier one.
    currentPlayerSetFadeColour(0, 0, 0, from);
    currentPlayerSetFadeFrac(kFadeTicks, to);
}
// A fade is over only once fadeDuration has dropped below zero; exactly 0 still counts as running,
// and without a player the answer is no.
bool fadeComplete() { return g_CurrentPlayer && g_CurrentPlayer->fadeDuration < 0.0f; }

// ---- The player's weapons and state ----

AiNext aiIfPlayerCountBelow(AiRun& r) { return chraiBranch(r, getPlayerCount() < arg8s(r, 1)); }
AiNext aiIfPlayerAmmoBelow(AiRun& r) {
    return chraiBranch(r, currentPlayerGetAmmoCount(arg8s(r, 1)) < arg8s(r, 2));
}
AiNext aiPlayerDrawWeapon(AiRun& r) {
    // Hand 0 gets the item the list names, while hand 1 is given item 0 in the same command.
    currentPlayerEquipWeaponWrapper(0, arg8s(r, 1));
    currentPlayerEquipWeaponWrapper(1, 0);
    return aiCommandStep(r);
}
AiNext aiPlayerHolsterWeapon(AiRun& r) {
    currentPlayerUnEquipWeaponWrapper(0, arg8s(r, 1));
    currentPlayerUnEquipWeaponWrapper(1, 0);
    return aiCommandStep(r);
}
AiNext aiForcePlayerMove(AiRun& r) {
    // The two signed bytes are the x and z parts in whole units, and y stays 0. Bytes 0x05 and
    // 0xFB give (5, 0, -5).
    g_ForceTavoMoveOffset = {float(arg8s(r, 1)), 0.0f, float(arg8s(r, 2))};
    return aiCommandStep(r);
}
void skySwitch() { fogSwitchToSolosky2(1.0f); }
void allowSkip() {
    // Only 0 may become 1: a list that repeats the command must not take the flag back from 2,
    // which would let fade start again.
    if (stop_time_flag == 0) stop_time_flag = 1;
}
bool playerDead() { return g_CurrentPlayer && g_CurrentPlayer->isDead; }
void playerInvincible() { g_PlayerInvincible = 1; }
bool playerIsInvincible() { return g_PlayerInvincible != 0; }
void removeHandItems() {
    remove_item_in_hand(0);
    remove_item_in_hand(1);
}
void startCredits() { credits_state = 1; }
// startCredits sets the state to 1 and this waits for 2, which is not set by these commands, so a
// list has to keep asking.
bool creditsDone() { return credits_state == 2; }
AiNext aiIfPlayerCharacter(AiRun& r) { return chraiBranch(r, fileGetTavoForCurrentFolder() == arg8s(r, 1)); }
AiNext aiMusicSlotPlay(AiRun& r) {
    musicPlaySlot(arg8s(r, 1), chraiArg8(r, 2), chraiArg8(r, 3));
    return aiCommandStep(r);
}
AiNext aiMusicSlotStop(AiRun& r) {
    musicStopSlot(arg8s(r, 1));
    return aiCommandStep(r);
}
void explosionsAroundPlayer() { SurroundWithExplosions(0); }
// The comparison is strict, so an argument of 0 passes from the first casualty on.
AiNext aiIfCiviliansKilledAbove(AiRun& r) { return chraiBranch(r, get_civilian_casualties() > chraiArg8(r, 1)); }
void playerKilled() { g_isTavoKIA = 1; }

// ---- Vehicles and aircraft ----

AiNext aiVehicleStartPath(AiRun& r) {
    // Looked up before the owner is checked, because the trace below reports the path even when no
    // vehicle runs the list.
    PatrolPath* path = pathFindById(chraiArg8(r, 1));
    if (auto* vehicle = craft<AI_OBJTYPE_VEHICLE, VehicleObject>(r)) {
        vehicle->path = path;
        // The index belongs to the old path, so it goes back to the start together with the new
        // one.
        vehicle->pathIndex = 0;
    }
    chraiTraceVehicleStartPath(r, chraiArg8(r, 1), path);
    return aiCommandStep(r);
}
AiNext aiVehicleSpeed(AiRun& r) {
    if (auto* vehicle = craft<AI_OBJTYPE_VEHICLE, VehicleObject>(r)) {
        // Only the target and the ramp time are set here, not the current speed. An argument of
        // 1536 asks for 10 units per tick.
        vehicle->targetSpeed = float(chraiArg16(r, 1)) * kVehicleSpeedUnit;
        vehicle->speedRampTime = float(chraiArg16(r, 3));
    }
    chraiTraceVehicleSpeed(r, chraiArg16(r, 1));
    return aiCommandStep(r);
}
AiNext aiAircraftRotorSpeed(AiRun& r) {
    if (auto* aircraft = craft<AI_OBJTYPE_AIRCRAFT, AircraftObject>(r)) {
        aircraft->rotorTargetSpeed = float(chraiArg16(r, 1)) * kRotorSpeedUnit;
        aircraft->rotorRampTime = float(chraiArg16(r, 3));
    }
    return aiCommandStep(r);
}

} // namespace

// Entries wrapped in chraiIf or chraiDo take no chr and no arguments of their own, apart from a
// conditional's label. The others read their bytes themselves.
void chraiAddPlayerCommands(std::array<AiCommandFn, 253>& t) {
    t[0xC2] = aiShowText<hudmsgBottomShow>;
    t[0xC3] = aiShowText<hudmsgTopShow>;
    t[0xCB] = aiVehicleStartPath;
    t[0xCC] = aiVehicleSpeed;
    t[0xCD] = aiAircraftRotorSpeed;
    t[0xCE] = chraiIf<cameraIntro>;
    t[0xCF] = chraiIf<cameraIntroCameras>;
    t[0xD1] = chraiIf<playerInTank>;
    t[0xD2] = chraiDo<endLevel>;
    t[0xD3] = chraiDo<cameraToPlayer>;
    t[0xD4] = aiCinemaCameraAtPad;
    t[0xD5] = aiCinemaCameraAtTag;
    t[0xD6] = aiIfPlayerYBelow;
    t[0xD7] = aiPlayerControlOff;
    t[0xD8] = chraiDo<playerControlOn>;
    // The template values are start and end: 0xDA takes the black fade's fraction from 0 to 1, and
    // 0xDB takes it back from 1 to 0.
    t[0xDA] = chraiDo<fade<0.0f, 1.0f>>;
    t[0xDB] = chraiDo<fade<1.0f, 0.0f>>;
    t[0xDC] = chraiIf<fadeComplete>;
    t[0xE1] = aiIfPlayerCountBelow;
    t[0xE2] = aiIfPlayerAmmoBelow;
    t[0xE3] = aiPlayerDrawWeapon;
    t[0xE4] = aiPlayerHolsterWeapon;
    t[0xE5] = aiForcePlayerMove;
    t[0xE9] = chraiDo<skySwitch>;
    t[0xEA] = chraiDo<allowSkip>;
    t[0xEB] = chraiIf<playerDead>;
    t[0xEC] = chraiDo<playerInvincible>;
    t[0xED] = chraiDo<removeHandItems>;
    t[0xEE] = aiCinemaCameraOrbit;
    t[0xEF] = chraiDo<startCredits>;
    t[0xF0] = chraiIf<creditsDone>;
    t[0xF2] = aiIfPlayerCharacter;
    t[0xF3] = chraiIf<playerIsInvincible>;
    t[0xF4] = aiMusicSlotPlay;
    t[0xF5] = aiMusicSlotStop;
    t[0xF6] = chraiDo<explosionsAroundPlayer>;
    t[0xF7] = aiIfCiviliansKilledAbove;
    t[0xF9] = chraiDo<playerKilled>;
}
