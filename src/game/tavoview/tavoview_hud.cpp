// tavoview_hud.cpp -- the HUD pass of a player's view: the bottom and top message areas, the position
// readout, the death sequence, the end credits, and the order everything over the world is drawn in.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "formats/big_endian.h"
#include "game/anim/anim.h"
#include "game/blood/blood.h"
#include "game/deb/debmenu.h"
#include "game/front/front_rules.h"
#include "game/gun/gun.h"
#include "game/joy/joy.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/minimap/minimap.h"
#include "game/music/music.h"
#include "game/objective/objective.h"
#include "game/overlay/overlay.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "game/text/text.h"
#include "renderer/gfx_public.h"

// Builds the display-list commands for everything laid over a player's view. maybe_mp_interface
// runs once per drawn view: it fires and draws the weapon, then advances each message queue just
// before drawing from it, then adds the fade and the overlays. Messages wait in fixed ring
// buffers: the bottom ring serves as a queue with one player and as one slot per player with more,
// while the top ring is shared by all. Each draw function takes the list's write position and
// returns the new one, so a dropped return value would lose commands. Death and the credits are
// small state machines held in the player record and in credits_state.
char stringbuffer_top[HUD_TOP_SLOTS][HUD_TOP_CHARS + 1];
// Number of top messages waiting, counting the one on show; upper_text_buffer_index is the slot of
// the one on show.
int32_t display_upper_text_window = 0;
int32_t upper_text_buffer_index = 0;
// Ticks left for the shown top message; a negative value means that none is running.
int32_t upper_text_window_timer = -1;
// While any bit is set, the top message is hidden and its timer stands still.
int32_t g_UpperTextDisplayFlag = 0;
int32_t credits_state = 0;

