// radar.cpp -- the multiplayer radar in the upper right of each view: the radar picture, the player's
// own dot and one dot per living opponent by direction and distance, in team or role colours.
#include <cmath>
#include <cstdint>

#include "formats/gfx_qzo_words.h"
#include "game/front/front_rules.h"
#include "game/math/gmath.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/tex/tex.h"
#include "game/text/text.h"
#include "renderer/gfx_command.h"

namespace {

// Appends radar commands to a display list and returns its new end. After the early-out tests, the
// picture and the player's own dot are placed from the view rectangle; each opponent's offset is
// then turned by the player's yaw, scaled to pixels and held at the rim. The list pointer passes
// through every drawing call, so each result must feed the next.
constexpr int32_t kCheatNoRadar = 23;
constexpr int32_t kRightInset = 41, kRightInsetOuter = 26;
constexpr int32_t kDotRow = 26;      // the centre's offset below the view's top
constexpr float kUnitsPerPixel = 0.004f;
constexpr float kRim = 16.0f;

constexpr uint32_t kFrameColour = 0x00000040u;
constexpr uint32_t kPrimColour = 0x000000A0u;

bool teamScenario(int32_t s) { return s == 2 || s == 3 || s == 5 || s == 6 || s == 7; }

uint32_t ownColour(bool team, int32_t player) {
    if (!team) return 0xFFFFFFA0u;
    return get_players_team_or_scenario_item_flag(player) == 0 ? 0xFF7777FFu : 0x8888FFFFu;
}

// Opponents held at the rim get the lower-alpha variant, so they read as farther away than the
// drawn distance shows.
uint32_t opponentColour(bool team, int32_t player, bool near) {
    if (!team) return near ? 0xFFFF00A0u : 0xFFFF0060u;
    const bool first = get_players_team_or_scenario_item_flag(player) == 0;
    if (near) return first ? 0xFF0000A0u : 0x2828FFFFu;
    return first ? 0xFF000060u : 0x2828FFB0u;
}

// A texture-rectangle corner in quarter pixels.
uint32_t corner(int32_t x, int32_t y) { return (uint32_t(x * 4) & 0xFFF) << 12 | (uint32_t(y * 4) & 0xFFF); }

// The frame rectangle goes first and the smaller coloured one over it, leaving a one-pixel border.
Gfx* dot(Gfx* g, int32_t x, int32_t y, uint32_t colour) {
    g = microcode_constructor_related_to_menus(g, x - 2, y - 2, x + 2, y + 2, kFrameColour);
    return microcode_constructor_related_to_menus(g, x - 1, y - 1, x + 1, y + 1, colour);
}

} // namespace

Gfx* display_red_blue_on_radar(Gfx* gdl) {
    PlayerRecord* r = g_CurrentPlayer;
    const int count = getPlayerCount();
    if (!r || count <= 1 || r->mpMenuOpen || r->isDead || cheatIsActive(kCheatNoRadar)) return gdl;
    const int32_t self = get_cur_playernum();

    int16_t width = 0, height = 0, left = 0, top = 0;
    playerGetCurrentView(&width, &height, &left, &top);
    // With three or more players, players 0 and 2 use the smaller inset, which puts their radar 15
    // pixels further right.
    const bool outer = count >= 3 && (self == 0 || self == 2);
    const int32_t x = left + width - (outer ? kRightInsetOuter : kRightInset);
    const int32_t y = top;

    Gfx* g = gdl;
    texSelect(&g, mpradarimages, 2, 0, 2);
    g = microcode_constructor(g);
    g = gfxPutWords(g, qzo::kCombinePrimTexelAlphaFlat.w0, qzo::kCombinePrimTexelAlphaFlat.w1);
    g = gfxPutWords(g, qzo::kPrimColor, kPrimColour);
    // The rectangle is 32 pixels square and centred on y + 26, the row kDotRow gives the dots.
    g = gfxPutWords(g, qzo::kTexRect | corner(x + 16, y + 42), corner(x - 16, y + 10));
    g = gfxPutWords(g, qzo::kRdpHalf1, 0x00100010u);
    g = gfxPutWords(g, qzo::kRdpHalf2, 0x04000400u);

    const bool team = teamScenario(get_scenario());
    g = microcode_constructor_related_to_menus(g, x - 2, y + 24, x + 2, y + 28, kFrameColour);
    g = microcode_constructor_related_to_menus(g, x - 1, y + 25, x + 1, y + 27, ownColour(team, self));

    const PropRecord* own = r->prop;
    const float yaw = std::isfinite(r->yaw) ? r->yaw : 0.0f;
    for (int i = 0; own && i < count; ++i) {
        const PlayerRecord* other = g_playerPointers[i];
        if (i == self || !other || other->isDead || !other->prop) continue;
        const float dx = other->prop->pos.x - own->pos.x;
        const float dz = other->prop->pos.z - own->pos.z;
        float d = std::sqrt(dx * dx + dz * dz) * kUnitsPerPixel;
        // A non-finite distance has no meaningful pixel, and converting it to an integer would be
        // undefined.
        if (!std::isfinite(d)) continue;
        const bool near = d < kRim;
        if (!near) d = kRim;
        // The half turn puts "ahead" at the top: at yaw 0, an opponent at dx 0, dz 1000 has d = 4
        // and a = 180 degrees, so the dot lands 4 pixels above the centre.
        const float a = (gmath::atan2f(dx, dz) * 180.0f / gmath::kPi + yaw + 180.0f) * gmath::kPi / 180.0f;
        const int32_t dotX = x + int32_t(std::sin(a) * d);
        const int32_t dotY = y + int32_t(d * std::cos(a)) + kDotRow;
        g = dot(g, dotX, dotY, opponentColour(team, i, near));
    }
    return combiner_bayer_lod_perspective(g);
}
