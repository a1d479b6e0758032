// model_local.h -- what the model module's own files share.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/model/model.h"

// The rwdata index field of a node's record, or null for types without slots or without a record.
int16_t* modelRecordRwIndex(ModelNode* node);

// Slots a node type's run takes (0 for types without slots).
int32_t modelNodeSlotCount(int type);

// Highest value a 16-bit slot or matrix count can hold.
inline constexpr int32_t MODEL_MAX_S16 = 32767;

// DLCOLLISION table entry made by runtime-data initialisation (entered or refreshed).
void modelDlColTableEnter(ModelInstance* instance, ModelNode* node, void* vtx, void* gdl);
// Drops what the side tables hold for an instance whose slot is given back: its head entry, its toggle
// and suppress overrides, and the collision entries keyed inside its `bytes`-long runtime buffer.
void modelForgetInstance(const ModelInstance* instance, const void* rwData, size_t bytes);
// Drops every side-table entry, those of instances in callers' storage included: at the stage's end
// their buffers go with the bank, and a later instance at the same address must not inherit them.
void modelForgetAllInstances();

// The node's rwdata index (0 for types without slots).
int32_t modelNodeRwIndex(ModelNode* node);

// The run of a HEADER node, typed.
inline ModelRootRwData* modelRootRwData(ModelInstance* instance, ModelNode* header) {
    return static_cast<ModelRootRwData*>(modelGetNodeRwData(instance, header));
}

// The matrix-render report of a header whose requirement exceeds its declared count
// (HALVO_RENDER_POS_DIAG); `countLine` adds the "[RENDER_POS_COUNT]" line first.
void modelReportMatrixRequirement(ModelFileHeader* header, int32_t required, bool countLine);

// HALVO_DEBUG (set = on), read once: the module's debug lines.
bool modelDebugOn();

// Emits a segment command at the context's cursor pointing segment n at p (tokenised first);
// the segment table itself is left alone.
void modelEmitSegment(ModelRenderContext* context, int n, const void* p);
// One command at the context's cursor, never at or past the space's end (one line a frame says so).
void modelEmit(ModelRenderContext* context, uint32_t w0, uint64_t w1);
// A pointer operand: announced to the renderer's token map first.
uint64_t modelPointerWord(const void* p);
// The segment command, with the segment table pointed at the same memory.
void modelSetSegment(ModelRenderContext* context, int n, const void* p);

// The "[BBOX_TRACE] " lines of the shot tests (HALVO_BBOX_TRACE, budget HALVO_BBOX_TRACE_BUDGET).
bool modelBboxTraceOn();
void bboxTracePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Forgets which models' tubes were reported (part of modelReportsReset).
void modelTubeReportReset();

// The stage's converted models and model instances end with the stage bank: each allocation for the
// stage tells the memory banks so.
void modelHoldStageMemory();

// A header's name for diagnostics ("<unnamed>" when it has none).
const char* modelHeaderName(const ModelFileHeader* header);

inline constexpr float MODEL_TWO_PI = 6.2831855f;
inline constexpr float MODEL_PI = 3.1415927f;
