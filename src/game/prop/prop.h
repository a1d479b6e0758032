// prop.h -- what the props and objects module offers other modules
#pragma once

#include <cstdint>

struct PropRecord;

// The cached HALVO_PROP_NEIGHBOR_VISIBILITY switch (props in rooms next to rendered rooms count as visible).
int32_t chrPropNeighborVisibilityEnabled();
// Collects the object for the current player (given 0); a prop tick result, non-zero when taken.
int32_t collect_or_interact_object(PropRecord* prop, int32_t arg);
// Applies a prop tick result (free, delist, or nothing).
void propExecuteTickOperation(PropRecord* prop, int32_t op);

// Frees one object that holds a private vertex copy, for the vertex pool; always 0.
int32_t objFreeOneForVertexMemory();

// Points every active object whose collision display-list node uses `oldBlock` at `newBlock`.
void objRetargetDlColVertices(void* oldBlock, void* newBlock);

// ---- State hash ----
struct SimHashRegion;
// Appends the state hash's "prop_pool" region: the prop pool pos_data_entry, 600 records of 88 bytes.
void propBuildHashRegions(SimHashRegion* regions, int* count);
