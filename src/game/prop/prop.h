// prop.h -- what the props and objects module offers other modules
#pragma once

#include <cstdint>

// Frees one object that holds a private vertex copy, for the vertex pool; always 0.
int32_t objFreeOneForVertexMemory();

// Points every active object whose collision display-list node uses `oldBlock` at `newBlock`.
void objRetargetDlColVertices(void* oldBlock, void* newBlock);
