// tavoview_body_tick.cpp -- the per-frame tick of a player's prop that carries a third-person body: who
// moves whom during the intro, and another player's body animated from its movement in multiplayer.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/anim/anim.h"
#include "game/chr/chr.h"
#include "game/deb/debmenu.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "platform/env/switches.h"

namespace {

// Ticks the prop behind a player's third-person body once per call. playerTickBeams finds the
// character and its owning player, then picks one of two paths around chrTickBeams. On the intro
// path the tick runs first, and afterwards either the prop's position is copied to the player or
// the player's to the prop. On the multiplayer path the held weapons and movement select an entry
// of firing_animation_groups, the model is switched to it, placed and turned, and only then
// ticked. The tables above those functions are filled from one data list, read twice with
// different macros.
constexpr AttackAnimRecord moveRecord(uint32_t anim) {
    AttackAnimRecord r{};
    r.animation = int32_t(anim);
    return r;
}
#define PLAYER_BODY_FIRING(name, anim, ...) constexpr AttackAnimRecord name = {int32_t(anim), __VA_ARGS__};
#define PLAYER_BODY_MOVE(row, anim)
#include "data/player_body_anims.def"
#undef PLAYER_BODY_FIRING
#undef PLAYER_BODY_MOVE

} // namespace

// Rows follow the order of the PLAYER_BODY_MOVE lines in the data list, since the row argument is
// dropped here. The group table below picks records by number, so reordering that list changes
// which animation plays.
const AttackAnimRecord g_chrMoveAnimRecords[BODY_MOVE_RECORDS] = {
#define PLAYER_BODY_FIRING(name, ...)
#define PLAYER_BODY_MOVE(row, anim) moveRecord(anim),
#include "data/player_body_anims.def"
#undef PLAYER_BODY_FIRING
#undef PLAYER_BODY_MOVE
};

// The row comes from heldGroup and the column from movementEntry: 0 standing, 1 and 2 moving, 3
// and 4 strafing, 5 crouched. Each entry holds a record or a direct animation offset, then speed
// factor, loop start frame and end frame. An end frame of -1 means none is set.
const FiringAnimEntry firing_animation_groups[BODY_ANIM_GROUPS][BODY_ANIM_ENTRIES] = {
    {{&pistol_firing_animation_group1, 0, 0.1f, 79.0f, 87.0f},
     {&g_chrMoveAnimRecords[2], 0, 0.5f, 0.0f, -1.0f},
     {&g_chrMoveAnimRecords[3], 0, 0.5f, 0.0f, -1.0f},
     {&g_chrMoveAnimRecords[8], 0, 0.5f, 0.0f, -1.0f},
     {&g_chrMoveAnimRecords[9], 0, 0.5f, 0.0f, -1.0f},
     {&crouched_pistol_firing_animation_group1, 0, 0.1f, 56.0f, 68.0f}},
    {{&rifle_firing_animation_group1, 0, 0.05f, 35.0f, 40.0f},
     {&g_chrMoveAnimRecords[0], 0, 0.5f, 0.0f, -1.0f},
     {&g_chrMoveAnimRecords[1], 0, 0.5f, 0.0f, -1.0f},
     {&g_chrMoveAnimRecords[8], 0, 0.5f, 0.0f, -1.0f},
     {&g_chrMoveAnimRecords[9], 0, 0.5f, 0.0f, -1.0f},
     {&crouched_rifle_firing_animation_groupA, 0, 0.1f, 45.0f, 55.0f}},
    {{nullptr, 0x8194, 0.25f, 0.0f, -1.0f},
     {nullptr, 0x8204, 0.5f, 0.0f, -1.0f},
     {nullptr, 0x777C, 0.5f, 0.0f, -1.0f},
     {&g_chrMoveAnimRecords[8], 0, 0.5f, 0.0f, -1.0f},
     {&g_chrMoveAnimRecords[9], 0, 0.5f, 0.0f, -1.0f},
     {nullptr, 0x6C18, 0.05f, 28.0f, 29.0f}},
    {{&doubles_firing_animation_group1, 0, 0.1f, 32.0f, 42.0f},
     {&g_chrMoveAnimRecords[4], 0, 0.5f, 0.0f, -1.0f},
     {&g_chrMoveAnimRecords[5], 0, 0.5f, 0.0f, -1.0f},
     {&g_chrMoveAnimRecords[8], 0, 0.5f, 0.0f, -1.0f},
     {&g_chrMoveAnimRecords[8], 0, 0.5f, 0.0f, -1.0f},
     {&crouched_doubles_firing_animation_group1, 0, 0.1f, 37.0f, 47.0f}},
};
int32_t g_PlayerBodyTickCounter = 0;

