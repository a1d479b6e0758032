// objective_standin.cpp -- stand-in for the objectives until they land: a stage has none and is never
// complete; the stage reset is logged.
#include "game/objective/objective.h"
#include "platform/standin/standin_log.h"

void something_with_stage_objectives() { standinLogCall("something_with_stage_objectives"); }
int32_t objectiveIsAllComplete() { return 0; }
