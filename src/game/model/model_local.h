// model_local.h -- what the model module's own files share.
#pragma once
#include <cstdint>

#include "game/model/model.h"

// The rwdata index field of a node's record, or null for types without slots or without a record.
int16_t* modelRecordRwIndex(ModelNode* node);

// Slots a node type's run takes (0 for types without slots).
int32_t modelNodeSlotCount(int type);

// Highest value a 16-bit slot or matrix count can hold.
inline constexpr int32_t MODEL_MAX_S16 = 32767;
