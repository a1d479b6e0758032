// chraidata.cpp -- the built-in AI lists, assembled at compile time from data/ai_lists.def, and their
// table.
#include <array>

#include "formats/ai_format.h"
#include "game/chr/chrai_local.h"
#include "game/setup/setup.h"
#include "game/chr/chr_local.h"

namespace {
// Expands one list of AI_LIST entries five times, redefining the macro each time: into texts,
// assembled byte arrays, ids, the table that points at the arrays, and their sizes. All five
// therefore share one order.
#define AI_LIST(id, name, text) constexpr std::string_view name##_text = text;
#include "data/ai_lists.def"
#undef AI_LIST
} // namespace

// Writable only because list pointers are; nothing writes them.
#define AI_LIST(id, name, text) \
    constinit std::array<uint8_t, aifmt::assembledSize(name##_text)> name = aifmt::assembleArray<aifmt::assembledSize(name##_text)>(name##_text);
#include "data/ai_lists.def"
#undef AI_LIST

namespace {
constexpr int32_t kIds[] = {
#define AI_LIST(id, name, text) id,
#include "data/ai_lists.def"
#undef AI_LIST
};
// Entry i must have id i and the count must match CHR_GLOBAL_AI_LISTS, so a list out of place
// stops the build.
constexpr bool idsInOrder() {
    for (int32_t i = 0; i < int32_t(std::size(kIds)); ++i)
        if (kIds[i] != i) return false;
    return std::size(kIds) == CHR_GLOBAL_AI_LISTS;
}
static_assert(idsInOrder(), "the built-in lists are ids 0 to 17 in table order");
} // namespace

// One entry longer than the number of lists: the last has a null pointer and marks the end.
AiListEntry g_GlobalAILists[CHR_GLOBAL_AI_LISTS + 1] = {
#define AI_LIST(id, name, text) {name.data(), id, 0},
#include "data/ai_lists.def"
#undef AI_LIST
    {nullptr, 0, 0},
};

const uint32_t g_GlobalAIListBytes[CHR_GLOBAL_AI_LISTS] = {
#define AI_LIST(id, name, text) uint32_t(name.size()),
#include "data/ai_lists.def"
#undef AI_LIST
};
