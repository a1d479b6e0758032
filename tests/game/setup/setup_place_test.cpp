// The setup loader's placing half through a whole stage load of the fixture stage: which records
// become what under the filter mask, the token switches and the multiplayer weapon set, standard
// placement on pads and bound pads, doors with their side rooms, scale and portal, tinted glass, the
// link records, the objectives, the lookups and the records that name nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "formats/big_endian.h"
#include "formats/setup_format.h"
#include "game/bg/bg.h"
#include "game/boss/boss.h"
#include "game/chr/chr.h"
#include "game/front/front_rules.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/memp/memp.h"
#include "game/model/model.h"
#include "game/obj/obj_local.h"
#include "game/objective/objective.h"
#include "game/ob/ob.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/tex/tex.h"
#include "game/vi/vi.h"
#include "platform/config/config.h"
#include "platform/rom/rom.h"
#include "renderer/gfx_address_map.h"
#include "support/boot_fixture.h"
#include "support/mp_settings.h"
#include "support/player_standin.h"
#include "support/switches.h"
#include "support/trouble_lines.h"
#include "tools/fixture/fixture_briefing.h"
#include "tools/fixture/fixture_model.h"
#include "tools/fixture/fixture_stage.h"

namespace {

using namespace fixture;
using WordsSetupPlace = std::vector<uint32_t>;

constexpr int32_t kStage = 34;
constexpr int kBox = kFxBoxPropModel; // model box x -20..20, y 0..100, z -4..4
constexpr const char* kSetupPlaceSwitches[] = {"HALVO_SETUP_LINK_TRACE", "HALVO_TRACE_TINTED_GLASS", "HALVO_DOOR_SETUP_TRACE",
                                     "HALVO_HAT_TRACE", "HALVO_MONITOR_TRACE"};

// The stage's pads (fxStageSetup): 0 in room 1, 1 at (0, 0, 900) in room 2, 2 in room 3; bound pad
// 10000 at (0, 0, 2100) in room 4 with box x -40..40, y 0..80, z -5..5. Our bound pads follow it.
constexpr int kDoorAtPortal = 10001;  // on room 2's side of the portal between rooms 1 and 2 (z 600)
constexpr int kDoorMidRoom = 10002;   // in the middle of room 2: both sides in room 2
constexpr int kGlassAtPortal = 10003; // up vector along z, its box centred on the portal plane
const std::vector<FxSetupOptions::BoundPad> kBoundPads = {
    {{{0, 0, 620}, {0, 1, 0}, {1, 0, 0}, "p2a"}, {-40, 40, 0, 200, -5, 5}},
    {{{0, 0, 900}, {0, 1, 0}, {1, 0, 0}, "p2a"}, {-40, 40, 0, 200, -5, 5}},
    {{{0, 0, 605}, {0, 0, 1}, {0, 1, 0}, "p2a"}, {-30, 30, -10, 0, -50, 50}},
};

WordsSetupPlace object(uint8_t type, int model, int pad, uint32_t flags = 0, uint32_t flags2 = 0) {
    return fxObjectWords(type, uint16_t(model), uint16_t(pad), flags, flags2);
}
WordsSetupPlace weapon(int item, int pad, uint32_t flags = 0) {
    WordsSetupPlace w = object(8, kBox, pad, flags);
    fxSetWordAt(w, 128, uint32_t(item) << 24);
    return w;
}
WordsSetupPlace guard(int chrnum) {
    FxGuard g;
    g.chrnum = uint16_t(chrnum);
    return fxGuardWords(g);
}
WordsSetupPlace link(uint8_t type, int32_t a, int32_t b, int32_t c = 0) {
    if (type == 14) return {fxPropDefHead(14), uint32_t(a), uint32_t(b)};
    if (type == 44) return {fxPropDefHead(44), uint32_t(a), uint32_t(b), uint32_t(c), 0};
    return {fxPropDefHead(type), uint32_t(a), uint32_t(b), 0};
}
WordsSetupPlace door(int pad, uint32_t flags, int model = kBox) { return object(1, model, pad - 10000, flags); }
WordsSetupPlace ammoBox(int pad, std::vector<std::pair<uint16_t, uint16_t>> pairs) {
    WordsSetupPlace w = object(20, kBox, pad);
    for (size_t k = 0; k < pairs.size(); ++k) fxSetWordAt(w, 128 + 4 * uint32_t(k), uint32_t(pairs[k].first) << 16 | pairs[k].second);
    for (size_t k = pairs.size(); k < 13; ++k) fxSetWordAt(w, 128 + 4 * uint32_t(k), 0xFFFF0000u);
    return w;
}
WordsSetupPlace tagSetupPlace(uint16_t id, int16_t offset) { return fxTagWords(id, offset); }

ObjectRecord* obj(int index) { return setupCommandGetObject(kStage, index); }

std::vector<int> roomsOf(const PropRecord* prop) {
    std::vector<int> rooms;
    for (int k = 0; prop && k < 5 && prop->rooms[k] != PROP_NO_ROOM; ++k) rooms.push_back(prop->rooms[k]);
    return rooms;
}

float axisLength(const Mtxf& m, int row) {
    return std::sqrt(m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] + m.m[row][2] * m.m[row][2]);
}

class SetupPlace : public ::testing::Test {
protected:
    MpWeaponSlot savedSet[MP_WEAPON_SET_SLOTS];
    void SetUp() override {
        testsupport::clearSwitches(kSetupPlaceSwitches);
        ASSERT_FALSE(testsupport::standardImage().bytes.empty()) << testsupport::standardImage().error;
        // Cases write their own slots into the selected set; an empty set places no weapon.
        std::copy_n(getPtrMPWeaponSetData(), MP_WEAPON_SET_SLOTS, savedSet);
        for (int s = 0; s < MP_WEAPON_SET_SLOTS; ++s) getPtrMPWeaponSetData()[s] = MpWeaponSlot{};
    }
    void TearDown() override {
        testsupport::clearSwitches(kSetupPlaceSwitches);
        tokenSetString("");
        std::memset(g_CheatActivated, 0, sizeof g_CheatActivated);
        g_AppendCheatSinglePlayer = 0;
        initCheatTextBuffer(); // every cheat off
        std::copy_n(savedSet, MP_WEAPON_SET_SLOTS, getPtrMPWeaponSetData());
        testsupport::mpSetupReset();
        lvlSetSelectedDifficulty(0);
        g_MainStageNum = -1;
        platformReleaseRom();
    }

    // The fixture stage with its object list replaced, loaded as the stage loop loads it; returns what
    // the load printed to standard error.
    std::string loadStage(const std::vector<WordsSetupPlace>& records, int players = 1, int difficulty = 0,
                          const char* tokens = "") {
        FxSetupOptions o = fxStageSetup();
        o.patternRecords = false;
        o.extraPropDefs = records;
        o.extraBoundPads = kBoundPads;
        Image img = testsupport::standardImage();
        EXPECT_TRUE(fxPutStageSetups(img, o, o)) << img.error;
        return loadImage(img, players, difficulty, tokens);
    }

    // The fixture stage of an image, loaded as the stage loop loads it.
    std::string loadImage(const Image& img, int players = 1, int difficulty = 0, const char* tokens = "") {
        EXPECT_EQ(testsupport::bootImage(img), "");
        image_entries_load(); // the boot's texture table, which the models' textures are read through
        EXPECT_TRUE(testsupport::freshPool());
        gfx_address_map_reset();
        viInit();
        viInitVideoSettings();
        testsupport::playerViewStandInReset();
        pcCommandLineReset();
        pc_num_loaded_rooms = 0;
        g_CurrentStageToLoad = 0;
        g_MainStageNum = -1;
        tokenSetString(tokens);
        lvlSetSelectedDifficulty(difficulty);
        mempResetBank(MEMP_BANK_STAGE);
        obBlankResourcesLoadedInBank(MEMP_BANK_STAGE);
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(players);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        lvlStageLoad(kStage);
        const std::string err = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        return err;
    }
};

