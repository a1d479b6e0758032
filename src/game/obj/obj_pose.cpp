// obj_pose.cpp -- per-frame appearance of objects that do not move themselves: tinted glass fading with
// the viewer's distance and closing its portal when opaque, the tank's turret and gun with the turret's
// footprint, and a hanging monitor's screens.
#include <cmath>

#include "game/bg/bg.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_trace.h"

namespace {

constexpr int32_t kOpaque = 255;
constexpr int32_t kTankParts = 4;
constexpr int32_t kMonitorScreens = 4;

// A turret angle used negated, in [0, 2 pi).
float negatedTurn(float a) { return a > 0.0f ? gmath::kTwoPi - a : -a; }

} // namespace

void tintedGlassUpdateOpacity(TintedGlassObject* glass) {
    ObjectRecord& o = glass->base;
    PropRecord* viewer = currentPlayerGetProp();
    // Without a viewer both the opacity and the portal stay as they were.
    if (!viewer) return;
    const Coord3d& p = viewer->pos;
    const Coord3d& g = o.runtimepos;
    const float d = std::sqrt((g.x - p.x) * (g.x - p.x) + (g.y - p.y) * (g.y - p.y) + (g.z - p.z) * (g.z - p.z));
    const float tint = float(glass->tint), cull = float(glass->cull);
    // unk90 serves as the opacity up close, as a fraction of 1.
    const int32_t nearest = int32_t(glass->unk90 * 255.0f);
    // Testing for an empty range first keeps the division below from a zero divisor; the glass
    // then switches at the tint distance in one step. With tint 100, cull 300 and unk90 0.5, the
    // opacity is 127 at distance 50, 191 at 200 and 255 from 300 on.
    if (!(cull > tint)) glass->opacity = d > tint ? kOpaque : nearest; // no range to fade over
    else if (d > cull) glass->opacity = kOpaque;
    else if (d >= tint) glass->opacity = int32_t(((d - tint) * (1.0f - glass->unk90) / (cull - tint) + glass->unk90) * 255.0f);
    else glass->opacity = nearest;
    const int32_t single = getPlayerCount() == 1 ? 1 : 0;
    tintedGlassTracePrintf("update obj=%d pad=%d pos=(%.2f,%.2f,%.2f) tint=%d cull=%d unk90=%.4f opacity=%d portal=%d "
                           "player_single=%d",
                           int(o.modelnum), int(o.pad), double(g.x), double(g.y), double(g.z), int(glass->tint),
                           int(glass->cull), double(glass->unk90), int(glass->opacity), int(glass->portal), single);
    // Another player may stand behind the glass, so only a lone player's view closes the portal.
    if (single && glass->portal >= 0) bgToggleDataPortalsContrlBytes1Bit1(glass->portal, glass->opacity == kOpaque ? 0 : 1);
}

