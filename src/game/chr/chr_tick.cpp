// chr_tick.cpp -- the character tick: action, animation and root motion with collision and floor
// following, held items, visibility and joint matrices with aim and flinch; the animation rate, the
// hearing test and the animation debug mode.
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "game/anim/anim.h"
#include "game/chr/chr_local.h"
#include "game/bg/bg.h"
#include "game/chr/chr.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/stan/stan.h"
#include "platform/config/config.h"
#include "game/trace/trace.h"
#include "platform/env/switches.h"
#include "renderer/gfx_public.h"

namespace {

// Advances one character per call of chrTickBeams: the action runs first, then the animation step,
// aim and flinch, held items, and finally visibility and drawing data. chrRootMoveCallback turns a
// proposed root step into one that collision and the floor allow, using chrMoveWithCollision for
// the horizontal part and a filter or gravity for the height. While joint matrices are built,
// s_boneChr and g_aimBoneCallback carry the current chr to chrAimBoneCallback, so that work cannot
// be nested. The debug globals replace the action with a chosen animation and can hold or
// single-step time.
constexpr uint8_t kObjKey = 4;
constexpr uint32_t kObjFlagNotDropped = 0x00002000;
constexpr int32_t kCollisionTypes = 31;
// Height a chr steps over; its collision band starts there.
constexpr float kStep = 20.0f;
constexpr float kTwoPi = 6.2831855f;
// The ground filter keeps nine tenths a tick; its tenth is two units of the last place above 0.1, and
// that exact float is what keeps smoothed heights where the game has them.
constexpr float kGroundKeep = 0.9f;
constexpr float kGroundTenth = 0.100000016f;
static_assert(std::bit_cast<uint32_t>(kGroundTenth) == 0x3DCCCCCF);
constexpr float kSlideStop = 0.1f;
// Files that give no size are registered with this much display-list space.
constexpr size_t kUnsizedModelBytes = 131072;
constexpr float kTorsoPitchUp = 1.0471976f;    // 60 degrees
constexpr float kTorsoPitchDown = -0.8726646f; // -50 degrees
// Peak flinch angles, 15 degrees of turn and 10 of roll, which chrGetFlinchFactor scales over the
// flinch.
constexpr float kFlinchTurn = kTwoPi * 15.0f / 360.0f;
constexpr float kFlinchRoll = kTwoPi * 10.0f / 360.0f;
constexpr float kGormArmScale = 2.5f;
constexpr float kRateRampTicks = 600.0f;
constexpr int32_t kAnimDebugEntries = 256;
constexpr uint16_t kFlinchBits = ChrHiddenFlag::FLINCH_YAW_A | ChrHiddenFlag::FLINCH_YAW_B |
                                 ChrHiddenFlag::FLINCH_ROLL_A | ChrHiddenFlag::FLINCH_ROLL_B;
// Trace limits.
constexpr int32_t kStanFixLines = 5, kMoveLines = 10, kPhysicsLines = 30, kProbeLines = 600, kProbeAggEvery = 256;

ChrRecord* s_boneChr; // the chr whose matrices are being built

// The record is untyped, so the prop's type is checked before the cast. The record must also point
// back at the prop; otherwise the answer is null.
ChrRecord* chrOf(PropRecord* prop) {
    // A player's prop carries its third-person body as a chr.
    if (!prop || (prop->type != kPropChr && prop->type != kPropPlayer)) return nullptr;
    auto* chr = static_cast<ChrRecord*>(prop->record);
    return chr && chr->prop == prop ? chr : nullptr;
}

// Casts without looking at the prop's type, so callers must already know that the prop carries an
// object.
ObjectRecord* objectOf(PropRecord* prop) { return prop ? static_cast<ObjectRecord*>(prop->record) : nullptr; }

bool isPlayerBody(const PropRecord* prop) {
    for (PlayerRecord* p : g_playerPointers)
        if (p && p->prop == prop) return true;
    return false;
}

bool viewFrozen() { return g_CurrentPlayer && g_CurrentPlayer->viewMode == 1; }

// A magic traveller that was active last frame holds still while the view is frozen.
bool heldByFrozenView(const ChrRecord* chr) {
    // The travel data of an action is read only while that action is the current one.
    const uint8_t a = chr->action;
    uint8_t mode = 0;
    if (a == uint8_t(ChrAction::PATROL)) mode = chr->act_patrol.travel.mode;
    else if (a == uint8_t(ChrAction::GOPOS)) mode = chr->act_gopos.travel.mode;
    else return false;
    return mode == TRAVEL_MODE_MAGIC && (chr->hidden & ChrHiddenFlag::ACTIVE_LAST_FRAME) && viewFrozen();
}

bool debugOn() { return sw::HALVO_DEBUG.present(); }

// ---- Collision move ----

bool sameXZ(const Coord3d& a, const Coord3d& b) { return a.x == b.x && a.z == b.z; }

// One starting point and tile for several candidate targets. clear() works on copies of the tile,
// so a failed candidate leaves the next one the same start.
struct MoveTest {
    ChrRecord* chr;
    StanTile* tile;
    const Coord3d* from;
    // Line and volume clear to `to`: the tile it ends on, else null.
    StanTile* clear(const Coord3d& to) const {
        const float top = kStep + (chr->height - kStep);
        StanTile* t = tile;
        if (!stanTestLineFollowFloor(&t, from->x, from->z, to.x, to.z, kCollisionTypes, top, kStep)) return nullptr;
        // The volume test gets its own copy because it may move the pointer, while the result must
        // be the tile the line ended on.
        StanTile* at = t;
        if (stanTestVolume(&at, to.x, to.z, chr->width, kCollisionTypes, top, kStep) != STAN_CLEAR) return nullptr;
        // Null means blocked to the callers, so a clear move that ends without a tile reports the
        // starting tile.
        return t ? t : tile;
    }
};

// ---- The tick's traces ----

// Without limit while HALVO_VERBOSE is on.
LogBudget s_physicsLines{LogArea::Game, "chr_physics", kPhysicsLines};

void tracePhysics(ChrRecord* chr, int32_t visible) {
    if (!debugOn()) return;
    s_physicsLines.setLines(sw::HALVO_VERBOSE.on() ? -1 : kPhysicsLines);
    if (!s_physicsLines.take()) return;
    const PropRecord* p = chr->prop;
    std::fprintf(stderr,
                 "[CHR_PHY] chr=%p pos=(%.1f,%.1f,%.1f) ground=%.1f manground=%.1f stan=%p room=%d visible=%d "
                 "field_20=%p chrflags=0x%X qzofd=%p\n",
                 static_cast<void*>(chr), p->pos.x, p->pos.y, p->pos.z, chr->ground, chr->manground,
                 static_cast<void*>(p->floorTile), p->floorTile ? p->floorTile->room : -1, visible,
                 static_cast<void*>(chr->jointlist), chr->chrflags,
                 chr->model ? static_cast<void*>(chr->model->header) : nullptr);
    std::fflush(stderr);
}

// over counts chrs seen by a frustum but not by the rooms, under the reverse; together they make
// up disagree.
struct ProbeCounts {
    long samples = 0, disagree = 0, over = 0, under = 0, viewerDisagree = 0;
};

// Compares the room answer with the frusta of all players and with the current player's view
// alone. It only logs: the first 600 samples get a line each, and every 256th sample adds the
// running totals.
void traceVisibilityProbe(ChrRecord* chr, int32_t byRooms, int32_t room0) {
    static ProbeCounts s;
    PropRecord* prop = chr->prop;
    const float size = getinstsize(chr->model);
    const int32_t byFrusta = chrBeamsFrustumVisibleUnion(prop, &prop->pos, size);
    const int32_t byViewer = chrobjPropIsVisible(prop, &prop->pos, size, 0);
    const int32_t disagree = byFrusta != byRooms;
    ++s.samples;
    if (disagree) {
        ++s.disagree;
        if (byFrusta) ++s.over;
        else ++s.under;
    }
    if (byViewer != byRooms) ++s.viewerDisagree;
    if (s.samples <= kProbeLines) {
        std::fprintf(stderr,
                     "[VIS_PROBE] chr=%d type=%d viewer=%d room0=%d room_rendered=%d frustum_union=%d disagree=%d "
                     "dir=%s pos=(%.1f,%.1f,%.1f) inst=%.1f\n",
                     chr->chrnum, prop->type, get_cur_playernum(), room0, byRooms, byFrusta, disagree,
                     !disagree ? "-" : byFrusta ? "over" : "under", prop->pos.x, prop->pos.y, prop->pos.z, size);
    }
    if (s.samples % kProbeAggEvery == 0) {
        std::fprintf(stderr,
                     "[VIS_PROBE_AGG] samples=%ld disagree=%ld over=%ld under=%ld viewer_disagree=%ld players=%d\n",
                     s.samples, s.disagree, s.over, s.under, s.viewerDisagree, getPlayerCount());
    }
    std::fflush(stderr);
}

// Visible when a room of the prop is drawn this frame.
int32_t visibleByRooms(PropRecord* prop, int32_t* room0) {
    int32_t rooms[4];
    chraiGetPropRoomIds(prop, rooms);
    *room0 = rooms[0];
    // A room of -1 ends the list, while other numbers out of range are passed over.
    for (int32_t i = 0; i < 4 && rooms[i] != -1; ++i)
        if (rooms[i] >= 0 && rooms[i] < g_MaxNumRooms && getROOMID_isRendered(rooms[i])) return 1;
    return 0;
}

// Accepts null so that empty hands and a missing hat can be passed straight in.
void clearOnScreen(PropRecord* prop) {
    if (prop) prop->flags &= uint8_t(~PROPFLAG_ONSCREEN);
}

// The matrices, shade, depth, renderer regions and joint list of a visible chr; false when the frame
// has no room for its matrices.
bool prepareVisible(ChrRecord* chr) {
    PropRecord* prop = chr->prop;
    ModelInstance* model = chr->model;
    // These flags are set before anything can fail. On failure chrTickBeams takes the on-screen
    // flag back, but WAS_ON_SCREEN stays set.
    prop->flags |= PROPFLAG_ONSCREEN;
    chr->chrflags |= ChrFlag::WAS_ON_SCREEN;
    Mtxf* worldToCam = camGetWorldToScreenMtxf();
    ModelRenderContext ctx{};
    ctx.baseMtx = worldToCam;
    int32_t count = 0;
    if (model->header) {
        count = modelGetRenderPosCount(model);
        if (count > 0) {
            ctx.mtxList = modelAllocRenderPos(model);
            if (!ctx.mtxList) {
                // Leaves no matrix pointer from an earlier frame on the model.
                model->renderPos = nullptr;
                return false;
            }
            chrCalcJointMatrices(chr, &ctx);
        }
    }
    update_color_shading(chr->shadecol, chr->nextcol);
    prop->viewDepth = modelGetRootViewDepth(model);
    // With a camera matrix, the depth comes from the prop's position instead of the model root.
    // The camera looks down negative z, so a camera-space z of -250 gives a depth of 250.
    if (worldToCam) {
        Coord3d v = prop->pos;
        mtx4TransformVecInPlace(worldToCam, &v);
        prop->viewDepth = -v.z;
    }
    if (ModelFileHeader* header = model->header) {
        gfx_register_guard_dl_region(header->fileData, header->fileSize ? size_t(header->fileSize) : kUnsizedModelBytes);
        if (count > 0 && model->renderPos) gfx_register_guard_matrix_region(model->renderPos, size_t(count) * sizeof(Mtxf));
    }
    chr->jointlist = jointlistAddModel(nullptr, model);
    // Held items, and the hat when its switch is on, join the same joint list only if the model
    // has an animation.
    if (objecthandlerGetModelAnim(model)) {
        chrobjPrepareHeldItemRender(prop, 0, &chr->jointlist);
        chrobjPrepareHeldItemRender(prop, 1, &chr->jointlist);
        if (chrHatHitListEnabled()) chrobjPrepareHeldItemRender(prop, 2, &chr->jointlist);
    }
    return true;
}

// A flinch runs its counter up to CHR_FLINCH_TICKS and then ends, freeing the chr to flinch again.
void advanceFlinch(ChrRecord* chr) {
    if (chr->flinchcount < 0) return;
    // The sum is formed in 32 bits, so a long frame cannot wrap the 8-bit counter before the
    // comparison.
    const int32_t next = int32_t(chr->flinchcount) + g_ClockTimer;
    if (next >= CHR_FLINCH_TICKS) {
        chr->flinchcount = -1;
        chr->hidden &= uint16_t(~kFlinchBits);
    } else {
        chr->flinchcount = int8_t(next);
    }
}

} // namespace

