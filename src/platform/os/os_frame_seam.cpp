// os_frame_seam.cpp -- stand-in for the console OS layer's count, timers and retrace until it lands.
#include <cstdint>
#include <ctime>

uint32_t osGetCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t count = uint64_t(ts.tv_sec) * 46875000u + uint64_t(ts.tv_nsec) * 46875u / 1000000u;
    return static_cast<uint32_t>(count);
}

int pcStableDeterministicCountEnabled() { return 0; }
int pcAdvanceDeterministicCountForFrame() { return 0; }
void platformCheckTimers() {}
void schedulerPostRetrace() {}
