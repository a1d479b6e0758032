// gun_fprender.cpp -- the current player's held weapons drawn over the view: each hand's model loaded
// and prepared, the chrome weapons' lights, the screen of weapons that carry one, the weapon's own
// projection, the launcher's rocket and the hand's beam.
#include <cstdint>

#include "formats/gfx_qzo_words.h"
#include "game/dyn/dyn.h"
#include "game/gu/gu.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/tavoview/tavoview.h"
#include "game/tex/tex.h"
#include "game/vi/vi.h"
#include "platform/config/settings_storage.h"
#include "platform/env/switches.h"
#include "renderer/gfx_command.h"
#include "renderer/gfx_public.h"

namespace {

// These two item numbers change the drawing order and content below. The watch laser's beam is
// recorded after the hand's model instead of before it, and the launcher brings its own screen
// image and a separate rocket model.
constexpr int32_t kWatchLaser = 23, kRocketLauncher = 25;
// One pair of clip distances feeds both the weapon projection and its normalisation word. The two
// must stay in step, so change them here and not at one of the uses.
constexpr float kNear = 1.0f, kFar = 300.0f;

// When the frame arena is full the projection falls back to one record per player, never shared: the
// lists are interpreted after every view is built.
Mtxf s_weaponProjFallback[4];

// Items 2, 3 and 18 to 21 get the reflection lights and the look-at record set before they are
// drawn.
bool chrome(int32_t item) { return (item >= 18 && item <= 21) || item == 2 || item == 3; }

// Rule of the load request: the loaded item cancels a countdown, another one starts it.
void requestModel(PlayerRecord* p, int32_t h, int32_t item) {
    if (p->handModelState[h] >= 0) p->handModelState[h] = -1;
    p->pendingModelItem[h] = item;
}

// The display list keeps the address of this matrix and reads it after the function has returned,
// so a local variable would not do. A player number outside 0 to 3 uses the first fallback record.
Mtxf* weaponProjection(int32_t player) {
    if (auto* m = static_cast<Mtxf*>(dynAllocate(sizeof(Mtxf)))) return m;
    return &s_weaponProjFallback[player >= 0 && player < 4 ? player : 0];
}

} // namespace

const GunReflectionLights gunReflectionLights = {
    {150, 150, 150, 0, 150, 150, 150, 0}, {255, 255, 255, 0, 255, 255, 255, 0}, {-78, 77, 46, 0}, {}};

// Scales the preferred angle by how far the world view is narrowed or widened from its base. With
// a preference of 50, a base of 60 and a zoomed view of 30, the weapon gets 50 * 30 / 60 = 25. A
// base of zero or less leaves the preference unscaled.
float gunWeaponFovY(float worldFovY, float baseFovY) {
    // Written as a negated test so that NaN, like zero or a negative preference, makes the weapon
    // follow the world view.
    if (!(g_pcViewmodelFov > 0.0f)) return worldFovY;
    return g_pcViewmodelFov * (baseFovY > 0.0f ? worldFovY / baseFovY : 1.0f);
}

