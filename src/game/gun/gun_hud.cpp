// gun_hud.cpp -- the weapon's part of the HUD: the sight in its three styles, the hit marker, both hands'
// ammo displays and the watch's ammo indicator, and the HUD's text in the small font.
#include <cstdio>

#include "formats/gfx_qzo_words.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/player/player.h"
#include "game/tavoview/tavoview.h"
#include "game/tex/tex.h"
#include "game/text/text.h"
#include "platform/config/settings_storage.h"
#include "platform/env/switches.h"
#include "renderer/gfx_command.h"

// Builds the weapon HUD as display-list commands: a drawing function takes the list pointer,
// appends to it and returns the new end, which the caller must keep. Sights, the hit marker and
// the placeholder icon are plain rectangles drawn between fillBegin and fillEnd; the classic
// crosshair and the ammo icons are textures. An ammo display finds its icon by the weapon's ammo
// type, then places the counts by the icon's width, or by a fixed width when there is no usable
// image. triggerHitMarker and drawHitMarker share per-player arrays: one starts the countdown, the
// other runs it down.
int32_t g_hud_image_fault_count = 0;
int32_t s_hitmarker_kind[4] = {};
int32_t s_hitmarker_timer[4] = {};

namespace {

// 16-bit colours hold five bits each of red, green and blue, then one alpha bit, so kOutline is
// black with its alpha bit set.
constexpr uint16_t kRed = 0xF801, kGreen = 0x07CD, kYellow = 0xFFC1, kWhite16 = 0xFFFF, kOutline = 0x0001;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kGlowGrey = 0x646464FFu, kPlainGreen = 0x00FF00B0u;
// The counts' backing: black and opaque (a fill of alpha 0 would blend to nothing).
constexpr uint32_t kBoxBlack = 0x000000FFu;
// Counted in drawHitMarker calls that draw, not in time.
constexpr int32_t kHitMarkerFrames = 9;
// Bits of WeaponStats::flags. kOneCount replaces the separate magazine and reserve numbers with
// one; the hand display adds the magazine to it only if kMagazineInCount is set too.
constexpr uint32_t kNoAmmoDisplay = 0x80000, kMagazineInCount = 0x200000, kOneCount = 0x400000;
// Widths that stand in for an icon's when the counts are placed; 10 matches the body of
// drawPlaceholder.
constexpr int32_t kPlaceholderWidth = 10, kNoImageWidth = 5;

struct View {
    int32_t left, top, width, height;
};
// The player call hands back width and height before left and top, while View starts with left and
// top, so the order changes here.
View currentView() {
    int16_t w = 0, h = 0, l = 0, t = 0;
    playerGetCurrentView(&w, &h, &l, &t);
    return {l, t, w, h};
}

// Fill mode with a 16-bit colour; "current" keeps whatever fill colour was set before.
Gfx* fillBegin(Gfx* g) {
    // The sync lets earlier primitives finish before the cycle type changes under them.
    g = gfxPutWords(g, qzo::kPipeSync, 0);
    g = gfxPutWords(g, qzo::kCycleType, 0x300000);
    return gfxPutWords(g, qzo::kRenderMode, 0);
}
// Fill mode writes 32 bits at a time, which is two 16-bit pixels, so the colour goes in both
// halves: 0xF801 becomes 0xF801F801.
Gfx* fillColour(Gfx* g, uint16_t c) { return gfxPutWords(g, qzo::kFillColor, uint32_t(c) << 16 | c); }
// Restores the cycle type only; the render mode and fill colour stay as the rectangles left them.
Gfx* fillEnd(Gfx* g) {
    g = gfxPutWords(g, qzo::kPipeSync, 0);
    return gfxPutWords(g, qzo::kCycleType, 0);
}
// A rectangle's corners, 10.2 fixed point; nothing left of or above the frame's origin.
Gfx* fillRect(Gfx* g, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // A box wholly left of or above the frame is dropped, while one that straddles the edge is cut
    // at 0 below. Without the cut a negative corner would wrap in the mask: -3 & 0x3FF is 1021.
    if (x1 < 0 || y1 < 0) return g;
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    // Each field is ten whole bits above two fraction bits, so a shift of 14 is 12 for the field
    // plus 2 for the fraction. Coordinates have to stay below 1024.
    return gfxPutWords(g, qzo::kFillRect | (uint32_t(x1) & 0x3FF) << 14 | (uint32_t(y1) & 0x3FF) << 2,
               (uint32_t(x0) & 0x3FF) << 14 | (uint32_t(y0) & 0x3FF) << 2);
}

struct Reticle {
    int32_t thickness, gap, length;
    bool dot, outline;
};
// Tuning from the environment over defaults from the view height.
Reticle reticleTuning() {
    // A view without a height yet is sized as if it were 240 high.
    int32_t h = currentView().height;
    if (h < 1) h = 240;
    const auto tuned = [](const PortSwitchFloat& s, int32_t def) { return int32_t(s.real(float(def))); };
    Reticle r;
    // Sizes grow with the view but have a floor. At height 240 the divisions give 0, 4 and 5, so
    // the defaults are 1, 6 and 8; at 1080 they are 1, 18 and 24.
    r.thickness = tuned(sw::HALVO_ADS_RETICLE_THK, h / 900 < 1 ? 1 : h / 900);
    r.gap = tuned(sw::HALVO_ADS_RETICLE_GAP, h / 60 < 6 ? 6 : h / 60);
    r.length = tuned(sw::HALVO_ADS_RETICLE_LEN, h / 44 < 8 ? 8 : h / 44);
    r.dot = tuned(sw::HALVO_ADS_RETICLE_DOT, 1) != 0;
    r.outline = tuned(sw::HALVO_ADS_RETICLE_OUTLINE, 1) != 0;
    return r;
}

struct Box {
    int32_t x0, y0, x1, y1;
};

// Auto-aim holding a target on either axis is enough, provided the feedback setting is on.
bool onTarget(const PlayerRecord& r) { return g_pcReticleTargetFeedback && (r.autoAimYTarget || r.autoAimXTarget); }

Gfx* drawClassicCrosshair(Gfx* g, const PlayerRecord& r) {
    if (sw::HALVO_SKIP_CROSSHAIR_DRAW.on() || !crosshairimage) return g;
    g = microcode_constructor(g);
    texSelect(&g, crosshairimage, 1, 0, 2);
    // Centre, then half-size, then the image's 32 by 32 size; the tint is white at alpha 110, so
    // the scene shows through.
    display_image_at_position(&g, r.crosshairPos, {16.0f, 16.0f}, 32, 32, 0, 0, 0, 255, 255, 255, 110, 0, 0);
    gunDumpCrosshairOnce(crosshairimage->texturenum);
    return combiner_bayer_lod_perspective(g);
}

// A small bullet standing on the baseline, 10 pixels wide, in the fill colour already set.
Gfx* drawPlaceholder(Gfx* g, int32_t x, int32_t baseline) {
    g = fillBegin(g);
    g = fillRect(g, x - 3, baseline - 18, x + 3, baseline - 12);
    g = fillRect(g, x - 5, baseline - 12, x + 5, baseline);
    return fillEnd(g);
}

} // namespace

