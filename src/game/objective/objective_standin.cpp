// objective_standin.cpp -- stand-in for the objectives until they land: a stage has none and is never
// complete; the stage reset is logged.
#include "game/objective/objective.h"
#include "platform/standin/standin_log.h"

uint8_t* objective_ptrs[OBJECTIVE_MAX] = {};
int32_t objectiveStatuses[OBJECTIVE_MAX] = {};

void something_with_stage_objectives() { standinLogCall("something_with_stage_objectives"); }
int32_t objectiveIsAllComplete() { return 0; }
