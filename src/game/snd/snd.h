// snd.h -- the game's sound control: the effects bank and playing, posting to and stopping sounds.
#pragma once
#include <cstdint>

struct SndState;
using SoundHandle = SndState*;

// The source tag of sounds started by the controller emulation's scripted events.
constexpr int32_t SND_SOURCE_TAG_CONTROLLER = 1;

// The sound-effect bank; null until the bank is loaded.
extern void* g_musicSfxBufferPtr;

// Empty; called once per controller read.
void sndStubTick();
// Starts sound `sound` (1-based) of the bank; returns its handle.
SoundHandle sndPlaySfxTagged(void* bank, int16_t sound, SoundHandle* slot, int32_t sourceTag);
// Posts an event to a live sound (event 256 sets its effects mix); stale handles are ignored.
void sndCreatePostEvent(SoundHandle handle, int32_t event, int32_t value);
// Stops a sound; null or stale handles are ignored.
void sndDeactivate(SoundHandle handle);
