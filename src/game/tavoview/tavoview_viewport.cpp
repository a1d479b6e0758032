// tavoview_viewport.cpp -- the per-frame player tick: field of view, each player's viewport for the player
// count and screen format, the high-resolution frame switch, the options, the choice between the movement
// tick and the frozen move, the clocks and the presses that end a mission.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/boss/boss.h"
#include "game/bg/bg.h"
#include "game/front/front_rules.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "game/vi/vi.h"
#include "platform/boot/crash.h"
#include "platform/config/settings_storage.h"
#include "platform/env/switches.h"
#include "platform/fs/regular_file.h"
#include "platform/savedir/savedir.h"
#include "platform/sdl/platform_sdl.h"

// Runs one player's tick from start to finish: the field of view, the view rectangle, the options,
// the movement and the checks that leave the stage. tavoviewMovePlayerUpdateViewport drives it,
// and its order matters, since the frame switch settles cameraBufferToggle before the rectangle
// and the frame size are read from it. The rectangle is worked out afresh on each request rather
// than stored, so the size getters follow the toggle, the screen format and the watch hand at
// once. Buttons count as presses against prevButtons, which the tick stores last.
int32_t cameraBufferToggle = 0, cameraFrameCounter1 = 0, cameraFrameCounter2 = 0;
int32_t is_timer_active = 1;
int32_t stop_time_flag = 0;
int32_t watch_time_0 = 0, mission_timer = 0;

