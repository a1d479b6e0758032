// chr_standin.cpp -- stand-in for the characters until they land: the slots and background AI records
// the stage set-up makes, model vertices from the frame arena, an empty character model table, neutral
// multipliers, stage flags kept in one word, no AI lists; guards created into the slots (a prop and a
// bare model each) and found by number; nothing to clone or spawn; a debug mode and sound stop that do
// nothing; chr ticks, the auto-aim point and the AI sound slots answered as tests script them.
#include <cstring>

#include "game/chr/chr_local.h"
#include "game/dyn/dyn.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "platform/standin/standin_log.h"

uint32_t objectiveregisters1;
ChrRecord* g_ChrSlots;
int32_t g_NumChrSlots;
ChrRecord* g_ActiveChrs;
int32_t g_ActiveChrsCount;
// The neutral values a created chr starts from, so a background AI record copied from it names no chr,
// pad or preset and fires no tracer.
ChrRecord global_action_block_temp_buffer = [] {
    ChrRecord c{};
    c.chrnum = -1;
    c.headnum = -1;
    c.fadealpha = 255;
    c.flinchcount = -1;
    c.width = 20.0f;
    c.height = 185.0f;
    c.visionrange = 250.0f;
    c.hearingscale = 1.0f;
    c.maxdamage = 4.0f;
    c.aireturnlist = -1;
    c.padpreset1 = -1;
    c.chrpreset1 = -1;
    c.chrseeshot = -1;
    c.chrseedie = -1;
    c.gunbeams[0].state = c.gunbeams[1].state = BEAM_DONE;
    return c;
}();
ChrSeamStandIn g_chrSeamStandIn;
int32_t player1_guardID = 5000;
ChrModelEntry c_item_entries[] = {{nullptr, nullptr, 0.0f, 0.0f, 0}};

float chrAnimRootSpeed1, chrAnimRootSpeed2, chrAnimRootSpeed3, chrAnimRootSpeed4, chrAnimRootSpeed5,
    chrAnimRootSpeed6, chrAnimRootSpeed7, chrAnimRootSpeed8, chrAnimRootSpeed9;
float g_AiAccuracyModifier = 1.0f, g_AiDamageModifier = 1.0f, g_AiHealthModifier = 1.0f, g_AiReactionSpeed = 1.0f;
int32_t g_SeenTavoRecentlyGuardCount;
float animation_rate = 1.0f;
AiSoundSlot sfx_related[CHR_AI_SOUND_SLOTS];
int32_t g_AnimationTablePointerCountRelated, g_AnimDebugManualStep, g_AnimDebugStepPressed;
int32_t g_AnimDebugWords[2];
int32_t show_patrols_flag;

int32_t chrHatHitListEnabled() { return 0; }

void chrSetStageFlags(void*, uint32_t flags) { objectiveregisters1 |= flags; }
void chrUnsetStageFlags(void*, uint32_t flags) { objectiveregisters1 &= ~flags; }
bool chrHasStageFlag(void*, uint32_t mask) { return (objectiveregisters1 & mask) != 0; }
int portDeterministicTryCloneChr(int32_t, int32_t, int32_t) { return 0; }
int portDeterministicGuardSpawnNextToChr(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) { return 0; }

int32_t chrTickBeams(PropRecord* prop) {
    ++g_chrSeamStandIn.ticks;
    return g_chrSeamStandIn.tick ? g_chrSeamStandIn.tick(prop) : 0;
}
void chrlvAllChrTick() { ++g_chrSeamStandIn.backgroundTicks; }
PropRecord* chrGetEquippedWeaponProp(ChrRecord* chr, int32_t hand) {
    return chr && (hand == 0 || hand == 1) ? chr->weaponprops[hand] : nullptr;
}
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
uint8_t* ailistFindById(int32_t) { return nullptr; }
ChrRecord* chrFindByLiteralId(int32_t chrnum) {
    for (int32_t i = 0; g_ChrSlots && i < g_NumChrSlots; ++i)
        if (g_ChrSlots[i].model && g_ChrSlots[i].chrnum == chrnum) return &g_ChrSlots[i];
    return nullptr;
}
void setanimationdebugflag(int32_t) {}
void chrDecrementAnimationTablePointerCount() {}
void chrIncrementAnimationTablePointerCount() {}
void chrToggleAnimDebugManualStep() {}
void chrSetAnimDebugStepPressed() {}
void disable_sounds_attached_to_player_then_something(PropRecord*) {}
// Chrs do not move until the chr tick lands, so their rooms stay as they are.
void chrUpdatePropRooms(PropRecord*) {}
// Vertices come from the frame's vertex arena, so they last until the arena half is reused.
void* get_ptr_allocated_block_for_vertices(int32_t count) {
    return count > 0 ? dynAllocateVertices(uint32_t(count)) : nullptr;
}
void chrRemovedBgLoadHook(float) {}
