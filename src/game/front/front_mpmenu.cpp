// front_mpmenu.cpp -- each multiplayer player's own menu in its view: pages, pause, quit, the end of
// game countdown and blinks, the two life statistics it keeps, and the drawing of every page.
#include <cstdio>

#include "game/bg/bg.h"
#include "game/boss/boss.h"
#include "game/front/front_local.h"
#include "game/joy/joy.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/music/music.h"
#include "game/player/player.h"
#include "game/snd/snd.h"
#include "game/tavoview/tavoview.h"
#include "game/text/text.h"
#include "game/vi/vi.h"
#include "platform/sdl/platform_sdl.h"

// Runs a small menu for each player of a multiplayer game: mpwatchTickPlayerMenu turns the current
// player's pad into changes of page, cursor and close delay in its PlayerRecord, and
// mp_watch_menu_display draws from those same fields without changing them. Both work on
// g_CurrentPlayer, so the caller has to make the right player current before each call. The
// game-over flag, the pause with its owner and the blink flags are shared between players, and the
// turn of the player with shuffled rank 0 moves the timers among them. After the game, the last
// player to reach the waiting page loads the title stage for everyone.
static void mpwatchPlayBeep();
// A number centred on x with its top at y, in style 0-5.
static Gfx* display_text_for_playerdata_on_MP_menu(Gfx* gdl, int32_t x, int32_t y, int32_t value, int32_t style);

