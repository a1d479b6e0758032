// tavoview_body.cpp -- the player's third-person body: the scripted camera with the tile under its eye,
// building the body on the player's prop, the stage intro animation, detaching the body and handing
// the view back to first person.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/anim/anim.h"
#include "game/bg/bg.h"
#include "game/chr/chr.h"
#include "game/file/file.h"
#include "game/front/front_rules.h"
#include "game/gun/gun.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/ob/ob.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/ramrom/ramrom.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "game/tex/tex.h"
#include "platform/env/switches.h"

// Gives the current player a visible body for scripted cameras and takes it away again for first
// person. solo_char_load picks body, head and weapon, loads them and hangs a character record on
// the player's prop; the intro preparation calls it and then switches that character to the intro
// animation. Later the body is unlinked from the prop, or the handoff seeds the first-person
// position from the prop and stands any remaining body there. The camera function caches the tile
// under the scripted eye, and the intro code clears that cache to force a new search. One-player
// bodies live in one buffer kept in g_tavoBody, multiplayer ones use the shared model table.
const StageIntroAnim stage_intro_anim_table[STAGE_INTRO_ANIM_ROWS] = {
    {0x5744, 95.0f, -1.0f, 0.02f}, {0x6254, 7.0f, 40.0f, 0.5f}, {0x78C8, 0.0f, -1.0f, 0.5f},
    {0x7AA8, 0.0f, -1.0f, 0.5f},   {0x7C4C, 0.0f, -1.0f, 0.5f}, {0x7D04, 0.0f, -1.0f, 0.5f},
    {0x7F0C, 0.0f, -1.0f, 0.5f},   {0x7FB4, 0.0f, -1.0f, 0.5f}, {0xD89C, 0.0f, -1.0f, 0.5f},
    {0, 0.0f, 0.0f, 0.0f},
};
TavoBodyState g_tavoBody;

