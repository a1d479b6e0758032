// tavoview_seam.cpp -- stand-in player-view matrices: two settable pointers.
#include "game/tavoview/tavoview_seam.h"

namespace {
Mtxf* s_worldToScreen = nullptr;
void* s_field10E0 = nullptr;
} // namespace

Mtxf* camGetWorldToScreenMtxf() { return s_worldToScreen; }
void* get_TAVOdata_field_10E0() { return s_field10E0; }
void tavoviewSeamSetWorldToScreen(Mtxf* m) { s_worldToScreen = m; }
void tavoviewSeamSetField10E0(void* m) { s_field10E0 = m; }
