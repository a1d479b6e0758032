// chr_hit.cpp -- shots and blasts that reach characters: the scan of a player's shot against a chr,
// applying a queued hit, impact effects, damage by hit part and weapon, the reaction or death with its
// push, the hurt yelp and blast deaths.
#include <cmath>
#include <cstdio>
#include <functional>

#include "game/anim/anim.h"
#include "game/chr/chr_local.h"
#include "game/chr/chrlv_local.h"
#include "game/front/front_rules.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/snd/snd.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/tex/tex.h"
#include "game/trace/trace.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831855f;
constexpr int32_t kItemPunch = 1;
constexpr int32_t kPartHead = 8, kPartHeld = 100, kPartHat = 110, kPartHalf = 200, kPartQuarter = 201;
constexpr int32_t kHatRicochets = 3, kHatIsHead = 5;
constexpr uint32_t kObjFlagKeepInHand = 0x2000;
// The death whose end frame is cut short almost always.
constexpr uint32_t kAnimHeadDeath = 0x2E64;
constexpr float kHeadDeathEndFrame = 241.0f;
// The special reactions to a hit in the back.
constexpr uint32_t kAnimBackArghA = 0x4CE0, kAnimBackArghB = 0x4F14;
// Near and far effects sit this far before and beyond the hit.
constexpr float kEffectOffset = 42.0f;

constexpr int16_t metal_ricochet_SFX[] = {239, 72, 73};
constexpr int16_t kMaleYelpFirst = 134, kMaleYelps = 25;
constexpr int16_t kFemaleYelpFirst = 13, kFemaleYelps = 3;
int32_t s_maleYelp, s_femaleYelp;

ChrRecord* chrOfHit(PropRecord* prop) { return prop ? static_cast<ChrRecord*>(prop->record) : nullptr; }


const ChrAnimGroupRecord& hitRow(int32_t part) {
    for (const ChrAnimGroupRecord* r = chrAnimGroupTable; r->id != -1; ++r)
        if (r->id == part) return *r;
    return chrAnimGroupTable[0];
}

AnimHeader* headerOf(uint64_t anim) { return reinterpret_cast<AnimHeader*>(anim); }

float frameCountOf(const AnimHeader* anim) { return anim ? float(anim->frameCount) : 0.0f; }

void playAtChr(ChrRecord* chr, int16_t sound) {
    SoundHandle handle = sndPlaySfxTagged(g_musicSfxBufferPtr, sound, nullptr, __FILE__, __LINE__);
    if (chr->prop) chrobjSndCreatePostEventDefault(handle, &chr->prop->pos);
}

bool isUnaware(const ChrRecord* chr) {
    switch (ChrAction(chr->action)) {
    case ChrAction::STAND:
    case ChrAction::ANIM:
    case ChrAction::PATROL:
    case ChrAction::SURRENDER:
    // Our go-to orders carry no alert flag yet, so every GOPOS chr counts as unaware.
    case ChrAction::GOPOS: return true;
    default: return false;
    }
}

// The held weapons go with a dying chr unless their object keeps them in hand.
void dropHeldWeapons(ChrRecord* chr) {
    for (PropRecord* weapon : chr->weaponprops) {
        const auto* obj = weapon ? static_cast<const ObjectRecord*>(weapon->record) : nullptr;
        if (!obj || (obj->flags & kObjFlagKeepInHand)) continue;
        propobjSetDropped(weapon, 1);
        chr->hidden |= ChrHiddenFlag::DROP_HELD_ITEMS;
    }
}

void countDeath(ChrRecord* chr) {
    chrDropItems(chr);
    increment_num_kills_display_text_in_MP();
    if (chr->chrflags & ChrFlag::CIVILIAN) inc_cur_civilian_casualties();
    dropHeldWeapons(chr);
}

