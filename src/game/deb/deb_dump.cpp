// deb_dump.cpp -- the state dump: a text snapshot of the camera, fog, the player's weapons and the
// first characters, written on request into the save folder, with a notice in the window title.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>

#include "game/bg/bg.h"
#include "game/chr/chr.h"
#include "game/deb/deb.h"
#include "game/dyn/dyn.h"
#include "game/fog/fog.h"
#include "game/gun/gun.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/player/player_view.h"
#include "game/prop/prop_record.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_services.h"
#include "platform/boot/crash.h"
#include "platform/diag/diag.h"
#include "platform/env/switches.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/run_outputs.h"
#include "platform/savedir/savedir.h"
#include "platform/sdl/platform_sdl.h"

namespace {

// Builds a snapshot of the game state as one string in memory and writes it out in a single call.
// debugDumpExecute decides whether a dump is due, numbers the file and calls composeDump, which
// passes one DumpText through the section functions in turn. The character section tests pointers
// before it reads through them and prints a reason where it stops early. s_dumpPath and
// s_overlayTimer carry the outcome to the overlay functions, and debugDumpOverlayTick has to keep
// being called for the notice to end.
constexpr int32_t kNoticeFrames = 180;
constexpr int32_t kDumpedChrSlots = 50;
// Serves as a limit in two places: debugDumpModelLooksSane refuses a model whose matrix or joint
// count is above it, and modelLines drops a render matrix count above it to zero.
constexpr int32_t kMaxMatrices = 512;
constexpr int32_t kBonesShown = 20;
constexpr int32_t kMaxRwDataBytes = 4096;
constexpr int32_t kMaxSwitches = 1024;
constexpr float kMaxScale = 1000.0f;
constexpr size_t kTitleChars = 300;
constexpr const char* kFailedNotice = "DUMP FAILED (fopen)";

// Number of the next dump file. It goes up with each attempt, so a failed write uses up its number
// too.
int32_t s_dumpCount;
// A save-folder path can be longer than 256 characters.
char s_dumpPath[SAVEDIR_MAX_PATH];
// Calls of debugDumpOverlayTick left before the notice ends; zero means no notice.
int32_t s_overlayTimer;
bool s_autoDumpDone;

struct DumpText {
    std::string text;
    // Appends one formatted piece of at most 511 characters. vsnprintf returns the length the full
    // text would have had, so a result of 600 is cut to the 511 that are really in the buffer, and
    // a negative result, a format error, adds nothing.
    void put(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char line[512];
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        if (n > 0) text.append(line, size_t(n) < sizeof line ? size_t(n) : sizeof line - 1);
    }
};

const char* actionLabel(uint8_t action) {
    static const char* const kLabels[] = {"INIT",   "STAND",      "KNEEL",      "ANIM",     "DIE",     "DEAD",
                                          "ARGH",   "PREARGH",    "ATTACK",     "ATTACKWALK", "ATTACKROLL",
                                          "SIDESTEP", "JUMPOUT",  "RUNPOS",     "PATROL",   "GOPOS",   "SURRENDER",
                                          nullptr,  "SURPRISED",  "STARTLARM",  nullptr,    nullptr,   "TEST"};
    const char* label = action < std::size(kLabels) ? kLabels[action] : nullptr;
    return label ? label : "???";
}

const char* propTypeLabel(uint8_t type) {
    switch (type) {
    case kPropObject: return "OBJ";
    case kPropDoor: return "DOOR";
    case kPropChr: return "CHR";
    case kPropWeapon: return "WEAPON";
    case kPropPlayer: return "VIEWER";
    default: return "???";
    }
}

// Compares addresses as integers, so a stray pointer can be tested without being read. The
// remainder test also turns down an address inside the pool that does not fall on the start of a
// record.
bool propInPool(const PropRecord* prop) {
    const uintptr_t p = reinterpret_cast<uintptr_t>(prop), base = reinterpret_cast<uintptr_t>(pos_data_entry);
    return p >= base && p < base + sizeof pos_data_entry && (p - base) % sizeof(PropRecord) == 0;
}

// The player's position counts only while there is a player.
const Coord3d* knownPlayerPosition() { return g_CurrentPlayer ? tavoviewGetCurrentPlayersPosition() : nullptr; }

// The render matrices lie wholly inside the active half of the vertex arena.
bool matricesLive(const Mtxf* matrices, int32_t count) {
    // The entry after the active half marks its end, so index 1 reads g_VtxBuffers[2]. An index
    // other than 0 or 1 is refused before it reaches the array.
    const int32_t half = g_GfxActiveBufferIndex;
    if (half != 0 && half != 1) return false;
    const uint8_t* start = g_VtxBuffers[half];
    const uint8_t* end = g_VtxBuffers[half + 1];
    if (!start || !end) return false;
    const uintptr_t p = reinterpret_cast<uintptr_t>(matrices);
    return p >= reinterpret_cast<uintptr_t>(start) &&
           uint64_t(count) * sizeof(Mtxf) <= uint64_t(reinterpret_cast<uintptr_t>(end) - p);
}

void cameraSection(DumpText& d) {
    d.put("== CAMERA ==\n");
    // Without a player the position line is left out, while the room and scale lines below are
    // still printed.
    if (const Coord3d* pos = knownPlayerPosition())
        d.put("  player_pos=(%.1f, %.1f, %.1f)\n", double(pos->x), double(pos->y), double(pos->z));
    d.put("  player_room=%d g_BgCurrentRoom=%d\n", tavoviewGetCurrentPlayersRoom(), g_BgCurrentRoom);
    d.put("  level_scale=%.6f inv_level_scale=%.6f\n", double(level_scale), double(inv_level_scale));
    if (const Mtxf* m = camGetWorldToScreenMtxf()) {
        d.put("  cam_w2s:\n");
        for (const auto& row : m->m)
            d.put("    [%.4f, %.4f, %.4f, %.4f]\n", double(row[0]), double(row[1]), double(row[2]), double(row[3]));
    }
}

void fogSection(DumpText& d) {
    d.put("\n== FOG ==\n");
    if (const FogCurrentEnvironment* e = fogGetCurrentEnvironmentp()) {
        // The labels in the text are not the field names: DiffFromFar shows fogStart and
        // FarIntensity shows fogEnd.
        d.put("  DiffFromFar=%d FarIntensity=%d\n", e->fogStart, e->fogEnd);
        d.put("  RGB=(%d,%d,%d) Clouds=%d\n", e->fogR, e->fogG, e->fogB, e->cloudsOn);
    }
}

// The hand index picks the same side in the hand records, in the per-hand arrays of the player and
// in the viewmodel trace, so the three groups of lines can be compared with each other.
// playerSection passes 0 for right and 1 for left.
void handLines(DumpText& d, const PlayerRecord& p, int32_t hand, const char* name) {
    const HandRecord& h = p.hands[hand];
    d.put("  %s hand: ready=%d hand_item=%d active_item=%d pending=%d invis=%d lock=%d\n", name,
          Gun_hand_without_item(hand), p.handModelItem[hand], get_item_in_hand_or_watch_menu(hand),
          p.pendingModelItem[hand], p.handModelHidden[hand], p.handModelState[hand]);
    // To trace a printed value back to the code: weaponnum is heldItem, watchmenu is overrideItem,
    // anim is nextState and flash is fireAttempted.
    d.put("    weaponnum=%d watchmenu=%d prev=%d next=%d anim=%d trig=%d state=%d hold=%d fire=%d flash=%d "
          "visible=%d\n",
          h.heldItem, h.overrideItem, h.previousItem, h.requestedItem, h.nextState, h.trigger, h.state, h.holdLowered,
          h.firing, h.fireAttempted, h.modelShown);
    d.put("    ammo_mag=%d field_8A4=%d model=%p model_header=%p render_pos=%p muzzle=(%.2f, %.2f, %.2f) "
          "depth=%.2f\n",
          h.magazine, h.spareRoundsShown, static_cast<void*>(h.fpInstance), static_cast<void*>(h.fpBuiltHeader),
          static_cast<void*>(h.fpRenderMatrices), double(h.muzzleWorldPos.x), double(h.muzzleWorldPos.y),
          double(h.muzzleWorldPos.z), double(h.muzzleDepth));

    ViewmodelTrace t;
    // The trace lines are printed whatever t.valid says, so read valid first when comparing them
    // with the hand record above.
    portGetViewmodelTrace(hand, &t);
    d.put("  %s trace: valid=%d frame=%d item=%d visible=%d firing=%d flash=%d state=%d hold=%d\n", name, t.valid,
          t.frame, t.item, t.visible, t.firing, t.flash, t.state, t.hold);
    d.put("    switch1=%d switches=%d s060=%d s078=%d sxflash=%d shell_l=0x%X shell_r=0x%X depth=%.2f\n", t.switch1,
          t.switches, t.s060, t.s078, t.sxflash, unsigned(t.shellL), unsigned(t.shellR), double(t.depth));
    d.put("    raw: item=%d pending=%d invis=%d lock=%d mag=%d weaponnum=%d watchmenu=%d anim=%d ammo_type=%d "
          "reserve=%d mag_size=%d flags=0x%X\n",
          t.rawItem, t.rawPending, t.rawHidden, t.rawState, t.rawMagazine, t.rawHeld, t.rawWatchMenu, t.rawNextState,
          t.rawAmmoType, t.rawReserve, t.rawMagazineSize, t.rawFlags);
    d.put("    root=(%.2f, %.2f, %.2f) world=(%.2f, %.2f, %.2f) muzzle=(%.2f, %.2f, %.2f) recoil=(%.5f, %.5f)\n",
          double(t.root[0]), double(t.root[1]), double(t.root[2]), double(t.world[0]), double(t.world[1]),
          double(t.world[2]), double(t.muzzle[0]), double(t.muzzle[1]), double(t.muzzle[2]), double(t.recoil[0]),
          double(t.recoil[1]));
}

void playerSection(DumpText& d) {
    d.put("\n== PLAYER WEAPON/HUD ==\n");
    const PlayerRecord* p = g_CurrentPlayer;
    // The rest of the section reads through p, so without a player it ends here and the dump goes
    // on with the characters.
    if (!p) {
        d.put("  g_CurrentPlayer=NULL\n");
        return;
    }
    d.put("  watch_state=%d watch_pause=%d watch_open_req=%d outside_watch=%d mpmenuon=%d\n", p->watchState,
          p->watchStateFrames, p->watchCloseRequested, p->outsideWatchMenu, p->mpMenuOpen);
    d.put("  gunsightmode=%d insightaimmode=%d gunammooff=%d force_disarm=%d\n", p->aimType, p->isAiming,
          p->ammoHideMask, g_tavoviewForceDisarm);
    d.put("  crosshair=(%.2f, %.2f) crosshair_pos=(%.4f, %.4f) gunsight=(%.2f, %.2f)\n", double(p->crosshairPos.x),
          double(p->crosshairPos.y), double(p->crosshairAngles.x), double(p->crosshairAngles.y),
          double(p->gunAimPos.x), double(p->gunAimPos.y));
    d.put("  health: tavo=%.4f armour=%.4f actual_h=%.4f actual_a=%.4f damage_show=%d health_show=%d\n",
          double(p->health), double(p->armour), double(p->shownHealth), double(p->shownArmour), p->damageShowTimer,
          p->healthShowTimer);
    handLines(d, *p, 0, "RIGHT");
    handLines(d, *p, 1, "LEFT");
}

// The model lines of a character; false when the model was unsafe to follow (the section ends).
bool modelLines(DumpText& d, const ChrRecord& chr) {
    ModelInstance* model = chr.model;
    // No model is a normal case, unlike an unsafe one: true lets chrSection go on to the distance
    // line.
    if (!model) {
        d.put("  model=NULL\n");
        return true;
    }
    if (!debugDumpModelLooksSane(model)) {
        // Prints the pointers held in the instance without following them, since the header has
        // just failed the check.
        d.put("  model=%p skipped: unsafe model/header state obj=%p datas=%p render_pos=%p\n",
              static_cast<void*>(model), static_cast<void*>(model->header), static_cast<void*>(model->rwData),
              static_cast<void*>(model->renderPos));
        return false;
    }
    const ModelFileHeader* header = model->header;
    d.put("  model=%p anim=%p animlooping=%d speed=%.2f playspeed=%.2f\n", static_cast<void*>(model),
          static_cast<void*>(model->anim), model->looping, double(model->speed), double(model->playSpeed));
    d.put("  scale=%.4f render_pos=%p field_20=%p\n", double(model->scale), static_cast<void*>(model->renderPos),
          static_cast<void*>(chr.jointlist));

    int32_t matrices = 0;
    bool live = false;
    if (!model->renderPos) {
        d.put("  *** render_pos = NULL ***\n");
    } else {
        // The three counts can differ, so the largest is taken: 15 matrices, 18 render positions
        // and 16 joints give 18.
        matrices = header->matrixCount;
        if (header->renderPosCount > matrices) matrices = header->renderPosCount;
        if (header->skeleton && header->skeleton->jointCount > matrices) matrices = header->skeleton->jointCount;
        // renderPosCount is not among the values debugDumpModelLooksSane tests, so an absurd total
        // can still arrive here. Zero makes live false, and no bone is read.
        if (matrices > kMaxMatrices || matrices < 0) matrices = 0;
        live = matrices > 0 && matricesLive(model->renderPos, matrices);
        d.put("  render_pos=%p matrices=%d dyn_live=%d\n", static_cast<void*>(model->renderPos), matrices,
              live ? 1 : 0);
    }
    // Needs both the switch and live matrices; the message in the else branch appears when either
    // is missing.
    if (sw::HALVO_DEBUG_DUMP_BONES.boolean(0) && live) {
        const int32_t shown = matrices < kBonesShown ? matrices : kBonesShown;
        for (int32_t i = 0; i < shown; ++i) {
            const auto& m = model->renderPos[i].m;
            // Marks collapsed matrices by the squares of the diagonal alone: 1, 1, 1 gives 3 and
            // prints OK, while 0.01 three times gives 0.0003 and prints ZERO.
            const float sum = m[0][0] * m[0][0] + m[1][1] * m[1][1] + m[2][2] * m[2][2];
            d.put("  bone[%d] trans=(%8.1f,%8.1f,%8.1f) diag=(%6.3f,%6.3f,%6.3f) %s\n", i, double(m[3][0]),
                  double(m[3][1]), double(m[3][2]), double(m[0][0]), double(m[1][1]), double(m[2][2]),
                  sum <= 0.001f ? "*** ZERO ***" : "OK");
        }
    } else {
        d.put("  bone dump skipped (set HALVO_DEBUG_DUMP_BONES=1 for live dyn matrices)\n");
    }
    if (sw::HALVO_DEBUG_DUMP_RWDATA.boolean(0)) {
        // Shows the first three bytes of the root node's runtime data, and nothing when the node
        // has none.
        if (const auto* rw = static_cast<const uint8_t*>(modelGetNodeRwData(model, header->root)))
            d.put("  rwdata byte0=%d byte1=%d byte2=%d (unk00/unk01/unk02)\n", rw[0], rw[1], rw[2]);
    }
    return true;
}

void chrSection(DumpText& d, int32_t slot, const ChrRecord& chr) {
    d.put("\n  --- chr[%d] chrnum=%d ---\n", slot, chr.chrnum);
    const PropRecord* prop = chr.prop;
    // Has to come before the type test below, which is the first read through prop.
    if (!propInPool(prop)) {
        d.put("  skipped: invalid prop pointer %p\n", static_cast<const void*>(prop));
        return;
    }
    // The link must hold both ways: a prop that is of another type or points back to another
    // character would give a position that is not this character's.
    if (prop->type != kPropChr || prop->record != &chr) {
        d.put("  skipped: prop mismatch type=%d prop_chr=%p expected_chr=%p\n", prop->type, prop->record,
              static_cast<const void*>(&chr));
        return;
    }
    d.put("  action=%d(%s) hidden=0x%04X chrflags=0x%X sleep=%d\n", chr.action, actionLabel(chr.action), chr.hidden,
          chr.chrflags, chr.sleep);
    d.put("  pos=(%.1f, %.1f, %.1f) ground=%.1f manground=%.1f\n", double(prop->pos.x), double(prop->pos.y),
          double(prop->pos.z), double(chr.ground), double(chr.manground));
    d.put("  prop_type=%d(%s) flags=0x%X rooms=[%d,%d,%d,%d] stan=%p\n", prop->type, propTypeLabel(prop->type),
          prop->flags, prop->rooms[0], prop->rooms[1], prop->rooms[2], prop->rooms[3],
          static_cast<void*>(prop->floorTile));
    // After an unsafe model the distance is left out as well.
    if (!modelLines(d, chr)) return;
    if (const Coord3d* player = knownPlayerPosition()) {
        // Level distance only: 30 along x and 40 along z print 50 whatever the difference in
        // height.
        const float dx = prop->pos.x - player->x, dz = prop->pos.z - player->z;
        d.put("  dist_to_player=%.1f\n", double(std::sqrt(dx * dx + dz * dz)));
    }
}

void chrsSection(DumpText& d) {
    d.put("\n== GUARDS/CHRS ==\n");
    if (!g_ChrSlots) {
        d.put("  g_ChrSlots=NULL (no chr data)\n");
        return;
    }
    // The limit counts slots, not characters: slots without a prop print nothing but still use up
    // part of the 50, and the number printed is the slot index.
    const int32_t slots = g_NumChrSlots < kDumpedChrSlots ? g_NumChrSlots : kDumpedChrSlots;
    for (int32_t i = 0; i < slots; ++i)
        if (g_ChrSlots[i].prop) chrSection(d, i, g_ChrSlots[i]);
}

std::string composeDump(int32_t frame) {
    DumpText d;
    // Room set aside to save regrowth, not a limit; the string can still get longer.
    d.text.reserve(16384);
    d.put("=== HALVO Debug Dump \xE2\x80\x94 frame %d ===\n\n", frame);
    cameraSection(d);
    fogSection(d);
    playerSection(d);
    chrsSection(d);
    d.put("\n=== END DUMP ===\n");
    // The text is a member of d, not a local of its own, so without the move it would be copied on
    // return.
    return std::move(d.text);
}

} // namespace

