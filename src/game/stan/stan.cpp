// stan.cpp -- the standing-tile file: conversion in place, room tables, tile names, floor queries, the
// state-hash regions and the debug hooks.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/bg/bg.h"
#include "game/debnotice/debnotice.h"
#include "game/stan/stan_local.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "platform/simhash/simhash.h"

using namespace stanfmt;

// Turns a big-endian tile file into host order in place and answers floor, nearest-point and name
// queries over it. stanDetermineEOF converts and checks the records, leaving them as one packed
// run from s_begin to s_end that stanNextTile steps through. stanLoadFile must follow with the
// same pointer; it indexes that run by room and puts the level scale back to 1, so a stage's own
// scale is set after it. Tile points are integers in tile units, callers pass world units, and
// level_scale and inv_level_scale convert between the two. The tiles stay in the caller's buffer,
// which must outlive their use.
StanFileRef stan_prefix = {nullptr, nullptr};
StanTile* ptr_firstroom_0 = nullptr;
uintptr_t standTileStart = 0;
StanTile* stanLastTile = nullptr;
int32_t m_stanRegion = 0;
float level_scale = 1.0f;
float inv_level_scale = 1.0f;
// Indexed by room number. A null entry marks a room without tiles, whose box is then meaningless.
StanTile* firststaninroom[STAN_MAX_ROOMS];
StanRoomBox stan_room_bbox[STAN_MAX_ROOMS];
int32_t stanRoomCount = 0;

namespace {

// Words the state hash reads that nothing writes.
int32_t dword_CODE_bss_8007B9E0 = 0;
void* dword_CODE_bss_8007BA08 = nullptr;

// The converted tiles: [s_begin, s_end). Null when the file has none.
StanTile* s_begin = nullptr;
// One past the last whole record, so it can point at the end word or at a record that was refused.
StanTile* s_end = nullptr;
bool s_endWord = false; // the conversion stopped at the file's end word

// Tile starts by link index, for checking links at conversion (a u16 link reaches this many tiles).
constexpr uint32_t kLinkTargets = 0x10000u - kLinkFirst;
// One bit per link index, rounded up to whole bytes: index 13 is bit 5 of byte 1.
std::array<uint8_t, (kLinkTargets + 7) / 8> s_isTileStart;

char s_debugNotice;

uint8_t* tileBytes(StanTile* t) { return reinterpret_cast<uint8_t*>(t); }

// Assumes a little-endian host. Swapping a field a second time would undo it, so each field is
// converted once.
void swap16(uint8_t* p) { std::swap(p[0], p[1]); }

bool verbose() { return sw::HALVO_VERBOSE.on(); }

LogBudget s_tileYLines{LogArea::Game, "stan_y", 3};

bool onEdgeRule() { return sw::HALVO_STAN_ONEDGE.boolean(1) != 0; }

// World to tile units; multiplying by inv_level_scale goes back.
float toTile(float w) { return w * level_scale; }

void resetTables() {
    std::memset(firststaninroom, 0, sizeof firststaninroom);
    std::memset(stan_room_bbox, 0, sizeof stan_room_bbox);
    stanRoomCount = 0;
}

// Plane indexes at or past the point count would read outside the tile: such a tile keeps a flat plane
// on its first point. Records of fewer than 3 points have unused point slots, zeroed so reads of them
// are defined.
bool mendShape(StanTile* t) {
    // Needs the record already in host order. Returns whether the plane indexes had to be
    // replaced.
    const int n = stanTilePointCount(t);
    if (n < 3) std::memset(tileBytes(t) + kTileHeaderBytes + n * kPointBytes, 0, (3 - n) * kPointBytes);
    bool bad = false;
    for (int k = 0; k < 3; ++k) {
        // A tile of 3 points accepts indexes 0 to 2. One without points accepts only 0, which
        // reads a zeroed slot.
        if (((t->shape >> kPlaneShift[k]) & 15) >= (n > 0 ? n : 1)) bad = true;
    }
    // The mask keeps the point count in the top four bits. All three indexes become 0, so the
    // normal is zero and the tile counts as degenerate.
    if (bad) t->shape = uint16_t(t->shape & 0xF000);
    return bad;
}

// Floor plane normal (P2 - P1) x (P3 - P1) from integer differences.
void planeNormal(const StanTile* t, int64_t* nx, int64_t* ny, int64_t* nz) {
    // Differences of 16-bit coordinates reach 65535 and their products pass 32 bits, hence the
    // 64-bit terms. The y part is zero when the three points lie on one line seen from above.
    const StanTilePoint& p1 = stanPlanePoint(t, 0);
    const StanTilePoint& p2 = stanPlanePoint(t, 1);
    const StanTilePoint& p3 = stanPlanePoint(t, 2);
    const int64_t ax = p2.x - p1.x, ay = p2.y - p1.y, az = p2.z - p1.z;
    const int64_t bx = p3.x - p1.x, by = p3.y - p1.y, bz = p3.z - p1.z;
    *nx = ay * bz - az * by;
    *ny = az * bx - ax * bz;
    *nz = ax * by - ay * bx;
}

} // namespace

