// music_mission.cpp -- the mission-music state machine over the three slots and the four timed music
// slots the AI arms.
#include <cstdio>

#include "game/clock/clock.h"
#include "game/front/front_rules.h"
#include "game/music/music.h"
#include "game/random/random.h"

namespace {

// Keeps one mission-music state, 0 to 6, and turns each change of it into starts, stops and fades
// on three music slots: main track in slot 1, X, watch or death track in slot 2, ambient track in
// slot 3. The old and new state select an action, which perform carries out. The timed slots play
// nothing themselves; a per-frame tick counts them down and moves the state into or out of X
// music. Tracks are looked up from stageMusicID, so the stage must be set before a state that
// starts one.
int32_t mission_state = 0;
int32_t stageMusicID = 0;
int32_t g_musicSavedMissionState = 0;

constexpr int kTimedSlots = 4;
// Nonzero from arming until the slot is stopped or its maximum runs out; while it is set the slot
// cannot be armed again.
int32_t music_slot_active_0[kTimedSlots];
int32_t music_slot_minutes_0[kTimedSlots]; // minimum time left, frames
int32_t music_slot_seconds_0[kTimedSlots]; // maximum time left, frames

// One stage's tracks, where -1 means the stage has none of that kind. A row with stage 0 ends the
// table.
struct StageMusic {
    int16_t stage, main, ambient, x;
};
// Only stage 43 has an ambient track, so the X and timed-slot code uses states 4 and 5 there and
// states 1 and 2 on every other stage.
constexpr StageMusic music_setup_entries[] = {
    {9, 15, -1, 41},  {20, 12, -1, 38}, {22, 17, -1, 61}, {23, 8, -1, 18},  {24, 11, -1, 37}, {25, 3, -1, 29},
    {26, 10, -1, 62}, {27, 16, -1, 42}, {28, 25, -1, 46}, {29, 14, -1, 40}, {30, 4, -1, 32},  {32, 22, -1, 47},
    {33, 9, -1, 53},  {34, 7, -1, 31},  {35, 50, -1, 51}, {36, 57, -1, 53}, {37, 55, -1, 43}, {39, 26, -1, 21},
    {40, 6, -1, -1},  {41, 19, -1, 48}, {42, 28, -1, -1}, {43, 28, 53, 60}, {54, 49, -1, -1}, {0, 0, 0, 0}};
// The closing 0 ends the list and is never drawn.
constexpr int16_t random_tracks[] = {3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                                     18, 19, 21, 22, 25, 26, 28, 29, 31, 32, 33, 34, 35, 36, 37,
                                     38, 40, 41, 42, 43, 45, 46, 47, 48, 50, 52, 56, 57, 0};

constexpr int32_t kWatchTrack = 24;
constexpr int32_t kMpDeathTrack = 58;

// Stage 0 matches the end row and so gives null, like an unlisted stage.
const StageMusic* stageRow(int32_t stage) {
    for (const StageMusic* r = music_setup_entries; r->stage != 0; ++r)
        if (r->stage == stage) return r;
    return nullptr;
}

uint16_t userMusic() { return uint16_t(get_mTrack2Vol()); }
uint16_t userSfx() { return uint16_t(call_sndGetSfxSlotFirstNaturalVolume()); }

// A track of -1 names nothing: the slot is left as it is.
void play1(int32_t track) {
    if (track < 0) return;
    musicTrack1ApplySeqpVol(userMusic());
    // A fade still running from the previous track would otherwise go on changing the new one's
    // volume.
    g_musicSlots[0].fade = 0;
    musicTrack1Play(track);
}
void play2(int32_t track) {
    if (track < 0) return;
    musicTrack2ApplySeqpVol(userMusic());
    g_musicSlots[1].fade = 0;
    musicTrack2Play(track);
}
// The ambient track follows the sound-effect volume, not the music volume.
void play3(int32_t track) {
    if (track < 0) return;
    musicTrack3ApplySeqpVol(userSfx());
    g_musicSlots[2].fade = 0;
    musicTrack3Play(track);
}

int32_t mainTrack() { return getmusictrack_or_randomtrack(stageMusicID); }
int32_t ambTrack() { return musicGetBgTrackForStage(stageMusicID); }
int32_t xTrack() { return musicGetXTrackForStage(stageMusicID); }

// Nothing and Undefined both leave the slots alone, but Undefined marks a pair of states with no
// transition and gets logged.
enum class Act { Nothing, Stop, Main, MainAmb, XFade1, XOnly, AmbX, WatchFade1, WatchFade13, WatchFade3, Watch,
                 DeathFade1, Death, Back05, Back1, Back2, BackAmb, Undefined };

// Slot 1 was faded out, not stopped, so the main track returns by fading in rather than being
// started again.
void back(float t) {
    musicTrack1FadeIn(t, userMusic());
    musicTrack2FadeOut(t);
}

void perform(Act a) {
    switch (a) {
    case Act::Nothing: case Act::Undefined: break;
    case Act::Stop: musicTrack1Stop(); musicTrack2Stop(); musicTrack3Stop(); break;
    case Act::Main: play1(mainTrack()); break;
    case Act::MainAmb: play1(mainTrack()); play3(ambTrack()); break;
    case Act::XFade1: play2(xTrack()); musicTrack1FadeOut(0.5f); break;
    case Act::XOnly: play2(xTrack()); break;
    case Act::AmbX: musicTrack3FadeIn(1.0f, userSfx()); play2(xTrack()); break;
    case Act::WatchFade1: play2(kWatchTrack); musicTrack1FadeOut(0.5f); break;
    case Act::WatchFade13: play2(kWatchTrack); musicTrack1FadeOut(0.5f); musicTrack3FadeOut(0.5f); break;
    case Act::WatchFade3: play2(kWatchTrack); musicTrack3FadeOut(0.5f); break;
    case Act::Watch: play2(kWatchTrack); break;
    case Act::DeathFade1: musicTrack1FadeOut(0.02f); play2(kMpDeathTrack); break;
    // Unlike play2, this applies no user volume: the death track starts at whatever volume slot 2
    // has.
    case Act::Death: g_musicSlots[1].fade = 0; musicTrack2Play(kMpDeathTrack); break;
    case Act::Back05: back(0.5f); break;
    case Act::Back1: back(1.0f); break;
    case Act::Back2: back(2.0f); break;
    case Act::BackAmb:
        musicTrack1FadeIn(1.0f, userMusic());
        musicTrack3FadeIn(1.0f, userSfx());
        musicTrack2FadeOut(1.0f);
        break;
    }
}

using enum Act;
// The row is the old state and the column the new one. From 1 to 2, kTransitions[1][2] is XFade1:
// the X track starts in slot 2 while slot 1 fades out over half a second.
constexpr Act kTransitions[7][7] = {
    {Nothing, Main, XFade1, WatchFade1, MainAmb, AmbX, DeathFade1},
    {Stop, Back05, XFade1, WatchFade1, BackAmb, AmbX, DeathFade1},
    {Stop, Back05, Nothing, Watch, BackAmb, AmbX, Death},
    {Stop, Back1, XOnly, WatchFade13, BackAmb, AmbX, Death},
    {Stop, Back2, Undefined, WatchFade13, Back05, XFade1, Death},
    {Stop, Back2, Undefined, WatchFade3, Back05, Undefined, Death},
    {Stop, Back2, Undefined, Undefined, Undefined, Undefined, Death},
};

// Requests the game never makes: the state is kept as asked, the action skipped, with one line.
void undefinedTransition(int32_t from, int32_t to) {
    std::fprintf(stderr, "[MUSIC] no mission-music transition from state %d to %d; the slots are left as they are\n",
                 from, to);
}

// For callers that pick the action themselves. Their choices repeat columns 1 to 5 of
// kTransitions, so a change to one must be made in the other.
void enterState(int32_t state, Act act, int32_t old) {
    mission_state = state;
    if (act == Act::Undefined) undefinedTransition(old, state);
    else perform(act);
}

} // namespace

