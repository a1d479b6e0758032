// model_seam.cpp -- stand-in for model conversion: nothing is converted yet, so nothing to free.
#include "game/model/model.h"

void modelConvertFreeAll() {}
void portClearAllHeads() {}
