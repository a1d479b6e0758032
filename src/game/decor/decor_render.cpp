// decor_render.cpp -- loads the stage's decor set when the stage changes and draws it into each view.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "formats/gfx_qzo_words.h"
#include "game/bg/bg.h"
#include "game/boss/boss.h"
#include "game/decor/decor.h"
#include "game/decor/decor_local.h"
#include "game/dyn/dyn.h"
#include "game/fog/fog.h"
#include "game/player/player.h"
#include "game/tavoview/tavoview.h"
#include "game/vi/vi.h"
#include "platform/config/config.h"
#include "platform/config/settings_storage.h"
#include "platform/env/switches.h"

namespace {

constexpr int DECOR_VIEWS = 4;
// Must differ from each value bossGetStageNum can return, or the first draw would take the set as
// already loaded.
constexpr int32_t DECOR_NO_STAGE = -2;
// The check in decorRender also skips on equality, so at least 512 entries must be left over: an
// estimate of 100 is refused with 611 free and accepted with 612.
constexpr int32_t DECOR_BUDGET_SLACK = 511;

int32_t s_stage = DECOR_NO_STAGE;
bool s_budgetWarned = false;
// One set of instance matrices per player view: the list of an earlier view still points at its own
// when later views of the same frame are built.
Mtxf s_matrices[DECOR_VIEWS][DECOR_MAX_INSTANCES];

// First index is the cutout flag of the pass, second is whether fog is enabled.
constexpr uint32_t RENDER_MODE[2][2] = {{0x00552078, 0xC8112078}, {0x00553078, 0xC8113078}};

// Unset or empty: -1, every batch and mesh.
int32_t onlyPrim() { return sw::HALVO_DECOR_ONLY_PRIM.integer(-1); }

// Any non-empty text turns tracing on, even "0".
bool emitTraceOn() {
    const char* t = sw::HALVO_TRACE_DECOR.text();
    return t && *t;
}

// The stage number is recorded before loading, so a stage without a usable set is tried once and
// not again on every draw. On failure the instance count is forced to zero, which is what
// decorRender tests.
void loadStage(int32_t stage) {
    decorAssetsFree(&g_decorLevel);
    s_stage = stage;
    s_budgetWarned = false;
    const char* slug = pcStageSlugForLevelId(stage);
    if (!slug || !*slug || !decorAssetsLoadLevel(g_pcSceneDecorDir, slug, &g_decorLevel))
        g_decorLevel.instanceCount = 0;
}

// Rounds down: 64 gives 6, 48 gives 5, and 0 or 1 gives 0.
uint32_t log2u(int32_t v) {
    uint32_t n = 0;
    while (v > 1) v >>= 1, n++;
    return n;
}

Gfx* emitTexture(Gfx* g, const DecorTexture& t) {
    const uint32_t W = static_cast<uint32_t>(t.width), H = static_cast<uint32_t>(t.height);
    const uint32_t masks = log2u(t.height) << 14 | log2u(t.width) << 4;
    const uint32_t texels = W * H;
    const uint32_t count = texels >= 2048 ? 2047 : texels - 1;
    // Widths below 4 take the fixed value because W / 4 would be zero and the division would
    // fault.
    const uint32_t dxt = W < 4 ? 2048 : (W / 4 + 2047) / (W / 4);
    const uint32_t line = (2 * W + 7) / 8;
    g = gfxPutWords(g, qzo::kPipeSync, 0);
    g = gfxPutWords(g, qzo::kSetTextureImage | qzo::kTexelRgba16, reinterpret_cast<uintptr_t>(t.pixels));
    g = gfxPutWords(g, qzo::kSetTile | qzo::kTexelRgba16, 0x07000000 | masks);
    g = gfxPutWords(g, qzo::kLoadSync, 0);
    g = gfxPutWords(g, qzo::kLoadBlock, 0x07000000 | count << 12 | dxt);
    g = gfxPutWords(g, qzo::kPipeSync, 0);
    g = gfxPutWords(g, qzo::kSetTile | qzo::kTexelRgba16 | line << 9, masks);
    return gfxPutWords(g, qzo::kSetTileSize, ((W - 1) * 4) << 12 | (H - 1) * 4);
}

// Indices are local to the 16 vertices just loaded, so each fits in four bits. Three triangles
// take one vertex load and two triangle commands, the same sum decorCommandEstimate uses.
Gfx* emitSegment(Gfx* g, const DecorSegment& s) {
    const uint32_t n = static_cast<uint32_t>(s.vertexCount);
    g = gfxPutWords(g, qzo::vertexLoad(n), reinterpret_cast<uintptr_t>(s.vertices));
    for (int t = 0; t < s.triangleCount; t += 2) {
        const uint8_t* a = s.triangles + 3 * t;
        const uint8_t* b = t + 1 < s.triangleCount ? a + 3 : a; // an odd last triangle fills both slots
        // With a = (0,1,2) and b = (2,3,0), the low byte of w0 is 0x02 and w1 is 0x3210.
        const uint32_t w0 = qzo::kTri4 | uint32_t(b[2] & 15) << 4 | (a[2] & 15);
        const uint32_t w1 = uint32_t(b[1] & 15) << 12 | uint32_t(b[0] & 15) << 8 | uint32_t(a[1] & 15) << 4 | (a[0] & 15);
        g = gfxPutWords(g, w0, w1);
    }
    return g;
}

// One pass over the models; cutout selects the batches and meshes it draws.
Gfx* emitPass(Gfx* g, const Mtxf* mtx, int32_t cutout, int32_t only, bool* classicEmitted) {
    const DecorLevel& L = g_decorLevel;
    // Classic state is emitted only when the first matching batch turns up, so a pass with none
    // adds no state commands.
    bool setUp = false;
    for (int mi = 0; mi < L.modelCount; mi++) {
        const DecorModel& m = L.models[mi];
        if (m.modern) {
            for (int k = 0; k < m.meshCount; k++) {
                if (m.meshes[k].cutout != cutout || (only >= 0 && k != only)) continue;
                for (int i = 0; i < L.instanceCount; i++) {
                    if (L.instances[i].model != mi) continue;
                    g = gfxPutWords(g, qzo::kLoadModelviewFloat, reinterpret_cast<uintptr_t>(&mtx[i]));
                    // The list keeps the address of the mesh record inside g_decorLevel, not a
                    // copy, so the set has to stay loaded until the list has been consumed.
                    g = gfxPutWords(g, qzo::kModernMesh, reinterpret_cast<uintptr_t>(&m.meshes[k]));
                }
            }
            continue;
        }
        for (int k = 0; k < m.batchCount; k++) {
            const DecorBatch& b = m.batches[k];
            if (b.cutout != cutout || (only >= 0 && k != only)) continue;
            if (!setUp) {
                g = gfxPutWords(g, qzo::kPipeSync, 0);
                g = gfxPutWords(g, qzo::kRenderMode, RENDER_MODE[cutout][g_FogSkyIsEnabled ? 1 : 0]);
                // Cutout batches are drawn with back faces visible; decorRender turns culling back
                // on after the passes.
                if (cutout) g = gfxPutWords(g, qzo::kClearGeometry, qzo::kGeomCullBack);
                setUp = true;
            }
            // Set once per batch, ahead of the instance loop, since all instances of the model
            // share it.
            g = emitTexture(g, m.textures[b.texture]);
            for (int i = 0; i < L.instanceCount; i++) {
                if (L.instances[i].model != mi) continue;
                g = gfxPutWords(g, qzo::kLoadModelviewFloat, reinterpret_cast<uintptr_t>(&mtx[i]));
                for (int s = 0; s < b.segmentCount; s++) g = emitSegment(g, b.segments[s]);
            }
        }
    }
    *classicEmitted = setUp;
    return g;
}

// Entry i belongs to instance i, the pairing emitPass relies on. Translation is taken relative to
// the view origin, or to zero when there is none.
void buildMatrices(Mtxf* out) {
    const float inv = room_data_float2;
    const Coord3d* o = currentPlayerGetViewOrigin();
    const float ox = o ? o->x : 0, oy = o ? o->y : 0, oz = o ? o->z : 0;
    for (int i = 0; i < g_decorLevel.instanceCount; i++) {
        const DecorInstance& in = g_decorLevel.instances[i];
        const float a = in.yaw * 0.017453292f;
        // Dividing by quant undoes the scaling of the stored vertices, so quant must not be zero.
        // Scale 1, inv 0.5 and quant 200 give k = 0.0025.
        const float k = in.scale * inv / g_decorLevel.models[in.model].quant;
        const float c = std::cos(a), s = std::sin(a);
        out[i] = Mtxf{{{k * c, 0, -k * s, 0}, {0, k, 0, 0}, {k * s, 0, k * c, 0},
                       {in.x * inv - ox, in.y * inv - oy, in.z * inv - oz, 1}}};
    }
}

} // namespace

