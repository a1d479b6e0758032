// prop_alarm.cpp -- the stage-wide states updated once a frame: the alarm, the toxic gas, the countdown
// clock, the proximity mines near characters; and the vertex pool's relief by freeing a wrecked object.
#include <cmath>

#include "game/chr/chr.h"
#include "game/fog/fog.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "game/snd/snd.h"
#include "game/tavoview/tavoview.h"
#include "game/text/text.h"
#include "platform/audio/audio_voice.h"

// Keeps a few stage-wide globals that other calls switch on and that one frame update,
// handle_alarm_gas_timer_calldamage, moves forward in the order alarm, gas, countdown, mines. The
// alarm and the gas each hold their sound through a slot pointer, and a slot is checked for
// ownership before it is reused or stopped, since its sound state may no longer be its own. The
// vertex relief at the end stands apart from these timers and works on the prop list alone.
int32_t alarm_timer = 0;
SoundState* ptr_alarm_sfx = nullptr;
int32_t activate_gas_sound_timer = 0;
// The gas level in ticks: 0 means no gas, and it stays at gasTimeToFullOpacity once it has climbed
// there.
float toxic_gas_sound_timer = 0.0f;
float gasTimeToFullOpacity = 0.0f;
int32_t gasDoesDamageFlag = 0;
Coord3d g_GasSourcePos = {};
int32_t g_GasLastCoughTick = 0;
// Counts how long the gas sound has run, apart from the gas level, so a new trigger can restart
// the sound alone.
float g_GasSoundTime = 0.0f;
SoundState* ptr_gas_sound = nullptr;
float clock_time = 0.0f;
int32_t clock_enable = 0;
// A mask of reasons to hide the clock, shown only at 0; it starts with bit 0 set, so the clock is
// hidden until that bit is cleared.
int32_t clock_drawn_flag = 1;
int32_t g_RemoteMineOwnerTriggerFlag = 0;

namespace {

constexpr int16_t kAlarmSfx = 163, kGasSfx = 102, kCoughSfx = 98;
constexpr int32_t kAlarmTicks = 1800;
constexpr int32_t kGasQuietStage = 32;
constexpr float kGasTicks = 3600.0f, kGasQuietTicks = 120.0f;
constexpr int32_t kCoughInterval = 225;
// In the ticks the countdown uses, 60 to a second, coughing starts after 10 seconds of gas and
// damage after 30.
constexpr float kCoughFrom = 600.0f, kHurtFrom = 1800.0f, kGasDamage = 0.125f;
constexpr float kGasFadeNear = 5000.0f, kGasFadeFar = 6000.0f;
constexpr int32_t kClockBottom = 18;


} // namespace

// Forgets the state without deactivating it, because it no longer belongs to this slot and
// stopping it could cut off another sound.
void propSndClearStaleSlot(SoundState** slot, const char* source) {
    portAudioTraceSfxJson("{\"event\":\"owner_stale_clear\",\"frame\":%d,\"source\":\"%s\",\"state\":\"%p\","
                          "\"slot\":\"%p\"}",
                          g_GlobalTimer, source, static_cast<void*>(*slot), static_cast<void*>(slot));
    *slot = nullptr;
}

void propSndDropStaleSlot(SoundState** slot, const char* source) {
    if (*slot && !sndStateIsOwnedBySlot(*slot, slot)) propSndClearStaleSlot(slot, source);
}

// Deactivates only a state that this slot still owns and that is playing; a stale one is just
// forgotten. An owned state that is not playing stays in the slot.
void propSndStopSlot(SoundState** slot, const char* source) {
    if (!*slot) return;
    if (!sndStateIsOwnedBySlot(*slot, slot)) {
        propSndClearStaleSlot(slot, source);
    } else if (sndGetPlayingState(*slot)) {
        sndDeactivate(*slot);
        *slot = nullptr;
    }
}

// ---- The alarm ----

void alarmActivate() {
    // An alarm already running keeps its count, so repeated calls do not prolong it. The value 1
    // is enough to make the frame update take over.
    if (alarm_timer <= 0) alarm_timer = 1;
}

void alarmDeactivate() {
    alarm_timer = 0;
    propSndStopSlot(&ptr_alarm_sfx, "alarm_stop");
}

