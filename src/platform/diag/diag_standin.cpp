// diag_standin.cpp -- stand-in for the dump request, state traces and the PCM dumps until diagnostics
// land. It already opens the state trace file, so a path that cannot be written fails the run; the
// game's state-trace hooks record nothing yet.
#include "platform/diag/diag.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/fs/run_outputs.h"
#include "platform/os/os.h"

namespace {

bool s_traceOpened = false;
int s_traceFd = -1;

} // namespace

void debugDumpRequest() {}

void portTraceFrame() {
    if (s_traceOpened || !g_traceStatePath) return;
    s_traceOpened = true;
    s_traceFd = open(g_traceStatePath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (s_traceFd >= 0) {
        std::fprintf(stderr, "[TRACE] State trace -> %s\n", g_traceStatePath);
        return;
    }
    const char* why = std::strerror(errno);
    std::fprintf(stderr, "[TRACE] Failed to open %s for writing: %s\n", g_traceStatePath, why);
    platformOutputFailed(nullptr, g_traceStatePath, why);
}

int32_t portTraceBeginShot() { return -1; }
void portTraceEndShot(int32_t) {}
void portTraceShotEvent(const char*, int32_t, int32_t, int32_t, PropRecord*, int32_t, int32_t, int32_t, float, int32_t,
                        int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const float*, const float*,
                        const float*, const float*, const float*, const float*, const float*, float) {}
void portTraceBulletImpactMaterial(int32_t, int32_t, int32_t) {}
void portTraceBulletImpactCreate(int32_t, int32_t, int32_t, PropRecord*, int32_t, int32_t, int32_t, int32_t, const float*,
                                 const float*, float, float, float, const float*, const float*, const float*,
                                 const float[12], const int16_t[12]) {}
void portTraceBulletImpactRender(PropRecord*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void portTraceProjectileMotionEnd(ObjectRecord*, PropRecord*, int32_t, const float*, const float*, PropRecord*, uint32_t,
                                  const int32_t*) {}
void portTraceProjectileImpactReposition(ObjectRecord*, PropRecord*, const float*) {}
void portTraceGuardHitApply(ChrRecord*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, float, float, float,
                            int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t, int32_t, int32_t, int32_t,
                            int32_t, int32_t, float) {}
void portTraceGuardHitAnimation(ChrRecord*, int32_t, int32_t, float, float, float, int32_t, int32_t, int32_t, int32_t,
                                uint32_t, uint32_t, int32_t, int32_t, int32_t, float) {}
void portTraceGuardHitImpact(ChrRecord*, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void portTraceForcedGuardHitEvent(int32_t, int32_t, const char*, int32_t, int32_t, int32_t, const void*, const void*,
                                  const void*, const float*, const float*, const float*, const float*, const float*,
                                  const float*) {}
void portTraceGuardSpawnEvent(const char*, const char*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t,
                              int32_t, const float*, const float*, StanTile*, const uint8_t*, PropRecord*) {}
void portTraceGuardDropHeldBegin(ChrRecord*) {}
void portTraceGuardDropHeldChild(ChrRecord*, PropRecord*, PropRecord*, int32_t, PropRecord*) {}
void portTraceGuardDropHeldClear(ChrRecord*) {}
void portTraceTavoIntroRendered(ChrRecord*, int32_t) {}
void portTraceLatchChrReaction(ChrRecord*) {}

void portAudioDump(const void*, uint32_t) {}
void portMusicAudioDump(const void*, uint32_t) {}
