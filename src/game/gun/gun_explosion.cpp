// gun_explosion.cpp -- explosions: creation in a free slot, the frame's growth, fire parts and damage
// rounds, the per-view depth and the view shake of fresh explosions.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "game/boss/boss.h"
#include "game/chr/chr.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lv/lv.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/snd/snd.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/vi/vi.h"
#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"

// clang-format off
const ExplosionType g_ExplosionTypes[EXPLOSION_TYPES] = {
    //  spread H/V      growth H/V   part   damage box    dur parts anim  debris: n size spread speedH/V smoke snd damage
    {0.1f, 0.1f,   0.0f, 0.0f,    0.1f,    0.0f,    0.0f,   1, 1, 1.0f,   0, 0.1f,  0.0f, 0.0f,  0.0f, 0,   0, 0.0f},
    {1.0f, 1.0f,   0.0f, 0.0f,    1.0f,    0.0f,    0.0f,  30, 1, 1.0f,  10, 5.0f,  0.0f, 2.0f,  6.0f, 7,   0, 0.0f},
    {20.0f, 20.0f, 0.0f, 0.0f,   30.0f,   50.0f,   50.0f,  80, 1, 3.0f,  40, 6.0f,  5.0f, 0.7f,  6.0f, 2, 181, 0.125f},
    {50.0f, 50.0f, 0.0f, 0.0f,   50.0f,  100.0f,  100.0f,  90, 1, 4.0f,  50, 6.0f, 10.0f, 1.0f,  6.0f, 2, 182, 0.5f},
    {60.0f, 80.0f, 1.0f, 0.3f,  100.0f,  150.0f,  280.0f, 120, 2, 5.0f,  80, 8.0f, 30.0f, 2.0f,  6.0f, 1, 172, 1.0f},
    {60.0f, 120.0f, 1.0f, 0.3f, 150.0f,  200.0f,  310.0f, 120, 2, 5.0f,  80, 8.0f, 30.0f, 2.0f,  6.0f, 1, 172, 2.0f},
    {20.0f, 20.0f, 0.0f, 0.0f,   22.0f,   40.0f,   40.0f,  80, 1, 3.0f,  40, 6.0f,  5.0f, 0.7f,  6.0f, 2, 181, 0.5f},
    {35.0f, 40.0f, 0.0f, 0.0f,   35.0f,   70.0f,   70.0f,  90, 1, 4.0f,  50, 6.0f, 10.0f, 1.0f,  6.0f, 2, 182, 1.0f},
    {50.0f, 80.0f, 1.0f, 0.3f,   50.0f,  100.0f,  220.0f, 120, 2, 5.0f,  80, 8.0f, 30.0f, 2.0f,  6.0f, 1, 172, 2.0f},
    {60.0f, 120.0f, 1.0f, 0.3f,  50.0f,  130.0f,  230.0f, 120, 2, 5.0f,  80, 8.0f, 30.0f, 2.0f,  6.0f, 1, 172, 2.0f},
    {40.0f, 40.0f, 0.4f, 0.2f,   70.0f,  100.0f,  180.0f, 170, 4, 5.0f, 120, 6.0f, 30.0f, 2.5f,  6.0f, 4, 174, 1.0f},
    {50.0f, 50.0f, 0.6f, 0.4f,  100.0f,  150.0f,  260.0f, 180, 1, 4.0f, 150, 6.0f, 30.0f, 3.0f,  6.0f, 4, 172, 2.0f},
    {70.0f, 60.0f, 1.0f, 0.6f,  150.0f,  225.0f,  320.0f, 180, 2, 5.0f, 150, 6.0f, 30.0f, 4.0f, 12.0f, 5, 172, 4.0f},
    {80.0f, 60.0f, 2.0f, 0.7f,  200.0f,  300.0f,  480.0f, 180, 2, 5.0f, 200, 6.0f, 30.0f, 6.0f, 15.0f, 6, 173, 4.0f},
    {50.0f, 50.0f, 0.0f, 0.0f,  120.0f,  200.0f,  400.0f, 150, 4, 4.0f, 150, 6.0f, 30.0f, 3.0f,  6.0f, 4, 173, 4.0f},
    {1.0f, 1.0f,   0.0f, 0.0f,    1.0f,    0.0f,    0.0f,   1, 1, 1.0f, 150, 6.0f, 30.0f, 2.5f,  6.0f, 7, 170, 0.0f},
    {1.0f, 1.0f,   0.0f, 0.0f,    1.0f,    0.0f,    0.0f,   1, 1, 1.0f, 100, 6.0f, 30.0f, 2.5f,  6.0f, 7, 170, 0.0f},
    {80.0f, 60.0f, 15.0f, 5.0f, 1500.0f, 2200.0f, 3600.0f, 300, 1, 2.0f,   0, 0.0f,  0.0f, 0.0f,  0.0f, 0, 173, 4.0f},
    {80.0f, 60.0f, 3.0f, 1.0f,   300.0f,  450.0f,  640.0f,  60, 1, 2.0f,   0, 0.0f,  0.0f, 0.0f,  0.0f, 0, 173, 4.0f},
    {90.0f, 75.0f, 2.5f, 0.87f,  250.0f,  375.0f,  600.0f, 180, 2, 5.0f, 200, 6.0f, 30.0f, 6.0f, 15.0f, 6, 173, 4.0f},
    {160.0f, 120.0f, 6.0f, 2.0f, 600.0f,  450.0f,  640.0f,  60, 1, 2.0f,   0, 0.0f,  0.0f, 0.0f,  0.0f, 0, 173, 4.0f},
};

