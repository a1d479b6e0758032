// bg_visibility_standin.cpp -- stand-in for the visibility wideners and their traces until they land:
// no rescue continuation ever runs and no room admission is traced.
#include "game/bg/bg.h"

int32_t bgPortalEdgeRescueContinuationActive = 0;

int32_t bgRoomAdmitTraceShouldLog(int32_t) { return 0; }