namespace {

constexpr const char* kSourceName = "front_mpmenu.cpp";
constexpr int16_t kSfxBeep = 159;
constexpr int32_t kLineBeep = 119;

constexpr uint16_t kButtonA = 0x8000, kButtonB = 0x4000, kButtonStart = 0x1000;
// Two bits in each mask: pressed() accepts a non-zero result, so either button is enough to turn
// the page.
constexpr uint16_t kRight = 0x0101, kLeft = 0x0202;
constexpr int32_t kCloseDelayFrames = 60;
// Half periods: flag A flips after 20 frames and flag B after 120, so full cycles take 40 and 240.
constexpr int32_t kBlinkAFrames = 20, kBlinkBFrames = 120;

constexpr TextId kTitlePlay = 0xA015, kTitleOverOn = 0xA016, kTitleOverOff = 0xA017;
constexpr TextId kTitlePaused = 0xA018, kTitlePause = 0xA019, kTitleQuit = 0xA01A;
constexpr TextId kLabelScores = 0xA01B, kHeadingPlayer = 0xA01C, kHeadingKills = 0xA01D, kHeadingOwn = 0xA01E;
constexpr TextId kLabelFavourite = 0xA01F, kAnswerNo = 0xA020, kAnswerYes = 0xA021, kRespawnPrompt = 0xA022;

constexpr uint32_t kText = 0x00FF00B0, kGlowText = 0xA0FFA0F0, kGlow = 0x007000A0, kOwnHeading = 0xFF4040B0;

struct NumberStyle {
    uint32_t text, glow; // glow 0: none
};
// Kept in pairs, plain then glowing, of one hue: 0/1 green, 2/3 red, 4/5 blue. scoreStyle adds 1
// to get the glowing partner, so the order matters.
constexpr NumberStyle kNumberStyles[6] = {
    {0x00FF00B0, 0}, {0xA0FFA0F0, 0x007000A0}, {0xFF4040B0, 0},
    {0xFFA0A0F0, 0x700000A0}, {0x4040FFB0, 0}, {0xA0A0FFF0, 0x000070A0},
};

bool gameOver() { return g_gameOverFlag != 0; }

int8_t pad(int32_t player) { return int8_t(player); }
bool pressed(int32_t player, uint16_t mask) { return joyGetButtonsPressedThisFrame(pad(player), mask) != 0; }

// A stick push counts only with the latch set. The stick is read in the range -2 to 1 and both -1
// and 0 are rest, which is why right tests above 0 and left below -1.
bool pressingRight(const PlayerRecord& r, int32_t player, int32_t stick) {
    return pressed(player, kRight) || (stick > 0 && r.mpMenuStickLatch);
}
bool pressingLeft(const PlayerRecord& r, int32_t player, int32_t stick) {
    return pressed(player, kLeft) || (stick < -1 && r.mpMenuStickLatch);
}

// The page is left as it was; opening the menu sets it again. While the delay is above zero
// mpwatchPlayerMenuActive still reports the menu as active.
void closeMenu(PlayerRecord& r, int32_t delay) {
    r.mpMenuOpen = 0;
    r.mpMenuCloseDelay = delay;
}

void resume() {
    g_pausedFlag = 0;
    lvlSetControlsLockedFlag(0);
}

// Empty player slots are skipped, so they can't hold up the return to the title.
bool everyoneWaiting(int32_t n) {
    for (int32_t p = 0; p < n; p++) {
        const PlayerRecord* r = g_playerPointers[p];
        if (r && r->mpMenuPage != MP_MENU_PAGE_WAITING) return false;
    }
    return true;
}

void advanceBlinks() {
    mpwatchBlinkTimerA += speedgraphframes;
    // Subtracting the period instead of zeroing keeps the extra frames: a timer at 19 plus 3
    // frames gives 22, flips the flag and carries on from 2.
    if (mpwatchBlinkTimerA >= kBlinkAFrames) {
        mpwatchBlinkTimerA -= kBlinkAFrames;
        mpwatchBlinkFlagA ^= 1;
    }
    mpwatchBlinkTimerB += speedgraphframes;
    if (mpwatchBlinkTimerB >= kBlinkBFrames) {
        mpwatchBlinkTimerB -= kBlinkBFrames;
        time_trigger_alt_gameover_msg ^= 1;
    }
}

// Step 9: the first rule that fires is the only one.
void openMenuInput(PlayerRecord& r, int32_t p, int32_t stick, int32_t n) {
    // A reference, so page changes below land in the player record at once; everyoneWaiting relies
    // on that to see this player's new page.
    int32_t& page = r.mpMenuPage;
    const bool right = pressingRight(r, p, stick), left = pressingLeft(r, p, stick);
    const bool a = pressed(p, kButtonA), b = pressed(p, kButtonB), start = pressed(p, kButtonStart);
    if (right && mpwatchMenuCanGoRight(page)) {
        page++;
        mpwatchPlayBeep();
    } else if (left && mpwatchMenuCanGoLeft(page)) {
        page--;
        mpwatchPlayBeep();
    } else if (page == MP_MENU_PAGE_QUIT && (right || left)) {
        // Right wins if both directions come in the same frame: 1 is Yes, 0 is No.
        r.mpMenuCursor = right ? 1 : 0;
        mpwatchPlayBeep();
    } else if (page == MP_MENU_PAGE_PAUSE && a) {
        mpwatchPlayBeep();
        // Whoever pauses owns the pause. A press by another player on this page beeps but changes
        // nothing, and only the owner's press resumes.
        if (!g_pausedFlag) {
            g_pausedFlag = 1;
            who_paused = p;
            lvlSetControlsLockedFlag(1);
        } else if (who_paused == p) {
            resume();
        }
    } else if (page == MP_MENU_PAGE_WAITING && b) {
        mpwatchPlayBeep();
        page = MP_MENU_PAGE_SCORES;
    } else if (page == MP_MENU_PAGE_QUIT_TITLE && (a || start)) {
        mpwatchPlayBeep();
        page = MP_MENU_PAGE_QUIT;
        // Starts on No, so pressing A twice in a row from the quit title closes the menu instead
        // of ending the game.
        r.mpMenuCursor = 0;
    } else if (page == MP_MENU_PAGE_QUIT && r.mpMenuCursor == 1 && (a || start) && !b) {
        mpwatchPlayBeep();
        closeMenu(r, 0);
        mpCalculateAwards(0);
    } else if (a || start || (b && page != MP_MENU_PAGE_WAITING)) {
        mpwatchPlayBeep();
        if (!gameOver()) {
            closeMenu(r, kCloseDelayFrames);
            // Closing the menu also ends a pause this player owns; otherwise the game would stay
            // paused with its owner's menu gone. Another player's pause is left alone.
            if (g_pausedFlag && who_paused == p) resume();
        } else {
            page = MP_MENU_PAGE_WAITING;
            // The page was set just above, so the last player to arrive finds all the others
            // waiting and starts the stage change.
            if (everyoneWaiting(n)) bossSetLoadedStage(LV_TITLE_STAGE);
        }
    }
}

// ---- Drawing ----

struct ViewFrame {
    // Screen position and size of the player's view. Page coordinates are relative to left and
    // top.
    int32_t left, top, width, height;
    // Pages are laid out around x 80; adding d moves that centre to 160 for the two-player layout.
    int32_t d; // 80 with two players' wide views
};

// Carries the display list through the page functions: each draw replaces g with the pointer
// returned, so whoever made the pen must take g back at the end. It holds the frame by reference,
// so the frame has to outlive it.
struct Pen {
    Gfx* g;
    const ViewFrame& v;
    // A text with its centre at (x, y) of the view, plain or glowing, clipped to the frame.
    void centred(int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t glow = 0) {
        if (!text) return;
        int32_t h = 0, w = 0;
        textMeasure(&h, &w, text, ptrFontSmallChars, ptrFontSmall, 0);
        // A text 60 wide at page x 80 in a view starting at 160 begins at 160 + 80 - 30 = 210.
        int32_t px = v.left + x - (w >> 1), py = v.top + y - (h >> 1);
        put(px, py, text, colour, glow, viGetX(), viGetY());
    }
    void at(int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t glow) {
        put(v.left + x, v.top + y, text, colour, glow, viGetX(), viGetY());
    }
    void put(int32_t x, int32_t y, const char* text, uint32_t colour, uint32_t glow, int32_t clipW, int32_t clipH) {
        // The renderers take the addresses of x and y, which are this call's own copies, so the
        // caller's position is not disturbed.
        g = glow ? textRenderGlow(g, &x, &y, text, ptrFontSmallChars, ptrFontSmall, colour, glow, clipW, clipH, 0, 0)
                 : textRender(g, &x, &y, text, ptrFontSmallChars, ptrFontSmall, colour, clipW, clipH, 0, 0);
    }
};

// Returns 0 when the page has no title, which openMenu turns into an empty text. After the game
// the default title alternates with the 120-frame blink.
TextId pageTitle(int32_t page) {
    switch (page) {
    case MP_MENU_PAGE_PAUSE: return g_pausedFlag ? kTitlePaused : kTitlePause;
    case MP_MENU_PAGE_QUIT_TITLE:
    case MP_MENU_PAGE_QUIT: return kTitleQuit;
    case MP_MENU_PAGE_WAITING: return 0;
    default:
        if (!gameOver()) return kTitlePlay;
        return time_trigger_alt_gameover_msg ? kTitleOverOn : kTitleOverOff;
    }
}

// Grid cells: one column of two with two players, else two columns of two.
void gridCell(int32_t player, int32_t n, int32_t d, int32_t* x, int32_t* y) {
    // With four players, player 3 is odd and not below 2, so it lands at x 96 + d, y 86.
    if (n == 2) {
        *x = 80 + d;
        *y = player == 0 ? 70 : 86;
        return;
    }
    *x = (player & 1 ? 96 : 64) + d;
    *y = player < 2 ? 70 : 86;
}

// Picks the number style for player q's score as seen by player p. Without sides, p's own score
// glows green and the rest are plain green; with sides, the colour follows the flag and p's own
// score glows.
int32_t scoreStyle(int32_t p, int32_t q) {
    const int32_t s = get_scenario();
    const bool teams = s == MP_SCENARIO_FLAG_TAG || s == MP_SCENARIO_VELM_GUN || s >= MP_SCENARIO_TEAMS_2_2;
    if (!teams) return q == p ? 1 : 0;
    const bool blue = get_players_team_or_scenario_item_flag(p) != 0;
    const bool same = get_players_team_or_scenario_item_flag(q) == get_players_team_or_scenario_item_flag(p);
    // If p's flag is 0, p gets style 3, players with the same flag 2 and the others 4.
    const int32_t mine = blue ? 4 : 2, theirs = blue ? 2 : 4;
    if (q == p) return mine + 1;
    return same ? mine : theirs;
}

// Shows row p of the kill table, one cell per victim. The cell for p itself holds suicides and
// stays blank unless ownSuicides is set and there is at least one.
void killGrid(Pen& pen, int32_t p, int32_t n, bool ownSuicides) {
    for (int32_t q = 0; q < n; q++) {
        int32_t x, y;
        gridCell(q, n, pen.v.d, &x, &y);
        const int32_t count = g_playerPlayerData[p].killsOfPlayer[q];
        if (q != p)
            pen.g = display_text_for_playerdata_on_MP_menu(pen.g, pen.v.left + x, pen.v.top + y, count, 0);
        else if (ownSuicides && count >= 1)
            pen.g = display_text_for_playerdata_on_MP_menu(pen.g, pen.v.left + x, pen.v.top + y, count, 3);
    }
}

// Player numbers count from 0 inside and from 1 on screen. A missing text becomes an empty one,
// and snprintf cuts anything too long for the buffer.
void heading(Pen& pen, int32_t p, TextId second, uint32_t colour) {
    char text[256];
    const char* a = langGet(kHeadingPlayer);
    const char* b = langGet(second);
    std::snprintf(text, sizeof text, "%s%d %s", a ? a : "", int(p + 1), b ? b : "");
    pen.centred(80 + pen.v.d, 53, text, colour);
}

void awardsPage(Pen& pen, int32_t p, int32_t n, const PlayerRecord& r) {
    int32_t x = 80 + pen.v.d;
    // With more than two players the column moves 7 to the right for odd players and 7 to the left
    // for even ones: player 1 gets x 87, player 2 gets 73.
    if (n > 2) x += p & 1 ? 7 : -7;
    pen.centred(x, 37, langGet(kLabelFavourite), kText);
    pen.centred(x, j_text_trigger ? 57 : 53, frontGetPlayersFavoriteWeaponInHand(p, 0), kText);
    // Zero in an award slot means no award, so that line stays empty.
    if (r.mpAwardText[0]) pen.centred(x, 75, langGet(TextId(r.mpAwardText[0])), kText);
    if (r.mpAwardText[1]) pen.centred(x, 88, langGet(TextId(r.mpAwardText[1])), kText);
}

void pageContent(Pen& pen, int32_t p, int32_t n, const PlayerRecord& r) {
    const int32_t page = r.mpMenuPage, d = pen.v.d, s = get_scenario();
    // The rank line stands above the kill, score and pause pages. In the two-lives scenario it
    // waits until play has stopped, and goes again once the game-over flag is set.
    if (page >= MP_MENU_PAGE_OWN_KILLS && page <= MP_MENU_PAGE_PAUSE &&
        (s != MP_SCENARIO_TWO_LIVES || (g_stopPlayFlag && !gameOver()))) {
        char rank[256];
        write_playerrank_to_buffer(rank, p);
        pen.centred(80 + d, 37, rank, kText);
    }
    switch (page) {
    case MP_MENU_PAGE_AWARDS: awardsPage(pen, p, n, r); break;
    case MP_MENU_PAGE_OWN_KILLS:
        heading(pen, p, kHeadingOwn, kOwnHeading);
        killGrid(pen, p, n, true);
        break;
    case MP_MENU_PAGE_KILLS:
        heading(pen, p, kHeadingKills, kText);
        killGrid(pen, p, n, false);
        break;
    case MP_MENU_PAGE_SCORES:
    case MP_MENU_PAGE_PAUSE:
        // These two scenarios show no points grid, so the pages end with the rank line, if there
        // is one.
        if (s == MP_SCENARIO_TWO_LIVES || s == MP_SCENARIO_FLAG_TAG) break;
        pen.centred(80 + d, 53, langGet(kLabelScores), kText);
        for (int32_t q = 0; q < n; q++) {
            int32_t x, y;
            gridCell(q, n, d, &x, &y);
            pen.g = display_text_for_playerdata_on_MP_menu(pen.g, pen.v.left + x, pen.v.top + y,
                                                           get_points_for_mp_player(q), scoreStyle(p, q));
        }
        break;
    case MP_MENU_PAGE_QUIT: {
        const bool yes = r.mpMenuCursor == 1;
        pen.centred(54 + d, 54, langGet(kAnswerNo), yes ? kText : kGlowText, yes ? 0 : kGlow);
        pen.centred(104 + d, 54, langGet(kAnswerYes), yes ? kGlowText : kText, yes ? kGlow : 0);
        break;
    }
    default: break;
    }
}

void openMenu(Pen& pen, int32_t p, int32_t n, const PlayerRecord& r) {
    const int32_t d = pen.v.d, page = r.mpMenuPage;
    const TextId title = pageTitle(page);
    // The title glows for the player who owns the pause; the others see the same title plain,
    // which tells them who can resume.
    const bool glows = page == MP_MENU_PAGE_PAUSE && g_pausedFlag && who_paused == p;
    pen.centred(80 + d, 22, title ? langGet(title) : "", glows ? kGlowText : kText, glows ? kGlow : 0);
    const uint32_t chevron = mpwatchBlinkFlagA ? kGlowText : kText, chevronGlow = mpwatchBlinkFlagA ? kGlow : 0;
    // The arrows use the same tests as openMenuInput, so an arrow shows exactly when a turn that
    // way would work. After the game they stand further apart.
    if (mpwatchMenuCanGoLeft(page)) pen.at((gameOver() ? 22 : 40) + d, 22, "<", chevron, chevronGlow);
    if (mpwatchMenuCanGoRight(page)) pen.at((gameOver() ? 130 : 112) + d, 22, ">", chevron, chevronGlow);
    pageContent(pen, p, n, r);
}

// Sums one column of the kill table over all killers, p included, so suicides count as lost lives
// too.
bool killedMoreThanOnce(int32_t p, int32_t n) {
    int32_t killed = 0;
    for (int32_t q = 0; q < n; q++) killed += g_playerPlayerData[q].killsOfPlayer[p];
    return killed > 1;
}

} // namespace

