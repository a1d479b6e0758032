// gun_handstate.cpp -- the hand state machine: shots at the weapon's cadence, the magazine, reloads,
// lowering and raising around a change, the knife, punch and throw motions, the camera and the gadgets.
#include <cmath>
#include <cstdio>

#include "game/front/front_rules.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/joy/joy.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/tavoview/tavoview.h"
#include "platform/audio/audio_voice.h"
#include "platform/config/settings_storage.h"
#include "platform/env/switches.h"

namespace {

// Moves one hand of the current player from state to state: the entry function ages the two state
// timers, then runs the block of each state in a fixed order, so a trigger pull can go from idle
// to a fired shot in one call. Handlers share a HandCall and pass results on through the
// HandRecord: firing, the magazine count, the pose matrix and the next state. Changes and reloads
// wait for idle, and a weapon change also consults the other hand. The numeric order matters,
// because handlers test ranges and step to the next phase by adding to the state.
enum HandState : int32_t {
    IDLE = 0,
    PULLED = 1,
    FIRING = 2,
    RECOIL = 3,
    QUICK_RETURN = 4,
    CHANGE_LOWERING = 5,
    LOWERED = 6,
    AWAIT_MODEL = 7,
    RAISING = 8,
    RELOAD_REQUESTED = 9,
    RELOAD_LOWERING = 10,
    RELOAD_HOLD = 11,
    RELOAD_RAISING = 12,
    DRY_FIRE = 13,
    SWAP_LOWERING = 14,
    SWAPPING = 15,
    SWAP_RAISING = 16,
    KNIFE_A_WINDUP = 17,
    KNIFE_A_STRIKE = 18,
    KNIFE_A_FOLLOW = 19,
    KNIFE_B_WINDUP = 20,
    KNIFE_B_STRIKE = 21,
    KNIFE_B_FOLLOW = 22,
    THROWKNIFE_HOLD = 23,
    THROWKNIFE_RELEASE = 24,
    THROWKNIFE_FOLLOW = 25,
    ROCKET_WINDUP = 26,
    ROCKET_FOLLOW = 27,
    THROW_WINDUP = 28,
    THROW_FOLLOW = 29,
    PUNCH_A_WINDUP = 30,
    PUNCH_A_STRIKE = 31,
    PUNCH_B_WINDUP = 32,
    PUNCH_B_STRIKE = 33,
    GADGET = 36,
};

constexpr const char* kSfxTag = "src/game/gun";
constexpr float kDegrees = gmath::kPi / 180.0f;
constexpr float kLoweredAngle = 40.0f * kDegrees;
constexpr int32_t kRocketLauncher = 25, kTaser = 31, kKnife = 2, kThrowingKnife = 3;
constexpr int32_t kDryClickSound = 89, kReloadSound = 50;

using gunfmt::KeyframePath;

// What one call works on.
struct HandCall {
    // Index of this hand, 0 or 1; it mirrors the recoil for hand 1 and decides which hand gives
    // way when two items cannot be held together.
    int32_t hand;
    HandRecord* r;
    HandRecord* other;
    PlayerRecord* player;
    // Item and stats are cached as a pair for the length of the call, so both go stale when a
    // handler changes what the hand holds.
    int32_t item;
    const WeaponStats* stats;
    bool multiplayer;
};

// Has to follow each step that puts another item in the hand, or the rest of the pass would use
// the old item's statistics.
void refreshItem(HandCall& c) {
    c.item = gunHandItem(*c.r);
    c.stats = get_ptr_item_statistics(c.item);
}

// A move that zeroes both timers; a move "with the timers kept" writes the state alone.
void enter(HandRecord* r, int32_t state) {
    r->state = state;
    r->stateTicks = 0;
    r->stateCounter = 0;
}
// Stays true until a call with g_ClockTimer above zero advances the counter. Entry steps therefore
// count on the new state's block coming later in the same call; the next running call ages the
// counter before any block is reached.
bool firstFrame(const HandRecord* r) { return r->stateCounter == 0; }

void playSfx(int32_t number, SoundHandle* slot = nullptr) {
    sndPlaySfxTagged(g_musicSfxBufferPtr, int16_t(number), slot, kSfxTag, __LINE__);
}

// Type 0 stands for an item without ammunition, and types outside the table read as an empty
// reserve instead of indexing past the array.
int32_t reserveOfType(const PlayerRecord* p, int32_t type) {
    return type > 0 && type < PLAYER_AMMO_TYPES ? p->ammoReserve[type] : 0;
}
// The reserve a hand may load from.
int32_t handReserve(const PlayerRecord* p, const HandRecord& r, const HandRecord& other) {
    const int32_t item = gunHandItem(r);
    int32_t reserve = reserveOfType(p, get_ptr_item_statistics(item)->ammoType);
    // With a shotgun in each hand, the rounds the other one shows as spare are spoken for. The
    // result can go below zero: 3 in reserve less 5 shown gives -2, so callers compare against 1
    // or 0 and do not test for equality.
    if (gunIsShotgun(item) && gunIsShotgun(gunHandItem(other))) reserve -= other.spareRoundsShown;
    return reserve;
}

bool pausedOrMenu(const HandCall& c) {
    // With a single player this is false, whatever the pause or menu state.
    return c.multiplayer && (checkGamePaused() || c.player->mpMenuOpen);
}

// Plays a keyframed motion at the state's ticks; its pose is the hand's while it runs.
bool playPath(HandCall& c, KeyframePath path, float time) {
    Mtxf m;
    // False means no pose came back for that time, which callers take as the end of the motion;
    // the pose fields are then left as they were.
    if (!gunKeyframePathPose(gunKeyframePath(path), time, &m, c.hand)) return false;
    c.r->poseMatrix = m;
    c.r->poseActive = 1;
    return true;
}
bool playPath(HandCall& c, KeyframePath path) { return playPath(c, path, float(c.r->stateTicks)); }

void lowerPose(HandRecord* r, float angle) {
    matrix_4x4_set_rotation_around_x(angle, &r->poseMatrix);
    r->poseActive = 1;
}

bool hasRaiseMotion(const HandCall& c) {
    // Both bits have to be set, and the item needs a model header line; otherwise the hand skips
    // the raising motion and goes straight to idle.
    constexpr uint32_t kRaiseBits = ITEM_FLAG_DRAWN | ITEM_FLAG_NOT_DRAWN;
    return get_ptr_weapon_model_header_line(c.item) && (c.stats->flags & kRaiseBits) == kRaiseBits;
}

// The angles are negative, so a reload tips the gun the opposite way from the positive angle used
// by changes and swaps.
float reloadAngle(const HandCall& c) {
    if (gunIsShotgun(c.item)) return -45.0f * kDegrees;
    const bool longGun = ((c.stats->flags >> 8) & 3) == 2;
    if (longGun && c.item != ITEM_SNIPER_RIFLE && c.item != 24) return -50.0f * kDegrees;
    return -40.0f * kDegrees;
}

// Zero means the item comes up without a sound; raising() tests for it before playing.
int32_t drawSound(int32_t item) {
    switch (item) {
    case 2: case 3: return 233;
    case 22: return 242;
    case 26: case 27: case 28: return 235;
    case 0: case 1: case 25: case 29: case 30: case 31: case 33: case 39: case 50: case 88: return 0;
    default: return 232;
    }
}

bool reloadIsSilent(int32_t item) {
    switch (item) {
    case 0: case 1: case 2: case 3: case 22: case 23: case 26: case 27: case 28: case 29: case 30:
    case 31: case 33: case 39: case 48: case 50: case 88: return true;
    default: return false;
    }
}

// One round per pull: firing() shoots these on the state's first frame and goes to recoil on the
// next. No item is in both this list and the automatic range, and the taser, camera and knife have
// branches of their own.
bool isSemiAutomatic(int32_t item) {
    return item == 4 || item == 5 || item == 6 || (item >= 15 && item <= 24) || item == 29 || item == 30 ||
           item == 32 || item == 34 || item == 35 || item == 36;
}
bool isAutomatic(int32_t item) { return item >= 7 && item <= 14; }

// ---- The firing sound ----

void clearSlot(SoundHandle* slot, bool traceStale) {
    // A handle the slot no longer owns is only forgotten, because stopping it would act on a sound
    // that is not this hand's. An owned one is deactivated first if it has not already gone free.
    if (!*slot) return;
    if (!sndStateIsOwnedBySlot(*slot, slot)) {
        if (traceStale)
            portAudioTraceSfxJson("{\"event\":\"owner_stale_clear\",\"frame\":%d,\"source\":\"weapon_audio\","
                                  "\"state\":\"%p\"}",
                                  g_GlobalTimer, static_cast<void*>(*slot));
        *slot = nullptr;
    } else if (sndGetPlayingState(*slot) != SND_STATE_FREE) {
        sndDeactivate(*slot);
        *slot = nullptr;
    }
}

void playFireSound(HandCall& c) {
    HandRecord* r = c.r;
    clearSlot(&r->fireSound, true);
    clearSlot(&r->fireSoundExtra, false);
    const int32_t sound = c.stats->fireSound;
    if (sound != 0) {
        if (sw::HALVO_TRACE_WEAPON_AUDIO.now())
            std::printf("[WEAPON_SFX] frame=%d hand=%d item=%d sound=%d audioHandle=%p field_A48=%p\n",
                        g_GlobalTimer, c.hand, c.item, sound, static_cast<void*>(r->fireSound),
                        static_cast<void*>(r->fireSoundExtra));
        // Two slots are tried in turn, so a first slot that could not be emptied above does not
        // silence the shot while the second is free.
        if (!r->fireSound) playSfx(sound, &r->fireSound);
        else if (!r->fireSoundExtra) playSfx(sound, &r->fireSoundExtra);
    }
    // Stamped even when the item has no fire sound; the other hand compares it with the current
    // frame in takeShot().
    r->lastFireSoundTime = g_GlobalTimer;
    if (c.item == ITEM_WATCH_LASER) playSfx(randomGetNext() & 1 ? 93 : 92);
}

void takeShot(HandCall& c) {
    HandRecord* r = c.r;
    const bool menu = c.player->mpMenuOpen != 0;
    // An attempt is recorded even while the controls are locked, whereas firing also needs them
    // unlocked. Only firing spends a round.
    if (isSemiAutomatic(c.item) || isAutomatic(c.item))
        if (!c.multiplayer || (!checkGamePaused() && !menu)) r->fireAttempted = 1;
    if (!lvlGetControlsLockedFlag() && !menu) r->firing = 1;
    if (r->firing) {
        if (c.item != ITEM_CAMERA) {
            if (!pausedOrMenu(c)) {
                joyRumblePakStart(get_cur_playernum(), 0.1f);
                // Control types above 3 shake a second pad as well, offset by the player count:
                // with two players, number 1 gets pads 1 and 3.
                if (cur_player_get_control_type() > 3) joyRumblePakStart(get_cur_playernum() + getPlayerCount(), 0.1f);
            }
            // These repeat quickly, so each shot starts from the rest pose and drops any pose
            // already built in this call.
            if (isAutomatic(c.item) || c.item == ITEM_WATCH_LASER) matrix_4x4_set_identity(&r->poseMatrix);
        }
        // A shot on a frame that built no pose shows the hand at rest, not the last pose some earlier
        // motion left behind (the fully lowered pose of the change that brought the gun up, say).
        if (r->poseActive == 0) matrix_4x4_set_identity(&r->poseMatrix);
        r->magazine -= 1;
        // Marks the matrix as this frame's pose; the entry function clears the mark at the start
        // of each call.
        r->poseActive += 1;
    }
    if (r->state != FIRING) return;
    const int32_t gap = c.stats->soundTriggerRate;
    bool play;
    if (gap != 0) {
        // Two automatics firing in one frame restart one sound between them.
        const bool otherJustStarted = c.other->lastFireSoundTime == g_GlobalTimer && c.other->nextFireSoundTime > g_GlobalTimer;
        // The comparison is strict: with a gap of 8, a sound started at time 100 sets the next
        // time to 108, and the hand can sound again from 109. Shots in between are fired without
        // restarting it.
        play = g_GlobalTimer != c.other->nextFireSoundTime && r->nextFireSoundTime < g_GlobalTimer && !otherJustStarted;
        if (play) r->nextFireSoundTime = g_GlobalTimer + gap;
    } else {
        play = r->firing != 0;
    }
    if (play && !pausedOrMenu(c)) playFireSound(c);
}

// ---- The rules of an idle hand ----

void idleRules(HandCall& c) {
    HandRecord* r = c.r;
    // A pull is looked at before a queued change or reload and discards it. An empty magazine
    // without the dry-fire flag fails this test, so the queue and the automatic reload still get
    // their turn while the trigger is held.
    if (r->trigger && c.item != 0 && ((c.stats->flags & ITEM_FLAG_DRY_FIRE) || r->magazine > 0)) {
        r->triggerReleased = 0;
        r->nextState = 0;
        enter(r, PULLED);
        return;
    }
    // Requests for a change, reload or swap wait here until the hand is idle, so they do not cut a
    // running motion short.
    if (r->nextState != 0) {
        enter(r, r->nextState);
        r->nextState = 0;
        return;
    }
    if (r->magazine != 0 || c.stats->ammoType == 0 || lvlGetControlsLockedFlag() || c.player->mpMenuOpen) return;
    // Reached only with an empty magazine, an item that uses ammunition, unlocked controls and a
    // closed menu.
    if (handReserve(c.player, *r, *c.other) >= 1) {
        enter(r, RELOAD_REQUESTED);
        return;
    }
    const HandRecord* o = c.other;
    // The automatic switch also needs the other hand to be idle with nothing queued, so it cannot
    // interrupt a shot or a change there.
    if (!c.player->emptySwitchArmed || o->state != IDLE || o->nextState != 0) return;
    const int32_t otherItem = gunHandItem(*o);
    const bool otherDry = get_ptr_item_statistics(otherItem)->ammoType != 0 && o->magazine == 0 &&
                          handReserve(c.player, *o, *r) < 1;
    // A hand holding item 0 does not block the switch; one with another item does, unless that
    // item uses ammunition and has neither rounds loaded nor a reserve.
    if (otherItem != 0 && !otherDry) return;
    autoadvance_on_deplete_all_ammo();
    // States queued by the switch start in both hands now, instead of waiting for each hand's next
    // idle pass, so the two move together.
    for (HandRecord& h : c.player->hands) {
        if (h.nextState == 0) continue;
        enter(&h, h.nextState);
        h.nextState = 0;
    }
}

// ---- State 1: the item's action ----

void enterAction(HandRecord* r, int32_t state) {
    // Clearing the pose mark lets the next block build its own pose, or lets takeShot() fall back
    // to the rest pose.
    enter(r, state);
    r->poseActive = 0;
}

// Sorts a pull by item. Most items leave this state at once; a few stay for a delay or wind-up,
// with the timers running on from the pull.
void pulled(HandCall& c) {
    HandRecord* r = c.r;
    const int32_t item = c.item;
    if (item == 0 || item == 37 || (item >= 62 && item <= 72) || item >= 74) {
        // Ids past the table read default statistics and never fire: they rest rather than wait in
        // state 2 for ever.
        enterAction(r, IDLE);
    } else if (item == ITEM_UNARMED) {
        enterAction(r, randomGetNext() & 1 ? PUNCH_B_WINDUP : PUNCH_A_WINDUP);
    } else if (item == kKnife) {
        enterAction(r, randomGetNext() & 1 ? KNIFE_B_WINDUP : KNIFE_A_WINDUP);
    } else if (item == kThrowingKnife) {
        enterAction(r, THROWKNIFE_HOLD);
    } else if (item == 18 || item == 24) {
        if (r->stateTicks > 5) enterAction(r, FIRING);
    } else if (item == kRocketLauncher) {
        // Winds up on release of the trigger, or after 240 ticks if it is still held.
        if (!r->trigger || r->stateTicks > 239) enterAction(r, ROCKET_WINDUP);
    } else if ((item >= 26 && item <= 28) || item == 33 || item == 47 || item == 48 || (item >= 59 && item <= 61)) {
        enterAction(r, THROW_WINDUP);
    } else if (item == kTaser) {
        if (!playPath(c, KeyframePath::TaserWindUp)) enterAction(r, FIRING);
    } else if (item == ITEM_CAMERA) {
        if (firstFrame(r)) {
            // The first call covers the screen in opaque black; a later one, once time has passed,
            // asks for a fade to zero alpha and takes the shot.
            currentPlayerSetFadeColour(0, 0, 0, 1.0f);
        } else if (r->stateTicks > 0) {
            currentPlayerAdjustFade(8.0f, 0, 0, 0, 0.0f);
            enterAction(r, FIRING);
        }
    } else if (item == 38 || item == 39 || (item >= 41 && item <= 46) || (item >= 49 && item <= 58) || item == 73) {
        enterAction(r, GADGET);
    } else {
        enterAction(r, FIRING);
    }
}

// ---- State 2: firing ----

void firing(HandCall& c) {
    HandRecord* r = c.r;
    if (c.stats->ammoType != 0 && r->magazine <= 0) {
        // Empty at the start of the state is a dry click; empty later means the last round has
        // just been fired, so the hand recoils as usual.
        if (r->stateCounter < 1) {
            enter(r, DRY_FIRE);
            if (!pausedOrMenu(c)) playSfx(kDryClickSound);
        } else {
            enter(r, RECOIL);
        }
        return;
    }
    if (isSemiAutomatic(c.item)) {
        if (firstFrame(r)) {
            takeShot(c);
            r->triggerKick = 1;
        } else {
            enter(r, RECOIL);
        }
    } else if (isAutomatic(c.item)) {
        int32_t rate = fireRateEffectiveAutoRate(int8_t(c.stats->automaticFiringRate), g_pcFireRateAuthentic,
                                                 g_pcFireRateOstraFrameCost);
        // Keeps the division and the remainder below from dividing by zero.
        if (rate < 1) rate = 1;
        if (firstFrame(r)) {
            takeShot(c);
            return;
        }
        // Counts the shots so far. At rate 3, shots fall on counts 0, 3 and 6, and counts 7 to 9
        // give (7 - 1) / 3 + 1 = 3. A released burst weapon that is not aiming thus stops at count
        // 7, after three rounds; this test comes before the next shot, due at 9.
        const int32_t shots = (r->stateCounter - 1) / rate + 1;
        if (!r->trigger && (!(c.stats->flags & ITEM_FLAG_BURST) || get_TAVOdata_is_aiming() || shots % 3 == 0))
            enter(r, RECOIL);
        else if (r->stateCounter % rate == 0)
            takeShot(c);
    } else if (c.item == kTaser) {
        if (firstFrame(r)) {
            playPath(c, KeyframePath::TaserRecoil, 0);
            takeShot(c);
        } else if (r->trigger) {
            enter(r, RECOIL);
        } else {
            // Holds the recoil motion at its first frame until the trigger is down.
            playPath(c, KeyframePath::TaserRecoil, 0);
        }
    } else if (c.item == ITEM_CAMERA) {
        if (firstFrame(r)) takeShot(c);
        else enter(r, RECOIL);
    } else if (c.item == kKnife) {
        if (!firstFrame(r) && r->trigger) {
            enter(r, RECOIL);
            r->fireAttempted = r->firing;
        } else {
            r->firing = r->fireAttempted = 0;
        }
    }
}

// ---- States 3 and 4: recoil, recovery and the quick return ----

void recoilPose(HandCall& c, float w) {
    // Blends from the starting offset at weight 0 to the full kick at weight 1, and keeps the
    // result in recoilNow so a quick return can start from where the hand is.
    HandRecord* r = c.r;
    for (int i = 0; i < 3; ++i) r->recoilNow[i] = r->recoilFrom[i] + (r->recoilTo[i] - r->recoilFrom[i]) * w;
    // The kick is stored as a full turn less its angle, so 10 degrees becomes 350. A plain blend
    // from 0 would sweep nearly the whole circle.
    r->recoilNow[3] = modelLerpAngle(r->recoilFrom[3], r->recoilTo[3], w);
    matrix_4x4_set_rotation_around_x(r->recoilNow[3], &r->poseMatrix);
    r->poseMatrix.m[3][0] = r->recoilNow[0];
    r->poseMatrix.m[3][1] = r->recoilNow[1];
    r->poseMatrix.m[3][2] = r->recoilNow[2];
    r->poseActive = 1;
}

void recoil(HandCall& c) {
    HandRecord* r = c.r;
    if (c.item == kTaser) {
        if (!playPath(c, KeyframePath::TaserRecoil)) enter(r, IDLE);
        return;
    }
    const int32_t a = c.stats->firingPoseTicks;
    const int32_t b = int8_t(c.stats->automaticFiringRate);
    // The kick takes a ticks and the return b. Here objectsShootThrough serves as the extra wait
    // for a held trigger: with a = 3, b = 5 and a hold of 10, the hand is idle at tick 8 after a
    // release but at tick 18 while held. From 128 up, a held trigger gets no such exit.
    const int32_t total = a + b, hold = c.stats->objectsShootThrough, t = r->stateTicks;
    if (!r->triggerReleased) {
        if (hold < 128 && t >= total + hold) {
            enter(r, IDLE);
            return;
        }
    } else if (t >= total) {
        enter(r, IDLE);
        return;
    } else {
        const int32_t d = c.stats->firingMotion[3];
        // A fresh pull may cut the recovery short, but only when the short return ends sooner:
        // with a total of 20 and d = 6, tick 10 qualifies (16) and tick 14 does not (20).
        if (hold < 128 && r->trigger && t >= c.stats->soundTriggerRate && d >= 0 && d + t < total) {
            r->recoilReturnTicks = d;
            enter(r, QUICK_RETURN);
            return;
        }
    }
    // The motion is over but the trigger is still held, so the hand waits with no recoil pose.
    if (t >= total) return;
    if (t == 0) {
        // Taken once on entry, because recoilNow is overwritten by each pose that follows.
        for (int i = 0; i < 4; ++i) r->recoilFrom[i] = r->recoilNow[i];
    }
    const float x = c.hand == 1 ? -c.stats->handPosition.x : c.stats->handPosition.x;
    const float dist = c.stats->firingMotionDistance;
    r->recoilTo[0] = (x - r->aimPoint.x) * dist / 1000.0f;
    r->recoilTo[1] = 0;
    r->recoilTo[2] = (c.stats->handPosition.z - r->aimPoint.z) * dist / 1000.0f;
    r->recoilTo[3] = gmath::kTwoPi - c.stats->firingMotionAngle * gmath::kTwoPi / 360.0f;
    // The weight climbs a quarter sine to 1 at tick a, then falls along a half cosine to 0 at a +
    // b. Neither half can divide by zero: t < a rules out a = 0, and reaching the second with t
    // below the total means b is positive.
    const float w = t < a ? std::sin(float(t) * (gmath::kPi / 2) / float(a))
                          : 0.5f + 0.5f * std::cos(float(t - a) * gmath::kPi / float(b));
    recoilPose(c, w);
}

void quickReturn(HandCall& c) {
    HandRecord* r = c.r;
    const int32_t t = r->stateTicks, n = r->recoilReturnTicks;
    if (t == 0) {
        for (int i = 0; i < 4; ++i) {
            r->recoilFrom[i] = r->recoilNow[i];
            r->recoilTo[i] = 0;
        }
    }
    // The weight starts at 0.5, so the first step already covers half the way to rest, and nears 1
    // by tick n. With n = 0 the hand goes idle without reaching the division.
    if (t < n) recoilPose(c, 0.5f + 0.5f * std::cos(float(n - t) * (gmath::kPi / 2) / float(n)));
    else enter(r, IDLE);
}

// ---- Changes, reloads and watch-item swaps ----

void changeLowering(HandCall& c) {
    HandRecord* r = c.r;
    const int32_t n = c.multiplayer ? 12 : 16;
    if (firstFrame(r)) r->loweredTicks = c.multiplayer ? 13 : 17;
    if (r->stateTicks < n) {
        lowerPose(r, float(r->stateTicks) * kLoweredAngle / float(n));
        return;
    }
    const int32_t type = c.stats->ammoType;
    // Loaded rounds go back to the reserve before the magazine is cleared; without this, each
    // change would lose them.
    if (r->magazine > 0 && type > 0 && type < PLAYER_AMMO_TYPES) c.player->ammoReserve[type] += r->magazine;
    r->magazine = 0;
    if (c.multiplayer) currentPlayerFlagHeldWeaponObject(c.hand);
    gunReleaseHeldRocket(c.hand);
    // The timers are kept, so lowered() measures loweredTicks from the start of the lowering: 13
    // or 17 ticks against a motion of 12 or 16.
    r->state = LOWERED;
    // Settles which model punch() will assume for the unarmed hand: with a sniper rifle available,
    // it plays the rifle-butt motions.
    c.player->unarmedModelItem = tavoinvItemAvailable(ITEM_SNIPER_RIFLE) ? ITEM_SNIPER_RIFLE : ITEM_UNARMED;
}

void lowered(HandCall& c) {
    HandRecord* r = c.r;
    lowerPose(r, kLoweredAngle);
    if (r->holdLowered && r->stateTicks < r->loweredTicks) return;
    if (r->state == LOWERED) {
        HandRecord* o = c.other;
        // The pairing is checked only when the other hand is not changing too, since its held item
        // would be about to go.
        const bool otherChanging = (o->state >= CHANGE_LOWERING && o->state <= LOWERED) ||
                                   (o->state >= SWAP_LOWERING && o->state <= SWAP_RAISING) ||
                                   o->nextState == CHANGE_LOWERING || o->nextState == SWAP_LOWERING;
        if (!otherChanging) {
            HandRecord* hands = c.player->hands;
            if (c.hand == 1) {
                // Hand 1 gives way in either case: its own request becomes item 0 if it does not
                // fit hand 0, and when hand 0 takes a clashing item, hand 1 is queued to put its
                // own away.
                if (!tavoinvItemAvailableForHand(hands[0].heldItem, r->requestedItem)) r->requestedItem = 0;
            } else if (!tavoinvItemAvailableForHand(r->requestedItem, hands[1].heldItem)) {
                o->nextState = CHANGE_LOWERING;
                o->requestedItem = 0;
                o->holdLowered = 0;
            }
        }
        currentPlayerUnEquipWeaponWrapper(c.hand, r->requestedItem);
        refreshItem(c);
        // The item is exchanged once; in this state later calls only repeat the check below until
        // it returns nonzero and the hand may rise.
        r->state = AWAIT_MODEL;
    }
    if (Gun_hand_without_item(c.hand)) enter(r, RAISING);
}

void raising(HandCall& c) {
    HandRecord* r = c.r;
    const int32_t n = c.multiplayer ? 12 : 23;
    if (firstFrame(r)) {
        if (c.multiplayer) currentPlayerMakeHeldWeaponObject(uint32_t(c.hand));
        // Loading happens as the gun starts to come up, after refreshItem() has switched to the
        // new item. Clearing emptySwitchArmed stops the automatic switch until something arms it
        // again.
        gunLoadMagazine(c.hand);
        c.player->emptySwitchArmed = 0;
        const int32_t sound = drawSound(c.item);
        if (sound && g_ClockTimer > 0 && c.player->viewMode != 1 && Gun_hand_without_item(c.hand) &&
            g_PlayerInvincible == 0)
            playSfx(sound);
    }
    // Runs the lowering backwards: with n = 12, tick 3 gives 9 / 12 of 40 degrees, or 30.
    if (r->stateTicks < n && hasRaiseMotion(c)) lowerPose(r, float(n - r->stateTicks) * kLoweredAngle / float(n));
    else enter(r, IDLE);
}

void reloadRequested(HandCall& c) {
    HandRecord* r = c.r;
    const bool room = r->magazine < c.stats->magazineSize && (c.stats->flags & ITEM_FLAG_AMMO_TO_MAGAZINE);
    // Either reason is enough: room in the magazine of an item with the flag, even with no
    // reserve, or a reserve this hand may load from. The timers carry on into the lowering.
    if (room || handReserve(c.player, *r, *c.other) > 0) r->state = RELOAD_LOWERING;
    else enter(r, IDLE);
}

void reloadLowering(HandCall& c) {
    HandRecord* r = c.r;
    // A hand whose model is not shown has nothing to lower and goes straight to the hold.
    if (r->stateTicks <= 15 && r->modelShown) {
        lowerPose(r, float(r->stateTicks) * reloadAngle(c) / 16.0f);
        return;
    }
    enter(r, RELOAD_HOLD);
    r->loweredTicks = 17;
}

void reloadHold(HandCall& c) {
    HandRecord* r = c.r;
    if (firstFrame(r) && c.player->viewMode != 1 && Gun_hand_without_item(c.hand) && !g_PlayerInvincible &&
        !reloadIsSilent(c.item))
        playSfx(kReloadSound);
    lowerPose(r, reloadAngle(c));
    // Where the counter goes up by one per call, the second test keeps the gun down for at least
    // two further calls, even if one slow frame brings 17 ticks.
    if (r->stateTicks >= r->loweredTicks && r->stateCounter > 1) enter(r, RELOAD_RAISING);
}

void reloadRaising(HandCall& c) {
    HandRecord* r = c.r;
    if (firstFrame(r)) {
        // The rounds move into the magazine only now, as the gun starts back up.
        gunLoadMagazine(c.hand);
        c.player->emptySwitchArmed = 0;
    }
    if (r->stateTicks < 23 && hasRaiseMotion(c)) lowerPose(r, float(23 - r->stateTicks) * reloadAngle(c) / 23.0f);
    else enter(r, IDLE);
}

void swapLowering(HandCall& c) {
    HandRecord* r = c.r;
    if (r->stateTicks < 16 && r->modelShown) lowerPose(r, float(r->stateTicks) * kLoweredAngle / 16.0f);
    else enter(r, SWAPPING);
}

void swapping(HandCall& c) {
    HandRecord* r = c.r;
    place_item_in_hand_swap_and_make_visible(c.hand, r->requestedItem);
    // Repeated on each call while the hand waits, with the item and stats refreshed so that the
    // raising block, which may run in this call, sees the new item.
    r->overrideItem = r->requestedItem;
    refreshItem(c);
    if (Gun_hand_without_item(c.hand)) enter(r, SWAP_RAISING);
    else lowerPose(r, kLoweredAngle);
}

void swapRaising(HandCall& c) {
    HandRecord* r = c.r;
    // Items numbered 33 and up are raised without a world object or a magazine load.
    if (firstFrame(r) && c.item < 33) {
        if (c.multiplayer) currentPlayerMakeHeldWeaponObject(uint32_t(c.hand));
        gunLoadMagazine(c.hand);
        c.player->emptySwitchArmed = 0;
    }
    if (r->stateTicks <= 22 && hasRaiseMotion(c)) lowerPose(r, float(23 - r->stateTicks) * kLoweredAngle / 23.0f);
    else enter(r, IDLE);
}

// ---- Knife, punch and throws ----

void knife(HandCall& c) {
    HandRecord* r = c.r;
    // Each swing owns three consecutive states, so the phase is an offset from its wind-up state.
    // Phase changes keep the timers, because one path runs through all three.
    const bool swingA = r->state <= KNIFE_A_FOLLOW;
    const int32_t windUp = swingA ? KNIFE_A_WINDUP : KNIFE_B_WINDUP;
    const bool running = playPath(c, swingA ? KeyframePath::KnifeSwingA : KeyframePath::KnifeSwingB);
    if (r->state == windUp && r->stateTicks >= 16) {
        playSfx(95 + int32_t(randomGetNext() % 3));
        r->state = windUp + 1;
    }
    // The blow lands once, at tick 24 or the first call after it; the follow state then blocks a
    // repeat. If a slow frame jumps from tick 15 to 24, the sound and the blow both happen in the
    // same call.
    if (r->state != windUp + 2 && r->stateTicks > 23) {
        r->firing = 1;
        r->state = windUp + 2;
    }
    if (!running) enter(r, IDLE);
}

void punch(HandCall& c) {
    HandRecord* r = c.r;
    const bool punchA = r->state <= PUNCH_A_STRIKE;
    const bool butt = c.player->unarmedModelItem == ITEM_SNIPER_RIFLE;
    const KeyframePath path = punchA ? (butt ? KeyframePath::RifleButtA : KeyframePath::PunchA)
                                     : (butt ? KeyframePath::RifleButtB : KeyframePath::PunchB);
    const bool running = playPath(c, path);
    // Moving to the strike state makes the blow land once, from tick 30, while the same motion
    // plays on.
    if ((r->state == PUNCH_A_WINDUP || r->state == PUNCH_B_WINDUP) && r->stateTicks > 29) {
        r->firing = 1;
        r->state += 1;
    }
    if (!running) enter(r, IDLE);
}

// The release of a thrown or launched item: one round out, the throw's follow-through begins.
void release(HandCall& c, int32_t next) {
    c.r->magazine -= 1;
    c.r->throwFinished = 0;
    c.r->firing = 1;
    enter(c.r, next);
}
void followThrough(HandCall& c, KeyframePath path) {
    // throwFinished was cleared at the release and is set only when the motion has run out.
    if (playPath(c, path)) return;
    c.r->throwFinished = 1;
    enter(c.r, IDLE);
}

void rocketWindUp(HandCall& c) {
    if (c.r->magazine < 1) enter(c.r, IDLE);
    else if (!playPath(c, KeyframePath::Item25WindUp)) release(c, ROCKET_FOLLOW);
}

void throwingKnifeHold(HandCall& c) {
    HandRecord* r = c.r;
    if (r->magazine < 1) {
        enter(r, IDLE);
    } else if (r->triggerReleased) {
        r->state = THROWKNIFE_RELEASE;
    } else if (!playPath(c, KeyframePath::ThrowKnifeWindUp)) {
        // With the wind-up over and the trigger still held, the arm stays on the first frame of
        // the follow-through.
        playPath(c, KeyframePath::ThrowKnifeFollowThrough, 0);
    }
}

void throwingKnifeRelease(HandCall& c) {
    if (c.r->magazine < 1) enter(c.r, IDLE);
    else if (!playPath(c, KeyframePath::ThrowKnifeWindUp)) release(c, THROWKNIFE_FOLLOW);
}

void throwWindUp(HandCall& c) {
    // Items with the dry-fire flag may start the throw with an empty magazine; others return to
    // idle.
    if (c.r->magazine < 1 && !(c.stats->flags & ITEM_FLAG_DRY_FIRE)) enter(c.r, IDLE);
    else if (!playPath(c, KeyframePath::ThrowWindUp)) release(c, THROW_FOLLOW);
}

void gadget(HandCall& c) {
    HandRecord* r = c.r;
    // Acts once on entry, then waits for the release, so holding the trigger does not repeat the
    // action.
    if (firstFrame(r)) {
        if (c.item == 38 || c.item == 39 || c.item == 55 || c.item == 73) {
            PropRecord* prop = propFindForInteract();
            if (prop && prop->record && (prop->type == kPropObject || prop->type == kPropDoor || prop->type == kPropWeapon))
                static_cast<ObjectRecord*>(prop->record)->state |= 0x40; // read by the AI's gadget test
        } else if (c.item == 44) {
            give_weapon_case_items();
        } else if (c.item == 46) {
            analyzeHLVKey();
        }
    }
    if (r->triggerReleased) enter(r, IDLE);
}

} // namespace

