// trace_castroll.cpp -- the cast roll's and the title logo's model traces: one flushed line on standard
// error per call while its switch is set.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "formats/math_types.h"
#include "game/clock/clock.h"
#include "game/front/front.h"
#include "game/model/model.h"
#include "game/trace/trace.h"
#include "platform/diag/diag.h"
#include "platform/env/switches.h"

namespace {

// Prints one line on standard error for each call about the cast roll or the title logo. A trace
// function tests its switch before it reads any argument, turns null pointers into zeros or
// placeholder values, and hands one format string to line(), which prints and flushes it. The cast
// traces share castOn(), while the logo trace has a switch of its own. They read the clock and
// menu globals at the moment of the call and change no game state, so a trace shows the values as
// they stand at that point in the caller.
const char* phaseText(const char* phase) { return phase ? phase : "?"; }

// The members are doubles because floats passed through a variadic call are promoted to double
// anyway.
struct Vec {
    double x = 0, y = 0, z = 0;
};
// A null vector comes back as zeros, so in the output it cannot be told from a real vector at the
// origin.
Vec vec(const Coord3d* v) { return v ? Vec{v->x, v->y, v->z} : Vec{}; }

// The separate declaration carries the attribute, which GCC does not accept after the declarator
// of a definition. It makes the compiler check the arguments from the second one on against the
// format, which matters with lines of thirty values.
void line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    // Pushes the line out even if the stream has been given a buffer, so the last trace before a
    // crash is not lost.
    std::fflush(stderr);
}

// "diag=(...) row0=(...) ... row3=(...)", zeros for a null matrix.
struct MatrixText {
    // The struct lets the buffer be returned by value, which a bare array cannot be. Callers pass
    // matrixText(m).text straight to line(); the temporary lives until that full expression ends,
    // so the pointer must not be kept beyond it.
    char text[512];
};
MatrixText matrixText(const Mtxf* m) {
    static const Mtxf kZero{};
    const Mtxf& a = m ? *m : kZero;
    MatrixText out;
    auto d = [](float v) { return double(v); };
    // Twenty numbers of up to 12 characters, such as -1234.567890, plus 54 characters of labels
    // make 294, which fits. Huge floats can print close to 50 characters each; the text is then
    // cut at 511 characters and still terminated.
    std::snprintf(out.text, sizeof out.text,
                  "diag=(%.6f,%.6f,%.6f,%.6f) row0=(%.6f,%.6f,%.6f,%.6f) row1=(%.6f,%.6f,%.6f,%.6f) "
                  "row2=(%.6f,%.6f,%.6f,%.6f) row3=(%.6f,%.6f,%.6f,%.6f)",
                  d(a.m[0][0]), d(a.m[1][1]), d(a.m[2][2]), d(a.m[3][3]), d(a.m[0][0]), d(a.m[0][1]), d(a.m[0][2]),
                  d(a.m[0][3]), d(a.m[1][0]), d(a.m[1][1]), d(a.m[1][2]), d(a.m[1][3]), d(a.m[2][0]), d(a.m[2][1]),
                  d(a.m[2][2]), d(a.m[2][3]), d(a.m[3][0]), d(a.m[3][1]), d(a.m[3][2]), d(a.m[3][3]));
    return out;
}

bool castOn() { return sw::HALVO_TRACE_DISPLAYCAST.present(); }

// The console light and look-at records by byte position: a lights record holds the ambient colour
// (8 bytes) and then one light (colour at 0, direction at 8); a look-at record two such lights.
constexpr size_t kLightOffset = 8, kLightDirOffset = 8, kLookAtYOffset = 16;

} // namespace

void portTraceDisplayCastLoad(const char* phase, int32_t row, int32_t body, int32_t head, int32_t item, int32_t result,
                              int32_t size) {
    if (!castOn()) return;
    line("[DISPLAYCAST_LOAD] phase=%s idx=%d body=%d head=%d item=%d result=%d size=%d\n", phaseText(phase), row, body,
         head, item, result, size);
}