// While set, chrTickBeams skips chrlvActionTick and shows the selected table entry instead.
int32_t g_AnimDebugOn;

// ---- The tick ----

int32_t chrTickBeams(PropRecord* prop) {
    ChrRecord* chr = chrOf(prop);
    if (!chr) return 0;
    // A result of 1 reports that the chr is going away. The sounds are stopped first, here and
    // again below if the action itself asks for removal.
    if (chr->hidden & ChrHiddenFlag::REMOVE) {
        disable_sounds_attached_to_player_then_something(prop);
        return 1;
    }
    if (!chr->model) return 0;

    const uint32_t leave = ChrFlag::CHRFLAG_HIDDEN | ChrFlag::CHRFLAG_TICK_WHEN_HIDDEN;
    // Of the two bits, only HIDDEN without TICK_WHEN_HIDDEN skips the action. A hidden chr with
    // both bits set still runs it.
    if ((chr->chrflags & leave) != ChrFlag::CHRFLAG_HIDDEN) {
        if (!g_AnimDebugOn) {
            chrlvActionTick(chr);
            if (chr->hidden & ChrHiddenFlag::REMOVE) {
                disable_sounds_attached_to_player_then_something(prop);
                return 1;
            }
            // The action can also take the model away, and everything below uses it.
            if (!chr->model) return 1;
        } else if (g_AnimationTablePointerCountRelated >= 0 && g_AnimationTablePointerCountRelated < kAnimDebugEntries &&
                   g_AnimationTablePointerCountRelated <= ANIM_PTRS1_ENTRIES) {
            const uint64_t entry = animation_table_ptrs1[g_AnimationTablePointerCountRelated];
            auto* anim = reinterpret_cast<AnimHeader*>(uintptr_t(entry));
            // Setting the animation only when it differs lets it play on; otherwise it would be
            // set anew on every tick.
            if (entry && entry != ANIM_PLACEHOLDER && anim != objecthandlerGetModelAnim(chr->model))
                modelSetAnimation(chr->model, anim, 0, 0.0f, 0.5f, 0.0f);
        }
    }

    int32_t ticks = g_ClockTimer;
    // Under manual stepping, time stands still unless the step control is down, and then moves one
    // tick per call whatever the frame length.
    if (g_AnimDebugManualStep) ticks = g_AnimDebugStepPressed ? 1 : 0;
    chrAnimStep(chr, ticks);

    if (!prop->floorTile) prop->floorTile = stanFindTileBelowPoint(&prop->pos, nullptr, nullptr);

    // Weapons marked for freeing go before this tick's dropping, firing and drawing.
    for (PropRecord* held : chr->weaponprops) {
        ObjectRecord* obj = objectOf(held);
        if (obj && (obj->runtimeflags & OBJ_RUNTIME_FREE_NEXT_TICK)) objFreePermanently(obj, 1);
    }

    // A chr still blending into its stand counts as active, because the merge weight is not yet
    // zero. A player's body is flagged active even when standing.
    const bool standing = chr->action == uint8_t(ChrAction::STAND) &&
                          (!chr->model->mergeAnim || chr->model->mergeWeight == 0.0f);
    if (!standing || isPlayerBody(prop)) chr->hidden |= ChrHiddenFlag::ACTIVE_LAST_FRAME;

    chrUpdateAimProperties(chr);
    advanceFlinch(chr);

    const bool hidden = (chr->chrflags & ChrFlag::CHRFLAG_HIDDEN) != 0;
    // A hidden chr neither drops nor fires. Its pending drop stays flagged until a tick in which
    // it is no longer hidden.
    if (!hidden) {
        chrDropPendingHeldItems(chr);
        chrlvTriggerFireWeapon(chr);
    }

    // The previous joint list is released whether or not the chr is drawn now, so an unseen chr
    // holds none and prepareVisible can store a new one.
    if (chr->jointlist) {
        jointlistRelease(chr->jointlist);
        chr->jointlist = nullptr;
    }

    int32_t room0 = -1;
    int32_t visible;
    if (sw::HALVO_CHRBEAMS_FRUSTUM.boolean(0)) {
        visible = chrBeamsFrustumVisibleUnion(prop, &prop->pos, getinstsize(chr->model));
    } else {
        visible = visibleByRooms(prop, &room0);
    }
    if (sw::HALVO_TRACE_VISIBILITY.present()) traceVisibilityProbe(chr, visibleByRooms(prop, &room0), room0);
    tracePhysics(chr, visible);

    // prepareVisible comes last because it sets flags and allocates matrices, which must not
    // happen for a chr that is hidden, unseen or held. If any condition fails, the flags of the
    // chr, its weapons and its hat are cleared below.
    if (!hidden && visible && !heldByFrozenView(chr) && prepareVisible(chr)) return 0;
    clearOnScreen(chr->weaponprops[0]);
    clearOnScreen(chr->weaponprops[1]);
    clearOnScreen(chr->hatprop);
    clearOnScreen(prop);
    return 0;
}

