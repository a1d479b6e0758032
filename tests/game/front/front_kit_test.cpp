// front_kit_test.cpp -- what the folder menus share: the stick cursor and its picture, the tabs and
// their hit tests, aligned text, the folder background and model with its recolour, switch visibility
// and the cheat query.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "formats/big_endian.h"
#include "formats/text_bank_format.h"
#include "game/dyn/dyn.h"
#include "game/file/file.h"
#include "game/front/front.h"
#include "game/front/front_local.h"
#include "game/joy/joy.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/memp/memp.h"
#include "game/model/model.h"
#include "game/ob/ob.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/tavoview/tavoview.h"
#include "game/tex/tex.h"
#include "game/text/text.h"
#include "game/vi/vi.h"
#include "support/boot_fixture.h"
#include "support/save_folder.h"
#include "support/scripted_pads.h"
#include "support/standard_image.h"
#include "tests/game/lv/lv_stage.h"
#include "tools/fixture/fixture_save.h"
#include "tools/fixture/fixture_text.h"
#include "tools/fixture/fixture_wallet.h"

namespace {

// ---- The cursor ----

class FrontCursor : public ::testing::Test {
protected:
    // The viewport setters come after set_cur_player because they work on the current player. The
    // cursor's limits follow from this 440 x 330 view, so the numbers in the cases below depend on
    // it.
    void SetUp() override {
        ASSERT_TRUE(lvtest::freshStage());
        init_player_data_ptrs_construct_viewports(1);
        set_cur_player(0);
        currentPlayerSetScreenSize(440, 330); // the menus' screen
        currentPlayerSetScreenPosition(0, 0);
        testsupport::scriptPads();
        g_GlobalTimerDelta = 1.0f;
    }
    // The cursor and the timer delta are globals shared with the other tests, so both go back to
    // their starting values here, and the scripted pad is dropped.
    void TearDown() override {
        joyResetForTest();
        g_GlobalTimerDelta = 1.0f;
        cursor_h_pos = FRONT_CURSOR_START_X;
        cursor_v_pos = FRONT_CURSOR_START_Y;
    }
    // Holding the pad only sets what the next sample will report. The sample has to be consumed
    // before frontUpdateControlStickPosition runs, or the cursor would move by the previous stick.
    static void stick(int8_t x, int8_t y) {
        testsupport::holdPad(0, 0, x, y);
        joyConsumeSamplesWrapper();
    }
};

// A deflection of 5 is still inside the dead zone, and 6 moves 0.575 in one tick. The speed is not
// proportional to the stick: at 0.575 a unit past the dead zone, 75 would give 70 x 0.575 = 40.25,
// but both 75 and 80 give 5.75. Two ticks double the step, 0.575 x 2 = 1.15.
TEST_F(FrontCursor, TheStickMovesTheCursorPastItsDeadZone) {
    const struct Case {
        int8_t x, y;
        float ticks;
        float dx, dy;
    } cases[] = {
        {5, 0, 1, 0, 0},       {-5, 5, 1, 0, 0},       {6, 0, 1, 0.575f, 0}, {-6, 0, 1, -0.575f, 0},
        {75, 0, 1, 5.75f, 0},  {80, 0, 1, 5.75f, 0},   {0, 6, 1, 0, -0.575f}, // up on the stick is up the screen
        {0, -80, 1, 0, 5.75f}, {6, 0, 2, 1.15f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stick " << int(c.x) << ", " << int(c.y) << " over " << c.ticks);
        // Each case starts well inside the view, so the largest step of 5.75 can't reach the clamp
        // and hide a wrong distance.
        cursor_h_pos = 200.0f;
        cursor_v_pos = 150.0f;
        g_GlobalTimerDelta = c.ticks;
        stick(c.x, c.y);
        frontUpdateControlStickPosition();
        EXPECT_NEAR(cursor_h_pos - 200.0f, c.dx, 1e-5f);
        EXPECT_NEAR(cursor_v_pos - 150.0f, c.dy, 1e-5f);
    }
}

// With a 440 x 330 view the limits are 20 to 440 - 20 = 420 across and 20 to 330 - 20 = 310 down.
// The clamp applies even when the stick is centred, so a cursor placed outside is pulled back on
// the next update.
TEST_F(FrontCursor, TheCursorStaysTwentyPixelsInsideTheView) {
    const struct Case {
        float x, y;
        int8_t sx, sy;
        float wantX, wantY;
    } cases[] = {
        {500, -40, 0, 0, 420, 20},   // centred stick, outside: pulled in
        {0, 400, 0, 0, 20, 310},
        {418, 309, 80, -80, 420, 310}, // pushed against the bottom right
        {21, 21, -80, 80, 20, 20},
    };
    // In the pushed cases the step alone would cross the limit: 418 + 5.75 = 423.75 ends at 420,
    // and 21 - 5.75 = 15.25 ends at 20. SetUp left the timer delta at one tick.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        cursor_h_pos = c.x;
        cursor_v_pos = c.y;
        stick(c.sx, c.sy);
        frontUpdateControlStickPosition();
        EXPECT_FLOAT_EQ(cursor_h_pos, c.wantX);
        EXPECT_FLOAT_EQ(cursor_v_pos, c.wantY);
    }
}

// The hit tests read only the cursor globals, so no stage is needed. An x of 390 is on no tab and
// 391 is on one. Down that edge 130.5 still belongs to start, 130.6 to 223.0 to next, and 223.1 to
// previous, so neighbouring tabs neither overlap nor leave a gap at the values tried.
TEST(FrontTabs, ExactlyOneTabAnswersRightOfTheEdge) {
    const struct Case {
        float x, y;
        int32_t start, next, previous;
    } cases[] = {
        {391, 130.5f, 1, 0, 0}, {391, 130.6f, 0, 1, 0}, {391, 223.0f, 0, 1, 0},
        {391, 223.1f, 0, 0, 1}, {390, 100, 0, 0, 0},     {390, 300, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        cursor_h_pos = c.x;
        cursor_v_pos = c.y;
        EXPECT_EQ(frontCheckCursorOnStartTab(), c.start);
        EXPECT_EQ(frontCheckCursorOnNextTab(), c.next);
        EXPECT_EQ(frontCheckCursorOnPreviousTab(), c.previous);
    }
    // The position this jump picks must satisfy the next tab's own hit test, whatever the exact
    // coordinates are. The cursor is then restored by hand, since a plain TEST has no TearDown.
    frontSetCursorPositionToNextTab();
    EXPECT_EQ(frontCheckCursorOnNextTab(), 1);
    cursor_h_pos = FRONT_CURSOR_START_X;
    cursor_v_pos = FRONT_CURSOR_START_Y;
}

// ---- Drawing over the standard image: fonts, the title bank, textures and the folder model ----

class FrontKitDrawing : public ::testing::Test {
protected:
    // The order matters: the image is booted before anything is loaded from it, and the title bank
    // is emptied before the fonts are loaded and before FrontWallet allocates its model buffer
    // there. The 440 x 330 set here is the size the expected lists pass to textRender.
    void SetUp() override {
        ASSERT_EQ(testsupport::bootImage(testsupport::standardImage()), "");
        ASSERT_TRUE(lvtest::freshStage());
        mempResetBank(FRONT_TITLE_BANK);
        load_font_tables();
        ASSERT_NE(ptrFontSmallChars, nullptr);
        ASSERT_NE(ptrFontLargeChars, nullptr);
        title = textbankfmt::build(fixture::fxTextBankTexts(39));
        langSetBank(39, title.data(), uint32_t(title.size()));
        viSetXY(440, 330);
        testing::internal::CaptureStdout(); // the global lists' textures are blank in the fixture
        texReset();
        testing::internal::GetCapturedStdout();
    }
    // The highlights, the icon choice and the cursor are globals that change what the menus draw,
    // so a value left here would alter the lists of later tests.
    void TearDown() override {
        tab_start_highlight = tab_next_highlight = tab_prev_highlight = 0;
        folder_selection_screen_option_icon = 0;
        cursor_h_pos = FRONT_CURSOR_START_X;
        cursor_v_pos = FRONT_CURSOR_START_Y;
    }
    // Copies the half-open range from the first command to the returned end. Comparing two of
    // these checks the number of commands as well as their contents.
    static std::vector<uint8_t> bytes(const Gfx* from, const Gfx* to) {
        return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(from), reinterpret_cast<const uint8_t*>(to));
    }
    // Kept as a member so that the bytes handed to langSetBank stay alive for the whole test.
    std::vector<uint8_t> title;
    // Room for 2048 commands each. Every case writes from the start again, and only the part up to
    // the returned end is compared, so leftovers of a longer earlier list do no harm.
    std::vector<Gfx> got = std::vector<Gfx>(2048), want = std::vector<Gfx>(2048);
};

// The tab is the box (when highlighted) and the rotated text, placed by the text's small-font size.
TEST_F(FrontKitDrawing, ATabDrawsItsBoxOnlyWhenHighlightedAndItsTextAcrossTheEdge) {
    const struct Case {
        Gfx* (*draw)(Gfx*);
        int32_t* highlight;
        const char** textPtr;
        const char* text;
        int32_t top, bottom, centre;
    } cases[] = {
        {frontAddStartTabText, &tab_start_highlight, &g_textPtrTAB1, "START\n", 51, 117, 84},
        {frontAddNextTabText, &tab_next_highlight, &g_textPtrTAB2, "NEXT\n", 144, 210, 177},
        {frontAddPreviousTabText, &tab_prev_highlight, &g_textPtrTAB3, "PREVIOUS\n", 236, 302, 269},
    };
    for (const Case& c : cases) {
        for (int32_t lit : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.text << (lit ? " highlighted" : ""));
            *c.highlight = lit;
            Gfx* const end = c.draw(got.data());
            ASSERT_NE(*c.textPtr, nullptr);
            EXPECT_STREQ(*c.textPtr, c.text);
            // The tab has to leave the text orientation and spacing at 0, or text drawn after it
            // would come out rotated or wrongly spaced.
            EXPECT_EQ(text_orientation, 0);
            EXPECT_EQ(text_spacing, 0);

            // From here the expected list is built by hand. The spacing is changed before
            // measuring, because the measured size has to match the text as it will be drawn.
            setTextSpacingInverted(1);
            int32_t h = 0, w = 0;
            textMeasure(&h, &w, c.text, ptrFontSmallChars, ptrFontSmall, 0);
            ASSERT_GT(h, 0);
            // The text is rotated, so its height h runs across the screen and its width w runs
            // down it. With h = 10, across is 411 - 5 = 406 and the box spans 397 to 406.
            const int32_t across = 411 - h / 2;
            Gfx* g = want.data();
            // The box goes into the list before the text, so the text is drawn over it.
            if (lit) g = microcode_constructor_related_to_menus(g, across - h + 1, c.top, across, c.bottom, 0x00000032);
            setTextOrientation(1);
            // Under the rotation x is the place down the screen: with w = 40 and a centre of 84
            // the text starts at 64.
            int32_t x = c.centre - w / 2, y = across;
            g = textRender(g, &x, &y, c.text, ptrFontSmallChars, ptrFontSmall, 0x000000FF, 440, 330, 0, 0);
            setTextOrientation(0);
            setTextSpacingInverted(0);
            EXPECT_EQ(bytes(got.data(), end), bytes(want.data(), g));
        }
        *c.highlight = 0;
    }
}

