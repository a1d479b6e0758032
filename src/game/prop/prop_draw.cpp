// prop_draw.cpp -- prop drawing room by room: the draw room of a prop, the per-type dispatch, the
// drawing of object, door and weapon props (fog fade, respawn fade-in, translucency, scissor, shade)
// and the visibility test the ticks use for the on-screen flag.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "game/bg/bg.h"
#include "game/chr/chr.h"
#include "game/fog/fog.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "game/prop/prop_trace.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "platform/config/config.h"
#include "platform/env/switches.h"
#include "renderer/gfx_public.h"
#include "platform/log/log_budget.h"

// Draws the on-screen props of one room for one pass and decides which props count as visible.
// chrpropsRenderPass picks the props, drawInPass wraps each with renderer context and counters,
// and chrpropRender sends it on by type. Objects, doors and weapons end in chrobjRenderProp, which
// works out fog, fading and damage shade before the model is drawn. The display list pointer runs
// through the whole chain, so each returned value must replace the one passed in.
int32_t g_TintedGlassMinRenderOpacity = -1;

namespace {

constexpr uint8_t kGlassType = 42, kTintedGlassType = 47;
// The stage whose first opaque pass stays empty; its opaque props come in pass 2.
constexpr int32_t kLateOpaqueStage = 54;
// The first flag forces the alpha pass and also turns off the depth buffer setting; the second
// keeps the whole view as scissor.
constexpr uint32_t kFlag2AlwaysTranslucent = 0x00010000, kFlag2NoRoomScissor = 0x04000000;
constexpr uint16_t kDoorFadeFlag = 0x02;
// The square of 32000, compared with squared distances so that the test needs no root.
constexpr float kMaxVisibleDistSq = 1.024e9f;
constexpr int kVisibilityDetailLines = 300;
constexpr int kFogCalcLines = 20;

bool isObjectLike(const PropRecord* prop) {
    return prop->type == kPropObject || prop->type == kPropDoor || prop->type == kPropWeapon;
}

int32_t floorRoom(const PropRecord* prop) { return prop->floorTile ? prop->floorTile->room : -1; }

// The first room of the prop's list drawn this frame; a player without body goes by its floor tile.
int32_t drawRoomOf(PropRecord* prop) {
    // A result of -1 matches no real room, so such a prop is left out of the drawing.
    if (!prop->floorTile) return -1;
    if (prop->type == kPropPlayer && !prop->record) return prop->floorTile->room;
    // The list ends at 255 or after five entries. Taking just the first rendered room gives a prop
    // that spans several rooms a single draw room, so it is not drawn once for each.
    for (int i = 0; i < 5 && prop->rooms[i] != 255; ++i)
        if (getROOMID_isRendered(prop->rooms[i])) return prop->rooms[i];
    return -1;
}

// The renderer context must be set before the prop's commands are built and cleared after them, or
// later drawing would be put down to this prop.
Gfx* drawInPass(Gfx* gdl, PropRecord* prop, int32_t room, int32_t pass, int32_t withAlpha) {
    ObjectRecord* obj = isObjectLike(prop) ? static_cast<ObjectRecord*>(prop->record) : nullptr;
    gfx_set_prop_context(prop, prop->type, obj ? obj->type : -1, obj ? obj->pad : -1, obj ? obj->flags : 0,
                         obj ? obj->flags2 : 0, obj ? obj->model : nullptr, floorRoom(prop), room, pass, withAlpha);
    if (prop->type == kPropDoor)
        doorTraceDoorPrintf(obj,
                            withAlpha ? "render-pass room=%d pass=%d opaque-door=%p flags=0x%02x"
                                      : "render-pass room=%d pass=%d door-prop=%p flags=0x%02x",
                            room, pass, static_cast<void*>(prop), unsigned(prop->flags));
    int32_t before = 0, after = 0;
    // The counter is read on both sides of the draw, so the difference is what this prop alone
    // added; a draw that adds nothing is not traced.
    gfx_get_frame_stats(&before, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    gdl = chrpropRender(gdl, prop, withAlpha);
    gfx_get_frame_stats(&after, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (after != before) propTriTracePrintf(room, pass, prop, withAlpha, after - before);
    gfx_clear_prop_context();
    return gdl;
}

// A negative global means not yet read. An unset or empty switch gives 16, a number is held to
// 0..255, and the result is kept, so the switch is read once unless the global goes negative
// again.
int32_t tintedGlassMinOpacity() {
    if (g_TintedGlassMinRenderOpacity < 0) {
        const char* text = sw::HALVO_TINTED_GLASS_MIN_OPACITY.text();
        g_TintedGlassMinRenderOpacity = text && *text ? std::clamp(std::atoi(text), 0, 255) : 16;
    }
    return g_TintedGlassMinRenderOpacity;
}

// Object-trace visibility lines are on with the object channel unless the switch says "0...".
bool objectVisibilityTraced(const PropRecord* prop) {
    // The type test comes first because only these types have a record that may be read as an
    // ObjectRecord.
    return isObjectLike(prop) && objectTraceMatchesObject(static_cast<const ObjectRecord*>(prop->record)) &&
           objectTraceVisibilityEnabled();
}

uint8_t towards(float c, float target, float fraction) { return uint8_t(c + (target - c) * fraction); }

} // namespace

// Normally pass 0 draws the opaque props without the second-pass flag, pass 2 those with it, and
// other passes draw with alpha. On the late stage pass 0 is empty and pass 2 does the work of pass
// 0.
Gfx* chrpropsRenderPass(Gfx* gdl, int32_t room, int32_t pass) {
    const bool lateStage = lvlGetCurrentStageToLoad() == kLateOpaqueStage;
    if (lateStage && pass == 0) return gdl;
    const int32_t asPass = lateStage && pass == 2 ? 0 : pass;
    const bool opaque = asPass == 0 || (!lateStage && asPass == 2);
    if (opaque) {
        const uint8_t want = asPass == 2 ? PROPFLAG_SECOND_PASS : 0;
        // Opaque props are taken from the end of the list and alpha props from its start. Blending
        // depends on what is already drawn, so the two directions are not interchangeable.
        for (int32_t i = g_OnScreenPropCount - 1; i >= 0; --i) {
            PropRecord* prop = g_OnScreenPropList[i];
            if ((prop->flags & PROPFLAG_SECOND_PASS) != want || drawRoomOf(prop) != room) continue;
            gdl = drawInPass(gdl, prop, room, pass, 0);
        }
    } else {
        for (int32_t i = 0; i < g_OnScreenPropCount; ++i) {
            PropRecord* prop = g_OnScreenPropList[i];
            if (drawRoomOf(prop) == room) gdl = drawInPass(gdl, prop, room, pass, 1);
        }
    }
    // Drawing an object may have narrowed the scissor to its rooms, so the full view is set again
    // for whatever is drawn next.
    return bgScissorCurrentPlayerViewDefault(gdl);
}

Gfx* chrpropRender(Gfx* gdl, PropRecord* prop, int32_t withAlpha) {
    chrpropTracePrintf("render-dispatch prop=%p type=%d withalpha=%d flags=0x%02x room=%d", static_cast<void*>(prop),
                       int(prop->type), withAlpha, unsigned(prop->flags), floorRoom(prop));
    switch (prop->type) {
    case kPropObject:
    case kPropDoor:
    case kPropWeapon: return chrobjRenderProp(prop, gdl, withAlpha);
    case kPropChr: return chrRenderProp(prop, gdl, withAlpha);
    case kPropPlayer: {
        const int32_t mode = tavoviewGetCameraMode();
        // A player who has a body is drawn only in camera modes 1 to 3 and 5 to 7; a player prop
        // without one is passed on in each mode.
        if (prop->record && !((mode >= 1 && mode <= 3) || (mode >= 5 && mode <= 7))) return gdl;
        return tavoviewRenderProp(prop, gdl, withAlpha);
    }
    case kPropExplosion: return explosionRenderPropExplosion(gdl, prop, withAlpha);
    case kPropSmoke: return explosionRenderPropSmoke(gdl, prop, withAlpha);
    default: return gdl;
    }
}

// Gives the share of a prop still seen through the near fog, from 1 down to 0. Beyond the start
// distance, depth is scaled by 100 / size, so larger props fade later. With start 500, near 1000,
// far 2000, lod 1 and depth 1500, a size of 100 gives 1500 and so 0.5, while a size of 200 gives
// 1000 and stays at 1.
float chrobjFogVisRangeRelated(PropRecord* prop, float size) {
    const float* fog = fogGetNearFogValuesP();
    if (!fog) return 1.0f;
    const float n = fog[0], v = fog[1], o = fog[2], d = prop->viewDepth;
    const float lod = getPlayer_c_lodscalez();
    if (prop->type == kPropChr && sw::HALVO_DEBUG.present()) {
        static LogBudget lines{LogArea::Game, "fog_calc", kFogCalcLines};
        if (lines.take()) {
            std::fprintf(stderr,
                         "[FOG_CALC] prop=%p zDepth=%.1f MaxObfus=%.1f NearFog=%.1f MaxVis=%.1f size=%.1f "
                         "lodscale=%.3f\n",
                         static_cast<void*>(prop), d, o, n, v, size, lod);
            std::fflush(stderr);
        }
    }
    // Written as a negation so that a depth that is not a number also counts as fully visible.
    if (!(d > o)) return 1.0f;
    const float a = (o + (d - o) * 100.0f / size) * lod;
    if (a >= v) return 0.0f;
    if (a > n) return (v - a) / (v - n);
    return 1.0f;
}

// The yes-or-no form of the fade above, for a bare position: depth is the offset from the eye
// measured along the matrix's elements [0][0..2] instead of the prop's stored depth. It turns
// false where the scaled distance reaches the far value, the same point at which the fade gives 0.
bool chrobjIsWithinFogVisRange(const Coord3d* pos, float size) {
    const float* fog = fogGetNearFogValuesP();
    if (!fog) return true;
    const Coord3d* eye = tavoviewGetCurrentPlayersPosition();
    const Mtxf* m = camGetWorldToScreenMtxf();
    const float a = (pos->x - eye->x) * m->m[0][0] + (pos->y - eye->y) * m->m[0][1] + (pos->z - eye->z) * m->m[0][2];
    const float o = fog[2];
    if (!(a > o)) return true;
    return ((a - o) * 100.0f / size + o) * getPlayer_c_lodscalez() < fog[1];
}

Gfx* chrobjRenderProp(PropRecord* prop, Gfx* gdl, int32_t withAlpha) {
    ObjectRecord* obj = static_cast<ObjectRecord*>(prop->record);
    if (!obj || !obj->model) return gdl;
    const bool glass = obj->type == kGlassType;
    const int32_t pass = withAlpha;
    float fogOut[4] = {};
    // A result of 0 drops the prop, and 1 asks for the shade to be blended towards fogOut, whose
    // fourth value is the fraction.
    const int32_t fogResult = fogGetPropDistColor(prop, fogOut);
    if (fogResult == 0) {
        if (glass) glassTracePrintf("skip obj=%d pad=%d pass=%d reason=fog_dist_color_zero", obj->modelnum, obj->pad, pass);
        return gdl;
    }
    int32_t alpha = 255;
    // Tinted glass keeps alpha 255, so neither fog distance nor respawning fades it; its
    // see-through look comes from the opacity below.
    if (obj->type != kTintedGlassType) {
        float f = chrobjFogVisRangeRelated(prop, getinstsize(obj->model));
        // The last 59 ticks of the timer fade the prop in: at 45 left the factor is 15 / 60, so
        // alpha is 63 if fog takes nothing away.
        if (prop->respawnTimer > 0 && prop->respawnTimer < 60) f *= float(60 - prop->respawnTimer) / 60.0f;
        alpha = int32_t(f * 255.0f);
    }
    if (alpha < 1) {
        if (glass)
            glassTracePrintf("skip obj=%d pad=%d pass=%d reason=obj_alpha_zero alpha=%d", obj->modelnum, obj->pad, pass,
                             alpha);
        return gdl;
    }
    const bool translucent = alpha <= 254 || (obj->flags2 & kFlag2AlwaysTranslucent);
    // A translucent prop waits for the alpha pass, while an opaque one goes on in both passes and
    // differs there only by its part mode.
    if (translucent && !withAlpha) {
        if (glass)
            glassTracePrintf("skip obj=%d pad=%d pass=%d reason=alpha_only alpha=%d flags2=0x%08x", obj->modelnum,
                             obj->pad, pass, alpha, obj->flags2);
        return gdl;
    }
    float box[4];
    // The box is filled only when the call succeeds, so it may be used in this branch alone;
    // otherwise the whole view is the scissor.
    if (!(obj->flags2 & kFlag2NoRoomScissor) && propGetRoomsScreenBbox(prop, box))
        gdl = bgScissorCurrentPlayerViewF(gdl, box[0], box[1], box[2], box[3]);
    else
        gdl = bgScissorCurrentPlayerViewDefault(gdl);

    uint32_t env = 0;
    int32_t opacity = 0, renderOpacity = 0;
    if (translucent) {
        // A fading prop puts its alpha in the lowest byte, while tinted glass and fading doors use
        // the byte above. Being translucent comes first, so a door that also fades with fog uses
        // its alpha and not its own fade value.
        env = uint32_t(alpha);
    } else if (obj->type == kTintedGlassType) {
        opacity = reinterpret_cast<TintedGlassObject*>(obj)->opacity;
        // The minimum keeps nearly clear glass from vanishing: with the default of 16, an opacity
        // of 5 becomes 16 and the word 0x1000.
        renderOpacity = std::max(std::clamp(opacity, 0, 255), tintedGlassMinOpacity());
        env = uint32_t(renderOpacity) << 8;
    } else if (prop->type == kPropDoor && (reinterpret_cast<DoorObject*>(obj)->doorFlags & kDoorFadeFlag)) {
        env = uint32_t(uint8_t(reinterpret_cast<DoorObject*>(obj)->fadeAlpha)) << 8;
    }

    const int32_t level = objGetShotsTaken(obj);
    // Each damage level darkens the colour and raises the fourth value. Level 3 gives 255 - 63 =
    // 192, so a channel of 200 becomes 150 and the fourth value gains 45; from level 13 on the
    // scale is held at 0.
    const int32_t scale = std::max(255 - 21 * level, 0);
    float shade[4] = {float(obj->shadecol[0] * scale / 256), float(obj->shadecol[1] * scale / 256),
                      float(obj->shadecol[2] * scale / 256), float(std::min(15 * level + obj->shadecol[3], 255))};
    uint8_t c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = fogResult == 1 ? towards(shade[i], i < 3 ? fogOut[i] * 255.0f : 255.0f, fogOut[3]) : uint8_t(shade[i]);
    const uint32_t shadeWord = uint32_t(c[0]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | c[3];
    // Outside the fog band the fraction is negative or above 1, so each channel is clamped to a byte.
    const auto fogByte = [&](int i) { return uint32_t(std::clamp(fogOut[i], 0.0f, 1.0f) * 255.0f); };
    // Used only in the trace lines; the drawing gets its fog through the blended shade.
    const uint32_t fogWord = fogByte(0) << 24 | fogByte(1) << 16 | fogByte(2) << 8 | fogByte(3);

    // Without the on-screen flag no model is drawn, though the scissor command is already in the
    // list and is returned.
    if (prop->flags & PROPFLAG_ONSCREEN) {
        ObjRenderState state{};
        state.gdl = gdl;
        state.partMode = translucent ? 3 : withAlpha ? 2 : 1;
        // Only the permanent flag changes this: a prop that is translucent merely because it is
        // fading keeps the depth setting of a solid one.
        state.zbuf = (obj->flags2 & kFlag2AlwaysTranslucent) ? 0 : 1;
        state.combine = translucent ? 5 : 9;
        state.envAlpha = env;
        state.shade = shadeWord;
        // Kept to mark where this model's commands begin. The draw call moves state.gdl on, so
        // that value must be taken back before the range is registered.
        Gfx* start = gdl;
        chrobjDrawObjectModel(prop, &state, withAlpha);
        gdl = state.gdl;
        if (glass) gfx_register_effect_dl_range("glass", start, gdl);
        if (obj->type == kTintedGlassType) gfx_register_effect_dl_range("tinted_glass", start, gdl);
        if (glass)
            glassTracePrintf("render obj=%d pad=%d pass=%d alpha=%d propType=%d env=0x%08x fog=0x%08x "
                             "shade=(%d,%d,%d,%d) shots=%d flags=0x%08x flags2=0x%08x propFlags=0x%02x dlStart=%p "
                             "model=%p",
                             obj->modelnum, obj->pad, pass, alpha, int(prop->type), env, fogWord, c[0], c[1], c[2],
                             c[3], level, obj->flags, obj->flags2, unsigned(prop->flags), static_cast<void*>(start),
                             static_cast<void*>(obj->model));
    }
    if (prop->type == kPropDoor) {
        DoorObject* door = reinterpret_cast<DoorObject*>(obj);
        doorTraceDoorPrintf(obj,
                            "render obj=%d type=%u openPos=%.3f state=%d alpha=%d propType=%d env=0x%08x fog=0x%08x "
                            "flags=0x%08x propFlags=0x%02x",
                            obj->modelnum, unsigned(obj->type), door->openPos, int(door->doorState), alpha,
                            int(prop->type), env, fogWord, obj->flags, unsigned(prop->flags));
    } else if (obj->type == kTintedGlassType) {
        tintedGlassTracePrintf("render obj=%d pad=%d pass=%d alpha=%d propType=%d env=0x%08x fog=0x%08x opacity=%d "
                               "renderOpacity=%d minOpacity=%d flags=0x%08x flags2=0x%08x propFlags=0x%02x",
                               obj->modelnum, obj->pad, pass, alpha, int(prop->type), env, fogWord, opacity,
                               renderOpacity, tintedGlassMinOpacity(), obj->flags, obj->flags2, unsigned(prop->flags));
    }
    return gdl;
}

// A switch that is set decides by its number, and text that is no number counts as 0. Unset,
// neighbour visibility is on unless the faithful simulation is chosen.
int32_t chrPropNeighborVisibilityEnabled() {
    const char* text = sw::HALVO_PROP_NEIGHBOR_VISIBILITY.text();
    return text ? (std::atoi(text) != 0 ? 1 : 0) : (g_pcFaithfulSim ? 0 : 1);
}

// Joins the screen boxes of up to four rooms into one that holds them all: (10,20,100,80) and
// (50,5,160,60) give (10,5,160,80). Rooms without a box are skipped; if none has one, the result
// is 0 and out is left untouched.
int32_t propGetRoomsScreenBbox(PropRecord* prop, float out[4]) {
    int32_t rooms[4];
    chraiGetPropRoomIds(prop, rooms);
    float box[4], acc[4] = {};
    bool any = false;
    for (int i = 0; i < 4 && rooms[i] != -1; ++i) {
        if (!bgGet2dBboxByRoomId(rooms[i], box)) continue;
        if (!any) {
            // The first box is copied, because joining it with the zeros in acc would pull the
            // left and top edges to 0.
            std::copy(box, box + 4, acc);
            any = true;
            continue;
        }
        acc[0] = std::min(acc[0], box[0]);
        acc[1] = std::min(acc[1], box[1]);
        acc[2] = std::max(acc[2], box[2]);
        acc[3] = std::max(acc[3], box[3]);
    }
    if (!any) return 0;
    std::copy(acc, acc + 4, out);
    return 1;
}

// Tests room, fog, screen and distance in that order, each only if the one before passed. The
// caller chooses with fogRange whether the size-scaled near fog counts; the general fog test
// applies either way. The result is returned and the prop's flags are not changed here.
int32_t chrobjPropIsVisible(PropRecord* prop, const Coord3d* pos, float radius, int32_t fogRange) {
    int32_t rooms[4];
    chraiGetPropRoomIds(prop, rooms);
    const bool neighbours = isObjectLike(prop) && chrPropNeighborVisibilityEnabled();
    const bool traced = objectVisibilityTraced(prop);
    const ObjectRecord* obj = traced ? static_cast<const ObjectRecord*>(prop->record) : nullptr;
    bool roomOk = false, portal = false;
    for (int i = 0; i < 4 && rooms[i] != -1 && !roomOk; ++i) {
        if (getROOMID_isRendered(rooms[i])) roomOk = true;
        else if (neighbours && getROOMID_isNeighborToRendered(rooms[i])) roomOk = portal = true;
        else if (traced)
            objectTracePrintf("visibility obj=%d pad=%d room=%d rejected=not_rendered", obj->modelnum, obj->pad,
                              rooms[i]);
    }
    // These starting values stand for tests not reached, so a trace of a prop in an unseen room
    // still shows fog=1 and a distance of 0.
    bool fogOk = true, boxUsed = false, screenOk = false;
    float distSq = 0.0f;
    int32_t visible = 0;
    if (roomOk) {
        fogOk = !(fogRange && !chrobjIsWithinFogVisRange(pos, radius)) && fogPositionIsVisibleThroughFog(pos, radius);
        if (fogOk) {
            float box[4];
            boxUsed = propGetRoomsScreenBbox(prop, box) != 0;
            // With no room box to narrow the test, the position is checked against the whole
            // screen instead.
            screenOk = (boxUsed ? camIsPosInScreenBox(pos, radius, box) : camIsPosInScreen(pos, radius)) != 0;
            if (screenOk) {
                const Coord3d* eye = tavoviewGetCurrentPlayersPosition();
                const float dx = pos->x - eye->x, dy = pos->y - eye->y, dz = pos->z - eye->z;
                distSq = dx * dx + dy * dy + dz * dz;
                visible = distSq <= kMaxVisibleDistSq ? 1 : 0;
            }
        }
    }
    if (traced)
        objectTracePrintf("visibility obj=%d pad=%d visible=%d room=%d fog=%d portal=%d bbox=%d screen=%d dist=%.1f",
                          obj->modelnum, obj->pad, visible, rooms[0], fogOk ? 1 : 0, portal ? 1 : 0, boxUsed ? 1 : 0,
                          screenOk ? 1 : 0, std::sqrt(distSq));
    // Only rejected props use up the limited detail lines, so visible ones do not crowd them out.
    if (!visible && doorTraceIsEnabled()) {
        // Only results while the trace is on count toward its first lines.
        static LogBudget lines{LogArea::Game, "visibility_detail", kVisibilityDetailLines};
        if (lines.take()) {
            doorTracePrintf("visibility detail prop=%p type=%d room=%d visible=%d fog=%d portal=%d bbox=%d "
                                "screen=%d dist=%.1f",
                                static_cast<void*>(prop), int(prop->type), rooms[0], visible, fogOk ? 1 : 0,
                                portal ? 1 : 0, boxUsed ? 1 : 0, screenOk ? 1 : 0, std::sqrt(distSq));
        }
    }
    return visible;
}
