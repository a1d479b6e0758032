// deb.cpp -- the debug module's own notice, the debug loaders and the build text.
#include "game/deb/deb_local.h"

#include <array>
#include <cstring>

#include "formats/big_endian.h"
#include "game/chr/chr.h"
#include "game/debnotice/debnotice.h"
#include "game/memp/memp.h"
#include "game/player/player.h"
#include "game/setup/setup.h"

int32_t g_DebDebugData;

namespace {

constexpr std::array<int32_t, 8> weapon_models_for_weapon_load = {186, 196, 199, 200, 201, 202, 203, -1};

// AI commands that name models.
constexpr uint8_t kAiEnd = 0x04;
constexpr uint8_t kAiPropModelA = 0x1B, kAiPropModelB = 0xC0;
constexpr uint8_t kAiBodyHeadA = 0xBD, kAiBodyHeadB = 0xBE;
constexpr uint8_t kAiWeaponModel = 0xBF;
// Head rows from 128 on mean "a random head": nothing to load.
constexpr uint8_t kAiFirstRandomHead = 128;

} // namespace

void debInit() { debTryAdd(&g_DebDebugData, "deb_c_debug"); }

void debReset() {
    debNoticeReset();
    g_DebDebugData = 0;
    g_debugCamera = debugCameraStart();
}

void debug_object_load_all_models() {
    const uint8_t* file = g_ptrStageSetupFile;
    for (const AiListEntry* l = g_CurrentSetup.aiLists; l && l->list; ++l) {
        const uint8_t* cmd = l->list;
        // The stage's lists live in its setup file; nothing is read past the file's end.
        if (!file || cmd < file || cmd >= file + g_StageSetupFileSize) continue;
        const int32_t extent = int32_t(file + g_StageSetupFileSize - cmd);
        for (int32_t at = 0; at < extent && cmd[at] != kAiEnd;) {
            const uint8_t* c = cmd + at;
            if (extent - at < 4) break; // a command cut off by the file's end
            switch (c[0]) {
            case kAiPropModelA:
            case kAiPropModelB:
                modelLoad(bigendian::read16(c + 1));
                break;
            case kAiBodyHeadA:
            case kAiBodyHeadB:
                load_body_head_if_not_loaded(c[1]);
                if (c[2] < kAiFirstRandomHead) load_body_head_if_not_loaded(c[2]);
                break;
            case kAiWeaponModel:
                modelLoad(bigendian::read16(c + 1));
                weaponLoadProjectileModels(c[3]);
                break;
            default:
                break;
            }
            const int32_t size = chraiitemsize(cmd, at);
            if (size <= 0) break; // a list without its end command: stop rather than spin
            at += size;
        }
    }
}

void debug_weapon_load_table() {
    for (int32_t model : weapon_models_for_weapon_load) {
        if (model < 0) break;
        modelLoad(model);
    }
}

const char* get_compile_time() { return "Jun 29 1997 20:46:05"; }
