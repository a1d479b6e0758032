// model_matrix.cpp -- render matrices: their count and frame-arena allocation, the per-frame walk that
// builds them node by node while it re-evaluates the node relations (LOD bands, BSP order, switches,
// heads, tube view selectors), the relation appliers, matrix queries and their traces.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "game/dyn/dyn.h"
#include "game/math/gmath.h"
#include "game/math/quat.h"
#include "game/model/model.h"
#include "game/model/model_local.h"
#include "game/player/player_view.h"
#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "platform/os/os_devices.h"

// Called from groupMatrices with the matrix index and the finished main matrix, before the walk
// goes on to the nodes below. A change it makes in place therefore reaches whatever chains onto
// that matrix later. Null means no call.
ModelAimBoneCallback g_aimBoneCallback = nullptr;
// While nonzero, distanceRelation measures with distance 0, so LOD nodes whose near limit is 0
// show and those with a positive near limit are hidden.
int32_t g_ModelDistanceDisabled = 0;

namespace {

constexpr float kHalfFactor = 0.5f;
// Half angles below this take their stretch from sqrtTanPlusOne; from it upward the fixed factor
// kScaleDefault applies.
constexpr float kScaleThreshold = 0.890118f;
constexpr float kScaleDefault = 1.5f;

// Both switches are on whenever they are set, whatever their value ("0" included).
bool diagOn() { return sw::HALVO_RENDER_POS_DIAG.present(); }
bool guardTraceOn() { return sw::HALVO_TRACE_GUARD_MATRIX_WRITES.present(); }

// These types end the upward search of matrixOwner and are not entered by
// modelUpdateRelationsQuick. A new node type with its own matrix has to be added here, in
// mainIndex and in walkMatrices.
bool ownsMatrix(int type) {
    return type == MODELNODE_HEADER || type == MODELNODE_GROUP || type == MODELNODE_OP03 ||
           type == MODELNODE_GROUPSIMPLE;
}

// The main matrix index of a matrix-owning node (-1 without a record).
int32_t mainIndex(const ModelNode* n) {
    // The -1 ends up as a null matrix in matrixAt. The search does not go on to an owner further
    // up.
    if (!n->data) return -1;
    switch (modelNodeType(n)) {
    case MODELNODE_HEADER: return static_cast<const ModelNodeHeaderRecord*>(n->data)->matrix;
    case MODELNODE_GROUP:
    case MODELNODE_OP03: return static_cast<const ModelNodeGroupRecord*>(n->data)->mainMatrix;
    case MODELNODE_GROUPSIMPLE: return static_cast<const ModelNodeGroupSimpleRecord*>(n->data)->matrix;
    default: return -1;
    }
}

// The first matrix-owning node from `from` upward, or null.
ModelNode* matrixOwner(ModelNode* from) {
    // The search includes `from` itself, so a caller that wants the matrix above a node has to
    // start at the node's parent.
    for (ModelNode* n = from; n; n = n->parent)
        if (ownsMatrix(modelNodeType(n))) return n;
    return nullptr;
}

// The instance's matrix at an index; null for a negative index, one past the instance's count, or
// no matrices this frame.
Mtxf* matrixAt(ModelInstance* instance, int32_t index) {
    // With a count of 20 the valid indices are 0 to 19. The count comes from the header and may be
    // worked out by this very call if nothing has asked for it yet.
    if (!instance || !instance->renderPos || index < 0 || index >= modelGetRenderPosCount(instance)) return nullptr;
    return instance->renderPos + index;
}

// The nearest matrix from `from` upward; null when none owns one or its index is negative.
Mtxf* nearestMatrix(ModelInstance* instance, ModelNode* from) {
    ModelNode* o = matrixOwner(from);
    return o ? matrixAt(instance, mainIndex(o)) : nullptr;
}

// The matrix a node's own matrix is chained onto: the nearest one above it, or the base matrix for
// a node without parent.
Mtxf* parentMatrix(const ModelRenderContext* ctx, ModelInstance* instance, ModelNode* node) {
    // Only a node without parent gets the base matrix. A node that has a parent but no usable
    // matrix above it gets null, and store then writes its local matrix unchained.
    if (!node->parent) return ctx ? ctx->baseMtx : nullptr;
    return nearestMatrix(instance, node->parent);
}

// Uses the three axis components of a matrix row; the fourth is ignored.
float dot(const float* row, const Coord3d& v) { return row[0] * v.x + row[1] * v.y + row[2] * v.z; }

// Rounding can push a cosine slightly past 1, for which an arc cosine has no result, so values are
// clamped before they reach acosf.
float clampUnit(float v) { return std::clamp(v, -1.0f, 1.0f); }

// ---- Traces --------------------------------------------------------------------------------------

// At most 96 lines a frame.
LogBudget s_guardLines{LogArea::Game, "guard_mtx_write", 96};

void traceWrite(ModelInstance* instance, int32_t index, const Mtxf* written, const Mtxf* parent, const char* tag,
                const ModelNode* node) {
    // The tests run from owner and switch to index and then budget, so a write that is not of
    // interest takes nothing from the frame's 96 lines.
    if (!instance->owner || !guardTraceOn()) return;
    if (!((index >= 16 && index <= 48) || index == 5)) return;
    if (!s_guardLines.take(uint32_t(g_frame_count_diag))) return;
    // A missing parent prints as zeros, which the parent_mtx pointer in the same line tells apart
    // from a real matrix.
    static const Mtxf zero{};
    const Mtxf& p = parent ? *parent : zero;
    const Mtxf& r = *written;
    std::fprintf(stderr,
                 "[GUARD_MTX_WRITE] frame=%d chrnum=%d slot=%d addr=%p tag=%s node=%p parent=%p parent_mtx=%p "
                 "opcode=0x%04X render_pos=%p scale=%.4f\n"
                 "  parent_row3=(%.1f,%.1f,%.1f,%.1f) diag=(%.4f,%.4f,%.4f,%.4f)\n"
                 "  result_row3=(%.1f,%.1f,%.1f,%.1f) diag=(%.4f,%.4f,%.4f,%.4f)\n",
                 g_frame_count_diag, *static_cast<const int16_t*>(instance->owner), index,
                 static_cast<const void*>(written), tag, static_cast<const void*>(node),
                 static_cast<const void*>(node->parent), static_cast<const void*>(parent), node->type,
                 static_cast<const void*>(instance->renderPos), instance->scale, p.m[3][0], p.m[3][1], p.m[3][2],
                 p.m[3][3], p.m[0][0], p.m[1][1], p.m[2][2], p.m[3][3], r.m[3][0], r.m[3][1], r.m[3][2], r.m[3][3],
                 r.m[0][0], r.m[1][1], r.m[2][2], r.m[3][3]);
}

// The first five calls print; after them, at most 30 lines for the player every 60th frame.
LogBudget s_baseTraceFirst{LogArea::Game, "scm_matrix_first", 5};
LogBudget s_baseTraceLines{LogArea::Game, "scm_matrix", 30};

// Prints the base matrix beside the camera's world-to-screen matrix. SAME compares the two
// pointers, not the contents, so equal matrices at different addresses still print 0.
void traceBaseMatrix(const ModelRenderContext* ctx, const ModelInstance* instance) {
    if (!instance->owner || !modelDebugOn()) return;
    const int16_t chrnum = *static_cast<const int16_t*>(instance->owner);
    const bool first = s_baseTraceFirst.take();
    if (first) {
        // The first prints draw on the second budget as well, so they count towards its 30 lines.
        // In the branch below, take() stands last so that a line is spent only when the character
        // and frame tests have passed.
        if (s_baseTraceLines.left()) s_baseTraceLines.take();
    } else if (!(chrnum == 0 && g_frame_count_diag % 60 == 0 && s_baseTraceLines.take())) {
        return;
    }
    const Mtxf* um = ctx->baseMtx;
    const Mtxf* cam = camGetWorldToScreenMtxf();
    std::fprintf(stderr, "[SCM_MATRIX] f=%d chrnum=%d unk_matrix=%p cam_field10CC=%p SAME=%d\n  um_Z=%.1f cam_Z=%.1f\n",
                 g_frame_count_diag, chrnum, static_cast<const void*>(um), static_cast<const void*>(cam),
                 um == cam ? 1 : 0, um ? um->m[3][2] : 0.0f, cam ? cam->m[3][2] : 0.0f);
    static const Mtxf zero{};
    const Mtxf& m = um ? *um : zero;
    // The owner's prop position comes with the character records; until they exist it reads 0.
    std::fprintf(stderr,
                 "  um_row0=(%.4f,%.4f,%.4f,%.4f)\n  um_row1=(%.4f,%.4f,%.4f,%.4f)\n  um_row2=(%.4f,%.4f,%.4f,%.4f)\n"
                 "  um_row3=(%.4f,%.4f,%.4f,%.4f)\n  prop_pos=(%.1f,%.1f,%.1f) scale=%.4f\n",
                 m.m[0][0], m.m[0][1], m.m[0][2], m.m[0][3], m.m[1][0], m.m[1][1], m.m[1][2], m.m[1][3], m.m[2][0],
                 m.m[2][1], m.m[2][2], m.m[2][3], m.m[3][0], m.m[3][1], m.m[3][2], m.m[3][3], 0.0, 0.0, 0.0,
                 instance->scale);
}

// ---- Matrix steps --------------------------------------------------------------------------------

// Writes local (then parent) into the instance's matrix `index`; returns the matrix or null.
Mtxf* store(ModelInstance* instance, int32_t index, const Mtxf& local, const Mtxf* parent, const char* tag,
            const ModelNode* node) {
    // An index outside the instance's matrices writes nothing, and the null result tells the
    // caller so; groupMatrices then leaves out the aim callback.
    Mtxf* dst = matrixAt(instance, index);
    if (!dst) return nullptr;
    if (parent) {
        // The product goes through a temporary so that the result is right even if the destination
        // is the parent matrix itself, as when a record names the same index as the node above it.
        Mtxf t;
        matrix_4x4_multiply(parent, &local, &t); // local first, then the parent
        *dst = t;
    } else {
        *dst = local;
    }
    // A null tag keeps a write out of the trace; rootMatrix passes one.
    if (tag) traceWrite(instance, index, dst, parent, tag, node);
    return dst;
}

// The half angle the scale matrix turns by.
float halfAngle(float a) { return a < MODEL_PI ? a * kHalfFactor : MODEL_TWO_PI - (MODEL_TWO_PI - a) * kHalfFactor; }

// Rotation about Y by h with the third axis stretched, at the pivot.
void scaleMatrix(float h, const Coord3d& pos, Mtxf* out) {
    matrix_4x4_set_rotation_around_y(h, out);
    // An angle past half a turn is measured the other way round: 5.6416 becomes 0.6416, which is
    // below the threshold and so takes the computed factor. A turn and its mirror image thus get
    // the same stretch.
    const float c = h >= MODEL_PI ? MODEL_TWO_PI - h : h;
    const float factor = c < kScaleThreshold ? gmath::sqrtTanPlusOne(c) : kScaleDefault;
    // Row 2 is the local Z axis. The translation sits in row 3 and is not touched, so the pivot
    // stays where the record puts it.
    for (int k = 0; k < 3; ++k) out->m[2][k] *= factor;
    matrix_4x4_set_position(&pos, out);
}

// The root's place and heading come from the instance's runtime data, not from the animation.
void rootMatrix(const ModelRenderContext* ctx, ModelInstance* instance, ModelNode* node) {
    if (!node->data) return;
    const ModelRootRwData* rw = modelRootRwData(instance, node);
    float yaw = rw->heading;
    // headingLocked is the share of the way from heading to headingTarget, taken along the shorter
    // arc. With heading 6.0, target 0.3 and share 0.5, diff is -5.7 + 6.2832 = 0.5832 and yaw
    // becomes 6.2916, just past a full turn, hence the wrap. With heading and target exchanged,
    // diff is 5.7, and the other branch goes back by 0.2916 to 0.0084.
    if (rw->headingLocked != 0.0f) {
        float diff = rw->headingTarget - rw->heading;
        if (diff < 0.0f) diff += MODEL_TWO_PI;
        yaw = diff < MODEL_PI ? rw->heading + diff * rw->headingLocked
                              : rw->heading - (MODEL_TWO_PI - diff) * rw->headingLocked;
        yaw = gmath::wrapAngle(yaw);
    }
    Mtxf local;
    matrix_4x4_set_position_and_rotation_around_y(&rw->rootPos, yaw, &local);
    // This is the one place where the instance's scale enters the matrices. Nodes below take it on
    // by chaining onto this one, so applying it again further down would scale them twice.
    if (instance->scale != 1.0f) matrix_scalar_multiply_2(instance->scale, &local);
    const int32_t index = static_cast<const ModelNodeHeaderRecord*>(node->data)->matrix;
    store(instance, index, local, parentMatrix(ctx, instance, node), nullptr, node);
}

// The joint's rotation for the current frame pair; with a merge fading out, as a quaternion.
struct JointRotation {
    // `q` holds the result only when `quat` is set; its first element is the scalar part. `angles`
    // then still holds the current animation's pose without the merge, so users must test `quat`
    // first.
    Coord3d angles{0.0f, 0.0f, 0.0f};
    bool quat = false;
    float q[4] = {1.0f, 0.0f, 0.0f, 0.0f};
};

void readBlended(const ModelSkeleton* skel, const AnimHeader* anim, int32_t joint, int32_t flip, const uint8_t* a,
                 const uint8_t* b, float frac, Coord3d* out) {
    *out = Coord3d{0.0f, 0.0f, 0.0f};
    // Without an animation or skeleton the joint keeps zero angles and stands unrotated at its
    // pivot.
    if (!anim || !skel) return;
    if (a) modelReadJointRotation(joint, flip, skel, anim, a, out);
    // At frac 0 the pose is frame a's alone and frame b is not read.
    if (frac != 0.0f) {
        Coord3d other;
        modelReadJointRotation(joint, flip, skel, anim, b, &other);
        modelLerpAngles3(&out->x, &other.x, frac);
    }
}

JointRotation jointRotation(const ModelInstance* instance, int32_t joint) {
    JointRotation r;
    const ModelSkeleton* skel = instance->header->skeleton;
    readBlended(skel, instance->anim, joint, instance->flip, instance->frameAData, instance->frameBData, instance->frac,
                &r.angles);
    // Blending has two levels. Frame pairs are mixed as angles within each animation, and the two
    // animations are then mixed as quaternions by mergeWeight. At weight 0 the quaternion work is
    // skipped and the plain angles are used.
    if (instance->mergeWeight != 0.0f) {
        Coord3d merge;
        readBlended(skel, instance->mergeAnim, joint, instance->mergeFlip, instance->mergeFrameAData,
                    instance->mergeFrameBData, instance->mergeFrac, &merge);
        float cur[4], other[4];
        quaternion_set_rotation_around_xyzf(r.angles.x, r.angles.y, r.angles.z, cur);
        quaternion_set_rotation_around_xyzf(merge.x, merge.y, merge.z, other);
        // A quaternion and its negative stand for the same rotation. The signs have to be matched
        // before the slerp, or the blend could swing the joint the long way round.
        quaternion_ensure_shortest_path(cur, other);
        quaternion_slerp(cur, other, instance->mergeWeight, r.q);
        r.quat = true;
    }
    return r;
}

// Builds up to three matrices for an animated joint, each with the same pivot and chained onto the
// same parent: the full turn, half the turn, and half the angle about Y with a stretched Z axis.
// The last two do not chain onto the first.
void groupMatrices(const ModelRenderContext* ctx, ModelInstance* instance, ModelNode* node) {
    auto* rec = static_cast<ModelNodeGroupRecord*>(node->data);
    if (!rec) return;
    const JointRotation rot = jointRotation(instance, rec->joint);
    const Coord3d pos{rec->x, rec->y, rec->z};
    Mtxf* parent = parentMatrix(ctx, instance, node);
    Mtxf local;
    if (rot.quat) quaternion_to_transform_matrix(&pos, rot.q, &local);
    else matrix_4x4_set_position_and_rotation_around_xyz(&pos, &rot.angles, &local);
    Mtxf* main = store(instance, rec->mainMatrix, local, parent, rot.quat ? "db5c_main" : "d8b0_main", node);
    // This has to come before the walk reaches the children, as they chain onto this matrix. The
    // half and scale matrices are built from the joint rotation below and do not pick up what the
    // callback changes.
    if (parent && main && g_aimBoneCallback) g_aimBoneCallback(rec->mainMatrix, main);

    // Bit 0x100 of the raw type field asks for the half-turn matrix. The slerp from identity
    // halves the rotation about its own axis, which halving the three angles one by one would not
    // do in general.
    if (node->type & 0x100) {
        float q[4], half[4];
        if (rot.quat) std::copy(rot.q, rot.q + 4, q);
        else quaternion_set_rotation_around_xyzf(rot.angles.x, rot.angles.y, rot.angles.z, q);
        quaternion_slerp_from_identity(q, kHalfFactor, half);
        quaternion_to_transform_matrix(&pos, half, &local);
        store(instance, rec->halfMatrix, local, parent, rot.quat ? "db5c_half" : "d8b0_half", node);
    }
    if (node->type & 0x200) {
        // A quaternion's scalar part is the cosine of half its angle, so this recovers the whole
        // turn, about whatever axis. For 0.7071 that is 2 * 0.7854 = 1.5708, which halfAngle
        // brings to 0.7854, still under the stretch threshold. Without a merge the Y angle alone
        // is used.
        const float a = rot.quat ? 2.0f * gmath::acosf(clampUnit(rot.q[0])) : rot.angles.y;
        scaleMatrix(halfAngle(a), pos, &local);
        store(instance, rec->scaleMatrix, local, parent, rot.quat ? "db5c_scale" : "d8b0_scale", node);
    }
}

float yawOf(const ModelSkeleton* skel, const AnimHeader* anim, int32_t joint, int32_t flip, const uint8_t* a,
            const uint8_t* b, float frac) {
    if (!anim || !skel) return 0.0f;
    // A missing frame counts as yaw 0, for either frame of the pair.
    float yaw = a ? modelReadJointYaw(joint, flip, skel, anim, a) : 0.0f;
    if (frac != 0.0f) yaw = modelLerpAngle(yaw, b ? modelReadJointYaw(joint, flip, skel, anim, b) : 0.0f, frac);
    return yaw;
}

// The counterpart of groupMatrices for joints that turn about Y alone. A single angle can be
// blended directly, across frames and across animations, so no quaternion is needed. The aim
// callback is not called for these nodes.
void yawJointMatrices(const ModelRenderContext* ctx, ModelInstance* instance, ModelNode* node) {
    auto* rec = static_cast<ModelNodeGroupRecord*>(node->data);
    if (!rec) return;
    const ModelSkeleton* skel = instance->header->skeleton;
    float yaw = yawOf(skel, instance->anim, rec->joint, instance->flip, instance->frameAData, instance->frameBData,
                      instance->frac);
    if (instance->mergeWeight != 0.0f) {
        const float merge = yawOf(skel, instance->mergeAnim, rec->joint, instance->mergeFlip, instance->mergeFrameAData,
                                  instance->mergeFrameBData, instance->mergeFrac);
        yaw = modelLerpAngle(yaw, merge, instance->mergeWeight);
    }
    const Coord3d pos{rec->x, rec->y, rec->z};
    Mtxf* parent = parentMatrix(ctx, instance, node);
    Mtxf local;
    matrix_4x4_set_position_and_rotation_around_y(&pos, yaw, &local);
    store(instance, rec->mainMatrix, local, parent, "e2b8_main", node);
    if (!(node->type & 0x300)) return;
    // Past half a turn the angle is halved as a turn the other way: yaw 5.0 is -1.2832, half of
    // that is -0.6416, and h becomes 5.6416. Plain halving would give 2.5 and point the joint
    // nearly backwards.
    const float h = halfAngle(yaw);
    if (node->type & 0x100) {
        matrix_4x4_set_position_and_rotation_around_y(&pos, h, &local);
        store(instance, rec->halfMatrix, local, parent, "e2b8_half", node);
    }
    if (node->type & 0x200) {
        scaleMatrix(h, pos, &local);
        store(instance, rec->scaleMatrix, local, parent, "e2b8_scale", node);
    }
}

// An offset without rotation of its own: the node turns with the matrix above it.
void subPositionMatrix(const ModelRenderContext* ctx, ModelInstance* instance, ModelNode* node) {
    auto* rec = static_cast<ModelNodeGroupSimpleRecord*>(node->data);
    if (!rec) return;
    const Coord3d pos{rec->x, rec->y, rec->z};
    Mtxf local;
    matrix_4x4_set_identity_and_position(&pos, &local);
    store(instance, rec->matrix, local, parentMatrix(ctx, instance, node), "op15", node);
}

// ---- Relations -----------------------------------------------------------------------------------

struct SelectorRow {
    // A row's table position is base + ((azimuth + offset) >> shift), with the azimuth in 65536ths
    // of a turn. Shift 13 makes 8 steps a turn, 12 makes 16 and 11 makes 32. The offset is half a
    // step, so the azimuth rounds to the nearest step rather than down.
    int16_t base;
    int16_t offset;
    int8_t shift;
};
constexpr std::array<SelectorRow, 32> kSelector = [] {
    std::array<SelectorRow, 32> t{};
    // Rows 0 and 31 lie at the two poles, where azimuth means nothing. viewSelector uses their
    // base alone, so their offset and shift are not read.
    t[0] = {0, 0, 16};
    t[31] = {401, 0, 16};
    const SelectorRow pairs[15] = {{1, 4096, 13},    {9, 2048, 12},    {25, 1024, 11},  {57, 1024, 11},
                                   {89, 1024, 11},   {121, 1024, 11},  {153, 1024, 11}, {185, 1024, 11},
                                   {217, 1024, 11},  {249, 1024, 11},  {281, 1024, 11}, {313, 1024, 11},
                                   {345, 1024, 11},  {377, 2048, 12},  {393, 4096, 13}};
    // Neighbouring polar rows share an entry: pairs[0] serves rows 1 and 2, pairs[14] rows 29 and
    // 30. Each base is the one before it plus that entry's step count, as in 1 + 8 = 9, 9 + 16 =
    // 25 and 25 + 32 = 57, so a change to one shift moves the bases that follow.
    for (int i = 0; i < 15; ++i) t[1 + 2 * i] = t[2 + 2 * i] = pairs[i];
    return t;
}();

// Picks a byte from the record's table by the direction in which the viewer sees the model, given
// as an angle from the matrix's Y axis and an azimuth about it. The direction is taken from the
// model's root, while the axes are those of the nearest matrix.
void viewSelector(ModelInstance* instance, ModelNode* node) {
    auto* rec = static_cast<ModelNodeOp07Record*>(node->data);
    if (!rec) return;
    const Mtxf* m = nearestMatrix(instance, node);
    // Without a matrix the slot keeps the value it had.
    if (!m) return;
    Coord3d d;
    modelGetRootViewDirection(instance, &d);
    const float e = gmath::acosf(clampUnit(dot(m->m[1], d)));
    // The half turn from pole to pole falls into 32 rows; an angle of exactly pi gives 32 and is
    // held to 31. For example, e = 1.6 gives 16.3, so row 16, whose base is 185 with shift 11.
    const int32_t row = std::min(int32_t(e * 64.0f / MODEL_TWO_PI), 31);
    const SelectorRow& sel = kSelector[std::max(row, 0)];
    int32_t pos = sel.base;
    const float s = std::sin(e);
    if (row != 0 && row != 31 && s != 0.0f) {
        // Dividing by sin(e) leaves the cosine of the azimuth measured from the Z axis. The arc
        // cosine covers only half a turn, so the sign along X decides whether the angle is
        // mirrored into the other half.
        float g = gmath::acosf(clampUnit(dot(m->m[2], d) / s));
        if (dot(m->m[0], d) < 0.0f && g > 0.0f) g = MODEL_TWO_PI - g;
        // Continuing with row 16 and g = 1.6: the azimuth is 16688, plus 1024 is 17712, shifted
        // right by 11 is 8, so the position is 185 + 8 = 193.
        pos = sel.base + ((int32_t(g * 65536.0f / MODEL_TWO_PI) + sel.offset) >> sel.shift);
    }
    pos = std::clamp(pos, 0, 401);
    // Positions 400 and 401 lie on the 16-bit field that follows the table.
    uint8_t byte;
    if (pos < 400) {
        byte = rec->table[pos];
    } else {
        const int16_t copied = rec->copied;
        byte = reinterpret_cast<const uint8_t*>(&copied)[pos - 400];
    }
    // The whole 32-bit slot is written, so the selector reads back as 0 to 255 with no stale upper
    // bytes.
    static_cast<uint32_t*>(modelGetNodeRwData(instance, node))[0] = byte;
}

void distanceRelation(ModelInstance* instance, ModelNode* node) {
    auto* rec = static_cast<ModelNodeLodRecord*>(node->data);
    if (!rec) return;
    uint8_t* byte = static_cast<uint8_t*>(modelGetNodeRwData(instance, node));
    const Mtxf* m = nearestMatrix(instance, node);
    // Without a matrix there is no distance to measure, so the node counts as out of its band and
    // its branch is hidden.
    if (!m) {
        *byte = 0;
        node->child = nullptr;
        return;
    }
    // Points ahead of the viewer have negative Z, so negating it gives a positive depth, which the
    // player's LOD scale then stretches or shrinks.
    const float d = g_ModelDistanceDisabled ? 0.0f : -m->m[3][2] * getPlayer_c_lodscalez();
    const float s = instance->scale;
    // The near limit is exclusive and the far one inclusive, so bands that share a limit do not
    // both show: at d = 200, a band from 0 to 200 shows and one from 200 to 500 does not. Limits
    // grow with the model, so 100 to 300 at scale 2 means 200 < d <= 600. A near limit of 0 also
    // admits depths at or behind the eye.
    const bool in = (d > rec->nearDist * s || rec->nearDist == 0.0f) && rec->farDist * s >= d;
    *byte = in ? 1 : 0;
    // The byte belongs to the instance, but `child` lies in the header's tree, which other
    // instances of the same header use too. The link holds only until another instance's relations
    // are applied.
    node->child = in ? rec->chain : nullptr;
}

void planeRelation(ModelInstance* instance, ModelNode* node) {
    auto* rec = static_cast<ModelNodeBspRecord*>(node->data);
    if (!rec) return;
    const Mtxf* m = nearestMatrix(instance, node);
    // Without a matrix both the byte and the chain order stay as they were.
    if (!m) return;
    const Coord3d normal{rec->normal[0], rec->normal[1], rec->normal[2]};
    const Coord3d point{rec->point[0], rec->point[1], rec->point[2]};
    Coord3d n{0.0f, 0.0f, 0.0f}, p;
    // Modes 1 to 3 are for normals along a single axis, where one scaled matrix row replaces the
    // full rotation. A mode outside 0 to 3 leaves the normal zero, so the test below gives 0 and
    // chainB goes first.
    switch (rec->normalMode) {
    case 0: matrix_4x4_rotate_vector(m, &normal, &n); break;
    case 1: n = Coord3d{m->m[0][0] * normal.x, m->m[0][1] * normal.x, m->m[0][2] * normal.x}; break;
    case 2: n = Coord3d{m->m[1][0] * normal.y, m->m[1][1] * normal.y, m->m[1][2] * normal.y}; break;
    case 3: n = Coord3d{m->m[2][0] * normal.z, m->m[2][1] * normal.z, m->m[2][2] * normal.z}; break;
    default: break;
    }
    // The eye is at the origin of this space, so the sign of normal times point tells which side
    // of the plane it is on. With normal (0, 0, 1) and point (0, 0, -50) the sum is -50: the eye
    // is on the side the normal points to, the byte becomes 1 and chainA goes first.
    matrix_4x4_transform_vector(m, &point, &p);
    *static_cast<uint8_t*>(modelGetNodeRwData(instance, node)) = n.x * p.x + n.y * p.y + n.z * p.z < 0.0f ? 1 : 0;
    modelApplyReorderRelations(instance, node);
}

// Parents have to come before their children, as each matrix chains onto one that must already be
// built this frame. Relation nodes set their child links before the step to the next node, so the
// walk follows the links as just written.
void walkMatrices(const ModelRenderContext* ctx, ModelInstance* instance) {
    ModelNode* root = instance->header->root;
    ModelNode* const stop = root->parent;
    for (ModelNode* node = root; node; node = modelWalkNext(node, stop)) {
        switch (modelNodeType(node)) {
        case MODELNODE_HEADER: rootMatrix(ctx, instance, node); break;
        case MODELNODE_GROUP: groupMatrices(ctx, instance, node); break;
        case MODELNODE_OP03: yawJointMatrices(ctx, instance, node); break;
        case MODELNODE_OP07: viewSelector(instance, node); break;
        case MODELNODE_LOD: distanceRelation(instance, node); break;
        case MODELNODE_BSP: planeRelation(instance, node); break;
        case MODELNODE_SWITCH: modelApplyToggleRelations(instance, node); break;
        case MODELNODE_GROUPSIMPLE: subPositionMatrix(ctx, instance, node); break;
        // This hangs the head's own tree below the node, so its matrices go into the same
        // instance's block.
        case MODELNODE_HEAD: modelApplyHeadRelations(instance, node); break;
        default: break;
        }
    }
}

// The next node of a relations walk that may decline to enter a node's children.
ModelNode* nextNode(ModelNode* node, ModelNode* stop, bool descend) {
    // With `descend` false the children are passed over and the walk goes on to the next sibling,
    // or to that of the closest ancestor that has one. The stop test follows the climb, so
    // siblings of `stop` itself are not visited.
    if (descend && node->child) return node->child;
    while (node) {
        if (node->next) return node->next;
        node = node->parent;
        if (node == stop) return nullptr;
    }
    return nullptr;
}

// Once per header for the first 128 headers; any header after those every time.
LogOncePerKey<128> s_reported{LogOncePerKey<128>::WhenFull::TellAlways};

} // namespace

