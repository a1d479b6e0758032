// tavoview_cameramode.cpp -- who drives the player's view: the camera modes' set-ups and advance, the
// per-tick cameras of the intro, swirl, death camera, cinemas and multiplayer spiral, and the death
// camera's placement.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/anim/anim.h"
#include "game/boss/boss.h"
#include "game/chr/chr.h"
#include "game/fog/fog.h"
#include "game/gun/gun.h"
#include "game/joy/joy.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/ramrom/ramrom.h"
#include "game/random/random.h"
#include "game/setup/setup.h"
#include "game/snd/snd.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "game/text/text.h"
#include "platform/config/config.h"
#include "platform/config/settings_storage.h"
#include "platform/env/switches.h"

// Runs the view while a scripted camera owns it. tavoviewSetCameraMode stores the requested mode
// and does its one-time set-up, which may itself fall through to another mode;
// tavoviewFrozenCameraTick then runs that mode's routine, which writes the eye, look-at point,
// tile and position. A routine that has finished its shot raises g_CameraAfterCinema, and
// tavoviewAdvanceCameraMode chooses the successor. The timer, segment index and fade flag below
// are shared between modes, so a set-up has to run before its tick routine reads them.
int32_t g_CameraMode = 0;
int32_t g_CameraAfterCinema = 0;
// Counts the death camera's repeats: 0 during the first shot, raised by each advance out of the
// death fade. A skip writes 2, so the next advance makes it 3 and no further shot starts.
int32_t camera_mode = 0;
// Ticks since the shot began for the intro and death cameras, but ticks into the current segment
// for the swirl, which subtracts a segment's duration when it moves on.
float camera_transition_timer = 0.0f;
// Set when a button press fades the swirl out. The swirl tick then waits for that fade, and the
// first-person set-up answers it with a fade back in.
int32_t camera_fade_active = 0;
// The swirl's current segment. It starts at 1 because record 0 serves as the spline's control
// point before the first segment.
int32_t intro_camera_index = 1;
IntroCameraRecord* ptr_random06cam_entry = nullptr;
IntroSwirlRecord* g_IntroSwirl = nullptr;
float g_MpSwirlAngleDegrees = -90.0f, g_MpSwirlDistance = 80.0f, g_MpSwirlRotateSpeed = 0.0f,
      g_MpSwirlForwardSpeed = 0.0f;
Coord3d g_DeathCameraEye = {};
PropRecord* g_DeathCameraTarget = nullptr;
// The cinema camera tries its sources in a fixed order: this pad, then the cutscene record, then
// the orbit values.
PadRecord* g_CinemaCameraPad = nullptr;
PropDef* gTavoViewCutscene = nullptr;
int32_t g_CinemaLookAtPlayer = 0, g_CinemaCutsceneParam2 = 0;
int32_t g_CinemaOrbitPad = 0;
float g_CinemaOrbitHeight = 0.0f, g_CinemaOrbitRise = 0.0f, g_CinemaOrbitDistance = 0.0f, g_CinemaOrbitSpeed = 0.0f,
      g_CinemaOrbitAngle = 0.0f;
// Asks the first swirl tick to prepare the intro body, instead of doing it during the mode's
// set-up.
int32_t s_nativeTavoIntroChrPending = 0;
// With one player the rows form a ring queue described by the two counters below; with several
// players a row belongs to the player of that number. The extra character holds the terminator.
char stringbuffer_lowerleft[HUD_BOTTOM_MESSAGES][HUD_BOTTOM_MESSAGE_CHARS + 1] = {};
int32_t display_statusbar = 0, status_bar_text_buffer_index = 0;

int32_t tavoviewGetCameraMode() { return g_CameraMode; }

namespace {

constexpr float kPi = gmath::kPi;
constexpr float kTwoPi = 2.0f * gmath::kPi;
constexpr int32_t kFirstBoundPad = 10000;
constexpr uint16_t kIntroSkipButtons = 0xF030; // A, B, Z, START, L, R
constexpr uint16_t kDeathSkipButtons = 0xF000; // A, B, Z, START
constexpr float kFadeTicks = 60.0f;
constexpr float kTextOneTicks = 120.0f, kTextTwoTicks = 300.0f, kTextsEndTicks = 480.0f;
constexpr float kBodyFadeTicks = 30.0f;
constexpr float kInstantSkipTicks = 15.0f;
constexpr int32_t kStickSkip = 9;
constexpr int32_t kHighResolutionStage = 54;
constexpr int32_t kDeathMusicTrack = 44;
constexpr int32_t kTankDeathExplosion = 13;
constexpr uint8_t kBodyDeadAction = 24; // no case in the character action tick: the body holds still
constexpr int32_t kDeathCameraPasses = 129, kDeathCameraDirections = 16;
constexpr float kDeathCameraReach = 1500.0f;
// Shares of the free span tried in turn, so later attempts at a blocked direction draw from
// distances nearer the target.
constexpr float kDeathCameraTries[] = {1.0f, 0.75f, 0.5f, 0.25f};

PlayerRecord* player() { return g_CurrentPlayer; }

// Null when there is no player or the player has no prop yet; callers use that as the test for
// whether a body exists.
ChrRecord* bodyChr() {
    const PlayerRecord* r = g_CurrentPlayer;
    return r && r->prop ? static_cast<ChrRecord*>(r->prop->record) : nullptr;
}

bool demoRunning() { return get_recording_ramrom_flag() || get_is_ramrom_flag(); }
bool onePlayer() { return getPlayerCount() == 1; }
// Buttons down now that were up last tick: 0x9000 now against 0x8000 before leaves 0x1000, so
// holding a button does not repeat its press.
uint16_t newPresses(uint16_t buttons, uint16_t prevButtons) { return uint16_t(buttons & ~prevButtons); }
float drawFraction() { return float(randomGetNext()) / 4294967296.0f; }

// Black is made opaque first, then led to alpha 0 over 60 ticks; without the first call the fade
// would start from whatever was on screen.
void fadeInFromBlack() {
    currentPlayerSetFadeColour(0, 0, 0, 1.0f);
    currentPlayerAdjustFade(kFadeTicks, 0, 0, 0, 0.0f);
}
void fadeOutToBlack() {
    currentPlayerSetFadeColour(0, 0, 0, 0.0f);
    currentPlayerAdjustFade(kFadeTicks, 0, 0, 0, 1.0f);
}
// Start and goal are both opaque with a duration of 0, so the screen stays black until another
// fade is requested.
void heldBlack() {
    currentPlayerSetFadeColour(0, 0, 0, 1.0f);
    currentPlayerAdjustFade(0.0f, 0, 0, 0, 1.0f);
}
// Duration 0 from where the body stands: the next fade step makes it fully opaque.
void fadeBodyOpaque() { currentPlayerStartChrFade(0.0f, 1.0f); }

// Unit vector from angles in radians. Yaw 0 with pitch 0 gives (0, 0, -1), and a yaw of a quarter
// turn gives (1, 0, 0).
Coord3d viewDirection(float yaw, float pitch) {
    return {std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch)};
}

