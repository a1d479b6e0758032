// music.h -- the audio library's boot, the music slots and the stage's music state, the music trace's
// per-frame snapshot and the banks it loads.
#pragma once
#include <cstdint>

#include "platform/al/al.h"

// Audio boot (audio heap, sound and music banks, track table, sequence players); called by the stage
// loop's entry before the first stage.
void musicSeqPlayerInit();
// The music trace's snapshot, taken once per rendered frame.
void musicPortTraceSnapshotTick();

// Bank 0 of the sound-effect bank file: the bank every sound effect is played from; null until the
// audio boot has loaded it.
extern SoundBank* g_musicSfxBufferPtr;

// ---- Music slots ----
// The first slot: start a track, stop it, keep its current volume as the track's default.
void musicTrack1Play(int32_t track);
void musicTrack1Stop();
void musicTrack1SaveCurrentVolumeAsTrackDefault();
// Volume of each slot (0 to 0x7FFF).
void musicTrack1ApplySeqpVol(uint16_t volume);
void musicTrack2ApplySeqpVol(uint16_t volume);
void musicTrack3ApplySeqpVol(uint16_t volume);
// Stop and clear every timed slot: at stage load, and each game frame for the slots whose time is up.
void musicClearAllSlots();
void reset_all_music_slots();

// ---- The stage's music state ----
void musicSetStageAndResetMissionState(int32_t stage);
void set_missionstate_zero();
int32_t get_mission_state();
void set_missionstate(int32_t state);
// The stage's main track, or a random one for a stage without one.
int32_t getmusictrack_or_randomtrack(int32_t stage);
