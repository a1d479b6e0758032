// tavoview_intro.cpp -- the stage intro section: the per-stage reset of the player view's globals, the
// walk of the setup's intro records (start pads, loadout, swirl, cameras, watch time, credits), the
// intro camera choice, the start position, the player's prop and the opening camera mode.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "formats/big_endian.h"
#include "formats/setup_format.h"
#include "game/front/front_rules.h"
#include "game/gun/gun.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/memp/memp.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/ramrom/ramrom.h"
#include "game/random/random.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "platform/config/config.h"
#include "platform/env/switches.h"

// Prepares one player's start of a stage from the loaded setup. tavoviewLoadSetupIntroSection
// drives it: it clears the shared globals, lets a single walk over the variable-length records
// refill them, picks a camera from the list the walk built, then places the player and chooses the
// camera mode. Swirl and camera records are rewritten in place, raw integers becoming floats and
// text ids becoming pointers, during player 0's pass alone, so that pass has to come first. The
// globals point into the setup data instead of copying it, and tavoviewForgetIntroSection drops
// those pointers.
int32_t startpadcount = 0;
// Borrowed pointers into the setup's pad table; entries from startpadcount upward are null after
// the reset.
PadRecord* g_Startpad[kTavoviewStartPads] = {};
// Index 0 is the right hand and index 1 the left, where 0 stands for no left weapon.
int32_t starting_weapon[2] = {};
// Head of a linked list threaded through the camera records themselves. Each new record goes in
// front, so the head is the last one in the setup and the links run back to the first.
IntroRecord* g_CurrentSetupIntroCamera = nullptr;
int32_t g_SetupIntroCameraCount = 0;
int32_t g_IntroAnimationIndex = 0;
float watch_transition_time = 0.9090909f;
const uint8_t* credits_pointer = nullptr;
int32_t camera_80036438 = 0;
// The zero at the end stops the counting loop in tavoviewLoadSetupIntroSection, so it must stay
// last and no real entry may be 0. As it stands the loop counts 12.
uint32_t g_tavoviewTavoDeathAnimations[13] = {0x30B8, 0x31DC, 0x32C8, 0x33AC, 0x34D4, 0x35C8, 0x36D8,
                                              0x384C, 0x39C0, 0x3AF0, 0x3C10, 0x3D04, 0};
int32_t g_tavoviewTavoDeathAnimationsCount = 0;

