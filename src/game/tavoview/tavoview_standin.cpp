// tavoview_standin.cpp -- stand-in player view until it lands: no camera matrices, no armour or
// damage applied, every widener switch off.
#include "game/tavoview/tavoview.h"

Mtxf* camGetWorldToScreenMtxf() { return nullptr; }
void* get_TAVOdata_field_10E0() { return nullptr; }

void tavoviewAddCurrentPlayerArmor(float) {}
void tavoviewCallRecordDamageKills(float, float, int32_t, int32_t) {}

void tavoviewGetFaithfulWidenerStates(int* a, int* b, int* c, int* d) {
    if (a) *a = 0;
    if (b) *b = 0;
    if (c) *c = 0;
    if (d) *d = 0;
}
