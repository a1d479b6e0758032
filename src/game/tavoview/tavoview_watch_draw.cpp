// tavoview_watch_draw.cpp -- what the pause watch draws: the watch hand with its sleeve and clock hands,
// the face's page matrix, and the health and armour arcs; the display lists they use, per player.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "formats/gfx_qzo_words.h"
#include "game/anim/anim.h"
#include "game/dyn/dyn.h"
#include "game/file/file.h"
#include "game/front/front_watch_geometry.h"
#include "game/gu/gu.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/lv/lv_menu_hooks.h"
#include "game/math/gmath.h"
#include "game/math/quat.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "platform/env/switches.h"
#include "renderer/gfx_command.h"
#include "renderer/gfx_public.h"

namespace {

constexpr int32_t kWatchItem = 84;
constexpr float kWatchHandScale = 0.1f;
constexpr float kAspect = 1.456f, kNear = 10.0f, kFar = 300.0f;
// Switches 0 to 2 place the hour, minute and second hands; 0 also gives the point the raise
// centres on and 2 the page's place. The sleeves take six switches in a row, 4 to 9.
constexpr int32_t kFaceSwitch = 3, kSleeveSwitch = 4;
constexpr uint8_t kOpenLight = 205;

// The watch-raise animation's offset in the animation table (our layout data).
#define ANIM_PTRS1(offset)
#define ANIM_PTRS2(offset)
#define ANIM_NAMED(name, offset) constexpr uint32_t name = offset;
#include "data/anim_lists.def"
#undef ANIM_PTRS1
#undef ANIM_PTRS2
#undef ANIM_NAMED

// Per player, so that in split screen each view's arc commands name that player's own lists.
struct PlayerLists {
    Gfx armour[TavoviewWatchLists::kArcCommands];
    Gfx health[TavoviewWatchLists::kArcCommands];
    Gfx tabs[TavoviewWatchLists::kTabCommands];
    Gfx bar[TavoviewWatchLists::kBarCommands];
    // The arrays are static and keep their addresses, so one registration per player lasts for the
    // whole run.
    bool registered = false;
};
PlayerLists s_lists[4];

// The watch hand's runtime-data buffer, kept beside the player's instance and matrices.
struct HandStore {
    // Owned here and released by freeHand together with the instance that was initialised on it.
    void* rwData = nullptr;
    // The root the instance was built from. The header sits inside the player record, so its
    // address can stay the same while another model is loaded into it; a changed root reveals
    // that.
    const ModelNode* root = nullptr;
};
HandStore s_hands[4];
// Goes up once an instance is complete and down when freeHand releases one, so a failed allocation
// leaves it unchanged.
int32_t s_handsAlive = 0;

// The mask keeps the index inside the four-entry arrays. Callers pair this slot with
// g_CurrentPlayer, so both must name the same player.
int32_t playerIndex() { return get_cur_playernum() & 3; }

void registerLists(PlayerLists& l) {
    if (l.registered) return;
    gfx_register_extra_pc_dl(l.armour, sizeof l.armour);
    gfx_register_extra_pc_dl(l.health, sizeof l.health);
    gfx_register_extra_pc_dl(l.tabs, sizeof l.tabs);
    gfx_register_extra_pc_dl(l.bar, sizeof l.bar);
    l.registered = true;
}

// The triangles refer to the vertices just written, so the vertex array has to live as long as the
// list; callers pass arrays from the player record. Side is 1 for armour and -1 for health.
void buildArc(Gfx* list, GfxVertex* vertices, int32_t side, float fraction) {
    build_health_arc_vertices(vertices, PLAYER_ARC_VERTICES, side, fraction);
    emit_health_arc_triangles(list, vertices, PLAYER_ARC_VERTICES);
}

// A model that lacks the switch, or has no runtime bytes for it, is passed over.
void setSwitch(ModelInstance* instance, ModelFileHeader* header, int32_t n, int32_t value) {
    if (uint8_t* run = modelNodeOwnRwBytes(instance, modelGetSwitchNodeSafe(header, n))) *run = uint8_t(value);
}

// A switch node's position, from its group record.
bool switchPosition(ModelFileHeader* header, int32_t n, Coord3d* out) {
    return modelNodeRecordPosition(modelGetSwitchNodeSafe(header, n), out);
}

// The instance and matrices are reached through the player record, but the runtime buffer through
// the slot, so that buffer is released even when the record is null or has no hand.
void freeHand(PlayerRecord* r, int32_t player) {
    HandStore& s = s_hands[player & 3];
    if (r && r->watchHandModel) {
        std::free(r->watchHandModel);
        std::free(r->watchHandMatrices);
        r->watchHandModel = nullptr;
        r->watchHandMatrices = nullptr;
        --s_handsAlive;
    }
    std::free(s.rwData);
    s = HandStore{};
}

// The orientation whose -z looks along `look` with `up` as y.
void facing(const Coord3d& look, const Coord3d& up, Mtxf* m) {
    const float l = std::sqrt(look.x * look.x + look.y * look.y + look.z * look.z);
    // A zero look vector falls back to +z. `up` is used as given, so x has unit length only if up
    // is a unit vector at right angles to look. Look (0,0,-1) with up (0,1,0) gives the identity.
    const Coord3d z = l > 0.0f ? Coord3d{-look.x / l, -look.y / l, -look.z / l} : Coord3d{0, 0, 1};
    const Coord3d x = {up.y * z.z - up.z * z.y, up.z * z.x - up.x * z.z, up.x * z.y - up.y * z.x};
    matrix_4x4_set_identity(m);
    m->m[0][0] = x.x, m->m[0][1] = x.y, m->m[0][2] = x.z;
    m->m[1][0] = up.x, m->m[1][1] = up.y, m->m[1][2] = up.z;
    m->m[2][0] = z.x, m->m[2][1] = z.y, m->m[2][2] = z.z;
}

// Takes the scale out so that the quaternion conversion sees a pure rotation. A zero row is left
// as it is, which avoids dividing by zero.
void normaliseRows(Mtxf* m) {
    for (int r = 0; r < 3; ++r) {
        const float l = std::sqrt(m->m[r][0] * m->m[r][0] + m->m[r][1] * m->m[r][1] + m->m[r][2] * m->m[r][2]);
        if (l > 0.0f)
            for (int c = 0; c < 3; ++c) m->m[r][c] /= l;
    }
}

// Step 5: the root moves toward the pose before the eye as the hand rises (f 0..1).
Mtxf raiseBlend(const PlayerRecord* r, const Mtxf& animated, const Coord3d& watchPoint, float scale, float f) {
    // Shifts the root so that the watch point, not the root, arrives at the pose position. The
    // swapped axes fit a pose looking along +y with +z up: a watch point of (0,0,50) at scale 0.1
    // raises the root by 5, and the rotated point comes back down by 5.
    const Coord3d target = {r->watchPosePosition.x - watchPoint.x * scale, r->watchPosePosition.y + watchPoint.z * scale,
                            r->watchPosePosition.z - watchPoint.y * scale};
    Mtxf from = animated;
    normaliseRows(&from);
    Mtxf to;
    facing(r->watchPoseLook, r->watchPoseUp, &to);
    float qa[4], qb[4], q[4];
    quaternion_from_matrix(&from, qa);
    quaternion_from_matrix(&to, qb);
    // A quaternion and its negative are the same rotation; without matching signs first, the slerp
    // could turn the hand the long way round.
    quaternion_ensure_shortest_path(qa, qb);
    quaternion_slerp(qa, qb, f, q);
    // Keeps rounding in the blend from entering the matrix as extra scale.
    const float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (n > 0.0f)
        for (float& c : q) c /= n;
    const Coord3d pos = {animated.m[3][0] + (target.x - animated.m[3][0]) * f,
                         animated.m[3][1] + (target.y - animated.m[3][1]) * f,
                         animated.m[3][2] + (target.z - animated.m[3][2]) * f};
    Mtxf root;
    quaternion_to_transform_matrix(&pos, q, &root);
    // The quaternion gave unit rows, so the model's scale goes back on here. Row 3, the position,
    // must not be scaled.
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c) root.m[row][c] *= scale;
    return root;
}

} // namespace

