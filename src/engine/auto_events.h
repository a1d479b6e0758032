// auto_events.h -- the scripted game events of a frame, run by controller emulation before it reads
// the controllers (the engine installs them as the input's frame hook).
#pragma once
#include <cstdint>

// Reads the event variables on first use, then runs the events that fall on `frame`, in the order the
// controller emulation lists them.
void autoRunFrameEvents(int32_t frame);

// Forgets the events read and run (tests start each case clean).
void autoEventsResetForTests();
