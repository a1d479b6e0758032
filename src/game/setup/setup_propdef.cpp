// setup_propdef.cpp -- the setup's object list into native records: sizes by type, the object base and
// every type's tail, following the record layouts of the setup format.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/big_endian.h"
#include "formats/setup_format.h"
#include "game/setup/setup.h"
#include "game/setup/setup_local.h"

namespace {

using namespace setupfmt;

// Offsets `from` and `to` are in bytes, while `count` is in elements, so a Words step of 3 moves
// 12 bytes. The Base case calls propdef_convert_objectrecord, which comes back here for each base
// step; a Base step inside kObjectBaseOps would therefore recurse without end.
void applyStep(const Step& s, const uint8_t* c, uint8_t* pc) {
    switch (s.op) {
    case Op::Words:
        for (uint32_t i = 0; i < s.count; ++i) {
            const uint32_t v = bigendian::read32(c + s.from + 4 * i);
            // memcpy stores the swapped value in native order without asking for alignment at
            // either offset.
            std::memcpy(pc + s.to + 4 * i, &v, 4);
        }
        break;
    case Op::Halves:
        for (uint32_t i = 0; i < s.count; ++i) {
            const uint16_t v = bigendian::read16(c + s.from + 2 * i);
            std::memcpy(pc + s.to + 2 * i, &v, 2);
        }
        break;
    case Op::Bytes:
        std::memcpy(pc + s.to, c + s.from, s.count);
        break;
    case Op::Base:
        propdef_convert_objectrecord(c, pc);
        break;
    }
}

// One record whose console bytes lie in the file; `pc` is zero-filled and long enough for its type.
void convertRecord(const uint8_t* c, uint8_t* pc) {
    const uint16_t head = bigendian::read16(c);
    std::memcpy(pc, &head, 2);
    pc[2] = c[2];
    pc[3] = c[kHeadType];
    // An unsized type keeps only its head; the test also guards the index into kTypeLayouts.
    if (!isSizedType(pc[3])) return;
    for (const Step& s : kTypeLayouts[pc[3]].steps) applyStep(s, c, pc);
}

void printAmmoBox(const uint8_t* pc) {
    uint16_t pad;
    std::memcpy(&pad, pc + kObjPad, 2);
    std::fprintf(stderr, "[SETUP-PC] AMMO crate pad=%d slots:", int(pad));
    // Each slot is four bytes, model then amount: slot 0 reads 144 and 146, slot 12 reads 192 and
    // 194.
    for (int k = 0; k < 13; ++k) {
        uint16_t model, amount;
        std::memcpy(&model, pc + 144 + 4 * k, 2);
        std::memcpy(&amount, pc + 146 + 4 * k, 2);
        std::fprintf(stderr, " %04x/%u", unsigned(model), unsigned(amount));
    }
    std::fprintf(stderr, "\n");
}

} // namespace

void propdef_convert_objectrecord(const uint8_t* console, uint8_t* pc) {
    for (const Step& s : kObjectBaseOps) applyStep(s, console, pc);
}

// The size is in 32-bit words, not bytes, and refers to the native record.
int32_t sizepropdef(const PropDef* record) {
    return isSizedType(record->type) ? int32_t(kTypeLayouts[record->type].pcBytes / 4) : int32_t(kHeadPcBytes / 4);
}

PropDef* propdef_convert_qzo_to_pc(const uint8_t* list, uint32_t available) {
    // Count: sizes up to the end record, or to the file's end, which then takes an end record of ours.
    uint64_t at = 0, total = 0;
    int32_t records = 0;
    bool cut = false;
    for (;;) {
        // The head must fit before its type byte is read to find the full length. `at` is 64 bits
        // wide, so the sums cannot wrap against `available`.
        if (at + kHeadBytes > available || at + consoleBytes(list[at + kHeadType]) > available) {
            std::fprintf(stderr, "[SETUP-PC] ERROR: propDef list runs to the end of the file without its end record (%d records)\n",
                         records);
            cut = true;
            total += kHeadPcBytes;
            ++records;
            break;
        }
        const uint8_t type = list[at + kHeadType];
        total += pcBytes(type);
        ++records;
        if (type == kPropDefEnd) break;
        // Tested after the end record, so an end record may still be number kMaxRecords + 1.
        if (records > kMaxRecords) {
            std::fprintf(stderr, "[SETUP-PC] ERROR: propDef record count overflow\n");
            return nullptr;
        }
        at += consoleBytes(type);
    }
    // Zero filling matters: layout steps need not write every byte. The block comes from calloc
    // and is handed to the caller.
    auto* out = static_cast<uint8_t*>(std::calloc(size_t(total), 1));
    if (!out) return nullptr;

    const bool debug = setupDebugOn();
    at = 0;
    uint64_t pcAt = 0;
    for (int32_t i = 0; i < records; ++i) {
        uint8_t* pc = out + pcAt;
        // The added end record has no source bytes, so it is written by hand, before the read of
        // list[at + kHeadType] could pass the end of the file.
        if (cut && i == records - 1) {
            pc[kHeadType] = kPropDefEnd;
            pcAt += kHeadPcBytes;
            break;
        }
        const uint8_t type = list[at + kHeadType];
        convertRecord(list + at, pc);
        if (debug && type == 20) printAmmoBox(pc);
        // The two cursors move by different sizes, since a record's file length and native length
        // are separate values.
        at += consoleBytes(type);
        pcAt += pcBytes(type);
    }
    if (debug)
        std::fprintf(stderr, "[SETUP-PC] propDefs: converted %d records (%d bytes Ostra \u2192 %d bytes PC)\n", records,
                     int(at), int(total));
    return reinterpret_cast<PropDef*>(out);
}