// The source name and a fixed line number go along as the sound's tag; a constant keeps the tag
// the same when lines in the file move.
static void mpwatchPlayBeep() { sndPlaySfxTagged(g_musicSfxBufferPtr, kSfxBeep, nullptr, kSourceName, kLineBeep); }

int32_t mpwatchMenuCanGoRight(int32_t page) {
    // Once the game is over the pages to the right of the scores, pause and quit, are closed off.
    if (page == MP_MENU_PAGE_SCORES) return gameOver() ? 0 : 1;
    return (page >= MP_MENU_PAGE_AWARDS && page <= MP_MENU_PAGE_KILLS) || page == MP_MENU_PAGE_PAUSE ? 1 : 0;
}

int32_t mpwatchMenuCanGoLeft(int32_t page) {
    // The page left of this one opens up only after the game.
    if (page == MP_MENU_PAGE_OWN_KILLS) return gameOver() ? 1 : 0;
    return page >= MP_MENU_PAGE_KILLS && page <= MP_MENU_PAGE_QUIT_TITLE ? 1 : 0;
}

// The current player's turn this frame: its buttons, or the stick (-2..1) pushed with the latch set.
// Nothing calls them: the page rules use the per-player tests above.
[[maybe_unused]] static int32_t mpwatchIsPlayerPressingRight(int32_t stick) {
    const PlayerRecord* r = g_CurrentPlayer;
    return r && pressingRight(*r, get_cur_playernum(), stick) ? 1 : 0;
}