// Lets headers that were already reported print again.
void modelReportsReset() {
    s_reported.forget();
    modelTubeReportReset();
}

// ---- Counts and allocation -----------------------------------------------------------------------

void modelReportMatrixRequirement(ModelFileHeader* header, int32_t required, bool countLine) {
    if (!header || !diagOn()) return;
    const int32_t joints = header->skeleton ? header->skeleton->jointCount : 0;
    if (countLine)
        std::fprintf(stderr, "[RENDER_POS_COUNT] name=%s header=%p numMatrices=%d required=%d skeleton=%d root=%p\n",
                     modelHeaderName(header), static_cast<void*>(header), header->matrixCount, required, joints,
                     static_cast<void*>(header->root));
    // The count line above prints on each call that asks for it; the longer report from here on is
    // held back once the header has been told.
    if (!s_reported.first(header)) return;
    const int32_t declared = header->matrixCount;
    std::fprintf(stderr, "[RENDER_POS_DIAG] name=%s header=%p numMatrices=%d required=%d skeleton=%d maxIndex=%d root=%p\n",
                 modelHeaderName(header), static_cast<void*>(header), declared, required, joints,
                 modelGetMaxReferencedMatrixIndex(header->root), static_cast<void*>(header->root));
    if (header->skeleton && joints > declared)
        std::fprintf(stderr, "  skeleton numjoints=%d exceeds header numMatrices=%d\n", joints, declared);
    if (!header->root) return;
    for (ModelNode* n = header->root; n; n = modelWalkNext(n, header->root->parent)) {
        if (!n->data) continue;
        const uint32_t rel = uint32_t(modelNodeRelativeOffset(header, n));
        switch (modelNodeType(n)) {
        case MODELNODE_HEADER: {
            const int32_t m = static_cast<ModelNodeHeaderRecord*>(n->data)->matrix;
            // Indices count from 0, so one equal to the declared count is already outside.
            if (m >= declared) std::fprintf(stderr, "  node rel=0x%x op=HEADER matrix=%d\n", rel, m);
            break;
        }
        case MODELNODE_GROUP:
        case MODELNODE_OP03: {
            auto* r = static_cast<ModelNodeGroupRecord*>(n->data);
            if (r->mainMatrix >= declared || r->halfMatrix >= declared || r->scaleMatrix >= declared)
                std::fprintf(stderr, "  node rel=0x%x op=0x%02x matrices=(%d,%d,%d)\n", rel, modelNodeType(n),
                             r->mainMatrix, r->halfMatrix, r->scaleMatrix);
            break;
        }
        case MODELNODE_GROUPSIMPLE: {
            auto* r = static_cast<ModelNodeGroupSimpleRecord*>(n->data);
            if (r->matrix >= declared)
                std::fprintf(stderr, "  node rel=0x%x op=GROUPSIMPLE group1=%d group2=%u\n", rel, r->matrix, r->group2);
            break;
        }
        default: break;
        }
    }
}