// Moves the animation on by the given ticks and brings the prop's position and rooms into line
// with it. A chr held by the frozen view is left untouched.
void chrAnimStep(ChrRecord* chr, int32_t ticks) {
    ModelInstance* model = chr->model;
    PropRecord* prop = chr->prop;
    if (!model || !prop || heldByFrozenView(chr)) return;
    // A frozen animation still has its position recomputed, but prevpos, shading and rooms stay as
    // they were.
    if (chr->hidden & ChrHiddenFlag::ANIMATION_FROZEN) {
        subcalcpos(model);
        getsuboffset(model, &prop->pos);
        return;
    }
    // prevpos must be read before the animation advances, and prop->pos only after subcalcpos has
    // applied the step. The rooms follow last because they depend on the new position.
    getsuboffset(model, &chr->prevpos);
    modelTickAnimQuarterSpeed(model, ticks, 1);
    subcalcpos(model);
    set_color_shading_from_tile(prop, chr->nextcol);
    getsuboffset(model, &prop->pos);
    chrUpdatePropRooms(prop);
}

// ---- Root motion ----

namespace {
LogBudget s_stanFixLines{LogArea::Game, "chr_stan_fix", kStanFixLines};
LogBudget s_moveLines{LogArea::Game, "chr_move_callback", kMoveLines};
} // namespace