[[maybe_unused]] static int32_t mpwatchIsPlayerPressingLeft(int32_t stick) {
    const PlayerRecord* r = g_CurrentPlayer;
    return r && pressingLeft(*r, get_cur_playernum(), stick) ? 1 : 0;
}

// Reports 0 after the game even with the menu open; before that it covers both the open menu and
// the delay after closing.
int32_t mpwatchPlayerMenuActive() {
    if (gameOver()) return 0;
    const PlayerRecord* r = g_CurrentPlayer;
    return r && (r->mpMenuOpen || r->mpMenuCloseDelay > 0) ? 1 : 0;
}

void mpwatchTickPlayerMenu() {
    const int32_t p = get_cur_playernum();
    const int32_t n = getPlayerCount();
    const int32_t stick = joyGetStickXInRange(pad(p), -2, 1);
    const bool first = playerGetShuffledRank(p) == 0;
    // Above 1 the flag is a countdown, at 1 the game is over and menus respond, at 0 the game
    // runs. The stop at 1 matters: 3 minus 4 frames would give -1, and a result of exactly 0 would
    // read as a running game.
    if (first && g_gameOverFlag > 1) {
        g_gameOverFlag -= speedgraphframes;
        if (g_gameOverFlag < 1) g_gameOverFlag = 1;
    }
    PlayerRecord* r = g_CurrentPlayer;
    if (n <= 1 || !r) return;
    // Death shuts the menu without a delay while the game runs; after the game dead players can
    // still use theirs.
    if (r->isDead && !gameOver()) {
        closeMenu(*r, 0);
        return;
    }
    if (g_gameOverFlag > 1) return;
    // Done on one player's turn only; on every turn the blinks would run faster with more players.
    if (first) advanceBlinks();

    PlayerStats& s = g_playerPlayerData[p];
    // Both records are raised while the life is still going on, so the current life counts without
    // waiting for a death.
    if (r->killsThisLife > s.mostKillsInALife) s.mostKillsInALife = r->killsThisLife;
    const int32_t life = getMissiontimer() - r->lifeStartTime;
    if (life > s.longestLife) s.longestLife = life;

    if (!r->mpMenuOpen) {
        if (!pressed(p, kButtonStart)) return;
        mpwatchPlayBeep();
        r->mpMenuOpen = 1;
        r->mpMenuPage = MP_MENU_PAGE_SCORES;
        r->mpMenuStickLatch = 1;
        r->healthBeforeHit = r->health;
        r->armourBeforeHit = r->armour;
        // Leaves before openMenuInput, which would take the same Start press as a request to close
        // the menu again.
        return;
    }
    openMenuInput(*r, p, stick, n);
    // Set after the input is handled, so one push turns one page: at stick 1 the page moves and
    // the latch drops, holding it does nothing, and a return to 0 or -1 arms it again.
    r->mpMenuStickLatch = stick == -1 || stick == 0 ? 1 : 0;
}

