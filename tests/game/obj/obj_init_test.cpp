// Object records and their initialisation: each type's record against its converted setup bytes, the
// prop and model instance an object gets (and gives back when one is missing), the collision and tank
// blocks, the muzzle flash of held-weapon models, widths, and the vertex-pool retarget of collision
// nodes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "formats/model_format.h"
#include "formats/setup_format.h"
#include "game/memp/memp.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/obj/obj_local.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/vtxpool/vtxpool.h"
#include "support/prop_stage.h"
#include "tools/fixture/fixture_model.h"

namespace {

// ---- Records against the conversion ----

struct FieldCase {
    // Printed through SCOPED_TRACE, so a mismatch names its row and not just the loop.
    const char* what;
    uint8_t type;
    // Byte offset in the big-endian record before conversion; the test writes its value here.
    uint32_t consoleAt;
    uint32_t width; // 1, 2 or 4 bytes
    // Offset in the converted record, where the same number of bytes is read back. Rows that add
    // to an offsetof reach inside an array or vector: slideVector + 8 is its third float.
    size_t nativeAt;
};

// Each row builds a list of one record with a single field filled in, converts it and reads the
// field back at the struct's own offset. A member that is moved or resized without the converter
// following makes its row fail.
TEST(ObjRecords, EachTypesFieldsLieWhereTheConversionPutsThem) {
    const FieldCase cases[] = {
        {"door linked offset", 1, 128, 4, offsetof(DoorObject, linkedDoorOffset)},
        {"door type", 1, 154, 2, offsetof(DoorObject, doorType)},
        {"door slide vector z", 1, 176, 4, offsetof(DoorObject, slideVector) + 8},
        {"door openPos", 1, 180, 4, offsetof(DoorObject, openPos)},
        {"door state", 1, 188, 1, offsetof(DoorObject, doorState)},
        {"door fade far", 1, 196, 2, offsetof(DoorObject, fadeFar)},
        {"door portal", 1, 240, 4, offsetof(DoorObject, portal)},
        {"door step time", 1, 252, 4, offsetof(DoorObject, stepTime)},
        {"key flags", 4, 128, 4, offsetof(KeyObject, keyflags)},
        {"camera look pad", 6, 128, 4, offsetof(CctvObject, lookPad)},
        {"camera sight range", 6, 232, 4, offsetof(CctvObject, sightRange)},
        {"ammo clip type", 7, 128, 4, offsetof(AmmoClipObject, ammotype)},
        {"weapon number", 8, 128, 1, offsetof(WeaponObject, weaponnum)},
        {"weapon timer", 8, 130, 2, offsetof(WeaponObject, timer)},
        {"monitor owner offset", 10, 244, 4, offsetof(SingleMonitorObject, ownerOffset)},
        {"monitor image", 10, 252, 4, offsetof(SingleMonitorObject, imagenum)},
        {"multi-monitor last image", 11, 595, 1, offsetof(MultiMonitorObject, imagenums) + 3},
        {"autogun aim pad", 13, 128, 4, offsetof(AutogunObject, aimPad)},
        {"autogun next sound", 13, 192, 4, offsetof(AutogunObject, nextSoundTime)},
        {"autogun firing", 13, 208, 4, offsetof(AutogunObject, firing)},
        {"autogun damage", 13, 212, 4, offsetof(AutogunObject, damageAccum)},
        {"ammo box first quantity", 20, 130, 2, offsetof(AmmoBoxObject, ammo[0].quantity)},
        {"ammo box last quantity", 20, 178, 2, offsetof(AmmoBoxObject, ammo[12].quantity)},
        {"body armour strength", 21, 132, 4, offsetof(BodyArmourObject, armourstrength)},
        {"vehicle AI offset", 39, 132, 2, offsetof(VehicleObject, aioffset)},
        {"vehicle heading", 39, 160, 4, offsetof(VehicleObject, heading)},
        {"vehicle path index", 39, 168, 4, offsetof(VehicleObject, pathIndex)},
        {"aircraft rotor angle", 40, 136, 4, offsetof(AircraftObject, rotorAngle)},
        {"aircraft last word", 40, 168, 4, offsetof(AircraftObject, words) + 4},
        {"tank first point", 45, 132, 4, offsetof(TankObject, footprint)},
        {"tank turret yaw", 45, 204, 4, offsetof(TankObject, turret_y)},
        {"tank stored ammo", 45, 208, 4, offsetof(TankObject, storedAmmo)},
        {"tank last word", 45, 220, 4, offsetof(TankObject, words) + 8},
        {"tinted glass portal", 47, 140, 4, offsetof(TintedGlassObject, portal)},
        {"tinted glass fraction", 47, 144, 4, offsetof(TintedGlassObject, unk90)},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.what);
        // One record written by hand (big-endian), then the end record.
        const uint32_t bytes = setupfmt::kTypeLayouts[c.type].bytes;
        // The four extra bytes hold the end record. The rest starts at zero, so a field read from
        // the wrong place gives zero or a shifted value, not the pattern.
        std::vector<uint8_t> list(bytes + 4, 0);
        // The type is the lowest byte of the record's first big-endian word, hence index 3.
        list[3] = c.type;
        // The wider patterns have a different value in each byte, so a swap at the wrong width or
        // a missing swap cannot go unseen.
        const uint32_t value = c.width == 1 ? 0xA5u : c.width == 2 ? 0xBEEFu : 0x12345678u;
        // Highest byte first: with width 2 at offset 130, list[130] gets 0xBE and list[131] gets
        // 0xEF.
        for (uint32_t b = 0; b < c.width; ++b) list[c.consoleAt + b] = uint8_t(value >> (8 * (c.width - 1 - b)));
        list[bytes + 3] = setupfmt::kPropDefEnd;
        auto* pc = reinterpret_cast<uint8_t*>(propdef_convert_qzo_to_pc(list.data(), uint32_t(list.size())));
        // The reads below go through this pointer, so a failed conversion has to end the test
        // here.
        ASSERT_NE(pc, nullptr);
        // Cleared first because a one- or two-byte field fills only part of it. On a little-endian
        // host those are the low bytes, so the comparison with value works for all three widths.
        uint32_t got = 0;
        std::memcpy(&got, pc + c.nativeAt, c.width);
        // EXPECT and not ASSERT: after a mismatch the loop still frees this record and tries the
        // remaining rows.
        EXPECT_EQ(got, value);
        // The end record follows the record at the type's size.
        EXPECT_EQ(pc[setupfmt::pcBytes(c.type) + 3], setupfmt::kPropDefEnd);
        std::free(pc);
    }
}

