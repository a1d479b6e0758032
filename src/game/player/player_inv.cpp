// player_inv.cpp -- the current player's inventory: the sorted circle of slots from the stage's slot pool,
// adding and removing, key flags, weapon cycling, the watch page's entries, text overrides and the
// held-time table behind the favourite weapon.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/setup_format.h"
#include "game/gun/gun.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/player/player_local.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"

// tavoinvAddTextOverride links these records where they lie and writes their next field, so the
// struct has to match the size of the converted record.
static_assert(sizeof(TextOverride) == setupfmt::pcBytes(37), "the override is the converted setup record");

namespace {

constexpr uint8_t kObjKey = 4, kObjWeapon = 8;
// Ids 1 to 32 are the ones the all-guns flag grants, and they fill the first 32 page rows. A held
// single above 32 is passed over when cycling.
constexpr int32_t kLastWeapon = 32;
constexpr int32_t kTitleKeyItem = 61, kTitleKeyModel = 248, kVelmGun = 19;
// Props on the watch page: a weapon collected as a prop, or an object not marked to stay off it.
constexpr uint32_t kObjFlag2NotListed = 0x00040000;

// A null slot marks a free entry. The key is the slot's address, so one array can serve the slots
// of several players.
struct KeyFlagEntry {
    InventoryItem* slot;
    uint32_t flags;
};
KeyFlagEntry s_PortInvKeyFlagCache[INV_KEY_CACHE_ENTRIES];

// The pool and cache overflow lines, once per stage each.
LogBudget s_poolLines{LogArea::Game, "inv_pool_full", 1};
LogBudget s_cacheLines{LogArea::Game, "inv_key_cache_full", 1};

// Reads g_CurrentPlayer without a test, so the caller has to know there is one, as takeSlot does.
void poolFull(const char* what) {
    if (s_poolLines.take(g_SetupGeneration))
        std::fprintf(stderr, "[INV] the inventory's %d slots are all taken: %s not recorded\n",
                     int(g_CurrentPlayer->invSlotCount), what);
}

struct Key {
    int32_t first, second;
};
// Strictly lower: equal keys answer false, which stops the sort in front of an equal entry.
bool lower(Key a, Key b) { return a.first < b.first || (a.first == b.first && a.second < b.second); }

// A prop being placed sorts after every prop already in the list.
Key keyOf(const InventoryItem* s, bool placing) {
    switch (s->type) {
    // The second key of -1 puts a single before the pairs of its item: (5, -1) comes before (5,
    // 5).
    case INV_SINGLE: return {s->weaponId, -1};
    case INV_PAIR: return {s->weaponId, s->leftWeaponId};
    // Both values lie above the item table's ids, so props follow the weapons. The prop being
    // placed has 2000 against 1000 for those listed, so it moves past them; with equal keys it
    // would stop in front and reverse the pickup order.
    case INV_PROP: return {placing ? 2000 : 1000, -1};
    default: return {-1, -1};
    }
}

InventoryItem* head() { return g_CurrentPlayer ? g_CurrentPlayer->invHead : nullptr; }

// The object of an object, door or weapon prop (other props hold other records).
ObjectRecord* objectOf(const PropRecord* prop) {
    if (!prop || !prop->record) return nullptr;
    if (prop->type != kPropObject && prop->type != kPropDoor && prop->type != kPropWeapon) return nullptr;
    return static_cast<ObjectRecord*>(prop->record);
}
// Both the prop type and the object type are tested before the cast, because a weapon prop alone
// does not prove the record has the longer weapon layout.
WeaponObject* weaponOf(const PropRecord* prop) {
    ObjectRecord* obj = prop && prop->type == kPropWeapon ? objectOf(prop) : nullptr;
    return obj && obj->type == kObjWeapon ? reinterpret_cast<WeaponObject*>(obj) : nullptr;
}
// An overload on props, unrelated to the sort key above; it answers null for anything but an
// object prop holding a key record.
const KeyObject* keyOf(const PropRecord* prop) {
    ObjectRecord* obj = prop && prop->type == kPropObject ? objectOf(prop) : nullptr;
    return obj && obj->type == kObjKey ? reinterpret_cast<const KeyObject*>(obj) : nullptr;
}

// One lap from the head, testing each slot once. A predicate that returns false throughout turns
// this into a plain walk, which the count and the key flags use. The predicate must not unlink its
// slot, since s->next is read after it.
template <typename Pred>
InventoryItem* findSlot(Pred pred) {
    InventoryItem* h = head();
    if (!h) return nullptr;
    InventoryItem* s = h;
    do {
        if (pred(s)) return s;
        s = s->next;
    } while (s != h);
    return nullptr;
}

InventoryItem* takeSlot(const char* what) {
    InventoryItem* s = tavoinvGetNextAvailItem();
    if (!s && g_CurrentPlayer) poolFull(what);
    return s;
}

// The fields are filled in before the insertion because the sort reads type and ids to find the
// slot's place.
void addSlot(InventoryItem* s, int32_t type, int32_t right, int32_t left, PropRecord* prop) {
    s->type = type;
    s->weaponId = right;
    s->leftWeaponId = left;
    s->prop = prop;
    tavoinvInsertItem(s);
}

// Key flags of a carried key object, kept by slot in the shared cache.
void recordKeyFlags(InventoryItem* slot, uint32_t flags) {
    KeyFlagEntry* free = nullptr;
    for (KeyFlagEntry& e : s_PortInvKeyFlagCache) {
        if (e.slot == slot) {
            e.flags = flags;
            if (flags == 0) e.slot = nullptr;
            return;
        }
        // The first gap is only remembered, and the search goes on, since the slot's own entry may
        // lie further along after earlier ones were released.
        if (!e.slot && !free) free = &e;
    }
    if (flags == 0) return;
    if (free) {
        *free = {slot, flags};
    } else if (s_cacheLines.take(g_SetupGeneration)) {
        // A full cache does not lose the flags: tavoinvGetHeldKeyFlags reads the key object of a
        // slot that has no entry.
        std::fprintf(stderr, "[INV] the key-flag cache's %d entries are all taken: flags 0x%X read from the key\n",
                     INV_KEY_CACHE_ENTRIES, unsigned(flags));
    }
}

bool isOnePlayer() { return getPlayerCount() == 1; }
bool canDual(int32_t item) { return tavowalkItemCheckBitflags(item, ITEM_FLAG_DUAL) != 0; }
bool hasAmmo(int32_t item) { return tavowalkItemHasAmmo(item) != 0; }

// A left of 0 means a single weapon. The scans return singles as {id, 0} although their slots
// store -1 as the left id.
struct Selection {
    int32_t right, left;
    bool operator==(const Selection&) const = default;
};

// One lap of the list for the first entry `pick` takes, forwards from the head or backwards from the
// last slot.
template <typename Pick>
bool scan(bool forward, Pick pick, Selection* out) {
    InventoryItem* h = head();
    if (!h) return false;
    InventoryItem* s = forward ? h : h->prev;
    for (;;) {
        if (pick(s, out)) return true;
        // The end test comes after the pick and before the step, so the last slot of the lap is
        // tried too and a list of one slot is tried once.
        if (s == (forward ? h->prev : h)) return false;
        s = forward ? s->next : s->prev;
    }
}

// The list is sorted, so the first entry above the current selection is the next one. With 5, (5,
// 5) and 7 held, {5, 0} goes to {5, 5}, then to {7, 0}, then wraps to {5, 0}.
Selection scanForward(Selection at, bool ammoOnly) {
    auto pick = [ammoOnly](Selection from) {
        return [from, ammoOnly](const InventoryItem* s, Selection* out) {
            if (s->type == INV_SINGLE) {
                const int32_t i = s->weaponId;
                if (i > kLastWeapon || i <= from.right || (ammoOnly && !hasAmmo(i))) return false;
                *out = {i, 0};
                return true;
            }
            if (s->type != INV_PAIR) return false;
            const int32_t r = s->weaponId, l = s->leftWeaponId;
            if (!(r > from.right || (r == from.right && l > from.left))) return false;
            // Ammo for either hand is enough to keep a pair selectable.
            if (ammoOnly && !hasAmmo(r) && !hasAmmo(l)) return false;
            *out = {r, l};
            return true;
        };
    };
    Selection k = at;
    // With ammoOnly there is no wrap: if nothing further on has ammo, the selection comes back
    // unchanged.
    if (scan(true, pick(at), &k) || ammoOnly) return k;
    // Wrap to the first selectable entry; a list without one leaves the selection as it was.
    return scan(true, pick({-1, -1}), &k) ? k : at;
}

// The mirror of scanForward: walking from the last slot, the first entry below the current
// selection is the previous one.
Selection scanBackward(Selection at, bool ammoOnly) {
    auto pick = [ammoOnly](Selection from) {
        return [from, ammoOnly](const InventoryItem* s, Selection* out) {
            if (s->type == INV_SINGLE) {
                const int32_t i = s->weaponId;
                // The same id is accepted when a left weapon is held, so {5, 5} steps back to the
                // single {5, 0} before any lower id.
                if (i > kLastWeapon || !(i < from.right || (i == from.right && from.left > 0))) return false;
                if (ammoOnly && !hasAmmo(i)) return false;
                *out = {i, 0};
                return true;
            }
            if (s->type != INV_PAIR) return false;
            const int32_t r = s->weaponId, l = s->leftWeaponId;
            if (!(r < from.right || (r == from.right && l < from.left))) return false;
            if (ammoOnly && !hasAmmo(r) && !hasAmmo(l)) return false;
            *out = {r, l};
            return true;
        };
    };
    Selection k = at;
    if (scan(false, pick(at), &k) || ammoOnly) return k;
    // The wrap starts above the item table's ids, so it lands on the last selectable entry of the
    // list.
    return scan(false, pick({1000, 1000}), &k) ? k : at;
}

// Ids run in a ring of 1 to 32, and a value outside it enters at 1: 32, 0 and 40 all give 1.
int32_t nextId(int32_t i) { return i >= kLastWeapon || i < 1 ? 1 : i + 1; }
// The same ring backwards, where a value outside it enters at 32: 1, 0 and 40 all give 32.
int32_t prevId(int32_t i) { return i <= 1 || i > kLastWeapon ? kLastWeapon : i - 1; }

// The all-guns step to the next id; with ammoOnly the first id with ammo, or K once the walk reaches it.
Selection nextIdStep(Selection at, Selection k, bool ammoOnly) {
    if (!ammoOnly) return {nextId(at.right), 0};
    int32_t i = nextId(at.right);
    // The count bounds the walk to one lap, which matters when k.right is an id the ring does not
    // reach, such as 0.
    for (int32_t n = 0; n < kLastWeapon; ++n, i = nextId(i)) {
        if (hasAmmo(i)) return {i, 0};
        if (i == k.right) return k;
    }
    return k;
}

// Merges the list's next selection k with the steps all guns allows: an id, its pair with itself
// if it can be dual in a one-player game, then the next id. With 5 dual and k {7, 0}, {5, 0} goes
// to {5, 5} and then to {6, 0}.
Selection allGunsForward(Selection at, Selection k, bool ammoOnly) {
    const int32_t r = at.right, l = at.left;
    if (isOnePlayer() && canDual(r) && l < r) {
        // Without ammo for r the matching pair is skipped. A held pair with the same right weapon
        // still goes first, since scanForward has found ammo for one of its hands.
        if (ammoOnly && !hasAmmo(r)) return k.right == r && k.left != l ? k : nextIdStep(at, k, ammoOnly);
        // The matching pair is next unless the list offers one that sorts at or before it: from
        // {5, 0} a held {5, 3} goes first, while {5, 9} waits until after {5, 5}.
        if (k.right != r || k.left > r) return {r, r};
        return k.left != l ? k : nextIdStep(at, k, ammoOnly);
    }
    // Held pairs with the same right weapon are used up before the id advances. The test on left
    // rejects a k that is the current selection itself.
    return k.right == r && k.left != l ? k : nextIdStep(at, k, ammoOnly);
}

// The mirror of allGunsForward. With 5 dual in a one-player game and k {3, 0}, {6, 0} goes to {5,
// 5} and then to {5, 0}.
Selection allGunsBackward(Selection at, Selection k, bool ammoOnly) {
    const int32_t r = at.right, l = at.left;
    // With a left weapon in hand there is still a step back within the same id, so the candidate
    // stays at r; otherwise it is the id before.
    int32_t p = l != 0 ? r : prevId(r);
    if (p != k.right) {
        bool take = !ammoOnly;
        // With ammoOnly the candidate walks down to the first id with ammo. It stops at k.right,
        // because from there the list's own selection competes with it.
        for (int32_t n = 0; ammoOnly && n < kLastWeapon; ++n) {
            if (hasAmmo(p)) {
                take = true;
                break;
            }
            p = prevId(p);
            if (p == k.right) break;
        }
        if (take) {
            if (!isOnePlayer() || !canDual(p)) return {p, 0};
            if (p != r) return {p, p};
            // From a pair sorted after the matching one, such as {5, 9}, the matching pair {5, 5}
            // comes first; from {5, 5} itself the single is left.
            return l > p ? Selection{p, p} : Selection{p, 0};
        }
        if (p != k.right) return k;
    }
    // Here the candidate has the same right weapon as k. The matching pair wins only if it lies
    // between k and the current selection: from {6, 0} with k {5, 0} and 5 dual, the result is {5,
    // 5}.
    if (isOnePlayer() && canDual(p) && (!ammoOnly || hasAmmo(p)) && (p != r || l > p) && k.left < p) return {p, p};
    return k;
}

bool listedProp(const InventoryItem* s) {
    if (s->type != INV_PROP) return false;
    ObjectRecord* obj = objectOf(s->prop);
    if (!obj) return false;
    // A carried weapon prop gets a row only when it has a text override, while an ordinary object
    // gets one unless its flag says otherwise. Doors are refused.
    if (s->prop->type == kPropWeapon) return (obj->runtimeflags & OBJ_RUNTIME_TEXT_OVERRIDE) != 0;
    return s->prop->type == kPropObject && !(obj->flags2 & kObjFlag2NotListed);
}
// Entries after the all-guns rows: singles above 32 then; every single without the flag.
bool pageEntry(const InventoryItem* s, bool allGuns) {
    // Under all guns the 32 fixed rows already show ids 1 to 32, so listing those singles would
    // show them twice. Pairs pass neither test and have no row.
    if (s->type == INV_SINGLE) return !allGuns || s->weaponId > kLastWeapon;
    return listedProp(s);
}

// What a page index stands for: the item whose table values it takes, and the override of its texts.
struct PageItem {
    int32_t item;
    const TextOverride* override;
};
// Slots are tried first. Under all guns, tavoinvGetItemByIndex answers null for rows 0 to 31,
// which then become ids 1 to 32: row 0 is item 1, and row 32 is the first listed slot.
PageItem resolve(int32_t n) {
    const PlayerRecord* r = g_CurrentPlayer;
    if (!r) return {0, nullptr};
    if (const InventoryItem* s = tavoinvGetItemByIndex(n)) {
        if (s->type == INV_PROP) {
            const TextOverride* o = tavoinvGetTextbyObj(objectOf(s->prop));
            return {o ? o->weaponId : 0, o};
        }
        if (s->type == INV_SINGLE) return {s->weaponId, tavoinvGetTextbyWeaponID(s->weaponId)};
        return {0, nullptr};
    }
    if (r->allGuns && n >= 0 && n < kLastWeapon) return {n + 1, tavoinvGetTextbyWeaponID(n + 1)};
    return {0, nullptr};
}

// The item tables hold ids 0 to 88; an override may name any id, which then shows nothing.
bool inTable(int32_t item) { return item >= 0 && item < ITEM_COUNT; }

const char* pageText(int32_t n, int32_t TextOverride::*field, const char* (*table)(int32_t)) {
    const PageItem p = resolve(n);
    // A text id of 0 leaves that one text to the item table, looked up under the override's weapon
    // id, so an override may replace only some of the texts.
    if (p.override && p.override->*field != 0) return langGet(TextId(p.override->*field));
    return inTable(p.item) ? table(p.item) : nullptr;
}
int32_t pageNumber(int32_t n, float (*table)(int32_t)) {
    const PageItem p = resolve(n);
    return inTable(p.item) ? int32_t(table(p.item)) : 0;
}

const char* pickupText(const TextOverride* o) {
    return o && o->pickupText != 0 ? langGet(TextId(o->pickupText)) : nullptr;
}

// A free slot, padding included: the state hash reads the slot's bytes, and assigning a temporary
// can copy stack leftovers into the padding.
void invFreeSlot(InventoryItem* slot) {
    std::memset(slot, 0, sizeof *slot);
    slot->type = INV_FREE;
}

} // namespace

