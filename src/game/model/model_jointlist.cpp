// model_jointlist.cpp -- joint lists: the parts of several models in one chain from a fixed pool,
// given view depths, sorted farthest first and drawn part by part; the same chain walked nearest
// first for shot hits.
#include <cstdio>
#include <cstring>

#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/model/model_local.h"
#include "game/tavoview/tavoview_services.h"
#include "platform/log/log_budget.h"

std::array<JointListEntry, JOINTLIST_POOL_ENTRIES> pc_render_slot_pool{};
// Head of the unused entries. While it is null, jointlistAddModel adds nothing.
JointListEntry* g_jointlistFreeHead = nullptr;

namespace {

// Depths not above this are never picked by the sort and stay at the end.
constexpr float kSortFloor = -4294967296.0f;

// Depth nudges of the held-item ordering.
constexpr float kStep14 = 0x1p-14f;
// The sizes rank as kStep16 < kStep15 < kStep14 < kStep15x3, which lets several parts be placed
// just in front of one depth and still keep a set order. A float holds the smallest step exactly
// while the depth is below 256 in size.
constexpr float kStep15x3 = 3 * 0x1p-15f;
constexpr float kStep15 = 0x1p-15f;
constexpr float kStep16 = 0x1p-16f;

constexpr int kDebugEntries = 5;
constexpr int kDebugTreeNodes = 200;

float wordFloat(uint32_t w) {
    // The record keeps floats as raw words. Copying the bits reads them back without converting
    // the integer value.
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}

// View-space z of a point under a matrix.
float viewZ(const Mtxf* m, float x, float y, float z) {
    const Coord3d p{x, y, z};
    Coord3d out;
    matrix_4x4_transform_vector(m, &p, &out);
    return out.z;
}

float recordPointZ(const Mtxf* m, const uint32_t* words) {
    return viewZ(m, wordFloat(words[0]), wordFloat(words[1]), wordFloat(words[2]));
}

// The far end of a part (HEADER, GROUP, OP03 records).
ModelNode* farNodeOf(ModelNode* node) {
    switch (modelNodeType(node)) {
    case MODELNODE_HEADER: return static_cast<ModelNodeHeaderRecord*>(node->data)->farNode;
    case MODELNODE_GROUP:
    case MODELNODE_OP03: return static_cast<ModelNodeGroupRecord*>(node->data)->farNode;
    default: return nullptr;
    }
}

// Depth is the negated view z, so a larger value is farther away. Each early return leaves
// e->depth as it was.
void computeDepth(JointListEntry* e) {
    ModelNode* node = e->node;
    ModelInstance* inst = e->instance;
    if (!node || !inst) return;
    const int type = modelNodeType(node);
    if (type == MODELNODE_OP14 || !node->data) return;
    const Mtxf* m = modelFindNodeMtx(inst, node, 0);
    if (!m) return;
    switch (type) {
    case MODELNODE_HEADER:
    case MODELNODE_GROUP:
    case MODELNODE_OP03: {
        ModelNode* far = farNodeOf(node);
        const Mtxf* fm = far ? modelFindNodeMtx(inst, far, 0) : nullptr;
        // A part with a far end is placed at its middle: origins at z -100 and -140 give depth
        // 120. If the far end is missing or has no matrix, the part's own origin counts alone.
        e->depth = fm ? -(m->m[3][2] + fm->m[3][2]) * 0.5f : -m->m[3][2];
        break;
    }
    case MODELNODE_SHADOW: {
        const auto* r = static_cast<const ModelNodeShadowRecord*>(node->data);
        // The shadow point is set at ground height relative to the root position. It stays at the
        // node's own level when there is no HEADER node to ask.
        float y = 0.0f;
        if (r->groundNode && modelNodeType(r->groundNode) == MODELNODE_HEADER) {
            const ModelRootRwData* rw = modelRootRwData(inst, r->groundNode);
            y = rw->groundY - rw->rootPos.y;
        }
        e->depth = -viewZ(m, r->x, y, r->z);
        break;
    }
    case MODELNODE_INTERLINK: {
        const auto* r = static_cast<const ModelNodeBboxRecord*>(node->data);
        // The bounding-box record is read here as two points in field order: the bits of part with
        // xmin and xmax, then ymin, ymax and zmin.
        const float z1 = viewZ(m, wordFloat(uint32_t(r->part)), r->xmin, r->xmax);
        const float z2 = viewZ(m, r->ymin, r->ymax, r->zmin);
        // The larger z is the nearer point: z values of -50 and -80 give depth 50.
        e->depth = -(z1 > z2 ? z1 : z2);
        break;
    }
    case MODELNODE_OP11: e->depth = -recordPointZ(m, static_cast<const ModelNodeOp11Record*>(node->data)->words); break;
    case MODELNODE_GUNFIRE: {
        const auto* r = static_cast<const ModelNodeGunfireRecord*>(node->data);
        e->depth = -viewZ(m, r->pos[0], r->pos[1], r->pos[2]);
        break;
    }
    case MODELNODE_OP16: e->depth = -recordPointZ(m, static_cast<const ModelNodeOp16Record*>(node->data)->words); break;
    case MODELNODE_GROUPSIMPLE: e->depth = -m->m[3][2]; break;
    default: break;
    }
}

// The last entry of the list whose node is `node`.
JointListEntry* lastEntryOf(JointListEntry* list, const ModelNode* node) {
    JointListEntry* found = nullptr;
    for (JointListEntry* e = list; e; e = e->next)
        if (e->node == node) found = e;
    return found;
}

// A held item's anchor is ordered against three parts of its holder, so that the item draws in
// front of or behind the hand and arm as it is turned.
void orderHeldItem(JointListEntry* list) {
    // With several OP16 entries in the list, the last one is ordered and the others keep their
    // computed depths.
    JointListEntry* item = nullptr;
    for (JointListEntry* e = list; e; e = e->next)
        if (e->node && modelNodeType(e->node) == MODELNODE_OP16) item = e;
    if (!item || !item->instance || !item->node->data) return;
    ModelInstance* holder = item->instance->attachedTo;
    if (!holder || !holder->header) return;
    const auto* r = static_cast<const ModelNodeOp16Record*>(item->node->data);
    // Switch numbers are packed in 16-bit halves: a word of 0x00050002 gives first = 2 and second
    // = 5.
    const int32_t first = int32_t(r->words[3] & 0xFFFF);
    const int32_t second = int32_t(r->words[3] >> 16);
    const int32_t third = int32_t(r->words[4] & 0xFFFF);
    ModelNode* n1 = modelGetSwitchNodeSafe(holder->header, first);
    // The numbering crosses over here: n2 comes from third and n3 from second, and e2 and e3 below
    // follow n2 and n3.
    ModelNode* n2 = modelGetSwitchNodeSafe(holder->header, third);
    ModelNode* n3 = modelGetSwitchNodeSafe(holder->header, second);
    if (!n1 || !n2 || !n3) return;
    JointListEntry* e1 = lastEntryOf(list, n1);
    JointListEntry* e2 = lastEntryOf(list, n2);
    JointListEntry* e3 = lastEntryOf(list, n3);
    // All three holder parts must be in this list, so the holder has to be added along with the
    // item. Otherwise the plain depths stand.
    if (!e1 || !e2 || !e3) return;
    // The holder's part matrix is looked up among the item's own matrices.
    const Mtxf* pm = modelFindNodeMtx(item->instance, n3, 0);
    if (!pm) return;
    Coord3d p;
    const Coord3d local{wordFloat(r->words[0]), wordFloat(r->words[1]), wordFloat(r->words[2])};
    matrix_4x4_transform_vector(pm, &local, &p);
    // p runs from the eye to the item's anchor, so each dot product tells whether that matrix axis
    // points away from the eye (positive) or towards it (negative).
    const float s1 = pm->m[1][0] * p.x + pm->m[1][1] * p.y + pm->m[1][2] * p.z;
    const float s2 = pm->m[2][0] * p.x + pm->m[2][1] * p.y + pm->m[2][2] * p.z;

    // These are copies of the depths before any change. Later tests on m, f and g still compare
    // the original order, even after an entry has been moved.
    const float a = item->depth;
    const float m = e1->depth;
    const float f = e3->depth;
    const float g = e2->depth;
    // Parts e3 and e2 that lie behind the item are brought just in front of it, in their old
    // order. With a = 100, f = 103 and g = 101, e3 goes to 100 - 2^-14 and e2 to 100 - 3 * 2^-15,
    // which is still the nearer.
    if (s2 >= 0.0f) {
        if (f > a) e3->depth = a - kStep14;
        if (g > a) e2->depth = f > g ? a - kStep15x3 : a - kStep15;
    } else {
        // Facing the other way, the item moves instead: if it lies behind the nearer of e2 and e3,
        // it goes just in front of that part.
        if (f > g && g < a) item->depth = g - kStep15;
        if (f <= g && f < a) item->depth = f - kStep15;
    }
    // Read again because the branch above may have moved the item.
    float k = item->depth;
    // The item comes out just in front of e1. Parts between the two go along by larger steps, so
    // they stay in front of the item: with m = 90, k = 100 and e3 at 95, the drawing order becomes
    // e1, item, e3.
    if (s1 < 0.0f && k > m) {
        if (k > e3->depth && m < e3->depth) {
            e3->depth = m - kStep14;
            k = item->depth;
        }
        if (k > e2->depth && m < e2->depth) e2->depth = f > g ? m - kStep15x3 : m - kStep15;
        item->depth = m - kStep16;
    } else if (s1 >= 0.0f && k < m) {
        // The reverse case brings e1 in front of the item. If e3 or e2 started behind e1 but has
        // since been pulled forward, e1 moves past it too. With item 100, e1 105 and e3 110 pulled
        // to 100 - 2^-14, e1 ends at 100 - 2^-14 - 2^-16.
        e1->depth = k - kStep16;
        if (f > m && e1->depth > e3->depth) e1->depth = e3->depth - kStep16;
        if (g > m && e1->depth > e2->depth) e1->depth = e2->depth - kStep16;
    }
}

// The next node of an entry's part after `node`: its children unless it starts another part,
// then siblings, climbing no higher than the entry's node; null when the part is done.
ModelNode* partWalkNext(ModelNode* node, const ModelNode* start) {
    // The start node is a joint node itself, so it needs this exception or its own children would
    // not be entered. Another part's first node is still returned, and callers must skip it; its
    // children are stepped over on the next call.
    const bool enter = node == start || !jointlistIsJointNode(modelNodeType(node));
    if (enter && node->child) return node->child;
    // Stopping at start keeps the walk from reaching the start node's siblings, which are outside
    // the part.
    for (; node && node != start; node = node->parent)
        if (node->next) return node->next;
    return nullptr;
}

// Nodes of the subtree at `start`, child first, at most kDebugTreeNodes.
int countTree(ModelNode* start) {
    int n = 0;
    ModelNode* node = start;
    while (node && n < kDebugTreeNodes) {
        ++n;
        // Unlike partWalkNext, this enters other parts as well, so the count covers the whole
        // subtree and not just what the entry draws.
        if (node->child) {
            node = node->child;
            continue;
        }
        for (; node && node != start && !node->next; node = node->parent) {}
        node = node && node != start ? node->next : nullptr;
    }
    return n;
}

LogBudget s_debugEntries{LogArea::Game, "jointlist_debug", kDebugEntries};

// The shot search of one entry's part, from `node` on.
int32_t searchPart(JointListEntry* e, ModelNode* node, const Coord3d* pos, const Coord3d* dir, ModelNode** hit) {
    ModelInstance* inst = e->instance;
    for (; node; node = partWalkNext(node, e->node)) {
        if (node != e->node && jointlistIsJointNode(modelNodeType(node))) continue;
        switch (modelNodeType(node)) {
        // The relations are applied before partWalkNext reads node->child, so the walk follows any
        // change they make to that link.
        case MODELNODE_LOD: modelApplyDistanceRelations(inst, node); break;
        case MODELNODE_SWITCH: modelApplyToggleRelations(inst, node); break;
        case MODELNODE_HEAD: modelApplyHeadRelations(inst, node); break;
        case MODELNODE_BBOX:
            if (modelShotHitsBboxNode(inst, node, pos, dir)) {
                *hit = node;
                // The record's first word is returned. It may be 0, so a caller has to test *hit
                // to tell a hit from a miss.
                return *static_cast<const int32_t*>(node->data);
            }
            break;
        case MODELNODE_OP17:
            if (modelShotHitsOp17Node(inst, node, pos, dir)) {
                *hit = node;
                return *static_cast<const int32_t*>(node->data);
            }
            break;
        default: break;
        }
    }
    return 0;
}

} // namespace