int32_t modelGetRenderPosCountForObject(ModelFileHeader* header) {
    if (!header) return 0;
    // A positive count is kept and returned from then on. Code that changes a header's tree has to
    // set renderPosCount to 0 first, as load_object_fill_header does.
    if (header->renderPosCount > 0) return header->renderPosCount;
    const int32_t required = modelRequiredMatrixCount(header);
    // A header may declare fewer matrices than its nodes refer to, say 18 where 21 are needed. The
    // report has to run before matrixCount is raised, as it lists the nodes whose indices lie
    // beyond the declared count.
    if (required > header->matrixCount) {
        modelReportMatrixRequirement(header, required, true);
        header->matrixCount = int16_t(required);
    }
    header->renderPosCount = required;
    return required;
}

int32_t modelGetRenderPosCount(ModelInstance* instance) {
    return instance ? modelGetRenderPosCountForObject(instance->header) : 0;
}
int32_t modelGetRenderPosBytesForObject(ModelFileHeader* header) {
    return modelGetRenderPosCountForObject(header) * int32_t(sizeof(Mtxf));
}
int32_t modelGetRenderPosBytes(ModelInstance* instance) {
    return modelGetRenderPosCount(instance) * int32_t(sizeof(Mtxf));
}

// The memory comes from the frame's arena, so the pointer must not be kept for later frames. A
// header that needs no matrices gives null.
Mtxf* modelAllocRenderPosForObject(ModelFileHeader* header) {
    const int32_t n = modelGetRenderPosCountForObject(header);
    return n > 0 ? static_cast<Mtxf*>(dynAllocate(uint32_t(n) * sizeof(Mtxf))) : nullptr;
}
Mtxf* modelAllocRenderPos(ModelInstance* instance) {
    return instance ? modelAllocRenderPosForObject(instance->header) : nullptr;
}