// Takes the proposed root position in *to and corrects it in place. The result is 1 on every path;
// a refused move shows only as x and z set back to those of from. groundOut may be null.
int32_t chrRootMoveCallback(ModelInstance* model, const Coord3d* from, Coord3d* to, float* groundOut) {
    auto* chr = model ? static_cast<ChrRecord*>(model->owner) : nullptr;
    PropRecord* prop = chr ? chr->prop : nullptr;
    if (!prop) return 1;
    const float delta = g_GlobalTimerDelta;

    if (!prop->floorTile) {
        prop->floorTile = stanFindTileBelowPoint(from, nullptr, nullptr);
        if (debugOn() && s_stanFixLines.take()) {
            std::fprintf(stderr, "[STAN_FIX] chr=%d pos=(%.1f,%.1f,%.1f) stan=%p\n", chr->chrnum, from->x, from->y,
                         from->z, static_cast<void*>(prop->floorTile));
            std::fflush(stderr);
        }
        // Without any floor tile there is nothing to test against, so the chr keeps its horizontal
        // place and the ground is reported as 0.
        if (!prop->floorTile) {
            chr->ground = 0.0f;
            if (groundOut) *groundOut = 0.0f;
            to->x = from->x;
            to->z = from->z;
            return 1;
        }
    }

    // A dying chr's push fades linearly: with pushtime 20 and 5 elapsed, it moves at 15/20 = 0.75
    // of pushspeed. Setting pushtime to 0 ends the push, and the test above zero also guards the
    // division.
    if (chr->action == uint8_t(ChrAction::DIE) && chr->act_die.pushtime > 0.0f) {
        DieAction& d = chr->act_die;
        const float f = delta * model->playSpeed * (d.pushtime - d.pushelapsed) / d.pushtime;
        to->x += d.pushspeed.x * f;
        to->y += d.pushspeed.y * f;
        to->z += d.pushspeed.z * f;
        d.pushelapsed += delta * model->playSpeed;
        if (d.pushelapsed > d.pushtime) d.pushtime = 0.0f;
    }

    to->x += delta * chr->fallspeed.x;
    to->z += delta * chr->fallspeed.z;

    // The move may change *to by sliding along an obstacle. When it is blocked, the prop keeps its
    // old floor tile.
    StanTile* end = chrMoveWithCollision(chr, prop->floorTile, from, to, 1);
    if (end) prop->floorTile = end;
    const bool blocked = end == nullptr;

    // Such a chr ignores the floor: its y is left as proposed and the ground reported is the last
    // one stored.
    if (chr->chrflags & ChrFlag::KEEP_HEIGHT) {
        if (groundOut) *groundOut = chr->ground;
        if (blocked) {
            to->x = from->x;
            to->z = from->z;
        }
        return 1;
    }

    // The floor is sampled where the chr will really stand, which is the starting point if the
    // move was blocked.
    const Coord3d& at = blocked ? *from : *to;
    const float ground = stanGetPositionYValue(prop->floorTile, at.x, at.z);
    chr->ground = ground;

    bool settle = true;
    if (chr->chrflags & ChrFlag::SNAP_TO_FLOOR) {
        chr->chrflags &= ~ChrFlag::SNAP_TO_FLOOR;
        // The filter rests where sum = 0.9 * sum + ground, that is at ten times the ground. A
        // floor of 50 therefore needs a sum of about 500, and starting there avoids a slow rise to
        // it. The flag is cleared above, so the snap happens once.
        chr->groundsum = ground / kGroundTenth;
        chr->manground = ground;
        ModelNode* root = model->header ? model->header->root : nullptr;
        if (root) {
            auto* rw = static_cast<ModelRootRwData*>(modelGetNodeRwData(model, root));
            // The root node keeps its own height data, which must agree with the snapped floor.
            rw->groundY = ground;
            rw->rootPos.y = rw->groundY;
        }
    } else if (chr->fallspeed.y != 0.0f || ground < chr->manground) {
        // Gravity runs while the chr is falling or stands above the floor. Until it lands, the
        // filter is held off, since it would pull the chr down at its own pace.
        motionStepGravityY(&chr->manground, &chr->fallspeed.y, delta);
        if (chr->manground > ground) {
            settle = false;
        } else {
            chr->fallspeed.y = 0.0f;
            // On landing the sum restarts from the floor, so the filter below yields the floor
            // height at once.
            chr->groundsum = ground / kGroundTenth;
        }
    }
    if (settle) {
        // Runs once per clock tick, so a long frame smooths as much as several short ones. With a
        // floor going from 0 to 20, the sum becomes 20 and then 38, and manground 2 and then 3.8.
        // Sideways speed decays at the same rate, but only while settled.
        for (int32_t i = 0; i < g_ClockTimer; ++i) {
            chr->groundsum = chr->groundsum * kGroundKeep + ground;
            chr->fallspeed.x *= kGroundKeep;
            chr->fallspeed.z *= kGroundKeep;
        }
        chr->manground = chr->groundsum * kGroundTenth;
        // Repeated scaling only creeps towards zero, so a drift under 0.1 on both axes is stopped
        // outright.
        if (chr->fallspeed.x > -kSlideStop && chr->fallspeed.x < kSlideStop && chr->fallspeed.z > -kSlideStop &&
            chr->fallspeed.z < kSlideStop) {
            chr->fallspeed.x = 0.0f;
            chr->fallspeed.z = 0.0f;
        }
    }

    // Raises or lowers the root by the gap between smoothed height and floor: manground 70 over a
    // floor at 50 adds 20.
    to->y += chr->manground - ground;
    if (groundOut) *groundOut = ground;
    if (blocked) {
        to->x = from->x;
        to->z = from->z;
    }
    if (debugOn() && s_moveLines.take()) {
        std::fprintf(stderr, "[MOVE_CB] chr=%d from=(%.1f,%.1f,%.1f) to=(%.1f,%.1f,%.1f) ground=%.1f manground=%.1f "
                             "moveresult=%d\n",
                     chr->chrnum, from->x, from->y, from->z, to->x, to->y, to->z, ground, chr->manground,
                     chr->moveresult);
        std::fflush(stderr);
    }
    return 1;
}

