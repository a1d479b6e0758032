// lv_init.cpp -- the stage initialisers that put pools, lists and per-stage state into their starting
// form, the allocations the setup loader asks for, and the clean-up routines of the stage teardown.
#include <cstdio>
#include <cstring>

#include "formats/setup_format.h"
#include "game/chr/chr.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/memp/memp.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/objective/objective.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/setup/setup.h"
#include "game/snd/snd.h"
#include "game/vi/vi.h"

// Puts the level's pools, lists and per-stage variables into their starting form when a stage
// loads, gives the setup loader its guard, inventory and link storage, and stops sounds and frees
// props at teardown. The buffers come from the stage memory bank, so nothing here frees them and
// each load allocates them afresh. Order matters: init_guards and reinit_between_menus empty the
// guard table and the three link lists, so they must run before the loader allocates guards or
// pushes links. The clean-up routines walk the same pools and skip buffers that were never
// allocated.
uint8_t* g_LevelLoadPropSwitch = nullptr;
uint8_t* g_LevelLoadPropLockDoor = nullptr;
uint8_t* g_LevelLoadPropSafeItem = nullptr;

namespace {

constexpr int16_t kNoChunk = -1;
// Written to a chunk's entry 0 at the reset. It differs from the -1 that fills the chunk's other
// entries, so the first entry alone tells a free chunk from one in use.
constexpr int16_t kFreeChunk = -2;
constexpr int32_t kInventoryBaseSlots = 30;
constexpr uint32_t kEmbedmentFree = 1;
constexpr uint8_t kGlobalActionAction = 26;

// Counts elements, not bytes, and returns raw storage on which no constructor has run, so callers
// fill it themselves. The result may be null, and each caller here handles that.
template <class T>
T* allocStage(size_t count) {
    return static_cast<T*>(mempAllocBytesInBank(uint32_t(count * sizeof(T)), MEMP_BANK_STAGE));
}

void stopIfPlaying(SoundState* handle) {
    if (handle && sndGetPlayingState(handle)) sndDeactivate(handle);
}

// Pushes onto the front of a list whose next pointer lies nextAt bytes inside the link's raw
// record; memcpy is used because that offset need not be aligned for a pointer. The old head is
// stored before the head moves, or the link would point at itself. Pushing A and then B gives B,
// A, null.
void pushLink(uint8_t*& head, uint8_t* link, uint32_t nextAt) {
    if (!link) return;
    std::memcpy(link + nextAt, &head, sizeof head);
    head = link;
}

// Takes the pointer by reference so that the effect buffer's own field becomes null and a second
// clean-up passes over it. Freeing comes last because the two calls before it still need the prop.
void freeEffectProp(PropRecord*& prop) {
    if (!prop) return;
    chrpropDelist(prop);
    chrpropDisable(prop);
    chrpropFree(prop);
    prop = nullptr;
}

// Object types the teardown frees for good.
bool freedAtTeardown(uint8_t type) {
    switch (type) {
    case 1: case 3: case 4: case 5: case 6: case 7: case 8: case 10: case 11: case 12: case 13: case 17: case 20:
    case 21: case 36: case 39: case 40: case 41: case 42: case 43: case 45: case 47: return true;
    default: return false;
    }
}

} // namespace

// ---- Per stage -----------------------------------------------------------------------------------

void jointlistPoolReset() {
    auto& pool = pc_render_slot_pool;
    for (int i = 0; i < JOINTLIST_POOL_ENTRIES; ++i) {
        JointListEntry& e = pool[size_t(i)];
        e.instance = nullptr;
        e.node = nullptr;
        e.depth = 0.0f;
        // Links the pool in array order: entry 0 has no previous and the last entry has no next,
        // so entry 5 sits between 4 and 6.
        e.prev = i > 0 ? &pool[size_t(i - 1)] : nullptr;
        e.next = i + 1 < JOINTLIST_POOL_ENTRIES ? &pool[size_t(i + 1)] : nullptr;
    }
    g_jointlistFreeHead = &pool[0];
}

