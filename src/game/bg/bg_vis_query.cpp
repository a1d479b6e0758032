// bg_vis_query.cpp -- what the rest of the game asks the background: portal state (doors, debug
// menus), which rooms are seen or joined, which rooms a point, segment or box lies in, the level's
// scale ratio, light direction and per-room values, the light-fixture scan of a room's lists and the
// debug names. Indexes come from cartridge data and callers' stored values: every one is checked.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/deb/debmenu.h"
#include "game/debnotice/debnotice.h"
#include "game/gun/gun.h"
#include "game/player/player.h"
#include "formats/gfx_qzo_command.h"

namespace {

// Upper bound on the room-to-room steps that bgResolveRoomByPortalPosition takes in one call.
constexpr int32_t kMaxPositionMoves = 16;
// Limits both the start rooms read and the end rooms written by bgGetRoomsAlongSegment, so an end
// buffer needs 8 bytes: 7 rooms and the terminator.
constexpr int32_t kSegmentStartRooms = 7;
// Terminates a byte set of rooms, so 255 can't be stored as a member.
constexpr uint8_t kSetEnd = 255;
constexpr int32_t kDebugNameBuffers = 10;
// Four letters, up to four characters of number and the terminating zero; a longer number is cut,
// so room 12345 reads "ROOM1234".
constexpr int32_t kDebugNameBytes = 9;
constexpr int32_t kFixtureRoomMax = 149;
constexpr int32_t kRoomBufferCap = int32_t(bgfmt::kRoomBufferBytes);

char s_roomNames[kDebugNameBuffers][kDebugNameBytes];
char s_portalNames[kDebugNameBuffers][kDebugNameBytes];
int32_t s_roomNameNext = 0;
int32_t s_portalNameNext = 0;
uint8_t s_bgDebugNotice;

// Checks against both the loaded count and the fixed maximum. The pointer goes straight into the
// shared table, so writes through it change the live portal.
BgPortal* portalAt(int32_t portal) {
    if (!g_BgPortals || portal < 0 || portal >= g_NumBgPortals || portal >= BG_MAX_PORTALS) return nullptr;
    return &g_BgPortals[portal];
}

// Room 0 passes this check; callers that must leave it out test for 1 or more themselves.
bool roomInTable(int32_t room) { return room >= 0 && room < g_MaxNumRooms && room < BG_MAX_ROOMS; }

// The portal's room on the other side from `room`, or -1 when the room is on neither side.
int32_t otherRoom(const BgPortal& p, int32_t room) {
    if (p.roomA == room) return p.roomB;
    if (p.roomB == room) return p.roomA;
    return -1;
}

// Stops at the first 255 or after 16 entries, so a completely full set is still read within
// bounds.
bool inByteSet(const uint8_t* set, int32_t room) {
    for (int i = 0; i < 16 && set[i] != kSetEnd; ++i)
        if (set[i] == room) return true;
    return false;
}

void clearByteSet(uint8_t set[16]) {
    for (int i = 0; i < 16; ++i) set[i] = kSetEnd;
}

// One list of a room for the light-fixture scan: runs of triangles drawn with one light texture.
void scanFixtureList(const uint8_t* list, int32_t bytes) {
    if (!list || bytes <= 7) return;
    // Division rounds down, so a partial command at the end of the list isn't read, and the cap
    // keeps the scan within the size of a room buffer.
    const size_t commands = size_t(bytes > kRoomBufferCap ? kRoomBufferCap : bytes) / GFX_QZO_COMMAND_BYTES;
    int32_t texture = -1; // the texture the next triangle draws with, tracked forward
    int32_t openTexture = -1;
    bool open = false;
    for (size_t i = 0; i < commands; ++i) {
        const uint8_t* at = list + i * GFX_QZO_COMMAND_BYTES;
        const GfxQzoCommand c = gfx_qzo_read(at);
        const uint8_t op = gfx_qzo_opcode(c);
        // Commands other than triangles just update the texture state. A run is therefore opened
        // or closed at a triangle or at the end of the list, not at the texture change itself.
        if (op != G_TRI4 && op != G_TRI1) {
            const int32_t t = gfx_qzo_texture_of(c, true);
            if (t != GFX_QZO_TEXTURE_KEEP) texture = t;
            continue;
        }
        if (texture >= 0 && check_if_imageID_is_light(texture)) {
            // A switch to another texture and back with no triangle in between doesn't split the
            // run.
            if (open && openTexture == texture) continue;
            // A change from one light texture to another ends the old run and starts the new one
            // at the same command. The end point must be saved first, because it applies to the
            // current table entry, which the add replaces.
            if (open) save_ptrDL_enpoint_to_current_init_lightfixture_table(at);
            add_entry_to_init_lightfixture_table(at);
            open = true;
            openTexture = texture;
        } else if (open) {
            save_ptrDL_enpoint_to_current_init_lightfixture_table(at);
            open = false;
        }
    }
    // A run still open at the end of the list is closed just past the last whole command, matching
    // the other end points, which also lie beyond the run's last triangle.
    if (open) save_ptrDL_enpoint_to_current_init_lightfixture_table(list + commands * GFX_QZO_COMMAND_BYTES);
}

// Hands out the buffers in rotation, so several names can be used in one print. A returned pointer
// keeps its text until the tenth later call for the same kind of name.
char* debugName(char (&buffers)[kDebugNameBuffers][kDebugNameBytes], int32_t& next, const char* format, int32_t n) {
    next = (next + 1) % kDebugNameBuffers;
    std::snprintf(buffers[next], kDebugNameBytes, format, n);
    return buffers[next];
}

} // namespace

