// headless_frame.h -- a platform frame for tests that run the frame queue without a window: a
// sixtieth of a second passes, the timers are checked and the retrace is posted. Header-only: only
// executables that link the platform include it.
#pragma once
#include "platform/os/os.h"

namespace testsupport {

inline void headlessFrameSync() {
    pcAdvanceDeterministicCountForFrame();
    platformCheckTimers();
    osPostRetrace();
}

} // namespace testsupport
