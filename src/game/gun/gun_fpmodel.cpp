// gun_fpmodel.cpp -- a hand's first-person model made drawable for the frame: its instance, the root
// pose with the pose corrections, flashes, the revolver's parts, trigger, slide, spare shells and the
// layout diagnostics.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/big_endian.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/random/random.h"
#include "game/tavoview/tavoview.h"
#include "platform/config/settings_storage.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"

// Turns a hand's item into a posed model instance once per call, at the end of a chain of small
// passes. The instance and its run-time bytes live in the hand record and are reused until the
// header or item changes, while the render matrices are taken anew on each call. The root pose is
// worked out first, because the flash, revolver, trigger and slide passes all multiply a node's
// own position by it and store the result in that node's matrix. Switch bytes and render
// suppression decide which parts show. Pose corrections are read from the switches once and then
// shared by both hands.
const ModelSkeleton& skeleton_gun_zq8 = modelfmt::kModelSkeletons[modelfmt::kSkeletonGunZq8];
const ModelSkeleton& skeleton_gun_revolver = modelfmt::kModelSkeletons[modelfmt::kSkeletonGunRevolver];

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kDeg = kPi / 180.0f;
// Model switch numbers that are set together to one value; switch 1, which follows the shot, is
// handled apart from them.
constexpr int32_t kFlashSwitches[] = {8, 9, 10, 11, 12, 13, 35};
constexpr int32_t kItemHeavy = 17, kItemRevolver = 18, kItemGrenadeLauncher = 24, kItemRocket = 25, kItemTaser = 31;
constexpr int32_t kZephlotItem = 5;
constexpr int32_t kZephlotLines = 60;

// The item each hand's instance was last built for (0 none).
int32_t s_portLoadedViewmodelItem[2] = {0, 0};

// Angles in radians, applied as yaw about y, then pitch about x, then roll about z. A zero angle
// costs no matrix product.
struct Profile {
    float yaw, pitch, roll;
};
// The initial values are the built-in corrections; a switch replaces just the value it names.
// Angles are kept here in radians although the switches take degrees.
struct PoseCorrections {
    bool read = false; // s_viewmodel_yaw_init
    Profile weapon{kPi, 0.0f, 0.0f};
    // These are 180.5, -1 and 3.5 degrees, so a long gun sits slightly off the plain half turn
    // used for other weapons.
    Profile longGun{3.1503193f, -0.017453292f, 0.061086524f};
    Profile heavy{0.0f, 0.0f, 0.0f};
    Coord3d heavyOffset{0.0f, 0.0f, 0.0f};
    float heavyScale = 1.02f;
    Profile glaunch{0.0f, 0.0f, 0.0f};
    Profile rocket{0.0f, 0.0f, 0.0f};
    Profile taser{0.0f, 0.0f, 0.0f};
    float globalScale = 1.0f; // s_global_vm_scale
};
PoseCorrections s_pose;

// The starting values match no real item or tree, so the first diagnostic request gets printed.
// One copy serves both hands.
struct DiagState {
    int32_t lastLoggedItem = -1000;
    const char* lastTreeName = nullptr;
    uint32_t lastTreeRoot = 0xFFFFFFFFu;
    int32_t lastTreeSwitches = -1;
};
DiagState s_diag;
LogBudget s_zephlotLines{LogArea::Game, "zephlot_state", kZephlotLines};

// NaN stands for a switch with no value and leaves the built-in angle alone. Zero is therefore a
// real setting that can cancel a default, and 90 is stored as about 1.5708.
void degrees(const PortSwitchFloat& sw, float* radians) {
    const float d = sw.real(NAN);
    if (!std::isnan(d)) *radians = d * kDeg;
}
// Same NaN rule as for the angles, but the number is stored without conversion.
void units(const PortSwitchFloat& sw, float* value) {
    const float v = sw.real(NAN);
    if (!std::isnan(v)) *value = v;
}