// ---- Initialisation, on the loaded fixture stage ----

class ObjInit : public ::testing::Test {
protected:
    // The stage is booted and loaded before the model, and a fatal failure here makes gtest skip
    // the test body. The bodies can therefore use header without testing it again.
    void SetUp() override {
        ASSERT_EQ(testsupport::propStageBoot(), "");
        testsupport::propStageLoad(1);
        header = loaded(fixture::kFxStandardPropModel);
        ASSERT_NE(header, nullptr);
        ASSERT_NE(header->root, nullptr);
    }
    void TearDown() override {
        testsupport::playerViewStandInReset();
        platformReleaseRom();
    }

    // The header of a prop model row of the fixture, loaded.
    static ModelFileHeader* loaded(int32_t row) {
        // The row is loaded first because its header pointer is read from the table afterwards;
        // callers test the result for null.
        modelLoad(row);
        return PitemZ_entries[row].header;
    }

    // A record of the type on a fixture model (the standard one unless named), its fields set to values
    // initialisation replaces.
    template <typename T = ObjectRecord>
    T* record(uint8_t type, uint32_t flags = 0, int32_t modelRow = fixture::kFxStandardPropModel) {
        // Taken from the stage bank, so no test frees a record itself. The bank's contents are not
        // assumed to be zero, which is why the memset follows.
        auto* r = static_cast<T*>(mempAllocBytesInBank(sizeof(T), MEMP_BANK_STAGE));
        std::memset(r, 0, sizeof(T));
        // This needs T to begin with its ObjectRecord, as the tank and weapon records do with
        // their base member.
        ObjectRecord* o = reinterpret_cast<ObjectRecord*>(r);
        o->type = type;
        o->modelnum = int16_t(modelRow);
        o->flags = flags;
        o->state = 0x08;
        // From here on the fields get non-zero values so that a skipped reset shows: damage must
        // go from 3 to 0, runtimepos.y from 2 to 0, and the two colour bytes from 9 to 0.
        o->damage = 3.0f;
        o->runtimepos = {1, 2, 3};
        o->shadecol[0] = o->nextcol[3] = 9;
        // The record itself serves as a non-null pointer; initialisation must replace it with
        // null.
        o->projectile = o;
        return r;
    }

