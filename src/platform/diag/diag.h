// diag.h -- diagnostics the platform frame and the event pump call: the state dump request and the
// per-frame state traces; the state-trace line's members and the game's hooks that fill them; the
// state-trace files; and the raw PCM dumps of the audio output.
#pragma once
#include <cstdint>

// The dump key was pressed.
void debugDumpRequest();
// 1 when the dump key was pressed since the last call; the request is taken.
int debugDumpTakeRequest();
// One frame of the requested state traces: the stage dumps' step, then one line of the state trace
// (full, or flow-only under HALVO_TRACE_FLOW_ONLY or HALVO_TRACE_MINIMAL) from the game's members.
void portTraceFrame();

// ---- State-trace line ----
// What one line shows, as the game reads it each traced frame. Every member starts at the default a
// line carries when the game gives nothing (outside play, or without the game's hooks): zeros, -1 for
// the rooms, no slots.
struct Mtxf;
inline constexpr int TRACE_ROOM_SAMPLE_MAX = 204; // entries of a room sample (16 unless asked for all)
inline constexpr int TRACE_CHR_LATCHES = 1000;    // chr numbers of the reaction latch table

// Members that later groups write as ready texts: each a complete "key":value, with its trailing
// comma, or null. In line order.
enum class TraceSlot : int32_t {
    CombatOracle,
    Obj,
    Alarm,
    Track,
    Spawn,
    Shot,
    Impact,
    Projectile,
    Hit,
    ForcedHit,
    Drop,
    Save,
    Ramrom,
    WrMtx,
    WlMtx,
    Count
};

// The objects the game's builders write, each the object's text alone; null leaves the line its empty
// form.
enum class TraceObject : int32_t { Actors, Glass, GlassProjection, GlassProps, ImpactState, IntroBody, Count };

struct TraceRoomSample {
    int32_t count = 0; // 0 to TRACE_ROOM_SAMPLE_MAX
    int32_t rooms[TRACE_ROOM_SAMPLE_MAX]{};
};

// One character prop as the combat members see it from the player; every member starts at what a
// target that is absent (or not traced) shows.
struct TraceTarget {
    int32_t type = -1, chrnum = -1, hidden = 0, alive = 0, action = -1, alert = -1, firecount = 0;
    int32_t hiddenBits = 0, sleep = 0;
    int32_t aiList = -1, aiGlobal = 0, aiOffset = -1, aiReturn = -1, aiCmd = -1, aiArg0 = -1;
    int32_t seenAge = -1, heardAge = -1, seenRecent = 0, heardRecent = 0;
    int32_t lineClear = 0, sameStan = 0, couldSee = 0;
    float damage = 0, maxDamage = 0, dist = 0;
    float pos[3]{}, delta[3]{};
};
// The nearest living guard: its target values, the two further line tests and the first prop on the
// line from it to the player.
struct TraceNearestGuard {
    TraceTarget target;
    int32_t lineClearWorld = 0, lineClearSolid = 0;
    int32_t blockerType = -1, blockerChrnum = -1, blockerSelf = 0;
    float blockerDist = 0;
};

// One hand's first-person weapon as it was last drawn; all zero before its first draw and outside play.
struct TraceHand {
    int32_t valid = 0, item = 0, vis = 0, fire = 0, flash = 0, state = 0, hold = 0;
    int32_t switch1 = 0, switches = 0, s060 = 0, s078 = 0, sxflash = 0, shellL = 0, shellR = 0;
    int32_t cuff[6]{};
    struct Raw {
        int32_t item = 0, pending = 0, invis = 0, lock = 0, mag = 0, weaponnum = 0, watchmenu = 0, anim = 0;
        int32_t ammoType = 0, reserve = 0, magSize = 0;
        uint32_t flags = 0;
    } raw;
    float a84 = 0, a88 = 0;
    struct Pose {
        float smooth[3]{}, base[3]{}, target[3]{}, stats[3]{}, screen[5]{}, accum[3]{}, player[7]{};
        int32_t blendMeta[2]{};
        float blendState[5]{}, blendPos[4][3]{};
    } pose;
    float root[3]{}, renderRoot[3]{}, renderRootDiag[3]{}, world[3]{}, muzzle[3]{};
    float sw[5][3]{};         // switch nodes 2, 3, 4, 6 and 7
    float swBasis[5][3][3]{}; // their basis rows
    float depth = 0;
};
inline constexpr int TRACE_STUB_COUNTERS = 14;

