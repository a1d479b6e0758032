// player_ads.cpp -- aim-down-sights profiles: the authored rows, the default from a weapon's zoom, the
// environment overrides and the field of view to zoom to.
#include <cmath>

#include "game/gun/gun.h"
#include "game/player/player.h"
#include "game/tavoview/tavoview.h"
#include "platform/config/settings_storage.h"
#include "platform/env/switches.h"

namespace {

struct AdsAuthoredRow {
    int32_t weapon;
    AdsProfile profile;
};

constexpr AdsAuthoredRow s_ads_authored[] = {
    {4, {0.85f, 0.12f, 0.1f, 1, 0.6f, 0.9f, 0.8f, 0, 0, 0, -5, 9, 0, 0}},
    {5, {0.85f, 0.12f, 0.1f, 1, 0.6f, 0.9f, 0.8f, 0, 0, 0, -5, 9, 0, 0}},
    {14, {0.85f, 0.12f, 0.1f, 1, 0.7f, 0.88f, 0.78f, 0, 0, 0, -5, 9, 0, 0}},
    {8, {0.67f, 0.12f, 0.1f, 1, 0.5f, 0.85f, 0.75f, 0, 0, 0, -5, 9, 0, 0}},
    {13, {0.67f, 0.12f, 0.1f, 1, 0.5f, 0.55f, 0.45f, 0, 0, 0, -5, 9, 0, 0}},
    {17, {-1, 0.3f, 0.24f, 1, 1, 0.4f, 0.3f, 0, 0, 0, 0, 0, 0, 1}},
    {40, {-1, 0.3f, 0.24f, 1, 1, 0.7f, 0.6f, 0, 0, 0, 0, 0, 0, 1}},
};

// NaN marks a switch that is unset or empty.
struct AdsOverrides {
    float fov, move, strafe, poseX, poseY, poseZ;
};

bool given(float v) { return !std::isnan(v); }

// Read through the rows on every call: they cache the reading and follow its resets.
AdsOverrides adsOverrides() {
    return {sw::HALVO_ADS_FOV.real(NAN),    sw::HALVO_ADS_MOVE.real(NAN),   sw::HALVO_ADS_STRAFE.real(NAN),
            sw::HALVO_ADS_POSE_X.real(NAN), sw::HALVO_ADS_POSE_Y.real(NAN), sw::HALVO_ADS_POSE_Z.real(NAN)};
}

AdsProfile s_profile;

} // namespace

const AdsProfile* adsGetProfile(int32_t weapon) {
    const float base = tavoviewGetBaseFovY();
    bool authored = false;
    for (const AdsAuthoredRow& row : s_ads_authored) {
        if (row.weapon != weapon) continue;
        s_profile = row.profile;
        authored = true;
        break;
    }
    if (!authored) {
        const float zoom = get_ptr_item_statistics(weapon)->zoomFov;
        s_profile = {zoom > 0.0f && base > 0.0f ? zoom / base : 0.85f, 0.12f, 0.1f, 1, 1, 0.7f, 0.6f, 0, 0, 0, -5, 9, 0, 0};
    }
    const AdsOverrides o = adsOverrides();
    const bool ownZoom = s_profile.keepWeaponZoom != 0;
    if (given(o.fov) && o.fov > 0.0f && base > 0.0f && !ownZoom) s_profile.fovScale = o.fov / base;
    if (given(o.move)) s_profile.moveScale = o.move;
    if (given(o.strafe)) s_profile.strafeScale = o.strafe;
    if (!ownZoom) {
        if (given(o.poseX)) s_profile.poseX = o.poseX;
        if (given(o.poseY)) s_profile.poseY = o.poseY;
        if (given(o.poseZ)) s_profile.poseZ = o.poseZ;
    }
    return &s_profile;
}

float adsResolveFovY(const AdsProfile* profile, float baseFovY) {
    if (!profile || profile->keepWeaponZoom || profile->fovScale < 0.0f) return -1.0f;
    const float fov = profile->fovScale * baseFovY;
    // Without the faithful option the view never narrows below two thirds of the base.
    const float floor = baseFovY / 1.5f;
    return !g_pcAdsFaithfulZoom && fov < floor ? floor : fov;
}