TEST_F(SetupPlace, StandardObjectsStandOnTheirPadInItsRoomActiveAndEnabled) {
    loadStage({object(3, kBox, 1), object(3, kBox, 1, OBJFLAG_ON_WALL)});
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        ObjectRecord* o = obj(i);
        ASSERT_NE(o, nullptr);
        ASSERT_NE(o->prop, nullptr);
        EXPECT_EQ(o->prop->record, o);
        ASSERT_NE(o->prop->floorTile, nullptr);
        EXPECT_EQ(o->prop->floorTile, g_CurrentSetup.pads[1].stan);
        EXPECT_EQ(roomsOf(o->prop), std::vector<int>{2});
        EXPECT_TRUE(o->prop->flags & PROPFLAG_ENABLED);
        EXPECT_EQ(o->maxdamage, 1.0f); // 16.16 in the file
    }
    // The standing box's bottom floats 4 above the floor under the pad; the wall box's back (z min)
    // lies on the pad.
    EXPECT_EQ(obj(0)->prop->pos.x, 0.0f);
    EXPECT_EQ(obj(0)->prop->pos.z, 900.0f);
    EXPECT_NEAR(obj(0)->runtimepos.y + chrpropSumMatrixPosY(chrobjGetBboxFromObjectRecord(obj(0)), &obj(0)->mtx), 4.0f,
                1e-4f);
    const Mtxf& wall = obj(1)->mtx;
    const float zmin = chrobjGetBboxFromObjectRecord(obj(1))->zmin;
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR((&obj(1)->runtimepos.x)[a] + wall.m[2][a] * zmin, (&g_CurrentSetup.pads[1].pos.x)[a], 1e-3f) << a;
    // Both are on the active list.
    int active = 0;
    for (PropRecord* p = ptr_obj_pos_list_current_entry; p; p = p->next) active += p == obj(0)->prop || p == obj(1)->prop;
    EXPECT_EQ(active, 2);
}

// The standard image's stage as it comes: its guard gets a slot and its pistol, its four objects their props where
// the stage says they stand, every pad its room's tile, its two objectives their briefing texts and
// difficulties and its tagged objects; and the load reports nothing wrong.
TEST_F(SetupPlace, TheStandardStagePlacesItsGuardAndObjectsAndRegistersItsObjectives) {
    using namespace fixture::fxstage;
    const std::string err = loadImage(testsupport::standardImage());
    EXPECT_EQ(testsupport::troubleLines(err), "") << err;
    // The objects: the four, the crates, the guard's pistol, the camera and the gun.
    EXPECT_NE(err.find("[SETUP-PC] propDefs: 1 guards, " + std::to_string(kObjects + kCrates + 3) + " objects\n"),
              std::string::npos)
        << err;

    ASSERT_EQ(g_SetupPadCount, kAutogun.pad + 1);
    for (int32_t i = 0; i < g_SetupPadCount; ++i) {
        ASSERT_NE(g_CurrentSetup.pads[i].stan, nullptr) << "pad " << i;
        EXPECT_EQ(g_CurrentSetup.pads[i].stan->room, std::string(g_CurrentSetup.pads[i].plink)[1] - '0') << "pad " << i;
    }
    EXPECT_EQ(g_CurrentSetup.pads[kGuard.pad].stan->room, kGuard.room);

    ChrRecord* guard = chrFindByLiteralId(kGuardChrnum);
    ASSERT_NE(guard, nullptr);
    EXPECT_NE(guard->prop, nullptr);
    EXPECT_NE(guard->model, nullptr);
    EXPECT_EQ(setupGetPtrToCommandByIndex(kGuard.record)->type, kGuard.type);

    std::vector<Placed> placed(std::begin(kObject), std::end(kObject));
    placed.insert(placed.end(), std::begin(kCrate), std::end(kCrate));
    for (const Placed& p : placed) {
        SCOPED_TRACE("record " + std::to_string(p.record));
        ObjectRecord* o = obj(p.record);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->type, p.type);
        ASSERT_NE(o->prop, nullptr);
        EXPECT_NEAR(o->prop->pos.x, p.pos[0], 1e-3f);
        // A standing box floats 4 above the floor at its pad; the door stands in its bound pad's box.
        EXPECT_NEAR(o->prop->pos.y, p.pos[1] + (p.type == 1 ? 0.0f : 4.0f), 1e-3f);
        EXPECT_NEAR(o->prop->pos.z, p.pos[2], 1e-3f);
        EXPECT_EQ(roomsOf(o->prop), std::vector<int>{p.room});
        EXPECT_TRUE(o->prop->flags & PROPFLAG_ENABLED);
    }
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(obj(kObject[1].record))[144], kWeaponItem); // the weapon's item

    EXPECT_EQ(objectiveGetCount(), 2);
    const int32_t records[2] = {kObjectiveRecord, kSecondObjectiveRecord};
    for (int32_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        ASSERT_NE(get_text_for_objective(k), nullptr);
        EXPECT_STREQ(get_text_for_objective(k), fixture::kFxBriefingTexts[4 + k]);
        EXPECT_EQ(get_difficulty_for_objective(k), k == 0 ? 0 : fixture::kFxSecondObjectiveDifficulty);
        EXPECT_EQ(setupGetPtrToCommandByIndex(records[k])->type, 23);
    }
    EXPECT_EQ(objFindByTagId(0), obj(kObject[2].record)); // the key
    EXPECT_EQ(objFindByTagId(1), obj(kObject[0].record)); // the plain object
    // The key lies in room 4 and the object stands intact.
    EXPECT_EQ(get_status_of_objective(0), OBJECTIVE_INCOMPLETE);
    EXPECT_EQ(get_status_of_objective(1), OBJECTIVE_INCOMPLETE);
}

