// obj_pickup.cpp -- pickups: whether the current player collects an object by walking over it, what
// collecting each object type gives (inventory, ammo, armour) and the texts and sounds that go with it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/front/front_rules.h"
#include "game/gun/gun.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_trace.h"
#include "game/snd/snd.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "platform/boot/crash.h"

namespace {

constexpr uint8_t kTypeKey = 4, kTypeAmmoClip = 7, kTypeWeapon = 8, kTypeAmmoBox = 20, kTypeArmour = 21;
constexpr int32_t kFlagScenario = 2, kVelmGunScenario = 3;
constexpr int32_t kItemRemoteMine = 29, kItemDetonator = 30, kItemRocket = 86, kItemFlag = 88;
constexpr int32_t kPropWeaponMaxItem = 32;
constexpr int16_t kSfxKey = 229, kSfxAmmoBox = 234, kSfxArmour = 81;

constexpr TextId kTextPickedUp = 41984, kTextKey = 42044, kTextArmour = 42045, kTextArmourMp = 42046,
                 kTextOther = 42047, kTextPlural = 42002;

// xz2 is a squared horizontal distance, compared without a square root, while y is a plain height
// difference. A 350 unit reach is therefore stored as 350 * 350 = 122500, but a height of 500
// stays 500.
struct Reach {
    float xz2, y;
};
constexpr Reach kReachNear = {10000.0f, 200.0f};   // 100 units
constexpr Reach kReachMagnet = {122500.0f, 500.0f}; // 350 units
// The comparison with this is strict, so a count of 59 still has the near reach and 60 is the
// first with the wide one.
constexpr int32_t kMagnetFullTicks = 59;
constexpr int32_t kSightPropTypes = 2;
constexpr float kSightBand = 30.0f;

// These types are collected by walking over them unless a flag forbids it. Any other type needs a
// flag that allows it, so adding a type here reverses its default.
bool isPickupType(uint8_t type) {
    return type == kTypeKey || type == kTypeAmmoClip || type == kTypeWeapon || type == kTypeAmmoBox ||
           type == kTypeArmour;
}
bool validAmmoType(int32_t type) { return type >= 0 && type < AMMO_TYPES; }
// A type outside the table counts as not full, and the range check comes first so that the two
// lookups are not made with a bad index.
bool ammoAtMaximum(int32_t type) {
    return validAmmoType(type) && check_cur_player_ammo_amount_in_inventory(type) >= get_max_ammo_for_type(type);
}
int32_t players() { return getPlayerCount(); }
bool solo() { return players() == 1; }

void playSfx(int16_t sound) { sndPlaySfxTagged(g_musicSfxBufferPtr, sound, nullptr, __FILE__, __LINE__); }

// Ammo per pickup by ammo type, a clip's and a weapon's; the listed types are scaled in solo play.
int32_t baseAmmo(int32_t type, bool weapon, bool* listed) {
    *listed = true;
    switch (type) {
    case 1: case 2: case 3: return 10;
    case 4: case 12: return 5;
    case 11: return weapon ? 3 : 1;
    case 13: return 3;
    case 14: return 4;
    // Clearing listed exempts these types from solo scaling, so a multiplier below 1 cannot
    // truncate their single unit to 0.
    default: *listed = false; return 1;
    }
}
int32_t pickupAmmo(int32_t type, bool weapon) {
    bool listed = false;
    const int32_t amount = baseAmmo(type, weapon, &listed);
    // The cast drops the fraction: 5 units at a multiplier of 1.5 make 7.5 and give 7. A result of
    // 0 gives nothing, because the code that adds ammo ignores amounts below 1.
    return listed && solo() ? int32_t(float(amount) * g_SoloAmmoMultiplier) : amount;
}

// The inventory items that come with an ammo type (up to two, 0 none).
void itemsOfAmmo(int32_t type, int32_t items[2]) {
    // Both slots are cleared first, so a type with one item or none leaves zeros that the caller's
    // loop skips.
    items[0] = items[1] = 0;
    switch (type) {
    case 5: items[0] = 26; break;
    case 7: items[0] = 29, items[1] = 30; break;
    case 8: items[0] = 28; break;
    case 9: items[0] = 27; break;
    case 10: items[0] = 3; break;
    case 16: items[0] = 33; break;
    case 20: items[0] = 47; break;
    case 21: items[0] = 48; break;
    case 22: items[0] = 61; break;
    case 23: items[0] = 34; break;
    case 29: items[0] = 88; break;
    default: break;
    }
}

// Text must already be terminated and must point to a buffer of OBJ_PICKUP_TEXT_BYTES, since the
// limit is taken from that constant and not from the caller. A null word adds nothing.
void append(char* text, const char* word) {
    if (!word) return;
    const size_t used = std::strlen(text);
    if (used + 1 >= size_t(OBJ_PICKUP_TEXT_BYTES)) return;
    // strncat writes its terminator after the copied characters, so one byte is held back for it.
    // A word that is too long is cut short and the message stays terminated.
    std::strncat(text, word, size_t(OBJ_PICKUP_TEXT_BYTES) - 1 - used);
}
void appendText(char* text, TextId id) { append(text, langGet(id)); }

// The ammo name's own word (0 none) for the types that take the plural word after it.
TextId ammoNameWord(int32_t type) {
    switch (type) {
    case 4: return 41990;
    case 5: return 41993;
    case 6: return 41995;
    case 7: return 41996;
    case 8: return 41997;
    case 9: return 41998;
    case 11: return 41994;
    case 12: return 41991;
    case 13: return 41992;
    case 14: return 42003;
    case 15: return 42004;
    case 16: return 42005;
    case 17: return 42006;
    case 18: return 42007;
    case 20: return 42011;
    case 21: return 42012;
    case 22: return 42013;
    case 23: return 42015;
    case 29: return 42014;
    // Types 1 to 3, 10 and 19 have no entry because apped_text_ammotype builds their names itself.
    // For 0 the caller appends no name.
    default: return 0;
    }
}

// Reached only for items that itemUsesAmmoText turns down, so those have no case here. An unlisted
// item gets the last, general word.
TextId weaponWord(int32_t item) {
    switch (item) {
    case 2: return 42016;
    case 4: return 42017;
    case 5: return 42018;
    case 6: return 42019;
    case 7: return 42020;
    case 8: return 42021;
    case 9: return 42022;
    case 10: return 42023;
    case 11: return 42024;
    case 12: return 42025;
    case 13: return 42026;
    case 14: return 42027;
    case 15: return 42028;
    case 16: return 42029;
    case 17: return 42030;
    case 18: return 42033;
    case 19: return 42034;
    case 20: return 42038;
    case 21: return 42039;
    case 22: return 42035;
    case 24: return 42031;
    case 25: return 42032;
    case 35: return 42036;
    case 36: return 42037;
    case 81: return 42040;
    case 82: return 42041;
    case 83: return 42042;
    default: return 42043;
    }
}

// Items whose pickup text is the ammo text of their ammo type.
bool itemUsesAmmoText(int32_t item) {
    return item == 3 || (item >= 26 && item <= 29) || item == 33 || item == 34 || item == 47 || item == 48 ||
           item == 61 || (item >= 86 && item <= 88);
}

// Thrown items that are pickups only once spent (timer -1).
bool itemIsArmable(int32_t item) {
    switch (item) {
    case 26: case 87: case 27: case 28: case 29: case 33: case 34: case 47: case 48: return true;
    default: return false;
    }
}

// The language text is looked up only when the object brings no text of its own. With show at 0
// nothing is displayed.
void showText(int32_t show, const char* override, TextId fallback) {
    if (show) hudmsgBottomShow(override ? override : langGet(fallback));
}

// Turns down items still in use first, then accepts whatever would gain the player something: a
// new item, ammo that fits or the second weapon of a pair.
bool weaponCollectable(WeaponObject* w) {
    const int32_t item = w->weaponnum;
    // A timer of 0 or more means the item is still live, and one flagged for freeing on the next
    // tick is on its way out. Neither may be handed over.
    if (itemIsArmable(item) && (w->timer >= 0 || (w->base.runtimeflags & OBJ_RUNTIME_FREE_NEXT_TICK))) return false;
    if (item == kItemRocket && (w->base.runtimeflags & OBJ_RUNTIME_FLYING)) return false;
    const int32_t type = get_ammo_type_for_weapon(item);
    // The order matters: a type of 0 or less stops the test before the ammo lookup. An item
    // already owned goes on to the pair test only when its ammo is full.
    if (!tavoinvHasInvItem(item) || type <= 0 || !ammoAtMaximum(type)) return true;
    // Nothing to gain but the other half of a dual pair.
    int32_t partner = -1;
    // A linked partner object takes precedence over the stored number. The number serves when
    // there is no link, and a negative one means that the weapon has no partner.
    if (w->dualweapon) partner = w->dualweapon->weaponnum;
    else if (w->dualweaponnum >= 0) partner = w->dualweaponnum;
    if (partner < 0) return false;
    // The left-hand item is passed second. A left-hand item 5 with partner 4 asks for the pair (4,
    // 5), and the right-hand one of the same pair asks for (4, 5) too, so both halves get the same
    // answer.
    const bool left = (w->base.flags & OBJFLAG_LEFT_HAND) != 0;
    return !(left ? tavoinvHasDualWeapon(partner, item) : tavoinvHasDualWeapon(item, partner));
}

// The quantity slot k of a box adds to the reserve of: slot 1 holds type 1 as well.
int32_t boxSlotType(int32_t k) { return k == 1 ? 1 : k + 1; }

// One filled slot with room in its reserve is enough. The whole box is then used up, including
// what does not fit.
bool boxCollectable(AmmoBoxObject* box) {
    if ((box->base.state & OBJSTATE_DESTROYED) && objGetDestroyedLevel(&box->base) != 0) return false;
    for (int32_t k = 0; k < 13; ++k)
        if (box->ammo[k].quantity > 0 && !ammoAtMaximum(boxSlotType(k))) return true;
    return false;
}

// Armour must be stronger than what the player has now; an equal strength is left lying.
bool armourCollectable(BodyArmourObject* armour) {
    if (armour->armourstrength <= get_TAVOdata_watch_armor()) return false;
    if (players() > 1) {
        const int32_t scenario = get_scenario();
        if (scenario == kFlagScenario && tavoinvIsAliveWithFlag()) return false;
        if (scenario == kVelmGunScenario && tavoinvHasVelmGun()) return false;
    }
    return true;
}

// The type byte decides which record layout the pointer is cast to, so a case must match its
// structure. Types without a case, keys among them, have no condition of their own.
bool typeAllows(ObjectRecord* o) {
    switch (o->type) {
    case kTypeWeapon: return weaponCollectable(reinterpret_cast<WeaponObject*>(o));
    case kTypeAmmoClip: return !ammoAtMaximum(int32_t(reinterpret_cast<AmmoClipObject*>(o)->ammotype));
    case kTypeAmmoBox: return boxCollectable(reinterpret_cast<AmmoBoxObject*>(o));
    case kTypeArmour: return armourCollectable(reinterpret_cast<BodyArmourObject*>(o));
    default: return true;
    }
}

// The two halves are joined as string literals around the result text. Arguments must follow in
// that order: frame and model, any extra values, then the nine of the tail. The xz field is the
// squared distance, so 10000.000 means 100 units.
#define COLLECT_TEST_HEAD "frame=%d event=collect_test obj=%d result="
#define COLLECT_TEST_TAIL "xz=%.3f y=%.3f magnet=%d player=(%.2f,%.2f,%.2f) obj=(%.2f,%.2f,%.2f)"

// Adds the weapon's ammo, with its ammo text unless the weapon's own text was shown.
void collectWeaponAmmo(ObjectRecord* o, int32_t show, bool textShown) {
    const int32_t item = reinterpret_cast<WeaponObject*>(o)->weaponnum;
    const int32_t type = get_ammo_type_for_weapon(item);
    const int32_t amount = ammo_collected_from_weapon(o);
    if (amount <= 0 || !validAmmoType(type)) return;
    const int32_t reserve = check_cur_player_ammo_amount_in_inventory(type), maximum = get_max_ammo_for_type(type);
    if (reserve >= maximum) return;
    // The reserve stops at the maximum, but the text is given the full amount: with 95 held, a
    // limit of 100 and 10 collected, the reserve becomes 100 and the text is built for 10.
    give_cur_player_ammo(type, std::min(reserve + amount, maximum));
    if (show && !textShown) display_text_when_ammo_collected(type, amount);
}

// Ends the paths where the object itself now belongs to the inventory, so the caller must not free
// it.
int32_t success(ObjectRecord* o) {
    objInteractTracePrintf("collect success objtype=%d collectType=%d", o->type, OBJ_COLLECT_TO_INVENTORY);
    return OBJ_COLLECT_TO_INVENTORY;
}

} // namespace