void portTraceDisplayCastModel(const char* phase, int32_t row, int32_t body, int32_t head, int32_t weapon,
                               int32_t hand, const ModelInstance* model) {
    if (!castOn()) return;
    line("[DISPLAYCAST_MODEL] phase=%s idx=%d body=%d head=%d weapon=%d hand=%d model=%p\n", phaseText(phase), row,
         body, head, weapon, hand, static_cast<const void*>(model));
}

// Distance, yaw and height are each printed as current/start/end. Some labels differ from the
// members behind them: anim_index is animRow, anim_id is anim and camera_preset is weaponClass.
void portTraceDisplayCastState(const char* phase, const TraceCastState& st) {
    if (!castOn()) return;
    line("[DISPLAYCAST_STATE] phase=%s idx=%d anim_index=%d anim_count=%d anim_id=%d camera_preset=%d full=%d "
         "timer=%d dist=%.6f/%.6f/%.6f yaw=%.6f/%.6f/%.6f height=%.6f/%.6f/%.6f\n",
         phaseText(phase), st.row, st.animRow, st.animCount, st.anim, st.weaponClass, st.full, st.timer,
         double(st.distance), double(st.distanceStart), double(st.distanceEnd), double(st.yaw), double(st.yawStart),
         double(st.yawEnd), double(st.height), double(st.heightStart), double(st.heightEnd));
}

void portTraceDisplayCastAnim(const char* phase, int32_t row, int32_t timer, const ModelInstance* model) {
    if (!castOn()) return;
    // A zeroed instance stands in for a null model, so the line is still printed with its clock
    // values.
    ModelInstance none{};
    const ModelInstance& m = model ? *model : none;
    // The frame2 and speed2 labels carry the merge animation's members, and animrate carries
    // animTransScale. A model without an animation prints anim_frames=-1, which keeps it apart
    // from an animation whose frame count is 0.
    line("[DISPLAYCAST_ANIM] phase=%s idx=%d timer=%d clock=%d global_delta=%.6f frame=%.6f framea=%d frameb=%d "
         "end=%.6f speed=%.6f playspeed=%.6f animrate=%.6f loop=%d loopframe=%.6f frame2=%.6f frame2a=%d "
         "frame2b=%d speed2=%.6f anim_frames=%d anim=%p anim2=%p\n",
         phaseText(phase), row, timer, g_ClockTimer, double(g_GlobalTimerDelta), double(m.frame), m.frameA, m.frameB,
         double(m.endFrame), double(m.speed), double(m.playSpeed), double(m.animTransScale), m.looping,
         double(m.loopFrame), double(m.mergeFrame), m.mergeFrameA, m.mergeFrameB, double(m.mergeSpeed),
         m.anim ? int32_t(m.anim->frameCount) : -1, static_cast<const void*>(m.anim),
         static_cast<const void*>(m.mergeAnim));
}

void portTraceDisplayCastMatrix(const char* phase, int32_t row, int32_t timer, const Mtxf* matrices) {
    if (!castOn()) return;
    // Prints just the first matrix, even when the pointer leads to an array.
    line("[DISPLAYCAST_MATRIX] phase=%s idx=%d timer=%d %s\n", phaseText(phase), row, timer,
         matrixText(matrices).text);
}

