// gun_sparks.cpp -- bullet sparks: twenty short-lived camera-facing quads where shots strike, aged by
// the world tick and drawn in their room's space.
#include <cmath>
#include <cstdio>

#include "formats/gfx_qzo_words.h"
#include "game/bg/bg.h"
#include "game/dyn/dyn.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/player/player.h"
#include "game/random/random.h"
#include "game/tex/tex.h"
#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "renderer/gfx_public.h"

// Keeps bullet sparks in a fixed pool where a lifetime of 0 marks a free slot, so nothing is
// allocated or freed. Creating a spark fills the first free slot with its timing, colour and a
// randomly turned corner. The update adds the frame's ticks and frees slots whose time is up, and
// drawing turns the live, visible ones into quads in the display list.
SparkRecord g_BulletSparks[GUN_SPARKS];

namespace {
constexpr float kTwoPi = 6.2831855f;
// About the square root of 2, turning half a side into half a diagonal: a size of 10 with no
// random growth puts the corners 14.14 from the centre, a quad about 20 wide.
constexpr float kDiagonal = 1.41412f;
enum : uint8_t { kFlare = 1, kSmoke = 2, kScattered = 3 };

// Colours by type; a type past the table draws white.
constexpr uint8_t kColours[10][4] = {{255, 255, 255, 255}, {255, 255, 200, 255}, {255, 0, 0, 255},
                                     {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255},
                                     {0, 0, 0, 0},         {0, 0, 0, 0},         {255, 255, 255, 255},
                                     {255, 255, 255, 255}};
constexpr uint8_t kWhite[4] = {255, 255, 255, 255};

// The image shown is age times frameRate, so lifetime and rate are matched to the set: ages 0 to 8
// at 0.5 give images 0 to 4, and ages 0 to 10 give 0 to 5.
struct SparkType {
    uint8_t imageSet;
    int16_t lifetime;
    float frameRate;
};
SparkType sparkType(int32_t type) {
    switch (type) {
    case 3: return {kScattered, 9, 0.5f};
    case 4: return {kFlare, 1, 1.0f};
    case 6: return {kFlare, 100, 0.0f};
    default: return {kSmoke, 11, 0.5f};
    }
}

// The image of a set at a frame, held on its last image rather than read past the set.
ImageEntry* sparkImage(uint8_t set, int32_t frame) {
    ImageEntry* images = set == kFlare ? flareimage2 : set == kSmoke ? explosion_smokeimages
                                                     : set == kScattered ? scattered_explosions : nullptr;
    const int32_t count = set == kFlare ? 1 : set == kSmoke ? 6 : 5;
    if (!images) return nullptr;
    return &images[frame < 0 ? 0 : frame >= count ? count - 1 : frame];
}

constexpr uint32_t kCullBack = 0x2000u;
// Each byte is a vertex slot times 10: 0x0A is slot 1, 0x14 slot 2, 0x1E slot 3.
constexpr uint32_t kSlots012 = 0x000A14u, kSlots023 = 0x00141Eu;

float draw() { return float(randomGetNext()) / 4294967296.0f; }

} // namespace

// A full pool returns null and drops the new spark rather than replace a live one; no random
// number is drawn then.
SparkRecord* create_bullet_spark(const Coord3d* pos, int32_t type, float size, int32_t room) {
    if (!pos) return nullptr;
    for (SparkRecord& s : g_BulletSparks) {
        if (s.lifetime != 0) continue;
        // A new spark takes two random draws, this angle first and then the size, so changing
        // their number or order shifts later random results.
        const float t = draw() * kTwoPi;
        const SparkType kind = sparkType(type);
        s.age = 0;
        s.lifetime = kind.lifetime;
        s.frameRate = kind.frameRate;
        s.imageSet = kind.imageSet;
        s.room = int16_t(room);
        s.pos = *pos;
        const uint8_t* colour = type >= 0 && type < 10 ? kColours[type] : kWhite;
        for (int i = 0; i < 4; ++i) s.colour[i] = colour[i];
        s.size = size * (1.0f + 0.25f * draw()) * kDiagonal;
        s.corner[0] = std::cos(t) * s.size;
        s.corner[1] = std::sin(t) * s.size;
        return &s;
    }
    return nullptr;
}

void reset_bullet_sparks_and_dust_clouds() {
    for (SparkRecord& s : g_BulletSparks) {
        s.age = 0;
        s.lifetime = 0;
        s.imageSet = 0;
    }
}

void update_bullet_sparks_and_dust_clouds() {
    for (SparkRecord& s : g_BulletSparks) {
        if (s.lifetime == 0) continue;
        s.age += g_ClockTimer;
        // A frame of several ticks can step past the lifetime, hence the test for at or beyond it.
        if (s.age >= s.lifetime) s.lifetime = 0;
    }
}

