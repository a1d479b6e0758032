// objective.h -- the stage's objectives: reset at stage load, their statuses and completion.
#pragma once
#include <cstdint>

// Stage load: forgets the last stage's objectives.
void something_with_stage_objectives();
// 1 when every objective that applies at the selected difficulty is complete.
int32_t objectiveIsAllComplete();