// ---- Pads the cameras stand on ----

// A pad number outside the pad and bound-pad tables stands the camera on the player's tile; said once a stage.
uint32_t s_badPadGeneration = ~0u;

void standOnPlayer(StanTile** tileOut, Coord3d* posOut) {
    const PlayerRecord* r = player();
    if (tileOut) *tileOut = r ? r->stanTile : nullptr;
    if (posOut && r) *posOut = r->collisionPos;
}

// Numbers below 10000 index the pads and, where boundPads allows it, 10000 and up index the bound
// pads: 10003 is bound pad 3. Negative numbers, missing tables and indexes past the counts end at
// the player instead. Either output pointer may be null.
void standOnPad(int32_t number, bool boundPads, StanTile** tileOut, Coord3d* posOut) {
    const PadRecord* pad = nullptr;
    if (number >= 0 && number < kFirstBoundPad) {
        if (g_CurrentSetup.pads && number < g_SetupPadCount) pad = &g_CurrentSetup.pads[number];
    } else if (boundPads && number >= kFirstBoundPad) {
        const int32_t bound = number - kFirstBoundPad;
        if (g_CurrentSetup.boundPads && bound < g_SetupBoundPadCount) pad = &g_CurrentSetup.boundPads[bound].pad;
    }
    if (pad) {
        if (tileOut) *tileOut = pad->stan;
        if (posOut) *posOut = pad->pos;
        return;
    }
    if (s_badPadGeneration != g_SetupGeneration) {
        s_badPadGeneration = g_SetupGeneration;
        std::fprintf(stderr, "[TAVOVIEW] camera pad %d is not in the setup; the camera stands on the player\n",
                     int(number));
    }
    standOnPlayer(tileOut, posOut);
}

// Splits the number as standOnPad does but reports failure as null, because the orbit then needs a
// different centre as well as a different tile.
const PadRecord* orbitPad() {
    const int32_t n = g_CinemaOrbitPad;
    if (n >= 0 && n < kFirstBoundPad) return g_CurrentSetup.pads && n < g_SetupPadCount ? &g_CurrentSetup.pads[n] : nullptr;
    const int32_t bound = n - kFirstBoundPad;
    return n >= kFirstBoundPad && g_CurrentSetup.boundPads && bound < g_SetupBoundPadCount
               ? &g_CurrentSetup.boundPads[bound].pad
               : nullptr;
}

// ---- Texts ----

void showText(const char* text) {
    // The fonts are switched before the null test, so a missing text still selects the large font.
    // Leaving the intro fade puts the small font back.
    copy_1stfonttable = ptrFontLarge;
    copy_2ndfonttable = ptrFontLargeChars;
    if (!text) return;
    if (onePlayer()) {
        // A full queue drops the new text, leaving the waiting ones as they are.
        if (display_statusbar >= HUD_BOTTOM_MESSAGES) return;
        const int32_t slot = (status_bar_text_buffer_index + display_statusbar) % HUD_BOTTOM_MESSAGES;
        // strncpy writes no terminator when the text fills the row, so the last character is set
        // by hand afterwards.
        std::strncpy(stringbuffer_lowerleft[slot], text, HUD_BOTTOM_MESSAGE_CHARS);
        stringbuffer_lowerleft[slot][HUD_BOTTOM_MESSAGE_CHARS] = '\0';
        ++display_statusbar;
        return;
    }
    // With several players nothing is queued: a new text overwrites the player's row and restarts
    // its timer at 120.
    const int32_t n = get_cur_playernum();
    if (n < 0 || n >= HUD_BOTTOM_MESSAGES) return;
    std::strncpy(stringbuffer_lowerleft[n], text, HUD_BOTTOM_MESSAGE_CHARS);
    stringbuffer_lowerleft[n][HUD_BOTTOM_MESSAGE_CHARS] = '\0';
    if (PlayerRecord* r = player()) r->bottomMsgTimer = 120;
}

// ---- Set-ups ----

void loadBodyAndRequeueHands(PlayerRecord* r) {
    if (r->bodyModel) return;
    solo_char_load();
    r->handModelHidden[0] = r->handModelHidden[1] = 0;
    for (int32_t hand = 0; hand < 2; ++hand)
        if (const int32_t item = getCurrentPlayerWeaponId(hand)) place_item_in_hand_swap_and_make_visible(hand, item);
}