// One bad record planted at the end of the standard list prints exactly its one line; the rest of the
// stage still places.
TEST_F(SetupPlace, APlantedBadRecordGivesExactlyItsOneLine) {
    const std::string at = std::to_string(fixture::fxstage::kListRecords);
    const struct {
        const char* name;
        WordsSetupPlace record;
        std::string line;
    } cases[] = {
        {"an object on a pad the stage lacks", object(3, kBox, 99),
         "[SETUP] object record " + at + " (type 3) names pad 99, which the setup does not have; not placed\n"},
        {"a tag before the list", tagSetupPlace(7, -100),
         "[SETUP] tag record " + at + " names record " + std::to_string(fixture::fxstage::kListRecords - 100) +
             ", which is not an object; skipped\n"},
        {"an eleventh objective", fxObjectiveWords(10, 0), "[OBJECTIVE] ERROR: objective index 10 is outside 0-9; skipped\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FxSetupOptions o = fxStageSetup();
        o.extraPropDefs.push_back(c.record);
        Image img = testsupport::standardImage();
        ASSERT_TRUE(fxPutStageSetups(img, o, fxStageMpSetup())) << img.error;
        const std::string err = loadImage(img);
        EXPECT_EQ(testsupport::troubleLines(err), c.line) << err;
        for (const fixture::fxstage::Placed& p : fixture::fxstage::kObject) EXPECT_NE(obj(p.record)->prop, nullptr);
    }
}

TEST_F(SetupPlace, ABoundPadFitsTheModelBoxIntoItsOwnAndStandsTheObjectOnTheBoxBottom) {
    // Pad box 80 x 80 x 10 against the model's 40 x 100 x 8: ratios 2, 0.8 and 1.25.
    const struct {
        const char* name;
        uint32_t flags;
        float scale;      // the model scale after the fit
        float axes[3];    // lengths of the matrix's three axes
    } cases[] = {
        {"all axes: the smallest ratio", OBJFLAG_FIT_ALL, 2.0f, {0.8f, 0.8f, 0.8f}},
        {"x only: the model grows by the largest ratio", OBJFLAG_FIT_X, 2.0f, {2.0f, 1.0f, 1.0f}},
        {"y only: no ratio above 1", OBJFLAG_FIT_Y, 1.0f, {1.0f, 0.8f, 1.0f}},
        {"x and z", OBJFLAG_FIT_X | OBJFLAG_FIT_Z, 2.0f, {2.0f, 1.0f, 1.25f}},
        // The wall's turn brings the pad's z axis to the model's y.
        {"y on a wall fits z", OBJFLAG_FIT_Y | OBJFLAG_ON_WALL, 1.0f, {1.0f, 0.1f, 1.0f}},
        {"no fit", 0, 1.0f, {1.0f, 1.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loadStage({object(3, kBox, 10000, c.flags)});
        ObjectRecord* o = obj(0);
        ASSERT_NE(o, nullptr);
        ASSERT_NE(o->prop, nullptr);
        EXPECT_NEAR(o->model->scale, c.scale, 1e-5f);
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(axisLength(o->mtx, r), c.axes[r], 1e-5f) << r;
        // Standing, the box bottom floats 4 above the pad box's bottom; on the wall the box's back lies on it.
        const float zmin = chrobjGetBboxFromObjectRecord(o)->zmin;
        const float back = c.flags & OBJFLAG_ON_WALL ? zmin : 0.0f;
        EXPECT_NEAR(o->runtimepos.x + o->mtx.m[2][0] * back, 0.0f, 1e-4f);
        EXPECT_NEAR(o->runtimepos.y + o->mtx.m[2][1] * back, c.flags & OBJFLAG_ON_WALL ? 0.0f : 4.0f, 1e-4f);
        EXPECT_NEAR(o->runtimepos.z + o->mtx.m[2][2] * back, 2100.0f, 1e-4f);
        EXPECT_EQ(roomsOf(o->prop), std::vector<int>{4});
    }
}

TEST_F(SetupPlace, TheFilterMaskSkipsObjectsByDifficultyAndPlayerCount) {
    const struct {
        const char* name;
        int players, difficulty;
        uint32_t flags2;
        bool placed;
    } cases[] = {
        {"solo, difficulty 1, bit 5", 1, 1, 1u << 5, false},
        {"solo, difficulty 0, bit 5", 1, 0, 1u << 5, true},
        {"solo, bit 22", 1, 1, 1u << 22, true},
        {"two players, bit 22", 2, 0, 1u << 22, false},
        {"three players, bit 22", 3, 0, 1u << 22, true},
        {"two players, difficulty bit", 2, 0, 1u << 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loadStage({object(3, kBox, 1, 0, c.flags2), weapon(3, 1, 0), object(3, kBox, 1)}, c.players, c.difficulty);
        ASSERT_NE(obj(0), nullptr);
        EXPECT_EQ(obj(0)->prop != nullptr, c.placed);
        EXPECT_NE(obj(2)->prop, nullptr);
    }
}

TEST_F(SetupPlace, TokenSwitchesTurnObjectsOrCharactersOff) {
    const struct {
        const char* tokens;
        bool objects, characters;
    } cases[] = {
        {"", true, true}, {"-noobj", false, true}, {"-nochr", true, false}, {"-noprop", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tokens);
        // An object, a key, a ground weapon, a hat and a guard.
        loadStage({object(3, kBox, 1), object(4, kBox, 1), weapon(3, 1), object(17, kBox, 1), guard(7)}, 1, 0,
                  c.tokens);
        EXPECT_EQ(obj(0)->prop != nullptr, c.objects);
        for (int i : {1, 2, 3}) EXPECT_EQ(obj(i)->prop != nullptr, c.characters) << i;
        EXPECT_EQ(chrFindByLiteralId(7) != nullptr, c.characters);
    }
}

TEST_F(SetupPlace, MultiplayerWeaponsTakeTheirWeaponSetSlotAndTheAmmoBoxAfterThemItsAmount) {
    MpWeaponSlot* set = getPtrMPWeaponSetData();
    set[3] = {7, kBox, 0.5f, 2, 40, 1};
    set[5] = {9, kBox, 1.0f, 1, 30, 0}; // not enabled
    loadStage({weapon(243, 1), ammoBox(1, {{kBox, 5}, {kBox, 6}}), weapon(245, 1), ammoBox(1, {{kBox, 5}}),
               weapon(3, 1), ammoBox(1, {{kBox, 5}})},
              2);
    ObjectRecord* w = obj(0);
    ASSERT_NE(w->prop, nullptr);
    uint8_t item;
    std::memcpy(&item, reinterpret_cast<uint8_t*>(w) + 144, 1);
    EXPECT_EQ(item, 7);
    EXPECT_EQ(w->modelnum, kBox);
    EXPECT_EQ(w->extrascale, 128);
    EXPECT_NEAR(w->model->scale, 0.5f, 1e-6f);
    // The slot's ammo index 2 takes its amount; the box is placed.
    uint16_t amount;
    std::memcpy(&amount, reinterpret_cast<uint8_t*>(obj(1)) + 144 + 4 + 2, 2);
    EXPECT_EQ(amount, 40);
    EXPECT_NE(obj(1)->prop, nullptr);
    // A slot that is not enabled places nothing but is still the last slot, so its box takes its amount.
    EXPECT_EQ(obj(2)->prop, nullptr);
    EXPECT_NE(obj(3)->prop, nullptr);
    std::memcpy(&amount, reinterpret_cast<uint8_t*>(obj(3)) + 144 + 2, 2);
    EXPECT_EQ(amount, 30);
    // A weapon outside the set leaves no slot: the box after it has no amount to take and is not placed.
    EXPECT_NE(obj(4)->prop, nullptr);
    EXPECT_EQ(obj(5)->prop, nullptr);
    EXPECT_EQ(lastmpweaponnum, -1);
    // Every placed multiplayer object respawns.
    EXPECT_TRUE(obj(0)->state & OBJSTATE_RESPAWNABLE);
}

TEST_F(SetupPlace, EnemyRocketsChosenWithoutTheAppendFlagLeaveTheGuardsWeapons) {
    g_CheatActivated[CHEAT_ENEMY_ROCKETS] = 1;
    g_AppendCheatSinglePlayer = 0;
    const int items[] = {2, 23, 29};
    std::vector<WordsSetupPlace> records = {guard(7)};
    for (int item : items) records.push_back(weapon(item, 7, OBJFLAG_CARRIED));
    loadStage(records);
    for (size_t k = 0; k < std::size(items); ++k) {
        uint8_t item;
        std::memcpy(&item, reinterpret_cast<uint8_t*>(obj(int(k) + 1)) + 144, 1);
        EXPECT_EQ(item, items[k]);
    }
}

TEST_F(SetupPlace, EnemyRocketsArmTheGuardsWithRocketsButNotTheGround) {
    // Chosen in the cheat menu for solo play: the stage load turns it on.
    g_CheatActivated[CHEAT_ENEMY_ROCKETS] = 1;
    g_AppendCheatSinglePlayer = 1;
    const int items[] = {2, 23, 24, 28, 29, 31, 32};
    std::vector<WordsSetupPlace> records = {guard(7)};
    for (int item : items) records.push_back(weapon(item, 7, OBJFLAG_CARRIED));
    records.push_back(weapon(2, 1));
    loadStage(records);
    for (size_t k = 0; k < std::size(items); ++k) {
        SCOPED_TRACE(items[k]);
        ObjectRecord* w = obj(int(k) + 1);
        uint8_t item;
        std::memcpy(&item, reinterpret_cast<uint8_t*>(w) + 144, 1);
        const bool rocket = (items[k] >= 2 && items[k] <= 23) || (items[k] >= 29 && items[k] <= 31);
        EXPECT_EQ(item, rocket ? 25 : items[k]);
        EXPECT_EQ(w->modelnum, rocket ? 211 : kBox);
        EXPECT_EQ(w->extrascale, 256);
    }
    // The fixture has no rocket model: the first carried weapon that loads takes hand 0, the rest of
    // them find it taken and stay with no chr.
    ChrRecord* chr = chrFindByLiteralId(7);
    ASSERT_NE(chr, nullptr);
    for (size_t k = 0; k < std::size(items); ++k) {
        SCOPED_TRACE(items[k]);
        PropRecord* prop = obj(int(k) + 1)->prop;
        EXPECT_EQ(prop != nullptr, obj(int(k) + 1)->modelnum == kBox);
        if (prop) { EXPECT_EQ(prop->parent, items[k] == 24 ? chr->prop : nullptr); }
    }
    EXPECT_EQ(chr->weaponprops[0], obj(3)->prop);
    uint8_t ground;
    std::memcpy(&ground, reinterpret_cast<uint8_t*>(obj(int(std::size(items)) + 1)) + 144, 1);
    EXPECT_EQ(ground, 2);
    EXPECT_NE(obj(int(std::size(items)) + 1)->prop, nullptr);
}

TEST_F(SetupPlace, HatsAndCarriedObjectsGoOnTheirChrAndGrenadeChanceSetsTheChrs) {
    testsupport::setSwitch("HALVO_HAT_TRACE", "1");
    const std::string err = loadStage({guard(7), object(17, kBox, 7, OBJFLAG_CARRIED), object(3, kBox, 7, OBJFLAG_CARRIED),
                                       {fxPropDefHead(18), 7, 0xAB123456u}, object(17, kBox, 1)});
    ChrRecord* chr = chrFindByLiteralId(7);
    ASSERT_NE(chr, nullptr);
    ASSERT_NE(obj(1)->prop, nullptr);
    EXPECT_EQ(chr->hatprop, obj(1)->prop);
    EXPECT_EQ(obj(1)->prop->parent, chr->prop);
    EXPECT_EQ(obj(1)->maxdamage, 1.0f); // 16.16 in the file
    ASSERT_NE(obj(2)->prop, nullptr);
    EXPECT_EQ(obj(2)->prop->parent, chr->prop);
    EXPECT_EQ(chr->grenadeprob, 0xAB);
    EXPECT_NE(obj(4)->prop, nullptr); // a hat without the carried flag is a standard object
    EXPECT_NE(err.find("[HAT_TRACE] setup cmd=1 obj=" + std::to_string(kBox) + " pad=7 flags=0x00004000 flags2=0x00000000 "
                       "assigned=1 chr="),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("[HAT_TRACE] setup cmd=4 obj=" + std::to_string(kBox) + " pad=1 flags=0x00000000 "
                       "flags2=0x00000000 assigned=0 default_obj=1\n"),
              std::string::npos)
        << err;
}

struct DoorCase {
    const char* name;
    std::vector<WordsSetupPlace> scale; // a door-scale record before the door, or none
    int pad;
    uint32_t flags;
    float padZ;       // the bound pad's position afterwards
    float xmin, xmax; // its box x range afterwards
    int portal;       // stored in the door
};

TEST_F(SetupPlace, DoorScaleMovesThePadTowardThePortalAndNarrowsTheBox) {
    const uint32_t half = 0x8000, wide = 100 << 16;
    const DoorCase cases[] = {
        {"scale 1 keeps the pad", {}, kDoorAtPortal, OBJFLAG_PORTAL, 620.0f, -40.0f, 40.0f, 0},
        {"half with a portal", {{fxPropDefHead(2), half}}, kDoorAtPortal, OBJFLAG_PORTAL, 610.0f, -20.0f, 20.0f, 0},
        {"tiles cannot be walked", {{fxPropDefHead(2), wide}}, kDoorAtPortal, OBJFLAG_PORTAL, 620.0f, -40.0f, 40.0f, 0},
        {"half without a portal", {{fxPropDefHead(2), half}}, kDoorMidRoom, OBJFLAG_PORTAL, 900.0f, -20.0f, 20.0f, -1},
        {"half, no portal search", {{fxPropDefHead(2), half}}, kDoorAtPortal, 0, 620.0f, -20.0f, 20.0f, -2},
    };
    for (const DoorCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<WordsSetupPlace> records = c.scale;
        records.push_back(door(c.pad, c.flags));
        loadStage(records);
        const BoundPadRecord& bp = g_CurrentSetup.boundPads[c.pad - 10000];
        EXPECT_NEAR(bp.pad.pos.z, c.padZ, 1e-3f);
        EXPECT_NEAR(bp.xmin, c.xmin, 1e-4f);
        EXPECT_NEAR(bp.xmax, c.xmax, 1e-4f);
        ObjectRecord* d = obj(int(records.size()) - 1);
        ASSERT_NE(d, nullptr);
        ASSERT_NE(d->prop, nullptr);
        if (c.portal != -2) {
            EXPECT_EQ(reinterpret_cast<DoorObject*>(d)->portal, c.portal);
        }
    }
}

TEST_F(SetupPlace, ADoorFitsItsModelIntoThePadBoxStandsAtItsCentreAndJoinsBothSideRooms) {
    testsupport::setSwitch("HALVO_DOOR_SETUP_TRACE", "1");
    const std::string err = loadStage({door(kDoorAtPortal, OBJFLAG_PORTAL)});
    ObjectRecord* d = obj(0);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->prop, nullptr);
    ASSERT_NE(d->model, nullptr);
    // Pad extents y 200, z 10, x 80 against the model's x 40, y 100, z 8: fits 5, 0.1, 10. The door's
    // matrix carries its instance's scale, the table's times the fit's 10.
    const float scale = d->model->scale;
    EXPECT_NEAR(scale, 10.0f * PitemZ_entries[d->modelnum].scale, 1e-4f);
    EXPECT_NEAR(axisLength(d->mtx, 0) / scale, 0.5f, 1e-5f);
    EXPECT_NEAR(axisLength(d->mtx, 1) / scale, 0.01f, 1e-5f);
    EXPECT_NEAR(axisLength(d->mtx, 2) / scale, 1.0f, 1e-5f);
    EXPECT_NEAR(d->prop->pos.x, 0.0f, 1e-4f);
    EXPECT_NEAR(d->prop->pos.y, 100.0f, 1e-4f);
    EXPECT_NEAR(d->prop->pos.z, 620.0f, 1e-4f);
    EXPECT_NEAR(reinterpret_cast<DoorObject*>(d)->slideVector.y, -200.0f, 1e-4f);
    ASSERT_NE(d->prop->floorTile, nullptr);
    EXPECT_EQ(d->prop->floorTile->room, 2);
    EXPECT_EQ(roomsOf(d->prop), (std::vector<int>{2, 1}));
    // Shut, so its portal is closed.
    EXPECT_TRUE(g_BgPortals[0].control & bgfmt::kPortalClosed);
    EXPECT_NE(err.find("[DOOR_SETUP_TRACE] obj=0 type=0 pad=1 padExtents=(200.000,10.000,80.000) "
                       "modelExtents=(40.000,100.000,8.000) fit=(5.000,0.100,10.000) "),
              std::string::npos)
        << err;
}

// The door's type is its 16-bit type field (console 154) and its portal its portal field; the state
// byte (console 188) is none of them. It starts shut whatever its openPos (console 180) says, and fully
// open (its maxFrac, console 132) when its flags start it open.
TEST_F(SetupPlace, TheDoorReadsItsTypeOpeningAndPortalFromTheDoorFields) {
    struct Case {
        const char* name;
        uint32_t flagsAndType; // console 152: doorFlags, doorType
        float fileOpenPos;
        uint32_t stateWord; // console 188: doorState, glassHits, fadeAlpha
        bool startsOpen;
        Coord3d opening;
        float openPos;
        size_t portalsClosed;
    };
    const Case cases[] = {
        {"type 4 slides along the look vector", 4, 0.0f, 0, false, {10, 0, 0}, 0.0f, 1},
        {"type 8 slides along the look vector", 0x00020008, 0.0f, 0, false, {10, 0, 0}, 0.0f, 1},
        {"a state byte of 4 is no type", 0, 0.0f, 0x04000000, false, {0, -200, 0}, 0.0f, 1},
        {"the file's opening is not kept", 0, 0.5f, 0, false, {0, -200, 0}, 0.0f, 1},
        {"a door that starts open keeps its portal open", 0, 0.0f, 0, true, {0, -200, 0}, 0.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WordsSetupPlace d = door(kDoorAtPortal, OBJFLAG_PORTAL | (c.startsOpen ? OBJFLAG_STARTS_OPEN : 0u));
        fxSetWordAt(d, 152, c.flagsAndType);
        fxSetWordAt(d, 132, 0x8000); // fully open at 0.5
        uint32_t open;
        std::memcpy(&open, &c.fileOpenPos, 4);
        fxSetWordAt(d, 180, open);
        fxSetWordAt(d, 188, c.stateWord);
        loadStage({d});
        const DoorObject* rec = reinterpret_cast<DoorObject*>(obj(0));
        ASSERT_NE(rec->base.prop, nullptr);
        EXPECT_NEAR(rec->slideVector.x, c.opening.x, 1e-4f);
        EXPECT_NEAR(rec->slideVector.y, c.opening.y, 1e-4f);
        EXPECT_NEAR(rec->slideVector.z, c.opening.z, 1e-4f);
        EXPECT_EQ(rec->doorType, uint16_t(c.flagsAndType));
        EXPECT_EQ(rec->openPos, c.openPos);
        EXPECT_EQ(rec->portal, 0);
        EXPECT_EQ(size_t(g_BgPortals[0].control & bgfmt::kPortalClosed), c.portalsClosed);
    }
}

// A door ring links doors only: a link to another kind of record is dropped with one line.
TEST_F(SetupPlace, ADoorLinksToTheNextDoorOfItsRingAndNeverToAnotherRecord) {
    WordsSetupPlace a = door(kDoorAtPortal, 0), b = door(kDoorMidRoom, 0);
    fxSetWordAt(a, 128, 1);          // the next record
    fxSetWordAt(b, 128, uint32_t(-1)); // back to the first
    WordsSetupPlace c = door(kDoorMidRoom, 0);
    fxSetWordAt(c, 128, 1); // a plain object
    const std::string err = loadStage({a, b, c, object(3, kBox, 0)});
    auto* doorA = reinterpret_cast<DoorObject*>(obj(0));
    auto* doorB = reinterpret_cast<DoorObject*>(obj(1));
    EXPECT_EQ(doorA->linkedDoor, doorB);
    EXPECT_EQ(doorB->linkedDoor, doorA);
    EXPECT_EQ(reinterpret_cast<DoorObject*>(obj(2))->linkedDoor, nullptr);
    EXPECT_NE(err.find("[SETUP] door record 2 links to record 3 of type 3, which is not a door; skipped\n"),
              std::string::npos)
        << err;
}

// Every record the loader creates an object for gets a live prop of its kind that points back, among
// records of every type 1 to 47; a model number outside the table leaves its record without one.
TEST_F(SetupPlace, EveryCreatableRecordHasALivePropThatPointsBack) {
    const uint8_t types[] = {3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 17, 20, 21, 36, 39, 40, 42, 43, 45, 47};
    std::vector<WordsSetupPlace> records;
    for (uint8_t t : types) {
        WordsSetupPlace w = t == 8 ? weapon(3, 0) : object(t, kBox, 0, t == 3 ? OBJFLAG_COLLISION_BLOCK : 0);
        fxSetWordAt(w, 116, 0x00640000); // maxdamage 100
        records.push_back(w);
    }
    records.push_back(door(kDoorMidRoom, 0));
    fxSetWordAt(records.back(), 116, 0x00640000);
    const size_t creatable = records.size();
    records.push_back(object(3, PROP_MODEL_ROWS, 0));
    // Every other type at its console size, zero-filled, after them (a door scale of 0 would shrink the
    // door before it).
    for (uint8_t t = 1; t <= 47; ++t)
        if (std::find(std::begin(types), std::end(types), t) == std::end(types) && t != 1) records.push_back(object(t, kBox, 0));
    const std::string err = loadStage(records);
    std::vector<const PropRecord*> active;
    for (PropRecord* p = ptr_obj_pos_list_current_entry; p; p = p->next) active.push_back(p);
    for (size_t i = 0; i < creatable; ++i) {
        ObjectRecord* o = obj(int(i));
        ASSERT_NE(o, nullptr);
        SCOPED_TRACE("type " + std::to_string(int(o->type)));
        ASSERT_NE(o->prop, nullptr);
        EXPECT_EQ(o->prop->record, o);
        EXPECT_EQ(o->prop->type, o->type == 1 ? 2 : o->type == 8 ? 4 : 1);
        EXPECT_NE(std::find(active.begin(), active.end(), o->prop), active.end());
        ASSERT_NE(o->model, nullptr);
        EXPECT_EQ(o->model->tag, -1);
        EXPECT_EQ(o->maxdamage, 100.0f);
    }
    EXPECT_NE(obj(0)->collision, nullptr);
    ObjectRecord* bad = obj(int(creatable));
    EXPECT_EQ(bad->prop, nullptr);
    EXPECT_EQ(bad->model, nullptr);
    EXPECT_NE(err.find("[OBJ] object (type 3) names model " + std::to_string(PROP_MODEL_ROWS)), std::string::npos)
        << err;
}

TEST_F(SetupPlace, TintedGlassFindsThePortalItsBoxStraddles) {
    testsupport::setSwitch("HALVO_TRACE_TINTED_GLASS", "1");
    WordsSetupPlace glass = object(47, kBox, kGlassAtPortal, OBJFLAG_PORTAL);
    fxSetWordAt(glass, 144, 0x00018000); // 1.5
    const std::string err = loadStage({glass});
    int32_t portal;
    std::memcpy(&portal, reinterpret_cast<uint8_t*>(obj(0)) + 156, 4);
    EXPECT_EQ(portal, 0);
    float value;
    std::memcpy(&value, reinterpret_cast<uint8_t*>(obj(0)) + 160, 4);
    EXPECT_EQ(value, 1.5f);
    EXPECT_NE(err.find("[TINTED_GLASS_TRACE] setup spawn index=0 obj=" + std::to_string(kBox) +
                       " pad=10003 flags=0x10000000 flags2=0x00000000 tint=0 cull=0 opacity=0 portal=0 unk90=1.5000 "
                       "has_boundpad=1\n"),
              std::string::npos)
        << err;
}

TEST_F(SetupPlace, MonitorsAutogunsAndCamerasSetUpTheirTails) {
    testsupport::setSwitch("HALVO_MONITOR_TRACE", "1");
    WordsSetupPlace hanging = object(10, kBox, 0xFFFF);
    fxSetWordAt(hanging, 244, uint32_t(-1)); // owner: the record before it
    fxSetWordAt(hanging, 248, 1);            // on the owner's second switch node
    fxSetWordAt(hanging, 252, 3);            // image
    WordsSetupPlace multi = object(11, kBox, 1);
    fxSetWordAt(multi, 592, 0x01020304);
    WordsSetupPlace gun = object(13, kBox, 1);
    fxSetWordAt(gun, 128, 0);          // aims at pad 0
    fxSetWordAt(gun, 136, 0x4000);     // yaw limits: a quarter turn, a full turn
    fxSetWordAt(gun, 140, 0x10000);
    fxSetWordAt(gun, 144, 0x12345);    // a yaw left in the file starts at 0
    fxSetWordAt(gun, 164, 0x10000);    // turn speed: a full turn
    fxSetWordAt(gun, 168, 0x10000);    // range: 100
    WordsSetupPlace cam = object(6, kFxStandardPropModel, 1);
    fxSetWordAt(cam, 128, 2);          // aims at pad 2
    fxSetWordAt(cam, 204, 0x4000);     // the first yaw limit: a quarter turn
    fxSetWordAt(cam, 212, 1);          // a sweep direction left in the file starts at 0
    fxSetWordAt(cam, 232, 7);          // sight range
    const std::string err =
        loadStage({object(3, kFxStandardPropModel, 1), hanging, multi, gun, cam});

    // The hanging monitor: on its owner's prop, flagged, with a tilted embedment.
    ObjectRecord* mon = obj(1);
    ASSERT_NE(mon->prop, nullptr);
    EXPECT_EQ(mon->prop->parent, obj(0)->prop);
    EXPECT_TRUE(mon->runtimeflags & OBJ_RUNTIME_HANGING);
    auto* embedment = static_cast<EmbedmentRecord*>(mon->projectile);
    ASSERT_NE(embedment, nullptr);
    EXPECT_NEAR(embedment->matrix.m[1][1], std::cos(0.36651915f), 1e-5f);
    EXPECT_EQ(mon->model->attachedTo, obj(0)->model);
    // Screen lists: the hanging monitor's, then the four of the multiple monitor, each in its own
    // block and started from the initial screen.
    EXPECT_EQ(reinterpret_cast<SingleMonitorObject*>(mon)->screen.cmdlist, monAnim03ThreeWavePattern);
    const auto* screens = reinterpret_cast<MultiMonitorObject*>(obj(2))->screens;
    const uint64_t* lists[] = {monAnim01DesktopsSatellite, monAnim02Astrological, monAnim03ThreeWavePattern,
                               monAnim04WavePattern};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(screens[k].cmdlist, lists[k]);
        EXPECT_EQ(screens[k].position, 0);
        EXPECT_EQ(screens[k].waitcount, g_InitialMonitorAnimController.waitcount);
        EXPECT_EQ(screens[k].scaleX[0], g_InitialMonitorAnimController.scaleX[0]);
    }
    EXPECT_NE(obj(2)->prop, nullptr);
    EXPECT_NE(err.find("[MONITOR_TRACE] kind=multi_monitor_setup obj=2 pad=1 images=1,2,3,4 "), std::string::npos) << err;
    EXPECT_NE(err.find("[MONITOR_TRACE] kind=monitor_setup obj=1 pad=-1 image=3 ownerOffset=-1 ownerPart=1 "),
              std::string::npos)
        << err;

    // The autogun: limits and speeds in radians, its range, its times, its tracer, and its aim at pad 0.
    auto* g = reinterpret_cast<AutogunObject*>(obj(3));
    ASSERT_NE(g->base.prop, nullptr);
    EXPECT_NEAR(g->yawMax, 1.5707964f, 1e-6f);
    EXPECT_NEAR(g->yawMin, 6.2831855f, 1e-5f);
    EXPECT_NEAR(g->turnSpeedMax, 6.2831855f, 1e-5f);
    EXPECT_NEAR(g->range, 100.0f, 1e-4f);
    EXPECT_EQ(g->yaw, 0.0f);
    EXPECT_EQ(g->lastSeenTime, -1);
    EXPECT_EQ(g->onTargetTime, -1);
    EXPECT_EQ(g->nextSoundTime, -1);
    ASSERT_NE(g->tracer, nullptr);
    EXPECT_EQ(g->tracer[0], 0xFF);
    EXPECT_NEAR(g->restYaw, gmath::atan2f(-60.0f, 150.0f - 900.0f), 1e-5f);
    // The gun stands 4 above the floor, so it looks slightly down at the pad.
    EXPECT_NEAR(g->targetPitch, gmath::atan2f(-4.0f, std::sqrt(60.0f * 60.0f + 750.0f * 750.0f)), 1e-5f);

    // The camera: its sight range a float, its limits in radians, the sweep at the first limit.
    auto* c = reinterpret_cast<CctvObject*>(obj(4));
    ASSERT_NE(c->base.prop, nullptr);
    EXPECT_EQ(c->sightRange, 7.0f);
    EXPECT_NEAR(c->yawLimit1, 1.5707964f, 1e-6f);
    EXPECT_EQ(c->yaw, c->yawLimit1);
    EXPECT_EQ(c->sweepDir, 0u);
    EXPECT_EQ(c->limitsConverted, 1u);
    EXPECT_NE(err.find("[MONITOR_TRACE] kind=cctv_setup obj=4 model="), std::string::npos) << err;
}

TEST_F(SetupPlace, LinkRecordsJoinTheirObjectsAndFailWithATrace) {
    testsupport::setSwitch("HALVO_SETUP_LINK_TRACE", "1");
    const std::vector<WordsSetupPlace> records = {
        object(3, kBox, 1),                          // 0 host
        object(3, kBox, uint16_t(-1), OBJFLAG_EMBEDDED), // 1 embedded in record 0
        weapon(3, 1), weapon(4, 1), link(14, -2, -1), // 2, 3 weapons; 4 dual
        door(kDoorMidRoom, 0),                        // 5 door
        object(3, kBox, 1),                           // 6 switch
        link(19, -1, -2),                             // 7 switch-door
        object(3, kBox, 1),                           // 8 lock
        link(38, -4, -1),                             // 9 lock-door
        object(43, kBox, 1),                          // 10 safe
        object(3, kBox, 1),                           // 11 item
        link(44, -1, -2, -7),                         // 12 safe item
        link(19, -6, -5),                             // 13 switch naming a non-door
        link(38, 100, -3),                            // 14 lock naming past the list
    };
    const std::string err = loadStage(records);
    EXPECT_EQ(obj(1)->prop->parent, obj(0)->prop);
    EXPECT_TRUE(obj(1)->runtimeflags & OBJ_RUNTIME_EMBEDDED);
    auto* first = reinterpret_cast<WeaponObject*>(obj(2));
    auto* second = reinterpret_cast<WeaponObject*>(obj(3));
    EXPECT_EQ(first->dualweapon, second);
    EXPECT_EQ(second->dualweapon, first);
    EXPECT_EQ(first->dualweaponnum, 4);
    EXPECT_EQ(second->dualweaponnum, 3);
    EXPECT_TRUE(obj(6)->runtimeflags & OBJ_RUNTIME_SWITCH);
    EXPECT_TRUE(obj(5)->runtimeflags & OBJ_RUNTIME_LOCKED_DOOR);
    EXPECT_TRUE(obj(11)->flags2 & OBJFLAG2_SAFE_LINKED);
    EXPECT_TRUE(obj(5)->flags2 & OBJFLAG2_SAFE_LINKED);
    EXPECT_EQ(g_LevelLoadPropSwitch, reinterpret_cast<uint8_t*>(setupGetPtrToCommandByIndex(7)));
    EXPECT_EQ(g_LevelLoadPropLockDoor, reinterpret_cast<uint8_t*>(setupGetPtrToCommandByIndex(9)));
    EXPECT_EQ(g_LevelLoadPropSafeItem, reinterpret_cast<uint8_t*>(setupGetPtrToCommandByIndex(12)));
    PropRecord* linked[2];
    std::memcpy(linked, reinterpret_cast<uint8_t*>(setupGetPtrToCommandByIndex(7)) + 8, sizeof(PropRecord*));
    std::memcpy(linked + 1, reinterpret_cast<uint8_t*>(setupGetPtrToCommandByIndex(7)) + 16, sizeof(PropRecord*));
    EXPECT_EQ(linked[0], obj(6)->prop);
    EXPECT_EQ(linked[1], obj(5)->prop);
    for (const char* line : {"[SETUP_LINK_TRACE] kind=switch index=7 switch_index=6 ",
                             "[SETUP_LINK_TRACE] kind=lock_door index=9 door_index=5 ",
                             "[SETUP_LINK_TRACE] kind=safe_item index=12 item_index=11 ",
                             "[SETUP_LINK_TRACE] kind=switch_failed index=13 switch_index=7 door_index=8 ",
                             "[SETUP_LINK_TRACE] kind=lock_door_failed index=14 door_index=114 lock_index=11 door=(nil) "})
        EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
}

TEST_F(SetupPlace, RecordsThatNameNothingAreSkippedWithALineAndTheRestPlaces) {
    const std::vector<WordsSetupPlace> records = {
        object(3, kBox, 50),           // 0 no pad 50
        object(3, kBox, 10050),        // 1 no bound pad 50
        door(10040, 0),                // 2 no bound pad 40 for a door
        tagSetupPlace(9, -500),                  // 3 names a record before the list
        {fxPropDefHead(37), 99, 0, 0, 0, 0, 0, 0, 0, 0}, // 4 inventory text naming past the list
        object(3, kBox, 999, OBJFLAG_CARRIED), // 5 carried by a chr that does not exist
        object(3, kBox, 1),            // 6 fine
        {fxPropDefHead(18), 999, 0xFF000000u}, // 7 grenade chance of no chr
    };
    const std::string err = loadStage(records);
    for (int i : {0, 1, 2, 5}) EXPECT_EQ(obj(i)->prop, nullptr) << i;
    EXPECT_NE(obj(6)->prop, nullptr);
    EXPECT_EQ(tagFindById(9), nullptr);
    for (const char* line : {"[SETUP] object record 0 (type 3) names pad 50, which the setup does not have; not placed\n",
                             "[SETUP] object record 1 (type 3) names pad 10050, which the setup does not have; not placed\n",
                             "[SETUP] door record 2 (type 1) names pad 40, which the setup does not have; not placed\n",
                             "[SETUP] tag record 3 names record -497, which is not an object; skipped\n",
                             "[SETUP] inventory text record 4 names record 103, which is not an object; skipped\n"})
        EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
}

TEST_F(SetupPlace, ObjectiveRecordsRegisterThroughTheLoader) {
    const std::vector<WordsSetupPlace> records = {
        object(3, kBox, 1),                                      // 0 tagged object
        tagSetupPlace(12, -1),                                             // 1
        {fxPropDefHead(23), 0, 0, 0},                            // 2 objective a
        {fxPropDefHead(26), 0x4},                                // 3 complete flags
        {fxPropDefHead(24)},                                     // 4
        {fxPropDefHead(23), 1, 0, 0},                            // 5 objective b
        {fxPropDefHead(28), 12},                                 // 6 collect the tagged object
        {fxPropDefHead(24)},                                     // 7
        {fxPropDefHead(35), 1, 0, 0},                            // 8 briefing page 1
    };
    loadStage(records);
    EXPECT_EQ(objectiveGetCount(), 2);
    chrUnsetStageFlags(nullptr, 0xFFFFFFFFu);
    EXPECT_EQ(get_status_of_objective(0), OBJECTIVE_INCOMPLETE);
    chrSetStageFlags(nullptr, 0x4);
    EXPECT_EQ(get_status_of_objective(0), OBJECTIVE_COMPLETE);
    chrUnsetStageFlags(nullptr, 0xFFFFFFFFu);
    // The tag holds its object, which the loader marked as tagged.
    TagRecord* t = tagFindById(12);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->obj, obj(0));
    EXPECT_EQ(objFindByTagId(12), obj(0));
    EXPECT_TRUE(obj(0)->runtimeflags & OBJ_RUNTIME_TAGGED);
    // Lying in the stage, not carried: the collect objective is not yet complete.
    EXPECT_EQ(get_status_of_objective(1), OBJECTIVE_INCOMPLETE);
}

TEST_F(SetupPlace, LookupsFindRecordsByIndexAddressAndProp) {
    loadStage({object(3, kBox, 1), link(14, 1, 2), {fxPropDefHead(23), 0, 0, 0}, {fxPropDefHead(24)},
               object(47, kBox, 1), {fxPropDefHead(49)}, object(3, kBox, 1, 0, OBJFLAG2_ROOM_BY_TILE)});
    const struct {
        int index;
        bool object;
    } cases[] = {{0, true}, {1, false}, {2, false}, {3, false}, {4, true}, {5, false}, {6, true}, {7, false}, {-1, false}};
    for (const auto& c : cases) EXPECT_EQ(setupCommandGetObject(kStage, c.index) != nullptr, c.object) << c.index;
    EXPECT_EQ(setupGetPtrToCommandByIndex(-1), nullptr);
    EXPECT_EQ(setupGetPtrToCommandByIndex(7), nullptr); // the record count
    EXPECT_NE(setupGetPtrToCommandByIndex(6), nullptr);
    EXPECT_EQ(tagGetCommandIndex(setupGetPtrToCommandByIndex(4)), 4);
    EXPECT_EQ(tagGetCommandIndex(&g_CurrentSetup), -1);
    EXPECT_EQ(setupGetCommandIndexByProp(obj(4)->prop), 4);
    EXPECT_EQ(setupGetCommandIndexByProp(nullptr), -1);
    EXPECT_EQ(load_proptype(3), 2);
    EXPECT_EQ(load_proptype(9), 0);

    // Rooms by the standing tile: the tile's room, and none without a tile.
    ObjectRecord* byTile = obj(6);
    ASSERT_NE(byTile->prop, nullptr);
    EXPECT_EQ(roomsOf(byTile->prop), std::vector<int>{2});
    byTile->prop->floorTile = nullptr;
    setupUpdateObjectRoomPosition(byTile);
    EXPECT_EQ(roomsOf(byTile->prop), std::vector<int>{});

    // Rooms by the model box, grown 30 units in x and z but not in y: object 0 stands in room 2, turned
    // square to the world (box x -20..20, y 0..100, z -4..4), near the portal to room 1 (z = kLength).
    ObjectRecord* byBox = obj(0);
    ASSERT_NE(byBox->prop, nullptr);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) byBox->mtx.m[r][c] = r == c ? 1.0f : 0.0f;
    const struct {
        const char* what;
        float gapZ, bottomY;
        std::vector<int> rooms;
    } boxCases[] = {
        {"29 units from the portal", 29, 0, {2, 1}},
        {"31 units from the portal", 31, 0, {2}},
        {"touching it but 10 above its top", 0, float(fxstage::kHeight) + 10, {2}},
    };
    for (const auto& c : boxCases) {
        byBox->runtimepos = {0.0f, c.bottomY, float(fxstage::kLength) + 4.0f + c.gapZ};
        setupUpdateObjectRoomPosition(byBox);
        EXPECT_EQ(roomsOf(byBox->prop), c.rooms) << c.what;
    }
}

TEST_F(SetupPlace, ReuseSearchPrefersAFreeRecordThenAnOffscreenOne) {
    // Hat 0 placed, hat 1 masked (never placed), hat 2 placed and on screen.
    loadStage({object(17, kBox, 1), object(17, kBox, 1, 0, 1u << 4), object(17, kBox, 1)});
    ASSERT_NE(obj(0)->prop, nullptr);
    ASSERT_EQ(obj(1)->prop, nullptr);
    obj(0)->prop->flags |= PROPFLAG_ONSCREEN;
    ObjectRecord* offscreen = nullptr;
    ObjectRecord* any = nullptr;
    EXPECT_EQ(setupFindObjForReuse(17, &offscreen, &any, 0, 0, nullptr), obj(1));
    EXPECT_EQ(setupFindObjForReuse(17, &offscreen, &any, 1, 0, nullptr), nullptr);
    EXPECT_EQ(offscreen, obj(2));
    EXPECT_EQ(any, obj(0));
    // Weapons: a free one only when neither flag is set.
    EXPECT_EQ(setupFindObjForReuse(8, &offscreen, &any, 1, 0, nullptr), nullptr);
    EXPECT_EQ(offscreen, nullptr);
    EXPECT_EQ(any, nullptr);
}

// Lists of random records of every type (fields near the valid ones half the time): the loads place
// what they can and never read or write outside the converted arrays (the sanitizer build checks).
TEST_F(SetupPlace, RandomRecordsPlaceWithoutLeavingTheirArrays) {
    std::mt19937 rng(0x5E7A);
    const int pads[] = {0, 1, 2, 10000, kDoorAtPortal, kDoorMidRoom, kGlassAtPortal, 3, 10009, 0xFFFF};
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        std::vector<WordsSetupPlace> records;
        for (int k = 0; k < 40; ++k) {
            const uint8_t type = uint8_t(rng() % 52);
            if (type == setupfmt::kPropDefEnd) continue;
            WordsSetupPlace w(setupfmt::consoleBytes(type) / 4);
            for (uint32_t& v : w) v = rng() % 3 ? uint32_t(int32_t(rng() % 9) - 4) : uint32_t(rng());
            w[0] = fxPropDefHead(type) | (rng() % 2 ? 0u : uint32_t(rng() & 0xFFFF) << 16);
            if (w.size() * 4 >= setupfmt::kObjectBaseBytes && rng() % 2) {
                const int model = rng() % 3 ? kBox : int(rng() % 400);
                w[1] = uint32_t(model) << 16 | uint16_t(pads[rng() % std::size(pads)] - (type == 1 ? 10000 : 0));
                w[2] = rng() & (rng() % 2 ? 0xFFFFFFFFu : 0x5000C0F2u);
                w[3] = rng() % 2 ? 0 : rng();
            }
            records.push_back(w);
        }
        const int players = 1 + int(rng() % 3);
        if (players > 1) getPtrMPWeaponSetData()[rng() % MP_WEAPON_SET_SLOTS] = {7, kBox, 1.0f, int32_t(rng() % 16), 20, 1};
        loadStage(records, players, int(rng() % 4));
        EXPECT_NE(g_CurrentSetup.propDefs, nullptr);
    }
}

