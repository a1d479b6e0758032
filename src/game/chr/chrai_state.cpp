// chrai_state.cpp -- the AI commands over a chr's own fields: the random byte, counters, ratings, flag
// words, presets and the timer; pads found near the chr or the player; chrs, weapons and hats made;
// clones and teleports.
#include "game/chr/chrai_local.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/setup/setup.h"
#include "game/chr/chr_local.h"

namespace {

// Supplies handlers for a set of AI opcodes and puts them in the interpreter's table through
// chraiAddStateCommands at the end. Most handlers are small functions on a ChrRecord wrapped by
// one of two templates: aiChr runs the function and steps to the next command, while aiChrIf hands
// its yes or no to chraiBranch. Arguments are read straight from the list, counted from the
// running offset with the first at 1, so they must be read before that offset moves. Commands that
// trace, or that have work to do without a chr, take the AiRun themselves.
constexpr float kHearingUnit = 1000.0f;
constexpr float kHealthUnit = 0.1f;
constexpr float kTicksPerSecond = 60.0f;
constexpr int32_t kRocketModel = 211;
constexpr int32_t kRocketItem = 25;

// Joins three bytes, most significant first: 00 02 58 reads as 600. The index counts from the
// command's start, like the one arg32 takes.
uint32_t arg24(const AiRun& r, int32_t at) {
    const uint8_t* p = r.list + r.offset + at;
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
}
uint32_t arg32(const AiRun& r, int32_t at) { return bigendian::read32(r.list + r.offset + at); }

// The commands below act on the running chr; a vehicle's or aircraft's list only moves on.
template <void (*apply)(ChrRecord*, const AiRun&)> AiNext aiChr(AiRun& r) {
    if (r.chr) apply(r.chr, r);
    return aiCommandStep(r);
}
template <bool (*test)(ChrRecord*, const AiRun&)> AiNext aiChrIf(AiRun& r) {
    // Without a chr the test is not called and counts as false, so the tests wrapped here may use
    // their ChrRecord pointer unchecked.
    return chraiBranch(r, r.chr && test(r.chr, r));
}

// ---- The random byte ----

AiNext aiSetNewRandom(AiRun& r) {
    // Leaves before the draw, so a list run by something other than a chr does not advance the
    // random sequence.
    if (!r.chr) return aiCommandStep(r);
    // Keeps the low byte of the draw, 0 to 255. The value stays on the chr for later comparisons
    // until this command runs again.
    r.chr->random = uint8_t(randomGetNext());
    // Traced before the step, so the next offset is worked out here as offset plus length.
    pcChraiTraceRamromAiDecision("ai_set_new_random", r.chr, r.offset, 0x33, 0, 0, 0, r.offset + int32_t(r.length));
    return aiCommandStep(r);
}
template <bool less> AiNext aiIfRandom(AiRun& r) {
    if (!r.chr) return aiCommandStep(r);
    // Both comparisons are strict: a random byte of 100 against 100 takes neither the less-than
    // nor the greater-than branch.
    const uint8_t value = chraiArg8(r, 1), label = chraiArg8(r, 2);
    const bool taken = less ? r.chr->random < value : r.chr->random > value;
    // The branch changes r.offset, so the command's own offset is saved first; the trace then
    // prints the saved value as the command's place and r.offset as the place the list goes on
    // from.
    const int32_t at = r.offset;
    const AiNext next = chraiBranch(r, taken);
    pcChraiTraceRamromAiDecision(less ? "ai_if_random_less_than" : "ai_if_random_greater_than", r.chr, at,
                                 less ? 0x34 : 0x35, value, label, taken ? 1 : 0, r.offset);
    return next;
}

// ---- Counters: saturating at 0 and 255 ----

uint8_t addSaturated(uint8_t a, uint8_t b) { return a + b > 255 ? 255 : uint8_t(a + b); }
// Stops at zero where byte arithmetic would wrap: 3 less 5 gives 0, not 254.
uint8_t subSaturated(uint8_t a, uint8_t b) { return b > a ? 0 : uint8_t(a - b); }

template <uint8_t ChrRecord::*field> void setByte(ChrRecord* c, const AiRun& r) { c->*field = chraiArg8(r, 1); }
// The field is a template argument, so one body serves both aicounter and alert; 250 plus 10 is
// stored as 255.
template <uint8_t ChrRecord::*field> void addByte(ChrRecord* c, const AiRun& r) {
    c->*field = addSaturated(c->*field, chraiArg8(r, 1));
}
template <uint8_t ChrRecord::*field> void subByte(ChrRecord* c, const AiRun& r) {
    c->*field = subSaturated(c->*field, chraiArg8(r, 1));
}
template <uint8_t ChrRecord::*field> bool byteBelow(ChrRecord* c, const AiRun& r) { return c->*field < chraiArg8(r, 1); }
// Takes no value from the list: the other side is the byte last stored by aiSetNewRandom. A
// counter of 255 can therefore never pass, and one of 0 fails only against a random byte of 0.
template <uint8_t ChrRecord::*field> bool byteBelowRandom(ChrRecord* c, const AiRun&) { return c->*field < c->random; }

// ---- Ratings and senses ----

void setHearing(ChrRecord* c, const AiRun& r) { c->hearingscale = float(chraiArg16(r, 1)) / kHearingUnit; }
void setVision(ChrRecord* c, const AiRun& r) { c->visionrange = float(chraiArg8(r, 1)); }
// The argument is one byte, so a list can give only the numbers 0 to 255, although the field is
// wider.
void setChrnum(ChrRecord* c, const AiRun& r) { c->chrnum = int16_t(chraiArg8(r, 1)); }
// The argument counts tenths: 50 in the list sets a maximum of 5.0. addHealth uses the same unit.
void setMaxDamage(ChrRecord* c, const AiRun& r) { chrSetMaxDamage(c, float(chraiArg16(r, 1)) * kHealthUnit); }
void addHealth(ChrRecord* c, const AiRun& r) { chrAddHealth(c, float(chraiArg16(r, 1)) * kHealthUnit); }
// The byte is stored as signed, so a list can give negative ratings: 0xFF becomes -1.
template <int8_t ChrRecord::*field> void setRating(ChrRecord* c, const AiRun& r) {
    c->*field = int8_t(chraiArg8(r, 1));
}

// ---- Flag words ----

void setFlags2(ChrRecord* c, const AiRun& r) { chrSetFlags2(c, chraiArg8(r, 1)); }
void clearFlags2(ChrRecord* c, const AiRun& r) { chrUnsetFlags2(c, chraiArg8(r, 1)); }
bool hasFlags2(ChrRecord* c, const AiRun& r) { return chrHasFlags2(c, chraiArg8(r, 1)); }
// The first byte names the chr and the second holds the flags; the lookup starts from the running
// chr.
void setChrFlags2(ChrRecord* c, const AiRun& r) { chrSetFlags2ById(c, chraiArg8(r, 1), chraiArg8(r, 2)); }
void clearChrFlags2(ChrRecord* c, const AiRun& r) { chrUnsetFlags2ById(c, chraiArg8(r, 1), chraiArg8(r, 2)); }
bool hasChrFlags2(ChrRecord* c, const AiRun& r) { return chrHasFlags2ById(c, chraiArg8(r, 1), chraiArg8(r, 2)); }

void setChrflags(ChrRecord* c, const AiRun& r) { c->chrflags |= arg32(r, 1); }
void clearChrflags(ChrRecord* c, const AiRun& r) { c->chrflags &= ~arg32(r, 1); }
// Every bit of the mask must be set, not just one of them. With chrflags 0x5, a mask of 0x4 passes
// and 0x6 fails; a mask of 0 passes.
bool hasChrflags(ChrRecord* c, const AiRun& r) {
    const uint32_t bits = arg32(r, 1);
    return (c->chrflags & bits) == bits;
}
void setOtherChrflags(ChrRecord* c, const AiRun& r) {
    // An id that finds no chr changes nothing and the list moves on. The flag word starts at 2
    // because the id takes byte 1.
    if (ChrRecord* other = chrFindById(c, chraiArg8(r, 1))) other->chrflags |= arg32(r, 2);
}
void clearOtherChrflags(ChrRecord* c, const AiRun& r) {
    if (ChrRecord* other = chrFindById(c, chraiArg8(r, 1))) other->chrflags &= ~arg32(r, 2);
}
bool hasOtherChrflags(ChrRecord* c, const AiRun& r) {
    const ChrRecord* other = chrFindById(c, chraiArg8(r, 1));
    const uint32_t bits = arg32(r, 2);
    // A chr that is not found fails the test, even for a mask of 0.
    return other && (other->chrflags & bits) == bits;
}

// ---- Presets ----

bool presetNearSelf(ChrRecord* c, const AiRun& r) { return check_2328_preset_set_with_method(c, chraiArg8(r, 1)); }
bool presetNearPlayer(ChrRecord* c, const AiRun& r) { return chrTrySetPadPresetNearTavo(c, chraiArg8(r, 1)); }
void setChrPreset(ChrRecord* c, const AiRun& r) { chrSetChrPreset(c, chraiArg8(r, 1)); }
void setOtherChrPreset(ChrRecord* c, const AiRun& r) { chrSetChrPreset2(c, chraiArg8(r, 1), chraiArg8(r, 2)); }
void setOtherPadPreset(ChrRecord* c, const AiRun& r) { chrSetPadPresetByChrnum(c, chraiArg8(r, 1), chraiArg16(r, 2)); }

// Does not go through aiChr because an aircraft's list can set a pad too, in the object's own
// field. For any other owner the command is only stepped over.
AiNext aiSetPadPreset(AiRun& r) {
    const int32_t pad = chraiArg16(r, 1);
    if (r.chr) chrSetPadPreset(r.chr, pad);
    else if (r.obj && r.obj->type == AI_OBJTYPE_AIRCRAFT) r.obj->pad = int16_t(pad);
    return aiCommandStep(r);
}

// ---- The timer ----

void restartTimer(ChrRecord* c, const AiRun&) { chrRestartTimer(c); }
// Only the count goes to zero; the running bit is left as it was, so a paused timer stays paused.
void resetTimer(ChrRecord* c, const AiRun&) { c->timer60 = 0; }
// Clears just the running bit and keeps the count, so resumeTimer can go on from the same value.
void pauseTimer(ChrRecord* c, const AiRun&) { c->hidden &= ~ChrHiddenFlag::TIMER_RUNNING; }
void resumeTimer(ChrRecord* c, const AiRun&) { c->hidden |= ChrHiddenFlag::TIMER_RUNNING; }
bool timerStopped(ChrRecord* c, const AiRun&) { return !(c->hidden & ChrHiddenFlag::TIMER_RUNNING); }
// The argument is in sixtieths of a second: 600 is compared as 10.0 seconds. A timer exactly on
// the limit passes neither this test nor timerAbove.
bool timerBelow(ChrRecord* c, const AiRun& r) { return chrGetTimer(c) < float(arg24(r, 1)) / kTicksPerSecond; }
bool timerAbove(ChrRecord* c, const AiRun& r) { return chrGetTimer(c) > float(arg24(r, 1)) / kTicksPerSecond; }

// ---- Making chrs, weapons and hats ----

bool spawnAtPad(ChrRecord* c, const AiRun& r) {
    // The second byte is read as signed, so 0xFF passes -1. The arguments sit at 1, 2, 3, 5 and 7,
    // the wide ones taking two bytes each and the last four.
    return chrSpawnAtPad(c, chraiArg8(r, 1), int8_t(chraiArg8(r, 2)), chraiArg16(r, 3), ailistFindById(chraiArg16(r, 5)),
                         arg32(r, 7)) != nullptr;
}
bool spawnAtChr(ChrRecord* c, const AiRun& r) {
    // The chr id is one byte where spawnAtPad has a two-byte pad, so the AI list id and the flags
    // sit one byte earlier, at 4 and 6.
    return chrSpawnAtChr(c, chraiArg8(r, 1), int8_t(chraiArg8(r, 2)), chraiArg8(r, 3), ailistFindById(chraiArg16(r, 4)),
                         arg32(r, 6)) != nullptr;
}

// Both ranges include their ends. The launcher's own item, 25, lies in the gap between them.
bool enemyRocketsReplace(int32_t item) { return (item >= 2 && item <= 23) || (item >= 29 && item <= 31); }

bool giveWeapon(ChrRecord* c, const AiRun& r) {
    if (!c->prop || !c->model) return false;
    const int32_t model = chraiArg16(r, 1), item = chraiArg8(r, 3);
    const uint32_t flags = arg32(r, 4);
    if (cheatIsActive(CHEAT_ENEMY_ROCKETS) && enemyRocketsReplace(item)) chrGiveWeapon(c, kRocketModel, kRocketItem, flags);
    return chrGiveWeapon(c, model, item, flags) != nullptr;
}
bool giveHat(ChrRecord* c, const AiRun& r) {
    return c->prop && c->model && hatCreateForChr(c, chraiArg16(r, 1), arg32(r, 3)) != nullptr;
}

bool cloneChr(ChrRecord* c, const AiRun& r) {
    ChrRecord* source = chrFindById(c, chraiArg8(r, 1));
    // Only a chr marked CLONEABLE can be copied; otherwise the command fails before anything is
    // made.
    if (!source || !(source->chrflags & ChrFlag::CLONEABLE)) return false;
    // The clone takes the source's body and is placed by the source's number, not the running
    // chr's. Its list comes from the command and its flags start at 0.
    PropRecord* clone = chrSpawnAtChr(c, source->bodynum, -1, source->chrnum, ailistFindById(chraiArg16(r, 2)), 0);
    if (!clone) return false;
    // The equipment is copied only once the spawn has given a prop, whose record is the new chr.
    chraiCloneEquip(source, static_cast<ChrRecord*>(clone->record));
    return true;
}

bool teleport(ChrRecord* c, const AiRun& r) {
    ChrRecord* chr = chrFindById(c, chraiArg8(r, 1));
    if (!chr || !chr->prop) return false;
    const PadRecord* pad = chrlvPadById(c, chraiArg16(r, 2));
    if (!pad) return false;
    // The angle is measured from the z axis towards x: a pad looking along (0, 0, 1) gives 0 and
    // one along (1, 0, 0) a quarter turn.
    const float facing = gmath::atan2f(pad->look[0], pad->look[2]);
    // The search below works on copies of the pad's position and tile, so the pad stays as it is
    // and the chr is not moved if no place is found.
    Coord3d spot = pad->pos;
    StanTile* tile = pad->stan;
    PropRecord* prop = chr->prop;
    // The chr's collision is off only while a place is looked for and taken. Both outcomes must
    // reach the line that turns it on again, so do not add a return in between.
    propSetCollisionEnabled(prop, 0);
    const int32_t found = chrAdjustPosForSpawn(&spot, &tile, facing, 1);
    if (found) {
        prop->pos = spot;
        prop->floorTile = tile;
        chr->chrflags |= ChrFlag::SNAP_TO_FLOOR;
        if (chr->model) {
            setsubroty(chr->model, facing);
            setsuboffset(chr->model, &spot);
        }
        // The rooms follow from the position, so they are updated after the prop has moved.
        chrUpdatePropRooms(prop);
        // The player keeps a second copy of x, z and the tile; when the moved prop is the
        // player's, the copy must move too or the two would disagree.
        if (g_CurrentPlayer && g_CurrentPlayer->prop == prop) {
            g_CurrentPlayer->collisionPos.x = spot.x;
            g_CurrentPlayer->collisionPos.z = spot.z;
            g_CurrentPlayer->stanTile = tile;
        }
    }
    propSetCollisionEnabled(prop, 1);
    return found != 0;
}

// ---- Every chr ----

template <bool hide> AiNext aiHideAllChrs(AiRun& r) {
    for (int32_t i = 0; g_ChrSlots && i < g_NumChrSlots; ++i) {
        ChrRecord& chr = g_ChrSlots[i];
        // Showing clears the bit on every slot, while hiding skips slots that have no model. The
        // loop does not look at r.chr, so any owner's list can run it, and a missing slot array is
        // a loop of no turns.
        if (!hide) chr.chrflags &= ~ChrFlag::CHRFLAG_HIDDEN;
        else if (chr.model) chr.chrflags |= ChrFlag::CHRFLAG_HIDDEN;
    }
    return aiCommandStep(r);
}

void setWeaponFlag4(ChrRecord* c, const AiRun& r) {
    if (ChrRecord* chr = chrFindById(c, chraiArg8(r, 1))) chrSetWeaponFlag4(chr, chraiArg8(r, 2));
}

} // namespace

