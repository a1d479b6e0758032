// no_image.h -- the engine with no image loaded: the image released and the game's file table pointing
// at nothing, as before the boot loads one. For tests whose premise is a missing image, whatever an
// earlier test in the same process loaded.
#pragma once
#include "formats/rom_image_format.h"
#include "game/ob/ob.h"
#include "platform/rom/rom.h"

namespace testsupport {

inline void noImage() {
    platformReleaseRom();
    for (int slot = romfmt::kFirstImageSlot; slot <= romfmt::kLastImageSlot; ++slot) obSetFileSlotData(slot, nullptr);
    obInit();
}

} // namespace testsupport
