// Proves the real window, GL context and audio device work headless (Xvfb, dummy audio driver).
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "support/gl_window.h"

// Opens the real devices through the test window helper and SDL, then checks that each one accepts
// and reports back what it was given.
TEST(HeadlessDevices, GlCoreContextClearsAndReadsBack) {
    testsupport::GlWindow w(32, 32);
    ASSERT_TRUE(w.ok()) << w.error();
    GLint major = 0, minor = 0, mask = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    // Folds the version into one number, so 3.3 becomes 33.
    EXPECT_GE(major * 10 + minor, 33);
    EXPECT_TRUE(mask & GL_CONTEXT_CORE_PROFILE_BIT);

    glViewport(0, 0, 32, 32);
    glClearColor(51 / 255.0f, 102 / 255.0f, 204 / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    // The clear values are exact bytes, 0x33, 0x66 and 0xCC, with red in the top byte and alpha in
    // the lowest. The read comes before the swap, which leaves the back buffer undefined.
    EXPECT_EQ(w.readPixel(5, 7), 0x3366CCFFu);
    SDL_GL_SwapWindow(w.window());
}

TEST(HeadlessDevices, DummyAudioOpensAt22050Stereo16) {
    ASSERT_EQ(SDL_setenv("SDL_AUDIODRIVER", "dummy", 1), 0);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    SDL_AudioSpec want{}, have{};
    want.freq = 22050;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    // With no changes allowed, SDL converts if it must and reports the requested format.
    SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    ASSERT_NE(dev, 0u) << SDL_GetError();
    EXPECT_EQ(have.freq, 22050);
    EXPECT_EQ(have.format, AUDIO_S16SYS);
    EXPECT_EQ(have.channels, 2);
    int16_t frame[736 * 2] = {};
    EXPECT_EQ(SDL_QueueAudio(dev, frame, sizeof frame), 0);
    // A newly opened device is paused, so all 2,944 bytes are still queued.
    EXPECT_EQ(SDL_GetQueuedAudioSize(dev), sizeof frame);
    SDL_CloseAudioDevice(dev);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
