// Shots and blasts on characters, driven through the hit entry points on chrs of the loaded fixture
// stage: damage by hit part, weapon and facing, hats, invincibility and armour, the reaction and death
// animations with their push, the reaction held back by a roll, blast deaths by direction, and the
// effects and held-item impacts of an applied shot hit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "game/anim/anim.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/chr/chrlv_local.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/snd/snd.h"
#include "game/stan/stan.h"
#include "support/impact_ring.h"
#include "support/chr_audio_lines.h"
#include "support/chr_body.h"
#include "support/mp_settings.h"
#include "support/game_sound_player.h"
#include "support/gun_stage.h"
#include "support/prop_stage.h"
#include "support/shot_registers.h"

namespace {

constexpr int32_t kPunch = 1, kPistolChrHit = 4, kDroppedGun = 26;
constexpr float kPiChrHit = 3.14159265f;
// Directions of travel of a shot at a chr facing +z (yaw 0): from its front, its side and its back.
constexpr Coord3d kFromFront = {0.0f, 0.0f, -1.0f}, kFromSide = {-1.0f, 0.0f, 0.0f}, kFromBehind = {0.0f, 0.0f, 1.0f};

// Damage counts upwards on a chr until it reaches maxdamage, and a negative value is armour still
// to be used up. The hat, the held weapon and the replacement death list are members of the
// fixture that game records point at, so those links have to be cut before the fixture goes away.
class ChrHits : public ::testing::Test {
protected:
    void SetUp() override {
        // The loader returns its error as text; an empty string means the stage is ready.
        ASSERT_EQ(testsupport::chrStageLoad(), "");
        ASSERT_TRUE(testsupport::loadFixtureBody(&body_));
        room1_ = stanMatchTileName("p1a");
        ASSERT_NE(room1_, nullptr);
        // Slot 0 may already hold a chr; it is moved 100000 units along z so that it does not
        // stand near the ones under test.
        if (g_ChrSlots[0].prop) g_ChrSlots[0].prop->pos = {0.0f, 0.0f, 100000.0f};
        // Every weapon of these tests does 1.0; the pistol pushes with force 6, the others not at all.
        for (int32_t item : {kPunch, kPistolChrHit, kDroppedGun}) {
            WeaponStats* stats = get_ptr_item_statistics(item);
            // Saved before the edits below, as the statistics table outlasts the test.
            savedStats_.emplace_back(stats, *stats);
            stats->destructionAmount = 1.0f;
            stats->impactForce = item == kPistolChrHit ? 6.0f : 0.0f;
        }
        savedHealth_ = g_AiHealthModifier;
        // The tick that a reaction is expected to record as its time of hit, and that two hits
        // have to share to count as simultaneous.
        g_GlobalTimer = 100;
    }
    void TearDown() override {
        // Newest copy first, so that the oldest values for an item are the ones left standing.
        for (auto it = savedStats_.rbegin(); it != savedStats_.rend(); ++it) *it->first = it->second;
        g_AiHealthModifier = savedHealth_;
        testsupport::mpSetupReset();
        testsupport::gunStageReset();
        // Also undoes onlyDeath, which leaves a table row pointing into this fixture object.
        chrProgramTablesReset();
        g_GlobalTimer = 0;
        platformReleaseRom();
    }

    // A chr facing +z with plenty of health.
    ChrRecord* create(float maxdamage = 100.0f) {
        ModelInstance* m = get_aircraft_obj_instance_controller(&body_);
        EXPECT_NE(m, nullptr);
        const Coord3d pos = {0.0f, 0.0f, 200.0f};
        PropRecord* prop = chrAllocate(m, &pos, 0.0f, room1_, nullptr);
        EXPECT_NE(prop, nullptr);
        ChrRecord* chr = prop ? static_cast<ChrRecord*>(prop->record) : nullptr;
        if (chr) {
            // 100 is far more than these hits do, so a chr reacts instead of dying. Tests of death
            // pass 1.0 or 0.5 to make a single hit fatal.
            chr->maxdamage = maxdamage;
            chr->damage = 0.0f;
            chr->action = uint8_t(ChrAction::KNEEL); // alert
            // A known animation is needed from the start: the blending test expects the first
            // reaction to blend from this idle.
            modelSetAnimation(chr->model, anim(CHR_ANIM_IDLE), 0, 0.0f, 0.5f, 0.0f);
        }
        return chr;
    }
    static void release(ChrRecord* chr) {
        // The hat and hand 0's weapon are members of this fixture, not records from the game's
        // pools, so they are unhooked before the call on the chr's prop.
        chr->weaponprops[0] = chr->weaponprops[1] = nullptr;
        chr->hatprop = nullptr;
        disable_sounds_attached_to_player_then_something(chr->prop);
    }
    // Animations are named by their offset in the loaded table; adding the base gives the pointer
    // that a model reports, so the two can be compared directly.
    static AnimHeader* anim(uint32_t offset) { return reinterpret_cast<AnimHeader*>(ptr_animation_table + offset); }
    static std::vector<uint32_t> peekRandom(int n) {
        // The seed is saved and put back, so the numbers returned are exactly those the next game
        // call will draw. That lets a test predict a random choice, or step the generator until
        // the wanted one comes up.
        const uint64_t saved = g_randomSeed;
        std::vector<uint32_t> out;
        for (int i = 0; i < n; ++i) out.push_back(randomGetNext());
        g_randomSeed = saved;
        return out;
    }
    // A hat of the model on the chr, attached to its prop.
    void putHat(ChrRecord* chr, int32_t modelnum) {
        // Object and prop start from zero on each call, so a projectile pointer left by the
        // previous case cannot be taken for a hat that flew off.
        hat_ = ObjectRecord{};
        hat_.modelnum = int16_t(modelnum);
        hatProp_ = PropRecord{};
        hatProp_.type = 1;
        hatProp_.record = &hat_;
        hatProp_.parent = chr->prop;
        chr->hatprop = &hatProp_;
    }
    // A weapon of the item in hand 0, attached to the chr's prop.
    void arm(ChrRecord* chr, int32_t item, ModelInstance* model = nullptr) {
        // Cleared for the same reason as the hat: the tests look at the projectile pointer to see
        // whether the gun was dropped.
        weapon_ = WeaponObject{};
        weapon_.base.type = 8; // a weapon object
        weapon_.weaponnum = uint8_t(item);
        // Stays null unless the test needs a gun that can carry an impact mark.
        weapon_.base.model = model;
        weaponProp_ = PropRecord{};
        weaponProp_.type = 4;
        weaponProp_.record = &weapon_;
        weaponProp_.parent = chr->prop;
        chr->weaponprops[0] = &weaponProp_;
    }
    // A pistol shot from straight ahead, queued 200 units deep on the part of the model, applied.
    static int32_t applyPistolHit(ChrRecord* chr, uint32_t part, ModelInstance* model) {
        ShotRecord shot{};
        // The view and world directions are equal, so the same shot is described in both spaces.
        shot.viewDir = {0.0f, 0.0f, -1.0f};
        shot.worldDir = kFromFront;
        shot.weapon = kPistolChrHit;
        HitRecord hit{};
        hit.prop = chr->prop;
        hit.distance = 200.0f;
        hit.hitPart = part;
        hit.model = model;
        hit.surface.texture = -1;
        return chrApplyShotHit(&shot, &hit);
    }
    // The row's death list replaced by one entry (put back by the tables' reset).
    void onlyDeath(int32_t row, const ChrHitAnim& entry) {
        single_[0] = entry;
        single_[1] = ChrHitAnim{};
        // The table now points into this fixture object. The entry lasts until the tables are
        // reset, so a test that goes on to other deaths has to reset them itself.
        chrAnimGroupTable[row].list1 = single_;
        chrAnimGroupTable[row].count1 = 1;
    }

