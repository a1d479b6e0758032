// lv_player_defaults.cpp -- each player's record defaults at stage load: the item buffers, hands, aim
// and statistics, the head-bob model with its gait speeds, head matrices and stand height, and the
// cheat text state; the head-bob model's built-in node tree.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/chr_tables.h"
#include "game/anim/anim.h"
#include "game/chr/chr.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/memp/memp.h"
#include "game/player/player.h"
#include "platform/env/switches.h"

// Sets the current player's record to its defaults at stage load and builds the small model that
// drives the head bob. The node tree is linked during static initialisation,
// init_player_gait_object completes the header at boot, and only then can
// sets_a_bunch_of_TAVOdata_values_to_default make an instance of it. That routine poses the model
// once to measure the stand height and the head's rest offset, then leaves it on the first gait
// animation. The gait table is shared by all players, while each player has an instance in static
// storage.
TavoMoveAnimation g_TavoMoveAnimationSetup[2] = {
    {0x4144, 9.5f, 27.0f, 0.0f, 0.0f, 1.5f},
    {0x4070, 7.5f, 17.0f, 0.0f, 1.5f, 100.0f},
};

char g_CheatPlayerTextRelated[LV_CHEAT_TEXT_BYTES];

// ---- The head-bob model's node tree --------------------------------------------------------------

namespace {

using chrtables::kGaitNodeCount;
using chrtables::kGaitNodes;

// The nodes' data pointers lead into these two arrays, so they must live as long as the tree. A
// row uses the entry at its own index in one of them, by its type.
ModelNodeHeaderRecord s_gaitHeaders[kGaitNodeCount];
ModelNodeGroupRecord s_gaitGroups[kGaitNodeCount];

// Links the rows into a tree: each node the last child of its parent, records filled from the rows.
bool buildGaitTree(ModelNode* nodes) {
    for (int i = 0; i < kGaitNodeCount; ++i) {
        const chrtables::GaitNodeRow& r = kGaitNodes[i];
        ModelNode& n = nodes[i];
        // Clears the node's links as well, so a parent's row must come before its children's rows;
        // a child attached earlier would be lost here.
        n = ModelNode{};
        n.type = uint16_t(r.type);
        n.tableIndex = i;
        if (r.type == chrtables::kGaitHEADER) {
            s_gaitHeaders[i] = ModelNodeHeaderRecord{r.matrix, nullptr, 0, 0, 0, 0};
            n.data = &s_gaitHeaders[i];
        } else {
            s_gaitGroups[i] = ModelNodeGroupRecord{r.x,  r.y,     r.z, int16_t(r.joint), int16_t(r.matrix), -1, -1,
                                                   0,    nullptr, 0.0f, 0};
            n.data = &s_gaitGroups[i];
        }
        if (r.parent < 0) continue;
        ModelNode* parent = &nodes[r.parent];
        n.parent = parent;
        ModelNode** link = &parent->child;
        ModelNode* prev = nullptr;
        // Finds the end of the sibling chain, which keeps children in row order. Afterwards link
        // is the field to fill: the parent's child when there is none yet, otherwise the last
        // sibling's next.
        while (*link) {
            prev = *link;
            link = &(*link)->next;
        }
        n.prev = prev;
        *link = &n;
    }
    return true;
}

} // namespace

ModelNode player_gait_hdr[kGaitNodeCount];
ModelFileHeader player_gait_object_header = [] {
    buildGaitTree(player_gait_hdr);
    ModelFileHeader h{};
    h.skeleton = &skeleton_guard;
    // Matrix 0 later gives the stand height, and matrix 1 the head's rest offset from it.
    h.matrixCount = 2;
    h.radius = 100.0f;
    h.name = "player gait";
    return h;
}();

void init_player_gait_object() {
    player_gait_object_header.root = &player_gait_hdr[0];
    // Comes after the root is set, because the length is worked out from the node tree.
    modelCalculateRwDataLen(&player_gait_object_header);
}

// ---- Player-record defaults ---------------------------------------------------------------------

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kGaitModelScale = 0.1f;
constexpr float kHeadAnimSpeed = 0.5f;
constexpr float kRootDistanceScale = 0.1f;
// Not the float nearest 100/7: the record's accumulators start at exactly this value.
constexpr uint32_t kHeadAccBits = 0x4164924Bu;

// Copies the bit pattern, about 14.2857, instead of using a decimal literal that could round to a
// neighbouring float.
float headAccStart() {
    float f;
    std::memcpy(&f, &kHeadAccBits, sizeof f);
    return f;
}

// Each player's head-bob instance and its runtime data.
struct GaitStorage {
    ModelInstance instance;
    alignas(16) uint32_t rwData[LV_GAIT_RWDATA_BYTES / 4];
};
GaitStorage s_gaitStorage[4];

bool debugOn() { return sw::HALVO_DEBUG.present(); }
bool assertOnFail() { return sw::HALVO_ASSERT_ON_FAIL.present(); }

template <class T>
T* allocStage(size_t bytes) {
    return static_cast<T*>(mempAllocBytesInBank(uint32_t(bytes), MEMP_BANK_STAGE));
}