// ---- Matrix building -----------------------------------------------------------------------------

void instcalcmatrices(ModelRenderContext* context, ModelInstance* instance) {
    // Each missing argument gets its own log line, so one call can print up to three before it
    // gives up. An instance without a header returns silently.
    const bool noBase = !context || !context->baseMtx;
    const bool noList = !context || !context->mtxList;
    if (!instance) osSyncPrintf("instcalcmatrices: no objinst!\n");
    if (noBase) osSyncPrintf("instcalcmatrices: no basemtx!\n");
    if (noList) osSyncPrintf("instcalcmatrices: no mtxlist!\n");
    if (!instance || noBase || noList || !instance->header) return;
    // The instance takes the next free block of the caller's list, and the cursor moves past it so
    // that the next instance gets its own. The caller's list must have room for this count.
    // renderPos has to be set before the walk, as matrixAt finds no matrix without it.
    instance->renderPos = context->mtxList;
    context->mtxList += modelGetRenderPosCount(instance);
    traceBaseMatrix(context, instance);
    modelUpdateMatrices(context, instance);
}

void modelUpdateMatrices(ModelRenderContext* context, ModelInstance* instance) {
    // Rebuilds into the block the instance already has, so renderPos must be set beforehand, by
    // instcalcmatrices or by the caller.
    if (!instance || !instance->header || !instance->header->root || !instance->renderPos) return;
    walkMatrices(context, instance);
}