// ---- List maintenance ----

void tavoinvReinitInv() {
    // The whole cache is emptied, whichever player is current and even without one.
    for (KeyFlagEntry& e : s_PortInvKeyFlagCache) e = {nullptr, 0};
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    for (int32_t i = 0; r->invSlots && i < r->invSlotCount; i++) invFreeSlot(&r->invSlots[i]);
    r->invHead = nullptr;
    r->equippedItemIndex = 0;
    // The override list is only dropped, not freed; its records belong to whoever added them and
    // have to be added again.
    r->textOverrides = nullptr;
}

// The slot found is not reserved: it counts as free until its type is set, so a second call before
// that returns the same slot.
InventoryItem* tavoinvGetNextAvailItem() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r || !r->invSlots) return nullptr;
    for (int32_t i = 0; i < r->invSlotCount; i++)
        if (r->invSlots[i].type == INV_FREE) return &r->invSlots[i];
    return nullptr;
}

void tavoinvInsertItem(InventoryItem* slot) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r || !slot) return;
    if (InventoryItem* h = r->invHead) {
        // The slot goes between the last slot and the head, which closes the circle on both sides.
        slot->next = h;
        slot->prev = h->prev;
        h->prev->next = slot;
        h->prev = slot;
    } else {
        // A lone slot points to itself, which is how tavoinvRemoveItem recognises the last one.
        slot->next = slot->prev = slot;
    }
    // The slot has to become the head before the sort, which moves it forwards only and so must
    // start in front of all the others.
    r->invHead = slot;
    tavoinvSortInv(slot);
}