// Root distance per frame between an entry's start and end frames.
void computeGaitSpeeds() {
    for (TavoMoveAnimation& g : g_TavoMoveAnimationSetup) {
        g.speed = 0.0f;
        // The frames are cut to whole numbers for the sum, but the division uses the exact range.
        // Entry 0 sums frames 9 to 27 and divides by 27 - 9.5 = 17.5. An entry whose whole frames
        // do not rise, or whose animation is missing, keeps speed 0, which also rules out a
        // division by zero.
        const int32_t first = int32_t(g.startFrame), last = int32_t(g.endFrame);
        if (first >= last) continue;
        const AnimHeader* anim = lvAnimFromTable(g.anim, "the gait table");
        if (anim) g.speed = kRootDistanceScale * animSumRootZ(anim, first, last) / (g.endFrame - g.startFrame);
    }
}

// The head model at frame 0 of the head-matrix animation: its matrices into the record.
void buildHeadMatrices(PlayerRecord* r, ModelInstance* model) {
    AnimHeader* anim = lvAnimFromTable(LV_HEAD_MATRIX_ANIM, "the head matrices");
    if (!anim) return;
    // Without this test a larger model would make subcalcmatrices write past the end of
    // gaitRenderData.
    if (modelGetRenderPosCount(model) > PLAYER_GAIT_MATRICES) {
        std::fprintf(stderr, "[LV] the head model needs %d matrices, the record holds %d\n",
                     modelGetRenderPosCount(model), PLAYER_GAIT_MATRICES);
        return;
    }
    // The order is fixed: the animation gives the pose, subcalcpos works it out, and
    // subcalcmatrices turns it into matrices.
    modelSetAnimation(model, anim, 0, 0.0f, kHeadAnimSpeed, 0.0f);
    subcalcpos(model);
    Mtxf base{};
    // An identity base keeps the matrices in the model's own space, so the heights read from them
    // do not depend on a camera or a position.
    for (int i = 0; i < 4; ++i) base.m[i][i] = 1.0f;
    ModelRenderContext context{};
    context.baseMtx = &base;
    context.mtxList = r->gaitRenderData;
    subcalcmatrices(&context, model);
}

} // namespace

// Compares addresses only. The range test comes first, so any player number may be passed, and one
// outside 0 to 3 gives false.
bool lvIsPlayerGaitInstance(int32_t player, const ModelInstance* model) {
    return player >= 0 && player < 4 && model == &s_gaitStorage[player].instance;
}

bool lvIsPlayerGaitRwData(int32_t player, const uint32_t* rwData) {
    return player >= 0 && player < 4 && rwData == s_gaitStorage[player].rwData;
}

void lvCheckStandHeight(float standHeight) {
    // Both limits are themselves out of range, and a NaN fails both comparisons, so it is reported
    // too.
    if (standHeight > -LV_STAND_HEIGHT_LIMIT && standHeight < LV_STAND_HEIGHT_LIMIT) return;
    std::fprintf(stderr, "[HLVASSERT] standheight out of expected range: %.3f\n", double(standHeight));
    std::fflush(stderr);
    if (assertOnFail()) std::abort();
}

void init_player_TAVOdata_stats() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    r->handModelBuffer[0] = allocStage<uint8_t>(size_t(size_item_buffer[0]));
    // The second hand's buffer is allocated in single player only; with more players this routine
    // leaves handModelBuffer[1] as it was.
    if (getPlayerCount() == 1) r->handModelBuffer[1] = allocStage<uint8_t>(size_t(size_item_buffer[1]));
    for (int h = 0; h < 2; ++h) {
        r->handModelState[h] = 0;
        r->handModelItem[h] = 0;
        r->pendingModelItem[h] = -1;
        r->handModelHidden[h] = 0;
        r->hands[h] = hand_data_dummy;
    }
    for (int32_t& a : r->ammoReserve) a = 0;
    // The statistics live in a record of their own that may be absent, while the rest of the
    // defaults are still set.
    if (PlayerStats* s = g_playerPerm) {
        for (int32_t& k : s->shotRegisters) k = 0;
        s->killCount = 0;
        s->velmGunHolderKills = 0;
        s->civiliansKilled = 0;
    }
    r->emptySwitchArmed = r->fireTrigger = r->previousFireTrigger = r->fireHeldTicks = r->firingHand = 0;
    r->aimType = 0;
    r->weaponShade[0] = r->weaponShade[1] = r->weaponShade[2] = 255;
    r->weaponShade[3] = 0;
    r->weaponShadeSnap = 1;
    r->crosshairPos = r->crosshairAcc = r->gunAimPos = r->gunAimAcc = ScreenPoint{0.0f, 0.0f};
    r->crosshairSmoothingUsed = r->gunSmoothingUsed = 0.9f;
    r->crosshairAngles = Coord3d{0.0f, -kPi, 0.0f};
    r->crosshairRotation = Mtxf{};
    r->magnetHumTicks = -1;
    for (int h = 0; h < 2; ++h)
        for (int i = 0; i < 3; ++i) bgunCalculateBlend(h);
    r->ammoHideMask = 0;
    r->sightHideMask = 2;
    r->sniperZoom = sniperrifle_stats.zoomFov;
    r->cameraZoom = camera_stats.zoomFov;
}

