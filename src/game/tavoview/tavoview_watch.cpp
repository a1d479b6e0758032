// tavoview_watch.cpp -- the pause watch: its states, the view-pitch, watch-hand and field-of-view
// animations, and the services used around pausing (looping sounds, room registration, menu flags).
#include <algorithm>
#include <cmath>

#include "game/chr/chr.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/lv/lv_menu_hooks.h"
#include "game/math/gmath.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/snd/snd.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "game/vi/vi.h"
#include "game/anim/anim.h"
#include "platform/sdl/platform_sdl.h"

namespace {

// Runs the pause watch as a state machine on the current player's record. Opening passes through
// states 1 to 5 and closing through 12, 6, 7 and 8 back to 0, while trigger_solo_watch_menu starts
// either way or turns one round midway. Each tick lets the state handlers act first and then steps
// the pitch, hand and zoom animations, so an animation started by a handler moves in the same
// tick. Handlers mostly start their work on frame 1 and then wait for the hands or the animations.
// watch_transition_time speeds the transitions up.
constexpr int32_t kWatchItem = 84;
constexpr float kWatchPitch = -40.0f;
constexpr float kWatchFovy = 5.9f;
constexpr float kSpeedStep = 1.1f, kSpeedMax = 1.7f;
constexpr float kHandFrames = 20.0f;
constexpr int16_t kOpenSound = 237, kCloseSound = 238;
constexpr int32_t kWaitOneHand = 17, kWaitTwoHands = 35;

// The order the tick handles its states in: a state entered during the tick is handled in the same
// tick only when it comes later in this order.
constexpr int32_t kTickOrder[] = {1, 2, 3, 4, 5, 12, 6, 7, 8, 9, 10, 11, 13};
int32_t orderOf(int32_t state) {
    for (int32_t i = 0; i < int32_t(std::size(kTickOrder)); ++i)
        if (kTickOrder[i] == state) return i;
    return -1;
}

void enter(PlayerRecord* r, int32_t state) {
    // The counters restart at zero, and the tick raises them before any handler runs, so a handler
    // normally sees 1 on its first frame.
    r->watchState = state;
    r->watchStateFrames = 0;
    r->watchStateTicks = 0;
}
// Inside the tick: a state still to be handled this tick counts this tick as its first frame.
void enterInTick(PlayerRecord* r, int32_t state) {
    // Compared before enter overwrites the old state. Going from 1 to 2, the new handler still
    // runs this tick and must see frame 1, or raiseView would test leftover pitch times before
    // starting its own turn. Going from 9 to 8 the handler has already been passed, so the count
    // stays 0 for the next tick.
    const bool later = orderOf(state) > orderOf(r->watchState);
    enter(r, state);
    if (later) r->watchStateFrames = 1;
}

// The rifle and the case-held item need both hands, so both are emptied for the watch.
bool twoHanded(const PlayerRecord* r) { return r->hands[0].heldItem == 30 || r->hands[0].heldItem == 23; }
bool ready(int32_t hand) { return Gun_hand_without_item(hand) != 0; }
int32_t shown(int32_t hand) { return get_item_in_hand_or_watch_menu(hand); }
// This and showsOther are not opposites: both are false while the hand is not ready.
bool showsHeld(const PlayerRecord* r, int32_t hand) { return ready(hand) && shown(hand) == r->hands[hand].heldItem; }
bool showsOther(const PlayerRecord* r, int32_t hand) { return ready(hand) && shown(hand) != r->hands[hand].heldItem; }
bool leftHandChanging(const PlayerRecord* r) { return r->hands[1].state >= 5 && r->hands[1].state <= 8; }
bool handsFree(const PlayerRecord* r) { return ready(0) && ready(1) && !leftHandChanging(r); }
bool handMoving(const PlayerRecord* r) { return r->handAnimState == 1 || r->handAnimState == 2; }

float wrap180(float a) {
    // Corrects by one turn only, into -180 up to but not including 180: 180 becomes -180, and -181
    // becomes 179.
    if (a < -180.0f) a += 360.0f;
    if (a >= 180.0f) a -= 360.0f;
    return a;
}

void playSound(int16_t sound) { sndPlaySfxTagged(g_musicSfxBufferPtr, sound, nullptr, __FILE__, __LINE__); }

void hideHud() {
    // The numbers passed here must match those in showHud, which undoes each of these calls.
    gunSetSightVisible(8, 0);
    gunSetGunAmmoVisible(4, 0);
    tavoviewSetUpperTextDisplayFlag(1);
    hudmsgsSetOff(1);
    countdownTimerSetVisible(4, 0);
}
void showHud() {
    gunSetSightVisible(8, 1);
    gunSetGunAmmoVisible(4, 1);
    tavoviewClearUpperTextDisplayFlag(1);
    hudmsgsSetOn(1);
    countdownTimerSetVisible(4, 1);
}

void open(PlayerRecord* r) {
    // Each opening is 10 percent faster than the last, up to the limit. Starting from 1.0, the
    // sixth opening would reach 1.7.
    watch_transition_time = std::min(kSpeedMax, watch_transition_time * kSpeedStep);
    // If a hand is still busy, state 13 waits for it before the items are changed.
    enter(r, handsFree(r) ? 1 : 13);
    tavoviewSavePauseAngle();
    tavoviewTriggerWatchZoomDefault();
    tavoviewBuildWatchFaceLists();
    lvMenuHooks().reset_watch_pages_on_open();
}

void putAway(PlayerRecord* r) {
    const bool two = twoHanded(r);
    // The hands change on separate frames, the watch item first and then the empty right hand for
    // a two-handed item. The state ends only when the hands show the result and 17 ticks, or 35
    // with two hands, have gone by.
    if (r->watchStateFrames == 1) draw_item_in_hand(1, kWatchItem);
    if (r->watchStateFrames == 2 && two) draw_item_in_hand(0, 0);
    if (r->watchStateFrames < 2) return;
    const bool left = shown(1) == kWatchItem && ready(1);
    const bool right = !two || (shown(0) == 0 && ready(0));
    if (left && right && r->watchStateTicks >= (two ? kWaitTwoHands : kWaitOneHand)) enterInTick(r, 2);
}

void raiseView(PlayerRecord* r) {
    if (r->watchStateFrames == 1) {
        hideHud();
        // A view already turning down keeps its timing; otherwise the turn is given at least 30
        // ticks.
        if (r->pitchAnimState != 1)
            tavoviewStartPauseAngleForward(std::max(tavoviewPauseAngleRelated(1), 30.0f));
    }
    // The watch hand starts before the view has finished turning. From a level view the turn lasts
    // 40, so state 3 begins once more than 10 have elapsed.
    if (r->pitchDuration - r->pitchElapsed < 30.0f) {
        enterInTick(r, 3);
        tavoviewLoadWatchHandModel();
    }
}

void raiseWatch(PlayerRecord* r) {
    r->watchHandVisible = 1;
    if (r->watchStateFrames == 1) {
        // A hand caught partway needs only the rest of its time: at frame 5 that is 15 * 40 / 20 =
        // 30. If the view has to turn too, from level to -40, the pitch takes 40 and the hand is
        // stretched to 50, arriving after the view.
        float d = handMoving(r) ? (kHandFrames - r->handAnimFrame) * 40.0f / kHandFrames : 40.0f;
        if (r->pitchAnimState != 1) {
            const float pitch = std::max(d - 10.0f, tavoviewPauseAngleRelated(1));
            tavoviewStartPauseAngleForward(pitch);
            d = std::max(pitch + 10.0f, d);
        }
        tavoviewSetPauseWatchRelated(d);
    } else if (!handMoving(r) && !tavoviewIsPauseAngleRunning()) {
        enterInTick(r, 4);
    }
}

void zoomIn(PlayerRecord* r) {
    r->watchHandVisible = 1;
    // The flag lets the sound play once per arrival. Switching between zooming in and out without
    // reaching state 5 or finishing the zoom out does not repeat it.
    if (r->watchStateFrames == 1 && r->watchOpenSoundArmed) {
        playSound(kOpenSound);
        r->watchOpenSoundArmed = 0;
    }
    // The zoom is restarted from the present field of view on each tick. Its duration is
    // proportional to what is left, so the speed holds steady, and it becomes exactly zero when
    // the watch's value is reached.
    tavoviewZoomToWatchOnOpen();
    if (r->zoomDuration == 0.0f) {
        enterInTick(r, 5);
        r->watchOpenSoundArmed = 1;
        musicEnterWatchState();
    }
}

void closeRequested(PlayerRecord* r) {
    r->watchHandVisible = 1;
    // State 12 lasts one whole tick before the zoom out begins.
    if (r->watchStateFrames >= 2) {
        enterInTick(r, 6);
        playSound(kCloseSound);
    }
}

void zoomOut(PlayerRecord* r) {
    r->watchHandVisible = 1;
    if (r->watchStateFrames == 1) {
        tavoviewZoomFromWatchOnExit();
        if (twoHanded(r)) draw_item_in_hand(0, 0);
        else gunClearWatchMenuItemForHand(0);
    }
    // Checked on the first frame too, so a zoom with no distance to cover moves on at once.
    if (!check_watch_page_transistion_running()) {
        enterInTick(r, 7);
        r->watchOpenSoundArmed = 1;
    }
}

void lower(PlayerRecord* r) {
    r->watchHandVisible = 1;
    if (r->watchStateFrames == 1) {
        // Besides giving the duration, this call stores the two pitch ends that the turn back
        // uses, so it must come before tavoviewStartPauseAngleBack.
        const float t = tavoviewPauseAngleRelated(0);
        const bool moving = handMoving(r);
        // A hand caught at frame 10 needs 20 to go down and the view at least 40. From fully
        // raised the figures are 40 and 60, so the view finishes after the hand.
        const float d = moving ? 40.0f * r->handAnimFrame / kHandFrames : 40.0f;
        tavoviewStartPauseAngleBack(moving ? std::max(20.0f + d, t) : std::max(60.0f, t));
        tavoviewSetPauseWatchRelatedAlt(d);
    } else if (!handMoving(r)) {
        // Waits for the hand alone; bringBack waits for the view to finish turning.
        enterInTick(r, 8);
    }
}

void bringBack(PlayerRecord* r) {
    const bool two = twoHanded(r);
    if (r->watchStateFrames == 1) {
        // The held items are asked for on frame 1 only. Later frames just wait until the hands
        // show them, and only then does the HUD return.
        if (showsOther(r, 1)) draw_item_in_hand(1, r->hands[1].heldItem);
        if (two && showsOther(r, 0)) draw_item_in_hand(0, r->hands[0].heldItem);
        return;
    }
    if (tavoviewIsPauseAngleRunning()) return;
    if (!showsHeld(r, 1) || (two && !showsHeld(r, 0))) return;
    gunClearWatchMenuItemForHand(1);
    if (two) gunClearWatchMenuItemForHand(0);
    showHud();
    // Plain enter, because state 0 has no handler; the next tick unlocks the controls.
    enter(r, 0);
}

void cancelled(PlayerRecord* r) {
    // Waits until the hands are ready and show something other than the held items. bringBack
    // skips a hand that is not ready on its first frame, so entering it earlier could leave an
    // item unrequested.
    if (showsOther(r, 1) && (!twoHanded(r) || showsOther(r, 0))) enterInTick(r, 8);
}

void reopening(PlayerRecord* r) {
    // The held items have to be back in the hands before putAway starts from the beginning.
    if (showsHeld(r, 1) && (!twoHanded(r) || showsHeld(r, 0))) enterInTick(r, 1);
}

} // namespace