namespace {

constexpr uint32_t kBodyFlag = ChrFlag::SNAP_TO_FLOOR;
constexpr float kBodyScale = 0.97f;
constexpr int32_t kAlign = 64;
// The head's header sits inside the model buffer; its file follows on the next 64-byte boundary, so the
// file is never loaded over the header.
constexpr int32_t kHeadHeaderRoom = int32_t((sizeof(ModelFileHeader) + kAlign - 1) / kAlign * kAlign);

// Takes 64 bits so that sums of sizes are not cut before rounding; 65 becomes 128, and 128 stays
// 128.
int32_t roundUp64(int64_t v) { return int32_t((v + kAlign - 1) / kAlign * kAlign); }
// The player's yaw is in degrees and turns the opposite way to the model's, which is in radians:
// 90 becomes 270 degrees, about 4.71.
float bodyYaw(const PlayerRecord* r) { return (360.0f - r->yaw) * gmath::kTwoPi / 360.0f; }

// A record counts as a body only when its own prop link points back to this prop, so callers can
// use the result as the test for whether a body exists.
ChrRecord* propBody(PropRecord* prop) {
    if (!prop || !prop->record) return nullptr;
    auto* chr = static_cast<ChrRecord*>(prop->record);
    return chr->prop == prop ? chr : nullptr;
}

void placeModel(ModelInstance* model, const PropRecord* prop, const PlayerRecord* r) {
    setsuboffset(model, &prop->pos);
    setsubroty(model, bodyYaw(r));
}

// Used when a body load ends, whether it worked or failed, so that a missing body does not leave
// the hands hidden too.
void showHands(PlayerRecord* r) { r->handModelHidden[0] = r->handModelHidden[1] = 0; }

bool sameCoord(const Coord3d& a, const Coord3d& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
int32_t roomOf(const StanTile* t) { return t ? int32_t(t->room) : -1; }

// The room number is needed for the removal, so it is reset to -1 only afterwards.
void deregister(PlayerRecord* r, PropRecord* prop) {
    chrpropDeregisterRoom(prop, r->registeredRoom);
    r->registeredRoom = -1;
}

} // namespace

// Costume picks the body and choice mostly the head. Choices 1 to 3 usually give head 78 and
// others 75, but choice 0 has its own head for costumes 2 and 3: costume 2 gives body 24 with head
// 76 for choice 0, 78 for choice 2 and 75 for choice 5. Costumes 1 and 5 to 8 count choice 0 with
// 1 to 3, and costume 8 changes the body as well from choice 4 on.
void tavoviewSoloBodyAndHead(int32_t costume, int32_t choice, int32_t* body, int32_t* head) {
    const int32_t usual = choice >= 1 && choice <= 3 ? 78 : 75;
    switch (costume) {
    case 1: case 5: case 6: case 7:
        *body = 5;
        *head = choice < 4 ? 78 : 75;
        return;
    case 2:
        *body = 24;
        *head = choice == 0 ? 76 : usual;
        return;
    case 3:
        *body = 22;
        *head = choice == 0 ? 74 : usual;
        return;
    case 4:
        *body = 25;
        *head = usual;
        return;
    case 8:
        *body = choice < 4 ? 5 : 23;
        *head = choice < 4 ? 78 : 75;
        return;
    default:
        *body = 23;
        *head = usual;
        return;
    }
}

namespace {

// Which dedicated allocations the failure switch withholds: bit 0 the buffer, bit 1 the header.
uint32_t allocFailMask() {
    const char* v = sw::HALVO_TAVO_BODY_ALLOC_FAIL.text();
    if (!v) return 0;
    if (!std::strcmp(v, "1") || !std::strcmp(v, "both")) return 3;
    if (!std::strcmp(v, "buffer")) return 1;
    if (!std::strcmp(v, "header")) return 2;
    return 0;
}

} // namespace

void currentPlayerSetViewMode(int32_t mode) {
    if (g_CurrentPlayer) g_CurrentPlayer->viewMode = mode;
}
void currentPlayerSetField00(int32_t mode) { currentPlayerSetViewMode(mode); }

// Stores the scripted camera's eye, look point, up vector, tile and ground point. With viewMode 1
// the tile is searched for from scratch, since a camera can jump anywhere; otherwise it is
// followed by walking across tiles from a known start.
void tavoviewSetCurrentPlayerPosition(Coord3d* eye, Coord3d* lookAt, Coord3d* up, StanTile* tileHint,
                                      Coord3d* posHint) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r || !eye || !lookAt || !up) return;
    // An unchanged camera skips the search, but only while a tile is held. Setting camTile to null
    // therefore forces a new search, and a search that found nothing is repeated on the next call.
    if (r->camTile && sameCoord(*eye, r->camEye) && sameCoord(*lookAt, r->camLookAt) && sameCoord(*up, r->camUp))
        return;
    StanTile* result;
    if (r->viewMode == 1) {
        StanTile* inHintRoom = nullptr;
        StanTile* inAllRooms = nullptr;
        if (tileHint) {
            // A room list of one entry, ended by -1.
            const int32_t rooms[2] = {tileHint->room, -1};
            inHintRoom = stanFindTileBelowPoint(eye, rooms, nullptr);
        }
        if (!inHintRoom) inAllRooms = stanFindTileBelowPoint(eye, nullptr, nullptr);
        float x = eye->x, y = eye->y, z = eye->z;
        StanTile* nearest = stanFindNearestTilePoint(&x, &y, &z, 0.0f);
        // Order of preference: a tile below the eye in the hinted room, one below it in any room,
        // the nearest tile, and last the hint itself. The hinted room comes first so that
        // overlapping rooms do not steal the camera.
        result = inHintRoom ? inHintRoom : inAllRooms ? inAllRooms : nearest ? nearest : tileHint;
        if (sw::HALVO_VERBOSE.on()) {
            std::printf("[FROZEN_ROOM] pos=(%.1f,%.1f,%.1f) hint=%d hint_res=%d global_res=%d nearest=%d final=%d\n",
                        double(eye->x), double(eye->y), double(eye->z), roomOf(tileHint), roomOf(inHintRoom),
                        roomOf(inAllRooms), roomOf(nearest), roomOf(result));
            std::fflush(stdout);
        }
    } else {
        StanTile* walked = tileHint;
        // Without a start position the walk begins and ends at the eye, so the hint tile is taken
        // to lie under it already.
        const Coord3d from = posHint ? *posHint : *eye;
        if (walked && walkTilesBetweenPoints_NoCallback(&walked, from.x, from.z, eye->x, eye->z)) {
            stanTestPointWithinTileBoundsMaybe(walked, eye->x, eye->z);
            result = walked;
        } else if (r->camTile) {
            // The second try walks from the previous camera tile and eye, which is why camTile and
            // camEye must not be overwritten before this point. If it fails too, the result is
            // whatever the first walk left.
            StanTile* again = r->camTile;
            result = walkTilesBetweenPoints_NoCallback(&again, r->camEye.x, r->camEye.z, eye->x, eye->z) ? again
                                                                                                          : walked;
        } else {
            result = walked;
        }
    }
    r->camTile = result;
    r->camEye = *eye;
    r->camLookAt = *lookAt;
    r->camUp = *up;
    // Without a tile the ground point falls back to the eye's own height.
    r->camGroundPos = {eye->x, result ? stanGetPositionYValue(result, eye->x, eye->z) : eye->y, eye->z};
}