// The root matrix m[0] must be set before this call. Each part is built on its parent's finished
// matrix: part 1 on the root, parts 2 and 3 on part 1, part 4 on part 3.
void tankUpdatePartMatrices(TankObject* tank) {
    ObjectRecord& o = tank->base;
    ModelInstance* model = o.model;
    ModelFileHeader* header = model ? model->header : nullptr;
    if (!header || !model->renderPos) return;
    Mtxf* m = model->renderPos;
    const int32_t count = modelGetRenderPosCount(model);
    ModelNode* parts[kTankParts + 1] = {};
    // Matrix 0 is the root's, so parts 1 to 4 need at least five matrices.
    bool whole = count > kTankParts;
    // The lookup stands before the && so that it runs for each part even after one was missing;
    // the trace below prints all four.
    for (int n = 1; n <= kTankParts; ++n) whole = (parts[n] = modelGetSwitchNodeSafe(header, n)) != nullptr && whole;
    const ModelNodeBboxRecord* box =
        static_cast<const ModelNodeBboxRecord*>(modelGetSwitchDataSafe(header, 6, sizeof(ModelNodeBboxRecord)));
    // Switch 6 is the preferred source of the footprint's box; the model's general box stands in
    // when that gives nothing.
    if (!box) box = chrobjGetBboxFromObjFile(header);
    const char* name = header->name ? header->name : "<unnamed>";
    if (!whole || !box) {
        // Gives the parts defined matrices in place of stale ones. The root is left alone, and the
        // collision block keeps its last footprint.
        for (int32_t i = 1; i < count; ++i) matrix_4x4_set_identity(&m[i]);
        vehiclePoseTracePrintf("kind=tank name=%s model=%p layout=missing obj=%p switches=%p numSwitches=%d "
                               "matrices=%d render_pos=%p safe1=%p safe2=%p safe3=%p safe4=%p bbox=%p",
                               name, static_cast<void*>(header), static_cast<void*>(tank),
                               static_cast<void*>(header->switches), int(header->switchCount), int(count),
                               static_cast<void*>(m), static_cast<void*>(parts[1]), static_cast<void*>(parts[2]),
                               static_cast<void*>(parts[3]), static_cast<void*>(parts[4]),
                               static_cast<const void*>(box));
        return;
    }
    Mtxf turn;
    // An angle of 0.5 is passed as about 5.78, and -0.5 as 0.5.
    matrix_4x4_set_rotation_around_y(negatedTurn(tank->turret_y), &turn);
    objLeafMatrix(m[0], parts[1], turn, &m[1]);
    matrix_4x4_set_rotation_around_x(negatedTurn(tank->turret_x), &turn);
    // Built on part 1, so the gun follows the turret's turn and adds its own tilt about x. Part 4
    // next needs this result.
    objLeafMatrix(m[1], parts[3], turn, &m[3]);
    matrix_4x4_set_rotation_around_y(gmath::kPi / 2.0f, &turn);
    objLeafMatrix(m[3], parts[4], turn, &m[4]);
    matrix_4x4_set_identity(&turn);
    objLeafMatrix(m[1], parts[2], turn, &m[2]);
    if (tank->tankBlock) {
        Mtxf world = m[1];
        // The part matrices are relative to the camera but collision works in world space, so the
        // turret's matrix is taken back first. If there is no camera matrix, it is used as it
        // stands.
        if (const Mtxf* camToWorld = currentPlayerGetMatrix10D4()) matrix_4x4_multiply(camToWorld, &m[1], &world);
        int32_t points = 0;
        // The points go to the tank's own footprint array; the block gets only their count here,
        // and its height range is not touched.
        chrpropModelBboxToFootprint(box, &world, reinterpret_cast<PlanePoint*>(tank->footprint), &points);
        tank->tankBlock->count = uint32_t(points);
    }
    // Only the low byte of firing is kept. Switch 7 receives it and switch 8 receives 0; a model
    // lacking either node or its data skips that write.
    const uint8_t flags[2] = {uint8_t(tank->firing & 0xFF), 0};
    for (int k = 0; k < 2; ++k)
        if (ModelNode* node = modelGetSwitchNodeSafe(header, 7 + k))
            if (auto* rw = static_cast<uint8_t*>(modelGetNodeRwData(model, node))) *rw = flags[k];
    vehiclePoseTracePrintf("kind=tank name=%s model=%p layout=ok matrices=%d firing=%d turret_y=%.4f turret_x=%.4f "
                           "slot0_t=(%.2f,%.2f,%.2f) slot1_t=(%.2f,%.2f,%.2f)",
                           name, static_cast<void*>(header), int(count), int(tank->firing), double(tank->turret_y),
                           double(tank->turret_x), double(m[0].m[3][0]), double(m[0].m[3][1]), double(m[0].m[3][2]),
                           double(m[1].m[3][0]), double(m[1].m[3][1]), double(m[1].m[3][2]));
}

void hangingMonitorUpdatePartMatrices(ObjectRecord* monitor) {
    ModelInstance* model = monitor->model;
    ModelFileHeader* header = model ? model->header : nullptr;
    // The four screens use matrices 1 to 4 after the root's, so a count of exactly four is too
    // few.
    if (!header || !model->renderPos || header->switchCount < kMonitorScreens ||
        modelGetRenderPosCount(model) <= kMonitorScreens)
        return;
    ModelNode* screens[kMonitorScreens];
    // All four nodes are looked up before any matrix is written, so a model missing one is left
    // entirely unchanged.
    for (int n = 0; n < kMonitorScreens; ++n)
        if (!(screens[n] = modelGetSwitchNodeSafe(header, n))) return;
    Mtxf still;
    matrix_4x4_set_identity(&still);
    // Switch n drives matrix n + 1. The screens do not turn by themselves; each simply follows the
    // root.
    for (int n = 0; n < kMonitorScreens; ++n) objLeafMatrix(model->renderPos[0], screens[n], still, &model->renderPos[n + 1]);
}
