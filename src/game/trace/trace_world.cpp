// trace_world.cpp -- the state trace's world group: the renderer's counters of this frame, and in full
// lines in play the actor summary, the combat oracle, the glass objects and the impact state.
#include "game/bg/bg.h"
#include "game/dyn/dyn.h"
#include "game/gun/gun.h"
#include "game/trace/trace.h"
#include "game/trace/trace_local.h"
#include "platform/boot/crash.h"
#include "platform/diag/diag.h"
#include "renderer/gfx_public.h"

namespace {

// Gathers the world part of a state trace line in three passes: renderer and fault counters, JSON
// objects about actors, combat and glass, and the impact state. The counters are taken for every
// line, while the two JSON passes return at once unless the line is in play. Each JSON text is
// built in a static buffer of its own, because the line keeps only the pointer after the gatherer
// returns. The next gather reuses those buffers, so a line must be written out before then.
char s_actors[TRACE_ACTORS_JSON_BYTES];
char s_oracle[TRACE_COMBAT_ORACLE_JSON_BYTES];
char s_glass[TRACE_GLASS_JSON_BYTES];
char s_glassProjection[TRACE_GLASS_PROJECTION_JSON_BYTES];
char s_glassProps[TRACE_GLASS_PROPS_JSON_BYTES];
char s_impactState[TRACE_IMPACT_STATE_JSON_BYTES];

// An object the builder left empty keeps the line's empty form.
const char* nonEmpty(const char* text) { return text && text[0] ? text : nullptr; }

} // namespace

void traceGatherWorldCounters(TraceStateLine* l) {
    TraceStateLine::Renderer& g = l->gfx;
    // The stats call fills a signed count while the line's field is unsigned, so the value passes
    // through this local.
    int32_t geom = 0;
    gfx_get_frame_stats(&g.tris, nullptr, &g.fog[0], &g.fog[1], &g.fog[2], &g.fogMul, &g.fogOff, &geom, &g.badCmds);
    g.geom = uint32_t(geom);
    int32_t* r = g.resolve;
    gfx_get_frame_resolve_stats(&r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7], &r[8]);
    g.roomsDrawn = g_BgNumberOfRoomsDrawn;
    g.crashes = g_crashRecoveryCount;
    g.dynOverflow = g_dyn_overflow_count;
    g.hudImageFault = g_hud_image_fault_count;
    g.segs = gfx_get_segment_mask();
}

// Needs inPlay, playerPresent, pos and combat.shotsTotal already set in the line, since the
// builders take them as input.
void traceGatherWorldObjects(TraceStateLine* l) {
    // Out of play the object entries are left as they were, not cleared.
    if (!l->inPlay) return;
    auto object = [l](TraceObject o) -> const char*& { return l->objects[static_cast<int>(o)]; };
    const int32_t present = l->playerPresent;
    object(TraceObject::Actors) =
        nonEmpty(traceBuildActorSummaryJson(s_actors, sizeof s_actors, present, l->pos[0], l->pos[1], l->pos[2]));
    // The oracle goes into the line's slots array; the other texts here go into objects.
    l->slots[static_cast<int>(TraceSlot::CombatOracle)] =
        nonEmpty(traceBuildCombatOracleJson(s_oracle, sizeof s_oracle, present, l->combat.shotsTotal));
    object(TraceObject::Glass) = nonEmpty(traceBuildShatteredGlassJson(s_glass, sizeof s_glass));
    object(TraceObject::GlassProjection) =
        nonEmpty(traceBuildGlassProjectionJson(s_glassProjection, sizeof s_glassProjection));
    object(TraceObject::GlassProps) =
        nonEmpty(traceBuildGlassPropsJson(s_glassProps, sizeof s_glassProps, present, l->pos[0], l->pos[1], l->pos[2]));
}

void traceGatherImpactState(TraceStateLine* l) {
    if (!l->inPlay) return;
    l->objects[static_cast<int>(TraceObject::ImpactState)] =
        nonEmpty(traceBuildImpactStateJson(s_impactState, sizeof s_impactState));
}