// Expects the other slots to be in order already and carries this one past each lower key. Placing
// 5 in front of 3 and 7 swaps it with 3, makes 3 the head and stops at 7.
void tavoinvSortInv(InventoryItem* slot) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r || !slot) return;
    const Key key = keyOf(slot, true);
    for (;;) {
        InventoryItem* n = slot->next;
        // When the next slot is the head, this slot is last; going on would carry it round the
        // circle.
        if (n == r->invHead || !lower(keyOf(n, false), key)) return;
        if (slot == r->invHead) r->invHead = n;
        // Take the slot out and put it back after n.
        slot->prev->next = n;
        // With two slots, slot->prev is n itself. The write before this has then made n->next
        // point to n, and the writes below rely on that to close the circle again, so their order
        // matters.
        n->prev = slot->prev;
        slot->next = n->next;
        slot->prev = n;
        n->next->prev = slot;
        n->next = slot;
    }
}

void tavoinvRemoveItem(InventoryItem* slot) {
    PlayerRecord* r = g_CurrentPlayer;
    // A free slot has null links, so unlinking one would follow a null pointer.
    if (!r || !slot || slot->type == INV_FREE) return;
    if (slot->next == slot) {
        r->invHead = nullptr;
    } else {
        slot->prev->next = slot->next;
        slot->next->prev = slot->prev;
        if (r->invHead == slot) r->invHead = slot->next;
    }
    for (KeyFlagEntry& e : s_PortInvKeyFlagCache) {
        if (e.slot == slot) {
            e = {nullptr, 0};
            break;
        }
    }
    // This clears the links too, so a caller walking the list has to fetch next before the
    // removal.
    invFreeSlot(slot);
}

