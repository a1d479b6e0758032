// frame_sync_seam.cpp -- stand-in platform frame: no pacing, no events; it keeps the clock,
// timers and retrace going so a blocking receive on the frame queue always returns.
#include "game/sched/sched.h"
#include "platform/os/os.h"
#include "platform/os/os_local.h"

void osFrameSyncSeam() {
    pcAdvanceDeterministicCountForFrame();
    platformCheckTimers();
    schedulerPostRetrace();
}
