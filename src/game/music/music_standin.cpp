// music_standin.cpp -- stand-in for the music player and its trace until the audio library's boot
// lands: no bank is loaded, so the sound-effect bank stays null; no slot plays, the stage's music state
// is only remembered, and the slot and state calls are logged.
#include "game/music/music.h"
#include "platform/standin/standin_log.h"

SoundBank* g_musicSfxBufferPtr = nullptr;

namespace {
int32_t s_missionState = 0;
} // namespace

void musicSeqPlayerInit() {}
void musicPortTraceSnapshotTick() {}

void musicTrack1Play(int32_t track) { standinLogCall("musicTrack1Play", {track}); }
void musicTrack1Stop() { standinLogCall("musicTrack1Stop"); }
void musicTrack1SaveCurrentVolumeAsTrackDefault() { standinLogCall("musicTrack1SaveCurrentVolumeAsTrackDefault"); }
void musicTrack1ApplySeqpVol(uint16_t volume) { standinLogCall("musicTrack1ApplySeqpVol", {volume}); }
void musicTrack2ApplySeqpVol(uint16_t volume) { standinLogCall("musicTrack2ApplySeqpVol", {volume}); }
void musicTrack3ApplySeqpVol(uint16_t volume) { standinLogCall("musicTrack3ApplySeqpVol", {volume}); }
void musicClearAllSlots() { standinLogCall("musicClearAllSlots"); }
void reset_all_music_slots() {}

void musicSetStageAndResetMissionState(int32_t stage) {
    standinLogCall("musicSetStageAndResetMissionState", {stage});
    s_missionState = 0;
}
void set_missionstate_zero() {
    standinLogCall("set_missionstate_zero");
    s_missionState = 0;
}
int32_t get_mission_state() { return s_missionState; }
void set_missionstate(int32_t state) { s_missionState = state; }

// No track table yet: every stage answers track 0, which plays nothing.
int32_t getmusictrack_or_randomtrack(int32_t stage) {
    standinLogCall("getmusictrack_or_randomtrack", {stage});
    return 0;
}
