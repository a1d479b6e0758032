// model_fuzz_inputs.h -- fuzz inputs made from fixture models: the switch and image counts as the
// first two bytes, then the file, as the model harnesses read them.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/fixture/fixture_model.h"

namespace modeltest {

inline std::vector<uint8_t> withCounts(const fixture::FxModelDesc& d) {
    std::vector<uint8_t> in = {uint8_t(d.switches.size()), uint8_t(d.images.size())};
    const std::vector<uint8_t> file = fixture::fxModelBytes(d);
    in.insert(in.end(), file.begin(), file.end());
    return in;
}

} // namespace modeltest
