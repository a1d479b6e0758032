// auto_events.h -- the schedule of scripted automation: the game events of a frame, run by controller
// emulation before it reads the controllers (the engine installs them as the input's frame hook), and
// the firing rule every family's applier uses.
#pragma once
#include <cstdint>

#include "platform/automation/automation.h"

// Reads the event variables on first use, then runs the families due at automation frame `frame`
// in the schedule's order.
void autoRunFrameEvents(int32_t frame);

// Reads the family at its first call (in any mode); then, when `allowed`, tries each pending event
// that falls due at `frame` under the family's rule. An event whose action succeeds is done; one
// that fails stays pending.
void autoFireFamily(AutoFamily* family, int32_t frame, bool allowed);

// Whether the controller read of automation frame `frame` ends the run (a pending frame exit falls due).
int autoRunEndsAtRead(int32_t frame);

// Forgets the events read and run (tests start each case clean).
void autoEventsReset();