// Re-evaluates relations against matrices that are already built. `start` itself is not evaluated.
// The walk begins at its first child and ends on reaching its parent, so siblings after `start`
// are visited too.
void modelUpdateRelationsQuick(ModelInstance* instance, ModelNode* start) {
    if (!instance || !start) return;
    ModelNode* const stop = start->parent;
    for (ModelNode* node = start->child; node;) {
        bool descend = true;
        const int type = modelNodeType(node);
        // Nodes below a matrix owner hang on a different matrix, so that branch is left alone.
        // Switch nodes are neither listed here nor evaluated below; the walk enters them through
        // whatever child link they have.
        if (ownsMatrix(type) || type == MODELNODE_OP11 || type == MODELNODE_GUNFIRE || type == MODELNODE_SHADOW ||
            type == MODELNODE_OP14 || type == MODELNODE_INTERLINK || type == MODELNODE_OP16) {
            descend = false;
        } else if (instance->rwData && node->data) {
            switch (type) {
            case MODELNODE_OP07: viewSelector(instance, node); break;
            case MODELNODE_LOD: distanceRelation(instance, node); break;
            case MODELNODE_BSP: planeRelation(instance, node); break;
            case MODELNODE_HEAD: modelApplyHeadRelations(instance, node); break;
            default: break;
            }
        }
        node = nextNode(node, stop, descend);
    }
}

