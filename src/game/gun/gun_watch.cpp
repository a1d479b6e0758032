// gun_watch.cpp -- the watch menu's item and controller models drawn through a borrowed hand slot, the
// item table's watch-page getters, and small weapon services: the key analyser, the ear whistle, the
// change swing's pivot depth and the shot-hit hooks of the debug hit editor.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "formats/gfx_qzo_words.h"
#include "game/deb/debmenu.h"
#include "game/dyn/dyn.h"
#include "game/gu/gu.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/joy/joy.h"
#include "game/lang/lang.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/player/player.h"
#include "game/random/random.h"
#include "game/snd/snd.h"
#include "game/tavoview/tavoview.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_command.h"

// The texture number last passed to either hit hook, stored whether or not the debug flags are on.
int32_t g_DebugHitTextureNum = 0;

namespace {

constexpr int32_t kLastItem = 88;
// The item id whose model the controller page borrows hand 1's slot for.
constexpr int32_t kController = 85;
constexpr uint32_t kWhite = 0xFFFFFF00u;
// The state analyzeHLVKey puts into both hands' nextState to start an item change.
constexpr int32_t kChangeLowering = 5;
constexpr int16_t kKeyAnalyserSound = 245;
constexpr TextId kKeyFound = 39128, kNoKey = 39129;
constexpr int16_t ear_whistle_sounds[5] = {164, 165, 166, 167, 168};
constexpr const char* kSoundTag = "src/game/gun";
constexpr float kDegrees = gmath::kPi / 180.0f;

// The bad controller header is reported once (the game's reset restarts it).
LogBudget s_badWatchHeaderLines{LogArea::Game, "watch_bad_controller_header", 1};

// The one place this file indexes gitem_structs, so a stray id cannot read past the table: both -1
// and 89 give entry 0.
const ItemEntry& entry(int32_t item) { return gitem_structs[item >= 0 && item <= kLastItem ? item : 0]; }

// Axis 0 is x and 1 is y; any other value turns around z.
Mtxf rotation(int axis, float radians) {
    Mtxf m;
    if (axis == 0) matrix_4x4_set_rotation_around_x(radians, &m);
    else if (axis == 1) matrix_4x4_set_rotation_around_y(radians, &m);
    else matrix_4x4_set_rotation_around_z(radians, &m);
    return m;
}
Mtxf identity() {
    Mtxf m;
    matrix_4x4_set_identity(&m);
    return m;
}

// The load request rule of a hand's model slot.
void request(PlayerRecord* p, int32_t h, int32_t item) {
    // A negative state with the right item still in the slot needs no load: setting it to 1 puts
    // the model back in use. Only a different item becomes a pending request.
    if (p->handModelState[h] < 0) {
        if (item == p->handModelItem[h]) p->handModelState[h] = 1;
        else p->pendingModelItem[h] = item;
    } else if (item != p->handModelItem[h]) {
        p->handModelState[h] = -1;
        p->pendingModelItem[h] = item;
    }
}

// Back to what the hand showed before the borrow.
void restore(PlayerRecord* p, int32_t h, int32_t saved) {
    HandRecord& r = p->hands[h];
    const bool hidden = p->handModelHidden[h] != 0;
    // A saved override is put back as it was. With none saved, the borrow is recognised by
    // overrideItem being set, and the held item's model is asked for again. A hidden hand gets its
    // override back without any model request.
    if (saved >= 0) {
        if (!hidden) request(p, h, saved);
        r.overrideItem = saved;
    } else if (r.overrideItem >= 0) {
        if (!hidden) request(p, h, r.heldItem);
        r.overrideItem = -1;
    }
}

bool switchPosition(ModelFileHeader* header, int32_t n, Coord3d* out) {
    return modelNodeRecordPosition(modelGetSwitchNodeSafe(header, n), out);
}

// Does nothing when the model has no such switch or the switch has no writable bytes, so callers
// may set numbers that a given model lacks. The value is cut to one byte.
void setSwitch(ModelInstance* instance, int32_t n, int32_t value) {
    if (uint8_t* run = modelNodeOwnRwBytes(instance, modelGetSwitchNodeSafe(instance->header, n))) *run = uint8_t(value);
}

// A temporary instance of the hand's model whose render matrices come from the frame arena, all
// identity; false when the arena is exhausted.
bool temporaryInstance(ModelFileHeader* header, ModelInstance* instance, int32_t* count) {
    Mtxf* matrices = modelAllocRenderPosForObject(header);
    if (!matrices) return false;
    *count = modelGetRenderPosCountForObject(header);
    // Callers fill in only some of the matrices, and the rest must still be valid when drawn.
    for (int32_t i = 0; i < *count; ++i) matrix_4x4_set_identity(&matrices[i]);
    // Must come before the allocation, which reads the rwDataLen computed here.
    modelCalculateRwDataLen(header);
    // A negative length counts as 0. A length of 10 asks for 10 * 8 + 256 = 336 bytes.
    auto* rw = static_cast<uint32_t*>(dynAllocate(uint32_t(std::max<int16_t>(header->rwDataLen, 0)) * 8 + 256));
    if (!rw) return false;
    *instance = ModelInstance{};
    modelInit(instance, header, rw);
    // Set after modelInit, so the instance ends up with the arena's matrices whatever modelInit
    // stored.
    instance->renderPos = matrices;
    return true;
}

// Draws the instance and leaves its matrices in the form the display list reads after the frame.
Gfx* draw(ModelRenderContext* context, ModelInstance* instance, Gfx* g, int32_t count) {
    context->gdl = g;
    subdraw(context, instance);
    // The matrices are converted in place, and only after subdraw has used them. An instance that
    // is to be drawn again therefore needs a fresh set, as the controller page gives it.
    matrix_push_fixed_scale();
    tavoviewTransformManyPosToViewMatrix(instance->renderPos, count);
    matrix_pop_fixed_scale();
    return context->gdl;
}

ModelRenderContext watchContext(bool zbuffer, int32_t opaqueKind, int32_t alpha, uint32_t colour) {
    ModelRenderContext c{};
    c.zbufEnabled = zbuffer ? 1 : 0;
    c.passFlags = 3;
    // Colour and alpha change fields with the mode. At 255 or more colourWord holds the colour; at
    // 128 the kind is 5, colourWord holds 128 and the colour moves to fogColour.
    if (alpha >= 255) {
        c.renderModeKind = uint32_t(opaqueKind);
        c.colourWord = colour;
    } else {
        c.renderModeKind = 5;
        c.colourWord = uint32_t(alpha);
        c.fogColour = colour;
    }
    return c;
}

// Each stick unit turns the model 0.6 degrees: x = 50 gives -30 degrees around z, and y = 50 gives
// -30 degrees around x.
Mtxf stickRotation(int8_t x, int8_t y) {
    return mtx4Then(rotation(2, -float(x) * 0.6f * kDegrees), rotation(0, -float(y) * 0.6f * kDegrees));
}

} // namespace