void setUpFirstPerson() {
    PlayerRecord* r = player();
    if (!r) return;
    loadBodyAndRequeueHands(r);
    if (r->prop) tavoviewFinalizeNativeFpHandoff();
    // Stage 54 is kept black here. Elsewhere black is lifted when a skipped swirl left the fade
    // flag set; otherwise the running fade is left alone.
    if (bossGetStageNum() == kHighResolutionStage) heldBlack();
    else if (camera_fade_active) fadeInFromBlack();
    const bool verbose = onePlayer() && sw::HALVO_VERBOSE.on();
    if (verbose) std::printf("[FOG_LOAD] calling fogLoadLevelEnvironment for level %d (SP)\n", int(bossGetStageNum()));
    std::fflush(stdout);
    fogLoadLevelEnvironment(bossGetStageNum(), 0);
    if (verbose) std::printf("[FOG_LOAD] after: g_FogSkyIsEnabled=%d\n", int(g_FogSkyIsEnabled));
    std::fflush(stdout);
    // Starting weapons are equipped while the watch state is 0. The loop after them requests a
    // model for a hand that holds an item, has nothing pending and shows a different item, so a
    // request already under way is not doubled.
    if (r->watchState == 0) {
        currentPlayerEquipWeaponWrapper(1, starting_weapon[1]);
        currentPlayerEquipWeaponWrapper(0, starting_weapon[0]);
        for (int32_t hand = 0; hand < 2; ++hand) {
            const int32_t item = getCurrentPlayerWeaponId(hand);
            if (item != 0 && r->pendingModelItem[hand] < 0 && r->handModelItem[hand] != item)
                place_item_in_hand_swap_and_make_visible(hand, item);
        }
    }
    stop_time_flag = 0;
}

// Falls through to first person when the stage has no swirl records or a demo is being recorded or
// played.
void setUpSwirl() {
    camera_fade_active = 0;
    fadeInFromBlack();
    fogLoadLevelEnvironment(bossGetStageNum(), 0);
    if (g_IntroSwirl && !demoRunning()) {
        camera_transition_timer = 0.0f;
        intro_camera_index = 1;
        if (sw::HALVO_NO_INTRO_CHR_TIMING_FIX.present()) tavoviewPrepareNativeTavoIntroChr();
        else s_nativeTavoIntroChrPending = 1;
        return;
    }
    // The fallback sets the mode itself before calling the next set-up, because the caller has
    // already stored the swirl mode and would otherwise leave it in place.
    g_CameraMode = CAMERA_FIRST_PERSON;
    g_CameraAfterCinema = 0;
    setUpFirstPerson();
}

// First link of a fallback chain: without a camera record, or during a demo, it becomes the swirl,
// which in turn may become first person. One request can therefore end two modes further on.
void setUpIntroCamera() {
    if (ptr_random06cam_entry && !demoRunning()) {
        camera_transition_timer = 0.0f;
        fadeInFromBlack();
        fogLoadLevelEnvironment(bossGetStageNum(), 1);
        if (PlayerRecord* r = player()) r->camTile = nullptr;
        return;
    }
    g_CameraMode = CAMERA_INTRO_SWIRL;
    g_CameraAfterCinema = 0;
    setUpSwirl();
}

// The player as it was at the moment of death, its body playing the gait model's death animation.
void restoreDeadPlayer(PlayerRecord* r) {
    in_tank_flag = 0;
    // The copy starts at stanTile and runs for the whole saved block, so the order of
    // PlayerRecord's fields from stanTile on has to match what was saved. It must come before the
    // prop is moved below, which reads the restored values.
    std::memcpy(&r->stanTile, r->deathPositionBlock, sizeof r->deathPositionBlock);
    r->yaw = r->deathViewAngles[0];
    r->pitch = r->deathViewAngles[1];
    if (r->prop) {
        r->prop->pos = r->collisionPos;
        r->prop->floorTile = r->stanTile;
    }
    tavoviewApplyVertaTheta();
    tavoviewMoveAnimationTick(0.0f, 0.0f, 0.0f);
    tavoviewUpdatePlayerCollisionPositionFields();
    // Undoes a body fade left from earlier, such as the one that ends the swirl; otherwise the
    // dead body could be filmed transparent.
    if (bodyChr()) fadeBodyOpaque();
    solo_char_load();
    if (ModelInstance* body = r->bodyModel) {
        if (r->gaitModel)
            modelSetAnimation(body, objecthandlerGetModelAnim(r->gaitModel), objecthandlerGetModelGunhand(r->gaitModel),
                              0.0f, 0.5f, 0.0f);
        if (ChrRecord* chr = bodyChr()) {
            chr->action = kBodyDeadAction;
            chr->sleep = 0;
            chr->chrflags |= 1u;
        }
        if (r->prop) setsuboffset(body, &r->prop->pos);
        // The model turns the opposite way to the player's yaw and takes radians: a yaw of 90
        // becomes 270 degrees, about 4.71.
        setsubroty(body, (360.0f - r->yaw) * kTwoPi / 360.0f);
    }
}

// Runs once per shot, so each repeat restores the body and draws a new viewpoint. When no
// viewpoint is found it leaves for the title stage, before any music or explosion starts.
void setUpDeathCamera() {
    PlayerRecord* r = player();
    if (!r) return;
    camera_transition_timer = 0.0f;
    intro_camera_index = 1;
    fadeInFromBlack();
    const auto tankCase = [] { return g_ExplodeTankOnDeathFlag && g_PlayerTankProp; };
    if (!tankCase()) restoreDeadPlayer(r);
    PropRecord* target;
    Coord3d look, start;
    StanTile* tile;
    float minDist;
    // Tested afresh because restoring the player runs a good deal of player code between the two
    // tests.
    const bool tank = tankCase();
    if (tank) {
        target = g_PlayerTankProp;
        look = start = target->pos;
        tile = target->floorTile;
        minDist = 500.0f;
    } else {
        target = r->prop;
        // On foot the camera looks at the smoothed position, while its sight lines start at the
        // collision position that matches the tile. For the tank both are the prop's own position.
        look = r->smoothPos;
        start = r->collisionPos;
        tile = r->stanTile;
        minDist = 200.0f;
    }
    if (!pickDeathCameraAngles(target, &look, target, &start, tile, minDist)) {
        bossRunTitleStage();
        return;
    }
    // Restricted to the first shot, so repeats neither restart the track nor set the volume again.
    if (camera_mode == 0) {
        musicTrack1Play(kDeathMusicTrack);
        sndSetScalerApplyVolumeAllSfxSlot(0.5f);
    }
    // Not tied to the shot count: the tank explodes again in each repeated shot.
    if (tank)
        explosionCreate(nullptr, &g_PlayerTankProp->pos, g_PlayerTankProp->floorTile, kTankDeathExplosion, 0,
                        get_cur_playernum(), g_PlayerTankProp->rooms, 0);
}