// ---- Portal state ----
void bgToggleDataPortalsContrlBytes1Bit1(int32_t portal, int32_t open) {
    // An index outside the table is ignored. The flag is stored as "closed", so a nonzero `open`
    // clears it.
    BgPortal* p = portalAt(portal);
    if (!p) return;
    if (open)
        p->control &= uint8_t(~bgfmt::kPortalClosed);
    else
        p->control |= bgfmt::kPortalClosed;
}

// Nonzero means closed, the opposite sense to the setter's `open` argument. An invalid portal
// gives 0 and so reads as not closed.
int32_t bgGetDataPortalsControlBytes1Bit1(int32_t portal) {
    const BgPortal* p = portalAt(portal);
    return p ? p->control & bgfmt::kPortalClosed : 0;
}

int32_t bgGetDataPortalsControlBytes1Bit2(int32_t portal) {
    const BgPortal* p = portalAt(portal);
    return p ? p->control & bgfmt::kPortalSpecial : 0;
}

void bgSetDataPortalsControlBytes1Bit2(int32_t portal) {
    if (BgPortal* p = portalAt(portal)) p->control |= bgfmt::kPortalSpecial;
}

// Clears just the kPortalSpecial bits; the rest of the control byte, such as the closed flag, is
// kept.
void bgClearDataPortalsControlBytes1Low2Bits(int32_t portal) {
    if (BgPortal* p = portalAt(portal)) p->control &= uint8_t(~bgfmt::kPortalSpecial);
}

// Exchanges the sides without touching the portal's plane. Code that pairs roomA with the low side
// of the plane, such as bgResolveRoomByPortalPosition, then sees the passage reversed.
void bgSwapConnectedRooms(int32_t portal) {
    BgPortal* p = portalAt(portal);
    if (!p) return;
    const uint8_t a = p->roomA;
    p->roomA = p->roomB;
    p->roomB = a;
}

int32_t bgGetDataPortalsControlBytes2(int32_t portal) {
    const BgPortal* p = portalAt(portal);
    return p ? p->margin : 0;
}

// Steps the encoded margin, not its distance. Values up to 15 rise by one; above that bit 3 is
// kept set, so 15 becomes 24 (16 | 8) and 31 becomes 40. It stops at 255 rather than wrapping to
// 0.
void bgIncrementPortalMargin(int32_t portal) {
    BgPortal* p = portalAt(portal);
    if (!p || p->margin == 255) return;
    uint8_t m = uint8_t(p->margin + 1);
    if (m >> 4) m |= 8; // the next larger margin keeps a mantissa of at least 2
    p->margin = m;
}

void bgDecrementPortalMargin(int32_t portal) {
    BgPortal* p = portalAt(portal);
    if (!p) return;
    const uint8_t m = p->margin;
    // Undoes the jump made by the increment: 24 gives 24 + 0 - 9 = 15, while 25 gives 25 + 8 - 9 =
    // 24. Zero stays zero.
    if (m > 15)
        p->margin = uint8_t(m + ((m - 1) & 8) - 9);
    else if (m > 0)
        p->margin = uint8_t(m - 1);
}