// Builds no matrices: it reads those of the last walk. If the instance has none, LOD nodes are
// hidden, while BSP order and view selectors stay as they were.
void modelUpdateAllRelations(ModelInstance* instance) {
    if (!instance || !instance->header || !instance->header->root) return;
    ModelNode* root = instance->header->root;
    for (ModelNode* node = root; node; node = modelWalkNext(node, root->parent)) {
        switch (modelNodeType(node)) {
        case MODELNODE_OP07: viewSelector(instance, node); break;
        case MODELNODE_LOD: distanceRelation(instance, node); break;
        case MODELNODE_BSP: planeRelation(instance, node); break;
        case MODELNODE_SWITCH: modelApplyToggleRelations(instance, node); break;
        case MODELNODE_HEAD: modelApplyHeadRelations(instance, node); break;
        default: break;
        }
    }
}

// Restores the child link from the byte distanceRelation stored, without measuring again. This is
// needed when another instance of the same header has changed the link in between.
void modelApplyDistanceRelations(ModelInstance* instance, ModelNode* node) {
    if (!node || !node->data || modelNodeType(node) != MODELNODE_LOD) return;
    const bool in = *static_cast<uint8_t*>(modelGetNodeRwData(instance, node)) != 0;
    node->child = in ? static_cast<ModelNodeLodRecord*>(node->data)->chain : nullptr;
}