void set_missionstate(int32_t state) {
    const int32_t old = mission_state;
    mission_state = state;
    // Guards the table index. The old state needs the check too, because an out-of-range request
    // is still stored: after a request for 9, the next one also leaves the slots alone, and the
    // one after that works normally.
    if (old < 0 || old > 6 || state < 0 || state > 6) {
        undefinedTransition(old, state);
        return;
    }
    const Act a = kTransitions[old][state];
    if (a == Act::Undefined) undefinedTransition(old, state);
    else perform(a);
}

int32_t get_mission_state() { return mission_state; }

// Stops no slot. As set_missionstate_zero skips its stops in state 0, music that must end has to
// be stopped before this call.
void musicSetStageAndResetMissionState(int32_t stage) {
    mission_state = 0;
    stageMusicID = stage;
}

void set_missionstate_zero() {
    const int32_t old = mission_state;
    mission_state = 0;
    if (old >= 1 && old <= 6) {
        musicTrack1Stop();
        musicTrack2Stop();
        musicTrack3Stop();
    }
}

// Entering twice in a row would save state 3 itself and lose the state to return to, so each enter
// needs its leave.
void musicEnterWatchState() {
    g_musicSavedMissionState = mission_state;
    const int32_t saved = g_musicSavedMissionState;
    Act a = Act::Undefined;
    if (saved == 0 || saved == 1) a = Act::WatchFade1;
    else if (saved == 2) a = Act::Watch;
    else if (saved == 3 || saved == 4) a = Act::WatchFade13;
    else if (saved == 5) a = Act::WatchFade3;
    enterState(3, a, saved);
}