namespace {

constexpr int32_t kHighResolutionStage = 54;
constexpr uint32_t kHighResolutionBytes = 290464; // 440 x 330 two-byte depths and room to align
constexpr uintptr_t kHighResolutionAlign = 64;
constexpr uint32_t kCreditsEntryBytes = 12;
constexpr float kEase = 0.17f;
constexpr float kSmoothScale = 0.1f;
constexpr float kCameraUnits = 100.0f;
constexpr float kFixed = 65536.0f;
constexpr int32_t kTicksPerMinute = 3600, kTicksPerHour = 216000;

// Reads the n-th 32-bit word, so word(rec, 3) starts at byte 12. Copying through memcpy avoids
// alignment and aliasing trouble, since the same bytes may hold an integer, a float or part of a
// pointer.
int32_t word(const uint8_t* record, int n) {
    int32_t v;
    std::memcpy(&v, record + 4 * n, 4);
    return v;
}
void putFloat(uint8_t* record, int n, float v) { std::memcpy(record + 4 * n, &v, 4); }
float getFloat(const uint8_t* record, int n) {
    float v;
    std::memcpy(&v, record + 4 * n, 4);
    return v;
}
// Takes a byte offset, unlike the word index of the helpers above, and writes a full native
// pointer. The record must have that much room at the offset.
void putPointer(uint8_t* record, uint32_t offset, const void* p) { std::memcpy(record + offset, &p, sizeof p); }

int32_t roomOf(const StanTile* tile) { return tile ? getTileRoom(tile) : -1; }

// A body-less player prop standing at `at` on the tile, in its room, ticked and enabled.
PropRecord* placePlayerProp(const Coord3d& at, StanTile* tile) {
    PropRecord* prop = chrpropAllocate();
    if (!prop) return nullptr;
    prop->type = kPropPlayer;
    prop->record = nullptr;
    prop->pos = at;
    prop->floorTile = tile;
    prop->viewDepth = 0.0f;
    if (tile) {
        prop->rooms[0] = tile->room;
        // Ends the room list after its single entry.
        prop->rooms[1] = PROP_NO_ROOM;
    }
    chrpropRegisterRooms(prop);
    chrpropActivate(prop);
    chrpropEnable(prop);
    return prop;
}

// Must run before the record walk: it empties the start pad and camera lists that the walk appends
// to, and sets the values that stand when the setup has no matching record, such as watch time 0.
void resetStageGlobals() {
    g_isTavoKIA = 0;
    resolution = nullptr;
    g_tavoviewForceDisarm = 0;
    cameraFrameCounter1 = cameraBufferToggle = cameraFrameCounter2 = 0;
    camera_80036438 = 0;
    credits_state = 0;
    g_ForceTavoMoveOffset = {0.0f, 0.0f, 0.0f};
    g_SurroundTavoWithExplosionsFlag = 0;
    // Drops the pointers and counts left from the previous load, so the new walk starts with empty
    // lists.
    tavoviewForgetIntroSection();
    in_tank_flag = 0;
    g_WorldTankProp = g_PlayerTankProp = nullptr;
    g_PlayerTankYOffset = 0.0f;
    g_TankSfxState[0] = g_TankSfxState[1] = nullptr;
    g_TankOrientationAngle = 0.0f;
    g_TankTurretVerticalAngle = g_TankTurretVerticalAngleRelated = 0.0f;
    g_TankTurretOrientationAngleRad = g_TankTurretOrientationAngleDeg = 0.0f;
    g_TavoCanEnterTank = 0;
    g_TankTurretAngle = g_TankTurretTurn = 0.0f;
    g_TankTurnSpeed = tank_turret_turn_speed = 0.0f;
    g_ExplodeTankOnDeathFlag = 0;
    is_timer_active = 1;
    g_PlayerInvincible = 0;
    g_CameraMode = CAMERA_NONE;
    g_CameraAfterCinema = camera_fade_active = stop_time_flag = 0;
    camera_transition_timer = 0.0f;
    intro_camera_index = 1;
    mission_timer = 0;
    watch_time_0 = 0;
    g_IntroAnimationIndex = 0;
    watch_transition_time = 0.9090909f;
    starting_weapon[0] = starting_weapon[1] = 0;
    if (lvlGetCurrentStageToLoad() == kHighResolutionStage) {
        auto at = reinterpret_cast<uintptr_t>(mempAllocBytesInBank(kHighResolutionBytes, MEMP_BANK_STAGE));
        // Rounds up to the next multiple of 64, for example 0x1010 to 0x1040. That skips at most
        // 63 bytes, and the buffer needs 440 x 330 x 2 = 290400 of the 290464 requested, so it
        // still fits. If the allocation fails, resolution stays null.
        if (at) resolution = reinterpret_cast<uint16_t*>((at + kHighResolutionAlign - 1) & ~(kHighResolutionAlign - 1));
        cameraFrameCounter1 = 1;
    }
}

// One player's pass over the intro records.
struct IntroWalk {
    // Set by the first matching weapon record, so later ones add to the inventory without
    // replacing starting_weapon. If it is still false after the walk, the default weapon is used.
    bool weaponCounted = false;
    // Keeps the warning about surplus start pads to one per walk.
    bool startPadsFull = false;
    bool trace = false, verbose = false;
};

// Adds a pad to g_Startpad by its index in the pad table. The index comes from data, so it is
// checked against the table before use, and a bad one costs only its own record. Setup order is
// kept, which makes entry 0 the single player's start.
void startPadRecord(const uint8_t* rec, IntroWalk& walk) {
    const int32_t index = word(rec, 1);
    if (!g_CurrentSetup.pads) return;
    if (index < 0 || index >= g_SetupPadCount) {
        std::fprintf(stderr, "[INTRO] start pad %d is not in the pad table (%d pads); skipped\n", index,
                     g_SetupPadCount);
        return;
    }
    if (startpadcount >= kTavoviewStartPads) {
        if (!walk.startPadsFull)
            std::fprintf(stderr, "[INTRO] more than %d start pads; the rest are ignored\n", kTavoviewStartPads);
        walk.startPadsFull = true;
        return;
    }
    PadRecord* pad = &g_CurrentSetup.pads[index];
    g_Startpad[startpadcount++] = pad;
    if (walk.verbose)
        std::printf("[STARTPAD] authored pad[%d], pad_pos=(%.1f,%.1f,%.1f)\n", index, pad->pos.x, pad->pos.y,
                    pad->pos.z);
}

// A left value of -1 means a single weapon: it is added alone and recorded as 0 in
// starting_weapon[1]. Any other left value adds the two as a pair.
void weaponRecord(const uint8_t* rec, IntroWalk& walk) {
    const int32_t right = word(rec, 1), left = word(rec, 2);
    weaponLoadProjectileModels(uint32_t(right));
    weaponLoadProjectileModels(uint32_t(left));
    if (left == -1) tavoinvAddInvItem(right);
    else tavoinvAddDoublesInvItem(right, left);
    if (!walk.weaponCounted) {
        starting_weapon[0] = right;
        starting_weapon[1] = left == -1 ? 0 : left;
        walk.weaponCounted = true;
    }
}

void swirlRecord(uint8_t* rec, bool firstPass, const IntroWalk& walk) {
    if (!g_IntroSwirl) g_IntroSwirl = reinterpret_cast<IntroSwirlRecord*>(rec);
    // Records stay converted for the stage: only the first player's pass converts them.
    if (firstPass)
        for (int n = 2; n <= 6; ++n) putFloat(rec, n, float(word(rec, n)) / kFixed);
    if (walk.verbose)
        std::printf("[INTRO_SWIRL] flags=0x%X ang=(%.4f,%.4f,%.4f) move=%.4f dist=%.4f pad=%d\n", unsigned(word(rec, 1)),
                    getFloat(rec, 2), getFloat(rec, 3), getFloat(rec, 4), getFloat(rec, 5), getFloat(rec, 6),
                    word(rec, 7));
}

void cameraRecord(uint8_t* rec, const IntroWalk& walk) {
    // Position words are hundredths: 12345 becomes 123.45. The two angle words that follow are
    // 16.16 fixed point instead, so 32768 becomes 0.5.
    for (int n = 1; n <= 3; ++n) putFloat(rec, n, float(word(rec, n)) / kCameraUnits);
    for (int n = 4; n <= 5; ++n) putFloat(rec, n, float(word(rec, n)) / kFixed);
    // Both ids are read before either pointer overwrites them.
    uint16_t first;
    // The first text id is only 16 bits wide, while the second is read as a whole word, where 0
    // means no second text.
    std::memcpy(&first, rec + kIntroCameraText1, 2);
    const int32_t second = word(rec, kIntroCameraText2 / 4);
    const char* text1 = langGet(first);
    const char* text2 = second != 0 ? langGet(TextId(second)) : nullptr;
    putPointer(rec, kIntroCameraText1, text1);
    putPointer(rec, kIntroCameraText2, text2);
    // Links to the previous head before this record becomes the new one. The first camera in the
    // setup therefore stores null and ends the list.
    putPointer(rec, kIntroCameraNext, g_CurrentSetupIntroCamera);
    g_CurrentSetupIntroCamera = reinterpret_cast<IntroRecord*>(rec);
    ++g_SetupIntroCameraCount;
    if (walk.verbose)
        std::printf("[INTRO_CAMERA] idx=%d pos=(%.2f,%.2f,%.2f) ang=(%.4f,%.4f) pad=%d text1=%p text2=%p\n",
                    g_SetupIntroCameraCount - 1, getFloat(rec, 1), getFloat(rec, 2), getFloat(rec, 3), getFloat(rec, 4),
                    getFloat(rec, 5), word(rec, 6), static_cast<const void*>(text1), static_cast<const void*>(text2));
}

// Turns a clock time into ticks on a 12-hour dial. For 13:30 this gives 1 x 216000 + 30 x 3600 =
// 324000, and hour 12 wraps to 0. Zero or negative parts add nothing. With several such records,
// the last one wins.
void watchRecord(const uint8_t* rec, const IntroWalk& walk) {
    const int32_t hours = word(rec, 1), minutes = word(rec, 2);
    int32_t ticks = 0;
    if (minutes >= 1) ticks = (minutes % 60) * kTicksPerMinute;
    if (hours >= 1) ticks += (hours % 12) * kTicksPerHour;
    watch_time_0 = ticks;
    if (walk.verbose) std::printf("[INTRO_WATCH] hours=%d minutes=%d ticks=%d\n", hours, minutes, ticks);
}

void creditsRecord(const uint8_t* rec) {
    const uint32_t offset = uint32_t(word(rec, 1));
    // The offset is compared with the size first, so the unsigned subtraction cannot wrap. In a
    // 100-byte file, offset 88 leaves exactly the 12 bytes needed and passes, while 89 fails. A
    // negative word becomes a huge unsigned offset and is refused too.
    if (!g_ptrStageSetupFile || offset > g_StageSetupFileSize || g_StageSetupFileSize - offset < kCreditsEntryBytes) {
        std::fprintf(stderr, "[INTRO] credits offset 0x%X lies outside the setup file (%u bytes); skipped\n", offset,
                     g_StageSetupFileSize);
        return;
    }
    credits_pointer = g_ptrStageSetupFile + offset;
}

// Steps through the records by the size of each type until the end marker. Start pads, weapons and
// ammo count only if their set word equals the value from check_ramrom_flags; the other types
// apply regardless.
void walkIntroRecords(IntroWalk& walk) {
    auto* list = reinterpret_cast<uint8_t*>(g_CurrentSetup.intro);
    PlayerRecord* r = g_CurrentPlayer;
    const bool firstPass = get_cur_playernum() == 0;
    const int32_t set = check_ramrom_flags();
    if (walk.trace)
        std::fprintf(stderr, "[INTRO-WALK] sizeof(camera)=%zu sizeof(swirl)=%zu sizeof(empty)=%zu intro=%p\n",
                     size_t(setupfmt::kIntroPcBytes[6]), size_t(setupfmt::kIntroPcBytes[3]),
                     size_t(setupfmt::kIntroPcBytes[setupfmt::kIntroEnd]), static_cast<void*>(list));
    if (!list) return;
    for (uint8_t* rec = list;;) {
        // Reading the type as unsigned turns a negative value into a large one, so the single
        // upper bound below also protects the size table lookup.
        const uint32_t type = uint32_t(word(rec, 0));
        if (walk.trace)
            std::fprintf(stderr, "[INTRO-WALK] off=%ld type=%d ptr=%p\n", long(rec - list), int(type),
                         static_cast<void*>(rec));
        if (type == setupfmt::kIntroEnd) break;
        // The loader passes no other type; the walk stops rather than guess a size.
        if (type >= setupfmt::kIntroTypes) break;
        switch (type) {
        case 0:
            // The set word is word 2 in a start pad record but word 3 in weapon and ammo records.
            if (word(rec, 2) == set) startPadRecord(rec, walk);
            break;
        case 1:
            if (word(rec, 3) == set) weaponRecord(rec, walk);
            break;
        case 2:
            if (word(rec, 3) == set) give_cur_player_ammo(word(rec, 1), word(rec, 2));
            break;
        case 3: swirlRecord(rec, firstPass, walk); break;
        case 4: g_IntroAnimationIndex = word(rec, 1); break;
        case 5:
            if (r) r->costume = word(rec, 1);
            break;
        case 6:
            // Converting again would treat floats as raw integers and stored pointers as text ids,
            // so later players skip this.
            if (firstPass) cameraRecord(rec, walk);
            break;
        case 7: watchRecord(rec, walk); break;
        case 8: creditsRecord(rec); break;
        default: break;
        }
        // The stride is the record's size in memory, which has to include the space for the
        // pointers written into camera records.
        rec += setupfmt::kIntroPcBytes[type];
    }
}

// A complete decimal number, saturated to the 32-bit range; false for anything else.
bool parseIndex(const char* text, int64_t* out) {
    const char* p = text;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (*p < '0' || *p > '9') return false;
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v < INT32_MAX) v = v * 10 + (*p - '0');
    if (*p) return false;
    *out = negative ? -v : v;
    return true;
}

