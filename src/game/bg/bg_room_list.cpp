// bg_room_list.cpp -- the room lists that visibility switches carry.
#include <cstdlib>
#include <cstring>

#include "game/bg/bg.h"
#include "game/bg/bg_local.h"

int32_t portParseRoomRenderOverrideList(const char* text, int32_t* out, int32_t capacity) {
    if (!text || !out || text[0] == '\0' || std::strcmp(text, "0") == 0) return 0;
    int32_t count = 0;
    const char* at = text;
    while (count < capacity) {
        while (*at == ' ' || *at == '\t' || *at == ',') ++at;
        if (*at == '\0') break;
        char* end = nullptr;
        const long v = std::strtol(at, &end, 0);
        if (end == at) break; // not a number: the list ends here
        out[count++] = int32_t(v);
        at = end;
    }
    return count;
}
