// stan_local.h -- shared by the standing-tile module's files: the loaded file's state, plane points,
// link resolution, the switches and the circle walk's variants.
#pragma once
#include <cstdint>

#include "formats/stan_format.h"
#include "game/stan/stan.h"

// The loaded file and its first tile (the 16-byte pair the state hash reads as "stan_prefix").
struct StanFileRef {
    uint8_t* file;
    StanTile* firstTile;
};
extern StanFileRef stan_prefix;
extern StanTile* ptr_firstroom_0;
// First tile - 128 bytes, the base links count from; kept as a number (it may lie before the file).
extern uintptr_t standTileStart;
extern StanTile* stanLastTile;
extern int32_t m_stanRegion;
// A saved-collision word the state hash reads that stays 0.
extern int32_t stanSavedColl_unknown;
extern StanTile* bfsTileStack[352]; // the search lists at most STAN_BFS_MAX_TILES; 2,816 bytes are hashed

// No tile file, as at start-up: the converted file, its room tables and the scale are forgotten.
void stanForgetFile();
// One past the last converted tile: every walk and query stays below it.
StanTile* stanTilesEnd();

inline const StanTilePoint& stanPoint(const StanTile* t, int i) { return stanTilePoints(t)[i]; }
// Plane point k (0 P1, 1 P2, 2 P3); the conversion keeps every index below the point count.
inline const StanTilePoint& stanPlanePoint(const StanTile* t, int k) {
    return stanTilePoints(t)[(t->shape >> stanfmt::kPlaneShift[k]) & 15];
}
// The tile across edge i, or null for a wall. Links were checked at conversion.
inline StanTile* stanLinkTarget(const StanTile* t, int i) {
    const uint16_t link = stanPoint(t, i).link;
    if (link < stanfmt::kLinkFirst) return nullptr;
    return reinterpret_cast<StanTile*>(reinterpret_cast<uint8_t*>(stan_prefix.firstTile) +
                                       uint32_t(link - stanfmt::kLinkFirst) * stanfmt::kLinkUnit);
}

// Signed distance of (x, z) from the edge a -> b (positive inside), tile units; for a zero-length edge
// the plain distance to b.
float stanEdgeDistance(float ax, float az, float bx, float bz, float x, float z);

// Segment walk in tile units.
int32_t stanWalkTileUnits(StanTile** tile, float sx, float sz, float dx, float dz, StanWalkCallback cb, void* data);

// Switches, each read once through the registry.
bool stanDebugOn();          // HALVO_DEBUG present
bool stanTraceCollisionOn(); // HALVO_TRACE_COLLISION on
