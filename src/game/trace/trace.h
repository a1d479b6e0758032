// trace.h -- the game's half of the per-frame state trace: whether a frame is in play, and the members
// the line reads of the player, camera, movement, random generator and rooms. The engine installs the
// two gatherers as the platform's trace hooks.
#pragma once
#include <cstdint>

struct TraceStateLine;

// In play: neither the running stage nor the one being loaded is the title stage, and the front end
// shows no menu or the menu that runs the stage (11, 12 or 13), or the switch-screens menu (23) on the
// way to one of those.
bool traceFrameInPlay();
// The members of both variants: the in-play test and the current menu, then the player's members when
// a player is present, the clocks, the generator and the renderer's room fallback always.
void traceGatherMembers(TraceStateLine* line, int32_t prevMenu);
// What only the full line holds: the room visibility counts and samples, in play.
void traceGatherFullMembers(TraceStateLine* line);
