// gun_fphand.cpp -- the hands' first-person models: loading into each hand's buffer, the scripted
// crosshair, the sights pose blend, the muzzle-flash billboard, subtree hiding and the view-model trace.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/random/random.h"
#include "game/tex/tex.h"
#include "game/vi/vi.h"
#include "platform/automation/automation.h"
#include "platform/boot/crash.h"
#include "platform/config/config.h"
#include "platform/config/settings_storage.h"
#include "platform/env/switches.h"

// Weapon models are copied into fixed buffers, one for each hand, with the texture pool placed
// behind the model in the same buffer. Requests reach loadHandItem either through the delayed path
// or through the immediate ones, and it leaves the header, item, pending and state fields in step.
// The scripted crosshair is parsed once into a table and then applied by frame number. The trace
// functions keep one snapshot per hand, which is cleared, refilled from the live records and
// copied out on request. Most entry points return quietly when there is no player or the hand is
// not 0 or 1.
int32_t size_item_buffer[2] = {84000, 84000};

namespace {

constexpr int32_t kModelPartBytes = 30000;
constexpr int32_t kWatchLaserModelPartBytes = 45008; // also the detonator
constexpr int32_t kSuitHandModelPartBytes = 48496;

// Gives null for a bad hand number as well as for no player, so callers need only one test before
// indexing the per-hand arrays.
PlayerRecord* handOwner(int32_t hand) { return g_CurrentPlayer && (hand == 0 || hand == 1) ? g_CurrentPlayer : nullptr; }

// The load steps every path shares. A hand without a buffer (the left hand in multiplayer) loads nothing
// and is still marked ready.
void loadHandItem(PlayerRecord* p, int32_t hand, int32_t item) {
    // Bare hands borrow the model of unarmedModelItem, but handModelItem below records the item
    // itself, so later comparisons must use the item and not the model.
    const int32_t model = item == ITEM_UNARMED ? p->unarmedModelItem : item;
    const char* file = get_ptr_item_text_call_line(model);
    const ModelFileHeader* header = get_ptr_weapon_model_header_line(model);
    uint8_t* buffer = p->handModelBuffer[hand];
    if (file && header && buffer) {
        // The model takes the front of the buffer and textures get the rest: 84000 - 30000 leaves
        // 54000 bytes, and 84000 - 48496 leaves 35504. The std::min keeps the remainder from going
        // negative if a buffer is made smaller than the part.
        const int32_t part = std::min(gunHandModelPartBytes(model), size_item_buffer[hand]);
        // The header is copied so that filling it changes this hand's copy and not the shared
        // table entry.
        p->handItemHeader[hand] = *header;
        texInitPool(&p->handTexturePool[hand], buffer + part, size_t(size_item_buffer[hand] - part));
        // The loader bounds the file by the model part; one that does not fit leaves the header without
        // a root, and the hand undrawn.
        load_object_fill_header(&p->handItemHeader[hand], file, buffer, uint32_t(part));
    }
    // These three are set even when nothing was loaded, which ends the request; otherwise the same
    // load would be tried again every frame.
    p->handModelState[hand] = 1;
    p->handModelItem[hand] = item;
    p->pendingModelItem[hand] = -1;
}

// ---- Scripted crosshair ----

struct CrosshairEntry {
    // Both ends are inclusive, so a single frame has first equal to last.
    int32_t first, last;
    float x, y;
};
constexpr int32_t kCrosshairEntries = 128;

// One parsed item: F:X:Y or F-L:X:Y (two fields), or F:N:X:Y (three); a range arrives one event a frame.
struct CrosshairEvent {
    AutoEventHead ev;
    float a, b, c;
    // Number of value fields present in the item, which is what tells X:Y apart from N:X:Y.
    int32_t given;
};
constexpr AutoSyntax kCrosshairSyntax = {
    AUTO_SEPARATORS_SEMICOLON,
    10,
    AutoFrames::Ascending,
    3,
    offsetof(CrosshairEvent, given),
    {{AutoFieldKind::Real, 0, offsetof(CrosshairEvent, a), nullptr},
     {AutoFieldKind::Real, 0, offsetof(CrosshairEvent, b), nullptr},
     {AutoFieldKind::Real, AUTO_FIELD_OPTIONAL, offsetof(CrosshairEvent, c), nullptr}}};

struct CrosshairTable {
    // Set once parsing has been tried, whatever the outcome; count alone cannot tell an empty
    // script from one not yet read.
    bool built = false;
    int32_t count = 0;
    CrosshairEntry entries[kCrosshairEntries];
};
CrosshairTable s_crosshair;

// Returns false once 128 entries are held, and the script loop then stops with what it has.
bool appendEntry(const CrosshairEntry& e) {
    if (s_crosshair.count >= kCrosshairEntries) return false;
    s_crosshair.entries[s_crosshair.count++] = e;
    return true;
}

void buildCrosshairTable() {
    CrosshairTable& t = s_crosshair;
    t.built = true;
    static CrosshairEvent events[AUTO_EVENT_SCRIPT_MAX];
    AutoEventList list{events, sizeof(CrosshairEvent), AUTO_EVENT_SCRIPT_MAX, 0};
    autoParseItems(autoScriptText(&sw::HALVO_AUTO_CROSSHAIR_SCRIPT), kCrosshairSyntax, &list, nullptr,
                   sw::HALVO_AUTO_CROSSHAIR_SCRIPT.name());
    // A range item gives one event per frame with the same fields: fold them back into one entry.
    for (int32_t i = 0; i < list.count; ++i) {
        const CrosshairEvent& e = events[i];
        if (e.given >= 3) {
            const float n = e.a;
            // The comparison with std::floor also rejects NaN and fractions. The upper bound as a
            // float rounds up to 2147483648, so the largest accepted count can pass INT32_MAX; the
            // 64-bit sum and std::min below take care of that.
            if (n < 1.0f || n != std::floor(n) || n > float(INT32_MAX)) {
                std::fprintf(stderr, "[AUTO] %s: the frame count of the item at frame %d is not a positive whole "
                             "number; %d item(s) kept\n",
                             sw::HALVO_AUTO_CROSSHAIR_SCRIPT.name(), int(e.ev.frame), int(t.count));
                break;
            }
            // Frame 10 with a count of 5 covers frames 10 to 14.
            const int64_t last = int64_t(e.ev.frame) + int64_t(n) - 1;
            if (!appendEntry({e.ev.frame, int32_t(std::min<int64_t>(last, INT32_MAX)), e.b, e.c})) break;
            continue;
        }
        // Extends the previous entry only if it ends on the frame before, has the same position
        // and came from a two-field item. Frames 10, 11 and 12 at one position thus take one slot
        // of the table, not three.
        CrosshairEntry* prev = t.count > 0 ? &t.entries[t.count - 1] : nullptr;
        if (prev && i > 0 && events[i - 1].given < 3 && prev->last + 1 == e.ev.frame && prev->x == e.a &&
            prev->y == e.b) {
            prev->last = e.ev.frame;
            continue;
        }
        if (!appendEntry({e.ev.frame, e.ev.frame, e.a, e.b})) break;
    }
    // The single-position switches are a fallback, used only when the script gave no entries. They
    // need a positive frame and both coordinates; a bad or absent length counts as 1.
    if (t.count > 0) return;
    int32_t frame = 0, length = 1;
    float x = 0.0f, y = 0.0f;
    if (!autoEnvInt(sw::HALVO_AUTO_CROSSHAIR_FRAME, 10, &frame) || frame <= 0 ||
        !autoEnvReal(sw::HALVO_AUTO_CROSSHAIR_X, &x) || !autoEnvReal(sw::HALVO_AUTO_CROSSHAIR_Y, &y))
        return;
    if (!autoEnvInt(sw::HALVO_AUTO_CROSSHAIR_LEN, 10, &length) || length < 1) length = 1;
    appendEntry({frame, int32_t(std::min<int64_t>(int64_t(frame) + length - 1, INT32_MAX)), x, y});
}

// ---- View-model trace ----

std::array<ViewmodelTrace, 2> s_trace{};

// Results of 0 or more are the switch's runtime byte. Below that, -1 means no node, -2 a node that
// was not found directly in the header's switch list, and -3 a node without runtime bytes.
int32_t switchRuntimeByte(ModelInstance* instance, ModelFileHeader* header, int32_t n) {
    const bool direct = header && header->switches && n >= 0 && n < header->switchCount && header->switches[n];
    ModelNode* node = modelGetSwitchNodeSafe(header, n);
    if (!node) return -1;
    if (!direct) return -2;
    uint8_t* run = modelNodeOwnRwBytes(instance, node);
    return run ? *run : -3;
}

void copy3(float out[3], const Coord3d& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

} // namespace

// The large models need a bigger share, which leaves less room for their textures; loadHandItem
// caps the value to the buffer.
int32_t gunHandModelPartBytes(int32_t item) {
    if (item == ITEM_WATCH_LASER || item == ITEM_DETONATOR) return kWatchLaserModelPartBytes;
    if (item == ITEM_SUIT_HAND) return kSuitHandModelPartBytes;
    return kModelPartBytes;
}

// Works only on a waiting request, shown by a negative state, and not while the hand's model is
// hidden.
void used_to_load_1st_person_model_on_demand(int32_t hand) {
    PlayerRecord* p = handOwner(hand);
    if (!p || p->handModelState[hand] >= 0 || p->handModelHidden[hand]) return;
    // The old model stays drawn two frames before the new one loads.
    const bool loaded = p->handModelItem[hand] != 0;
    // Each call takes one from the state, so it goes -1, -2, -3 and the load happens on the third
    // call. A hand with no model has nothing to keep showing and loads on the first.
    if (loaded && (p->handModelState[hand] == -1 || p->handModelState[hand] == -2)) {
        --p->handModelState[hand];
        return;
    }
    loadHandItem(p, hand, p->pendingModelItem[hand]);
}

void portLoadFirstPersonHandItemNow(int32_t hand, int32_t item) {
    if (PlayerRecord* p = handOwner(hand)) loadHandItem(p, hand, item);
}

// Returns the item it was given whether or not a load was needed or worked, so the result does not
// report success. A matching item is loaded again if its header lacks a root or switches.
int32_t portEnsureFirstPersonHandItemLoaded(int32_t hand, int32_t item) {
    PlayerRecord* p = handOwner(hand);
    if (!p || item == 0) return item;
    const ModelFileHeader& h = p->handItemHeader[hand];
    if (p->handModelItem[hand] == item && h.root && h.switches) return item;
    p->handModelHidden[hand] = 0;
    loadHandItem(p, hand, item);
    return item;
}

int32_t gunMaybeApplyAutoCrosshair() {
    if (!s_crosshair.built) buildCrosshairTable();
    PlayerRecord* p = g_CurrentPlayer;
    // Positions are applied only in deterministic runs with a player. The result still says
    // whether a script exists, so 1 can be returned on a frame where nothing moved.
    if (!g_deterministic || !p || s_crosshair.count == 0) return s_crosshair.count > 0 ? 1 : 0;
    for (int32_t i = 0; i < s_crosshair.count; ++i) {
        const CrosshairEntry& e = s_crosshair.entries[i];
        if (g_frame_count_diag < e.first || g_frame_count_diag > e.last) continue;
        p->crosshairPos = {e.x, e.y};
        const float screen[2] = {e.x, e.y};
        Coord3d at{};
        // The screen point is projected to a 3D point at length 1000 and shifted by each hand's
        // spread, so the weapons point where the scripted crosshair is drawn. The break makes the
        // first matching entry win when ranges overlap.
        transformAndNormalizeByLength2Dto3D(screen, &at, 1000.0f);
        for (HandRecord& h : p->hands) h.aimPoint = {at.x + h.spreadX, at.y, at.z};
        break;
    }
    return 1;
}

// Clearing the built mark makes the next call parse the switches again.
void gunResetAutoCrosshair() { s_crosshair = CrosshairTable{}; }

// Gives 0 for the hip pose and 1 for full sights, and only the firing hand of an aiming player
// gets more than 0. The force switch comes before those checks but acts on hand 0 alone.
float portAdsPoseBlendForHand(int32_t hand) {
    const PlayerRecord* p = g_CurrentPlayer;
    if (!g_pcAdsEnabled || !g_pcAdsModelPose || !p) return 0.0f;
    if (hand == 0 && sw::HALVO_ADS_FORCE_POSE.present()) return 1.0f;
    if (!p->isAiming || p->firingHand != hand) return 0.0f;
    // A zero duration means an instant zoom and must be caught before the division. Otherwise 5 of
    // 20 gives 0.25.
    if (p->zoomDuration == 0.0f) return 1.0f;
    return std::clamp(p->zoomTime / p->zoomDuration, 0.0f, 1.0f);
}

void portBuildFirstPersonFlashMatrix(Mtxf* out, const Mtxf* gun, const Coord3d* offset, const Mtxf* gunPosition,
                                     const Mtxf* camera, const HandRecord* hand, float size, float length) {
    // All inputs are required; if one is null, out keeps its old contents.
    if (!hand || !out || !gun || !offset || !gunPosition || !camera) return;
    Coord3d at;
    matrix_4x4_transform_vector(gun, offset, &at);
    // Facing the eye (the view's origin) from the flash, rolled at random.
    Mtxf m, step, tmp;
    const Coord3d eye{0.0f, 0.0f, 0.0f}, up{0.0f, 1.0f, 0.0f};
    matrix_4x4_orient_at(&step, &at, &eye, &up);
    // Only the facing rotation is wanted here; the flash's position is written at the end.
    step.m[3][0] = step.m[3][1] = step.m[3][2] = 0.0f;
    matrix_4x4_set_rotation_around_z(float(randomGetNext()) * (1.0f / 4294967296.0f) * gmath::kTwoPi, &m);
    matrix_4x4_multiply(&step, &m, &tmp);
    m = tmp;
    const float s = 0.1f * size;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m.m[r][c] *= s;
    const Coord3d& aim = hand->aimPoint;
    // The same alignment the weapon gets from its position and aim point, so the flash turns with
    // the barrel.
    matrix_4x4_align(&step, 0.0f, gunPosition->m[3][0] - aim.x, gunPosition->m[3][1] - aim.y,
                     gunPosition->m[3][2] - aim.z);
    matrix_4x4_multiply(&step, &m, &tmp);
    m = tmp;
    // Scales the z component of each row, which stretches the flash in view depth. It has to come
    // before the camera product, after which z would be a world axis.
    for (int r = 0; r < 3; ++r) m.m[r][2] *= length;
    matrix_4x4_multiply(camera, &m, &tmp);
    m = tmp;
    // Overwrites whatever translation the products left, so the flash sits at the transformed
    // muzzle offset whatever its size or length.
    m.m[3][0] = at.x;
    m.m[3][1] = at.y;
    m.m[3][2] = at.z;
    *out = m;
}

void portSetRenderSuppressForSubtree(ModelInstance* instance, ModelFileHeader* header, ModelNode* node,
                                     int32_t suppress) {
    if (!instance || !header || !node) return;
    // Bounded by the header's node count: a damaged tree cannot loop.
    constexpr int32_t kStack = 256;
    ModelNode* stack[kStack];
    int32_t top = 0, visited = 0;
    // Allows some slack over the node count: 10 nodes give a limit of 28 visits, and the same
    // figure caps each sibling list.
    const int32_t limit = std::max(header->nodeCount, 1) * 2 + 8;
    stack[top++] = node;
    while (top > 0 && visited++ < limit) {
        ModelNode* n = stack[--top];
        const int32_t key = modelNodeRelativeOffset(header, n);
        // A node without a valid offset is not marked, but its children are still visited.
        if (key >= 0) portSetNodeRenderSuppress(instance, key, suppress);
        ModelNode* first = n->child;
        const int type = modelNodeType(n);
        // LOD and switch nodes hold their children in their data record, not in child, so
        // following child alone would leave those parts unmarked.
        if (n->data && type == MODELNODE_LOD) first = static_cast<ModelNodeLodRecord*>(n->data)->chain;
        if (n->data && type == MODELNODE_SWITCH) first = static_cast<ModelNodeSwitchRecord*>(n->data)->chain;
        int32_t siblings = 0;
        for (ModelNode* c = first; c && top < kStack && siblings < limit; c = c->next, ++siblings) stack[top++] = c;
    }
}

// The output is cleared first, so a node without a usable matrix leaves blank values and not those
// of an earlier frame.
void portStoreTraceNodeBasis(ViewmodelTraceNode* out, ModelInstance* instance, ModelNode* node) {
    if (!out) return;
    *out = ViewmodelTraceNode{};
    if (!instance || !instance->renderPos || !node) return;
    const int32_t index = modelFindNodeMtxIndex(node, 0);
    // The index is checked against the instance's matrix count because the node comes from the
    // model and not from this instance.
    if (index < 0 || index >= modelGetRenderPosCount(instance)) return;
    const Mtxf& m = instance->renderPos[index];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out->basis[3 * r + c] = m.m[r][c];
    out->matrixIndex = index;
    out->relOffset = modelNodeRelativeOffset(instance->header, node);
    out->type = modelNodeType(node);
}

void portResetViewmodelTrace(int32_t hand, int32_t item, int32_t value) {
    if (hand != 0 && hand != 1) return;
    ViewmodelTrace& t = s_trace[size_t(hand)];
    t = ViewmodelTrace{};
    t.hand = hand;
    t.item = item;
    t.visible = value;
}

// Rebuilds the hand's snapshot from nothing on each call, so no field carries over from an earlier
// frame.
void portUpdateViewmodelTrace(int32_t hand, int32_t item, const HandRecord* r, ModelInstance* instance,
                              ModelFileHeader* header, const Mtxf* pose) {
    if ((hand != 0 && hand != 1) || !r) return;
    ViewmodelTrace& t = s_trace[size_t(hand)];
    t = ViewmodelTrace{};
    const PlayerRecord* p = g_CurrentPlayer;
    t.valid = 1;
    t.frame = g_frame_count_diag;
    t.hand = hand;
    t.item = item;
    t.visible = r->modelShown;
    t.firing = r->firing;
    t.flash = r->fireAttempted;
    t.state = r->state;
    t.hold = r->trigger;

    ModelNode* s1 = modelGetSwitchNodeSafe(header, 1);
    // Here -1 means the model has no such switch, and 1 that its runtime byte is set.
    if (!s1) t.switch1 = -1;
    else if (modelNodeType(s1) == MODELNODE_SWITCH) {
        const uint8_t* run = modelNodeOwnRwBytes(instance, s1);
        t.switch1 = run && *run ? 1 : 0;
    }
    t.switches = header ? header->switchCount : 0;
    t.s060 = modelGetSwitchNodeSafe(header, 2) && !r->fireAttempted ? 1 : 0;
    t.s078 = 0;
    t.sxflash = modelGetSwitchNodeSafe(header, 4) && header->skeleton == &skeleton_gun_zq8 && !r->fireAttempted ? 1 : 0;
    // Five switches for each side are folded into bits: indices 18 to 22 go to shellL and 23 to 27
    // to shellR, so switch 20 alone gives 4.
    for (int32_t i = 0; i < 5; ++i) {
        const uint8_t* l = modelNodeOwnRwBytes(instance, modelGetSwitchNodeSafe(header, 18 + i));
        const uint8_t* rr = modelNodeOwnRwBytes(instance, modelGetSwitchNodeSafe(header, 23 + i));
        if (l && *l) t.shellL |= 1 << i;
        if (rr && *rr) t.shellR |= 1 << i;
    }
    for (int32_t i = 0; i < 6; ++i) t.cuff[i] = switchRuntimeByte(instance, header, 29 + i);

    if (pose) t.root[0] = pose->m[3][0], t.root[1] = pose->m[3][1], t.root[2] = pose->m[3][2];
    const int32_t count = instance && instance->renderPos ? modelGetRenderPosCount(instance) : 0;
    if (count > 0) {
        const Mtxf& m0 = instance->renderPos[0];
        for (int i = 0; i < 3; ++i) t.renderRoot[i] = m0.m[3][i], t.renderRootDiag[i] = m0.m[i][i];
    }
    t.count = count;
    // At most eight matrix positions are sampled, while count keeps the real total.
    t.sampled = std::clamp(count, 0, 8);
    for (int32_t i = 0; i < t.sampled; ++i)
        for (int c = 0; c < 3; ++c) t.samples[i][c] = instance->renderPos[i].m[3][c];
    float fovy = p ? p->c_perspfovy : 0.0f;
    // The setting is measured against a base of 60: a player view of 40 with a setting of 75 gives
    // 50. The negated test below also catches NaN and then falls back to the video settings, or to
    // 60.
    if (g_pcViewmodelFov > 0.0f) fovy = fovy * g_pcViewmodelFov / 60.0f;
    if (!(fovy > 0.0f)) fovy = g_ViBackData ? g_ViBackData->fovy : 60.0f;
    t.fovy = fovy;
    t.aspect = p && p->c_perspaspect > 0.0f ? p->c_perspaspect : g_ViBackData ? g_ViBackData->aspect : 1.3333334f;
    if (p) {
        t.viewX = p->c_screenleft;
        t.viewY = p->c_screentop;
        t.viewWidth = p->c_screenwidth;
        t.viewHeight = p->c_screenheight;
    }

    t.a84 = r->lookSwayX;
    t.a88 = r->lookSwayY;
    std::copy(r->swaySmoothed, r->swaySmoothed + 3, t.smooth);
    t.base[0] = r->swaySide, t.base[1] = r->swayVertical, t.base[2] = r->pitchDrop;
    copy3(t.target, r->bobTargetA[r->bobRingIndex & 3]);
    const WeaponStats* s = get_ptr_item_statistics(item);
    t.stats[0] = s->handPosition.y, t.stats[1] = s->handPosition.z, t.stats[2] = s->crosshairSmoothing;
    std::copy(r->swayAccum, r->swayAccum + 3, t.accum);
    t.screen[4] = r->spreadX;
    if (p) {
        t.screen[0] = p->crosshairPos.x, t.screen[1] = p->crosshairPos.y;
        t.screen[2] = p->gunAimPos.x, t.screen[3] = p->gunAimPos.y;
        t.player[3] = p->crosshairAcc.x, t.player[4] = p->crosshairAcc.y;
        t.player[5] = p->gunAimAcc.x, t.player[6] = p->gunAimAcc.y;
    }
    t.player[0] = r->aimPoint.x, t.player[1] = r->aimPoint.y, t.player[2] = r->aimPoint.z;
    t.blendMeta[0] = r->bobRingIndex, t.blendMeta[1] = r->bobSideStep;
    const Mtxf& w = r->weaponWorldPose;
    t.world[0] = w.m[3][0], t.world[1] = w.m[3][1], t.world[2] = w.m[3][2];
    copy3(t.muzzle, r->muzzleWorldPos);
    t.recoil[0] = r->triggerAngle, t.recoil[1] = r->slideOffset;
    t.depth = r->muzzleDepth;

    if (p) {
        t.rawItem = p->handModelItem[hand];
        t.rawPending = p->pendingModelItem[hand];
        t.rawHidden = p->handModelHidden[hand];
        t.rawState = p->handModelState[hand];
    }
    t.rawMagazine = r->magazine;
    t.rawHeld = r->heldItem;
    t.rawWatchMenu = r->overrideItem;
    t.rawNextState = r->nextState;
    t.rawAmmoType = s->ammoType;
    // The reserve is looked up only for an ammunition type inside the table; other items report 0.
    t.rawReserve = p && s->ammoType >= 0 && s->ammoType < AMMO_TYPES ? check_cur_player_ammo_amount_in_inventory(s->ammoType) : 0;
    t.rawMagazineSize = s->magazineSize;
    t.rawFlags = s->flags;

    constexpr int32_t kNodes[5] = {2, 3, 4, 6, 7};
    for (int32_t i = 0; i < 5; ++i) {
        ModelNode* n = modelGetSwitchNodeSafe(header, kNodes[i]);
        portStoreTraceNodeBasis(&t.nodes[i], instance, n);
        if (!n || !instance || !instance->renderPos) continue;
        const int32_t index = modelFindNodeMtxIndex(n, 0);
        // Checked here too, so a switch without a usable matrix keeps a blank position, while
        // portStoreTraceNodeBasis has already handled its basis.
        if (index < 0 || index >= count) continue;
        for (int c = 0; c < 3; ++c) t.nodePos[i][c] = instance->renderPos[index].m[3][c];
    }
}

// The caller's buffer must hold VIEWMODEL_TRACE_BYTES, all of which are zeroed first. A hand other
// than 0 or 1 therefore reads as an empty trace with valid at 0.
void portGetViewmodelTrace(int32_t hand, void* out) {
    if (!out) return;
    std::memset(out, 0, VIEWMODEL_TRACE_BYTES);
    if (hand == 0 || hand == 1) std::memcpy(out, &s_trace[size_t(hand)], sizeof(ViewmodelTrace));
}
