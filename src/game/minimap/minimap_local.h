// minimap_local.h -- shared by the minimap's game files: the stage's state and the pin helpers.
#pragma once
#include <cstdint>

#include "formats/math_types.h"
#include "game/minimap/minimap.h"

// Cleared with the stage: the setup flag, the reveals.
extern bool g_minimapSetupReady;
extern MinimapReveal g_minimapReveals[MINIMAP_REVEAL_SLOTS];
// Empties the reveal table.
void minimapRevealsReset();

// A pad's position and the room of its standing tile (-1 without one): pads below 10,000 from the pad
// list, the rest from the bound-pad list; false for a pad that is not there or not finite.
bool minimap_resolve_pad_pos(int32_t pad, Coord3d* pos, int16_t* room);
// An objective pin, merged into a pin of the same objective and room within 300 units (flags ORed);
// none for a non-finite position or a full list.
void minimap_add_objective_pin(MinimapSnapshot* snap, int32_t objective, int32_t status, uint8_t flags,
                               const Coord3d& pos, int16_t room);
// The pin of the object tagged `tag`, when it is there.
void minimap_add_objective_object_pin(MinimapSnapshot* snap, int32_t objective, int32_t status, int32_t tag);
