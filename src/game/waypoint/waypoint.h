// waypoint.h -- routes through the setup's waypoint graph: a path through the waygroups first, then
// through the waypoints of each group on it.
#pragma once
#include <cstdint>

#include "game/setup/setup.h"

// The route from `from` to `to` written into `out` (`count` slots), always ended by a null pointer, so at
// most count - 1 waypoints. Returns the slots used, the terminator included (1 when only the terminator
// was written; 0 when count is below 1 and nothing could be written).
int32_t waypointFindRoute(Waypoint* from, Waypoint* to, Waypoint** out, int32_t count);
// The waypoints before the list's end record (0 without a list), counted once per converted setup.
int32_t waypointCount();
// The next waypoint from `current` that leads away from `avoid`; null when there is none.
Waypoint* waypointFindStepAwayFrom(Waypoint* current, Waypoint* avoid);

// ---- The steps the searches rest on (they leave their distance marks behind) ----

// Marks the group path from `start` to `target`: breadth-first distances, then 10000 + distance along the
// path found. False when the target cannot be reached or the path cannot be walked back.
bool waygroupMarkPath(Waygroup* start, Waygroup* target, Waygroup* groups);
// Breadth-first distances from `start` over the waypoints of its group; stops once `target` is marked
// unless `exhaustive`.
void do_BFS_withinPathSet(Waypoint* start, Waypoint* target, bool exhaustive);
// Marks the path from `start` to `target` inside their group (10000 + distance). False when the target
// cannot be reached (its mark becomes 9999).
bool waypointMarkPathInGroup(Waypoint* start, Waypoint* target);
// The position in the index list `list` of an entry whose mark is `mark`, scanned from a random start
// (one draw of the shared generator) to the end, then from the beginning; -1 when none. An empty list
// draws nothing. `groups` picks whether the entries name waygroups or waypoints.
int32_t waypointPickRandom(const int32_t* list, int32_t mark, bool groups);