// The intro camera index (0 the setup's first camera record); -1 without cameras.
int32_t chooseIntroCamera(int32_t count) {
    if (count <= 0) return -1;
    if (const char* forced = sw::HALVO_INTRO_CAMERA_INDEX.text(); forced && *forced) {
        int64_t v = 0;
        // Out-of-range requests are clamped, not refused: with 4 cameras, 9 gives 3 and -2 gives
        // 0. Clamping happens in 64 bits, so the cast cannot lose anything.
        if (parseIndex(forced, &v)) return int32_t(v < 0 ? 0 : v >= count ? count - 1 : v);
        std::fprintf(stderr, "[INTRO] Ignoring invalid HALVO_INTRO_CAMERA_INDEX='%s'\n", forced);
    }
    if (sw::HALVO_DISABLE_LEVEL_INTRO.on()) return 0;
    if (sw::HALVO_ENABLE_LEVEL_INTRO.on()) return int32_t(randomGetNext() % uint32_t(count));
    if (g_deterministic || g_pcDirectBootLevelActive) return 0;
    return int32_t(randomGetNext() % uint32_t(count));
}

void selectIntroCamera(bool verbose) {
    const int32_t count = g_SetupIntroCameraCount;
    const int32_t i = chooseIntroCamera(count);
    IntroRecord* cam = nullptr;
    if (i >= 0) {
        cam = g_CurrentSetupIntroCamera;
        // The list runs from last record to first, so index i lies count - 1 - i links from the
        // head. With 4 cameras and i = 1, two steps lead from record 3 to record 1.
        for (int32_t k = 0; cam && k < count - 1 - i; ++k) cam = tavoviewIntroCameraNext(cam);
    }
    ptr_random06cam_entry = reinterpret_cast<IntroCameraRecord*>(cam);
    if (!verbose) return;
    const char* forced = sw::HALVO_INTRO_CAMERA_INDEX.text();
    std::printf("[INTRO_CAMERA_INDEX] selected=%d deterministic=%d forced=%s\n", i, int(g_deterministic),
                forced ? forced : "<auto>");
    if (!cam) return;
    const auto* rec = reinterpret_cast<const uint8_t*>(cam);
    const int32_t padIndex = word(rec, 6);
    std::printf("[INTRO_SELECTED] pos=(%.2f,%.2f,%.2f) ang=(%.4f,%.4f) pad=%d prev=%p\n", getFloat(rec, 1),
                getFloat(rec, 2), getFloat(rec, 3), getFloat(rec, 4), getFloat(rec, 5), padIndex,
                static_cast<void*>(tavoviewIntroCameraNext(cam)));
    // The tile search takes its coordinates by pointer, so it gets copies and the record itself
    // stays unchanged.
    float x = getFloat(rec, 1), y = getFloat(rec, 2), z = getFloat(rec, 3);
    std::printf("[INTRO_SELECTED_ROOM] camera_room=%d\n", roomOf(stanFindNearestTilePoint(&x, &y, &z, 30.0f)));
    if (padIndex >= 0 && padIndex < g_SetupPadCount && g_CurrentSetup.pads) {
        const PadRecord& pad = g_CurrentSetup.pads[padIndex];
        float px = pad.pos.x, py = pad.pos.y, pz = pad.pos.z;
        std::printf("[INTRO_SELECTED_PAD] pos=(%.1f,%.1f,%.1f) room=%d\n", pad.pos.x, pad.pos.y, pad.pos.z,
                    roomOf(stanFindNearestTilePoint(&px, &py, &pz, 30.0f)));
    }
}

