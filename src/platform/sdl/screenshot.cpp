// screenshot.cpp -- reading the presented frame back, fitting it to 640x480 and writing a 24-bit BMP.
#include <epoxy/gl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "platform/fs/atomic_file.h"
#include "platform/fs/run_outputs.h"
#include "platform/image/bmp.h"
#include "platform/env/switches.h"
#include "platform/sdl/sdl_local.h"

// Saves pictures of the game as BMP files. A save reads the drawable back through OpenGL,
// letterboxes it into the output size, optionally softens it, then encodes and writes it. The
// pixels come from a copy of the last presented frame when one of the matching size is held, else
// from the back buffer, so screenshotBeforeSwap has to run with the context current ahead of a
// swap to renew or drop that copy. Label, counter and copy are module state that
// platformScreenshotResetState clears together.
const char* g_screenshotLabel = nullptr;
int32_t g_screenshotCounter = 0;

namespace {

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
// The longest label still fits: "screenshot_" (11) + 95 + ".bmp" (4) is 110 characters plus the
// terminator.
constexpr size_t kNameMax = 128; // names are at most 127 characters

char g_screenshotLabelStorage[kScreenshotLabelMax + 1];

// Copy of the last frame shown, taken just before the swap: after a swap the back buffer is
// undefined, and the front buffer cannot be read reliably (hidden windows, X servers without
// backing store). The copy is a full-window blit, which a software GL pays for dearly, so it is
// taken only when a screenshot may read it before the next swap.
struct PresentedFrame {
    GLuint fbo = 0;
    GLuint colour = 0;
    // Size of the allocated storage. It outlives valid, so a later copy of the same size needs no
    // new allocation.
    int width = 0;
    int height = 0;
    // Whether the storage holds the frame last swapped; cleared at the start of each
    // screenshotBeforeSwap.
    bool valid = false;
};
PresentedFrame s_presented;

// RGB, three bytes a pixel with no row padding. Yields null instead of throwing when memory runs
// out, so callers must test the result.
std::unique_ptr<uint8_t[]> allocPixels(int w, int h) {
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size_t(w) * size_t(h) * 3]);
}

// Reads digits and leaves p on the first character after them. Signs, blanks and an empty number
// are refused; zero gets through, so the caller checks the lower bound.
bool parsePositive(const char*& p, long* out) {
    if (*p < '0' || *p > '9') return false;
    long v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
        // Stopping past 1000000 keeps v far from overflow however many digits follow.
        if (v > 1000000) return false;
        ++p;
    }
    *out = v;
    return true;
}

// Reads the drawable into rgb (rows bottom first) from the presented copy when there is one of
// the right size, else from the back buffer.
void readPicture(uint8_t* rgb, int w, int h) {
    // The game may have its own framebuffer bound for reading; it is put back at the end.
    GLint prevRead = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prevRead);
    // Rows are packed tightly; the default alignment of 4 would pad rows whose width * 3 is not a
    // multiple of 4 and overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (s_presented.valid && s_presented.width == w && s_presented.height == h) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, s_presented.fbo);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    } else {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
    }
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(prevRead));
}

} // namespace

// Copies only letters, digits, '-', '.' and '_', dropping the rest, so a label cannot add a path
// separator: "a/b c" becomes "abc". Null text, or text with nothing left, clears the label and
// brings back numbered names.
void platformSetScreenshotLabel(const char* text) {
    size_t n = 0;
    for (const char* p = text; p && *p && n < kScreenshotLabelMax; ++p) {
        char c = *p;
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_';
        if (keep) g_screenshotLabelStorage[n++] = c;
    }
    g_screenshotLabelStorage[n] = '\0';
    g_screenshotLabel = n ? g_screenshotLabelStorage : nullptr;
}