// Finds a portal by its stored vertex list offset. A miss returns 0, the same value as a match on
// portal 0.
int32_t getIndexOfPORTALID(uint32_t offset) {
    if (!g_BgPortals) return 0;
    for (int32_t p = 0; p < g_NumBgPortals && p < BG_MAX_PORTALS; ++p)
        if (g_BgPortals[p].vertexList == offset) return p;
    return 0;
}

// ---- Room queries ----
int32_t getMaxNumRooms() { return g_MaxNumRooms; }

int32_t getROOMID_isRendered(int32_t room) {
    // The overrides must be applied before the flag is read, or the answer could miss them.
    bgApplyRenderedOverrides();
    return roomInTable(room) ? g_BgRoomInfo[room].rendered : 0;
}

int32_t getROOMID_isNeighborToRendered(int32_t room) {
    return roomInTable(room) ? g_BgRoomInfo[room].neighbourOfRendered : 0;
}

// Marks the room and its direct portal neighbours, closed portals included, and returns how many
// flags were newly set. Rooms already marked aren't counted, so a repeat call returns 0.
int32_t bgMarkRoomAndPortalNeighborsRendered(int32_t room) {
    if (!roomInTable(room)) return 0;
    int32_t set = 0;
    auto mark = [&](int32_t r) {
        if (g_BgRoomInfo[r].rendered) return;
        g_BgRoomInfo[r].rendered = 1;
        ++set;
    };
    mark(room);
    for (int32_t p = 0; p < g_NumBgPortals && g_BgPortals; ++p) {
        const int32_t other = otherRoom(g_BgPortals[p], room);
        // Room 0 isn't marked as a neighbour, though it can be passed in as the room itself.
        if (other >= 1 && roomInTable(other)) mark(other);
    }
    return set;
}

int32_t bgGetPortalsOfRoom(int32_t room, int32_t* out, int32_t max) {
    if (!out || !g_BgPortals) return 0;
    int32_t n = 0;
    for (int32_t p = 0; p < g_NumBgPortals && n < max; ++p)
        if (otherRoom(g_BgPortals[p], room) >= 0) out[n++] = p;
    return n;
}

// Lists neighbours in portal order, whether the portals are open or closed. Two rooms joined by
// several portals appear once, and the list is cut at `max`.
int32_t bgGetRoomsConnectedToRoom(int32_t room, int32_t* out, int32_t max) {
    if (!out || !g_BgPortals) return 0;
    int32_t n = 0;
    for (int32_t p = 0; p < g_NumBgPortals && n < max; ++p) {
        const int32_t other = otherRoom(g_BgPortals[p], room);
        if (other < 0) continue;
        bool listed = false;
        for (int32_t i = 0; i < n && !listed; ++i) listed = out[i] == other;
        if (!listed) out[n++] = other;
    }
    return n;
}

int32_t bgRoomsShareAPortal(int32_t a, int32_t b) {
    if (!g_BgPortals) return 0;
    for (int32_t p = 0; p < g_NumBgPortals; ++p) {
        const BgPortal& portal = g_BgPortals[p];
        if ((portal.roomA == a && portal.roomB == b) || (portal.roomA == b && portal.roomB == a)) return 1;
    }
    return 0;
}

void bgGetRoomBoxCentre(int32_t room, float out[3]) {
    if (!out) return;
    if (room < 0 || room >= BG_MAX_ROOMS) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    const RoomInfo& r = g_BgRoomInfo[room];
    for (int a = 0; a < 3; ++a) out[a] = (r.bboxMin[a] + r.bboxMax[a]) * 0.5f;
}

// The boxes are apart if a gap exists on any one axis. Touching counts as overlap: 0 to 5 and 5 to
// 9 meet on that axis.
int32_t bgIsBboxOverlapping(const float minA[3], const float maxA[3], const float minB[3], const float maxB[3]) {
    for (int a = 0; a < 3; ++a)
        if (maxA[a] < minB[a] || maxB[a] < minA[a]) return 0;
    return 1;
}