namespace {

// A message alone in its queue stays for the longer time; when others wait behind it, the shorter
// one applies.
constexpr int32_t kLoneBottomTicks = 120, kQueuedBottomTicks = 30;
constexpr int32_t kLoneTopTicks = 240, kQueuedTopTicks = 60;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kGlowGrey = 0x646464FFu, kBand = 100, kDarken = 160;
constexpr int32_t kCreditsStage = 54;
constexpr uint16_t kCreditsBlank = 0x5011;
// A row is six big-endian 16-bit values: two text ids, then x and alignment for the first column
// and the same for the second.
constexpr size_t kCreditsRowBytes = 12;
// A, Z and Start together, in the bit layout that the input code uses.
constexpr uint16_t kRespawnButtons = 0xB000;

// A player count of zero also counts as one player.
bool onePlayer() { return getPlayerCount() <= 1; }

// Copies at most `chars` characters and always terminates.
void copyCut(char* dst, const char* src, size_t chars) {
    // A null source leaves n at 0 and so copies as an empty string. The destination needs room for
    // chars + 1 bytes.
    size_t n = 0;
    if (src)
        while (n < chars && src[n]) ++n;
    std::memcpy(dst, src ? src : "", n);
    dst[n] = 0;
}

struct View {
    int32_t left, top, width, height;
};
// The view rectangle the current player's record holds for this frame.
View currentView() {
    // The getter fills width and height before left and top, while View lists left and top first,
    // so the order changes at the return.
    int16_t w = 0, h = 0, l = 0, t = 0;
    playerGetCurrentView(&w, &h, &l, &t);
    return {l, t, w, h};
}

bool menuState(const PlayerRecord& r) { return r.mpMenuOpen != 0; }

bool leftHandShowsAmmo() {
    const int32_t item = getCurrentPlayerWeaponId(1);
    return item > 0 && get_ammo_type_for_weapon(item) != 0;
}

// x and y are taken by value because textRender is given their addresses; the caller's coordinates
// stay as they were.
Gfx* drawText(Gfx* g, int32_t x, int32_t y, const char* text, const FontChar* chars, const uint32_t* kerning,
              const View& v) {
    return textRender(g, &x, &y, text, chars, kerning, kWhite, v.width, v.height, 0, 0);
}

// The position readout: room, position and heading of the current player across the top of its view.
Gfx* drawPositionReadout(Gfx* g, const PlayerRecord& r, const View& v) {
    // North stands at both ends so that the last half sector before 360 degrees needs no special
    // case in the index.
    static constexpr const char* kHeadings[] = {"n", "ne", "e", "se", "s", "sw", "w", "nw", "n"};
    const int32_t y = v.top + 17;
    char room[16], text[24];
    if (r.stanTile) std::snprintf(room, sizeof room, "ROOM%d", int(r.stanTile->room));
    else std::snprintf(room, sizeof room, "???");
    g = microcode_constructor(g);
    g = microcode_constructor_related_to_menus(g, 0, y, getWidth320or440(), v.top + 28, kBand);
    std::snprintf(text, sizeof text, "%8s", room);
    g = drawText(g, v.left + 17, y, text, ptrFontSmallChars, ptrFontSmall, v);
    const float axes[3] = {r.collisionPos.x, r.collisionPos.y, r.collisionPos.z};
    static constexpr const char* kAxisFormats[] = {"x %4.0f", "y %4.0f", "z %4.0f"};
    static constexpr int32_t kAxisX[] = {87, 141, 195};
    for (int i = 0; i < 3; ++i) {
        std::snprintf(text, sizeof text, kAxisFormats[i], double(axes[i]));
        g = drawText(g, v.left + kAxisX[i], y, text, ptrFontSmallChars, ptrFontSmall, v);
    }
    // The heading is cut to whole degrees and then wrapped to 0..359 whichever sign it has. For
    // example -90 becomes 270, (270 + 22) / 45 is 6 and the label is "w"; 350 gives 372 / 45 = 8,
    // the second "n". The number printed beside it is the unwrapped one.
    const int32_t d = int32_t(gmath::atan2f(-r.facingDir.x, r.facingDir.z) * 180.0f / gmath::kPi);
    const int32_t wrapped = ((d % 360) + 360) % 360;
    std::snprintf(text, sizeof text, "%s %3d", kHeadings[(wrapped + 22) / 45], int(d));
    g = drawText(g, v.left + 249, y, text, ptrFontSmallChars, ptrFontSmall, v);
    return combiner_bayer_lod_perspective(g);
}

// Without a body model there is no death animation to wait for.
bool deathAnimDone(const PlayerRecord& r) {
    return !r.gaitModel || objecthandlerGetModelField28(r.gaitModel) >= modelGetAnimEndFrame(r.gaitModel);
}

// The screen's share of the death sequence: blood, the fade to black, then the death camera or a respawn.
Gfx* deathSequence(Gfx* g, PlayerRecord& r) {
    if (!r.deathFadeStarted) {
        // Moving isDead from 1 to 2 makes this setup run once per death; later frames skip it.
        if (r.isDead == 1) {
            r.isDead = 2;
            // Argument 0 starts the blood routine; the calls further down step it until it reports
            // that it is done.
            die_blood_image_routine(0);
            if (onePlayer()) {
                musicStopSlot(-1);
                set_missionstate(0);
                musicTrack1ApplySeqpVol(uint16_t(musicGetUserMusicVolume()));
                g_musicXTrack1Fade = 0;
                g_musicXTrack2Fade = 0;
                musicTrack2ApplySeqpVol(0);
                musicTrack1Play(27);
            } else {
                set_missionstate(6);
            }
        }
        if (r.deathBloodDone) {
            // Between the end of the blood and the start of the black fade, the red tint is set
            // again each frame.
            currentPlayerSetFadeColour(150, 0, 0, 180.0f / 255.0f);
        } else {
            // A frame in which the clock did not advance passes 2 instead of 1.
            if (die_blood_image_routine(g_ClockTimer <= 0 ? 2 : 1)) r.deathBloodDone = 1;
            g = gameplayBloodOverlayDL(g);
        }
    }
    // The body's animation and the blood run independently, and the fade to black waits for the
    // slower of the two.
    if (!deathAnimDone(r) || !r.deathBloodDone) return g;
    if (!r.deathFadeStarted) {
        // The flag keeps the fade from being restarted each frame, and it also closes the blood
        // stage above. The return leaves the test for completion to a later frame.
        r.deathFadeStarted = 1;
        currentPlayerAdjustFade(60.0f, 0, 0, 0, 1.0f);
        if (r.prop && r.prop->record) currentPlayerStartChrFade(120.0f, 0.0f);
        return g;
    }
    if (!currentPlayerIsFadeComplete()) return g;
    if (onePlayer()) {
        // With one player the sequence ends in the death camera; the respawn code below is for
        // several players.
        tavoviewSetCameraMode(CAMERA_DEATH_CAMERA);
        return g;
    }
    if (!joyGetButtons(int8_t(get_cur_playernum()), kRespawnButtons)) return g;
    // In this scenario the kills that all players, the dead one included, have scored on this
    // player are added up. One kill still allows a respawn; from the second on the player stays
    // out.
    if (get_scenario() == 1) {
        const int32_t me = get_cur_playernum();
        int32_t killed = 0;
        for (int32_t p = 0; p < getPlayerCount(); ++p) killed += g_playerPlayerData[p].killsOfPlayer[me];
        if (killed > 1) return g;
    }
    mp_respawn_handler();
    return g;
}

// One credits column as it is carried from row to row.
struct CreditsColumn {
    // Alignment 1 puts the right end of the text at x, 2 centres it on x, and other values start
    // it there. These defaults hold until a row sets its own.
    int32_t x = 220;
    uint16_t align = 0;
};

// A negative x or an alignment with its top bit set means "as in the row above". A row with x = -1
// and alignment 0x8000 therefore inherits both.
void carryColumn(CreditsColumn& c, int16_t x, uint16_t align) {
    if (x >= 0) c.x = x;
    if (!(align & 0x8000)) c.align = align;
}

Gfx* drawCreditsText(Gfx* g, const CreditsColumn& c, uint16_t id, int32_t y) {
    if (id == kCreditsBlank) return g;
    const char* text = langGet(TextId(id));
    if (!text || !*text) return g; // a text id without text leaves the column blank
    int32_t h = 0, w = 0;
    textMeasure(&h, &w, text, ptrFontLargeChars, ptrFontLarge, 0);
    // With x = 220 and a text 100 wide, alignment 1 spans 120 to 220, alignment 2 spans 170 to 270
    // and alignment 0 spans 220 to 320.
    const int32_t left = c.align == 1 ? c.x - w : c.align == 2 ? c.x - w / 2 : c.x;
    const int32_t right = c.align == 1 ? c.x : c.align == 2 ? left + w : c.x + w;
    g = microcode_constructor_related_to_menus(g, left, y - 1, right + 1, y + h + 1, 0);
    int32_t x = left, yy = y;
    return textRender(g, &x, &yy, text, ptrFontLargeChars, ptrFontLarge, kWhite, getWidth320or440(),
                      getHeight330or240(), 0, 0);
}

} // namespace

