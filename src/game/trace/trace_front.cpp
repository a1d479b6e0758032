// trace_front.cpp -- the state trace's last groups of members: the front end, the title sequence, the
// camera words and the multiplayer tail; in full lines the stage intro, both hands' first-person weapons
// with their matrix objects and the sound layer's stub counters.
#include <algorithm>
#include <cstring>

#include "game/anim/anim.h"
#include "game/boss/boss.h"
#include "game/chr/chr.h"
#include "game/clock/clock.h"
#include "game/deb/debmenu.h"
#include "game/file/file.h"
#include "game/front/front.h"
#include "game/front/front_rules.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/player/player.h"
#include "game/player/player_view.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/snd/snd.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/trace/trace.h"
#include "game/trace/trace_local.h"
#include "platform/diag/diag.h"

namespace {

// Copies live game state into one TraceStateLine, the record of a traced frame.
// traceGatherFrontMembers takes the front end, title, camera and player-count values;
// traceGatherFullFrontMembers adds the stage intro, both hands and the sound stub counters. Behind
// them, small helpers fill one sub-structure apiece and return early when the game object they
// need is absent, so the members they skip keep what the line held before the call. The JSON texts
// are built in static buffers that the next gather overwrites, so a line has to be used before
// another is gathered.
constexpr int32_t kSwirlKind = 3;
constexpr int32_t kSwirlMax = 64;
// The limit is inclusive: a header 65535 bytes past the table still gets an offset, one byte
// further gives -1.
constexpr uint32_t kAnimOffsetLimit = 65535;
constexpr uint32_t kChrSeenOnscreen = 0x08; // chrflags bit 3

char s_introBody[TRACE_INTRO_BODY_JSON_BYTES];
char s_handMtx[2][TRACE_VIEWMODEL_JSON_BYTES];

void frontMembers(TraceStateLine::Front* f) {
    f->pending = menu_update;
    f->prev = maybe_prev_menu;
    f->timer = g_MenuTimer;
    f->gamemode = gamemode;
    f->stage = selected_stage;
    f->difficulty = selected_difficulty;
    f->loadedStage = g_StageNum;
    f->pendingStage = g_MainStageNum;
    f->activeStage = lvlGetCurrentStageToLoad();
    f->missionState = get_mission_state();
    f->cursor[0] = cursor_h_pos;
    f->cursor[1] = cursor_v_pos;
    f->folder = selected_folder_num;
    f->hoverFolder = port_front_hover_folder;
    f->folderOption = folder_selection_screen_option_icon;
    f->folderDelete = folder_selected_for_deletion;
    f->folderDeleteChoice = folder_selected_for_deletion_choice;
    f->highlight = mission_difficulty_highlighted;
    f->briefing = briefingpage;
    f->briefingPage = current_menu_briefing_page;
    // This flag and the two below are folded to 0 or 1, so the trace does not depend on which
    // nonzero value the game stores.
    f->missionFailed = mission_failed_or_aborted != 0 ? 1 : 0;
    f->tavoKia = g_isTavoKIA != 0 ? 1 : 0;
    f->allObjComplete = get_debug_all_obj_complete_flag() != 0 ? 1 : 0;
}

void titleMembers(TraceStateLine::Title* t) {
    t->gunbarrelMode = gunbarrel_mode;
    t->eyeCounter = intro_eye_counter;
    t->bloodState = intro_state_blood_animation;
    t->titleX = g_TitleX;
    t->titleY = g_TitleY;
    t->transitionX = titleTransitionX;
    t->transitionY = titleTransitionY;
    // The intro's sway phase is the title's wave; the studio logo's angle its rotation.
    t->wave = gunbarrel_dot_timer;
    t->pelkRotation = pelkwane_logo_angle;
    t->korrinthRotation = qyrLogoRotRate;
    t->korrinthScale = qyrLogoScale;
}

// Takes the float's bit pattern through memcpy, which keeps clear of aliasing rules. 1.0f gives
// 0x3F800000, and 0.0f and -0.0f give different words, so the hash tells them apart.
uint32_t wordOf(float v) {
    uint32_t w;
    std::memcpy(&w, &v, sizeof w);
    return w;
}

// Counts and hashes the leading run of swirl records, then copies the one in use. The run ends at
// the first record of another type or after kSwirlMax records. With no list nothing is written, so
// present stays as the caller set it.
void swirlMembers(TraceStateLine::Intro::Swirl* s) {
    const IntroSwirlRecord* list = g_IntroSwirl;
    if (!list) return;
    s->present = 1;
    // Seeded before the walk, so a list that starts with another type reports the bare start value
    // and count 0.
    s->hash = TRACE_FNV_START;
    int32_t count = 0;
    // The bound is tested first, so entry 64 is not read when the run fills all 64 places.
    while (count < kSwirlMax && list[count].type == kSwirlKind) {
        const IntroSwirlRecord& e = list[count];
        // The order of these eight words is part of the hash; reordering them changes the result
        // for unchanged data.
        const uint32_t words[8] = {uint32_t(e.type),      uint32_t(e.flags),   wordOf(e.offset.x),
                                   wordOf(e.offset.y),    wordOf(e.offset.z),  wordOf(e.tension),
                                   wordOf(e.duration),    uint32_t(e.pad)};
        for (uint32_t w : words) s->hash = traceFnvStep(s->hash, w);
        ++count;
    }
    s->count = count;
    if (count == 0) return;
    // An index outside the run falls back to record 0: with five records, 7 or -1 both give 0. The
    // return above guarantees that record 0 exists.
    s->index = intro_camera_index >= 0 && intro_camera_index < count ? intro_camera_index : 0;
    const IntroSwirlRecord& e = list[s->index];
    s->flags = e.flags;
    s->pos[0] = e.offset.x;
    s->pos[1] = e.offset.y;
    s->pos[2] = e.offset.z;
    s->curve = e.tension;
    s->duration = e.duration;
    s->pad = e.pad;
}

// Hashes seven header values, not the header's memory, so padding and the address where the table
// was loaded have no effect.
uint64_t animHash(const AnimHeader& a) {
    uint64_t h = TRACE_FNV_START;
    for (uint32_t v : {uint32_t(a.frameCount), uint32_t(a.bitsPerComponent), uint32_t(a.flags), a.rootDescriptors,
                       uint32_t(a.rootBitsPerFrame), uint32_t(a.frameSize), a.rootStream})
        h = traceFnvStep(h, v);
    return h;
}

void animMembers(TraceStateLine::Intro::Anim* a, ModelInstance* model) {
    if (!model || !model->anim) return;
    const AnimHeader& header = *model->anim;
    a->valid = 1;
    const auto at = reinterpret_cast<uintptr_t>(model->anim);
    const auto table = reinterpret_cast<uintptr_t>(ptr_animation_table);
    // The lower bound is checked before subtracting, because the unsigned difference would wrap
    // for a header below the table. A header 0x1200 bytes in gives 4608; one outside the range
    // gives -1, while the hash still identifies it.
    a->offset = ptr_animation_table && at >= table && at - table <= kAnimOffsetLimit ? int32_t(at - table) : -1;
    a->frames = header.frameCount;
    a->hash = animHash(header);
    a->entryOffset = int32_t(header.rootDescriptors);
    a->bitsOffset = int32_t(header.rootStream);
    a->frame = objecthandlerGetModelField28(model);
    a->end = modelGetAnimEndFrame(model);
    a->speed = modelGetAnimSpeed(model);
    a->absSpeed = modelGetAbsAnimSpeed(model);
    a->looping = model->looping;
    // The narrowing to int8_t makes a byte of 0xFF read as -1.
    a->gunhand = int8_t(objecthandlerGetModelGunhand(model));
}

// The snapshot is not initialised here, so traceHeldPropSnapshot has to set all four copied
// fields, also when a hand is empty and prop is null.
void heldMembers(TraceStateLine::Intro::Held* out, PropRecord* prop) {
    TraceHeldSnapshot held;
    traceHeldPropSnapshot(prop, &held);
    out->present = held.present;
    out->item = held.item;
    out->obj = held.obj;
    out->hasMtx = held.hasMtx;
}

// The player's own body: a player's (or chr's) prop carries it as its record.
ChrRecord* playerBody() {
    const PropRecord* prop = g_CurrentPlayer ? g_CurrentPlayer->prop : nullptr;
    // The type is tested before the cast because record is untyped and only these two prop types
    // are taken to hold a ChrRecord.
    if (!prop || !prop->record || (prop->type != kPropPlayer && prop->type != kPropChr)) return nullptr;
    return static_cast<ChrRecord*>(prop->record);
}

void bodyMembers(TraceStateLine* l, ChrRecord* chr) {
    TraceStateLine::Intro& in = l->intro;
    in.tavoPresent = 1;
    in.tavoChrnum = chr->chrnum;
    in.tavoAction = chr->action;
    in.tavoSleep = chr->sleep;
    // Only the presence of the list is traced; its address would differ between runs.
    in.tavoField20 = chr->jointlist ? 1 : 0;
    ModelInstance* model = chr->model;
    in.tavoModelMtx = model && model->renderPos ? modelGetRenderPosCount(model) : 0;
    in.tavoOnscreen = chr->prop && (chr->prop->flags & PROPFLAG_ONSCREEN) ? 1 : 0;
    in.tavoSeenOnscreen = chr->chrflags & kChrSeenOnscreen ? 1 : 0;
    animMembers(&in.anim, model);
    heldMembers(&in.held[0], chr->weaponprops[0]);
    heldMembers(&in.held[1], chr->weaponprops[1]);
    // The text lives in s_introBody, which the next call with a body overwrites.
    l->objects[static_cast<int>(TraceObject::IntroBody)] =
        traceBuildIntroTavoBodyJson(s_introBody, sizeof s_introBody, chr);
}

// Reads a T at a byte offset. memcpy makes an unaligned offset harmless, but T must be trivially
// copyable and the offset plus its size must stay inside the record.
template <typename T>
T fieldAt(const void* record, uint32_t offset) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof v);
    return v;
}