// ---- Amounts ----

int32_t get_ammo_in_magazine(ObjectRecord* clip) {
    // The record must be an ammo clip, because the cast is not checked. The false selects the clip
    // amounts, which differ from a weapon's for type 11: 1 instead of 3.
    return pickupAmmo(int32_t(reinterpret_cast<AmmoClipObject*>(clip)->ammotype), false);
}

int32_t ammo_collected_from_weapon(ObjectRecord* weapon) {
    // The flag wins over the table. Without it even an unknown ammo type yields 1, so the caller
    // has to check the type separately.
    if (weapon->flags & OBJFLAG_NO_AMMO) return 0;
    return pickupAmmo(get_ammo_type_for_weapon(reinterpret_cast<WeaponObject*>(weapon)->weaponnum), true);
}

// ---- Sounds ----

void set_sound_effect_for_ammo_collection(int32_t type) {
    // A type without a case is collected silently.
    switch (type) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 11: case 12: case 13: case 14: case 15: case 17: case 18:
    case 19: case 22: case 29: playSfx(234); break;
    case 7: case 8: case 9: case 16: case 20: case 21: case 23: playSfx(235); break;
    case 10: playSfx(233); break;
    default: break;
    }
}

void set_sound_effect_for_weapontype_collection(int32_t item) {
    switch (item) {
    case 2: case 3: playSfx(233); break;
    case 22: playSfx(242); break;
    case 27: case 28: case 29: case 33: case 34: case 47: case 48: playSfx(235); break;
    case 26: case 86: case 87: playSfx(234); break;
    default: playSfx(232); break;
    }
}

