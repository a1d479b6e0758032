// front_intro.cpp -- the title intro: the studio logo, the gun-barrel and eye sequence, the eye image's
// run-length decoders and row drawing, and the gun-barrel hole.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "formats/gfx_qzo_words.h"
#include "formats/rom_image_format.h"
#include "game/anim/anim.h"
#include "game/blood/blood.h"
#include "game/chr/chr.h"
#include "game/front/front_local.h"
#include "game/front/front_rle.h"
#include "game/gu/gu.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/ob/ob.h"
#include "game/obj/obj.h"
#include "game/snd/snd.h"
#include "game/tex/tex.h"
#include "game/vi/vi.h"
#include "platform/env/switches.h"
#include "platform/fs/atomic_file.h"
#include "platform/log/log_budget.h"
#include "platform/rom/rom.h"
#include "platform/savedir/savedir.h"
#include "renderer/gfx_command.h"
#include "renderer/gfx_public.h"

// Builds the title intro one frame at a time, appending commands to a display list and handing
// back the next write position. gunbarrel_mode is the state. pelkLogoInit starts it at 0, the logo
// frames move it to 2, and eyeIntroConstructor then walks it from 2 to 9, each mode drawing its
// layers before moving the shared positions and counters. pelkLogoRelease,
// initializeGunBarrelIntro and eyeIntroCleanup bracket the stages, because segment, hole list, eye
// image and models sit in caller buffers whose ranges are registered with the renderer. The
// character's animation and shot sound advance from inside its draw call, so skipping that layer
// also stops them.
uint8_t gunbarrel_mode = 0;
// Shared by the modes with a different meaning in each: logo frames drawn, the hold countdown in
// mode 4, the blood step cadence in 5, sway frames in 6, the fade's alpha in 7 and black frames in
// 8. Each change of mode has to reload it.
int32_t intro_eye_counter = 0;
// Reused along the way: the camera distance during the logo, the leading dot's x in mode 2, and
// the sight's x from mode 3 on, in a space 1280 units wide.
float g_TitleX = 0.0f;
float g_TitleY = 0.0f;
// The trailing dot's x in mode 2; from mode 6 on, the centre that the sway swings around.
float titleTransitionX = 0.0f;
float titleTransitionY = 0.0f;
// A countdown to the trailing dot's next jump in mode 2, then a wrapping 16-bit angle for the sway
// in modes 6 and 7.
int16_t gunbarrel_dot_timer = 0;
float pelkwane_logo_angle = 0.0f;
// Points into the buffer given to initializeGunBarrelIntro and is not owned here. Null means no
// hole was built, and the dot and backdrop layers test for that before drawing.
Gfx* gunbarrelgfxListPointer = nullptr;
ModelInstance* chrModelInstance = nullptr;
ModelInstance* gunModelInstance = nullptr;
// Character ticks since preparation. A negative value freezes the count, and then none of the
// timed events can match.
int32_t intro_anim_ticks = 0;
int32_t intro_state_blood_animation = 0;
// Null until an image has been loaded; the row builder then emits nothing.
uint8_t* intro_eye_image = nullptr;
// The compressed copy the eye image came from.
static uint8_t* intro_eye_rle = nullptr;
static uint8_t* virtualaddress = nullptr;
static GfxVertex* barrelDisplayListPtr = nullptr;

// The gun-barrel intro's frame and its layers.
static Gfx* manipulateGunbarrelAndLogoMatrices(Gfx* gdl);
static Gfx* insert_sight_backdrop_eye_intro(Gfx* gdl);
static Gfx* insert_sniper_sight_eye_intro(Gfx* gdl);
static Gfx* insert_tavo_eye_intro(Gfx* gdl);
static Gfx* introCharacterDrawTicks(Gfx* gdl, int32_t ticks, Mtxf* base);

