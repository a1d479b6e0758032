// obj_sound.cpp -- positional sounds of objects, doors, chrs and weapons: the volume heard by the nearest
// player, placing a playing sound in the world, and a thrown knife's alternating flight sound.
#include <cmath>
#include <cstdio>

#include "game/bg/bg.h"
#include "game/lv/lv.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/snd/snd.h"
#include "platform/audio/audio_voice.h"
#include "platform/env/switches.h"

namespace {

constexpr float kFullVolumeDistance = 200.0f;
constexpr int32_t kFullVolume = 32767;
constexpr int32_t kFadeStartVolume = 10000;
constexpr int32_t kKnifeRestartTicks = 6;

} // namespace

// Full volume up to 200, then a square root curve down to 10000 at fadeStart, then a straight line
// to 0 at fadeEnd. With a fade from 600 to 1000, distance 300 gives 21384 and 800 gives 5000.
int32_t chrobjSndVolumeForDistance(float distance, float fadeStart, float fadeEnd) {
    if (distance <= kFullVolumeDistance) return kFullVolume;
    // Has to come before the linear part: past this test fadeEnd exceeds the distance, so the
    // divisor there is positive even if the two limits are given equal or swapped.
    if (distance >= fadeEnd) return 0;
    if (distance >= fadeStart) return int32_t((fadeEnd - distance) * float(kFadeStartVolume) / (fadeEnd - fadeStart));
    // Reached only for distances between 200 and fadeStart, so neither square root gets a negative
    // number and the divisor is not 0.
    return kFullVolume - int32_t(std::sqrt(distance - kFullVolumeDistance) * float(kFullVolume - kFadeStartVolume) /
                                 std::sqrt(fadeStart - kFullVolumeDistance));
}

int32_t chrobjSndGetVolumeByDistance(float distance) {
    return chrobjSndVolumeForDistance(distance, CHROBJ_SND_FADE_START, CHROBJ_SND_FADE_END);
}

int32_t chrobjSndGetVolumeAtPosRange(const Coord3d* pos, float fadeStart, float fadeEnd) {
    // Starting at fadeEnd also caps the result, so players farther away than that change nothing.
    float nearest = fadeEnd;
    // No point to hear: as far as the fade end, like a stage without players.
    if (pos) {
        for (const PlayerRecord* player : g_playerPointers) {
            // Unused player slots and players without a prop are no listeners.
            if (!player || !player->prop) continue;
            const Coord3d& at = player->prop->pos;
            const float dx = at.x - pos->x, dy = at.y - pos->y, dz = at.z - pos->z;
            nearest = std::fmin(nearest, std::sqrt(dx * dx + dy * dy + dz * dz));
        }
    }
    return chrobjSndVolumeForDistance(nearest, fadeStart, fadeEnd);
}

int32_t chrobjSndGetVolumeAtPos(const Coord3d* pos) {
    return chrobjSndGetVolumeAtPosRange(pos, CHROBJ_SND_FADE_START, CHROBJ_SND_FADE_END);
}

void chrobjSndCreatePostEvent(SoundHandle handle, const Coord3d* pos, float fadeStart, float fadeEnd) {
    const int32_t volume = chrobjSndGetVolumeAtPosRange(pos, fadeStart, fadeEnd);
    if (sw::HALVO_TRACE_CHR_AUDIO.now()) {
        std::printf("[CHR_AUDIO] post_event state=%p pos=%p vol=%d low=%.1f high=%.1f\n", static_cast<void*>(handle),
                    static_cast<const void*>(pos), volume, fadeStart, fadeEnd);
        std::fflush(stdout);
    }
    // Without a position the sound's place is left as it was, while the volume is still sent.
    if (pos) {
        // World coordinates are multiplied by the room scale for the sound layer; the distances
        // behind the volume stay unscaled.
        const float scale = get_room_data_float1();
        sndSetStatePosition(handle, pos->x * scale, pos->y * scale, pos->z * scale);
    }
    const Coord3d at = pos ? *pos : Coord3d{};
    portAudioTraceSfxJson("{\"event\":\"post_source\",\"frame\":%d,\"source\":\"chrobj_default\",\"state\":\"%p\","
                          "\"value\":%d,\"x\":%.3f,\"y\":%.3f,\"z\":%.3f}",
                          g_GlobalTimer, static_cast<void*>(handle), volume, at.x, at.y, at.z);
    sndCreatePostEvent(handle, SND_EVT_VOLUME, volume);
}

void chrobjSndCreatePostEventDefault(SoundHandle handle, const Coord3d* pos) {
    chrobjSndCreatePostEvent(handle, pos, CHROBJ_SND_FADE_START, CHROBJ_SND_FADE_END);
}

void projectileUpdateFlightSound(ObjectRecord* obj) {
    if (!(obj->runtimeflags & OBJ_RUNTIME_FLYING) || !obj->projectile) return;
    auto* p = static_cast<ProjectileRecord*>(obj->projectile);
    // The whistle lasts only until the first bounce. Clearing the flag makes that final, since
    // this test then fails on every later call.
    if (!(p->flags & PROJECTILE_IN_FLIGHT) || p->bounceCount != 0 || !(obj->runtimeflags & OBJ_RUNTIME_KNIFE_SOUND)) {
        obj->runtimeflags &= ~OBJ_RUNTIME_KNIFE_SOUND;
        projectileStopSounds(p, "knife_throw_stop");
        return;
    }
    // knifeSoundSlot is 1 after a start in the first slot and 0 after one in the second, so the
    // two take turns and one sound can ring out while the next begins.
    const bool first = p->knifeSoundSlot != 1;
    SoundHandle* slot = first ? &p->flightSound : &p->flightSound2;
    // Drawn before the checks, so the generator advances every frame the knife whistles.
    const int16_t sound = Throwing_knife_SFX[randomGetNext() % 3];
    propSndDropStaleSlot(slot, "knife_throw");
    if (*slot) {
        // knifeSoundStart is the latest start in either slot. After a start at tick 100, an
        // occupied slot is left alone through tick 106 and stopped from 107 on.
        if (p->knifeSoundStart >= g_GlobalTimer - kKnifeRestartTicks) return;
        // Taken again on a later frame, once the sound layer has let it go.
        if (sndGetPlayingState(*slot) != SND_STATE_FREE) sndDeactivate(*slot);
        return;
    }
    // Locked controls hold back new sounds only; the stopping above still happens.
    if (lvlGetControlsLockedFlag()) return;
    sndPlaySfxTagged(g_musicSfxBufferPtr, sound, slot, __FILE__, __LINE__);
    // The sound is placed right after it starts. An object without a prop passes no position and
    // so gets the volume for the fade end.
    chrobjSndCreatePostEventDefault(*slot, obj->prop ? &obj->prop->pos : nullptr);
    p->knifeSoundStart = g_GlobalTimer;
    p->knifeSoundSlot = first ? 1 : 0;
}
