// gun_sway.cpp -- the first-person weapons' bob and swing: how strongly and fast they bob, the bob
// keyframes of both hands with the left hand lagging by a drifting amount, the look swing and the
// pitch drop; and the trigger and slide of a hand's gun model.
#include <algorithm>
#include <cmath>

#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/player/player.h"
#include "game/random/random.h"
#include "game/tavoview/tavoview.h"

namespace {

constexpr float kSmoothKeep = 0.95f;
// The float 3 units in the last place above 0.05, as the smoothing has always scaled by.
constexpr float kSmoothScale = 0.050000012f;
constexpr float kDriftLimit = 0.5f, kDriftMinimum = 0.1f, kDriftPeriod = 60.0f;
constexpr float kTriggerRaise = 0.029088823f, kTriggerRelease = 0.017453294f;
constexpr float kTriggerSmall = 0.08726647f, kTriggerLarge = 0.17453294f;
constexpr int32_t kSmallTriggerItems[] = {23, 30};

HandRecord* currentHand(int32_t hand) {
    return g_CurrentPlayer && (hand == 0 || hand == 1) ? &g_CurrentPlayer->hands[hand] : nullptr;
}

float random01() { return float(randomGetNext()) / 4294967296.0f; }

float amplitudeFor(float moveIntensity) {
    if (moveIntensity > 0.8f) return 1.0f;
    if (moveIntensity > 0.1f) return (1.0f - std::cos(gmath::kTwoPi * (moveIntensity - 0.1f) / 2.8f)) * 0.8f + 0.2f;
    return 0.1f;
}

// Starts one keyframe per whole phase passed; a phase that is not finite, or too large for 1 to change
// it, starts none, so a broken input can neither stall the frame nor reach the view.
float startKeyframes(float phase, int32_t hand, int32_t leadStep, int32_t* lead) {
    if (!std::isfinite(phase)) return 0.0f;
    while (phase >= 1.0f) {
        if (phase - 1.0f == phase) return 0.0f;
        bgunCalculateBlend(hand);
        phase -= 1.0f;
        *lead += leadStep;
    }
    return phase;
}

float clampDrift(float d) {
    if (d > kDriftLimit) return kDriftLimit;
    if (d < -kDriftLimit) return -kDriftLimit;
    if (d > 0.0f && d < kDriftMinimum) return -kDriftMinimum;
    if (d > -kDriftMinimum && d <= 0.0f) return kDriftMinimum;
    return d;
}

} // namespace

void gunSetTavoWeaponSway(float breath, float moveIntensity, float lookSwing, float turnSpeed) {
    PlayerRecord* p = g_CurrentPlayer;
    if (!p) return;
    p->swayAmplitude = std::max(amplitudeFor(moveIntensity), tavoviewGetTavoBreathing() * 0.3f);
    const float target = std::max(std::fabs(lookSwing) * 0.5f, p->swayAmplitude);
    if (g_ClockTimer > 0) {
        for (int32_t t = 0; t < g_ClockTimer; ++t) p->swayAmplitudeAcc = p->swayAmplitudeAcc * kSmoothKeep + target;
        p->swayAmplitude = p->swayAmplitudeAcc * kSmoothScale;
        const float rateTarget = std::max(std::fabs(lookSwing) * 0.016666668f, breath);
        for (int32_t t = 0; t < g_ClockTimer; ++t) p->swayRateAcc = p->swayRateAcc * kSmoothKeep + rateTarget;
    } else {
        p->swayAmplitude = p->swayAmplitudeAcc * kSmoothScale;
    }

    const float advance = p->swayRateAcc * kSmoothScale * g_GlobalTimerDelta;
    const float m = startKeyframes(p->hands[0].bobPhase + advance, 0, 1, &p->swayKeyLead);

    p->swayDriftTimer += g_GlobalTimerDelta;
    if (p->swayDriftTimer > kDriftPeriod) {
        p->swayDriftTimer = 0.0f;
        p->swayDriftRate = (random01() - 0.5f) * 0.2f / kDriftPeriod;
    }
    // The left hand's phase never runs backwards.
    if (advance + p->swayDriftRate > 0.0f) p->swayDrift += p->swayDriftRate;
    p->swayDrift = clampDrift(p->swayDrift);

    const float a = startKeyframes(float(p->swayKeyLead) + m + p->swayDrift, 1, -1, &p->swayKeyLead);
    p->hands[0].bobPhase = m;
    p->hands[1].bobPhase = a;
    for (HandRecord& h : p->hands) {
        h.lookSwayX = turnSpeed * -1.75f;
        h.lookSwayY = lookSwing * -2.0f;
    }
}

float gunSetOffsetRelated(float pitch) {
    const float drop = (1.0f - std::cos(pitch)) * 5.0f;
    if (g_CurrentPlayer)
        for (HandRecord& h : g_CurrentPlayer->hands) h.pitchDrop = drop;
    return drop;
}

float get_value_if_watch_is_on_hand_or_not(int32_t hand) {
    const HandRecord* h = currentHand(hand);
    const int32_t item = h ? h->heldItem : 0;
    for (int32_t small : kSmallTriggerItems)
        if (item == small) return kTriggerSmall;
    return kTriggerLarge;
}

void gunUpdateTriggerAngle(int32_t hand, int32_t triggerHeld) {
    HandRecord* h = currentHand(hand);
    if (!h) return;
    if (triggerHeld) {
        const float most = get_value_if_watch_is_on_hand_or_not(hand);
        if (h->triggerAngle < most) h->triggerAngle += kTriggerRaise * g_GlobalTimerDelta;
        h->triggerAngle = std::min(h->triggerAngle, most);
    } else {
        if (h->triggerAngle > 0.0f) h->triggerAngle -= kTriggerRelease * g_GlobalTimerDelta;
        h->triggerAngle = std::max(h->triggerAngle, 0.0f);
    }
}

void gunStartSlideKick(int32_t hand) {
    if (HandRecord* h = currentHand(hand)) h->triggerKick = 1;
}

void gunUpdateSlideOffset(int32_t hand) {
    HandRecord* h = currentHand(hand);
    if (!h) return;
    const float travel = get_ptr_item_statistics(gunHandItem(*h))->slideTravel;
    if (h->triggerKick) {
        if (travel > h->slideOffset) h->slideOffset += 0.25f * travel * g_GlobalTimerDelta;
        if (h->slideOffset >= travel) {
            h->slideOffset = travel;
            h->triggerKick = 0;
        }
        return;
    }
    // With an empty magazine the slide stays back.
    if (h->magazine <= 0) return;
    if (h->slideOffset > 0.0f) h->slideOffset -= travel / 6.0f * g_GlobalTimerDelta;
    h->slideOffset = std::max(h->slideOffset, 0.0f);
}
