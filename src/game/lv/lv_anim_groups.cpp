// lv_anim_groups.cpp -- the boot steps over the animation table: the body and head counts, the casing
// slots, the root sums, the characters' turn rates and animation groups and the locomotion speeds.
#include <cmath>
#include <cstdio>

#include "game/anim/anim.h"
#include "game/chr/chr.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kAngleSteps = 65536.0f;
constexpr float kRootSpeedScale = 0.1f;

int32_t countList(const int32_t* list, int32_t capacity) {
    int32_t n = 0;
    while (n < capacity && list[n] >= 0) ++n;
    return n;
}

bool namesHeader(const uint64_t* list, uint64_t entry) {
    for (; *list; ++list)
        if (*list == entry) return true;
    return false;
}

} // namespace

void null_init_main_2() {}
void null_init_main_3() {}

void reset_counter_rand_body_head() {
    num_bodies = countList(list_of_bodies, int32_t(sizeof list_of_bodies / sizeof list_of_bodies[0]));
    num_male_heads = countList(random_male_heads, int32_t(sizeof random_male_heads / sizeof random_male_heads[0]));
    num_female_heads =
        countList(random_female_heads, int32_t(sizeof random_female_heads / sizeof random_female_heads[0]));
}

void initResetCasingSlots() {
    for (CasingRecord& c : g_Casings) c.model = nullptr;
}
void initResetCasingSlots2() { initResetCasingSlots(); }

// ---- Root sums -----------------------------------------------------------------------------------

void animSumRootOffset(const AnimHeader* anim, int32_t first, int32_t last, Coord3d* out) {
    if (!out) return;
    *out = Coord3d{0.0f, 0.0f, 0.0f};
    for (int32_t f = first; anim && f < last; ++f) {
        int16_t p[3];
        modelReadJointFrame(0, 0, &skeleton_guard, anim, f, p);
        out->x += float(p[0]);
        out->y += float(p[1]);
        out->z += float(p[2]);
    }
}

uint16_t animSumRootAngle(const AnimHeader* anim, int32_t first, int32_t last) {
    uint16_t sum = 0;
    for (int32_t f = first; anim && f < last; ++f) {
        int16_t p[3];
        sum = uint16_t(sum + uint16_t(modelReadJointFrame(0, 0, &skeleton_guard, anim, f, p)));
    }
    return sum;
}

float animSumRootZ(const AnimHeader* anim, int32_t first, int32_t last) {
    float sum = 0.0f;
    for (int32_t f = first; anim && f < last; ++f) {
        int16_t p[3];
        modelReadJointFrame(0, 0, &skeleton_guard, anim, f, p);
        sum += float(p[2]);
    }
    return sum;
}

// An offset names a header when the table is loaded and the boot converted the header there: the
// first list then holds its address, the second its offset. Without a table the loader has said so.
AnimHeader* lvAnimFromTable(uint32_t offset, const char* user) {
    if (!ptr_animation_table) return nullptr;
    if (offset + sizeof(AnimHeader) <= ANIM_TABLE_BYTES) {
        auto* h = reinterpret_cast<AnimHeader*>(ptr_animation_table + offset);
        if (namesHeader(animation_table_ptrs1, reinterpret_cast<uintptr_t>(h)) ||
            namesHeader(animation_table_ptrs2, offset))
            return h;
    }
    std::fprintf(stderr, "[LV] animation 0x%x of %s is not in the animation table; left out\n", offset, user);
    return nullptr;
}

// ---- Turn rates ----------------------------------------------------------------------------------

int32_t animComputeTurnRates(AttackAnimRecord* list) {
    int32_t n = 0;
    for (; list && list[n].animation; ++n) {
        AttackAnimRecord& e = list[n];
        e.turnrate = 0.0f;
        // The turn-until frame is the span the rate is measured over.
        const float span = e.turnuntil;
        const int32_t frames = int32_t(std::floor(span));
        if (frames < 1 || span <= 0.0f) continue;
        const AnimHeader* anim = lvAnimFromTable(uint32_t(e.animation), "a turn-rate list");
        if (!anim) continue;
        const uint16_t s = animSumRootAngle(anim, 0, frames);
        float a = float(s) * kTwoPi / kAngleSteps;
        if (s >= 32768) a -= kTwoPi;
        e.turnrate = a / span;
    }
    return n;
}