// Icons 0 and 3 share the crosshair, while 1 and 2 take the two folder images.
TEST_F(FrontKitDrawing, TheCursorPictureIsTheIconsImageAtTheRoundedPosition) {
    const struct Case {
        int32_t icon;
        ImageEntry* image;
    } cases[] = {{3, crosshairimage}, {0, crosshairimage}, {1, &mainfolderimages[0]}, {2, &mainfolderimages[1]}};
    // The two coordinates cover both ways of rounding: 100.4 goes down to 100 and 50.5 goes up to
    // 51. Truncation would give 50 for the second and fail.
    cursor_h_pos = 100.4f;
    cursor_v_pos = 50.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.icon);
        folder_selection_screen_option_icon = c.icon;
        Gfx* const end = frontDrawCursor(got.data());
        Gfx* g = want.data();
        texSelect(&g, c.image, 4, 0, 2);
        // The half size is divided as a float, so an image of odd width keeps its half: 33 gives
        // 16.5.
        display_image_at_position(&g, {100.0f, 51.0f}, {c.image->width / 2.0f, c.image->height / 2.0f}, c.image->width,
                                  c.image->height, 0, 0, 0, 255, 255, 255, 220, c.image->levels != 0, 0);
        EXPECT_EQ(bytes(got.data(), end), bytes(want.data(), g));
    }
}