    // Header of the standard model. Tests that use another model declare a local of the same name,
    // which hides this one.
    ModelFileHeader* header = nullptr;
};

// Runs both entry points on clean pools and checks the links between record, prop and instance,
// then that the leftovers planted by record() are gone.
TEST_F(ObjInit, AnObjectGetsItsPropAndInstanceWithTheStartValues) {
    struct Case {
        const char* what;
        uint8_t type;
        // Chooses objInitWithModelHeader over objInitWithModelDef, and goes with prop type 4 where
        // the other rows expect 1.
        bool weaponForm;
        uint8_t propType;
        bool animated; // the aircraft's instance kind
        int32_t modelRow;
    };
    const Case cases[] = {
        {"standard object", 3, false, 1, false, fixture::kFxStandardPropModel},
        {"aircraft", 40, false, 1, true, fixture::kFxAircraftPropModel},
        {"weapon form", 8, true, 4, false, fixture::kFxGunPropModel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelFileHeader* const header = loaded(c.modelRow);
        ASSERT_NE(header, nullptr);
        ObjectRecord* o = record(c.type, 0, c.modelRow);
        PropRecord* p = c.weaponForm ? objInitWithModelHeader(o, header) : objInitWithModelDef(o, header);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(o->prop, p);
        EXPECT_EQ(p->type, c.propType);
        // The link runs both ways: the record names its prop and the prop names its record. Code
        // that breaks one side has to break the other too.
        EXPECT_EQ(p->record, o);
        EXPECT_EQ(p->pos.x, 0.0f);
        EXPECT_EQ(p->floorTile, nullptr);
        ASSERT_NE(o->model, nullptr);
        EXPECT_EQ(o->model->header, header);
        EXPECT_EQ(o->model->tag, -1);
        EXPECT_EQ(o->model->owner, nullptr);
        // Compared exactly, since the instance must carry the table row's scale unchanged.
        EXPECT_EQ(o->model->scale, PitemZ_entries[c.modelRow].scale);
        // The end frame tells the two instance kinds apart: -1 for the aircraft's, 0 for the plain
        // one.
        EXPECT_EQ(o->model->endFrame, c.animated ? -1.0f : 0.0f);
        // The record was made with flags 0, so no block is asked for; the collision block test
        // below covers the flagged case.
        EXPECT_EQ(o->collision, nullptr);
        EXPECT_EQ(o->state & OBJSTATE_HAS_COLLISION, 0);
        EXPECT_EQ(o->projectile, nullptr);
        EXPECT_EQ(o->damage, 0.0f);
        EXPECT_EQ(o->shadecol[0], 0);
        EXPECT_EQ(o->nextcol[3], 0);
        EXPECT_EQ(o->runtimepos.y, 0.0f);
    }
}

// objInit needs both a prop and an instance. Each case hands it one and makes the other
// unobtainable, then checks that the one handed over was released and the record left alone.
TEST_F(ObjInit, AMissingPropOrInstanceReleasesTheOtherAndChangesNothing) {
    struct Case {
        const char* what;
        uint8_t type;
        bool poolEmpty;   // no prop to take
        bool noModel;     // no instance to take (a header without a tree)
        int32_t modelRow;
    };
    const Case cases[] = {
        {"no prop: the given instance goes back", 3, true, false, fixture::kFxStandardPropModel},
        {"no prop: an aircraft's given instance goes back", 40, true, false, fixture::kFxAircraftPropModel},
        {"no instance: the given prop goes back", 3, false, true, fixture::kFxStandardPropModel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelFileHeader* const header = loaded(c.modelRow);
        ASSERT_NE(header, nullptr);
        ObjectRecord* o = record(c.type, 0, c.modelRow);
        // A copy of the whole record, so that a write to any field during the failed call is
        // noticed, not only to the fields a test would name.
        const ObjectRecord before = *o;
        std::vector<PropRecord*> taken;
        ModelInstance* given = nullptr;
        PropRecord* givenProp = nullptr;
        // Its root is null, which is what keeps objInit from making an instance out of it.
        ModelFileHeader empty{};
        if (c.poolEmpty) {
            // The test takes the instance itself to keep a pointer to it, then drains the prop
            // pool until it answers null, remembering each prop for the end of the case.
            given = get_obj_instance_controller_for_header(header);
            while (PropRecord* p = chrpropAllocate()) taken.push_back(p);
        } else {
            givenProp = chrpropAllocate();
        }
        PropRecord* got = objInit(o, c.noModel ? &empty : header, givenProp, given);
        EXPECT_EQ(got, nullptr);
        EXPECT_EQ(std::memcmp(o, &before, sizeof before), 0);
        if (given) {
            // A released instance is recognised by its cleared header.
            EXPECT_EQ(given->header, nullptr);
        }
        if (givenProp) {
            // The free list hands out the last prop returned first, so getting the same pointer
            // again proves that it went back.
            EXPECT_EQ(chrpropAllocate(), givenProp); // back at the free list's head
        }
        // Refills the pool for the next case. Without this the third case, which needs a prop to
        // hand over, would get null.
        for (PropRecord* p : taken) chrpropFree(p);
    }
}

// Covers the block's normal place and then exhaustion, where the object must still get its prop.
TEST_F(ObjInit, ACollisionBlockComesFromTheStageBankAndAFullBankLeavesItNull) {
    ModelFileHeader* const header = loaded(fixture::kFxCratePropModel);
    ASSERT_NE(header, nullptr);
    ObjectRecord* o = record(3, OBJFLAG_COLLISION_BLOCK, fixture::kFxCratePropModel);
    // Clears the value record() planted, so the collision flag seen below can only have been set
    // by objInit.
    o->state = 0;
    ASSERT_NE(objInit(o, header, nullptr, nullptr), nullptr);
    ASSERT_NE(o->collision, nullptr);
    const MempBank& stage = g_mempPools[MEMP_BANK_STAGE];
    // The whole block must lie between the bank's start and its current position, that is, in the
    // part already handed out.
    EXPECT_GE(static_cast<uint8_t*>(o->collision), stage.start);
    EXPECT_LE(static_cast<uint8_t*>(o->collision) + OBJ_COLLISION_BLOCK_BYTES, stage.position);
    EXPECT_EQ(o->state & OBJSTATE_HAS_COLLISION, OBJSTATE_HAS_COLLISION);

    // Both the stage bank and the permanent bank it falls back on are used up.
    ObjectRecord* full = record(3, OBJFLAG_COLLISION_BLOCK, fixture::kFxCratePropModel);
    full->state = 0;
    const MempBank saved[2] = {g_mempPools[MEMP_BANK_STAGE], g_mempPools[MEMP_BANK_PERMANENT]};
    // A position equal to the end leaves a bank with nothing to give. Both banks are filled, since
    // the permanent one would otherwise supply the block.
    g_mempPools[MEMP_BANK_STAGE].position = g_mempPools[MEMP_BANK_STAGE].end;
    g_mempPools[MEMP_BANK_PERMANENT].position = g_mempPools[MEMP_BANK_PERMANENT].end;
    // Captured only to keep the messages out of the test output; the text is not checked.
    testing::internal::CaptureStderr();
    PropRecord* p = objInit(full, header, nullptr, nullptr);
    testing::internal::GetCapturedStderr();
    // Restored before the assertions, because a failing ASSERT returns at once and would leave
    // both banks full for later code.
    g_mempPools[MEMP_BANK_STAGE] = saved[0];
    g_mempPools[MEMP_BANK_PERMANENT] = saved[1];
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(full->collision, nullptr);
    // The flag is set although the pointer is null, so the flag alone does not prove that there is
    // a block; users of the block have to test the pointer.
    EXPECT_EQ(full->state & OBJSTATE_HAS_COLLISION, OBJSTATE_HAS_COLLISION);
}

TEST_F(ObjInit, ATankInitialisedTwiceReusesAndZeroesItsBlock) {
    TankObject* tank = record<TankObject>(45);
    ASSERT_NE(objInit(&tank->base, header, nullptr, nullptr), nullptr);
    ObjCollisionBlock* block = tank->tankBlock;
    ASSERT_NE(block, nullptr);
    // Dirties two fields of the block, so the zeroes expected after the second call must come from
    // that call.
    block->count = 5;
    block->ymin = 7.0f;
    uint8_t* const bankBefore = g_mempPools[MEMP_BANK_STAGE].position;
    // Initialised again without being freed, so tankBlock still points at the first block.
    ASSERT_NE(objInit(&tank->base, header, nullptr, nullptr), nullptr);
    EXPECT_EQ(tank->tankBlock, block);
    EXPECT_EQ(block->count, 0u);
    EXPECT_EQ(block->ymin, 0.0f);
    // An unmoved position shows that the second call took nothing at all from the stage bank.
    EXPECT_EQ(g_mempPools[MEMP_BANK_STAGE].position, bankBefore);
}

// A model on the held-weapon skeleton starts with switch 0 (16-bit) and switch 2 (a byte) at 0; on any
// other skeleton its switches stay as they were. The fixture gun is the first; a copy of its header on
// the door skeleton the second.
TEST_F(ObjInit, AWeaponModelOnTheHeldWeaponSkeletonStartsWithItsFlashHidden) {
    ModelFileHeader* const gun = loaded(fixture::kFxGunPropModel);
    ASSERT_NE(gun, nullptr);
    ASSERT_EQ(gun->skeleton, &skeleton_prop_weapon);
    ASSERT_EQ(gun->switchCount, 3);
    // The copy made in the loop shares this array and its nodes, so the same switch nodes serve
    // both headers.
    ModelNode* const* switches = gun->switches;
    ASSERT_NE(switches[0], nullptr);
    ASSERT_NE(switches[2], nullptr);
    // Switch 0's record opens with the muzzle offset.
    const auto* muzzle = static_cast<const float*>(modelGetSwitchDataSafe(gun, 0, 3 * sizeof(float)));
    ASSERT_NE(muzzle, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(muzzle[i], fixture::fxgun::kMuzzle[i]);
    for (bool weaponSkeleton : {true, false}) {
        SCOPED_TRACE(weaponSkeleton ? "held-weapon skeleton" : "another skeleton");
        // A shallow copy: only the skeleton pointer differs, so any difference in the outcome
        // comes from the skeleton test.
        ModelFileHeader other = *gun;
        other.skeleton = &skeleton_door;
        ModelFileHeader& h = weaponSkeleton ? *gun : other;
        ModelInstance* given = get_obj_instance_controller_for_header(&h);
        ASSERT_NE(given, nullptr);
        // The two switches are read at different widths, 16 bits here and 8 bits for switch 2.
        auto* s0 = static_cast<int16_t*>(modelGetNodeRwData(given, switches[0]));
        auto* s2 = static_cast<uint8_t*>(modelGetNodeRwData(given, switches[2]));
        ASSERT_NE(s0, nullptr);
        ASSERT_NE(s2, nullptr);
        // With shared storage, clearing one switch would also clear the other and hide a missing
        // reset.
        ASSERT_NE(static_cast<void*>(s0), static_cast<void*>(s2));
        *s0 = 0x0707;
        *s2 = 7;
        WeaponObject* w = record<WeaponObject>(8, 0, fixture::kFxGunPropModel);
        // The patterns went in after the instance was made and before this call, so a zero found
        // afterwards was written here.
        ASSERT_NE(complete_object_data_block_return_position_entry(&w->base, &h, nullptr, given), nullptr);
        EXPECT_EQ(w->base.model, given);
        EXPECT_EQ(w->base.prop->type, 4);
        // Both bytes of 0x0707 are non-zero, so clearing only one of them would leave 0x0700 or
        // 0x0007 and fail.
        EXPECT_EQ(*s0, weaponSkeleton ? 0 : 0x0707);
        EXPECT_EQ(*s2, weaponSkeleton ? 0 : 7);
    }
}

TEST_F(ObjInit, AModelNumberOutsideTheTableGivesNoPropAndOneLine) {
    // The two nearest numbers outside the table: the first past its end and the last below zero.
    for (int16_t modelnum : {int16_t(PROP_MODEL_ROWS), int16_t(-1)}) {
        ObjectRecord* o = record(3);
        o->modelnum = modelnum;
        // Taken after the bad number is stored, so the comparison below covers only what the two
        // calls do.
        const ObjectRecord before = *o;
        testing::internal::CaptureStderr();
        EXPECT_EQ(objInitWithAutoModel(o), nullptr);
        EXPECT_EQ(objInitWithModelDef(o, header), nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::memcmp(o, &before, sizeof before), 0);
        EXPECT_NE(err.find("[OBJ] object (type 3) names model " + std::to_string(modelnum) +
                           ", which the model table does not have; no prop\n"),
                  std::string::npos)
            << err;
    }
}

// Needs no stage: the width depends on the type alone, so a zeroed record on the stack will do.
TEST(ObjWidth, AKeyIsTwentyWideAndEveryOtherObjectTen) {
    for (uint8_t type = 1; type <= 47; ++type) {
        ObjectRecord o{};
        o.type = type;
        // The cast makes gtest print the type as a number; a uint8_t would come out as a
        // character.
        EXPECT_EQ(objGetWidth(&o), type == 4 ? 20.0f : 10.0f) << int(type);
    }
}

// The vertex pool moves an object's collision node to a shared block: only the node that draws from
// the old block follows.
TEST_F(ObjInit, AnActiveObjectsCollisionNodeFollowsItsVertexBlock) {
    ModelFileHeader* const header = loaded(fixture::kFxCratePropModel);
    ASSERT_NE(header, nullptr);
    ObjectRecord* o = record(3, 0, fixture::kFxCratePropModel);
    ASSERT_NE(objInit(o, header, nullptr, nullptr), nullptr);
    // The retarget is tested on an active object, so the prop is activated before the pool is
    // called.
    chrpropActivate(o->prop);
    ModelNode* col = nullptr;
    // Walks the tree from the root, with the root's parent as the limit, and stops at the first
    // collision node.
    for (ModelNode* n = header->root; n; n = modelWalkNext(n, header->root->parent))
        if (modelNodeType(n) == MODELNODE_DLCOLLISION) {
            col = n;
            break;
        }
    ASSERT_NE(col, nullptr);
    // Only the addresses matter; the test never reads the contents.
    alignas(16) static uint8_t blockA[64], blockB[64], blockC[64];
    void* gdl = nullptr;
    // The current display list is fetched so that it can be handed back unchanged when the
    // vertices are replaced by blockA. A null out-pointer skips that value.
    modelGetDlColRuntimePointers(o->model, col, nullptr, &gdl);
    modelSetDlColRuntimePointers(o->model, col, blockA, gdl);
    vtxPoolRetargetObjects(blockC, blockB); // not its block
    void* vtx = nullptr;
    modelGetDlColRuntimePointers(o->model, col, &vtx, nullptr);
    EXPECT_EQ(vtx, blockA);
    vtxPoolRetargetObjects(blockA, blockB);
    void* list = nullptr;
    // The vertices have moved to blockB while the display list is still the one fetched before the
    // first retarget.
    modelGetDlColRuntimePointers(o->model, col, &vtx, &list);
    EXPECT_EQ(vtx, blockB);
    EXPECT_EQ(list, gdl);
}

} // namespace