namespace {

// What a one-player body load leaves: the buffer and headers, the head's and weapon's places in the
// buffer, and the instance with its slot count.
struct SoloBodyLoad {
    uint8_t* modelBuffer = nullptr;
    ModelFileHeader* bodyHeader = nullptr;
    ModelFileHeader* headHeader = nullptr;
    ModelInstance* instance = nullptr;
    bool dedicated = false;
    // Here room is the buffer's size in bytes, not a room of the level. The starts and ends are
    // byte offsets from modelBuffer, laid out as body file, head header, head file, weapon file.
    int32_t room = 0, headStart = 0, headEnd = 0, weaponOffset = 0, slots = 0;
};

// The one-player body's buffer and header: its own (kept for the run) unless the switch asks for the
// weapon slot's.
void soloBodyBuffers(PlayerRecord* r, TavoBodyState& st, int32_t size, SoloBodyLoad& L) {
    L.dedicated = !sw::HALVO_NO_TAVO_BODY_FIX.present();
    if (L.dedicated) {
        const uint32_t fail = allocFailMask();
        // Allocated once, with the size of the first request. bufferSize remembers that size, and
        // later loads must stay within it whatever size they are given.
        if (!st.buffer && !(fail & 1) && size > 0) {
            st.buffer = static_cast<uint8_t*>(std::calloc(size_t(size), 1));
            st.bufferSize = st.buffer ? size : 0;
        }
        if (!st.header && !(fail & 2)) st.header = static_cast<ModelFileHeader*>(std::calloc(1, sizeof(ModelFileHeader)));
        // A withheld allocation reads as missing even when an earlier load already made it.
        L.modelBuffer = (fail & 1) ? nullptr : st.buffer;
        L.bodyHeader = (fail & 2) ? nullptr : st.header;
    } else {
        L.modelBuffer = r->handModelBuffer[0];
        L.bodyHeader = &r->handItemHeader[0];
    }
}

// Loads the one-player body and head into the buffer and makes the instance; false when the body
// cannot be shown.
bool soloBodyLoad(PlayerRecord* r, TavoBodyState& st, int32_t body, int32_t head, bool headRow, SoloBodyLoad& L) {
    // Both hands are emptied before loading, because the body may take over hand 0's buffer and
    // header, and its weapon uses hand 1's header.
    remove_item_in_hand(1);
    remove_item_in_hand(0);
    if (r->handModelBuffer[1]) texInitPool(&r->handTexturePool[1], r->handModelBuffer[1], size_t(size_item_buffer[1]));
    // Without its own memory the body is skipped rather than loaded over the weapon slot. The
    // message is printed once, but the load is refused each time.
    if (L.dedicated && (!L.bodyHeader || !L.modelBuffer)) {
        const char* missing = !L.bodyHeader && !L.modelBuffer ? "header+buffer" : !L.modelBuffer ? "buffer" : "header";
        if (!st.warnedUnavailable) {
            st.warnedUnavailable = true;
            std::fprintf(stderr,
                         "[TAVOVIEW][RENDER-HEALTH] 1P Tavo viewer body dedicated %s unavailable; failing closed "
                         "(body skipped, NOT aliased onto the GUNRIGHT weapon slot) to avoid intro red-shard "
                         "corruption.\n",
                         missing);
        }
        return false;
    }
    if (!L.bodyHeader || !L.modelBuffer || L.room <= 0) {
        return false;
    }
    if (L.dedicated && (L.bodyHeader == &r->handItemHeader[0] || L.modelBuffer == r->handModelBuffer[0]) &&
        !st.warnedAlias) {
        st.warnedAlias = true;
        std::fprintf(stderr,
                     "[TAVOVIEW][RENDER-HEALTH] Tavo viewer body allocation aliases the GUNRIGHT weapon slot "
                     "(bodyHdr=%p bodyBuf=%p wpnHdr=%p wpnBuf=%p); intro body would corrupt.\n",
                     static_cast<void*>(L.bodyHeader), static_cast<void*>(L.modelBuffer),
                     static_cast<void*>(&r->handItemHeader[0]), static_cast<void*>(r->handModelBuffer[0]));
    }
    const char* bodyFile = c_item_entries[body].fileName;
    *L.bodyHeader = modelStaticHeader(bodyFile);
    load_object_fill_header(L.bodyHeader, bodyFile, L.modelBuffer, uint32_t(L.room));
    // The root stays null when the load failed, so it serves as the success test here and for the
    // head and weapon below.
    if (!L.bodyHeader->root) {
        return false;
    }
    modelCalculateRwDataLen(L.bodyHeader);

    // The head's header goes on the first 64-byte boundary after the body file. A body of 1000
    // bytes puts it at 1024, and the head file follows kHeadHeaderRoom bytes later.
    const int32_t o = roundUp64(get_pc_buffer_remaining_value(bodyFile));
    L.headStart = o + kHeadHeaderRoom;
    int64_t headSize = 0;
    // Checking the head file's start also covers the header, which lies wholly before it.
    if (headRow && L.headStart < L.room) {
        L.headHeader = reinterpret_cast<ModelFileHeader*>(L.modelBuffer + o);
        const char* headFile = c_item_entries[head].fileName;
        *L.headHeader = modelStaticHeader(headFile);
        load_object_fill_header(L.headHeader, headFile, L.modelBuffer + L.headStart, uint32_t(L.room - L.headStart));
        if (L.headHeader->root) {
            modelCalculateRwDataLen(L.headHeader);
            headSize = get_pc_buffer_remaining_value(headFile);
        } else {
            // A head that fails to load is dropped and the body is built without one.
            L.headHeader = nullptr;
        }
    } else if (headRow && !st.warnedHead) {
        st.warnedHead = true;
        std::fprintf(stderr,
                     "[TAVOVIEW] Tavo head sub-buffer offset %d >= body buffer %d; skipping head load to avoid "
                     "heap overrun.\n",
                     L.headStart, L.room);
    }
    L.headEnd = roundUp64(L.headStart + headSize);
    // Slots for body and head together plus 10 more. Both lengths must have been calculated by
    // now.
    const int32_t k = L.bodyHeader->rwDataLen + (L.headHeader ? L.headHeader->rwDataLen : 0) + 10;
    L.slots = k;
    L.instance = static_cast<ModelInstance*>(std::calloc(1, sizeof(ModelInstance)));
    // Eight bytes a slot, rounded up to whole 16-byte blocks: 25 slots need 200 bytes and get 13
    // blocks, 208 bytes.
    uint32_t* rw = k > 0 ? static_cast<uint32_t*>(std::calloc(size_t((k * 8 + 15) / 16), 16)) : nullptr;
    // Either allocation may be the one that failed; freeing null does nothing, so both are
    // released alike.
    if (!L.instance || (k > 0 && !rw)) {
        std::free(L.instance);
        std::free(rw);
        return false;
    }
    animInit(L.instance, L.bodyHeader, rw);
    // The weapon starts past the head with a gap of four bytes a slot plus 192. A head ending at
    // 4096 with 50 slots gives 4488, rounded up to 4544.
    L.weaponOffset = roundUp64(int64_t(L.headEnd) + 4 * int64_t(k) + 192);
    // A table entry that is still empty receives a copy of the header, so both share the same
    // loaded data. An entry already filled is left alone.
    if (!c_item_entries[body].header->root) *c_item_entries[body].header = *L.bodyHeader;
    if (L.headHeader && headRow && !c_item_entries[head].header->root) *c_item_entries[head].header = *L.headHeader;
    return true;
}

// Gives the body its held weapon; a one-player weapon is loaded after the head in the same buffer.
void armBody(PlayerRecord* r, TavoBodyState& st, ChrRecord* chr, int32_t item, bool solo, const SoloBodyLoad& L) {
    // No item, or an item without a model row, leaves the body unarmed.
    const int32_t m = item > 0 ? getPropForHeldItem(uint32_t(item)) : -1;
    if (m >= 0 && m < PROP_MODEL_ROWS) {
        ModelFileHeader* weaponHeader = nullptr;
        bool load = true;
        if (solo) {
            weaponHeader = &r->handItemHeader[1];
            *weaponHeader = modelStaticHeader(PitemZ_entries[m].fileName);
            if (sw::HALVO_TRACE_TAVO_BUF.present())
                std::fprintf(stderr,
                             "[TAVO-BUF] head_start=%d head_end=%d weapon_offset(totalsize)=%d bodyBufSize=%d "
                             "OVERLAP=%d(weapon_offset<head_end)\n",
                             L.headStart, L.headEnd, L.weaponOffset, L.room, L.weaponOffset < L.headEnd ? 1 : 0);
            // The weapon must start at or after the head's end and inside the buffer; otherwise it
            // is left out and the body is still shown.
            if (sw::HALVO_TAVO_WEAPON_BUF_FAIL.on() || L.weaponOffset < 0 || L.weaponOffset >= L.room ||
                L.weaponOffset < L.headEnd) {
                load = false;
                if (!st.warnedWeapon) {
                    st.warnedWeapon = true;
                    std::fprintf(stderr,
                                 "[TAVOVIEW][RENDER-HEALTH] intro weapon skipped: body buffer exhausted "
                                 "(weapon_offset=%d head_end=%d bodyBufSize=%d); Tavo renders unarmed.\n",
                                 L.weaponOffset, L.headEnd, L.room);
                }
            } else {
                load_object_fill_header(weaponHeader, PitemZ_entries[m].fileName, L.modelBuffer + L.weaponOffset,
                                        uint32_t(L.room - L.weaponOffset));
                modelCalculateRwDataLen(weaponHeader);
                load = weaponHeader->root != nullptr;
            }
        }
        // With several players no weapon header has been loaded here, so null is passed.
        if (load) something_with_generating_object(chr, m, item, 0, nullptr, weaponHeader);
    }
}

} // namespace