TEST_F(SetupPlace, ModelLoadLoadsOnceAStageAndRefusesNumbersOutsideTheTable) {
    loadStage({});
    testing::internal::CaptureStderr();
    EXPECT_EQ(modelLoad(kBox), 1);
    EXPECT_EQ(modelLoad(kBox), 0);
    EXPECT_NE(PitemZ_entries[kBox].header->root, nullptr);
    EXPECT_GT(PitemZ_entries[kBox].header->rwDataLen, 0);
    EXPECT_EQ(modelLoad(-1), 0);
    EXPECT_EQ(modelLoad(PROP_MODEL_ROWS), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[modelLoad] invalid modelid=-1\n[modelLoad] invalid modelid=340\n");
    // A row's static header values place its file's root: the standard model, two switches and an image.
    EXPECT_EQ(PitemZ_entries[kFxStandardPropModel].header->switchCount, 2);
    EXPECT_EQ(modelLoad(kFxStandardPropModel), 1);
    EXPECT_EQ(modelNodeType(PitemZ_entries[kFxStandardPropModel].header->root), MODELNODE_HEADER);
    // A row whose file holds no model.
    testing::internal::CaptureStderr();
    EXPECT_EQ(modelLoad(100), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "[modelLoad] WARNING: RootNode still NULL after fileLoad for model 100\n"),
              std::string::npos);
    // The next stage load forgets it: it loads again.
    loadStage({});
    EXPECT_EQ(PitemZ_entries[kBox].header->root, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(modelLoad(kBox), 1);
    testing::internal::GetCapturedStderr();
}

} // namespace

