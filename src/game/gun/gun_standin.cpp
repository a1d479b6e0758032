// gun_standin.cpp -- stand-in for the held-weapon services until the weapon module exists: a key
// analyser that only logs; the hit hooks a shot calls are logged with their arguments. The watch-page
// columns are read straight from the item table.
#include <algorithm>
#include <array>
#include <cmath>

#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "platform/env/switches.h"
#include "platform/standin/standin_log.h"

namespace {
int64_t p(const void* ptr) { return static_cast<int64_t>(reinterpret_cast<uintptr_t>(ptr)); }
} // namespace

int32_t size_item_buffer[2] = {84000, 84000};
SoundHandle g_CasingLandingSound = nullptr;

GunStandIn g_gunStandIn;


int32_t recall_joy2_hits_edit_detail_edit_flag(int32_t item, PropRecord* prop, int32_t texture) {
    // Like the other hook, its two draws shift every later random number.
    randomGetNext();
    randomGetNext();
    standinLogCall("recall_joy2_hits_edit_detail_edit_flag", {item, p(prop), texture});
    return 0;
}
void gunNullHitHook(const Coord3d* pos) {
    standinLogCall("gunNullHitHook", {std::lround(pos->x), std::lround(pos->y), std::lround(pos->z)});
}

void analyzeHLVKey() { standinLogCall("analyzeHLVKey"); }
int32_t get_keyanalyzer_flag() { return 0; }

// ---- What the player's shot leaves, recorded ----
int32_t recall_joy2_hits_edit_flag(int32_t item, const Coord3d*, int32_t texture) {
    // The draws are the hook's own and shift every later random number, so the stand-in keeps them.
    randomGetNext();
    randomGetNext();
    ++g_gunStandIn.hitHooks;
    g_gunStandIn.hitHookTexture = texture;
    standinLogCall("recall_joy2_hits_edit_flag", {item, texture});
    return 0;
}

// ---- The watch-page columns, read straight from the item table until the watch-menu models land ----
const char* get_ptr_first_title_line_item(int32_t item) { return langGet(TextId(gitem_structs[item].titleLine1)); }
const char* get_ptr_second_title_line_item(int32_t item) { return langGet(TextId(gitem_structs[item].titleLine2)); }
const char* get_ptr_short_watch_text_for_item(int32_t item) {
    return langGet(TextId(gitem_structs[item].watchShortText));
}
const char* get_ptr_long_watch_text_for_item(int32_t item) { return langGet(TextId(gitem_structs[item].watchLongText)); }
float get_45_degree_angle(int32_t) { return 45.0f; }
float get_45_degree_angle_0(int32_t) { return 45.0f; }
float get_horizontal_offset_on_solo_watch_menu_for_item(int32_t item) { return gitem_structs[item].inventoryOffsetX; }
float get_vertical_offset_on_solo_watch_menu_for_item(int32_t item) { return gitem_structs[item].inventoryOffsetY; }
float get_depth_offset_solo_watch_menu_inventory_page_for_item(int32_t item) {
    return gitem_structs[item].inventoryDepth;
}
float get_vertical_position_solo_watch_menu_main_page_for_item(int32_t item) { return gitem_structs[item].watchVertical; }
float get_lateral_position_solo_watch_menu_main_page_for_item(int32_t item) { return gitem_structs[item].watchLateral; }
float get_depth_on_solo_watch_menu_page_for_item(int32_t item) { return gitem_structs[item].watchDepth; }
float get_xrotation_solo_watch_menu_for_item(int32_t item) { return gitem_structs[item].watchRotX; }
float get_yrotation_solo_watch_menu_for_item(int32_t item) { return gitem_structs[item].watchRotY; }