// Step 6: the start position on the first (or, with several players, a free) start pad, or on the tile
// nearest the origin. Returns the start position; *tileOut the start tile.
Coord3d startPosition(PlayerRecord* r, StanTile** tileOut, bool verbose) {
    r->fallSpeed = -0.0001f;
    r->floorHeight = 0.0f;
    r->landingSpring = 0.0f;
    Coord3d start{0.0f, 0.0f, 0.0f};
    StanTile* tile = nullptr;
    float a = 0.0f, raw = 0.0f, floor;
    int32_t padIndex = -1;
    const PadRecord* pad = nullptr;
    if (startpadcount > 0) {
        padIndex = getPlayerCount() > 1 ? tavoviewGetRandomSpawnPadIndex() : 0;
        pad = g_Startpad[padIndex];
    }
    if (pad) {
        // Only the pad's x and z are used. The height comes from the tile's floor below, so a pad
        // floating above the ground still puts the player on it.
        start = {pad->pos.x, 0.0f, pad->pos.z};
        tile = pad->stan;
        floor = tavoviewYPositionRelated(tile, start.x, start.z);
        a = tavoviewPadSpawnAngle(pad, &raw);
        if (verbose)
            std::fprintf(stderr, "[INTRO_LOOK] pad_idx=%d look=(%.2f,%.2f,%.2f) raw_angle=%.3f final_angle=%.3f\n",
                         padIndex, pad->look[0], pad->look[1], pad->look[2], raw, a);
    } else {
        // With no start pad, the search begins at the origin and the angle stays 0. The search
        // gets start by pointer, and x and z are read from it again afterwards for the floor
        // height.
        tile = stanFindNearestTilePoint(&start.x, &start.y, &start.z, 30.0f);
        floor = tavoviewYPositionRelated(tile, start.x, start.z);
    }
    r->feetHeight = floor;
    start.y = floor + r->eyeStandHeight;
    r->floorHeight = r->feetHeight = floor;
    // Stores the floor divided by 0.17, so that multiplying by 0.17 gives the floor back: a floor
    // of 34 is held as 200.
    r->floorEaseAcc = floor / kEase;
    // Converts radians to degrees, and the facing vector below uses the same angle. Angle 0 faces
    // +z; a quarter turn gives yaw 90 and faces -x.
    r->yaw = a * 360.0f / gmath::kTwoPi;
    change_player_pos_to_target(r, &start, tile);
    r->facingDir = {-std::sin(a), 0.0f, std::cos(a)};
    if (verbose) {
        float nx = start.x, ny = start.y, nz = start.z;
        StanTile* nearest = stanFindNearestTilePoint(&nx, &ny, &nz, 30.0f);
        std::printf("[INTRO_SPAWN] pad_idx=%d pad_pos=(%.1f,%.1f,%.1f) start_pos=(%.1f,%.1f,%.1f) stan_height=%.1f "
                    "field_29BC=%.1f field_70=%.1f start_stan=%p\n",
                    padIndex, pad ? pad->pos.x : 0.0f, pad ? pad->pos.y : 0.0f, pad ? pad->pos.z : 0.0f, start.x,
                    start.y, start.z, r->standHeight, r->eyeStandHeight, r->feetHeight, static_cast<void*>(tile));
        std::printf("[INTRO_SPAWN_TILE] plink=%s start_room=%d nearest_room=%d pad_y=%.1f start_floor=%.1f "
                    "nearest_floor=%.1f\n",
                    pad && pad->plink ? pad->plink : "<null>", roomOf(tile), roomOf(nearest), pad ? pad->pos.y : 0.0f,
                    floor, stanGetPositionYValue(nearest, nx, nz));
    }
    *tileOut = tile;
    return start;
}

