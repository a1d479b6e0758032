// model_standin.cpp -- stand-in for models until they land: nothing is converted, no heads attached.
#include "game/model/model.h"

void modelConvertFreeAll() {}
void portClearAllHeads() {}
