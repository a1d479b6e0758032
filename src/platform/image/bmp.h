// bmp.h -- the 24-bit BMP files the program writes (screenshots of the game and of the launcher).
#pragma once
#include <cstdint>
#include <vector>

// Bytes of one stored row of a 24-bit BMP that many pixels wide: padded to a multiple of 4.
int bmpRowBytes(int width);

// A complete 24-bit BMP file of tightly packed RGB rows, bottom row first (as GL reads them back).
std::vector<uint8_t> bmpEncode24(const uint8_t* rgbBottomUp, int width, int height);