// The function is given the small font to draw with but aligns by the large one, so the expected
// offsets use the large measurements. An empty string stays at the requested point even with both
// alignments set to 1.
TEST_F(FrontKitDrawing, AlignedTextIsPlacedByItsLargeFontSize) {
    const char* text = "START\n";
    int32_t largeH = 0, largeW = 0, smallH = 0, smallW = 0;
    textMeasure(&largeH, &largeW, text, ptrFontLargeChars, ptrFontLarge, 0);
    textMeasure(&smallH, &smallW, text, ptrFontSmallChars, ptrFontSmall, 0);
    ASSERT_NE(largeW, smallW); // else the test could not tell the fonts apart
    const struct Case {
        const char* text;
        int32_t halign, valign, x, y;
    } cases[] = {
        {"", 1, 1, 200, 100},                            // nothing to measure: drawn where asked
        {text, 0, 0, 200, 100},                          // starts there
        {text, 1, 1, 200 - largeW / 2, 100 - largeH / 2}, // centred by the large font whatever draws it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" " << c.halign);
        Gfx* const end = display_aligned_white_text_to_screen(got.data(), 200, 100, c.halign, c.valign, c.text,
                                                               ptrFontSmallChars, ptrFontSmall);
        // textRender takes the position by address, so each case hands it fresh locals.
        int32_t x = c.x, y = c.y;
        Gfx* const g = textRender(want.data(), &x, &y, c.text, ptrFontSmallChars, ptrFontSmall, 0xFFFFFFFF, 440, 330, 0, 0);
        EXPECT_EQ(bytes(got.data(), end), bytes(want.data(), g));
    }
}

