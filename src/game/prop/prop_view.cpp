// prop_view.cpp -- the per-view steps around the main prop tick: the on-screen list, the auto-aim
// target, the use button and the pickups pass.
#include <cmath>

#include "game/chr/chr.h"
#include "game/gun/gun.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "game/prop/prop_trace.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"

// Props that are both on screen and enabled are gathered into this array by
// chraiUpdateOnscreenPropCount, sorted farthest first and closed with a null. The use-button
// search and the auto-aim choice then walk it backwards from g_LastOnScreenProp, so both meet the
// nearest prop first and both depend on the list having been built for the current view. The
// pickups pass goes over the full linked list of active props instead. Use and pickup results are
// operation codes, which propExecuteTickOperation carries out.
PropRecord* g_OnScreenPropList[PROP_ONSCREEN_ENTRIES];
int32_t g_OnScreenPropCount = 0;
// Points at the closing null, one past the last entry, so walkers step back before they read. It
// starts at the front of the array, so a walk before the first build finds nothing.
PropRecord** g_LastOnScreenProp = g_OnScreenPropList;
// Cleared when a search starts and read when it ends; in between, the object and door tests are
// the calls that can fill it in.
PropRecord* g_InteractProp = nullptr;

namespace {

constexpr uint8_t kOnScreenEnabled = PROPFLAG_ONSCREEN | PROPFLAG_ENABLED;
// The auto-aim band: a chr's screen span must overlap it vertically; the aim point is held inside it.
constexpr float kAimBandTop = 0.175f, kAimBandBottom = 0.825f;
// Lies below the -1 that chrpropUpdateAutoaimTarget starts from, so a rejected prop can't become
// the target.
constexpr float kRejected = -2.0f;
constexpr int32_t kSightPropTypes = 0x13;

// Passes a null target to both axes, whichever of them has auto-aim switched on.
void clearAimTargets() {
    tavoviewUpdateYAutoAimTime(nullptr, 0.0f);
    tavoviewUpdateXAutoAimTime(nullptr, 0.0f);
}

// The chr record of an auto-aim candidate: a chr, or another player's prop with a body.
ChrRecord* aimableChr(PropRecord* prop) {
    if (prop->type == kPropChr) return static_cast<ChrRecord*>(prop->record);
    if (prop->type == kPropPlayer && prop->record && prop != get_curplayer_positiondata())
        return static_cast<ChrRecord*>(prop->record);
    return nullptr;
}

// A weapon in either hand is enough; a chr with both hands empty is passed over as a target.
bool holdsWeapon(ChrRecord* chr) { return chrGetEquippedWeaponProp(chr, 0) || chrGetEquippedWeaponProp(chr, 1); }

float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

} // namespace

// Collects in list order first and sorts afterwards, so when the array is full it is list order,
// not depth, that decides which props are in it.
void chraiUpdateOnscreenPropCount() {
    int32_t n = 0, doors = 0, objs = 0, chrs = 0;
    for (PropRecord* p = ptr_obj_pos_list_current_entry; p; p = p->next) {
        if ((p->flags & kOnScreenEnabled) != kOnScreenEnabled) continue;
        // The last slot holds the null.
        if (n == PROP_ONSCREEN_ENTRIES - 1) break;
        g_OnScreenPropList[n++] = p;
        // Each comparison adds 0 or 1. These three counts feed the trace line and nothing else.
        doors += p->type == kPropDoor;
        objs += p->type == kPropObject || p->type == kPropWeapon;
        chrs += p->type == kPropChr || p->type == kPropPlayer;
    }
    g_OnScreenPropCount = n;
    // n is at most PROP_ONSCREEN_ENTRIES - 1 here, so the null still lands inside the array.
    g_OnScreenPropList[n] = nullptr;
    g_LastOnScreenProp = &g_OnScreenPropList[n];
    chrpropTracePrintf("onscreen total=%d doors=%d objs=%d chrs=%d", n, doors, objs, chrs);
    // Farthest first, so a walk back from the end meets the nearest first.
    for (int32_t i = 0; i < n; ++i) {
        // Selection sort: depths 5, 20, 10 become 20, 5, 10 and then 20, 10, 5, so the backward
        // walk meets 5 first. If no depth beats the starting value, best stays at i and the swap
        // changes nothing.
        int32_t best = i;
        float bestDepth = -4294967296.0f;
        for (int32_t j = i; j < n; ++j) {
            if (!(g_OnScreenPropList[j]->viewDepth > bestDepth)) continue;
            bestDepth = g_OnScreenPropList[j]->viewDepth;
            best = j;
        }
        PropRecord* const swap = g_OnScreenPropList[i];
        g_OnScreenPropList[i] = g_OnScreenPropList[best];
        g_OnScreenPropList[best] = swap;
    }
}