namespace {

float boxTop(ObjectRecord* o) { return o->runtimepos.y + chrpropSumMatrixNegY(chrobjGetBboxFromObjectRecord(o), &o->mtx); }
float boxBottom(ObjectRecord* o) {
    return o->runtimepos.y + chrpropSumMatrixPosY(chrobjGetBboxFromObjectRecord(o), &o->mtx);
}

} // namespace

// Pad 1 stands at (0, 0, 900) on room 2's floor (y 0).
TEST_F(SetupPlace, PadPlacementsHangStandKeepHeightAndStack) {
    loadStage({object(3, kBox, 1, OBJFLAG_UPSIDE_DOWN), object(3, kBox, 1, OBJFLAG_KEEP_PAD_HEIGHT),
               object(3, kBox, 1, 0, OBJFLAG2_STAND_ON_PAD),
               object(3, kFxCratePropModel, 2, OBJFLAG_COLLISION_BLOCK),
               object(3, kFxCratePropModel, 2, OBJFLAG_COLLISION_BLOCK)});
    for (int i = 0; i < 5; ++i) ASSERT_NE(obj(i)->prop, nullptr) << i;
    // Hanging: turned upside down, the model's top (y max) at the pad.
    const float ymax = chrobjGetBboxFromObjectRecord(obj(0))->ymax;
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR((&obj(0)->runtimepos.x)[a] + obj(0)->mtx.m[1][a] * ymax, (&g_CurrentSetup.pads[1].pos.x)[a], 1e-3f);
    EXPECT_LT(obj(0)->mtx.m[1][1], 0.0f);
    // At the pad's height: the box bottom on the pad, not lifted.
    EXPECT_NEAR(boxBottom(obj(1)), 0.0f, 1e-4f);
    EXPECT_NEAR(obj(1)->prop->pos.y, obj(1)->runtimepos.y, 1e-4f);
    // Standing on the pad: the prop keeps the floor point, the model is drawn 4 above.
    EXPECT_EQ(obj(2)->prop->pos.y, 0.0f);
    EXPECT_NEAR(boxBottom(obj(2)), 4.0f, 1e-4f);
    EXPECT_EQ(obj(2)->prop->floorTile, g_CurrentSetup.pads[1].stan);
    // The second crate at the first one's pad is set on top of it and marked.
    const Coord3d& pad2 = g_CurrentSetup.pads[2].pos;
    EXPECT_NEAR(boxBottom(obj(3)), pad2.y + 4.0f, 1e-4f);
    EXPECT_EQ(obj(3)->runtimeflags & OBJ_RUNTIME_ON_OBJECT, 0u);
    EXPECT_NEAR(boxBottom(obj(4)), boxTop(obj(3)), 1e-4f);
    EXPECT_EQ(obj(4)->runtimeflags & OBJ_RUNTIME_ON_OBJECT, OBJ_RUNTIME_ON_OBJECT);
    // Their collision blocks follow the boxes: 40 across, as high as the box.
    auto* block = static_cast<ObjCollisionBlock*>(obj(4)->collision);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->count, 4u);
    EXPECT_NEAR(block->ymin, boxBottom(obj(4)), 1e-4f);
    EXPECT_NEAR(block->ymax, boxTop(obj(4)), 1e-4f);
    EXPECT_NEAR(block->points[2].x - block->points[0].x, 40.0f, 1e-3f);
    // Placed objects take a quarter of the floor's saturated colour; one that asks for no block has none.
    EXPECT_EQ(obj(0)->collision, nullptr);
    uint8_t tile[4];
    set_color_shading_from_tile(obj(3)->prop, tile);
    EXPECT_EQ(obj(3)->shadecol[0], tile[0] >> 1);
    EXPECT_EQ(obj(3)->shadecol[3], tile[3]);
    EXPECT_EQ(std::memcmp(obj(3)->shadecol, obj(3)->nextcol, 4), 0);
}