// ---- The folder model ----

class FrontWallet : public FrontKitDrawing {
protected:
    // The base SetUp must run first, because it resets the bank this buffer is allocated from. The
    // instances are cleared because load_wallettavo does nothing when they are already there.
    void SetUp() override {
        FrontKitDrawing::SetUp();
        for (ModelInstance*& w : walletinst) w = nullptr;
        ptr_logo_and_wallettavo_DL =
            static_cast<uint8_t*>(mempAllocBytesInBank(FRONT_MODEL_BUFFER_BYTES, FRONT_TITLE_BANK));
        ASSERT_NE(ptr_logo_and_wallettavo_DL, nullptr);
        *PitemZ_entries[FRONT_WALLET_PROP_MODEL].header = modelStaticHeader(fixture::fxwallet::kFile);
    }
    // The instances are dropped before the next test, whose SetUp resets the bank that held their
    // model data.
    void TearDown() override {
        for (ModelInstance*& w : walletinst) w = nullptr;
        selected_folder_num = 0;
        FrontKitDrawing::TearDown();
    }
    // Boots an image whose folder model is this variant.
    void bootWith(fixture::fxwallet::Variant v) {
        // The standard image is copied before the model is replaced, so other tests still boot the
        // unchanged one. The layout is taken from the same variant, which keeps its offsets true
        // for the booted file. The assertions leave only this helper, not the calling test.
        fixture::Image img = testsupport::standardImage();
        ASSERT_TRUE(fixture::fxPutModel(img, fixture::fxwallet::kFile, fixture::fxWalletModel(v))) << img.error;
        ASSERT_EQ(testsupport::bootImage(img), "");
        fixture::fxModelBytes(fixture::fxWalletModel(v), &layout);
    }
    // Adds the offset recorded by the fixture to the buffer's start. This is right only while the
    // model file is loaded at the very start of the buffer.
    uint8_t* listAt() const { return ptr_logo_and_wallettavo_DL + layout.blobOffsets[fixture::fxwallet::kFolderList]; }
    fixture::FxModelLayout layout;
};