void portTraceDisplayCastRootData(const char* phase, int32_t row, int32_t timer, const void* rootData) {
    if (!castOn()) return;
    ModelRootRwData r{};
    // Copying the bytes makes no demand on the alignment of the untyped pointer, but all sizeof r
    // bytes behind it must be readable.
    if (rootData) std::memcpy(&r, rootData, sizeof r);
    auto d = [](float v) { return double(v); };
    // The unk labels step like hexadecimal byte offsets: the three floats of unk24 take 12 bytes,
    // so the next label is unk30, then unk34, unk40 and unk4c. Here unk14 is heading, unk24
    // nextRoot, unk34 curRoot and unk5c turnLeft.
    line("[DISPLAYCAST_ROOTDATA] phase=%s idx=%d timer=%d flags=(%d,%d,%d) ground=%.6f pos=(%.6f,%.6f,%.6f) "
         "unk14=%.6f unk18=%.6f unk1c=%.6f unk20=%.6f unk24=(%.6f,%.6f,%.6f) unk30=%.6f unk34=(%.6f,%.6f,%.6f) "
         "unk40=(%.6f,%.6f,%.6f) unk4c=(%.6f,%.6f,%.6f) unk58=%.6f unk5c=%.6f\n",
         phaseText(phase), row, timer, r.rootMotionOff, r.rootReset, r.mergeRootValid, d(r.groundY), d(r.rootPos.x),
         d(r.rootPos.y), d(r.rootPos.z), d(r.heading), d(r.headingLocked), d(r.headingTarget), d(r.animAngle),
         d(r.nextRoot.x), d(r.nextRoot.y), d(r.nextRoot.z), d(r.rootAngle), d(r.curRoot.x), d(r.curRoot.y),
         d(r.curRoot.z), d(r.mergeNextRoot.x), d(r.mergeNextRoot.y), d(r.mergeNextRoot.z), d(r.mergeCurRoot.x),
         d(r.mergeCurRoot.y), d(r.mergeCurRoot.z), d(r.turnRate), d(r.turnLeft));
}

void portTraceDisplayCastFollow(const char* phase, const TraceCastFollow& f) {
    if (!castOn()) return;
    // The order of this array must match the order of the groups in the format string, because the
    // arguments below are picked by index.
    const Vec v[8] = {vec(f.root),           vec(f.smooth), vec(f.delta), vec(f.velocity), vec(f.smoothVelocity),
                      vec(f.targetVelocity), vec(f.eye),    vec(f.at)};
    line("[DISPLAYCAST_FOLLOW] phase=%s idx=%d timer=%d clock=%d global_delta=%.6f root=(%.6f,%.6f,%.6f) "
         "smooth=(%.6f,%.6f,%.6f) delta=(%.6f,%.6f,%.6f) velocity=(%.6f,%.6f,%.6f) "
         "smooth_velocity=(%.6f,%.6f,%.6f) target_velocity=(%.6f,%.6f,%.6f) eye=(%.6f,%.6f,%.6f) "
         "at=(%.6f,%.6f,%.6f)\n",
         phaseText(phase), f.row, f.timer, g_ClockTimer, double(g_GlobalTimerDelta), v[0].x, v[0].y, v[0].z, v[1].x,
         v[1].y, v[1].z, v[2].x, v[2].y, v[2].z, v[3].x, v[3].y, v[3].z, v[4].x, v[4].y, v[4].z, v[5].x, v[5].y,
         v[5].z, v[6].x, v[6].y, v[6].z, v[7].x, v[7].y, v[7].z);
}

void portTraceDisplayCastFollowStep(const char* phase, const TraceCastFollowStep& f) {
    if (!castOn()) return;
    // As in the follow trace, position decides the label: v[0] prints as root_velocity and v[8] as
    // delta_after.
    const Vec v[9] = {vec(f.rootVelocity),   vec(f.smoothBefore),  vec(f.targetVelocityBefore),
                      vec(f.smoothAfter),    vec(f.transformed),   vec(f.secondaryInput),
                      vec(f.velocityBefore), vec(f.velocityAfter), vec(f.deltaAfter)};
    line("[DISPLAYCAST_FOLLOW_STEP] phase=%s idx=%d timer=%d clock=%d global_delta=%.6f reset=%d step_ticks=%d "
         "root_velocity=(%.6f,%.6f,%.6f) smooth_before=(%.6f,%.6f,%.6f) target_velocity_before=(%.6f,%.6f,%.6f) "
         "smooth_after=(%.6f,%.6f,%.6f) transformed=(%.6f,%.6f,%.6f) secondary_input=(%.6f,%.6f,%.6f) "
         "velocity_before=(%.6f,%.6f,%.6f) velocity_after=(%.6f,%.6f,%.6f) delta_after=(%.6f,%.6f,%.6f)\n",
         phaseText(phase), f.row, f.timer, g_ClockTimer, double(g_GlobalTimerDelta), f.reset, f.ticks, v[0].x, v[0].y,
         v[0].z,
         v[1].x, v[1].y, v[1].z, v[2].x, v[2].y, v[2].z, v[3].x, v[3].y, v[3].z, v[4].x, v[4].y, v[4].z, v[5].x,
         v[5].y, v[5].z, v[6].x, v[6].y, v[6].z, v[7].x, v[7].y, v[7].z, v[8].x, v[8].y, v[8].z);
}