namespace {

constexpr float kFovMin = 45.0f, kFovMax = 105.0f;
constexpr int32_t kLowWidth = 320, kLowHeight = 240, kHighWidth = 440, kHighHeight = 330;
constexpr uint16_t kLeaveButtons = 0xF030; // A, B, Z, START, L, R
constexpr float kEndFadeTicks = 60.0f;
constexpr int32_t kAutoWalkFrames = 3000;
constexpr int8_t kAutoWalkStickY = 60;

enum ScreenFormat : int32_t { kFull = 0, kWide = 1, kCinema = 2 };

struct ViewRect {
    int32_t width, height, left, top;
};

// The letterbox opens toward the full view while the watch comes up (f of 20 frames).
int32_t openBy(float frame, float span) { return int32_t(frame / 20.0f * span); }

ViewRect soloRect(const PlayerRecord* r) {
    const int32_t format = cur_player_get_screen_setting();
    // The large frame returns before the watch hand is looked at, so its letterbox does not open
    // with the watch. Each rectangle is centred on row 165 of 330: 41 + 248 / 2, 70 + 190 / 2 and
    // 13 + 304 / 2.
    if (cameraBufferToggle) {
        if (format == kWide) return {kHighWidth, 248, 0, 41};
        if (format == kCinema) return {kHighWidth, 190, 0, 70};
        return {kHighWidth, 304, 0, 13};
    }
    if (format != kWide && format != kCinema) return {kLowWidth, 220, 0, 10};
    const int32_t state = r ? r->handAnimState : 0;
    const float f = r ? r->handAnimFrame : 0.0f;
    const bool wide = format == kWide;
    const int32_t height = wide ? 180 : 136, top = wide ? 30 : 52;
    if (state == 3) return {kLowWidth, 220, 0, 10};
    // At hand frame 10 the wide view is 180 + 20 = 200 rows from row 30 - 10 = 20, still centred
    // on row 120. At frame 20 both formats reach 220 rows from row 10, the rectangle of state 3,
    // so nothing jumps when the hand arrives.
    if (state == 1 || state == 2)
        return {kLowWidth, height + openBy(f, wide ? 40.0f : 84.0f), 0, top + openBy(f, wide ? -20.0f : -42.0f)};
    return {kLowWidth, height, 0, top};
}

ViewRect currentRect() {
    const int32_t players = getPlayerCount();
    const int32_t n = get_cur_playernum();
    if (players <= 1) return soloRect(g_CurrentPlayer);
    // With three or four players, 0 and 1 take the top row and 2 and 3 the bottom one, odd numbers
    // on the right. With two, player 1 takes the bottom half. The upper views end at row 118,
    // which leaves a two-row gap.
    const int32_t top = n >= 2 || (players == 2 && n == 1) ? 121 : 10;
    if (players == 2) return {getWidth320or440(), 109, 0, top};
    return {159, 109, n & 1 ? 161 : 0, top};
}

float clampFov(float fov) { return std::clamp(fov, kFovMin, kFovMax); }

uint8_t* secondConsoleFrame() { return cfb_16 + VI_CFB_HALF_BYTES; }

// A stage that allocated the 440 x 330 frame switches to it a few frames after its intro asked, and
// back when an AI command asks, each time once the video layer shows the expected console frame.
void highResolutionSwitch() {
    if (cameraFrameCounter1 != 0) {
        // A nonzero counter is a pending request. From 1 it needs three calls to reach 4, so the
        // fourth is the first that can switch, and it keeps waiting until the second console frame
        // is current.
        if (cameraFrameCounter1 > 3 && resolution && viGetFrameBuf2() == secondConsoleFrame()) {
            cameraBufferToggle = 1;
            cameraFrameCounter1 = 0;
        } else {
            ++cameraFrameCounter1;
        }
    } else if (cameraFrameCounter2 != 0) {
        if (cameraFrameCounter2 > 3 && viGetFrameBuf2() == cfb_16) {
            cameraBufferToggle = 0;
            cameraFrameCounter2 = 0;
        } else {
            ++cameraFrameCounter2;
        }
    }
    // This also runs on the call that sets the toggle, so the frame is redirected at once, and
    // again whenever the second console frame comes round while the toggle is set.
    if (cameraBufferToggle && viGetFrameBuf2() == secondConsoleFrame()) viSetFrameBuf2(resolution);
}

void applyOptions(PlayerRecord* r) {
    r->autoAimY = r->autoAimX = cur_player_get_autoaim();
    r->lookAhead = cur_player_get_lookahead();
    gunSetGunAmmoVisible(1, cur_player_get_ammo_onscreen_setting() ? 1 : 0);
    // A solo player's own setting decides; with more players it is the option in g_playerPerm, and
    // a null g_playerPerm hides the sight.
    const int32_t sight = getPlayerCount() <= 1 ? cur_player_get_sight_onscreen_control()
                                                : g_playerPerm && g_playerPerm->sightOption != 0;
    gunSetSightVisible(1, sight ? 1 : 0);
}

// Scripted runs walk the player forward for 3,000 calls from HALVO_AUTO_WALK's frame on.
void autoWalk(int8_t* stickX, int8_t* stickY) {
    // Counts calls from the movement branch of move, whichever player makes them; frozen ticks do
    // not advance it.
    static int32_t s_calls = 0;
    const int32_t start = sw::HALVO_AUTO_WALK.integer(-1);
    const int32_t steer = sw::HALVO_AUTO_STEER.integer(0);
    ++s_calls;
    if (start < 0 || s_calls <= start || s_calls > start + kAutoWalkFrames - 1) return;
    *stickY = kAutoWalkStickY;
    if (steer != 0) *stickX = int8_t(steer);
}

// HALVO_TRACE_Y: "1" standard error, else a file in the save folder; a refused or failed open falls
// back to standard error.
bool s_traceYRead = false;
FILE* s_traceYFile = nullptr;

FILE* traceYStream() {
    // The switch is read once. After that a null stream means tracing is off, not that it is still
    // to be opened.
    if (s_traceYRead) return s_traceYFile;
    s_traceYRead = true;
    const char* v = sw::HALVO_TRACE_Y.text();
    // A value starting with 0 turns tracing off, so a file name cannot begin with that digit.
    if (!v || v[0] == '\0' || v[0] == '0') return nullptr;
    s_traceYFile = stderr;
    if (std::strcmp(v, "1") == 0) return s_traceYFile;
    if (FILE* f = savedirOpenTraceFile("[Y]", sw::HALVO_TRACE_Y.name(), v)) s_traceYFile = f;
    return s_traceYFile;
}

void traceY(const PlayerRecord* r, int8_t sx, int8_t sy) {
    FILE* out = traceYStream();
    if (!out) return;
    const PropRecord* prop = r->prop;
    std::fprintf(out,
                 "[Y] f=%d x=%.2f z=%.2f prop_y=%.3f field_70=%.3f stanHeight=%.3f field_29BC=%.3f col_y=%.3f "
                 "stick=(%d,%d) tile=%p rooms=%p\n",
                 g_frame_count_diag, prop ? prop->pos.x : 0.0f, prop ? prop->pos.z : 0.0f,
                 prop ? prop->pos.y : -9999.0f, r->feetHeight, r->floorHeight, r->eyeStandHeight, r->collisionPos.y,
                 sx, sy, static_cast<void*>(r->stanTile), prop ? static_cast<const void*>(prop->rooms) : nullptr);
    if (out != stderr) std::fflush(out);
}

void move(PlayerRecord* r, int8_t sx, int8_t sy, uint32_t buttons) {
    const int32_t mode = g_CameraMode;
    // First person moves normally only while is_timer_active is set; otherwise it takes the frozen
    // move, as do the other camera modes not named here.
    if (mode == CAMERA_NONE || mode == CAMERA_DEMO_END_FADE || (mode == CAMERA_FIRST_PERSON && is_timer_active)) {
        // Only player 0 advances the mission clock, or a split-screen game would count each frame
        // once per player.
        if (get_cur_playernum() == 0) mission_timer += g_ClockTimer;
        autoWalk(&sx, &sy);
        traceY(r, sx, sy);
        MoveTavo(sx, sy, int32_t(buttons), r->prevButtons);
    } else {
        tavoviewFrozenMoveTavo(sx, sy, int32_t(buttons), r->prevButtons);
    }
}

void startFadeToBlack() {
    // Black is set at alpha 0 first, so the fade starts from a clear screen whatever colour the
    // last one left.
    currentPlayerSetFadeColour(0, 0, 0, 0.0f);
    currentPlayerAdjustFade(kEndFadeTicks, 0, 0, 0, 1.0f);
}

// A fade toward clear (a damage flash, say) turns toward opaque from where it stands.
void turnFadeTowardOpaque(PlayerRecord* r) {
    r->fadeFromRed = r->fadeToRed = r->fadeRed;
    r->fadeFromGreen = r->fadeToGreen = r->fadeGreen;
    r->fadeFromBlue = r->fadeToBlue = r->fadeBlue;
    r->fadeFromAlpha = r->fadeAlpha;
    r->fadeToAlpha = 1.0f;
    // The turned fade lasts as long as the old one had already run: a flash 10 ticks into its fade
    // becomes opaque in 10 ticks. The elapsed time has to be copied before it is cleared.
    r->fadeDuration = r->fadeElapsed;
    r->fadeElapsed = 0.0f;
}

void endOfMission(PlayerRecord* r, uint32_t buttons) {
    if (stop_time_flag == 0) return;
    // Only buttons that went down this tick count: with START held (0x1000) and A added (0x9000)
    // the result is 0x8000, and START alone gives 0. A button held since before the mission ended
    // therefore does not leave the stage.
    const uint16_t pressed = uint16_t(buttons) & ~r->prevButtons & kLeaveButtons;
    if (!lvlGetControlsLockedFlag() && pressed) {
        stop_time_flag = 2;
        // A negative duration means no fade is running. A clear screen then starts the fade, and
        // one already opaque leaves immediately. A fade already heading for a nonzero alpha is
        // left to finish, so repeated presses do not restart it.
        if (r->fadeDuration < 0.0f) {
            if (r->fadeAlpha == 0.0f) startFadeToBlack();
            else if (r->fadeAlpha == 1.0f) bossReturnTitleStage();
        } else if (r->fadeToAlpha == 0.0f) {
            turnFadeTowardOpaque(r);
        }
        return;
    }
    // Later ticks without a new press end up here and leave once the fade begun by the press has
    // reached full opacity.
    if (stop_time_flag == 2 && r->fadeDuration < 0.0f && r->fadeAlpha == 1.0f) bossReturnTitleStage();
}

void death(PlayerRecord* r) {
    if (!r->isDead) return;
    // Both hands are given item 0 on each tick until the blood is done; the title stage follows
    // only after the fade has started and camera_mode has passed 2.
    if (!r->deathBloodDone) {
        currentPlayerEquipWeaponWrapper(1, 0);
        currentPlayerEquipWeaponWrapper(0, 0);
    } else if (r->deathFadeStarted && camera_mode > 2) {
        bossRunTitleStage();
    }
}

} // namespace

