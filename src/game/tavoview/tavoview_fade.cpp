// tavoview_fade.cpp -- the current player's full-view colour overlay and the opacity of its own body:
// the setters, their steps of the frame and the overlay's commands.
#include <algorithm>
#include <cmath>

#include "formats/gfx_qzo_words.h"
#include "game/chr/chr.h"
#include "game/lv/lv.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "platform/env/switches.h"
#include "renderer/gfx_command.h"

namespace {

constexpr uint32_t kOpaqueBlack = 0x000000FFu;

// Channels are truncated toward zero, so a fade's steps never overshoot its end colour.
int32_t lerpChannel(int32_t from, int32_t to, float t) { return int32_t(float(from) + float(to - from) * t); }

// Packs red, green, blue and alpha from the top byte down. Alpha is clamped to 0 to 1 and then
// truncated, so 0.5 gives 127; the channels are masked rather than clamped, so a red of 256 would
// wrap to 0.
uint32_t colourWord(const PlayerRecord& r) {
    const uint32_t alpha = uint32_t(std::clamp(r.fadeAlpha, 0.0f, 1.0f) * 255.0f);
    return (uint32_t(r.fadeRed) & 0xFF) << 24 | (uint32_t(r.fadeGreen) & 0xFF) << 16 |
           (uint32_t(r.fadeBlue) & 0xFF) << 8 | alpha;
}

// The damage flash is recognised by its colour alone, as its rows are all 255, 255, 255. With the
// switch on, a pure white fade from another caller is therefore hidden too.
bool suppressedWhite(const PlayerRecord& r) {
    return r.fadeRed == 255 && r.fadeGreen == 255 && r.fadeBlue == 255 &&
           sw::HALVO_SUPPRESS_DAMAGE_FLASH.boolean(0);
}

// A corner of the fill rectangle: x and y in quarter pixels, 12 bits each.
uint32_t rectCorner(int32_t x, int32_t y) { return (uint32_t(x * 4) & 0xFFF) << 12 | (uint32_t(y * 4) & 0xFFF); }

// Null without a player or a prop, and also when the prop carries no record, so callers test the
// result.
ChrRecord* bodyChr() {
    const PlayerRecord* r = g_CurrentPlayer;
    return r && r->prop ? static_cast<ChrRecord*>(r->prop->record) : nullptr;
}

} // namespace

// Takes effect at once but leaves fadeDuration alone: a timed fade still running overwrites these
// values at its next step.
void currentPlayerSetFadeColour(int32_t red, int32_t green, int32_t blue, float alpha) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    r->fadeRed = red;
    r->fadeGreen = green;
    r->fadeBlue = blue;
    r->fadeAlpha = alpha;
}

// The start values are copied from what is on screen now, so a fade begun halfway through another
// carries on without a jump. A duration of 0 reaches the end colour at the next step; a negative
// one means idle, and the end colour would never be applied.
void currentPlayerAdjustFade(float duration, int32_t red, int32_t green, int32_t blue, float alpha) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    r->fadeFromRed = r->fadeRed;
    r->fadeFromGreen = r->fadeGreen;
    r->fadeFromBlue = r->fadeBlue;
    r->fadeFromAlpha = r->fadeAlpha;
    r->fadeToRed = red;
    r->fadeToGreen = green;
    r->fadeToBlue = blue;
    r->fadeToAlpha = alpha;
    r->fadeElapsed = 0.0f;
    r->fadeDuration = duration;
}

void currentPlayerSetFadeFrac(float duration, float alpha) {
    if (const PlayerRecord* r = g_CurrentPlayer) currentPlayerAdjustFade(duration, r->fadeRed, r->fadeGreen, r->fadeBlue, alpha);
}

// A negative fadeDuration is the idle mark. Without a player the answer is 0, not complete.
int32_t currentPlayerIsFadeComplete() { return g_CurrentPlayer && g_CurrentPlayer->fadeDuration < 0.0f ? 1 : 0; }

