// objective.cpp -- objective records registered by the setup loader, their statuses from the condition
// records behind them, the status messages and the hooks that complete event conditions.
#include "game/objective/objective.h"

#include <algorithm>
#include <cstdio>

#include "game/boss/boss.h"
#include "game/chr/chr.h"
#include "game/deb/debmenu.h"
#include "game/gun/gun.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "game/vi/vi.h"

namespace {

constexpr int32_t kTitleStage = 90;
constexpr int32_t kFirstBoundPad = 10000;
constexpr uint8_t kTypeObjective = 23, kTypeEndObjective = 24, kTypeEndOfList = 48;
constexpr TextId kBriefingDefaults[3] = {45097, 45098, 45099};
constexpr TextId kStatusPrefix = 45100;
constexpr TextId kStatusTexts[3] = {45102, 45101, 45103}; // by status: incomplete, complete, failed

ObjectiveRecord* objective_ptrs[OBJECTIVE_MAX];
// The highest registered index, not a number of records: -1 means none, and registering only 0 and
// 3 gives 3.
int32_t objective_count = -1;
// The status last recorded for each index. It reveals changes to the status display and answers
// for an index that has no record.
int32_t objectiveStatuses[OBJECTIVE_MAX];
// Heads of lists linked through the records' own next fields, the newest record first; nothing is
// allocated or freed here.
TagRecord* s_tags;
BriefingRecord* s_briefings;
ObjectiveEnterRoomRecord* s_enterRooms;
ObjectiveDepositRecord* s_deposits;
ObjectivePhotographRecord* s_photographs;

// The records live in the stage's setup file: they go with it.
void forgetRecords() {
    // Statuses are left alone on purpose of the callers, which decide whether those outlive the
    // records.
    for (ObjectiveRecord*& p : objective_ptrs) p = nullptr;
    s_tags = nullptr;
    s_briefings = nullptr;
    s_enterRooms = nullptr;
    s_deposits = nullptr;
    s_photographs = nullptr;
}

ObjectiveRecord* recordAt(int32_t index) {
    return index >= 0 && index < OBJECTIVE_MAX ? objective_ptrs[index] : nullptr;
}

int32_t minimumDifficulty(int32_t index) {
    const ObjectiveRecord* r = recordAt(index);
    // A gap in the indices counts as difficulty 0, so it is not filtered out at any selected
    // difficulty from 0 up.
    return r ? r->difficulty : 0;
}

bool applies(int32_t index) { return minimumDifficulty(index) <= lvlGetSelectedDifficulty(); }

// The tagged object while its tag still holds it (the loader's tagged flag not cleared).
ObjectRecord* presentObject(int32_t tag) {
    const TagRecord* t = tagFindById(tag);
    return t && t->obj && (objGetRuntimeFlags(t->obj) & OBJ_RUNTIME_TAGGED) ? t->obj : nullptr;
}

bool intact(ObjectRecord* obj) { return obj && objGetProp(obj) && objIsHealthy(obj); }

// The pad's standing tile, pads from 10000 in the bound-pad array; null for a pad that names nothing.
StanTile* padTile(int32_t pad) {
    PadRecord* found = nullptr;
    if (pad >= 0 && pad < kFirstBoundPad) {
        if (g_CurrentSetup.pads && pad < g_SetupPadCount) found = &g_CurrentSetup.pads[pad];
    } else if (pad >= kFirstBoundPad) {
        if (g_CurrentSetup.boundPads && pad - kFirstBoundPad < g_SetupBoundPadCount)
            found = &g_CurrentSetup.boundPads[pad - kFirstBoundPad].pad;
    }
    if (!found) std::fprintf(stderr, "[OBJECTIVE] ERROR: pad %d names nothing; condition skipped\n", pad);
    return found ? found->stan : nullptr;
}

// A status only gets worse: complete can become incomplete, either can become failed, and a later
// incomplete does not undo a failure. The order of the conditions therefore does not matter.
void lower(int32_t& status, int32_t to) {
    if (to == OBJECTIVE_FAILED)
        status = OBJECTIVE_FAILED;
    else if (status == OBJECTIVE_COMPLETE)
        status = OBJECTIVE_INCOMPLETE;
}

// Walks the setup records that follow the objective up to its end marker or the end of the list.
// sizepropdef counts in 32-bit words, hence the steps through uint32_t pointers. The status starts
// as complete and is only lowered, so an objective without conditions is complete.
int32_t conditionsStatus(const ObjectiveRecord* objective) {
    int32_t status = OBJECTIVE_COMPLETE;
    const auto* at = reinterpret_cast<const PropDef*>(objective);
    for (at = reinterpret_cast<const PropDef*>(reinterpret_cast<const uint32_t*>(at) + sizepropdef(at));
         at->type != kTypeEndObjective && at->type != kTypeEndOfList;
         at = reinterpret_cast<const PropDef*>(reinterpret_cast<const uint32_t*>(at) + sizepropdef(at))) {
        const uint32_t value = reinterpret_cast<const ObjectiveConditionRecord*>(at)->value;
        switch (at->type) {
        case 25: // destroy object
            // An object that is gone, or whose tag no longer holds it, counts as destroyed.
            if (intact(presentObject(int32_t(value)))) lower(status, OBJECTIVE_INCOMPLETE);
            break;
        case 26: // complete flags
            if (!chrHasStageFlag(nullptr, value)) lower(status, OBJECTIVE_INCOMPLETE);
            break;
        case 27: // fail flags
            if (chrHasStageFlag(nullptr, value)) lower(status, OBJECTIVE_FAILED);
            break;
        case 28: { // collect object
            const TagRecord* t = s_tags ? tagFindById(int32_t(value)) : nullptr;
            ObjectRecord* obj = t && t->obj && (objGetRuntimeFlags(t->obj) & OBJ_RUNTIME_TAGGED) ? t->obj : nullptr;
            // Losing the object fails the objective, since it can no longer be collected. This
            // test also comes first so that the inventory check below gets a prop that exists.
            if (!t || !intact(obj))
                lower(status, OBJECTIVE_FAILED);
            else if (!tavoinvHasPropInInv(objGetProp(obj)))
                lower(status, OBJECTIVE_INCOMPLETE);
            break;
        }
        case 29: { // drop object
            ObjectRecord* obj = presentObject(int32_t(value));
            // Incomplete only while the object is in the inventory; one that no longer exists
            // counts as dropped.
            if (obj && objGetProp(obj) && tavoinvHasPropInInv(objGetProp(obj))) lower(status, OBJECTIVE_INCOMPLETE);
            break;
        }
        case 30: { // photograph object
            const auto* r = reinterpret_cast<const ObjectivePhotographRecord*>(at);
            // A picture already taken keeps counting, even if the object is destroyed afterwards.
            if (r->done) break;
            ObjectRecord* obj = presentObject(r->tag);
            lower(status, intact(obj) ? OBJECTIVE_INCOMPLETE : OBJECTIVE_FAILED);
            break;
        }
        case 32: // enter room
            if (!reinterpret_cast<const ObjectiveEnterRoomRecord*>(at)->done) lower(status, OBJECTIVE_INCOMPLETE);
            break;
        case 33: // deposit object
            if (!reinterpret_cast<const ObjectiveDepositRecord*>(at)->done) lower(status, OBJECTIVE_INCOMPLETE);
            break;
        case 34: // key analyser
            if (!get_keyanalyzer_flag()) lower(status, OBJECTIVE_INCOMPLETE);
            break;
        default:
            break;
        }
    }
    return status;
}

} // namespace

