// chr_standin.cpp -- stand-in for the characters until they land: the background AI records the stage
// set-up makes, an empty character model table, neutral multipliers, stage flags kept in one word;
// guards created into the slots (a prop and a bare model each); nothing to spawn; the auto-aim point
// and the AI sound slots answered as tests script them.
#include <cstring>

#include "game/chr/chr_local.h"
#include "game/dyn/dyn.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "platform/standin/standin_log.h"

uint32_t objectiveregisters1;
ChrRecord* g_ActiveChrs;
int32_t g_ActiveChrsCount;
ChrSeamStandIn g_chrSeamStandIn;
ChrModelEntry c_item_entries[] = {{nullptr, nullptr, 0.0f, 0.0f, 0}};

float chrAnimRootSpeed1, chrAnimRootSpeed2, chrAnimRootSpeed3, chrAnimRootSpeed4, chrAnimRootSpeed5,
    chrAnimRootSpeed6, chrAnimRootSpeed7, chrAnimRootSpeed8, chrAnimRootSpeed9;
float g_AiAccuracyModifier = 1.0f, g_AiDamageModifier = 1.0f, g_AiHealthModifier = 1.0f, g_AiReactionSpeed = 1.0f;
int32_t g_SeenTavoRecentlyGuardCount;
AiSoundSlot sfx_related[CHR_AI_SOUND_SLOTS];
int32_t g_AnimationTablePointerCountRelated, g_AnimDebugManualStep, g_AnimDebugStepPressed;
int32_t g_AnimDebugWords[2];

void chrSetStageFlags(void*, uint32_t flags) { objectiveregisters1 |= flags; }
void chrUnsetStageFlags(void*, uint32_t flags) { objectiveregisters1 &= ~flags; }
bool chrHasStageFlag(void*, uint32_t mask) { return (objectiveregisters1 & mask) != 0; }
int portDeterministicGuardSpawnNextToChr(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) { return 0; }

void chrlvAllChrTick() { ++g_chrSeamStandIn.backgroundTicks; }
int32_t chrGetAutoaimPoint(PropRecord* prop, Coord3d* point, float xExtents[2], float yExtents[2]) {
    return g_chrSeamStandIn.autoaimPoint ? g_chrSeamStandIn.autoaimPoint(prop, point, xExtents, yExtents) : 0;
}
void loop_set_sound_effect_all_slots() {
    ++g_chrSeamStandIn.soundSlotUpdates;
    g_chrSeamStandIn.soundSlotPlayer = get_cur_playernum();
}
// A guard takes the first free slot with the chr number of its record, a prop of the pool and a model
// instance of its own, so that carried items and hats find it.
void expand_09_characters(int32_t stage, void* guardRecord, int32_t index) {
    constexpr int kModels = 256;
    static ModelInstance s_models[kModels];
    static int s_next = 0;
    uint16_t chrnum = 0;
    if (guardRecord) std::memcpy(&chrnum, static_cast<uint8_t*>(guardRecord) + 4, 2);
    standinLogCall("expand_09_characters", {stage, index, chrnum});
    for (int32_t i = 0; guardRecord && g_ChrSlots && i < g_NumChrSlots; ++i) {
        ChrRecord& c = g_ChrSlots[i];
        if (c.model) continue;
        PropRecord* prop = chrpropAllocate();
        if (!prop) return;
        prop->type = 3;
        prop->record = &c;
        c.chrnum = int16_t(chrnum);
        c.prop = prop;
        c.model = &s_models[s_next];
        s_next = (s_next + 1) % kModels;
        return;
    }
}
