// front_castroll.cpp -- menu 24, the cast roll: one character a visit, loaded into the front end's model
// buffer, animated at the origin under a swinging camera that follows its root motion, faded in and
// out with its name lines beside it.
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "formats/cast_roll_table.h"
#include "formats/gfx_qzo_words.h"
#include "game/anim/anim.h"
#include "game/chr/chr.h"
#include "game/clock/clock.h"
#include "game/dyn/dyn.h"
#include "game/file/file.h"
#include "game/front/front_castclock.h"
#include "game/front/front_local.h"
#include "game/gu/gu.h"
#include "game/joy/joy.h"
#include "game/lang/lang.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/ob/ob.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/ramrom/ramrom.h"
#include "game/random/random.h"
#include "game/tex/tex.h"
#include "game/text/text.h"
#include "game/trace/trace.h"
#include "game/vi/vi.h"
#include "game/zbuf/zbuf.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_command.h"
#include "renderer/gfx_public.h"

// Shows one character per visit. The enter step draws a hand, an animation, a weapon and a camera
// path at random and loads the models into the shared buffer. The interface step counts the
// visit's ticks, then picks the next roster row and asks for this menu again, or ends the roll.
// The constructor moves the camera along its path, ticks the animation, feeds the root's motion to
// the follow filter and draws body, weapon, fade and names. The leave step frees the models. All
// steps share intro_character_index, cast_model and CastRollCamera.
int32_t g_diagDisplayCastLastTimer = -1;
int32_t g_diagDisplayCastLastIndex = -1;
int32_t g_diagDisplayCastLastAnimIndex = -1;
int32_t g_diagDisplayCastLastCameraPreset = -1;
CastRollCameraRecord CastRollCamera = {};

