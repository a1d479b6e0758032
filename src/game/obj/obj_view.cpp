// obj_view.cpp -- two drawing services of the object code: glass opacity by the current player's
// distance, and the gunfire beams of chrs, automatic guns and other players.
#include <cmath>

#include "game/chr/chr.h"
#include "game/gun/gun.h"
#include "game/obj/obj.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"

namespace {

constexpr int32_t kOpaque = 255;
// gunRenderBeam's mode for beams drawn in the world pass.
constexpr int32_t kBeamInWorld = 1;

Gfx* renderHandBeams(Gfx* gdl, ChrRecord* chr) {
    if (!chr) return gdl;
    for (BeamRecord& beam : chr->gunbeams) gdl = gunRenderBeam(gdl, &beam, kBeamInWorld);
    return gdl;
}

} // namespace

int32_t glassCalculateOpacity(const Coord3d* pos, float nearDist, float farDist, float minOpacity) {
    const PropRecord* eye = get_curplayer_positiondata();
    if (!pos || !eye) return kOpaque;
    const float dx = pos->x - eye->pos.x, dy = pos->y - eye->pos.y, dz = pos->z - eye->pos.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    const int32_t nearest = int32_t(minOpacity * 255.0f);
    // Without a range between the two distances there is nothing to divide by.
    if (farDist <= nearDist) return d <= nearDist ? nearest : kOpaque;
    // At the far distance the ramp is whole; its sum in floats may fall just short of 1.
    if (d >= farDist) return kOpaque;
    if (d < nearDist) return nearest;
    return int32_t(((d - nearDist) * (1.0f - minOpacity) / (farDist - nearDist) + minOpacity) * 255.0f);
}

Gfx* chrobjRenderGunfireFlashes(Gfx* gdl) {
    for (PropRecord* prop = ptr_obj_pos_list_current_entry; prop; prop = prop->next) {
        switch (prop->type) {
        case kPropChr: gdl = renderHandBeams(gdl, static_cast<ChrRecord*>(prop->record)); break;
        case kPropObject: {
            const auto* obj = static_cast<ObjectRecord*>(prop->record);
            if (!obj || obj->type != OBJTYPE_AUTOGUN) break;
            auto* gun = static_cast<AutogunObject*>(prop->record);
            if (gun->tracer) gdl = gunRenderBeam(gdl, reinterpret_cast<BeamRecord*>(gun->tracer), kBeamInWorld);
            break;
        }
        case kPropPlayer:
            // The current player's beams are drawn with its own weapon.
            if (prop->record && getPlayerPointerIndex(prop) != get_cur_playernum())
                gdl = renderHandBeams(gdl, static_cast<ChrRecord*>(prop->record));
            break;
        default: break;
        }
    }
    return gdl;
}