// Repeats the conditions that deathSequence passes before it looks at the buttons, so both must
// change together. The scenario's kill count is not part of the answer.
int32_t tavoviewWaitingToRespawn() {
    const PlayerRecord* r = g_CurrentPlayer;
    return r && r->isDead && !onePlayer() && r->deathBloodDone && r->deathFadeStarted && deathAnimDone(*r) &&
                   currentPlayerIsFadeComplete()
               ? 1
               : 0;
}

// ---- Queues ----

void hudmsgBottomShow(const char* text) {
    if (onePlayer()) {
        // A full queue drops the new message and keeps those already waiting.
        if (display_statusbar >= HUD_BOTTOM_MESSAGES) return;
        // The free slot lies as many places past the shown one as there are messages waiting,
        // wrapping at the end of the ring: index 1 with two waiting writes slot 3, modulo the ring
        // size.
        copyCut(stringbuffer_lowerleft[(status_bar_text_buffer_index + display_statusbar) % HUD_BOTTOM_MESSAGES], text,
                HUD_BOTTOM_MESSAGE_CHARS);
        ++display_statusbar;
        return;
    }
    // With several players the ring is indexed by player number, so a new message replaces that
    // player's old one at once.
    const int32_t p = get_cur_playernum();
    if (p < 0 || p >= HUD_BOTTOM_MESSAGES) return;
    copyCut(stringbuffer_lowerleft[p], text, HUD_BOTTOM_MESSAGE_CHARS);
    // The timer is started here because the tick function starts timers only with one player.
    if (g_CurrentPlayer) g_CurrentPlayer->bottomMsgTimer = kLoneBottomTicks;
}