void readPoseCorrections() {
    PoseCorrections& c = s_pose;
    // Marks the switches as read, so later frames use the stored values until
    // gunResetViewmodelPose clears the flag.
    c.read = true;
    degrees(sw::HALVO_FP_WEAPON_YAW_DEG, &c.weapon.yaw);
    degrees(sw::HALVO_FP_WEAPON_PITCH_DEG, &c.weapon.pitch);
    degrees(sw::HALVO_FP_WEAPON_ROLL_DEG, &c.weapon.roll);
    degrees(sw::HALVO_FP_LONGGUN_YAW_DEG, &c.longGun.yaw);
    degrees(sw::HALVO_FP_LONGGUN_PITCH_DEG, &c.longGun.pitch);
    degrees(sw::HALVO_FP_LONGGUN_ROLL_DEG, &c.longGun.roll);
    degrees(sw::HALVO_FP_HEAVY_YAW_DEG, &c.heavy.yaw);
    degrees(sw::HALVO_FP_HEAVY_PITCH_DEG, &c.heavy.pitch);
    degrees(sw::HALVO_FP_HEAVY_ROLL_DEG, &c.heavy.roll);
    units(sw::HALVO_FP_HEAVY_X, &c.heavyOffset.x);
    units(sw::HALVO_FP_HEAVY_Y, &c.heavyOffset.y);
    units(sw::HALVO_FP_HEAVY_Z, &c.heavyOffset.z);
    units(sw::HALVO_FP_HEAVY_SCALE, &c.heavyScale);
    units(sw::HALVO_VIEWMODEL_TWEAK, &c.globalScale);
    // Only the global scale is limited: a setting of 3 becomes 2 and 0.1 becomes 0.5. The heavy
    // scale is taken as given.
    c.globalScale = std::clamp(c.globalScale, 0.5f, 2.0f);
    degrees(sw::HALVO_FP_GLAUNCH_YAW_DEG, &c.glaunch.yaw);
    degrees(sw::HALVO_FP_GLAUNCH_PITCH_DEG, &c.glaunch.pitch);
    degrees(sw::HALVO_FP_GLAUNCH_ROLL_DEG, &c.glaunch.roll);
    // The gadget yaw first: the rocket's and the taser's own yaws win over it.
    degrees(sw::HALVO_FP_GADGET_YAW_DEG, &c.rocket.yaw);
    degrees(sw::HALVO_FP_GADGET_YAW_DEG, &c.taser.yaw);
    degrees(sw::HALVO_FP_ROCKET_YAW_DEG, &c.rocket.yaw);
    degrees(sw::HALVO_FP_ROCKET_PITCH_DEG, &c.rocket.pitch);
    degrees(sw::HALVO_FP_ROCKET_ROLL_DEG, &c.rocket.roll);
    degrees(sw::HALVO_FP_TASER_YAW_DEG, &c.taser.yaw);
    degrees(sw::HALVO_FP_TASER_PITCH_DEG, &c.taser.pitch);
    degrees(sw::HALVO_FP_TASER_ROLL_DEG, &c.taser.roll);
}

// Returns a reference into s_pose, not a copy, because fpRootPose compares its address with the
// heavy profile to decide on the extra offset and scale.
const Profile& profileFor(int32_t item, uint32_t flags) {
    switch (item) {
    case kItemHeavy: return s_pose.heavy;
    case kItemGrenadeLauncher: return s_pose.glaunch;
    case kItemRocket: return s_pose.rocket;
    case kItemTaser: return s_pose.taser;
    default: break;
    }
    // Items without a profile of their own are split by flags: a gun that is not one-handed gets
    // the long-gun angles, and everything else gets the weapon angles.
    const bool longGun = (flags & ITEM_FLAG_GUN) && !(flags & ITEM_FLAG_ONE_HANDED);
    return longGun ? s_pose.longGun : s_pose.weapon;
}

// Divides a random draw by 2^32, so 2147483648 gives 0.5. Float rounding lets the very largest
// draws come out as exactly 1.
float nextUnit() { return float(randomGetNext()) * (1.0f / 4294967296.0f); }

// Scales the rotation part only. With the default three rows the translation in row 3 stays put,
// so the model grows or shrinks about its own origin instead of sliding towards the camera.
void scaleRows(Mtxf* m, float s, int rows = 3) {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 3; ++c) m->m[r][c] *= s;
}

void setTranslation(Mtxf* m, const Coord3d& t) {
    m->m[3][0] = t.x;
    m->m[3][1] = t.y;
    m->m[3][2] = t.z;
}

Coord3d translationOf(const Mtxf& m) { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }

// A point through the current camera-to-world matrix (unchanged without one).
Coord3d toWorld(const Coord3d& v) {
    const Mtxf* camera = currentPlayerGetMatrix10D4();
    if (!camera) return v;
    Coord3d out;
    matrix_4x4_transform_vector(camera, &v, &out);
    return out;
}

// The render matrix a node owns for this frame, or null.
Mtxf* nodeMatrix(ModelInstance* instance, ModelNode* node) {
    // Depends on renderPos having been set for the current frame. The passes below test the result
    // and skip any part that has no matrix.
    if (!instance || !instance->renderPos || !node) return nullptr;
    const int32_t index = modelFindNodeMtxIndex(node, 0);
    // A node without a matrix gives a negative index, and one past the instance's count would fall
    // outside this frame's array; both count as no matrix.
    if (index < 0 || index >= modelGetRenderPosCount(instance)) return nullptr;
    return &instance->renderPos[index];
}

void setSwitchValue(ModelInstance* instance, int32_t n, int32_t value) {
    if (!instance) return;
    // A switch value is the first byte of the node's run-time data, so it belongs to this instance
    // and not to the shared model. Nothing is written if the node has no such bytes.
    if (uint8_t* run = modelNodeOwnRwBytes(instance, modelGetSwitchNodeSafe(instance->header, n))) *run = uint8_t(value);
}

// Rotation about an axis with a translation, then the pose.
Mtxf pivot(int axis, float angle, const Coord3d& at, const Mtxf& pose) {
    Mtxf r;
    // Axis 0 is x, 1 is y, and any other number means z.
    if (axis == 0) matrix_4x4_set_rotation_around_x(angle, &r);
    else if (axis == 1) matrix_4x4_set_rotation_around_y(angle, &r);
    else matrix_4x4_set_rotation_around_z(angle, &r);
    // The position goes in after the rotation is built, so the part turns about its own pivot and
    // is then moved into place; it does not swing around the weapon's origin.
    setTranslation(&r, at);
    return mtx4Then(r, pose);
}