// If the segment crosses several portals between the two rooms, the one with the highest index is
// returned, not the nearest.
int32_t bgFindPortalCrossedBetweenRooms(int32_t a, int32_t b, const Coord3d* from, const Coord3d* to) {
    if (!g_BgPortals) return -1;
    int32_t found = -1;
    for (int32_t p = 0; p < g_NumBgPortals; ++p) {
        const BgPortal& portal = g_BgPortals[p];
        if (!((portal.roomA == a && portal.roomB == b) || (portal.roomA == b && portal.roomB == a))) continue;
        if (bgSegmentCrossesPortal(p, from, to) != 0) found = p;
    }
    return found;
}

int32_t bgFindNearestCrossedPortal(const Coord3d* from, const Coord3d* to) {
    int32_t found = -1;
    float best = 0;
    for (int32_t p = 0; p < g_NumBgPortals && g_BgPortals; ++p) {
        if (bgSegmentCrossesPortal(p, from, to) == 0) continue;
        // This global belongs to the crossing test just made, so it must be read before the next
        // portal is tested. The sign is dropped to compare plain distances, and a tie keeps the
        // lower index.
        const float d = std::fabs(g_BgSegmentPortalMidDistance);
        if (found < 0 || d < best) {
            found = p;
            best = d;
        }
    }
    return found;
}

// Follows a position from a known room through portal planes until no plane has been passed.
// Closed portals aren't treated differently. Bad input returns the room unchanged.
int32_t bgResolveRoomByPortalPosition(int32_t room, const Coord3d* position) {
    if (!position || room < 1 || !roomInTable(room) || !g_BgPortals || g_NumBgPortals <= 0 || room > 255) return room;
    bool visited[BG_MAX_ROOMS] = {};
    const float s = room_data_float1;
    for (int32_t moves = 0; moves < kMaxPositionMoves; ++moves) {
        // Marking rooms stops the walk from bouncing between two rooms whose portal planes both
        // claim the position.
        visited[room] = true;
        int32_t next = -1;
        for (int32_t p = 0; p < g_NumBgPortals && p < BG_MAX_PORTALS && next < 0; ++p) {
            const BgPortal& portal = g_BgPortals[p];
            if (otherRoom(portal, room) < 0 || !g_BgPortalPtrs[p]) continue;
            PortalPlane plane{};
            bgGetPortalPlane(p, &plane);
            const float d = (plane.nx * position->x + plane.ny * position->y + plane.nz * position->z) * s;
            const float m = bgGetPortalMargin(p);
            // roomA lies on the low side of the plane and roomB on the high side, and the margin
            // must be cleared as well. With plane.max 10 and margin 1, a position at 11 moves from
            // roomA to roomB, but 10.5 stays. The first portal in index order that passes decides
            // the step.
            if (portal.roomA == room ? plane.max <= d - m : d + m <= plane.min) next = otherRoom(portal, room);
        }
        if (next <= 0 || !roomInTable(next) || visited[next]) break;
        room = next;
    }
    return room;
}

