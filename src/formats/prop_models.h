// prop_models.h -- the prop model table's rows: each model number's file and scale. The static header
// values of a row's file come from the model header table (model_format.h).
#pragma once
#include <cstdint>

namespace propmodels {

struct PropModelRow {
    const char* file;
    float scale;
};

inline constexpr PropModelRow kRows[] = {
#define PROP_MODEL(file, scale) {file, scale},
#include "data/prop_models.def"
#undef PROP_MODEL
};

inline constexpr int kRowCount = int(sizeof kRows / sizeof kRows[0]);

} // namespace propmodels
