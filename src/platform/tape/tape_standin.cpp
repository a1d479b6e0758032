// tape_standin.cpp -- stand-in for the input-tape service until it lands: remembers the requested paths.
#include "platform/tape/tape.h"

#include <cstdio>

namespace {
char s_recordPath[1024];
char s_playbackPath[1024];
} // namespace

void inputTapeConfigureRecord(const char* path) { std::snprintf(s_recordPath, sizeof s_recordPath, "%s", path ? path : ""); }

void inputTapeConfigurePlayback(const char* path) {
    std::snprintf(s_playbackPath, sizeof s_playbackPath, "%s", path ? path : "");
}

int inputTapeIsRecordingRequested() { return s_recordPath[0] != '\0'; }
int inputTapeIsPlaybackRequested() { return s_playbackPath[0] != '\0'; }

// The tape header takes the run's start level and difficulty.
void inputTapeSetSessionParams(int32_t, int32_t) {}

// No tape writer or player yet: no hooks are installed.
void inputTapeInstallHooks() {}
