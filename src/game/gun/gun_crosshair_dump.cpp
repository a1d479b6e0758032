// gun_crosshair_dump.cpp -- the sight drawing's one-time crosshair texture dump
#include <cstdio>
#include <cstdlib>

#include "game/gun/gun.h"
#include "game/tex/tex.h"
#include "platform/savedir/savedir.h"

namespace {
bool s_dumped = false;
int s_switch = -1;  // below 0: not read yet
char s_path[1024];
}  // namespace

const char* gunCrosshairDumpPath() {
    const char* env = std::getenv("HALVO_DUMP_CROSSHAIR_TEXTURE_PATH");
    // No fixed path under /tmp: the default lives with the user's other files.
    const char* path = (env && env[0]) ? env : savedirPath("halvo_crosshair.ppm");
    std::snprintf(s_path, sizeof(s_path), "%s", path);
    return s_path;
}

int gunDumpCrosshairOnce(uint32_t texnum) {
    if (s_switch < 0) s_switch = std::getenv("HALVO_DUMP_CROSSHAIR_TEXTURE") != nullptr;
    if (s_dumped || !s_switch) return 1;
    s_dumped = true;
    const char* path = gunCrosshairDumpPath();
    const int rc = portDumpTextureToPpm(texnum, path);
    std::fprintf(stderr, "[CROSSHAIR_DUMP] tex=%u path=%s rc=%d\n", texnum, path, rc);
    return rc;
}

void gunResetCrosshairDumpForTests() {
    s_dumped = false;
    s_switch = -1;
}