// Works inwards from the instance to the header and then the skeleton, testing each pointer before
// the values behind it. modelLines relies on this for its later reads of header->root and the
// counts.
int32_t debugDumpModelLooksSane(ModelInstance* instance) {
    if (!instance) return 0;
    const ModelFileHeader* h = instance->header;
    if (!h || !h->root) return 0;
    if (h->rwDataLen > kMaxRwDataBytes || h->matrixCount > kMaxMatrices || h->switchCount > kMaxSwitches) return 0;
    // A model may have no skeleton, but one that is there needs at least one joint.
    if (h->skeleton && (h->skeleton->jointCount < 1 || h->skeleton->jointCount > kMaxMatrices)) return 0;
    // The finite test turns away NaN and infinity; zero and negative scales fail the second test.
    if (!std::isfinite(instance->scale) || !(instance->scale > 0.0f) || instance->scale > kMaxScale) return 0;
    // Missing runtime data is fine only when the header asks for none.
    if (h->rwDataLen != 0 && !instance->rwData) return 0;
    return 1;
}

void debugDumpExecute() {
    const int32_t autoFrame = sw::HALVO_AUTO_DEBUG_DUMP_FRAME.integer(-1);
    // The default of -1 turns the automatic dump off. The comparison is "at or after", so a dump
    // set for frame 300 still happens if the first call comes at frame 302.
    const bool autoDue = !s_autoDumpDone && autoFrame >= 0 && g_frame_count_diag >= autoFrame;
    // Asked before the joint test below, even when the automatic dump is due, so a request in that
    // same call shares the one file.
    const bool asked = debugDumpTakeRequest() != 0;
    if (!autoDue && !asked) return;
    // Set before the write, so an automatic dump that fails is not tried again on the next frame.
    if (autoDue) s_autoDumpDone = true;

    const int32_t n = s_dumpCount++;
    char name[32];
    std::snprintf(name, sizeof name, "halvo_dump_%04d.txt", n);
    // Copied into the static buffer because debugDumpOverlayText keeps handing it out after this
    // call returns.
    std::snprintf(s_dumpPath, sizeof s_dumpPath, "%s", savedirPath(name));
    const int32_t frame = g_frame_count_diag;
    const std::string text = composeDump(frame);
    AtomicFileError err;
    // Started before the write, so the notice runs for a failed dump as well as a saved one.
    s_overlayTimer = kNoticeFrames;
    if (!platformWriteFileAtomicEx(s_dumpPath, text.data(), text.size(), &err)) {
        // A dump the run asked for fails the run; one from the key only shows the notice.
        if (autoDue) platformOutputFailed("[DUMP]", s_dumpPath, platformAtomicFileReason(err));
        // Must follow the failure report above, which still needs the real path; from here on the
        // overlay text is the failure notice.
        std::snprintf(s_dumpPath, sizeof s_dumpPath, "%s", kFailedNotice);
        return;
    }
    std::fprintf(stderr, "[DUMP] Wrote %s at frame %d\n", s_dumpPath, frame);
    std::string title = "HALVO - DUMP SAVED: " + std::string(s_dumpPath) + " (frame " + std::to_string(frame) + ")";
    // A long path can push the title past 300 characters; the cut takes the frame number at the
    // end first.
    if (title.size() > kTitleChars) title.resize(kTitleChars);
    platformSetWindowTitle(title.c_str());
}

void debugDumpOverlayTick() {
    if (s_overlayTimer <= 0) return;
    // The title is put back only on the step from 1 to 0. After that the test above returns early,
    // so other titles are left alone.
    if (--s_overlayTimer == 0) platformSetWindowTitle("ORVEX");
}

int32_t debugDumpOverlayActive() { return s_overlayTimer > 0 ? 1 : 0; }
// Points at the static buffer: empty before the first dump, and overwritten by the next one.
const char* debugDumpOverlayText() { return s_dumpPath; }

// With the count back at zero, the next dump takes the name halvo_dump_0000.txt again. Clearing
// s_autoDumpDone lets the automatic dump run once more if its frame has been reached.
void debugDumpReset() {
    s_dumpCount = 0;
    s_dumpPath[0] = '\0';
    s_overlayTimer = 0;
    s_autoDumpDone = false;
}
