// prop_seam.cpp -- stand-in for the prop services automation calls until props land: nothing is
// collected.
#include <cstdint>

struct PropRecord;

int32_t collect_or_interact_object(PropRecord*, int32_t) { return 0; }
void propExecuteTickOperation(PropRecord*, int32_t) {}