static Gfx* display_text_for_playerdata_on_MP_menu(Gfx* gdl, int32_t x, int32_t y, int32_t value, int32_t style) {
    // A style outside 0 to 5 falls back to plain green instead of reading past the table.
    const NumberStyle& st = kNumberStyles[style < 0 || style > 5 ? 0 : style];
    // Room for the longest 32-bit value, -2147483648, which takes 11 characters and the
    // terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", int(value));
    int32_t h = 0, w = 0;
    textMeasure(&h, &w, text, ptrFontSmallChars, ptrFontSmall, 0);
    int32_t px = x - (w >> 1), py = y;
    if (st.glow)
        return textRenderGlow(gdl, &px, &py, text, ptrFontSmallChars, ptrFontSmall, st.text, st.glow, viGetX(),
                              viGetY(), 0, 0);
    return textRender(gdl, &px, &py, text, ptrFontSmallChars, ptrFontSmall, st.text, viGetX(), viGetY(), 0, 0);
}

Gfx* mp_watch_menu_display(Gfx* gdl) {
    const int32_t n = getPlayerCount();
    const PlayerRecord* r = g_CurrentPlayer;
    if (n <= 1 || !r) return gdl;
    const int32_t p = get_cur_playernum();
    int16_t w = 0, h = 0, l = 0, t = 0;
    playerGetCurrentView(&w, &h, &l, &t);
    const ViewFrame v{viGetViewLeft(), viGetViewTop(), w, h, n == 2 ? 80 : 0};

    if (!r->mpMenuOpen) {
        // With the menu closed the one thing left to draw is the respawn prompt, and that needs a
        // dead player in a game still being played.
        if (!tavoviewWaitingToRespawn() || g_stopPlayFlag || gameOver()) return gdl;
        // Two deaths use up both lives, so no respawn is offered.
        if (get_scenario() == MP_SCENARIO_TWO_LIVES && killedMoreThanOnce(p, n)) return gdl;
        const char* prompt = langGet(kRespawnPrompt);
        if (!prompt) return gdl;
        Gfx* g = bgScissorCurrentPlayerViewDefault(gdl);
        g = microcode_constructor(g);
        int32_t th = 0, tw = 0;
        textMeasure(&th, &tw, prompt, ptrFontSmallChars, ptrFontSmall, 0);
        int32_t x = v.left + (v.width >> 1) - (tw >> 1), y = v.top + (v.height >> 1) - (th >> 1);
        // The clip size is what remains from the text's start to the view's edges: in a view at
        // 160, 160 wide, a text starting at 210 gets 110.
        g = textRender(g, &x, &y, prompt, ptrFontSmallChars, ptrFontSmall, kText, v.left + v.width - x,
                       v.top + v.height - y, 0, 0);
        return combiner_bayer_lod_perspective(g);
    }
    Pen pen{bgScissorCurrentPlayerViewDefault(gdl), v};
    pen.g = microcode_constructor(pen.g);
    openMenu(pen, p, n, *r);
    return combiner_bayer_lod_perspective(pen.g);
}
