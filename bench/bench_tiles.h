// bench_tiles.h -- a tile file made current for a benchmark: placed in the fixture stage's slot of a new
// image, the image booted, the file loaded into the stage bank and converted as the background load does.
#pragma once
#include <cstdint>
#include <vector>

#include "game/stan/stan.h"
#include "support/boot_fixture.h"
#include "tools/fixture/fixture_stan.h"

namespace benchsupport {

// False when the image, the pool or the load failed.
inline bool loadTiles(const std::vector<uint8_t>& file) {
    fixture::Image img = fixture::fxNewImage();
    if (!fixture::fxPutStan(img, file) || !testsupport::loadImageFile(img).empty()) return false;
    testsupport::patchFileTable();
    obInit();
    if (!testsupport::freshPool()) return false;
    auto* data = static_cast<uint8_t*>(_fileNameLoadToBank(fixture::kFxStanFile, 2, 256, MEMP_BANK_STAGE));
    if (!data) return false;
    stanDetermineEOF(data, get_pc_buffer_remaining_value(fixture::kFxStanFile));
    stanLoadFile(data);
    return true;
}

} // namespace benchsupport