// ---- The controller's buttons ----

Mtxf gunWatchControllerButtonMatrix(int32_t node, uint16_t buttons, int8_t stickX, int8_t stickY, const float* positions,
                                   const Mtxf& view) {
    // Indexed by node. Nodes 2 and 3 have no mask because the stick reads its axes and node 3
    // tests four bits of its own below.
    static constexpr uint16_t kMask[13] = {0, 0x1000, 0, 0, 0x8, 0x4, 0x2, 0x1, 0x8000, 0x4000, 0x20, 0x10, 0x2000};
    // Each node has three floats, from index 19 for node 1 to indices 52..54 for node 12, so the
    // array must hold at least 55 values.
    const float* e = positions + 19 + 3 * (node - 1);
    Coord3d p = {e[0], e[1], e[2]};
    // The range test comes first so that kMask is never indexed outside its 13 entries.
    const bool held = node >= 1 && node <= 12 && kMask[node] && (buttons & kMask[node]);
    // These nodes show a press by sinking 10 units in y, away from the camera that the controller
    // page places above them. Nodes 3, 10, 11 and 12 turn instead.
    if (held && (node == 1 || (node >= 4 && node <= 9))) p.y -= 10.0f;
    // The stick turns around its own pivot, is moved into place and then viewed; it takes neither
    // tilt nor press.
    if (node == 2) return mtx4Then(mtx4Then(stickRotation(stickX, stickY), mtx4At(p)), view);
    Mtxf tilt = identity(), press = identity();
    switch (node) {
    case 3:
        tilt = rotation(0, -0.8975979f);
        // Within each pair of opposite bits the first one tested wins, while the two axes combine:
        // 0x800 with 0x200 gives -10 degrees around x, then 10 around z.
        if (buttons & 0x800) press = rotation(0, -10.0f * kDegrees);
        else if (buttons & 0x400) press = rotation(0, 10.0f * kDegrees);
        if (buttons & 0x200) press = mtx4Then(press, rotation(2, 10.0f * kDegrees));
        else if (buttons & 0x100) press = mtx4Then(press, rotation(2, -10.0f * kDegrees));
        break;
    case 10:
    case 11:
        tilt = rotation(0, 60.0f * kDegrees);
        // The two nodes share a tilt and turn in opposite directions when pressed.
        if (held) press = rotation(1, (node == 10 ? 10.0f : -10.0f) * kDegrees);
        break;
    case 12:
        tilt = rotation(2, gmath::kPi);
        if (held) press = rotation(0, -10.0f * kDegrees);
        break;
    // The other buttons have only the fixed tilt, since their press is already in p.y.
    default: tilt = rotation(0, -60.0f * kDegrees); break;
    }
    // The press comes before the tilt, so it acts in the button's own axes; after that the button
    // is moved to its position and viewed.
    return mtx4Then(mtx4Then(mtx4Then(press, tilt), mtx4At(p)), view);
}

