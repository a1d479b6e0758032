// front_logos.cpp -- the first screens of the title stage: the legal page, the console-maker logo, the
// steps around the studio logo and the eye intro, and the title logo.
#include <algorithm>
#include <cstdint>

#include "formats/gfx_qzo_words.h"
#include "game/blood/blood.h"
#include "game/clock/clock.h"
#include "game/dyn/dyn.h"
#include "game/file/file.h"
#include "game/front/front_local.h"
#include "game/gu/gu.h"
#include "game/joy/joy.h"
#include "game/lang/lang.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/snd/snd.h"
#include "game/text/text.h"
#include "game/trace/trace.h"
#include "game/vi/vi.h"
#include "renderer/gfx_command.h"
#include "renderer/gfx_public.h"

// Runs the opening screens up to the title logo and picks which screen follows. An init step loads
// a model or starts a sequence, an interface step watches for the end or a button and requests the
// next screen through menu_update, a constructor appends drawing commands and returns the new end
// of the list, and an update step releases what init took. The screens share one model buffer, so
// a screen's update has to run before the next init overwrites the data that logoinst draws from.
// First-pass flags carried between screens decide whether a button moves on one step or jumps to
// file select.
float qyrLogoRotRate = 0.0f;
float qyrLogoScale = 0.0f;
int32_t hlv_logo_bool = 0;
// The second part is all zero, so the logo's light comes from the ambient bytes alone, and the
// fade only has to change those.
FrontLights qyrlogolight = {{0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0}, {}};
FrontLights hlvlogolight = {{0x96, 0x96, 0x96, 0, 0x96, 0x96, 0x96, 0},
                            {0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0, 77, 77, 46, 0, 0, 0, 0, 0}};

// The logo and legal page models load into the shared model buffer up to this many bytes.
constexpr uint32_t FRONT_LOGO_LOAD_LIMIT = 0x3C000;

constexpr int FRONT_LEGAL_TEXT_ROWS = 12;
// Spare rows would be zero-filled and still be drawn, with text id 0, so the row count must match
// the entries exactly.
static const LegalTextRow legalpage_text_array[FRONT_LEGAL_TEXT_ROWS] = {
    {220, 30, 1, 1, 0x9C07},  {34, 83, 0, 1, 0x9C08},   {226, 84, 0, 1, 0x9C09},  {226, 97, 0, 1, 0x9C0A},
    {226, 110, 0, 1, 0x9C0B}, {226, 122, 0, 1, 0x9C0C}, {227, 134, 0, 1, 0x9C0D}, {219, 211, 0, 1, 0x9C0E},
    {60, 169, 0, 1, 0x9C0F},  {60, 201, 0, 1, 0x9C10},  {99, 266, 0, 1, 0x9C11},  {80, 280, 0, 1, 0x9C12},
};

