// chrlv_standin.cpp -- stand-in for the reactions and spawning of chrs that have not landed: spawns and
// the reaction orders are refused; calls are logged.
#include <cmath>

#include "game/chr/chrlv_local.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "platform/standin/standin_log.h"

// Each entry point writes its name and integer arguments to the log and then reports failure
// without changing the chr. The spawn hands back a null record, and the orders go through refuse,
// which hands back 0. A caller therefore sees an order that was not taken, and the chr stays in
// the action it already had.
ChrRecord* chrSpawnAtChr(ChrRecord*, int32_t body, int32_t head, int32_t chrId, uint8_t*, uint32_t flags) {
    // The source chr and the byte pointer are unnamed and do not reach the log.
    standinLogCall("chrSpawnAtChr", {body, head, chrId, flags});
    return nullptr;
}

// ---- Orders of the AI commands ----

namespace {
// A null chr is logged as -1, so an order can be refused without a chr to read.
int64_t num(const ChrRecord* chr) { return chr ? chr->chrnum : -1; }
// The 64-bit list takes the signed, unsigned and 8-bit arguments in one brace list without a
// narrowing error.
int32_t refuse(const char* name, std::initializer_list<int64_t> args) {
    standinLogCall(name, args);
    return 0;
}
} // namespace

int32_t check_if_able_to_then_kneel(ChrRecord* chr) { return refuse("check_if_able_to_then_kneel", {num(chr)}); }
int32_t check_if_able_to_then_perform_animation(ChrRecord* chr, int32_t anim, int32_t startFrame, int32_t endFrame,
                                                uint8_t flags, uint8_t merge) {
    return refuse("check_if_able_to_then_perform_animation", {num(chr), anim, startFrame, endFrame, flags, merge});
}
int32_t chrTrySurprisedOneHand(ChrRecord* chr) { return refuse("chrTrySurprisedOneHand", {num(chr)}); }
int32_t chrTrySurprisedLookAround(ChrRecord* chr) { return refuse("chrTrySurprisedLookAround", {num(chr)}); }
int32_t chrTrySurprisedSurrender(ChrRecord* chr) { return refuse("chrTrySurprisedSurrender", {num(chr)}); }
int32_t chrTrySurrender(ChrRecord* chr) { return refuse("chrTrySurrender", {num(chr)}); }
int32_t chrTryStartAlarm(ChrRecord* chr, int32_t pad) { return refuse("chrTryStartAlarm", {num(chr), pad}); }
int32_t removed_animation_routine_27(ChrRecord* chr) { return refuse("removed_animation_routine_27", {num(chr)}); }
int32_t removed_animation_routine_2B(ChrRecord* chr) { return refuse("removed_animation_routine_2B", {num(chr)}); }
int32_t actor_draws_throws_grenade_at_player_if_possible(ChrRecord* chr) {
    return refuse("actor_draws_throws_grenade_at_player_if_possible", {num(chr)});
}
int32_t chrDropItem(ChrRecord* chr, int32_t model, int32_t item) { return refuse("chrDropItem", {num(chr), model, item}); }
