// blood_anim.cpp -- the blood animation: loaded once per run from the cartridge's compressed data
// segment, validated, then stepped one frame a call per player into frame-arena textures.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "game/blood/blood.h"
#include "game/dyn/dyn.h"
#include "game/player/player.h"
#include "game/rzip/rzip.h"
#include "platform/env/switches.h"
#include "platform/os/os_devices.h"
#include "platform/rom/rom.h"

using namespace bloodfmt;

// Keeps one validated copy of the run-length stream and turns it into textures, one frame per call
// for the current player. The first step inflates the cartridge segment, copies the stream out and
// records the outcome in g_BloodAnimationLoadState, which later calls rely on. The stream is
// shared by the players, while the position lives in the player record: bloodCur is the frame
// being shown and bloodNext the one after it. A step chooses bloodCur, decodes it into scratch
// memory, then transposes, smooths and packs it into the buffer kept in bloodFrames.
uint8_t g_BloodAnimationData[kStreamBytes];
int32_t g_BloodAnimationFrameCount = 0;
int32_t g_BloodAnimationLoadState = 0;
int32_t g_BloodTraceEnabled = -1;
int32_t g_BloodTraceFrame = 0;

namespace {

// Player pointers are compared as addresses: they may be null or lie anywhere.
uintptr_t address(const uint8_t* p) { return reinterpret_cast<uintptr_t>(p); }
uintptr_t streamStart() { return address(g_BloodAnimationData); }
uintptr_t streamEnd() { return streamStart() + kStreamBytes; }
// Null counts as neither inside nor past the end, so a mode 1 step without a next frame falls
// through to the redraw branch.
bool insideStream(const uint8_t* p) { return p && address(p) >= streamStart() && address(p) < streamEnd(); }
bool atOrPastEnd(const uint8_t* p) { return p && address(p) >= streamEnd(); }

// Offsets for the trace: 0 for null or outside, the stream's size at its end.
unsigned long traceOffset(const uint8_t* p) {
    if (!p || address(p) < streamStart() || address(p) > streamEnd()) return 0;
    return static_cast<unsigned long>(address(p) - streamStart());
}

// The record keeps the latest reading; the row is read every time, so a later setting is seen.
bool traceOn() {
    g_BloodTraceEnabled = sw::HALVO_TRACE_BLOOD_ANIM.boolean(0) ? 1 : 0;
    return g_BloodTraceEnabled != 0;
}

// Makes the failure final by setting the state that bloodAnimationEnsureLoaded tests, and returns
// the loader's 0 so that an error path ends in one statement.
int32_t fail() {
    g_BloodAnimationLoadState = -1;
    return 0;
}

// The inflated segment with the stream copied out; the caller's buffers are released on every path.
int32_t loadFromSegment() {
    const uint32_t romStart = get_cdataSegmentRomStart(), romEnd = get_cdataSegmentRomEnd();
    const uint32_t segment = get_csegmentSegmentStart();
    // Both differences taken further down are unsigned: a reversed range or a segment that starts
    // above the stream would wrap to a huge length or offset.
    if (romEnd < romStart || segment > kStreamAddr) {
        std::fprintf(stderr,
                     "[BLOOD] invalid cdata/csegment bounds for blood animation (cdata=0x%lx..0x%lx csegment=0x%lx "
                     "anim=0x%x)\n",
                     static_cast<unsigned long>(romStart), static_cast<unsigned long>(romEnd),
                     static_cast<unsigned long>(segment), kStreamAddr);
        return fail();
    }
    // The compressed bytes up to romEnd must lie within the image before the inflater is pointed
    // at them.
    if (!g_romData || g_romSize < romEnd) {
        std::fprintf(stderr, "[BLOOD] missing ROM data for blood animation cdata load (rom=%p size=0x%x need=0x%lx)\n",
                     static_cast<void*>(g_romData), g_romSize, static_cast<unsigned long>(romEnd));
        return fail();
    }
    std::unique_ptr<uint8_t[]> inflated(new (std::nothrow) uint8_t[kInflateCapacity]());
    std::unique_ptr<RzWorkArea> work(new (std::nothrow) RzWorkArea());
    if (!inflated || !work) {
        std::fprintf(stderr, "[BLOOD] allocation failed while loading blood animation\n");
        return fail();
    }
    // The segment is the user's data: bounded by its own length and by the buffer's capacity.
    const uint32_t got = decompressdata(g_romData + romStart, romEnd - romStart, inflated.get(), kInflateCapacity,
                                        work.get());
    // Addresses become offsets into the inflated bytes: a stream address 0x500 above the segment
    // start is found at inflated[0x500]. The output must reach the stream's end, or the copy would
    // take bytes the inflater never wrote.
    const uint32_t streamOffset = kStreamAddr - segment, endOffset = kStreamEndAddr - segment;
    if (got < endOffset) {
        std::fprintf(stderr, "[BLOOD] cdata inflate too small for blood animation (got=0x%x need=0x%lx)\n", got,
                     static_cast<unsigned long>(endOffset));
        return fail();
    }
    std::memcpy(g_BloodAnimationData, inflated.get() + streamOffset, kStreamBytes);
    // The decoder reads without a length, so the state becomes 1 only after this walk. On failure
    // the copied bytes stay in the array, but state -1 keeps the animation from decoding them.
    const int32_t frames = bloodValidateStream(g_BloodAnimationData);
    if (frames < 0) {
        std::fprintf(stderr, "[BLOOD] ROM blood animation stream failed validation (offset=0x%lx size=0x%x)\n",
                     static_cast<unsigned long>(streamOffset), kStreamBytes);
        return fail();
    }
    g_BloodAnimationFrameCount = frames;
    g_BloodAnimationLoadState = 1;
    if (traceOn())
        std::fprintf(stderr,
                     "[BLOOD] loaded ROM-backed blood animation frames=%d cdata_offset=0x%lx csegment_offset=0x%lx "
                     "size=0x%x\n",
                     frames, static_cast<unsigned long>(romStart), static_cast<unsigned long>(streamOffset),
                     kStreamBytes);
    return 1;
}

// Runs only after a completed decode, when the current bloodFrames slot is not null. The line
// number is shared by all players and restarts whenever one of them begins the animation.
void trace(int32_t mode, const PlayerRecord& r, int32_t finished, uint8_t base) {
    const uint8_t* buffer = r.bloodFrames[r.bloodFrameIndex];
    int32_t nonzero = 0, largest = 0;
    // Each byte holds two samples: 0xF3 counts as two nonzero values and raises the maximum to 15.
    for (uint32_t i = 0; i < kFrameBytes; ++i)
        for (const int32_t nibble : {buffer[i] >> 4, buffer[i] & 0xF}) {
            if (nibble) ++nonzero;
            if (nibble > largest) largest = nibble;
        }
    std::fprintf(stderr,
                 "[BLOOD-ANIM] frame=%d arg=%d cur=0x%lx next=0x%lx end=0x%lx finished=%d marker=%u nonzero=%d max=%d "
                 "total_frames=%d\n",
                 g_BloodTraceFrame++, mode, traceOffset(r.bloodCur), traceOffset(r.bloodNext),
                 static_cast<unsigned long>(kStreamBytes), finished, unsigned(base), nonzero, largest,
                 g_BloodAnimationFrameCount);
}

} // namespace