// The console has no box node: asked for a collision block it gets none, offers no outline, and a crate
// set at its pad stands on the floor rather than on it.
TEST_F(SetupPlace, AnObjectWhoseModelHasNoBoxHasNoCollisionBlock) {
    loadStage({object(3, kFxConsolePropModel, 2, OBJFLAG_COLLISION_BLOCK),
               object(3, kFxCratePropModel, 2, OBJFLAG_COLLISION_BLOCK)});
    ObjectRecord* console = obj(0);
    ASSERT_NE(console->prop, nullptr);
    ASSERT_NE(console->prop->floorTile, nullptr);
    EXPECT_EQ(chrobjGetBboxFromObjectRecord(console), nullptr);
    EXPECT_EQ(console->collision, nullptr);
    EXPECT_EQ(console->state & OBJSTATE_HAS_COLLISION, 0);
    PlanePoint* points = nullptr;
    int32_t count = -1;
    float lower = 0.0f, upper = 0.0f;
    chraiGetCollisionBounds(console->prop, &points, &count, &lower, &upper);
    EXPECT_EQ(count, 0);
    const Coord3d& pad = g_CurrentSetup.pads[2].pos;
    EXPECT_EQ(obj(1)->runtimeflags & OBJ_RUNTIME_ON_OBJECT, 0u);
    EXPECT_NEAR(boxBottom(obj(1)), pad.y + 4.0f, 1e-4f);
    EXPECT_EQ(objFindAtPosInRoom(&pad, console->prop->floorTile->room), obj(1));
}