namespace {

using castroll::kRows;

// A visit fades in over ticks 0 to 29, is fully visible from 30 to 150 and fades out from 151,
// reaching black at 180.
constexpr int32_t kVisitTicks = 180, kFadeTicks = 30, kFullViewTicks = 150;
constexpr int32_t kScreenW = 440, kScreenH = 330;
constexpr int32_t kEndTrack = 2;
constexpr uint16_t kEndTrackVolume = 0x7FFF;
constexpr float kModelScale = 0.1f;
constexpr int32_t kHandNode[2] = {3, 5}; // body switch nodes that hold the weapon, by hand
constexpr int32_t kWeaponHiddenNodes[] = {0, 2};
constexpr float kTwoPi = 6.2831855f;
constexpr float kYawSwing = 2.5132742f;
constexpr float kToUnit = 2.3283064e-10f; // 2^-32
constexpr float kSideShift = 0.2f;
constexpr float kEyeRise = 52.5f, kTargetDrop = 10.0f;
// The two constants belong together: each tick keeps 0.95 of the sum and adds the input, so a
// steady input v settles at v / 0.05 = 20v, and the gain of about 0.05 turns that back into v.
constexpr float kFollowKeep = 0.95f;
const float kFollowGain = std::bit_cast<float>(0x3D4CCCD0u); // a hair above the float nearest 0.05
constexpr int32_t kTextX = 315, kLine1Y = 108, kLine2Y = 152, kLine3Y = 174;
// The alpha byte is left 0 so that the fade level can be put in with an OR.
constexpr uint32_t kTextWhite = 0xFFFFFF00u;
constexpr int32_t kEndCursorX = 212, kEndCursorY = 270;

// The shared model buffer: a texture pool, then the model files, then the z-buffer on a 64-byte boundary.
constexpr uint32_t kTexturePoolBytes = 0x19000;
constexpr uint32_t kModelAreaBytes = 0x18160;
// The address is rounded down to 64 bytes, which can take off up to 63. Even then it is no lower
// than 0x3119F - 0x3F = 0x31160, exactly where the texture pool and the model area end, so the
// z-buffer never overlaps a model.
constexpr uint32_t kZbufferOffset = 0x3119F;
static_assert(kTexturePoolBytes + kModelAreaBytes <= (kZbufferOffset & ~63u));
// The z-buffer takes two bytes a pixel, 440 * 330 * 2 = 290400 bytes, and has to end within the
// shared buffer.
static_assert(kZbufferOffset + uint32_t(kScreenW * kScreenH * 2) <= FRONT_MODEL_BUFFER_BYTES);

// The visit's choices the enter step makes and the picture reads.
int32_t s_hand = 0;
int32_t s_weaponClass = 0;
TexPool s_texturePool;
// The visit's own header records, so nothing outside keeps pointers into the title bank.
ModelFileHeader s_bodyHeader, s_headHeader, s_weaponHeader;
Mtxf s_rootMatrix; // the body's root render matrix from an identity base, for the follow step
Mtxf s_viewMatrix, s_weaponBase;
// Kept across visits, so a scripted list runs on from one character to the next and does not start
// over.
CastClockSequence s_clock;
LogBudget s_loadLines(LogArea::Game, "cast roll model load", 8);

// The table's last row is the end marker and not a character, so it is left out of the count.
int32_t rowCountBeforeEnd() { return castroll::kRowCount - 1; }

// The roster row, the end row for anything outside it.
const castroll::Row& rosterRow(int32_t row) {
    // Giving the end row for a bad index lets the search for the next character stop there without
    // a bounds check of its own.
    if (row < 0 || row >= rowCountBeforeEnd()) return kRows[castroll::kRowCount - 1];
    return kRows[row];
}

// An integer with any base prefix; false when unset, empty or not a number.
bool switchInt(const PortSwitchInt& s, int64_t* out) {
    const std::optional<int64_t> v = s.value();
    // The output is written only when there is a value, so callers must test the result before
    // they use it.
    if (v) *out = *v;
    return v.has_value();
}

// An unset switch leaves the value alone, so the random draw already in it stands.
void switchFloat(const PortSwitchFloat& s, float* value) {
    if (const std::optional<double> v = s.value()) *value = static_cast<float>(*v);
}

// Maps a 32-bit draw onto 0 to 1. The largest draws round up to 2^32 as floats, so 1.0 itself can
// come out.
float unitDraw() { return float(randomGetNext()) * kToUnit; }

Coord3d add(const Coord3d& a, const Coord3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Coord3d sub(const Coord3d& a, const Coord3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Coord3d scale(const Coord3d& a, float k) { return {a.x * k, a.y * k, a.z * k}; }

// The end of the roll: the mission select in the full form, an attract demo in the short one.
void endRoll() {
    // Clearing the full form here makes the next roll a short one unless the flag is set again.
    if (full_actor_intro) {
        menu_update = MENU_MISSION_SELECT;
        full_actor_intro = 0;
        cursor_h_pos = float(kEndCursorX);
        cursor_v_pos = float(kEndCursorY);
    } else {
        select_ramrom_to_play();
    }
}

// A model file at the cursor, within what is left of the model area; the cursor moves past it (64-byte
// steps). A file that does not fit is not loaded, so nothing is written into the z-buffer behind it.
bool loadModel(ModelFileHeader* header, const char* file, uint8_t** cursor, uint32_t* remaining) {
    *header = modelStaticHeader(file);
    if (*remaining > 0) load_object_fill_header(header, file, *cursor, *remaining);
    // The header's root tells whether the load worked. It is also unset when no room was left and
    // nothing was tried. On failure the cursor stays put, so the next file gets the same place.
    if (!header->root) {
        if (s_loadLines.take())
            std::fprintf(stderr,
                         "[DISPLAYCAST] %s does not load into the %u bytes left of the model area; not loaded\n",
                         file ? file : "(none)", *remaining);
        return false;
    }
    modelCalculateRwDataLen(header);
    // Sizes round up to whole 64-byte steps: 1000 becomes 1024. The step is then held to what
    // remains: a 90-byte file in the last 100 bytes rounds to 128 but moves only 100, as the
    // unsigned remainder would otherwise wrap to a huge value.
    const uint32_t used = (get_pc_buffer_remaining_value(file) + 63) & ~63u;
    const uint32_t step = used < *remaining ? used : *remaining;
    *cursor += step;
    *remaining -= step;
    return true;
}

// The first word of a loaded file: the load trace's result.
int32_t firstWordSet(const uint8_t* at) { return (at[0] | at[1] | at[2] | at[3]) != 0 ? 1 : 0; }

int32_t pickWeapon(int32_t weaponClass) {
    // Each class takes exactly one random draw. A pistol whose mission has not been completed in
    // any folder is swapped for the fallback without drawing again. Any class other than rifle is
    // treated as pistol, so the caller has to keep the no-weapon class out.
    if (weaponClass == castroll::kWeaponRifle) return castroll::kRifles[randomGetNext() % 6];
    int32_t item = castroll::kPistols[randomGetNext() % 10];
    if ((item == castroll::kPistolNeedsCradle && !fileIsCradleCompletedAnyFolder()) ||
        (item == castroll::kPistolNeedsAztec && !check_aztec_completed_any_folder_secret_K4()) ||
        (item == castroll::kPistolNeedsEgypt && !fileIsEgyptCompletedOnK4AnyFolder()))
        item = castroll::kPistolFallback;
    return item;
}

void loadWeapon(int32_t item, uint8_t** cursor, uint32_t* remaining) {
    const char* file = PitemZ_entries[item].fileName;
    // When the file or the instance fails, cast_model_weapon is still null from the enter step,
    // and the character appears with empty hands.
    if (!loadModel(&s_weaponHeader, file, cursor, remaining)) return;
    cast_model_weapon = get_obj_instance_controller_for_header(&s_weaponHeader);
    if (!cast_model_weapon) return;
    modelSetScale(cast_model_weapon, kModelScale);
    portTraceDisplayCastModel("weapon-init", intro_character_index, -1, -1, item, s_hand, cast_model_weapon);
    // The link to the body and to its hand node is what weaponMatrices later uses to find where
    // the weapon goes. s_hand picks the node.
    cast_model_weapon->attachedTo = cast_model;
    cast_model_weapon->attachedNode = modelGetSwitchNodeSafe(&s_bodyHeader, kHandNode[s_hand]);
}

void startAnimation() {
    const castroll::AnimRow& a = castroll::kAnims[randomly_selected_intro_animation];
    modelSetAnimTranslationScale(cast_model, kModelScale);
    const Coord3d origin{};
    setsuboffset(cast_model, &origin);
    setsubroty(cast_model, 0.0f);
    modelSetAnimPlaySpeed(cast_model, 0.5f, 0.0f);
    const uint64_t entry = animation_table_ptrs1[a.anim];
    // Without a real animation entry the body stays in its starting state: scale, position and
    // turn are already set, so it can still be drawn.
    if (entry == 0 || entry == ANIM_PLACEHOLDER) return;
    modelSetAnimation(cast_model, reinterpret_cast<AnimHeader*>(entry), s_hand, a.startFrame, a.speed, 0.0f);
}

void drawCamera() {
    CastRollCameraRecord& c = CastRollCamera;
    // Distances fall in 70 to 150 and heights in -100 to 100. The starting yaw can be any
    // direction, within pi either side of 0, while the final yaw stays within 0.4 pi, or 72
    // degrees, of 0.
    c.distanceStart = 70.0f + 80.0f * unitDraw();
    c.distanceEnd = 70.0f + 80.0f * unitDraw();
    c.yawStart = (unitDraw() - 0.5f) * kTwoPi;
    c.yawEnd = (unitDraw() - 0.5f) * kYawSwing;
    c.heightStart = 200.0f * unitDraw() - 100.0f;
    c.heightEnd = 200.0f * unitDraw() - 100.0f;
    // Forced values are put in after all six draws, so forcing one of them does not shift the
    // random numbers that follow.
    switchFloat(sw::HALVO_DISPLAYCAST_FORCE_DIST_START, &c.distanceStart);
    switchFloat(sw::HALVO_DISPLAYCAST_FORCE_DIST_END, &c.distanceEnd);
    switchFloat(sw::HALVO_DISPLAYCAST_FORCE_YAW_START, &c.yawStart);
    switchFloat(sw::HALVO_DISPLAYCAST_FORCE_YAW_END, &c.yawEnd);
    switchFloat(sw::HALVO_DISPLAYCAST_FORCE_HEIGHT_START, &c.heightStart);
    switchFloat(sw::HALVO_DISPLAYCAST_FORCE_HEIGHT_END, &c.heightEnd);
    c.yaw = c.yawStart;
    c.distance = c.distanceStart;
    c.height = c.heightStart;
    // Tells the first follow step to fill both filter sums from its own input, which is why the
    // sums themselves are not cleared here.
    c.reset = 1;
    c.smooth = {};
}

void traceState(const char* phase) {
    const CastRollCameraRecord& c = CastRollCamera;
    TraceCastState st{};
    st.row = intro_character_index;
    st.animRow = randomly_selected_intro_animation;
    st.animCount = intro_animation_count;
    st.anim = castroll::kAnims[randomly_selected_intro_animation].anim;
    st.weaponClass = s_weaponClass;
    st.full = full_actor_intro;
    st.timer = g_MenuTimer;
    st.distance = c.distance;
    st.distanceStart = c.distanceStart;
    st.distanceEnd = c.distanceEnd;
    st.yaw = c.yaw;
    st.yawStart = c.yawStart;
    st.yawEnd = c.yawEnd;
    st.height = c.height;
    st.heightStart = c.heightStart;
    st.heightEnd = c.heightEnd;
    portTraceDisplayCastState(phase, st);
}

// The body's render matrices from `base` into this frame's matrices; false, with its pointer cleared,
// when the frame has none left.
bool bodyMatrices(Mtxf* base) { return frontModelMatrices(cast_model, base); }

bool bodyMatricesFromIdentity() {
    Mtxf identity;
    matrix_4x4_set_identity(&identity);
    if (!bodyMatrices(&identity)) return false;
    // Copied out because the body's matrices are built a second time for the view before the frame
    // is drawn.
    s_rootMatrix = cast_model->renderPos[0];
    return true;
}

// The hand's matrix, turned half a turn first when it is the mirrored hand, and the weapon's matrices
// from it; false, with its pointer cleared, when they cannot be had.
bool weaponMatrices() {
    ModelInstance* weapon = cast_model_weapon;
    // Has to run after the body's matrices have been built from the view matrix, so that the
    // hand's matrix already includes the camera.
    Mtxf* hand = weapon->attachedNode ? modelFindNodeMtx(cast_model, weapon->attachedNode, 0) : nullptr;
    weapon->renderPos = hand ? modelAllocRenderPos(weapon) : nullptr;
    if (!weapon->renderPos) return false;
    s_weaponBase = *hand;
    // Node 5 marks the mirrored hand. Its matrix gets the half turn in front, while the other
    // hand's is used unchanged.
    if (weapon->attachedNode == modelGetSwitchNodeSafe(&s_bodyHeader, kHandNode[1])) {
        Mtxf turn;
        matrix_4x4_set_rotation_around_z(float(M_PI), &turn);
        s_weaponBase = mtx4Then(turn, *hand);
    }
    ModelRenderContext context{};
    context.baseMtx = &s_weaponBase;
    context.mtxList = weapon->renderPos;
    instcalcmatrices(&context, weapon);
    return true;
}

Gfx* fadeOverlay(Gfx* gdl, float w) {
    using qzo::word;
    // The overlay is black with an alpha that runs against the fade: w 1 gives 0 and leaves the
    // picture clear, w 0.5 gives 255 - 127 = 128, and w 0 gives 255, solid black.
    const uint32_t alpha = uint32_t(255 - int32_t(std::floor(255.0f * w))) & 0xFF;
    // The lower right corner in quarter pixels, x above y: 440 * 4 = 1760 and 330 * 4 = 1320. The
    // scissor and the filled rectangle both use it.
    const uint32_t corner = uint32_t(kScreenW * 4) << 12 | uint32_t(kScreenH * 4);
    const Gfx block[] = {
        gfxMakeWords(word(G_SETSCISSOR), corner),
        gfxMakeWords(qzo::kPipeSync, 0),
        gfxMakeWords(qzo::kCycleType, qzo::kCycle1),
        gfxMakeWords(qzo::kColourDither, qzo::kDitherOff),
        gfxMakeWords(qzo::kTexturePersp, qzo::kPerspOff),
        gfxMakeWords(qzo::kAlphaCompare, qzo::kAlphaCompareOff),
        gfxMakeWords(qzo::kTextureLod, qzo::kLodOff),
        gfxMakeWords(qzo::kTextureFilter, qzo::kFilterBilinear),
        gfxMakeWords(qzo::kTextureConvert, qzo::kConvertFiltered),
        gfxMakeWords(qzo::kTextureLut, qzo::kLutNone),
        gfxMakeWords(qzo::kRenderMode, 0x00504340),
        gfxMakeWords(word(G_SETCOMBINE, 0xFFFFFF), 0xFFFDF6FB), // primitive colour
        gfxMakeWords(qzo::kPrimColor, alpha),
        gfxMakeWords(word(G_FILLRECT, corner), 0),
        gfxMakeWords(qzo::kPipeSync, 0),
        gfxMakeWords(qzo::kColourDither, qzo::kDitherBayer),
        gfxMakeWords(qzo::kTexturePersp, qzo::kPerspOn),
        gfxMakeWords(qzo::kTextureLod, qzo::kLodOn),
    };
    // Writes 18 commands, so the display list needs that much room. The last three turn dithering,
    // perspective and texture detail back on for what is drawn next.
    for (const Gfx& c : block) *gdl++ = c;
    return gdl;
}

Gfx* nameLine(Gfx* gdl, uint16_t id, int32_t y, uint32_t colour) {
    const char* text = langGet(TextId(id));
    if (!text) return gdl;
    int32_t h = 0, w = 0;
    textMeasure(&h, &w, text, ptrFontLargeChars, ptrFontLarge, 0);
    // Centres the line on x 315: a text 100 wide starts at 265. An id without a string skips its
    // line and leaves the others where they are.
    int32_t x = kTextX - w / 2;
    return textRender(gdl, &x, &y, text, ptrFontLargeChars, ptrFontLarge, colour, viGetX(), viGetY(), 0, 0);
}

} // namespace

// ---- The follow filter ----

void castRollFollowStep(CastRollCameraRecord* c, const Coord3d& root, const Mtxf& rootMatrix, int32_t n, float dt,
                        const char* phase) {
    // Copied before anything changes, since the trace at the end reports the values from before
    // and after the step.
    const Coord3d smoothBefore = c->smooth, firstBefore = c->firstAccum, secondBefore = c->secondAccum;
    const int32_t reset = c->reset;
    // On the first step the height is taken from the root, so the camera does not have to climb
    // from 0. After that, the smoothed position is the starting point.
    const Coord3d base = {c->smooth.x, reset ? root.y : c->smooth.y, c->smooth.z};
    // A frame of no time has no velocity: the camera stays where the root is.
    const Coord3d v = dt != 0.0f ? scale(sub(root, base), 1.0f / dt) : Coord3d{};
    // Starts the sum at its settled value, so there is no run-up. With base x 0, root x 10 and dt
    // 2, v is 5 and the sum about 100, which the loop leaves as it is; the output is 5 and
    // smooth.x lands on 0 + 5 * 2 = 10, right at the root.
    if (reset) c->firstAccum = scale(v, 1.0f / kFollowGain);
    // One round per tick, so a long frame decays as much as several short ones. With a sum of 100
    // and no movement, one tick leaves 95, an output of 4.75. With n 0 the sum is unchanged.
    for (int32_t i = 0; i < n; ++i) c->firstAccum = add(scale(c->firstAccum, kFollowKeep), v);
    c->firstOut = scale(c->firstAccum, kFollowGain);
    c->smooth = add(base, scale(c->firstOut, dt));
    Coord3d t = v;
    mtx4TransformVecInPlace(&rootMatrix, &t);
    // The second filter smooths the gap between the transformed vector and the smoothed position.
    // The constructor adds its output back to smooth, so the point looked at drifts towards t with
    // a delay.
    const Coord3d w = sub(t, c->smooth);
    if (reset) {
        c->secondAccum = scale(w, 1.0f / kFollowGain);
        c->reset = 0;
    }
    for (int32_t i = 0; i < n; ++i) c->secondAccum = add(scale(c->secondAccum, kFollowKeep), w);
    c->secondOut = scale(c->secondAccum, kFollowGain);
    if (phase)
        portTraceDisplayCastFollowStep(phase, {.row = intro_character_index,
                                               .timer = g_MenuTimer,
                                               .reset = reset,
                                               .ticks = n,
                                               .rootVelocity = &v,
                                               .smoothBefore = &smoothBefore,
                                               .targetVelocityBefore = &firstBefore,
                                               .smoothAfter = &c->smooth,
                                               .transformed = &t,
                                               .secondaryInput = &w,
                                               .velocityBefore = &secondBefore,
                                               .velocityAfter = &c->secondAccum,
                                               .deltaAfter = &c->secondOut});
}

float castRollFade(int32_t timer) {
    // Also covers timers past the end, where the last formula would go negative. Tick 15 gives
    // 0.5, ticks 30 to 150 give 1, and tick 165 gives 15 / 30 = 0.5 again.
    if (timer > kVisitTicks - 1) return 0.0f;
    if (timer <= kFadeTicks - 1) return float(timer) / float(kFadeTicks);
    if (timer <= kFullViewTicks) return 1.0f;
    return float(kVisitTicks - timer) / float(kFadeTicks);
}

// The body and head of a cast-roll roster row.
static void castRosterBodyHead(int32_t row, int32_t* body, int32_t* head) {
    // These are the roster's own numbers, before the enter step swaps in an outfit or draws a
    // random head.
    const castroll::Row& r = rosterRow(row);
    *body = r.body;
    *head = r.head;
}

// ---- Enter ----

void init_menu18_displaycast() {
    // Cleared before anything can return early, so the constructor then finds no body and draws
    // nothing.
    cast_model = cast_model_weapon = nullptr;
    s_hand = int32_t(randomGetNext() & 1);
    // The music starts only with the first character of a full roll and plays on through the
    // following visits.
    if (full_actor_intro && intro_character_index == 0) {
        musicTrack1ApplySeqpVol(kEndTrackVolume);
        g_musicXTrack1Fade = 0;
        musicTrack1Play(kEndTrack);
    }
    intro_animation_count = castroll::kAnimCount;
    randomly_selected_intro_animation = int32_t(randomGetNext() % uint32_t(intro_animation_count));

    int64_t v = 0;
    // Switches are read after the random draws and ignored when out of range. The unsigned compare
    // also turns away negative rows, as -1 becomes 0xFFFFFFFF.
    if (switchInt(sw::HALVO_DISPLAYCAST_FORCE_INDEX, &v) && uint32_t(v) < uint32_t(rowCountBeforeEnd()))
        intro_character_index = int32_t(v);
    if (switchInt(sw::HALVO_DISPLAYCAST_FORCE_HAND, &v)) s_hand = v != 0 ? 1 : 0;
    if (switchInt(sw::HALVO_DISPLAYCAST_FORCE_ANIM_INDEX, &v) && v >= 0 && v < intro_animation_count)
        randomly_selected_intro_animation = int32_t(v);

    const castroll::Row& row = rosterRow(intro_character_index);
    int32_t body = row.body, head = row.head;
    s_weaponClass = castroll::kAnims[randomly_selected_intro_animation].weaponClass;
    if (body == 22) {
        // The agent in one of his outfits.
        constexpr int32_t kOutfits[4][2] = {{23, 75}, {24, 75}, {25, 75}, {5, 78}};
        // Five equal chances: 0 keeps the roster's own body and head, and 1 to 4 pick an outfit
        // with its matching head.
        const uint32_t r = randomGetNext() % 5;
        if (r > 0) {
            body = kOutfits[r - 1][0];
            head = kOutfits[r - 1][1];
        }
    } else if (body == 16) {
        // Row 79 is the last head of the character table (rows 0-41 bodies, 42-79 heads, as the table's
        // layout fixes them, so nothing shifted it): half of these visits draw only that head. Kept as given.
        if (randomGetNext() & 1) body = 79;
    } else if (body == 9) {
        body = 9 - int32_t(randomGetNext() & 1);
    }
    // Comes after the body swaps because the random head is chosen for the body that will really
    // be shown.
    if (head == castroll::kRandomHead) head = get_random_head(body);

    // The end row has a negative body, so reaching it here ends the roll before any file is
    // loaded.
    if (body < 0) {
        portTraceDisplayCastLoad("body-sentinel", intro_character_index, body, head, -1, 0, 0);
        endRoll();
        return;
    }

    uint8_t* buffer = ptr_logo_and_wallettavo_DL;
    ChrModelEntry* bodyEntry = buffer ? portGetChrEntryIfValid(body) : nullptr;
    if (buffer) {
        texInitPool(&s_texturePool, buffer, kTexturePoolBytes);
        zbufSetBuffer((reinterpret_cast<uintptr_t>(buffer) + kZbufferOffset) & ~uintptr_t(63), kScreenW, kScreenH);
    }
    if (!bodyEntry) {
        // Nothing to show: the visit only times out.
        portTraceDisplayCastLoad("body-entry-null", intro_character_index, body, head, -1, 0, 0);
        g_MenuTimer = 0;
        return;
    }
    // Body, head and weapon share one area and load in that order, each getting what the ones
    // before it left.
    uint8_t* cursor = buffer + kTexturePoolBytes;
    uint32_t remaining = kModelAreaBytes;
    uint8_t* const bodyAt = cursor;
    const bool bodyLoaded = loadModel(&s_bodyHeader, bodyEntry->fileName, &cursor, &remaining);
    portTraceDisplayCastLoad("body-loaded", intro_character_index, body, head, -1,
                             bodyLoaded ? firstWordSet(bodyAt) : 0,
                             int32_t(get_pc_buffer_remaining_value(bodyEntry->fileName)));
    ChrModelEntry* headEntry = portGetChrEntryIfValid(head);
    bool headLoaded = false;
    if (!headEntry) {
        portTraceDisplayCastLoad("head-skipped", intro_character_index, body, head, -1, 0, 0);
    } else {
        uint8_t* const headAt = cursor;
        headLoaded = loadModel(&s_headHeader, headEntry->fileName, &cursor, &remaining);
        portTraceDisplayCastLoad("head-loaded", intro_character_index, body, head, -1,
                                 headLoaded ? firstWordSet(headAt) : 0,
                                 int32_t(get_pc_buffer_remaining_value(headEntry->fileName)));
    }
    // The body is the one part that has to load. When the head is missing or does not fit, the
    // instance is built with head -1 and no head header.
    if (bodyLoaded)
        cast_model = setup_chr_instance(body, headLoaded ? head : -1, &s_bodyHeader,
                                        headLoaded ? &s_headHeader : nullptr, 0);
    portTraceDisplayCastModel("model-init", intro_character_index, body, head, -1, s_hand, cast_model);
    if (cast_model) modelSetScale(cast_model, kModelScale);
    // The weapon is drawn for even when there is no body to hold it, so the draws keep their order.
    if (s_weaponClass != castroll::kWeaponNone) {
        const int32_t item = pickWeapon(s_weaponClass);
        if (cast_model) loadWeapon(item, &cursor, &remaining);
    }
    if (cast_model) startAnimation();

    // Resetting the timer starts the fade and the camera path from 0. The camera draws come last,
    // after the weapon's.
    g_MenuTimer = 0;
    drawCamera();
    traceState("init");
}

// ---- Every frame ----

void interface_menu18_displaycast() {
    viSetFovY(46.0f);
    viSetZRange(10.0f, 2000.0f);
    viSetUseZBuf(1);
    viSetAspect(4.0f / 3.0f);
    // The size set here is the one the enter step gave the z-buffer, and the two have to stay
    // equal.
    set_cur_player_screen_size(kScreenW, kScreenH);
    viSetViewSize(kScreenW, kScreenH);
    set_cur_player_viewport_size(0, 0);
    viSetViewPosition(0, 0);

    const char* sequence = sw::HALVO_DISPLAYCAST_CLOCK_SEQUENCE.now();
    int32_t ticks = 0;
    if (!sequence || !*sequence) {
        // Turning the switch off forgets the reading position, so the same list given again starts
        // from its first value.
        s_clock = CastClockSequence{};
    } else if (castClockSequenceNext(&s_clock, sequence, &ticks)) {
        // The global timer is corrected by the difference, as if the scripted ticks had passed: a
        // real frame of 2 ticks scripted as 5 adds 3.
        g_GlobalTimer += ticks - g_ClockTimer;
        g_ClockTimer = ticks;
        g_GlobalTimerDelta = float(ticks);
    }

    g_MenuTimer += g_ClockTimer;
    // Tick 180 still belongs to the visit. Any button leaves for the file select, but only in the
    // short form; the full roll cannot be skipped here.
    if (g_MenuTimer <= kVisitTicks) {
        if (!full_actor_intro && joyGetButtonsPressedThisFrame(0, 0xFFFF)) menu_update = MENU_FILE_SELECT;
        return;
    }

    const bool aztec = check_aztec_completed_any_folder_secret_K4();
    // Steps at least one row, then on past rows that are for the full form only or lack their
    // progress. It always ends, because an index beyond the table gives the end row.
    for (intro_character_index += 1;; intro_character_index += 1) {
        const castroll::Row& row = rosterRow(intro_character_index);
        const int32_t body = row.body;
        if (body < 0) break;
        if (row.fullOnly && !full_actor_intro) continue;
        // These two have no rare chance: without the progress they are skipped every time. For the
        // rows below, a random number is drawn only when the progress is missing.
        if ((body == 39 || body == 40) && !aztec) continue;
        // The last four appear without progress once in 10,000 visits.
        if ((body == 14 || body == 13) && !aztec && randomGetNext() % 10000 != 0) continue;
        if ((body == 15 || body == 12) && !fileIsEgyptCompletedOnK4AnyFolder() && randomGetNext() % 10000 != 0)
            continue;
        break;
    }
    if (rosterRow(intro_character_index).body < 0) {
        // Back to the first character, so the next roll starts from the top.
        intro_character_index = 0;
        endRoll();
    } else {
        // Asking for the menu already showing runs it again for the new row, which frees this
        // character's models and loads the next one's.
        menu_update = MENU_CAST_ROLL;
    }
}

// ---- Leave ----

void update_menu18_displaycast() {
    int32_t body = -1, head = -1;
    castRosterBodyHead(intro_character_index, &body, &head);
    portTraceDisplayCastModel("update", intro_character_index, body, head, -1, 0, cast_model);
    if (cast_model) clear_aircraft_model_obj(cast_model);
    if (cast_model_weapon) clear_model_obj(cast_model_weapon);
    // The pointers are cleared once the instances are freed, so nothing draws or frees them again.
    cast_model = cast_model_weapon = nullptr;
}

// ---- Picture ----

Gfx* constructor_menu18_displaycast(Gfx* gdl) {
    ModelInstance* body = cast_model;
    if (!body) return gdl;
    CastRollCameraRecord& c = CastRollCamera;
    const int32_t timer = g_MenuTimer;
    const float w = castRollFade(timer);
    gdl = viSetFillColor(gdl, 0, 0, 0);
    gdl = viFillScreen(gdl);

    // Timer 90 is halfway: a distance going from 80 to 140 stands at 110. Yaw goes straight from
    // start to end and not the shorter way round, so 3 to -1 sweeps 4 radians.
    const float f = float(timer) / float(kVisitTicks);
    c.yaw = c.yawStart + (c.yawEnd - c.yawStart) * f;
    c.distance = c.distanceStart + (c.distanceEnd - c.distanceStart) * f;
    c.height = c.heightStart + (c.heightEnd - c.heightStart) * f;
    // Brings a negative yaw into 0 to 2 pi. It is the same direction, so the picture does not
    // jump.
    if (c.yaw < 0.0f) c.yaw += kTwoPi;
    g_diagDisplayCastLastIndex = intro_character_index;
    g_diagDisplayCastLastAnimIndex = randomly_selected_intro_animation;
    g_diagDisplayCastLastTimer = timer;
    g_diagDisplayCastLastCameraPreset = s_weaponClass;
    // Traces the first six ticks of every thirty, which keeps the trace short over a visit.
    if (timer <= 5 || timer % 30 <= 5) traceState("constructor");

    const float s = std::sin(c.yaw), co = std::cos(c.yaw), d = c.distance;
    // The eye sits on a circle of radius d and is moved sideways by a fifth of d. The target gets
    // the same shift, so the view direction is kept and the character stands off centre. At yaw 0
    // and d 100 the eye is at x 20, z 100 and the target at x 20, z 0.
    const Coord3d eyeOffset = {s * d + kSideShift * d * co, c.height, co * d - kSideShift * d * s};
    const Coord3d targetOffset = {kSideShift * d * co, 0.0f, -kSideShift * d * s};

    gdl = frontTitleLightsDL(gdl);
    int32_t rosterBody = -1, rosterHead = -1;
    castRosterBodyHead(intro_character_index, &rosterBody, &rosterHead);
    portTraceDisplayCastModel("constructor", intro_character_index, rosterBody, rosterHead, -1, s_hand, body);

    // Switched on for this picture only: each return from here on has to set it back to 0 first.
    modelSetDistanceDisabled(1);
    modelSetShadowAlpha(0);
    int64_t subtick = 0;
    const bool perTick = switchInt(sw::HALVO_DISPLAYCAST_SUBTICK_FOLLOW, &subtick) && subtick != 0 && g_ClockTimer > 1;
    if (perTick) {
        // Splits a long frame into single ticks, each with its own pose, root matrix and follow
        // step. The usual branch advances the animation once by the whole frame.
        for (int32_t t = 0; t < g_ClockTimer; ++t) {
            modelTickAnimQuarterSpeed(body, 1, 1);
            subcalcpos(body);
            if (!bodyMatricesFromIdentity()) {
                modelSetDistanceDisabled(0);
                return gdl;
            }
            Coord3d root;
            getsuboffset(body, &root);
            castRollFollowStep(&c, root, s_rootMatrix, 1, 1.0f, "subtick");
        }
        portTraceDisplayCastAnim("post-tick", intro_character_index, timer, body);
    } else {
        modelTickAnimQuarterSpeed(body, g_ClockTimer, 1);
        portTraceDisplayCastAnim("post-tick", intro_character_index, timer, body);
        subcalcpos(body);
    }

    ModelInstance* weapon = cast_model_weapon;
    if (weapon)
        for (int32_t node : kWeaponHiddenNodes) set_item_visibility_in_objinstance(weapon, node, 0);

    // The matrices are built twice a frame. The follow step needs the root without a camera, and
    // the camera depends on what the follow step returns, so this first pass uses an identity
    // base.
    if (!bodyMatricesFromIdentity()) {
        modelSetDistanceDisabled(0);
        return gdl;
    }
    portTraceDisplayCastMatrix("pre-follow", intro_character_index, timer, body->renderPos);
    portTraceDisplayCastRootData("pre-follow", intro_character_index, timer,
                                 body->header ? modelGetNodeRwData(body, body->header->root) : nullptr);
    Coord3d root;
    getsuboffset(body, &root);
    // Skipped after the tick-by-tick loop, which has already moved the filter through this frame's
    // ticks.
    if (!perTick) castRollFollowStep(&c, root, s_rootMatrix, g_ClockTimer, g_GlobalTimerDelta, "constructor");

    int64_t forcedTimer = 0;
    // Forced values apply only in a frame whose timer matches exactly; later frames carry on from
    // them.
    if (switchInt(sw::HALVO_DISPLAYCAST_FORCE_FOLLOW_TIMER, &forcedTimer) && forcedTimer == timer) {
        switchFloat(sw::HALVO_DISPLAYCAST_FORCE_FOLLOW_SMOOTH_X, &c.smooth.x);
        switchFloat(sw::HALVO_DISPLAYCAST_FORCE_FOLLOW_SMOOTH_Y, &c.smooth.y);
        switchFloat(sw::HALVO_DISPLAYCAST_FORCE_FOLLOW_SMOOTH_Z, &c.smooth.z);
        switchFloat(sw::HALVO_DISPLAYCAST_FORCE_FOLLOW_DELTA_X, &c.secondOut.x);
        switchFloat(sw::HALVO_DISPLAYCAST_FORCE_FOLLOW_DELTA_Y, &c.secondOut.y);
        switchFloat(sw::HALVO_DISPLAYCAST_FORCE_FOLLOW_DELTA_Z, &c.secondOut.z);
        // Rebuilds the sum behind the forced output, or the next step would work from the old sum
        // and drop the forced value.
        c.secondAccum = scale(c.secondOut, 1.0f / kFollowGain);
    }

    // The eye is raised and the target lowered, so the view tends to look down. With smooth at (0,
    // 90, 0), no second output, yaw 0, distance 100 and height 20, the eye is at (20, 162.5, 100)
    // and the target at (20, 80, 0).
    const Coord3d eye = {c.smooth.x + eyeOffset.x, c.smooth.y + kEyeRise + eyeOffset.y, c.smooth.z + eyeOffset.z};
    const Coord3d at = {c.smooth.x + c.secondOut.x + targetOffset.x, c.smooth.y + c.secondOut.y - kTargetDrop,
                        c.smooth.z + c.secondOut.z + targetOffset.z};
    const Coord3d up = {0.0f, 1.0f, 0.0f};
    portTraceDisplayCastFollow("constructor", {.row = intro_character_index,
                                               .timer = timer,
                                               .root = &root,
                                               .smooth = &c.smooth,
                                               .delta = &c.secondOut,
                                               .velocity = &c.secondAccum,
                                               .smoothVelocity = &c.firstOut,
                                               .targetVelocity = &c.firstAccum,
                                               .eye = &eye,
                                               .at = &at});
    matrix_4x4_look_at(&s_viewMatrix, &eye, &at, &up);

    // The second pass builds the matrices that are drawn, now with the camera in them. If it
    // fails, the weapon's pointer is cleared as well, so no matrices of an earlier frame stay
    // attached.
    if (!bodyMatrices(&s_viewMatrix)) {
        if (weapon) weapon->renderPos = nullptr;
        modelSetDistanceDisabled(0);
        return gdl;
    }
    portTraceDisplayCastMatrix("root", intro_character_index, timer, body->renderPos);
    // Without matrices for the weapon the body is left out too, and the frame stays black instead
    // of showing empty hands.
    if (weapon && !weaponMatrices()) {
        modelSetDistanceDisabled(0);
        return gdl;
    }

    gfx_set_draw_class(GFX_DRAW_CLASS_CHRPROP);
    ModelRenderContext context{};
    // Body and weapon draw through the same context, which carries the display list from one to
    // the other. The list must be taken back from it before anything else is added.
    context.zbufEnabled = 1;
    context.passFlags = 3;
    context.gdl = gdl;
    subdraw(&context, body);
    if (weapon) subdraw(&context, weapon);
    gdl = context.gdl;
    gfx_set_draw_class(GFX_DRAW_CLASS_UNKNOWN);
    modelSetDistanceDisabled(0);

    // The fade is laid over the models before the names are printed, so the names are not darkened
    // by it. They fade through their own alpha: w 0.5 gives 127, colour 0xFFFFFF7F.
    gdl = fadeOverlay(gdl, w);
    gdl = microcode_constructor(gdl);
    const uint32_t colour = kTextWhite | (uint32_t(int32_t(std::floor(255.0f * w))) & 0xFF);
    const castroll::Row& row = rosterRow(intro_character_index);
    // The first line appears in the short form only. The other two keep their fixed heights either
    // way.
    if (!full_actor_intro) gdl = nameLine(gdl, row.line1, kLine1Y, colour);
    gdl = nameLine(gdl, row.line2, kLine2Y, colour);
    return nameLine(gdl, row.line3, kLine3Y, colour);
}
