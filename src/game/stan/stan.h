// stan.h -- the standing tiles: the tile file of a stage and the queries and walks over it.
#pragma once

// Boot: registers the module's debug notice.
void stanInit();
