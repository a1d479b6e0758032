// bg_visibility_standin.cpp -- stand-in for the visibility wideners, overrides and traces until they land:
// no rescue continuation ever runs and no room admission is traced.
#include "game/bg/bg.h"

int32_t bgPortalEdgeRescueContinuationActive = 0;

int32_t bgRoomAdmitTraceShouldLog(int32_t) { return 0; }

// The wideners and overrides are off: no bypass, no fallback, no candidates, nothing added.
int32_t bgPortalBackfaceBypassApplies(int32_t, int32_t, int32_t) { return 0; }
int32_t bgPortalBackfaceProjectFallbackAllowed() { return 0; }
void bgRecordPortalEdgeRescueCandidate(int32_t, int32_t, int32_t, int32_t, int32_t, const float[4], int32_t) {}
void bgResetPortalEdgeRescueCandidates() {}
void bgPromotePortalEdgeRescueCandidates(const float[4]) {}
void bgApplyPortalProjectFrustumFallback(const float[4]) {}
void bgApplyVisibilitySupplement(const float[4], const uint8_t[BG_MAX_ROOMS]) {}
void bgApplyRoomOverrides() {}
void bgApplyDrawNeighborRooms(const float[4]) {}
void bgApplyNearbyRoomsOverride() {}