// Returns the tile reached, or null if every attempt is blocked. *to changes only when a slide
// succeeds. moveresult ends as 0 for a direct move, which is written only if record is set, 1 for
// blocked and 2 for a slide.
StanTile* chrMoveWithCollision(ChrRecord* chr, StanTile* tile, const Coord3d* from, Coord3d* to, int32_t record) {
    // Set for the span of the tests and cleared at the single exit; an early return between the
    // two would leave it on.
    chr->hidden |= ChrHiddenFlag::NO_COLLISION_TESTS;
    stanClearSavedCollision();
    const MoveTest test{chr, tile, from};
    StanTile* end = test.clear(*to);
    if (end) {
        if (record) {
            chr->moveresult = 0;
            chr->lastmoveok60 = g_GlobalTimer;
        }
    } else {
        Coord3d a{}, b{};
        // The edge is copied before any slide is tried, so all attempts work from the obstacle
        // that stopped the direct move.
        getCollisionEdge_maybe(&a, &b);
        const float dx = to->x - from->x, dz = to->z - from->z;
        // Candidates arrive with y as 0 and take the target's y here. They must pass the same line
        // and volume test as the direct move.
        auto attempt = [&](Coord3d slid) {
            slid.y = to->y;
            end = test.clear(slid);
            if (end) {
                *to = slid;
                chr->moveresult = 2;
            }
            return end != nullptr;
        };
        bool moved = false;
        // An edge whose ends coincide has no direction, and its zero length would be a divisor
        // below.
        if (!sameXZ(a, b)) {
            const float ex = b.x - a.x, ez = b.z - a.z;
            const float len = std::sqrt(ex * ex + ez * ez);
            const float ux = ex / len, uz = ez / len;
            // Projects the move on the edge: a move of (3, 4) against an edge running along x
            // keeps (3, 0).
            const float along = dx * ux + dz * uz;
            moved = attempt({from->x + along * ux, 0.0f, from->z + along * uz});
        }
        // Around a corner: the move turned to run past the edge's end point.
        const float r2 = chr->width * chr->width;
        for (const Coord3d* corner : {&a, &b}) {
            if (moved) break;
            const float cx = to->x - corner->x, cz = to->z - corner->z;
            // A corner counts only if the target lies within the chr's width of it. One at the
            // starting point is skipped because the direction to it would have zero length.
            if (cx * cx + cz * cz > r2 || sameXZ(*corner, *from)) continue;
            const float ox = corner->x - from->x, oz = corner->z - from->z;
            const float len = std::sqrt(ox * ox + oz * oz);
            const float ux = ox / len, uz = oz / len;
            // Keeps the part of the move at right angles to the line towards the corner. With the
            // corner along +x and a move of (3, 1), m is 1 and the candidate is (0, 1) from the
            // start, sideways past the corner.
            const float m = dz * ux - dx * uz;
            moved = attempt({from->x - m * uz, 0.0f, from->z + m * ux});
        }
        if (!moved) chr->moveresult = 1;
    }
    chr->hidden &= uint16_t(~ChrHiddenFlag::NO_COLLISION_TESTS);
    return end;
}