namespace {

constexpr uint16_t kHiddenNoAttackRecord = ChrHiddenFlag::TORSO_AIM_BEYOND_LIMITS; // 0x0400
constexpr uint16_t kHiddenBodyTicked = ChrHiddenFlag::ANIMATION_FROZEN;            // 0x0800
constexpr uint32_t kBodyFlag = ChrFlag::SNAP_TO_FLOOR;
// Degrees: each tick of strafing turns the body by 15, so it goes from straight to the 90 limit in
// six ticks.
constexpr float kTurnStep = 15.0f, kTurnMax = 90.0f;
constexpr float kBlendTicks = 16.0f;
constexpr int8_t kAimCountdown = 10;

// The record must point back at the prop; a prop whose record belongs to something else yields
// null instead of a wrongly cast character.
ChrRecord* propBody(PropRecord* prop) {
    if (!prop || !prop->record) return nullptr;
    auto* chr = static_cast<ChrRecord*>(prop->record);
    return chr->prop == prop ? chr : nullptr;
}
bool finite(const Coord3d& c) { return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z); }
float largestAxis(const Coord3d& a, const Coord3d& b) {
    return std::max({std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.z - b.z)});
}
// Offset 0 means no animation, so it gives null rather than the start of the table.
AnimHeader* animAt(uint32_t offset) {
    return offset && ptr_animation_table ? reinterpret_cast<AnimHeader*>(ptr_animation_table + offset) : nullptr;
}
AnimHeader* entryAnim(const FiringAnimEntry& e) {
    // A direct offset wins over the record; with neither, the 0 turns into null in animAt.
    return animAt(e.offset ? e.offset : e.record ? uint32_t(e.record->animation) : 0);
}
bool entryHasAnim(const FiringAnimEntry& e) { return e.offset || (e.record && e.record->animation); }
bool blending(const ModelInstance* m) { return m->mergeTime > 0.0f; }

void hideOnScreen(PropRecord* prop) { prop->flags &= uint8_t(~PROPFLAG_ONSCREEN); }

int32_t deathAnimCount() {
    if (g_tavoviewTavoDeathAnimationsCount > 0) return g_tavoviewTavoDeathAnimationsCount;
    // Before the stage start has counted them, count the list itself: a count of 0 would divide by zero.
    int32_t n = 0;
    while (n < 12 && g_tavoviewTavoDeathAnimations[n]) ++n;
    // The list ends at its first zero or after 12 entries, whichever comes first.
    return n;
}
bool isDeathAnim(const void* anim) {
    const int32_t n = deathAnimCount();
    for (int32_t i = 0; anim && i < n; ++i)
        if (animAt(g_tavoviewTavoDeathAnimations[i]) == anim) return true;
    return false;
}