int32_t bloodAnimationEnsureLoaded() {
    if (g_BloodAnimationLoadState == 1) return 1;
    if (g_BloodAnimationLoadState == -1) return 0;
    return loadFromSegment();
}

int32_t die_blood_image_routine(int32_t mode) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return 1;
    // Without a stream the animation reports itself finished at once, so a caller waiting for the
    // end is not held up, and both positions are cleared.
    if (!bloodAnimationEnsureLoaded()) {
        r->bloodCur = r->bloodNext = nullptr;
        return 1;
    }
    if (mode == 0) {
        g_BloodTraceFrame = 0;
        r->bloodCur = g_BloodAnimationData;
    } else if (mode == 1 && insideStream(r->bloodNext)) {
        r->bloodCur = r->bloodNext;
    } else if (mode == 1 && atOrPastEnd(r->bloodNext)) {
        return 1; // past the last frame: the overlay keeps the previous step's texture
    } else if (!insideStream(r->bloodCur)) {
        r->bloodCur = g_BloodAnimationData;
    }

    // The index alternates between 0 and 1, so the previous step's pointer stays in the other
    // slot.
    r->bloodFrameIndex = 1 - r->bloodFrameIndex;
    uint8_t* buffer = static_cast<uint8_t*>(dynAllocate(kFrameBytes));
    uint8_t* scratch = static_cast<uint8_t*>(dynAllocate(kFrameBytes));
    // If either allocation fails the slot becomes null and nothing is drawn from it. A mode 1 step
    // leaves bloodNext alone in that case, so the next one tries the same frame again instead of
    // skipping it.
    r->bloodFrames[r->bloodFrameIndex] = buffer && scratch ? buffer : nullptr;
    if (!buffer || !scratch) return 0;

    uint8_t base = 0;
    r->bloodNext = const_cast<uint8_t*>(
        decrypt_bleeding_animation_data(r->bloodCur, kFrameWidth, kFrameRows, scratch, &base));
    // The transpose makes rows of kFrameRows bytes, the stride the smoothing passes use, which is
    // why kFrameWidth is passed to them as the height. Packing must come last, since smoothing
    // needs whole bytes.
    bloodTranspose(scratch, kFrameWidth, kFrameRows, buffer);
    bloodSmoothForward(buffer, kFrameWidth, buffer);
    bloodSmoothBackward(buffer, kFrameWidth, buffer);
    bloodPackNibbles(buffer, int32_t(kTextureBytes), buffer);

    // Already 1 on the call that decodes the last frame, so that frame still gets its texture.
    // Redrawing it with another mode reports 1 again.
    const int32_t finished = atOrPastEnd(r->bloodNext) ? 1 : 0;
    if (traceOn()) trace(mode, *r, finished, base);
    return finished;
}