// The two-box model at a bound pad looking along x. A walk through the tree meets the lid's box first;
// the search takes the body's, among the root's own children, and the block is that box turned with the
// object.
TEST_F(SetupPlace, TheCollisionBlockTakesTheBoxAmongTheRootsChildrenTurnedWithTheObject) {
    using namespace fixture::fxtwobox;
    loadStage({object(3, kFxTwoBoxPropModel, kDoorMidRoom, OBJFLAG_COLLISION_BLOCK)});
    ObjectRecord* o = obj(0);
    ASSERT_NE(o->prop, nullptr);
    const ModelNodeBboxRecord* box = chrobjGetBboxFromObjectRecord(o);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ((std::vector<float>{box->xmin, box->xmax, box->ymin, box->ymax, box->zmin, box->zmax}),
              std::vector<float>(std::begin(kBodyBox), std::end(kBodyBox)));
    const auto* block = static_cast<const ObjCollisionBlock*>(o->collision);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->count, 4u);
    // A quarter turn: the body's 20 deep side runs along world x, its 60 wide side along z (the lid's
    // box would give 50 by 24).
    float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    for (uint32_t i = 0; i < block->count; ++i) {
        lo[0] = std::fmin(lo[0], block->points[i].x);
        hi[0] = std::fmax(hi[0], block->points[i].x);
        lo[1] = std::fmin(lo[1], block->points[i].z);
        hi[1] = std::fmax(hi[1], block->points[i].z);
    }
    EXPECT_NEAR(hi[0] - lo[0], 20.0f, 1e-3f);
    EXPECT_NEAR(hi[1] - lo[1], 60.0f, 1e-3f);
    EXPECT_NEAR((hi[0] + lo[0]) / 2.0f, o->runtimepos.x, 1e-3f);
    EXPECT_NEAR((hi[1] + lo[1]) / 2.0f, o->runtimepos.z, 1e-3f);
    EXPECT_NEAR(block->ymin, o->runtimepos.y + kBodyBox[2], 1e-4f);
    EXPECT_NEAR(block->ymax, o->runtimepos.y + kBodyBox[3], 1e-4f);
}

