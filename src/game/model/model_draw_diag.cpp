// model_draw_diag.cpp -- what model drawing asks before it calls a node's list (does the address hold
// console commands?) and its traces: the skip line, the held weapon's render trace, the debug switch.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/model/model.h"
#include "game/model/model_local.h"
#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"

namespace {

constexpr int kScanCommands = 16;
constexpr int kSkipLineBudget = 32;
constexpr int kWeaponLinesPerFrame = 96;

// The weapon whose DL nodes the render trace follows, and the shape that marks it when unnamed.
constexpr const char* kTracedWeapon = "GduviderZ";
constexpr uint32_t kTracedRootOffset = 288;
constexpr int16_t kTracedSwitches = 36;
constexpr int16_t kTracedMatrices = 6;

enum class Verdict { List, NotList, ReadOn };

// Opcodes 0xB1 to 0xF0 that may open a list.
bool knownRdpOpcode(uint8_t op) {
    switch (op) {
    case 0xB1: case 0xB3: case 0xB4: case 0xB6: case 0xB7: case 0xB8: case 0xB9: case 0xBA: case 0xBB: case 0xBC:
    case 0xBD: case 0xBF: case 0xC0: case 0xD9: case 0xE4: case 0xE5: case 0xE6: case 0xE7: case 0xE8: case 0xE9:
    case 0xED: case 0xEE: case 0xEF: case 0xF0:
        return true;
    default:
        return false;
    }
}

Verdict classify(uint8_t op) {
    if ((op > 6 && op < 0xB1) || op == 2 || op == 5 || op == 0xF1) return Verdict::NotList;
    if (op >= 0xB1 && op <= 0xF0 && !knownRdpOpcode(op)) return Verdict::NotList;
    if (op == 0x06 || op == 0xB1 || op == 0xB8 || op == 0xBF || op == 0xF6) return Verdict::List;
    return Verdict::ReadOn;
}

// Whether the commands at `p` (with `left` bytes of the file behind it) start a console list.
bool startsList(const uint8_t* p, uint64_t left) {
    for (int i = 0; i < kScanCommands; ++i, p += 8, left -= 8) {
        if (left < 8) return false;
        const uint8_t op = p[0];
        if (op == 0xE4 || op == 0xE5) return left >= 24 && p[8] == 0xB4 && p[16] == 0xB3;
        switch (classify(op)) {
        case Verdict::List: return true;
        case Verdict::NotList: return false;
        case Verdict::ReadOn: break;
        }
    }
    return true;
}

LogBudget s_skipLines{LogArea::Game, "model_dl_skip", kSkipLineBudget};

bool weaponTraceOn() { return sw::HALVO_WEAPON_RENDER_LOG.text() != nullptr; }

// The one frame the weapon trace is limited to; false when no frame number is given.
bool weaponTraceFrame(int32_t* frame) {
    const char* text = sw::HALVO_WEAPON_RENDER_FRAME.text();
    if (!text) return false;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text) return false;
    *frame = int32_t(v);
    return true;
}

bool isTracedWeapon(const ModelFileHeader* h) {
    if (h->name && std::strcmp(h->name, kTracedWeapon) == 0) return true;
    return h->rootOffset == kTracedRootOffset && h->switchCount == kTracedSwitches && h->matrixCount == kTracedMatrices;
}

// At most kWeaponLinesPerFrame lines a frame.
LogBudget s_weaponLines{LogArea::Game, "weapon_render_log", kWeaponLinesPerFrame};

} // namespace

bool modelDebugOn() { return sw::HALVO_DEBUG.present(); }

const char* modelHeaderName(const ModelFileHeader* header) {
    return header && header->name ? header->name : "<unnamed>";
}

bool portModelDisplayListReady(ModelInstance* instance, ModelNode* node, const void* address, const char* phase) {
    if (!address) return false;
    const ModelFileHeader* h = instance ? instance->header : nullptr;
    if (!h || !h->fileData || h->fileSize == 0) return true;
    const uint8_t* a = static_cast<const uint8_t*>(address);
    // Lists outside the file (replacements, packed copies) are the walker's to check.
    if (a < h->fileData || uint64_t(a - h->fileData) >= h->fileSize) return true;
    const uint64_t offset = uint64_t(a - h->fileData);
    if (startsList(a, h->fileSize - offset)) return true;
    if (modelDebugOn() && s_skipLines.take()) {
        std::fprintf(stderr,
                     "[MODEL-DL] skip non-DL model target model=%s phase=%s rel=0x%x addr=%p file_off=0x%zx op=0x%02X\n",
                     modelHeaderName(h), phase ? phase : "", unsigned(modelNodeRelativeOffset(h, node)), address,
                     size_t(offset), unsigned(a[0]));
    }
    return false;
}

void portLogWeaponNodeRender(const ModelRenderContext* context, ModelInstance* instance, ModelNode* node,
                             const char* label) {
    // The model first: every DL node of every model passes here.
    if (!context || !instance || !instance->header || !node || !isTracedWeapon(instance->header)) return;
    if (!weaponTraceOn()) return;
    int32_t only = 0;
    if (weaponTraceFrame(&only) && only != g_frame_count_diag) return;
    ModelFileHeader* h = instance->header;
    if (!s_weaponLines.take(uint32_t(g_frame_count_diag))) return;
    int32_t switch1 = -9999;
    ModelNode* sw = modelGetSwitchNodeSafe(h, 1);
    if (sw && sw->data && modelNodeType(sw) == MODELNODE_SWITCH)
        switch1 = *static_cast<const uint8_t*>(modelGetNodeRwData(instance, sw));
    const auto* r = modelNodeType(node) == MODELNODE_DL ? static_cast<const ModelNodeDlRecord*>(node->data) : nullptr;
    std::fprintf(stderr,
                 "[WEAPON_RENDER] frame=%d phase=%s rel=0x%x mtx=%d rw=%d switch1=%d modelType=%d primary=%p "
                 "secondary=%p flags=0x%x prop=%d env=0x%08x fog=0x%08x z=%d\n",
                 g_frame_count_diag, label ? label : "", unsigned(modelNodeRelativeOffset(h, node)),
                 modelFindNodeMtxIndex(node, 0), modelNodeRwIndex(node), switch1, r ? int(r->modelType) : -1,
                 r ? r->primary : nullptr, r ? r->secondary : nullptr, unsigned(context->passFlags),
                 int32_t(context->word0), unsigned(context->colourWord), unsigned(context->fogColour),
                 int(context->zbufEnabled));
}
