// objective.h -- the stage's objectives: reset at stage load, their statuses and completion.
#pragma once
#include <cstdint>

// Stage load: forgets the last stage's objectives.
void something_with_stage_objectives();
// 1 when every objective that applies at the selected difficulty is complete.
int32_t objectiveIsAllComplete();

// The objective record of each index (converted setup records, type 23; null: none) and the status of
// each as last seen (0 incomplete, 1 complete, 2 failed).
inline constexpr int OBJECTIVE_MAX = 10;
inline constexpr int OBJECTIVE_STATUS_COMPLETE = 1;
inline constexpr int OBJECTIVE_STATUS_FAILED = 2;
// The objective record's flags byte; bit 0x1 completes it when the stage ends.
inline constexpr int OBJECTIVE_FLAGS_BYTE = 11;
inline constexpr uint8_t OBJECTIVE_FLAG_COMPLETE_AT_END = 0x1;
extern uint8_t* objective_ptrs[OBJECTIVE_MAX];
extern int32_t objectiveStatuses[OBJECTIVE_MAX];
