// trace_glass.cpp -- the state trace's glass: the setup's glass objects, the flying shards projected
// in five scale variants, and the shard pool itself with its hash.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/bg/bg_scale.h"
#include "game/gun/gun.h"
#include "game/math/gmath.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/setup/setup.h"
#include "game/trace/trace_local.h"
#include "platform/env/switches.h"

namespace {

// Turns the level's glass into JSON text in three ways: the glass records of the setup list, the
// live shards projected to the screen under five scalings, and the raw shard pool. In all three,
// one loop gathers counts over the elements and appends a limited sample to a static buffer, whose
// closing bracket is written by hand; the whole text is then composed in the caller's buffer. Text
// that does not fit is replaced by a shorter or empty one, not left cut off. The static buffers
// and accumulators are shared between calls, so a builder must finish before it is entered again.
constexpr uint8_t kGlassType = 42, kTintedGlassType = 47, kEndType = 48;
constexpr uint32_t kRuntimeRemove = 0x04;
// Limits the records visited, of whatever type, not the glass found, so a list without an end
// record cannot hold the walk forever.
constexpr int32_t kSetupWalkLimit = 2048;
// The sample stops at 32 objects or when its bytes run out, whichever comes first.
constexpr int32_t kGlassSample = 32;
constexpr size_t kGlassSampleBytes = 12288;
// A pool longer than this is reported as absent, not read in part.
constexpr int32_t kShardSlotsMax = 512;
constexpr int32_t kShardSampleShort = 16;
constexpr size_t kVariantSampleBytes = 49150;
constexpr int32_t kPoolSample = 4;
constexpr size_t kPoolSampleBytes = 2048;
// The hash copies 26 words, 104 bytes, straight from a ShardRecord, so the record must never
// become smaller than that.
constexpr int kShardWords = 26;

const char* const kNoObject = "{\"index\":-1}";

bool isGlass(const PropDef* r) { return r->type == kGlassType || r->type == kTintedGlassType; }
// sizepropdef counts 32-bit words, which is why the step is taken on a uint32_t pointer: a size of
// 32 moves 128 bytes on.
const PropDef* nextRecord(const PropDef* r) {
    return reinterpret_cast<const PropDef*>(reinterpret_cast<const uint32_t*>(r) + sizepropdef(r));
}

uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// The integer part of a float, 0 when it has none that an int holds.
int32_t wholePart(float f) {
    // Converting a float that int32_t cannot hold is undefined, so such values are turned away
    // first. 2147483647.0f rounds to 2147483648, which is why the test is >=. What passes is cut
    // toward zero: -7.9 gives -7.
    if (!std::isfinite(f) || f >= 2147483647.0f || f <= -2147483648.0f) return 0;
    return int32_t(f);
}

// ---- Glass objects ----

struct GlassPick {
    // A null obj means nothing has been picked yet; distSq carries no meaning until it is set.
    const ObjectRecord* obj = nullptr;
    int32_t index = -1;
    float distSq = 0.0f;
};

// Taking the array by reference lets sizeof see its full size. The three picks use separate
// buffers because their texts are arguments of one and the same put call.
const char* pickJson(char (&buf)[TRACE_GLASS_OBJECT_JSON_BYTES], const GlassPick& p) {
    return traceFormatGlassPropObjectJson(buf, sizeof buf, p.obj, p.index, p.distSq);
}

// Folds one object into the running hash. prop and model count only as present or absent, since
// their addresses would change from run to run. The index is included, so the same object at
// another place in the list gives another hash.
uint64_t hashGlass(uint64_t h, const ObjectRecord& o, int32_t index) {
    const uint32_t values[] = {uint32_t(index),
                               o.type,
                               uint32_t(int32_t(o.modelnum)),
                               uint32_t(int32_t(o.pad)),
                               o.state,
                               o.flags,
                               o.flags2,
                               o.runtimeflags,
                               o.prop ? 1u : 0u,
                               o.model ? 1u : 0u,
                               bitsOf(o.runtimepos.x),
                               bitsOf(o.runtimepos.y),
                               bitsOf(o.runtimepos.z),
                               bitsOf(o.maxdamage),
                               bitsOf(o.damage)};
    for (uint32_t v : values) h = traceFnvStep(h, v);
    return h;
}

char s_glassSample[kGlassSampleBytes];
char s_nearest[TRACE_GLASS_OBJECT_JSON_BYTES], s_firstRemoved[TRACE_GLASS_OBJECT_JSON_BYTES],
    s_firstDestroyed[TRACE_GLASS_OBJECT_JSON_BYTES], s_item[TRACE_GLASS_OBJECT_JSON_BYTES];

// ---- Shards ----

struct ShardView {
    // An index of -1 marks a view that no shard has filled, and it is printed like that when there
    // is no largest piece.
    int32_t index = -1, timer = 0, onscreen = 0, behind = 0;
    float world[3]{};
    float localBox[4]{};
    float localArea = 0.0f;
    TraceScreenGroup<3> screen;
};

// Writes without checking for space; the caller tests ok() afterwards and drops or replaces the
// text.
void putShard(TraceText& out, const ShardView& s) {
    const TraceScreenGroup<3>& g = s.screen;
    out.put("{\"index\":%d,\"timer\":%d,\"onscreen\":%d,\"behind\":%d,\"world\":[%.2f,%.2f,%.2f],\"model\":[", s.index,
            s.timer, s.onscreen, s.behind, double(s.world[0]), double(s.world[1]), double(s.world[2]));
    for (int k = 0; k < 3; ++k)
        out.put("%s[%.2f,%.2f,%.2f]", k ? "," : "", double(g.model[k][0]), double(g.model[k][1]),
                double(g.model[k][2]));
    out.put("],");
    tracePutBox(out, "local_bbox", s.localBox);
    out.put(",\"local_area\":%.2f,", double(s.localArea));
    tracePutBox(out, "screen_bbox", g.box);
    out.put(",\"screen_area\":%.2f,\"clip_w\":[%.4f,%.4f,%.4f],\"screen\":[[%.2f,%.2f],[%.2f,%.2f],[%.2f,%.2f]]}",
            double(g.area), double(g.w[0]), double(g.w[1]), double(g.w[2]), double(g.xy[0][0]), double(g.xy[0][1]),
            double(g.xy[1][0]), double(g.xy[1][1]), double(g.xy[2][0]), double(g.xy[2][1]));
}

// The order must match kVariantNames; kVariants is the count and sizes the arrays.
enum Variant { kBasis, kSqrtBasis, kNoBasis, kFullMatrix, kInvVisFull, kVariants };
const char* const kVariantNames[kVariants] = {"basis", "sqrt_basis", "no_basis", "full_matrix", "inv_vis_full"};

} // namespace

