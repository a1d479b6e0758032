// chrai_sound.cpp -- the AI's eight sound slots: starting a sound into a slot, fading it, tying its volume
// and pan to a pad or an object, stopping it, and the AI commands over them.
#include "game/bg/bg.h"
#include "game/chr/chrai_local.h"
#include "game/lv/lv.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/objective/objective.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/snd/snd.h"
#include "platform/audio/audio_voice.h"
#include "game/chr/chr_local.h"

// Ties a playing sound to a volume that moves frame by frame. audioPlayFromProp starts a sound
// with the slot's handle as its owner; the commands then write the slot's target, fade and source.
// loop_set_sound_effect_all_slots runs audioPlayFromProp2 on every slot, which works out the
// current volume and posts it to the sound if it changed. The sound system can take a record back,
// so ownership must be checked before a handle is used.
AiSoundSlot sfx_related[CHR_AI_SOUND_SLOTS];

namespace {

constexpr int32_t kFullVolume = 32767;

bool isSlot(int32_t slot) { return slot >= 0 && slot < CHR_AI_SOUND_SLOTS; }

// A handle the slot no longer owns belongs to whoever reused its record: forget it, never touch it.
bool dropStale(int32_t slot, const char* source) {
    AiSoundSlot& s = sfx_related[slot];
    // An empty slot also returns false, so callers still have to test the handle after this call.
    if (!s.handle || sndStateIsOwnedBySlot(s.handle, &s.handle)) return false;
    portAudioTraceSfxJson("{\"event\":\"owner_stale_clear\",\"frame\":%d,\"source\":\"%s\",\"state\":\"%p\","
                          "\"slot\":%d}",
                          g_GlobalTimer, source, static_cast<void*>(s.handle), slot);
    s.handle = nullptr;
    s.volume = 0;
    return true;
}

// Closes the gap in proportion to the ticks left, which gives a straight line. From volume 0 to
// target 30000 with 60 ticks left, a 2-tick frame gives 1000 and leaves 58; the next gives 1000 +
// 29000 * 2 / 58 = 2000. A negative count means no fade is running.
int32_t fadedValue(AiSoundSlot& s) {
    if (s.fadeTicks < 0) return s.target;
    const int32_t ticks = g_ClockTimer;
    int32_t value = s.target;
    // Widened: a signed target and a long frame must not overflow the step.
    if (s.fadeTicks > ticks) value = s.volume + int32_t(int64_t(s.target - s.volume) * ticks / s.fadeTicks);
    s.fadeTicks -= ticks;
    return value;
}

void setPan(SoundHandle handle, const Coord3d& at) {
    const float scale = get_room_data_float1();
    sndSetStatePosition(handle, at.x * scale, at.y * scale, at.z * scale);
}

// ---- Commands 0xC4 to 0xCA ----

AiNext aiPlaySound(AiRun& r) {
    // The slot byte is read as signed, so 0xFF becomes -1, fails isSlot and plays the sound
    // without a slot.
    audioPlayFromProp(int8_t(chraiArg8(r, 3)), int16_t(chraiArg16(r, 1)));
    return aiCommandStep(r);
}

// What the fade-taking commands share: the slot's fade is set, and without one the slot changes now.
void setFade(AiSoundSlot& s, int32_t slot, int32_t fadeTicks, const Coord3d* position, ObjectRecord* object) {
    s.fadeTicks = fadeTicks;
    s.position = position;
    s.object = object;
    // Zero ticks make fadedValue return the target at once; a longer fade waits for the per-frame
    // update.
    if (fadeTicks == 0) audioPlayFromProp2(slot);
}

AiNext aiSoundSlotAtObject(AiRun& r) {
    const int32_t slot = chraiArg8(r, 1);
    ObjectRecord* obj = isSlot(slot) ? objFindByTagId(chraiArg8(r, 2)) : nullptr;
    if (obj) setFade(sfx_related[slot], slot, chraiArg16(r, 3), nullptr, obj);
    return aiCommandStep(r);
}
AiNext aiSoundSlotAtPad(AiRun& r) {
    const int32_t slot = chraiArg8(r, 1);
    const PadRecord* pad = isSlot(slot) ? chrlvPadByNumber(chraiArg16(r, 2)) : nullptr;
    if (pad) setFade(sfx_related[slot], slot, chraiArg16(r, 4), &pad->pos, nullptr);
    return aiCommandStep(r);
}
template <int32_t (*target)(const AiRun&)> AiNext aiSoundSlotTarget(AiRun& r) {
    const int32_t slot = chraiArg8(r, 1);
    if (isSlot(slot)) {
        // The target must be stored before setFade, which may run the update at once. The null
        // position and object keep that update from replacing it with a distance volume.
        sfx_related[slot].target = target(r);
        setFade(sfx_related[slot], slot, chraiArg16(r, 4), nullptr, nullptr);
    }
    return aiCommandStep(r);
}
int32_t givenVolume(const AiRun& r) { return int16_t(chraiArg16(r, 2)); }
int32_t volumeAtDistance(const AiRun& r) { return chrobjSndGetVolumeByDistance(float(chraiArg16(r, 2))); }
AiNext aiStopSoundSlot(AiRun& r) {
    audioStopFromProp(chraiArg8(r, 1));
    return aiCommandStep(r);
}
AiNext aiIfSoundSlotVolumeLt(AiRun& r) {
    const int32_t slot = chraiArg8(r, 1);
    return chraiBranch(r, isSlot(slot) && sfx_related[slot].volume < int16_t(chraiArg16(r, 2)));
}

} // namespace