// ---- Aim and flinch ----

int32_t chrUpdateAimProperties(ChrRecord* chr) {
    // The first four angles are the current ones and the next four their targets. Dividing by the
    // remaining count makes the approach linear: from a count of 4, single ticks cover 1/4, then
    // 1/3, then 1/2 of what is left, and the last step copies the target. The cap at 1 prevents
    // overshoot on a long frame.
    if (chr->aimblendcount > 1) {
        const float f = std::fmin(1.0f, g_GlobalTimerDelta / float(chr->aimblendcount));
        chr->aimblendcount = int8_t(chr->aimblendcount - g_ClockTimer);
        for (int i = 0; i < 4; ++i) chr->aimangles[i] += (chr->aimangles[4 + i] - chr->aimangles[i]) * f;
    } else {
        for (int i = 0; i < 4; ++i) chr->aimangles[i] = chr->aimangles[4 + i];
    }
    return chr->aimblendcount;
}

// Starts a flinch unless one is running. Turn and roll are drawn separately from the shared
// generator, and in each draw one outcome of three sets no bit, so a flinch may have only one of
// them or neither.
void chrSetHiddenToRandom(ChrRecord* chr) {
    if (chr->flinchcount >= 0) return;
    chr->hidden &= uint16_t(~kFlinchBits);
    chr->flinchcount = 1;
    const uint32_t r1 = randomGetNext() % 3;
    if (r1 == 0) chr->hidden |= ChrHiddenFlag::FLINCH_YAW_A;
    else if (r1 == 1) chr->hidden |= ChrHiddenFlag::FLINCH_YAW_B;
    const uint32_t r2 = randomGetNext() % 3;
    if (r2 == 0) chr->hidden |= ChrHiddenFlag::FLINCH_ROLL_A;
    else if (r2 == 1) chr->hidden |= ChrHiddenFlag::FLINCH_ROLL_B;
}

// Rises on a quarter sine to 1 at count 10, then falls back to 0 at count 30. Count 5 gives about
// 0.71 and count 20 about 0.29. Callers must rule out the negative idle count first.
float chrGetFlinchFactor(ChrRecord* chr) {
    const float c = float(chr->flinchcount);
    if (chr->flinchcount <= 9) return std::sin(c * kTwoPi * 0.25f / 10.0f);
    return 1.0f - std::sin((c - 10.0f) * kTwoPi * 0.25f / 20.0f);
}

void chrCalcJointMatrices(ChrRecord* chr, ModelRenderContext* context) {
    s_boneChr = chr;
    g_aimBoneCallback = chrAimBoneCallback;
    subcalcmatrices(context, chr->model);
    // Cleared again so that matrices built later for other models do not pick up this chr's aim.
    g_aimBoneCallback = nullptr;
    s_boneChr = nullptr;
}