// One scale variant's counters, union box, largest piece and (the selected variant only) its sample.
struct TraceGlassVariant {
    // active counts the shards given to the variant, projected just those with a valid projection.
    int32_t active = 0, projected = 0, onscreen = 0, behind = 0;
    // Tells whether unionBox holds a real box yet; until then its zeros are not a corner at the
    // origin.
    int32_t anyOnscreen = 0;
    float unionBox[4]{};
    float maxArea = 0.0f;
    ShardView maxPiece;
    int32_t sampleCount = 0, sampleTruncated = 0;
    char sample[kVariantSampleBytes];
};

namespace {

// The five accumulators with their sample areas live here for the call, not on the stack.
TraceGlassVariant s_variants[kVariants];
// One buffer per variant, because all the summaries are inserted into the final text after they
// have been built.
char s_summaries[kVariants][TRACE_GLASS_SUMMARY_JSON_BYTES];
// Shared by all callers of maxPieceJson: the returned text lasts until the next call, so it must
// be printed before another is asked for.
char s_maxPiece[TRACE_GLASS_SUMMARY_JSON_BYTES];
char s_poolSample[kPoolSampleBytes];

void resetVariant(TraceGlassVariant* v) {
    v->active = v->projected = v->onscreen = v->behind = v->anyOnscreen = 0;
    std::fill(v->unionBox, v->unionBox + 4, 0.0f);
    v->maxArea = 0.0f;
    v->maxPiece = ShardView{};
    v->sampleCount = v->sampleTruncated = 0;
    // Ending the string at its first byte is enough; the rest of the large sample area is not
    // cleared.
    v->sample[0] = '\0';
}

// The shard's matrix scaled as the variant takes it; false when the variant leaves it as it is.
void scaleForVariant(int variant, float roomScale, float visScale, Mtxf* m) {
    switch (variant) {
    case kBasis: matrix_scalar_multiply_2(roomScale, m); break;
    case kSqrtBasis:
        // usableScale lets negative scales through, and their square root would be NaN, so the
        // matrix is then left unscaled.
        if (roomScale > 0.0f) matrix_scalar_multiply_2(std::sqrt(roomScale), m);
        break;
    case kFullMatrix: matrix_scalar_multiply_3(roomScale, m); break;
    case kInvVisFull:
        // A visibility scale of 0.5 is applied as a factor of 2; a scale that is not positive
        // changes nothing.
        if (visScale > 0.0f) matrix_scalar_multiply_3(1.0f / visScale, m);
        break;
    default: break;
    }
}

// Appends one shard to the sample, or marks the sample truncated for good, so that no later,
// shorter shard slips in after a gap.
void addToSample(TraceGlassVariant* v, TraceText& sample, const ShardView& s, int32_t limit) {
    if (v->sampleTruncated) return;
    // The mark is set when a further shard arrives, not when the limit is reached: exactly 16
    // shards with a limit of 16 leave it at 0.
    if (v->sampleCount >= limit) {
        v->sampleTruncated = 1;
        return;
    }
    // Taken before the comma, so a rewind removes the separator together with the partial shard.
    const size_t before = sample.length();
    sample.put("%s", v->sampleCount ? "," : "");
    putShard(sample, s);
    if (!sample.ok()) {
        sample.rewind(before);
        v->sampleTruncated = 1;
        return;
    }
    ++v->sampleCount;
}

// Transforms and projects one shard for one variant. s has to be a fresh view, since its fields
// are filled in place.
void projectShard(const TraceProjection& proj, const ShardRecord& r, int32_t index, const Mtxf& base, int variant,
                  float roomScale, float visScale, ShardView* s) {
    // Works on a copy, so the five variants start from the same unscaled matrix.
    Mtxf m = base;
    scaleForVariant(variant, roomScale, visScale, &m);
    s->index = index;
    s->timer = r.age;
    s->world[0] = r.pos.x;
    s->world[1] = r.pos.y;
    s->world[2] = r.pos.z;
    float model[3][3];
    for (int k = 0; k < 3; ++k) {
        const float v[3] = {float(r.verts[k].x), float(r.verts[k].y), float(r.verts[k].z)};
        // The vertex is a row vector: its components weight matrix rows 0 to 2, and row 3 adds the
        // translation. A vertex (10, 0, 0) becomes ten times row 0 plus row 3.
        for (int a = 0; a < 3; ++a) model[k][a] = v[0] * m.m[0][a] + v[1] * m.m[1][a] + v[2] * m.m[2][a] + m.m[3][a];
        // The local box uses the untransformed x and y, so it is the same in all five variants; k
        // == 0 starts the box instead of widening it.
        traceBoxAdd(s->localBox, k == 0, v[0], v[1]);
    }
    s->localArea = traceBoxArea(s->localBox);
    traceProjectGroup(proj, model, &s->screen);
    s->behind = s->screen.behind;
    s->onscreen = s->screen.onscreen;
}

void accumulate(TraceGlassVariant* v, const ShardView& s) {
    ++v->active;
    // A shard without a valid projection counts as active and nothing else, which is the gap
    // between active and projected.
    if (!s.screen.valid) return;
    ++v->projected;
    v->behind += s.behind;
    if (s.onscreen) {
        ++v->onscreen;
        // The shard's box is joined as two corner points. The first on-screen shard starts the
        // union; otherwise its initial zeros would pull the box toward the origin.
        traceBoxAdd(v->unionBox, !v->anyOnscreen, s.screen.box[0], s.screen.box[1]);
        traceBoxAdd(v->unionBox, false, s.screen.box[2], s.screen.box[3]);
        v->anyOnscreen = 1;
    }
    // This lies outside the on-screen test, so an off-screen shard can be the largest. The strict
    // comparison keeps the earlier of two equals, and with no area above 0 the piece keeps index
    // -1.
    if (s.screen.area > v->maxArea) {
        v->maxArea = s.screen.area;
        v->maxPiece = s;
    }
}

const char* maxPieceJson(const TraceGlassVariant& v) {
    TraceText out(s_maxPiece, sizeof s_maxPiece);
    putShard(out, v.maxPiece);
    if (!out.ok()) out.replace("{\"index\":-1}");
    return s_maxPiece;
}

// Used both when there is nothing to project and when the full text did not fit, so present 0 can
// mean either. buf must be the buffer that out writes to.
const char* glassProjectionAbsent(TraceText& out, int32_t emit, const TraceProjection& p, char* buf) {
    // replace drops what was written so far and resume permits writing again after an overflow.
    out.replace("");
    out.resume();
    out.put("{\"present\":0,\"emit_enabled\":%d,\"projection_valid\":%d,\"projection_float\":%d,\"active\":0,"
            "\"projected\":0,\"onscreen\":0,\"behind\":0,\"sample\":[]}",
            emit, p.valid, p.isFloat);
    if (!out.ok()) out.replace("");
    return buf;
}

// Zero and non-finite scales become 1, so no NaN or infinity reaches the matrices from here;
// negative values are passed on.
float usableScale(float s) { return std::isfinite(s) && s != 0.0f ? s : 1.0f; }

} // namespace