// Indexed by smoke type, and the smoke column of g_ExplosionTypes holds these indices, so row
// order matters: explosion type 13 names row 6, which lasts 900 ticks. smokeOutlastsExplosions
// also relies on rows 7 to 9 staying in place.
const SmokeType g_SmokeTypes[SMOKE_TYPES] = {
    // dur fadeIn interval size  spin    colour          fade  fadeOut
    {1, 60, 99, 0, 0.0f, {128, 128, 128}, 0.3f, 180},
    {480, 60, 45, 60, 0.02f, {80, 80, 96}, 0.3f, 180},
    {480, 60, 50, 20, 0.01f, {128, 128, 128}, 0.3f, 180},
    {640, 60, 120, 100, 0.01f, {192, 192, 192}, 0.3f, 180},
    {640, 60, 60, 80, 0.02f, {64, 64, 64}, 0.3f, 180},
    {770, 60, 50, 190, 0.15f, {64, 64, 64}, 0.3f, 180},
    {900, 60, 70, 300, 0.01f, {64, 64, 64}, 0.3f, 180},
    {60, 60, 8, 15, 0.03f, {255, 255, 255}, 0.3f, 180},
    {20, 1, 6, 30, 0.03f, {255, 255, 255}, 2.0f, 30},
    {25, 1, 7, 16, 0.03f, {224, 224, 224}, 3.0f, 30},
    {900, 60, 70, 900, 0.01f, {64, 64, 64}, 0.3f, 180},
};
// clang-format on