// Scales RGB rows by blending the four nearest source pixels. Bad sizes or null buffers leave dst
// untouched; a dstHeight below 1 simply runs no rows.
void platformResizeRgbBilinear(const uint8_t* src, int srcWidth, int srcHeight, uint8_t* dst, int dstWidth,
                               int dstHeight) {
    if (!src || !dst || srcWidth < 1 || srcHeight < 1 || dstWidth < 1) return;
    auto axis = [](int d, int srcN, int dstN, int* i0, int* i1, double* f) {
        // Lines up pixel centres, not edges. Going from 4 to 2, d = 0 gives 0.5 * 4 / 2 - 0.5 =
        // 0.5, an even mix of pixels 0 and 1. Going from 2 to 4, d = 0 gives -0.25 and takes pixel
        // 0 alone.
        double pos = (d + 0.5) * srcN / dstN - 0.5;
        if (pos < 0) {
            *i0 = 0;
            *i1 = srcN > 1 ? 1 : 0;
            *f = 0;
            return;
        }
        int fl = static_cast<int>(std::floor(pos));
        // At the far edge both indices name the last pixel, so i1 never reaches past the source.
        if (fl >= srcN - 1) {
            *i0 = *i1 = srcN - 1;
            *f = 0;
            return;
        }
        *i0 = fl;
        *i1 = fl + 1;
        *f = pos - fl;
    };
    for (int y = 0; y < dstHeight; ++y) {
        int y0, y1;
        double fy;
        axis(y, srcHeight, dstHeight, &y0, &y1, &fy);
        for (int x = 0; x < dstWidth; ++x) {
            int x0, x1;
            double fx;
            axis(x, srcWidth, dstWidth, &x0, &x1, &fx);
            for (int c = 0; c < 3; ++c) {
                double p00 = src[(size_t(y0) * srcWidth + x0) * 3 + c];
                double p01 = src[(size_t(y0) * srcWidth + x1) * 3 + c];
                double p10 = src[(size_t(y1) * srcWidth + x0) * 3 + c];
                double p11 = src[(size_t(y1) * srcWidth + x1) * 3 + c];
                double top = p00 + (p01 - p00) * fx;
                double bottom = p10 + (p11 - p10) * fx;
                double v = top + (bottom - top) * fy;
                int iv = static_cast<int>(v + 0.5);
                dst[(size_t(y) * dstWidth + x) * 3 + c] = static_cast<uint8_t>(std::clamp(iv, 0, 255));
            }
        }
    }
}

// Keeps the aspect ratio and centres the picture on black. Source and target must not overlap, and
// both must have at least one row and column.
void screenshotFit(const uint8_t* src, int srcW, int srcH, uint8_t* dst, int dstW, int dstH) {
    if (srcW == dstW && srcH == dstH) {
        std::memcpy(dst, src, size_t(dstW) * dstH * 3);
        return;
    }
    std::memset(dst, 0, size_t(dstW) * dstH * 3);
    int64_t sw = srcW, sh = srcH, tw = dstW, th = dstH;
    int w, h, xoff = 0, yoff = 0;
    // Compares the aspect ratios by cross-multiplying in 64 bits, with no rounding. For 1920x1080
    // into 640x480, 921600 is not below 691200, so the width fills and h = 360 with 60 black rows
    // above and below.
    if (sw * th < tw * sh) {
        h = dstH;
        w = static_cast<int>(std::lround(double(th) * double(sw) / double(sh)));
        w = std::clamp(w, 1, dstW);
        xoff = (dstW - w) / 2;
        yoff = 0;
    } else {
        w = dstW;
        h = static_cast<int>(std::lround(double(tw) * double(sh) / double(sw)));
        h = std::min(h, dstH);
        yoff = (dstH - h) / 2;
        // A very flat source would round away: 2000x1 into 640x480 gives 0.32, hence 0. One row is
        // drawn at the middle instead.
        if (h == 0) {
            h = 1;
            yoff = dstH / 2;
        }
    }
    for (int i = 0; i < h; ++i) {
        // Takes the nearest source row at the centre of each target row: with 1080 rows going to
        // 360, row 0 reads 1080 / 720 = 1, the middle of source rows 0 to 2.
        int64_t sy = std::min<int64_t>((2 * int64_t(i) + 1) * sh / (2 * int64_t(h)), sh - 1);
        const uint8_t* srow = src + size_t(sy) * srcW * 3;
        uint8_t* drow = dst + (size_t(yoff + i) * dstW + xoff) * 3;
        for (int j = 0; j < w; ++j) {
            int64_t sx = std::min<int64_t>((2 * int64_t(j) + 1) * sw / (2 * int64_t(w)), sw - 1);
            std::memcpy(drow + size_t(j) * 3, srow + size_t(sx) * 3, 3);
        }
    }
}