namespace {

// ---- Combiner and render-mode values ----

constexpr uint32_t kShadeCombine[2] = {qzo::kCombineShade.w0, qzo::kCombineShade.w1};
constexpr uint32_t kPrimCombine[2] = {qzo::kCombinePrimitive.w0, qzo::kCombinePrimitive.w1};
constexpr uint32_t kLogoCombine[2] = {qzo::kCombineModulateShadeAlpha.w0, qzo::kCombineModulateShadeAlpha.w1};
constexpr uint32_t kEyeCombine[2] = {qzo::kCombineTexelTimesPrim.w0, qzo::kCombineTexelTimesPrim.w1};
constexpr uint32_t kEyeRenderMode = 0x0F0A4000u;
constexpr uint32_t kFadeRenderMode = 0x00504340u;
constexpr uint32_t kTavoRenderMode = 0x00552048u;
constexpr uint32_t kLogoGeometry = 0x62204u;
constexpr uint32_t kDotColour = 0xE6E6E6FFu; // opaque for the same reason as the hole's vertices

// The second word is 64 bits wide because it can carry a native pointer as well as a packed 32-bit
// operand.
Gfx* put(Gfx* g, uint32_t w0, uint64_t w1 = 0) { return gfxPutWords(g, w0, w1); }
Gfx* putPtr(Gfx* g, uint32_t w0, const void* p) { return gfxPutWords(g, w0, gfx_pointer_word(p)); }
Gfx* pipeSync(Gfx* g) { return put(g, qzo::word(G_RDPPIPESYNC)); }
Gfx* callList(Gfx* g, const void* list) { return putPtr(g, qzo::word(G_DL), list); }
Gfx* combine(Gfx* g, const uint32_t (&c)[2]) { return put(g, c[0], c[1]); }
Gfx* primColour(Gfx* g, uint32_t rgba) { return put(g, qzo::word(G_SETPRIMCOLOR), rgba); }
Gfx* basicGeometry(Gfx* g) { return callList(g, dlBasicGeometry); }

// The intro's fixed-point matrices: the half of a double buffer this frame writes.
MtxFixed* slotMatrix(void* buffer) {
    if (!buffer) return nullptr;
    // The slot is flipped once at the start of each frame's entry function, so one frame's
    // matrices all come from the same half. Flipping it again in mid-frame would write into the
    // half used for the previous frame.
    return static_cast<MtxFixed*>(buffer) + intro_matrix_slot;
}

// ---- Studio logo ----

constexpr uint32_t kLogoSegment = 2;
constexpr uint32_t kLogoSegmentBase = 0x02000000u;
constexpr uint32_t kLogoList0 = 17384, kLogoList0b = 17584, kLogoList1 = 18264;
constexpr uint32_t kLogoTexture0 = 20456, kLogoTexture1 = 24560;
constexpr int32_t kLogoFrames = 288; // the last counted frame; one more draws before the mode moves on
constexpr float kLogoStartDistance = 880.0f, kLogoStartAngle = -40.0f, kLogoAngleStep = 2.0f;

// Not constant: the logo rewrites the ambient colour bytes on each frame to fade the lighting.
FrontLights gunbarrelLights = {{0xDC, 0xDC, 0xDC, 0, 0xDC, 0xDC, 0xDC, 0},
                               {0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0, 0, 127, 0, 0, 0, 0, 0, 0}};
constexpr Coord3d cameraPosition1 = {0.0f, 0.0f, 4883.0f};
constexpr Coord3d cameraPosition2 = {0.0f, 0.0f, -1.0f};
constexpr Coord3d cameraPosition3 = {0.0f, 1.0f, 0.0f};
uint16_t s_logoPerspNorm = 0;

Gfx* loadTexture32(Gfx* g, uint32_t address) {
    g = put(g, qzo::word(G_SETTIMG, 0x100000), address);
    g = put(g, qzo::word(G_SETTILE, 0x100000), 0x07000000);
    g = put(g, qzo::word(G_RDPLOADSYNC));
    g = put(g, qzo::word(G_LOADBLOCK), 0x073FF100);
    g = pipeSync(g);
    g = put(g, qzo::word(G_SETTILE, 0x101000), 0);
    return put(g, qzo::word(G_SETTILESIZE), 0x0007C07C);
}

// Each channel is masked to a byte, so a value out of range wraps within its own channel (256
// becomes 0) instead of spilling into its neighbour.
uint32_t rgba(int32_t r, int32_t g, int32_t b, int32_t a) {
    return uint32_t(r & 0xFF) << 24 | uint32_t(g & 0xFF) << 16 | uint32_t(b & 0xFF) << 8 | uint32_t(a & 0xFF);
}

// ---- Gun barrel ----

constexpr int32_t kHoleVertices = 30;
// The hole's render mode takes its alpha from coverage on the console, where the vertices' 0 is never
// read; the renderer blends that mode by the shade alpha, so the disc must be opaque to be seen.
constexpr uint8_t kHoleAlpha = 255;
// The vertices lie below this offset and the list starts at it. 30 vertices of 16 bytes take 480
// bytes; more than 32 would run into the list.
constexpr uint32_t kHoleListOffset = 512;
// Bytes of the hole list as registered, so leaving the intro forgets exactly that range.
size_t s_holeListBytes = 0;
// The segment's bytes registered with the renderer by the last preparation (0: none).
size_t s_logoRegisteredBytes = 0;
constexpr uint32_t kIntroTexturePoolBytes = 0x12C00;
constexpr int32_t kIntroBodyRow = 5, kIntroHeadRow = 78;
constexpr int32_t kIntroPistolRow = 50;       // "PchrwppkZ" in the prop model table
constexpr int32_t kIntroHandSwitch = 3;
constexpr int32_t kPistolFlashSwitches[] = {0, 2};
constexpr float kIntroModelScale = 0.18779343f;
constexpr uint32_t kIntroWalkAnim = 0x4144, kIntroFireAnim = 0x4298;
// Counted in ticks, and a frame advances two. The shot at tick 191 therefore falls in the 96th
// frame with the character, while the sight is still sliding in mode 3 with g_TitleX near 42.
constexpr int32_t kFireAnimTick = 114, kRampTick = 176, kShotTick = 191;
constexpr int16_t kShotSound = 111;
constexpr int32_t kShotSoundLine = 289;
// From 1276 down to -80 this takes 234 frames, and the character joins after the first 117, once x
// is below 600.
constexpr float kSightStep = 5.8183274f;
constexpr float kCharacterFromX = 600.0f, kSightEndX = -80.0f;
// From its start at -30, the leading dot needs 237 frames to pass the end: -30 + 237 * 6 = 1392.
constexpr float kDotStep = 6.0f, kDotEndX = 1390.0f, kSightStartX = 1276.0f;
constexpr int32_t kDotJumpPeriod = 200, kDotJumpStart = 66;
// A full turn is 65536, so one swing lasts about 72 frames.
constexpr uint16_t kSwayStep = 910;
constexpr float kSwayAmplitude = 64.0f;
// The tests that end these phases let one more frame through than the counts suggest: the hold
// lasts 21 frames, the sway before the fade 108 and the black screen 31. The fade takes 31 steps,
// up to alpha 248.
constexpr int32_t kHoldFrames = 20, kFlashFrames = 107, kFadeStep = 8, kFadeEnd = 246, kBlackFrames = 30;

constexpr Coord3d gunbarrelPosition1 = {1758.2957f, 220.0f, 684.28143f};
constexpr Coord3d gunbarrelPosition2 = {-0.97f, 0.0f, 0.24f};
constexpr Coord3d gunbarrelPosition3 = {0.0f, 1.0f, 0.0f};
uint16_t s_tavoPerspNorm = 0;
Mtxf s_tavoCamera;
TexPool s_introTexturePool;
ModelFileHeader s_introBodyHeader, s_introHeadHeader, s_introPistolHeader;
AnimHeader* s_introFireAnim = nullptr;

// ---- Eye image ----

constexpr int32_t kEyeWidth = 440, kEyeHeight = 299;
// Larger than the picture: 440 * 299 is 131560 bytes, about half of this. The decoder is given the
// whole size as its limit.
constexpr uint32_t kEyeBufferBytes = 0x40400;
constexpr int32_t kEyeTop = 16;
constexpr const char* kEyeDumpName = "halvo_eye_buffer_runtime.pgm";

LogBudget s_eyeRowLines(LogArea::Game, "eye rows", 24);
LogBudget s_introLoadLines(LogArea::Game, "title intro load", 4);

// Works for powers of two only, since it masks the low bits: align(100, 64) gives 128.
uint32_t align(uint32_t v, uint32_t to) { return (v + to - 1) & ~(to - 1); }

void dumpEyeImage() {
    // The size in this header is literal text and must agree with kEyeWidth and kEyeHeight, which
    // set how many bytes follow.
    std::string out = "P5\n440 299\n255\n";
    out.append(reinterpret_cast<const char*>(intro_eye_image), size_t(kEyeWidth) * kEyeHeight);
    std::string err;
    const std::string path = savedirPath(kEyeDumpName);
    if (!platformWriteFileAtomic(path.c_str(), out.data(), out.size(), &err))
        std::fprintf(stderr, "[EYE-DUMP] cannot write %s: %s; skipped\n", path.c_str(), err.c_str());
}

// ---- Character ----

void setPistolFlash(int32_t shown) {
    for (int32_t n : kPistolFlashSwitches) set_item_visibility_in_objinstance(gunModelInstance, n, shown);
}

// The character's animation ticks; true when the shot falls among them.
bool tickCharacter(ModelInstance* chr, int32_t ticks) {
    bool shot = false;
    // Ticks are taken one at a time because the events below compare for equality. Adding two at
    // once would step from 190 to 192 and miss the shot at 191.
    for (int32_t t = 0; t < ticks; ++t) {
        if (intro_anim_ticks >= 0) intro_anim_ticks += 1;
        // The animation and speed changes come before the model is ticked, so they already apply
        // to the tick that triggers them. Without a fire animation the walk simply goes on.
        if (intro_anim_ticks == kFireAnimTick && s_introFireAnim)
            modelSetAnimation(chr, s_introFireAnim, 0, 2.0f, 0.91f, 16.0f);
        if (intro_anim_ticks == kRampTick) modelSetAnimSpeed(chr, 1.6f, 8.0f);
        modelTickAnimQuarterSpeed(chr, 1, 1);
        if (intro_anim_ticks == kShotTick) {
            sndPlaySfxTagged(g_musicSfxBufferPtr, kShotSound, nullptr, "front_intro", kShotSoundLine);
            shot = true;
        }
    }
    return shot;
}

// Both models' matrices and the depth-sorted joint list drawn twice; nothing when matrices ran out.
Gfx* drawCharacterModels(Gfx* gdl, Mtxf* base) {
    ModelInstance* chr = chrModelInstance;
    // The body's matrices must exist first, because the gun's hand matrix is looked up among them
    // below.
    if (!frontModelMatrices(chr, base)) return gdl;

    JointListEntry* list = jointlistAddModel(nullptr, chr);
    ModelInstance* gun = gunModelInstance;
    if (gun) {
        gun->renderPos = modelAllocRenderPos(gun);
        Mtxf* hand = gun->attachedNode ? modelFindNodeMtx(chr, gun->attachedNode, 0) : nullptr;
        if (gun->renderPos && hand) {
            ModelRenderContext gunMatrices{};
            // The hand's matrix is the gun's base, which is what makes the gun follow the arm.
            gunMatrices.baseMtx = hand;
            gunMatrices.mtxList = gun->renderPos;
            instcalcmatrices(&gunMatrices, gun);
            list = jointlistAddModel(list, gun);
        } else {
            // Without both a matrix block and a hand, the gun is left out of the list, and the
            // pointer is cleared so that no unfilled matrices stay attached to it.
            gun->renderPos = nullptr;
        }
    }
    // The sort reads the depths, so they are computed first. The order matters because these
    // models are drawn with zbufEnabled at 0.
    jointlistComputeDepths(list);
    list = jointlistSortByDepth(list);
    ModelRenderContext ctx{};
    ctx.zbufEnabled = 0;
    ctx.colourWord = rgba(gBloodColour[0], gBloodColour[1], gBloodColour[2], 0);
    for (uint32_t pass : {1u, 2u}) {
        ctx.passFlags = pass;
        // Each pass continues where the last one stopped writing; without handing the pointer over
        // and back, the second pass would overwrite the first.
        ctx.gdl = gdl;
        drawjointlist(&ctx, list);
        gdl = ctx.gdl;
    }
    jointlistRelease(list);
    return gdl;
}

Gfx* characterProjection(Gfx* gdl) {
    MtxFixed* modelView = slotMatrix(matrixBufferIntroTavo);
    MtxFixed* projection = slotMatrix(matrixBufferIntroBackdrop);
    if (!modelView || !projection) return gdl;
    // The modelview stays identity because the camera is already in the character's matrices:
    // insert_tavo_eye_intro passes it as their base.
    guMtxIdent(modelView);
    guPerspective(projection, &s_tavoPerspNorm, 46.0f, 4.0f / 3.0f, 10.0f, 10000.0f, 1.0f);
    gdl = put(gdl, qzo::kPerspNormalize, s_tavoPerspNorm);
    gdl = combine(gdl, kShadeCombine);
    gdl = put(gdl, qzo::kRenderMode, kTavoRenderMode);
    gdl = putPtr(gdl, qzo::kLoadProjection, projection);
    return putPtr(gdl, qzo::kLoadModelview, modelView);
}

Coord3d plus(const Coord3d& a, const Coord3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// ---- The sequencer's pieces ----

Gfx* fadeRectangle(Gfx* gdl, int32_t alpha) {
    gdl = gunbarrelSetupMatrixDL(gdl);
    gdl = put(gdl, qzo::kRenderMode, kFadeRenderMode);
    gdl = combine(gdl, kPrimCombine);
    // Black with a variable alpha: red, green and blue stay 0 and the low byte carries the fade
    // level.
    gdl = primColour(gdl, uint32_t(alpha & 0xFF));
    gdl = put(gdl, qzo::kAlphaDither, qzo::kAlphaDitherOff);
    // Rectangle corners are in quarter pixels and have 12 bits each: a width of 440 becomes 1760,
    // and one of 1024 would wrap to 0. The zero second word puts the other corner at the top left.
    const uint32_t lr = (uint32_t(viGetX() * 4) & 0xFFF) << 12 | (uint32_t(viGetY() * 4) & 0xFFF);
    return put(gdl, qzo::word(G_FILLRECT, lr), 0);
}

Gfx* sightLayers(Gfx* gdl, bool character) {
    // Painted from back to front: the disc, the eye image over it, then the character. The order
    // of the calls decides what covers what.
    gdl = insert_sight_backdrop_eye_intro(gdl);
    gdl = insert_sniper_sight_eye_intro(gdl);
    if (character && !sw::HALVO_SKIP_INTRO_TAVO.present()) gdl = insert_tavo_eye_intro(gdl);
    return gdl;
}

void sway() {
    // The sum is made unsigned and stored back as 16 bits so that the angle wraps instead of
    // overflowing: 32760 + 910 is stored as -31866, which reads back as 33670.
    gunbarrel_dot_timer = int16_t(uint16_t(gunbarrel_dot_timer) + kSwayStep);
    g_TitleX = titleTransitionX + kSwayAmplitude * float(sins(uint16_t(gunbarrel_dot_timer))) / 32768.0f;
}

Gfx* swayFrame(Gfx* gdl) {
    // The position moves before the layers are built, so all of them see the same g_TitleX in this
    // frame.
    sway();
    gdl = sightLayers(gdl, true);
    if (!sw::HALVO_SKIP_INTRO_FLASH_OVERLAY.present()) gdl = gunbarrelSetupCombinerDL(gdl);
    return gdl;
}

} // namespace

// ---- Studio logo ----

int32_t pelkFadeLevel(int32_t counter) {
    // Scaled by 255 so that integer division gives the ramps. The level rises from 0 to 255 over
    // frames 0 to 70, holds until 160, falls to 0 at 230 and stays there. Frame 195, for example,
    // gives 255 - 8925 / 70 = 128.
    const int32_t c = 255 * counter;
    const int32_t level = std::clamp(255 - (c - 40800) / 70, 0, 255);
    // In this range the clamped level is still 255, so the product reduces to c / 70.
    if (c <= 17919) return (c / 70) * level / 255;
    return level;
}

void pelkLogoInit(uint8_t* buffer, uint32_t size) {
    // The state is reset before the buffer is checked, so the logo's timing runs from the start
    // even when the segment could not be loaded.
    gunbarrel_mode = 0;
    g_TitleX = kLogoStartDistance;
    pelkwane_logo_angle = kLogoStartAngle;
    intro_eye_counter = 0;
    virtualaddress = buffer;
    const romfmt::RomRegionRow& segment = romfmt::romRegion(romfmt::RomRegion::StudioLogo);
    if (!buffer || size < segment.length) {
        if (s_introLoadLines.take())
            std::fprintf(stderr, "[PELK-INIT] buffer of 0x%X bytes cannot hold the 0x%X-byte logo; not loaded\n",
                         size, segment.length);
        return;
    }
    romCopy(buffer, segment.start, segment.length);
    // The segment holds both display lists and textures, so the same range is registered in both
    // roles. Its length is kept so that pelkLogoRelease can remove exactly that range.
    gfx_register_qzo_dl_region(buffer, segment.length);
    gfx_register_texture_source_region(buffer, segment.length);
    s_logoRegisteredBytes = segment.length;
    if (sw::HALVO_DEBUG.present())
        std::fprintf(stderr, "[PELK-INIT] vaddr=%p size=0x%X dl0=%p text=%p dl1=%p tex0=%p tex1=%p\n",
                     static_cast<void*>(buffer), size, static_cast<void*>(buffer + kLogoList0),
                     static_cast<void*>(buffer + kLogoList0b), static_cast<void*>(buffer + kLogoList1),
                     static_cast<void*>(buffer + kLogoTexture0), static_cast<void*>(buffer + kLogoTexture1));
}

// Left registered, the segment's range would be taken for the source of any texture load starting in
// it, so the eye rows that the intro places over it later would be cut at the segment's end.
void pelkLogoRelease() {
    // A zero count means nothing is registered, so calling this twice, or without a successful
    // load, does nothing.
    if (!virtualaddress || s_logoRegisteredBytes == 0) return;
    gfx_unregister_qzo_dl_region(virtualaddress, s_logoRegisteredBytes);
    gfx_unregister_texture_source_region(virtualaddress, s_logoRegisteredBytes);
    s_logoRegisteredBytes = 0;
}

// The studio logo's commands.
static Gfx* load_display_pelk_logo(Gfx* gdl, int32_t, int32_t, int32_t distance, int32_t level) {
    gdl = basicGeometry(gdl);
    gdl = insert_imageDL(gdl);
    MtxFixed* projection = slotMatrix(matrixBufferPelkLogo0);
    MtxFixed* view = slotMatrix(matrixBufferPelkLogo1);
    MtxFixed* model = slotMatrix(matrixBufferPelkLogo2);
    if (!projection || !view || !model) return gdl;

    guPerspective(projection, &s_logoPerspNorm, 60.0f, 4.0f / 3.0f, 100.0f, 5000.0f, 1.0f);
    gdl = put(gdl, qzo::kPerspNormalize, s_logoPerspNorm);
    gdl = putPtr(gdl, qzo::kLoadProjection, projection);
    gdl = put(gdl, qzo::word(G_CLEARGEOMETRYMODE), 0xFFFFFFFFu);
    gdl = put(gdl, qzo::word(G_SETGEOMETRYMODE), kLogoGeometry);

    // Only x and y come from cameraPosition1; the distance takes the place of its z. The target is
    // one unit further along negative z, so the view direction stays fixed at any distance.
    const Coord3d eye = {cameraPosition1.x, cameraPosition1.y, float(distance)};
    guLookAt(view, eye.x, eye.y, eye.z, eye.x + cameraPosition2.x, eye.y + cameraPosition2.y,
             eye.z + cameraPosition2.z, cameraPosition3.x, cameraPosition3.y, cameraPosition3.z);
    gdl = putPtr(gdl, qzo::kLoadModelview, view);
    // Multiplied onto the view rather than loaded, so the logo turns about its own vertical axis.
    // It starts at -40 degrees and gains 2 a frame, facing straight ahead after 20 frames.
    guRotate(model, pelkwane_logo_angle, 0.0f, 1.0f, 0.0f);
    gdl = putPtr(gdl, qzo::kMulModelview, model);
    pelkwane_logo_angle += kLogoAngleStep;

    // The colour is stored twice, and bytes 3 and 7 are padding that is left alone.
    for (int k : {0, 1, 2, 4, 5, 6}) gunbarrelLights.ambient[k] = uint8_t(level);
    gdl = put(gdl, qzo::kNumLights, qzo::kOneLightOperand);
    gdl = putPtr(gdl, qzo::kLight1, gunbarrelLights.light);
    // With one directional light, the ambient colour goes in the slot right after it, hence the
    // second light's position.
    gdl = putPtr(gdl, qzo::kLight2, gunbarrelLights.ambient);

    gdl = pipeSync(pipeSync(gdl));
    gdl = combine(gdl, kLogoCombine);
    gdl = put(gdl, qzo::kTexturePersp, qzo::kPerspOn);
    gdl = put(gdl, qzo::kTextureDetail, 0);
    gdl = put(gdl, qzo::kTextureLod, 0);
    gdl = put(gdl, qzo::kTextureLut, 0);
    gdl = put(gdl, qzo::kTextureFilter, qzo::kFilterBilinear);
    gdl = put(gdl, qzo::kTextureConvert, qzo::kConvertFiltered);
    gdl = pipeSync(pipeSync(gdl));

    gdl = put(gdl, qzo::word(G_TEXTURE, 0x000001), 0x08000800);
    // The address is relative to segment 2 and resolves only because
    // retrieve_display_pelkwane_logo has set that segment's base earlier in the same frame.
    gdl = loadTexture32(gdl, kLogoSegmentBase + kLogoTexture0);
    gdl = primColour(gdl, rgba(level, level, level, 255));
    gdl = put(gdl, qzo::word(G_DL), kLogoSegmentBase + kLogoList0);
    gdl = put(gdl, qzo::word(G_DL), kLogoSegmentBase + kLogoList0b);
    gdl = loadTexture32(gdl, kLogoSegmentBase + kLogoTexture1);
    // The second part is tinted and fades with the rest: level 255 gives 240, 208, 240 and level
    // 128 gives 120, 104, 120.
    gdl = primColour(gdl, rgba(level * 240 / 255, level * 208 / 255, level * 240 / 255, 255));
    return put(gdl, qzo::word(G_DL), kLogoSegmentBase + kLogoList1);
}

Gfx* retrieve_display_pelkwane_logo(Gfx* gdl) {
    intro_matrix_slot ^= 1;
    // The base is set both by a command in the list and directly in the table, and the two must
    // name the same address. This happens even on frames where the logo is no longer drawn.
    gdl = put(gdl, qzo::word(G_MOVEWORD, kLogoSegment * 4 << 8 | G_MW_SEGMENT), reinterpret_cast<uintptr_t>(virtualaddress));
    gfx_segment_table[kLogoSegment] = reinterpret_cast<uintptr_t>(virtualaddress);
    if (gunbarrel_mode > 1) return gdl;
    gdl = load_display_pelk_logo(gdl, 403, 488, int32_t(g_TitleX), pelkFadeLevel(intro_eye_counter));
    // Frames are drawn for counts 0 to 289, that is 290 in all. Adding 2 takes the mode from 0 to
    // 2, the value that isGunBarrelInMode2 reports.
    if (intro_eye_counter > kLogoFrames) {
        gunbarrel_mode += 2;
        intro_eye_counter = 0;
    } else {
        intro_eye_counter += 1;
    }
    return gdl;
}

// Stays true for the whole dot sequence as well as at the end of the logo, because
// initializeGunBarrelIntro also sets mode 2.
int32_t isGunBarrelInMode2() { return gunbarrel_mode == 2 ? 1 : 0; }
int32_t isGunBarrelInMode9() { return gunbarrel_mode == 9 ? 1 : 0; }

// ---- Gun-barrel hole ----

void createGunbarrelRenderHole(GfxVertex* vertices, int32_t n) {
    // Writes the rim of a disc of radius 64 in zigzag order, from the bottom point upwards, right
    // then left, so that consecutive vertices form a triangle strip. An even, positive n gives
    // exactly n vertices: for 30, two poles and 14 pairs. The caller's array must have that room.
    if (!vertices) return;
    GfxVertex* v = vertices;
    for (int32_t i = 0; i <= n; i += 2) {
        const double angle = double(i) * M_PI / double(n);
        const double s = std::sin(angle), c = std::cos(angle);
        const int16_t x = int16_t(s * 64.0), y = int16_t(c * -64.0);
        // Shades the disc from 254 at the bottom (y -64) through 143 at the middle to 32 at the
        // top.
        const uint8_t grey = uint8_t(int32_t(c * 111.0 + 143.0));
        *v++ = GfxVertex{x, y, 0, 0, 0, 0, {grey, grey, grey, kHoleAlpha}};
        // The two poles lie on the axis, so mirroring them would add duplicates and break the
        // strip.
        if (i > 0 && i < n) *v++ = GfxVertex{int16_t(-x), y, 0, 0, 0, 0, {grey, grey, grey, kHoleAlpha}};
    }
}

Gfx* gunbarrelHoleDL(Gfx* gdl, const GfxVertex* vertices, int32_t n) {
    int32_t remaining = n;
    const GfxVertex* v = vertices;
    // A load holds at most 16 vertices, so the strip is cut into batches. For 30 vertices there
    // are two batches of 16 with 14 triangles each, 28 in all; the 2 left over are already used
    // and end the loop.
    while (remaining >= 3) {
        const int32_t count = std::min(remaining, 16);
        gdl = putPtr(gdl, qzo::word(G_VTX, uint32_t(count - 1) << 20 | uint32_t(count * 16)), v);
        // Consecutive triples alternate in winding, so culling either side would drop every second
        // triangle. Vertex indices are stored multiplied by 10.
        for (int32_t k = 0; k <= count - 3; ++k)
            gdl = put(gdl, qzo::word(G_TRI1), uint32_t(k * 10) << 16 | uint32_t((k + 1) * 10) << 8 | uint32_t((k + 2) * 10));
        // Advances 14, not 16: the last two vertices are loaded again so that the next batch's
        // first triangle joins on without a gap.
        v += 14;
        remaining -= 14;
    }
    return put(gdl, qzo::word(G_ENDDL));
}

// ---- Gun-barrel preparation and its layers ----

void initializeGunBarrelIntro(uint8_t* buffer, int32_t size) {
    // Mode and positions are set before any check of the buffer, so the sequence still runs to its
    // end when space is short, with the missing layers left out.
    gunbarrel_mode = 2;
    // A space of 1280 by 960 with depth from 1 to 8; the layers are translated to z -5 to lie
    // inside it.
    if (MtxFixed* ortho = static_cast<MtxFixed*>(matrixBufferGunbarrel0))
        guOrtho(ortho, 0.0f, 1280.0f, 0.0f, 960.0f, 1.0f, 8.0f, 256.0f);
    gunbarrel_dot_timer = kDotJumpStart;
    g_TitleY = titleTransitionY = 482.0f;
    g_TitleX = -30.0f;
    titleTransitionX = -100.0f;
    chrModelInstance = gunModelInstance = nullptr;
    barrelDisplayListPtr = nullptr;
    gunbarrelgfxListPointer = nullptr;
    intro_eye_image = intro_eye_rle = nullptr;
    intro_anim_ticks = 0;
    // Room is asked for 64 commands; the hole needs 31: two vertex loads, 28 triangles and the
    // end.
    if (!buffer || size < int32_t(kHoleListOffset + 64 * sizeof(Gfx))) return;

    barrelDisplayListPtr = reinterpret_cast<GfxVertex*>(buffer);
    gunbarrelgfxListPointer = reinterpret_cast<Gfx*>(buffer + kHoleListOffset);
    createGunbarrelRenderHole(barrelDisplayListPtr, kHoleVertices);
    Gfx* end = gunbarrelHoleDL(gunbarrelgfxListPointer, barrelDisplayListPtr, kHoleVertices);
    const size_t bytes = align(uint32_t(reinterpret_cast<uint8_t*>(end) - reinterpret_cast<uint8_t*>(gunbarrelgfxListPointer)), 16);
    s_holeListBytes = bytes;
    // Both ranges hold native structures rather than console-format data, and the renderer has to
    // know that before it meets them.
    gfx_register_extra_pc_dl(gunbarrelgfxListPointer, bytes);
    gfx_register_pc_vertex_region(barrelDisplayListPtr, kHoleListOffset);
    if (sw::HALVO_DEBUG.present()) {
        const size_t cmds = size_t(end - gunbarrelgfxListPointer);
        std::fprintf(stderr, "[GUNBARREL-DL] start=%p end=%p bytes=0x%zX cmds=%zu next=%p\n",
                     static_cast<void*>(gunbarrelgfxListPointer), static_cast<void*>(end), bytes, cmds,
                     static_cast<void*>(reinterpret_cast<uint8_t*>(gunbarrelgfxListPointer) + bytes));
        for (size_t k = 0; k < cmds && k < 20; ++k)
            std::fprintf(stderr, "  [GUNBARREL-CMD %02zu] w0=0x%016llX w1=0x%016llX\n", k,
                         static_cast<unsigned long long>(gunbarrelgfxListPointer[k].w0),
                         static_cast<unsigned long long>(gunbarrelgfxListPointer[k].w1));
    }

    // From here the buffer is handed out in order through one cursor: eye image, texture pool,
    // body, head, pistol. A failed step returns early and leaves the parts already built usable.
    uint8_t* cursor = buffer + kHoleListOffset + bytes;
    int32_t remaining = size - int32_t(kHoleListOffset + bytes);
    if (!introEyeImageLoad(&cursor, &remaining)) return;

    if (remaining < int32_t(kIntroTexturePoolBytes)) return;
    texInitPool(&s_introTexturePool, cursor, kIntroTexturePoolBytes);
    cursor += kIntroTexturePoolBytes;
    remaining -= int32_t(kIntroTexturePoolBytes);

    // Each file at the cursor with what is left; the next one starts at its loaded size, aligned.
    auto loadAt = [&](ModelFileHeader* header, const char* file) {
        *header = modelStaticHeader(file);
        if (remaining <= 0) return;
        load_object_fill_header(header, file, cursor, uint32_t(remaining));
        // A file that did not load leaves the cursor where it was, so the next one takes its
        // space.
        if (!header->root) return;
        modelCalculateRwDataLen(header);
        const uint32_t used = align(get_pc_buffer_remaining_value(file), 64);
        // Rounding up can exceed what is left, so the step is capped; the cursor cannot pass the
        // buffer's end nor the remainder go below zero.
        cursor += std::min<int64_t>(used, remaining);
        remaining -= int32_t(std::min<int64_t>(used, remaining));
    };
    loadAt(&s_introBodyHeader, c_item_entries[kIntroBodyRow].fileName);
    loadAt(&s_introHeadHeader, c_item_entries[kIntroHeadRow].fileName);
    if (s_introBodyHeader.root) {
        // A missing head is passed as null and does not prevent the body from being created.
        chrModelInstance = setup_chr_instance(kIntroBodyRow, kIntroHeadRow, &s_introBodyHeader,
                                              s_introHeadHeader.root ? &s_introHeadHeader : nullptr, 1);
    }
    if (ModelInstance* chr = chrModelInstance) {
        modelSetScale(chr, kIntroModelScale);
        modelSetAnimTranslationScale(chr, 1.0f);
        const Coord3d origin{};
        setsuboffset(chr, &origin);
        setsubroty(chr, 0.0f);
        modelSetAnimPlaySpeed(chr, 0.5f, 0.0f);
        if (AnimHeader* walk = lvAnimFromTable(kIntroWalkAnim, "the title intro")) {
            const int32_t count = walk->frameCount;
            // Starts 68 frames before the end of the walk. A shorter animation wraps by whole
            // lengths: 30 frames gives -38, then -8, then 22. The test on count keeps an empty one
            // from looping for ever.
            int32_t start = count - 68;
            while (start < 0 && count > 0) start += count;
            modelSetAnimation(chr, walk, 0, float(start), 0.91f, 0.0f);
        }
    }
    s_introFireAnim = lvAnimFromTable(kIntroFireAnim, "the title intro");

    loadAt(&s_introPistolHeader, PitemZ_entries[kIntroPistolRow].fileName);
    if (s_introPistolHeader.root) gunModelInstance = get_aircraft_obj_instance_controller(&s_introPistolHeader);
    if (ModelInstance* gun = gunModelInstance) {
        modelSetScale(gun, kIntroModelScale);
        if (chrModelInstance) {
            gun->attachedTo = chrModelInstance;
            // The node is taken from the body's header, since the hand belongs to that model;
            // drawCharacterModels looks up its matrix by this node.
            gun->attachedNode = modelGetSwitchNodeSafe(&s_introBodyHeader, kIntroHandSwitch);
        }
    }
    intro_anim_ticks = 0;
}

void eyeIntroCleanup() {
    if (chrModelInstance) clear_model_obj(chrModelInstance);
    if (gunModelInstance) clear_model_obj(gunModelInstance);
    chrModelInstance = gunModelInstance = nullptr;
    // The next screen loads its console-format model into the same buffer: left registered, the hole's
    // ranges would make the renderer read that model's vertices and lists as native ones.
    if (gunbarrelgfxListPointer) {
        gfx_unregister_extra_pc_dl(gunbarrelgfxListPointer, s_holeListBytes);
        gfx_unregister_pc_vertex_region(barrelDisplayListPtr, kHoleListOffset);
    }
    // Cleared only after the ranges are unregistered, since these pointers identify them. Once
    // they are null, a second cleanup finds nothing to do.
    barrelDisplayListPtr = nullptr;
    gunbarrelgfxListPointer = nullptr;
}

static Gfx* manipulateGunbarrelAndLogoMatrices(Gfx* gdl) {
    MtxFixed* lead = slotMatrix(matrixBufferPelkLogo2);
    MtxFixed* trail = slotMatrix(matrixBufferGunbarrel1);
    if (!lead || !trail || !gunbarrelgfxListPointer) return gdl;
    guTranslate(lead, g_TitleX, g_TitleY, -5.0f);
    guTranslate(trail, titleTransitionX, titleTransitionY, -5.0f);
    gdl = basicGeometry(gdl);
    gdl = insert_imageDL(gdl);
    gdl = gunbarrelSetupMatrixDL(gdl);
    gdl = combine(gdl, kPrimCombine);
    gdl = primColour(gdl, kDotColour);
    gdl = callList(gdl, gunbarrelgfxListPointer);
    // The same list is drawn twice; loading the other matrix in between moves the second disc to
    // the trailing position.
    gdl = putPtr(gdl, qzo::kLoadModelview, trail);
    return callList(gdl, gunbarrelgfxListPointer);
}

static Gfx* insert_sight_backdrop_eye_intro(Gfx* gdl) {
    if (sw::HALVO_SKIP_INTRO_BACKDROP.present()) return gdl;
    MtxFixed* place = slotMatrix(matrixBufferPelkLogo2);
    MtxFixed* scale = slotMatrix(matrixBufferGunbarrel1);
    if (!place || !scale || !gunbarrelgfxListPointer) return gdl;
    // The disc's centre is 768 units right of g_TitleX. At the starting 1276 it is at 2044, far
    // outside the 1280-wide view, and it reaches the edge when g_TitleX falls to about 685.
    guTranslate(place, 768.0f + g_TitleX, g_TitleY - 40.0f, -5.0f);
    guScale(scale, 2.7f, 2.57f, 1.0f);
    gdl = basicGeometry(gdl);
    gdl = callList(gdl, dlFastPipelineSetup);
    gdl = gunbarrelSetupMatrixDL(gdl);
    // Texturing is switched off because this disc is coloured by its vertices' grey shading.
    gdl = put(gdl, qzo::word(G_TEXTURE), 0);
    gdl = combine(gdl, kShadeCombine);
    gdl = putPtr(gdl, qzo::kMulModelview, scale);
    return callList(gdl, gunbarrelgfxListPointer);
}

static Gfx* insert_sniper_sight_eye_intro(Gfx* gdl) {
    if (sw::HALVO_SKIP_INTRO_SNIPER.present()) return gdl;
    const int32_t width = viGetX();
    // Converts title units to pixels. Rounding down rather than towards zero keeps the slide even
    // across zero: at a width of 440, -80 is -27.5 and becomes -28.
    const int32_t offset = int32_t(std::floor(float(width) * g_TitleX / 1280.0f));
    if (sw::HALVO_TRACE_EYE_TITLE.present())
        std::fprintf(stderr, "[EYE-TITLE] mode=%u viX=%d titleX=%.3f tex_x=%d counter=%d\n", unsigned(gunbarrel_mode),
                     width, double(g_TitleX), offset, intro_eye_counter);
    gdl = basicGeometry(gdl);
    gdl = insert_imageDL(gdl);
    gdl = combine(gdl, kEyeCombine);
    // The same render state and rows as file select's background, tinted black to white.
    return fileSelectEyeImageDL(gdl, offset, 0x000000FFu, 0xFFFFFFFFu);
}

static Gfx* insert_tavo_eye_intro(Gfx* gdl) {
    ModelInstance* chr = chrModelInstance;
    gdl = characterProjection(gdl);
    if (!chr) return gdl;
    const Coord3d target = plus(gunbarrelPosition1, gunbarrelPosition2);
    matrix_4x4_look_at(&s_tavoCamera, &gunbarrelPosition1, &target, &gunbarrelPosition3);
    // Two ticks a frame set the pace of the walk, the fire animation and the shot.
    return introCharacterDrawTicks(gdl, 2, &s_tavoCamera);
}

static Gfx* introCharacterDrawTicks(Gfx* gdl, int32_t ticks, Mtxf* base) {
    ModelInstance* chr = chrModelInstance;
    if (!chr) return gdl;
    // Ticking comes first, so that the pose, the flash and the matrices below all belong to the
    // same moment.
    const bool shot = tickCharacter(chr, ticks);
    modelSetDistanceDisabled(1);
    modelSetShadowAlpha(80);
    subcalcpos(chr);
    // Set on every frame with a gun, not just at the shot, so the flash shows for that one frame
    // and is hidden again on the next.
    if (gunModelInstance) setPistolFlash(shot ? 1 : 0);
    gdl = drawCharacterModels(gdl, base);
    // Undoes the setting made above, so that it does not carry over to models drawn after this
    // one.
    modelSetDistanceDisabled(0);
    return gdl;
}

// ---- The eye image ----

bool introEyeImageLoad(uint8_t** cursor, int32_t* remaining) {
    const romfmt::RomRegionRow& eye = romfmt::romRegion(romfmt::RomRegion::EyeImage);
    const uint32_t copy = align(eye.length, 64);
    // Space is required for the decoded image and the compressed copy together, although only the
    // image is taken from the caller's budget.
    if (!cursor || !*cursor || !remaining || *remaining < int32_t(kEyeBufferBytes + copy)) {
        if (s_introLoadLines.take()) std::fprintf(stderr, "[EYE] no room for the eye image; not loaded\n");
        intro_eye_image = nullptr;
        return false;
    }
    intro_eye_image = *cursor;
    *remaining -= int32_t(kEyeBufferBytes);
    *cursor += kEyeBufferBytes;
    // The cursor stops at the start of the compressed copy, so whatever the caller loads next
    // overwrites it. The copy is needed only for the decoding just below.
    intro_eye_rle = *cursor;
    // Cleared first, so that a failed copy or a short decode leaves black rows instead of old
    // contents. Neither case makes the load report failure.
    std::memset(intro_eye_image, 0, kEyeBufferBytes);
    if (romCopy(intro_eye_rle, eye.start, eye.length))
        rleDecode8(intro_eye_rle, eye.length, intro_eye_image, kEyeBufferBytes);
    // Rows are loaded as textures straight from this buffer.
    gfx_register_texture_source_region(intro_eye_image, kEyeBufferBytes);
    if (sw::HALVO_DUMP_EYE_BUFFER.present()) dumpEyeImage();
    return true;
}

Gfx* eyeImageRowsDL(Gfx* gdl, const uint8_t* image, int32_t offset, uint32_t top, uint32_t bottom) {
    if (!image) return gdl;
    const bool trace = sw::HALVO_TRACE_EYE_DL.present() && gunbarrel_mode >= 2 && gunbarrel_mode <= 8;
    // A positive offset moves the left edge right, in quarter pixels. A negative one keeps the
    // edge at 0 and starts that many texels into the row, in 1/32 texels: -28 gives 896.
    const uint32_t left = offset >= 0 ? uint32_t(offset) * 4 : 0;
    const uint32_t s = offset >= 0 ? 0 : uint32_t(-offset) << 5;
    for (int32_t i = 0; i < kEyeHeight; ++i) {
        const uint8_t* row = image + size_t(kEyeWidth) * i;
        if (trace && s_eyeRowLines.take())
            std::fprintf(stderr,
                         "[EYE-DL-WRITE] mode=%u i=%d i_prev=%d tex=%p gdl=%p bytes=%02x%02x%02x%02x%02x%02x%02x%02x\n",
                         unsigned(gunbarrel_mode), i + 1, i, static_cast<const void*>(row), static_cast<void*>(gdl),
                         row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7]);
        // Texture memory is 4 KB, far less than the whole picture, so each row is loaded and drawn
        // separately. The 440 bytes are loaded as 220 16-bit texels and then read back through a
        // tile of 8-bit ones.
        gdl = putPtr(gdl, qzo::word(G_SETTIMG, 0x900000), row);
        gdl = put(gdl, qzo::word(G_SETTILE, 0x900000), 0x07000000);
        gdl = put(gdl, qzo::word(G_RDPLOADSYNC));
        gdl = put(gdl, qzo::word(G_LOADBLOCK), 0x070DB026);
        gdl = pipeSync(gdl);
        gdl = put(gdl, qzo::word(G_SETTILE, 0x886E00), 0);
        gdl = put(gdl, qzo::word(G_SETTILESIZE), 0x006DC000);
        uint32_t colour = 0;
        for (int shift = 24; shift >= 8; shift -= 8) {
            // Blends red, green and blue down the picture. From black to white, row 150 gets 255 *
            // 150 / 299 = 127 and the last row 254. The blend stays signed so that it can also run
            // downwards.
            const int32_t a = int32_t(top >> shift & 0xFF), b = int32_t(bottom >> shift & 0xFF);
            colour |= uint32_t(a + (b - a) * i / kEyeHeight) << shift;
        }
        gdl = primColour(gdl, colour | 0xFF);
        const uint32_t y = uint32_t(kEyeTop + i) * 4;
        // The right edge is fixed at pixel 439 whatever the offset, so a shifted row is cut there.
        // The step of 0x0400 below is one texel per pixel.
        gdl = put(gdl, qzo::word(G_TEXRECT, 1759u << 12 | (y + 3)), uint64_t(left) << 12 | y);
        gdl = put(gdl, qzo::word(G_RDPHALF_1), uint64_t(s) << 16);
        gdl = put(gdl, qzo::word(G_RDPHALF_2), 0x04000400);
    }
    return gdl;
}