// The count is written even when no camera was chosen; the rest needs a chosen record, and the pad
// members also need a valid pad number.
void cameraMembers(TraceStateLine::Intro::Camera* c) {
    c->count = g_SetupIntroCameraCount;
    const auto* chosen = reinterpret_cast<const IntroRecord*>(ptr_random06cam_entry);
    if (!chosen) return;
    c->present = 1;
    const Coord3d pos = fieldAt<Coord3d>(chosen, kIntroCameraPos);
    c->pos[0] = pos.x;
    c->pos[1] = pos.y;
    c->pos[2] = pos.z;
    c->yaw = fieldAt<float>(chosen, kIntroCameraYaw);
    c->pitch = fieldAt<float>(chosen, kIntroCameraPitch);
    c->pad = fieldAt<int32_t>(chosen, kIntroCameraPad);
    // The list holds count records; a longer walk is a broken list.
    const IntroRecord* e = g_CurrentSetupIntroCamera;
    // The reported index runs against the list order: with four cameras the head (k = 0) gives 3
    // and the last (k = 3) gives 0. std::max turns a negative count into no walk, and if the
    // chosen record is not met the index stays untouched.
    for (int32_t k = 0; e && k < std::max(c->count, 0); ++k, e = tavoviewIntroCameraNext(e))
        if (e == chosen) {
            c->index = c->count - k - 1;
            break;
        }
    // The pad number is checked against both ends of the array before it is used as an index.
    if (c->pad < 0 || !g_CurrentSetup.pads || c->pad >= g_SetupPadCount) return;
    const PadRecord& pad = g_CurrentSetup.pads[c->pad];
    c->padPos[0] = pad.pos.x;
    c->padPos[1] = pad.pos.y;
    c->padPos[2] = pad.pos.z;
    c->padRoom = pad.stan ? pad.stan->room : -1;
}

