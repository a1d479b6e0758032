// setup.h -- the stage's setup: converting the setup file and placing its pads, paths, objects and
// characters.
#pragma once
#include <cstdint>

// Stage load: loads the stage's setup file and places what it lists.
void proplvreset2(int32_t stage);