// ---- Models on the watch pages ----

Gfx* set_enviro_fog_for_items_in_solo_watch_menu(Gfx* gdl, int32_t item, const Mtxf* matrix, int32_t alpha,
                                                  uint32_t colour) {
    // Hand 0's model slot is borrowed for the length of the call. The item is drawn only when a
    // model is ready there; otherwise the load is asked for and the display list comes back
    // unchanged, so the page has to keep calling until the model has arrived.
    PlayerRecord* p = g_CurrentPlayer;
    if (!p || !gdl) return gdl;
    constexpr int32_t h = 0;
    HandRecord& hand = p->hands[h];
    // Read before anything changes overrideItem, because restore needs the value from before the
    // borrow.
    const int32_t saved = hand.overrideItem;
    // 1.
    if (item == 30 || item == 23) item = 60;
    // 2.
    const int32_t loaded = p->handModelItem[h];
    bool ready;
    // A hidden hand makes no load request: the model already in the slot is used as it is,
    // provided its state is positive.
    if (p->handModelHidden[h]) {
        ready = loaded != 0 && p->handModelState[h] > 0;
    } else if (item != loaded) {
        // With item 5 both held and loaded, asking for 40 sets the state to -1 and pending to 40.
        // restore then asks for 5, which is still in the slot, so the state returns to 1 while 40
        // stays pending.
        request(p, h, item);
        hand.overrideItem = item;
        restore(p, h, saved);
        return gdl;
    } else {
        // The right model is still in the slot, so a negative state is simply turned back to 1. A
        // state of 0 is left alone and counts as not ready.
        if (p->handModelState[h] < 0) p->handModelState[h] = 1;
        ready = loaded != 0 && p->handModelState[h] != 0;
    }
    // Without this, restore would see no borrow when nothing was saved, and would not ask for the
    // held item's model again.
    hand.overrideItem = item;
    Gfx* g = gdl;
    ModelFileHeader* header = &p->handItemHeader[h];
    ModelInstance instance;
    int32_t count = 0;
    // 3, 4.
    if (ready && entry(item).modelHeader && !(get_ptr_item_statistics(item)->flags & ITEM_FLAG_NO_WATCH_MODEL) &&
        header->root && matrix && temporaryInstance(header, &instance, &count)) {
        Mtxf* m = instance.renderPos;
        const Mtxf& M = *matrix;
        // 5.
        gunSetFlashSwitches(&instance, 0);
        if (header->switchCount > 15) gunSetHeldThrowableSwitches(&instance, 1);
        setSwitch(&instance, 1, 0);
        // Each part needs the page matrix M in its own entry. Any entry not set from here on stays
        // identity and ignores the item's placement.
        if (count > 0) m[0] = M;
        Coord3d pos{};
        // This skeleton's two extra parts use matrix entries one below their switch numbers:
        // switch 4 fills m[3] and switch 5 fills m[4].
        if (header->skeleton == &skeleton_gun_revolver) {
            if (count > 3 && switchPosition(header, 4, &pos)) m[3] = mtx4Then(mtx4At(pos), M);
            if (count > 4 && switchPosition(header, 5, &pos)) m[4] = mtx4Then(mtx4At(pos), M);
        }
        for (int32_t n : {6, 7}) {
            // For these two switches the entry is looked up in the model. The result can be
            // negative or beyond count, so it is checked before the write.
            const int32_t index = modelFindNodeMtxIndex(modelGetSwitchNodeSafe(header, n), 0);
            if (index >= 0 && index < count && switchPosition(header, n, &pos)) m[index] = mtx4Then(mtx4At(pos), M);
        }
        for (int32_t n = 18; n <= 27; ++n) setSwitch(&instance, n, 1);
        modelUpdateAllRelations(&instance);
        // Only these items get the reflection lights and look-at vectors, which have to be in the
        // display list before the model's own commands. The words hold pointers, so the data must
        // stay in place until the list has been run.
        if ((item >= 18 && item <= 21) || item == 2 || item == 3) {
            LookAtRecord* look = currentPlayerGetMatrix10E4();
            g = gfxPutWords(g, qzo::kNumLights, 0x80000040u);
            g = gfxPutWords(g, qzo::kLight1, gfx_pointer_word(gunReflectionLights.colour));
            g = gfxPutWords(g, qzo::kLight2, gfx_pointer_word(gunReflectionLights.ambient));
            g = gfxPutWords(g, qzo::kLookAtX, gfx_pointer_word(look));
            // The null test keeps the address of the second vector from being formed from a null
            // record.
            g = gfxPutWords(g, qzo::kLookAtY, gfx_pointer_word(look ? &look->l[1] : nullptr));
        }
        // Switch 17 is turned off only in models that have switch 16 as well.
        if (modelGetSwitchNodeSafe(header, 16) && modelGetSwitchNodeSafe(header, 17)) setSwitch(&instance, 17, 0);
        ModelRenderContext context = watchContext(false, 4, alpha, colour);
        g = draw(&context, &instance, g, count);
    }
    // 6.
    restore(p, h, saved);
    return g;
}