// The tests answer through g_InteractProp; their return value says only whether to go on to the
// next, farther prop. Chrs and players are skipped without ending the walk.
PropRecord* propFindForInteract() {
    g_InteractProp = nullptr;
    for (PropRecord** slot = g_LastOnScreenProp; slot > g_OnScreenPropList;) {
        PropRecord* const prop = *--slot;
        if (!prop) continue;
        int32_t goOn;
        if (prop->type == kPropObject || prop->type == kPropWeapon) goOn = objTestForInteract(prop);
        else if (prop->type == kPropDoor) goOn = doorTestForInteract(prop);
        else continue;
        if (!goOn) break;
    }
    return g_InteractProp;
}

// Returns 1 when there was nothing to use and 0 when a candidate was found, even if its operation
// code is 0.
int32_t tavo_interact_object() {
    PropRecord* const prop = propFindForInteract();
    if (!prop) {
        interactTracePrintf("candidate none");
        return 1;
    }
    const auto* obj = static_cast<const ObjectRecord*>(prop->record);
    interactTracePrintf("candidate prop=%p type=%d room=%d obj=%d flags=0x%02x pos=(%.2f,%.2f,%.2f)",
                        static_cast<void*>(prop), prop->type, prop->floorTile ? prop->floorTile->room : -1,
                        obj ? obj->type : 0, prop->flags, prop->pos.x, prop->pos.y, prop->pos.z);
    int32_t op = 0;
    if (prop->type == kPropObject || prop->type == kPropWeapon) op = propobjInteract(prop);
    else if (prop->type == kPropDoor) op = propdoorInteract(prop);
    interactTracePrintf("dispatch prop=%p type=%d op=%d", static_cast<void*>(prop), prop->type, op);
    propExecuteTickOperation(prop, op);
    return 0;
}

void propsCollectPickups() {
    // The whole pass is skipped while the player is in a tank or invincible, so nothing is picked
    // up then.
    if (isTavoInTank() || g_PlayerInvincible) return;
    for (PropRecord* p = ptr_obj_pos_list_current_entry; p;) {
        int32_t taken = 0;
        // A prop with time left on its respawn timer can't be collected yet.
        if (p->respawnTimer <= 0) {
            if (p->type == kPropObject) taken = object_collectability_routines(p);
            else if (p->type == kPropWeapon) taken = redirect_object_collectability_routines(p);
        }
        // Read before the operation runs, because that operation may take p out of the list.
        PropRecord* const next = p->next;
        if (taken) propExecuteTickOperation(p, taken);
        p = next;
    }
}