// Turns one joint's matrix by aim and flinch and leaves its position alone. Joint 1 uses aim
// angles 2 and 3, joints 2 and 3 use angles 0 and 1, and other joints return untouched.
void chrAimBoneCallback(int32_t joint, Mtxf* matrix) {
    ChrRecord* chr = s_boneChr;
    if (!chr || !matrix) return;
    float p = 0.0f, y = 0.0f, r = 0.0f, scale = 1.0f;
    const bool flinch = chr->flinchcount >= 0;
    const float w = flinch ? chrGetFlinchFactor(chr) : 0.0f;
    const float d = w * kFlinchTurn;
    const uint16_t h = chr->hidden;
    if (joint == 1) {
        p = chr->aimangles[2];
        y = chr->aimangles[3];
        if (h & ChrHiddenFlag::TORSO_AIM_BEYOND_LIMITS) {
            // Only the part past the limit is applied here: a pitch of 1.2 radians leaves about
            // 0.15, and one inside the limits leaves 0.
            p = p > kTorsoPitchUp ? p - kTorsoPitchUp : p < kTorsoPitchDown ? p - kTorsoPitchDown : 0.0f;
        }
        if (flinch) {
            if (h & ChrHiddenFlag::FLINCH_YAW_A) {
                p += d;
                y += d;
            }
            if (h & ChrHiddenFlag::FLINCH_YAW_B) y -= d;
            if (h & ChrHiddenFlag::FLINCH_ROLL_A) r = w * kFlinchRoll;
            else if (h & ChrHiddenFlag::FLINCH_ROLL_B) r = -w * kFlinchRoll;
        }
    } else if (joint == 2 || joint == 3) {
        p = chr->aimangles[joint == 2 ? 0 : 1];
        if (flinch) {
            // Joints 2 and 3 turn against joint 1, so its flinch is countered there.
            if (h & ChrHiddenFlag::FLINCH_YAW_A) {
                p -= d;
                y = -d;
            }
            if (h & ChrHiddenFlag::FLINCH_YAW_B) y = d;
        }
        if (cheatIsActive(CHEAT_GORM)) scale = kGormArmScale;
    } else {
        return;
    }
    // With nothing to apply, the trip to world space and back is skipped, and the matrix stays
    // exactly as it was.
    if (p == 0.0f && y == 0.0f && r == 0.0f && scale == 1.0f) return;
    const Mtxf* camToWorld = currentPlayerGetMatrix10D4();
    const Mtxf* worldToCam = camGetWorldToScreenMtxf();
    if (!camToWorld || !worldToCam) return;

    // The matrix arrives in camera space. The turns below are about world axes, so it goes to
    // world space first and returns at the end.
    matrix_4x4_multiply_homogeneous_in_place(camToWorld, matrix);
    const Coord3d t = {matrix->m[3][0], matrix->m[3][1], matrix->m[3][2]};
    // With the translation taken out, turning and scaling act about the joint itself instead of
    // the world's origin.
    matrix->m[3][0] = matrix->m[3][1] = matrix->m[3][2] = 0.0f;
    const float facing = chrlvGetSubrotySideback(chr);
    Mtxf rot;
    // Takes the chr's facing out, so that pitch and roll act on the chr's own axes; the facing is
    // put back afterwards. With facing 1.5 and y 0.2 the turn is -1.3, which wraps to about 4.98.
    float turn = y - facing;
    while (turn < 0.0f) turn += kTwoPi;
    while (turn >= kTwoPi) turn -= kTwoPi;
    matrix_4x4_set_rotation_around_y(turn, &rot);
    matrix_4x4_multiply_homogeneous_in_place(&rot, matrix);
    if (p != 0.0f) {
        // A full turn less p is the same as -p, so a positive pitch rotates the negative way about
        // x.
        matrix_4x4_set_rotation_around_x(kTwoPi - p, &rot);
        matrix_4x4_multiply_homogeneous_in_place(&rot, matrix);
    }
    if (r != 0.0f) {
        matrix_4x4_set_rotation_around_z(r, &rot);
        matrix_4x4_multiply_homogeneous_in_place(&rot, matrix);
    }
    matrix_4x4_set_rotation_around_y(facing, &rot);
    matrix_4x4_multiply_homogeneous_in_place(&rot, matrix);
    matrix_scalar_multiply(scale, matrix);
    matrix->m[3][0] = t.x;
    matrix->m[3][1] = t.y;
    matrix->m[3][2] = t.z;
    matrix_4x4_multiply_homogeneous_in_place(worldToCam, matrix);
}

// ---- Held items ----

void chrDropItems(ChrRecord* chr) {
    PropRecord* prop = chr->prop;
    if (!prop) return;
    for (PropRecord *child = prop->child, *next; child; child = next) {
        // Dropping may unlink the child, so its successor is read first.
        next = child->next;
        // The hat and the hand weapons are not marked here; the request flag set at the end covers
        // them.
        if (child == chr->hatprop || child == chr->weaponprops[0] || child == chr->weaponprops[1]) continue;
        ObjectRecord* obj = objectOf(child);
        if (!obj || (obj->flags & kObjFlagNotDropped)) continue;
        propobjSetDropped(child, 1);
        // Keys are dropped at once, while other items wait for chrDropPendingHeldItems in the
        // chr's tick.
        if (obj->type == kObjKey) objDrop(child);
    }
    chr->hidden |= ChrHiddenFlag::DROP_HELD_ITEMS;
}

