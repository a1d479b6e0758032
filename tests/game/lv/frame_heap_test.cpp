// The game loop allocates nothing per frame: 100 frames of the fixture stage once its first frames have
// shown everything it draws, at the program's default settings in a real GL window, with this binary's
// operator new and malloc counting what the program's own code asks for, and the GL backend's counters
// showing the storage it asks of GL. The software GL driver allocates for itself on every draw call;
// those requests come from inside it and are not counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "game/gfximports/gfx_imports.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_opengl.h"
#include "support/gl_window.h"
#include "support/settings_override.h"
#include "support/stage_frames.h"

// A sanitizer that owns the allocator takes these names itself.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HALVO_HEAP_HOOK 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define HALVO_HEAP_HOOK 0
#else
#define HALVO_HEAP_HOOK 1
#endif
#else
#define HALVO_HEAP_HOOK 1
#endif

#if HALVO_HEAP_HOOK

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_memalign(size_t, size_t);
extern "C" void __libc_free(void*);
extern "C" char __executable_start[], etext[]; // this binary's code, where the program's own code lies

namespace {

thread_local bool t_counting = false;
std::atomic<long> s_allocations{0};

// Counts a request made on the counting thread by code of this binary.
void note(const void* caller) {
    if (t_counting && caller >= __executable_start && caller < etext) s_allocations.fetch_add(1);
}

void* newBytes(size_t n, size_t align = 0) {
    if (t_counting) s_allocations.fetch_add(1);
    void* p = align > alignof(std::max_align_t) ? __libc_memalign(align, n ? n : 1) : __libc_malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

} // namespace

extern "C" void* malloc(size_t n) {
    note(__builtin_return_address(0));
    return __libc_malloc(n);
}
extern "C" void* calloc(size_t count, size_t n) {
    note(__builtin_return_address(0));
    return __libc_calloc(count, n);
}
extern "C" void* realloc(void* p, size_t n) {
    note(__builtin_return_address(0));
    return __libc_realloc(p, n);
}
extern "C" void free(void* p) { __libc_free(p); }

void* operator new(size_t n) { return newBytes(n); }
void* operator new[](size_t n) { return newBytes(n); }
void* operator new(size_t n, std::align_val_t a) { return newBytes(n, size_t(a)); }
void* operator new[](size_t n, std::align_val_t a) { return newBytes(n, size_t(a)); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    if (t_counting) s_allocations.fetch_add(1);
    return __libc_malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    if (t_counting) s_allocations.fetch_add(1);
    return __libc_malloc(n ? n : 1);
}
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }

#endif

namespace {

#if HALVO_HEAP_HOOK
struct Counts {
    long heap;
    uint64_t buffers, textures, uploads, programs;
    bool operator==(const Counts&) const = default;
};
void PrintTo(const Counts& c, std::ostream* os) {
    *os << "heap " << c.heap << ", vertex buffers " << c.buffers << ", textures " << c.textures << ", uploads "
        << c.uploads << ", programs " << c.programs;
}

Counts now() {
    const GfxOpenGlCounters& g = gfx_opengl_counters;
    return {s_allocations.load(), g.vertex_buffer_allocations, g.textures_created, g.texture_uploads,
            g.programs_built};
}
#endif

// Up to its 16th frame the stage still draws things for the first time (their programs and textures are
// made then), so the first 30 frames are left out.
TEST(FrameHeap, AHundredStageFramesAfterTheFirstThirtyAllocateNothing) {
#if !HALVO_HEAP_HOOK
    GTEST_SKIP() << "allocations are not counted under a sanitizer that owns the allocator";
#else
    testsupport::settingsDefaults(); // post-processing, render scale and all, as a normal run has them
    testsupport::GlWindow win(320, 240);
    ASSERT_TRUE(win.ok()) << win.error();
    SDL_Window* const previous = g_sdlWindow;
    g_sdlWindow = win.window();
    gfx_init(gameGfxImports());
    ASSERT_TRUE(testsupport::stageFramesLoad());
    for (int i = 0; i < 30; ++i) testsupport::stageFrameRun();

    const Counts before = now();
    t_counting = true;
    for (int i = 0; i < 100; ++i) testsupport::stageFrameRun();
    t_counting = false;
    EXPECT_EQ(now(), before);

    testsupport::stageFramesUnload();
    g_sdlWindow = previous;
    gfx_rapi = nullptr; // the context goes with the window
#endif
}

} // namespace