// ---- Adding and removing ----

int32_t tavoinvAddInvItem(int32_t item) {
    if (!g_CurrentPlayer || tavoinvHasInvItem(item)) return 0;
    if (InventoryItem* s = takeSlot("an item")) addSlot(s, INV_SINGLE, item, -1, nullptr);
    // Returns 0 for a weapon all guns already provides, although a slot is still taken for it. The
    // unsigned compare covers 1 to 32 in one test, as an item of 0 wraps to a huge value.
    return g_CurrentPlayer->allGuns && uint32_t(item - 1) < uint32_t(kLastWeapon) ? 0 : 1;
}

int32_t tavoinvAddDoublesInvItem(int32_t right, int32_t left) {
    if (!g_CurrentPlayer || tavoinvHasDualWeapon(right, left)) return 0;
    if (InventoryItem* s = takeSlot("a pair")) addSlot(s, INV_PAIR, right, left, nullptr);
    return 1;
}

int32_t tavoinvAddPropToInv(PropRecord* prop) {
    if (!g_CurrentPlayer) return 0;
    // A pickup that cannot be recorded must stay in the world: a key taken here would be gone for good.
    InventoryItem* s = takeSlot("a picked-up object");
    if (!s) return 0;
    s->type = INV_PROP;
    s->weaponId = s->leftWeaponId = 0;
    s->prop = prop;
    const KeyObject* key = keyOf(prop);
    // Runs for every prop: one that is not a key passes 0, which drops any entry still held for
    // this slot.
    recordKeyFlags(s, key ? key->keyflags : 0);
    tavoinvInsertItem(s);
    return 1;
}

