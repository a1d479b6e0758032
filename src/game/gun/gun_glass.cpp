// gun_glass.cpp -- glass shards: the stage's ring of tumbling triangles that broken panes and
// shot-out lights shed, their fall and their environment-mapped drawing.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "formats/gfx_qzo_words.h"
#include "game/bg/bg.h"
#include "game/dyn/dyn.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/memp/memp.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/random/random.h"
#include "game/snd/snd.h"
#include "game/tex/tex.h"
#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_public.h"

// Keeps a fixed ring of glass triangles in which an age of zero marks a free slot. The pool has to
// be allocated for the stage first; until then spawning, moving and drawing do nothing. A breaking
// pane is divided into a grid and each cell spawns one shard into the next slot of the ring. The
// update then ages, moves and turns the live shards, and the drawing pass places them relative to
// the current player. The triangles are drawn straight from the ring, so its memory is also the
// renderer's vertex source.
ShardRecord* ptr_shattered_window_pieces = nullptr;
// Number of usable slots, not bytes. It is zero when the allocation failed, which makes the loops
// over the pool run no times.
int32_t SHATTERED_WINDOW_PIECES_BUFFER_LEN = 0;
int32_t g_NextShardNum = 0;

namespace {
constexpr int32_t kShardPool = 200; // shared by the players
constexpr int32_t kHalfPoolStages[] = {29, 30};
constexpr int16_t kShatterSound = 71;
// Counted in clock ticks. A shard starts at age 1, so it is freed after 149 ticks.
constexpr int32_t kShardLifetime = 150;
constexpr float kShardYLimit = 30000.0f;
// Caps the ticks of one update, so after a long stall the shards move on by 15 ticks at most
// instead of leaping.
constexpr int32_t kMaxFrameTicks = 15;
constexpr float kGravity = 0.1f;
constexpr float kTwoPi = 6.2831855f;
// The drawing loop makes three command-writing calls per shard; asking for eight leaves a margin.
constexpr int64_t kCommandsPerShard = 8;

// Render state of the shard pass.
constexpr uint32_t kTextureScale = 0x0D800D80u;
// Both culling bits are cleared because a tumbling shard shows either side. With lighting and
// texture generation on, the vertices' colour bytes are read as normals and the texture
// coordinates are made from them, which is why shards are spawned with s and t at zero.
constexpr uint32_t kCullBoth = 0x3000u, kLightingTexGen = 0x60000u;
constexpr uint32_t kTriangle012Slots = 0x00000A14u;

// Maps a 32-bit random number to the range 0 to 1.
float draw() { return float(randomGetNext()) / 4294967296.0f; }

bool drawingOn() { return sw::HALVO_GLASS_SHARDS.boolean(1); }
bool fixedMatrices() { return sw::HALVO_GLASS_SHARD_FIXED_MTX.boolean(0); }
bool traceOn() { return sw::HALVO_TRACE_GLASS.boolean(0); }

LogBudget s_fullArenaLines{LogArea::Game, "glass_shard_gfx_full", 5};

int32_t liveShards() {
    int32_t n = 0;
    for (int32_t i = 0; ptr_shattered_window_pieces && i < SHATTERED_WINDOW_PIECES_BUFFER_LEN; ++i)
        n += ptr_shattered_window_pieces[i].age != 0 ? 1 : 0;
    return n;
}

// Reports the first live shard and stops, so a full ring gives one line per call and not one per
// shard.
void traceFirst(const PlayerRecord& player, int32_t live) {
    for (int32_t i = 0; i < SHATTERED_WINDOW_PIECES_BUFFER_LEN; ++i) {
        const ShardRecord& s = ptr_shattered_window_pieces[i];
        if (s.age == 0) continue;
        const Coord3d& cam = player.currentModelPos;
        std::fprintf(stderr,
                     "[GLASS-SHARD] frame=%d active=%d/%d visScale=%.8f roomScale=%.8f tavoPos=(%.0f,%.0f,%.0f) "
                     "p0=(%.0f,%.0f,%.0f) rot=(%.2f,%.2f,%.2f) vtx0=(%d,%d,%d) vtx1=(%d,%d,%d)\n",
                     g_frame_count_diag, live, SHATTERED_WINDOW_PIECES_BUFFER_LEN, double(bgGetLevelVisibilityScale()),
                     double(get_room_data_float1()), double(cam.x), double(cam.y), double(cam.z), double(s.pos.x),
                     double(s.pos.y), double(s.pos.z), double(s.angles.x), double(s.angles.y), double(s.angles.z),
                     s.verts[0].x, s.verts[0].y, s.verts[0].z, s.verts[1].x, s.verts[1].y, s.verts[1].z);
        return;
    }
}

// The view-projection product and the projection are floats or fixed point, each with its own flag.
Gfx* loadMatrix(Gfx* g, uint32_t command, const void* m, bool isFloat) {
    // With no matrix the command is left out and the matrix loaded before stays in force.
    if (!m) return g;
    return gfxPutWords(g, command | (isFloat ? qzo::kMatrixFloat : 0u), gfx_pointer_word(m));
}
} // namespace

