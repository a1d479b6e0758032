// stan_format.h -- the standing-tile file: header word, offset list, tile records grouped by room and
// the zero end word; big-endian in the image. Used by the tile loader and by the fixture builder alike.
#pragma once
#include <array>
#include <cstdint>

#include "formats/big_endian.h"

namespace stanfmt {

// Header: one word, then the offset list from here up to a 0 word. The list's first word is the byte
// offset of the first tile from the start of the file.
inline constexpr uint32_t kHeaderBytes = 4;
inline constexpr uint32_t kOffsetListStart = 4;

// Tile header (8 bytes), then its points.
inline constexpr uint32_t kTileHeaderBytes = 8;
inline constexpr uint32_t kTileName = 0;        // u16: name number; bit 15 when the name's letter was 'q'
inline constexpr uint32_t kTileSuffix = 2;      // byte: (letter - 'a') x 8 + digit
inline constexpr uint32_t kTileRoom = 3;        // byte: background room
inline constexpr uint32_t kTileTypeColour = 4;  // u16: type in bits 12-15, RGB444 in bits 0-11
inline constexpr uint32_t kTileShape = 6;       // u16: point count in bits 12-15, plane points P1, P2, P3
inline constexpr uint16_t kNameQ = 0x8000;

inline constexpr int kTypeShift = 12;
inline constexpr uint16_t kColourMask = 0x0FFF;
inline constexpr int kCountShift = 12;
inline constexpr int kPlaneShift[3] = {8, 4, 0}; // P1, P2, P3: four bits each

// Point: i16 x, y, z (tile units) and the u16 link of the edge to the next point.
inline constexpr uint32_t kPointBytes = 8;
inline constexpr uint32_t kPointX = 0;
inline constexpr uint32_t kPointY = 2;
inline constexpr uint32_t kPointZ = 4;
inline constexpr uint32_t kPointLink = 6;

// A link below this is a wall; otherwise the neighbour starts (link - kLinkFirst) x kLinkUnit bytes after
// the first tile. Links are counted from 128 bytes before the first tile.
inline constexpr uint16_t kLinkFirst = 16;
inline constexpr uint32_t kLinkUnit = 8;
inline constexpr uint32_t kLinkBaseBack = kLinkFirst * kLinkUnit;

// Record size by point count (list_of_tilesizes); counts above kMaxPoints are invalid.
inline constexpr int kMaxPoints = 10;
inline constexpr std::array<uint32_t, kMaxPoints + 1> list_of_tilesizes = {32, 32, 32, 32, 40, 48, 56, 64, 72, 80, 88};

// Flags of the 16 tile types.
inline constexpr std::array<uint8_t, 16> kTypeFlags = {0x8D, 0x86, 0x04, 0xC5, 0x9D, 0xA4};
inline constexpr uint8_t kFlagNoEntry = 0x02; // the player's move test may not enter
inline constexpr uint8_t kFlagSpecial = 0x40; // reported by the player's move test

// The end word after the last tile.
inline constexpr uint32_t kEndWordBytes = 4;

constexpr uint16_t packTypeColour(int type, uint16_t rgb444) { return uint16_t((type & 15) << kTypeShift | (rgb444 & kColourMask)); }
constexpr uint16_t packShape(int count, int p1, int p2, int p3) {
    return uint16_t((count & 15) << kCountShift | (p1 & 15) << 8 | (p2 & 15) << 4 | (p3 & 15));
}
constexpr uint8_t packSuffix(char letter, int digit) { return uint8_t((letter - 'a') * 8 + digit); }

} // namespace stanfmt