// The whole text must be the two numbers around a lower-case 'x'; trailing blanks fail. w and h
// are written only on success.
bool screenshotParseFilter(const char* text, int maxW, int maxH, int* w, int* h) {
    const char* p = text;
    long fw = 0, fh = 0;
    if (!parsePositive(p, &fw) || *p != 'x') return false;
    ++p;
    if (!parsePositive(p, &fh) || *p != '\0') return false;
    if (fw < 1 || fw > maxW || fh < 1 || fh > maxH) return false;
    *w = static_cast<int>(fw);
    *h = static_cast<int>(fh);
    return true;
}

bool platformSaveScreenshot() {
    int srcW = kDefaultWidth, srcH = kDefaultHeight;
    // Asks for pixels, not window units, since the two differ on a HiDPI display. With no window
    // the default size stands.
    if (g_sdlWindow) SDL_GL_GetDrawableSize(g_sdlWindow, &srcW, &srcH);
    if (srcW < 1) srcW = kDefaultWidth;
    if (srcH < 1) srcH = kDefaultHeight;
    bool native = sw::HALVO_DIAG_SCREENSHOT_NATIVE_SIZE.present();
    int dstW = native ? srcW : kDefaultWidth;
    int dstH = native ? srcH : kDefaultHeight;

    char name[kNameMax];
    if (g_screenshotLabel) {
        std::snprintf(name, sizeof name, "screenshot_%s.bmp", g_screenshotLabel);
    } else {
        // The number is used up even if the save fails later. A label, by contrast, gives the same
        // name each time and leaves the counter alone.
        std::snprintf(name, sizeof name, "screenshot_%03d.bmp", g_screenshotCounter);
        g_screenshotCounter += 1;
    }
    auto outOfMemory = [&name] {
        // Skipped without a file, but not without a word: an automated run asked for it.
        std::fprintf(stderr, "[SDL] Failed to save screenshot %s: %s\n", name, std::strerror(ENOMEM));
        platformOutputFailed(nullptr, name, std::strerror(ENOMEM));
        return false;
    };

    auto src = allocPixels(srcW, srcH);
    auto picture = allocPixels(dstW, dstH);
    if (!src || !picture) return outOfMemory();
    readPicture(src.get(), srcW, srcH);
    screenshotFit(src.get(), srcW, srcH, picture.get(), dstW, dstH);

    // The filter shrinks the finished picture to WxH and stretches it back, which loses fine
    // detail but keeps the file's size. An invalid value is reported and the picture is saved
    // unfiltered.
    if (const char* value = sw::HALVO_DIAG_SCREENSHOT_VI_FILTER.text(); port_env_value_on(value)) {
        int fw = 0, fh = 0;
        if (!screenshotParseFilter(value, dstW, dstH, &fw, &fh)) {
            std::fprintf(stderr,
                         "[SDL] Ignoring invalid HALVO_DIAG_SCREENSHOT_VI_FILTER=%s (expected WxH within %dx%d)\n",
                         value, dstW, dstH);
        } else {
            auto small = allocPixels(fw, fh);
            if (!small) return outOfMemory();
            platformResizeRgbBilinear(picture.get(), dstW, dstH, small.get(), fw, fh);
            platformResizeRgbBilinear(small.get(), fw, fh, picture.get(), dstW, dstH);
            std::printf("[SDL] Screenshot VI filter %dx%d -> %dx%d (HALVO_DIAG_SCREENSHOT_VI_FILTER)\n", fw, fh, dstW,
                        dstH);
        }
    }

    std::vector<uint8_t> file = bmpEncode24(picture.get(), dstW, dstH);
    AtomicFileError err;
    if (platformWriteFileAtomicEx(name, file.data(), file.size(), &err)) {
        std::printf("[SDL] Screenshot saved: %s\n", name);
        return true;
    }
    const char* why = platformAtomicFileReason(err);
    if (err.stage == AtomicFileStage::Open || err.stage == AtomicFileStage::Target || err.stage == AtomicFileStage::Replace) {
        std::fprintf(stderr, "[SDL] Failed to save screenshot %s: %s\n", name, why);
    } else {
        // The temporary file is already gone; the target was never touched.
        std::fprintf(stderr, "[SDL] Failed to write screenshot %s (short write or I/O error); removing truncated file.\n",
                     name);
    }
    // Both failure messages end here, so the run counts the missing output whichever stage failed.
    platformOutputFailed(nullptr, name, why);
    return false;
}