// Decides both which nodes get a list entry and where a part's walk stops, so the two stay in
// step. A type added here also needs a case in computeDepth, or its entries get no depth.
bool jointlistIsJointNode(int type) {
    switch (type) {
    case MODELNODE_HEADER:
    case MODELNODE_GROUP:
    case MODELNODE_OP03:
    case MODELNODE_OP11:
    case MODELNODE_GUNFIRE:
    case MODELNODE_SHADOW:
    case MODELNODE_OP14:
    case MODELNODE_INTERLINK:
    case MODELNODE_OP16:
    case MODELNODE_GROUPSIMPLE: return true;
    default: return false;
    }
}

// The caller must keep the returned head, which is a new one when the list was empty.
JointListEntry* jointlistAddModel(JointListEntry* list, ModelInstance* instance) {
    if (!instance || !instance->header || !instance->header->root || !g_jointlistFreeHead) return list;
    ModelNode* root = instance->header->root;
    JointListEntry* first = g_jointlistFreeHead;
    JointListEntry* last = nullptr;
    JointListEntry* free = g_jointlistFreeHead;
    int visited = 0;
    // Entries are filled in place along the free chain. If the pool or the walk limit runs out
    // first, the model is added with the parts found so far.
    for (ModelNode* node = root; node && free && visited < JOINTLIST_MAX_WALK_NODES;
         node = modelWalkNext(node, root->parent), ++visited) {
        if (!jointlistIsJointNode(modelNodeType(node))) continue;
        free->instance = instance;
        free->node = node;
        last = free;
        free = free->next;
    }
    if (!last) return list;
    // The filled entries were neighbours in the free chain and are already linked to each other,
    // so just the ends need setting. This also depends on the free chain having correct prev
    // links.
    last->next = nullptr;
    g_jointlistFreeHead = free;
    if (free) free->prev = nullptr;
    if (!list) {
        first->prev = nullptr;
        return first;
    }
    JointListEntry* tail = list;
    while (tail->next) tail = tail->next;
    tail->next = first;
    first->prev = tail;
    return list;
}

