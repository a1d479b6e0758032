// nav_stage.h -- the fixture stage with the navigation tiles (a grid with an L-shaped wall) and the
// branching waypoint graph, for tests and benchmarks of travelling chrs: waypoint i stands on pad i at
// kNavPadAt[i], on the grid tile named kNavPadTile[i]. Header-only: only executables that link the game
// and the fixture builder include it.
#pragma once
#include <string>

#include "game/anim/anim.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/lv/lv.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "support/chr_body.h"
#include "support/prop_stage.h"
#include "support/standard_image.h"
#include "tools/fixture/fixture_setup.h"
#include "tools/fixture/fixture_stage.h"
#include "tools/fixture/fixture_stan.h"

namespace testsupport {

inline constexpr float kNavPadAt[fixture::kFxBranchingWaypoints][2] = {{300, 500}, {700, 420}, {100, 100}, {500, 100},
                                                                       {850, 100}, {900, 900}, {300, 900}};
inline constexpr int kNavPadTile[fixture::kFxBranchingWaypoints][2] = {{1, 2}, {3, 2}, {0, 0}, {2, 0},
                                                                       {4, 0}, {4, 4}, {1, 4}};
// The patrol paths' ids: waypoints 0-3 open and looping, and 2-5 open.
inline constexpr uint8_t kNavOpenPath = 1, kNavLoopPath = 2, kNavSouthPath = 3;

inline std::string navTileName(int col, int row) {
    std::string name(1, 'p');  // appends: GCC 12 warns falsely (-Wrestrict) on a literal + std::string
    name += std::to_string(10 + row * fixture::kFxNavCols + col);
    name += 'a';
    return name;
}

// The stage's own setup without its guard and objects, on the navigation pads and graph.
inline fixture::FxSetupOptions navSetup() {
    fixture::FxSetupOptions o = fixture::fxStageSetup();
    o.extraPropDefs.clear();
    o.pads.clear();
    for (int i = 0; i < fixture::kFxBranchingWaypoints; ++i)
        o.pads.push_back({{kNavPadAt[i][0], 0, kNavPadAt[i][1]},
                          {0, 1, 0},
                          {0, 0, 1},
                          navTileName(kNavPadTile[i][0], kNavPadTile[i][1])});
    o.waypoints = fixture::FxWaypointGraph::Branching;
    o.patrolPaths = {{{0, 1, 2, 3}, kNavOpenPath, false}, {{0, 1, 2, 3}, kNavLoopPath, true},
                     {{2, 3, 4, 5}, kNavSouthPath, false}};
    return o;
}

// The standard image with the navigation tiles and the setup in both of the stage's setup slots; an
// empty image (its error set) when they do not fit.
inline fixture::Image navImage(const fixture::FxSetupOptions& setup = navSetup()) {
    fixture::Image img = standardImage();
    if (!fixture::fxPutStan(img, fixture::fxStanBytes(fixture::fxStanNavigation())) ||
        !fixture::fxPutStageSetups(img, setup, setup))
        img.bytes.clear();
    return img;
}

// Boots the navigation image (of that setup), loads the animation table once (its warnings swallowed),
// the stage with one player and the fixture body into `body`; "" or what failed.
inline std::string navStageLoad(ModelFileHeader* body, const fixture::FxSetupOptions& setup = navSetup()) {
    std::string err = propStageBoot(navImage(setup));
    if (!err.empty()) return err;
    if (!ptr_animation_table) {
        testing::internal::CaptureStderr();
        alloc_load_expand_ani_table();
        init_weapon_animation_groups_maybe();
        testing::internal::GetCapturedStderr();
    }
    propStageLoad(1);
    if (!g_CurrentSetup.waypoints) return "the stage has no waypoints";
    if (!loadFixtureBody(body)) return "the fixture body did not load";
    return "";
}

// The grid tile under a point of the loaded navigation tiles, by its name.
inline StanTile* navTileAt(float x, float z) {
    return stanMatchTileName(navTileName(int(x) / fixture::kFxNavCell, int(z) / fixture::kFxNavCell).c_str());
}

// A chr of the fixture body standing at (x, z) on its grid tile, facing +z, on screen unless asked
// otherwise; null when no instance or slot was left.
inline ChrRecord* navChr(ModelFileHeader* body, float x, float z, bool onscreen = true) {
    ModelInstance* model = get_aircraft_obj_instance_controller(body);
    const Coord3d pos = {x, 0.0f, z};
    PropRecord* prop = model ? chrAllocate(model, &pos, 0.0f, navTileAt(x, z), nullptr) : nullptr;
    if (!prop) return nullptr;
    if (onscreen) prop->flags |= PROPFLAG_ONSCREEN;
    return static_cast<ChrRecord*>(prop->record);
}

} // namespace testsupport