void init_load_objpos_table() {
    difficulty = 1.0f;
    g_OnScreenPropCount = 0;
    // A null in slot 0 with the last pointer on that slot is the empty on-screen list.
    g_OnScreenPropList[0] = nullptr;
    g_LastOnScreenProp = &g_OnScreenPropList[0];
    ptr_obj_pos_list_first_entry = nullptr;
    ptr_obj_pos_list_current_entry = nullptr;
    for (int i = 0; i < PROP_POOL_SIZE; ++i)
        pos_data_entry[i].next = i + 1 < PROP_POOL_SIZE ? &pos_data_entry[i + 1] : nullptr;
    // Holds the head of the chain just built, entry 0, from which all the other pool entries are
    // reached through next.
    ptr_obj_pos_list_final_entry = &pos_data_entry[0];
    alloc_lookup_buffers();
}

void alloc_lookup_buffers() {
    int16_t* lookup = allocStage<int16_t>(PROP_LOOKUP_ENTRIES);
    int16_t* firstChunks = allocStage<int16_t>(PROP_ROOMS);
    int16_t* chunks = allocStage<int16_t>(size_t(PROP_ROOM_CHUNKS) * PROP_ROOM_CHUNK_ENTRIES);
    // A bank that cannot hold them leaves the last buffers in place; its allocator said so.
    if (!lookup || !firstChunks || !chunks) return;
    // The globals change only after all three allocations have succeeded, so old and new buffers
    // are never mixed.
    ptr_list_object_lookup_indices = lookup;
    RoomPropListChunkIndexes = firstChunks;
    RoomPropListChunks = chunks;
    lookup[0] = -1;
    for (int r = 0; r < PROP_ROOMS; ++r) firstChunks[r] = kNoChunk;
    for (int c = 0; c < PROP_ROOM_CHUNKS; ++c) {
        int16_t* chunk = chunks + c * PROP_ROOM_CHUNK_ENTRIES;
        chunk[0] = kFreeChunk;
        for (int k = 1; k < PROP_ROOM_CHUNK_ENTRIES; ++k) chunk[k] = -1;
    }
    // Runs last, with the new buffers installed and filled; the early return above skips it.
    propRoomListsStageStart();
}

void write_monitor_ani_control_blocks() {
    g_MonitorAnimController = g_InitialMonitorAnimController;
    g_UnknownAnimController = g_InitialUnknownAnimController;
    g_TaserAnimController = g_InitialTaserAnimController;
}

void initialize_temp_mine_table() {
    for (WeaponObject*& m : temp_mine_table) m = nullptr;
}

void reinit_between_menus() {
    write_monitor_ani_control_blocks();
    initialize_temp_mine_table();

    alarm_timer = 0;
    ptr_alarm_sfx = nullptr;
    activate_gas_sound_timer = 0;
    toxic_gas_sound_timer = 0.0f;
    gasTimeToFullOpacity = 0.0f;
    gasDoesDamageFlag = 0;
    g_GasSourcePos = {};
    g_GasLastCoughTick = 0;
    g_GasSoundTime = 0.0f;
    ptr_gas_sound = nullptr;
    clock_drawn_flag = 1;
    clock_enable = 0;
    clock_time = 0.0f;
    g_RemoteMineOwnerTriggerFlag = 0;

    // Only the prop link is cleared in these slots. Their other fields keep what the last stage
    // left, so whoever takes a slot has to fill it.
    for (WeaponObject& w : g_WeaponSlots) w.base.prop = nullptr;
    g_NextWeaponSlot = 0;
    for (HatObject& h : g_HatSlots) h.prop = nullptr;
    g_NextHatSlot = 0;
    for (AmmoCrateObject& a : g_AmmoCrates) a.base.prop = nullptr;
    for (ProjectileRecord& p : g_Projectiles) {
        p.flags = PROJECTILE_FREE;
        // The handles are forgotten, not stopped, so a flight sound has to be ended before this
        // runs.
        p.flightSound = nullptr;
        p.flightSound2 = nullptr;
    }
    for (EmbedmentRecord& e : g_Embedments) e.flags = kEmbedmentFree;

    g_LevelLoadPropSwitch = nullptr;
    g_LevelLoadPropLockDoor = nullptr;
    g_LevelLoadPropSafeItem = nullptr;
    bodypartshot = -1;
    g_DifficultyObjectScale1 = 1.0f;
    g_DifficultyObjectScale2 = 1.0f;
    g_AutogunPendingDamageTick = 1.0f;
    g_AutogunDamageScalar = 1.0f;
    g_DifficultyObjectScale3 = 1.0f;
    g_SoloAmmoMultiplier = 1.0f;
}