void sets_a_bunch_of_TAVOdata_values_to_default() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    // The instance holds program addresses (its header, its flip function) that differ from one process
    // to the next, so it and its runtime data stay out of the memory pool the state hash covers.
    GaitStorage& g = s_gaitStorage[get_cur_playernum() & 3];
    // Clears whatever the last stage left in the slot; the mask above keeps the index within the
    // four slots.
    g = GaitStorage{};
    ModelInstance* model = &g.instance;
    animInit(model, &player_gait_object_header, g.rwData);
    modelSetScale(model, kGaitModelScale);
    modelSetAnimPlaySpeed(model, 1.0f, 0.0f);
    r->gaitModel = model;

    // With headRotDamp at 0.93, the remaining 0.07 times 14.2857 is 1, the length of the headLook
    // and headUp axes set below.
    const float acc = headAccStart();
    r->deathAnimPending = 1;
    r->headPosReset = r->headRotReset = 1;
    r->gaitMode = 0;
    r->headRotDamp = 0.93f;
    r->gaitTicks = 0;
    r->gaitPosAmp = r->gaitRotAmp = 1.0f;
    r->headPos = Coord3d{0.0f, 0.0f, 0.0f};
    r->headLook = Coord3d{0.0f, 0.0f, 1.0f};
    r->headUp = Coord3d{0.0f, 1.0f, 0.0f};
    r->headPosAcc = Coord3d{0.0f, 0.0f, 0.0f};
    r->headLookAcc = Coord3d{0.0f, 0.0f, acc};
    r->headUpAcc = Coord3d{0.0f, acc, 0.0f};
    r->headRestOffset = Coord3d{0.0f, 0.0f, 0.0f};
    r->standHeight = 0.0f;
    r->headRestOffsetInit = Coord3d{0.0f, 0.0f, 0.0f};
    r->idleRollTime = 0.0f;
    r->idleLookTargets[0] = r->idleLookTargets[1] = Coord3d{0.0f, 0.0f, 1.0f};
    r->idleUpTargets[0] = r->idleUpTargets[1] = Coord3d{0.0f, 1.0f, 0.0f};
    r->idleRollSlot = 0;
    r->gaitFrame = g_TavoMoveAnimationSetup[0].startFrame;

    // Runs again for each player, but the result depends only on the table and its animations, so
    // repeating it changes nothing.
    computeGaitSpeeds();

    buildHeadMatrices(r, model);
    const Mtxf* m = r->gaitRenderData;
    r->standHeight = m[0].m[3][1];
    if (debugOn()) {
        std::fprintf(stderr, "[HLVDBG] INIT_THEADM[0] trans=(%.3f, %.3f, %.3f) scale=%.6f\n", double(m[0].m[3][0]),
                     double(m[0].m[3][1]), double(m[0].m[3][2]), double(model->scale));
        std::fprintf(stderr, "[HLVDBG] INIT_STANDHEIGHT=%.3f (from tavoheadmatrices[0].m[3][1])\n",
                     double(r->standHeight));
    }
    lvCheckStandHeight(r->standHeight);
    // The offset is matrix 1's position relative to matrix 0, with x held at 0. If their heights
    // were 160 and 168, y would be 8.
    r->headRestOffsetInit =
        Coord3d{0.0f, m[1].m[3][1] - m[0].m[3][1], m[1].m[3][2] - m[0].m[3][2]};

    // gaitMode is still 0 from above, so this picks entry 0; mode 1 alone picks entry 1.
    const TavoMoveAnimation& gait = g_TavoMoveAnimationSetup[r->gaitMode == 1 ? 1 : 0];
    if (AnimHeader* anim = lvAnimFromTable(gait.anim, "the gait table")) {
        // Replaces the head-matrix animation, which is finished with once the heights have been
        // read. Entry 0 starts at frame 9.5, ends at 27 and loops back to 9.5.
        modelSetAnimation(model, anim, 0, gait.startFrame, kHeadAnimSpeed, 0.0f);
        modelSetAnimLooping(model, gait.startFrame, 0.0f);
        modelSetAnimEndFrame(model, gait.endFrame);
        modelSetAnimFlipFunction(model, theadFlipAnimation);
    }
    r->gaitFrame = gait.startFrame;
    // Has to follow the defaults above, since the idle targets and roll time must be in place
    // before the first roll update.
    if (!pcTheadDeferRamromFirstBlockIdleRoll()) theadUpdateIdleRoll();
}

void initCheatTextBuffer() { std::memset(g_CheatPlayerTextRelated, 0, sizeof g_CheatPlayerTextRelated); }

void disableOnscreenCheatText() {
    if (PlayerRecord* r = g_CurrentPlayer) {
        r->cheatPressWriteIndex = 0;
        r->cheatPressCount = 0;
    }
}
