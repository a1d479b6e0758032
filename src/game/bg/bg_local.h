// bg_local.h -- shared inside the background module: the loaded background file, the bounded
// combine/render-mode rewrite the room loads use, and the record reset.
#pragma once
#include <cstdint>

#include "platform/env/switches.h"

struct BgPortalVertices;

// The file the last load read, and its stored size (what every block read is checked against).
extern const char* g_bgFileName;
extern uint32_t g_bgFileBytes;

// Rewrites a console list in place with table `index`: up to the end-list command, and never at or
// past `end` (null: no bound).
void bgRewriteList(uint8_t* list, const uint8_t* end, int32_t index);

// Frees what the rooms still own and puts all 150 records back to empty.
void bgResetRoomRecords();

// A numeric visibility switch read the C library's way (atoi or atof of its text when set, else the
// default), through the switch registry and once per registry reading.
class BgSwitchNumber {
public:
    constexpr BgSwitchNumber(const PortSwitchText& s, float def) : switch_(&s), default_(def) {}
    float real();
    int32_t integer();
    bool set();

private:
    void refresh();
    const PortSwitchText* switch_;
    float default_;
    uint32_t generation_ = 0;
    bool set_ = false;
    float real_ = 0;
    int32_t integer_ = 0;
};

// The level whose walk may fall back to the whole frustum, and the room it always admits then.
constexpr int32_t BG_FRUSTUM_ROW = 21;
constexpr int32_t BG_FRUSTUM_ROW_ROOM = 9;

// Smallest span of a portal box while a rescue continues (HALVO_PORTAL_EDGE_RESCUE_MIN_SPAN, 24).
float bgRescueMinSpan();

// A new background: its visibility list may report one fault of its own.
void bgVisCommandsForgetFaults();

// Corners of a portal's list that may be read: its count, but never more than a portal has nor more
// than the head part holds after the list. The load checks each list when it finds it, yet its later
// in-place rewrites (word swaps, resolved references, swapped rooms) can land on a count byte when a
// file lays its tables over one another.
int32_t bgPortalCorners(const BgPortalVertices* list);

// For each portal with exactly one rendered room, the other room: its neighbour flag set, or (with
// `adjacency`, 150 bytes) its byte of that array set instead.
void bgMarkNeighboursOfRendered(uint8_t* adjacency);
// The rendered and unrendered override lists applied to the rendered flags.
void bgApplyRenderedOverrides();
// 1 when HALVO_TRACE_PORTALS is on and the portal trace's gate lets this visit's lines through.
int32_t bgPortalTraceOn(int32_t src, int32_t portal, int32_t dest);
