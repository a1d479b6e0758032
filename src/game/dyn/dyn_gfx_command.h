// dyn_gfx_command.h -- the 16-byte PC display-list command and vertex the arenas hold (the
// renderer's command format).
#pragma once

#include "renderer/gfx_public.h"
