// model_seam.cpp -- stand-in for the animation table until its loader lands: no table is loaded (the
// pointer stays null) and the frame pool is the empty pool the frame reader checks against.
#include "game/model/model.h"

uint8_t* ptr_animation_table = nullptr;
alignas(16) uint8_t animations_frame_buffer[ANIM_FRAME_POOL_BYTES];