StanTile* stanTilesEnd() { return s_end; }
StanTile* stanFirstTile() { return s_begin; }
bool stanTilesEndAtEndWord() { return s_endWord; }

StanTile* stanNextTile(const StanTile* t) {
    // Records vary in length, so the step comes from the point count through the size table. The
    // argument must be a tile of the current run.
    if (!t || !s_begin) return nullptr;
    const int n = stanTilePointCount(t);
    const uint8_t* next = reinterpret_cast<const uint8_t*>(t) + list_of_tilesizes[size_t(n)];
    if (next >= reinterpret_cast<const uint8_t*>(s_end)) return nullptr;
    return reinterpret_cast<StanTile*>(const_cast<uint8_t*>(next));
}

uint8_t stanTileTypeFlags(const StanTile* t) { return kTypeFlags[size_t(stanTileType(t))]; }

// ---- Conversion ----------------------------------------------------------------------------------

void stanDetermineEOF(uint8_t* file, uint32_t size) {
    // Everything is cleared before the first check, so each early return leaves a stage without
    // tiles. A null file is the way to reset. A given buffer must be freshly loaded, since
    // converting it twice would scramble it.
    stan_prefix = {file, nullptr};
    ptr_firstroom_0 = nullptr;
    standTileStart = 0;
    stanLastTile = nullptr;
    s_begin = s_end = nullptr;
    s_endWord = false;
    if (!file) return;

    // 1. Header word and offset list, each word inside the loaded bytes.
    if (size < kHeaderBytes) {
        std::printf("[STAN] tile file holds %u bytes, no header; the stage has no tiles\n", size);
        return;
    }
    // The two passes swap bytes 0 and 3, then 2 and 1, which reverses the word.
    for (uint32_t i = 0; i < 4; i += 2) std::swap(file[i], file[3 - i]);
    uint32_t pos = kOffsetListStart;
    bool listEnded = false;
    uint32_t first = 0;
    // The words are converted as they are read, up to and including the zero that ends the list.
    while (pos + 4 <= size) {
        const uint32_t w = bigendian::read32(file + pos);
        std::memcpy(file + pos, &w, 4);
        if (pos == kOffsetListStart) first = w;
        pos += 4;
        if (w == 0) {
            listEnded = true;
            break;
        }
    }
    if (!listEnded) {
        std::printf("[STAN] tile file's offset list runs past its %u bytes; the stage has no tiles\n", size);
        return;
    }
    if (first == 0) return; // a file without tiles
    // A first tile before pos would overlap the list just converted and have its bytes swapped
    // again. Alignment is tested on the real address because records are read as StanTile in
    // place.
    if (first < pos || (reinterpret_cast<uintptr_t>(file) + first) % alignof(StanTile) != 0 || first >= size) {
        std::printf("[STAN] tile file's first tile offset 0x%X is not an aligned place after its offset list "
                    "inside %u bytes; the stage has no tiles\n",
                    first, size);
        return;
    }

    // 2. Tiles from the first one, each whole record inside the loaded bytes, up to the zero word.
    uint32_t p = first;
    int tiles = 0, badCount = -1, badPlanes = 0;
    bool cut = false;
    // Each read is bounded before it is made, and nothing is swapped until the whole record is
    // known to fit. A cut or refused record therefore stays raw and outside the run.
    for (;;) {
        if (p + kEndWordBytes > size) {
            cut = true;
            break;
        }
        if (bigendian::read32(file + p) == 0) {
            s_endWord = true;
            break;
        }
        if (p + kTileHeaderBytes > size) {
            cut = true;
            break;
        }
        // Still in file order here, so the count is read as big-endian.
        const int n = bigendian::read16(file + p + kTileShape) >> kCountShift;
        // Must come before the size table is indexed with n.
        if (n > kMaxPoints) {
            badCount = n;
            break;
        }
        if (p + list_of_tilesizes[size_t(n)] > size) {
            cut = true;
            break;
        }
        swap16(file + p + kTileName);
        swap16(file + p + kTileTypeColour);
        swap16(file + p + kTileShape);
        // Four 16-bit fields per point: x, y, z and the link.
        for (int i = 0; i < n * 4; ++i) swap16(file + p + kTileHeaderBytes + i * 2);
        if (mendShape(reinterpret_cast<StanTile*>(file + p))) ++badPlanes;
        ++tiles;
        p += list_of_tilesizes[size_t(n)];
    }

    // 3. The file's pointers.
    ptr_firstroom_0 = reinterpret_cast<StanTile*>(file + first);
    stan_prefix.firstTile = ptr_firstroom_0;
    standTileStart = reinterpret_cast<uintptr_t>(ptr_firstroom_0) - kLinkBaseBack;
    // ptr_firstroom_0 is set even when no record was accepted. s_begin is not, and it is what the
    // walks test.
    if (tiles > 0) {
        s_begin = ptr_firstroom_0;
        s_end = reinterpret_cast<StanTile*>(file + p);
    }

    // 4. Validation walk over the converted tiles.
    int index = 0;
    // After the walk index equals the number of good tiles, which is also the number of the
    // refused one: 12 good tiles put the error at tile 12.
    for (StanTile* t = s_begin; t; t = stanNextTile(t), ++index) stanLastTile = t;
    if (badCount >= 0)
        std::printf("[STAN] ERROR: invalid pointCount %d at tile %d, aborting walk\n", badCount, index);

    // 5. Every link must land on the start of a converted tile; any other is a wall.
    s_isTileStart.fill(0);
    // All starts are marked before any link is checked, because links may point forward in the
    // file.
    for (StanTile* t = s_begin; t; t = stanNextTile(t)) {
        const uint32_t at = uint32_t(tileBytes(t) - tileBytes(s_begin)) / kLinkUnit;
        if (at < kLinkTargets) s_isTileStart[at / 8] |= uint8_t(1u << (at % 8));
    }
    int badLinks = 0;
    for (StanTile* t = s_begin; t; t = stanNextTile(t)) {
        StanTilePoint* pts = stanTilePoints(t);
        for (int i = 0; i < stanTilePointCount(t); ++i) {
            // Values below kLinkFirst name no tile and are left as they are.
            if (pts[i].link < kLinkFirst) continue;
            const uint32_t at = uint32_t(pts[i].link - kLinkFirst);
            if (!(s_isTileStart[at / 8] & (1u << (at % 8)))) {
                pts[i].link = 0;
                ++badLinks;
            }
        }
    }
    if (cut || badLinks || badPlanes) {
        std::printf("[STAN] tile file mended: %d tiles kept%s, %d links that lead to no tile made walls, %d tiles "
                    "with plane points they lack made flat\n",
                    tiles, cut ? " (the file ends inside a tile)" : "", badLinks, badPlanes);
    }
}