namespace {
// Default for the trace filters, meaning no filter. The lowest int32_t is used so that -1 and 0
// remain values one can filter for.
constexpr int32_t kTraceAny = std::numeric_limits<int32_t>::min();
// The tank-hull type rises and spreads flat; the impact puff and the boundary burst shake nothing.
constexpr int kTypeRising = 14;
constexpr int kTypeImpactPuff = 1;
constexpr int kTypeBurst = 16;
constexpr int kTypeCameraBlast = 13;
// Below this age a blast shows its first part but spawns no further parts and does no damage. Rows
// with a duration of 8 or less therefore have no active phase at all.
constexpr int kFirstActiveAge = 8;
// Caps how far one call of explosionTick can advance a blast, however long the frame was.
constexpr int kMaxTicksPerFrame = 15;
constexpr int32_t kRemoteMineItem = 29;
constexpr int32_t kProtectedStage = 22;
constexpr uint32_t kProtectedStageFlag = 0x20000000;
constexpr uint32_t kObjFlag2ExplosionProof = 0x00000400 | 0x00200000;
constexpr uint32_t kObjRuntimeExplosionProof = 0x1000;

constexpr int32_t kDamageTraceLines = 480;
constexpr uint8_t kRoomEnd = 255;

float fraction() { return randomIn(0.0f, 1.0f); }

// Props of these three types carry an ObjectRecord in their record field; the casts in this file
// depend on this test or on a check for kPropObject.
bool isObjectProp(const PropRecord* p) { return p->type == kPropObject || p->type == kPropDoor || p->type == kPropWeapon; }

// Smoke types a new explosion leaves alone in multiplayer: the shot puffs and the two trails.
bool smokeOutlastsExplosions(int32_t smokeType) { return smokeType >= 7 && smokeType <= 9; }

// Four room bytes for a trace: -1 from the first end mark on.
void traceRooms(const uint8_t* rooms, int32_t out[4]) {
    // Once the end mark is seen the flag stays set, because bytes after it are not part of the
    // list and would print as rooms.
    bool ended = false;
    for (int i = 0; i < 4; ++i) {
        ended = ended || rooms[i] == kRoomEnd;
        out[i] = ended ? -1 : rooms[i];
    }
}

// Sized by HALVO_EXPLOSION_DAMAGE_TRACE_BUDGET at every line.
LogBudget s_damageTraceLines{LogArea::Game, "explosion_damage_trace", kDamageTraceLines};

bool damageTraceOn() { return sw::HALVO_EXPLOSION_DAMAGE_TRACE.boolean(0); }

// Both filters must pass: with a model and a pad set, an object has to match the two together. An
// unset filter lets everything through.
bool objectLineWanted(const ObjectRecord* obj) {
    const int32_t model = sw::HALVO_EXPLOSION_DAMAGE_TRACE_OBJ.integer(kTraceAny);
    const int32_t pad = sw::HALVO_EXPLOSION_DAMAGE_TRACE_PAD.integer(kTraceAny);
    return (model == kTraceAny || obj->modelnum == model) && (pad == kTraceAny || obj->pad == pad);
}

// Meaningful for props inside the pos_data_entry array, since it is a pointer difference from the
// start of that array.
int32_t propIndex(const PropRecord* p) { return int32_t(p - pos_data_entry); }

// Stores a vector of random angle whose length is 1 to 1.5 times partSize, so 100 gives a length
// from 100 to 150. The room box in explosionTick pads by the same 1.5.
void setPartSize(ExplosionPart& part, float partSize) {
    const float m = (1.0f + 0.5f * fraction()) * partSize;
    const float a = 2.0f * float(M_PI) * fraction();
    part.size[0] = m * std::cos(a);
    part.size[1] = m * std::sin(a);
}

ExplosionRecord* explosionOf(PropRecord* prop) { return static_cast<ExplosionRecord*>(prop->record); }

// The first free part slot gets a part at pos; a full set spawns nothing.
void spawnPart(ExplosionRecord& e, const Coord3d& centre, float w, float h, float partSize) {
    // Frame 0 marks a free part. Starting at 1 is what makes explosionTick advance the part from
    // then on. The offset is centred, so a width of 80 places it up to 40 units either side.
    for (ExplosionPart& part : e.parts) {
        if (part.frame != 0) continue;
        part.frame = 1;
        const float x = (fraction() - 0.5f) * w;
        const float y = (fraction() - 0.5f) * h;
        const float z = (fraction() - 0.5f) * w;
        part.pos = {centre.x + x, centre.y + y, centre.z + z};
        setPartSize(part, partSize);
        return;
    }
}

// Smoke starts at the source when that still stands on a floor tile, and at the blast otherwise.
// Position, tile and rooms are switched together so they describe one place.
void startSmoke(const ExplosionRecord& e, const ExplosionType& row) {
    PropRecord* prop = e.prop;
    // Read from the blast's own prop, even when the source supplies the position below.
    const int32_t offTile = (prop->flags & PROPFLAG_ROOMS_EXPLICIT) ? 1 : 0;
    const PropRecord* at = prop;
    Coord3d pos = prop->pos;
    if (e.source && e.source->floorTile) {
        at = e.source;
        pos = e.source->type == kPropObject ? static_cast<ObjectRecord*>(e.source->record)->runtimepos : e.source->pos;
    }
    explosionCreateSmoke(&pos, at->floorTile, row.smokeType, at->rooms, offTile);
}

// Objects are measured at their record's runtimepos, characters and players at the prop's own
// position.
Coord3d positionOf(PropRecord* p) {
    if (isObjectProp(p)) return static_cast<ObjectRecord*>(p->record)->runtimepos;
    return p->pos;
}

// The source may be null, in which case its type prints as -1 and its position as zeros.
void traceCreation(PropRecord* source, const Coord3d& pos, int32_t type, int32_t makeScorch, int32_t owner,
                   const uint8_t* rooms, int32_t offTile) {
    const Coord3d from = source ? source->pos : Coord3d{};
    int32_t r[4];
    traceRooms(rooms, r);
    std::fprintf(stderr,
                 "[EXPLOSION_TRACE] frame=%d type=%d player=%d arg4=%d arg7=%d source_type=%d "
                 "source_pos=(%.2f,%.2f,%.2f) pos=(%.2f,%.2f,%.2f) rooms=[%d,%d,%d,%d]\n",
                 g_frame_count_diag, type, owner, makeScorch, offTile, source ? int32_t(source->type) : -1, from.x,
                 from.y, from.z, pos.x, pos.y, pos.z, r[0], r[1], r[2], r[3]);
    std::fflush(stderr);
}

// What one damage round met, for its closing trace line.
struct DamageTally {
    // Props passed over as the blast's source or because their respawnTimer is running. They are
    // counted here before the object and character counters, so they do not show up in those.
    int32_t sourceOrRegenSkips = 0;
    int32_t objectCandidates = 0, objectInRange = 0, objectFlagSkips = 0, objectCalls = 0;
    int32_t chrCandidates = 0, chrInRange = 0, chrApplied = 0;
};

// Prints the rooms stored on the prop beside those actually scanned, so a mismatch between the two
// can be seen. Source model and pad print as -1 unless the source is an object, door or weapon.
void traceDamageBegin(const ExplosionRecord& e, PropRecord* prop, const int32_t scanRooms[4], float rangeH,
                      float rangeV, float base, int32_t candidates) {
    const PropRecord* src = e.source;
    const ObjectRecord* srcObj = src && isObjectProp(src) ? static_cast<const ObjectRecord*>(src->record) : nullptr;
    int32_t propRooms[4], scan[4];
    traceRooms(prop->rooms, propRooms);
    bool ended = false;
    for (int i = 0; i < 4; ++i) {
        ended = ended || scanRooms[i] < 0;
        scan[i] = ended ? -1 : scanRooms[i];
    }
    portExplosionDamageTracePrintf(
        e.type,
        "frame=%d event=begin prop=%p type=%d age=%d next_age=%d pos=(%.2f,%.2f,%.2f) source=%p source_type=%d "
        "source_obj=%d source_pad=%d prop_rooms=[%d,%d,%d,%d] scan_rooms=[%d,%d,%d,%d] range=(%.2f,%.2f) "
        "base_damage=%.4f candidates=%d",
        g_frame_count_diag, static_cast<void*>(prop), e.type, e.age, e.nextDamageAge, prop->pos.x, prop->pos.y,
        prop->pos.z, static_cast<const void*>(src), src ? int32_t(src->type) : -1, srcObj ? srcObj->modelnum : -1,
        srcObj ? srcObj->pad : -1, propRooms[0], propRooms[1], propRooms[2], propRooms[3], scan[0], scan[1], scan[2],
        scan[3], rangeH, rangeV, base, candidates);
}

void traceObjectSkip(const ExplosionRecord& e, const PropRecord* p, const char* reason) {
    const auto* obj = static_cast<const ObjectRecord*>(p->record);
    if (!objectLineWanted(obj)) return;
    portExplosionDamageTracePrintf(e.type,
                                   "frame=%d event=object_skip prop_index=%d prop=%p prop_type=%d obj=%d type=%d "
                                   "pad=%d reason=%s timetoregen=%d source=%p",
                                   g_frame_count_diag, propIndex(p), static_cast<const void*>(p), p->type,
                                   obj->modelnum, obj->type, obj->pad, reason, p->respawnTimer,
                                   static_cast<const void*>(e.source));
}

// dx and dz run from the blast to the player, so the unit vector points away from the blast: 30
// and 40 give 0.6 and 0.8. Height is left out.
void damagePlayer(PropRecord* p, const ExplosionRecord& e, float dx, float dz, float damage) {
    float dirX = 0.0f, dirZ = 0.0f;
    // A player exactly above or below the centre has no horizontal direction; the test avoids
    // dividing by zero and leaves both components 0.
    if (dx != 0.0f || dz != 0.0f) {
        const float len = std::sqrt(dx * dx + dz * dz);
        dirX = dx / len;
        dirZ = dz / len;
    }
    // The damage call takes no player argument and works on the current player, so the victim is
    // made current first and the previous player restored after. The tank check also has to come
    // after the switch.
    const int32_t previous = get_cur_playernum();
    set_cur_player(getPlayerPointerIndex(p));
    // The two factors multiply: in a single-player game with a multiplier of 1.5, a player in the
    // tank takes three times the damage.
    if (getPlayerCount() == 1) damage *= g_SpExplosionDamageMult;
    if (isTavoInTank()) damage *= 2.0f;
    record_damage_kills(damage, dirX, dirZ, e.owner, 1);
    set_cur_player(previous);
}
} // namespace

