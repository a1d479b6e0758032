// waypoint.cpp -- waygroup and waypoint searches over the converted setup arrays, with the random picks
// that make characters vary their routes.
#include "game/waypoint/waypoint.h"

#include <cstdio>

#include "game/random/random.h"

namespace {

// Finds routes over a two-level graph, groups of waypoints and the waypoints inside them. A search
// first spreads breadth-first distances through the dist fields, then walks back from the target
// and rewrites the marks on the chosen path as this constant plus the step number. Path marks thus
// stay apart from plain distances, provided distances remain below 10000. The marks live in the
// shared setup arrays, so each search overwrites those of the one before and results must be read
// before the next search starts.
constexpr int32_t kPathMark = 10000;

void reportBadIndex(const char* what, int32_t index) {
    std::fprintf(stderr, "[WAYPOINT] ERROR: %s index %d names nothing; skipped\n", what, index);
}

// The arrays' lengths, counted once per converted setup (and again when a caller swaps an array).
struct Counts {
    bool taken = false;
    uint32_t generation = 0;
    const Waypoint* wps = nullptr;
    const Waygroup* groups = nullptr;
    int32_t numWps = 0, numGroups = 0;
};
Counts s_counts;

// The cached lengths hold only while the setup generation and both array pointers are unchanged.
// Waypoints end at a negative padnum and groups at a null neighbour list; a missing array counts
// as length 0.
const Counts& counts() {
    Counts& c = s_counts;
    const SetupFile& s = g_CurrentSetup;
    if (c.taken && c.generation == g_SetupGeneration && c.wps == s.waypoints && c.groups == s.waygroups) return c;
    c = Counts{true, g_SetupGeneration, s.waypoints, s.waygroups, 0, 0};
    if (const Waypoint* w = s.waypoints)
        while (w[c.numWps].padnum >= 0) ++c.numWps;
    if (const Waygroup* g = s.waygroups)
        while (g[c.numGroups].neighbours) ++c.numGroups;
    return c;
}

// The searches' view of the arrays: their lengths, taken once per search.
struct Graph {
    Waypoint* wps = g_CurrentSetup.waypoints;
    Waygroup* groups = g_CurrentSetup.waygroups;
    int32_t numWps = counts().numWps;
    int32_t numGroups = counts().numGroups;

    // An index out of range is reported and gives null, so the searches skip a bad entry and carry
    // on.
    Waypoint* wp(int32_t index) const {
        if (index >= 0 && index < numWps) return &wps[index];
        reportBadIndex("waypoint", index);
        return nullptr;
    }
    Waygroup* group(int32_t index) const {
        if (index >= 0 && index < numGroups) return &groups[index];
        reportBadIndex("waygroup", index);
        return nullptr;
    }
    Waygroup* groupOf(const Waypoint* w) const { return w ? group(w->groupNum) : nullptr; }
};

// Calls fn(entry) for each entry of a negative-ended index list until fn returns true; returns that entry
// or -1.
template <typename Fn>
int32_t firstInList(const int32_t* list, Fn fn) {
    // A null list is treated as empty.
    if (!list) return -1;
    for (; *list >= 0; ++list)
        if (fn(*list)) return *list;
    return -1;
}

int32_t listLength(const int32_t* list) {
    int32_t n = 0;
    if (list)
        while (list[n] >= 0) ++n;
    return n;
}

// The first neighbour of `w` in group `groupNum` whose mark is `mark`.
Waypoint* neighbourInGroupWithMark(const Graph& g, const Waypoint* w, int32_t groupNum, int32_t mark) {
    const int32_t i = firstInList(w->neighbours, [&](int32_t n) {
        const Waypoint* x = g.wp(n);
        return x && x->groupNum == groupNum && x->dist == mark;
    });
    return i >= 0 ? &g.wps[i] : nullptr;
}

// The first waypoint of `from`'s list with a neighbour in group `to`; that neighbour in *next.
Waypoint* exitTowards(const Graph& g, const Waygroup* from, int32_t to, Waypoint** next) {
    Waypoint* exit = nullptr;
    // Returning true stops the scan at the first exit found. *next is written only then, so
    // callers must test the result before using it.
    firstInList(from->waypoints, [&](int32_t e) {
        Waypoint* w = g.wp(e);
        if (!w) return false;
        const int32_t n = firstInList(w->neighbours, [&](int32_t k) {
            const Waypoint* x = g.wp(k);
            return x && x->groupNum == to;
        });
        if (n < 0) return false;
        exit = w;
        *next = &g.wps[n];
        return true;
    });
    return exit;
}

// Breadth-first group distances from the group already marked 0 until `target` is marked; false when a
// level finds no group.
bool expandGroups(const Graph& g, const Waygroup* target) {
    // Each round finishes a whole level even if the target is marked on the way. On success every
    // group reachable within the target's distance is therefore marked, and those farther away
    // still hold -1, which waypointFindStepAwayFrom relies on.
    for (int32_t level = 0; target->dist < 0; ++level) {
        bool found = false;
        for (int32_t i = 0; i < g.numGroups; ++i) {
            if (g.groups[i].dist != level) continue;
            firstInList(g.groups[i].neighbours, [&](int32_t n) {
                Waygroup* x = g.group(n);
                // Only unmarked groups are taken, so the first and shortest distance stands.
                if (x && x->dist < 0) {
                    x->dist = level + 1;
                    found = true;
                }
                return false;
            });
        }
        if (!found) return false;
    }
    return true;
}

void resetGroupMarks(const Graph& g) {
    for (int32_t i = 0; i < g.numGroups; ++i) g.groups[i].dist = -1;
}

// Writes the within-group path from w to x, at most `room` waypoints; returns how many were written.
int32_t writeSegment(const Graph& g, Waypoint* w, Waypoint* x, Waypoint** out, int32_t room) {
    // Marks the path first; the loop below then follows 10001, 10002 and so on up to the mark of
    // x.
    waypointMarkPathInGroup(w, x);
    if (room <= 0) return 0;
    int32_t n = 0;
    out[n++] = w;
    // A mark below 10000 means x was not reached, so the segment is just w.
    if (x->dist < kPathMark) return n;
    Waypoint* cur = w;
    for (int32_t mark = kPathMark + 1; cur->dist != x->dist && n < room; ++mark) {
        cur = neighbourInGroupWithMark(g, cur, w->groupNum, mark);
        if (!cur) break;
        out[n++] = cur;
    }
    return n;
}

} // namespace