void stanLoadFile(uint8_t* file) {
    // Set even when the file does not match the converted one; in that case the room tables just
    // stay empty.
    m_stanRegion = 1;
    resetTables();
    if (file && file == stan_prefix.file) {
        int prevRoom = -1;
        for (StanTile* t = s_begin; t; t = stanNextTile(t)) {
            const int r = t->room;
            StanRoomBox& box = stan_room_bbox[r];
            // A room's tiles must be consecutive. A later second run would replace the first tile
            // and restart the box, and stanFindTileBelowPoint stops at the first tile of another
            // room.
            if (r != prevRoom) {
                firststaninroom[r] = t;
                for (int a = 0; a < 3; ++a) {
                    // An inverted box, so the first point sets both ends.
                    box.min[a] = 32767;
                    box.max[a] = -32768;
                }
                // The highest room number plus one, not a count of rooms: tiles in rooms 3 and 7
                // give 8.
                if (stanRoomCount < r + 1) stanRoomCount = r + 1;
                prevRoom = r;
            }
            const StanTilePoint* pts = stanTilePoints(t);
            for (int i = 0; i < stanTilePointCount(t); ++i) {
                const int16_t c[3] = {pts[i].x, pts[i].y, pts[i].z};
                for (int a = 0; a < 3; ++a) {
                    if (c[a] < box.min[a]) box.min[a] = c[a];
                    if (c[a] > box.max[a]) box.max[a] = c[a];
                }
            }
        }
    }
    setLevelScale(1.0f);
}

