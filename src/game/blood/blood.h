// blood.h -- the blood that runs over a dead player's view and over the title's gun barrel: the frame
// decoder of the cartridge's run-length stream, the animation that loads and steps it per player, and
// the display lists that draw it; the front-end screens' frame clear.
#pragma once
#include <cstdint>
#include <span>

#include "formats/blood_format.h"

struct Gfx;

// ---- Frame decoder (pure functions of their buffers) ----
// Decodes one frame into out (rows x width bytes, 0x00 clear or 0xFF blood), stores its base byte in
// *baseOut and returns the start of the next frame. The frame must have passed bloodValidateStream:
// its bytes are read without a length; writes never leave out.
const uint8_t* decrypt_bleeding_animation_data(const uint8_t* frame, int32_t width, int32_t rows, uint8_t* out,
                                               uint8_t* baseOut);
// The same without the base byte.
const uint8_t* bloodDecodeFrame(const uint8_t* frame, int32_t width, int32_t rows, uint8_t* out);
// destination[x * height + y] = source[y * width + x]; the buffers must not overlap.
void bloodTranspose(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination);
// 2 x 2 averaging over rows of 96 bytes, rows 1..height-2 and columns 1..94. In place (source ==
// destination) the backward pass reads what it has already written; apart, both read only the source.
void bloodSmoothForward(const uint8_t* source, int32_t height, uint8_t* destination);
void bloodSmoothBackward(const uint8_t* source, int32_t height, uint8_t* destination);
// destination[k] = (source[2k] & 0xF0) | (source[2k + 1] >> 4); may run in place.
void bloodPackNibbles(const uint8_t* source, int32_t count, uint8_t* destination);
// Rounded mean over the square window of half-size radius, clipped to the image; apart buffers.
void bloodBoxBlur(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination, int32_t radius);

// Walks a stream frame by frame with the loader's checks. Returns the number of frames when a frame
// ends exactly at the stream's end, else -1; *validFrames (when given) receives the frames that passed
// before the walk stopped either way.
int32_t bloodValidateStream(std::span<const uint8_t> stream, int32_t* validFrames = nullptr);

// ---- Animation ----
// The stream, copied out of the inflated segment on the first load.
extern uint8_t g_BloodAnimationData[bloodfmt::kStreamBytes];
extern int32_t g_BloodAnimationFrameCount;
// 0 not tried, 1 loaded, -1 failed (never tried again this run).
extern int32_t g_BloodAnimationLoadState;
// -1 until HALVO_TRACE_BLOOD_ANIM was read, then its latest reading, 0 or 1; the trace's running line
// number.
extern int32_t g_BloodTraceEnabled;
extern int32_t g_BloodTraceFrame;
// One upload copy per player: display lists are interpreted after every view is built, so players
// dying together must not share the texture their lists point at.
inline constexpr int32_t kBloodUploadBuffers = 4;
extern uint8_t g_BloodOverlayUploadBuffer[kBloodUploadBuffers][bloodfmt::kFrameBytes];

// 1 when the stream is loaded; the first call loads it from the cartridge image.
int32_t bloodAnimationEnsureLoaded();
// For the current player: mode 0 starts the animation, 1 steps to the next frame, any other value
// redraws the current one. Returns 1 once the animation has finished (at once when it is not loaded).
int32_t die_blood_image_routine(int32_t mode);

// ---- Display lists (each returns the new position) ----
// The current player's frame as a dark-red translucent texture over the current view; nothing while
// the player has no texture this frame.
Gfx* gameplayBloodOverlayDL(Gfx* gdl);
// The same over the whole frame with the title gun barrel's matrices; restores nothing.
Gfx* gunbarrelBloodOverlayDL(Gfx* gdl);
// The title gun barrel's matrices and render state; the same then a fill of the blood colour.
Gfx* gunbarrelSetupMatrixDL(Gfx* gdl);
Gfx* gunbarrelSetupCombinerDL(Gfx* gdl);
// Clears the second frame buffer (the front-end screens).
Gfx* insert_imageDL(Gfx* gdl);
