// music.h -- the audio boot, the three music slots with their fades and traces, and the stage's
// mission-music state with its timed slots.
#pragma once
#include <cstdint>

#include "platform/al/al.h"

// ---- Audio boot ----
// Creates the audio heap (outside the game's pool), loads the two banks and the track table, creates
// the audio manager, three sequence players and the sound-effect player; returns the sound player's
// next delta. A bank that cannot be built leaves its pointer null with one line.
int32_t musicSeqPlayerInit();
// Forgets the banks, the track table and the slots' players: until the next audio boot nothing plays
// (an earlier boot's banks may be gone with its audio library).
void musicReset();
// Reads the track table again and gives the three slots buffers for it, stopping what they play; the
// banks, the synthesizer and the players stay as the last boot made them. Before any boot: nothing.
void musicReloadTracks();
// The music trace's snapshot, taken once per rendered frame.
void musicPortTraceSnapshotTick();

// Bank 0 of the sound-effect bank file and of the instrument bank file; null until the audio boot has
// loaded them.
extern SoundBank* g_musicSfxBufferPtr;
extern SoundBank* g_musicInstrumentBufferPtr;

// The run-time track table: absolute image addresses and the two lengths of each track.
struct MusicTrackEntry {
    uint64_t address;
    uint16_t length;
    uint16_t compressedLength;
};
inline constexpr int MUSIC_MAX_TRACKS = 63;       // tracks the cached lengths cover
inline constexpr int MUSIC_TABLE_MAX_ENTRIES = 1024; // the region's room bounds any table
struct MusicTrackTable {
    uint16_t count;
    uint16_t header2;
    MusicTrackEntry entries[MUSIC_TABLE_MAX_ENTRIES];
};
extern MusicTrackTable* g_musicDataTable;
// Adds `base` to every entry's address.
void musicSeqFileNew(MusicTrackTable* table, uint64_t base);

// 65 default volumes by track number.
extern int16_t g_musicDefaultTrackVolume[65];

// One music slot. The fade direction is cleared directly by callers that start a track.
struct MusicTrackSlot {
    int32_t currentTrackNum; // 0 = none
    SeqPlayer seqPlayer;
    CompressedSeq seq;
    uint8_t* seqData;
    uint32_t seqDataCapacity;
    uint16_t volume;          // 0x7FFF at start
    int32_t fade;             // -1 out, 0 none, +1 in
    int32_t fadeRemainingFrames;
    uint16_t fadeToVolume;
    uint16_t preFadeSavedVolume;
    bool playerExists;
};
// Slots 1, 2 and 3 at index 0, 1, 2.
extern MusicTrackSlot g_musicSlots[3];
// The fade directions of slots 1 and 2, by the names the player code clears them with.
inline int32_t& g_musicXTrack1Fade = g_musicSlots[0].fade;
inline int32_t& g_musicXTrack2Fade = g_musicSlots[1].fade;

// ---- Music slots ----
void musicTrack1Play(int32_t track);
void musicTrack2Play(int32_t track);
void musicTrack3Play(int32_t track);
void musicTrack1Stop();
void musicTrack2Stop();
void musicTrack3Stop();
uint16_t musicTrack1GetVolume();
uint16_t musicTrack2GetVolume();
uint16_t musicTrack3GetVolume();
// Stores the slot volume and sets the player's effective volume.
void musicTrack1ApplySeqpVol(uint16_t volume);
void musicTrack2ApplySeqpVol(uint16_t volume);
void musicTrack3ApplySeqpVol(uint16_t volume);
void musicTrack1SaveCurrentVolumeAsTrackDefault();
void musicTrack2SaveCurrentVolumeAsTrackDefault();
void musicTrack3SaveCurrentVolumeAsTrackDefault();
void musicTrack1FadeOut(float seconds);
void musicTrack2FadeOut(float seconds);
void musicTrack3FadeOut(float seconds);
// Target 0xFFFF: the volume saved by the last fade-out.
void musicTrack1FadeIn(float seconds, uint16_t target);
void musicTrack2FadeIn(float seconds, uint16_t target);
void musicTrack3FadeIn(float seconds, uint16_t target);
// One fade step of every fading slot; once per game frame.
void musicFadeTick();
void portMusicTraceSnapshotSlot(int32_t slot, int32_t track, uint16_t volume, int32_t fade, int32_t fadeRemaining,
                                const SeqPlayer* seqp);

// ---- Mission music and timed slots ----
void set_missionstate(int32_t state);
int32_t get_mission_state();
void musicSetStageAndResetMissionState(int32_t stage);
void set_missionstate_zero();
void musicEnterWatchState();
void musicLeaveWatchState();
// Clears the flags and both timers of the four timed slots (stage load).
void musicClearAllSlots();
// Arms an idle timed slot (0-3) for a minimum and a maximum time in seconds.
void musicPlaySlot(int32_t slot, int32_t minSeconds, int32_t maxSeconds);
// Clears a slot's active flag; a negative index clears flags and timers of all four.
void musicStopSlot(int32_t slot);
// The timed slots' per-frame tick.
void reset_all_music_slots();
// The stage's main track, or a random one for a stage without one.
int32_t getmusictrack_or_randomtrack(int32_t stage);
int32_t musicGetBgTrackForStage(int32_t stage);
int32_t musicGetXTrackForStage(int32_t stage);
int32_t musicGetUserMusicVolume();
int32_t musicGetUserSfxVolume();
void musicEnterXState();
void musicLeaveXState();
