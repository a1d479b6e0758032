// boot_fixture.h -- the engine as the boot leaves it, for tests and benchmarks: a fixture image loaded
// through the platform's image loader, the game's file table pointed into it, and the game memory pool
// acquired, reset for the run, the memory tokens applied and the permanent and stage banks open.
// Header-only: only executables that link the game and the fixture builder include it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "game/anim/anim.h"
#include "game/boss/boss.h"
#include "game/chr/chr.h"
#include "game/deb/deb.h"
#include "game/debnotice/debnotice.h"
#include "game/memp/memp.h"
#include "game/model/model.h"
#include "game/ob/ob.h"
#include "game/obj/obj.h"
#include "game/objective/objective.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "platform/rom/rom.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"

namespace testsupport {

// Writes the image to a temporary file and loads it as the boot does, swallowing the loader's log.
// Returns "" or what failed.
inline std::string loadImageFile(const fixture::Image& img) {
    TempDir dir;
    const std::string path = (dir / "fixture.z64").string();
    std::string err;
    if (!fixture::fxWriteFile(img, path, fixture::ByteOrder::Z64, &err)) return "writing the image: " + err;
    testing::internal::CaptureStdout();
    const int rc = platformInitRom(path.c_str());
    testing::internal::GetCapturedStdout();
    return rc == 0 ? std::string() : "platformInitRom returned " + std::to_string(rc);
}

// Points the game's file table into the loaded image, through the hook the engine installs at boot.
inline void patchFileTable() {
    platformSetFileTableHook(obSetFileSlotData);
    platformPatchFileTable(g_romData);
}

// Loads an image, points the file table into it and readies the resource table: the boot's steps
// before any stage, starting from the game's one reset as the boot does. Returns "" or what failed.
inline std::string bootImage(const fixture::Image& img) {
    if (img.bytes.empty()) return "building the image: " + img.error;
    gameReset();
    std::string err = loadImageFile(img);
    if (!err.empty()) return err;
    patchFileTable();
    obInit();
    return "";
}

// Player records and chr slots that lived in the pool went with its banks: the pointers to them are
// forgotten, as the stage loader replaces them with a new stage's. Records a test keeps outside the pool stay.
inline void forgetRecordsInPool() {
    const uintptr_t base = reinterpret_cast<uintptr_t>(mempPoolBase());
    const auto inPool = [base](const void* r) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(r);
        return r && base && at >= base && at < base + MEMP_POOL_SIZE;
    };
    for (PlayerRecord*& r : g_playerPointers)
        if (inPool(r)) r = nullptr;
    if (inPool(g_CurrentPlayer)) g_CurrentPlayer = nullptr;
    // Notices past the registry's arena live in the permanent bank.
    for (const DebugNoticeEntry* e = g_DebList; e; e = e->next) {
        if (inPool(e)) {
            debReset();
            break;
        }
    }
    // So are the chr slots: an explosion or a mine scan would otherwise walk an earlier test's guards in
    // memory that now holds something else.
    if (inPool(g_ChrSlots)) {
        g_ChrSlots = nullptr;
        g_NumChrSlots = 0;
    }
    // The animation table lay in the permanent bank: its header pointers would read whatever took its place.
    if (inPool(ptr_animation_table)) animReset();
    // The objectives' and the intro's records lay in the stage's setup file, and so did the setup itself.
    objectiveReset();
    tavoviewForgetIntroSection();
    setupReset();
    // The active props' records lay in the setup's arrays and the pool: a walk of the list (pausing
    // stops every vehicle's engine sound) would read freed memory.
    while (PropRecord* p = ptr_obj_pos_list_current_entry) chrpropFree(chrpropDelist(p));
    g_OnScreenPropCount = 0;
    g_OnScreenPropList[0] = nullptr;
    g_LastOnScreenProp = &g_OnScreenPropList[0];
    // The stage bank's release freed every model conversion: an item or body header that kept one would
    // read as loaded, as a stage load's reset of them knows.
    for (PitemZEntry* e = PitemZ_entries; e->header; ++e) modelResetHeaderRuntimeState(e->header);
    for (ChrModelEntry* e = c_item_entries; e->header; ++e) modelResetHeaderRuntimeState(e->header);
    // And an earlier stage's tiles: a nearest-tile search would walk them.
    for (int r = 0; r < stanRoomCount && r < STAN_MAX_ROOMS; ++r) {
        if (inPool(firststaninroom[r])) {
            stanDetermineEOF(nullptr, 0);
            stanLoadFile(nullptr);
            break;
        }
    }
}

inline bool freshPool() {
    if (!mempPoolAcquire()) return false;
    mempResetForRun();
    tokenSetString("");
    mempCheckMemflagTokens(mempPoolBase(), MEMP_POOL_SIZE);
    mempResetBank(MEMP_BANK_PERMANENT);
    mempResetBank(MEMP_BANK_STAGE);
    forgetRecordsInPool();
    return true;
}

} // namespace testsupport
