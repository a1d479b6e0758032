// screenshot_seam.cpp -- stand-in for the automatic screenshot triggers and label until screenshots land.
#include <cstdint>
#include <cstring>

// Defines the screenshot trigger variables with their starting values and keeps a label reduced to
// letters, digits, "-", "." and "_".
int32_t g_autoScreenshotFrame = -1;
int32_t g_screenshotFrameSessionActive = 0;
int32_t g_autoScreenshotGameTimer = -1;
int32_t g_autoScreenshotExit = 0;

namespace {
char s_label[96];
}

void platformSetScreenshotLabel(const char* text) {
    size_t n = 0;
    // Dropped characters take no room, so "a b/c" becomes "abc". At most 95 are kept, and null
    // gives an empty label.
    for (const char* p = text; p && *p && n < sizeof s_label - 1; ++p) {
        char c = *p;
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_';
        if (keep) s_label[n++] = c;
    }
    s_label[n] = '\0';
}