// The hit's before and after: the values kept before it, the chr's as they are now.
TraceHitEvent hitEventSince(const ChrRecord* chr, int32_t item, float damageBefore, int32_t actionBefore,
                            uint16_t hiddenBefore, uint32_t flagsBefore, float angle) {
    TraceHitEvent e{};
    e.weapon = item;
    e.before = damageBefore;
    e.after = chr->damage;
    e.max = chr->maxdamage;
    e.actionBefore = actionBefore;
    e.actionAfter = chr->action;
    e.hiddenBefore = hiddenBefore;
    e.hiddenAfter = chr->hidden;
    e.chrflagsBefore = flagsBefore;
    e.chrflagsAfter = chr->chrflags;
    e.angle = angle;
    return e;
}

void traceApply(ChrRecord* chr, int32_t initial, int32_t final, int32_t item, int32_t byPlayer, int32_t accepted,
                const char* reason, float damageBefore, int32_t actionBefore, uint16_t hiddenBefore,
                uint32_t flagsBefore, int32_t arghsBefore, float angle) {
    TraceHitEvent e = hitEventSince(chr, item, damageBefore, actionBefore, hiddenBefore, flagsBefore, angle);
    e.initial = initial;
    e.final = final;
    e.isPlayer = byPlayer;
    e.accepted = accepted;
    e.numarghsBefore = arghsBefore;
    e.numarghsAfter = chr->numarghs;
    e.numcloseBefore = e.numcloseAfter = chr->numclosearghs;
    e.preargh = chr->action == uint8_t(ChrAction::PREARGH);
    portTraceGuardHitApply(chr, reason, e);
}

// Statistics slot and hit marker of a player's hit on a body part (-1 none).
void countPlayerHit(int32_t item, int32_t part) {
    if (part == 0) return;
    if (part == 7 || part == 15) {
        inc_curplayer_hitcount_with_weapon(item, 2);
        triggerHitMarker(0);
    } else if (part == kPartHead) {
        inc_curplayer_hitcount_with_weapon(item, 1);
        triggerHitMarker(1);
    } else if (part == kPartHeld) {
        inc_curplayer_hitcount_with_weapon(item, 4);
    } else {
        inc_curplayer_hitcount_with_weapon(item, 3);
        triggerHitMarker(0);
    }
}

// The bullet impact on a held weapon or hat, by the surface class of the triangle hit.
int32_t impactOnHeld(PropRecord* held, const HitRecord* hit) {
    if (!held) return 0;
    const SurfaceTypeRecord* row = g_SurfaceTypes[chrpropSurfaceClass(hit->surface.texture)];
    if (!row || row->impactCount == 0) return 0;
    const int32_t type = row->impacts[randomGetNext() % row->impactCount];
    explosionCreateBulletImpact(&hit->surface.pos, &hit->surface.normal, type, 1, held, hit->mtxIndex, 0);
    return 1;
}

bool isDroppedWhenShot(int32_t item) {
    switch (item) {
    case 26: case 27: case 28: case 29: case 33: case 86: case 87: return true;
    default: return false;
    }
}

// Starts a death or reaction animation; a second hit in the same tick starts it without blending.
void startHitAnimation(ChrRecord* chr, AnimHeader* anim, int32_t mirror, float start, float speed, bool repeat) {
    modelSetAnimationWithMerge(chr->model, anim, mirror, start, speed, 16.0f, repeat ? 0 : 1);
}

void startArgh(ChrRecord* chr) {
    chrlvResetAim(chr);
    chr->action = uint8_t(ChrAction::ARGH);
    chr->act_argh = ArghAction{};
    chr->act_argh.hit60 = g_GlobalTimer;
    chr->sleep = 0;
}

} // namespace

// ---- Scanning a player's shot ---------------------------------------------------------------------