// Empties the texts of both areas and the counters. The players' own bottomMsgTimer values are
// left as they are.
void hudmsgReset() {
    std::memset(stringbuffer_lowerleft, 0, sizeof stringbuffer_lowerleft);
    std::memset(stringbuffer_top, 0, sizeof stringbuffer_top);
    display_statusbar = status_bar_text_buffer_index = 0;
    tavoviewResetUpperTextDisplay();
}

// The text is copied, so the caller's buffer may be reused at once. A message that finds all slots
// taken is dropped, and the timer is left to the tick function.
void hudmsgTopShow(const char* text) {
    if (display_upper_text_window >= HUD_TOP_SLOTS) return;
    copyCut(stringbuffer_top[(upper_text_buffer_index + display_upper_text_window) % HUD_TOP_SLOTS], text,
            HUD_TOP_CHARS);
    ++display_upper_text_window;
}

// The bits name reasons to hide, so switching on clears them. The bottom message returns only when
// no bit is left, which lets several callers hide it independently.
void hudmsgsSetOn(uint32_t bits) {
    if (g_CurrentPlayer) g_CurrentPlayer->hudHideBits &= ~bits;
}
void hudmsgsSetOff(uint32_t bits) {
    if (g_CurrentPlayer) g_CurrentPlayer->hudHideBits |= bits;
}
// The same scheme for the top area, except that the bits are global and not per player.
void tavoviewSetUpperTextDisplayFlag(int32_t bits) { g_UpperTextDisplayFlag |= bits; }
void tavoviewClearUpperTextDisplayFlag(int32_t bits) { g_UpperTextDisplayFlag &= ~bits; }

// The kerning table comes first and the characters second, the reverse of the order in which
// textRender takes them.
void setFontTables(uint32_t* font, FontChar* characters) {
    copy_1stfonttable = font;
    copy_2ndfonttable = characters;
}

// Zeroing the count and setting the timer to -1 is enough to hide old text, so the buffers are not
// cleared. Only the current player's record is touched.
void tavoviewResetIntroCameraMessageDialogs() {
    display_statusbar = 0;
    status_bar_text_buffer_index = 0;
    if (PlayerRecord* r = g_CurrentPlayer) {
        r->hudHideBits = 0;
        r->bottomMsgTimer = -1;
    }
    setFontTables(ptrFontSmall, ptrFontSmallChars);
}

void tavoviewResetUpperTextDisplay() {
    upper_text_window_timer = -1;
    display_upper_text_window = 0;
    upper_text_buffer_index = 0;
    g_UpperTextDisplayFlag = 0;
}

int32_t getMissiontimer() { return mission_timer; }

void SurroundWithExplosions(int32_t ticks) {
    g_SurroundTavoWithExplosionsFlag = 1;
    g_PlayerTickExplodeCreatePosition = 0;
    // The end is stored as an absolute time on g_GlobalTimer, so a second call replaces the
    // remaining time instead of adding to it.
    g_SurroundTavoWithExplosionsTicks = g_GlobalTimer + ticks;
}

// ---- The two areas ----