// Chooses the level intro or direct play for a single player; several players get the spiral
// camera whatever the switches say. The disable switch beats the enable switch, and the enable
// switch beats deterministic or direct boot.
void openingCameraMode(bool verbose) {
    if (getPlayerCount() > 1) {
        tavoviewSetCameraMode(CAMERA_MP_SPIRAL);
        return;
    }
    const bool disable = sw::HALVO_DISABLE_LEVEL_INTRO.on();
    const bool enable = sw::HALVO_ENABLE_LEVEL_INTRO.on();
    const bool quiet = g_deterministic || g_pcDirectBootLevelActive;
    // A missing swirl alone does not cancel the intro; the switch has to be present as well.
    const bool noSwirl = !g_IntroSwirl && sw::HALVO_NO_CINEMA_INTRO_FIX.present();
    if (disable || (!enable && quiet) || noSwirl) {
        // True only when neither the disable switch nor a quiet run caused the fallback, which
        // leaves the missing swirl as the reason to report.
        if (verbose && !disable && (enable || !quiet))
            std::fprintf(stderr,
                         "[INTRO] authentic intro requested but no swirl data; falling back to gameplay spawn\n");
        // The gameplay spawn is applied before the switch to first person, and relies on the
        // player state set up earlier in the load.
        portApplyGameplaySpawnFromIntro();
        tavoviewSetCameraMode(CAMERA_FIRST_PERSON);
        return;
    }
    if (verbose) std::fprintf(stderr, "[INTRO] authentic level intro enabled\n");
    tavoviewSetCameraMode(CAMERA_INTRO_CAMERA);
}

} // namespace