// White with a variable alpha: values below 255 take the translucent branch of watchContext.
Gfx* gunRenderWatchItemAlpha(Gfx* gdl, int32_t item, const Mtxf* matrix, int32_t alpha) {
    return set_enviro_fog_for_items_in_solo_watch_menu(gdl, item, matrix, alpha, kWhite);
}
Gfx* gunRenderWatchItemOpaque(Gfx* gdl, int32_t item, const Mtxf* matrix) {
    return set_enviro_fog_for_items_in_solo_watch_menu(gdl, item, matrix, 255, kWhite);
}

// The order matters. The offset a comes before the three rotations, so they swing the item around
// the origin instead of its own centre; b then moves the turned result, and last places it on the
// page.
void gunComposeWatchItemMatrix(const Coord3d* a, const Mtxf* rotation1, const Mtxf* rotation2, const Mtxf* rotation3,
                               const Coord3d* b, const Mtxf* last, Mtxf* out) {
    *out = mtx4Then(mtx4Then(mtx4Then(mtx4Then(mtx4Then(mtx4At(*a), *rotation1), *rotation2), *rotation3), mtx4At(*b)), *last);
}

// Works like the item page but borrows hand 1's slot, and draws up to two views of the controller:
// the whole pad with its stick following the player's, then optionally the buttons from above.
// Until the model has loaded it only leaves a request and returns the list unchanged.
Gfx* gunRenderWatchControllerHand(Gfx* gdl, const Mtxf* matrix, int32_t alpha, int32_t withButtons,
                                  const float* positions, int32_t controller) {
    PlayerRecord* p = g_CurrentPlayer;
    if (!p || !gdl) return gdl;
    constexpr int32_t h = 1;
    HandRecord& hand = p->hands[h];
    const int32_t saved = hand.overrideItem;
    const int32_t loaded = p->handModelItem[h];
    bool shown = false;
    // 1.
    if (!p->handModelHidden[h]) {
        if (loaded == kController) {
            // This branch leaves overrideItem as it was. With no override set, restore finds
            // nothing to undo and the controller's model stays in the slot.
            if (p->handModelState[h] < 0) {
                p->handModelState[h] = 1;
                shown = true;
            } else {
                hand.overrideItem = kController;
                shown = p->handModelState[h] > 0;
            }
        } else {
            // The slot's current model is marked unusable and the controller's is requested. shown
            // stays false, so nothing is drawn on this call.
            if (p->handModelState[h] >= 0) p->handModelState[h] = -1;
            p->pendingModelItem[h] = kController;
            hand.overrideItem = kController;
        }
    } else {
        hand.overrideItem = kController;
        // A hidden hand may not request a load, so without a ready model the override is put back
        // by hand and the call ends here.
        if (p->handModelState[h] <= 0 || loaded == 0) {
            hand.overrideItem = saved >= 0 ? saved : -1;
            return gdl;
        }
        shown = true;
    }
    Gfx* g = gdl;
    ModelFileHeader* header = &p->handItemHeader[h];
    // 2.
    if (shown && (!header->switches || header->switchCount <= 13)) {
        // Only the message is limited to one. A model with fewer than 14 switches is refused on
        // every call, since switch 13 is needed below.
        if (s_badWatchHeaderLines.take()) {
            std::fprintf(stderr,
                         "[WATCH] Invalid left-hand model header for controller page: header=%p switches=%p "
                         "numSwitches=%d item=%d\n",
                         static_cast<void*>(header), static_cast<void*>(header->switches), int(header->switchCount),
                         int(loaded));
        }
        shown = false;
    }
    ModelInstance instance;
    int32_t count = 0;
    if (shown && matrix && header->root && temporaryInstance(header, &instance, &count)) {
        // 3.
        const Mtxf& M = *matrix;
        Mtxf* m = instance.renderPos;
        if (count > 0) m[0] = M;
        const int8_t stickX = joyGetStickX(int8_t(controller)), stickY = joyGetStickY(int8_t(controller));
        // Entry 0 is the root, and entries 1 to 12 are the moving parts in their resting places.
        // The test against count keeps a smaller model from writing past its matrices; a node
        // without a position keeps identity.
        for (int32_t n = 1; n <= 12 && n < count; ++n) {
            Coord3d pos{};
            if (!switchPosition(header, n, &pos)) continue;
            m[n] = n == 2 ? mtx4Then(mtx4Then(stickRotation(stickX, stickY), mtx4At(pos)), M) : mtx4Then(mtx4At(pos), M);
        }
        // 4.
        modelUpdateAllRelations(&instance);
        ModelRenderContext context = watchContext(true, 1, alpha, kWhite);
        g = draw(&context, &instance, g, count);
        // 5. The buttons, seen from above and pressed as the pad is.
        Mtxf* buttons = withButtons && positions ? modelAllocRenderPosForObject(header) : nullptr;
        // Null when the buttons were not asked for or the arena is exhausted; then only the first
        // view is drawn.
        if (buttons) {
            setSwitch(&instance, 13, 0);
            // The first set has been converted by draw and the display list still refers to it, so
            // the second view must have matrices of its own.
            instance.renderPos = buttons;
            for (int32_t i = 0; i < count; ++i) matrix_4x4_set_identity(&buttons[i]);
            buttons[0] = M;
            Mtxf view;
            // The camera looks straight down the y axis, so up has to be another axis; -z is used.
            const Coord3d eye = {-5, 2000, -168}, target = {-5, 0, -168}, up = {0, 0, -1};
            matrix_4x4_look_at(&view, &eye, &target, &up);
            const uint16_t held = joyGetButtons(int8_t(controller), 0xFFFF);
            for (int32_t n = 1; n <= 12 && n < count; ++n)
                buttons[n] = gunWatchControllerButtonMatrix(n, held, stickX, stickY, positions, view);
            // Run again because the instance now points at different matrices.
            modelUpdateAllRelations(&instance);
            g = draw(&context, &instance, g, count);
        }
    }
    // 6.
    restore(p, h, saved);
    return g;
}

