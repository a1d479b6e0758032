// sched_seam.h -- stand-in for the scheduler's frame queue until the scheduler exists
#pragma once

#include "platform/os/os_mesg_seam.h"

extern OSMesgQueue gfxFrameMsgQ;