// Pass the head of the list: entries in front of it would keep pointing into the free chain. None
// of the list's entries may be used after this.
void jointlistRelease(JointListEntry* list) {
    if (!list) return;
    JointListEntry* tail = list;
    while (tail->next) tail = tail->next;
    tail->next = g_jointlistFreeHead;
    if (g_jointlistFreeHead) g_jointlistFreeHead->prev = tail;
    list->prev = nullptr;
    g_jointlistFreeHead = list;
}

void jointlistComputeDepths(JointListEntry* list) {
    // All depths must be known before the held item is ordered, because that step compares entries
    // of different models.
    for (JointListEntry* e = list; e; e = e->next) computeDepth(e);
    orderHeldItem(list);
}

// Selection sort by relinking: each pass takes the farthest remaining entry and appends it to the
// sorted chain. The time grows with the square of the length, and the old head may no longer be
// first, so use the returned one.
JointListEntry* jointlistSortByDepth(JointListEntry* list) {
    JointListEntry* head = nullptr;
    JointListEntry* tail = nullptr;
    JointListEntry* rest = list;
    if (rest) rest->prev = nullptr;
    for (;;) {
        JointListEntry* best = nullptr;
        float bestDepth = kSortFloor;
        for (JointListEntry* e = rest; e; e = e->next) {
            // The strict comparison picks the first of equal depths, which keeps their list order.
            // A NaN depth fails it and stays with the unpicked entries.
            if (e->depth > bestDepth) {
                best = e;
                bestDepth = e->depth;
            }
        }
        if (!best) break;
        // The entry is unlinked through its old neighbours before its own links are overwritten
        // below. Taking the first one moves rest forward.
        if (best->prev) best->prev->next = best->next;
        else rest = best->next;
        if (best->next) best->next->prev = best->prev;
        best->prev = tail;
        best->next = nullptr;
        if (tail) tail->next = best;
        else head = best;
        tail = best;
    }
    // What no pick took keeps its order behind the sorted entries.
    if (rest) {
        rest->prev = tail;
        if (tail) tail->next = rest;
        else head = rest;
    }
    if (head) head->prev = nullptr;
    return head;
}