// Adds the weapon as a single and, for a linked pair, the pair at the second pickup. Picking up a
// right-hand 5 writes 5 into its partner and unlinks both; the left-hand partner then finds that
// number and adds the pair (5, 5).
int32_t tavoinvAddWeaponByProp(PropRecord* prop) {
    WeaponObject* w = weaponOf(prop);
    if (!w) return 0;
    const int32_t item = w->weaponnum;
    const int32_t added = tavoinvAddInvItem(item);
    const bool leftHand = (w->base.flags & OBJFLAG_LEFT_HAND) != 0;
    if (WeaponObject* partner = w->dualweapon) {
        // The first of a linked pair: the pair waits for the partner's pickup.
        const int32_t other = partner->weaponnum;
        // Nothing is added for the pair yet; the result tells whether it would be new to the
        // player. The left-hand flag decides which id counts as the right one.
        const int32_t result = leftHand ? !tavoinvHasDualWeapon(other, item) : !tavoinvHasDualWeapon(item, other);
        partner->dualweaponnum = int8_t(item);
        partner->dualweapon = nullptr;
        w->dualweapon = nullptr;
        return result;
    }
    // A negative number means no partner was picked up before, so the result of adding the single
    // stands.
    if (w->dualweaponnum >= 0) {
        const int32_t other = w->dualweaponnum;
        return leftHand ? tavoinvAddDoublesInvItem(other, item) : tavoinvAddDoublesInvItem(item, other);
    }
    return added;
}