const char* traceFormatGlassPropObjectJson(char* buf, size_t cap, const ObjectRecord* obj, int32_t index,
                                           float distSq) {
    TraceText out(buf, cap);
    if (!obj) {
        out.replace(kNoObject);
        return buf;
    }
    int32_t level = 0, shots = 0;
    if (obj->state & OBJSTATE_DESTROYED) {
        // For a destroyed object both values come from maxdamage: 9.0 gives level (9 >> 2) + 1 = 3
        // and 9 + 4 = 13 shots.
        level = (wholePart(obj->maxdamage) >> 2) + 1;
        shots = wholePart(obj->maxdamage + 4.0f);
    } else if (obj->damage != 0.0f) {
        // While intact the level stays 0, and maxdamage 100 with damage 50 gives 6 shots. The test
        // above prevents division by zero, leaving shots at 0, and wholePart turns a quotient too
        // large for an int into 0.
        shots = wholePart(obj->maxdamage * 3.0f / obj->damage);
    }
    out.put("{\"index\":%d,\"type\":%d,\"obj\":%d,\"pad\":%d,\"state\":%u,\"runtime\":\"0x%08X\",\"remove\":%d,"
            "\"destroyed_level\":%d,\"shots\":%d,\"has_prop\":%d,\"has_model\":%d,\"damage\":%.4f,\"maxdamage\":%.4f,"
            "\"pos\":[%.2f,%.2f,%.2f],\"dist_sq\":%.2f}",
            index, obj->type, obj->modelnum, obj->pad, unsigned(obj->state), obj->runtimeflags,
            (obj->runtimeflags & kRuntimeRemove) ? 1 : 0, level, shots, obj->prop ? 1 : 0, obj->model ? 1 : 0,
            double(obj->damage), double(obj->maxdamage), double(obj->runtimepos.x), double(obj->runtimepos.y),
            double(obj->runtimepos.z), double(distSq));
    if (!out.ok()) out.replace(kNoObject);
    return buf;
}