void introMembers(TraceStateLine* l) {
    TraceStateLine::Intro& in = l->intro;
    in.timer = camera_transition_timer;
    in.tavoRenderCount = s_tavoIntroRenderCount;
    in.tavoRenderChrnum = s_tavoIntroLastChrnum;
    in.tavoRenderPass = s_tavoIntroLastPass;
    // The values above are written in any state; those below come from stage data and are left
    // alone out of play.
    if (!l->inPlay) return;
    in.animIndex = g_IntroAnimationIndex;
    swirlMembers(&in.swirl);
    // The render counters outlive the frame, so the stamp is compared with the current trace frame
    // to tell a body drawn now from one drawn earlier.
    in.tavoRendered = s_tavoIntroLastTraceFrame == s_traceFrame ? 1 : 0;
    if (ChrRecord* chr = playerBody()) bodyMembers(l, chr);
    cameraMembers(&in.camera);
}

void copy3(float out[3], const float in[3]) { std::copy_n(in, 3, out); }

void handMembers(TraceHand* h, const ViewmodelTrace& t) {
    h->valid = t.valid;
    h->item = t.item;
    h->vis = t.visible;
    h->fire = t.firing;
    h->flash = t.flash;
    h->state = t.state;
    h->hold = t.hold;
    h->switch1 = t.switch1;
    h->switches = t.switches;
    h->s060 = t.s060;
    h->s078 = t.s078;
    h->sxflash = t.sxflash;
    h->shellL = t.shellL;
    h->shellR = t.shellR;
    std::copy_n(t.cuff, 6, h->cuff);
    // This is a positional list, so its order must match the member order of raw.
    h->raw = {t.rawItem,     t.rawPending, t.rawHidden,   t.rawState,    t.rawMagazine,     t.rawHeld,
              t.rawWatchMenu, t.rawNextState, t.rawAmmoType, t.rawReserve, t.rawMagazineSize, t.rawFlags};
    h->a84 = t.a84;
    h->a88 = t.a88;
    TraceHand::Pose& p = h->pose;
    copy3(p.smooth, t.smooth);
    copy3(p.base, t.base);
    copy3(p.target, t.target);
    copy3(p.stats, t.stats);
    std::copy_n(t.screen, 5, p.screen);
    copy3(p.accum, t.accum);
    std::copy_n(t.player, 7, p.player);
    std::copy_n(t.blendMeta, 2, p.blendMeta);
    copy3(h->root, t.root);
    copy3(h->renderRoot, t.renderRoot);
    copy3(h->renderRootDiag, t.renderRootDiag);
    copy3(h->world, t.world);
    copy3(h->muzzle, t.muzzle);
    for (int n = 0; n < 5; ++n) {
        copy3(h->sw[n], t.nodePos[n]);
        // The node's nine basis floats lie row after row: r = 1 copies elements 3 to 5.
        for (int r = 0; r < 3; ++r) copy3(h->swBasis[n][r], t.nodes[n].basis + 3 * r);
    }
    h->depth = t.depth;
}

} // namespace