void chrScanShotHits(PropRecord* prop, ShotRecord* shot) {
    ChrRecord* chr = chrOfHit(prop);
    ModelInstance* model = chr ? chr->model : nullptr;
    if (!chr || !model || !shot || chr->action == uint8_t(ChrAction::DEAD)) return;
    const float size = getinstsize(model);
    if (!(prop->flags & PROPFLAG_ONSCREEN) || !(shot->threshold > prop->viewDepth - size)) return;

    float heldSize = 0.0f;
    for (PropRecord* weapon : chr->weaponprops) {
        const auto* obj = weapon ? static_cast<const ObjectRecord*>(weapon->record) : nullptr;
        if (obj && obj->model) heldSize = std::fmax(heldSize, getinstsize(obj->model));
    }
    const float radius = size + heldSize * model->scale;
    const Mtxf* root = getsubmatrix(model);
    if (!root) return;
    const Coord3d centre = {root->m[3][0], root->m[3][1], root->m[3][2]};
    if (!chrobjRayHitsSphere(&shot->viewOrigin, &shot->viewDir, &centre, radius)) return;
    if (chrGedbgTake())
        std::fprintf(stderr,
                     "[GEDBG] chrscan spherehit prop=%p chr=%p center=(%.2f,%.2f,%.2f) size=%.2f "
                     "shot_pos=(%.2f,%.2f,%.2f) shot_dir=(%.4f,%.4f,%.4f)\n",
                     static_cast<void*>(prop), static_cast<void*>(chr), centre.x, centre.y, centre.z, radius,
                     shot->viewOrigin.x, shot->viewOrigin.y, shot->viewOrigin.z, shot->viewDir.x, shot->viewDir.y,
                     shot->viewDir.z);

    JointListEntry* list = chr->jointlist;
    const bool temporary = !list;
    if (temporary) {
        list = jointlistAddModel(nullptr, model);
        for (PropRecord* weapon : chr->weaponprops) {
            auto* obj = weapon ? static_cast<ObjectRecord*>(weapon->record) : nullptr;
            if (obj && obj->model) list = jointlistAddModel(list, obj->model);
        }
        if (chrHatHitListEnabled() && chr->hatprop) {
            auto* hat = static_cast<ObjectRecord*>(chr->hatprop->record);
            if (hat && hat->model) list = jointlistAddModel(list, hat->model);
        }
        if (chrGedbgTake())
            std::fprintf(stderr, "[GEDBG] chrscan temp_list prop=%p list=%p\n", static_cast<void*>(prop),
                         static_cast<void*>(list));
    }

    JointListEntry* cursor = list;
    ModelInstance* hitModel = nullptr;
    ModelNode* node = nullptr;
    int32_t part = jointlistFindFirstShotHit(&cursor, &shot->viewOrigin, &shot->viewDir, &hitModel, &node);
    if (chrGedbgTake())
        std::fprintf(stderr, "[GEDBG] chrscan coarse prop=%p result=%d model=%p node=%p head=%p\n",
                     static_cast<void*>(prop), part, static_cast<void*>(hitModel), static_cast<void*>(node),
                     static_cast<void*>(list));
    SurfaceHit surface{};
    surface.texture = -1;
    int32_t mtxIndex = -1;
    ModelNode* hitNode = nullptr;
    while (part == kPartHeld || part == kPartHat) {
        if (chrobjTestRayAgainstModel(hitModel, node, &shot->viewOrigin, &shot->viewDir, &surface, &mtxIndex,
                                      &hitNode)) {
            if (chrGedbgTake())
                std::fprintf(stderr, "[GEDBG] chrscan polyhit prop=%p hr=%d model=%p node=%p hit_node=%p mtx=%d tex=%d\n",
                             static_cast<void*>(prop), part, static_cast<void*>(hitModel), static_cast<void*>(node),
                             static_cast<void*>(hitNode), mtxIndex, surface.texture);
            break;
        }
        if (chrGedbgTake())
            std::fprintf(stderr, "[GEDBG] chrscan polymiss prop=%p hr=%d model=%p node=%p\n", static_cast<void*>(prop),
                         part, static_cast<void*>(hitModel), static_cast<void*>(node));
        part = probably_damage_detail_blood_effect_related(&cursor, &shot->viewOrigin, &shot->viewDir, &hitModel,
                                                           &node);
    }

    if (part > 0) {
        const Mtxf* at = modelFindNodeMtx(hitModel, node, 0);
        float depth = prop->viewDepth;
        if (at) {
            const float dx = at->m[3][0] - shot->viewOrigin.x, dy = at->m[3][1] - shot->viewOrigin.y,
                        dz = at->m[3][2] - shot->viewOrigin.z;
            depth = -(std::sqrt(dx * dx + dy * dy + dz * dz) * shot->viewDir.z + shot->viewOrigin.z);
        }
        if (chrGedbgTake())
            std::fprintf(stderr, "[GEDBG] chrscan result prop=%p hr=%d model=%p node=%p thresh=%.2f\n",
                         static_cast<void*>(prop), part, static_cast<void*>(hitModel), static_cast<void*>(node),
                         shot->threshold);
        if (shot->threshold > depth)
            chrpropShotQueueInsert(shot, prop, depth, uint32_t(part), node, &surface, mtxIndex, hitNode, hitModel, 1, 0);
    }
    // The shot goes on past the chr: a near miss it hears.
    if (shot->threshold > prop->viewDepth) {
        chr->chrflags |= ChrFlag::NEAR_MISS;
        ++chr->numclosearghs;
    }
    if (temporary) jointlistRelease(list);
}