// ---- The states ----

void trigger_solo_watch_menu(int32_t closeOnly) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    switch (r->watchState) {
    case 0:
        if (!closeOnly) open(r);
        break;
    // Each opening state has its own way back. State 1 has only changed the hands, state 2 must
    // also return the view, and states 3 and 4 join the normal closing path at the matching step.
    case 1: enter(r, 9); break;
    case 2: enter(r, 10); break;
    case 3: enter(r, 7); break;
    case 4: enter(r, 6); break;
    case 5:
        lvMenuHooks().deleteCurrentSelectedFolder();
        musicLeaveWatchState();
        enter(r, 12);
        r->watchCloseRequested = 0;
        break;
    case 6:
    case 7:
    case 8:
        if (closeOnly) break;
        // A second press while closing turns round at the matching opening step: 6 to 4, 7 to 3
        // and 8 to 11. With closeOnly set the closing goes on undisturbed.
        enter(r, r->watchState == 6 ? 4 : r->watchState == 7 ? 3 : 11);
        lvMenuHooks().reset_watch_pages_on_open();
        break;
    case 9:
    case 10:
        if (!closeOnly) enter(r, 1);
        break;
    case 11: enter(r, 8); break;
    // Nothing has been put away or hidden while waiting in 13, so there is nothing to undo.
    case 13: r->watchState = 0; break;
    default: break;
    }
}