void drawjointlist(ModelRenderContext* context, JointListEntry* list) {
    if (!context || !context->gdl) return;
    for (JointListEntry* e = list; e; e = e->next) {
        ModelInstance* inst = e->instance;
        if (!inst || !inst->header || !inst->header->initialised || !e->node) continue;
        const bool debug = modelDebugOn() && s_debugEntries.take();
        if (debug) {
            std::fprintf(stderr,
                         "[DJL_TREE] model=%p obj=%p root_node=%p opcode=0x%02X node_count~%d gdl=%p datas=%p "
                         "render_pos=%p\n",
                         static_cast<void*>(inst), static_cast<void*>(inst->header), static_cast<void*>(e->node),
                         unsigned(modelNodeType(e->node)), countTree(e->node), static_cast<void*>(context->gdl),
                         static_cast<void*>(inst->rwData), static_cast<void*>(inst->renderPos));
        }
        // Set again for each entry, since sorting can put parts of different models next to each
        // other and each model has its own matrices.
        modelEmitSegment(context, 3, inst->renderPos);
        // suppressDraw drops just the entries closer than their own joint size: with a size of 30,
        // depth 20 is skipped and depth 50 is still drawn.
        if (!(context->suppressDraw && e->depth < getjointsize(inst, e->node))) {
            for (ModelNode* node = e->node; node; node = partWalkNext(node, e->node))
                if (node == e->node || !jointlistIsJointNode(modelNodeType(node))) modelDrawNode(context, inst, node);
        }
        if (debug)
            std::fprintf(stderr, "[DJL_DONE] model=%p gdl_now=%p\n", static_cast<void*>(inst),
                         static_cast<void*>(context->gdl));
    }
}