void init_sound_effects_registers() {
    // The whole slot: a pad or object it followed lay in the previous stage's bank.
    for (AiSoundSlot& s : sfx_related) s = AiSoundSlot{};
}

void init_guards() {
    g_AnimationRate = 1.0f;
    g_AnimationTablePointerCountRelated = 0;
    g_AnimDebugManualStep = 0;
    g_AnimDebugStepPressed = 0;
    g_AnimDebugWords[0] = g_AnimDebugWords[1] = 0;
    show_patrols_flag = 0;
    player1_guardID = 5000;
    // A null table with a zero count makes cleanupGuardData a no-op until the guards are
    // allocated.
    g_ChrSlots = nullptr;
    g_NumChrSlots = 0;
    init_obj_register_difficulty_vals();
}

void init_obj_register_difficulty_vals() {
    objectiveregisters1 = 0;
    g_AiAccuracyModifier = 1.0f;
    g_AiDamageModifier = 1.0f;
    g_AiHealthModifier = 1.0f;
    g_AiReactionSpeed = 1.0f;
    g_SeenTavoRecentlyGuardCount = 0;
}

void bodiesReset(int32_t) {
    for (ChrModelEntry* e = c_item_entries; e->header; ++e) modelResetHeaderRuntimeState(e->header);
    // Empty lists draw nothing rather than divide by zero.
    const uint32_t male = randomGetNext();
    current_random_male_head = num_male_heads > 0 ? int32_t(male % uint32_t(num_male_heads)) : 0;
    const uint32_t female = randomGetNext();
    current_random_female_head = num_female_heads > 0 ? int32_t(female % uint32_t(num_female_heads)) : 0;
    const uint32_t body = randomGetNext();
    current_random_body = num_bodies > 0 ? int32_t(body % uint32_t(num_bodies)) : 0;
}

// Works on the current player, so the caller has to select each player in turn; without one it
// does nothing.
void reinit_gunheld_totaltime() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    r->allGuns = 0;
    for (HeldTimeEntry& e : r->heldTimes) e = HeldTimeEntry{-1, -1, -1};
}

void init_path_table_links() {}

// ---- Called by the setup loader -----------------------------------------------------------------

void alloc_init_GUARDdata_entries(int32_t guards) {
    // Adds ten slots to what the setup asks for and counts a negative request as none: 25 gives
    // 35, and -3 gives 10.
    const int32_t n = (guards > 0 ? guards : 0) + 10;
    g_NumChrSlots = n;
    g_ChrSlots = allocStage<ChrRecord>(size_t(n));
    if (!g_ChrSlots) {
        // The count must go to zero with the null table, since it bounds the loops over the slots.
        g_NumChrSlots = 0;
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        g_ChrSlots[i] = ChrRecord{};
        g_ChrSlots[i].chrnum = -1;
        g_ChrSlots[i].aireturnlist = -1;
    }
}

void alloc_additional_item_slots(int32_t n) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    // A request for 12 gives 42 slots, and a negative one gives the base 30.
    const int32_t count = (n > 0 ? n : 0) + kInventoryBaseSlots;
    r->invSlots = allocStage<InventoryItem>(size_t(count));
    // The count follows the pointer, so a failed allocation reads as an inventory with no slots.
    r->invSlotCount = r->invSlots ? count : 0;
    tavoinvReinitInv();
}

// Each of the three lists keeps its next pointer at its own offset, so a link must be pushed on
// the list that fits its record.
void initSetLevelLoadPropSwitch(uint8_t* link) { pushLink(g_LevelLoadPropSwitch, link, LV_LINK_NEXT_SWITCH); }
void initSetLevelLoadPropLockDoor(uint8_t* link) { pushLink(g_LevelLoadPropLockDoor, link, LV_LINK_NEXT_LOCK); }
void initSetLevelLoadPropSafeItem(uint8_t* link) { pushLink(g_LevelLoadPropSafeItem, link, LV_LINK_NEXT_SAFE_ITEM); }