// ---- Applying a queued hit -----------------------------------------------------------------------

int32_t chrApplyShotHit(ShotRecord* shot, HitRecord* hit) {
    ChrRecord* chr = hit ? chrOfHit(hit->prop) : nullptr;
    if (!shot || !chr) return 0;
    const int32_t part = int32_t(hit->hitPart);
    const float dz = shot->viewDir.z != 0.0f ? shot->viewDir.z : -1.0f;
    Coord3d h = {shot->viewOrigin.x - shot->viewDir.x * hit->distance / dz,
                 shot->viewOrigin.y - shot->viewDir.y * hit->distance / dz, shot->viewOrigin.z - hit->distance};
    const float len = std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z);
    Coord3d nearPt = h;
    if (len > 0.0f) {
        const float k = 1.0f - kEffectOffset / len;
        nearPt = {h.x * k, h.y * k, h.z * k};
    }
    if (const Mtxf* camToWorld = currentPlayerGetMatrix10D4()) mtx4TransformVecInPlace(camToWorld, &nearPt);
    gunSetHandsBeamEnd(&nearPt);
    recall_joy2_hits_edit_detail_edit_flag(shot->weapon, hit->prop, hit->surface.texture);
    chrCreateHitEffects(hit->prop, part, &h, &nearPt);

    if (!handles_shot_actors(chr, part, &shot->worldDir, shot->weapon, 1)) {
        if (chrGedbgTake())
            std::fprintf(stderr, "[GEDBG] chrapply rejected prop=%p hr=%d weapon=%d\n", static_cast<void*>(hit->prop),
                         part, shot->weapon);
        return 0;
    }
    if (chrGedbgTake())
        std::fprintf(stderr, "[GEDBG] chrapply accepted prop=%p hr=%d weapon=%d damage=%.2f/%.2f\n",
                     static_cast<void*>(hit->prop), part, shot->weapon, chr->damage, chr->maxdamage);

    int32_t kind = 3, made = 0;
    if (part == kPartHeld) {
        kind = 1;
        for (PropRecord* weapon : chr->weaponprops) {
            auto* obj = weapon ? static_cast<WeaponObject*>(weapon->record) : nullptr;
            if (!obj || !hit->model || obj->base.model != hit->model) continue;
            if (isDroppedWhenShot(obj->weaponnum)) {
                propobjSetDropped(weapon, 1);
                chr->hidden |= ChrHiddenFlag::DROP_HELD_ITEMS;
                float pos[3] = {weapon->pos.x, weapon->pos.y, weapon->pos.z};
                maybe_detonate_object(&obj->base, tavowalkItemGetDestructionAmount(obj->weaponnum), pos,
                                      obj->weaponnum, get_cur_playernum());
            } else {
                made |= impactOnHeld(weapon, hit);
            }
        }
    } else if (part == kPartHat) {
        kind = 2;
        made = impactOnHeld(chr->hatprop, hit);
    } else if (hit->model && hit->node) {
        const Mtxf* nodeMtx = modelFindNodeMtx(hit->model, hit->node, 0);
        if (nodeMtx) {
            const float half = getjointsize(hit->model, hit->node) * 0.5f;
            Coord3d p = {h.x + (h.x - nodeMtx->m[3][0]) * 0.5f - half * shot->viewDir.x,
                         h.y + (h.y - nodeMtx->m[3][1]) * 0.5f - half * shot->viewDir.y,
                         h.z + (h.z - nodeMtx->m[3][2]) * 0.5f - half * shot->viewDir.z};
            Mtxf inverse;
            matrix_4x4_invert_uniform(nodeMtx, &inverse);
            mtx4TransformVecInPlace(&inverse, &p);
            chrApplyDetailNearHit(hit->model, part, hit->node, &p);
        }
    }
    portTraceGuardHitImpact(chr, part, shot->weapon, kind, made, hit->mtxIndex);
    return 1;
}