// Starts the shake countdown that explosionScreenShake runs, without creating a blast. The smoke
// count adds one extra unit of strength per call while it lasts.
void setSixExplosionAndSmokeEntries() {
    g_NumExplosionEntries = 6;
    g_NumSmokeEntries = 6;
}

// Claims a free record and a prop, then sets off sound, first part and debris at once; smoke,
// scorch and damage follow from explosionTick. The type indexes g_ExplosionTypes without a check,
// so callers must pass a valid row.
void explosionCreate(PropRecord* source, const Coord3d* pos, StanTile* tile, int32_t type, int32_t makeScorch,
                     int32_t owner, const uint8_t* rooms, int32_t offTile) {
    if (pos && sw::HALVO_EXPLOSION_TRACE.boolean(0)) traceCreation(source, *pos, type, makeScorch, owner, rooms, offTile);
    // Done before the search for a slot, so a blast that finds none still restarts the shake for
    // those already burning.
    if (type != kTypeImpactPuff && type != kTypeBurst) g_NumExplosionEntries = 6;
    if (!g_ExplosionBuffer) return;
    ExplosionRecord* slot = nullptr;
    for (int i = 0; i < GUN_EXPLOSIONS && !slot; ++i)
        if (!g_ExplosionBuffer[i].prop) slot = &g_ExplosionBuffer[i];
    // With all records in use the blast is dropped whole: no sound, debris or damage.
    if (!slot) return;
    const ExplosionType& row = g_ExplosionTypes[type];

    PropRecord* prop = chrpropAllocate();
    // The sound comes before the check on the prop, so a blast that could not get one is still
    // heard.
    if (row.sound != 0) {
        const SoundHandle h = sndPlaySfxTagged(g_musicSfxBufferPtr, row.sound, nullptr, __FILE__, __LINE__);
        chrobjSndCreatePostEventDefault(h, pos);
    }
    if (!prop) return;
    prop->type = kPropExplosion;
    prop->record = slot;
    prop->flags |= PROPFLAG_ONSCREEN;
    if (offTile) prop->flags |= 0x0A;
    prop->floorTile = tile;
    prop->pos = *pos;
    int n = 0;
    // Copies up to four rooms and then writes the end mark, which lands at index 4 when all four
    // are used. Readers of the list stop at that mark.
    for (; n < 4 && rooms[n] != kRoomEnd; ++n) prop->rooms[n] = rooms[n];
    prop->rooms[n] = kRoomEnd;
    chrpropActivateThisFrame(prop);
    chrpropEnable(prop);

    *slot = ExplosionRecord{};
    // A non-null prop marks the record as taken, so this must follow the clearing above.
    // explosionTick sets it back to null to free the record.
    slot->prop = prop;
    slot->type = int8_t(type);
    slot->makeScorch = uint8_t(makeScorch);
    slot->age = 0;
    // Lower than any age, so the first damage round is not deferred.
    slot->nextDamageAge = -1;
    slot->source = source;
    slot->owner = int8_t(owner);

    // The x value doubles as a "no scorch" mark. It stays when no scorch was asked for or no floor
    // was found, and explosionTick tests it before drawing one.
    slot->scorchPos.x = EXPLOSION_NO_SCORCH;
    if (makeScorch) {
        // The source's own floor wins: the blast centre may float above it.
        StanTile* floor = source && source->floorTile ? source->floorTile : tile;
        const Coord3d& at = source && source->floorTile ? source->pos : *pos;
        if (floor) {
            // Only x and z come from the chosen position; the height is that of the floor under it
            // plus 4 units, which keeps the mark off the surface.
            slot->scorchPos = {at.x, stanGetPositionYValue(floor, at.x, at.z) + 4.0f, at.z};
            slot->scorchRoom = int16_t(getTileRoom(floor));
        }
    }

    // One part sits exactly at the centre from the start, which covers the ticks before
    // kFirstActiveAge when no others are spawned.
    ExplosionPart& first = slot->parts[0];
    first.frame = 1;
    first.pos = *pos;
    setPartSize(first, row.partSize);

    for (int i = 0; i < row.particleCount; ++i)
        explosionInitFlyingParticles(pos, row.particleSpread, row.particleSpeedH, row.particleSpeedV, row.particleSize);

    // In multiplayer the newest blast's smoke takes over: older smokes stop emitting and fade.
    if (getPlayerCount() >= 2 && g_SmokeBuffer) {
        // Setting the age to the row's full duration ends the emitting phase without removing the
        // smoke. Types outside the table are left alone, since they have no duration to read.
        for (int i = 0; i < GUN_SMOKES; ++i) {
            SmokeRecord& smoke = g_SmokeBuffer[i];
            if (!smoke.prop || smokeOutlastsExplosions(smoke.smokeType)) continue;
            if (smoke.smokeType >= 0 && smoke.smokeType < SMOKE_TYPES) smoke.age = g_SmokeTypes[smoke.smokeType].duration;
        }
    }
}