namespace {

constexpr int32_t kLegalTicks = 240, kKorrinthTicks = 500, kTitleTicks = 180, kTitleButtonTicks = 90;
// The start angle is -80 degrees in radians, and the start scale is one sixtieth of the full
// scale.
constexpr float kKorrinthStartAngle = -1.3962635f, kKorrinthStartScale = 0.018333333f;
constexpr float kOneDegree = 0.017453292f, kKorrinthGrowth = 1.07977f, kKorrinthFullScale = 1.1f;
constexpr float kTitleBaseScale = 1.2f;
constexpr int32_t kKorrinthTrack = 44, kEyeIntroTrack = 2;
constexpr int16_t kStudioLogoSound = 258;
constexpr const char* kSourceName = "front_logos.cpp";
constexpr Coord3d kOrigin{0.0f, 0.0f, 0.0f};
constexpr Coord3d kUp{0.0f, 1.0f, 0.0f};
constexpr Coord3d kLogoEye{0.0f, 0.0f, 4000.0f};
constexpr Coord3d kTitleEye{0.0f, 0.0f, 3000.0f};

bool buttonPressed() { return joyGetButtonsPressedThisFrame(0, 0xFFFF) != 0; }

// The eyes stand 4000 or 3000 units from the origin, well inside the 100 to 10000 depth range.
void logoCamera() {
    viSetFovY(60.0f);
    viSetAspect(4.0f / 3.0f);
    viSetZRange(100.0f, 10000.0f);
    viSetUseZBuf(0);
}

// Loads into the shared buffer and leaves the result in logoinst, which is null on failure.
// Callers don't get a status, so the constructors test logoinst before drawing. The header must be
// filled before its data length is computed, and both come before the instance is made from it.
void loadLogo(int32_t row) {
    ModelFileHeader* header = PitemZ_entries[row].header;
    load_object_fill_header(header, PitemZ_entries[row].fileName, ptr_logo_and_wallettavo_DL, FRONT_LOGO_LOAD_LIMIT);
    modelCalculateRwDataLen(header);
    // A file that did not load leaves the header without a root, and so no instance.
    logoinst = get_obj_instance_controller_for_header(header);
    if (!logoinst) return;
    modelSetScale(logoinst, 1.0f);
    setsuboffset(logoinst, &kOrigin);
}

// The instance goes back to the pool, so nothing keeps pointing at it.
void clearLogo() {
    if (logoinst) clear_model_obj(logoinst);
    logoinst = nullptr;
}

// A first-pass button moves on to `next`, a later one to file select.
void skipTo(MenuId next) {
    if (is_first_time_on_main_menu) {
        // Remembered until the title logo times out, where it selects file select instead of the
        // cast roll.
        prev_keypresses = 1;
        menu_update = next;
    } else {
        menu_update = MENU_FILE_SELECT;
    }
}

Gfx* put(Gfx* gdl, uint32_t w0, uint64_t w1) { return gfxPutWords(gdl, w0, w1); }
Gfx* putPtr(Gfx* gdl, uint32_t w0, const void* p) { return gfxPutWords(gdl, w0, gfx_pointer_word(p)); }

// With one directional light in use, the microcode takes the ambient colour from the slot after
// it, which is why ambient goes to light 2. The commands carry addresses, so the light data must
// stay in place until the list has been run.
Gfx* lightCommands(Gfx* gdl, const FrontLights& lights) {
    gdl = put(gdl, qzo::kNumLights, qzo::kOneLightOperand);
    gdl = putPtr(gdl, qzo::kLight1, lights.light);
    return putPtr(gdl, qzo::kLight2, lights.ambient);
}

// The logo drawn with `model` as its root matrix (the title logo's draw is traced); false, with the
// pointer cleared, when this frame's matrices ran out.
bool drawLogo(Gfx** gdl, const Mtxf& model, Mtxf* base, const void* lookAt = nullptr, bool traced = false) {
    Mtxf* matrices = modelAllocRenderPos(logoinst);
    logoinst->renderPos = matrices;
    if (!matrices) return false;
    // The root has to be in place before the relations are updated, since the other parts'
    // matrices are derived from it.
    matrices[0] = model;
    modelUpdateAllRelations(logoinst);
    ModelRenderContext context{};
    context.baseMtx = base;
    context.zbufEnabled = 0;
    context.passFlags = 3;
    context.gdl = *gdl;
    if (traced)
        portTraceQuellsparLogoRender("pre-subdraw", g_MenuTimer, base, &hlvlogolight, lookAt, &context, logoinst);
    subdraw(&context, logoinst);
    if (traced)
        portTraceQuellsparLogoRender("post-subdraw", g_MenuTimer, base, &hlvlogolight, lookAt, &context, logoinst);
    *gdl = context.gdl;
    // subdraw advances the list inside the context, so the caller's pointer is moved on before
    // returning. On the early failure it stays as it was, and the list remains usable.
    return true;
}

// Keeps the animation moving by at least one step on a frame where the clock reports zero ticks.
// g_MenuTimer adds the raw clock value and does not use this minimum.
int32_t frameTicks() { return g_ClockTimer < 1 ? 1 : g_ClockTimer; }

} // namespace

// ---- Legal page (0) ----

void init_menu00_legalscreen() {
    musicTrack1Stop();
    maybe_is_in_menu = 1;
    g_MenuTimer = 0;
    loadLogo(FRONT_LEGAL_PROP_MODEL);
    fileValidateSaves();
}

void interface_menu00_legalscreen() {
    logoCamera();
    g_MenuTimer += g_ClockTimer;
    // On the first visit the page can only end by timeout, as the button branch requires the
    // first-visit flag to be clear. That visit is also the only one that can lead to the
    // no-controllers screen.
    if (g_MenuTimer > kLegalTicks) {
        menu_update = joyGetControllerCount() <= 0 && is_first_time_on_legal_screen ? MENU_NO_CONTROLLERS
                                                                                    : MENU_KORRINTH_LOGO;
    } else if (!is_first_time_on_legal_screen && buttonPressed()) {
        menu_update = is_first_time_on_main_menu ? MENU_KORRINTH_LOGO : MENU_FILE_SELECT;
    }
}