// Marks a shortest chain of groups from start to target. At distance 2 the target gets 10002, the
// group between 10001 and the start 10000. Returns false if the target cannot be reached or the
// way back has no matching neighbour.
bool waygroupMarkPath(Waygroup* start, Waygroup* target, Waygroup* groups) {
    if (!start || !target || !groups) return false;
    const Graph g;
    resetGroupMarks(g);
    start->dist = 0;
    if (!expandGroups(g, target)) return false;
    Waygroup* cur = target;
    int32_t d = target->dist;
    cur->dist = kPathMark + d;
    while (d > 0) {
        // The walk back uses the neighbour lists of the later group, so a link must be listed in
        // both directions to be followed here.
        const int32_t n = firstInList(cur->neighbours, [&](int32_t k) {
            const Waygroup* x = g.group(k);
            return x && x->dist == d - 1;
        });
        if (n < 0) return false;
        cur = &g.groups[n];
        --d;
        cur->dist = kPathMark + d;
    }
    return true;
}

// Spreads distances from start through its own group only. It stops once the target is marked, or
// runs until a level adds nothing when exhaustive is set or there is no target.
void do_BFS_withinPathSet(Waypoint* start, Waypoint* target, bool exhaustive) {
    const Graph g;
    const Waygroup* group = g.groupOf(start);
    if (!group) return;
    firstInList(group->waypoints, [&](int32_t i) {
        // Only this group's waypoints are reset; marks in other groups survive from earlier
        // searches.
        if (Waypoint* w = g.wp(i)) w->dist = -1;
        return false;
    });
    start->dist = 0;
    // Starts as true so that level 0 runs; afterwards it tells whether the last level marked
    // anything.
    bool found = true;
    for (int32_t level = 0; found && (exhaustive || !target || target->dist < 0); ++level) {
        found = false;
        firstInList(group->waypoints, [&](int32_t i) {
            const Waypoint* w = g.wp(i);
            if (!w || w->dist != level) return false;
            firstInList(w->neighbours, [&](int32_t k) {
                Waypoint* x = g.wp(k);
                if (x && x->groupNum == start->groupNum && x->dist < 0) {
                    x->dist = level + 1;
                    found = true;
                }
                return false;
            });
            return false;
        });
    }
}

bool waypointMarkPathInGroup(Waypoint* start, Waypoint* target) {
    if (!start || !target) return false;
    const Graph g;
    do_BFS_withinPathSet(start, target, false);
    // A target outside the start's group keeps whatever mark an older search left; it is not reached.
    if (target->dist < 0 || target->groupNum != start->groupNum) {
        // Turns -1 into 9999, which is still below the path marks, so writeSegment sees the target
        // as unreached.
        if (target->dist < 0) target->dist += kPathMark;
        return false;
    }
    Waypoint* cur = target;
    int32_t d = target->dist;
    cur->dist = kPathMark + d;
    while (d > 0) {
        // Steps back to a neighbour one closer to the start and renumbers it, so that afterwards
        // the path can be followed forwards from 10000.
        cur = neighbourInGroupWithMark(g, cur, start->groupNum, d - 1);
        if (!cur) break;
        --d;
        cur->dist = kPathMark + d;
    }
    return true;
}

// Returns a position in the list, not the entry itself, or -1 if nothing has the mark. An empty
// list draws no random number.
int32_t waypointPickRandom(const int32_t* list, int32_t mark, bool groups) {
    const int32_t n = listLength(list);
    if (n == 0) return -1;
    const Graph g;
    const int32_t start = int32_t(randomGetNext() % uint32_t(n));
    auto matches = [&](int32_t k) {
        if (groups) {
            const Waygroup* x = g.group(list[k]);
            return x && x->dist == mark;
        }
        const Waypoint* x = g.wp(list[k]);
        return x && x->dist == mark;
    };
    // Searches from the random position to the end, then from the beginning: with 5 entries and
    // start 3 the order is 3, 4, 0, 1, 2.
    for (int32_t k = start; k < n; ++k)
        if (matches(k)) return k;
    for (int32_t k = 0; k < start; ++k)
        if (matches(k)) return k;
    return -1;
}