void currentPlayerUpdateColourScreenProperties() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r || r->fadeDuration < 0.0f) return;
    r->fadeElapsed += g_GlobalTimerDelta;
    if (r->fadeElapsed < r->fadeDuration) {
        // From red 255 to 0 over 60 ticks, 15 elapsed ticks give t = 0.25 and 191.25, stored as
        // 191.
        const float t = r->fadeElapsed / r->fadeDuration;
        r->fadeAlpha = r->fadeFromAlpha + (r->fadeToAlpha - r->fadeFromAlpha) * t;
        r->fadeRed = lerpChannel(r->fadeFromRed, r->fadeToRed, t);
        r->fadeGreen = lerpChannel(r->fadeFromGreen, r->fadeToGreen, t);
        r->fadeBlue = lerpChannel(r->fadeFromBlue, r->fadeToBlue, t);
        return;
    }
    // The end values are copied outright, so the result does not depend on rounding or on how far
    // the last step ran past the duration.
    r->fadeAlpha = r->fadeToAlpha;
    r->fadeRed = r->fadeToRed;
    r->fadeGreen = r->fadeToGreen;
    r->fadeBlue = r->fadeToBlue;
    r->fadeDuration = -1.0f;
}

// Returns the list pointer unchanged when there is nothing to draw, otherwise the pointer behind
// 17 added commands. The caller needs room for them and must go on from the returned pointer.
Gfx* currentPlayerDrawFade(Gfx* gdl) {
    const PlayerRecord* r = g_CurrentPlayer;
    if (!r) return gdl;
    uint32_t colour = kOpaqueBlack; // hides the frame while the high-resolution mode switches in
    if (!cameraFrameCounter1 && !cameraFrameCounter2) {
        // Written as a negation so that a NaN alpha also draws nothing.
        if (!(r->fadeAlpha > 0.0f) || suppressedWhite(*r)) return gdl;
        colour = colourWord(*r);
    }
    // Viewport edges must stay below 1024 pixels, because rectCorner keeps 12 bits of quarter
    // pixels and 1024 would wrap to 0.
    const int32_t left = get_curplayer_viewport_ulx(), top = tavoviewGetCurrentPlayerViewportUly();
    const int32_t right = left + tavoviewGetCurrentPlayerViewportWidth();
    const int32_t bottom = top + tavoviewGetCurrentPlayerViewportHeight();
    const Gfx commands[] = {
        gfxMakeWords(qzo::kPipeSync, 0),
        gfxMakeWords(qzo::kCycleType, 0),
        gfxMakeWords(qzo::kColourDither, 0xC0),
        gfxMakeWords(qzo::kTexturePersp, 0),
        gfxMakeWords(qzo::kAlphaCompare, 0),
        gfxMakeWords(qzo::kTextureLod, 0),
        gfxMakeWords(qzo::kTextureFilter, 0x2000),
        gfxMakeWords(qzo::kTextureConvert, 0xC00),
        gfxMakeWords(qzo::kTextureLut, 0),
        gfxMakeWords(qzo::kRenderMode, 0x504340),
        gfxMakeWords(qzo::kCombinePrimitive.w0, qzo::kCombinePrimitive.w1),
        gfxMakeWords(qzo::kPrimColor, colour),
        gfxMakeWords(qzo::kFillRect | rectCorner(right, bottom), rectCorner(left, top)),
        gfxMakeWords(qzo::kPipeSync, 0),
        gfxMakeWords(qzo::kColourDither, 0x40),
        gfxMakeWords(qzo::kTexturePersp, 0x80000),
        gfxMakeWords(qzo::kTextureLod, 0x10000),
    };
    for (const Gfx& c : commands) *gdl++ = c;
    return gdl;
}

// Starts from the body's present opacity. Without a body nothing is written, so an earlier fade
// keeps its own timing.
void currentPlayerStartChrFade(float duration, float alpha) {
    PlayerRecord* r = g_CurrentPlayer;
    const ChrRecord* chr = bodyChr();
    if (!r || !chr) return;
    r->chrFadeElapsed = 0.0f;
    r->chrFadeDuration = duration;
    r->chrFadeFrom = float(chr->fadealpha) / 255.0f;
    r->chrFadeTo = alpha;
}

void currentPlayerTickChrFade() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r || r->chrFadeDuration < 0.0f) return;
    r->chrFadeElapsed += g_GlobalTimerDelta;
    float value;
    if (r->chrFadeElapsed < r->chrFadeDuration) {
        value = r->chrFadeFrom + (r->chrFadeTo - r->chrFadeFrom) * r->chrFadeElapsed / r->chrFadeDuration;
    } else {
        r->chrFadeDuration = -1.0f;
        value = r->chrFadeTo;
    }
    // The body is looked up again at this step, so the fade's clock runs on while there is none.
    // The clamp must precede the cast, since converting an out-of-range float to uint8_t is
    // undefined.
    if (ChrRecord* chr = bodyChr()) chr->fadealpha = uint8_t(std::clamp(std::trunc(value * 255.0f), 0.0f, 255.0f));
}