ObjectRecord* tavoinvRemovePropWeaponByID(int32_t item) {
    InventoryItem* h = head();
    if (!h) return nullptr;
    // The lap starts after the head and tests the head last. Only the first match is removed.
    InventoryItem* s = h->next;
    for (;;) {
        const WeaponObject* w = s->type == INV_PROP ? weaponOf(s->prop) : nullptr;
        if (w && w->weaponnum == item) {
            // The object is fetched before the removal, which clears the slot's prop pointer.
            ObjectRecord* obj = objectOf(s->prop);
            tavoinvRemoveItem(s);
            return obj;
        }
        if (s == h) return nullptr;
        s = s->next;
    }
}

// Removes each matching single and carried weapon prop. Pairs that contain the item stay in the
// list.
void tavoinvRemoveItemByID(int32_t item) {
    InventoryItem* h = head();
    if (!h) return;
    InventoryItem* s = h->next;
    for (;;) {
        // Both values are taken before the removal, which clears the slot. As the head is visited
        // last, h stays linked until the final step and still ends the lap when other slots go.
        InventoryItem* next = s->next;
        const bool last = s == h;
        const WeaponObject* w = s->type == INV_PROP ? weaponOf(s->prop) : nullptr;
        if ((s->type == INV_SINGLE && s->weaponId == item) || (w && w->weaponnum == item)) tavoinvRemoveItem(s);
        if (last) return;
        s = next;
    }
}

// ---- Queries ----

InventoryItem* tavoinvGetInvItem(int32_t item) {
    return findSlot([item](const InventoryItem* s) { return s->type == INV_SINGLE && s->weaponId == item; });
}
int32_t tavoinvHasInvItem(int32_t item) { return tavoinvGetInvItem(item) ? 1 : 0; }

// The hands are not interchangeable: (5, 3) does not match a request for (3, 5).
InventoryItem* tavoinvGetDualWeapon(int32_t right, int32_t left) {
    return findSlot([right, left](const InventoryItem* s) {
        return s->type == INV_PAIR && s->weaponId == right && s->leftWeaponId == left;
    });
}
int32_t tavoinvHasDualWeapon(int32_t right, int32_t left) { return tavoinvGetDualWeapon(right, left) ? 1 : 0; }

int32_t tavoinvItemAvailable(int32_t item) {
    if (g_CurrentPlayer && g_CurrentPlayer->allGuns && item >= 1 && item <= kLastWeapon) return 1;
    return tavoinvHasInvItem(item);
}

int32_t tavoinvItemAvailableForHand(int32_t right, int32_t left) {
    // Under all guns, a weapon paired with itself is decided by its dual flag and the player count
    // alone; the list is consulted for other pairs.
    if (g_CurrentPlayer && g_CurrentPlayer->allGuns && right <= kLastWeapon && right == left)
        return isOnePlayer() && canDual(right) ? 1 : 0;
    return tavoinvHasDualWeapon(right, left);
}

bool tavoinvHasPropInInv(PropRecord* prop) {
    return findSlot([prop](const InventoryItem* s) { return s->type == INV_PROP && s->prop == prop; }) != nullptr;
}

int32_t tavoinvIsAliveWithFlag() {
    if (!g_CurrentPlayer || g_CurrentPlayer->isDead) return 0;
    return tavoinvHasInvItem(ITEM_TOKEN);
}
int32_t tavoinvHasVelmGun() { return tavoinvHasInvItem(kVelmGun); }

// One sign is enough: ammo for the item, the item in or requested for either hand, a single in the
// list, or a carried prop with its model or weapon number.
int32_t tavoinvHasHLVKey() {
    if (sw::HALVO_FORCE_QUELLSPAR_KEY.boolean(0)) return 1;
    const PlayerRecord* r = g_CurrentPlayer;
    if (!r) return 0;
    if (get_ammo_count_for_weapon(kTitleKeyItem) > 0) return 1;
    for (int h = 0; h < 2; ++h)
        if (r->handModelItem[h] == kTitleKeyItem || r->hands[h].requestedItem == kTitleKeyItem) return 1;
    if (tavoinvHasInvItem(kTitleKeyItem)) return 1;
    return findSlot([](const InventoryItem* s) {
               if (s->type != INV_PROP) return false;
               const ObjectRecord* obj = objectOf(s->prop);
               const WeaponObject* w = weaponOf(s->prop);
               return (obj && obj->modelnum == kTitleKeyModel) || (w && w->weaponnum == kTitleKeyItem);
           }) != nullptr
               ? 1
               : 0;
}