void something_with_stage_objectives() {
    // On the title stage the count and the statuses survive while the records are dropped, so
    // get_status_of_objective can still report the stored results of the stage before.
    if (g_StageNum != kTitleStage) {
        objective_count = -1;
        for (int32_t& s : objectiveStatuses) s = OBJECTIVE_INCOMPLETE;
    }
    forgetRecords();
}

void objectiveReset() {
    objective_count = -1;
    for (int32_t& s : objectiveStatuses) s = OBJECTIVE_INCOMPLETE;
    forgetRecords();
}

void add_ptr_to_objective(ObjectiveRecord* record) {
    if (!record) return;
    if (record->index < 0 || record->index >= OBJECTIVE_MAX) {
        std::fprintf(stderr, "[OBJECTIVE] ERROR: objective index %d is outside 0-9; skipped\n", record->index);
        return;
    }
    // The index is the slot, so a second record with the same index replaces the first.
    objective_ptrs[record->index] = record;
    if (record->index > objective_count) objective_count = record->index;
}

// Prepends, so of two tags with the same id the one registered last is found. A record must be
// registered only once: adding the head again would make it point to itself, and walks of the list
// would not end.
void set_parent_cur_tag_entry(TagRecord* record) {
    if (!record) return;
    record->next = s_tags;
    s_tags = record;
}