// Puts a body on the current player's prop, or keeps the one it has. Any failure in the one-player
// load or in building the body ends with the hands shown and no new body.
void solo_char_load() {
    PlayerRecord* r = g_CurrentPlayer;
    PropRecord* prop = r ? r->prop : nullptr;
    if (!prop) return;
    if (ChrRecord* chr = propBody(prop)) {
        // An existing body is stood up and placed again only when it has no animation; one that is
        // playing is not interrupted.
        if (r->bodyModel && !r->bodyModel->anim) {
            chr->chrflags |= kBodyFlag;
            chrlvStartStandAction(chr, 0);
            placeModel(r->bodyModel, prop, r);
        }
        showHands(r);
        return;
    }

    TavoBodyState& st = g_tavoBody;
    const bool solo = getPlayerCount() == 1;
    const int32_t size = size_item_buffer[0];
    SoloBodyLoad L;
    if (solo) soloBodyBuffers(r, st, size, L);
    // Read before the load, which takes the items out of both hands.
    int32_t item = get_item_in_hand_or_watch_menu(0);
    // In the intro the body carries the stage's starting weapon instead of whatever the hand
    // holds. The counter covers a body prepared before the camera mode is the swirl.
    if (g_CameraMode == CAMERA_INTRO_SWIRL || st.loadingIntro > 0) item = starting_weapon[0];

    deregister(r, prop);

    int32_t body, head;
    if (solo) {
        tavoviewSoloBodyAndHead(r->costume, fileGetTavoForCurrentFolder(), &body, &head);
    } else {
        body = get_player_mp_char_body(get_cur_playernum());
        head = get_player_mp_char_head(get_cur_playernum());
    }
    if (body < 0 || body >= CHR_MODEL_ROWS) return;
    // A head number outside the table is not an error; the body is then built without a head
    // header.
    const bool headRow = head >= 0 && head < CHR_MODEL_ROWS;

    // A one-player buffer smaller than the dedicated one was allocated for.
    L.room = L.dedicated ? st.bufferSize : size;
    if (solo) {
        if (!soloBodyLoad(r, st, body, head, headRow, L)) {
            showHands(r);
            return;
        }
    } else {
        L.bodyHeader = c_item_entries[body].header;
        // Shared headers are loaded on first use, so players with the same body or head use one
        // copy.
        if (!L.bodyHeader->root) fileLoad(L.bodyHeader, c_item_entries[body].fileName);
        if (headRow) {
            L.headHeader = c_item_entries[head].header;
            if (!L.headHeader->root) fileLoad(L.headHeader, c_item_entries[head].fileName);
        }
    }

    ModelInstance* model = makeonebody(body, head, L.bodyHeader, L.headHeader, 1, L.instance);
    if (!model) {
        showHands(r);
        return;
    }
    // Building the body re-initialises the instance, which forgets its slot count.
    if (L.instance) L.instance->rwDataCapacity = int16_t(L.slots);
    r->bodyModel = model;
    // Multiplies the scale the model already has, so differences between bodies are kept.
    modelSetScale(model, kBodyScale * model->scale);

    // On failure the body pointer is dropped again. Either way the type is set back to player
    // after the call, so the prop still counts as a player's and not as an ordinary character's.
    if (!init_GUARDdata_with_set_values(prop, model, &prop->pos, bodyYaw(r), prop->floorTile, nullptr)) {
        r->bodyModel = nullptr;
        prop->type = kPropPlayer;
        showHands(r);
        return;
    }
    prop->type = kPropPlayer;
    ChrRecord* chr = static_cast<ChrRecord*>(prop->record);
    chr->chrflags |= kBodyFlag;
    placeModel(model, prop, r);
    // Needs the character record made above, since the weapon is attached to it.
    armBody(r, st, chr, item, solo, L);
    chrlvStartStandAction(chr, 0);
    showHands(r);
}