// The intro and free-camera branch: the body's root motion may move the player.
int32_t introTick(PropRecord* prop, PlayerRecord* r, ChrRecord* body) {
    // Copied before the tick, because chrTickBeams may move the prop; the difference to post is
    // the animation's own root motion.
    const Coord3d pre = prop->pos;
    r->collisionEnabled = 0;
    const int32_t result = chrTickBeams(prop);
    r->collisionEnabled = 1;
    const Coord3d post = prop->pos;
    const int32_t mode = g_CameraMode;
    const bool frozen = r->viewMode == 1;
    const bool cameraDrives = mode != CAMERA_FIRST_PERSON && mode != CAMERA_CINEMA_END;

    // Here the prop is the authority and the player record follows it: for a player other than the
    // current one, for a camera-driven view outside view mode 1, or when the player's position is
    // not finite and so cannot be copied back.
    if (r != g_CurrentPlayer || (!frozen && cameraDrives) || !finite(r->collisionPos)) {
        r->collisionPos = prop->pos;
        r->stanTile = prop->floorTile;
        // The old room has to be released while registeredRoom still names it, before the field is
        // reset to -1.
        chrpropDeregisterRoom(prop, r->registeredRoom);
        r->registeredRoom = -1;
        if (propBody(prop)) {
            chrUpdatePropRooms(prop);
        } else if (r->stanTile) {
            r->registeredRoom = int16_t(r->stanTile->room);
            chrpropRegisterRoom(prop, r->registeredRoom);
        }
        return result;
    }

    const int32_t seq = ++g_tavoBody.authoritySeq;
    const float animDelta = largestAxis(post, pre);
    const float anchorDelta = largestAxis(r->collisionPos, post);
    // Looked up again, since the pointer passed in dates from before the tick.
    body = propBody(prop);
    const int32_t action = body ? int32_t(body->action) : -1;
    const bool playing = body && body->model && body->model->anim;
    if (sw::HALVO_TRACE_INTRO_AUTHORITY.present())
        std::fprintf(stderr,
                     "[INTRO-AUTHORITY] seq=%d cam=%d frozen=%d act=%d anim=%d prePos=(%.2f,%.2f,%.2f) "
                     "postPos=(%.2f,%.2f,%.2f) anchor=(%.2f,%.2f,%.2f) animDelta=%.4f anchorDelta=%.4f\n",
                     seq, mode, frozen ? 1 : 0, action, playing ? 1 : 0, double(pre.x), double(pre.y), double(pre.z),
                     double(post.x), double(post.y), double(post.z), double(r->collisionPos.x),
                     double(r->collisionPos.y), double(r->collisionPos.z), double(animDelta), double(anchorDelta));

    const bool animated = playing && (action == int32_t(ChrAction::STAND) || action == int32_t(ChrAction::ANIM) ||
                                      action == int32_t(ChrAction::TAVOINTRO));
    const bool scripted = frozen && cameraDrives;
    // Root motion moves the player only in view mode 1 with a driving camera and a body that plays
    // an animation in one of the three listed actions. Otherwise the player's position overrides
    // the prop below.
    if (!sw::HALVO_NO_INTRO_ROOTMOTION.present() && scripted && animated) {
        r->collisionPos = prop->pos;
        r->stanTile = prop->floorTile;
        setsuboffset(r->bodyModel, &prop->pos);
        return result;
    }
    // Reported once: a gap above 0.01 units on some axis means the copy below visibly shifts the
    // body.
    if (scripted && anchorDelta > 0.01f && !g_tavoBody.warnedSnap) {
        g_tavoBody.warnedSnap = true;
        std::fprintf(stderr,
                     "[TAVOVIEW][RENDER-HEALTH] intro post-tick snap moved viewer body %.3f units (act=%d "
                     "animDelta=%.3f); transform authority split\n",
                     double(anchorDelta), action, double(animDelta));
    }
    prop->pos = r->collisionPos;
    prop->floorTile = r->stanTile;
    setsuboffset(r->bodyModel, &prop->pos);
    return result;
}

// The group of what the body holds: 3 two weapons, 2 none or an item characters cannot fire, 1 a
// two-handed gun or a weapon prop without object, 0 a one-handed gun.
int32_t heldGroup(PropRecord* w0, PropRecord* w1) {
    if (w0 && w1) return 3;
    if (!w0 && !w1) return 2;
    PropRecord* w = w0 ? w0 : w1;
    if (!w->record) return 1;
    const int32_t item = chrWeaponItem(w);
    if (!tavowalkItemCheckBitflags(item, ITEM_FLAG_GUN)) return 2;
    return tavowalkItemCheckBitflags(item, ITEM_FLAG_ONE_HANDED) ? 0 : 1;
}