// The mask holds independent reasons to hide the sight, which is drawn only when no bit is left.
// With bits 1 and 4 set, showing 1 leaves 4 and the sight stays hidden.
void gunSetSightVisible(int32_t mask, int32_t visible) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    if (visible) r->sightHideMask &= ~mask;
    else r->sightHideMask |= mask;
}

Gfx* drawModernAdsReticle(Gfx* g, int32_t x, int32_t y, int32_t target) {
    const Reticle t = reticleTuning();
    // The outline margin is half the thickness rounded up, so a one-pixel line still gets a
    // one-pixel border.
    const int32_t c = t.thickness, gap = t.gap, len = t.length, m = (c + 1) / 2;
    const int32_t x0 = x - c / 2, y0 = y - c / 2;
    // Four arms, then the centre dot. For a centre of (160,120), thickness 1, gap 6 and length 8,
    // the upper arm runs from y 106 to 114. On a target the dot doubles its side.
    Box shapes[5] = {
        {x0, y - gap - len, x0 + c, y - gap},
        {x0, y + gap, x0 + c, y + gap + len},
        {x - gap - len, y0, x - gap, y0 + c},
        {x + gap, y0, x + gap + len, y0 + c},
        {x0, y0, x0 + (target ? 2 * c : c), y0 + (target ? 2 * c : c)},
    };
    // The dot is last in the array so that a count of 4 leaves it out; a target brings it back
    // even when it is switched off.
    const int32_t count = target || t.dot ? 5 : 4;
    g = fillBegin(g);
    if (t.outline) {
        // All outlines go down before any coloured shape, otherwise a later shape's border could
        // cover an earlier shape's colour.
        g = fillColour(g, kOutline);
        for (int32_t i = 0; i < count; ++i)
            g = fillRect(g, shapes[i].x0 - m, shapes[i].y0 - m, shapes[i].x1 + m, shapes[i].y1 + m);
    }
    g = fillColour(g, target ? kGreen : kRed);
    for (int32_t i = 0; i < count; ++i) g = fillRect(g, shapes[i].x0, shapes[i].y0, shapes[i].x1, shapes[i].y1);
    return fillEnd(g);
}