void portTraceQuellsparLogoRender(const char* phase, int32_t timer, const Mtxf* base, const void* lights,
                                  const void* lookAt, const ModelRenderContext* context, const ModelInstance* model) {
    if (!sw::HALVO_TRACE_QUELLSPAR_LOGO_RENDER.present()) return;
    // Eight bytes of ambient record plus one 16-byte light make the 24 bytes that are read from a
    // non-null pointer. The look-at copy below takes 32 bytes, two such lights.
    uint8_t light[kLightOffset + 16] = {};
    if (lights) std::memcpy(light, lights, sizeof light);
    uint8_t look[32] = {};
    if (lookAt) std::memcpy(look, lookAt, sizeof look);
    const uint8_t* light0 = light + kLightOffset;
    // Direction bytes are signed, so 0x81 prints as -127, while the colour bytes stay unsigned.
    // The light's direction sits at bytes 16 to 18 of its copy, and the second look-at direction
    // at bytes 24 to 26 of the other.
    const auto* dir = reinterpret_cast<const int8_t*>(light0 + kLightDirOffset);
    const auto* lookX = reinterpret_cast<const int8_t*>(look + kLightDirOffset);
    const auto* lookY = reinterpret_cast<const int8_t*>(look + kLookAtYOffset + kLightDirOffset);
    ModelRenderContext none{};
    const ModelRenderContext& c = context ? *context : none;
    // Colours are RGBA words, red in the top byte.
    auto byte = [](uint32_t word, int i) { return unsigned((word >> (24 - 8 * i)) & 0xFFu); };
    line("[HLVLOGO_RENDER] phase=%s frame=%d menu=%d timer=%d clock=%d global_delta=%.6f model=%p model_obj=%p "
         "model_scale=%.6f renderdata=%p flags=0x%08X zbuf=%d gdl=%p mtxlist=%p env=(%u,%u,%u,%u) "
         "fog=(%u,%u,%u,%u) cull=%u ambient=(%u,%u,%u) light0_col=(%u,%u,%u) light0_dir=(%d,%d,%d) "
         "lookatX=(%d,%d,%d) lookatY=(%d,%d,%d) %s\n",
         phaseText(phase), s_traceFrame, current_menu, timer, g_ClockTimer, double(g_GlobalTimerDelta),
         static_cast<const void*>(model), static_cast<const void*>(model ? model->header : nullptr),
         double(model ? model->scale : 0.0f), static_cast<const void*>(context), c.passFlags, int(c.zbufEnabled),
         static_cast<const void*>(c.gdl), static_cast<const void*>(c.mtxList), byte(c.colourWord, 0),
         byte(c.colourWord, 1), byte(c.colourWord, 2), byte(c.colourWord, 3), byte(c.fogColour, 0),
         byte(c.fogColour, 1), byte(c.fogColour, 2), byte(c.fogColour, 3), c.cullMode, light[0], light[1], light[2],
         light0[0], light0[1], light0[2], dir[0], dir[1], dir[2], lookX[0], lookX[1], lookX[2], lookY[0], lookY[1],
         lookY[2], matrixText(base).text);
}