int64_t decorCommandEstimate() {
    // In 64 bits: large models placed often add up past 32 bits, and a wrapped estimate would pass the
    // budget check below and overrun the pool.
    const DecorLevel& L = g_decorLevel;
    // One instance of a model with one batch holding a single five-triangle segment comes to 64 +
    // 2 + 4 + 16 = 86.
    int64_t est = 64;
    for (int i = 0; i < L.instanceCount; i++) {
        const DecorModel& m = L.models[L.instances[i].model];
        est += 2 * m.meshCount + 2;
        for (int b = 0; b < m.batchCount; b++)
            for (int s = 0; s < m.batches[b].segmentCount; s++)
                est += (int64_t(m.batches[b].segments[s].triangleCount) + 1) / 2 + 1;
    }
    // Added per model, as textures are emitted once per batch however many instances there are,
    // even none.
    for (int mi = 0; mi < L.modelCount; mi++) est += 16 * int64_t(L.models[mi].batchCount);
    return est;
}

// Forgetting the stage number makes the next decorRender load again, even for the same stage.
void decorReset() {
    decorAssetsFree(&g_decorLevel);
    s_stage = DECOR_NO_STAGE;
    s_budgetWarned = false;
}

// Each early return hands back gdl before anything is written, so a skipped draw leaves the
// caller's list unchanged.
Gfx* decorRender(Gfx* gdl) {
    if (!g_pcSceneDecor) return gdl;
    const int32_t stage = bossGetStageNum();
    if (stage != s_stage) loadStage(stage);
    if (g_decorLevel.instanceCount <= 0) return gdl;

    const int64_t est = decorCommandEstimate();
    const int64_t room = dynGetFreeGfx(gdl);
    if (est + DECOR_BUDGET_SLACK >= room) {
        if (!s_budgetWarned) std::fprintf(stderr, "[DECOR] WARN gfx pool budget exceeded; decor skipped\n");
        s_budgetWarned = true;
        return gdl;
    }
    int32_t view = get_cur_playernum();
    // Out-of-range player numbers share the matrices of view 0.
    if (view < 0 || view >= DECOR_VIEWS) view = 0;
    Mtxf* mtx = s_matrices[view];
    buildMatrices(mtx);

    void* w2c = get_TAVOdata_field_10E0();
    if (!w2c) return gdl;
    const bool isFloat = tavoviewField10E0IsFloat() != 0;
    if (emitTraceOn())
        std::fprintf(stderr, "[DECOR-EMIT] w2c=%p float=%d inst0_row3=(%.1f %.1f %.1f) free_gfx=%lld est=%lld\n",
                     w2c, isFloat ? 1 : 0, mtx[0].m[3][0], mtx[0].m[3][1], mtx[0].m[3][2],
                     static_cast<long long>(room), static_cast<long long>(est));

    const int32_t only = onlyPrim();
    Gfx* g = gdl;
    g = gfxPutWords(g, qzo::kLoadProjection | (isFloat ? qzo::kMatrixFloat : 0u), reinterpret_cast<uintptr_t>(w2c));
    // The two masks differ only in 0x10000, added while fog is enabled.
    g = gfxPutWords(g, qzo::kSetGeometry, g_FogSkyIsEnabled ? 0x12204 : 0x2204);
    g = gfxPutWords(g, qzo::kClearGeometry, qzo::kGeomLighting | qzo::kGeomTextureGen);
    g = gfxPutWords(g, qzo::kTextureOn, 0xFFFFFFFF);
    g = fogSetRenderFogColor(g);
    g = gfxPutWords(g, qzo::kCombineModulate.w0, qzo::kCombineModulate.w1);
    bool classic = false;
    g = emitPass(g, mtx, 0, only, &classic);
    // This call overwrites the flag from the opaque pass, so classic ends up telling whether the
    // cutout pass cleared culling. Swapping the passes would break the restore below.
    g = emitPass(g, mtx, 1, only, &classic);
    if (classic) g = gfxPutWords(g, qzo::kSetGeometry, qzo::kGeomCullBack);
    g = gfxPutWords(g, qzo::kPipeSync, 0);
    g = fogRenderClearFogMode(g);
    // Puts the regular projection and the player's matrix back, because the passes replaced both
    // and later drawing in this view would inherit them.
    g = gfxPutWords(g, qzo::kLoadProjection, reinterpret_cast<uintptr_t>(g_viProjectionMatrix));
    return tavoviewGfxPlayerField5cMatrix(g);
}
