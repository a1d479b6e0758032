// setup_local.h -- what the setup module's own files share: the load's token switches and the placing
// steps that follow the conversion.
#pragma once
#include <cstdint>

// Read by every load from the command tokens: "-nochr"/"-noprop" turn characters off,
// "-noobj"/"-noprop" objects.
extern bool g_SetupCharactersOn;
extern bool g_SetupObjectsOn;

// After the conversion: counts the object list, sizes the character slots and the inventories, places
// and links the objects and makes the global-action characters.
void setupPlaceAndLinkObjects(int32_t stage);

// The switches the conversion reads (each once, cached by the registry).
bool setupDebugOn();     // HALVO_DEBUG present