void traceGatherFrontMembers(TraceStateLine* l) {
    frontMembers(&l->front);
    titleMembers(&l->title);
    l->cameraMode = g_CameraMode;
    l->cameraAfterCinema = g_CameraAfterCinema;
    l->introCameraIndex = intro_camera_index;
    l->mpTimeTicks = g_StageClockTicks;
    l->playerCount = getPlayerCount();
}

void traceGatherFullFrontMembers(TraceStateLine* l) {
    introMembers(l);
    static ViewmodelTrace copies[2];
    for (int32_t hand : {1, 0}) {
        ViewmodelTrace& t = copies[hand];
        // The copies are static, so they are cleared first. Out of play the zeroed record then
        // goes on as it is, with valid 0, instead of values from an earlier frame.
        std::memset(&t, 0, sizeof t);
        if (!l->inPlay) continue;
        portGetViewmodelTrace(hand, &t);
        // A record never filled (no stamp) is not valid, whatever its flag says.
        if (t.frame == 0) t.valid = 0;
    }
    for (int32_t hand : {0, 1}) handMembers(&l->hands[hand], copies[hand]);
    l->slots[static_cast<int>(TraceSlot::WrMtx)] =
        traceFormatViewmodelMtxJson(s_handMtx[0], sizeof s_handMtx[0], "wr_mtx", &copies[0]);
    l->slots[static_cast<int>(TraceSlot::WlMtx)] =
        traceFormatViewmodelMtxJson(s_handMtx[1], sizeof s_handMtx[1], "wl_mtx", &copies[1]);
    // Reported order differs from counter order: slot 0 is the total, slot 1 counter 7, slot 2 the
    // fallback hits, and from slot 3 on come counters 0 to 6 and 8 to 11. For i = 8 counter 8
    // lands in slot 10. Raising TRACE_STUB_COUNTERS without adding an index here would zero-fill
    // the table and report counter 0 again.
    constexpr int32_t kStubIndexes[TRACE_STUB_COUNTERS - 2] = {7, 0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11};
    l->stubHits[0] = uint32_t(sndStubCounterGetTotal());
    l->stubHits[1] = uint32_t(sndStubCounterGet(kStubIndexes[0]));
    l->stubHits[2] = uint32_t(sndStubCounterGetLegacyOverlapFallbackHits());
    for (int i = 1; i < TRACE_STUB_COUNTERS - 2; ++i) l->stubHits[i + 2] = uint32_t(sndStubCounterGet(kStubIndexes[i]));
}