// The swirl values are shared by the players, so they are reset even when there is no current
// player.
void setUpSpiral() {
    g_MpSwirlRotateSpeed = 0.0f;
    g_MpSwirlAngleDegrees = -90.0f;
    g_MpSwirlForwardSpeed = 0.0f;
    g_MpSwirlDistance = 80.0f;
    fogLoadLevelEnvironment(bossGetStageNum(), 0);
    PlayerRecord* r = player();
    if (!r) return;
    loadBodyAndRequeueHands(r);
    if (r->prop) tavoviewFinalizeNativeFpHandoff();
}

// The fade calls act on the current player, hence the switch before each one. Player 0 is current
// afterwards, whoever was before.
void setUpDemoEnd() {
    const int32_t players = getPlayerCount();
    for (int32_t i = 0; i < players; ++i) {
        set_cur_player(i);
        fadeOutToBlack();
    }
    set_cur_player(0);
}

} // namespace

void tavoviewSetCameraMode(int32_t mode) {
    g_CameraAfterCinema = 0;
    // Stored before the set-up runs, because a set-up may replace it with the mode it falls back
    // to.
    g_CameraMode = mode;
    switch (mode) {
    case CAMERA_INTRO_CAMERA: setUpIntroCamera(); break;
    case CAMERA_INTRO_FADE:
    case CAMERA_DEATH_FADE: fadeOutToBlack(); break;
    case CAMERA_INTRO_SWIRL: setUpSwirl(); break;
    case CAMERA_FIRST_PERSON: setUpFirstPerson(); break;
    case CAMERA_DEATH_CAMERA: setUpDeathCamera(); break;
    case CAMERA_CINEMA:
        solo_char_load();
        if (PlayerRecord* r = player()) r->camTile = nullptr;
        break;
    // Switches to first person without its set-up, so this path neither reloads the fog nor equips
    // the starting weapons.
    case CAMERA_CINEMA_END:
        maybe_solo_intro_camera_handler();
        g_CameraMode = CAMERA_FIRST_PERSON;
        break;
    case CAMERA_MP_SPIRAL: setUpSpiral(); break;
    case CAMERA_DEMO_END_FADE: setUpDemoEnd(); break;
    default: break;
    }
}

// The mode is cleared before the successor is chosen, so one without a successor here, such as the
// cinema or the multiplayer spiral, leaves CAMERA_NONE behind.
void tavoviewAdvanceCameraMode() {
    const int32_t mode = g_CameraMode;
    g_CameraAfterCinema = 0;
    g_CameraMode = CAMERA_NONE;
    switch (mode) {
    case CAMERA_INTRO_CAMERA: tavoviewSetCameraMode(CAMERA_INTRO_FADE); break;
    case CAMERA_INTRO_FADE:
        // Throws away intro texts still waiting, so they do not show over the swirl.
        display_statusbar = 0;
        status_bar_text_buffer_index = 0;
        if (PlayerRecord* r = player()) {
            r->hudHideBits = 0;
            r->bottomMsgTimer = -1;
        }
        copy_1stfonttable = ptrFontSmall;
        copy_2ndfonttable = ptrFontSmallChars;
        tavoviewSetCameraMode(CAMERA_INTRO_SWIRL);
        break;
    case CAMERA_INTRO_SWIRL:
        // The player is moved to the gameplay spawn before the body is handed over and first
        // person is set up, since both work from the player's state.
        if (!sw::HALVO_NO_POSTINTRO_SPAWN_FIX.present()) portApplyGameplaySpawnFromIntro();
        if (bodyChr()) {
            // The swirl fades the body out near its end. With several players it has to be made
            // opaque again for the others to see.
            if (onePlayer()) maybe_solo_intro_camera_handler();
            else fadeBodyOpaque();
        }
        tavoviewSetCameraMode(CAMERA_FIRST_PERSON);
        break;
    case CAMERA_DEATH_CAMERA: tavoviewSetCameraMode(CAMERA_DEATH_FADE); break;
    case CAMERA_DEATH_FADE:
        // Tested after counting: from 0 the fades give 1 and 2, each starting another shot, and
        // then 3, which stops. That makes three shots without a skip.
        if (++camera_mode <= 2) tavoviewSetCameraMode(CAMERA_DEATH_CAMERA);
        break;
    default: break;
    }
}

// Jumps straight from the intro to play for a single player. With more players it returns at once
// and writes none of the outputs.
void tavoviewNativeSkipIntroToFp(Coord3d* eye, Coord3d* lookAt, StanTile** tileOut, Coord3d* posOut) {
    if (!onePlayer()) return;
    portApplyGameplaySpawnFromIntro();
    if (bodyChr()) maybe_solo_intro_camera_handler();
    // Cleared before the set-up, which would otherwise start a fade in from black.
    camera_fade_active = 0;
    g_CameraAfterCinema = 0;
    tavoviewSetCameraMode(CAMERA_FIRST_PERSON);
    const PlayerRecord* r = player();
    if (!r) return;
    const Coord3d p = r->prop ? r->prop->pos : r->collisionPos;
    StanTile* tile = r->prop ? r->prop->floorTile : r->stanTile;
    if (eye) *eye = p;
    // One unit along z keeps the look-at point apart from the eye, so this frame has a usable view
    // direction.
    if (lookAt) *lookAt = {p.x, p.y, p.z + 1.0f};
    if (tileOut) *tileOut = tile;
    if (posOut) *posOut = p;
}

// ---- The swirl path ----