SoundHandle audioPlayFromProp(int32_t slot, int16_t sound, std::source_location from) {
    const char* file = from.file_name();
    const int32_t line = int32_t(from.line());
    if (!isSlot(slot)) return sndPlaySfxTagged(g_musicSfxBufferPtr, sound, nullptr, file, line);
    dropStale(slot, "chrai_slot_play");
    AiSoundSlot& s = sfx_related[slot];
    // A slot whose sound still plays keeps it: the new one plays unslotted.
    if (s.handle && sndGetPlayingState(s.handle) != SND_STATE_FREE)
        return sndPlaySfxTagged(g_musicSfxBufferPtr, sound, nullptr, file, line);
    s.volume = kFullVolume;
    s.fadeTicks = -1;
    s.target = kFullVolume;
    s.position = nullptr;
    s.object = nullptr;
    // Passing the handle's address lets the sound system fill it in and makes the slot the owner
    // that dropStale checks for.
    return sndPlaySfxTagged(g_musicSfxBufferPtr, sound, &s.handle, file, line);
}

// The slot number is not checked here, so a caller must pass one in range.
void audioPlayFromProp2(int32_t slot) {
    AiSoundSlot& s = sfx_related[slot];
    if (dropStale(slot, "chrai_slot_update") || !s.handle || sndGetPlayingState(s.handle) == SND_STATE_FREE) {
        s.volume = 0;
        return;
    }
    // The volume follows the source each frame. A pad wins over an object, and an object that has
    // lost its prop leaves the last target standing.
    if (s.position) s.target = chrobjSndGetVolumeAtPos(s.position);
    else if (s.object && s.object->prop) s.target = chrobjSndGetVolumeAtPos(&s.object->runtimepos);
    int32_t value = fadedValue(s);
    // Locked controls mute the slot but leave target and fade count alone, so a fade still under
    // way afterwards climbs from 0 over its remaining ticks.
    if (lvlGetControlsLockedFlag()) value = 0;
    if (value == s.volume) return;
    if (s.position) setPan(s.handle, *s.position);
    else if (s.object) setPan(s.handle, s.object->runtimepos);
    portAudioTraceSfxJson("{\"event\":\"post_source\",\"frame\":%d,\"source\":\"chrai_slot\",\"state\":\"%p\","
                          "\"value\":%d,\"slot\":%d}",
                          g_GlobalTimer, static_cast<void*>(s.handle), value, slot);
    sndCreatePostEvent(s.handle, SND_EVT_VOLUME, value);
    s.volume = value;
}

void loop_set_sound_effect_all_slots() {
    for (int32_t slot = 0; slot < CHR_AI_SOUND_SLOTS; ++slot) audioPlayFromProp2(slot);
}

// Stale handles are dropped first so that sndDeactivate cannot end a sound that now belongs to
// someone else. The fade fields may stay as they are, because the next start in this slot resets
// them.
void audioStopFromProp(int32_t slot) {
    if (!isSlot(slot)) return;
    dropStale(slot, "chrai_slot_stop");
    AiSoundSlot& s = sfx_related[slot];
    if (s.handle) sndDeactivate(s.handle);
    s.handle = nullptr;
    s.volume = 0;
}

void chraiAddSoundCommands(std::array<AiCommandFn, 253>& t) {
    t[0xC4] = aiPlaySound;
    t[0xC5] = aiSoundSlotAtObject;
    t[0xC6] = aiSoundSlotAtPad;
    t[0xC7] = aiSoundSlotTarget<givenVolume>;
    t[0xC8] = aiSoundSlotTarget<volumeAtDistance>;
    t[0xC9] = aiStopSoundSlot;
    t[0xCA] = aiIfSoundSlotVolumeLt;
}