// Walks the setup's object list once for counts, picks, sample and hash. x, y and z are the
// player's position and are used only when playerValid is nonzero.
const char* traceBuildGlassPropsJson(char* buf, size_t cap, int32_t playerValid, float x, float y, float z) {
    TraceText out(buf, cap);
    const PropDef* r = g_CurrentSetup.propDefs;
    if (!r) {
        // Without a setup the hash is the bare start value, the same as for a list that holds no
        // glass.
        out.put("{\"present\":0,\"count\":0,\"live\":0,\"with_prop\":0,\"with_model\":0,\"destroyed\":0,\"remove\":0,"
                "\"truncated\":0,\"nearest\":{\"index\":-1},\"first_removed\":{\"index\":-1},"
                "\"first_destroyed\":{\"index\":-1},\"sample\":[],\"sample_truncated\":0,\"hash\":\"0x%016llX\"}",
                static_cast<unsigned long long>(TRACE_FNV_START));
        if (!out.ok()) out.replace("");
        return buf;
    }
    int32_t count = 0, live = 0, withProp = 0, withModel = 0, destroyed = 0, removed = 0, truncated = 0;
    int32_t sampleTruncated = 0, sampled = 0;
    GlassPick nearest, firstRemoved, firstDestroyed;
    uint64_t hash = TRACE_FNV_START;
    // One byte stays free for the closing bracket.
    TraceText sample(s_glassSample, sizeof s_glassSample - 1);
    sample.put("[");
    // index numbers all setup records, not just the glass, so a reported index can be looked up in
    // the setup list itself. The walk ends at the record of type kEndType.
    for (int32_t index = 0; r->type != kEndType; ++index, r = nextRecord(r)) {
        if (index >= kSetupWalkLimit) {
            truncated = 1;
            break;
        }
        if (!isGlass(r)) continue;
        const auto& o = *reinterpret_cast<const ObjectRecord*>(r);
        ++count;
        const bool remove = (o.runtimeflags & kRuntimeRemove) != 0;
        withProp += o.prop ? 1 : 0;
        withModel += o.model ? 1 : 0;
        destroyed += (o.state & OBJSTATE_DESTROYED) ? 1 : 0;
        removed += remove ? 1 : 0;
        // Live means the object has a prop and is not flagged for removal, so live can be smaller
        // than with_prop.
        live += o.prop && !remove ? 1 : 0;
        // Without a valid player the distance stays 0 for all objects, and the strict comparison
        // below then makes the first glass record the nearest.
        float d = 0.0f;
        if (playerValid) {
            const float dx = o.runtimepos.x - x, dy = o.runtimepos.y - y, dz = o.runtimepos.z - z;
            d = dx * dx + dy * dy + dz * dz;
        }
        if (!nearest.obj || d < nearest.distSq) nearest = {&o, index, d};
        // The first removed and first destroyed picks follow setup order, not distance.
        if (remove && !firstRemoved.obj) firstRemoved = {&o, index, d};
        if ((o.state & OBJSTATE_DESTROYED) && !firstDestroyed.obj) firstDestroyed = {&o, index, d};
        if (sampled >= kGlassSample) {
            sampleTruncated = 1;
        } else if (!sampleTruncated) {
            // If the item overflows the sample, this length restores the text to the last complete
            // item, without a dangling comma.
            const size_t before = sample.length();
            sample.put("%s%s", sampled ? "," : "", traceFormatGlassPropObjectJson(s_item, sizeof s_item, &o, index, d));
            if (sample.ok()) ++sampled;
            else {
                sample.rewind(before);
                sampleTruncated = 1;
            }
        }
        // Placed after the sampling and independent of it, so a change in the 40th object still
        // shows in the hash though the sample holds 32 at most.
        hash = hashGlass(hash, o, index);
    }
    // The reserved byte gives the bracket and the terminator their places: in 12288 bytes the text
    // can reach length 12286, putting the bracket at 12286 and the terminator at 12287.
    const size_t len = sample.length();
    s_glassSample[len] = ']';
    s_glassSample[len + 1] = '\0';

    for (int pass = 0; pass < 2; ++pass) {
        // The second pass keeps the counts and the hash and lets the sample go.
        out.replace("");
        out.resume();
        out.put("{\"present\":1,\"count\":%d,\"live\":%d,\"with_prop\":%d,\"with_model\":%d,\"destroyed\":%d,"
                "\"remove\":%d,\"truncated\":%d,\"nearest\":%s,\"first_removed\":%s,\"first_destroyed\":%s,"
                "\"sample\":%s,\"sample_truncated\":%d,\"hash\":\"0x%016llX\"}",
                count, live, withProp, withModel, destroyed, removed, truncated, pickJson(s_nearest, nearest),
                pickJson(s_firstRemoved, firstRemoved), pickJson(s_firstDestroyed, firstDestroyed),
                pass ? "[]" : s_glassSample, pass ? 1 : sampleTruncated, static_cast<unsigned long long>(hash));
        if (out.ok()) return buf;
    }
    // Even the text without a sample did not fit, so the caller gets an empty string.
    out.replace("");
    return buf;
}