void tavoviewIntroCameraTextTick() {
    PlayerRecord* r = g_CurrentPlayer;
    // Hidden or behind an open menu, the timer stands still, so a message is not used up unseen.
    if (!r || r->hudHideBits || menuState(*r)) return;
    const bool one = onePlayer();
    if (r->bottomMsgTimer >= 0) {
        r->bottomMsgTimer -= g_ClockTimer;
        // The message ends when the timer falls below zero, not at zero. The queue then moves to
        // the next slot.
        if (one && r->bottomMsgTimer < 0) {
            if (display_statusbar > 0) --display_statusbar;
            status_bar_text_buffer_index = (status_bar_text_buffer_index + 1) % HUD_BOTTOM_MESSAGES;
        } else if (one && display_statusbar > 1 && r->bottomMsgTimer > kQueuedBottomTicks) {
            // A message that arrives behind a long-running one shortens it: with 100 ticks left,
            // the shown text drops to 30.
            r->bottomMsgTimer = kQueuedBottomTicks;
        }
    }
    // Starts the next message in the same tick in which the last one ended, so no frame is left
    // without text.
    if (one && r->bottomMsgTimer < 0 && display_statusbar > 0)
        r->bottomMsgTimer = display_statusbar == 1 ? kLoneBottomTicks : kQueuedBottomTicks;
}

Gfx* tavoviewDrawBottomMessage(Gfx* g) {
    const PlayerRecord* r = g_CurrentPlayer;
    if (!r || r->hudHideBits || r->bottomMsgTimer < 0 || menuState(*r)) return g;
    const int32_t players = getPlayerCount();
    const int32_t p = get_cur_playernum();
    const char* text;
    if (players <= 1) {
        text = stringbuffer_lowerleft[status_bar_text_buffer_index % HUD_BOTTOM_MESSAGES];
        if (!text[0]) return g;
    } else {
        if (p < 0 || p >= HUD_BOTTOM_MESSAGES) return g;
        // The one-player ring index doubles here as the slot number of the player being drawn.
        status_bar_text_buffer_index = p;
        text = stringbuffer_lowerleft[p];
    }
    const View v = currentView();
    // From three players on, players 1 and 3 use a narrower left inset than the others.
    const int32_t x = v.left + (players >= 3 && (p == 1 || p == 3) ? 10 : 30);
    int32_t y;
    if (players >= 3) {
        y = v.top + 16;
    } else {
        // y is the lower edge of the text. The larger offset lifts the message clear when the left
        // hand's ammunition or the clock is on screen.
        y = v.top + v.height - (leftHandShowsAmmo() || is_clock_drawn_onscreen() ? 40 : 12);
        if (p == 1) y -= 8;
    }
    // Until setFontTables has supplied tables, the small font serves.
    const FontChar* chars = copy_2ndfonttable ? copy_2ndfonttable : ptrFontSmallChars;
    const uint32_t* kerning = copy_1stfonttable ? copy_1stfonttable : ptrFontSmall;
    int32_t h = 0, w = 0;
    // The height is needed first because the box and the text are both placed upward from y.
    textMeasure(&h, &w, text, chars, kerning, 0);
    g = microcode_constructor(g);
    g = draw_blackbox_to_screen(g, x, y - h, x + w, y);
    int32_t px = x, py = y - h;
    g = textRenderGlow(g, &px, &py, text, chars, kerning, kWhite, kGlowGrey, v.width, v.height, 0, 0);
    return combiner_bayer_lod_perspective(g);
}

void tavoviewUpperTextWindowTimerTick() {
    const PlayerRecord* r = g_CurrentPlayer;
    if (g_UpperTextDisplayFlag || (r && menuState(*r))) return;
    if (upper_text_window_timer >= 0) {
        upper_text_window_timer -= g_ClockTimer;
        if (upper_text_window_timer >= 0) {
            // A still-running message is shortened if another waits behind it, and the function
            // returns before the queue moves on.
            if (display_upper_text_window > 1 && upper_text_window_timer > kQueuedTopTicks)
                upper_text_window_timer = kQueuedTopTicks;
            return;
        }
        // The count stops at zero while the index still advances, which keeps index plus count
        // pointing at the next free slot.
        if (display_upper_text_window > 0) --display_upper_text_window;
        upper_text_buffer_index = (upper_text_buffer_index + 1) % HUD_TOP_SLOTS;
    }
    if (display_upper_text_window > 0)
        upper_text_window_timer = display_upper_text_window == 1 ? kLoneTopTicks : kQueuedTopTicks;
}