Gfx* gunRenderWatchControllerHandOpaque(Gfx* gdl, const Mtxf* matrix, int32_t withButtons, const float* positions,
                                        int32_t controller) {
    return gunRenderWatchControllerHand(gdl, matrix, 255, withButtons, positions, controller);
}

// ---- The watch pages' columns of the item table (ids outside 0..88 read as item 0) ----

float get_vertical_position_solo_watch_menu_main_page_for_item(int32_t item) { return entry(item).watchVertical; }
float get_lateral_position_solo_watch_menu_main_page_for_item(int32_t item) { return entry(item).watchLateral; }
float get_depth_on_solo_watch_menu_page_for_item(int32_t item) { return entry(item).watchDepth; }
float get_xrotation_solo_watch_menu_for_item(int32_t item) { return entry(item).watchRotX; }
float get_yrotation_solo_watch_menu_for_item(int32_t item) { return entry(item).watchRotY; }
// The item is ignored here and in the next getter: the angle is the same for all of them.
float get_45_degree_angle(int32_t) { return 45.0f; }
float get_45_degree_angle_0(int32_t) { return 45.0f; }
const char* get_ptr_first_title_line_item(int32_t item) { return langGet(TextId(entry(item).titleLine1)); }
const char* get_ptr_second_title_line_item(int32_t item) { return langGet(TextId(entry(item).titleLine2)); }
const char* get_ptr_short_watch_text_for_item(int32_t item) { return langGet(TextId(entry(item).watchShortText)); }
const char* get_ptr_long_watch_text_for_item(int32_t item) { return langGet(TextId(entry(item).watchLongText)); }
float get_horizontal_offset_on_solo_watch_menu_for_item(int32_t item) { return entry(item).inventoryOffsetX; }
float get_vertical_offset_on_solo_watch_menu_for_item(int32_t item) { return entry(item).inventoryOffsetY; }
float get_depth_offset_solo_watch_menu_inventory_page_for_item(int32_t item) { return entry(item).inventoryDepth; }

