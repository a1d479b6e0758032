// gfx_backend_api.cpp -- the selected backend.
#include "renderer/gfx_backend_api.h"

GfxBackendApi* gfx_rapi = nullptr;