Gfx* fileSelectEyeImageDL(Gfx* gdl, int32_t offset, uint32_t top, uint32_t bottom) {
    // These states are set once for the whole picture, because the row loop changes just the
    // texture, the tiles and the primitive colour.
    gdl = put(gdl, qzo::kRenderMode, kEyeRenderMode);
    gdl = put(gdl, qzo::kCycleType, 0);
    gdl = put(gdl, qzo::kTexturePersp, 0);
    gdl = put(gdl, qzo::kTextureFilter, 0);
    gdl = pipeSync(gdl);
    return eyeImageRowsDL(gdl, intro_eye_image, offset, top, bottom);
}

// Spare builders nothing calls: the fade rectangle alone, and the rows of a 320x217 16-bit image.
[[maybe_unused]] static Gfx* introFadeRectDL(Gfx* gdl, int32_t alpha) { return fadeRectangle(gdl, alpha); }

[[maybe_unused]] static Gfx* introRows16DL(Gfx* gdl, const uint8_t* image, int32_t grey) {
    if (!image) return gdl;
    for (int32_t i = 0; i < 217; ++i) {
        gdl = putPtr(gdl, qzo::word(G_SETTIMG, 0x100000), image + size_t(640) * i);
        gdl = put(gdl, qzo::word(G_SETTILE, 0x100000), 0x07000000);
        gdl = put(gdl, qzo::word(G_RDPLOADSYNC));
        gdl = put(gdl, qzo::word(G_LOADBLOCK), 0x0713F01A); // 320 texels, one row of 80 words
        gdl = pipeSync(gdl);
        gdl = put(gdl, qzo::word(G_SETTILE, 0x105000), 0); // 640 bytes a line
        gdl = put(gdl, qzo::word(G_SETTILESIZE), 0x004FC000);
        gdl = primColour(gdl, rgba(grey, grey, grey, 255));
        const uint32_t y = uint32_t(12 + i) * 4;
        gdl = put(gdl, qzo::word(G_TEXRECT, 1279u << 12 | (y + 3)), y);
        gdl = put(gdl, qzo::word(G_RDPHALF_1), 0);
        gdl = put(gdl, qzo::word(G_RDPHALF_2), 0x04000400);
    }
    return gdl;
}