void alloc_shattered_window_pieces() {
    // The maximum guards the division against a player count of zero. Four players get 200 / 4 =
    // 50 slots, and 25 on a stage that halves the pool.
    int32_t count = kShardPool / std::max(1, getPlayerCount());
    const int32_t stage = lvlGetCurrentStageToLoad();
    for (int32_t halved : kHalfPoolStages)
        if (stage == halved) count /= 2;
    // Rounded up to 16 bytes: the pool is a vertex source the renderer reads in 16-byte units.
    const uint32_t bytes = (uint32_t(sizeof(ShardRecord)) * uint32_t(count) + 15u) & ~15u;
    ptr_shattered_window_pieces = static_cast<ShardRecord*>(mempAllocBytesInBank(bytes, MEMP_BANK_STAGE));
    SHATTERED_WINDOW_PIECES_BUFFER_LEN = ptr_shattered_window_pieces ? count : 0;
    g_NextShardNum = 0;
    if (!ptr_shattered_window_pieces) return;
    gfx_register_pc_vertex_region(ptr_shattered_window_pieces, bytes);
    // Each slot must start out free. Leftover bytes in the age field would be taken for live
    // shards, then moved and drawn.
    for (int32_t i = 0; i < count; ++i) ptr_shattered_window_pieces[i].age = 0;
}

// Takes the next slot without looking at its age, so once the ring is full the oldest shard gives
// way. It draws 13 random numbers: three for velocity, six for the corners, one for the starting
// turn and three for spin. Changing their number or order shifts what later users of the generator
// receive.
void gunSpawnGlassShard(const Coord3d* point, float angle, float size) {
    if (!ptr_shattered_window_pieces || SHATTERED_WINDOW_PIECES_BUFFER_LEN <= 0 || !point) return;
    // The index is a global that other code can write, so it is brought back into range before it
    // is used to address the pool.
    if (g_NextShardNum < 0 || g_NextShardNum >= SHATTERED_WINDOW_PIECES_BUFFER_LEN) g_NextShardNum = 0;
    ShardRecord& s = ptr_shattered_window_pieces[g_NextShardNum];
    s.age = 1;
    s.unused = 0;
    s.pos = *point;
    // Velocities are per tick. Sideways they run from -1.5 to 1.5, upward from -0.36 to 3, so most
    // shards hop up before they fall.
    s.vel.x = (2.0f * draw() - 1.0f) * 1.5f;
    s.vel.y = (1.12f * draw() - 0.12f) * 3.0f;
    s.vel.z = (2.0f * draw() - 1.0f) * 1.5f;
    // Three corners of a square, which makes a right-angled triangle. Each corner is pushed
    // outward by its own factor of 1 to 1.5, so a size of 10 puts coordinates between 10 and 15
    // from the centre and no two shards match.
    static constexpr int8_t kSign[3][2] = {{1, 1}, {1, -1}, {-1, -1}};
    for (int v = 0; v < 3; ++v) {
        GfxVertex& out = s.verts[v];
        const float kx = 1.0f + 0.5f * draw();
        const float ky = 1.0f + 0.5f * draw();
        out.x = int16_t(int32_t(kSign[v][0] * kx * size));
        out.y = int16_t(int32_t(kSign[v][1] * ky * size));
        out.z = 0;
        out.flag = 0;
        out.s = out.t = 0;
        // These bytes are a normal, not a colour. It points almost straight out of the shard, (5,
        // 5, 126) at the first corner, and leans a little differently at each one so that the
        // reflection varies across the face.
        out.cn[0] = uint8_t(int8_t(5 * kSign[v][0]));
        out.cn[1] = uint8_t(int8_t(5 * kSign[v][1]));
        out.cn[2] = 126;
        out.cn[3] = 255;
    }
    s.angles = Coord3d{angle, 0.0f, draw() * kTwoPi};
    s.spin.x = draw() * 0.1f;
    s.spin.y = draw() * 0.1f;
    s.spin.z = draw() * 0.1f;
    g_NextShardNum = (g_NextShardNum + 1) % SHATTERED_WINDOW_PIECES_BUFFER_LEN;
}