// ---- Texts ----

void append_text_picked_up(char* text) { appendText(text, kTextPickedUp); }

// Types 1 to 3 and 23 use the same word for any count, while the other listed types have a
// separate one for a count of 1. Types in no group add nothing.
void append_text_ammo_amount_word(char* text, int32_t type, int32_t count) {
    if ((type >= 4 && type <= 14) || (type >= 17 && type <= 21)) appendText(text, count == 1 ? 41986 : 41985);
    else if ((type >= 1 && type <= 3) || type == 23) appendText(text, 41985);
    else if (type == 15 || type == 16) appendText(text, count == 1 ? 41987 : 41985);
    else if (type == 22 || type == 29) appendText(text, count == 1 ? 41988 : 41985);
}

// Word order depends on the type: type 10 puts its count-dependent word last, type 19 puts it
// first, and types 1 to 3 have one fixed name. The rest take a name and, above 1, the plural word.
void apped_text_ammotype(char* text, int32_t type, int32_t count) {
    if (type >= 1 && type <= 3) {
        appendText(text, 41989);
    } else if (type == 10) {
        appendText(text, 41999);
        appendText(text, count == 1 ? 42000 : 42001);
    } else if (type == 19) {
        appendText(text, count == 1 ? 42009 : 42010);
        appendText(text, 42008);
    } else {
        if (const TextId word = ammoNameWord(type)) appendText(text, word);
        if (count > 1) appendText(text, kTextPlural);
    }
}

