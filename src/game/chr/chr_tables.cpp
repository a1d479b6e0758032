// chr_tables.cpp -- the characters' program tables, built from data/: the body and head lists, the
// firing animation groups with their turn-rate lists, the single turn lists, the hit-part table with
// the wall and blast deaths, and the offset list. The level world fills in their counts, rates and addresses at boot.
#include <algorithm>
#include <array>

#include "formats/chr_tables.h"
#include "formats/model_format.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"

using namespace chrtables;

// Expands the constant rows of chrtables into the writable arrays that the rest of the program
// reads. chrProgramTablesReset does the filling; s_built calls it once during static
// initialisation, and a later call puts the starting values back. Firing slots point into
// s_groups, groups point into s_records, and hit-part rows point into s_hitAnims, so those three
// arrays are backing storage whose elements must stay where they are. The blast sector table
// stands apart: it is const and views a list sorted at compile time.
const ModelSkeleton& skeleton_guard = modelfmt::kModelSkeletons[modelfmt::kSkeletonGuard];

int32_t list_of_bodies[48];
int32_t random_male_heads[32];
int32_t random_female_heads[12];
int32_t num_bodies, num_male_heads, num_female_heads;
int32_t current_random_body, current_random_male_head, current_random_female_head;

// Each slot is null or points at an element of s_groups; a range of slots may share one group.
ChrAnimGroup* ptr_pistol_firing_animation_groups[CHR_FIRING_GROUP_SLOTS];
ChrAnimGroup* ptr_rifle_firing_animation_groups[CHR_FIRING_GROUP_SLOTS];
ChrAnimGroup* ptr_doubles_firing_animation_groups[CHR_FIRING_GROUP_SLOTS];
ChrAnimGroup* ptr_crouched_pistol_firing_animation_groups[CHR_FIRING_GROUP_SLOTS];
ChrAnimGroup* ptr_crouched_rifle_firing_animation_groups[CHR_FIRING_GROUP_SLOTS];
ChrAnimGroup* ptr_crouched_doubles_firing_animation_groups[CHR_FIRING_GROUP_SLOTS];
AttackAnimRecord chrAnimTurnList1[2];
AttackAnimRecord chrAnimTurnList2[2];
// The extra row holds the terminator, whose part is -1.
ChrAnimGroupRecord chrAnimGroupTable[kHitPartRows + 1];
ChrHitAnim chrWallDeathList[CHR_WALL_DEATHS + 1];
int32_t chrWallDeathCount;
ChrBlastDeath chrBlastDeathRecords[CHR_BLAST_DEATHS];
ChrAnimOffsetRecord chrAnimOffsetList[kOffsetListRows + 1];

namespace {

// The literal sizes above must equal the capacities of the table format; changing only one side
// stops the build.
static_assert(sizeof list_of_bodies / sizeof list_of_bodies[0] == kBodyCapacity &&
              sizeof random_male_heads / sizeof random_male_heads[0] == kMaleHeadCapacity &&
              sizeof random_female_heads / sizeof random_female_heads[0] == kFemaleHeadCapacity);

// Every group's records followed by its terminator.
std::array<AttackAnimRecord, kFiringRecordRows + kGroups> s_records;
std::array<ChrAnimGroup, kGroups> s_groups;
// Each hit-part list's entries followed by its terminator.
std::array<ChrHitAnim, kHitAnimRows + 2 * kHitPartRows> s_hitAnims;
// The death arrays are sized by the CHR_ constants but filled by the row counts, so equality keeps
// those loops in bounds.
static_assert(kWallDeathRows == CHR_WALL_DEATHS && kBlastDeathRows == CHR_BLAST_DEATHS);

// Groups the record numbers by sector, keeping row order inside a sector. Rows with sectors 1, 0,
// 1 and records 7, 8, 9 become 8, 7, 9.
constexpr auto kSectorRecords = [] {
    std::array<int32_t, kBlastSectorRows> out{};
    size_t at = 0;
    for (int s = 0; s < kBlastSectorCount; ++s)
        for (const BlastSectorRow& r : kBlastSectors)
            if (r.sector == s) out[at++] = r.record;
    return out;
}();
// Counts the rows of lower sectors, which is the index of the first record of sector s. For
// sectors 1, 0, 1 it gives 1 for s = 1 and 3 for s = 2, so sector 1 has two records.
constexpr int32_t sectorStart(int s) {
    int32_t n = 0;
    for (const BlastSectorRow& r : kBlastSectors) n += r.sector < s ? 1 : 0;
    return n;
}

// FiringSlotRow::array indexes this list, so its order is part of the data's meaning.
ChrAnimGroup** const kFiringGroupArrays[kFiringArrays] = {
    ptr_pistol_firing_animation_groups,         ptr_rifle_firing_animation_groups,
    ptr_doubles_firing_animation_groups,        ptr_crouched_pistol_firing_animation_groups,
    ptr_crouched_rifle_firing_animation_groups, ptr_crouched_doubles_firing_animation_groups,
};

// The second element stays zeroed as the terminator. If several rows name the same list, the last
// one wins.
void buildTurnList(AttackAnimRecord (&list)[2], int which) {
    list[0] = list[1] = AttackAnimRecord{};
    for (const TurnListRow& r : kTurnLists)
        if (r.list == which) {
            list[0] = AttackAnimRecord{};
            list[0].animation = int32_t(r.anim);
            list[0].turnuntil = r.frames;
        }
}

// The initialiser is positional, so it must follow the member order of AttackAnimRecord.
AttackAnimRecord recordOf(const FiringRecordRow& r) {
    return AttackAnimRecord{int32_t(r.anim), r.turnuntil,  r.unused,   r.yawoffset, r.startframe,    r.endframe,
                            r.firestart,     r.fireend,    r.shotstart, r.shotend,  r.aimstart,      r.aimend,
                            r.maxpitch,      r.minpitch,   r.maxyaw,    r.minyaw,   r.pitchscalepos, r.pitchscaleneg};
}

// The program image as a fresh run has it.
const bool s_built = (chrProgramTablesReset(), true);

} // namespace