// The pointers lead into static storage and stay valid; the commands behind them change whenever
// the arcs or the face lists are rebuilt.
TavoviewWatchLists tavoviewWatchLists(int32_t player) {
    PlayerLists& l = s_lists[player & 3];
    return {l.armour, l.health, l.tabs, l.bar};
}

int32_t tavoviewWatchHandModelsAlive() { return s_handsAlive; }

// Ticks run at 60 a second, so 3600 make a minute and 216000 an hour. Hands turn by negative
// angles, then wrap into one positive turn. For 756000 ticks (3:30:00) the minute hand is at -pi,
// stored as pi, and the hour hand at -7pi/12, stored as 17pi/12.
void tavoviewWatchHandAngles(int32_t ticks, float out[3]) {
    constexpr float kTwoPi = gmath::kTwoPi;
    // Negative time counts as zero, which keeps the remainders below from going negative.
    const int32_t t = std::max(ticks, 0);
    const float s = float(t % 3600) / 60.0f;
    const float m = float((t / 3600) % 60);
    const float h = float((t / 216000) % 12);
    const float second = -s * kTwoPi / 60.0f;
    const float minute = -m * kTwoPi / 60.0f + second / 60.0f;
    const float hour = -h * kTwoPi / 12.0f + minute / 12.0f + second / 720.0f;
    const float angles[3] = {hour, minute, second};
    for (int i = 0; i < 3; ++i) {
        // fmod keeps the sign of its input, so a negative result needs one full turn added.
        float a = std::fmod(angles[i], kTwoPi);
        if (a < 0.0f) a += kTwoPi;
        out[i] = a;
    }
}