int32_t waypointCount() { return counts().numWps; }

// Writes the route as a null-ended array and returns the entries written, the null included, so a
// result of 1 means no route. The groups are marked first, then each group on the chain adds one
// segment. Within one group the loop is skipped and a single segment leads to the goal.
int32_t waypointFindRoute(Waypoint* from, Waypoint* to, Waypoint** out, int32_t count) {
    if (!out || count < 1) return 0;
    const Graph g;
    int32_t at = 0;
    Waygroup* target = g.groups ? g.groupOf(to) : nullptr;
    Waygroup* G = g.groups ? g.groupOf(from) : nullptr;
    if (!target || !G || !waygroupMarkPath(G, target, g.groups)) {
        out[0] = nullptr;
        return 1;
    }
    Waypoint* W = from;
    bool ended = false;
    // Segment searches change waypoint marks only, so the group marks followed here stay valid
    // throughout the loop.
    for (int32_t i = kPathMark + 1; i <= target->dist; ++i) {
        if (count <= 1) {
            ended = true;
            break;
        }
        const int32_t c = firstInList(G->neighbours, [&](int32_t k) {
            const Waygroup* x = g.group(k);
            return x && x->dist == i;
        });
        Waypoint* F = nullptr;
        // E is the waypoint where the route leaves this group and F the one where it enters the
        // next.
        Waypoint* E = c >= 0 ? exitTowards(g, G, c, &F) : nullptr;
        // No waypoint link leads on to the next group, so the route ends at the current waypoint.
        if (!E) {
            out[at++] = W;
            ended = true;
            break;
        }
        // One place is held back for the closing null. With count 5 and a first segment of 3,
        // count falls to 2 and the next segment may add 1.
        const int32_t written = writeSegment(g, W, E, out + at, count - 1);
        count -= written;
        at += written;
        W = F;
        G = &g.groups[c];
    }
    if (!ended && count >= 2) at += writeSegment(g, W, to, out + at, count - 1);
    out[at] = nullptr;
    return at + 1;
}

// Gives one random or derived step that leads away from avoid, or null if none is found. It works
// by waypoint distance when both are in the same group and by group distance otherwise.
Waypoint* waypointFindStepAwayFrom(Waypoint* current, Waypoint* avoid) {
    const Graph g;
    if (!g.groups || !current || !avoid) return nullptr;
    Waypoint* S = current;
    if (S->groupNum == avoid->groupNum) {
        // Clears all waypoints, not just the group, so that neighbours in other groups read -1 for
        // the first pick below.
        for (int32_t i = 0; i < g.numWps; ++i) g.wps[i].dist = -1;
        // The search has to be exhaustive, as neighbours farther from avoid than S would otherwise
        // stay unmarked.
        do_BFS_withinPathSet(avoid, S, true);
        if (listLength(S->neighbours) == 0) return nullptr;
        // A neighbour the search did not reach, such as one in another group, is preferred;
        // failing that, one a step farther from avoid.
        int32_t p = waypointPickRandom(S->neighbours, -1, false);
        if (p < 0) p = waypointPickRandom(S->neighbours, S->dist + 1, false);
        return p >= 0 ? &g.wps[S->neighbours[p]] : nullptr;
    }

    Waygroup* A = g.groupOf(avoid);
    Waygroup* H = g.groupOf(S);
    if (!A || !H) return nullptr;
    resetGroupMarks(g);
    A->dist = 0;
    if (!expandGroups(g, H)) return nullptr;
    if (listLength(H->neighbours) == 0) return nullptr;
    // Distances stop at the level of H, so a neighbour still at -1 lies farther from avoid than H
    // does.
    const int32_t p = waypointPickRandom(H->neighbours, -1, true);
    if (p >= 0) {
        Waypoint* Y = nullptr;
        Waypoint* X = exitTowards(g, H, H->neighbours[p], &Y);
        if (!X) return nullptr;
        // Already at the exit, so the step crosses into the other group; otherwise it is the first
        // step of the path to that exit.
        if (X == S) return Y;
        if (!waypointMarkPathInGroup(S, X)) return nullptr;
        return neighbourInGroupWithMark(g, S, S->groupNum, kPathMark + 1);
    }
    // No group lies farther away, so the group next closer to avoid is found, and the step goes
    // away from the exit that leads to it.
    const int32_t t = firstInList(H->neighbours, [&](int32_t k) {
        const Waygroup* x = g.group(k);
        return x && x->dist == H->dist - 1;
    });
    if (t < 0) return nullptr;
    Waypoint* unused = nullptr;
    Waypoint* P = exitTowards(g, H, t, &unused);
    if (!P) return nullptr;
    do_BFS_withinPathSet(P, S, true);
    return neighbourInGroupWithMark(g, S, S->groupNum, S->dist + 1);
}