uint32_t tavoinvGetHeldKeyFlags() {
    const char* forced = sw::HALVO_FORCE_KEYFLAGS.text();
    // Base 0 lets the switch be written in hex or decimal, so 0x10 and 16 are the same. The forced
    // flags are added to the carried ones.
    uint32_t held = forced && *forced ? uint32_t(std::strtoul(forced, nullptr, 0)) : 0u;
    findSlot([&held](const InventoryItem* s) {
        if (s->type != INV_PROP) return false;
        for (const KeyFlagEntry& e : s_PortInvKeyFlagCache) {
            if (e.slot == s && e.flags != 0) {
                held |= e.flags;
                return false;
            }
        }
        // Reached when the slot has no cached flags, as for a key picked up while the cache was
        // full.
        if (const KeyObject* key = keyOf(s->prop)) held |= key->keyflags;
        return false;
    });
    return held;
}

// Every requested bit has to be held: 0x6 against a held 0x2 leaves 0x4 and fails. A request of 0
// succeeds.
bool tavoinvCheckHasKeyFlags(uint32_t flags) { return (flags & ~tavoinvGetHeldKeyFlags()) == 0; }

// ---- Cycling ----

void tavoinvCycleForward(int32_t* right, int32_t* left, int32_t ammoOnly) {
    const Selection at{*right, *left};
    Selection k = scanForward(at, ammoOnly != 0);
    if (g_CurrentPlayer && g_CurrentPlayer->allGuns) k = allGunsForward(at, k, ammoOnly != 0);
    *right = k.right;
    *left = k.left;
}

void tavoinvCycleBackward(int32_t* right, int32_t* left, int32_t ammoOnly) {
    const Selection at{*right, *left};
    Selection k = scanBackward(at, ammoOnly != 0);
    if (g_CurrentPlayer && g_CurrentPlayer->allGuns) k = allGunsBackward(at, k, ammoOnly != 0);
    *right = k.right;
    *left = k.left;
}

// ---- The watch inventory page ----

int32_t tavoinvCountTotalItemsInInv() {
    const PlayerRecord* r = g_CurrentPlayer;
    if (!r) return 0;
    const bool allGuns = r->allGuns != 0;
    int32_t count = allGuns ? kLastWeapon : 0;
    findSlot([&count, allGuns](const InventoryItem* s) {
        count += pageEntry(s, allGuns) ? 1 : 0;
        return false;
    });
    return count;
}

InventoryItem* tavoinvGetItemByIndex(int32_t n) {
    const PlayerRecord* r = g_CurrentPlayer;
    if (!r || n < 0) return nullptr;
    const bool allGuns = r->allGuns != 0;
    if (allGuns) {
        if (n < kLastWeapon) return nullptr;
        n -= kLastWeapon;
    }
    // n drops only at slots that have a row, because the right-hand side runs only for those. For
    // n = 1 the first row lowers it to 0 and the second one matches.
    return findSlot([&n, allGuns](const InventoryItem* s) { return pageEntry(s, allGuns) && n-- == 0; });
}

// Returns an item id rather than a text, and 0 when the index stands for nothing.
int32_t tavoinvGetTextbyInvIndex(int32_t n) { return resolve(n).item; }
const char* tavoinvGetNameByIndex(int32_t n) {
    return pageText(n, &TextOverride::shortName, get_ptr_short_watch_text_for_item);
}
const char* tavoinvGetLongNameByIndex(int32_t n) {
    return pageText(n, &TextOverride::longName, get_ptr_long_watch_text_for_item);
}
const char* tavoinvGetFirstTitlebyIndex(int32_t n) {
    return pageText(n, &TextOverride::firstTitle, get_ptr_first_title_line_item);
}
const char* tavoinvGetSecondTitlebyIndex(int32_t n) {
    return pageText(n, &TextOverride::secondTitle, get_ptr_second_title_line_item);
}
int32_t tavoinvGet45AngleForIndex(int32_t n) { return pageNumber(n, get_45_degree_angle_0); }
int32_t tavoinvGetDifferent45AngleForIndex(int32_t n) { return pageNumber(n, get_45_degree_angle); }
int32_t tavoinvGetHoffsetForIndex(int32_t n) {
    return pageNumber(n, get_horizontal_offset_on_solo_watch_menu_for_item);
}
int32_t tavoinvGetVoffsetForIndex(int32_t n) { return pageNumber(n, get_vertical_offset_on_solo_watch_menu_for_item); }
int32_t tavoinvGetDepthForIndex(int32_t n) {
    return pageNumber(n, get_depth_offset_solo_watch_menu_inventory_page_for_item);
}
int32_t tavoinvGetVposWatchForIndex(int32_t n) {
    return pageNumber(n, get_vertical_position_solo_watch_menu_main_page_for_item);
}
int32_t tavoinvGetHposWatchForIndex(int32_t n) {
    return pageNumber(n, get_lateral_position_solo_watch_menu_main_page_for_item);
}
int32_t tavoinvGetDepthWatchForIndex(int32_t n) { return pageNumber(n, get_depth_on_solo_watch_menu_page_for_item); }
int32_t tavoinvGetXrotWatchForIndex(int32_t n) { return pageNumber(n, get_xrotation_solo_watch_menu_for_item); }
int32_t tavoinvGetYrotWatchForIndex(int32_t n) { return pageNumber(n, get_yrotation_solo_watch_menu_for_item); }

