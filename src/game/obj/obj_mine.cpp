// obj_mine.cpp -- the armed proximity mines and what sets them off, the remote-detonation request, the
// searches for a thrown weapon among the live props, and the ammo-crate records.
#include "game/chr/chr.h"
#include "game/music/music.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/snd/snd.h"

// Arms proximity mines in a fixed table and sets them off by writing zero to their timer when a
// position comes close enough. The guard check feeds chr positions through the same range test
// that other callers can use directly. Remote detonation only records a request bit for the
// current player and plays a sound. The weapon searches walk the live prop list and its children
// with bounded steps, and the crate allocator hands out a free record or reclaims one from a crate
// in use.
WeaponObject* temp_mine_table[PROP_MINE_SLOTS];
AmmoCrateObject g_AmmoCrates[PROP_AMMO_CRATES];

namespace {

constexpr float kMineTriggerReach2 = 62500.0f; // 250 units
constexpr int16_t kRemoteTriggerSound = 243;
// Set on a weapon that a search must pass over.
constexpr uint32_t kRuntimeNotFindable = 0x80000000u;

WeaponObject* weaponOf(PropRecord* prop) {
    if (prop->type != kPropWeapon) return nullptr;
    return static_cast<WeaponObject*>(prop->record);
}

// Depth first over a prop and its descendants; `budget` bounds the whole search against looped links.
WeaponObject* findUnder(int32_t item, PropRecord* prop, int32_t* budget) {
    // The decrement comes last, so records refused by the pool tests cost no budget.
    if (!propIsPoolRecord(prop) || propIsOnFreeList(prop) || --*budget < 0) return nullptr;
    WeaponObject* w = weaponOf(prop);
    if (w && w->weaponnum == item) return w;
    for (PropRecord* child = prop->child; child && child != prop; child = child->next) {
        // A child that names another parent shows the sibling chain has left this prop, so the
        // walk ends.
        if (child->parent != prop) break;
        if (WeaponObject* found = findUnder(item, child, budget)) return found;
        if (*budget < 0) break;
    }
    return nullptr;
}

} // namespace

// Takes the first empty slot; with a full table the mine goes unrecorded. Add a mine once, since
// duplicates are not looked for and removal clears one slot.
void add_obj_to_temp_proxmine_table(WeaponObject* mine) {
    for (WeaponObject*& slot : temp_mine_table)
        if (!slot) {
            slot = mine;
            return;
        }
}

void remove_obj_from_temp_proxmine_table(WeaponObject* mine) {
    for (WeaponObject*& slot : temp_mine_table)
        if (slot == mine) {
            // Gaps may stay in the table because the range test skips null slots.
            slot = nullptr;
            return;
        }
}

void detonate_proxmine_In_range(const Coord3d* pos) {
    for (WeaponObject* mine : temp_mine_table) {
        // Only a timer of exactly 1 can be tripped, so a mine already set to 0 is not touched
        // again.
        if (!mine || mine->timer != 1) continue;
        const Coord3d& at = mine->base.runtimepos;
        const float dx = at.x - pos->x, dy = at.y - pos->y, dz = at.z - pos->z;
        // Squared distances avoid a root: offsets (150, 0, 200) give 22500 + 40000 = 62500, which
        // is not below the limit, so that mine stays armed.
        if (dx * dx + dy * dy + dz * dz < kMineTriggerReach2) mine->timer = 0;
    }
}

void check_guard_detonate_proxmine() {
    for (int32_t i = 0; g_ChrSlots && i < g_NumChrSlots; ++i) {
        ChrRecord* chr = &g_ChrSlots[i];
        if (!chr->model || !(chr->hidden & ChrHiddenFlag::ACTIVE_LAST_FRAME)) continue;
        Coord3d at;
        chrlvGetPatrolPercentOrPosition(chr, &at);
        detonate_proxmine_In_range(&at);
    }
}

void trigger_remote_mine_detonation() {
    // One bit per player, ORed in so that requests from several players can stand together; player
    // 2 sets 4.
    g_RemoteMineOwnerTriggerFlag |= 1 << get_cur_playernum();
    sndPlaySfxTagged(g_musicSfxBufferPtr, kRemoteTriggerSound, nullptr, __FILE__, __LINE__);
}

WeaponObject* check_if_entry_is_collectable(int32_t item, PropRecord* prop) {
    int32_t budget = PROP_POOL_SIZE;
    return findUnder(item, prop, &budget);
}

WeaponObject* weaponFindThrown(int32_t item) {
    int32_t steps = 0;
    for (PropRecord* p = ptr_obj_pos_list_current_entry; p && steps < PROP_POOL_SIZE; p = p->next, ++steps) {
        if (!propIsPoolRecord(p)) break;
        WeaponObject* w = weaponOf(p);
        if (w && w->weaponnum == item) {
            if (!(w->base.runtimeflags & kRuntimeNotFindable)) return w;
            // A passed-over match also skips its own children.
            continue;
        }
        int32_t children = 0;
        for (PropRecord* child = p->child; child && child != p && children < PROP_CHILD_WALK_STEPS;
             child = child->next, ++children) {
            if (!propIsPoolRecord(child) || child->parent != p) break;
            WeaponObject* found = check_if_entry_is_collectable(item, child);
            if (!found) continue;
            if (!(found->base.runtimeflags & kRuntimeNotFindable)) return found;
            // A passed-over match among the children ends this prop's child walk; the outer loop
            // goes on to the next prop.
            break;
        }
    }
    return nullptr;
}

AmmoCrateObject* ammocrateAllocate() {
    for (AmmoCrateObject& crate : g_AmmoCrates)
        if (!crate.base.prop) return &crate;
    // Reads prop without a null test, which holds only because the loop above has already returned
    // a crate that had none.
    const auto loose = [](const AmmoCrateObject& c) {
        return !(c.base.runtimeflags & OBJ_RUNTIME_FLYING) && !(c.base.state & OBJSTATE_RESPAWNABLE) &&
               !c.base.prop->parent;
    };
    AmmoCrateObject* taken = nullptr;
    for (AmmoCrateObject& crate : g_AmmoCrates)
        if (loose(crate) && !(crate.base.prop->flags & PROPFLAG_ONSCREEN)) {
            taken = &crate;
            break;
        }
    // Second choice: a loose crate in view. If none is loose either, the result is null and the
    // caller must cope.
    if (!taken)
        for (AmmoCrateObject& crate : g_AmmoCrates)
            if (loose(crate)) {
                taken = &crate;
                break;
            }
    if (taken) objFree(&taken->base, 1, 0);
    return taken;
}