namespace {

// The path's records: consecutive swirl records up to the first end marker. Reads past the path's last
// record read that record, which counts as the end marker, so a short path stays inside the intro list.
struct SwirlPath {
    const IntroSwirlRecord* first = nullptr;
    int32_t count = 0;
    // Clamps to the ends: with five records, -1 reads record 0 and 9 reads record 4. The path must
    // hold at least one record.
    const IntroSwirlRecord& at(int32_t k) const { return first[k < 0 ? 0 : k >= count ? count - 1 : k]; }
    bool isEnd(int32_t k) const { return k >= count - 1; }
};

// Counts afresh on each call. It stops at a record flagged as the end or before one whose type is
// not 3, and the end record is part of the count.
SwirlPath swirlPath() {
    SwirlPath p;
    p.first = g_IntroSwirl;
    if (!p.first) return p;
    do {
        ++p.count;
    } while (!(p.first[p.count - 1].flags & INTRO_SWIRL_END) && p.first[p.count].type == 3);
    return p;
}

// A flagged offset is turned about the vertical axis with the player's facing. Facing (x 1, z 0)
// moves an offset of z 10 to x 10; facing (x 0, z 1) leaves it as it is.
Coord3d swirlPoint(const IntroSwirlRecord& rec, const PlayerRecord& r) {
    const Coord3d& o = rec.offset;
    if (!(rec.flags & INTRO_SWIRL_TURNS)) return o;
    const float fx = r.facingDir.x, fz = r.facingDir.z;
    return {o.x * fz + o.z * fx, o.y, o.z * fz - o.x * fx};
}

} // namespace

void tavoviewIntroSwirlCameraPoint(int32_t segment, float time, Coord3d* eye, Coord3d* lookAt) {
    const PlayerRecord* r = player();
    const SwirlPath path = swirlPath();
    if (!r || !path.first) return;
    const int32_t s = segment;
    const IntroSwirlRecord& cur = path.at(s);
    // A segment without duration stays at its start instead of dividing by zero.
    const float u = cur.duration > 0.0f ? time / cur.duration : 0.0f;
    // The end marker is not used as a point ahead; the last real record is repeated. With six
    // records and segment 3, both points ahead are record 4, because record 5 is the marker.
    const int32_t i2 = path.isEnd(s + 1) ? s : s + 1;
    const int32_t i3 = path.isEnd(i2 + 1) ? i2 : i2 + 1;
    const Coord3d p0 = swirlPoint(path.at(s == 0 ? 0 : s - 1), *r), p1 = swirlPoint(cur, *r),
                  p2 = swirlPoint(path.at(i2), *r), p3 = swirlPoint(path.at(i3), *r);
    Coord3d point;
    cardinalSpline3dVectors(&p0, &p1, &p2, &p3, u, cur.tension, &point);
    *eye = {point.x + r->smoothPos.x, point.y + r->smoothPos.y, point.z + r->smoothPos.z};
    // The weight slides the look-at point from the player (0) to 40 units along the player's view
    // (1). If this record looks at the player and the next does not, a quarter of the way through
    // gives 10 units. Two records alike hold the weight steady.
    const bool lookHere = cur.flags & INTRO_SWIRL_LOOK_AT_PLAYER;
    const bool lookNext = path.at(s + 1).flags & INTRO_SWIRL_LOOK_AT_PLAYER;
    const float w = lookHere ? (lookNext ? 0.0f : u) : (lookNext ? 1.0f - u : 1.0f);
    *lookAt = {r->smoothPos.x + 40.0f * w * r->viewLook.x, r->smoothPos.y + 40.0f * w * r->viewLook.y,
               r->smoothPos.z + 40.0f * w * r->viewLook.z};
}

// ---- The death camera's placement ----

namespace {

// The prop's collision is off just for the test, so the target does not block its own view, and is
// on afterwards whatever it was before. The test moves the caller's tile along the line. Nonzero
// means clear.
int32_t lineClear(PropRecord* ignoreProp, StanTile** tile, const Coord3d& from, const Coord3d& to) {
    stanClearSavedCollision();
    if (ignoreProp) propSetCollisionEnabled(ignoreProp, 0);
    const int32_t clear = g_tavoviewLineTest(tile, from.x, from.z, to.x, to.z, 0x13, 0.0f, 1.0f, 0.0f, 1.0f);
    if (ignoreProp) propSetCollisionEnabled(ignoreProp, 1);
    return clear;
}

} // namespace

// Searches at random for a free viewpoint around the target. Returns 1 with g_DeathCameraEye set,
// or 0 with the old eye kept; the target is stored in both cases.
int32_t pickDeathCameraAngles(PropRecord* target, Coord3d* lookPos, PropRecord* ignoreProp, Coord3d* startPos,
                              StanTile* tile, float minDist) {
    const PlayerRecord* r = player();
    const float radius = r ? r->collisionRadius : 0.0f;
    g_DeathCameraTarget = target;
    for (int32_t pass = 0; pass < kDeathCameraPasses; ++pass) {
        float angle = drawFraction() * kTwoPi;
        float reach = kDeathCameraReach + radius;
        for (int32_t d = 0; d < kDeathCameraDirections; ++d) {
            // Sixteen steps of an eighth of pi cover the full circle from a random start, so one
            // pass tries evenly spread directions.
            angle += kPi / 8.0f;
            if (angle >= kTwoPi) angle -= kTwoPi;
            const Coord3d dir = {std::sin(angle), 0.0f, std::cos(angle)};
            const Coord3d candidate = {lookPos->x + reach * dir.x, lookPos->y, lookPos->z + reach * dir.z};
            StanTile* t = tile;
            if (!lineClear(ignoreProp, &t, *startPos, candidate)) {
                Coord3d hit;
                // Takes no edge as an argument: it relies on the collision that the failed line
                // test has just saved, so no other test may come between them.
                chrlvStanPointPointIntersection(startPos, &dir, &hit);
                reach = std::hypot(hit.x - startPos->x, hit.z - startPos->z);
                // An edge parallel to the direction gives no crossing: nothing along it is free.
                if (!std::isfinite(reach)) reach = 0.0f;
            }
            // Keeps the eye one collision radius short of the obstacle.
            reach -= radius;
            if (reach < minDist) continue;
            for (const float k : kDeathCameraTries) {
                // With 1000 free, a minimum of 200 and a factor of 0.5, the distance falls between
                // 200 and 600.
                const float e = drawFraction() * (reach - minDist) * k + minDist;
                Coord3d eye = {lookPos->x + e * dir.x, lookPos->y, lookPos->z + e * dir.z};
                StanTile* reached = tile;
                if (!lineClear(ignoreProp, &reached, *startPos, eye)) continue;
                // The volume test gets its own copy, because the tile reached by the line is still
                // needed for the floor height below.
                StanTile* volumeTile = reached;
                if (stanTestVolume(&volumeTile, eye.x, eye.z, radius, 0x1F, 0.0f, 1.0f) >= 0) continue;
                // The height runs from one radius to 185 above the floor under the eye, so the
                // camera clears the ground even when the target stands higher or lower.
                eye.y = stanGetPositionYValue(reached, eye.x, eye.z) + radius + drawFraction() * (185.0f - radius);
                // Two open comparisons also turn away a height that is not a number.
                const float rise = eye.y - lookPos->y;
                if (rise > -1000.0f && rise < 1000.0f) {
                    g_DeathCameraEye = eye;
                    return 1;
                }
            }
        }
    }
    return 0;
}

