// effect_view.h -- the current player looking down negative z from an eye at the origin (right axis x,
// up axis y), a frame arena to draw into, and readers of the commands the effect drawers write.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "game/dyn/dyn.h"
#include "game/player/player.h"
#include "renderer/gfx_command.h"
#include "gun_player.h"

namespace guntest {

class EffectView : public GunPlayer {
protected:
    void SetUp() override {
        GunPlayer::SetUp();
        dynInitMemory();
        out = g_GfxBuffers[0];
        player.viewTilePoint = {0, 0, 0};
        currentPlayerSetMatrix10D4(&camToWorld);
        set_TAVOdata_field_10E0(&projView);
        currentPlayerSetProjectionMatrix(&projection);
    }
    void TearDown() override {
        currentPlayerSetMatrix10D4(nullptr);
        set_TAVOdata_field_10E0(nullptr);
        currentPlayerSetProjectionMatrix(nullptr);
        GunPlayer::TearDown();
    }
    static uint64_t ptr(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }
    // The commands from `out` to `end` whose first word is w0.
    std::vector<const Gfx*> commands(const Gfx* end, uint32_t w0) const {
        std::vector<const Gfx*> found;
        for (const Gfx* g = out; g < end; ++g)
            if (g->w0 == w0) found.push_back(g);
        return found;
    }
    // The vertices of the i-th four-vertex load.
    std::vector<const GfxVertex*> quads(const Gfx* end) const {
        std::vector<const GfxVertex*> q;
        for (const Gfx* g : commands(end, 0x04300040u)) q.push_back(reinterpret_cast<const GfxVertex*>(g->w1));
        return q;
    }

    Mtxf camToWorld = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    Mtxf projView = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    MtxFixed projection{};
    Gfx* out = nullptr;
};

} // namespace guntest