// Gives the share of trigger and slide movement to keep, where 1 is full movement. It drops below
// 1 only for the firing hand while aiming, with the reduction switched on and above zero.
float recoilFactor(const PlayerRecord* p, int32_t hand) {
    if (!p || !g_pcAdsEnabled || !(g_pcAdsRecoilReduce > 0.0f) || !p->isAiming || p->firingHand != hand) return 1.0f;
    // The reduction fades in with the zoom: at 5 of 10 zoom ticks and a setting of 0.6 the result
    // is 1 - 0.6 * 0.5 = 0.7. A zero duration counts as fully zoomed and avoids the division.
    const float b = p->zoomDuration > 0.0f ? std::clamp(p->zoomTime / p->zoomDuration, 0.0f, 1.0f) : 1.0f;
    // The floor at 0 keeps a setting above 1 from driving the parts in the opposite direction.
    return std::max(0.0f, 1.0f - g_pcAdsRecoilReduce * b);
}

// Frees what fpInstanceFor allocated and clears the fields, so a second call does nothing more.
// The render matrices are only forgotten here, not freed, as they come from the per-frame
// allocator.
void releaseInstance(HandRecord* r) {
    if (auto* instance = r->fpInstance) {
        // Overrides and suppressions are registered under the instance's address. They must go
        // before the free, or a later instance given the same address would inherit them.
        portClearNodeToggleOverridesForModel(instance);
        portClearNodeRenderSuppressForModel(instance);
        std::free(instance);
    }
    std::free(r->fpRwData);
    r->fpInstance = nullptr;
    r->fpRwData = nullptr;
    r->fpBuiltHeader = nullptr;
    r->fpRenderMatrices = nullptr;
}

// ---- Diagnostics ----

const char* kNodeLabels[] = {"NULL", "HEADER", "GROUP", "OP03", "DL", "OP05", "OP06", "OP07", "LOD",
                             "BSP", "BBOX", "OP11", "GUNFIRE", "SHADOW", "OP14", "INTERLINK", "OP16", "OP17",
                             "SWITCH", "OP19", "OP20", "GROUPSIMPLE", "DLPRIMARY", "HEAD", "DLCOLLISION"};
// The label table is indexed by node type, 0 to 24; the range test keeps an unexpected type from
// reading past its end.
const char* nodeLabel(int type) { return type >= 0 && type <= 24 ? kNodeLabels[type] : "UNKNOWN"; }

int32_t nodeOffset(const ModelFileHeader* h, const ModelNode* n) {
    if (!h || !n || !h->nodeTable || !h->offsetTable) return -1;
    // nodeTable and offsetTable run in parallel, so the index of the matching node picks its file
    // offset. A result of -1 prints as 0xffffffff in the hex fields.
    for (int32_t i = 0; i < h->nodeCount; ++i)
        if (h->nodeTable[i] == n) return h->offsetTable[i];
    return -1;
}

void printNodeHead(const char* label, const ModelFileHeader* h, ModelNode* n) {
    Coord3d pos{};
    const bool hasPos = modelNodeRecordPosition(n, &pos);
    std::fprintf(stderr, "  %s node=%p opcode=0x%02x mtx=%d off=0x%x data=%p%s%s%.3f,%.3f,%.3f%s\n", label,
                 static_cast<void*>(n), n ? modelNodeType(n) : 0, n ? modelFindNodeMtxIndex(n, 0) : -1,
                 unsigned(nodeOffset(h, n)), n ? n->data : nullptr, hasPos ? " pos=" : "", hasPos ? "(" : "",
                 double(pos.x), double(pos.y), double(pos.z), hasPos ? ")" : "");
}