// Text is overwritten and must hold OBJ_PICKUP_TEXT_BYTES. For type 4 and count 5 with two
// players, the usual layout joins 41984, 41985, 41990 and 42002, then a full stop and newline.
// With three players the first two drop out.
void prepare_ammo_type_collection_text(char* text, int32_t type, int32_t count) {
    text[0] = '\0';
    const bool few = players() < 3;
    // This layout puts the name before the picked-up words and leaves out the amount word.
    if (j_text_trigger) {
        apped_text_ammotype(text, type, count);
        if (few) append_text_picked_up(text);
        append(text, "\n");
    } else {
        if (few) {
            append_text_picked_up(text);
            append_text_ammo_amount_word(text, type, count);
        }
        apped_text_ammotype(text, type, count);
        append(text, ".\n");
    }
}

void display_text_when_ammo_collected(int32_t type, int32_t count) {
    char text[OBJ_PICKUP_TEXT_BYTES];
    prepare_ammo_type_collection_text(text, type, count);
    hudmsgBottomShow(text);
}

void generate_language_specific_text_for_weapon(char* text, int32_t item) {
    if (itemUsesAmmoText(item)) {
        // The count of 1 selects the singular forms, whatever amount of ammo the weapon brings.
        prepare_ammo_type_collection_text(text, get_ammo_type_for_weapon(item), 1);
        return;
    }
    text[0] = '\0';
    const bool few = players() < 3;
    if (!j_text_trigger && few) append_text_picked_up(text);
    appendText(text, weaponWord(item));
    if (j_text_trigger && few) {
        const size_t n = std::strlen(text);
        // A weapon word may end in a newline. It is removed so that the picked-up words follow on
        // the same line, and a newline is then added at the very end.
        if (n > 0 && text[n - 1] == '\n') text[n - 1] = '\0';
        append_text_picked_up(text);
        append(text, "\n");
    }
}

