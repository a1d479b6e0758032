// gun_player.h -- one current player with both hands from the template, model slots ready, a carried
// inventory, one tick a frame and a 320 x 240 view at a chosen place, for the weapon module's tests.
#pragma once
#include <gtest/gtest.h>

#include "game/bg/bg.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lv/lv.h"
#include "game/music/music.h"
#include "game/player/player.h"
#include "game/player/player_local.h"
#include "platform/config/settings_storage.h"
#include "support/gun_stage.h"
#include "support/inventory.h"

namespace guntest {

class GunPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        bgReset(); // no stage's rooms: an earlier test's room origins would move what is drawn in them
        saved = g_CurrentPlayer;
        for (int i = 0; i < 4; ++i) savedPointers[i] = g_playerPointers[i];
        g_playerPointers[0] = &player;
        for (int i = 1; i < 4; ++i) g_playerPointers[i] = nullptr;
        g_CurrentPlayer = &player;
        player = PlayerRecord{};
        player.hands[0] = player.hands[1] = hand_data_dummy;
        pool.attach(player);
        player.unarmedModelItem = 1;
        player.pendingModelItem[0] = player.pendingModelItem[1] = -1;
        player.handModelState[0] = player.handModelState[1] = 1;
        player.crosshairSmoothingUsed = player.gunSmoothingUsed = 0.9f;
        player.magnetHumTicks = -1;
        player.weaponShadeSnap = 1;
        g_ControlsLockedFlag = 0;
        g_ClockTimer = 1;
        g_GlobalTimerDelta = 1.0f;
        g_GlobalTimer = 100;
        savedBank = g_musicSfxBufferPtr;
        g_musicSfxBufferPtr = nullptr;
        savedSway = g_pcViewmodelSway;
        savedAds = g_pcAdsEnabled;
        view(0, 0);
        testsupport::gunStageReset();
        gunResetFiringStep();
    }
    void TearDown() override {
        g_CurrentPlayer = saved;
        for (int i = 0; i < 4; ++i) g_playerPointers[i] = savedPointers[i];
        g_musicSfxBufferPtr = savedBank;
        g_pcViewmodelSway = savedSway;
        g_pcAdsEnabled = savedAds;
        testsupport::gunStageReset();
    }
    // A 320 x 240 view at (left, top) with a 60-degree field of view.
    static void view(float left, float top) {
        currentPlayerSetScreenSize(320.0f, 240.0f);
        currentPlayerSetScreenPosition(left, top);
        currentPlayerSetPerspective(10.0f, 60.0f, 4.0f / 3.0f);
        currentPlayerSetCameraScale();
    }
    static HandRecord& hand(int h) { return player.hands[h]; }
    static void hold(int h, int32_t item, int32_t magazine) {
        hand(h).heldItem = item;
        hand(h).magazine = magazine;
    }

    static inline PlayerRecord player;
    static inline testsupport::InventoryPool<30> pool;
    PlayerRecord* saved = nullptr;
    PlayerRecord* savedPointers[4] = {};
    SoundBank* savedBank = nullptr;
    float savedSway = 1.0f;
    int32_t savedAds = 0;
};

} // namespace guntest