Gfx* tavoviewDrawTopMessage(Gfx* g) {
    const PlayerRecord* r = g_CurrentPlayer;
    const char* text = stringbuffer_top[upper_text_buffer_index % HUD_TOP_SLOTS];
    const View v = currentView();
    // The position readout takes the top area only while no message is shown there, so the two
    // never overlap.
    if (g_UpperTextDisplayFlag || upper_text_window_timer < 0 || !text[0] || (r && menuState(*r))) {
        if (r && get_debug_testingmanpos_flag()) g = drawPositionReadout(g, *r, v);
        return g;
    }
    int32_t x, y;
    if (cameraBufferToggle) {
        x = v.left + 70;
        // The row is snapped down to a multiple of 11 and raised by 2: a view top of 10 gives 42,
        // then 33, then 31.
        y = (v.top + 32) / 11 * 11 - 2;
    } else {
        x = v.left + 30;
        y = v.top + 13;
    }
    int32_t h = 0, w = 0;
    textMeasure(&h, &w, text, ptrFontLargeChars, ptrFontLarge, 0);
    g = microcode_constructor(g);
    // The band spans the whole screen width, even when the view is narrower, and goes in before
    // the text that lies on it.
    g = microcode_constructor_related_to_menus(g, 0, y - 2, getWidth320or440(), y + h, kBand);
    g = textRender(g, &x, &y, text, ptrFontLargeChars, ptrFontLarge, kWhite, v.width, v.height, 0, 0);
    return combiner_bayer_lod_perspective(g);
}

// ---- Credits ----

Gfx* tavoviewDrawCredits(Gfx* g) {
    // The scroll position is a counter raised by one on each call, so the text climbs one pixel
    // per drawn frame. It rises even when a check below returns early.
    const int32_t s = ++camera_80036438;
    const View v = currentView();
    const uint8_t* file = g_ptrStageSetupFile;
    // The list must lie inside the loaded setup file. This test also keeps the subtraction below
    // from going negative.
    if (!credits_pointer || !file || credits_pointer < file) return g;
    const size_t offset = size_t(credits_pointer - file);
    if (offset > g_StageSetupFileSize) return g;
    const size_t rows = (g_StageSetupFileSize - offset) / kCreditsRowBytes;
    // First and last rows that can be in view. With a height of 240 and a scroll of 400 they are
    // 10 and 25, and row 10 sits exactly at the top edge.
    const int32_t first = s - v.height < 16 ? 0 : (s - v.height) / 16;
    const int32_t last = s / 16;
    CreditsColumn a, b;
    g = microcode_constructor(g);
    // The walk starts at row 0, not at the first visible row, because x and alignment may be
    // inherited from rows that have scrolled away.
    for (int32_t i = 0; i <= last; ++i) {
        // The list ends at its end row or, without one, at the end of the loaded file.
        if (size_t(i) >= rows) {
            // The credits count as finished only when the end of the list has passed the top edge,
            // not when it is first reached.
            if (i < first) credits_state = 2;
            break;
        }
        const uint8_t* row = credits_pointer + size_t(i) * kCreditsRowBytes;
        const uint16_t idA = bigendian::read16(row), idB = bigendian::read16(row + 2);
        if (idA == 0 && idB == 0) {
            if (i < first) credits_state = 2;
            break;
        }
        carryColumn(a, int16_t(bigendian::read16(row + 4)), bigendian::read16(row + 6));
        carryColumn(b, int16_t(bigendian::read16(row + 8)), bigendian::read16(row + 10));
        // Rows above the view have passed on their column settings by now and need no drawing.
        if (i < first) continue;
        const int32_t y = v.top + v.height + 16 * i - s;
        g = drawCreditsText(g, a, idA, y);
        g = drawCreditsText(g, b, idB, y);
    }
    return combiner_bayer_lod_perspective(g);
}