// Makes one chr for each AI list whose id reaches LV_GLOBAL_LIST_MIN_ID, in two passes: the first
// counts them so that the array fits exactly, the second fills it. The globals are set to empty
// first and to the array only once it is filled, so each early return leaves no active chrs.
void alloc_false_GUARDdata_to_exec_global_action() {
    g_ActiveChrs = nullptr;
    g_ActiveChrsCount = 0;
    const AiListEntry* table = g_CurrentSetup.aiLists;
    int32_t global = 0;
    for (const AiListEntry* e = table; e && e->list; ++e)
        if (e->id >= LV_GLOBAL_LIST_MIN_ID) ++global;
    if (global == 0) return;
    ChrRecord* chrs = allocStage<ChrRecord>(size_t(global));
    if (!chrs) return;
    int32_t n = 0;
    // Needs no null test on the table, because a count above zero has proved that it exists.
    for (const AiListEntry* e = table; e->list; ++e) {
        if (e->id < LV_GLOBAL_LIST_MIN_ID) continue;
        ChrRecord& c = chrs[n++];
        // The template copy comes first, as it would overwrite the fields set below.
        c = global_action_block_temp_buffer;
        c.chrnum = LV_GLOBAL_ACTION_CHRNUM;
        c.ailist = e->list;
        c.action = kGlobalActionAction;
        c.aioffset = 0;
        c.aireturnlist = -1;
    }
    g_ActiveChrs = chrs;
    g_ActiveChrsCount = n;
}

// ---- Clean-up ------------------------------------------------------------------------------------

void cleanupGuardData() {
    for (int32_t i = 0; g_ChrSlots && i < g_NumChrSlots; ++i) {
        ChrRecord& c = g_ChrSlots[i];
        if (!c.model) continue;
        PropRecord* prop = c.prop;
        // The prop is freed only if it is a chr prop that points back at this very slot. Otherwise
        // it may belong to something else, and just the slot is cleared.
        if (prop && prop->type == kPropChr && prop->record == &c) {
            disable_sounds_attached_to_player_then_something(prop);
            chrpropDelist(prop);
            chrpropDisable(prop);
            chrpropFree(prop);
        } else {
            c.model = nullptr;
            c.chrnum = -1;
        }
    }
}

// Has to run before init_sound_effects_registers, which wipes the handles read here.
void cleanupObjectSounds() {
    for (AiSoundSlot& s : sfx_related) stopIfPlaying(s.handle);
}

void cleanupExplosions() {
    g_NumExplosionEntries = 0;
    viShake(0.0f);
    for (int i = 0; g_ExplosionBuffer && i < GUN_EXPLOSIONS; ++i) freeEffectProp(g_ExplosionBuffer[i].prop);
    for (int i = 0; g_SmokeBuffer && i < GUN_SMOKES; ++i) freeEffectProp(g_SmokeBuffer[i].prop);
}

void cleanup_window_pieces() {
    for (int32_t i = 0; ptr_shattered_window_pieces && i < SHATTERED_WINDOW_PIECES_BUFFER_LEN; ++i)
        ptr_shattered_window_pieces[i].age = 0;
}

void cleanup_REMOVED_() {}

void cleanupAlarms() {
    alarmDeactivate();
    check_deactivate_gas_sound();
}

void cleanupObjects(int32_t) {
    PropDef* r = g_CurrentSetup.propDefs;
    while (r && r->type != setupfmt::kPropDefEnd) {
        if (freedAtTeardown(r->type)) objFreePermanently(reinterpret_cast<ObjectRecord*>(r), 1);
        // sizepropdef counts 32-bit words, not bytes, so a size of 10 moves on by 40 bytes. It
        // reads the record after objFreePermanently has had it, so that call must leave the
        // record's type and size readable.
        r = reinterpret_cast<PropDef*>(reinterpret_cast<uint32_t*>(r) + sizepropdef(r));
    }
}

void cleanupObjectives() { objectiveCompleteFlaggedAtCleanup(); }

void cleanupSFXRelated() {
    for (SoundState* h : g_TankSfxState) stopIfPlaying(h);
}

void cleanupplayersoundrelated() {
    for (PlayerRecord* r : g_playerPointers)
        if (r)
            for (HandRecord& h : r->hands) stopIfPlaying(h.fireSound);
}