void chrCreateHitEffects(PropRecord* prop, int32_t hitPart, const Coord3d* hitPos, const Coord3d* nearPos) {
    const ChrAnimGroupRecord& row = hitRow(hitPart);
    const int32_t room = prop && prop->floorTile ? getTileRoom(prop->floorTile) : 0;
    if (row.farType != 0 && !(randomGetNext() & 4)) {
        const float len = std::sqrt(hitPos->x * hitPos->x + hitPos->y * hitPos->y + hitPos->z * hitPos->z);
        if (len < 0.001f) return;
        const float k = 1.0f + kEffectOffset / len;
        Coord3d far = {hitPos->x * k, hitPos->y * k, hitPos->z * k};
        if (const Mtxf* camToWorld = currentPlayerGetMatrix10D4()) mtx4TransformVecInPlace(camToWorld, &far);
        create_bullet_spark(&far, row.farType, float(row.farSize), room);
    }
    if (row.nearType != 0) create_bullet_spark(nearPos, row.nearType, float(row.nearSize), room);
}

// ---- Taking a hit ----------------------------------------------------------------------------------

int32_t handles_shot_actors(ChrRecord* chr, int32_t hitpart, const Coord3d* direction, int32_t item, int32_t byPlayer) {
    if (!chr || !chr->prop || !direction) return 0;
    const int32_t initial = hitpart;
    const float damageBefore = chr->damage;
    const int32_t actionBefore = chr->action;
    const uint16_t hiddenBefore = chr->hidden;
    const uint32_t flagsBefore = chr->chrflags;
    const int32_t arghsBefore = chr->numarghs;

    if (hitpart == kPartHat) {
        const int32_t cls = chr->hatprop ? get_hat_model(chr->hatprop) : -1;
        if (chr->hatprop && cls == kHatIsHead) {
            hitpart = kPartHead;
            if (byPlayer) {
                inc_curplayer_hitcount_with_weapon(item, 1);
                triggerHitMarker(1);
            }
        } else {
            if (chr->hatprop && cls == kHatRicochets) {
                playAtChr(chr, metal_ricochet_SFX[randomGetNext() % 3]);
            } else if (chr->hatprop) {
                propobjSetDropped(chr->hatprop, 4);
                chr->hidden |= ChrHiddenFlag::DROP_HELD_ITEMS;
            }
            if (byPlayer) inc_curplayer_hitcount_with_weapon(item, 5);
        }
    } else if (byPlayer) {
        countPlayerHit(item, hitpart);
    }

    ++chr->numarghs;
    chr->chrflags |= ChrFlag::HAS_BEEN_HIT;
    if (chr->chrflags & ChrFlag::INVINCIBLE) {
        chrSetHiddenToRandom(chr);
        traceApply(chr, initial, hitpart, item, byPlayer, 0, "invincible", damageBefore, actionBefore, hiddenBefore,
                   flagsBefore, arghsBefore, 0.0f);
        return 0;
    }
    if (chr->action == uint8_t(ChrAction::DIE) || chr->action == uint8_t(ChrAction::DEAD)) {
        traceApply(chr, initial, hitpart, item, byPlayer, 1, "dying", damageBefore, actionBefore, hiddenBefore,
                   flagsBefore, arghsBefore, 0.0f);
        return 1;
    }

    float t = tavowalkItemGetDestructionAmount(item);
    if (byPlayer && getPlayerCount() == 1) t *= g_AiHealthModifier;
    const float angle = gmath::wrapAngle(gmath::atan2f(-direction->x, -direction->z) - getsubroty(chr->model));

    int32_t factorPart = hitpart;
    if (hitpart == kPartHalf) {
        t *= 0.5f;
        factorPart = 15;
    } else if (hitpart == kPartQuarter) {
        t *= 0.25f;
        factorPart = 15;
    }
    if (item == kItemPunch && !isUnaware(chr)) {
        if (angle < 1.0471976f || angle > 5.2359877f) t *= 0.125f;
        else if (angle < 2.0943952f || angle > 4.1887903f) t *= 0.25f;
        else t *= 0.5f;
    }
    if (factorPart == kPartHead) t *= 4.0f;
    else if (factorPart == 15) t *= 2.0f;
    else if (factorPart == kPartHeld || factorPart == kPartHat) t = 0.0f;

    if (chr->prop->type == kPropPlayer) {
        const int32_t shooter = get_cur_playernum();
        const int32_t victim = getPlayerPointerIndex(chr->prop);
        if (victim >= 0) {
            set_cur_player(victim);
            record_damage_kills(t * 0.125f, direction->x, direction->z, shooter, 1);
            set_cur_player(shooter);
        }
    } else {
        chr->damage += t;
        chr->chrflags |= ChrFlag::DAMAGED;
        float frame = -1.0f;
        if (chr->damage < 0.0f && !chrHitWaitsForRoll(chr, &frame)) {
            chrSetHiddenToRandom(chr);
            if (byPlayer) triggerHitMarker(2);
            traceApply(chr, initial, hitpart, item, byPlayer, 0, "armour", damageBefore, actionBefore, hiddenBefore,
                       flagsBefore, arghsBefore, angle);
            return 0;
        }
    }

    if (hitpart != kPartHat) {
        play_sound_for_shot_actor(chr);
        float frame = -1.0f;
        if (chrHitWaitsForRoll(chr, &frame)) {
            if (frame >= 0.0f) modelSetAnimEndFrame(chr->model, frame);
            chr->action = uint8_t(ChrAction::PREARGH);
            chr->act_preargh = PreArghAction{*direction, angle, hitpart, item};
            chr->sleep = 0;
        } else {
            triggered_on_shot_hit(chr, direction, angle, hitpart, item);
        }
    }
    traceApply(chr, initial, hitpart, item, byPlayer, 1, "taken", damageBefore, actionBefore, hiddenBefore,
               flagsBefore, arghsBefore, angle);
    return 1;
}