void stanForgetFile() {
    // Drops the pointers into the file but frees nothing; the buffer belongs to the caller.
    stanDetermineEOF(nullptr, 0);
    resetTables();
    m_stanRegion = 0;
    setLevelScale(1.0f);
}

void setLevelScale(float scale) {
    // The pair must change together, so set the scale through here. A scale of 0 would make the
    // inverse infinite.
    level_scale = scale;
    inv_level_scale = 1.0f / scale;
}

// ---- Queries ---------------------------------------------------------------------------------------

float stanGetPositionYValue(const StanTile* tile, float x, float z) {
    // Extends the tile's plane, so the point need not lie over the tile.
    if (!tile) return 0.0f;
    const StanTilePoint& p1 = stanPlanePoint(tile, 0);
    // Verbose is tested first, so take() is not called while it is off.
    if (verbose() && s_tileYLines.take()) {
        const StanTilePoint& p2 = stanPlanePoint(tile, 1);
        const StanTilePoint& p3 = stanPlanePoint(tile, 2);
        std::printf("[STAN_Y] tile=%p p=(%.1f,%.1f) level_scale=%.6f inv=%.6f pt_d=(%d,%d,%d) pt_c=(%d,%d,%d) "
                    "pt_n=(%d,%d,%d)\n",
                    static_cast<const void*>(tile), x, z, level_scale, inv_level_scale, p1.x, p1.y, p1.z, p2.x, p2.y,
                    p2.z, p3.x, p3.y, p3.z);
    }
    int64_t nx, t, nz;
    planeNormal(tile, &nx, &t, &nz);
    // t is the normal's y part. Without it the plane has no single height here, so the first plane
    // point's height is given.
    if (t == 0) return float(p1.y) * inv_level_scale;
    const double tx = double(x) * level_scale, tz = double(z) * level_scale;
    // With plane points (0,0,0), (0,0,100) and (100,50,0) the normal is (-5000, 10000, 0), and at
    // x = 40 the height is 0 + 200000 / 10000 = 20. Doubles hold these products where a float
    // would round them.
    const double h = p1.y - (double(nx) * (tx - p1.x) + double(nz) * (tz - p1.z)) / double(t);
    return float(h) * inv_level_scale;
}

int32_t stanIsPlaneDegenerate(const StanTile* tile) {
    int64_t nx, t, nz;
    planeNormal(tile, &nx, &t, &nz);
    return t == 0;
}