// The index is the opcode byte. Only the entries named here are written, so the rest of the table
// keeps what it held; a command with a result to branch on must use aiChrIf, or its answer is
// lost.
void chraiAddStateCommands(std::array<AiCommandFn, 253>& t) {
    t[0x33] = aiSetNewRandom;
    t[0x34] = aiIfRandom<true>;
    t[0x35] = aiIfRandom<false>;
    t[0x6E] = aiChrIf<presetNearSelf>;
    t[0x6F] = aiChrIf<presetNearPlayer>;
    t[0x81] = aiChr<setByte<&ChrRecord::aicounter>>;
    t[0x82] = aiChr<addByte<&ChrRecord::aicounter>>;
    t[0x83] = aiChr<subByte<&ChrRecord::aicounter>>;
    t[0x84] = aiChrIf<byteBelow<&ChrRecord::aicounter>>;
    t[0x85] = aiChrIf<byteBelowRandom<&ChrRecord::aicounter>>;
    t[0x86] = aiChr<setByte<&ChrRecord::alert>>;
    t[0x87] = aiChr<addByte<&ChrRecord::alert>>;
    t[0x88] = aiChr<subByte<&ChrRecord::alert>>;
    t[0x89] = aiChrIf<byteBelow<&ChrRecord::alert>>;
    t[0x8A] = aiChrIf<byteBelowRandom<&ChrRecord::alert>>;
    t[0x8B] = aiChr<setHearing>;
    t[0x8C] = aiChr<setVision>;
    t[0x8D] = aiChr<setByte<&ChrRecord::grenadeprob>>;
    t[0x8E] = aiChr<setChrnum>;
    t[0x8F] = aiChr<setMaxDamage>;
    t[0x90] = aiChr<addHealth>;
    t[0x91] = aiChr<setRating<&ChrRecord::speedrating>>;
    t[0x92] = aiChr<setRating<&ChrRecord::arghrating>>;
    t[0x93] = aiChr<setRating<&ChrRecord::accuracyrating>>;
    t[0x94] = aiChr<setFlags2>;
    t[0x95] = aiChr<clearFlags2>;
    t[0x96] = aiChrIf<hasFlags2>;
    t[0x97] = aiChr<setChrFlags2>;
    t[0x98] = aiChr<clearChrFlags2>;
    t[0x99] = aiChrIf<hasChrFlags2>;
    t[0x9D] = aiChr<setChrflags>;
    t[0x9E] = aiChr<clearChrflags>;
    t[0x9F] = aiChrIf<hasChrflags>;
    t[0xA0] = aiChr<setOtherChrflags>;
    t[0xA1] = aiChr<clearOtherChrflags>;
    t[0xA2] = aiChrIf<hasOtherChrflags>;
    t[0xA9] = aiChr<setChrPreset>;
    t[0xAA] = aiChr<setOtherChrPreset>;
    t[0xAB] = aiSetPadPreset;
    t[0xAC] = aiChr<setOtherPadPreset>;
    t[0xAE] = aiChr<restartTimer>;
    t[0xAF] = aiChr<resetTimer>;
    t[0xB0] = aiChr<pauseTimer>;
    t[0xB1] = aiChr<resumeTimer>;
    t[0xB2] = aiChrIf<timerStopped>;
    t[0xB3] = aiChrIf<timerBelow>;
    t[0xB4] = aiChrIf<timerAbove>;
    t[0xBD] = aiChrIf<spawnAtPad>;
    t[0xBE] = aiChrIf<spawnAtChr>;
    t[0xBF] = aiChrIf<giveWeapon>;
    t[0xC0] = aiChrIf<giveHat>;
    t[0xC1] = aiChrIf<cloneChr>;
    t[0xD9] = aiChrIf<teleport>;
    t[0xDD] = aiHideAllChrs<true>;
    t[0xDE] = aiHideAllChrs<false>;
    t[0xE0] = aiChr<setWeaponFlag4>;
}
