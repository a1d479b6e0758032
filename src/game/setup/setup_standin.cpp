// setup_standin.cpp -- stand-in for the setup loader until it lands: a stage places nothing and has no
// converted lists; the call is logged. The record sizes of the object list are the converted ones.
#include "game/setup/setup.h"
#include "platform/standin/standin_log.h"

SetupFile g_CurrentSetup{};

void proplvreset2(int32_t stage) { standinLogCall("proplvreset2", {stage}); }

int32_t sizepropdef(const uint8_t* record) {
    // Converted sizes in bytes of types 0 to 47; 0 for a type without a fixed size.
    static constexpr int16_t kBytes[48] = {
        0,   296, 8,   144, 152, 144, 272, 152, 160, 32,  288, 664, 144, 248, 32,  8,
        8,   144, 16,  32,  200, 152, 24,  16,  8,   8,   8,   8,   8,   8,   24,  8,
        24,  24,  8,   24,  144, 48,  32,  208, 208, 144, 144, 144, 40,  248, 32,  168,
    };
    const uint8_t type = record ? record[3] : 0;
    return type >= 1 && type <= 47 ? kBytes[type] / 4 : 2;
}
