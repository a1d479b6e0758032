// folder_menu_test.h -- what the folder menus' tests start from: the standard image booted, a fresh stage
// with the title texts and both fonts, the 440 x 330 view, the folder model's buffer, scripted pads, a
// silent sound player over the numbered bank, and a real save folder; and two checks on a menu's list.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/text_bank_format.h"
#include "game/clock/clock.h"
#include "game/dyn/dyn.h"
#include "game/file/file.h"
#include "game/front/front_local.h"
#include "game/joy/joy.h"
#include "game/lang/lang.h"
#include "game/memp/memp.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/tex/tex.h"
#include "game/text/text.h"
#include "game/vi/vi.h"
#include "support/boot_fixture.h"
#include "support/save_folder.h"
#include "support/scripted_pads.h"
#include "support/sound_player.h"
#include "support/standard_image.h"
#include "tests/game/gun/numbered_bank.h"
#include "tests/game/lv/lv_stage.h"
#include "tools/fixture/fixture_text.h"
#include "tools/fixture/fixture_wallet.h"

namespace fronttest {

class FolderMenuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(testsupport::bootImage(testsupport::standardImage()), ""); }
    void SetUp() override {
        ASSERT_TRUE(lvtest::freshStage());
        mempResetBank(FRONT_TITLE_BANK);
        load_font_tables();
        useTitleTexts(fixture::fxTextBankTexts(39));
        testing::internal::CaptureStdout();
        texReset();
        testing::internal::GetCapturedStdout();
        init_player_data_ptrs_construct_viewports(1);
        set_cur_player(0);
        viSetXY(440, 330);
        viSetViewSize(440, 330);
        viSetViewPosition(0, 0);
        initGameData();
        menu_update = maybe_prev_menu = MENU_NONE;
        for (ModelInstance*& w : walletinst) w = nullptr;
        ptr_logo_and_wallettavo_DL =
            static_cast<uint8_t*>(mempAllocBytesInBank(FRONT_MODEL_BUFFER_BYTES, FRONT_TITLE_BANK));
        ASSERT_NE(ptr_logo_and_wallettavo_DL, nullptr);
        *PitemZ_entries[FRONT_WALLET_PROP_MODEL].header = modelStaticHeader(fixture::fxwallet::kFile);
        testsupport::scriptPads();
        g_ClockTimer = 1;
        g_GlobalTimerDelta = 1.0f;
        sound_ = std::make_unique<testsupport::SilentSoundPlayer>();
        savedBank_ = std::exchange(g_musicSfxBufferPtr, guntest::numberedBank());
        dynInitMemory();
    }
    void TearDown() override {
        g_musicSfxBufferPtr = savedBank_;
        sound_.reset();
        joyResetForTest();
        for (ModelInstance*& w : walletinst) w = nullptr;
        selected_folder_num = 0;
        cursor_h_pos = FRONT_CURSOR_START_X;
        cursor_v_pos = FRONT_CURSOR_START_Y;
        g_AppendCheatSinglePlayer = 0;
    }

    // Bank 39 holding these texts.
    void useTitleTexts(const std::vector<std::string>& texts) {
        title_ = textbankfmt::build(texts);
        langSetBank(39, title_.data(), uint32_t(title_.size()));
    }

    // One frame of a menu's handler with these buttons held (pressed when they were not the frame before).
    static void frame(void (*handler)(), uint16_t buttons = 0) {
        testsupport::holdPad(0, buttons);
        joyConsumeSamplesWrapper();
        dynInitMemory();
        handler();
    }
    static void at(float x, float y) {
        cursor_h_pos = x;
        cursor_v_pos = y;
    }
    static std::vector<Gfx> picture(Gfx* (*draw)(Gfx*)) {
        std::vector<Gfx> list(1 << 16);
        Gfx* end = draw(list.data());
        list.resize(size_t(end - list.data()));
        return list;
    }

    testsupport::SaveFolder saves_;
    std::vector<uint8_t> title_;
    std::unique_ptr<testsupport::SilentSoundPlayer> sound_;
    SoundBank* savedBank_ = nullptr;
};

// Whether the commands [from, to) stand somewhere in the list, in that order.
inline bool containsCommands(const std::vector<Gfx>& whole, const Gfx* from, const Gfx* to) {
    const auto bytes = [](const Gfx* a, const Gfx* b) {
        return std::string(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
    };
    return bytes(whole.data(), whole.data() + whole.size()).find(bytes(from, to)) != std::string::npos;
}

// Whether the list draws the text in the large font at (x, y) on the 440 x 330 screen.
inline bool drawsText(const std::vector<Gfx>& got, int32_t x, int32_t y, const char* text,
                      uint32_t colour = 0x000000FF) {
    std::vector<Gfx> want(4096);
    Gfx* end = textRender(want.data(), &x, &y, text, ptrFontLargeChars, ptrFontLarge, colour, 440, 330, 0, 0);
    return containsCommands(got, want.data(), end);
}

} // namespace fronttest