// Clears every pointer this section holds into the setup data, along with the matching counts.
// Nothing is freed, because the records belong to the setup. Call it before that data goes away,
// or the pointers would dangle.
void tavoviewForgetIntroSection() {
    startpadcount = 0;
    for (PadRecord*& pad : g_Startpad) pad = nullptr;
    credits_pointer = nullptr;
    g_IntroSwirl = nullptr;
    g_CurrentSetupIntroCamera = nullptr;
    g_SetupIntroCameraCount = 0;
    ptr_random06cam_entry = nullptr;
}

// Valid only for records that cameraRecord has processed, since before that the bytes hold text
// ids and not pointers. A which of 2 picks the second text, which may be null; any other value
// picks the first.
const char* tavoviewIntroCameraText(const IntroRecord* camera, int32_t which) {
    if (!camera) return nullptr;
    const char* text;
    std::memcpy(&text, reinterpret_cast<const uint8_t*>(camera) + (which == 2 ? kIntroCameraText2 : kIntroCameraText1),
                sizeof text);
    return text;
}

// Moves to the camera that came earlier in the setup, and returns null after the first one. Like
// the text lookup, it needs a record already linked by cameraRecord.
IntroRecord* tavoviewIntroCameraNext(const IntroRecord* camera) {
    if (!camera) return nullptr;
    IntroRecord* next;
    std::memcpy(&next, reinterpret_cast<const uint8_t*>(camera) + kIntroCameraNext, sizeof next);
    return next;
}