void update_menu00_legalscreen() {
    clearLogo();
    is_first_time_on_legal_screen = 0;
}

Gfx* constructor_menu00_legalscreen(Gfx* gdl) {
    Gfx* const start = gdl;
    gdl = insert_imageDL(gdl);
    Mtxf camera;
    matrix_4x4_look_at(&camera, &kLogoEye, &kOrigin, &kUp);
    if (logoinst && logoinst->header) drawLogo(&gdl, camera, nullptr);
    // The registered range runs from the start of the list to the end of the logo, so the text
    // added below falls outside it.
    gfx_register_draw_class_dl_range(GFX_DRAW_CLASS_FRONTEND, start, gdl);
    gdl = microcode_constructor(gdl);
    for (const LegalTextRow& row : legalpage_text_array)
        gdl = display_aligned_white_text_to_screen(gdl, row.x, row.y, row.halign, row.valign, langGet(TextId(row.text)),
                                                   ptrFontLargeChars, ptrFontLarge);
    return gdl;
}

// ---- Console-maker logo (1) ----

void init_menu01_korrinth() {
    g_MenuTimer = 0;
    loadLogo(FRONT_KORRINTH_PROP_MODEL);
    musicTrack1Play(kKorrinthTrack);
    maybe_is_in_menu = 1;
    qyrLogoRotRate = kKorrinthStartAngle;
    qyrLogoScale = kKorrinthStartScale;
}

void interface_menu01_korrinth() {
    logoCamera();
    g_MenuTimer += g_ClockTimer;
    if (g_MenuTimer > kKorrinthTicks)
        menu_update = MENU_STUDIO_LOGO;
    else if (buttonPressed())
        skipTo(MENU_STUDIO_LOGO);
}

void update_menu01_korrinth() { clearLogo(); }

Gfx* constructor_menu01_korrinth(Gfx* gdl) {
    // The angle advances before the matrix is built, but the scale grows after it, so the first
    // frame is drawn at the exact start scale.
    const int32_t t = frameTicks();
    gdl = insert_imageDL(gdl);
    gdl = lightCommands(gdl, qyrlogolight);
    // One degree per tick from -80 brings the logo to angle zero after 80 ticks. Nothing caps the
    // angle, so it keeps turning until the screen ends.
    qyrLogoRotRate += float(t) * kOneDegree;

    // White up to 370 ticks, black from 470.
    const int32_t level = std::clamp(255 - (255 * g_MenuTimer - 94350) / 100, 0, 255);
    // Bytes 3 and 7 are padding between the two copies of the colour and are left alone.
    for (int k : {0, 1, 2, 4, 5, 6}) qyrlogolight.ambient[k] = uint8_t(level);

    Mtxf model;
    matrix_4x4_set_rotation_around_y(qyrLogoRotRate, &model);
    matrix_scalar_multiply_3(qyrLogoScale, &model);
    // Growth is applied once per tick, so a two-tick frame grows as much as two single ones. Going
    // from 0.0183 to 1.1 is a factor of 60, which 1.07977 per step passes on the 54th step, where
    // the scale is capped.
    for (int32_t i = 0; i < t; i++) {
        qyrLogoScale *= kKorrinthGrowth;
        if (qyrLogoScale > kKorrinthFullScale) {
            qyrLogoScale = kKorrinthFullScale;
            break;
        }
    }
    Mtxf camera, placed;
    matrix_4x4_look_at(&camera, &kLogoEye, &kOrigin, &kUp);
    matrix_4x4_multiply(&camera, &model, &placed);
    if (logoinst && logoinst->header) drawLogo(&gdl, placed, nullptr);
    return gdl;
}

// ---- Studio logo (2) and eye intro (3): their sequences draw themselves ----

void init_menu02_pelklogo() {
    pelkLogoInit(ptr_logo_and_wallettavo_DL, FRONT_MODEL_BUFFER_BYTES);
    sndPlaySfxTagged(g_musicSfxBufferPtr, kStudioLogoSound, nullptr, kSourceName, __LINE__);
}