// Handles hand 0 and then hand 1: ask for the model, prepare it, then record its commands. The
// list pointer moves with each command, so the caller must go on from the returned pointer.
// Without a current player the list comes back unchanged.
Gfx* gunRenderFirstPersonWeapon(Gfx* gdl) {
    PlayerRecord* p = g_CurrentPlayer;
    if (!p || !gdl) return gdl;
    const bool skipProjection = sw::HALVO_SKIP_FP_WEAPON_PROJECTION.present();
    const bool skipRender = sw::HALVO_SKIP_FP_WEAPON_RENDER.present();
    Gfx* g = gdl;
    for (int32_t h = 0; h < 2; ++h) {
        HandRecord& r = p->hands[h];
        const int32_t item = gunHandItem(r);
        // 1, 2.
        if (item != 0 && !p->handModelHidden[h] && p->pendingModelItem[h] < 0 && p->handModelItem[h] != item)
            requestModel(p, h, item);
        // Tested after the load request, so a hand that is not shown yet still gets its model on
        // the way.
        if (!r.modelShown) continue;
        // 3.
        ModelFileHeader* header = &p->handItemHeader[h];
        if (header->root) {
            // A prepared instance is reused while it still points at this hand's matrices and was
            // built from this slot's header. If either differs it is prepared again, and a failure
            // hides the hand.
            const bool current = r.fpInstance && r.fpRenderMatrices && r.fpInstance->renderPos == r.fpRenderMatrices &&
                                 r.fpBuiltHeader == header;
            if (!current && !portPrepareFirstPersonWeaponModel(&r, h, item, header, &r.weaponViewPose)) r.modelShown = 0;
            if (header->root && p->handModelBuffer[h] && size_item_buffer[h] != 0) {
                gfx_register_qzo_dl_region(p->handModelBuffer[h], size_t(size_item_buffer[h]));
                gfx_register_weapon_dl_region(p->handModelBuffer[h], size_t(size_item_buffer[h]));
            }
            if (!r.modelShown) continue;
        }
        // 4.
        if (!r.fpBuiltHeader || !r.fpInstance) continue;
        ModelInstance* instance = r.fpInstance;
        // Drawing goes by the header the instance was built from. When the slot's header has no
        // root, the preparation above is skipped and an instance the hand still holds is drawn.
        ModelFileHeader* built = r.fpBuiltHeader;
        // 5. The beam, and the chrome weapons' reflections.
        if (item != kWatchLaser) g = gunRenderBeam(g, &r.beam, 0);
        if (chrome(item)) {
            LookAtRecord* look = currentPlayerGetMatrix10E4();
            g = gfxPutWords(g, qzo::kNumLights, 0x80000040u);
            g = gfxPutWords(g, qzo::kLight1, gfx_pointer_word(gunReflectionLights.colour));
            g = gfxPutWords(g, qzo::kLight2, gfx_pointer_word(gunReflectionLights.ambient));
            g = gfxPutWords(g, qzo::kLookAtX, gfx_pointer_word(look));
            g = gfxPutWords(g, qzo::kLookAtY, gfx_pointer_word(look ? &look->l[1] : nullptr));
        }
        // 6. The screen some weapons carry.
        if (built->switchCount > 16) {
            // A count above 16 vouches for entry 16 but not for 17, so both are looked up and both
            // must exist.
            ModelNode* screen = modelGetSwitchNodeSafe(built, 16);
            ModelNode* lit = modelGetSwitchNodeSafe(built, 17);
            if (screen && lit) {
                // The byte belongs to this instance's own data, not to the model, and is set again
                // at each draw. A node without such data is passed over.
                if (uint8_t* run = modelNodeOwnRwBytes(instance, lit)) *run = 1;
                if (item == kRocketLauncher) {
                    // The image must be in the controller's slot before the next call turns the
                    // controller into commands.
                    save_img_index_to_obj_ani_slot(&g_UnknownAnimController, gfx_pointer_word(crosshairimage));
                    g = process_monitor_animation_microcode(instance, screen, &g_UnknownAnimController, g, 0, 4);
                } else {
                    g = process_monitor_animation_microcode(instance, screen, &g_TaserAnimController, g, 0, 1);
                }
            }
        }
        // 7.
        ModelRenderContext context{};
        context.zbufEnabled = 0;
        context.passFlags = 3;
        context.renderModeKind = 4;
        // Packs the four shade bytes with the first on top: 0x10, 0x20, 0x30, 0xFF become
        // 0x102030FF. The casts come before the shifts so that a first byte of 128 or more does
        // not shift into a sign bit.
        context.colourWord = uint32_t(p->weaponShade[0]) << 24 | uint32_t(p->weaponShade[1]) << 16 |
                             uint32_t(p->weaponShade[2]) << 8 | p->weaponShade[3];
        context.cullMode = 3;
        // 8. The weapon's own projection, written per draw.
        g = gfxPutWords(g, qzo::kPerspNormalize, matrix_perspective_norm(kNear, kFar));
        float fovy = gunWeaponFovY(p->c_perspfovy, tavoviewGetBaseFovY());
        float aspect = p->c_perspaspect;
        // Catches zero, negative and NaN angles. The aspect is taken from the view data only if it
        // is not positive either.
        if (!(fovy > 0.0f) && g_ViBackData) {
            fovy = g_ViBackData->fovy;
            if (!(aspect > 0.0f)) aspect = g_ViBackData->aspect;
        }
        Mtxf* projection = weaponProjection(get_cur_playernum());
        uint16_t norm = 0;
        guPerspectiveF(projection, &norm, fovy, aspect, kNear, kFar, 1.0f);
        if (!skipProjection) g = gfxPutWords(g, qzo::kLoadProjectionFloat, gfx_pointer_word(projection));
        // 9.
        matrix_push_fixed_scale();
        // 10. The launcher's rocket.
        if (item == kRocketLauncher && r.rocketObject) {
            auto* rocket = static_cast<ObjectRecord*>(r.rocketObject);
            if (!skipRender && rocket->model) {
                // The context carries the list pointer into the draw and back out. Going on with
                // the old pointer would overwrite the commands just recorded.
                context.gdl = g;
                subdraw(&context, rocket->model);
                g = context.gdl;
                tavoviewTransformManyPosToViewMatrix(rocket->model->renderPos, modelGetRenderPosCount(rocket->model));
            }
            // Cleared after the draw, so a rocket just launched is still shown in the hand this
            // once. The hand drops its pointer here without freeing the object.
            if (r.rocketLaunched) r.rocketObject = nullptr;
        }
        // 11-13. Mirrored left-hand models cull their front faces.
        const bool mirrored = (get_ptr_item_statistics(item)->flags & ITEM_FLAG_MIRROR_LEFT) != 0;
        if (mirrored) {
            g = gfxPutWords(g, qzo::kClearGeometry, qzo::kGeomCullBoth);
            if (h == 1) context.cullMode = 2;
        }
        // Nothing between the matrix push above and the pop below leaves the loop body, which
        // keeps the pair balanced. Keep it so when adding an early exit.
        if (!skipRender) {
            context.gdl = g;
            subdraw(&context, instance);
            g = context.gdl;
            tavoviewTransformManyPosToViewMatrix(instance->renderPos, modelGetRenderPosCount(instance));
        }
        if (mirrored) g = gfxPutWords(g, qzo::kClearGeometry, qzo::kGeomCullBoth);
        // 14.
        matrix_pop_fixed_scale();
        // Puts back the view's own normalisation, which the weapon's near and far planes replaced.
        g = gfxPutWords(g, qzo::kPerspNormalize, viGetPerspNorm());
        // 15. The watch laser's beam over the watch.
        if (item == kWatchLaser) g = gunRenderBeam(g, &r.beam, 0);
    }
    return g;
}