Gfx* gunDrawSight(Gfx* g) {
    const PlayerRecord* r = g_CurrentPlayer;
    if (!r || r->sightHideMask || r->mpMenuOpen) return g;
    const View v = currentView();
    // The view's corner is added because in split screen the view need not start at 0.
    const int32_t cx = v.left + v.width / 2, cy = v.top + v.height / 2;
    // This setting overrides the other two styles. The reticle sits at the view's centre while
    // aiming and follows the crosshair position otherwise.
    if (g_pcModernCrosshair) {
        if (r->isAiming) return drawModernAdsReticle(g, cx, cy, onTarget(*r));
        return drawModernAdsReticle(g, int32_t(r->crosshairPos.x), int32_t(r->crosshairPos.y), onTarget(*r));
    }
    if (g_pcAdsEnabled && g_pcAdsModernReticle && (r->isAiming || sw::HALVO_ADS_RETICLE_FORCE.on()))
        return drawModernAdsReticle(g, cx, cy, onTarget(*r));
    return drawClassicCrosshair(g, *r);
}

void triggerHitMarker(int32_t kind) {
    if (!g_pcHitMarkers) return;
    const int32_t p = get_cur_playernum();
    if (p < 0 || p > 3) return;
    // A weaker hit does not downgrade a marker still on screen, though it does restart the
    // countdown. With kind 2 showing and 4 frames left, a hit of kind 0 keeps kind 2 and sets 9
    // frames.
    if (kind >= s_hitmarker_kind[p] || s_hitmarker_timer[p] <= 0) s_hitmarker_kind[p] = kind;
    s_hitmarker_timer[p] = kHitMarkerFrames;
}

// Drawing also advances the countdown, so call it once per frame for the current player; a second
// call would halve the marker's life.
Gfx* drawHitMarker(Gfx* g, int32_t x, int32_t y) {
    const int32_t p = get_cur_playernum();
    if (!g || p < 0 || p > 3 || s_hitmarker_timer[p] <= 0) return g;
    const int32_t h = currentView().height;
    int32_t arm = 8, gap = 5, half = 1;
    // Sizes follow the view height: 180 gives arm 6, gap 4 and half-thickness 1; 1080 gives 36, 22
    // and 4. With no height, the values for 240 are kept.
    if (h > 0) {
        arm = h < 192 ? 6 : h / 30;
        gap = h < 240 ? 4 : h / 48;
        half = h < 240 ? 1 : h / 240;
    }
    const int32_t kind = s_hitmarker_kind[p];
    g = fillBegin(g);
    g = fillColour(g, kind == 1 ? kYellow : kind == 2 ? kRed : kWhite16);
    g = fillRect(g, x - gap - arm, y - half, x - gap, y + half);
    g = fillRect(g, x + gap, y - half, x + gap + arm, y + half);
    g = fillRect(g, x - half, y - gap - arm, x + half, y - gap);
    g = fillRect(g, x - half, y + gap, x + half, y + gap + arm);
    g = fillEnd(g);
    --s_hitmarker_timer[p];
    return g;
}