// Gets the body ready for the intro swirl. It does nothing without a swirl record or while a
// recorded game is being played or recorded.
void tavoviewPrepareNativeTavoIntroChr() {
    PlayerRecord* r = g_CurrentPlayer;
    PropRecord* prop = r ? r->prop : nullptr;
    if (!prop || !g_IntroSwirl || get_is_ramrom_flag() || get_recording_ramrom_flag()) return;
    if (ChrRecord* chr = propBody(prop)) {
        // Already in the intro: the animation is not restarted, the character is only kept awake
        // and the camera tile searched for again.
        if (r->bodyModel && chr->action == uint8_t(ChrAction::TAVOINTRO)) {
            chr->sleep = 0;
            r->camTile = nullptr;
            return;
        }
        // A body left from before may be partly faded; a duration of 0 makes it opaque at once.
        currentPlayerStartChrFade(0.0f, 1.0f);
    }
    // Raised only around the call, to make solo_char_load choose the starting weapon.
    g_tavoBody.loadingIntro += 1;
    solo_char_load();
    g_tavoBody.loadingIntro -= 1;

    // Looked up again because the load may have failed or made a new record.
    ChrRecord* chr = propBody(prop);
    if (!r->bodyModel || !chr) return;
    const int32_t index = g_IntroAnimationIndex;
    // An index from the setup past the table's end plays nothing rather than reading beyond it.
    if (index < 0 || index >= STAGE_INTRO_ANIM_ROWS) return;
    const StageIntroAnim& row = stage_intro_anim_table[index];
    (void)sw::HALVO_INTRO_ANIM_LEGACY_SEED.present();
    // Offsets count from the start of the animation table, and a row with offset 0 starts no
    // animation.
    if (row.offset > 0 && ptr_animation_table) {
        auto* anim = reinterpret_cast<AnimHeader*>(ptr_animation_table + row.offset);
        // Starts three steps of the row's speed into the animation: a start frame of 7 at speed
        // 0.5 begins at 8.5.
        modelSetAnimation(r->bodyModel, anim, 0, row.startFrame + 3.0f * row.speed, row.speed, 0.0f);
        // An end frame of 0 or below sets no end.
        if (row.endFrame > 0.0f) modelSetAnimEndFrame(r->bodyModel, row.endFrame);
    }
    // Must follow the load, which leaves the character in its standing action.
    chr->action = uint8_t(ChrAction::TAVOINTRO);
    chr->sleep = 0;
    r->camTile = nullptr;
}