void drawjointlistRegisterLevelVisibilityScaledRenderPos(JointListEntry* list) {
    // Runs once per entry, so a model with several parts is passed several times.
    for (JointListEntry* e = list; e; e = e->next) tavoviewRegisterLevelVisibilityScaledRenderPos(e->instance);
}

int32_t jointlistFindFirstShotHit(JointListEntry** cursor, const Coord3d* shotPos, const Coord3d* shotDir,
                                  ModelInstance** instance, ModelNode** node) {
    if (!cursor) return 0;
    // Sorted entries run from far to near, so the search starts at the tail and follows prev.
    // Given an unsorted list, the first hit need not be the nearest.
    JointListEntry* last = *cursor;
    while (last && last->next) last = last->next;
    *cursor = last;
    if (instance) *instance = nullptr;
    if (node) *node = nullptr;
    return probably_damage_detail_blood_effect_related(cursor, shotPos, shotDir, instance, node);
}

// Continues a search: *cursor and *node, as left by the last hit, make it go on behind that node
// in the same entry. With a null *node the entry is searched from its beginning.
int32_t probably_damage_detail_blood_effect_related(JointListEntry** cursor, const Coord3d* shotPos,
                                                    const Coord3d* shotDir, ModelInstance** instance,
                                                    ModelNode** node) {
    if (!cursor) return 0;
    // Saved before *node is cleared, as it is both the resume point and the result.
    ModelNode* after = node ? *node : nullptr;
    if (node) *node = nullptr;
    for (JointListEntry* e = *cursor; e; e = e->prev) {
        if (!e->node || !e->instance) {
            after = nullptr;
            continue;
        }
        // The entry's own node is passed over, so testing begins at its first child. If nothing
        // follows the last hit, from is null and the search moves on to the entry before.
        ModelNode* from = after ? partWalkNext(after, e->node) : partWalkNext(e->node, e->node);
        // The resume point belongs to the first entry alone; the entries after it are searched in
        // full.
        after = nullptr;
        ModelNode* hit = nullptr;
        const int32_t part = searchPart(e, from, shotPos, shotDir, &hit);
        if (hit) {
            *cursor = e;
            if (instance) *instance = e->instance;
            if (node) *node = hit;
            return part;
        }
    }
    *cursor = nullptr;
    // The null cursor marks the end of the search, since 0 can also be the part number of a hit.
    return 0;
}
