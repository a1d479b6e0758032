// chrlv_tables.cpp -- the attack records of the walking attack and the attack roll, from data/.
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"

namespace {
// Rows of each kind in the data, so a missing or extra row fails the build instead of leaving zeros.
constexpr int32_t kWalkRows = 0
#define CHR_ATTACK_WALK(...) +1
#define CHR_ATTACK_ROLL(...)
#include "data/chr_attack_anims.def"
#undef CHR_ATTACK_WALK
#undef CHR_ATTACK_ROLL
    ;
constexpr int32_t kRollRows = 0
#define CHR_ATTACK_WALK(...)
#define CHR_ATTACK_ROLL(...) +1
#include "data/chr_attack_anims.def"
#undef CHR_ATTACK_WALK
#undef CHR_ATTACK_ROLL
    ;
static_assert(kWalkRows == CHR_ATTACK_WALK_RECORDS && kRollRows == CHR_ATTACK_ROLL_RECORDS);
} // namespace

const AttackAnimRecord attack_walk_animation_table[CHR_ATTACK_WALK_RECORDS] = {
#define CHR_ATTACK_WALK(anim, ...) {anim, __VA_ARGS__},
#define CHR_ATTACK_ROLL(...)
#include "data/chr_attack_anims.def"
#undef CHR_ATTACK_WALK
#undef CHR_ATTACK_ROLL
};
const AttackAnimRecord attack_roll_animation_table[CHR_ATTACK_ROLL_RECORDS] = {
#define CHR_ATTACK_WALK(...)
#define CHR_ATTACK_ROLL(anim, ...) {anim, __VA_ARGS__},
#include "data/chr_attack_anims.def"
#undef CHR_ATTACK_WALK
#undef CHR_ATTACK_ROLL
};