// Formats the counters of one variant under the name in mode. Its sample is not part of the
// summary.
const char* traceGlassProjectionSummaryJson(char* buf, size_t cap, const TraceGlassVariant* v, const char* mode) {
    TraceText out(buf, cap);
    out.put("{\"scale_mode\":\"%s\",\"active\":%d,\"projected\":%d,\"onscreen\":%d,\"behind\":%d,", mode, v->active,
            v->projected, v->onscreen, v->behind);
    tracePutBox(out, "union_screen_bbox", v->unionBox);
    out.put(",\"max_screen_area\":%.2f,\"max_piece\":%s}", double(v->maxArea), maxPieceJson(*v));
    if (!out.ok()) out.replace("");
    return buf;
}

const char* traceBuildGlassProjectionJson(char* buf, size_t cap) {
    // Projects the live shards under all five scalings. Counters are printed for each variant,
    // while the top-level numbers and the sample belong to the one selected below.
    TraceText out(buf, cap);
    const int32_t emit = sw::HALVO_GLASS_SHARDS.boolean(1) ? 1 : 0;
    const bool scaled = sw::HALVO_FIELD_10E0_SCALED.boolean(1);
    const bool all = sw::HALVO_TRACE_GLASS_PROJECTION_ALL.boolean(0);
    const int32_t limit = all ? kShardSlotsMax : kShardSampleShort;
    const float roomScale = usableScale(get_room_data_float1());
    const float visScale = usableScale(bgGetLevelVisibilityScale());
    TraceProjection proj;
    // Loaded before the checks because the absent text also reports whether the projection was
    // valid and of float form.
    traceLoadProjection(&proj);
    const int32_t slots = SHATTERED_WINDOW_PIECES_BUFFER_LEN;
    if (!g_CurrentPlayer || !ptr_shattered_window_pieces || slots < 1 || slots > kShardSlotsMax || !proj.valid)
        return glassProjectionAbsent(out, emit, proj, buf);

    // The switch selects between two variants only; the other three are computed for comparison.
    const int selected = scaled ? kInvVisFull : kNoBasis;
    // The accumulators are static and still hold the previous call's totals.
    for (TraceGlassVariant& v : s_variants) resetVariant(&v);
    TraceGlassVariant& chosen = s_variants[selected];
    // One byte stays free for the closing bracket.
    TraceText sample(chosen.sample, sizeof chosen.sample - 1);
    sample.put("[");
    for (int32_t i = 0; i < slots; ++i) {
        const ShardRecord& r = ptr_shattered_window_pieces[i];
        // A slot with an age below 1 is empty; live shards may lie anywhere in the pool, so the
        // loop goes on.
        if (r.age < 1) continue;
        const float pos[3] = {r.pos.x, r.pos.y, r.pos.z};
        float rel[3];
        // The position is made camera-relative before it enters the matrix, so the projected
        // vertices are relative to the camera too.
        traceCameraRelative(proj, pos, rel);
        const Coord3d at{rel[0], rel[1], rel[2]};
        Mtxf base;
        matrix_4x4_set_position_and_rotation_around_xyz(&at, &r.angles, &base);
        for (int variant = 0; variant < kVariants; ++variant) {
            // Declared inside the loop so that boxes and flags do not carry over from the previous
            // variant.
            ShardView s;
            projectShard(proj, r, i, base, variant, roomScale, visScale, &s);
            accumulate(&s_variants[variant], s);
            // A shard without a valid projection is counted but not sampled, so sample_count can
            // be below active without truncation.
            if (variant == selected && s.screen.valid) addToSample(&chosen, sample, s, limit);
        }
    }
    const size_t len = sample.length();
    chosen.sample[len] = ']';
    chosen.sample[len + 1] = '\0';
    // Built before the final text because it takes them as strings. In this loop the shared
    // largest-piece buffer is used up by one summary before the next call refills it.
    for (int variant = 0; variant < kVariants; ++variant)
        traceGlassProjectionSummaryJson(s_summaries[variant], sizeof s_summaries[variant], &s_variants[variant],
                                        kVariantNames[variant]);

    // The sixteen floats are read in rows of four: elements 0, 5, 10 and 15 are the diagonal, 12
    // to 15 the last row, and 3, 7, 11 and 15 the last column.
    const float* m = proj.m;
    const bool noBasis = selected == kNoBasis;
    out.put("{\"present\":1,\"source\":\"native_emit_projection\",\"emit_enabled\":%d,\"projection_valid\":%d,"
            "\"projection_float\":%d,\"projection_diag\":[%.6f,%.6f,%.6f,%.6f],"
            "\"projection_row3\":[%.6f,%.6f,%.6f,%.6f],\"projection_col3\":[%.6f,%.6f,%.6f,%.6f],"
            "\"compress_full_matrix\":0,\"basis_scale\":0,\"no_basis_scale\":%d,\"sqrt_basis\":0,\"inv_vis_scale\":%d,"
            "\"room_scale\":%.8f,\"vis_scale\":%.8f,\"scale_mode\":\"%s\",",
            emit, proj.valid, proj.isFloat, double(m[0]), double(m[5]), double(m[10]), double(m[15]), double(m[12]),
            double(m[13]), double(m[14]), double(m[15]), double(m[3]), double(m[7]), double(m[11]), double(m[15]),
            noBasis ? 1 : 0, noBasis ? 0 : 1, double(roomScale), double(visScale), kVariantNames[selected]);
    tracePutViewport(out, proj);
    out.put(",\"active\":%d,\"projected\":%d,\"onscreen\":%d,\"behind\":%d,\"sample_all\":%d,\"sample_limit\":%d,"
            "\"sample_count\":%d,\"sample_truncated\":%d,",
            chosen.active, chosen.projected, chosen.onscreen, chosen.behind, all ? 1 : 0, limit, chosen.sampleCount,
            chosen.sampleTruncated);
    tracePutBox(out, "union_screen_bbox", chosen.unionBox);
    out.put(",\"max_screen_area\":%.2f,\"max_piece\":%s,\"variants\":{", double(chosen.maxArea), maxPieceJson(chosen));
    for (int variant = 0; variant < kVariants; ++variant)
        out.put("%s\"%s\":%s", variant ? "," : "", kVariantNames[variant], s_summaries[variant]);
    // Remembers whether all text before the sample fitted. Only then does cutting the sample
    // rescue the result; an earlier overflow ends in the absent text.
    const bool headWhole = out.ok();
    const size_t beforeSample = out.length();
    out.put("},\"sample\":%s}", chosen.sample);
    if (!out.ok() && headWhole) {
        // The counts stand; the sample gives way.
        out.rewind(beforeSample);
        out.put("},\"sample\":[]}");
    }
    if (!out.ok()) return glassProjectionAbsent(out, emit, proj, buf);
    return buf;
}