// Carries out the drop requested by chrDropItems. It calls objDrop for every child still attached,
// the hat and weapons included, and then clears the request so the work is done once.
void chrDropPendingHeldItems(ChrRecord* chr) {
    if (!(chr->hidden & ChrHiddenFlag::DROP_HELD_ITEMS)) return;
    PropRecord* prop = chr->prop;
    const bool trace = sw::HALVO_TRACE_DROP_HELD.present();
    portTraceGuardDropHeldBegin(chr);
    if (trace) {
        std::fprintf(stderr, "[DROP_HELD] chr=%d hidden=0x%04X child=%p action=%d damage=%.3f/%.3f\n", chr->chrnum,
                     chr->hidden, prop ? static_cast<void*>(prop->child) : nullptr, chr->action, chr->damage,
                     chr->maxdamage);
    }
    for (PropRecord *child = prop ? prop->child : nullptr, *next; child; child = next) {
        next = child->next;
        const int32_t dropped = objDrop(child);
        portTraceGuardDropHeldChild(chr, child, prop, dropped, next);
        if (trace) {
            const ObjectRecord* obj = objectOf(child);
            std::fprintf(stderr,
                         "[DROP_HELD]  child=%p type=%d detail=%d dropped=%d runtime=0x%08X parent=%p next=%p "
                         "scale=%.4f basis=(%.4f,%.4f,%.4f)\n",
                         static_cast<void*>(child), child->type, obj ? obj->type : -1, dropped,
                         obj ? obj->runtimeflags : 0u, static_cast<void*>(child->parent), static_cast<void*>(next),
                         obj && obj->model ? obj->model->scale : 0.0f, obj ? obj->mtx.m[0][0] : 0.0f,
                         obj ? obj->mtx.m[0][1] : 0.0f, obj ? obj->mtx.m[0][2] : 0.0f);
        }
    }
    chr->hidden &= uint16_t(~ChrHiddenFlag::DROP_HELD_ITEMS);
    portTraceGuardDropHeldClear(chr);
    if (trace) std::fprintf(stderr, "[DROP_HELD] chr=%d cleared hidden=0x%04X\n", chr->chrnum, chr->hidden);
    if (trace) std::fflush(stderr);
}

// ---- Visibility ----

int32_t chrBeamsFrustumVisibleUnion(PropRecord* prop, const Coord3d* pos, float radius) {
    // With one player the current camera is already the right one, so no switching is needed.
    if (getPlayerCount() <= 1) return chrobjPropIsVisible(prop, pos, radius, 0);
    const int32_t previous = get_cur_playernum();
    int32_t visible = 0;
    for (int32_t i = 0; i < 4 && !visible; ++i) {
        if (!g_playerPointers[i]) continue;
        set_cur_player(i);
        // The planes belong to the current player's camera and must be rebuilt after each switch.
        // The loop ends at the first player who sees the prop.
        camCalcFrustumPlanes();
        visible = chrobjPropIsVisible(prop, pos, radius, 0);
    }
    // Both the player and the planes are restored, because code after this call works with the
    // current player.
    set_cur_player(previous);
    camCalcFrustumPlanes();
    return visible;
}

int32_t chrHatHitListEnabled() {
    // Left unset, the switch follows the opposite of g_pcFaithfulSim. A set value is read as a
    // number, so text without leading digits counts as off.
    const char* v = sw::HALVO_HAT_HIT_LIST.text();
    if (!v) return g_pcFaithfulSim ? 0 : 1;
    return std::atoi(v) != 0 ? 1 : 0;
}

// ---- Animation rate and hearing ----

void setAnimationRate(float rate) {
    // The new rate is stored at once, while each model is given a ramp of 600 ticks towards it.
    // getAnimationRate therefore returns the target, not the speed models have reached.
    g_AnimationRate = rate;
    for (int32_t i = 0; g_ChrSlots && i < g_NumChrSlots; ++i)
        if (g_ChrSlots[i].model) modelSetAnimPlaySpeed(g_ChrSlots[i].model, rate, kRateRampTicks);
}

float getAnimationRate() { return g_AnimationRate; }

void chrCheckGuardsHeardSound(float noise) {
    for (int32_t i = 0; g_ChrSlots && i < g_NumChrSlots; ++i) {
        ChrRecord* chr = &g_ChrSlots[i];
        if (!chr->model) continue;
        // The hearing radius is noise * 100 * hearingscale: noise 5 with a scale of 2 reaches 1000
        // units. A chr exactly at that distance is not alerted.
        if (chrGetDistanceToTavo(chr) < noise * 100.0f * chr->hearingscale) chrlvAlertGuardToPlayerPosition(chr);
    }
}

// ---- Animation debug mode ----

namespace {

// Finds the end by walking to the first empty entry or the table's limit. It returns 0 if entry 1
// is already empty.
int32_t lastAnimDebugEntry() {
    int32_t last = 0;
    while (last + 1 < kAnimDebugEntries && last + 1 <= ANIM_PTRS1_ENTRIES && animation_table_ptrs1[last + 1]) ++last;
    return last;
}

} // namespace

void setanimationdebugflag(int32_t on) { g_AnimDebugOn = on; }

// Steps to the next entry and wraps to 0 at an empty one or past the end.
void chrIncrementAnimationTablePointerCount() {
    const int32_t next = g_AnimationTablePointerCountRelated + 1;
    g_AnimationTablePointerCountRelated =
        next <= ANIM_PTRS1_ENTRIES && animation_table_ptrs1[next] ? next : 0;
}

// Steps back, and from 0 wraps to the last filled entry.
void chrDecrementAnimationTablePointerCount() {
    g_AnimationTablePointerCountRelated =
        g_AnimationTablePointerCountRelated > 0 ? g_AnimationTablePointerCountRelated - 1 : lastAnimDebugEntry();
}

void chrToggleAnimDebugManualStep() { g_AnimDebugManualStep = !g_AnimDebugManualStep; }

// Stores a held state, not a single press: chrTickBeams moves one tick on every call while it
// stays set.
void chrSetAnimDebugStepPressed(int32_t held) { g_AnimDebugStepPressed = held ? 1 : 0; }