void display_text_for_weapon_in_lower_left_corner(int32_t item) {
    char text[OBJ_PICKUP_TEXT_BYTES];
    generate_language_specific_text_for_weapon(text, item);
    hudmsgBottomShow(text);
}

// ---- Ammo ----

void add_ammo_to_inventory(int32_t type, int32_t amount, int32_t playSound, int32_t showText) {
    // The range is checked before the lookups, yet a bad type is still traced with zeros before
    // the function gives up.
    const bool valid = validAmmoType(type);
    const int32_t reserve = valid ? check_cur_player_ammo_amount_in_inventory(type) : 0;
    const int32_t maximum = valid ? get_max_ammo_for_type(type) : 0;
    objInteractTracePrintf("add_ammo type=%d amount=%d cur=%d max=%d", type, amount, reserve, maximum);
    // A full reserve ends everything here: no text, no sound and no items from itemsOfAmmo.
    if (!valid || amount < 1 || reserve >= maximum) return;
    give_cur_player_ammo(type, std::min(reserve + amount, maximum));
    if (showText) display_text_when_ammo_collected(type, amount);
    if (playSound) set_sound_effect_for_ammo_collection(type);
    int32_t items[2];
    itemsOfAmmo(type, items);
    // Ammo that is itself an item also has to appear in the inventory. Type 7, for example, adds
    // items 29 and 30.
    for (int32_t item : items)
        if (item) tavoinvAddInvItem(item);
}

// ---- Collecting ----