// Dumps the pool without projecting it, so it needs neither player nor camera: a count, the first
// live shard, up to four samples and a hash.
const char* traceBuildShatteredGlassJson(char* buf, size_t cap) {
    TraceText out(buf, cap);
    const int32_t len = SHATTERED_WINDOW_PIECES_BUFFER_LEN;
    const unsigned long long start = TRACE_FNV_START;
    if (!ptr_shattered_window_pieces || len < 1 || len > kShardSlotsMax) {
        out.put("{\"present\":0,\"buffer_len\":%d,\"next\":%d,\"active\":0,\"first\":{\"index\":-1},\"sample\":[],"
                "\"hash\":\"0x%016llX\"}",
                len, g_NextShardNum, start);
        if (!out.ok()) out.replace("");
        return buf;
    }
    int32_t active = 0, items = 0, first = -1;
    uint64_t hash = TRACE_FNV_START;
    // One byte stays free for the closing bracket.
    TraceText sample(s_poolSample, sizeof s_poolSample - 1);
    sample.put("[");
    for (int32_t i = 0; i < len; ++i) {
        const ShardRecord& r = ptr_shattered_window_pieces[i];
        if (r.age <= 0) continue;
        ++active;
        // Keeps the lowest live slot; -1 stays only while active is 0.
        if (first < 0) first = i;
        if (items < kPoolSample && sample.ok()) {
            const auto* v = r.verts;
            const size_t before = sample.length();
            sample.put("%s{\"index\":%d,\"piece\":%d,\"pos\":[%.2f,%.2f,%.2f],\"rot\":[%.2f,%.2f,%.2f],"
                       "\"vel\":[%.2f,%.2f,%.2f],\"angvel\":[%.2f,%.2f,%.2f],\"v0\":[%d,%d,%d],\"v1\":[%d,%d,%d],"
                       "\"v2\":[%d,%d,%d]}",
                       items ? "," : "", i, r.age, double(r.pos.x), double(r.pos.y), double(r.pos.z),
                       double(r.angles.x), double(r.angles.y), double(r.angles.z), double(r.vel.x), double(r.vel.y),
                       double(r.vel.z), double(r.spin.x), double(r.spin.y), double(r.spin.z), v[0].x, v[0].y, v[0].z,
                       v[1].x, v[1].y, v[1].z, v[2].x, v[2].y, v[2].z);
            if (sample.ok()) ++items;
            else {
                // A piece that does not fit is left out whole, and so are the ones after it.
                sample.rewind(before);
                items = kPoolSample;
            }
        }
        uint32_t words[kShardWords];
        // Hashes the record's raw bits for all live shards, sampled or not, so a change too small
        // for two printed decimals still shows. The slot number is not added, so the hash follows
        // the order of the live shards, not their exact slots.
        std::memcpy(words, &r, sizeof words);
        for (uint32_t w : words) hash = traceFnvStep(hash, w);
    }
    const size_t n = sample.length();
    s_poolSample[n] = ']';
    s_poolSample[n + 1] = '\0';
    // Handled apart because first is still -1 here and must not be used as an index in the branch
    // below.
    if (active == 0) {
        out.put("{\"present\":1,\"buffer_len\":%d,\"next\":%d,\"active\":0,\"first\":{\"index\":-1},\"sample\":[],"
                "\"hash\":\"0x%016llX\"}",
                len, g_NextShardNum, start);
    } else {
        const ShardRecord& f = ptr_shattered_window_pieces[first];
        out.put("{\"present\":1,\"buffer_len\":%d,\"next\":%d,\"active\":%d,\"first\":{\"index\":%d,\"piece\":%d,"
                "\"timer\":%d,\"pos\":[%.2f,%.2f,%.2f],\"age\":%.2f,\"rot_y\":%.2f,\"rot\":%.2f,\"rot_z\":%.2f},"
                "\"sample\":%s,\"hash\":\"0x%016llX\"}",
                len, g_NextShardNum, active, first, f.age, f.age, double(f.pos.x), double(f.pos.y), double(f.pos.z),
                double(f.angles.y), double(f.angles.y), double(f.angles.z), double(f.angles.z), s_poolSample,
                static_cast<unsigned long long>(hash));
    }
    // There is no shorter form here: if the text does not fit, the result is an empty string.
    if (!out.ok()) out.replace("");
    return buf;
}