ImageEntry* portGetAmmoImage(int32_t type) {
    // The HUD's fallbacks are tested by faulting one type: no icon, or one that fails validation.
    const int32_t missing = sw::HALVO_AMMO_ICON_FAULT.integer(-1);
    const int32_t invalid = sw::HALVO_AMMO_ICON_FAULT_INVALID.integer(-1);
    // Static because its address is returned and must outlive the call.
    static ImageEntry broken{};
    if (type == missing) return nullptr;
    if (type == invalid) return &broken;
    // A type with no case has no icon; its counts are still drawn, spaced by kNoImageWidth.
    switch (type) {
    case 1: return ammo9mmimage;
    case 3: return rifleammoimage;
    case 4: return shotgunammoimage;
    case 5: return grenadeammoimage;
    case 6: return rocketammoimage;
    case 7: return remotemineammoimage;
    case 8: return proxmineammoimage;
    case 9: return timedmineammoimage;
    case 10: return knifeammoimage;
    case 11: return glaunchammoimage;
    case 12: return magnumammoimage;
    case 13: return velmgunammoimage;
    case 28: return tankammoimage;
    default: return nullptr;
    }
}

Gfx* microcode_generation_ammo_related(Gfx* g, ImageEntry* image, int32_t x, int32_t y, int32_t baseline, int32_t flip,
                                       float iconOffset, int32_t filter, int32_t red, int32_t green, int32_t blue,
                                       int32_t alpha) {
    // Validation comes before the width and height are read.
    if (!portValidateImageEntry(image, "ammo image draw")) {
        ++g_hud_image_fault_count;
        return g;
    }
    const float w = float(image->width), h = float(image->height);
    // A non-negative y is the centre. Otherwise the bottom edge stands on the baseline, shifted by
    // the offset: baseline 220, offset -2 and height 16 give centre 210 and bottom 218.
    const float cy = y >= 0 ? float(y) : float(baseline) + iconOffset - h / 2.0f;
    texSelect(&g, image, 1, filter, 2);
    display_image_at_position(&g, {float(x), cy}, {w / 2.0f, h / 2.0f}, image->width, image->height, 0, flip, 0, red,
                              green, blue, alpha, 0, 0);
    return g;
}

// The icon of an ammo type at x (y below 0: standing on the baseline); returns its width for the counts.
static Gfx* drawAmmoIcon(Gfx* g, int32_t type, int32_t x, int32_t y, int32_t baseline, int32_t flip, const char* label,
                         int32_t* width) {
    ImageEntry* image = portGetAmmoImage(type);
    if (!image) {
        *width = kNoImageWidth;
        return g;
    }
    // Checked here as well as in the draw call, because only here can a placeholder and its width
    // be supplied. Returning early keeps the fault from being counted twice.
    if (!portValidateImageEntry(image, label)) {
        ++g_hud_image_fault_count;
        *width = kPlaceholderWidth;
        // The placeholder is 18 high, so 9 below y centres it on y.
        return drawPlaceholder(g, x, y >= 0 ? y + 9 : baseline);
    }
    *width = image->width;
    return microcode_generation_ammo_related(g, image, x, y, baseline, flip, ammoIconOffset(g_AmmoTable[type]), 0, 255,
                                             255, 255, 255);
}

Gfx* portDrawHandAmmo(Gfx* g, int32_t hand, int32_t x, int32_t y) {
    const int32_t item = getCurrentPlayerWeaponId(hand);
    if (item <= 0) return g;
    const WeaponStats* stats = get_ptr_item_statistics(item);
    const int32_t type = stats->ammoType;
    const uint32_t flags = stats->flags;
    // 29 is the last row of g_AmmoTable, which drawAmmoIcon indexes with this type.
    if (type <= 0 || type > 29 || (flags & kNoAmmoDisplay)) return g;
    const bool left = hand == 1;
    int32_t w = 0;
    g = drawAmmoIcon(g, type, x, -1, y, left ? 1 : 0, "hand ammo icon", &w);
    const bool one = (flags & kOneCount) != 0;
    const int32_t magazine = get_ammo_in_hands_magazine(hand);
    int32_t reserve = get_ammo_in_hands_weapon(hand);
    if (one && (flags & kMagazineInCount)) reserve += magazine;
    // A negative reserve is not printed; only a non-empty magazine shown as its own number is
    // still worth drawing.
    if (reserve < 0 && (magazine == 0 || one)) return g;
    // The hands mirror each other: hand 0 has its magazine left of the icon and its reserve right,
    // hand 1 the reverse. For width 15, hand 0's numbers start 11 pixels either side of x.
    if (!one) {
        if (left) g = gunDrawHudInteger(g, magazine, x + w / 2 + 3, 1, y, 0, 1);
        else g = gunDrawHudInteger(g, magazine, x - w / 2 - 4, 0, y, 0, 1);
    }
    // A single count is printed even at 0, while a separate reserve of 0 is left out.
    if (reserve > 0 || one) {
        if (left) g = gunDrawHudInteger(g, reserve, x - (w + 1) / 2 - 4, 0, y, 0, 0);
        else g = gunDrawHudInteger(g, reserve, x + (w + 1) / 2 + 3, 1, y, 0, 0);
    }
    return g;
}