void diagLayout(ModelInstance* instance, ModelFileHeader* h, const HandRecord* r, int32_t item) {
    std::fprintf(stderr, "[WEAPON_LAYOUT] item=%d name=%s switches=%d matrices=%d field87D=%d hold=%d state=%d\n",
                 int(item), h->name ? h->name : "(unknown)", int(h->switchCount), int(h->matrixCount),
                 int(r->fireAttempted), int(r->trigger), int(r->state));
    ModelNode* root = h->root;
    if (root) {
        std::fprintf(stderr, "  root node=%p opcode=0x%02x mtx=%d off=0x%x data=%p prev=%p next=%p parent=%p child=%p\n",
                     static_cast<void*>(root), modelNodeType(root), modelFindNodeMtxIndex(root, 0),
                     unsigned(nodeOffset(h, root)), root->data, static_cast<void*>(root->prev),
                     static_cast<void*>(root->next), static_cast<void*>(root->parent), static_cast<void*>(root->child));
        Coord3d pos{};
        if (modelNodeType(root) == MODELNODE_GROUP && modelNodeRecordPosition(root, &pos))
            std::fprintf(stderr, "  root data pos=(%.3f,%.3f,%.3f)\n", double(pos.x), double(pos.y), double(pos.z));
        printNodeHead("root->Next", h, root->next);
        printNodeHead("root->Prev", h, root->prev);
        printNodeHead("root->Child", h, root->child);
        printNodeHead("root->Parent", h, root->parent);
    } else {
        std::fprintf(stderr, "  root node=(nil) opcode=0x00 mtx=-1 off=0x%x data=(nil) prev=(nil) next=(nil) "
                             "parent=(nil) child=(nil)\n",
                     unsigned(-1));
    }
    // The labels are four times the switch number, so switches 2 and 3 print as root+0x08 and
    // root+0x0c.
    for (int32_t n = 2; n <= 3; ++n) {
        ModelNode* s = modelGetSwitchNodeSafe(h, n);
        std::fprintf(stderr, "  root+0x%02x node=%p opcode=0x%02x mtx=%d off=0x%x data=%p\n", unsigned(4 * n),
                     static_cast<void*>(s), s ? modelNodeType(s) : 0, s ? modelFindNodeMtxIndex(s, 0) : -1,
                     unsigned(nodeOffset(h, s)), s ? s->data : nullptr);
    }
    for (int32_t n = 0; n < 12; ++n) {
        ModelNode* s = modelGetSwitchNodeSafe(h, n);
        // First run-time byte of the switch node; -9999 in the output marks a node without any,
        // which a byte value could not be mistaken for.
        const uint8_t* run = modelNodeOwnRwBytes(instance, s);
        Coord3d pos{};
        const bool hasPos = modelNodeRecordPosition(s, &pos);
        std::fprintf(stderr, "  switch[%d] node=%p opcode=0x%02x mtx=%d off=0x%x rw=%d data=%p%s%s%.3f,%.3f,%.3f%s\n",
                     int(n), static_cast<void*>(s), s ? modelNodeType(s) : 0, s ? modelFindNodeMtxIndex(s, 0) : -1,
                     unsigned(nodeOffset(h, s)), run ? int(*run) : -9999, s ? s->data : nullptr, hasPos ? " pos=" : "",
                     hasPos ? "(" : "", double(pos.x), double(pos.y), double(pos.z), hasPos ? ")" : "");
    }
    std::fflush(stderr);
}

int32_t relOf(const ModelFileHeader* h, const ModelNode* n) {
    return n ? modelNodeRelativeOffset(h, n) : -1;
}

void diagDl(const ModelFileHeader* h, const ModelNode* n, int32_t rel) {
    const auto* rec = static_cast<const ModelNodeDlRecord*>(n->data);
    const auto* list = rec ? static_cast<const uint8_t*>(rec->primary) : nullptr;
    std::fprintf(stderr, "    dl rel=0x%x @%p\n", unsigned(rel), static_cast<const void*>(list));
    // Commands are read only if the list starts inside the loaded file image; any other pointer is
    // printed but not followed.
    if (!list || !h->fileData || list < h->fileData || list >= h->fileData + h->fileSize) return;
    // Commands are 8 bytes, so 40 bytes left in the file allow five. The loop below also stops at
    // 24.
    const uint64_t room = uint64_t(h->fileData + h->fileSize - list) / 8;
    for (uint64_t i = 0; i < 24 && i < room; ++i) {
        const uint32_t w0 = bigendian::read32(list + 8 * i), w1 = bigendian::read32(list + 8 * i + 4);
        std::fprintf(stderr, "      [%02d] op=0x%02x w0=0x%08x w1=0x%08x\n", int(i), unsigned(w0 >> 24), unsigned(w0),
                     unsigned(w1));
        // Tested after printing, so the command that ends the dump is itself shown.
        if ((w0 >> 24) == 0xB8) break;
    }
}