void setup_briefing_text_entry_parent(BriefingRecord* record) {
    if (!record) return;
    record->next = s_briefings;
    s_briefings = record;
}

void set_parent_cur_obj_enter_room(ObjectiveEnterRoomRecord* record) {
    if (!record) return;
    record->next = s_enterRooms;
    s_enterRooms = record;
}

void set_parent_cur_obj_deposited_in_room(ObjectiveDepositRecord* record) {
    if (!record) return;
    record->next = s_deposits;
    s_deposits = record;
}

void set_parent_cur_obj_photograph(ObjectivePhotographRecord* record) {
    if (!record) return;
    record->next = s_photographs;
    s_photographs = record;
}

TagRecord* tagFindById(int32_t id) {
    // Only the low 16 bits of the id are compared: 65541 finds tag 5.
    for (TagRecord* t = s_tags; t; t = t->next)
        if (t->id == uint16_t(id)) return t;
    return nullptr;
}

// Unlike tagFindById, gives null once the tagged flag of the object is cleared.
ObjectRecord* objFindByTagId(int32_t tag) { return presentObject(tag); }

int32_t objectiveGetCount() { return objective_count + 1; }

ObjectiveRecord* objectiveGetRecord(int32_t index) { return recordAt(index); }

uint16_t objectiveGetTextId(int32_t index) {
    const ObjectiveRecord* r = recordAt(index);
    return r ? uint16_t(r->text) : 0;
}

const char* get_text_for_objective(int32_t index) {
    const uint16_t id = objectiveGetTextId(index);
    return id ? langGet(id) : nullptr;
}

int32_t get_difficulty_for_objective(int32_t index) { return minimumDifficulty(index); }

uint8_t objectiveGetFlags(int32_t index) {
    const ObjectiveRecord* r = recordAt(index);
    return r ? r->flags : 0;
}

// Evaluates the conditions afresh while the record exists and falls back to the stored status
// otherwise. An index out of range reads as complete, and the debug flag overrides any result, a
// failure included.
int32_t get_status_of_objective(int32_t index) {
    if (index >= OBJECTIVE_MAX) return OBJECTIVE_COMPLETE;
    if (index < 0) return OBJECTIVE_COMPLETE;
    const ObjectiveRecord* r = objective_ptrs[index];
    const int32_t status = r ? conditionsStatus(r) : objectiveStatuses[index];
    return get_debug_all_obj_complete_flag() ? OBJECTIVE_COMPLETE : status;
}

int32_t objectiveGetStatus_WEAK(int32_t index) { return get_status_of_objective(index); }

// Objectives above the selected difficulty are skipped. With nothing registered the loop does not
// run and the answer is 1.
int32_t objectiveIsAllComplete() {
    for (int32_t i = 0; i <= objective_count && i < OBJECTIVE_MAX; ++i)
        if (applies(i) && get_status_of_objective(i) != OBJECTIVE_COMPLETE) return 0;
    return 1;
}

const char* get_ptr_text_for_watch_breifing_page(int32_t page) {
    for (const BriefingRecord* b = s_briefings; b; b = b->next) {
        if (b->page != page) continue;
        // A page whose entry has no text ends the search and gets the default; older entries for
        // the same page are not tried.
        if (const char* text = uint16_t(b->text) ? langGet(uint16_t(b->text)) : nullptr) return text;
        break;
    }
    return langGet(kBriefingDefaults[page == 0 ? 0 : page == 1 ? 1 : 2]);
}