void set_open_close_solo_watch_menu_to1() {
    if (g_CurrentPlayer) g_CurrentPlayer->watchCloseRequested = 1;
}
void set_TAVOdata_outside_watch_menu_flag(int32_t flag) {
    if (g_CurrentPlayer) g_CurrentPlayer->outsideWatchMenu = flag;
}
int32_t get_TAVOdata_outside_watch_menu_flag() { return g_CurrentPlayer ? g_CurrentPlayer->outsideWatchMenu : 0; }

float tavoviewWatchAnimationRelated() {
    const PlayerRecord* r = g_CurrentPlayer;
    if (!r) return 0.0f;
    switch (r->watchState) {
    // Each restart of the zoom shortens the duration, so the progress comes from what is left.
    // From a base of 60 it begins at 0 with 45 left and reads 0.5 with 22.5 left.
    case 4: return (45.0f - r->zoomDuration + r->zoomTime) / 45.0f;
    case 5:
    case 12: return 1.0f;
    case 6: return (r->zoomDuration - r->zoomTime) / 45.0f;
    default: return 0.0f;
    }
}

void tavoviewWatchAnimationTick() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    if (r->watchState == 0) {
        // The lock is released on every tick with the watch closed, not just once on leaving.
        lvlSetControlsLockedFlag(0);
        return;
    }
    r->watchStateFrames += 1;
    r->watchStateTicks += g_ClockTimer;
    // Hidden by default; the handlers of the states that show the watch hand turn it on again each
    // tick.
    r->watchHandVisible = 0;
    // These checks must stay in the order of kTickOrder, because enterInTick relies on it to tell
    // whether a new state still runs this tick.
    if (r->watchState == 1) putAway(r);
    if (r->watchState == 2) raiseView(r);
    if (r->watchState == 3) raiseWatch(r);
    if (r->watchState == 4) zoomIn(r);
    if (r->watchState == 5) r->watchHandVisible = 1;
    if (r->watchState == 12) closeRequested(r);
    if (r->watchState == 6) zoomOut(r);
    if (r->watchState == 7) lower(r);
    if (r->watchState == 8) bringBack(r);
    if (r->watchState == 9) cancelled(r);
    if (r->watchState == 10) {
        // The view has begun to drop by state 2, so it is sent back once while cancelled waits for
        // the hands.
        if (r->watchStateFrames == 1) tavoviewStartPauseAngleBack(tavoviewPauseAngleRelated(0));
        cancelled(r);
    }
    if (r->watchState == 11) reopening(r);
    if (r->watchState == 13 && handsFree(r)) enterInTick(r, 1);

    tavoviewTickPauseAngle();
    tavoviewStepWatchAnimation();
    tavoviewUpdateWatchZoomIn();
    // Reads the state after the handlers, so the menu gets its first tick in the tick that
    // finishes the zoom. Controls stay locked through state 12 as well.
    if (r->watchState == 5) {
        lvlSetControlsLockedFlag(1);
        lvMenuHooks().watch_menu_tick();
    } else {
        lvlSetControlsLockedFlag(r->watchState == 12 ? 1 : 0);
    }
}