void diagTree(ModelInstance* instance, ModelFileHeader* h) {
    if (!h->nodeTable || !h->offsetTable) return;
    const char* name = h->name ? h->name : "(unknown)";
    // The tree is printed again only when name, root offset or switch count differs from the last
    // one. Since this memory is shared, two hands holding different models make it print on every
    // change between them.
    if (s_diag.lastTreeName && std::strcmp(s_diag.lastTreeName, name) == 0 && s_diag.lastTreeRoot == h->rootOffset &&
        s_diag.lastTreeSwitches == h->switchCount)
        return;
    s_diag.lastTreeName = name;
    s_diag.lastTreeRoot = h->rootOffset;
    s_diag.lastTreeSwitches = h->switchCount;
    // The smaller count bounds the walk over the node and offset tables.
    const int32_t nodes = std::min(h->nodeEntries, h->nodeCount);
    std::fprintf(stderr, "[WEAPON_TREE] name=%s nodeCount=%d rootOff=0x%x numSwitches=%d numMatrices=%d\n", name,
                 int(nodes), unsigned(h->rootOffset), int(h->switchCount), int(h->matrixCount));
    const bool dl = sw::HALVO_WEAPON_DIAG_DL.on();
    for (int32_t i = 0; i < nodes; ++i) {
        auto* n = static_cast<ModelNode*>(h->nodeTable[i]);
        if (!n) continue;
        const int type = modelNodeType(n);
        const int32_t rel = relOf(h, n);
        const uint8_t* run = modelNodeOwnRwBytes(instance, n);
        int32_t switchIndex = -1;
        // Finds which switch slot refers to this node; if several do, the highest slot is
        // reported.
        for (int32_t s = 0; h->switches && s < h->switchCount; ++s)
            if (h->switches[s] == n) switchIndex = s;
        std::fprintf(stderr, "  node off=0x%x rel=0x%x op=%s(0x%02x) mtx=%d rw=%d parent=0x%x child=0x%x prev=0x%x next=0x%x",
                     unsigned(h->offsetTable[i]), unsigned(rel), nodeLabel(type), unsigned(type),
                     modelFindNodeMtxIndex(n, 0), run ? int(*run) : -9999, unsigned(relOf(h, n->parent)),
                     unsigned(relOf(h, n->child)), unsigned(relOf(h, n->prev)), unsigned(relOf(h, n->next)));
        if (switchIndex >= 0) std::fprintf(stderr, " SWITCH[%d]", int(switchIndex));
        Coord3d pos{};
        if ((type == MODELNODE_GROUP || type == MODELNODE_OP03 || type == MODELNODE_GROUPSIMPLE) && modelNodeRecordPosition(n, &pos))
            std::fprintf(stderr, " pos=(%.3f,%.3f,%.3f)", double(pos.x), double(pos.y), double(pos.z));
        else if (type == MODELNODE_DL && n->data) {
            const auto* r = static_cast<const ModelNodeDlRecord*>(n->data);
            std::fprintf(stderr, " modelType=%d prim=%p sec=%p", int(r->modelType), r->primary, r->secondary);
        } else if (type == MODELNODE_DLCOLLISION && n->data) {
            const auto* r = static_cast<const ModelNodeDlCollisionRecord*>(n->data);
            std::fprintf(stderr, " modelType=%d prim=%p sec=%p", int(r->modelType), r->gdl, r->secondary);
        } else if (type == MODELNODE_GUNFIRE && n->data) {
            std::fprintf(stderr, " image=%p", static_cast<void*>(static_cast<const ModelNodeGunfireRecord*>(n->data)->image));
        } else if (type == MODELNODE_SWITCH && n->data) {
            std::fprintf(stderr, " controls=0x%x",
                         unsigned(relOf(h, static_cast<const ModelNodeSwitchRecord*>(n->data)->chain)));
        }
        std::fprintf(stderr, "\n");
        // The display list dump is limited to nodes at these two relative offsets, to keep the
        // output short.
        if (dl && type == MODELNODE_DL && n->data && (rel == 0x60 || rel == 0x78)) diagDl(h, n, rel);
    }
    std::fflush(stderr);
}

// Runs before the flash pass, so the switch bytes it prints are those left by the previous frame,
// or by modelInit for a new instance.
void diagnostics(ModelInstance* instance, ModelFileHeader* h, const HandRecord* r, int32_t item) {
    const bool diag = sw::HALVO_WEAPON_DIAG.on();
    const int32_t wanted = sw::HALVO_WEAPON_DIAG_ITEM.integer(-1);
    // The default of -1 lets every item through; a number of zero or more restricts the layout and
    // tree output to that item.
    const bool matches = wanted < 0 || item == wanted;
    if (diag && item != s_diag.lastLoggedItem && matches) {
        s_diag.lastLoggedItem = item;
        diagLayout(instance, h, r, item);
    }
    if (sw::HALVO_WEAPON_DIAG_TREE.on() && matches) diagTree(instance, h);
    // The item filter does not apply to this line. take() stands last so that the line budget is
    // spent only when a line is really printed.
    if (diag && item == kZephlotItem && s_zephlotLines.take()) {
        const uint8_t* s1 = modelNodeOwnRwBytes(instance, modelGetSwitchNodeSafe(h, 1));
        std::fprintf(stderr,
                     "[ZEPHLOT_STATE] n=%d state=%d hold=%d fire=%d flash=%d field87E=%d field88C=%d field890=%d "
                     "switch1=%d\n",
                     int(s_zephlotLines.printed() - 1), int(r->state), int(r->trigger), int(r->firing), int(r->fireAttempted),
                     int(r->throwFinished), int(r->stateCounter), int(r->stateTicks), s1 ? int(*s1) : -1);
        std::fflush(stderr);
    }
}

} // namespace

// Also clears the read flag, so the next root pose reads the switches again. Instances already
// built are kept.
void gunResetViewmodelPose() {
    s_pose = PoseCorrections{};
    s_diag = DiagState{};
}

void gunSetFlashSwitches(ModelInstance* instance, int32_t value) {
    for (int32_t n : kFlashSwitches) setSwitchValue(instance, n, value);
}

void gunSetHeldThrowableSwitches(ModelInstance* instance, int32_t value) {
    // Switches 14 and 15 exist only in a model with at least 16 switches.
    if (!instance || !instance->header || instance->header->switchCount <= 15) return;
    setSwitchValue(instance, 14, value);
    setSwitchValue(instance, 15, value);
}