struct TraceStateLine {
    // What decides the defaults, the variant's steps and the next line's previous menu.
    int32_t inPlay = 0;
    int32_t playerPresent = 0; // in play with a current player
    int32_t menu = -1;         // the front end's current menu
    int32_t f = 0;             // the driver's frame count
    int32_t p = 0;             // current player + 1
    float pos[3]{}, camPos[3]{}, camTarget[3]{}, camUp[3]{}, camFloor[3]{}, camDelta[3]{};
    float renderCamPos[3]{}, renderCamTarget[3]{}, renderCamDelta[3]{}, roomBasis[3]{};
    int16_t view[4]{};   // left, top, width, height
    int16_t viView[4]{}; // the video layer's view, the same order
    float theta = 0, floor = 0, stanH = 0;
    float col[3]{}, facing[3]{};
    struct ViewBasis {
        float verta = 0, verta360 = 0, cosVerta = 0, sinVerta = 0;
        float headLook[3]{}, headUp[3]{};
    } viewBasis;
    struct Move {
        float speed[2]{}, raw[2]{}; // forward, sideways
        float boost = 0, turn = 0, pitch = 0;
        int32_t maxT = 0;
        float head[3]{}, prev[3]{};
        int32_t clock = 0;
        float dt = 0;
        int32_t global = 0;
    } move;
    uint64_t rngSeed = 0, rngCallCount = 0;
    struct Rooms {
        int32_t tile = -1, portal = -1, roomPtr = -1, prop = -1, cur = -1, render = -1;
        int32_t lookup = -1, nearest = -1, camLookup = -1, camNearest = -1;
        int32_t rendered = 0, neighbor = 0, loaded = 0;
        TraceRoomSample sample, drawSample;
        int32_t fallbackActive = 0, fallbackRooms = 0, fallbackTotal = 0;
    } rooms;
    // The watch and both hands; per-hand values are indexed by hand (0 right, 1 left) and printed left
    // first.
    struct Watch {
        int32_t state = 0, page = -1, brief = -1, pause = 0, openReq = 0, pausing = 0;
        int32_t ready[2]{}, item[2]{}, active[2]{}, weapon[2]{}, next[2]{-1, -1}, pending[2]{}, invis[2]{};
        int32_t det = 0, disarm = 0;
    } watch;
    // Aim and auto-aim (horizontal first), health, shots, casings and the three targets.
    struct Combat {
        int32_t aimMode = 0, gunsightMode = 0, autoaimOpt = 0;
        int32_t enabled[2]{};
        float autoaim[2]{}, crosshair[2]{}, gunsight[2]{};
        int32_t autoaimTime[2]{-1, -1};
        int32_t targetSame = 0;
        float health = 0, armor = 0, actualH = 0, actualA = 0;
        int32_t damageShow = -1, healthShow = -1, damageType = -1, healthType = -1;
        int32_t fadeRgb[3]{};
        float fadeAlpha = 0;
        int32_t shotsTotal = 0; // also the combat oracle's shot total
        int32_t shotRegs[7]{};
        int32_t casings = 0;
        TraceNearestGuard nearest;
        TraceTarget targetX, targetY;
    } combat;
    // The tank; its offset and angles are read even outside play.
    struct Tank {
        int32_t in = 0, canEnter = 0, worldPresent = 0, playerPresent = 0;
        int32_t worldObj = -1, worldPad = -1, playerObj = -1, playerPad = -1;
        int32_t storedAmmo = -1, reserveAmmo = -1, firing = 0;
        float yoff = 0, orient = 0, turretH = 0, turretV = 0;
        float worldPos[3]{}, playerPos[3]{};
    } tank;
    struct Inv {
        int32_t count = 0;
        uint32_t keyflags = 0;
        int32_t hlvKey = 0, hlvCopied = 0;
    } inv;
    // The renderer's counters of this frame, read whether or not the player is present.
    struct Renderer {
        int32_t tris = 0, roomsDrawn = 0, crashes = 0, badCmds = 0;
        int32_t resolve[9]{}; // matrix, vertex, list, move-memory, texture, set-image, two skips, unregistered
        int32_t dynOverflow = 0, hudImageFault = 0;
        int32_t fog[3]{};
        int32_t fogMul = 0, fogOff = 0;
        uint32_t geom = 0;
        uint16_t segs = 0;
    } gfx;
    // The front end, always read; "entered" and the latches are the driver's.
    struct Front {
        int32_t pending = 0, prev = 0, timer = 0, gamemode = 0, stage = 0, difficulty = 0;
        int32_t loadedStage = 0, pendingStage = 0, activeStage = 0, missionState = 0, entered = 0;
        float cursor[2]{};
        int32_t folder = 0, hoverFolder = 0, folderOption = 0, folderDelete = 0, folderDeleteChoice = 0;
        int32_t highlight = 0, briefing = 0, briefingPage = 0, missionFailed = 0, tavoKia = 0, allObjComplete = 0;
    } front;
    // The stage intro: the timer always, the rest in play only.
    struct Intro {
        float timer = 0;
        int32_t animIndex = -1;
        struct Swirl {
            int32_t present = 0, count = 0;
            uint64_t hash = 0;
            int32_t index = -1, flags = 0;
            float pos[3]{}, curve = 0, duration = 0;
            int32_t pad = -1;
        } swirl;
        int32_t tavoPresent = 0, tavoChrnum = -1, tavoAction = -1, tavoSleep = -1, tavoField20 = 0;
        int32_t tavoModelMtx = 0, tavoOnscreen = 0, tavoSeenOnscreen = 0, tavoRendered = 0;
        int32_t tavoRenderCount = 0, tavoRenderChrnum = -1, tavoRenderPass = -1;
        struct Anim {
            int32_t valid = 0, offset = -1, frames = -1;
            uint64_t hash = 0;
            int32_t entryOffset = -1, bitsOffset = -1;
            float frame = 0, end = 0, speed = 0, absSpeed = 0;
            int32_t looping = 0, gunhand = -1;
        } anim;
        struct Held {
            int32_t present = 0, item = -1, obj = -1, hasMtx = 0;
        } held[2]; // right, left
        struct Camera {
            int32_t present = 0, index = -1, count = 0;
            float pos[3]{}, yaw = 0, pitch = 0;
            int32_t pad = -1, padRoom = -1;
            float padPos[3]{};
        } camera;
    } intro;
    // The title sequence, always read.
    struct Title {
        int32_t gunbarrelMode = 0, eyeCounter = 0, bloodState = 0;
        float titleX = 0, titleY = 0, transitionX = 0, transitionY = 0;
        int32_t wave = 0;
        float pelkRotation = 0, korrinthRotation = 0, korrinthScale = 0;
    } title;
    // The front end's progress latches as this line shows them (file select, stage menu, mission start,
    // post mission), each 0 or 1.
    int32_t latches[4]{};
    // The camera-source word of the player record, and what the camera matrix log prints (null
    // matrices print as null).
    int32_t pUnk = 0;
    int32_t renderFrame = 0, cameraMode = 0, field10e0Float = 0;
    int32_t cameraAfterCinema = 0, introCameraIndex = 0;
    // Both hands, right (0) then left (1); the sound layer's stub counters; the multiplayer clock and the
    // player count.
    TraceHand hands[2];
    uint32_t stubHits[TRACE_STUB_COUNTERS]{};
    int32_t mpTimeTicks = 0, playerCount = 0;
    const Mtxf* proj = nullptr;
    const Mtxf* viewMtx = nullptr;
    const Mtxf* clip = nullptr;
    const void* field10e0 = nullptr;
    const char* slots[static_cast<int>(TraceSlot::Count)]{};
    const char* objects[static_cast<int>(TraceObject::Count)]{};
};