Gfx* render_bullet_sparks_and_dust_clouds(Gfx* gdl, int32_t filter) {
    if (!gdl || !sw::HALVO_BULLET_SPARKS.boolean(1) || !g_CurrentPlayer) return gdl;
    const Mtxf* camera = currentPlayerGetMatrix10D4();
    if (!camera) return gdl;
    // Rows 0 and 1 of this matrix are the camera's right and up axes in world space, so corners
    // built on them face the viewer.
    const Coord3d r{camera->m[0][0], camera->m[0][1], camera->m[0][2]};
    const Coord3d u{camera->m[1][0], camera->m[1][1], camera->m[1][2]};
    const float scale = get_room_data_float1();
    const bool isFloat = tavoviewField10E0IsFloat() != 0;
    Gfx* g = gdl;
    for (SparkRecord& s : g_BulletSparks) {
        // The stored size is the distance from centre to corner, so it serves as the radius of the
        // screen test.
        if (s.lifetime == 0 || s.age < 0 || !camIsPosInScreen(&s.pos, s.size)) continue;
        const int32_t frame = int32_t(float(s.age) * s.frameRate);
        ImageEntry* image = sparkImage(s.imageSet, frame);
        GfxVertex* v = dynAllocateVertices(4);
        if (!image || !v) continue;
        const float a = s.corner[0], b = s.corner[1];
        // From the one stored offset (a, b) the corners are (-a,-b), (b,-a), (a,b) and (-b,a),
        // quarter turns that go round the square in order, as the two triangles need.
        const Coord3d corners[4] = {
            {s.pos.x - a * r.x - b * u.x, s.pos.y - a * r.y - b * u.y, s.pos.z - a * r.z - b * u.z},
            {s.pos.x + b * r.x - a * u.x, s.pos.y + b * r.y - a * u.y, s.pos.z + b * r.z - a * u.z},
            {s.pos.x + a * r.x + b * u.x, s.pos.y + a * r.y + b * u.y, s.pos.z + a * r.z + b * u.z},
            {s.pos.x - b * r.x + a * u.x, s.pos.y - b * r.y + a * u.y, s.pos.z - b * r.z + a * u.z}};
        const int16_t w = int16_t(image->width * 32), h = int16_t(image->height * 32);
        const int16_t st[4][2] = {{w, 0}, {0, 0}, {0, h}, {w, h}};
        const float* origin = getRoomPositionByIndex(s.room);
        for (int i = 0; i < 4; ++i) {
            // Taking the room's origin away keeps the values small enough for 16 bits; the room
            // matrix applied below must belong to the same room.
            v[i].x = int16_t(int32_t(scale * corners[i].x - origin[0]));
            v[i].y = int16_t(int32_t(scale * corners[i].y - origin[1]));
            v[i].z = int16_t(int32_t(scale * corners[i].z - origin[2]));
            v[i].flag = 0;
            v[i].s = st[i][0];
            v[i].t = st[i][1];
            for (int c = 0; c < 4; ++c) v[i].cn[c] = s.colour[c];
        }
        g = gfxPutWords(g, qzo::kSetGeometry, kCullBack);
        if (const void* vp = get_TAVOdata_field_10E0())
            g = gfxPutWords(g, qzo::kLoadProjection | (isFloat ? qzo::kMatrixFloat : 0u), gfx_pointer_word(vp));
        g = applyRoomMatrixToDisplayList(g, s.room);
        texSelect(&g, image, 4, filter, 2);
        g = gfxPutWords(g, qzo::vertexLoad(4), gfx_pointer_word(v));
        g = gfxPutWords(g, qzo::kTri1, kSlots012);
        g = gfxPutWords(g, qzo::kTri1, kSlots023);
        // Puts the player's own projection back, the float one if present, so later drawing does
        // not inherit the one loaded for the spark.
        if (g_CurrentPlayer->projMtxF) g = gfxPutWords(g, qzo::kLoadProjection | qzo::kMatrixFloat, gfx_pointer_word(g_CurrentPlayer->projMtxF));
        else if (g_CurrentPlayer->projMtxFixed) g = gfxPutWords(g, qzo::kLoadProjection, gfx_pointer_word(g_CurrentPlayer->projMtxFixed));
        if (sw::HALVO_TRACE_SPARKS.present())
            std::fprintf(stderr, "[SPARK-RENDER] frame=%d frameIdx=%d pos=(%.1f,%.1f,%.1f) cn=%02x%02x%02x%02x\n",
                         g_frame_count_diag, frame, double(s.pos.x), double(s.pos.y), double(s.pos.z), s.colour[0],
                         s.colour[1], s.colour[2], s.colour[3]);
    }
    return g;
}
