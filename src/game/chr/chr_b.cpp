// chr_b.cpp -- bodies and heads: the body and head table, a chr's model built from a body with a head
// on its head node, the stage's random body and heads, and setup guards made into chrs.
#include <bit>
#include <cstdio>

#include "formats/chr_tables.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/setup/setup.h"

namespace {

static_assert(chrtables::kChrModelRows == CHR_MODEL_ROWS && chrtables::kFirstHeadRow == CHR_FIRST_HEAD_ROW);

ModelFileHeader s_headers[CHR_MODEL_ROWS] = {
#define CHR_MODEL(file, scale, translation, male, ownHead) modelStaticHeader(file),
#include "data/chr_models.def"
#undef CHR_MODEL
};

// The characters' common scale: the float just above 0.1.
constexpr float kChrScale = 0.100000009f;
static_assert(std::bit_cast<uint32_t>(kChrScale) == 0x3DCCCCCEu);
constexpr float kGormScale = 0.8f;
constexpr int32_t kHeadSwitch = 4;
constexpr float kGuardRadius = 20.0f;

bool isRow(int32_t row) { return row >= 0 && row < CHR_MODEL_ROWS; }

// A row's header loaded (or named) and its run length computed.
void prepareHeader(ModelFileHeader* header, int32_t row) {
    if (!header->root) fileLoad(header, c_item_entries[row].fileName);
    else if (!header->name) header->name = c_item_entries[row].fileName;
    modelCalculateRwDataLen(header);
}

ModelInstance* newInstance(ModelFileHeader* header, ModelInstance* given) {
    if (!given) return get_aircraft_obj_instance_controller(header);
    animInit(given, header, given->rwData);
    return given;
}

// The head's first switch node is shown with guard flag 0x1, and with 0x2 when a random number is even.
int32_t showFlag(uint32_t flags) {
    if (flags & GUARD_SHOW_HEAD_SWITCH) return 1;
    if (flags & GUARD_SHOW_HEAD_SWITCH_HALF) return int32_t(~randomGetNext() & 1);
    return 0;
}

} // namespace

ChrModelEntry c_item_entries[CHR_MODEL_ROWS + 1] = {
#define CHR_MODEL(file, scale, translation, male, ownHead) {nullptr, file, scale, translation, male, ownHead},
#include "data/chr_models.def"
#undef CHR_MODEL
    {nullptr, nullptr, 0.0f, 0.0f, 0, 0},
};

namespace {
// Each row points at its own header (before main; nothing reads the table earlier).
[[maybe_unused]] const bool s_rowsLinked = [] {
    for (int32_t i = 0; i < CHR_MODEL_ROWS; ++i) c_item_entries[i].header = &s_headers[i];
    return true;
}();
} // namespace

// ---- Building a chr's model ----

ModelInstance* setup_chr_instance(int32_t body, int32_t head, ModelFileHeader* bodyHeader,
                                  ModelFileHeader* headHeader, int32_t showHead) {
    return makeonebody(body, head, bodyHeader, headHeader, showHead, nullptr);
}

ModelInstance* makeonebody(int32_t body, int32_t head, ModelFileHeader* bodyHeader, ModelFileHeader* headHeader,
                           int32_t showHead, ModelInstance* instance) {
    if (!isRow(body) || !bodyHeader) return nullptr;
    const ChrModelEntry& row = c_item_entries[body];
    float scale = kChrScale * row.scale;
    if (cheatIsActive(CHEAT_GORM)) scale *= kGormScale;

    prepareHeader(bodyHeader, body);
    if (!bodyHeader->root) return nullptr;
    ModelNode* headNode = modelGetSwitchNodeBounded(bodyHeader, kHeadSwitch);
    bool withHead = !row.ownHead && isRow(head) && headNode && headHeader;
    if (withHead) {
        prepareHeader(headHeader, head);
        // A body hung under its own head node would make its tree a loop.
        withHead = headHeader->root && headHeader != bodyHeader;
    }
    const int16_t headMatrices = withHead ? headHeader->matrixCount : 0;
    bodyHeader->matrixCount = int16_t(bodyHeader->matrixCount + headMatrices);
    ModelInstance* model = newInstance(bodyHeader, instance);
    bodyHeader->matrixCount = int16_t(bodyHeader->matrixCount - headMatrices);
    if (!model) return nullptr;
    modelSetScale(model, scale);
    modelSetAnimTranslationScale(model, row.translation);
    if (!withHead) return model;

    modelAttachHead(model, headNode, headHeader);
    if (!showHead && headHeader->switchCount > 0)
        if (ModelNode* first = modelGetSwitchNodeBounded(headHeader, 0))
            *static_cast<uint8_t*>(modelGetNodeRwData(model, first)) = 0;
    return model;
}