int32_t tavoinvGetCurEquippedItem() { return g_CurrentPlayer ? g_CurrentPlayer->equippedItemIndex : 0; }
void tavoinvSetCurEquippedItem(int32_t n) {
    if (g_CurrentPlayer) g_CurrentPlayer->equippedItemIndex = n;
}

// Takes the first row whose item is in the right hand. Without a match the index stays at 0, the
// first row.
void tavoinvDetermineEquippedItem() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    r->equippedItemIndex = 0;
    const int32_t right = getCurrentPlayerWeaponId(0);
    const int32_t count = tavoinvCountTotalItemsInInv();
    for (int32_t n = 0; n < count; ++n) {
        if (tavoinvGetTextbyInvIndex(n) == right) {
            r->equippedItemIndex = n;
            return;
        }
    }
}

// ---- Text overrides ----

void tavoinvAddTextOverride(TextOverride* record) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r || !record) return;
    record->next = r->textOverrides;
    r->textOverrides = record;
}

TextOverride* tavoinvGetTextbyObj(ObjectRecord* object) {
    for (TextOverride* o = g_CurrentPlayer ? g_CurrentPlayer->textOverrides : nullptr; o; o = o->next)
        if (o->object == object) return o;
    return nullptr;
}

TextOverride* tavoinvGetTextbyWeaponID(int32_t item) {
    for (TextOverride* o = g_CurrentPlayer ? g_CurrentPlayer->textOverrides : nullptr; o; o = o->next)
        if (o->objectRef == 0 && o->weaponId == item) return o;
    return nullptr;
}

const char* tavoinvGetActivatedTextObject(ObjectRecord* object) { return pickupText(tavoinvGetTextbyObj(object)); }
const char* tavoinvGetActivatedTextWeapon(int32_t item) { return pickupText(tavoinvGetTextbyWeaponID(item)); }

// ---- Favourite weapon ----

void tavoinvIncrementHeldTime(int32_t right, int32_t left) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r || !tavowalkItemCheckBitflags(right, ITEM_FLAG_FAVOURITE)) return;
    if (!tavowalkItemCheckBitflags(left, ITEM_FLAG_FAVOURITE)) left = 0;
    HeldTimeEntry* fewest = &r->heldTimes[0];
    for (HeldTimeEntry& e : r->heldTimes) {
        // A negative count marks an unused entry. The search ends at the first one, so entries
        // fill from the front.
        if (e.ticks < 0) {
            e = {right, left, g_ClockTimer};
            return;
        }
        if (e.rightItem == right && e.leftItem == left) {
            e.ticks += g_ClockTimer;
            return;
        }
        // When the table is full and has no match, the entry with the fewest ticks gives way: of
        // 40, 12 and 30 the 12 is replaced, and the newcomer starts from this frame's ticks.
        if (e.ticks < fewest->ticks) fewest = &e;
    }
    *fewest = {right, left, g_ClockTimer};
}

// The answer is in the two out parameters, both 0 when there is no player or no entry in use; the
// return value is 0 in each case.
int32_t tavoinvGetWeaponOfChoice(int32_t* right, int32_t* left) {
    *right = *left = 0;
    const PlayerRecord* r = g_CurrentPlayer;
    if (!r) return 0;
    int32_t best = -1;
    for (const HeldTimeEntry& e : r->heldTimes) {
        // Starting from -1 skips unused entries but accepts a count of 0. On a tie the earlier
        // entry stays.
        if (e.ticks <= best) continue;
        best = e.ticks;
        *right = e.rightItem;
        *left = e.leftItem;
    }
    return 0;
}

// Changing the flag shifts the page rows by 32, so an index obtained before the change may stand
// for another entry afterwards.
void tavoinvSetAllGunsFlag(int32_t flag) {
    if (g_CurrentPlayer) g_CurrentPlayer->allGuns = flag;
}
int32_t tavoinvGetAllGunsFlag() { return g_CurrentPlayer ? g_CurrentPlayer->allGuns : 0; }