// The range values are fractions of the two edges and are turned into lengths first. Half the ring
// is then spread over the area. For edges of 200 and 100, a full range and 200 slots, the spacing
// is sqrt(20000 / 100) = 14.14 and the cell 14, which gives 14 columns by 7 rows, or 98 shards. On
// tiny panes the rounding down can yield more shards than the ring holds, and later ones then
// replace earlier ones.
void shatter_window_glass(const Coord3d* origin, const Coord3d* u, const Coord3d* v, const Coord3d* normal,
                          float uStart, float uEnd, float vStart, float vEnd) {
    if (!origin || !u || !v || !normal) return;
    const float lu = std::sqrt(u->x * u->x + u->y * u->y + u->z * u->z);
    const float lv = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
    const float a = uStart * lu, t = uEnd * lu - a;
    const float c = vStart * lv, span = vEnd * lv - c;
    // An edge of zero length gets a zero direction instead of a division by zero.
    const Coord3d uh = lu > 0.0f ? Coord3d{u->x / lu, u->y / lu, u->z / lu} : Coord3d{};
    const Coord3d vh = lv > 0.0f ? Coord3d{v->x / lv, v->y / lv, v->z / lv} : Coord3d{};

    const int32_t half = SHATTERED_WINDOW_PIECES_BUFFER_LEN / 2;
    const float area = t * span;
    const float spacing = half > 0 && area > 0.0f ? std::sqrt(area / float(half)) : 0.0f;
    // Bounded: a cell below 1 unit, or a huge pane, yields no grid rather than a runaway one.
    const int32_t cell = spacing < 1.0f || !std::isfinite(spacing) || spacing > 1e9f ? 0 : int32_t(spacing);
    int32_t columns = 0, rows = 0;
    // Both sides are tested as well as the area, because two reversed ranges multiply to a
    // positive area.
    if (cell > 0 && t > 0.0f && span > 0.0f) {
        const float cf = t / float(cell), rf = span / float(cell);
        // The quotient is checked before the cast, since converting a float too large for the
        // integer is undefined.
        columns = cf < 1e6f ? int32_t(cf) : 0;
        rows = rf < 1e6f ? int32_t(rf) : 0;
    }

    // The sound comes before the test for an empty grid, so a pane too small for shards is still
    // heard.
    SoundHandle sound = sndPlaySfxTagged(g_musicSfxBufferPtr, kShatterSound, nullptr, __FILE__, __LINE__);
    chrobjSndCreatePostEventDefault(sound, origin);

    // Half a cell in from each edge puts the first shard in the middle of its cell; with a cell of
    // 14 that is 7 units.
    const float offU = a + float(cell / 2), offV = c + float(cell / 2);
    const Coord3d k{origin->x + offU * uh.x + offV * vh.x, origin->y + offU * uh.y + offV * vh.y,
                    origin->z + offU * uh.z + offV * vh.z};
    if (traceOn()) {
        const Coord3d cam = g_CurrentPlayer ? g_CurrentPlayer->currentModelPos : Coord3d{};
        std::fprintf(stderr,
                     "[GLASS-SHATTER] frame=%d center=(%.1f,%.1f,%.1f) grid=%dx%d=%d pieces nextShard=%d "
                     "tavoPos=(%.1f,%.1f,%.1f)\n",
                     g_frame_count_diag, double(k.x), double(k.y), double(k.z), columns, rows, columns * rows,
                     g_NextShardNum, double(cam.x), double(cam.y), double(cam.z));
    }
    if (rows <= 0 || columns <= 0) return;
    const float angle = gmath::atan2f(normal->x, normal->z);
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < columns; ++j) {
            const float du = float(j * cell), dv = float(i * cell);
            const Coord3d at{k.x + du * uh.x + dv * vh.x, k.y + du * uh.y + dv * vh.y, k.z + du * uh.z + dv * vh.z};
            // Sizes run from 0.1 to 0.8 of the spacing, about 1.4 to 11.3 for a spacing of 14.14.
            gunSpawnGlassShard(&at, angle, (0.7f * draw() + 0.1f) * spacing);
        }
}

void update_broken_windows() {
    if (!ptr_shattered_window_pieces) return;
    // A negative clock step counts as zero, so shards never run backwards.
    const int32_t d = std::min(std::max(g_ClockTimer, 0), kMaxFrameTicks);
    for (int32_t i = 0; i < SHATTERED_WINDOW_PIECES_BUFFER_LEN; ++i) {
        ShardRecord& s = ptr_shattered_window_pieces[i];
        if (s.age == 0) continue;
        s.age += d;
        s.pos.x += s.vel.x * float(d);
        s.pos.z += s.vel.z * float(d);
        s.angles.x += s.spin.x * float(d);
        s.angles.y += s.spin.y * float(d);
        s.angles.z += s.spin.z * float(d);
        // Height is stepped tick by tick because the speed changes on the way. From a speed of 1,
        // three ticks rise 1 + 0.9 + 0.8 = 2.7, where one big step would give 3. The result thus
        // does not depend on how ticks are grouped into frames.
        for (int32_t tick = 0; tick < d; ++tick) {
            s.pos.y += s.vel.y;
            s.vel.y -= kGravity;
        }
        // The height test is negated so that a NaN height also frees the slot.
        if (s.age >= kShardLifetime || !(s.pos.y >= -kShardYLimit && s.pos.y <= kShardYLimit)) s.age = 0;
    }
}

