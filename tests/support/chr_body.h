// chr_body.h -- the standard image's body model loaded into a header, for tests that create chrs on
// the fixture stage. Header-only: only executables that link the game and the fixture builder include
// it.
#pragma once
#include "game/model/model.h"
#include "tools/fixture/fixture_model.h"

namespace testsupport {

// The body header with its tree loaded and its runtime length known; false when it did not load.
inline bool loadFixtureBody(ModelFileHeader* body) {
    *body = modelStaticHeader(fixture::kFxBodyModelFile);
    fileLoad(body, fixture::kFxBodyModelFile);
    if (!body->root) return false;
    modelCalculateRwDataLen(body);
    return true;
}

} // namespace testsupport
