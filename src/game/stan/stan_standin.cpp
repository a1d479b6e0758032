// stan_standin.cpp -- stand-in for the standing tiles until they land: the module's state, zero, at
// its full sizes, so the state hash lists the regions the tile module will.
#include "game/stan/stan.h"

#include <cstddef>
#include <cstdint>

#include "platform/simhash/simhash.h"

namespace {

// Reserves zeroed storage for the tile module's state and gives each block of it to the state
// hash. stanInit changes nothing and stanBuildHashRegions only takes addresses and sizes, so the
// contents stay zero unless something writes through those addresses. The variables have internal
// linkage, so other files can reach them only through the region list.
constexpr int kTileRooms = 256;

alignas(8) uint8_t stan_prefix[16];
void* firststaninroom[kTileRooms];
alignas(8) uint8_t stan_room_bbox[3072];
int32_t dword_CODE_bss_8007B9DC;
int32_t dword_CODE_bss_8007B9E0;
void* standTileStart;
void* ptr_firstroom_0;
void* D_80040F60;
int32_t m_stanRegion;
float level_scale;
float inv_level_scale;
void* stanSavedColl_tile;
int32_t stanSavedColl_pointI;
int32_t stanSavedColl_unknown;
void* stanSavedColl_pntA;
void* stanSavedColl_pntB;
float stanSavedColl_someMin;
void* stanSavedColl_posData;
void* dword_CODE_bss_8007BA08;
void* dword_CODE_bss_8007BA0C;
// Held as raw bytes with the size of 352 pointers of 8 bytes: 352 * 8 = 2816.
alignas(8) uint8_t bfsTileStack[2816];

} // namespace

void stanInit() {}

void stanBuildHashRegions(SimHashRegion* regions, int* count) {
    // The arrays keep their array type here, so sizeof gives the whole block, 16 for stan_prefix,
    // not the size of a pointer. Turning one of them into a pointer would silently shrink its
    // region.
    const SimHashRegion list[] = {
        {"stan:stan_prefix", stan_prefix, sizeof stan_prefix},
        {"stan:firststaninroom", firststaninroom, sizeof firststaninroom},
        {"stan:stan_room_bbox", stan_room_bbox, sizeof stan_room_bbox},
        {"stan:dword_CODE_bss_8007B9DC", &dword_CODE_bss_8007B9DC, sizeof dword_CODE_bss_8007B9DC},
        {"stan:dword_CODE_bss_8007B9E0", &dword_CODE_bss_8007B9E0, sizeof dword_CODE_bss_8007B9E0},
        {"stan:standTileStart", &standTileStart, sizeof standTileStart},
        {"stan:ptr_firstroom_0", &ptr_firstroom_0, sizeof ptr_firstroom_0},
        {"stan:D_80040F60", &D_80040F60, sizeof D_80040F60},
        {"stan:m_stanRegion", &m_stanRegion, sizeof m_stanRegion},
        {"stan:level_scale", &level_scale, sizeof level_scale},
        {"stan:inv_level_scale", &inv_level_scale, sizeof inv_level_scale},
        {"stan:stanSavedColl_tile", &stanSavedColl_tile, sizeof stanSavedColl_tile},
        {"stan:stanSavedColl_pointI", &stanSavedColl_pointI, sizeof stanSavedColl_pointI},
        {"stan:stanSavedColl_unknown", &stanSavedColl_unknown, sizeof stanSavedColl_unknown},
        {"stan:stanSavedColl_pntA", &stanSavedColl_pntA, sizeof stanSavedColl_pntA},
        {"stan:stanSavedColl_pntB", &stanSavedColl_pntB, sizeof stanSavedColl_pntB},
        {"stan:stanSavedColl_someMin", &stanSavedColl_someMin, sizeof stanSavedColl_someMin},
        {"stan:stanSavedColl_posData", &stanSavedColl_posData, sizeof stanSavedColl_posData},
        {"stan:dword_CODE_bss_8007BA08", &dword_CODE_bss_8007BA08, sizeof dword_CODE_bss_8007BA08},
        {"stan:dword_CODE_bss_8007BA0C", &dword_CODE_bss_8007BA0C, sizeof dword_CODE_bss_8007BA0C},
        {"stan:bfsTileStack", bfsTileStack, sizeof bfsTileStack},
    };
    // The list is local, but the names are literals and the bases are statics, so what is passed
    // on outlives this call.
    for (const SimHashRegion& r : list) simHashAppendRegion(regions, count, r.name, r.base, r.size);
}