void tavoviewTraceYReset() {
    if (s_traceYFile != stderr) platformCloseTraceFile(s_traceYFile);
    s_traceYFile = nullptr;
    s_traceYRead = false;
}

int32_t getWidth320or440() { return cameraBufferToggle ? kHighWidth : kLowWidth; }
int32_t getHeight330or240() { return cameraBufferToggle ? kHighHeight : kLowHeight; }
int32_t tavoviewGetCurrentPlayerViewportWidth() { return currentRect().width; }
int32_t get_curplayer_viewport_ulx() { return currentRect().left; }
int32_t tavoviewGetCurrentPlayerViewportHeight() { return currentRect().height; }
int32_t tavoviewGetCurrentPlayerViewportUly() { return currentRect().top; }

float tavoviewGetBaseFovY() { return clampFov(g_pcFovY); }

int32_t portCameraModeIsCinematic(int32_t mode) {
    switch (mode) {
    case CAMERA_INTRO_CAMERA:
    case CAMERA_INTRO_FADE:
    case CAMERA_INTRO_SWIRL:
    case CAMERA_DEATH_CAMERA:
    case CAMERA_DEATH_FADE:
    case CAMERA_CINEMA: return 1;
    default: return 0;
    }
}

float tavoviewResolveCutsceneFovY(float fovy) {
    // Written as a negated comparison so that a NaN override is ignored like zero or a negative
    // one. The caller's value then comes back unclamped.
    if (!portCameraModeIsCinematic(g_CameraMode) || !(g_pcCutsceneFovY > 0.0f)) return fovy;
    return clampFov(g_pcCutsceneFovY);
}