StanTile* stanFindTileBelowPoint(const Coord3d* pos, const int32_t* rooms, float* outHeight) {
    // Returns the tile with the highest floor at or below the point, or null, in which case
    // outHeight is left alone. On equal heights the tile met first stays.
    if (!pos || !s_begin) return nullptr;
    const float x = toTile(pos->x), z = toTile(pos->z);
    float y = toTile(pos->y);
    // The negated test also sends NaN to the bottom. The clamped y serves only the room box test;
    // the final comparison uses the caller's own height.
    if (!(y >= -32767.0f)) y = -32767.0f;
    if (y > 32767.0f) y = 32767.0f;
    const bool onEdge = onEdgeRule();

    StanTile* best = nullptr;
    float bestHeight = 0.0f;
    for (int r = 0; r < stanRoomCount; ++r) {
        if (!firststaninroom[r]) continue;
        const StanRoomBox& box = stan_room_bbox[r];
        // Rooms whose lowest point is above the position are dropped too, as none of their floors
        // can be below it.
        if (x < box.min[0] || x > box.max[0] || z < box.min[2] || z > box.max[2] || box.min[1] > y) continue;
        if (rooms) {
            bool listed = false;
            // At most four rooms, ended early by -1. A null list searches all rooms.
            for (int i = 0; i < 4 && rooms[i] != -1; ++i) {
                if (rooms[i] == r) {
                    listed = true;
                    break;
                }
            }
            if (!listed) continue;
        }
        for (StanTile* t = firststaninroom[r]; t && t->room == r; t = stanNextTile(t)) {
            // A degenerate tile has no usable height, so it goes before any height is computed.
            if (stanIsPlaneDegenerate(t) || !stanTestPointWithinTileBoundsMaybe(t, x, z)) continue;
            if (onEdge) {
                bool nearEdge = false;
                for (int k = 0; k < 3; ++k) {
                    if (getShortest2dDispToInfTripleEdge(t, k, x, z) < 2.0f) nearEdge = true;
                }
                if (nearEdge) {
                    // Near an edge, neighbouring tiles can both pass the bounds test. The tile is
                    // kept only if a walk from its own midpoint to the point succeeds and ends on
                    // that same tile.
                    Coord3d mid;
                    getTileMidPoint(t, &mid);
                    StanTile* reached = t;
                    if (!stanWalkTileUnits(&reached, toTile(mid.x), toTile(mid.z), x, z, nullptr, nullptr) ||
                        reached != t)
                        continue;
                }
            }
            const float h = stanGetPositionYValue(t, pos->x, pos->z);
            // The null test matters because heights may be negative, so bestHeight's initial 0
            // cannot serve as a floor.
            if (h <= pos->y && (!best || h > bestHeight)) {
                best = t;
                bestHeight = h;
            }
        }
    }
    if (best && outHeight) *outHeight = bestHeight;
    return best;
}

StanTile* stanFindNearestTilePoint(float* x, float* y, float* z, float radius) {
    // Tries three points just inside the corners and the midpoint of each tile, keeping the
    // nearest in three dimensions that has the given clearance from edges. Tiles with a q name are
    // not offered.
    StanTile* best = nullptr;
    double bestDist2 = 4294967296.0 * 4294967296.0; // a distance of 2^32
    Coord3d win{};
    for (StanTile* t = s_begin; t; t = stanNextTile(t)) {
        if ((t->name & kNameQ) || stanIsPlaneDegenerate(t)) continue;
        Coord3d cand[4];
        for (int k = 0; k < 3; ++k) getPointJustInsideOfTileTriple(t, k, &cand[k]);
        getTileMidPoint(t, &cand[3]);
        for (const Coord3d& c : cand) {
            if (stanTestRadiusAgainstTileEdges(t, c.x, c.z, radius) != STAN_CLEAR) continue;
            const double dx = double(c.x) - *x, dy = double(c.y) - *y, dz = double(c.z) - *z;
            const double d2 = dx * dx + dy * dy + dz * dz;
            if (d2 < bestDist2) {
                bestDist2 = d2;
                best = t;
                win = c;
            }
        }
    }
    // The coordinates are both input and output. They are written only after the search, since all
    // candidates are measured from the original position, and stay unchanged when null is
    // returned.
    if (best) {
        *x = win.x;
        *y = win.y;
        *z = win.z;
    }
    return best;
}

