// chr_fire_bench.cpp -- one fire step for each of 50 armed guards on the fixture stage's sight ground,
// against 100 bare tile line tests over the same segments (each guard's gun line and its line to the
// player) in the same run: the ratio shows what the fire step costs beyond its line tests.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "support/sight_stage.h"

namespace {

constexpr int kGuards = 50;
constexpr int32_t kItem = 4;

struct Stage {
    ModelFileHeader body{};
    ChrRecord slots[kGuards + 10];
    ChrRecord* guards[kGuards] = {};
    WeaponObject weapons[kGuards]{};
    PropRecord weaponProps[kGuards]{};
    PropRecord player{};
    PropRecord* savedPlayer = nullptr;
    // The segments of the bare line tests: guard to muzzle, muzzle to player.
    Coord3d from[2 * kGuards], to[2 * kGuards];
    StanTile* tile[2 * kGuards] = {};
};

bool setUp(Stage& s) {
    if (!testsupport::propStageBoot(testsupport::sightImage()).empty()) return false;
    if (!ptr_animation_table) {
        alloc_load_expand_ani_table();
        init_weapon_animation_groups_maybe();
    }
    testsupport::propStageLoad(1);
    if (!testsupport::loadFixtureBody(&s.body) || !g_CurrentPlayer) return false;
    for (ChrRecord& c : s.slots) c = ChrRecord{};
    g_ChrSlots = s.slots;
    g_NumChrSlots = kGuards + 10;
    g_ClockTimer = 1;
    g_GlobalTimerDelta = 1.0f;
    g_GlobalTimer = 100000;
    g_VisibleToGuardsFlag = 1;
    s.savedPlayer = g_CurrentPlayer->prop;
    s.player.type = kPropPlayer;
    s.player.pos = {525.0f, 0.0f, 1900.0f};
    s.player.floorTile = testsupport::sightTileAt(525.0f, 1900.0f);
    g_CurrentPlayer->prop = &s.player;
    for (int i = 0; i < kGuards; ++i) {
        const float x = 400.0f + float(i % 5) * 60.0f, z = 750.0f + float(i / 5) * 40.0f;
        ModelInstance* m = get_aircraft_obj_instance_controller(&s.body);
        const Coord3d pos = {x, 0.0f, z};
        PropRecord* prop = m ? chrAllocate(m, &pos, 0.0f, testsupport::sightTileAt(x, z), nullptr) : nullptr;
        if (!prop) return false;
        ChrRecord* chr = static_cast<ChrRecord*>(prop->record);
        chr->action = uint8_t(ChrAction::STAND);
        chr->act_stand.face_type = 1;
        chr->lastvisibletarget60 = g_GlobalTimer;
        s.weapons[i].base.type = 8;
        s.weapons[i].weaponnum = uint8_t(kItem);
        s.weaponProps[i].type = kPropWeapon;
        s.weaponProps[i].record = &s.weapons[i];
        chr->weaponprops[0] = &s.weaponProps[i];
        s.guards[i] = chr;
        // Hand 0's muzzle of a gun off screen: 10 units to the side and 30 up.
        const Coord3d muzzle = {x - 10.0f, 30.0f, z};
        s.from[2 * i] = pos;
        s.to[2 * i] = muzzle;
        s.tile[2 * i] = prop->floorTile;
        s.from[2 * i + 1] = muzzle;
        s.to[2 * i + 1] = s.player.pos;
        s.tile[2 * i + 1] = prop->floorTile;
    }
    return true;
}

void tearDown(Stage& s) {
    for (ChrRecord* chr : s.guards)
        if (chr) chr->weaponprops[0] = nullptr;
    if (g_CurrentPlayer) g_CurrentPlayer->prop = s.savedPlayer;
    g_ChrSlots = nullptr;
    g_NumChrSlots = 0;
    g_ClockTimer = 0;
    platformReleaseRom();
}

using Clock = std::chrono::steady_clock;

void BM_GuardFireStepAgainstBareLineTests(benchmark::State& state) {
    static Stage s;
    if (!setUp(s)) {
        state.SkipWithError("the sight stage or its guards could not be set up");
        return;
    }
    Clock::duration fire{}, lines{};
    int32_t clear = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (ChrRecord* chr : s.guards) {
            chr->shottavosum = 0.0f; // no hits reach the player's damage record
            chrlvFireWeaponRelated(chr, 0);
        }
        const auto t1 = Clock::now();
        for (int i = 0; i < 2 * kGuards; ++i) {
            StanTile* tile = s.tile[i];
            const float h = s.from[i].y;
            clear += stanTestLineUnobstructed(&tile, s.from[i].x, s.from[i].z, s.to[i].x, s.to[i].z, 0x11B, h, h,
                                              s.to[i].y, s.to[i].y);
        }
        lines += Clock::now() - t1;
        fire += t1 - t0;
    }
    benchmark::DoNotOptimize(clear);
    if (lines.count() > 0) state.counters["fire/lines"] = double(fire.count()) / double(lines.count());
    state.SetItemsProcessed(int64_t(state.iterations()) * kGuards);
    tearDown(s);
}
BENCHMARK(BM_GuardFireStepAgainstBareLineTests);

} // namespace