// The movement entry of a living body and its speed factor; turns the body while strafing.
int32_t movementEntry(PlayerRecord* r, int32_t group, float* factor) {
    // The lower of the two crouch values counts, so a forced limit crouches the body even when the
    // player has not asked for it. This path leaves bodyTurn as it is.
    const int32_t crouch = std::min(r->crouchPos, r->maxCrouchPos);
    if (crouch == 0 || crouch == 1) {
        *factor = 1.0f;
        return 5;
    }
    const float s = r->strafeSpeed;
    if (s > 0.0f) {
        if (r->bodyTurn > -kTurnMax) r->bodyTurn -= kTurnStep;
        if (entryHasAnim(firing_animation_groups[group][3])) {
            *factor = s;
            return 3;
        }
    } else if (s < 0.0f) {
        if (r->bodyTurn < kTurnMax) r->bodyTurn += kTurnStep;
        if (entryHasAnim(firing_animation_groups[group][4])) {
            *factor = -s;
            return 4;
        }
    }
    // Turning counts as movement too, so a player rotating on the spot at more than 0.05 steps
    // instead of standing still.
    const float f = r->forwardSpeed, t = std::fabs(r->yawSpeed);
    int32_t entry;
    if (f < -0.05f) {
        // Backward factors are negative, which makes the animation speed negative. With gaitMode
        // set and no turning, f = -0.6 gives entry 2 at -0.6, while f = -0.3 gives entry 1 at
        // -0.6, as entry 1 doubles the value and stops at -1.
        if (r->gaitMode && f <= -0.4f) {
            entry = 2;
            *factor = std::min(f, -t);
        } else {
            entry = 1;
            *factor = std::max(-1.0f, 2.0f * std::min(f, -t));
        }
    } else if (f > 0.05f || t > 0.05f) {
        if (r->gaitMode && f >= 0.4f) {
            entry = 2;
            *factor = std::max(f, t);
        } else {
            entry = 1;
            *factor = std::min(1.0f, 2.0f * std::max(f, t));
        }
    } else {
        entry = 0;
        *factor = 1.0f;
    }
    // Without strafing the body straightens by one step per tick; the clamp at 0 keeps a remainder
    // such as 10 from swinging past to the other side.
    if (r->bodyTurn > 0.0f) r->bodyTurn = std::max(0.0f, r->bodyTurn - kTurnStep);
    else if (r->bodyTurn < 0.0f) r->bodyTurn = std::min(0.0f, r->bodyTurn + kTurnStep);
    return entry;
}