void gunFreeFirstPersonModels() {
    for (PlayerRecord* p : g_playerPointers)
        if (p)
            for (HandRecord& r : p->hands) releaseInstance(&r);
    // Zero makes the load check fail for either hand's next item, which forces a fresh load and
    // build.
    s_portLoadedViewmodelItem[0] = s_portLoadedViewmodelItem[1] = 0;
}

namespace {

// Steps 1-3: the hand's model loaded for the item, and its instance, kept while the header and item
// stay. Null when there is nothing to draw.
ModelInstance* fpInstanceFor(PlayerRecord* p, HandRecord* r, int32_t hand, int32_t item, ModelFileHeader*& header,
                             const Mtxf* pose) {
    const bool own = hand == 0 || hand == 1;
    // 1. The load check.
    if (own && p &&
        (p->handModelItem[hand] != item || item == p->pendingModelItem[hand] || s_portLoadedViewmodelItem[hand] != item)) {
        portLoadFirstPersonHandItemNow(hand, item);
        // header refers to the caller's variable, so after a load all later passes work on the
        // hand's own header instead of the one passed in.
        header = &p->handItemHeader[hand];
    }
    // 2.
    if (!r || !header || !header->root || !pose) return nullptr;
    // 3. The instance, kept while the header and item stay.
    const bool keep = r->fpInstance && header == r->fpBuiltHeader && own && s_portLoadedViewmodelItem[hand] == item;
    if (!keep) {
        releaseInstance(r);
        // Forgets the item of the hand whose record was just emptied, so that a failed allocation
        // below leads to another attempt next time.
        for (int32_t h = 0; h < 2; ++h)
            if (p && r == &p->hands[h]) s_portLoadedViewmodelItem[h] = 0;
        modelCalculateRwDataLen(header);
        auto* instance = static_cast<ModelInstance*>(std::calloc(1, sizeof(ModelInstance)));
        // The length counts 8-byte units, with 256 spare bytes: a length of 12 gives 352 bytes. It
        // has to be calculated just before, and a negative length is treated as zero.
        void* rw = std::calloc(size_t(std::max<int16_t>(header->rwDataLen, 0)) * 8 + 256, 1);
        if (!instance || !rw) {
            std::free(instance);
            std::free(rw);
            return nullptr;
        }
        modelInit(instance, header, static_cast<uint32_t*>(rw));
        r->fpInstance = instance;
        r->fpRwData = rw;
        r->fpBuiltHeader = header;
        // Recorded only after both allocations succeeded.
        if (own) s_portLoadedViewmodelItem[hand] = item;
    }
    return r->fpInstance;
}

// Steps 6-8: the root pose; the left hand's copy of a mirrored model is its mirror image, then the
// pose corrections and the scale.
Mtxf fpRootPose(const Mtxf& pose, int32_t hand, int32_t item, uint32_t flags) {
    Mtxf m = pose;
    // Negating the whole x row flips the model across its own x axis while the hand's position,
    // held in row 3, is unchanged.
    if ((flags & ITEM_FLAG_MIRROR_LEFT) && hand == 1)
        for (float& v : m.m[0]) v = -v;
    if (!s_pose.read) readPoseCorrections();
    const Profile& profile = profileFor(item, flags);
    if (profile.yaw != 0.0f || profile.pitch != 0.0f || profile.roll != 0.0f) {
        // The rotations are multiplied in after the pose and would also swing its translation: a
        // half turn about y would send x and z to the opposite side. Saving and restoring the
        // position makes the weapon turn where it is.
        const Coord3d kept = translationOf(m);
        Mtxf rot;
        if (profile.yaw != 0.0f) matrix_4x4_set_rotation_around_y(profile.yaw, &rot), m = mtx4Then(m, rot);
        if (profile.pitch != 0.0f) matrix_4x4_set_rotation_around_x(profile.pitch, &rot), m = mtx4Then(m, rot);
        if (profile.roll != 0.0f) matrix_4x4_set_rotation_around_z(profile.roll, &rot), m = mtx4Then(m, rot);
        setTranslation(&m, kept);
    }
    float scale = 1.0f;
    if (&profile == &s_pose.heavy) {
        const Coord3d& o = s_pose.heavyOffset;
        // Added after the rotation and before a scale that leaves row 3 alone, so the offset is in
        // the pose's own units and directions.
        if (o.x != 0.0f || o.y != 0.0f || o.z != 0.0f) setTranslation(&m, {m.m[3][0] + o.x, m.m[3][1] + o.y, m.m[3][2] + o.z});
        scale = s_pose.heavyScale;
    }
    // The model is drawn at a tenth of its own units. With default settings the heavy item gets
    // 0.1 * 1.02 * 1 = 0.102.
    scaleRows(&m, 0.1f * scale * s_pose.globalScale);
    return m;
}

// Steps 10-12: the flash switches, which flashes show, and the flash matrices around the anchor.
void fpFlashes(ModelInstance* instance, ModelFileHeader* header, HandRecord* r, const WeaponStats* stats,
               const Mtxf& m) {
    const uint32_t flags = stats->flags;
    // 10. Node values.
    gunSetFlashSwitches(instance, 1);
    if (header->switchCount > 15) gunSetHeldThrowableSwitches(instance, r->throwFinished);
    const bool flashOn = r->fireAttempted != 0;
    ModelNode* s1 = modelGetSwitchNodeSafe(header, 1);
    // The shot state goes to switch 1 in three places: the run-time byte, the node's child link
    // and the toggle override. The child link lies in the shared model node, so it has to be set
    // for both outcomes on each pass.
    if (s1) {
        setSwitchValue(instance, 1, flashOn ? 1 : 0);
        if (modelNodeType(s1) == MODELNODE_SWITCH && s1->data)
            s1->child = flashOn ? static_cast<ModelNodeSwitchRecord*>(s1->data)->chain : nullptr;
        const int32_t key = modelNodeRelativeOffset(header, s1);
        if (key >= 0) portSetNodeToggleOverride(instance, key, flashOn ? 1 : 0);
    }
    // 11. Which flashes show.
    ModelNode* s2 = modelGetSwitchNodeSafe(header, 2);
    ModelNode* s3 = modelGetSwitchNodeSafe(header, 3);
    // A model without switch 1 has its flash under switch 2 instead, and that subtree is hidden
    // when no shot is being fired.
    ModelNode* primary = s1 ? s1 : s2;
    ModelNode* second = nullptr;
    const int32_t suppress = flashOn ? 0 : 1;
    if (header->skeleton == &skeleton_gun_zq8) {
        ModelNode* s4 = modelGetSwitchNodeSafe(header, 4);
        // Only this skeleton has a second flash; without switch 4 the node before the root takes
        // its place. The root was already checked in fpInstanceFor.
        second = s4 ? s4 : header->root->prev;
        if (second) portSetRenderSuppressForSubtree(instance, header, second, suppress);
    }
    if (primary) portSetRenderSuppressForSubtree(instance, header, primary, suppress);
    // 12. The flash matrices around the anchor.
    if (s3) {
        const int32_t key = modelNodeRelativeOffset(header, s3);
        // The anchor node serves only as a position for the flash, so its own drawing is
        // suppressed whether or not a shot is fired.
        if (key >= 0) portSetNodeRenderSuppress(instance, key, 1);
        Coord3d anchor{};
        Mtxf* anchorMatrix = nodeMatrix(instance, s3);
        if (modelNodeRecordPosition(s3, &anchor) && anchorMatrix) {
            // Size varies from 1 to 1.25 per call. The draw is made even without a shot, so
            // preparing a model with an anchor moves the random sequence on.
            const float s = 1.0f + nextUnit() * 0.25f;
            const float length = stats->flashLength;
            Mtxf m10 = m;
            // Ten times the rows cancels the 0.1 of the root pose, leaving just the correction
            // scales; r10 is the same matrix without its position.
            scaleRows(&m10, 10.0f);
            Mtxf r10 = m10;
            setTranslation(&r10, {0.0f, 0.0f, 0.0f});
            Mtxf a;
            if (flags & ITEM_FLAG_RANDOM_FLASH_ROLL) matrix_4x4_set_rotation_around_z(nextUnit() * gmath::kTwoPi, &a);
            else matrix_4x4_set_identity(&a);
            setTranslation(&a, anchor);
            scaleRows(&a, s);
            // Only the z row takes the weapon's flash length, on top of s, so the flash stretches
            // along its own z axis and keeps its width.
            for (int c = 0; c < 3; ++c) a.m[2][c] *= length;
            *anchorMatrix = mtx4Then(a, m);
            const Coord3d muzzle = translationOf(*anchorMatrix);
            r->muzzleWorldPos = toWorld(muzzle);
            // The camera looks along negative z, so a muzzle at z = -25 is stored as a depth of
            // 25.
            r->muzzleDepth = -muzzle.z;
            Coord3d at{};
            if (Mtxf* m2 = nodeMatrix(instance, s2); m2 && modelNodeRecordPosition(s2, &at)) {
                if (flashOn) {
                    portBuildFirstPersonFlashMatrix(m2, anchorMatrix, &at, &m10, &r10, r, s, length);
                } else {
                    // The three rotation rows stay zero, so all geometry under this matrix
                    // collapses to the single point at the node's position.
                    Mtxf point{};
                    point.m[3][3] = 1.0f;
                    setTranslation(&point, at);
                    *m2 = mtx4Then(point, m);
                }
            }
            // Built on frames without a shot as well; the suppression set in step 11 is what hides
            // it then.
            if (Mtxf* m4 = nodeMatrix(instance, second); m4 && modelNodeRecordPosition(second, &at))
                portBuildFirstPersonFlashMatrix(m4, anchorMatrix, &at, &m10, &r10, r, s, length);
        }
    }
}

// Step 13: the revolver's cylinder and hammer.
void fpRevolver(ModelInstance* instance, ModelFileHeader* header, const HandRecord* r, int32_t item, const Mtxf& m) {
    // The test is on the skeleton, not the item, because other items can share these parts; they
    // get the simpler cylinder motion below.
    if (header->skeleton == &skeleton_gun_revolver) {
        Coord3d at{};
        ModelNode* cylinder = modelGetSwitchNodeSafe(header, 4);
        if (Mtxf* mc = nodeMatrix(instance, cylinder); mc && modelNodeRecordPosition(cylinder, &at)) {
            float c = 0.0f;
            if (item == kItemRevolver)
                c = r->state == 1 ? float(r->stateTicks - 6 * r->magazine + 30) * gmath::kTwoPi / 36.0f
                                  : float(6 - r->magazine) * gmath::kTwoPi / 6.0f;
            else if (r->state == 1 && r->stateTicks <= 5)
                c = float(r->stateTicks) * gmath::kTwoPi / 36.0f;
            *mc = pivot(2, c, at, m);
        }
        ModelNode* hammer = modelGetSwitchNodeSafe(header, 5);
        if (Mtxf* mh = nodeMatrix(instance, hammer); mh && modelNodeRecordPosition(hammer, &at)) {
            float angle = 0.0f;
            if (r->state == 1) {
                const int32_t t = r->stateTicks;
                // Ten degrees per step: ticks 1, 2, 3 and 4 give -10, -20, -30 and -20 degrees,
                // and tick 6 is back at 0.
                angle = float(t <= 2 ? t : 6 - t) * (-kPi / 18.0f);
            }
            *mh = pivot(0, angle, at, m);
        }
    }
}

// Steps 14-17: the trigger, the sleeve, the slide and the spare shells.
void fpMovingParts(ModelInstance* instance, ModelFileHeader* header, HandRecord* r, int32_t hand, float recoil,
                   const Mtxf& m) {
    // 14. The trigger.
    Coord3d at{};
    ModelNode* trigger = modelGetSwitchNodeSafe(header, 6);
    if (Mtxf* mt = nodeMatrix(instance, trigger); mt && modelNodeRecordPosition(trigger, &at)) {
        // Must run before triggerAngle is read, and is reached only for models that have a trigger
        // matrix.
        gunUpdateTriggerAngle(hand, r->trigger);
        *mt = pivot(1, r->triggerAngle * recoil, at, m);
    }
    // 15. The sleeve.
    if (modelGetSwitchNodeSafe(header, 29)) seems_to_load_cuff_microcode(instance, header, 29);
    // 16. The slide.
    ModelNode* slide = modelGetSwitchNodeSafe(header, 7);
    if (Mtxf* ms = nodeMatrix(instance, slide); ms && modelNodeRecordPosition(slide, &at)) {
        gunUpdateSlideOffset(hand);
        Mtxf t;
        matrix_4x4_set_identity(&t);
        // The slide moves back along the model's z before the pose is applied, so the travel
        // follows the weapon's direction and scale. An offset of 3 with a recoil factor of 0.5
        // moves it 1.5 model units.
        setTranslation(&t, {at.x, at.y, at.z - r->slideOffset * recoil});
        *ms = mtx4Then(t, m);
    }
    // 17. Spare shells: pair k shows from 5 - k shells.
    for (int32_t k = 0; k < 5; ++k) {
        // With 3 shells, k = 2, 3 and 4 pass the test, so switches 20 to 22 and 25 to 27 are on
        // and the other four are off.
        const int32_t shown = r->spareRoundsShown > 4 - k ? 1 : 0;
        setSwitchValue(instance, 18 + k, shown);
        setSwitchValue(instance, 23 + k, shown);
    }
}

} // namespace