// The game's half of the line, installed by the engine at start-up; a hook left null does nothing, so
// the line carries the defaults.
struct PortTraceGameHooks {
    // The one-shot stage dumps, on every traced frame (frame: the count, 1 on the first).
    void (*stageDumps)(int32_t frame);
    // The members of both variants, the in-play test and the current menu; prevMenu is the menu the
    // previous line saw (-1 before the first).
    void (*members)(TraceStateLine* line, int32_t prevMenu);
    // What only the full line holds, after members: the hands always, the rest in play.
    void (*fullMembers)(TraceStateLine* line);
};
void portTraceSetGameHooks(const PortTraceGameHooks* hooks); // null removes them
// Per chr number, the reaction bits latched since the last full line.
extern uint8_t s_traceChrReactLatched[TRACE_CHR_LATCHES];
// Traced frames so far: the first line is "f":1.
extern int32_t s_traceFrame;

// ---- State-trace files ----
// Each switch is read once for the run. The stage dumps' files (HALVO_DUMP_MISSION_GATES,
// HALVO_DUMP_STAGE_PADS, HALVO_DUMP_STAGE_CHRS): null when unset or empty.
const char* traceMissionGateDumpPath();
const char* traceStagePadDumpPath();
const char* traceStageChrDumpPath();
// The guard oracle file (HALVO_GUARD_ORACLE_TRACE): null when unset; "", "1", "true" and "TRUE"
// name guard_oracle_trace.jsonl in the working folder; any other value ("0" too) is the file itself.
const char* traceGuardOraclePath();
// Whether the hooks record: a state trace path or a guard oracle path is set, whether or not its
// file opened.
bool portTraceActive();
// Opens every configured output once, the state trace (else the guard oracle file) and the three
// stage dumps, each reported on standard error. A file that cannot be opened fails the run and is
// never tried again.
void traceInit();
// One line, with its newline, into a stage dump; nothing while that dump is closed.
void traceMissionGateDumpWriteLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void traceStagePadDumpWriteLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void traceStageChrDumpWriteLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Whether a stage dump's file is open, and its buffered lines pushed to the file.
enum class TraceStageDump : int32_t { MissionGates, StagePads, StageChrs };
bool traceStageDumpOpen(TraceStageDump dump);
void traceStageDumpFlush(TraceStageDump dump);
// Closes the trace files (only once one of them opened) and the PCM dumps still open.
void portTraceShutdown();
// Every trace and dump file closed and the files' state back to a fresh start, so the next frame
// opens them again, the line's frame count, previous menu and latches cleared, and a pending dump
// request dropped (the platform's reset).
void traceReset();

// ---- Raw PCM dumps ----
// The buffers go into the file back to back, up to HALVO_..._FRAMES of them (300 by default); then
// the file is closed. A null or empty buffer is not counted. Callers call only while the dump's file
// switch is set.
// The queued audio, every buffer handed to the audio interface (HALVO_AUDIO_DUMP).
void portAudioDump(const void* buffer, uint32_t size);
// The synthesizer's output of one frame, before the PC's sound effects are mixed in
// (HALVO_MUSIC_AUDIO_DUMP).
void portMusicAudioDump(const void* buffer, uint32_t size);