// Spreads from the start rooms through the portals the segment crosses, one round of rooms at a
// time. `visited` gets the rooms reached, start rooms included, and `end` gets those of the last
// round. With crossings 2 to 5 and 5 to 9, a start of 2 gives visited 2, 5, 9 and end 9.
void bgGetRoomsAlongSegment(const Coord3d* from, const Coord3d* to, const uint8_t* start, uint8_t* end,
                            int32_t* visited, int32_t* count, int32_t max) {
    if (count) *count = 0;
    uint8_t current[16], seen[16], added[16];
    clearByteSet(current);
    clearByteSet(seen);
    for (int32_t i = 0; start && i < kSegmentStartRooms && start[i] != kSetEnd; ++i) {
        addToByteSetMaxSize15(current, start[i]);
        addToByteSetMaxSize15(seen, start[i]);
    }
    uint8_t code[BG_MAX_PORTALS] = {};
    const int32_t portals = g_BgPortals ? (g_NumBgPortals < BG_MAX_PORTALS ? g_NumBgPortals : BG_MAX_PORTALS) : 0;
    // The crossing codes are worked out once up front: 1 leads from roomA into roomB, 2 from roomB
    // into roomA, and 0 can't be walked.
    for (int32_t p = 0; p < portals; ++p) code[p] = uint8_t(bgSegmentCrossesPortal(p, from, to));

    // Each round uses up the portals it passes, so the walk ends within one round per portal.
    for (;;) {
        clearByteSet(added);
        for (int32_t p = 0; p < portals; ++p) {
            const BgPortal& portal = g_BgPortals[p];
            int32_t into = -1;
            // Tests against `current`, not `added`, so a room reached in this round is left
            // through its own portals in the next one.
            if (code[p] == 1 && inByteSet(current, portal.roomA))
                into = portal.roomB;
            else if (code[p] == 2 && inByteSet(current, portal.roomB))
                into = portal.roomA;
            if (into < 0) continue;
            addToByteSetMaxSize15(added, uint8_t(into));
            addToByteSetMaxSize15(seen, uint8_t(into));
            code[p] = 0;
        }
        // Leaving before the copy keeps the last non-empty round in `current`, which becomes the
        // end rooms.
        if (added[0] == kSetEnd) break;
        for (int i = 0; i < 16; ++i) current[i] = added[i];
    }

    if (end) {
        int32_t n = 0;
        for (; n < kSegmentStartRooms && current[n] != kSetEnd; ++n) end[n] = current[n];
        end[n] = kSetEnd;
    }
    int32_t n = 0;
    // With no `visited` array nothing is stored, and the count stays 0.
    for (int i = 0; i < 16 && seen[i] != kSetEnd && n < max; ++i)
        if (visited) visited[n++] = seen[i];
    if (count) *count = n;
}

// Grows the room list in place through open portals whose bounds overlap the box. It repeats until
// a pass adds nothing or the capacity is reached. Invalid arguments or missing portals leave the
// list and count as they were.
void bgExpandRoomsByPortalBox(const float boxMin[3], const float boxMax[3], int32_t* rooms, int32_t* count,
                              int32_t capacity) {
    if (!boxMin || !boxMax || !rooms || !count || capacity <= 0 || !g_BgPortals || g_NumBgPortals <= 0) return;
    // The box is scaled into the units of the portal corners, which are compared unscaled below.
    const float s = room_data_float1;
    float lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        lo[a] = boxMin[a] * s;
        hi[a] = boxMax[a] * s;
    }
    int32_t n = *count < 0 ? 0 : (*count > capacity ? capacity : *count);
    while (n > 0 && n < capacity) {
        // Rooms added during a pass are expanded in the next one, as the inner loop runs up to the
        // old count.
        const int32_t before = n;
        for (int32_t i = 0; i < before && n < capacity; ++i) {
            for (int32_t p = 0; p < g_NumBgPortals && p < BG_MAX_PORTALS && n < capacity; ++p) {
                const BgPortal& portal = g_BgPortals[p];
                const BgPortalVertices* list = g_BgPortalPtrs[p];
                const int32_t corners = bgPortalCorners(list);
                if (corners < 1 || (portal.control & bgfmt::kPortalClosed)) continue;
                const int32_t other = otherRoom(portal, rooms[i]);
                if (other < 0 || other >= g_MaxNumRooms) continue;
                const float* corner = list->vertex(0);
                float pmin[3], pmax[3];
                // Bounds start from the first corner, so they hold real coordinates even for a
                // portal with a single corner.
                for (int a = 0; a < 3; ++a) pmin[a] = pmax[a] = corner[a];
                for (int v = 1; v < corners; ++v)
                    for (int a = 0; a < 3; ++a) {
                        pmin[a] = std::fmin(pmin[a], corner[3 * v + a]);
                        pmax[a] = std::fmax(pmax[a], corner[3 * v + a]);
                    }
                if (!bgIsBboxOverlapping(pmin, pmax, lo, hi)) continue;
                bool listed = false;
                for (int32_t k = 0; k < n && !listed; ++k) listed = rooms[k] == other;
                if (!listed) rooms[n++] = other;
            }
        }
        if (n == before) break;
    }
    *count = n;
}