void modelApplyToggleRelations(ModelInstance* instance, ModelNode* node) {
    if (!node || !node->data || modelNodeType(node) != MODELNODE_SWITCH) return;
    bool on;
    int32_t value = 0;
    const ModelFileHeader* header = instance ? instance->header : nullptr;
    const int32_t rel = modelNodeRelativeOffset(header, node);
    // An override, found by the node's offset within its header, wins over the instance's own
    // byte. A negative offset cannot name an override, so the byte decides.
    if (rel >= 0 && modelFindToggleOverride(instance, rel, &value)) on = value != 0;
    else on = *static_cast<uint8_t*>(modelGetNodeRwData(instance, node)) != 0;
    node->child = on ? static_cast<ModelNodeSwitchRecord*>(node->data)->chain : nullptr;
}

void modelApplyHeadRelations(ModelInstance* instance, ModelNode* node) {
    if (!instance || !instance->rwData || !node || !node->data) return;
    const ModelHeadEntry* e = modelFindHeadEntry(instance);
    // Without a head entry the node's child link is left as it is.
    if (!e || !e->header || !e->header->root) return;
    ModelNode* headRoot = e->header->root;
    node->child = headRoot;
    // Every top-level node of the head gets this node as parent. Searches upward from the head
    // then reach the body's matrices, and a walk that finishes the head climbs back into the body.
    for (ModelNode* n = headRoot; n; n = n->next) n->parent = node;
}

