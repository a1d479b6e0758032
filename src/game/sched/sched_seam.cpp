// sched_seam.cpp -- the frame queue over its 32-slot array
#include "game/sched/sched_seam.h"

namespace {
OSMesg gfxFrameMsgBuf[32];
}

OSMesgQueue gfxFrameMsgQ = {gfxFrameMsgBuf, 0, 0, 32};