int32_t chrHitWaitsForRoll(ChrRecord* chr, float* frame) {
    if (!chr) return 0;
    if (chr->action == uint8_t(ChrAction::PREARGH)) return 1;
    if (chr->action != uint8_t(ChrAction::ATTACKROLL)) return 0;
    const AttackAnimRecord* rec = chr->act_attack.attackanim;
    if (!rec) return 0;
    float until;
    if (chr->act_attack.rollfire) {
        const std::less<const AttackAnimRecord*> before;
        if (before(rec, &attack_roll_animation_table[4]) || before(&attack_roll_animation_table[7], rec)) return 0;
        until = rec->turnuntil > rec->endframe ? rec->endframe : rec->turnuntil - 8.0f;
    } else {
        until = rec->turnuntil - 8.0f;
    }
    if (!(until > objecthandlerGetModelField28(chr->model))) return 0;
    if (frame) *frame = until;
    return 1;
}

void triggered_on_shot_hit(ChrRecord* chr, const Coord3d* direction, float angle, int32_t hitpart, int32_t item) {
    if (!chr || !chr->prop || !chr->model || !direction) return;
    if (chr->prop->type == kPropPlayer && getPlayerCount() > 1) return;
    const float damageBefore = chr->damage;
    const int32_t actionBefore = chr->action;
    const uint16_t hiddenBefore = chr->hidden;
    const uint32_t flagsBefore = chr->chrflags;

    const bool repeat = chr->action == uint8_t(ChrAction::ARGH) && chr->act_argh.hit60 == g_GlobalTimer;
    const ChrAnimGroupRecord* row = &hitRow(hitpart);
    const float rating = float(chr->arghrating);
    const float R = (100.0f - rating) * get_K44_reaction_speed() + rating;

    if (chr->damage >= chr->maxdamage) {
        const ChrHitAnim* entry = nullptr;
        bool wall = false;
        if ((angle < 1.5707964f || angle > 4.712389f) && randomGetNext() % 20 == 0) {
            const float behind = getsubroty(chr->model) + kPi;
            const float tilt = 10.0f * kPi / 180.0f;
            const float left = chrlvPathingCollisionOwnBand(chr->prop, behind + tilt, 150.0f);
            const float right = chrlvPathingCollisionOwnBand(chr->prop, behind - tilt, 150.0f);
            if (left < 150.0f && right < 150.0f && std::fabs(left - right) < 10.0f && chrWallDeathCount > 0) {
                entry = &chrWallDeathList[randomGetNext() % uint32_t(chrWallDeathCount)];
                chr->width = 10.0f;
                wall = true;
            }
        }
        if (!entry && row->list1 && row->count1 > 0) entry = &row->list1[randomGetNext() % uint32_t(row->count1)];
        if (entry) {
            AnimHeader* anim = headerOf(entry->anim);
            chrlvResetAim(chr);
            chr->action = uint8_t(ChrAction::DIE);
            chr->act_die = DieAction{};
            chr->act_die.thudframe1 = entry->thud1;
            chr->act_die.thudframe2 = entry->thud2;
            chr->sleep = 0;
            startHitAnimation(chr, anim, entry->mirror, 0.0f, entry->speed, repeat);
            if (anim && anim == chrlvAnim(kAnimHeadDeath)) {
                if (randomGetNext() % 100 != 0) modelSetAnimEndFrame(chr->model, kHeadDeathEndFrame);
            } else if (entry->endFrame >= 0.0f) {
                modelSetAnimEndFrame(chr->model, entry->endFrame);
            }
            if (!wall) {
                float force = tavowalkItemGetForceOfImpact(item);
                if (force > 0.0f && entry->push) {
                    chr->act_die.pushtime = 90.0f * force / 6.0f;
                } else if (force <= 0.0f && (chr->chrflags & ChrFlag::PUSH_ON_DEATH) && entry->push) {
                    force = 6.0f;
                    chr->act_die.pushtime = 90.0f;
                }
                chr->act_die.pushspeed = {direction->x * force, direction->y * force, direction->z * force};
                chr->act_die.pushelapsed = 0.0f;
            }
        }
        countDeath(chr);
    } else if (hitpart == 7 && angle > 2.3561945f && angle < 3.926991f && randomGetNext() % 5 < 2) {
        startArgh(chr);
        const uint32_t r = randomGetNext() % 5;
        const bool first = randomGetNext() & 1;
        const int32_t mirror = int32_t(randomGetNext() & 1);
        AnimHeader* anim = chrlvAnim(first ? kAnimBackArghA : kAnimBackArghB);
        startHitAnimation(chr, anim, mirror, first ? 10.0f : 0.0f, 0.5f, repeat);
        const float last = frameCountOf(anim) - 1.0f;
        float end;
        if (r == 4) end = last + R * (8.0f - last) / 100.0f;
        else if (r < 2) end = first ? -26.0f * R / 100.0f + 34.0f : -29.0f * R / 100.0f + 37.0f;
        else end = first ? -63.0f * R / 100.0f + 71.0f : -62.0f * R / 100.0f + 70.0f;
        modelSetAnimEndFrame(chr->model, end);
    } else {
        if (hitpart == 9 && chr->weaponprops[1]) row = &hitRow(10);
        else if (hitpart == 12 && chr->weaponprops[0]) row = &hitRow(13);
        if (row->list2 && row->count2 > 0) {
            const ChrHitAnim& u = row->list2[randomGetNext() % uint32_t(row->count2)];
            AnimHeader* anim = headerOf(u.anim);
            startArgh(chr);
            startHitAnimation(chr, anim, u.mirror, 0.0f, u.speed, repeat);
            const float e = u.endFrame >= 0.0f ? u.endFrame : frameCountOf(anim) - 1.0f;
            modelSetAnimEndFrame(chr->model, e + R * (8.0f - e) / 100.0f);
        }
    }
    TraceHitEvent e = hitEventSince(chr, item, damageBefore, actionBefore, hiddenBefore, flagsBefore, angle);
    e.initial = e.final = hitpart;
    portTraceGuardHitAnimation(chr, e);
}