// Uses the player's armour and health, while the arc renderer uses shownArmour and shownHealth.
// Both write the same two arc lists, so the later call decides their contents.
void tavoviewBuildWatchFaceLists() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    PlayerLists& l = s_lists[playerIndex()];
    buildArc(l.armour, r->armourArc, 1, r->armour);
    buildArc(l.health, r->healthArc, -1, r->health);
    registerLists(l);
    Gfx* g = l.tabs;
    GfxVertex* v = r->watchTabVertices;
    for (int16_t x : {0, 125, 250, 375, 500}) {
        GfxVertex* quad = v;
        // The returned cursor is where the next tab's vertices go, so `quad` keeps the start of
        // this one for its triangles. As a signed 16-bit value 65237 is -299.
        v = setup_watch_rectangles(v, x, 0, 100, 20, int16_t(65237), 310);
        g = emit_quad_triangles(g, quad);
    }
    *g = gfxMakeWords(qzo::kEnd, 0);
    setup_watch_rectangles(r->watchStaticVertices, 0, 0, 920, 20, int16_t(65076), 0);
    g = emit_quad_triangles(l.bar, r->watchStaticVertices);
    *g = gfxMakeWords(qzo::kEnd, 0);
    gfx_ptr_token(r->watchTabVertices);
    gfx_ptr_token(r->watchStaticVertices);
}

// ---- The watch hand ----

void tavoviewLoadWatchHandModel() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    const int32_t player = playerIndex();
    portEnsureFirstPersonHandItemLoaded(1, kWatchItem);
    ModelFileHeader* header = &r->handItemHeader[1];
    if (!header->root) return;
    HandStore& s = s_hands[player];
    // A reloaded item leaves the old instance pointing at nodes of the former model, so it is
    // dropped and rebuilt.
    if (r->watchHandModel && (r->watchHandModel->header != header || s.root != header->root)) freeHand(r, player);
    if (!r->watchHandModel) {
        // With no instance left, this still releases a runtime buffer remaining in the slot, whose
        // pointer would otherwise be overwritten below.
        freeHand(r, player);
        // Has to run before rwDataLen is read for the allocation size.
        modelCalculateRwDataLen(header);
        // At least one, because calloc of zero items may return null and would look like a failed
        // allocation.
        const int32_t count = std::max(modelGetRenderPosCountForObject(header), 1);
        auto* instance = static_cast<ModelInstance*>(std::calloc(1, sizeof(ModelInstance)));
        auto* matrices = static_cast<Mtxf*>(std::calloc(size_t(count), sizeof(Mtxf)));
        // A length of 40 gives 40 * 8 + 256 = 576 bytes; a negative length counts as zero and
        // leaves the 256 spare bytes.
        void* rw = std::calloc(size_t(std::max<int16_t>(header->rwDataLen, 0)) * 8 + 256, 1);
        // All three or none: nothing has reached the player record yet, so a failure leaves no
        // half-built hand.
        if (!instance || !matrices || !rw) {
            std::free(instance);
            std::free(matrices);
            std::free(rw);
            return;
        }
        modelInit(instance, header, static_cast<uint32_t*>(rw));
        r->watchHandModel = instance;
        r->watchHandMatrices = matrices;
        s.rwData = rw;
        s.root = header->root;
        ++s_handsAlive;
    }
    // Reached for a reused hand as well, so loading again restarts the raise without allocating.
    modelSetScale(r->watchHandModel, kWatchHandScale);
    // A model without a skeleton has no joints for the raise to move.
    if (ptr_animation_table && header->skeleton)
        modelSetAnimation(r->watchHandModel, reinterpret_cast<AnimHeader*>(ptr_animation_table + kWatchRaiseAnim), 0,
                          0.0f, 0.5f * watch_transition_time, 0.0f);
    r->handAnimState = 0;
}