// Takes the one-player body off the prop so that the first-person view can take over. The links
// are cleared and nothing is freed here.
void maybe_solo_intro_camera_handler() {
    PlayerRecord* r = g_CurrentPlayer;
    PropRecord* prop = r ? r->prop : nullptr;
    if (!propBody(prop) || getPlayerCount() != 1) return;
    // Starts the frame count after which both hands are queued again.
    g_tavoviewForceDisarm = 1;
    prop->record = nullptr;
    r->bodyModel = nullptr;
    deregister(r, prop);
    // The prop joins the room of the player's own tile. Without a tile it stays unregistered, with
    // room -1.
    if (r->stanTile) {
        r->registeredRoom = int16_t(r->stanTile->room);
        chrpropRegisterRoom(prop, r->registeredRoom);
    }
}

// Starts first person from the prop: position, tiles, floor height and smoothing are all seeded
// from it, then any body left is moved to the same spot.
void tavoviewFinalizeNativeFpHandoff() {
    PlayerRecord* r = g_CurrentPlayer;
    PropRecord* p = r ? r->prop : nullptr;
    if (!p) return;
    if (sw::HALVO_VERBOSE.on()) {
        std::printf("[SPAWN_SEED] prop->pos=(%.1f,%.1f,%.1f) prop->stan=%p\n", double(p->pos.x), double(p->pos.y),
                    double(p->pos.z), static_cast<void*>(p->floorTile));
        std::fflush(stdout);
    }
    // All three points start equal, so no old position is left for the view to catch up from.
    r->collisionPos = r->viewTilePoint = r->viewFloorPoint = p->pos;
    r->collisionRadius = 30.0f;
    r->stanTile = r->viewTile = p->floorTile;
    // Only a height of 0 counts as unset; a feet height already found is kept.
    if (r->feetHeight == 0.0f) {
        // A floor found on the prop's tile is the floor even at height 0; the fallbacks are for a prop
        // without one (else the eye's own height would become the feet and the view rise by it).
        const float f = p->floorTile ? stanGetPositionYValue(p->floorTile, p->pos.x, p->pos.z) : 0.0f;
        r->feetHeight = r->floorHeight =
            f != 0.0f || p->floorTile ? f : r->collisionPos.y > 1.0f ? r->collisionPos.y : p->pos.y;
    }
    if (sw::HALVO_DEBUG.present())
        std::fprintf(stderr, "[HLVDBG] CAMERA_HANDOFF field_70=%.3f stanHeight=%.3f propY=%.3f\n", double(r->feetHeight),
                     double(r->floorHeight), double(p->pos.y));
    // A floor at 0 found on the tile is a floor, not a failed seed.
    if (r->feetHeight == 0.0f && p->pos.y != 0.0f && !p->floorTile) {
        std::fprintf(stderr, "[HLVASSERT] field_70 STILL ZERO after seed \xE2\x80\x94 propY=%.3f\n", double(p->pos.y));
        std::fflush(stderr);
        if (sw::HALVO_ASSERT_ON_FAIL.present()) std::abort();
    }
    // The accumulator holds the height divided by 0.17, so that 0.17 times it gives the feet
    // height back: a height of 34 is stored as 200.
    r->floorEaseAcc = r->feetHeight / 0.17f;
    p->type = kPropPlayer;
    invalidateRoomMatrices();
    ChrRecord* chr = propBody(p);
    // A character still in the intro or just created is put into the standing action. One doing
    // anything else keeps its action and is only moved.
    if (chr && chr->model &&
        (chr->action == uint8_t(ChrAction::TAVOINTRO) || chr->action == uint8_t(ChrAction::INIT))) {
        chr->chrflags |= kBodyFlag;
        chrlvStartStandAction(chr, 0);
        chr->sleep = 0;
        placeModel(chr->model, p, r);
    } else if (chr && chr->model) {
        placeModel(chr->model, p, r);
    } else if (r->bodyModel) {
        // A body model without a character record can still be placed, but has no action to
        // change.
        placeModel(r->bodyModel, p, r);
    }
}