int32_t collect_or_interact_object(PropRecord* prop, int32_t show) {
    auto* o = prop ? static_cast<ObjectRecord*>(prop->record) : nullptr;
    if (!o) return OBJ_COLLECT_NONE;
    // These three values are read only for the trace. Each is taken only when the type matches its
    // record; otherwise a neutral value is printed.
    const int32_t detail = o->type == kTypeWeapon ? reinterpret_cast<WeaponObject*>(o)->weaponnum : 255;
    const uint32_t keyflags = o->type == kTypeKey ? reinterpret_cast<KeyObject*>(o)->keyflags : 0;
    const float armour = o->type == kTypeArmour ? reinterpret_cast<BodyArmourObject*>(o)->armourstrength : 0.0f;
    objInteractTracePrintf("collect begin prop=%p type=%d objtype=%d show=%d runtime=0x%08x detail=%d "
                           "keyflags=0x%08x amount=%.4f",
                           static_cast<void*>(prop), prop->type, o->type, show, o->runtimeflags, detail, keyflags,
                           double(armour));
    // A missing player counts as dead, which also keeps the code below from running without one. A
    // clock of 0 means no time passes this frame, so nothing is collected.
    const int32_t dead = !g_CurrentPlayer || g_CurrentPlayer->isDead;
    if (dead || g_ClockTimer == 0) {
        objInteractTracePrintf("collect abort tavodead=%d clock=%d", dead, g_ClockTimer);
        return OBJ_COLLECT_NONE;
    }

    // Whatever ends in the inventory is recorded there first: when it cannot be, nothing is given and the
    // object stays in the world.
    const bool typeToInventory = !(o->type == kTypeAmmoClip || o->type == kTypeWeapon || o->type == kTypeAmmoBox ||
                                   o->type == kTypeArmour) ||
                                 (o->type == kTypeWeapon && (o->runtimeflags & OBJ_RUNTIME_TEXT_OVERRIDE));
    // Keys and types without a case below go to the inventory by type, a weapon only with the text
    // override flag. The runtime flag sends any other object there as well.
    const bool toInventory = typeToInventory || (o->runtimeflags & OBJ_RUNTIME_TO_INVENTORY);
    if (toInventory && !tavoinvAddPropToInv(prop)) {
        objInteractTracePrintf("collect abort inventory_full objtype=%d", o->type);
        return OBJ_COLLECT_NONE;
    }

    switch (o->type) {
    case kTypeKey:
        playSfx(kSfxKey);
        showText(show, tavoinvGetActivatedTextObject(o), kTextKey);
        return success(o);
    case kTypeAmmoClip:
        // Sound, text and the limit are handled in the call. The clip is then freed at the end
        // unless it was put in the inventory.
        add_ammo_to_inventory(int32_t(reinterpret_cast<AmmoClipObject*>(o)->ammotype), get_ammo_in_magazine(o), 1,
                              show);
        break;
    case kTypeWeapon: {
        const int32_t item = reinterpret_cast<WeaponObject*>(o)->weaponnum;
        set_sound_effect_for_weapontype_collection(item);
        // Item 29 brings item 30 with it, the same pair that ammo type 7 gives.
        if (item == kItemRemoteMine) tavoinvAddInvItem(kItemDetonator);
        if (item == kItemFlag) currentPlayerEquipWeaponWrapper(0, kItemFlag);
        // This weapon's prop was already recorded above, so the branch returns success and skips
        // the freeing at the end.
        if (o->runtimeflags & OBJ_RUNTIME_TEXT_OVERRIDE) {
            // Only items up to 32 are also added as weapons; higher ones are held just as the
            // recorded prop.
            if (item <= kPropWeaponMaxItem) tavoinvAddWeaponByProp(prop);
            if (show) {
                if (const char* text = tavoinvGetActivatedTextObject(o)) hudmsgBottomShow(text);
                else display_text_for_weapon_in_lower_left_corner(item);
            }
            // When show is set, a text has already been displayed, so show != 0 suppresses the
            // ammo text. When it is 0, nothing is shown anyway.
            if (get_ammo_type_for_weapon(item) > 0 && !(o->flags & OBJFLAG_NO_AMMO))
                collectWeaponAmmo(o, show, show != 0);
            return success(o);
        }
        // The result decides the message: a weapon that was not newly added and has no text of its
        // own leaves textShown false, so the ammo text can appear instead.
        const int32_t isNew = tavoinvAddWeaponByProp(prop);
        bool textShown = false;
        if (show) {
            if (const char* text = tavoinvGetActivatedTextWeapon(item)) {
                hudmsgBottomShow(text);
                textShown = true;
            } else if (isNew) {
                display_text_for_weapon_in_lower_left_corner(item);
                textShown = true;
            }
        }
        collectWeaponAmmo(o, show, textShown);
        break;
    }
    case kTypeAmmoBox: {
        auto* box = reinterpret_cast<AmmoBoxObject*>(o);
        for (int32_t k = 0; k < 13; ++k) {
            // Empty slots need no check, as the call below ignores amounts under 1. Scaling
            // truncates here too: 3 at a multiplier of 0.5 gives 1.
            int32_t quantity = box->ammo[k].quantity;
            if (solo()) quantity = int32_t(float(quantity) * g_SoloAmmoMultiplier);
            // The slot sound is off so that the box plays one sound after the loop. Slots 0 and 1
            // both feed type 1, and each call reads the reserve afresh, so together they still
            // stop at the maximum.
            add_ammo_to_inventory(boxSlotType(k), quantity, 0, show);
        }
        playSfx(kSfxAmmoBox);
        break;
    }
    case kTypeArmour:
        tavoviewAddCurrentPlayerArmor(reinterpret_cast<BodyArmourObject*>(o)->armourstrength);
        playSfx(kSfxArmour);
        showText(show, tavoinvGetActivatedTextObject(o), players() > 2 ? kTextArmourMp : kTextArmour);
        break;
    default:
        playSfx(kSfxKey);
        showText(show, tavoinvGetActivatedTextObject(o), kTextOther);
        return success(o);
    }

    // An object with this flag was recorded in the inventory at the start, so its ammo or armour
    // has been given but the object must not be freed.
    if (o->runtimeflags & OBJ_RUNTIME_TO_INVENTORY) return success(o);
    objInteractTracePrintf("collect free objtype=%d collectType=%d", o->type, OBJ_COLLECT_FREED);
    // The last argument is 1 for a respawnable object and 0 for one that is gone for good.
    objFree(o, 0, (o->state & OBJSTATE_RESPAWNABLE) ? 1 : 0);
    return OBJ_COLLECT_FREED;
}

