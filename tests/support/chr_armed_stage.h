// chr_armed_stage.h -- a test fixture of chrs on the fixture stage's first room holding weapons of the
// tests' choosing: the stage loaded, the setup's guard moved out of every scan, a player prop of the
// test's own, item flags changed and put back, and the random draws peeked. Header-only: only
// executables that link the game and the fixture builder include it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/stan/stan.h"
#include "support/chr_body.h"
#include "support/mp_settings.h"
#include "support/gun_stage.h"

namespace testsupport {

// The next draws of the shared generator, leaving it where it was.
inline std::vector<uint32_t> peekRandom(int n) {
    const uint64_t saved = g_randomSeed;
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(randomGetNext());
    g_randomSeed = saved;
    return out;
}

class ChrArmedStage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(chrStageLoad(), "");
        releasePlayerBodies();
        ASSERT_TRUE(loadFixtureBody(&body_));
        room1_ = stanMatchTileName("p1a");
        ASSERT_NE(room1_, nullptr);
        // The setup's guard stands far off, out of every scan.
        if (g_ChrSlots[0].prop) g_ChrSlots[0].prop->pos = {0.0f, 0.0f, 100000.0f};
        player_.pos = {0.0f, 0.0f, 500.0f};
        player_.floorTile = room1_;
        ASSERT_NE(g_CurrentPlayer, nullptr);
        savedPlayerProp_ = g_CurrentPlayer->prop;
        g_CurrentPlayer->prop = &player_;
        for (int i = 0; i < 2; ++i) {
            weapons_[i] = WeaponObject{};
            weaponProps_[i] = PropRecord{};
            weaponProps_[i].type = 4;
            weaponProps_[i].record = &weapons_[i];
        }
        g_ClockTimer = 1;
    }
    void TearDown() override {
        for (auto it = savedStats_.rbegin(); it != savedStats_.rend(); ++it) *it->first = it->second;
        savedStats_.clear();
        if (g_CurrentPlayer) g_CurrentPlayer->prop = savedPlayerProp_;
        mpSetupReset();
        gunStageReset();
        g_ClockTimer = 0;
        platformReleaseRom();
    }
    // An item's flags (one-handed 0x100, gun 0x200) and firing rate (255 has the single-shot bit, 0 is
    // automatic) for this test; put back afterwards.
    void setItemFlags(int32_t item, uint32_t flags, uint8_t rate = 255) {
        WeaponStats* stats = get_ptr_item_statistics(item);
        savedStats_.emplace_back(stats, *stats);
        stats->flags = flags;
        stats->automaticFiringRate = rate;
    }
    ChrRecord* create(float x, float z, float yaw = 0.0f) {
        ModelInstance* m = get_aircraft_obj_instance_controller(&body_);
        EXPECT_NE(m, nullptr);
        const Coord3d pos = {x, 0.0f, z};
        PropRecord* prop = chrAllocate(m, &pos, yaw, room1_, nullptr);
        EXPECT_NE(prop, nullptr);
        return prop ? static_cast<ChrRecord*>(prop->record) : nullptr;
    }
    // Puts a weapon of the item in the hand.
    void arm(ChrRecord* chr, int32_t hand, int32_t item) {
        weapons_[hand].weaponnum = uint8_t(item);
        chr->weaponprops[hand] = &weaponProps_[hand];
    }
    // A chr holding weapons of the items (-1 an empty hand), and its release with the hands emptied.
    ChrRecord* createHolding(const int32_t (&items)[2]) {
        ChrRecord* chr = create(0.0f, 200.0f);
        for (int hand = 0; chr && hand < 2; ++hand)
            if (items[hand] >= 0) arm(chr, hand, items[hand]);
        return chr;
    }
    static void release(ChrRecord* chr) {
        chr->weaponprops[0] = chr->weaponprops[1] = nullptr;
        disable_sounds_attached_to_player_then_something(chr->prop);
    }
    static std::vector<uint32_t> peekRandom(int n) { return testsupport::peekRandom(n); }

    std::vector<std::pair<WeaponStats*, WeaponStats>> savedStats_;
    ModelFileHeader body_{};
    StanTile* room1_ = nullptr;
    PropRecord player_{};
    PropRecord* savedPlayerProp_ = nullptr;
    WeaponObject weapons_[2];
    PropRecord weaponProps_[2];
};

} // namespace testsupport
