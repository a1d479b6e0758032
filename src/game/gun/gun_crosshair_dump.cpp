// gun_crosshair_dump.cpp -- the sight drawing's one-time crosshair texture dump
#include <cstdio>
#include <cstdlib>

#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/tex/tex.h"
#include "platform/env/switches.h"
#include "platform/savedir/savedir.h"

namespace {
bool s_dumped = false;
char s_path[1024];
}  // namespace

const char* gunCrosshairDumpPath() {
    const char* env = sw::HALVO_DUMP_CROSSHAIR_TEXTURE_PATH.text();
    // No fixed path under /tmp: the default lives with the user's other files.
    const char* path = (env && env[0]) ? env : savedirPath("halvo_crosshair.ppm");
    std::snprintf(s_path, sizeof(s_path), "%s", path);
    return s_path;
}

int gunDumpCrosshairOnce(uint32_t texnum) {
    if (s_dumped || !sw::HALVO_DUMP_CROSSHAIR_TEXTURE.present()) return 1;
    s_dumped = true;
    const char* path = gunCrosshairDumpPath();
    const int rc = portDumpTextureToPpm(texnum, path);
    std::fprintf(stderr, "[CROSSHAIR_DUMP] tex=%u path=%s rc=%d\n", texnum, path, rc);
    return rc;
}

void gunResetCrosshairDump() {
    s_dumped = false;
}