// Does the frame's spawning and damage once, using the age at the start of the call, and then
// advances the age tick by tick. Returns 1 when the blast is over and its record is free,
// otherwise 0; a frame of zero ticks changes nothing.
int32_t explosionTick(PropRecord* prop) {
    const int32_t t = g_ClockTimer;
    if (t == 0) return 0;
    ExplosionRecord& e = *explosionOf(prop);
    const ExplosionType& row = g_ExplosionTypes[e.type];
    const int32_t a = e.age;
    const int32_t ticks = std::min(t, kMaxTicksPerFrame);

    if (a >= kFirstActiveAge && a < row.duration) {
        float w = row.spreadH + row.spreadGrowthH * float(a);
        float h = row.spreadV + row.spreadGrowthV * float(a);
        if (e.type == kTypeRising) {
            // The rising type climbs 10 units per tick up to age 31. From age 33 the table's
            // spread gives way to a flat disc 20 high, whose width grows from 139 to its limit of
            // 300 at age 87.
            if (a <= 31) prop->pos.y += 10.0f * float(ticks);
            if (a > 32) {
                w = float(std::min(3 * a + 40, 300));
                h = 20.0f;
            }
        }
        // Spawning speeds up with age, and the loop runs n + 1 times, so at least one part is
        // tried per call. Type 10, with 4 parts and a duration of 170, tries three at age 85: 4 *
        // 85 / 170 = 2, plus one.
        const int32_t n = int32_t(float(row.partsPerFrame) * float(a) / float(row.duration));
        for (int i = 0; i <= n; ++i) spawnPart(e, prop->pos, w, h, row.partSize);

        // Half the spread plus the longest possible part, so the box holds parts at its edge. Type
        // 4 at age 20 has w = 60 + 20 = 80, giving 40 + 150 = 190.
        const float padH = w * 0.5f + 1.5f * row.partSize;
        const float padV = h * 0.5f + 1.5f * row.partSize;
        const Coord3d lo = {prop->pos.x - padH, prop->pos.y - padV, prop->pos.z - padH};
        const Coord3d hi = {prop->pos.x + padH, prop->pos.y + padV, prop->pos.z + padH};
        // Must come before the damage call, which picks its candidates by the prop's rooms; a
        // growing blast reaches into new ones.
        propFindRoomsForBox(prop, &lo, &hi, 0.0f);

        // The reach moves in a straight line from the start to the end radius over the duration:
        // type 4 goes from 150 to 280 and stands at 215 at age 60.
        const float r = row.damageRadiusStart +
                        (row.damageRadiusEnd - row.damageRadiusStart) * float(a) / float(row.duration);
        explosionInflictDamage(prop, r, r);
    }

    // Advancing one tick at a time matters because smoke and scorch are tied to exact ages. Adding
    // all ticks at once could jump over those ages, while here each is met once.
    for (int i = 0; i < ticks; ++i) {
        ++e.age;
        for (ExplosionPart& part : e.parts)
            if (part.frame > 0) ++part.frame;
        // Smoke normally starts 20 ticks before the active phase ends, at age 100 for type 4. The
        // rising type starts its smoke early, at age 15.
        const bool smokeNow = e.type == kTypeRising ? e.age == 15 : e.age + 20 == row.duration;
        if (smokeNow) startSmoke(e, row);
        // The scorch appears halfway through the duration, at age 60 for type 4, and is sized at
        // four times the part size.
        if (e.age == row.duration / 2 && e.makeScorch && e.scorchPos.x != EXPLOSION_NO_SCORCH)
            explosionScorchTick(&e.scorchPos, 4.0f * row.partSize, e.scorchRoom);
    }

    // The record outlives its active phase by 16 * animTicks so that the last parts can play out:
    // type 4 ends at 120 + 80 = 200. This frees the record; the prop is left to the caller, told
    // by the return value.
    if (e.age >= row.duration + int32_t(16.0f * row.animTicks)) {
        e.prop = nullptr;
        return 1;
    }
    return 0;
}

