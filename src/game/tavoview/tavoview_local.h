// tavoview_local.h -- shared inside the player view module: the destination line test, the correction
// switches, and what the movement tick's stand-in neighbours answer (tests set it) and were told.
#pragma once

#include <cstdint>

#include "formats/math_types.h"
#include "game/tavoview/tavoview_watch_lists.h"

struct PadRecord;
struct AttackAnimRecord;
struct ModelFileHeader;
struct PropRecord;
struct StanTile;

// The line test the player's destination test runs (the level world's by default); tests put a
// recording one in its place.
using TavoviewLineTest = int32_t (*)(StanTile** tile, float sx, float sz, float dx, float dz, int32_t propTypes,
                                     float bandTop, float bandBottom, float endTop, float endBottom);
extern TavoviewLineTest g_tavoviewLineTest;
// Whether the render eye's wall clearance, the climbing player's floor reattach and the view tile's
// fallback to the standing tile are on (their switches and the faithful simulation).
bool tavoviewRenderCameraClearanceEnabled();
bool tavoviewFloorReattachEnabled();
bool tavoviewPortalSeedRefreshEnabled();
// A switch on unless the faithful simulation runs: "0" turns it off, any other text on.
bool tavoviewOnUnlessFaithful(const char* text);

// The facing a start pad gives (radians): 2 pi less its look vector's angle, turned round by pi with
// HALVO_PAD_LOOK_PI; *raw the angle before that turn.
float tavoviewPadSpawnAngle(const PadRecord* pad, float* raw);

// Opening the watch: the current player's arcs from its health and armour, and the face's tabs and bar,
// all registered with the renderer.
void tavoviewBuildWatchFaceLists();
// The watch's hour, minute and second hand angles (radians, 0..2 pi) at a watch time in ticks.
void tavoviewWatchHandAngles(int32_t ticks, float out[3]);
// How many watch-hand instances are allocated now.
int32_t tavoviewWatchHandModelsAlive();

// 1 while the intro body waits to be prepared on the first swirl tick.
extern int32_t s_nativeTavoIntroChrPending;


// The third-person body's module state: the nesting of intro body loads, the dedicated one-player
// buffer and header (kept for the run), the once-a-run messages and the intro-authority sequence.
struct TavoBodyState {
    int32_t loadingIntro = 0;
    uint8_t* buffer = nullptr;
    int32_t bufferSize = 0;
    ModelFileHeader* header = nullptr;
    bool warnedUnavailable = false, warnedAlias = false, warnedHead = false, warnedWeapon = false;
    bool warnedSnap = false;
    int32_t authoritySeq = 0;
};
extern TavoBodyState g_tavoBody;
// The one-player body's body and head rows by costume and the save folder's character choice.
void tavoviewSoloBodyAndHead(int32_t costume, int32_t choice, int32_t* body, int32_t* head);

// An animation of another player's body: an attack record whose first word is the animation (or
// null), else the offset; speed factor; start frame, also the loop frame (negative: from 0, no
// loop); end frame (-1 none).
struct FiringAnimEntry {
    const AttackAnimRecord* record;
    uint32_t offset;
    float speedFactor;
    float startFrame;
    float endFrame;
};
// Groups: 0 one-handed gun, 1 two-handed, 2 nothing or an item characters cannot fire, 3 two guns.
// Entries: 0 standing, 1 walking, 2 running, 3 strafing (positive), 4 strafing (negative), 5 crouched.
inline constexpr int BODY_ANIM_GROUPS = 4, BODY_ANIM_ENTRIES = 6;
extern const FiringAnimEntry firing_animation_groups[BODY_ANIM_GROUPS][BODY_ANIM_ENTRIES];
// The movement records the body's walking, running and strafing entries name (rows 0 to 9).
inline constexpr int BODY_MOVE_RECORDS = 10;
extern const AttackAnimRecord g_chrMoveAnimRecords[BODY_MOVE_RECORDS];