// ---- The per-tick cameras ----

namespace {

// The animation table's headers, hashed, once a run on request.
bool s_animHashesDumped = false;

void dumpAnimHashes() {
    // While the first table entry is still empty the dump is put off and tried again on a later
    // tick.
    if (s_animHashesDumped || !sw::HALVO_DUMP_ANIM_HASHES.present() || !animation_table_ptrs1[0]) return;
    s_animHashesDumped = true;
    const uint8_t* table = ptr_animation_table;
    if (!table) return;
    for (int32_t i = 0; i < ANIM_PTRS1_ENTRIES; ++i) {
        const uint64_t entry = animation_table_ptrs1[i];
        if (!entry) continue;
        const uint32_t offset = uint32_t(entry - uint64_t(reinterpret_cast<uintptr_t>(table)));
        // Entries are absolute addresses; one that does not lie wholly inside the table is skipped
        // before its header is read.
        if (offset > 0x100000u || offset + sizeof(AnimHeader) > ANIM_TABLE_BYTES) continue;
        AnimHeader h;
        std::memcpy(&h, table + offset, sizeof h);
        uint64_t hash = 0x14650fb0739d0383ull;
        const uint64_t fields[] = {h.frameCount, h.bitsPerComponent, h.flags, h.rootDescriptors,
                                   h.rootBitsPerFrame, h.frameSize, h.rootStream};
        // Each field is mixed in before the multiply, so changing the order of the fields changes
        // the hashes.
        for (const uint64_t v : fields) hash = (hash ^ v) * 0x100000001b3ull;
        std::fprintf(stderr, "[ANIM-HASH] index=%d offset=%ld entry_offset=%u hash=0x%016llX\n", int(i), long(offset),
                     unsigned(h.rootDescriptors), static_cast<unsigned long long>(hash));
    }
    std::fflush(stderr);
}

// The body character that has had the third intro animation.
const ChrRecord* s_phase3Chr = nullptr;

// Plays once for a given body, remembered by its pointer, so a newly created body can have it
// again.
void introPhase3() {
    if (sw::HALVO_NO_INTRO_PHASE3.present()) return;
    ChrRecord* chr = bodyChr();
    if (!chr || !chr->model || chr == s_phase3Chr) return;
    const int32_t segment = sw::HALVO_INTRO_PHASE3_SEGMENT.integer(4);
    const float onset = sw::HALVO_INTRO_PHASE3_ONSET.real(40.0f);
    // A later segment counts as well, so a long tick that jumps past the onset still starts the
    // animation.
    if (!(intro_camera_index > segment || (intro_camera_index == segment && camera_transition_timer >= onset)))
        return;
    const int32_t anim = sw::HALVO_INTRO_PHASE3_ANIM.integer(99);
    const int32_t start = sw::HALVO_INTRO_PHASE3_START.integer(1);
    const int32_t end = sw::HALVO_INTRO_PHASE3_END.integer(96);
    check_if_able_to_then_perform_animation(chr, anim, start, end, 4, 16);
    s_phase3Chr = chr;
    std::fprintf(stderr, "[TAVOVIEW] intro phase-3: anim=%d end=%d fired at swirl seg=%d timer=%.2f\n", int(anim),
                 int(end), int(intro_camera_index), double(camera_transition_timer));
}

// True tells the calling tick to stop at once, since the mode may have changed under it.
bool instantSkip(uint16_t buttons, uint16_t prevButtons, Coord3d* eye, Coord3d* lookAt, StanTile** tileOut,
                 Coord3d* posOut) {
    if (g_pcIntroSkipStyle != 1 || g_deterministic || lvlGetControlsLockedFlag() ||
        camera_transition_timer < kInstantSkipTicks)
        return false;
    const int32_t sx = joyGetStickX(0), sy = joyGetStickY(0);
    // A button must be newly pressed, but a stick pushed to 9 or beyond counts for as long as it
    // is held. The stick is read from the first controller.
    if (!newPresses(buttons, prevButtons) && std::abs(sx) < kStickSkip && std::abs(sy) < kStickSkip) return false;
    tavoviewNativeSkipIntroToFp(eye, lookAt, tileOut, posOut);
    return true;
}

void introCameraTick(uint16_t buttons, uint16_t prevButtons, Coord3d* eye, Coord3d* lookAt, StanTile** tileOut,
                     Coord3d* posOut) {
    if (instantSkip(buttons, prevButtons, eye, lookAt, tileOut, posOut)) return;
    const IntroCameraRecord* cam = ptr_random06cam_entry;
    if (g_CameraMode == CAMERA_INTRO_CAMERA) {
        const float t = camera_transition_timer, d = g_GlobalTimerDelta;
        // Fires on the one tick that crosses the mark: at 118 with a step of 4, 118 is below 120
        // and 122 is not.
        if (t < kTextOneTicks && t + d >= kTextOneTicks) showText(cam ? cam->text1 : nullptr);
        // A second text keeps the shot going until after tick 480; without one it ends after tick
        // 300.
        if (cam && cam->text2) {
            if (t < kTextTwoTicks && t + d >= kTextTwoTicks) showText(cam->text2);
            if (t > kTextsEndTicks) g_CameraAfterCinema = 1;
        } else if (t > kTextTwoTicks) {
            g_CameraAfterCinema = 1;
        }
        camera_transition_timer = t + d;
        if (!lvlGetControlsLockedFlag() && (newPresses(buttons, prevButtons) & kIntroSkipButtons))
            g_CameraAfterCinema = 1;
    } else if (currentPlayerIsFadeComplete()) {
        g_CameraAfterCinema = 1;
    }
    if (!cam) {
        standOnPlayer(tileOut, posOut);
        return;
    }
    *eye = cam->pos;
    const Coord3d dir = viewDirection(cam->yaw, cam->pitch);
    *lookAt = {eye->x + dir.x, eye->y + dir.y, eye->z + dir.z};
    standOnPad(cam->pad, false, tileOut, posOut);
}

void startSkipFade(PlayerRecord* r) {
    camera_fade_active = 1;
    // A negative duration stands for no fade in progress and gets the full 60 ticks. A fade still
    // running is reversed in the time it has taken so far: 20 ticks in, 20 ticks back out. Alpha
    // is left alone, so there is no jump.
    const float duration = r->fadeDuration < 0.0f ? kFadeTicks : r->fadeElapsed;
    r->fadeRed = r->fadeGreen = r->fadeBlue = 0;
    currentPlayerAdjustFade(duration, 0, 0, 0, 1.0f);
}

void swirlTick(uint16_t buttons, uint16_t prevButtons, Coord3d* eye, Coord3d* lookAt, StanTile** tileOut,
               Coord3d* posOut) {
    PlayerRecord* r = player();
    if (!r) return;
    // Comes before the intro animation check below, which needs the body this creates.
    if (s_nativeTavoIntroChrPending) {
        s_nativeTavoIntroChrPending = 0;
        tavoviewPrepareNativeTavoIntroChr();
    }
    dumpAnimHashes();
    introPhase3();
    if (instantSkip(buttons, prevButtons, eye, lookAt, tileOut, posOut)) return;
    if (!g_IntroSwirl) {
        if (sw::HALVO_NO_CINEMA_INTRO_FIX.present()) tavoviewSetCameraMode(CAMERA_FIRST_PERSON);
        else tavoviewNativeSkipIntroToFp(eye, lookAt, tileOut, posOut);
        return;
    }
    const SwirlPath path = swirlPath();
    const float d = g_GlobalTimerDelta;
    camera_transition_timer += d;
    // The excess carries over, so a long tick may pass several short segments and the camera stays
    // on schedule.
    while (camera_transition_timer >= path.at(intro_camera_index).duration) {
        // A segment needs two records ahead as control points before the marker. With eight
        // records, segment 4 is the last one played: it uses 5 and 6, and 7 is the marker.
        if (path.isEnd(intro_camera_index + 3)) {
            g_CameraAfterCinema = 1;
            // Holds the camera at the end of the last segment until the mode is advanced.
            camera_transition_timer = path.at(intro_camera_index).duration;
            break;
        }
        camera_transition_timer -= path.at(intro_camera_index).duration;
        ++intro_camera_index;
    }
    float remaining = path.at(intro_camera_index).duration - camera_transition_timer;
    // Adds the segments still to be played, stopping at the same last segment as the loop above.
    for (int32_t j = intro_camera_index; !path.isEnd(j + 3); ++j) remaining += path.at(j + 1).duration;
    const bool fadeDone = currentPlayerIsFadeComplete();
    if (remaining < kBodyFadeTicks) {
        // A crossing test, so the body's fade starts once: with a step of 2, 29 left was 31 a tick
        // ago.
        if (remaining + d >= kBodyFadeTicks && bodyChr()) currentPlayerStartChrFade(kBodyFadeTicks, 0.0f);
        if (camera_fade_active && fadeDone) g_CameraAfterCinema = 1;
    } else if (camera_fade_active) {
        if (fadeDone) g_CameraAfterCinema = 1;
    } else if (remaining > kFadeTicks && !lvlGetControlsLockedFlag() &&
               (newPresses(buttons, prevButtons) & kIntroSkipButtons)) {
        startSkipFade(r);
    }
    tavoviewIntroSwirlCameraPoint(intro_camera_index, camera_transition_timer, eye, lookAt);
    // The segment's own pad comes first, then the intro camera's, then the player's tile.
    const int32_t segmentPad = path.at(intro_camera_index).pad;
    if (segmentPad >= 0) standOnPad(segmentPad, false, tileOut, posOut);
    else if (ptr_random06cam_entry && g_CurrentSetup.pads && ptr_random06cam_entry->pad >= 0)
        standOnPad(ptr_random06cam_entry->pad, false, tileOut, posOut);
    else standOnPlayer(tileOut, posOut);
}

void deathCameraTick(uint16_t buttons, uint16_t prevButtons, Coord3d* eye, Coord3d* lookAt, StanTile** tileOut,
                     Coord3d* posOut) {
    PlayerRecord* r = player();
    if (!r) return;
    camera_transition_timer += g_GlobalTimerDelta;
    const bool skip = (newPresses(buttons, prevButtons) & kDeathSkipButtons) && r->isDead && r->deathBloodDone &&
                      r->deathFadeStarted;
    if (g_CameraMode == CAMERA_DEATH_CAMERA) {
        const ModelInstance* body = r->bodyModel;
        // The shot lasts until the death animation reaches its end frame, or 180 ticks when there
        // is no body to watch.
        if (body ? objecthandlerGetModelField28(body) >= modelGetAnimEndFrame(body) : camera_transition_timer >= 180.0f)
            g_CameraAfterCinema = 1;
        if (skip) {
            g_CameraAfterCinema = 1;
            camera_mode = 2;
        }
    } else {
        if (currentPlayerIsFadeComplete()) g_CameraAfterCinema = 1;
        // The fade is left to finish; the skip just prevents another shot after it.
        if (skip) camera_mode = 2;
    }
    *eye = g_DeathCameraEye;
    // The player is followed through the smoothed position, another target through its prop's
    // position.
    const PropRecord* target = g_DeathCameraTarget;
    *lookAt = !target || target == r->prop ? r->smoothPos : target->pos;
    standOnPlayer(tileOut, posOut);
}

void cinemaTick(Coord3d* eye, Coord3d* lookAt, StanTile** tileOut, Coord3d* posOut) {
    const PlayerRecord* r = player();
    if (!r) return;
    if (const PadRecord* pad = g_CinemaCameraPad) {
        *eye = pad->pos;
        *lookAt = r->smoothPos;
        if (tileOut) *tileOut = pad->stan;
        if (posOut) *posOut = pad->pos;
        return;
    }
    if (const PropDef* record = gTavoViewCutscene) {
        // Only the leading fields of a camera record: a shorter record cannot drive the camera.
        if (sizepropdef(record) < int32_t(offsetof(IntroCameraRecord, unused28))) {
            standOnPlayer(tileOut, posOut);
            return;
        }
        IntroCameraRecord cam;
        // Just the leading fields are filled, so nothing from unused28 on may be read from this
        // copy.
        std::memcpy(&cam, record, offsetof(IntroCameraRecord, unused28));
        *eye = cam.pos;
        if (g_CinemaLookAtPlayer == 1) {
            *lookAt = r->smoothPos;
        } else {
            const Coord3d dir = viewDirection(cam.yaw, cam.pitch);
            *lookAt = {eye->x + dir.x, eye->y + dir.y, eye->z + dir.z};
        }
        standOnPad(cam.pad, true, tileOut, posOut);
        return;
    }
    const PadRecord* pad = orbitPad();
    Coord3d centre;
    if (pad) {
        centre = pad->pos;
        if (tileOut) *tileOut = pad->stan;
        if (posOut) *posOut = pad->pos;
    } else {
        // Reached when the orbit's pad lookup failed, so this reports the bad number and falls
        // back to the player, who becomes the centre too.
        standOnPad(g_CinemaOrbitPad, true, tileOut, posOut);
        centre = r->collisionPos;
    }
    const float a = g_CinemaOrbitAngle;
    *lookAt = {centre.x, centre.y + g_CinemaOrbitHeight, centre.z};
    *eye = {centre.x + g_CinemaOrbitDistance * std::sin(a), centre.y + g_CinemaOrbitHeight + g_CinemaOrbitRise,
            centre.z + g_CinemaOrbitDistance * std::cos(a)};
    // fmod keeps the sign, so a backward orbit needs a full turn added. A tiny negative value can
    // round up to a full turn exactly; the last test sends that, or a value that is not a number,
    // to 0.
    float next = std::fmod(a + g_CinemaOrbitSpeed * g_GlobalTimerDelta, kTwoPi);
    if (next < 0.0f) next += kTwoPi;
    if (!(next < kTwoPi)) next = 0.0f;
    g_CinemaOrbitAngle = next;
}

// One fixed step of the spiral. The turn speeds up until -20 degrees, coasts, slows beyond 110 and
// locks at 180. From -90 the first steps give -89.9 and -89.7. Past 80 degrees the camera also
// closes in, pulling harder down to a distance of 60, then easing off, with 1 as the floor.
void spiralStep() {
    float& angle = g_MpSwirlAngleDegrees;
    if (angle < 179.5f) {
        if (angle < -20.0f) g_MpSwirlRotateSpeed += 0.1f;
        if (angle > 110.0f) g_MpSwirlRotateSpeed -= 0.1f;
        angle += g_MpSwirlRotateSpeed;
    } else {
        angle = 180.0f;
    }
    if (angle > 80.0f) {
        if (g_MpSwirlDistance > 60.0f) g_MpSwirlForwardSpeed -= 0.1f;
        else g_MpSwirlForwardSpeed += 0.015f;
        g_MpSwirlDistance += g_MpSwirlForwardSpeed;
        if (g_MpSwirlDistance < 1.0f) g_MpSwirlDistance = 1.0f;
    }
}

void spiralTick(Coord3d* eye, Coord3d* lookAt, StanTile** tileOut, Coord3d* posOut) {
    const PlayerRecord* r = player();
    if (!r) return;
    // The spiral's values are shared, so just the top-ranked player's tick moves them; otherwise
    // each further player would speed it up. Whole clock ticks keep the pace the same at different
    // frame rates.
    if (playerGetShuffledRank(get_cur_playernum()) == 0)
        for (int32_t i = 0; i < g_ClockTimer; ++i) spiralStep();
    const float dist = g_MpSwirlDistance;
    // Taking the yaw off makes the path relative to the way the player faces. At yaw 0 and -90
    // degrees the eye is 80 units along negative x and 6.4 above the view point.
    const float b = (g_MpSwirlAngleDegrees - r->yaw) * kPi / 180.0f;
    const Coord3d& at = r->viewTilePoint;
    *eye = {at.x + dist * std::sin(b), at.y + dist * 0.08f, at.z + dist * std::cos(b)};
    *lookAt = at;
    if (tileOut) *tileOut = r->prop ? r->prop->floorTile : nullptr;
    if (posOut) *posOut = {at.x, at.y + dist * 0.08f, at.z};
    // Ends the mode once the camera has almost reached the player, before the distance gets to its
    // floor of 1.
    if (dist < 5.0f) g_CameraAfterCinema = 1;
}

} // namespace

// Modes without a case here, first person among them, leave the outputs untouched. The buttons
// reach just the intro, swirl and death cameras, so the cinema and the spiral cannot be skipped
// from here.
void tavoviewFrozenCameraTick(uint16_t buttons, uint16_t prevButtons, Coord3d* eye, Coord3d* lookAt, Coord3d*,
                              StanTile** tileOut, Coord3d* posOut) {
    switch (g_CameraMode) {
    case CAMERA_INTRO_CAMERA:
    case CAMERA_INTRO_FADE: introCameraTick(buttons, prevButtons, eye, lookAt, tileOut, posOut); break;
    case CAMERA_INTRO_SWIRL: swirlTick(buttons, prevButtons, eye, lookAt, tileOut, posOut); break;
    case CAMERA_DEATH_CAMERA:
    case CAMERA_DEATH_FADE: deathCameraTick(buttons, prevButtons, eye, lookAt, tileOut, posOut); break;
    case CAMERA_CINEMA: cinemaTick(eye, lookAt, tileOut, posOut); break;
    case CAMERA_MP_SPIRAL: spiralTick(eye, lookAt, tileOut, posOut); break;
    default: break;
    }
}
