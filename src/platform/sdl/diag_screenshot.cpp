// diag_screenshot.cpp -- screenshots armed by switches that wait for a cast-roll picture or a
// front-end menu state, for comparing title and cast screens frame by frame.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/env/switches.h"
#include "platform/sdl/sdl_local.h"

namespace {

// Saves a screenshot when the front end reaches a state chosen by switches. The first call to
// platformDiagScreenshotTriggers or platformDiagScreenshotPending runs arm, which reads the
// switches into s_cast and s_menu. Each trigger call then compares an armed, still unmatched
// trigger with the current front-end state; step remembers the first match, waits out the delay
// and captures once. platformDiagScreenshotResetState clears all of this, so the next call reads
// the switches again.
struct OptInt {
    bool set = false;
    int32_t value = -1;
};
struct OptFloat {
    bool set = false;
    float value = 0.0f;
};

// Armed switches and the pending capture of one trigger.
struct CastTrigger {
    // Progress runs from armed to matched to done and goes back only on a reset. matchFrame means
    // something only once matched is true.
    bool armed = false;
    OptInt timer, index, anim, camera;
    int32_t delay = 0;
    bool done = false;
    bool matched = false;
    int32_t matchFrame = 0;
};

struct MenuTrigger {
    bool armed = false;
    OptInt menu, timer, min, max, wave;
    OptFloat x, y, pelk, korrinth, scale;
    // Shared by the five OptFloat conditions; the integer ones are compared exactly or as a range.
    float tolerance = 0.5f;
    int32_t delay = 0;
    bool done = false;
    bool matched = false;
    int32_t matchFrame = 0;
};

bool s_read = false;
CastTrigger s_cast;
MenuTrigger s_menu;

void ignoring(const PortSwitch& s, const char* text) {
    std::fprintf(stderr, "[SDL] Ignoring invalid %s=%s\n", s.name(), text);
}

// Only text wholly a number is taken; other text is named once, as the switches are read once.
void readInt(const PortSwitchDec& s, OptInt* out) {
    const PortEnvWhole<int64_t> r = s.whole();
    // No text means the switch is not set, which passes silently; text without a value is what
    // gets reported.
    if (!r.text) return;
    // The range is tested on the 64-bit value, so 3000000000 is reported and ignored instead of
    // being cut to 32 bits.
    if (!r.value || *r.value < INT32_MIN || *r.value > INT32_MAX) return ignoring(s, r.text);
    out->set = true;
    out->value = static_cast<int32_t>(*r.value);
}

void readFloat(const PortSwitchFloat& s, OptFloat* out) {
    const PortEnvWhole<double> r = s.whole();
    if (!r.text) return;
    const float f = r.value ? static_cast<float>(*r.value) : 0.0f;
    // The finite test follows the narrowing, so a double that becomes infinite as a float, such as
    // 1e300, is refused along with nan.
    if (!r.value || !std::isfinite(f)) return ignoring(s, r.text);
    out->set = true;
    out->value = f;
}

int32_t readDelay(const PortSwitchDec& s) {
    OptInt d;
    readInt(s, &d);
    // An unset, invalid or negative delay becomes 0, which captures on the frame of the match.
    return d.set && d.value > 0 ? d.value : 0;
}

void arm() {
    s_read = true;
    readInt(sw::HALVO_DIAG_DISPLAYCAST_SCREENSHOT_TIMER, &s_cast.timer);
    // The timer switch alone arms this trigger. Without it the other cast switches are not read,
    // so bad text in them is not reported either.
    if (s_cast.timer.set) {
        readInt(sw::HALVO_DIAG_DISPLAYCAST_SCREENSHOT_INDEX, &s_cast.index);
        readInt(sw::HALVO_DIAG_DISPLAYCAST_SCREENSHOT_ANIM_INDEX, &s_cast.anim);
        readInt(sw::HALVO_DIAG_DISPLAYCAST_SCREENSHOT_CAMERA_PRESET, &s_cast.camera);
        s_cast.delay = readDelay(sw::HALVO_DIAG_DISPLAYCAST_SCREENSHOT_DELAY);
        s_cast.armed = true;
        std::fprintf(stderr, "[SDL] DIAG DISPLAYCAST SCREENSHOT armed timer=%d index=%d anim=%d camera=%d delay=%d\n",
                     s_cast.timer.value, s_cast.index.value, s_cast.anim.value, s_cast.camera.value, s_cast.delay);
    }

    readInt(sw::HALVO_DIAG_MENU_SCREENSHOT_MENU, &s_menu.menu);
    if (s_menu.menu.set) {
        readInt(sw::HALVO_DIAG_MENU_SCREENSHOT_TIMER, &s_menu.timer);
        // A single timer sets both ends of the range, and the two switches read next may move
        // either end: timer 100 with maximum 120 accepts 100 to 120.
        if (s_menu.timer.set) s_menu.min = s_menu.max = s_menu.timer;
        readInt(sw::HALVO_DIAG_MENU_SCREENSHOT_TIMER_MIN, &s_menu.min);
        readInt(sw::HALVO_DIAG_MENU_SCREENSHOT_TIMER_MAX, &s_menu.max);
        readInt(sw::HALVO_DIAG_MENU_SCREENSHOT_WAVE, &s_menu.wave);
        OptFloat tolerance;
        readFloat(sw::HALVO_DIAG_MENU_SCREENSHOT_TOLERANCE, &tolerance);
        // A negative tolerance would make every set float condition fail in near, so it is raised
        // to 0, which asks for an exact match.
        if (tolerance.set) s_menu.tolerance = tolerance.value < 0 ? 0.0f : tolerance.value;
        readFloat(sw::HALVO_DIAG_MENU_SCREENSHOT_TITLE_X, &s_menu.x);
        readFloat(sw::HALVO_DIAG_MENU_SCREENSHOT_TITLE_Y, &s_menu.y);
        readFloat(sw::HALVO_DIAG_MENU_SCREENSHOT_PELK_ROTATION, &s_menu.pelk);
        readFloat(sw::HALVO_DIAG_MENU_SCREENSHOT_KORRINTH_ROTATION, &s_menu.korrinth);
        readFloat(sw::HALVO_DIAG_MENU_SCREENSHOT_KORRINTH_SCALE, &s_menu.scale);
        s_menu.delay = readDelay(sw::HALVO_DIAG_MENU_SCREENSHOT_DELAY);
        s_menu.armed = true;
        std::fprintf(stderr,
                     "[SDL] DIAG MENU SCREENSHOT armed menu=%d timer=%d min=%d max=%d pelk=%s korrinth=%s scale=%s "
                     "tolerance=%.4f delay=%d\n",
                     s_menu.menu.value, s_menu.timer.value, s_menu.min.value, s_menu.max.value,
                     s_menu.pelk.set ? "set" : "-", s_menu.korrinth.set ? "set" : "-", s_menu.scale.set ? "set" : "-",
                     s_menu.tolerance, s_menu.delay);
    }
}

bool castMatches() {
    const CastTrigger& t = s_cast;
    const PlatformFrontEndState fe = platformGameFrontEndState();
    // The timer must be equal; each of the others counts only when its switch was set.
    return fe.castTimer == t.timer.value && (!t.index.set || fe.castIndex == t.index.value) &&
           (!t.anim.set || fe.castAnimIndex == t.anim.value) &&
           (!t.camera.set || fe.castCameraPreset == t.camera.value);
}

bool near(const OptFloat& want, float have, float tolerance) {
    // Both limits are included: a wanted 1.0 with tolerance 0.5 accepts 0.5 to 1.5. An unset
    // condition passes whatever the current value is.
    return !want.set || std::fabs(have - want.value) <= tolerance;
}

bool menuMatches() {
    const MenuTrigger& t = s_menu;
    const PlatformFrontEndState fe = platformGameFrontEndState();
    return fe.menu == t.menu.value && (!t.min.set || fe.menuTimer >= t.min.value) &&
           (!t.max.set || fe.menuTimer <= t.max.value) && (!t.wave.set || fe.titleWave == t.wave.value) &&
           near(t.x, fe.titleX, t.tolerance) && near(t.y, fe.titleY, t.tolerance) &&
           near(t.pelk, fe.pelkRotation, t.tolerance) && near(t.korrinth, fe.korrinthRotation, t.tolerance) &&
           near(t.scale, fe.korrinthScale, t.tolerance);
}

void castLine(const char* what) {
    const PlatformFrontEndState fe = platformGameFrontEndState();
    std::fprintf(stderr, "[SDL] DIAG DISPLAYCAST SCREENSHOT %s frame=%d timer=%d index=%d anim=%d camera=%d\n", what,
                 g_frameSyncCallCount, fe.castTimer, fe.castIndex, fe.castAnimIndex, fe.castCameraPreset);
}

void menuLine(const char* what) {
    const PlatformFrontEndState fe = platformGameFrontEndState();
    std::fprintf(stderr,
                 "[SDL] DIAG MENU SCREENSHOT %s frame=%d menu=%d timer=%d title=(x=%.4f y=%.4f pelk=%.4f korrinth=%.4f "
                 "scale=%.6f wave=%d)\n",
                 what, g_frameSyncCallCount, fe.menu, fe.menuTimer, fe.titleX, fe.titleY, fe.pelkRotation,
                 fe.korrinthRotation, fe.korrinthScale, fe.titleWave);
}

// Shared match-then-delay logic; true when this frame captures.
template <typename Trigger>
bool step(Trigger& t, bool matchesNow, void (*line)(const char*)) {
    // The trigger is taken by reference because matched, matchFrame and done have to last from one
    // call to the next.
    if (!t.armed || t.done) return false;
    if (!t.matched) {
        if (!matchesNow) return false;
        t.matched = true;
        t.matchFrame = g_frameSyncCallCount;
        line("matched");
    }
    // A match on frame 200 with delay 3 captures on the first call at frame 203 or later. With
    // delay 0 the call that matches goes straight on to capture. The state is not compared again
    // during the wait, so the picture may show a later one.
    if (g_frameSyncCallCount - t.matchFrame < t.delay) return false;
    t.done = true;
    line("capture");
    platformSaveScreenshot();
    return true;
}

} // namespace

bool platformDiagScreenshotTriggers() {
    if (!s_read) arm();
    bool captured = false;
    // The matched test comes first, so the front-end state is no longer compared once the match is
    // remembered. step still has to run on those frames to count the delay.
    if (s_cast.armed && !s_cast.done) captured |= step(s_cast, !s_cast.matched && castMatches(), castLine);
    // Runs even when the cast trigger has just captured, so both can capture in the same call.
    if (s_menu.armed && !s_menu.done) captured |= step(s_menu, !s_menu.matched && menuMatches(), menuLine);
    return captured;
}

bool platformDiagScreenshotPending() {
    if (!s_read) arm();
    // An armed trigger whose state never comes up stays pending until a reset, so waiting on this
    // alone may not end.
    return (s_cast.armed && !s_cast.done) || (s_menu.armed && !s_menu.done);
}

void platformDiagScreenshotResetState() {
    s_read = false;
    // A fresh struct also brings back the defaults, such as tolerance 0.5, so nothing from earlier
    // switches carries over.
    s_cast = CastTrigger{};
    s_menu = MenuTrigger{};
}