void modelApplyReorderRelations(ModelInstance* instance, ModelNode* node) {
    if (!node || !node->data || modelNodeType(node) != MODELNODE_BSP) return;
    auto* rec = static_cast<ModelNodeBspRecord*>(node->data);
    // Uses the stored byte and does not test the plane again: 1 puts chainA first, 0 chainB.
    if (*static_cast<uint8_t*>(modelGetNodeRwData(instance, node))) modelConcatChains(node, rec->chainA, rec->chainB);
    else modelConcatChains(node, rec->chainB, rec->chainA);
}

void modelSetDistanceDisabled(int32_t flag) { g_ModelDistanceDisabled = flag; }

// ---- Matrix queries ------------------------------------------------------------------------------

int32_t modelFindNodeMtxIndex(ModelNode* node, int32_t which) {
    ModelNode* o = matrixOwner(node);
    if (!o || !o->data) return -1;
    switch (modelNodeType(o)) {
    case MODELNODE_GROUP:
    case MODELNODE_OP03: {
        auto* r = static_cast<ModelNodeGroupRecord*>(o->data);
        // Anything other than the half or scale request gives the main matrix. Header and simple
        // nodes have a single matrix, so `which` makes no difference to them.
        return which == MODEL_MTX_HALF ? r->halfMatrix : which == MODEL_MTX_SCALE ? r->scaleMatrix : r->mainMatrix;
    }
    default: return mainIndex(o);
    }
}

Mtxf* modelFindNodeMtx(ModelInstance* instance, ModelNode* node, int32_t which) {
    return matrixAt(instance, modelFindNodeMtxIndex(node, which));
}

Mtxf* getsubmatrix(ModelInstance* instance) {
    if (!instance) {
        osSyncPrintf("getsubmatrix: no objinst!\n");
        return nullptr;
    }
    if (!instance->header) {
        osSyncPrintf("getsubmatrix: objinst has no object!\n");
        return nullptr;
    }
    ModelNode* root = instance->header->root;
    // Only the root node itself is considered; if it owns no matrix, none is looked for further
    // down.
    if (!root || !ownsMatrix(modelNodeType(root))) return nullptr;
    return matrixAt(instance, mainIndex(root));
}

float modelGetRootViewDepth(ModelInstance* instance) {
    const Mtxf* m = getsubmatrix(instance);
    // A root matrix with Z at -250 gives a depth of 250. The 0 returned without a matrix cannot be
    // told from a model at the eye's own depth.
    return m ? -m->m[3][2] : 0.0f;
}

void modelGetRootViewDirection(ModelInstance* instance, Coord3d* out) {
    if (!out) return;
    const float scale = instance ? instance->scale : 1.0f;
    ModelNode* root = instance && instance->header ? instance->header->root : nullptr;
    // The same lookup as getsubmatrix, but silent when the instance or header is missing.
    const Mtxf* m = root && ownsMatrix(modelNodeType(root)) ? matrixAt(instance, mainIndex(root)) : nullptr;
    const Coord3d t = m ? Coord3d{m->m[3][0], m->m[3][1], m->m[3][2]} : Coord3d{0.0f, 0.0f, 0.0f};
    const float len = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
    // Without a root matrix (or at the eye) the model is taken to face the viewer straight on.
    if (len == 0.0f) {
        *out = Coord3d{0.0f, 0.0f, 1.0f / scale};
        return;
    }
    // The result points from the model to the eye and has length 1 / scale, not 1. Matrix rows
    // carry the scale, so their dot products with it come out as plain cosines, as viewSelector
    // needs. With a translation of (0, 0, -200) and scale 2, k is -0.0025 and the result is (0, 0,
    // 0.5); a Z row of (0, 0, 2) then gives 1.
    const float k = -1.0f / (len * scale);
    *out = Coord3d{t.x * k, t.y * k, t.z * k};
}