namespace {

// Frame syncs that may pass between two swaps (the game can wait several retraces for one frame): an
// automated screenshot due within them keeps a copy of each frame presented until it is taken.
constexpr int32_t kSyncsBetweenSwaps = 8;

// With g_autoScreenshotFrame at 100, copies start at sync 92 (ahead = 8), not at 91. Once the
// frame has passed, ahead is negative and copies go on while the request stays set. A game-timer
// or diagnostic trigger has no known frame, so it keeps copies the whole time it is armed.
bool presentedFrameWanted() {
    const int32_t ahead = g_autoScreenshotFrame - g_frameSyncCallCount;
    if (g_autoScreenshotFrame >= 0 && ahead <= kSyncsBetweenSwaps) return true;
    return g_autoScreenshotGameTimer >= 0 || platformDiagScreenshotPending();
}

} // namespace

bool screenshotPresentedFrameKept() { return s_presented.valid; }

// Called with the window's context current, just before the swap.
void screenshotBeforeSwap(int width, int height) {
    // Dropped first, so a requested screenshot below reads the back buffer, which holds the frame
    // about to be shown, and not the older copy.
    s_presented.valid = false;
    if (g_screenshotRequested) {
        platformSaveScreenshot();
        g_screenshotRequested = 0;
    }
    if (width < 1 || height < 1 || !presentedFrameWanted()) return;
    // Created on first need, so runs that take no automated screenshot allocate nothing.
    if (!s_presented.fbo) {
        glGenFramebuffers(1, &s_presented.fbo);
        glGenRenderbuffers(1, &s_presented.colour);
    }
    GLint prevRead = 0, prevDraw = 0, prevRb = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prevRead);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &prevDraw);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &prevRb);
    // Storage is renewed only when the drawable changes size; the initial 0x0 makes the first copy
    // allocate.
    if (s_presented.width != width || s_presented.height != height) {
        glBindRenderbuffer(GL_RENDERBUFFER, s_presented.colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, s_presented.fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s_presented.colour);
        s_presented.width = width;
        s_presented.height = height;
    }
    // The scissor test also clips blits, so one left on by the renderer would copy only part of
    // the frame.
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    if (scissor) glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_presented.fbo);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    // Puts back the bindings saved above, so the renderer's next frame finds what it had bound.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(prevRead));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(prevDraw));
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(prevRb));
    s_presented.valid = true;
}

// Forgets the copy; its GL objects died with their context.
void screenshotForgetPresentedFrame() { s_presented = PresentedFrame{}; }

// Numbering starts again at screenshot_000.bmp, so names can repeat within one process.
void platformScreenshotResetState() {
    g_screenshotLabel = nullptr;
    g_screenshotLabelStorage[0] = '\0';
    g_screenshotCounter = 0;
    screenshotForgetPresentedFrame();
}