void tavoviewMovePlayerUpdateViewport(int32_t stickX, int32_t stickY, uint32_t buttons) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    const float fov = tavoviewGetBaseFovY();
    set_cur_player_fovy(fov);
    if (sw::HALVO_TRACE_FOV.present())
        std::fprintf(stderr, "[FOV] frame=%d source=tavoview desired=%.6f player=%.6f\n", g_frame_count_diag, fov,
                     r->fovY);
    viSetFovY(fov);

    // Must come before currentRect and the frame size calls, which all depend on the toggle;
    // otherwise one tick would mix the sizes of two frames.
    highResolutionSwitch();

    const ViewRect v = currentRect();
    float aspect = float(v.width) / float(v.height);
    // The factor is 16:9 over 4:3, about 1.333. A 320 by 220 view goes from an aspect of 1.4545 to
    // about 1.939.
    if (get_screen_ratio() == 1) aspect *= 0.75f * 1.7777778f;
    set_cur_player_aspect(aspect);
    viSetAspect(aspect);

    set_cur_player_screen_size(v.width, v.height);
    set_cur_player_viewport_size(v.left, v.top);
    viSetXY(int16_t(getWidth320or440()), int16_t(getHeight330or240()));
    viSetBuf(int16_t(getWidth320or440()), int16_t(getHeight330or240()));
    viSetViewSize(int16_t(v.width), int16_t(v.height));
    viSetViewPosition(int16_t(v.left), int16_t(v.top));

    currentPlayerUpdateColourScreenProperties();
    currentPlayerTickChrFade();
    applyOptions(r);
    move(r, int8_t(stickX), int8_t(stickY), buttons);
    watch_time_0 += speedgraphframes;
    endOfMission(r, buttons);
    if (g_CameraAfterCinema) tavoviewAdvanceCameraMode();
    death(r);
    if (g_CameraMode == CAMERA_DEMO_END_FADE && r->fadeDuration < 0.0f) bossRunTitleStage();
    // Stored last, because the movement and endOfMission both compare this tick's buttons with the
    // previous ones.
    r->prevButtons = uint16_t(buttons);
}

void tavoviewUpdateCurrentRoomPosition(int32_t room) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    getRoomPositionScaledByIndex(room, &r->currentModelPos);
    const float scale = get_room_data_float1();
    r->currentRoomPos = {r->currentModelPos.x * scale, r->currentModelPos.y * scale, r->currentModelPos.z * scale};
    setPlayerRoomField(room);
}

void store_TAVOdata_curpos_to_previous() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    // The rotation overwrites its argument, so it works on a copy and currentModelPos stays
    // unrotated. Without a matrix the copy is left as it is.
    r->currentModelPosView = r->currentModelPos;
    if (Mtxf* m = camGetWorldToScreenMtxf()) mtx4RotateVecInPlace(m, &r->currentModelPosView);
}