void getTileMidPoint(const StanTile* tile, Coord3d* out) {
    // Averages the three plane points only, even on a tile with more, so the result lies on the
    // floor plane.
    float s[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        const StanTilePoint& p = stanPlanePoint(tile, k);
        s[0] += p.x;
        s[1] += p.y;
        s[2] += p.z;
    }
    out->x = s[0] / 3.0f * inv_level_scale;
    out->y = s[1] / 3.0f * inv_level_scale;
    out->z = s[2] / 3.0f * inv_level_scale;
}

void getPointJustInsideOfTileTriple(const StanTile* tile, int32_t k, Coord3d* out) {
    Coord3d mid;
    getTileMidPoint(tile, &mid);
    // An index outside 0 to 2 falls back to the first plane point. The result is a tenth of the
    // way to the midpoint: a corner at x = 0 with the midpoint at 30 gives 3.
    const StanTilePoint& p = stanPlanePoint(tile, k >= 0 && k < 3 ? k : 0);
    out->x = 0.9f * (p.x * inv_level_scale) + 0.1f * mid.x;
    out->y = 0.9f * (p.y * inv_level_scale) + 0.1f * mid.y;
    out->z = 0.9f * (p.z * inv_level_scale) + 0.1f * mid.z;
}

int32_t getTileRoom(const StanTile* tile) { return tile->room; }
StanTile* stanTileNeighbour(const StanTile* tile, int32_t edge) {
    // Null for a missing tile or an edge it does not have; otherwise whatever its link leads to.
    if (!tile || edge < 0 || edge >= stanTilePointCount(tile)) return nullptr;
    return stanLinkTarget(tile, edge);
}

float stanGetTileRoomValue(const StanTile* tile) { return bgGetRoomTableValue(tile->room); }

void copy_tile_RGB_as_24bit(const StanTile* tile, uint8_t out[3]) {
    // Times 17 spreads four bits over the full byte: 8 becomes 136 and 15 becomes 255.
    out[0] = uint8_t(((tile->typeColour >> 8) & 15) * 17);
    out[1] = uint8_t(((tile->typeColour >> 4) & 15) * 17);
    out[2] = uint8_t((tile->typeColour & 15) * 17);
}

// ---- Names -----------------------------------------------------------------------------------------

int32_t stanPackId(const char* name, uint16_t* number, uint8_t* suffix) {
    // Accepts p or q, a decimal number, one lowercase letter and an optional digit 1 to 7. The
    // name p123b4 gives number 123 and suffix 1 * 8 + 4 = 12. Both outputs are written on failure
    // too.
    auto fail = [&] {
        *number = 0xFFFF;
        *suffix = 255;
        return -1;
    };
    if (!name || (name[0] != 'p' && name[0] != 'q')) return fail();
    const char* c = name + 1;
    if (*c < '0' || *c > '9') return fail();
    int32_t value = 0;
    for (; *c >= '0' && *c <= '9'; ++c) {
        value = value * 10 + (*c - '0');
        // Checked per digit, so a long run of digits cannot overflow value.
        if (value > 32767) return fail();
    }
    if (*c < 'a' || *c > 'z') return fail();
    const int letter = *c++ - 'a';
    int digit = 0;
    if (*c >= '1' && *c <= '7') digit = *c++ - '0';
    if (*c != '\0') return fail();
    *number = uint16_t(value | (name[0] == 'q' ? kNameQ : 0));
    *suffix = uint8_t(letter * 8 + digit);
    // At most 25 * 8 + 7 = 207, so the 255 stored on failure cannot be a real suffix.
    return *suffix;
}