// The end comes from the sequence's own mode and not from g_MenuTimer, which this screen neither
// resets nor advances.
void interface_menu02_pelkwane() {
    viSetUseZBuf(0);
    if (isGunBarrelInMode2())
        menu_update = MENU_EYE_INTRO;
    else if (buttonPressed())
        skipTo(MENU_EYE_INTRO);
}

void update_menu02_pelkwane() { pelkLogoRelease(); }

Gfx* constructor_menu02_pelkwane(Gfx* gdl) { return retrieve_display_pelkwane_logo(gdl); }

void init_menu03_eyeintro() {
    initializeGunBarrelIntro(ptr_logo_and_wallettavo_DL, int32_t(FRONT_MODEL_BUFFER_BYTES));
    musicTrack1Play(kEyeIntroTrack);
    maybe_is_in_menu = 1;
}

void interface_menu03_eye() {
    viSetUseZBuf(0);
    if (isGunBarrelInMode9())
        menu_update = MENU_TITLE_LOGO;
    else if (buttonPressed())
        skipTo(MENU_TITLE_LOGO);
}

void update_menu_03_eye() { eyeIntroCleanup(); }

// ---- Title logo (4) ----

void init_menu04_quellsparlogo() {
    g_MenuTimer = 0;
    loadLogo(FRONT_TITLE_PROP_MODEL);
}

void interface_menu04_quellsparlogo() {
    logoCamera();
    g_MenuTimer += g_ClockTimer;
    // A timeout with no earlier skip leads to the cast roll, starting from character 1. If a
    // button skipped an earlier screen on the first pass, file select comes next.
    if (g_MenuTimer > kTitleTicks) {
        if (prev_keypresses) {
            menu_update = MENU_FILE_SELECT;
        } else {
            full_actor_intro = 0;
            intro_character_index = 1;
            menu_update = MENU_CAST_ROLL;
        }
    } else if (is_first_time_on_main_menu) {
        // On the first pass a press is latched and acted on only after 90 ticks. A press at tick
        // 30 waits until the timer passes 90, while one at tick 120 takes effect on the next
        // frame.
        if (hlv_logo_bool && g_MenuTimer > kTitleButtonTicks)
            menu_update = MENU_FILE_SELECT;
        else if (buttonPressed())
            hlv_logo_bool = 1;
    } else if (buttonPressed()) {
        menu_update = MENU_FILE_SELECT;
    }
}

void update_menu04_quellspar() {
    // Ends the first pass, so from here on a button on any of these screens goes straight to file
    // select.
    is_first_time_on_main_menu = 0;
    clearLogo();
}

Gfx* constructor_menu04_quellsparlogo(Gfx* gdl) {
    gdl = viSetFillColor(gdl, 0, 0, 0);
    gdl = viFillScreen(gdl);
    LookAtRecord* lookAt = nullptr;
    gdl = frontTitleLightsDL(gdl, &lookAt);
    // The black fill and the lights are already in the list, so a missing model shows a plain
    // black screen.
    if (!logoinst || !logoinst->header) return gdl;

    Mtxf base;
    matrix_4x4_look_at(&base, &kTitleEye, &kOrigin, &kUp);
    matrix_scalar_multiply(kTitleBaseScale, &base);
    drawLogo(&gdl, base, &base, lookAt, true);
    return gdl;
}

// Appends the title lights and, if a record could be allocated, the two look-at vectors for
// reflection mapping. Without one the lights are still set, and the caller receives null through
// out, which may itself be null.
Gfx* frontTitleLightsDL(Gfx* gdl, LookAtRecord** out) {
    auto* lookAt = static_cast<LookAtRecord*>(dynAllocateLookAt(2));
    if (lookAt) {
        MtxFixed scratch;
        // Only the look-at record is wanted, so the matrix is thrown away. The eye used here is at
        // 4000 and the title camera at 3000, but both look down the z axis at the origin, so the
        // directions agree.
        guLookAtReflect(&scratch, lookAt, kLogoEye.x, kLogoEye.y, kLogoEye.z, 0.0f, 0.0f, 0.0f, kUp.x, kUp.y, kUp.z);
    }
    gdl = lightCommands(gdl, hlvlogolight);
    if (lookAt) {
        gdl = putPtr(gdl, qzo::kLookAtX, &lookAt->l[0]);
        gdl = putPtr(gdl, qzo::kLookAtY, &lookAt->l[1]);
    }
    if (out) *out = lookAt;
    return gdl;
}