// The last length ends at the total row count because there is no ninth sector to start from.
const ChrBlastSector explosion_animation_table[8] = {
    {&kSectorRecords[sectorStart(0)], sectorStart(1) - sectorStart(0)},
    {&kSectorRecords[sectorStart(1)], sectorStart(2) - sectorStart(1)},
    {&kSectorRecords[sectorStart(2)], sectorStart(3) - sectorStart(2)},
    {&kSectorRecords[sectorStart(3)], sectorStart(4) - sectorStart(3)},
    {&kSectorRecords[sectorStart(4)], sectorStart(5) - sectorStart(4)},
    {&kSectorRecords[sectorStart(5)], sectorStart(6) - sectorStart(5)},
    {&kSectorRecords[sectorStart(6)], sectorStart(7) - sectorStart(6)},
    {&kSectorRecords[sectorStart(7)], int32_t(kBlastSectorRows) - sectorStart(7)},
};

void chrProgramTablesReset() {
    // Past each list's terminator the arrays hold zeros.
    std::fill(std::copy(std::begin(kBodies), std::end(kBodies), list_of_bodies), std::end(list_of_bodies), 0);
    std::fill(std::copy(std::begin(kMaleHeads), std::end(kMaleHeads), random_male_heads), std::end(random_male_heads), 0);
    std::fill(std::copy(std::begin(kFemaleHeads), std::end(kFemaleHeads), random_female_heads),
              std::end(random_female_heads), 0);
    num_bodies = num_male_heads = num_female_heads = 0;
    current_random_body = current_random_male_head = current_random_female_head = 0;

    size_t at = 0;
    for (int g = 0; g < kGroups; ++g) {
        // The address is taken before any record is added. With groups of 3 and 2 records, the
        // first fills 0 to 2, its terminator takes 3, and the second starts at 4.
        s_groups[size_t(g)] = ChrAnimGroup{&s_records[at], -1};
        for (const FiringRecordRow& r : kFiringRecords)
            if (r.group == g) s_records[at++] = recordOf(r);
        s_records[at++] = AttackAnimRecord{};
    }
    // Slot rows write only the ranges they cover, so the others must be nulled first.
    for (ChrAnimGroup** array : kFiringGroupArrays) std::fill(array, array + CHR_FIRING_GROUP_SLOTS, nullptr);
    // Both ends are inclusive: first 2 and last 4 set three slots. Where rows overlap, the later
    // one wins.
    for (const FiringSlotRow& r : kFiringSlotRows)
        for (int slot = r.first; slot <= r.last; ++slot) kFiringGroupArrays[r.array][slot] = &s_groups[size_t(r.group)];
    buildTurnList(chrAnimTurnList1, 1);
    buildTurnList(chrAnimTurnList2, 2);

    at = 0;
    for (int rec = 0; rec < kHitPartRows; ++rec) {
        const HitPartRow& row = kHitParts[rec];
        ChrAnimGroupRecord& out = chrAnimGroupTable[rec];
        out = ChrAnimGroupRecord{row.part, row.nearType, row.nearSize, row.farType, row.farSize, nullptr, -1, nullptr, -1};
        for (int list = 0; list < 2; ++list) {
            ChrHitAnim* first = nullptr;
            for (const HitAnimRow& r : kHitAnims) {
                if (r.part != row.part || r.list != list) continue;
                if (!first) first = &s_hitAnims[at];
                s_hitAnims[at++] = ChrHitAnim{r.anim, r.mirror, r.endFrame, r.speed, r.push, r.thud1, r.thud2};
            }
            // A part without entries keeps a null list and uses no terminator.
            if (!first) continue;
            s_hitAnims[at++] = ChrHitAnim{};
            (list == 0 ? out.list1 : out.list2) = first;
        }
    }
    chrAnimGroupTable[kHitPartRows] = ChrAnimGroupRecord{-1, 0, 0, 0, 0, nullptr, 0, nullptr, 0};
    for (int i = 0; i < kWallDeathRows; ++i) {
        const WallDeathRow& r = kWallDeaths[i];
        // Wall deaths share one end frame, speed and push; only animation, mirroring and thuds
        // come from the row.
        chrWallDeathList[i] = ChrHitAnim{r.anim, r.mirror, -1.0f, 0.5f, 0, r.thud1, r.thud2};
    }
    chrWallDeathList[kWallDeathRows] = ChrHitAnim{};
    chrWallDeathCount = -1;
    for (int i = 0; i < kBlastDeathRows; ++i) {
        const BlastDeathRow& r = kBlastDeaths[i];
        chrBlastDeathRecords[i] =
            ChrBlastDeath{r.anim, r.mirror, r.speed, r.startFrame, r.secondFrame, r.thudFrame, r.endFrame};
    }

    for (size_t i = 0; i < kOffsetListRows; ++i) chrAnimOffsetList[i] = ChrAnimOffsetRecord{kOffsetList[i], {}};
    chrAnimOffsetList[kOffsetListRows] = ChrAnimOffsetRecord{};
}
