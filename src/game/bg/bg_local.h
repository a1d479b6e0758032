// bg_local.h -- shared inside the background module: the loaded background file, the bounded
// combine/render-mode rewrite the room loads use, and the record reset.
#pragma once
#include <cstdint>

// The file the last load read, and its stored size (what every block read is checked against).
extern const char* g_bgFileName;
extern uint32_t g_bgFileBytes;

// Rewrites a console list in place with table `index`: up to the end-list command, and never at or
// past `end` (null: no bound).
void bgRewriteList(uint8_t* list, const uint8_t* end, int32_t index);

// Frees what the rooms still own and puts all 150 records back to empty.
void bgResetRoomRecords();

// A new background: its visibility list may report one fault of its own.
void bgVisCommandsForgetFaults();