// ---- The view pitch ----

void tavoviewSavePauseAngle() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    r->savedPitch = r->pitch;
    r->pitchElapsed = 0.0f;
    r->pitchAnimState = 0;
}

float tavoviewPauseAngleRelated(int32_t down) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return 0.0f;
    // Stores both ends of the turn as well as returning its length. The way back is kept as saved
    // pitch to present pitch, and the tick runs it in reverse.
    if (down) {
        r->pitchFrom = r->pitch;
        r->pitchTo = kWatchPitch;
    } else {
        r->pitchFrom = r->savedPitch;
        r->pitchTo = r->pitch;
    }
    const float d = std::fabs(r->pitchFrom - r->pitchTo);
    // Beyond 60 degrees the extra counts half, so a 100 degree turn lasts 80.
    return d < 60.0f ? d : 60.0f + (d - 60.0f) / 2.0f;
}

void tavoviewStartPauseAngleForward(float duration) {
    if (PlayerRecord* r = g_CurrentPlayer) {
        r->pitchDuration = duration;
        r->pitchElapsed = 0.0f;
        r->pitchAnimState = 1;
    }
}
void tavoviewStartPauseAngleBack(float duration) {
    if (PlayerRecord* r = g_CurrentPlayer) {
        r->pitchDuration = duration;
        r->pitchElapsed = 0.0f;
        r->pitchAnimState = 2;
    }
}
int32_t tavoviewIsPauseAngleRunning() {
    const PlayerRecord* r = g_CurrentPlayer;
    return r && (r->pitchAnimState == 1 || r->pitchAnimState == 2);
}
float tavoviewGetPauseAngleProgress() {
    const PlayerRecord* r = g_CurrentPlayer;
    if (!r) return 0.0f;
    switch (r->pitchAnimState) {
    case 1: return r->pitchElapsed / r->pitchDuration;
    case 2: return 1.0f - r->pitchElapsed / r->pitchDuration;
    case 3: return 1.0f;
    default: return 0.0f;
    }
}