// Another player's body, seen by the current player.
int32_t multiplayerTick(PropRecord* prop, PlayerRecord* r, ChrRecord* body, bool firstInOrder) {
    if (getPlayerCount() < 2 || r == g_CurrentPlayer) {
        hideOnScreen(prop);
        return 0;
    }
    PropRecord* w1 = chrGetEquippedWeaponProp(body, 1);
    PropRecord* w0 = chrGetEquippedWeaponProp(body, 0);
    // Advances once for each body reaching this point in the pass of the player ranked first, so
    // it counts body ticks rather than frames. Until it reaches 2, no animation is chosen and
    // attack stays null.
    if (firstInOrder) ++g_PlayerBodyTickCounter;
    ModelInstance* model = r->bodyModel;
    const AttackAnimRecord* attack = nullptr;

    if (g_PlayerBodyTickCounter >= 2) {
        FiringAnimEntry entry{};
        float factor = 1.0f;
        float aim[2] = {0.0f, 0.0f};
        if (r->isDead) {
            uint32_t offset = 0;
            // A death animation is drawn at random only until one is in bodyAnim; after that its
            // offset is recovered from the pointer, so the same one is requested every tick. While
            // a blend delays the start, each tick draws anew.
            if (!isDeathAnim(r->bodyAnim)) {
                offset = g_tavoviewTavoDeathAnimations[randomGetNext() % uint32_t(deathAnimCount())];
            } else {
                offset = uint32_t(static_cast<uint8_t*>(r->bodyAnim) - ptr_animation_table);
            }
            // The start frame of -1 marks an animation that does not loop.
            entry = {nullptr, offset, 0.5f, -1.0f, -1.0f};
        } else {
            const int32_t group = heldGroup(w0, w1);
            entry = firing_animation_groups[group][movementEntry(r, group, &factor)];
            aim[0] = r->bodyAimValues[0];
            aim[1] = r->bodyAimValues[1];
        }
        attack = entry.record;
        AnimHeader* anim = entryAnim(entry);
        const float speed = factor * entry.speedFactor;
        // The same animation can be wanted with another loop start, or without looping, so the
        // pointer alone does not show that the model already plays the entry.
        const bool loopMatches = entry.startFrame >= 0.0f ? model->looping && model->loopFrame == entry.startFrame
                                                          : !model->looping;
        if (anim && anim == model->anim && loopMatches) {
            // Only the speed is adjusted here; starting the animation again would throw it back to
            // its first frame on every change of pace.
            if (speed != r->bodyAnimSpeed) {
                modelSetAnimSpeed(model, speed, 1.0f);
                r->bodyAnimSpeed = speed;
            }
        } else if (anim && !blending(model)) {
            // A switch waits until the running blend has finished, and is tried again on the next
            // tick. The clamp turns the -1 marker into frame 0.
            modelSetAnimation(model, anim, 0, std::max(0.0f, entry.startFrame), speed, kBlendTicks);
            r->bodyAnim = anim;
            r->bodyAnimSpeed = speed;
            if (entry.startFrame >= 0.0f) modelSetAnimLooping(model, entry.startFrame, kBlendTicks);
            if (entry.endFrame >= 0.0f) modelSetAnimEndFrame(model, entry.endFrame);
        }
        // Aim is applied only once the wanted animation is the one in bodyAnim. During a delayed
        // switch the flag and these angles keep their earlier values, which belong to the
        // animation still playing.
        if (anim && r->bodyAnim == anim) {
            if (attack) {
                body->hidden &= uint16_t(~kHiddenNoAttackRecord);
                chrlvUpdateAimendbackShoulders(body, attack, w1 != nullptr, w0 != nullptr, aim[0]);
            } else {
                body->hidden |= kHiddenNoAttackRecord;
                body->aimangles[4] = aim[0];
                body->aimangles[5] = body->aimangles[6] = 0.0f;
            }
        }
        body->aimblendcount = kAimCountdown;
        body->aimangles[7] = aim[1];
    }

    prop->pos = r->collisionPos;
    prop->floorTile = r->stanTile;
    Coord3d root;
    getsuboffset(model, &root);
    // Only x and z come from the player; the root keeps the height the model already had.
    root.x = prop->pos.x;
    root.z = prop->pos.z;
    setsuboffset(model, &root);
    // The yaw is negated and the strafing turn added, in degrees, then converted: yaw 90 with
    // bodyTurn -90 gives 180 degrees, or pi.
    setsubroty(model, (360.0f - r->yaw + r->bodyTurn) * gmath::kTwoPi / 360.0f);
    body->chrflags |= kBodyFlag;
    body->action = uint8_t(ChrAction::TAVOBODY);
    body->act_attack.attackanim = attack;
    // The firing state has to be set before chrTickBeams so that this tick sees it.
    for (int32_t h = 0; h < 2; ++h) chrSetFiring(body, h, r->hands[h].firing);

    const int32_t result = chrTickBeams(prop);

    body = propBody(prop);
    for (int32_t h = 0; h < 2 && body; ++h) {
        Coord3d muzzle;
        if (chrlvGetWeaponMuzzlePos(body, h, &muzzle)) {
            r->bodyGunMuzzlePos[h] = muzzle;
            // A missed muzzle position is bridged for one frame: found in frame 100, it is kept in
            // 101, and from 102 the position from the player's own hands replaces it.
            r->bodyGunMuzzleFrame[h] = g_StageFramesRun;
        } else if (g_StageFramesRun - r->bodyGunMuzzleFrame[h] > 1) {
            r->bodyGunMuzzlePos[h] = r->hands[h].muzzleWorldPos;
        }
        r->bodyMuzzlePos[h] = r->bodyGunMuzzlePos[h];
    }
    if (body) body->hidden |= kHiddenBodyTicked;
    // Any movement made by the tick is discarded; in multiplayer the player's collision position
    // decides where the prop stands.
    prop->pos = r->collisionPos;
    prop->floorTile = r->stanTile;
    return result;
}

} // namespace

int32_t playerTickBeams(PropRecord* prop) {
    ChrRecord* body = propBody(prop);
    if (!body) {
        if (prop) hideOnScreen(prop);
        return 0;
    }
    const bool firstInOrder = playerGetShuffledRank(get_cur_playernum()) == 0;
    // Cleared in the pass of the first-ranked player, before any early return below, and set again
    // by multiplayerTick after the body has been ticked.
    if (firstInOrder) body->hidden &= uint16_t(~kHiddenBodyTicked);
    const int32_t owner = getPlayerPointerIndex(prop);
    PlayerRecord* r = owner >= 0 ? g_playerPointers[owner] : nullptr;
    if (!r || !r->bodyModel) {
        hideOnScreen(prop);
        return 0;
    }
    if (r->viewMode == 1 || get_debug_render_raster() == 0) return introTick(prop, r, body);
    return multiplayerTick(prop, r, body, firstInOrder);
}
