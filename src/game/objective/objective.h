// objective.h -- the stage's objectives: their setup records, registration while the setup is placed,
// tag lookups, statuses, the per-frame status messages and the event hooks that complete conditions.
#pragma once
#include <cstdint>

#include "game/setup/setup.h"

struct ObjectRecord;

constexpr int32_t OBJECTIVE_MAX = 10;
constexpr int32_t OBJECTIVE_INCOMPLETE = 0, OBJECTIVE_COMPLETE = 1, OBJECTIVE_FAILED = 2;

// Native setup records of the objective types (little-endian, after conversion).
struct ObjectiveRecord { // type 23
    PropDef head;
    int32_t index;
    uint32_t text; // TextId in the low 16 bits
    int8_t difficulty; // the lowest selected difficulty it applies at
    uint8_t flags;     // bit 0: complete at stage clean-up unless failed
    uint8_t unused14[2];
};
static_assert(sizeof(ObjectiveRecord) == 16);

struct ObjectiveConditionRecord { // types 25-29: a tag id or a stage flag mask
    PropDef head;
    uint32_t value;
};
static_assert(sizeof(ObjectiveConditionRecord) == 8);

struct TagRecord { // type 22
    PropDef head;
    uint16_t id;
    int16_t offset; // the tagged object's record, relative to this one
    TagRecord* next;
    ObjectRecord* obj;
};
static_assert(sizeof(TagRecord) == 24);

struct ObjectivePhotographRecord { // type 30
    PropDef head;
    int32_t tag;
    int32_t done;
    uint32_t unused12;
    ObjectivePhotographRecord* next;
};
static_assert(sizeof(ObjectivePhotographRecord) == 24);

struct ObjectiveEnterRoomRecord { // type 32
    PropDef head;
    int32_t pad;
    int32_t done;
    uint32_t unused12;
    ObjectiveEnterRoomRecord* next;
};
static_assert(sizeof(ObjectiveEnterRoomRecord) == 24);

struct ObjectiveDepositRecord { // type 33
    PropDef head;
    int32_t objectId;
    int32_t pad;
    int32_t done;
    ObjectiveDepositRecord* next;
};
static_assert(sizeof(ObjectiveDepositRecord) == 24);

struct BriefingRecord { // type 35
    PropDef head;
    int32_t page;
    uint32_t text;
    uint32_t unused12;
    BriefingRecord* next;
};
static_assert(sizeof(BriefingRecord) == 24);

// Stage load: forgets the last stage's records; off the title stage also its statuses.
void something_with_stage_objectives();
// Start-up and the game's reset: no records, no objectives, every status incomplete.
void objectiveReset();

// ---- Registration by the setup loader ----
void add_ptr_to_objective(ObjectiveRecord* record);
void set_parent_cur_tag_entry(TagRecord* record);
void setup_briefing_text_entry_parent(BriefingRecord* record);
void set_parent_cur_obj_enter_room(ObjectiveEnterRoomRecord* record);
void set_parent_cur_obj_deposited_in_room(ObjectiveDepositRecord* record);
void set_parent_cur_obj_photograph(ObjectivePhotographRecord* record);

// ---- Queries ----
TagRecord* tagFindById(int32_t id);
// The object attached to a tag while it is a live object, else null.
ObjectRecord* objFindByTagId(int32_t tag);
int32_t objectiveGetCount();
// The objective's setup record (its sub-records follow it up to the end record), or null.
ObjectiveRecord* objectiveGetRecord(int32_t index);
uint16_t objectiveGetTextId(int32_t index);
const char* get_text_for_objective(int32_t index);
int32_t get_difficulty_for_objective(int32_t index);
uint8_t objectiveGetFlags(int32_t index);
int32_t get_status_of_objective(int32_t index);
int32_t objectiveGetStatus_WEAK(int32_t index);
// 1 when every objective that applies at the selected difficulty is complete.
int32_t objectiveIsAllComplete();
// The text of a briefing page, or the page's default text.
const char* get_ptr_text_for_watch_breifing_page(int32_t page);

// ---- Per frame and events ----
void display_objective_status_text_on_status_change();
void objectivestatusCheckRoomEntered(int32_t room);
void objectivestatusCheckDeposit(int32_t objectId, int32_t room);
void objectiveTakePictureHandler();

// Stage clean-up: objectives flagged to complete at the end do so unless failed.
void objectiveCompleteFlaggedAtCleanup();