void tavoviewTickPauseAngle() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    const float before = r->pitch;
    const int32_t state = r->pitchAnimState;
    if (state == 1 || state == 2) {
        r->pitchElapsed += g_GlobalTimerDelta * watch_transition_time;
        const float from = state == 1 ? r->pitchFrom : r->pitchTo;
        const float to = state == 1 ? r->pitchTo : r->pitchFrom;
        if (r->pitchElapsed < r->pitchDuration) {
            // A cosine curve eases both ends: no distance at the start, half of it at half time
            // and the whole at the end.
            r->pitch = from + (to - from) * (1.0f - std::cos(gmath::kPi * r->pitchElapsed / r->pitchDuration)) / 2.0f;
        } else {
            r->pitch = to;
            r->pitchAnimState = state == 1 ? 3 : 0;
        }
    }
    r->pitch = wrap180(r->pitch);
    // A frame without clock ticks keeps the previous speed. The difference is wrapped so that 179
    // to -179 counts as 2 degrees, not -358.
    if (g_ClockTimer >= 1)
        r->pitchSpeed = std::clamp(wrap180(r->pitch - before) / (2.0f * g_GlobalTimerDelta), -0.7f, 0.7f);
}

// ---- The watch hand's frame ----

void tavoviewSetPauseWatchRelated(float duration) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    // A hand already on its way covers only the frames left: from frame 5 over a duration of 30
    // the rate is 0.5 per tick.
    r->handAnimRate = r->handAnimState != 0 ? (kHandFrames - r->handAnimFrame) / duration : kHandFrames / duration;
    r->handAnimDuration = duration;
    r->handAnimState = 1;
}
void tavoviewSetPauseWatchRelatedAlt(float duration) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    r->handAnimRate = r->handAnimState == 3 ? kHandFrames / duration : r->handAnimFrame / duration;
    r->handAnimDuration = duration;
    r->handAnimState = 2;
}

void tavoviewStepWatchAnimation() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r || (r->handAnimState != 1 && r->handAnimState != 2)) return;
    const float step = g_GlobalTimerDelta * watch_transition_time * r->handAnimRate;
    if (r->handAnimState == 1) {
        r->handAnimFrame += step;
        // Tests for going past the end, so landing exactly on frame 20 finishes one step later.
        if (r->handAnimFrame > kHandFrames) {
            r->handAnimState = 3;
            r->handAnimFrame = kHandFrames;
        }
    } else {
        r->handAnimFrame -= step;
        if (r->handAnimFrame < 0.0f) {
            r->handAnimState = 0;
            r->handAnimFrame = 0.0f;
        }
    }
    if (r->watchHandModel && r->watchHandModel->anim) modelSetAnimFrame(r->watchHandModel, r->handAnimFrame);
    else r->watchHandFrameFallback = r->handAnimFrame;
}

float tavoviewGetPauseAnimationPercent() {
    const PlayerRecord* r = g_CurrentPlayer;
    if (!r) return 0.0f;
    if (r->handAnimState == 1 || r->handAnimState == 2) return r->handAnimFrame / kHandFrames;
    return r->handAnimState == 3 ? 1.0f : 0.0f;
}

// ---- The field of view ----

void trigger_watch_zoom(float target, float duration) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    r->zoomFrom = r->zoomFovy;
    r->zoomTo = target;
    r->zoomDuration = duration;
    r->zoomTime = 0.0f;
}
int32_t check_watch_page_transistion_running() {
    const PlayerRecord* r = g_CurrentPlayer;
    return r && r->zoomDuration > r->zoomTime;
}
float tavoviewGetWatchZoomFovy() {
    const PlayerRecord* r = g_CurrentPlayer;
    if (!r) return 0.0f;
    // While a zoom runs this gives its target, so tavoviewTriggerWatchZoom does not restart one
    // already heading to the requested value.
    return check_watch_page_transistion_running() ? r->zoomTo : r->zoomFovy;
}