// Decides the unit of stateCounter: elapsed ticks in the authentic mode, otherwise one per call.
// The automatic rate has to be in the same unit, which is why the next function scales it.
int32_t fireRateCounterAdvance(int32_t ticks, int32_t authentic) { return authentic ? ticks : 1; }

int32_t fireRateEffectiveAutoRate(int32_t rate, int32_t authentic, int32_t frameCost) {
    if (!authentic || rate <= 0) return rate;
    // The frame cost is held between 2 and 4: a rate of 3 becomes 6 at cost 1, 9 at cost 3 and 12
    // at cost 9. Rates of zero or below pass through unscaled, and firing() raises them to 1.
    return rate * (frameCost < 2 ? 2 : frameCost > 4 ? 4 : frameCost);
}

// Expects one call per hand with the current trigger value; a missing player or a hand other than
// 0 or 1 is ignored.
void handle_weapon_id_values_possibly_1st_person_animation(int32_t hand, int32_t trigger) {
    PlayerRecord* p = g_CurrentPlayer;
    if (!p || (hand != 0 && hand != 1)) return;
    HandCall c{hand, &p->hands[hand], &p->hands[1 - hand], p, 0, nullptr, getPlayerCount() > 1};
    refreshItem(c);
    HandRecord* r = c.r;
    r->previousTrigger = r->trigger;
    r->trigger = trigger;
    // Stays set until the next accepted pull in idleRules(), so later states can tell a trigger
    // held since the pull from one released and pressed again.
    if (trigger == 0) r->triggerReleased = 1;
    // Both flags describe this call alone and have to be read before the hand's next one.
    r->firing = r->fireAttempted = 0;
    // With the clock stopped, neither timer moves and the motions hold still.
    if (g_ClockTimer > 0) {
        r->stateTicks += g_ClockTimer;
        r->stateCounter += fireRateCounterAdvance(g_ClockTimer, g_pcFireRateAuthentic);
    }
    r->poseActive = 0;

    // One pass in a fixed order: a move to a later block runs it in this call, to an earlier one next call.
    const auto in = [r](int32_t lo, int32_t hi) { return r->state >= lo && r->state <= hi; };
    if (r->state == IDLE) idleRules(c);
    if (r->state == PULLED) pulled(c);
    if (r->state == FIRING) firing(c);
    if (r->state == RECOIL) recoil(c);
    if (r->state == QUICK_RETURN) quickReturn(c);
    if (r->state == DRY_FIRE) {
        if (firstFrame(r)) r->triggerKick = 1;
        // A held trigger leaves the dry click after 20 ticks; a release ends it at once.
        if (r->triggerReleased || r->stateTicks > 19) enter(r, IDLE);
    }
    if (r->state == CHANGE_LOWERING) changeLowering(c);
    if (in(LOWERED, AWAIT_MODEL)) lowered(c);
    if (r->state == RAISING) raising(c);
    if (r->state == RELOAD_REQUESTED) reloadRequested(c);
    if (r->state == RELOAD_LOWERING) reloadLowering(c);
    if (r->state == RELOAD_HOLD) reloadHold(c);
    if (r->state == RELOAD_RAISING) reloadRaising(c);
    if (r->state == SWAP_LOWERING) swapLowering(c);
    if (r->state == SWAPPING) swapping(c);
    if (r->state == SWAP_RAISING) swapRaising(c);
    if (in(KNIFE_A_WINDUP, KNIFE_B_FOLLOW)) knife(c);
    if (in(PUNCH_A_WINDUP, PUNCH_B_STRIKE)) punch(c);
    if (r->state == ROCKET_WINDUP) rocketWindUp(c);
    if (r->state == ROCKET_FOLLOW) followThrough(c, KeyframePath::Item25FollowThrough);
    if (r->state == THROWKNIFE_HOLD) throwingKnifeHold(c);
    if (r->state == THROWKNIFE_RELEASE) throwingKnifeRelease(c);
    if (r->state == THROWKNIFE_FOLLOW) followThrough(c, KeyframePath::ThrowKnifeFollowThrough);
    if (r->state == THROW_WINDUP) throwWindUp(c);
    if (r->state == THROW_FOLLOW) {
        followThrough(c, KeyframePath::ThrowFollowThrough);
        return; // the end of a throw ends the call
    }
    if (r->state == GADGET) gadget(c);
}