// Returns null when there is no usable model, pose or memory. The returned instance still belongs
// to the hand record and must not be freed by the caller.
ModelInstance* portPrepareFirstPersonWeaponModel(HandRecord* r, int32_t hand, int32_t item, ModelFileHeader* header,
                                                 const Mtxf* pose) {
    PlayerRecord* p = g_CurrentPlayer;
    const bool own = hand == 0 || hand == 1;
    ModelInstance* instance = fpInstanceFor(p, r, hand, item, header, pose);
    if (!instance) return nullptr;
    // 4. This frame's render matrices.
    Mtxf* matrices = modelAllocRenderPosForObject(header);
    if (!matrices) return nullptr;
    r->fpRenderMatrices = matrices;
    instance->renderPos = matrices;
    instance->anim = nullptr;
    const int32_t count = modelGetRenderPosCountForObject(header);
    // Later passes fill in only the nodes they know, so the rest start as identity instead of
    // holding stale values.
    for (int32_t i = 0; i < count; ++i) matrix_4x4_set_identity(&matrices[i]);
    // 5. On a frame the hand fires, the shot pass has already put the hit point there for the beam.
    if (!r->firing) r->beamEnd = toWorld(translationOf(*pose));
    // 6-8. The root pose.
    const WeaponStats* stats = get_ptr_item_statistics(item);
    const Mtxf m = fpRootPose(*pose, hand, item, stats->flags);
    if (count > 0) matrices[0] = m;
    // 9.
    diagnostics(instance, header, r, item);
    fpFlashes(instance, header, r, stats, m);
    fpRevolver(instance, header, r, item, m);
    fpMovingParts(instance, header, r, hand, recoilFactor(p, hand), m);
    // 18, 19.
    modelUpdateAllRelations(instance);
    if (own) portUpdateViewmodelTrace(hand, item, r, instance, header, &m);
    return instance;
}