void deactivate_alarm_sound_effect() { propSndStopSlot(&ptr_alarm_sfx, "alarm_stop"); }

bool alarmIsActive() { return alarm_timer > 0; }

// ---- The toxic gas ----

void init_trigger_toxic_gas_effect(const Coord3d* source) {
    // The gas level is not reset here, so a second trigger climbs on from where it stands. The
    // quiet stage fills in 120 ticks instead of 3600 and does no harm.
    activate_gas_sound_timer = 1;
    g_GasSoundTime = 0.0f;
    g_GasSourcePos = *source;
    const bool quiet = g_CurrentStageToLoad == kGasQuietStage;
    gasTimeToFullOpacity = quiet ? kGasQuietTicks : kGasTicks;
    gasDoesDamageFlag = quiet ? 0 : 1;
}

void check_deactivate_gas_sound() { propSndStopSlot(&ptr_gas_sound, "gas_stop"); }

bool check_if_toxic_gas_activated() { return toxic_gas_sound_timer > 0.0f; }

void handle_gas_damage() {
    if (activate_gas_sound_timer) {
        toxic_gas_sound_timer += g_GlobalTimerDelta;
        // Clamping to the full time keeps the fog fraction below at 1 or less and ends the climb.
        if (toxic_gas_sound_timer >= gasTimeToFullOpacity) {
            activate_gas_sound_timer = 0;
            toxic_gas_sound_timer = gasTimeToFullOpacity;
        }
    }
    // The level has already advanced by now, so an invincible player misses the fog, coughs,
    // damage and sound updates but does not hold back the gas.
    if (toxic_gas_sound_timer <= 0.0f || g_PlayerInvincible) return;
    fogSwitchToSolosky2(toxic_gas_sound_timer / gasTimeToFullOpacity);
    // Harmless gas ends here, so it changes the sky and fog but plays neither the cough nor the
    // gas sound.
    if (!gasDoesDamageFlag) return;

    // The tick is stored even while the level is too low to cough, so the interval keeps its own
    // rhythm. From 1800 ticks on, each interval both coughs and hurts.
    if (g_GlobalTimer - g_GasLastCoughTick > kCoughInterval) {
        g_GasLastCoughTick = g_GlobalTimer;
        if (toxic_gas_sound_timer >= kCoughFrom)
            sndPlaySfxTagged(g_musicSfxBufferPtr, kCoughSfx, nullptr, __FILE__, __LINE__);
        if (toxic_gas_sound_timer >= kHurtFrom) record_damage_kills(kGasDamage, 0.0f, 0.0f, -1, 0);
    }

    if (g_GasSoundTime < gasTimeToFullOpacity) {
        g_GasSoundTime += g_GlobalTimerDelta;
        // A stale pointer must go before the test below, or it would pass for a running sound and
        // keep a new one from starting.
        propSndDropStaleSlot(&ptr_gas_sound, "gas_update");
        if (!ptr_gas_sound && !lvlGetControlsLockedFlag())
            sndPlaySfxTagged(g_musicSfxBufferPtr, kGasSfx, &ptr_gas_sound, __FILE__, __LINE__);
        if (ptr_gas_sound && sndGetPlayingState(ptr_gas_sound))
            chrobjSndCreatePostEvent(ptr_gas_sound, &g_GasSourcePos, kGasFadeNear, kGasFadeFar);
    }
    if (g_GasSoundTime >= gasTimeToFullOpacity) check_deactivate_gas_sound();
}

// ---- The countdown clock ----

void countdownTimerSetVisible(int32_t mask, int32_t visible) {
    // Each caller owns its bits of the mask: from 1, hiding with mask 2 gives 3, showing mask 1
    // gives 2 and the clock stays hidden, showing mask 2 gives 0.
    if (visible) clock_drawn_flag &= ~mask;
    else clock_drawn_flag |= mask;
}
bool is_clock_drawn_onscreen() { return clock_drawn_flag == 0; }
void countdownTimerSetValue(float ticks) { clock_time = ticks; }
float countdownTimerGetValue() { return clock_time; }
void countdownTimerSetRunning(int32_t running) { clock_enable = running & 0xFF; }
bool countdownTimerIsRunning() { return clock_enable != 0; }
void if_enabled_reset_clock() {
    // Nothing stops the clock at zero; it runs on below, and the drawing, which takes the absolute
    // value, then counts upward.
    if (clock_enable) clock_time -= g_GlobalTimerDelta;
}