// ---- Weapon services ----

void analyzeHLVKey() {
    PlayerRecord* p = g_CurrentPlayer;
    if (!p) return;
    // The outcome picks the message, the sound and the items requested below.
    const bool found = tavoinvHasHLVKey() != 0;
    hudmsgBottomShow(langGet(found ? kKeyFound : kNoKey));
    if (found) {
        p->keyAnalyserActive = 1;
        sndPlaySfxTagged(g_musicSfxBufferPtr, kKeyAnalyserSound, nullptr, kSoundTag, 0);
    }
    for (int32_t h = 0; h < 2; ++h) {
        HandRecord& r = p->hands[h];
        // Both hands go through an item change in either case. With the key, hand 0 asks for item
        // 61 and hand 1 for nothing; without it, each hand goes back to its own previousItem.
        r.nextState = kChangeLowering;
        r.requestedItem = found ? (h == 0 ? 61 : 0) : r.previousItem;
        r.holdLowered = 0;
    }
}

int32_t get_keyanalyzer_flag() { return g_CurrentPlayer ? g_CurrentPlayer->keyAnalyserActive : 0; }

void gunPlayEarWhistle(int32_t item) {
    // These two items are silent, and returning here also leaves the random sequence untouched.
    if (item == 22 || item == 23) return;
    // The divisor is the length of ear_whistle_sounds and must change with it.
    sndPlaySfxTagged(g_musicSfxBufferPtr, ear_whistle_sounds[randomGetNext() % 5], nullptr, kSoundTag, 0);
}

float gunGetSwitchPivotDepth(int32_t item) { return item == 25 ? -80.0f : -60.0f; }

int32_t recall_joy2_hits_edit_detail_edit_flag(int32_t, PropRecord*, int32_t texture) {
    // Both results are thrown away, but the calls advance the shared random sequence by two on
    // every hit, with the debug flags on or off. Removing them would shift every later random
    // result.
    randomGetNext();
    randomGetNext();
    g_DebugHitTextureNum = texture;
    return get_debug_joy2hitsedit_flag() || get_debug_joy2detailedit_flag();
}

int32_t recall_joy2_hits_edit_flag(int32_t, const Coord3d*, int32_t texture) {
    // Two discarded draws, as in the hook above, so both hooks move the random sequence by the
    // same amount.
    randomGetNext();
    randomGetNext();
    g_DebugHitTextureNum = texture;
    return get_debug_joy2hitsedit_flag();
}

void gunNullHitHook(const Coord3d*) {}

int32_t gunReturnZero() { return 0; }
