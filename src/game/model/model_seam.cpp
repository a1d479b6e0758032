// model_seam.cpp -- stand-ins for the model side tables until they land: no head is recorded, so a
// node's slots are always the instance's own run, and no collision node keeps runtime pointers.
#include "game/model/model.h"
#include "game/model/model_local.h"

namespace {
uint32_t s_dummyRun[MODEL_HEADER_SLOTS];
}

void portRegisterHeadForModel(ModelInstance*, ModelFileHeader*, uint32_t*) {}
void portClearAllHeads() {}
void modelDlColTableEnter(ModelInstance*, ModelNode*, void*, void*) {}

void* modelGetNodeRwData(ModelInstance* instance, ModelNode* node) {
    if (!instance || !instance->rwData) return s_dummyRun;
    const int16_t* index = modelRecordRwIndex(node);
    const int16_t i = index ? *index : 0;
    return i < 0 ? s_dummyRun : instance->rwData + i;
}