Gfx* tavoviewDrawCreditsIfRunning(Gfx* g) {
    // State 1 is running; tavoviewDrawCredits sets 2 at the end, which stops the drawing here.
    if (g_CurrentStageToLoad == kCreditsStage && credits_state == 1 && credits_pointer) g = tavoviewDrawCredits(g);
    return g;
}

// ---- The pass ----

Gfx* maybe_mp_interface(Gfx* gdl) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return gdl;
    Gfx* g = gdl;
    // This view mode shows no weapon, sight or ammunition. The credits come after the fade so that
    // a fade to black does not cover them.
    if (r->viewMode == 1) {
        tavoviewIntroCameraTextTick();
        g = tavoviewDrawBottomMessage(g);
        tavoviewUpperTextWindowTimerTick();
        g = tavoviewDrawTopMessage(g);
        g = countdownTimerRender(g);
        g = currentPlayerDrawFade(g);
        g = tavoviewDrawCreditsIfRunning(g);
        gfx_register_draw_class_dl_range(GFX_DRAW_CLASS_HUD, gdl, g);
        return g;
    }
    // The hands fire before the casings and the weapon are drawn.
    tavowalkFireBothHands();
    g = render_bullet_casings(g);
    g = gunRenderFirstPersonWeapon(g);
    g = tavoviewRenderWatchHandIfShown(g);
    gfx_register_draw_class_dl_range(GFX_DRAW_CLASS_WEAPON, gdl, g);
    // The HUD range begins exactly where the weapon range ended, so each command is registered
    // under one class only.
    Gfx* hud = g;

    const View v = currentView();
    if (menuState(*r)) {
        g = microcode_constructor(g);
        // The darkening comes first in the HUD range, so what follows lies over it.
        g = microcode_constructor_related_to_menus(g, v.left, v.top, v.left + v.width, v.top + v.height, kDarken);
        g = combiner_bayer_lod_perspective(g);
    }
    if ((r->healthShowTimer > 0 || r->damageShowTimer >= 0) && !r->watchState) {
        g = tavoviewRenderHealthArmourArcs(g);
    } else if (mpwatchPlayerMenuActive()) {
        g = tavoviewRenderHealthArmourArcs(g);
        // The close delay runs down by the frame's ticks and stops at zero: 5 left with 2 ticks
        // per frame gives 3, 1, 0.
        r->mpMenuCloseDelay = r->mpMenuCloseDelay > g_ClockTimer ? r->mpMenuCloseDelay - g_ClockTimer : 0;
    }
    if (onePlayer()) display_objective_status_text_on_status_change();
    // The blood goes in before the messages so that they stay readable over it.
    if (r->isDead) g = deathSequence(g, *r);

    // Ticking before drawing lets a message queued earlier in the frame appear in this same frame.
    tavoviewIntroCameraTextTick();
    g = tavoviewDrawBottomMessage(g);
    tavoviewUpperTextWindowTimerTick();
    g = tavoviewDrawTopMessage(g);

    g = gunDrawSight(g);
    // While aiming, the hit marker sits at the centre of the view; otherwise it follows the
    // crosshair.
    if (r->isAiming)
        g = drawHitMarker(g, v.left + v.width / 2, v.top + v.height / 2);
    else
        g = drawHitMarker(g, int32_t(r->crosshairPos.x), int32_t(r->crosshairPos.y));
    g = generate_ammo_total_microcode(g);
    g = countdownTimerRender(g);
    g = display_red_blue_on_radar(g);
    minimap_queue_current_player_snapshot();
    // The fade covers the world and the HUD so far. The settings menu and the frame-rate overlay
    // follow it so that they stay visible during a fade.
    g = currentPlayerDrawFade(g);
    g = pcSettingsMenuRenderForced(g);
    g = pcFpsOverlayRender(g);
    gfx_register_draw_class_dl_range(GFX_DRAW_CLASS_HUD, hud, g);
    return g;
}