// Runs one damage round over the props in the blast's rooms. explosionTick calls it on each active
// frame, and nextDamageAge thins those calls out to one round per quarter of the duration.
void explosionInflictDamage(PropRecord* prop, float rangeH, float rangeV) {
    ExplosionRecord& e = *explosionOf(prop);
    const bool trace = damageTraceOn();
    if (e.age < e.nextDamageAge) {
        if (trace)
            portExplosionDamageTracePrintf(e.type,
                                           "frame=%d event=defer prop=%p type=%d age=%d next_age=%d "
                                           "pos=(%.2f,%.2f,%.2f) range=(%.2f,%.2f)",
                                           g_frame_count_diag, static_cast<void*>(prop), e.type, e.age,
                                           e.nextDamageAge, prop->pos.x, prop->pos.y, prop->pos.z, rangeH, rangeV);
        return;
    }
    const ExplosionType& row = g_ExplosionTypes[e.type];
    // Filled with -1 so that entries the lookup leaves untouched read as the end of the list.
    int32_t rooms[4] = {-1, -1, -1, -1};
    chraiGetPropRoomIds(prop, rooms);
    // Has to run before ptr_list_object_lookup_indices is read: the counting loop and the damage
    // loop both walk that list up to its first negative entry.
    roomGetProps(rooms);
    const float base = row.damage;
    int32_t candidates = 0;
    while (ptr_list_object_lookup_indices[candidates] >= 0) ++candidates;
    // Counted for the closing trace line alone; the round itself does not use it.
    int32_t scanned = 0;
    while (scanned < 4 && rooms[scanned] >= 0) ++scanned;
    if (trace) traceDamageBegin(e, prop, rooms, rangeH, rangeV, base, candidates);

    DamageTally n;
    for (int i = 0; ptr_list_object_lookup_indices[i] >= 0; ++i) {
        PropRecord* p = &pos_data_entry[ptr_list_object_lookup_indices[i]];
        const bool object = isObjectProp(p);
        // The prop that caused the blast is not hurt by it, and neither is one whose respawnTimer
        // is still running.
        if (p == e.source || p->respawnTimer != 0) {
            ++n.sourceOrRegenSkips;
            if (trace && object) traceObjectSkip(e, p, p == e.source ? "source" : "regen");
            continue;
        }
        // Other prop types, such as further explosions in the same rooms, take no damage and enter
        // no counter.
        if (!object && p->type != kPropChr && p->type != kPropPlayer) continue;
        const Coord3d at = positionOf(p);
        const float dx = at.x - prop->pos.x, dy = at.y - prop->pos.y, dz = at.z - prop->pos.z;
        // The reach is a box and not a sphere, so a prop near a corner is hit although it is
        // farther away than rangeH.
        const bool inRange = std::fabs(dx) <= rangeH && std::fabs(dy) <= rangeV && std::fabs(dz) <= rangeH;
        // Falloff is set by the worst axis: 1 at the centre, 0 at the faces of the box. With a
        // range of 200 and offsets 50, 100 and 0 the terms are 0.75, 0.5 and 1, so f is 0.5.
        // Outside the box it is negative and must not be used.
        const float f = std::min({1.0f - std::fabs(dx) / rangeH, 1.0f - std::fabs(dy) / rangeV,
                                  1.0f - std::fabs(dz) / rangeH});
        if (object) {
            ++n.objectCandidates;
            const auto* obj = static_cast<ObjectRecord*>(p->record);
            const bool skipFlags2 = (obj->flags2 & kObjFlag2ExplosionProof) != 0;
            const bool skipRuntime = (obj->runtimeflags & kObjRuntimeExplosionProof) != 0;
            float damage = 0.0f;
            bool call = false;
            if (inRange) {
                ++n.objectInRange;
                // Either flag is enough to spare the object. It still counts as in range, so the
                // trace shows that it was reached.
                if (skipFlags2 || skipRuntime) {
                    ++n.objectFlagSkips;
                } else {
                    // Objects take linear falloff with a random boost of up to half: a base of 4
                    // at f = 0.5 gives 2 to 3. The random number is drawn just for objects that
                    // will be hit.
                    damage = (1.0f + 0.5f * fraction()) * base * f;
                    call = true;
                    ++n.objectCalls;
                }
            }
            if (trace)
                portExplosionDamageTraceObjectCandidate({e.type, propIndex(p), p, obj, at, {dx, dy, dz}, rangeH, rangeV,
                                                         inRange, inRange ? f : 0.0f, inRange ? base * f : 0.0f, damage,
                                                         skipRuntime, skipFlags2, call});
            // Comes after the trace line, so that line shows the object's state before the hit.
            if (call) maybe_detonate_object_and_its_children(p, damage, &at, kRemoteMineItem, e.owner);
            continue;
        }
        ++n.chrCandidates;
        if (!inRange) continue;
        ++n.chrInRange;
        // Characters and players get the falloff squared and no random part, so damage drops
        // faster with distance: a base of 4 at f = 0.5 gives 1.
        const float damage = f * f * base;
        if (p->type == kPropChr) {
            auto* chr = static_cast<ChrRecord*>(p->record);
            // All four conditions must hold for the character to be spared: this stage, this blast
            // type, character number 0 and the flag set on it. It then counts as in range but not
            // as applied.
            if (g_StageNum == kProtectedStage && e.type == kTypeCameraBlast && chr->chrnum == 0 &&
                chrHasStageFlag(chr, kProtectedStageFlag)) {
                if (trace)
                    portExplosionDamageTracePrintf(e.type,
                                                   "frame=%d event=chr_protected prop_index=%d prop=%p chrnum=%d "
                                                   "type=%d rescued=1 damage=%.4f pos=(%.2f,%.2f,%.2f)",
                                                   g_frame_count_diag, propIndex(p), static_cast<void*>(p),
                                                   chr->chrnum, e.type, damage, p->pos.x, p->pos.y, p->pos.z);
                continue;
            }
            chrlvExplosionDamage(chr, &prop->pos, damage, 1);
        } else {
            damagePlayer(p, e, dx, dz, damage);
        }
        ++n.chrApplied;
    }
    // Set even when the round hit nothing. Type 4 waits 120 / 4 = 30 ticks, so with rounds at
    // exact ages 8, 38, 68 and 98 it does damage four times.
    e.nextDamageAge = int16_t(e.age + row.duration / 4);
    if (trace)
        portExplosionDamageTracePrintf(
            e.type,
            "frame=%d event=end prop=%p type=%d age=%d next_age=%d scanned=%d candidates=%d source_or_regen_skips=%d "
            "object_candidates=%d object_in_range=%d object_flag_skips=%d object_calls=%d chr_candidates=%d "
            "chr_in_range=%d chr_applied=%d",
            g_frame_count_diag, static_cast<void*>(prop), e.type, e.age, e.nextDamageAge, scanned, candidates,
            n.sourceOrRegenSkips, n.objectCandidates, n.objectInRange, n.objectFlagSkips, n.objectCalls,
            n.chrCandidates, n.chrInRange, n.chrApplied);
}

