// setup.cpp -- the setup loader: the stage's setup file found by name, loaded into the stage bank, its
// text bank loaded, its lists converted, then the objects placed.
#include "game/setup/setup.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "formats/big_endian.h"
#include "formats/setup_format.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/memp/memp.h"
#include "game/model/model.h"
#include "game/ob/ob.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/setup/setup_local.h"
#include "platform/env/switches.h"

// Loads a stage's setup file and turns it into the current setup. proplvreset2 drives the load: it
// clears what the previous stage left, builds the file name from stage and player count, loads the
// file and the text bank, then passes on to conversion and placement. When there is no name or no
// file it installs an empty setup and stops there. The file pointer and its size are set and
// cleared together.
SetupFile g_CurrentSetup{};
int32_t g_SetupPadCount = 0, g_SetupBoundPadCount = 0;
uint32_t g_SetupGeneration = 0;
uint8_t* g_ptrStageSetupFile = nullptr;
uint32_t g_StageSetupFileSize = 0;
float g_DoorScale = 1.0f;
bool g_SetupCharactersOn = true;
bool g_SetupObjectsOn = true;

namespace {
// An entry may be null, which setupFileNameForStage treats as a stage without a setup file.
constexpr std::array<const char*, SETUP_NAME_STAGES> buildSetupNames() {
    std::array<const char*, SETUP_NAME_STAGES> names{};
    for (int32_t stage = 0; stage < SETUP_NAME_STAGES; ++stage) names[size_t(stage)] = setupfmt::setupName(stage);
    return names;
}
} // namespace

const std::array<const char*, SETUP_NAME_STAGES> setup_text_pointers = buildSetupNames();

namespace {

constexpr int32_t kSetupLoadMode = OB_MODE_INPLACE_TRIM;
constexpr int32_t kSetupBankMark = 256;

// -noprop turns off both characters and objects, while -nochr and -noobj turn off one each. Both
// flags are worked out again on each load.
void readTokenSwitches() {
    const bool noProp = tokenFind(1, "-noprop") != nullptr;
    g_SetupCharactersOn = !(noProp || tokenFind(1, "-nochr"));
    g_SetupObjectsOn = !(noProp || tokenFind(1, "-noobj"));
}

// The table has no count; an entry with a null header ends it.
void resetItemModelHeaders() {
    for (PitemZEntry* e = PitemZ_entries; e->header; ++e) modelResetHeaderRuntimeState(e->header);
}

bool setupDiagOn() { return sw::HALVO_SETUP_DIAG.present(); }

// The caller returns right after this and never reaches placement, so the guard setup is done here
// with a count of 0.
void emptySetup() {
    std::memset(&g_CurrentSetup, 0, sizeof g_CurrentSetup);
    g_ptrStageSetupFile = nullptr;
    g_StageSetupFileSize = 0;
    alloc_init_GUARDdata_entries(0);
    alloc_false_GUARDdata_to_exec_global_action();
}

} // namespace

// The file's bytes are not released here, only forgotten; they were loaded into the stage bank.
void setupReset() {
    setupFreeConvertedArrays();
    g_ptrStageSetupFile = nullptr;
    g_StageSetupFileSize = 0;
}

bool setupDebugOn() { return sw::HALVO_DEBUG.present(); }

// Returns false for a stage out of range, a stage without a name, or a buffer that is too small.
// With more than one player the name is derived from the plain one by multiplayerName, whose
// result is passed on.
bool setupFileNameForStage(int32_t stage, int32_t players, char* out, uint32_t capacity) {
    const char* plain = stage >= 0 && stage < SETUP_NAME_STAGES ? setup_text_pointers[size_t(stage)] : nullptr;
    if (!plain || capacity == 0) return false;
    if (players > 1) return setupfmt::multiplayerName(plain, out, capacity);
    // The extra 1 is the terminator: a 10-character name needs a capacity of 11.
    if (std::strlen(plain) + 1 > capacity) return false;
    std::strcpy(out, plain);
    return true;
}

void proplvreset2(int32_t stage) {
    // 1. The previous stage's arrays, the switches and the per-load state.
    setupFreeConvertedArrays();
    readTokenSwitches();
    g_DoorScale = 1.0f;
    resetItemModelHeaders();

    // 2. No name or no file: the empty setup.
    char name[setupfmt::kMaxNameBytes];
    if (!setupFileNameForStage(stage, getPlayerCount(), name, sizeof name)) {
        emptySetup();
        return;
    }
    auto* file = static_cast<uint8_t*>(_fileNameLoadToBank(name, kSetupLoadMode, kSetupBankMark, MEMP_BANK_STAGE));
    // A failed inflate still hands back its buffer; a loaded size of 0 is a missing file.
    const uint32_t size = file ? get_pc_buffer_remaining_value(name) : 0;
    if (!file || size == 0) {
        std::fprintf(stderr, "[PROP] proplvreset2: setup file '%s' not found for stage %d, using empty setup\n", name,
                     int(stage));
        emptySetup();
        return;
    }

    // 3. The file.
    g_ptrStageSetupFile = file;
    // Recorded only after the size is known to be nonzero, so a failed load never leaves a pointer
    // here.
    g_StageSetupFileSize = size;
    const bool diag = setupDiagOn();
    if (diag) {
        uint32_t w[setupfmt::kHeaderWords] = {};
        // A word is read only if all four of its bytes lie inside the file. A 10-byte file fills
        // w[0] and w[1], and the rest print as 0.
        for (int i = 0; i < setupfmt::kHeaderWords; ++i)
            if (uint32_t(i + 1) * 4 <= size) w[i] = bigendian::read32(file + 4 * i);
        std::fprintf(stderr, "[SETUP-DIAG] stage=%d resource='%s' base=%p\n", int(stage), name, static_cast<void*>(file));
        std::fprintf(stderr,
                     "[SETUP-DIAG] hdr offs: wp=0x%08X wg=0x%08X intro=0x%08X prop=0x%08X patrol=0x%08X ai=0x%08X "
                     "pads=0x%08X bpads=0x%08X\n",
                     w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
    }

    // 4. The stage's text bank.
    langLoadToAddr(langGetLangBankIndexFromStagenum(uint32_t(stage)));

    // 5. The lists.
    setupConvertFile(file, size);
    // Printed after conversion, so these pointers can be compared with the raw header offsets
    // above.
    if (diag)
        std::fprintf(stderr, "[SETUP-DIAG] resolved: intro=%p propDefs=%p pads=%p boundpads=%p\n",
                     static_cast<void*>(g_CurrentSetup.intro), static_cast<void*>(g_CurrentSetup.propDefs),
                     static_cast<void*>(g_CurrentSetup.pads), static_cast<void*>(g_CurrentSetup.boundPads));

    // 6 to 11. Counting, placing and linking.
    setupPlaceAndLinkObjects(stage);
}
