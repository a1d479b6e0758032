// ob_seam.cpp -- stand-in for the file table until its loaders exist: every name is unknown
#include "game/ob/ob.h"

int32_t fileGetIndex(const char*) { return 0; }

void* _fileNameLoadToBank(const char*, uint32_t, int32_t, uint8_t) { return nullptr; }

uint8_t* _fileNameLoadToAddr(const char*, uint32_t, uint8_t* dst, uint32_t) { return dst; }

uint32_t get_pc_buffer_remaining_value(const char*) { return 0; }