void tavoviewTriggerWatchZoom(float fovy) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r || fovy == tavoviewGetWatchZoomFovy()) return;
    // Half a tick per degree: 60 to 45 takes 7.5.
    trigger_watch_zoom(fovy, std::fabs(fovy - r->zoomFovy) * 15.0f / 30.0f);
}
void tavoviewTriggerWatchZoomDefault() { tavoviewTriggerWatchZoom(tavoviewGetBaseFovY()); }

void tavoviewZoomToWatchOnOpen() {
    // 54.1 is 60 - 5.9, so a zoom from 60 takes 45 and other distances take their share at the
    // same speed.
    if (const PlayerRecord* r = g_CurrentPlayer) trigger_watch_zoom(kWatchFovy, std::fabs(kWatchFovy - r->zoomFovy) * 45.0f / 54.1f);
}
void tavoviewZoomFromWatchOnExit() {
    const PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    const float target = tavoviewGetBaseFovY();
    trigger_watch_zoom(target, std::fabs(target - r->zoomFovy) * 45.0f / 54.1f);
}

void tavoviewUpdateWatchZoomIn() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    if (r->zoomTime < r->zoomDuration) {
        float step = float(speedgraphframes);
        // Zooms inside the open watch run at normal speed; only the opening and closing ones are
        // sped up.
        if (r->watchState != 5 && r->watchState != 12) step *= watch_transition_time;
        r->zoomTime = std::min(r->zoomDuration, r->zoomTime + step);
        // The end is set exactly, so the zoom-in sees the watch's field of view and stops.
        r->zoomFovy = r->zoomTime >= r->zoomDuration
                          ? r->zoomTo
                          : r->zoomFrom + (r->zoomTo - r->zoomFrom) * r->zoomTime / r->zoomDuration;
    } else {
        r->zoomFovy = r->zoomTo;
    }
    // The viewport tick sets the same two values from the base field of view, so this has to run
    // after it for the zoom to show.
    set_cur_player_fovy(r->zoomFovy);
    viSetFovY(r->zoomFovy);
}

// ---- Around pausing ----

void tavoviewPlayerStopAudioForPause() {
    deactivate_alarm_sound_effect();
    check_deactivate_gas_sound();
    if (PlayerRecord* r = g_CurrentPlayer)
        for (HandRecord& h : r->hands) propSndStopSlot(&h.fireSound, "pause");
    for (SoundState*& s : g_TankSfxState) propSndStopSlot(&s, "pause");
    for (PropRecord* p = ptr_obj_pos_list_current_entry; p; p = p->next) {
        // The record is read as an object only for object props, and the type test below decides
        // which of the two vehicle layouts the cast may use.
        if (p->type != kPropObject || !p->record) continue;
        auto* obj = static_cast<ObjectRecord*>(p->record);
        if (obj->type == 39) propSndStopSlot(&reinterpret_cast<VehicleObject*>(obj)->engineSound, "pause");
        else if (obj->type == 40) propSndStopSlot(&reinterpret_cast<AircraftObject*>(obj)->engineSound, "pause");
    }
}

void tavoviewDeregisterPlayerRoom(int32_t player) {
    PlayerRecord* r = player >= 0 && player < 4 ? g_playerPointers[player] : nullptr;
    if (!r || !r->prop) return;
    chrpropDeregisterRoom(r->prop, r->registeredRoom);
    // -1 marks the player as registered in no room.
    r->registeredRoom = -1;
}
void tavoviewReregisterPlayerRoom(int32_t player) {
    PlayerRecord* r = player >= 0 && player < 4 ? g_playerPointers[player] : nullptr;
    if (!r || !r->prop) return;
    // Leaves the old room first, so the prop is not listed there as well as in the new one. A prop
    // without a record uses its tile's room, and without a tile it stays unregistered.
    tavoviewDeregisterPlayerRoom(player);
    if (r->prop->record) {
        chrUpdatePropRooms(r->prop);
    } else if (r->stanTile) {
        r->registeredRoom = int16_t(r->stanTile->room);
        chrpropRegisterRoom(r->prop, r->registeredRoom);
    }
}