void tavoviewFreeWatchHandModels() {
    for (int32_t i = 0; i < 4; ++i) freeHand(g_playerPointers[i], i);
}

Gfx* tavoviewRenderWatchHandIfShown(Gfx* gdl) {
    const PlayerRecord* r = g_CurrentPlayer;
    return r && r->watchState && r->watchHandVisible ? tavoviewRenderWatchHand(gdl) : gdl;
}

// The early returns hand back the original cursor, which abandons commands already written after
// it. They all come before matrix_push_fixed_scale, so push and pop stay paired.
Gfx* tavoviewRenderWatchHand(Gfx* gdl) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r || !gdl || !r->handItemHeader[1].root || !r->watchHandModel) return gdl;
    ModelInstance* instance = r->watchHandModel;
    ModelFileHeader* header = instance->header;
    ModelNode* face = modelGetSwitchNodeSafe(header, kFaceSwitch);
    if (!face || !r->watchHandMatrices || !r->worldToCameraMtx) return gdl;
    Gfx* g = gdl;
    if (r->handModelBuffer[1] && size_item_buffer[1] > 0) {
        gfx_register_qzo_dl_region(r->handModelBuffer[1], size_t(size_item_buffer[1]));
        gfx_register_weapon_dl_region(r->handModelBuffer[1], size_t(size_item_buffer[1]));
    }
    // 1.
    if (uint8_t* run = modelNodeOwnRwBytes(instance, face)) *run = uint8_t(r->outsideWatchMenu);
    // 2. The watch's own projection.
    auto* projection = static_cast<Mtxf*>(dynAllocate(sizeof(Mtxf)));
    if (!projection) return gdl;
    uint16_t norm = 0;
    guPerspectiveF(projection, &norm, tavoviewGetWatchZoomFovy(), kAspect, kNear, kFar, 1.0f);
    g = gfxPutWords(g, qzo::kPerspNormalize, norm);
    g = gfxPutWords(g, qzo::kLoadProjection | qzo::kMatrixFloat, gfx_pointer_word(projection));
    // 3. The root below the eye, turned with the player.
    const Coord3d o = r->headRestOffset;
    // Places the root 12 units further back along the facing direction than the head offset.
    // Facing (0,0,1) with an offset of x 2 and z 5 moves it by 2 in x and -7 in z.
    const float forward = o.z - 12.0f;
    const Coord3d f = r->facingDir;
    const Coord3d place = {r->collisionPos.x + o.x * f.z + forward * f.x, r->collisionPos.y + o.y,
                           r->collisionPos.z - o.x * f.x + forward * f.z};
    Mtxf turn;
    matrix_4x4_set_position_and_rotation_around_y(&place, (360.0f - r->yaw) * gmath::kPi / 180.0f, &turn);
    Mtxf base = mtx4Then(turn, *r->worldToCameraMtx);
    // 4.
    seems_to_load_cuff_microcode(instance, header, kSleeveSwitch);
    const int32_t count = modelGetRenderPosCountForObject(header);
    Mtxf* m = r->watchHandMatrices;
    // Gives a defined value to any matrix the joint calculation does not write.
    for (int32_t i = 0; i < count; ++i) matrix_4x4_set_identity(&m[i]);
    instance->renderPos = m;
    ModelRenderContext context{};
    context.baseMtx = &base;
    context.mtxList = m;
    subcalcmatrices(&context, instance);
    // 5. Every matrix follows the root to its blended place.
    Coord3d watchPoint{};
    switchPosition(header, 0, &watchPoint);
    const float frame = r->handAnimFrame;
    // A copy, since m[0] is replaced below while the inverse still needs the old root.
    const Mtxf animated = m[0];
    // The blend is complete at frame 20; frame 5 gives 0.25.
    const Mtxf root = raiseBlend(r, animated, watchPoint, instance->scale, std::min(1.0f, frame / 20.0f));
    Mtxf inverse;
    matrix_4x4_invert(&animated, &inverse);
    // Undoes the animated root, then applies the blended one, so the other joints keep their pose
    // relative to the root.
    const Mtxf rebase = mtx4Then(inverse, root);
    for (int32_t i = 1; i < count; ++i) m[i] = mtx4Then(m[i], rebase);
    if (count > 0) m[0] = root;
    // 6. The clock hands.
    float angles[3];
    tavoviewWatchHandAngles(watch_time_0, angles);
    for (int32_t n = 0; n < 3; ++n) {
        Coord3d p{};
        ModelNode* node = modelGetSwitchNodeSafe(header, n);
        const int32_t index = modelFindNodeMtxIndex(node, 0);
        // A hand without a node, position or valid matrix index is skipped and keeps the matrix
        // from step 5.
        if (!node || !switchPosition(header, n, &p) || index < 0 || index >= count) continue;
        Mtxf spin;
        matrix_4x4_set_rotation_around_y(angles[n], &spin);
        // Spin comes first, about the hand's own pivot, then the move to its place on the watch.
        // The other way round, the hand would swing about the model's origin.
        m[index] = mtx4Then(mtx4Then(spin, mtx4At(p)), root);
    }
    // 7. The list reads the matrices after the frame is built, from the frame arena.
    Mtxf* frameMatrices = modelAllocRenderPosForObject(header);
    if (!frameMatrices) return gdl;
    std::copy(m, m + count, frameMatrices);
    // The working buffer is rewritten on the next draw, so the instance must point at this frame's
    // copy before subdraw runs.
    instance->renderPos = frameMatrices;
    // In these two states a fixed light replaces the player's weapon shade, and the page is told
    // it is open.
    const bool open = r->watchState == 5 || r->watchState == 12;
    const uint8_t* shade = r->weaponShade;
    const uint8_t light[4] = {kOpenLight, kOpenLight, kOpenLight, kOpenLight};
    const uint8_t* c = open ? light : shade;
    context.gdl = g;
    context.zbufEnabled = 0;
    context.passFlags = 3;
    context.renderModeKind = 4;
    // Packs red, green, blue and alpha from the top byte down; the open light gives 0xCDCDCDCD.
    context.colourWord = uint32_t(c[0]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | c[3];
    context.cullMode = 3;
    matrix_push_fixed_scale();
    subdraw(&context, instance);
    g = context.gdl;
    // Loaded again so that the page uses the watch's projection whatever the model's draw left in
    // place.
    g = gfxPutWords(g, qzo::kLoadProjection | qzo::kMatrixFloat, gfx_pointer_word(projection));
    // 8. The page on the face.
    Coord3d page{};
    switchPosition(header, 2, &page);
    // Built from the switch's recorded position and the root, not from the second hand's matrix,
    // so the page does not spin with that hand.
    const Mtxf pageMtx = mtx4Then(mtx4At(page), root);
    // Without room for the matrix the page is left out, but the steps after it still run.
    if (MtxFixed* fixed = dynAllocateMatrix()) {
        guMtxF2L(&pageMtx, fixed);
        gfx_ptr_token(fixed);
        g = lvMenuHooks().draw_watch_menu(g, fixed, open ? 1 : 0);
    }
    if (sw::HALVO_TRACE_WATCH_PAGE_MTX.present())
        std::fprintf(stderr,
                     "[WATCH-PAGE-MTX] frame=%d root_row3=(%.2f,%.2f,%.2f,%.2f) switch2=(%.2f,%.2f,%.2f) "
                     "page_row3=(%.2f,%.2f,%.2f,%.2f)\n",
                     int(g_GlobalTimer), double(root.m[3][0]), double(root.m[3][1]), double(root.m[3][2]),
                     double(root.m[3][3]), double(page.x), double(page.y), double(page.z), double(pageMtx.m[3][0]),
                     double(pageMtx.m[3][1]), double(pageMtx.m[3][2]), double(pageMtx.m[3][3]));
    // 9.
    tavoviewTransformManyPosToViewMatrix(frameMatrices, count);
    matrix_pop_fixed_scale();
    return g;
}