// The list is a series of groups, each holding keys, a 0, further rooms and a 0; another 0 ends
// the list. For 4 7 9 0 12 0 0 and room 7, rooms 7, 9 and 12 are tried and 4 is not. Just the
// first group containing the room is used.
void bgAdmitRoomGroupFromList(int32_t room, const int32_t* list) {
    if (!list) return;
    const float* screen = currentPlayerScreenMinMax();
    for (const int32_t* group = list; *group != 0;) {
        const int32_t* keys = group;
        const int32_t* match = nullptr;
        const int32_t* at = keys;
        for (; *at != 0; ++at)
            if (!match && *at == room) match = at;
        // Further rooms may be absent: `next` then stops at once on their terminating 0.
        const int32_t* further = at + 1;
        const int32_t* next = further;
        while (*next != 0) ++next;
        if (match) {
            auto admitIfSeen = [&](int32_t r) {
                if (!bgRoomIntersectsScreenBox(r, screen)) return;
                // Every admission gets a fresh copy of the screen box, so the player's own box
                // isn't the one passed on.
                float box[4];
                bbox2dCopy(box, screen);
                bgAdmitRoom(r, 0, box, 1);
            };
            for (const int32_t* k = match; *k != 0; ++k) admitIfSeen(*k);
            for (const int32_t* f = further; *f != 0; ++f) admitIfSeen(*f);
            return;
        }
        group = next + 1;
    }
}

// ---- Level and light ----
float bgGetLevelScaleRatio() {
    if (levelentry_index < 0 || levelentry_index >= bgfmt::kLevelRows) return 1.0f;
    const bgfmt::LevelInfo& row = levelinfotable[levelentry_index];
    return row.levelScale != 0 ? row.thirdScale / row.levelScale : 1.0f;
}

float bgGetRoomTableValue(int32_t room) {
    // The table holds the room count + 2 words, entry 0 for room -1.
    if (!g_BgRoomValueTable || room < -1 || room > g_MaxNumRooms) return 0.0f;
    float v;
    static_assert(sizeof v == sizeof g_BgRoomValueTable[0]);
    // The word holds the bits of a float, so they are copied rather than converted as a number.
    // With 40 rooms, room -1 reads word 0 and room 40 reads word 41, the last of 42.
    std::memcpy(&v, &g_BgRoomValueTable[room + 1], sizeof v);
    return v;
}

void bgGetGlobalLightDir(float out[3]) {
    if (!out) return;
    // The direction is stored as signed bytes, so a raw 200 means -56. The cast has to come before
    // the conversion to float.
    const float x = float(int8_t(GlobalLight.directional[8]));
    const float y = float(int8_t(GlobalLight.directional[9]));
    const float z = float(int8_t(GlobalLight.directional[10]));
    const float len = std::sqrt(x * x + y * y + z * z);
    // A zero vector can't be normalised, so the unit z axis is returned instead.
    if (len < 1e-6f) {
        out[0] = 0;
        out[1] = 0;
        out[2] = 1;
        return;
    }
    out[0] = x / len;
    out[1] = y / len;
    out[2] = z / len;
}

// Rebuilds one room's fixture entries. The old ones are cleared first, so a repeat call doesn't
// add to them; both display lists are scanned next, and the sweep comes last because it needs the
// finished entries.
void lf_populate_room_lightfixtures(int32_t room) {
    if (!halvo_shoot_out_lights_enabled() || room < 1 || room > kFixtureRoomMax || room >= BG_MAX_ROOMS) return;
    clear_light_fixturetable_in_room(room);
    const RoomInfo& info = g_BgRoomInfo[room];
    scanFixtureList(info.primaryList, info.primaryBytes);
    scanFixtureList(info.secondaryList, info.secondaryBytes);
    lf_verify_sweep_room(room);
}

// ---- Debugging ----
char* bgDebPrintROOMID(int32_t room) { return debugName(s_roomNames, s_roomNameNext, "ROOM%d", room); }
char* bgDebPrintPORTALID(int32_t portal) { return debugName(s_portalNames, s_portalNameNext, "PORT%d", portal); }

int32_t roomsHandleStateDebugging() { return debugIsRoomStateDebugEnabled(); }

// Registers the file's debug byte under the name "bg_c_debug".
void bgInit() { debTryAdd(&s_bgDebugNotice, "bg_c_debug"); }

// Returns the display list pointer unchanged, so a caller can go on writing from the same place.
Gfx* bgRemovedDebugDlHook(Gfx* gdl, int32_t) { return gdl; }
void bgRemovedHook(int32_t) {}
void bgRemovedHook2() {}