// Returns 1 for a span that covers the screen's middle, less as the span lies further off, or
// kRejected. One rejection comes after aim has been written, so aim means something only with an
// accepted weight.
float chrpropGetAutoaimWeight(PropRecord* prop, const Coord3d* centre, const float xExtents[2],
                              const float yExtents[2], float aim[2]) {
    const float left = getPlayer_c_screenleft(), top = getPlayer_c_screentop();
    const float width = getPlayer_c_screenwidth(), height = getPlayer_c_screenheight();
    float screenCentre[2], a[2], b[2];
    transform3Dto2DCoords(centre, screenCentre);
    // a: the right and lower edges; b: the left and upper edges (screen y grows downwards).
    chrpropProjectBoxToScreen(centre, xExtents, yExtents, a, b);
    // With a top of 0 and a height of 240 the band runs from 42 to 198.
    const float bandTop = top + height * kAimBandTop, bandBottom = top + height * kAimBandBottom;
    if (a[1] < bandTop || b[1] > bandBottom) return kRejected;

    // The span is widened to whole pixels: edges at 100.4 and 119.2 give 100 to 120.
    const float x1 = std::floor(b[0]), x2 = std::ceil(a[0]);
    // A span 20 wide gives a half window of 30; with a single player, difficulty then scales it.
    float halfWindow = 1.5f * (x2 - x1);
    if (getPlayerCount() == 1) halfWindow *= difficulty;
    const float quarter = left + width * 0.25f, threeQuarter = left + width * 0.75f, middle = left + width * 0.5f;
    const bool horizontal = redirect_get_TAVOdata_autoaim_x() != 0;
    if (horizontal) {
        if (x1 > threeQuarter || x2 < quarter) return kRejected;
        if (std::fabs(middle - (x1 + x2) * 0.5f) > halfWindow) return kRejected;
        if (screenCentre[0] < quarter || screenCentre[0] > threeQuarter) return kRejected;
    } else {
        float crossX = 0.0f, crossY = 0.0f;
        get_bullet_angle(&crossX, &crossY);
        // Without horizontal aim the shot must already point into the span, since nothing will
        // turn it sideways.
        if (crossX < x1 || crossX > x2) return kRejected;
    }

    PlayerRecord* const player = g_CurrentPlayer;
    PropRecord* const self = get_curplayer_positiondata();
    if (!player || !self) return kRejected;
    const float eye = tavoviewGetPlayerDuckingHeightRelated(player);
    // A copy, because the line test moves the tile along the line; it is compared below with the
    // tile the target stands on.
    StanTile* tile = self->floorTile;
    // The player's own prop is switched with 0 before the line test and back with 1 after it. Keep
    // the two calls paired, with no return between them.
    tavoviewUpdateGuardTankFlagsRelated(self, 0);
    const int32_t clear = stanTestLineUnobstructed(&tile, self->pos.x, self->pos.z, prop->pos.x, prop->pos.z,
                                                   kSightPropTypes, eye, eye, 0.0f, 1.0f);
    tavoviewUpdateGuardTankFlagsRelated(self, 1);
    if (!clear || tile != prop->floorTile) return kRejected;

    aim[1] = clampf(screenCentre[1], bandTop, bandBottom);
    if (horizontal) aim[0] = clampf(screenCentre[0], quarter, threeQuarter);
    else aim[0] = screenCentre[0];
    // The weight of 1 also lets the caller stop its walk.
    if (x1 <= middle && middle <= x2) return 1.0f;
    // An empty window (a zero-width span or difficulty 0) can only miss.
    if (!(halfWindow > 0.0f)) return kRejected;
    // With the middle at 160, a span of 170 to 190 and a half window of 30, the gap is 10 and the
    // weight about 0.67.
    const float gap = middle < x1 ? x1 - middle : middle - x2;
    return 1.0f - gap / halfWindow;
}

void chrpropUpdateAutoaimTarget() {
    if (!redirect_get_TAVOdata_autoaim_y()) {
        clearAimTargets();
        return;
    }
    PropRecord* candidate = nullptr;
    float best = -1.0f;
    float aim[2] = {0.0f, 0.0f};
    for (PropRecord** slot = g_LastOnScreenProp; slot > g_OnScreenPropList;) {
        PropRecord* const prop = *--slot;
        if (!prop) continue;
        ChrRecord* const chr = aimableChr(prop);
        if (!chr || !holdsWeapon(chr)) continue;
        Coord3d point{};
        float xExtents[2] = {0.0f, 0.0f}, yExtents[2] = {0.0f, 0.0f};
        if (!chrGetAutoaimPoint(prop, &point, xExtents, yExtents)) continue;
        float at[2] = {0.0f, 0.0f};
        const float weight = chrpropGetAutoaimWeight(prop, &point, xExtents, yExtents, at);
        // The strict comparison keeps the nearer of two equal candidates, since nearer props come
        // first.
        if (!(weight > best)) continue;
        best = weight;
        candidate = prop;
        aim[0] = at[0];
        aim[1] = at[1];
        if (weight >= 1.0f) break;
    }
    if (!candidate) {
        clearAimTargets();
        return;
    }
    // Turns pixels into an offset from the screen's middle: with top 0 and height 240, 42 becomes
    // -0.65 and 198 becomes 0.65.
    tavoviewUpdateYAutoAimTime(candidate, (aim[1] - getPlayer_c_screentop()) / (getPlayer_c_screenheight() * 0.5f) - 1.0f);
    if (redirect_get_TAVOdata_autoaim_x())
        tavoviewUpdateXAutoAimTime(candidate,
                                   (aim[0] - getPlayer_c_screenleft()) / (getPlayer_c_screenwidth() * 0.5f) - 1.0f);
}