StanTile* stanMatchTileName(const char* name) {
    if (!name || !name[0] || !s_begin) return nullptr;
    uint16_t number;
    uint8_t suffix;
    if (stanPackId(name, &number, &suffix) < 0) return nullptr;
    // Tracing this name makes the walk go on to list every match, but the first one is still
    // returned.
    const char* traced = sw::HALVO_TRACE_TILE_NAME.text();
    const bool trace = traced && std::strcmp(traced, name) == 0;
    StanTile* first = nullptr;
    int matches = 0;
    for (StanTile* t = s_begin; t; t = stanNextTile(t)) {
        if (t->name != number || t->suffix != suffix) continue;
        if (!first) first = t;
        if (!trace) break;
        std::fprintf(stderr, "[STAN_MATCH] name=%s match[%d] tile=%p room=%d points=%d\n", name, matches,
                     static_cast<void*>(t), t->room, stanTilePointCount(t));
        ++matches;
    }
    if (trace) {
        std::fprintf(stderr, "[STAN_MATCH] name=%s total_matches=%d first=%p first_room=%d\n", name, matches,
                     static_cast<void*>(first), first ? first->room : -1);
    }
    return first;
}

void stanMatchTileNameInPlace(void** ref) {
    // The slot holds a name going in and a tile, or null, coming out. A second call would read the
    // tile as text.
    if (!ref) return;
    *ref = stanMatchTileName(static_cast<const char*>(*ref));
}

// ---- Boot, hash, debug -------------------------------------------------------------------------------

void stanInit() { debTryAdd(&s_debugNotice, "stan_c_debug"); }

void stanBuildHashRegions(SimHashRegion* regions, int* count) {
    // Sizes are written as bytes for 8-byte pointers, so 2048 is 256 of them. Changing the type or
    // length of a listed variable means changing its size here.
    const SimHashRegion mine[STAN_HASH_REGION_COUNT] = {
        {"stan:stan_prefix", &stan_prefix, 16},
        {"stan:firststaninroom", firststaninroom, 2048},
        {"stan:stan_room_bbox", stan_room_bbox, 3072},
        {"stan:dword_CODE_bss_8007B9DC", &stanRoomCount, 4},
        {"stan:dword_CODE_bss_8007B9E0", &dword_CODE_bss_8007B9E0, 4},
        {"stan:standTileStart", &standTileStart, 8},
        {"stan:ptr_firstroom_0", &ptr_firstroom_0, 8},
        {"stan:D_80040F60", &stanLastTile, 8},
        {"stan:m_stanRegion", &m_stanRegion, 4},
        {"stan:level_scale", &level_scale, 4},
        {"stan:inv_level_scale", &inv_level_scale, 4},
        {"stan:stanSavedColl_tile", &stanSavedColl_tile, 8},
        {"stan:stanSavedColl_pointI", &stanSavedColl_pointI, 4},
        {"stan:stanSavedColl_unknown", &stanSavedColl_unknown, 4},
        {"stan:stanSavedColl_pntA", stanSavedColl_pntA, 8},
        {"stan:stanSavedColl_pntB", stanSavedColl_pntB, 8},
        {"stan:stanSavedColl_someMin", &stanSavedColl_someMin, 4},
        {"stan:stanSavedColl_posData", &stanSavedColl_posData, 8},
        {"stan:dword_CODE_bss_8007BA08", &dword_CODE_bss_8007BA08, 8},
        {"stan:dword_CODE_bss_8007BA0C", &g_stanSpecialNeighbourTile, 8},
        {"stan:bfsTileStack", bfsTileStack, 2816},
    };
    if (!regions || !count) return;
    for (const SimHashRegion& r : mine) simHashAppendRegion(regions, count, r.name, r.base, r.size);
}

// Does nothing with its arguments.
void debugStanView(int32_t, int32_t, int32_t) {}

// Adds no commands: the caller goes on with the same list pointer.
Gfx* stanRenderDebugTile(Gfx* gdl, StanTile*, uint32_t) { return gdl; }
