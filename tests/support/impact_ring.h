// impact_ring.h -- a bullet-impact ring of the test's own in place of the stage's, with what it holds:
// tests of the code that makes or clears decals read the decals themselves.
#pragma once
#include <array>
#include <vector>

#include "game/gun/gun.h"
#include "game/gun/gun_local.h"

namespace testsupport {

class ImpactRing {
public:
    ImpactRing() : saved_(g_BulletImpactBuffer), savedNext_(g_NumImpactEntries) { clear(); }
    // A stage load in between has put its own ring in place: that one stays.
    ~ImpactRing() {
        if (g_BulletImpactBuffer != slots_.data()) return;
        g_BulletImpactBuffer = saved_;
        g_NumImpactEntries = savedNext_;
    }
    ImpactRing(const ImpactRing&) = delete;
    ImpactRing& operator=(const ImpactRing&) = delete;

    // Empties the ring and puts it back in place (a stage load since may have put its own there).
    void clear() {
        if (g_BulletImpactBuffer != slots_.data()) saved_ = g_BulletImpactBuffer;
        g_BulletImpactBuffer = slots_.data();
        for (BulletImpactRecord& r : slots_) r = BulletImpactRecord{-1, 0, {}, nullptr, -1, 0};
        g_NumImpactEntries = 0;
    }
    // The decals in use, in slot order.
    std::vector<BulletImpactRecord> made() const {
        std::vector<BulletImpactRecord> out;
        for (const BulletImpactRecord& r : slots_)
            if (r.room >= 0) out.push_back(r);
        return out;
    }
    // A decal on the prop with the tag put straight into a slot; its slot.
    int seed(PropRecord* prop, uint8_t tag, int16_t type = 1) {
        const int slot = next_++ % GUN_IMPACTS;
        slots_[size_t(slot)] = BulletImpactRecord{1, type, {}, prop, 0, tag};
        return slot;
    }
    bool alive(int slot) const { return slots_[size_t(slot)].room >= 0; }

private:
    std::array<BulletImpactRecord, GUN_IMPACTS> slots_{};
    BulletImpactRecord* saved_;
    int32_t savedNext_;
    int next_ = 0;
};

} // namespace testsupport
