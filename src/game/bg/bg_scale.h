// bg_scale.h -- the level's scales, which services below the background read (kept apart from bg.h
// so the fog code needs nothing else of the background).
#pragma once

float get_room_data_float1();
float get_room_data_float2();
float bgGetLevelVisibilityScale();