Gfx* render_shattered_window_pieces(Gfx* gdl) {
    PlayerRecord* player = g_CurrentPlayer;
    if (!gdl || !drawingOn() || !player || !ptr_shattered_window_pieces) return gdl;
    Gfx* g = gdl;
    texSelect(&g, glassoverlayimage, 4, 1, 2);
    g = texSetRenderMode(g, 4, 2, 1);
    g = gfxPutWords(g, qzo::kTextureOn, kTextureScale);
    g = gfxPutWords(g, qzo::kCycleType, qzo::kCycle2);
    g = gfxPutWords(g, qzo::kTexturePersp, qzo::kPerspOn);
    g = gfxPutWords(g, qzo::kClearGeometry, kCullBoth);
    g = gfxPutWords(g, qzo::kTextureFilter, qzo::kFilterBilinear);
    g = gfxPutWords(g, qzo::kSetGeometry, kLightingTexGen);
    g = loadMatrix(g, qzo::kLoadProjection, get_TAVOdata_field_10E0(), tavoviewField10E0IsFloat() != 0);

    const int32_t live = liveShards();
    if (traceOn() && live > 0) traceFirst(*player, live);

    const float visibility = bgGetLevelVisibilityScale();
    // A visibility scale of zero or less turns the correction off, which also keeps the division
    // below valid. At 0.5 the shard matrix is multiplied by 2.
    const bool scaled = sw::HALVO_FIELD_10E0_SCALED.boolean(1) && visibility > 0.0f;
    const bool fixed = fixedMatrices();
    for (int32_t i = 0; i < SHATTERED_WINDOW_PIECES_BUFFER_LEN; ++i) {
        ShardRecord& s = ptr_shattered_window_pieces[i];
        if (s.age == 0) continue;
        // Checked before anything is written for the shard. A full list ends the pass, whereas a
        // failed matrix allocation skips just that shard.
        if (dynGetFreeGfx(g) < kCommandsPerShard) {
            if (s_fullArenaLines.take())
                std::fprintf(stderr, "[GLASS-SHARD] frame=%d GFX buffer full at piece %d/%d -- stopping shard emit\n",
                             g_frame_count_diag, i, SHATTERED_WINDOW_PIECES_BUFFER_LEN);
            break;
        }
        auto* m = static_cast<Mtxf*>(dynAllocate(sizeof(Mtxf)));
        if (!m) continue;
        // Positions are taken relative to the player's model position, which keeps the numbers in
        // the matrix small.
        const Coord3d at{s.pos.x - player->currentModelPos.x, s.pos.y - player->currentModelPos.y,
                         s.pos.z - player->currentModelPos.z};
        matrix_4x4_set_position_and_rotation_around_xyz(&at, &s.angles, m);
        if (scaled) matrix_scalar_multiply_3(1.0f / visibility, m);
        if (fixed) {
            // The fixed-point result goes into the same memory as the float matrix, so the source
            // is copied first.
            const Mtxf copy = *m;
            matrix_4x4_f32_to_s32(&copy, reinterpret_cast<MtxFixed*>(m));
        }
        g = loadMatrix(g, qzo::kLoadModelview, m, !fixed);
        // The list refers to the vertices inside the ring without copying them, which is why the
        // pool was registered as a vertex region.
        g = gfxPutWords(g, qzo::vertexLoad(3), gfx_pointer_word(s.verts));
        g = gfxPutWords(g, qzo::kTri1, kTriangle012Slots);
    }

    // Lighting and texture generation go off and the player's matrices come back, so that later
    // drawing does not inherit the shard set-up. The float projection is preferred when there is
    // one.
    g = gfxPutWords(g, qzo::kClearGeometry, kLightingTexGen);
    if (player->projMtxF) g = loadMatrix(g, qzo::kLoadProjection, player->projMtxF, true);
    else g = loadMatrix(g, qzo::kLoadProjection, player->projMtxFixed, false);
    g = loadMatrix(g, qzo::kLoadModelview, player->frameViewMtxFixed, false);
    return g;
}
