// model.h -- model files, instances and conversion results.
#pragma once

// Frees every node and data record created by model conversion; called before the stage
// bank is reset or closed.
void modelConvertFreeAll();

// Empties the table of heads attached to characters; called at the start of every stage.
void portClearAllHeads();