// Letters are given by position among the objectives that apply, changed or not: if 1 is above the
// selected difficulty, 0 and 2 become a and b. A message goes out only when a status differs from
// the stored one.
void display_objective_status_text_on_status_change() {
    int32_t letter = 0;
    for (int32_t i = 0; i <= objective_count && i < OBJECTIVE_MAX; ++i) {
        const int32_t s = get_status_of_objective(i);
        const bool shown = applies(i);
        if (s != objectiveStatuses[i]) {
            // Stored even for an objective that is not shown, so the array stays current for later
            // readers.
            objectiveStatuses[i] = s;
            // The range check also guards the index into kStatusTexts.
            if (shown && s >= 0 && s <= 2) {
                const char* prefix = langGet(kStatusPrefix);
                char text[256];
                int n;
                if (j_text_trigger)
                    n = std::snprintf(text, sizeof text, "%s %c%c ", prefix ? prefix : "", char(0x80), char(letter + 26));
                else
                    n = std::snprintf(text, sizeof text, "%s %c: ", prefix ? prefix : "", char('a' + letter));
                const char* tail = langGet(kStatusTexts[s]);
                // snprintf returns the length it wanted, not what it wrote. If the prefix was cut
                // off, n is 256 or more and the remaining size would wrap around, so the tail is
                // left out.
                if (n >= 0 && size_t(n) < sizeof text) std::snprintf(text + n, sizeof text - size_t(n), "%s", tail ? tail : "");
                hudmsgBottomShow(text);
            }
        }
        if (shown) ++letter;
    }
}

// One visit is enough, as done is not cleared here. The walk goes on after a match, so several
// conditions can share a room.
void objectivestatusCheckRoomEntered(int32_t room) {
    for (ObjectiveEnterRoomRecord* r = s_enterRooms; r; r = r->next) {
        if (r->done) continue;
        const StanTile* tile = padTile(r->pad);
        if (tile && tile->room == room) r->done = 1;
    }
}

void objectivestatusCheckDeposit(int32_t objectId, int32_t room) {
    for (ObjectiveDepositRecord* r = s_deposits; r; r = r->next) {
        if (r->done || r->objectId != objectId) continue;
        const StanTile* tile = padTile(r->pad);
        if (tile && tile->room == room) r->done = 1;
    }
}

// Completes the condition of each photographed object that is intact, on screen, not behind the
// viewer and has its whole projected box inside the view.
void objectiveTakePictureHandler() {
    for (ObjectivePhotographRecord* r = s_photographs; r; r = r->next) {
        if (r->done) continue;
        ObjectRecord* obj = presentObject(r->tag);
        if (!intact(obj)) continue;
        PropRecord* prop = objGetProp(obj);
        if (!(prop->flags & PROPFLAG_ONSCREEN) || prop->viewDepth < 0.0f) continue;
        Coord3d viewPos;
        float xPair[2], yPair[2], a[2], b[2];
        if (!objGetScreenBounds(prop, &viewPos, xPair, yPair)) continue;
        chrpropProjectBoxToScreen(&viewPos, xPair, yPair, a, b);
        const float left = viGetViewLeft(), top = viGetViewTop();
        const float right = left + viGetViewWidth(), bottom = top + viGetViewHeight();
        // The projected corners may come in either order, hence min and max. The comparisons are
        // strict: a box that touches the edge of the view does not count.
        if (std::min(a[0], b[0]) > left && std::max(a[0], b[0]) < right && std::min(a[1], b[1]) > top &&
            std::max(a[1], b[1]) < bottom)
            r->done = 1;
    }
}

// Works on the stored statuses, not on a fresh evaluation, so a failure counts only once it has
// been recorded. It reads the flags from the records and must run before they are forgotten.
void objectiveCompleteFlaggedAtCleanup() {
    for (int32_t i = 0; i < OBJECTIVE_MAX; ++i)
        if (objective_ptrs[i] && (objective_ptrs[i]->flags & 1) && objectiveStatuses[i] != OBJECTIVE_FAILED)
            objectiveStatuses[i] = OBJECTIVE_COMPLETE;
}