Gfx* generate_ammo_total_microcode(Gfx* g) {
    const PlayerRecord* r = g_CurrentPlayer;
    if (!r || r->ammoHideMask) return g;
    const View v = currentView();
    const int32_t baseline = v.top + v.height - 20;
    int32_t rightInset = 59, leftInset = 59;
    // With three or more players the insets depend on whether the player number is odd.
    if (getPlayerCount() >= 3) {
        const bool odd = get_cur_playernum() & 1;
        rightInset = odd ? 127 : 109;
        leftInset = odd ? 43 : 59;
    }
    g = microcode_constructor(g);
    g = portDrawHandAmmo(g, 0, v.left + v.width - rightInset, baseline);
    g = portDrawHandAmmo(g, 1, v.left + leftInset, baseline);
    return combiner_bayer_lod_perspective(g);
}

Gfx* gunDrawWatchAmmoIndicator(Gfx* g) {
    if (!g_CurrentPlayer) return g;
    const int32_t item = getCurrentPlayerWeaponId(0);
    if (item <= 0) return g;
    const WeaponStats* stats = get_ptr_item_statistics(item);
    const int32_t type = stats->ammoType;
    if (type < 1 || type > 29 || (stats->flags & kNoAmmoDisplay)) return g;
    int32_t w = 0;
    g = drawAmmoIcon(g, type, 200, 180, 180, 0, "watch ammo icon", &w);
    const int32_t magazine = get_ammo_in_hands_magazine(0);
    const int32_t reserve = get_ammo_in_hands_weapon(0);
    // The watch's single count takes in the magazine without asking for kMagazineInCount, and also
    // the other hand's magazine when it holds the same item.
    if (stats->flags & kOneCount) {
        int32_t count = reserve + magazine;
        if (getCurrentPlayerWeaponId(1) == item) count += get_ammo_in_hands_magazine(1);
        return gunDrawHudInteger(g, count, (w + 1) / 2 + 203, 1, 177, 2, 0);
    }
    g = gunDrawHudInteger(g, magazine, 196 - w / 2, 0, 177, 2, 0);
    if (reserve >= 1) g = gunDrawHudInteger(g, reserve, (w + 1) / 2 + 203, 1, 177, 2, 0);
    return g;
}

Gfx* gunDrawHudString(Gfx* g, const char* text, int32_t x, int32_t halign, int32_t y, int32_t valign, int32_t glow) {
    if (!text) return g;
    int32_t h = 0, w = 0;
    textMeasure(&h, &w, text, ptrFontSmallChars, ptrFontSmall, 0);
    // Alignment 1 starts at the anchor, 0 ends at it, and other values centre on it. A width of 15
    // centred on 200 starts at 192.
    const int32_t left = halign == 1 ? x : halign == 0 ? x - w : x - (w + 1) / 2;
    const int32_t top = valign == 1 ? y : valign == 0 ? y - h : y - (h + 1) / 2;
    // The backing box is drawn first, since it would otherwise cover the text.
    g = microcode_constructor_related_to_menus(g, left, top, left + w, top + h, kBoxBlack);
    const View v = currentView();
    int32_t px = left, py = top;
    const int32_t clipW = v.width > 0 ? v.width : 320, clipH = v.height > 0 ? v.height : 240;
    if (glow) return textRenderGlow(g, &px, &py, text, ptrFontSmallChars, ptrFontSmall, kWhite, kGlowGrey, clipW, clipH, 0, 0);
    return textRender(g, &px, &py, text, ptrFontSmallChars, ptrFontSmall, kPlainGreen, clipW, clipH, 0, 0);
}

Gfx* gunDrawHudInteger(Gfx* g, int32_t value, int32_t x, int32_t halign, int32_t y, int32_t valign, int32_t glow) {
    // The longest value, -2147483648, needs 13 bytes with its newline and terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d\n", int(value));
    return gunDrawHudString(g, text, x, halign, y, valign, glow);
}
