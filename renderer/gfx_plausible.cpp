// gfx_plausible.cpp -- whether an address a display-list call names looks like the start of a list:
// registered memory first, then a short scan of the opcodes found there.
#include <cstring>

#include "renderer/gfx_command.h"
#include "renderer/gfx_regions.h"

namespace {

// Judges whether an address can start a display list, for native commands and for 8-byte console
// ones. Each entry point gives the shared scan a stride, a range check and an opcode reader; the
// scan steps forward until an opcode's class settles the answer. The result depends on the regions
// registered at the time of the call.
enum class OpClass : uint8_t { Reject, Scan, Accept, TexRect };

constexpr OpClass classify(uint8_t op) {
    switch (op) {
    case 0x06: case 0xB1: case 0xB8: case 0xBF: case 0xF6:
        return OpClass::Accept;
    case 0xE4: case 0xE5:
        return OpClass::TexRect;
    case 0x00: case 0x01: case 0x03: case 0x04: case 0xB3: case 0xB4: case 0xB6: case 0xB7: case 0xB9: case 0xBA:
    case 0xBB: case 0xBC: case 0xBD: case 0xC0: case 0xC1: case 0xD9: case 0xE6: case 0xE7: case 0xE8: case 0xE9:
    case 0xED: case 0xEE: case 0xEF: case 0xF0: case 0xF2: case 0xF3: case 0xF4: case 0xF5: case 0xF7: case 0xF8:
    case 0xF9: case 0xFA: case 0xFB: case 0xFC: case 0xFD: case 0xFE: case 0xFF:
        return OpClass::Scan;
    default:
        return OpClass::Reject;
    }
}

// One scan shared by both formats: `valid` says whether a whole command lies at an address,
// `opcode` reads it.
template <typename Valid, typename Opcode>
bool scan(uintptr_t a, uintptr_t stride, Valid valid, Opcode opcode) {
    for (int i = 0; i < GFX_PLAUSIBLE_SCAN_COMMANDS; i++, a += stride) {
        // Must come before the opcode read: it keeps the scan from reading outside registered
        // memory.
        if (!valid(a)) return false;
        switch (classify(opcode(a))) {
        case OpClass::Accept:
            return true;
        case OpClass::Reject:
            return false;
        case OpClass::TexRect:
            // Needs 0xB4 then 0xB3 in the next two commands, at a + 8 and a + 16 for stride 8;
            // both are range-checked before either is read.
            return valid(a + stride) && valid(a + 2 * stride) && opcode(a + stride) == 0xB4 &&
                   opcode(a + 2 * stride) == 0xB3;
        case OpClass::Scan:
            break;
        }
    }
    // A full run of Scan opcodes with no verdict counts as plausible.
    return true;
}

uint8_t pcOpcode(uintptr_t a) {
    uint64_t w0;
    std::memcpy(&w0, reinterpret_cast<const void*>(a), sizeof w0);
    // Takes bits 24-31 of the word, so 0xB8000000 gives 0xB8; the cast drops anything higher.
    return static_cast<uint8_t>(w0 >> 24);
}

uint8_t qzoOpcode(uintptr_t a) { return *reinterpret_cast<const uint8_t*>(a); }

bool qzoCommandFits(uintptr_t a) { return gfx_qzo_region_holds(a, 8); }

} // namespace

bool gfx_addr_is_pc_dynamic_data_range(uintptr_t a) {
    const void* s;
    size_t n;
    gfx_get_pc_dl_range(&s, &n);
    const uintptr_t ds = reinterpret_cast<uintptr_t>(s);
    // Testing a < ds + n first keeps the unsigned subtraction from wrapping.
    if (gfx_pc_dl_arena_known() && a >= ds && a < ds + n && ds + n - a >= sizeof(Gfx)) return true;
    gfx_get_pc_vtx_range(&s, &n);
    const uintptr_t vs = reinterpret_cast<uintptr_t>(s);
    if (vs != 0 && a >= vs && a < vs + n && vs + n - a >= sizeof(Gfx)) return true;
    return gfx_addr_in_extra_pc_dl(a, sizeof(Gfx));
}

bool gfx_pc_dl_start_is_plausible(uintptr_t a) {
    // A registered static list is accepted without reading its opcodes.
    if (gfx_addr_is_static_pc_dl(a)) return true;
    return scan(a, sizeof(Gfx), gfx_addr_is_pc_dynamic_data_range, pcOpcode);
}

bool gfx_qzo_dl_start_is_plausible(uintptr_t a) { return scan(a, 8, qzoCommandFits, qzoOpcode); }