// Runs once per player, with g_CurrentPlayer and the current player number already set. Without a
// current player it still resets the globals, walks the records and picks a camera, but stops
// before the start position.
void tavoviewLoadSetupIntroSection() {
    PlayerRecord* r = g_CurrentPlayer;
    // Fills in a missing eye height before startPosition uses it. A stand height of 160 at scale 1
    // gives 167; with no usable stand height, scale 1 gives 185 - 10 = 175.
    if (r && g_playerPerm && r->eyeStandHeight <= 1.0f) {
        const float size = g_playerPerm->sizeScale;
        r->eyeStandHeight = r->standHeight > 1.0f ? r->standHeight * size + 7.0f : size * 185.0f - 10.0f;
    }
    resetStageGlobals();
    IntroWalk walk;
    walk.trace = sw::HALVO_TRACE_INTRO_PARSE.present();
    walk.verbose = sw::HALVO_VERBOSE.on();
    walkIntroRecords(walk);
    if (walk.verbose)
        std::printf("[INTRO_SUMMARY] spawns=%d cameras=%d swirl=%d selected_cam=%p\n", startpadcount,
                    g_SetupIntroCameraCount, g_IntroSwirl ? 1 : 0, static_cast<void*>(ptr_random06cam_entry));
    // Has to follow the walk, which builds the camera list and its count.
    selectIntroCamera(walk.verbose);

    // Item 1 is added whatever the records gave, and it also becomes the right-hand starting
    // weapon when no weapon record matched.
    tavoinvAddInvItem(1);
    if (!walk.weaponCounted) starting_weapon[0] = 1;
    if (!r) return;

    StanTile* tile = nullptr;
    const Coord3d start = startPosition(r, &tile, walk.verbose);
    tavoviewSetWorldPositionScale(g_WorldPositionScale);
    g_DebugHighlightTiles[0] = g_DebugHighlightTiles[1] = nullptr;
    tavoviewResetIntroCameraMessageDialogs();
    tavoviewResetUpperTextDisplay();

    // May be null if no prop could be allocated, which is why the trace below tests it.
    r->prop = placePlayerProp(start, tile);
    r->prevCollisionPos = start;
    // Dividing by 0.1 stores ten times each coordinate, so scaling by 0.1 gives the view point
    // itself: 25 is held as 250.
    r->smoothPosAcc = {r->viewTilePoint.x / kSmoothScale, r->viewTilePoint.y / kSmoothScale,
                       r->viewTilePoint.z / kSmoothScale};
    if (walk.verbose && r->prop)
        std::printf("[PROP_CREATED] prop->pos=(%.1f,%.1f,%.1f) start_pos=(%.1f,%.1f,%.1f) "
                    "field_488.col_pos=(%.1f,%.1f,%.1f)\n",
                    r->prop->pos.x, r->prop->pos.y, r->prop->pos.z, start.x, start.y, start.z, r->collisionPos.x,
                    r->collisionPos.y, r->collisionPos.z);

    // Comes after the start position and prop are in place, because the direct-play branch applies
    // the gameplay spawn at this point.
    openingCameraMode(walk.verbose);

    // Recounted on each load from the table's zero terminator, so adding or removing entries needs
    // no separate count.
    int32_t deaths = 0;
    while (g_tavoviewTavoDeathAnimations[deaths] != 0) ++deaths;
    g_tavoviewTavoDeathAnimationsCount = deaths;
    r->deathAnimPending = 1;
    r->deathBloodDone = r->deathFadeStarted = 0;
    camera_mode = 0;
}