// ---- The sequencer ----

Gfx* eyeIntroConstructor(Gfx* gdl) {
    // The flip comes before the switch because the layers below write their matrices into the
    // chosen half.
    intro_matrix_slot ^= 1;
    switch (gunbarrel_mode) {
    case 2:
        gdl = manipulateGunbarrelAndLogoMatrices(gdl);
        g_TitleX += kDotStep;
        // The trailing dot stays put between jumps and then lands 12 units behind the leader's new
        // position. The first jump is on frame 13, to x 36; counting 200 down by 6 makes the later
        // ones 35 frames apart, or 210 units.
        if (gunbarrel_dot_timer < 0) {
            titleTransitionX = g_TitleX - 12.0f;
            gunbarrel_dot_timer = kDotJumpPeriod;
        } else {
            gunbarrel_dot_timer = int16_t(gunbarrel_dot_timer - 6);
        }
        if (g_TitleX > kDotEndX) {
            gunbarrel_mode = 3;
            // The same variable now places the sight, which starts off to the right and moves
            // left.
            g_TitleX = kSightStartX;
        }
        break;
    case 3:
        gdl = basicGeometry(gdl);
        for (int k = 0; k < 5; ++k) gdl = insert_imageDL(gdl);
        gdl = sightLayers(gdl, g_TitleX < kCharacterFromX);
        g_TitleX -= kSightStep;
        if (g_TitleX <= kSightEndX) {
            gunbarrel_mode = 4;
            intro_eye_counter = kHoldFrames;
        }
        break;
    case 4:
        gdl = sightLayers(gdl, true);
        intro_eye_counter -= 1;
        if (intro_eye_counter < 0) {
            gunbarrel_mode = 5;
            // Argument 0 comes first, on leaving the hold; mode 5 then calls with 1 until the
            // result is nonzero. The counter of 1 makes that happen on mode 5's first frame.
            die_blood_image_routine(0);
            intro_state_blood_animation = 0;
            intro_eye_counter = 1;
        }
        break;
    case 5:
        intro_eye_counter -= 1;
        if (intro_eye_counter == 0) {
            intro_state_blood_animation = die_blood_image_routine(1);
            // Reloading 2 makes the blood routine run on every second frame, while the layers are
            // drawn on each.
            intro_eye_counter = 2;
        }
        gdl = sightLayers(gdl, true);
        if (!sw::HALVO_SKIP_INTRO_BLOOD_OVERLAY.present()) gdl = gunbarrelBloodOverlayDL(gdl);
        if (intro_state_blood_animation) {
            gunbarrel_mode = 6;
            // Angle and centre are reset together so that the sway begins from where the sight
            // stopped: the first frame moves it by less than 6 units.
            gunbarrel_dot_timer = 0;
            intro_eye_counter = 0;
            titleTransitionX = g_TitleX;
        }
        break;
    case 6:
        gdl = swayFrame(gdl);
        intro_eye_counter += 1;
        if (intro_eye_counter > kFlashFrames) {
            gunbarrel_mode = 7;
            intro_eye_counter = 0;
        }
        break;
    case 7:
        gdl = swayFrame(gdl);
        // Raised before drawing, so the first rectangle already has alpha 8 and the last 248.
        intro_eye_counter += kFadeStep;
        if (!sw::HALVO_SKIP_INTRO_FADE_OVERLAY.present()) gdl = fadeRectangle(gdl, intro_eye_counter);
        if (intro_eye_counter > kFadeEnd) {
            gunbarrel_mode = 8;
            intro_eye_counter = 0;
        }
        break;
    case 8:
        gdl = basicGeometry(gdl);
        gdl = insert_imageDL(gdl);
        if (intro_eye_counter >= kBlackFrames) {
            // The end state: later calls fall to the default case and add no commands, and
            // isGunBarrelInMode9 reports it to the caller.
            gunbarrel_mode = 9;
            intro_eye_counter = 0;
        } else {
            intro_eye_counter += 1;
        }
        break;
    default:
        break;
    }
    return gdl;
}