// Goes through the table from state 3: a saved 1 fades the main track back in over one second, a
// saved 0 stops all three slots.
void musicLeaveWatchState() { set_missionstate(g_musicSavedMissionState); }

void musicClearAllSlots() {
    for (int i = 0; i < kTimedSlots; ++i) {
        music_slot_active_0[i] = 0;
        music_slot_minutes_0[i] = 0;
        music_slot_seconds_0[i] = 0;
    }
}

void musicPlaySlot(int32_t slot, int32_t minSeconds, int32_t maxSeconds) {
    // Arming an active slot is ignored, so it does not extend the running times.
    if (slot < 0 || slot >= kTimedSlots || music_slot_active_0[slot]) return;
    music_slot_active_0[slot] = 1;
    music_slot_minutes_0[slot] = minSeconds * 60;
    music_slot_seconds_0[slot] = maxSeconds * 60;
}

void musicStopSlot(int32_t slot) {
    if (slot < 0) {
        musicClearAllSlots();
        return;
    }
    // The timers stay, so X music lasts until the minimum has run out. Armed with 5 and 20 seconds
    // (300 and 1200 frames) and stopped after 100 frames, the slot asks for X for 200 frames more.
    if (slot < kTimedSlots) music_slot_active_0[slot] = 0;
}

void reset_all_music_slots() {
    const int32_t d = g_ClockTimer;
    bool wantX = false;
    for (int i = 0; i < kTimedSlots; ++i) {
        if (music_slot_active_0[i] || music_slot_minutes_0[i] > 0)
            music_slot_minutes_0[i] = d > music_slot_minutes_0[i] ? 0 : music_slot_minutes_0[i] - d;
        if (music_slot_seconds_0[i] != 0) {
            // The maximum wins over a longer minimum: once it is used up, the slot no longer asks
            // for X whatever the minimum has left.
            if (d >= music_slot_seconds_0[i]) {
                music_slot_seconds_0[i] = 0;
                music_slot_active_0[i] = 0;
            } else {
                music_slot_seconds_0[i] -= d;
                if (music_slot_active_0[i] || music_slot_minutes_0[i] != 0) wantX = true;
            }
        }
    }
    // With no time elapsed the timers have not moved, and the state is left alone too.
    if (d == 0) return;
    const bool amb = ambTrack() >= 0;
    if (mission_state == 2 || mission_state == 5) {
        // X music entered by any route ends here on the first tick with elapsed time in which no
        // timed slot asks for it.
        if (!wantX) set_missionstate(amb ? 4 : 1);
    } else if (wantX) {
        set_missionstate(amb ? 5 : 2);
    }
}

int32_t getmusictrack_or_randomtrack(int32_t stage) {
    const StageMusic* r = stageRow(stage);
    if (r && r->main != -1) return r->main;
    int n = 0;
    while (random_tracks[n] != 0) ++n;
    // The draw is not remembered, so each call may give another track. With 43 tracks, a random
    // value of 100 gives index 14, track 17.
    return random_tracks[randomGetNext() % uint32_t(n)];
}

int32_t musicGetBgTrackForStage(int32_t stage) {
    const StageMusic* r = stageRow(stage);
    return r ? r->ambient : -1;
}

int32_t musicGetXTrackForStage(int32_t stage) {
    const StageMusic* r = stageRow(stage);
    return r ? r->x : -1;
}

int32_t musicGetUserMusicVolume() { return get_mTrack2Vol(); }
int32_t musicGetUserSfxVolume() { return call_sndGetSfxSlotFirstNaturalVolume(); }

void musicEnterXState() {
    const int32_t old = mission_state;
    // Whether the stage has an ambient track decides between state 5, which keeps it playing under
    // the X track, and state 2.
    if (ambTrack() >= 0) {
        Act a = Act::Undefined;
        if (old >= 0 && old <= 3) a = Act::AmbX;
        else if (old == 4) a = Act::XFade1;
        enterState(5, a, old);
    } else {
        Act a = Act::Undefined;
        if (old == 0 || old == 1) a = Act::XFade1;
        else if (old == 2) a = Act::Nothing;
        else if (old == 3) a = Act::XOnly;
        enterState(2, a, old);
    }
}

void musicLeaveXState() {
    const int32_t old = mission_state;
    // The same test as on entry, so state 5 returns to 4 and state 2 to 1, both with half-second
    // fades.
    if (ambTrack() >= 0) {
        Act a = Act::Undefined;
        if (old == 0) a = Act::MainAmb;
        else if (old >= 1 && old <= 3) a = Act::BackAmb;
        else if (old == 4 || old == 5) a = Act::Back05;
        enterState(4, a, old);
    } else {
        Act a = Act::Undefined;
        if (old == 0) a = Act::Main;
        else if (old == 1 || old == 2) a = Act::Back05;
        else if (old == 3) a = Act::Back1;
        else if (old >= 4 && old <= 6) a = Act::Back2;
        enterState(1, a, old);
    }
}