// Adds the prefix and the newline itself, so formats must not end in one. The type filter comes
// before the line budget, so lines of other types use none of it.
void portExplosionDamageTracePrintf(int32_t type, const char* format, ...) {
    if (!damageTraceOn()) return;
    const int32_t only = sw::HALVO_EXPLOSION_DAMAGE_TRACE_TYPE.integer(kTraceAny);
    if (only != kTraceAny && type != only) return;
    s_damageTraceLines.setLines(sw::HALVO_EXPLOSION_DAMAGE_TRACE_BUDGET.integer(kDamageTraceLines));
    if (!s_damageTraceLines.take()) return;
    std::fputs("[EXPLOSION_DAMAGE_TRACE] ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void portExplosionDamageTraceObjectCandidate(const ExplosionDamageObjectLine& l) {
    // The object filter reads l.obj, so that pointer must be valid whenever the trace is on.
    if (!damageTraceOn() || !objectLineWanted(l.obj)) return;
    const ObjectRecord* obj = l.obj;
    // An empty room list prints as -1 instead of the end mark's 255.
    const int32_t room = l.prop->rooms[0] == kRoomEnd ? -1 : l.prop->rooms[0];
    portExplosionDamageTracePrintf(
        l.explosionType,
        "frame=%d event=object_candidate prop_index=%d prop=%p prop_type=%d obj=%d type=%d pad=%d room=%d "
        "runtime=0x%08X flags=0x%08X flags2=0x%08X maxdamage=%.2f damage=%.2f pos=(%.2f,%.2f,%.2f) "
        "delta=(%.2f,%.2f,%.2f) range=(%.2f,%.2f) in_range=%d falloff=%.4f raw_damage=%.4f applied_damage=%.4f "
        "skip_runtime=%d skip_flags2=%d call=%d",
        g_frame_count_diag, l.propIndex, static_cast<const void*>(l.prop), l.prop->type, obj->modelnum, obj->type,
        obj->pad, room, obj->runtimeflags, obj->flags, obj->flags2, obj->maxdamage, obj->damage, l.pos.x, l.pos.y,
        l.pos.z, l.delta.x, l.delta.y, l.delta.z, l.rangeH, l.rangeV, l.inRange, l.falloff, l.rawDamage,
        l.appliedDamage, l.skipRuntime, l.skipFlags2, l.call);
}

// Gives the blast a sorting depth for the current view and reports 0 in both cases; without a view
// matrix the old depth stays.
int32_t explosionChrpropExplosionTick(PropRecord* prop) {
    const Mtxf* m = camGetWorldToScreenMtxf();
    if (!m) return 0;
    // Just the z component of the position in view space is needed, so one column of the matrix is
    // multiplied out and not the whole point.
    const float z = m->m[0][2] * prop->pos.x + m->m[1][2] * prop->pos.y + m->m[2][2] * prop->pos.z + m->m[3][2];
    // The depth is pulled 100 units towards the viewer, so z = -300 gives 200. Nearer than 100
    // units the distance is halved instead, so z = -50 gives 25 and not a negative depth.
    prop->viewDepth = z > -100.0f ? -z * 0.5f : -z - 100.0f;
    return 0;
}

// Call once per frame: each call uses up one step of the countdown set by explosionCreate or
// setSixExplosionAndSmokeEntries. At zero it keeps the view still.
void explosionScreenShake(Coord3d* cameraPos) {
    if (g_NumExplosionEntries == 0) {
        viShake(0.0f);
        return;
    }
    float s = 0.0f;
    // Adds up all live blasts, not just the one that started the countdown. Strength falls with
    // distance: type 4, with a part size of 100, adds 100 * 15 / 500 = 3 at 500 units.
    for (int i = 0; g_ExplosionBuffer && i < GUN_EXPLOSIONS; ++i) {
        const PropRecord* prop = g_ExplosionBuffer[i].prop;
        if (!prop) continue;
        const float dx = prop->pos.x - cameraPos->x, dy = prop->pos.y - cameraPos->y, dz = prop->pos.z - cameraPos->z;
        s += g_ExplosionTypes[g_ExplosionBuffer[i].type].partSize * 15.0f / std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    // Also handles a blast exactly at the camera, where the division gives infinity and the cap
    // brings the sum back to 90.
    s = std::min(s, 90.0f);
    if (g_NumSmokeEntries > 0) {
        --g_NumSmokeEntries;
        s += 1.0f;
    }
    // Counting down before use makes the six steps 5, 4, 3, 2, 1 and 0. Bit 1 flips the sign for 3
    // and 2, so the view swings 5s, 4s, -3s, -2s, s and ends on 0.
    const int32_t c = --g_NumExplosionEntries;
    const float g = (c & 2) ? -1.0f : 1.0f;
    viShake(float(c) * s * g);
}