// Three node types can carry the folder list, and each must have it rewritten. A switch node, or a
// list node without a list, must leave the bytes as they were, and load_wallettavo must still fill
// every instance.
TEST_F(FrontWallet, TheFolderListIsRecolouredWhateverNodeCarriesIt) {
    using fixture::fxwallet::Variant;
    const struct Case {
        const char* name;
        Variant variant;
        bool recoloured;
    } cases[] = {
        {"DL", {MODELNODE_DL}, true},
        {"DLPRIMARY", {MODELNODE_DLPRIMARY}, true},
        {"DLCOLLISION", {MODELNODE_DLCOLLISION}, true},
        {"another type", {MODELNODE_SWITCH}, false},
        {"no list", {MODELNODE_DL, false, true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bootWith(c.variant);
        // SetUp's header and any instances from the previous case belong to an earlier boot.
        // Without this reset, load_wallettavo would keep them and the new variant would never be
        // loaded.
        for (ModelInstance*& w : walletinst) w = nullptr;
        *PitemZ_entries[FRONT_WALLET_PROP_MODEL].header = modelStaticHeader(fixture::fxwallet::kFile);
        load_wallettavo();
        for (ModelInstance* w : walletinst) ASSERT_NE(w, nullptr);
        // Commands are 8 bytes each and big-endian in the buffer: the combine is at 8 to 15 from
        // the list's start and the render mode at 16 to 23.
        const uint8_t* pair = listAt() + 8; // after the pipe sync
        const uint32_t* combine = c.recoloured ? fixture::fxwallet::kCombineAfter : fixture::fxwallet::kCombine;
        const uint32_t* mode = c.recoloured ? fixture::fxwallet::kRenderModeAfter : fixture::fxwallet::kRenderMode;
        EXPECT_EQ(bigendian::read32(pair), combine[0]);
        EXPECT_EQ(bigendian::read32(pair + 4), combine[1]);
        EXPECT_EQ(bigendian::read32(pair + 8), mode[0]);
        EXPECT_EQ(bigendian::read32(pair + 12), mode[1]);
        ModelInstance* const first = walletinst[0];
        load_wallettavo(); // loaded already: nothing happens
        EXPECT_EQ(walletinst[0], first);
    }
}

// A list without its end command is rewritten up to the end of the loaded file, not into whatever
// the shared buffer holds beyond it.
TEST_F(FrontWallet, AListWithoutItsEndStopsAtTheLoadedFile) {
    // The second flag builds the list without its end command.
    bootWith({MODELNODE_DL, true});
    ModelFileHeader* const header = PitemZ_entries[FRONT_WALLET_PROP_MODEL].header;
    // The file is loaded directly instead of through load_wallettavo, so that the rest of the
    // buffer can be filled before the recolouring runs.
    load_object_fill_header(header, fixture::fxwallet::kFile, ptr_logo_and_wallettavo_DL, 0xA000);
    ASSERT_NE(header->root, nullptr);
    ASSERT_EQ(header->fileData, ptr_logo_and_wallettavo_DL);
    // Past the file the shared buffer holds pairs the table would rewrite.
    const uint32_t fileBytes = uint32_t(header->fileSize);
    // Rounds the file size up to a multiple of 8, the size of a command: 1001 bytes would give
    // 1008.
    uint8_t* const beyond = ptr_logo_and_wallettavo_DL + ((fileBytes + 7) & ~7u);
    // Each step writes one 16-byte combine and render mode pair. The bound stops before a pair
    // that would not fit in the 0xA000 bytes.
    for (uint8_t* p = beyond; p + 16 <= ptr_logo_and_wallettavo_DL + 0xA000; p += 16) {
        bigendian::write32(p, fixture::fxwallet::kCombine[0]);
        bigendian::write32(p + 4, fixture::fxwallet::kCombine[1]);
        bigendian::write32(p + 8, fixture::fxwallet::kRenderMode[0]);
        bigendian::write32(p + 12, fixture::fxwallet::kRenderMode[1]);
    }
    const std::vector<uint8_t> before(beyond, ptr_logo_and_wallettavo_DL + 0xA000);
    testing::internal::CaptureStdout();
    frontRecolourWallet(header);
    const std::string log = testing::internal::GetCapturedStdout();
    // The pair inside the file must still be rewritten. Otherwise a recolour that did nothing at
    // all would also leave the bytes beyond untouched.
    EXPECT_EQ(bigendian::read32(listAt() + 8), fixture::fxwallet::kCombineAfter[0]);
    EXPECT_EQ(std::vector<uint8_t>(beyond, ptr_logo_and_wallettavo_DL + 0xA000), before);
    EXPECT_NE(log.find("[FRONT] PwallettavoZ: the folder list has no end"), std::string::npos) << log;
}

// All four folder choices are expected to put the model in the same place.
TEST_F(FrontWallet, TheBackgroundLooksDownOnTheSelectedFolder) {
    load_wallettavo();
    ASSERT_NE(walletinst[0], nullptr);
    dynInitMemory();
    for (int32_t folder = 0; folder < 4; folder++) {
        SCOPED_TRACE(folder);
        selected_folder_num = folder;
        Gfx* const start = dynGetMasterDisplayList();
        Gfx* const end = frontSetupMenuBackground(start);
        ASSERT_GT(end - start, 2) << "the folder is drawn after the two calls";
        EXPECT_EQ(start[0].w1, reinterpret_cast<uintptr_t>(dlBasicGeometry));
        EXPECT_EQ(start[1].w1, reinterpret_cast<uintptr_t>(dlFastPipelineSetup));
        const Mtxf* m = walletinst[0]->renderPos;
        ASSERT_NE(m, nullptr);
        const int32_t count = modelGetRenderPosCountForObject(walletinst[0]->header);
        // Every matrix of the model must equal the first, so checking the first one below covers
        // the whole folder.
        for (int32_t i = 1; i < count; i++) EXPECT_EQ(std::memcmp(&m[i], &m[0], sizeof(Mtxf)), 0);
        // The folder's place is straight ahead of the camera, 190 below its eye and 700 away; a model
        // unit is a quarter of a world unit.
        Coord3d origin{0, 0, 0}, side{4, 0, 0};
        mtx4TransformVecInPlace(&m[0], &origin);
        // Subtracting the transformed origin from this point removes the translation and leaves
        // the scale: 4 model units become 1.
        mtx4TransformVecInPlace(&m[0], &side);
        EXPECT_NEAR(origin.x, 0.0f, 1e-3f);
        EXPECT_NEAR(origin.y, -190.0f, 1e-3f);
        EXPECT_NEAR(origin.z, -700.0f, 1e-3f);
        EXPECT_NEAR(side.x - origin.x, 1.0f, 1e-4f);
    }
}

// The list's start is taken before the memory is used up, so the background still has somewhere to
// write its two calls when the matrices can't be allocated.
TEST_F(FrontWallet, NoRoomForTheMatricesDrawsOnlyTheTwoCalls) {
    load_wallettavo();
    ASSERT_NE(walletinst[0], nullptr);
    dynInitMemory();
    Gfx* const start = dynGetMasterDisplayList();
    // Falling sizes fill what the larger ones leave: 1 MiB blocks first, then 4 KiB, then 16
    // bytes. The count of 100000 only keeps the loop from running forever.
    for (uint32_t size : {1u << 20, 1u << 12, 16u})
        for (int i = 0; i < 100000 && dynAllocate(size); i++) {
        }
    testing::internal::CaptureStdout();
    Gfx* const end = frontSetupMenuBackground(start);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(end - start, 2);
    // The instance must not keep a pointer to matrices that were never allocated.
    EXPECT_EQ(walletinst[0]->renderPos, nullptr);
}

// The override is looked up by the node's offset within the model file, so the slot is first
// turned into its node and then into that offset.
TEST_F(FrontWallet, VisibilityGoesThroughTheOverrideForAListedNode) {
    load_wallettavo();
    ModelInstance* const w = walletinst[0];
    ASSERT_NE(w, nullptr);
    const int32_t slot = fixture::fxwallet::kToggleSwitches[0];
    ModelNode* const node = modelGetSwitchNodeSafe(w->header, slot);
    const int32_t rel = modelNodeRelativeOffset(w->header, node);
    ASSERT_GE(rel, 0);
    // Going back to 0 after 1 shows that a later call replaces the stored value.
    for (int32_t value : {0, 1, 0}) {
        set_item_visibility_in_objinstance(w, slot, value);
        // Starting from -1, which is never set, means a lookup that leaves the value alone can't
        // pass.
        int32_t seen = -1;
        ASSERT_TRUE(modelFindToggleOverride(w, rel, &seen));
        EXPECT_EQ(seen, value);
    }
    // Overrides are kept outside the instance, so they have to be cleared by hand. The next test
    // expects to find none.
    portClearNodeToggleOverridesForModel(w);
}

// The smallest model with one switch, built by hand without an image. A tableIndex of -1 marks the
// node as unlisted, which sends the value to the instance's runtime data instead of the override
// table.
TEST(FrontVisibility, AnUnlistedNodeTakesTheValueInItsRuntimeByte) {
    ModelNodeSwitchRecord record{};
    record.rwIndex = 1;
    ModelNode node{};
    node.type = MODELNODE_SWITCH;
    node.tableIndex = -1;
    node.data = &record;
    ModelNode* switches[] = {&node};
    ModelFileHeader header{};
    header.switches = switches;
    header.switchCount = 1;
    uint32_t run[4] = {};
    ModelInstance instance{};
    instance.header = &header;
    instance.rwData = run;
    instance.rwDataCapacity = 4;
    const auto* byte = static_cast<const uint8_t*>(modelGetNodeRwData(&instance, &node));
    ASSERT_NE(byte, nullptr);
    // The runtime data starts as zeros, so 1 is tried first. A leading 0 would pass even if
    // nothing were written.
    for (int32_t value : {1, 0}) {
        set_item_visibility_in_objinstance(&instance, 0, value);
        EXPECT_EQ(*byte, value);
    }
    // No override may appear on the way, or the same switch would have its state in two places.
    int32_t count = -1;
    modelToggleOverrides(&count);
    EXPECT_EQ(count, 0);
    set_item_visibility_in_objinstance(&instance, 5, 1); // no such switch: nothing
}

// ---- The cheat query ----

TEST(FrontCheats, TheQueryReadsTheCurrentFoldersBitsAndProgress) {
    ASSERT_TRUE(lvtest::freshStage());
    using fixture::FxSave;
    // Builds a fresh save in which only the first folder's cheat bits and stage times differ. Each
    // time is given as stage, difficulty and time.
    const auto folder0 = [](uint32_t cheats, std::vector<fixture::FxSaveTime> times) {
        FxSave s = fixture::fxFreshSave();
        s.positions[0]->cheats = cheats;
        s.positions[0]->times = std::move(times);
        return s;
    };
    // A cheat's number is not its bit number: cheat 3 is unlocked with bit 3 clear. Even with all
    // twenty bits set (0xFFFFF), cheat 17 stays locked, because it depends on progress. Stages 17,
    // 18 and 19 need difficulties 0, 1 and 2, so stage 18 at 0 and stage 19 at 1 unlock nothing.
    const struct Case {
        const char* name;
        FxSave save;
        std::vector<std::pair<int32_t, int32_t>> answers; // cheat, unlocked
    } cases[] = {
        {"save bits 1, 19 and 12", folder0((1u << 1) | (1u << 19) | (1u << 12), {}),
         {{2, 1}, {3, 1}, {27, 1}, {10, 0}, {34, 0}}},
        {"every save bit", folder0(0xFFFFF, {}), {{1, 0}, {4, 0}, {35, 0}, {74, 0}, {34, 1}, {17, 0}}},
        {"no bits", folder0(0, {}), {{2, 0}, {3, 0}, {27, 0}}},
        {"the last three stages at their difficulties", folder0(0, {{17, 0, 300}, {18, 1, 300}, {19, 2, 300}}),
         {{17, 1}, {18, 1}, {19, 1}}},
        {"the last two below their difficulties", folder0(0, {{18, 0, 300}, {19, 1, 300}}), {{18, 0}, {19, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own save folder, which goes out of scope with the iteration, so one
        // case's bits can't answer for the next.
        testsupport::SaveFolder saves;
        ASSERT_TRUE(saves.load(c.save));
        selected_folder_num = 0;
        for (const auto& [cheat, unlocked] : c.answers) EXPECT_EQ(frontCheckIfCheatIsUnlocked(cheat), unlocked) << cheat;
        // In the first two cases cheat 2 can be unlocked by folder 0's bits, so a 0 here shows
        // that the query follows the selected folder.
        selected_folder_num = 1; // a fresh folder
        EXPECT_EQ(frontCheckIfCheatIsUnlocked(2), 0);
    }
    selected_folder_num = 0;
}

} // namespace