// Runs its tests in turn and returns OBJ_COLLECT_NONE at the first that fails, leaving the floor
// trace for last. Only an object that passes them all is collected, and that result is returned.
int32_t object_collectability_routines(PropRecord* prop) {
    auto* o = prop ? static_cast<ObjectRecord*>(prop->record) : nullptr;
    PropRecord* self = get_curplayer_positiondata();
    if (!o || !self || !g_CurrentPlayer) return OBJ_COLLECT_NONE;
    // 1. Walk-over pickups by their flags.
    if (o->flags & OBJFLAG_USE_COLLECT) return OBJ_COLLECT_NONE;
    // Pickup types opt out with one flag, other types opt in with another.
    if (isPickupType(o->type) ? (o->flags & OBJFLAG_NO_WALK_COLLECT) != 0 : !(o->flags & OBJFLAG_WALK_COLLECT))
        return OBJ_COLLECT_NONE;
    // 2. Not while still leaving the thrower.
    if (o->runtimeflags & OBJ_RUNTIME_FLYING) {
        // Both conditions must hold to block the pickup: one bounce ends the wait even with delay
        // left. A flying object without a projectile record is not held back here.
        const auto* flight = static_cast<const ProjectileRecord*>(o->projectile);
        if (flight && flight->pickupDelay > 0 && flight->bounceCount == 0) return OBJ_COLLECT_NONE;
    }
    // 3. and 4.
    if (!objCanPickupFromSafe(o) || !typeAllows(o)) return OBJ_COLLECT_NONE;

    // 5. Range.
    const bool traced = objectTraceMatchesObject(o) != 0;
    const Coord3d& p = self->pos;
    const Coord3d& q = o->runtimepos;
    const float dx = q.x - p.x, dz = q.z - p.z, dy = q.y - p.y;
    const float xz2 = dx * dx + dz * dz;
    const int32_t magnet = g_CurrentPlayer->magnetHumTicks;
    // Looking down past -pi/4 blocks walk-over collection unless the magnet count is 0 or more.
    if (get_curplay_vertical_rotation_in_degrees() < -gmath::kPi / 4.0f && magnet < 0) return OBJ_COLLECT_NONE;
    const Reach& reach = magnet > kMagnetFullTicks ? kReachMagnet : kReachNear;
    // The limits themselves still pass: 60 by 80 units gives 3600 + 6400 = 10000, which is in
    // reach. Written as negated comparisons, the test also rejects a position that is not a
    // number.
    if (!(xz2 <= reach.xz2) || !(std::fabs(dy) <= reach.y)) {
        if (traced)
            objectTracePrintf(COLLECT_TEST_HEAD "rejected reason=range " COLLECT_TEST_TAIL, g_frame_count_diag,
                              o->modelnum, double(xz2), double(dy), magnet, double(p.x), double(p.y), double(p.z),
                              double(q.x), double(q.y), double(q.z));
        return OBJ_COLLECT_NONE;
    }
    // 6. Line of sight over the floor.
    if (!(o->flags2 & OBJFLAG2_NO_SIGHT_NEEDED)) {
        // A local copy is passed by address because the trace updates the tile; the player's own
        // floorTile stays as it was. The tests below use the tile after the trace.
        StanTile* tile = self->floorTile;
        const int32_t clear = stanTestLineUnobstructed(&tile, p.x, p.z, prop->pos.x, prop->pos.z, kSightPropTypes,
                                                       kSightBand, kSightBand, 0.0f, 1.0f);
        // Objects bound for the inventory that are also flagged for walking over get a looser
        // match: the same room is enough instead of the same tile.
        const bool tagged = (o->runtimeflags & OBJ_RUNTIME_TO_INVENTORY) && (o->flags & OBJFLAG_WALK_COLLECT);
        const bool sameRoom = tagged && tile && prop->floorTile && tile->room == prop->floorTile->room;
        // A clear line alone does not suffice. The trace must also end on the object's own tile,
        // or in its room for a tagged object.
        if (!clear || (tile != prop->floorTile && !sameRoom)) {
            if (traced)
                objectTracePrintf(COLLECT_TEST_HEAD "rejected reason=line_of_sight line_clear=%d same_room_tagged=%d "
                                                    "tile=%p tile_room=%d prop_stan=%p prop_room=%d " COLLECT_TEST_TAIL,
                                  g_frame_count_diag, o->modelnum, clear, int(sameRoom), static_cast<void*>(tile),
                                  tile ? tile->room : -1, static_cast<void*>(prop->floorTile),
                                  prop->floorTile ? prop->floorTile->room : -1, double(xz2), double(dy), magnet,
                                  double(p.x), double(p.y), double(p.z), double(q.x), double(q.y), double(q.z));
            return OBJ_COLLECT_NONE;
        }
    }
    if (traced)
        objectTracePrintf(COLLECT_TEST_HEAD "selected " COLLECT_TEST_TAIL, g_frame_count_diag, o->modelnum,
                          double(xz2), double(dy), magnet, double(p.x), double(p.y), double(p.z), double(q.x),
                          double(q.y), double(q.z));
    // The 1 asks for the pickup texts to be displayed.
    return collect_or_interact_object(prop, 1);
}

int32_t redirect_object_collectability_routines(PropRecord* prop) { return object_collectability_routines(prop); }