// ---- The sleeve ----

int32_t seems_to_load_cuff_microcode(ModelInstance* instance, ModelFileHeader* header, int32_t firstSwitch) {
    const PlayerRecord* r = g_CurrentPlayer;
    if (!instance || !header || !r) return 0;
    if (sw::HALVO_DISABLE_CUFF_MICROCODE.present()) return 1;
    const int32_t costume = r->costume;
    const int32_t character = fileGetTavoForCurrentFolder();
    // Exactly one entry is true for costumes 0 to 8, and none for other values. Costume 8 depends
    // on the character: with character 1 it takes the third sleeve, switch 6 when counting from 4.
    const bool shown[6] = {
        costume == 3,
        costume == 1 || costume == 6 || costume == 7 || (costume == 8 && character != 1),
        costume == 5 || (costume == 8 && character == 1),
        costume == 0,
        costume == 2,
        costume == 4,
    };
    // Writes the zeros too, so a sleeve shown for an earlier costume is hidden.
    for (int32_t k = 0; k < 6; ++k) setSwitch(instance, header, firstSwitch + k, shown[k] ? 1 : 0);
    return 1;
}

// ---- The arcs ----

Gfx* tavoviewRenderHealthArmourArcs(Gfx* gdl) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r || !gdl) return gdl;
    PlayerLists& l = s_lists[playerIndex()];
    registerLists(l);
    buildArc(l.armour, r->armourArc, 1, r->shownArmour);
    buildArc(l.health, r->healthArc, -1, r->shownHealth);
    MtxFixed* projection = dynAllocateMatrix();
    MtxFixed* view = projection ? dynAllocateMatrix() : nullptr;
    // Checked before any command is written, so a full arena leaves the caller's list as it was.
    if (!projection || !view) return gdl;
    guOrtho(projection, -800.0f, 800.0f, -600.0f, 600.0f, -100.0f, 1000.0f, 1.0f);
    // Looks straight down from y = 500 with -z as screen up, so the arcs lie in the xz plane, in a
    // view 1600 units wide and 1200 high.
    guLookAt(view, 0.0f, 500.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f);
    gfx_ptr_token(projection);
    gfx_ptr_token(view);
    Gfx* g = gdl;
    g = gfxPutWords(g, qzo::kLoadProjection, gfx_pointer_word(projection));
    g = gfxPutWords(g, qzo::kLoadModelview, gfx_pointer_word(view));
    // A flat, untextured, opaque state in the primitive colour.
    constexpr uint32_t kGeometry = 0x00062205u; // z-buffer, shading, both culls, lighting
    g = gfxPutWords(g, qzo::kPipeSync, 0);
    g = gfxPutWords(g, qzo::kClearGeometry, kGeometry);
    g = gfxPutWords(g, qzo::kCycleType, qzo::kCycle1);
    g = gfxPutWords(g, qzo::kTexturePersp, qzo::kPerspOff);
    g = gfxPutWords(g, qzo::kRenderMode, 0x00504240u);
    g = gfxPutWords(g, qzo::kCombinePrimitive.w0, qzo::kCombinePrimitive.w1);
    g = gfxPutWords(g, qzo::kPrimColor, 0xE6E6E600u);
    // The command carries the list's address, so what appears is whatever the static list holds
    // when the command runs.
    g = gfxPutWords(g, qzo::kCall, gfx_pointer_word(l.armour));
    g = gfxPutWords(g, qzo::kCall, gfx_pointer_word(l.health));
    g = gfxPutWords(g, qzo::kPipeSync, 0);
    // Turns all the cleared bits on, whether or not they were set before the arcs.
    g = gfxPutWords(g, qzo::kSetGeometry, kGeometry);
    // Puts the player's own matrices back for later drawing; a null one is skipped.
    if (r->projMtxFixed) {
        gfx_ptr_token(r->projMtxFixed);
        g = gfxPutWords(g, qzo::kLoadProjection, gfx_pointer_word(r->projMtxFixed));
    }
    if (r->viewMtxFixed) {
        gfx_ptr_token(r->viewMtxFixed);
        g = gfxPutWords(g, qzo::kLoadModelview, gfx_pointer_word(r->viewMtxFixed));
    }
    return g;
}
