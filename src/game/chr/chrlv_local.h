// chrlv_local.h -- shared by the action code of the character module: the ticks of the standing,
// attacking and travelling actions the dispatcher calls, and the reset every starter begins with.
#pragma once
#include "game/chr/chr.h"

struct AnimHeader;

// The animations of the actions, by table offset.
inline constexpr uint32_t CHR_ANIM_IDLE_RIFLE = 0x1C;
inline constexpr uint32_t CHR_ANIM_IDLE = 0x8194;
inline constexpr uint32_t CHR_ANIM_KNEEL = 0x6C18;
inline constexpr uint32_t CHR_ANIM_KNEEL_RIFLE = 0xB84;
inline constexpr uint32_t CHR_ANIM_ALARM = 0x5744;
inline constexpr uint32_t CHR_ANIM_THROW = 0x5964;
inline constexpr uint32_t CHR_ANIM_SPOT = 0x5D10;
inline constexpr uint32_t CHR_ANIM_SURPRISED = 0x4384; // also hands raised in place
inline constexpr uint32_t CHR_ANIM_BACK_AWAY = 0x4504; // backing away with raised hands
inline constexpr uint32_t CHR_ANIM_FLUSTERED = 0x5EF0;
inline constexpr uint32_t CHR_ANIM_STAGGER = 0x2F94;
inline constexpr uint32_t CHR_ANIM_SIDESTEP_A = 0x54A0;
inline constexpr uint32_t CHR_ANIM_SIDESTEP_B = 0x5554;
inline constexpr uint32_t CHR_ANIM_SIDESTEP_UNARMED = 0x3D9C;
inline constexpr uint32_t CHR_ANIM_JUMP_A = 0x4A40;
inline constexpr uint32_t CHR_ANIM_JUMP_B = 0x47BC;
inline constexpr uint32_t CHR_ANIM_RUN_RIFLE = 0x40D4;
inline constexpr uint32_t CHR_ANIM_RUN = 0x777C;
inline constexpr uint32_t CHR_ANIM_FALL_FORWARD = 0x540C; // a death or hit that goes on with the fall below
inline constexpr uint32_t CHR_ANIM_FALL_DOWN = 0x5684;
inline constexpr uint32_t CHR_ANIM_INTRO = 0x6254;
inline constexpr uint32_t CHR_ANIM_WITH_SOUND = 0xB9A8; // plays sound 257 at frame 42

// Ticks of STAND, ATTACK, ATTACKWALK, ATTACKROLL, THROWGRENADE, RUNPOS, PATROL and GOPOS.
void chrlvTickStand(ChrRecord* chr);
void chrlvTickAttack(ChrRecord* chr);
void chrlvTickAttackWalk(ChrRecord* chr);
void chrlvTickAttackRoll(ChrRecord* chr);
void chrlvTickThrowGrenade(ChrRecord* chr);
void chrlvTickRunPos(ChrRecord* chr);
void chrlvTickPatrol(ChrRecord* chr);
void chrlvTickGoPos(ChrRecord* chr);

// Hides both hands' gunfire and drops the aim: `aimblendcount` 10, the target angles 0.
void chrlvResetAim(ChrRecord* chr);
// The animation at a table offset, null (with one line) when the table has no header there.
AnimHeader* chrlvAnim(uint32_t offset);
// Whether the model plays the animation at that offset.
bool chrlvModelPlays(ChrRecord* chr, uint32_t offset);
// Whether the model's animation has reached its end frame.
bool chrlvAnimEnded(ChrRecord* chr);

// What the stand-ins of the sight tests answer (tests set it): the corridor test's result.
struct ChrlvStandIn {
    int32_t corridorClear = 1;
};
extern ChrlvStandIn g_chrlvStandIn;