void play_sound_for_shot_actor(ChrRecord* chr) {
    if (!chr || !chr->prop) return;
    const int32_t player = chr->prop->type == kPropPlayer ? getPlayerPointerIndex(chr->prop) : -1;
    if (player >= 0 && playerGetNoYelp(player)) return;
    bool female;
    if (player >= 0 && getPlayerCount() > 1) female = get_player_mp_char_gender(player) == 0;
    else female = chr->bodynum >= 0 && chr->bodynum < CHR_MODEL_ROWS && !c_item_entries[chr->bodynum].male;
    int16_t sound;
    if (female) {
        sound = int16_t(kFemaleYelpFirst + s_femaleYelp);
        s_femaleYelp = (s_femaleYelp + 1) % kFemaleYelps;
    } else {
        sound = int16_t(kMaleYelpFirst + s_maleYelp);
        s_maleYelp = (s_maleYelp + 1) % kMaleYelps;
    }
    playAtChr(chr, sound);
}

// ---- Blasts -----------------------------------------------------------------------------------------

int32_t chrlvExplosionDamage(ChrRecord* chr, const Coord3d* from, float amount, int32_t withSound) {
    if (!chr || !chr->prop || !from) return 0;
    if (chr->action == uint8_t(ChrAction::DIE) || chr->action == uint8_t(ChrAction::DEAD)) return 0;
    chr->chrflags |= ChrFlag::HAS_BEEN_HIT;
    if (chr->chrflags & ChrFlag::INVINCIBLE) return 0;
    ++chr->numarghs;
    chr->chrflags |= ChrFlag::HAS_BEEN_HIT | ChrFlag::DAMAGED;
    chr->damage += amount;
    if (!(chr->damage > 0.0f)) return 0;

    chr->damage = chr->maxdamage;
    Coord3d d = {chr->prop->pos.x - from->x, chr->prop->pos.y - from->y, chr->prop->pos.z - from->z};
    float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (len == 0.0f) {
        d = {0.0f, 0.0f, 1.0f};
        len = 1.0f;
    }
    const float throwSpeed = 5.0f * amount / len;
    chr->fallspeed = {d.x * throwSpeed, d.y * throwSpeed, d.z * throwSpeed};

    const float facing = chr->model ? getsubroty(chr->model) : 0.0f;
    int32_t sector = int32_t(gmath::wrapAngle(gmath::atan2f(d.x, d.z) - facing) * 8.0f / kTwoPi + 0.5f);
    if (sector >= 8) sector = 0;
    const ChrBlastSector& list = explosion_animation_table[sector];
    const ChrBlastDeath& rec = chrBlastDeathRecords[list.records[randomGetNext() % uint32_t(list.count)]];

    chrlvResetAim(chr);
    chr->action = uint8_t(ChrAction::DIE);
    chr->act_die = DieAction{};
    chr->act_die.thudframe1 = rec.thudFrame;
    chr->act_die.thudframe2 = -1.0f;
    chr->sleep = 0;
    if (rec.anim) {
        modelSetAnimation(chr->model, headerOf(rec.anim), rec.mirror, rec.startFrame, rec.speed, 8.0f);
        if (rec.endFrame >= 0.0f) modelSetAnimEndFrame(chr->model, rec.endFrame);
    }
    if (withSound) play_sound_for_shot_actor(chr);
    countDeath(chr);
    return 1;
}