Gfx* countdownTimerRender(Gfx* gdl) {
    if (clock_drawn_flag != 0) return gdl;
    const float t = std::fabs(clock_time);
    const int32_t minutes = int32_t(std::floor(t / 3600.0f));
    const int32_t seconds = int32_t(std::floor(t / 60.0f)) - 60 * minutes;
    // For 4530 ticks: 1 minute, 75 - 60 = 15 seconds, and 7550 - 6000 - 1500 = 50 hundredths.
    const int32_t hundredths = int32_t(std::floor(t * 100.0f / 60.0f)) - 6000 * minutes - 100 * seconds;
    const int32_t y = int32_t(getPlayer_c_screentop() + getPlayer_c_screenheight()) - kClockBottom;
    gdl = microcode_constructor(gdl);
    gdl = gunDrawHudInteger(gdl, minutes % 100 / 10, 130, 2, y, 2, 1);
    gdl = gunDrawHudInteger(gdl, minutes % 10, 138, 2, y, 2, 1);
    gdl = gunDrawHudString(gdl, ":\n", 147, 2, y, 2, 1);
    gdl = gunDrawHudInteger(gdl, seconds / 10, 156, 2, y, 2, 1);
    gdl = gunDrawHudInteger(gdl, seconds % 10, 164, 2, y, 2, 1);
    gdl = gunDrawHudString(gdl, ":\n", 173, 2, y, 2, 1);
    gdl = gunDrawHudInteger(gdl, hundredths / 10, 182, 2, y, 2, 1);
    gdl = gunDrawHudInteger(gdl, hundredths % 10, 190, 2, y, 2, 1);
    return combiner_bayer_lod_perspective(gdl);
}

// ---- The once-a-frame update ----

void handle_alarm_gas_timer_calldamage() {
    if (alarm_timer > 0) {
        propSndDropStaleSlot(&ptr_alarm_sfx, "alarm_update");
        // Locked controls only hold back the start of the sound; the alarm's time still runs.
        if (!ptr_alarm_sfx && !lvlGetControlsLockedFlag())
            sndPlaySfxTagged(g_musicSfxBufferPtr, kAlarmSfx, &ptr_alarm_sfx, __FILE__, __LINE__);
        // The step is tested before it is added: 1795 + 5 reaches 1800 and goes on, 1795 + 6 ends
        // the alarm.
        if (alarm_timer + g_ClockTimer > kAlarmTicks) alarmDeactivate();
        else alarm_timer += g_ClockTimer;
    }
    handle_gas_damage();
    if_enabled_reset_clock();

    check_guard_detonate_proxmine();
    // Cleared last, so a flag raised earlier in the frame still stands during the mine check.
    g_RemoteMineOwnerTriggerFlag = 0;
}

// ---- Vertex relief ----

int32_t objFreeOneForVertexMemory() {
    for (PropRecord* prop = get_ptr_obj_pos_list_current_entry(); prop; prop = prop->next) {
        if (prop->type != kPropObject || (prop->flags & PROPFLAG_ONSCREEN)) continue;
        auto* obj = static_cast<ObjectRecord*>(prop->record);
        if (!obj || !(obj->state & OBJSTATE_DESTROYED)) continue;
        ModelNode* node = objFindDlCollisionNode(obj);
        if (!node || !node->data) return 0;
        if (!objDlCollisionNodeIsDeformable(obj->model->header, node)) continue;
        void* vtx = nullptr;
        modelGetDlColRuntimePointers(obj->model, node, &vtx, nullptr);
        // The vertices are still the model's own, so this object holds no separate copy and
        // freeing it would gain nothing.
        if (vtx == static_cast<ModelNodeDlCollisionRecord*>(node->data)->vtx) continue;
        // One object is freed per call, and returning at once avoids reading the next link from a
        // prop whose object is gone.
        objFree(obj, 1, 0);
        return 0;
    }
    return 0;
}