// The console's collision list as the model load leaves it: the search reaches the DLCOLLISION through
// the switch's chain, and each triangle takes the texture in force before it.
TEST_F(SetupPlace, TheConsolesCollisionListGivesEachTriangleItsTexture) {
    using namespace fixture::fxconsole;
    loadStage({object(3, kFxConsolePropModel, 1)});
    ASSERT_NE(obj(0)->model, nullptr);
    ModelNode* root = obj(0)->model->header->root;
    ModelNode* col = monitorFindDrawableNode(root, 0);
    ASSERT_NE(col, nullptr);
    ASSERT_EQ(modelNodeType(col), MODELNODE_DLCOLLISION);
    // It is the fifth node visited (root, body DL, switch, screen DL, itself): from depth 60 it is the
    // 65th and still found; from 61 the search stops at the screen DL.
    EXPECT_EQ(monitorFindDrawableNode(root, 60), col);
    EXPECT_EQ(monitorFindDrawableNode(root, 61), nullptr);

    const auto* rec = static_cast<const ModelNodeDlCollisionRecord*>(col->data);
    const auto* list = static_cast<const uint8_t*>(rec->gdl);
    ASSERT_NE(list, nullptr);
    std::vector<const uint8_t*> triangles;
    for (size_t i = 0; i < std::size(kList); ++i) {
        ASSERT_EQ(bigendian::read32(list + 8 * i), kList[i].hi) << i; // the console bytes as the file holds them
        if (kList[i].hi == kTri) triangles.push_back(list + 8 * i);
    }
    std::vector<int32_t> textures;
    for (const uint8_t* t : triangles) textures.push_back(hit_find_texture_for_triangle_command(list, t));
    EXPECT_EQ(textures, (std::vector<int32_t>{201, 201, 100, -1, 123}));

    // The first triangle sampled from the node's own vertex block; an index past its count is refused.
    const uint8_t* t = triangles[0];
    const uint32_t corners[3] = {t[5] / 10u, t[6] / 10u, t[7] / 10u};
    SurfaceHit hit{};
    ASSERT_EQ(chrobjStoreSampledModelTriangle(static_cast<const uint8_t*>(rec->vtx), rec->vertexCount, t, corners, 0,
                                              int16_t(textures[0]), &hit),
              1);
    EXPECT_EQ((std::vector<float>{hit.pos.x, hit.pos.y, hit.pos.z}), (std::vector<float>{10, 0, 10}));
    EXPECT_EQ((std::vector<float>{hit.normal.x, hit.normal.y, hit.normal.z}), (std::vector<float>{0, 900, 0}));
    EXPECT_EQ(hit.texture, 201);
    const uint32_t past[3] = {0, 1, uint32_t(rec->vertexCount)};
    EXPECT_EQ(chrobjStoreSampledModelTriangle(static_cast<const uint8_t*>(rec->vtx), rec->vertexCount, t, past, 0, 0,
                                              &hit),
              0);
}