void animComputeGroupTurnRates(ChrAnimGroup** groups) {
    for (int32_t i = 0; groups && i < CHR_FIRING_GROUP_SLOTS; ++i) {
        ChrAnimGroup* g = groups[i];
        if (g && g->count < 0) g->count = animComputeTurnRates(g->entries);
    }
}

int32_t animOffsetsToPointers(uint64_t* list) {
    if (!list) return 0;
    int32_t n = 0;
    for (const uint64_t* in = list; *in; ++in)
        if (AnimHeader* h = lvAnimFromTable(uint32_t(*in), "an animation group")) list[n++] = reinterpret_cast<uintptr_t>(h);
    list[n] = 0;
    return n;
}

// A hit list closes up over the entries whose animation the table lacks, so they are never chosen.
static int32_t hitAnimsToPointers(ChrHitAnim* list) {
    if (!list) return 0;
    int32_t n = 0;
    for (const ChrHitAnim* in = list; in->anim; ++in) {
        // Converted already: a second boot keeps it.
        AnimHeader* h = in->anim < ANIM_TABLE_BYTES ? lvAnimFromTable(uint32_t(in->anim), "a hit animation list")
                                                    : reinterpret_cast<AnimHeader*>(in->anim);
        if (!h) continue;
        list[n] = *in;
        list[n++].anim = reinterpret_cast<uintptr_t>(h);
    }
    list[n] = ChrHitAnim{};
    return n;
}

// ---- The groups and speeds ----------------------------------------------------------------------

void somethingwith_weapon_animation_groups() {
    for (ChrAnimGroupRecord* r = chrAnimGroupTable; r->id != -1; ++r) {
        if (r->list1) r->count1 = hitAnimsToPointers(r->list1);
        if (r->list2) r->count2 = hitAnimsToPointers(r->list2);
    }
    chrWallDeathCount = hitAnimsToPointers(chrWallDeathList);
    // A blast record keeps its place (the direction lists name records by number); without its
    // animation it starts none.
    for (ChrBlastDeath& b : chrBlastDeathRecords)
        if (b.anim && b.anim < ANIM_TABLE_BYTES) {
            AnimHeader* h = lvAnimFromTable(uint32_t(b.anim), "a blast death");
            b.anim = h ? reinterpret_cast<uintptr_t>(h) : 0;
        }
    // A record the table lacks is left out, so the list closes up over it.
    ChrAnimOffsetRecord* out = chrAnimOffsetList;
    for (ChrAnimOffsetRecord* in = chrAnimOffsetList; in->anim; ++in) {
        AnimHeader* h = lvAnimFromTable(uint32_t(in->anim), "the animation offset list");
        if (!h) continue;
        *out = *in;
        out->anim = reinterpret_cast<uintptr_t>(h);
        ++out;
    }
    *out = ChrAnimOffsetRecord{};

    for (ChrAnimGroup** groups :
         {ptr_pistol_firing_animation_groups, ptr_rifle_firing_animation_groups, ptr_doubles_firing_animation_groups,
          ptr_crouched_pistol_firing_animation_groups, ptr_crouched_rifle_firing_animation_groups,
          ptr_crouched_doubles_firing_animation_groups})
        animComputeGroupTurnRates(groups);
    animComputeTurnRates(chrAnimTurnList1);
    animComputeTurnRates(chrAnimTurnList2);

    float* const speeds[9] = {&chrAnimRootSpeed1, &chrAnimRootSpeed2, &chrAnimRootSpeed3,
                              &chrAnimRootSpeed4, &chrAnimRootSpeed5, &chrAnimRootSpeed6,
                              &chrAnimRootSpeed7, &chrAnimRootSpeed8, &chrAnimRootSpeed9};
    for (int i = 0; i < 9; ++i) {
        *speeds[i] = 0.0f;
        const AnimHeader* anim = lvAnimFromTable(LV_LOCOMOTION_ANIMS[i], "a locomotion speed");
        const int32_t n = anim ? anim->frameCount : 0;
        if (n >= 2) *speeds[i] = kRootSpeedScale * animSumRootZ(anim, 0, n - 1) / float(n);
    }
}

void init_weapon_animation_groups_maybe() {
    set_vtxallocator(get_ptr_allocated_block_for_vertices);
    somethingwith_weapon_animation_groups();
}