int32_t load_body_head_if_not_loaded(int32_t row) {
    if (!isRow(row)) return 0;
    ModelFileHeader* header = c_item_entries[row].header;
    if (header->root) return 0;
    fileLoad(header, c_item_entries[row].fileName);
    if (!header->root) return 0;
    modelCalculateRwDataLen(header);
    return 1;
}

ModelInstance* retrieve_header_for_body_and_head(int32_t body, int32_t head, uint32_t flags) {
    if (!isRow(body)) return nullptr;
    ModelFileHeader* headHeader = isRow(head) && !c_item_entries[body].ownHead ? c_item_entries[head].header : nullptr;
    return setup_chr_instance(body, head, c_item_entries[body].header, headHeader, showFlag(flags));
}

// ---- Random bodies and heads ----

int32_t get_current_random_body() { return list_of_bodies[current_random_body]; }

int32_t bodyChooseHead(int32_t body) {
    if (isRow(body) && !c_item_entries[body].male) return random_female_heads[current_random_female_head];
    const uint32_t r = randomGetNext();
    // Empty lists give no head rather than a division by zero.
    return num_male_heads > 0 ? random_male_heads[int32_t(((r & 3) + uint32_t(current_random_male_head)) %
                                                           uint32_t(num_male_heads))]
                              : -1;
}

int32_t get_random_head(int32_t body) {
    const uint32_t r = randomGetNext();
    if (isRow(body) && !c_item_entries[body].male)
        return num_female_heads > 0 ? random_female_heads[r % uint32_t(num_female_heads)] : -1;
    return num_male_heads > 0 ? random_male_heads[r % uint32_t(num_male_heads)] : -1;
}

// ---- Setup guards ----

void expand_09_characters(int32_t, void* record, int32_t) {
    auto* g = static_cast<GuardRecord*>(record);
    if (!g) return;
    // The record's numbers come from the setup file: each is checked before it indexes anything.
    if (!g_CurrentSetup.pads || g->pad >= g_SetupPadCount) {
        std::fprintf(stderr, "[CHR] guard %d stands on pad %d, which the setup does not have; no guard\n",
                     int(g->chrnum), int(g->pad));
        return;
    }
    const int32_t body = g->body == GUARD_RANDOM_BODY ? get_current_random_body() : int32_t(g->body);
    if (!isRow(body)) {
        std::fprintf(stderr, "[CHR] guard %d names body %d, which the body table does not have; no guard\n",
                     int(g->chrnum), int(body));
        return;
    }
    const PadRecord& pad = g_CurrentSetup.pads[g->pad];
    Coord3d pos;
    StanTile* tile = nullptr;
    if (!setupTestPositionClear(&pad.pos, pad.stan, kGuardRadius, &pos, &tile)) return;

    // A head outside the head rows counts as none: a body hung under another body's head node could
    // close a loop through the two trees.
    int32_t head = g->headnum >= CHR_FIRST_HEAD_ROW && g->headnum < CHR_MODEL_ROWS ? g->headnum : -1;
    const bool ownHead = c_item_entries[body].ownHead;
    if (!ownHead && g->headnum < 0) head = bodyChooseHead(body);
    const int32_t show = showFlag(g->flags);
    ModelFileHeader* headHeader = !ownHead && isRow(head) ? c_item_entries[head].header : nullptr;
    ModelInstance* model = setup_chr_instance(body, head, c_item_entries[body].header, headHeader, show);
    if (!model) return;

    const float yaw = gmath::atan2f(pad.look[0], pad.look[2]);
    PropRecord* prop = chrAllocate(model, &pos, yaw, tile, ailistFindById(g->ailist));
    if (!prop) {
        clear_aircraft_model_obj(model);
        return;
    }
    chrpropActivate(prop);
    chrpropEnable(prop);
    auto* chr = static_cast<ChrRecord*>(prop->record);
    chr->chrnum = int16_t(g->chrnum);
    chr->hearingscale = float(g->hearing) / 1000.0f;
    chr->visionrange = float(g->vision);
    chr->padpreset1 = int16_t(g->padpreset);
    chr->chrpreset1 = int16_t(g->chrpreset);
    chr->headnum = int8_t(head);
    chr->bodynum = int8_t(body);
    if (g->flags & GUARD_CHRFLAG_02) chr->chrflags |= ChrFlag::CLONEABLE;
    if (g->flags & GUARD_INVINCIBLE) chr->chrflags |= ChrFlag::INVINCIBLE;
    g->chr = chr;
}