    ModelFileHeader body_{};
    StanTile* room1_ = nullptr;
    std::vector<std::pair<WeaponStats*, WeaponStats>> savedStats_;
    float savedHealth_ = 1.0f;
    ObjectRecord hat_{};
    PropRecord hatProp_{};
    WeaponObject weapon_{};
    PropRecord weaponProp_{};
    ChrHitAnim single_[2]{};
};

uint8_t act(ChrAction a) { return uint8_t(a); }

// ---- Damage ----

TEST_F(ChrHits, DamageFollowsTheHitPart) {
    // The weapon does 1.0, so each figure is the part's own factor: 4 for part 8, 2 for part 15, a
    // half for part 201, nothing for 100 and 110, and 1 for the rest.
    const struct {
        int32_t part;
        float damage;
    } cases[] = {{8, 4.0f},   {15, 2.0f},  {100, 0.0f}, {110, 0.0f}, {200, 1.0f},
                 {201, 0.5f}, {3, 1.0f},   {7, 1.0f},   {0, 1.0f},   {99, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        // A new chr for each part, so damage and the hit counter start from zero.
        ChrRecord* chr = create();
        ASSERT_NE(chr, nullptr);
        EXPECT_EQ(handles_shot_actors(chr, c.part, &kFromFront, kPistolChrHit, 0), 1);
        EXPECT_FLOAT_EQ(chr->damage, c.damage);
        // Counted, flagged and reported as taken even for parts 100 and 110, whose damage is 0.
        EXPECT_EQ(chr->numarghs, 1);
        EXPECT_TRUE(chr->chrflags & ChrFlag::HAS_BEEN_HIT);
        release(chr);
    }
}

TEST_F(ChrHits, ThePlayersHitsAloneTakeTheDifficultysHealthFactor) {
    g_AiHealthModifier = 0.5f;
    // The last argument says whether a player fired: 1.0 becomes 0.5 with it set and stays 1.0
    // without.
    for (int32_t byPlayer : {0, 1}) {
        SCOPED_TRACE(byPlayer);
        ChrRecord* chr = create();
        handles_shot_actors(chr, 3, &kFromFront, kPistolChrHit, byPlayer);
        EXPECT_FLOAT_EQ(chr->damage, byPlayer ? 0.5f : 1.0f);
        release(chr);
    }
}

TEST_F(ChrHits, APunchHurtsAnAlertGuardLessTheMoreItFacesThePuncher) {
    // An alert guard takes an eighth of the punch's 1.0 from the front, a quarter from the side
    // and half from behind. Standing and patrolling guards take all of it, even head on.
    const struct {
        const char* name;
        ChrAction action;
        Coord3d direction;
        float damage;
    } cases[] = {
        {"alert, front", ChrAction::KNEEL, kFromFront, 0.125f},
        {"alert, side", ChrAction::KNEEL, kFromSide, 0.25f},
        {"alert, behind", ChrAction::KNEEL, kFromBehind, 0.5f},
        {"standing, front", ChrAction::STAND, kFromFront, 1.0f},
        {"patrolling, front", ChrAction::PATROL, kFromFront, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChrRecord* chr = create();
        chr->action = act(c.action);
        handles_shot_actors(chr, 3, &c.direction, kPunch, 0);
        EXPECT_FLOAT_EQ(chr->damage, c.damage);
        release(chr);
    }
}

// ---- Statistics, markers and hats ----

// The current player's hit marker: its kind while it runs, -1 when none was started; and none.
int32_t markerKind() {
    const int32_t p = get_cur_playernum();
    // The kind field may keep its last value after the marker has run out, so it counts only while
    // the timer is above 0.
    return s_hitmarker_timer[p] > 0 ? s_hitmarker_kind[p] : -1;
}
void clearMarker() {
    // Cleared before each case, or the marker of the previous hit would be read as this one's.
    for (int p = 0; p < 4; ++p) s_hitmarker_kind[p] = s_hitmarker_timer[p] = 0;
}

TEST_F(ChrHits, ThePlayersHitsCountByPartAndMarkTheHud) {
    // Part 8 raises counter 1 and the only marker of kind 1; part 15 raises counter 2 and part 3
    // counter 3, both with kind 0. Parts 100 and 110 have counters of their own but no marker, and
    // part 0 raises none at all.
    const struct {
        int32_t part;
        std::vector<int32_t> slots;
        int32_t marker;
    } cases[] = {
        {8, {1}, 1}, {15, {2}, 0}, {3, {3}, 0}, {100, {4}, -1}, {110, {5}, -1}, {0, {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        clearMarker();
        ChrRecord* chr = create();
        // Made right before the hit, so that only counters raised by this hit are reported.
        const testsupport::ShotRegisterWatch shots;
        handles_shot_actors(chr, c.part, &kFromFront, kPistolChrHit, 1);
        EXPECT_EQ(shots.raised(), c.slots);
        EXPECT_EQ(markerKind(), c.marker);
        release(chr);
    }
}

TEST_F(ChrHits, HatsRicochetCountAsTheHeadOrFlyOff) {
    // The model number decides the outcome. Class 3 takes the shot with a ricochet and no damage;
    // class 5 is treated as the head, with the 4.0, counter 1 and marker of a head hit; class 4
    // does no damage, but the hat leaves.
    const struct {
        const char* name;
        int32_t model; // its hat class: 217 3, 219 5, 212 4
        float damage;
        int32_t slot;
        int32_t marker;
        bool ricochet, knockedOff;
    } cases[] = {
        {"class 3 ricochets and stays", 217, 0.0f, 5, -1, true, false},
        {"class 5 is the head", 219, 4.0f, 1, 1, false, false},
        {"others fly off", 212, 0.0f, 5, -1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearMarker();
        ChrRecord* chr = create();
        putHat(chr, c.model);
        const testsupport::ShotRegisterWatch shots;
        // The sound helper returns the sounds, so the hit's own result is passed out through this
        // variable.
        int32_t taken = 0;
        const size_t sounds =
            testsupport::positionedSounds([&] { taken = handles_shot_actors(chr, 110, &kFromFront, kPistolChrHit, 1); }).size();
        EXPECT_EQ(taken, 1);
        EXPECT_FLOAT_EQ(chr->damage, c.damage);
        EXPECT_EQ(shots.raised(), std::vector<int32_t>{c.slot});
        EXPECT_EQ(markerKind(), c.marker);
        // The ricochet is the only sound of a hat hit; a head hit yelps.
        EXPECT_EQ(sounds, c.ricochet || c.model == 219 ? 1u : 0u);
        // The drop flag and the hat's projectile go together: both are set for the hat that flies
        // off and neither for the ones that stay.
        EXPECT_EQ((chr->hidden & ChrHiddenFlag::DROP_HELD_ITEMS) != 0, c.knockedOff);
        auto* flight = static_cast<ProjectileRecord*>(hat_.projectile);
        if (c.knockedOff) {
            ASSERT_NE(flight, nullptr);
            // A hat leaves with mode 4; weapons dropped in the tests below have mode 1.
            EXPECT_EQ(flight->droppedMode, 4u);
        } else {
            EXPECT_EQ(flight, nullptr);
        }
        release(chr);
    }
}

// ---- Hits that are not taken ----

TEST_F(ChrHits, InvincibleOrStillArmouredChrsOnlyFlinch) {
    // With -5.0 of armour the 1.0 hit leaves -4.0, still below zero, so the chr keeps its action.
    // The invincible chr does not change its damage at all.
    const struct {
        const char* name;
        uint32_t flags;
        float damageBefore, damageAfter;
        int32_t marker; // a body hit, or a body hit and then the kill
    } cases[] = {
        {"invincible", ChrFlag::INVINCIBLE, 0.0f, 0.0f, 0},
        {"armour left", 0, -5.0f, -4.0f, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearMarker();
        ChrRecord* chr = create();
        chr->chrflags |= c.flags;
        chr->damage = c.damageBefore;
        // -1 stands for no flinch running, so any value from 0 up shows that this hit started one.
        chr->flinchcount = -1;
        // 0 means the hit was not taken, yet the flinch and the marker still happen.
        EXPECT_EQ(handles_shot_actors(chr, 3, &kFromFront, kPistolChrHit, 1), 0);
        EXPECT_FLOAT_EQ(chr->damage, c.damageAfter);
        EXPECT_GE(chr->flinchcount, 0);
        EXPECT_EQ(chr->action, act(ChrAction::KNEEL));
        EXPECT_EQ(markerKind(), c.marker);
        release(chr);
    }
}

TEST_F(ChrHits, ArmourThatGivesOutTakesTheHit) {
    ChrRecord* chr = create();
    // -0.5 of armour plus 1.0 of damage leaves 0.5. Passing zero is what turns the flinch into a
    // full reaction.
    chr->damage = -0.5f;
    EXPECT_EQ(handles_shot_actors(chr, 3, &kFromFront, kPistolChrHit, 0), 1);
    EXPECT_FLOAT_EQ(chr->damage, 0.5f);
    EXPECT_EQ(chr->action, act(ChrAction::ARGH));
    release(chr);
}

// ---- Reactions ----

TEST_F(ChrHits, AReactionSpeedsToItsEndFrameByTheArghRating) {
    ChrRecord* chr = create();
    chr->arghrating = 50;
    // The reaction comes from the first draw, taken modulo the three entries of the row; peeking
    // tells which one before the hit is made.
    const uint32_t pick = peekRandom(1)[0] % 3;
    handles_shot_actors(chr, 3, &kFromFront, kPistolChrHit, 0);
    EXPECT_EQ(chr->action, act(ChrAction::ARGH));
    // The time of the hit is the clock that SetUp set to 100.
    EXPECT_EQ(chr->act_argh.hit60, 100);
    // Row 3: 0x1F84, 0x2134 mirrored, 0x540C mirrored (end 20, speed 0.4); R is the rating (speed 0).
    const struct {
        uint32_t anim;
        int32_t mirror;
        float end;
    } entries[] = {{0x1F84, 0, 99.0f}, {0x2134, 1, 99.0f}, {0x540C, 1, 20.0f}};
    EXPECT_EQ(objecthandlerGetModelAnim(chr->model), anim(entries[pick].anim));
    EXPECT_EQ(objecthandlerGetModelGunhand(chr->model), entries[pick].mirror);
    const float e = entries[pick].end;
    // The rating moves the end frame towards frame 8 by that many hundredths. At 50, an end of 99
    // becomes 99 - 45.5 = 53.5, and an end of 20 becomes 14.
    EXPECT_FLOAT_EQ(modelGetAnimEndFrame(chr->model), e + 50.0f * (8.0f - e) / 100.0f);
    release(chr);
}

TEST_F(ChrHits, ASecondHitInTheSameTickStartsItsReactionWithoutBlending) {
    ChrRecord* chr = create();
    handles_shot_actors(chr, 3, &kFromFront, kPistolChrHit, 0);
    ASSERT_EQ(chr->action, act(ChrAction::ARGH));
    const AnimHeader* first = objecthandlerGetModelAnim(chr->model);
    // mergeAnim is the animation being blended from, here the idle that create put on.
    EXPECT_EQ(chr->model->mergeAnim, anim(CHR_ANIM_IDLE)) << "the first reaction blends from the idle";
    handles_shot_actors(chr, 3, &kFromFront, kPistolChrHit, 0);
    EXPECT_NE(chr->model->mergeAnim, first) << "the second does not blend from the first";
    // A tick later it blends again, from the reaction it interrupts.
    const AnimHeader* second = objecthandlerGetModelAnim(chr->model);
    // The clock is what separates the two cases: the second hit shared a tick with the first, this
    // one does not.
    ++g_GlobalTimer;
    handles_shot_actors(chr, 3, &kFromFront, kPistolChrHit, 0);
    EXPECT_EQ(chr->model->mergeAnim, second);
    release(chr);
}

TEST_F(ChrHits, AHitInTheBackOftenStartsTheSpecialReaction) {
    // Draws: the 2 in 5 chance, r, the animation, the mirror. R is the argh rating, 0 here.
    const struct {
        // The draw r, modulo 5, picks the end frame, and each of the two animations has its own
        // set: r 0 ends 0x4CE0 at frame 34, r 1 ends 0x4F14 at 37, and r 4 lets both run to 99.
        const char* name;
        uint32_t r;
        bool first;
        float end;
    } cases[] = {
        {"0x4CE0, r 0", 0, true, 34.0f},  {"0x4CE0, r 4", 4, true, 99.0f},  {"0x4CE0, r 2", 2, true, 71.0f},
        {"0x4F14, r 1", 1, false, 37.0f}, {"0x4F14, r 4", 4, false, 99.0f}, {"0x4F14, r 3", 3, false, 70.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChrRecord* chr = create();
        // With a rating of 0 the end frame is not shortened, so the table's values can be compared
        // directly.
        chr->arghrating = 0;
        // Moves the generator on one draw at a time until the next four would take the special
        // reaction with the wanted r and animation. Nothing may draw between here and the hit, or
        // the prepared sequence shifts.
        for (;;) {
            const std::vector<uint32_t> d = peekRandom(4);
            if (d[0] % 5 < 2 && d[1] % 5 == c.r && bool(d[2] & 1) == c.first) break;
            randomGetNext();
        }
        // The fourth draw is free in the search, so the mirror is read from it and not fixed in
        // the table.
        const int32_t mirror = int32_t(peekRandom(4)[3] & 1);
        handles_shot_actors(chr, 7, &kFromBehind, kPistolChrHit, 0);
        EXPECT_EQ(chr->action, act(ChrAction::ARGH));
        EXPECT_EQ(objecthandlerGetModelAnim(chr->model), anim(c.first ? 0x4CE0 : 0x4F14));
        EXPECT_EQ(objecthandlerGetModelGunhand(chr->model), mirror);
        EXPECT_FLOAT_EQ(modelGetAnimEndFrame(chr->model), c.end);
        release(chr);
    }
}

// The hurt yelp of a player's body, by the hit-sounds table's numbers, as the sound player places it.
class ChrHitYelps : public ChrHits {
protected:
    void SetUp() override {
        // The stage comes first and the sound player second; TearDown takes them down in the
        // opposite order.
        ChrHits::SetUp();
        ASSERT_TRUE(testsupport::gameSoundPlayerStart());
    }
    void TearDown() override {
        testsupport::gameSoundPlayerStop();
        ChrHits::TearDown();
    }
};

TEST_F(ChrHitYelps, APlayerWhoseRecordSaysNoYelpIsShotInSilence) {
    ChrRecord* chr = create();
    ASSERT_NE(g_playerPointers[0], nullptr);
    PlayerRecord& victim = *g_playerPointers[0];
    PropRecord* saved = victim.prop;
    // Sharing the prop and giving it the player type turns the chr into this player's body, so a
    // hit on it becomes a hit on the player.
    victim.prop = chr->prop;
    chr->prop->type = kPropPlayer;
    EXPECT_EQ(victim.noYelp, 0) << "a new record yelps";
    // Sex selects the range of hurt sounds: 134 to 158 for a male body, 13 to 15 otherwise. The
    // body decides which range is checked below.
    const bool male = c_item_entries[chr->bodynum].male != 0;
    // The silent round runs first, then the same body with the flag clear, which shows that the
    // flag alone made the difference.
    for (int32_t noYelp : {1, 0}) {
        SCOPED_TRACE(noYelp);
        victim.noYelp = noYelp;
        victim.health = 1.0f;
        // Both rounds start at full health with no damage display running, so the first hit cannot
        // influence the second.
        victim.damageShowTimer = -1;
        const std::vector<int32_t> sounds =
            testsupport::placedSoundNumbers([&] { handles_shot_actors(chr, 3, &kFromFront, kPistolChrHit, 1); });
        if (noYelp) {
            EXPECT_TRUE(sounds.empty());
        } else {
            ASSERT_EQ(sounds.size(), 1u);
            if (male) {
                EXPECT_GE(sounds[0], 134);
                EXPECT_LE(sounds[0], 158);
            } else {
                EXPECT_GE(sounds[0], 13);
                EXPECT_LE(sounds[0], 15);
            }
        }
        chr->damage = 0.0f;
    }
    victim.noYelp = 0;
    victim.health = 1.0f;
    victim.damageShowTimer = -1;
    // The prop is made an ordinary chr again and handed back before the release, so the player is
    // not left with the prop of a released chr.
    chr->prop->type = kPropChr;
    victim.prop = saved;
    release(chr);
}

TEST_F(ChrHits, AHitOnAPlayersBodyDamagesThatPlayerAnEighth) {
    ChrRecord* chr = create();
    ASSERT_NE(g_playerPointers[0], nullptr);
    // The player's real prop is kept so it can be returned; for the length of the test the chr
    // stands in as the body.
    PropRecord* saved = g_playerPointers[0]->prop;
    g_playerPointers[0]->prop = chr->prop;
    chr->prop->type = kPropPlayer;
    PlayerRecord& victim = *g_playerPointers[0];
    victim.health = 1.0f;
    victim.armour = 0.0f;
    victim.damageShowTimer = -1;
    EXPECT_EQ(handles_shot_actors(chr, 8, &kFromFront, kPistolChrHit, 1), 1);
    // Four times the pistol's 1.0 for the head, an eighth of it to player 0.
    EXPECT_FLOAT_EQ(victim.health, 0.5f);
    // 0 shows that the damage display has just started; the next line stops it again so later
    // tests are not held up.
    EXPECT_EQ(victim.damageShowTimer, 0);
    victim.damageShowTimer = -1;
    victim.health = 1.0f;
    // The damage went to the player's record only, and none of it stays on the chr.
    EXPECT_EQ(chr->damage, 0.0f);
    chr->prop->type = kPropChr;
    g_playerPointers[0]->prop = saved;
    release(chr);
}

// ---- Deaths ----

TEST_F(ChrHits, TheHeadDeathEndsAtFrame241UnlessTheDrawSaysOtherwise) {
    // The first round takes whatever comes, nearly always the cut at 241. The second waits for a
    // draw divisible by 100, the one case in a hundred that runs to frame 249.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Little enough health for this one hit to kill.
        ChrRecord* chr = create(1.0f);
        // With a single entry in the row, the first draw cannot change which animation plays, and
        // the two thud frames can be checked as given.
        onlyDeath(8, ChrHitAnim{reinterpret_cast<uintptr_t>(anim(0x2E64)), 0, -1.0f, 0.5f, 0, 87.0f, 203.0f});
        // From behind: no wall death is tried; the draws are the entry, then the end frame's.
        if (round == 1)
            while (peekRandom(2)[1] % 100 != 0) randomGetNext();
        // Peeked again after the loop above, so both rounds compare against the draw that the
        // death will really use.
        const uint32_t endDraw = peekRandom(2)[1];
        handles_shot_actors(chr, 8, &kFromBehind, kPunch, 0);
        EXPECT_EQ(chr->action, act(ChrAction::DIE));
        EXPECT_EQ(objecthandlerGetModelAnim(chr->model), anim(0x2E64));
        EXPECT_EQ(chr->act_die.thudframe1, 87.0f);
        EXPECT_EQ(chr->act_die.thudframe2, 203.0f);
        // Uncut, it plays to its last frame.
        EXPECT_EQ(modelGetAnimEndFrame(chr->model), endDraw % 100 != 0 ? 241.0f : 249.0f);
        release(chr);
        // onlyDeath changed the shared table, so it is reset and set up again for the next round,
        // which makes its own replacement.
        chrProgramTablesReset();
        init_weapon_animation_groups_maybe();
    }
}

TEST_F(ChrHits, ADeathPushesTheBodyByTheWeaponsForce) {
    // The speed equals the force, and the time is 15 times it: 90 for 6 and 45 for 3. An entry
    // that does not allow a push gets time 0 although its speed is still filled in. PUSH_ON_DEATH
    // makes a weapon without force push as if it had 6.
    const struct {
        const char* name;
        int32_t item;
        float force;
        uint32_t flags;
        int32_t push;
        float pushtime, speed;
    } cases[] = {
        {"force 6", kPistolChrHit, 6.0f, 0, 1, 90.0f, 6.0f},
        {"force 3", kPistolChrHit, 3.0f, 0, 1, 45.0f, 3.0f},
        {"entry without push", kPistolChrHit, 6.0f, 0, 0, 0.0f, 6.0f},
        {"no force", kPunch, 0.0f, 0, 1, 0.0f, 0.0f},
        {"no force, pushed on death", kPunch, 0.0f, ChrFlag::PUSH_ON_DEATH, 1, 90.0f, 6.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Overrides the value from SetUp; TearDown restores the record from the copy saved there.
        get_ptr_item_statistics(c.item)->impactForce = c.force;
        // 0.5 is exactly what a punch in the back does to an alert guard, so damage that only
        // equals maxdamage already kills.
        ChrRecord* chr = create(0.5f);
        chr->chrflags |= c.flags;
        onlyDeath(3, ChrHitAnim{reinterpret_cast<uintptr_t>(anim(0x35C8)), 0, -1.0f, 0.5f, c.push, 27.0f, -1.0f});
        handles_shot_actors(chr, 3, &kFromBehind, c.item, 0);
        ASSERT_EQ(chr->action, act(ChrAction::DIE));
        EXPECT_FLOAT_EQ(chr->act_die.pushtime, c.pushtime);
        // The shot travels along +z, so the whole push shows on z.
        EXPECT_FLOAT_EQ(chr->act_die.pushspeed.z, c.speed);
        EXPECT_EQ(chr->act_die.pushelapsed, 0.0f);
        release(chr);
    }
}

TEST_F(ChrHits, ADeathDropsTheWeaponsAndCountsTheKill) {
    for (bool civilian : {false, true}) {
        SCOPED_TRACE(civilian);
        // A copy, because the counters carry on from earlier kills; the checks compare against it
        // instead of fixed totals.
        const PlayerStats before = *g_playerPerm;
        ChrRecord* chr = create(1.0f);
        if (civilian) chr->chrflags |= ChrFlag::CIVILIAN;
        arm(chr, kPistolChrHit);
        handles_shot_actors(chr, 3, &kFromBehind, kPistolChrHit, 1);
        EXPECT_EQ(chr->action, act(ChrAction::DIE));
        // The flag marks the chr as dropping its items, and the gun itself already has a
        // projectile record with mode 1.
        EXPECT_TRUE(chr->hidden & ChrHiddenFlag::DROP_HELD_ITEMS);
        auto* flight = static_cast<ProjectileRecord*>(weapon_.base.projectile);
        ASSERT_NE(flight, nullptr);
        EXPECT_EQ(flight->droppedMode, 1u);
        EXPECT_EQ(g_playerPerm->killCount, before.killCount + 1);
        // A civilian counts both as a kill and as a civilian; another chr counts only as a kill.
        EXPECT_EQ(g_playerPerm->civiliansKilled, before.civiliansKilled + (civilian ? 1 : 0));
        // A dying chr takes further hits without effect.
        EXPECT_EQ(handles_shot_actors(chr, 3, &kFromBehind, kPistolChrHit, 0), 1);
        EXPECT_EQ(g_playerPerm->killCount, before.killCount + 1);
        release(chr);
    }
}

// ---- A reaction held back by a roll ----

TEST_F(ChrHits, ARollingChrTakesTheHitWhenItsFrameIsReached) {
    // The row names a record of the roll table, and the frame is compared with the one the roll
    // has to reach: 22 for the rifle roll, 18 for the one-handed roll while firing. At frame 5 the
    // hit waits; at 23 it is taken at once, and so it is when the rifle roll is firing.
    const struct {
        const char* name;
        int32_t record;
        uint8_t rollfire;
        float frameNow;
        bool waits;
        float until;
    } cases[] = {
        {"rifle roll before its frame", 0, 0, 5.0f, true, 22.0f},
        {"rifle roll past its frame", 0, 0, 23.0f, false, 0.0f},
        {"one-handed roll firing", 4, 1, 5.0f, true, 18.0f},
        {"rifle roll firing", 0, 1, 5.0f, false, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChrRecord* chr = create();
        const AttackAnimRecord& rec = attack_roll_animation_table[c.record];
        // Starts the roll's own animation at the frame under test, since the decision depends on
        // how far it has got.
        modelSetAnimation(chr->model, anim(uint32_t(rec.animation)), 0, c.frameNow, 0.5f, 0.0f);
        chr->action = act(ChrAction::ATTACKROLL);
        // Cleared first, so the decision rests only on the record and the firing flag set below.
        chr->act_attack = AttackAction{};
        chr->act_attack.attackanim = &rec;
        chr->act_attack.rollfire = c.rollfire;
        float frame = -1.0f;
        // Asked before the hit, which changes the action and would leave nothing to decide. The
        // hit itself must then agree with the answer.
        EXPECT_EQ(chrHitWaitsForRoll(chr, &frame) != 0, c.waits);
        EXPECT_EQ(handles_shot_actors(chr, 3, &kFromFront, kPistolChrHit, 0), 1);
        if (!c.waits) {
            EXPECT_EQ(chr->action, act(ChrAction::ARGH));
            release(chr);
            continue;
        }
        EXPECT_EQ(frame, c.until);
        EXPECT_EQ(chr->action, act(ChrAction::PREARGH));
        // The roll's end is cut to that frame, so the body comes to rest where the reaction is due
        // to begin.
        EXPECT_EQ(modelGetAnimEndFrame(chr->model), c.until);
        // Part and item are kept with the action because the reaction is only started later, by
        // the tick.
        EXPECT_EQ(chr->act_preargh.hitpart, 3);
        EXPECT_EQ(chr->act_preargh.item, kPistolChrHit);
        // A second hit meanwhile keeps the frame.
        EXPECT_EQ(handles_shot_actors(chr, 3, &kFromFront, kPistolChrHit, 0), 1);
        EXPECT_EQ(modelGetAnimEndFrame(chr->model), c.until);
        // The animation is still at frame 5 here, so the tick must leave the chr waiting.
        chrlvTickPreArgh(chr);
        EXPECT_EQ(chr->action, act(ChrAction::PREARGH)) << "not before its frame";
        // Jumps straight to the frame instead of playing the animation up to it; the next tick
        // then starts the reaction.
        modelSetAnimFrame(chr->model, c.until);
        chrlvTickPreArgh(chr);
        EXPECT_EQ(chr->action, act(ChrAction::ARGH));
        release(chr);
    }
}

// ---- Blasts ----

TEST_F(ChrHits, ABlastKillsWhenDamageIsLeftAboveZero) {
    // The blast is added to the damage and kills only above zero: -1 + 2 = 1 does, -2 + 2 = 0 does
    // not, and -3 + 2 leaves -1 of armour. A kill sets the damage to maxdamage, hence 100. A chr
    // already dying is left as it was.
    const struct {
        const char* name;
        float damage, amount;
        ChrAction action;
        int32_t killed;
        float after;
    } cases[] = {
        {"unarmoured", 0.0f, 1.0f, ChrAction::KNEEL, 1, 100.0f},
        {"armour gives out", -1.0f, 2.0f, ChrAction::KNEEL, 1, 100.0f},
        {"armour equal to the blast", -2.0f, 2.0f, ChrAction::KNEEL, 0, 0.0f},
        {"armour above the blast", -3.0f, 2.0f, ChrAction::KNEEL, 0, -1.0f},
        {"already dying", 0.0f, 1.0f, ChrAction::DIE, 0, 0.0f},
    };
    const Coord3d blast = {0.0f, 0.0f, 300.0f};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChrRecord* chr = create();
        chr->damage = c.damage;
        chr->action = act(c.action);
        EXPECT_EQ(chrlvExplosionDamage(chr, &blast, c.amount, 0), c.killed);
        EXPECT_FLOAT_EQ(chr->damage, c.after);
        EXPECT_EQ(chr->action, act(c.killed ? ChrAction::DIE : c.action));
        release(chr);
    }
}

TEST_F(ChrHits, ABlastPicksItsDeathByItsDirectionFromTheFacing) {
    const struct {
        const char* name;
        float dz; // the blast's offset along the chr's facing
        std::vector<uint32_t> anims; // the sector's records in order
    } cases[] = {
        {"in front: sector 4", 100.0f, {0x9C4C, 0x9C4C, 0x9F48, 0x9F48}},
        {"behind: sector 0", -100.0f, {0x98C8, 0x98C8, 0xA1B8, 0xA1B8, 0xA094, 0xA094}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChrRecord* chr = create();
        // Taken relative to the prop's position, so the direction holds wherever the chr was put
        // down.
        const Coord3d blast = {chr->prop->pos.x, chr->prop->pos.y, chr->prop->pos.z + c.dz};
        // One draw modulo the sector's length picks the record, so the two sectors divide the same
        // draw by 4 and by 6.
        const uint32_t pick = peekRandom(1)[0] % uint32_t(c.anims.size());
        ASSERT_EQ(chrlvExplosionDamage(chr, &blast, 2.0f, 0), 1);
        EXPECT_EQ(objecthandlerGetModelAnim(chr->model), anim(c.anims[pick]));
        // The records come in pairs of one animation, plain and then mirrored, so an odd index
        // means mirrored.
        EXPECT_EQ(objecthandlerGetModelGunhand(chr->model), int32_t(pick % 2));
        EXPECT_EQ(chr->damage, chr->maxdamage);
        // Thrown away from the blast at 5 x amount.
        EXPECT_FLOAT_EQ(chr->fallspeed.z, c.dz > 0.0f ? -10.0f : 10.0f);
        EXPECT_EQ(chr->act_die.thudframe2, -1.0f);
        release(chr);
    }
}

// ---- Scanning a player's shot ----

TEST_F(ChrHits, AShotThroughAChrQueuesItsPartAndAShotPastItIsANearMiss) {
    // The box is 200 units away. A wall at 1000 lets the hit be queued, one at 150 stops the shot
    // first. With a budget of 2 the shot goes on after the hit and also counts as a near miss;
    // with 1 the hit uses it up. A dead chr gets neither.
    const struct {
        const char* name;
        float threshold;
        ChrAction action;
        bool queued, nearMiss;
        uint8_t budget;
    } cases[] = {
        {"the wall lies beyond, the shot goes through", 1000.0f, ChrAction::KNEEL, true, true, 2},
        {"the wall lies beyond, the hit spends the shot", 1000.0f, ChrAction::KNEEL, true, false, 1},
        {"the wall lies inside the chr's reach", 150.0f, ChrAction::KNEEL, false, false, 2},
        {"a dead chr", 1000.0f, ChrAction::DEAD, false, false, 2},
    };
    const uint8_t budget = get_ptr_item_statistics(kPistolChrHit)->objectsShootThrough;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::BoxModel model;
        model.build({0.0f, 0.0f, -200.0f}, 20.0f, 50.0f, false);
        // The part number of the box is what the queued hit has to report.
        model.boxRecord.part = 3;
        // Prop and chr are built by hand on the stack, so no stage record is changed and nothing
        // has to be released.
        PropRecord prop{};
        prop.type = 3;
        prop.flags = PROPFLAG_ONSCREEN;
        prop.viewDepth = 200.0f;
        ChrRecord chr{};
        chr.prop = &prop;
        chr.model = &model.instance;
        chr.action = act(c.action);
        prop.record = &chr;
        ShotRecord shot{};
        shot.viewDir = {0.0f, 0.0f, -1.0f};
        shot.weapon = kPistolChrHit;
        shot.threshold = c.threshold;
        // The shared pistol record is changed for the scan alone and set back before the first
        // check, so a failing ASSERT cannot leave the case's budget behind.
        get_ptr_item_statistics(kPistolChrHit)->objectsShootThrough = c.budget;
        chrScanShotHits(&prop, &shot);
        get_ptr_item_statistics(kPistolChrHit)->objectsShootThrough = budget;
        // A null prop in the first slot means that no hit was queued.
        ASSERT_EQ(shot.hits[0].prop != nullptr, c.queued);
        if (c.queued) {
            EXPECT_FLOAT_EQ(shot.hits[0].distance, 200.0f);
            EXPECT_EQ(shot.hits[0].prop, &prop);
            EXPECT_EQ(shot.hits[0].hitPart, 3u);
            EXPECT_EQ(shot.hits[0].doDamage, 1u);
        }
        EXPECT_EQ((chr.chrflags & ChrFlag::NEAR_MISS) != 0, c.nearMiss);
        // The counter goes up together with the near-miss flag, once for the shot.
        EXPECT_EQ(chr.numclosearghs, c.nearMiss ? 1 : 0);
    }
}

// ---- Effects and applying a queued shot hit ----

TEST_F(ChrHits, HitEffectsPutTheFarBurstBeyondTheHitAndTheNearOneAtTheNearPoint) {
    ChrRecord* chr = create();
    const Coord3d hitPos = {0.0f, 0.0f, -100.0f}, nearPos = {1.0f, 2.0f, 3.0f};
    // Type 1 is an 11-tick smoke spark, type 3 a 9-tick scattered one; sizes grow by up to a quarter
    // and by the diagonal.
    const auto sized = [](const SparkRecord* s, float size) {
        return s->size >= size * 1.41412f - 0.01f && s->size <= size * 1.25f * 1.41412f + 0.01f;
    };
    // Eight rounds with the generator running on, so that both outcomes of the draw can come up;
    // each round checks whichever it gets.
    for (int round = 0; round < 8; ++round) {
        reset_bullet_sparks_and_dust_clouds();
        // The far burst depends on bit 2 of the next draw, and it is made when that bit is clear.
        // Peeked here because the call below uses the draw up.
        const bool far = !(peekRandom(1)[0] & 4);
        chrCreateHitEffects(chr->prop, 1, &hitPos, &nearPos);
        const std::vector<const SparkRecord*> sparks = testsupport::liveSparks();
        ASSERT_EQ(sparks.size(), far ? 2u : 1u);
        // The near spark is the last in the list whether or not a far one was made, so it is
        // checked from the back and the far one from the front.
        EXPECT_EQ(sparks.back()->lifetime, 11);
        EXPECT_TRUE(sized(sparks.back(), 17.0f)) << sparks.back()->size;
        EXPECT_EQ(sparks.back()->pos.x, nearPos.x);
        if (far) {
            EXPECT_EQ(sparks.front()->lifetime, 9);
            EXPECT_TRUE(sized(sparks.front(), 34.0f)) << sparks.front()->size;
        }
    }
    // A hit at the eye makes nothing at all once the far burst is drawn for.
    const Coord3d eye = {0.0f, 0.0f, 0.0f};
    while (peekRandom(1)[0] & 4) randomGetNext();
    // The loop above has left a draw that asks for the far burst. That makes the empty result
    // below a matter of the hit's position and not of chance.
    reset_bullet_sparks_and_dust_clouds();
    chrCreateHitEffects(chr->prop, 1, &eye, &nearPos);
    EXPECT_TRUE(testsupport::liveSparks().empty());
    // Parts without a row take row 0: nothing.
    chrCreateHitEffects(chr->prop, 99, &hitPos, &nearPos);
    EXPECT_TRUE(testsupport::liveSparks().empty());
    release(chr);
}

TEST_F(ChrHits, AShotOnAHeldGunDropsAndDamagesSomeGunsAndMarksTheOthers) {
    // One render matrix, so a decal can be made on the gun.
    ModelFileHeader gunHeader{};
    // The matrix count and the instance's matrix array have to agree, as the array holds just one.
    gunHeader.renderPosCount = 1;
    Mtxf gunMatrix{};
    for (int i = 0; i < 4; ++i) gunMatrix.m[i][i] = 1.0f;
    ModelInstance gunModel{};
    gunModel.header = &gunHeader;
    gunModel.renderPos = &gunMatrix;
    // Records the impacts made while it lives, which is how a mark on the gun is told from none.
    testsupport::ImpactRing ring;
    // Item 26 is dropped when it is shot; item 4 stays in the hand and gets an impact instead.
    for (int32_t item : {kDroppedGun, kPistolChrHit}) {
        SCOPED_TRACE(item);
        clearMarker();
        ChrRecord* chr = create();
        arm(chr, item, &gunModel);
        // A value other than 0, so that a timer set off by the hit differs from one left alone.
        weapon_.timer = 99;
        testsupport::markBeamEnd();
        EXPECT_EQ(applyPistolHit(chr, 100, &gunModel), 1);
        // Part 100 is the held gun, so in both cases the chr itself is not hurt.
        EXPECT_FLOAT_EQ(chr->damage, 0.0f);
        EXPECT_TRUE(testsupport::beamEndLeft());
        const int32_t timer = weapon_.timer;
        const size_t impacts = ring.made().size();
        // Count and timer are read before this, and clearing gives the second gun an empty ring.
        ring.clear();
        auto* flight = static_cast<ProjectileRecord*>(weapon_.base.projectile);
        if (item == kDroppedGun) {
            EXPECT_EQ(timer, 0) << "the dropped grenade is set off";
            EXPECT_EQ(impacts, 0u);
            ASSERT_NE(flight, nullptr);
            EXPECT_EQ(flight->droppedMode, 1u);
        } else {
            EXPECT_EQ(timer, 99);
            EXPECT_EQ(impacts, 1u) << "class 0's impact type 7";
        }
        release(chr);
    }
}

TEST_F(ChrHits, AnInvincibleChrRejectsAnAppliedShotHit) {
    ChrRecord* chr = create();
    chr->chrflags |= ChrFlag::INVINCIBLE;
    // The refusal has to come back through the applying call too: the 0 of the hit code is passed
    // on to whoever applies the queued hit. No model is needed for a part on the body.
    EXPECT_EQ(applyPistolHit(chr, 3, nullptr), 0);
    EXPECT_EQ(chr->damage, 0.0f);
    release(chr);
}

} // namespace
