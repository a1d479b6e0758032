// fp_image.h -- the standard image with three more first-person models for the hands' tests: the rifle
// model under the sniper rifle's file (item 17), the pistol's under the laser's (item 22), and a model
// too large for a hand's model part under the service pistol's file (item 6), and a one-screen monitor
// model under the rocket launcher's (item 25) with its screen as switch 16 and the screen's switch as 17.
// The silver pistol's file (item 20) holds a stream that does not decode: a weapon without a model.
#pragma once
#include <cstring>
#include <vector>

#include "support/standard_image.h"
#include "tools/fixture/fixture_fpmodel.h"
#include "tools/fixture/fixture_model.h"
#include "tools/fixture/fixture_monitor.h"

namespace guntest {

inline constexpr int32_t kPistol = 4, kOversized = 6, kRifle = 8, kShotgun = 15, kSniper = 17, kRevolver = 18,
                         kLaser = 22, kRocketLauncher = 25, kGrenade = 26, kNoModel = 20;
// More than the 30,000-byte model part once inflated.
inline constexpr uint32_t kOversizedBytes = 40000;

inline const fixture::Image& fpImage() {
    static const fixture::Image img = [] {
        using namespace fixture;
        Image out = testsupport::standardImage();
        FxModelDesc big = fxFirstPersonModel(fxfp::Kind::Pistol);
        FxRecord blob;
        blob.bytes.resize(kOversizedBytes);
        for (size_t i = 0; i < blob.bytes.size(); ++i) blob.bytes[i] = uint8_t(i % 251);
        big.blobs.push_back(blob);
        FxModelDesc screen = fxMonitorModel(1);
        screen.switches.assign(fxfp::kSwitches, FxRef::none());
        screen.switches[16] = FxRef::node(fxmonitor::screenNode(0));
        screen.switches[17] = FxRef::node(fxmonitor::switchNode(0));
        if (!fxPutModel(out, "GsniperZ", fxFirstPersonModel(fxfp::Kind::Rifle)) ||
            !fxPutModel(out, "GlaserZ", fxFirstPersonModel(fxfp::Kind::Pistol)) ||
            !fxPutModel(out, "GthrowknifeZ", fxFirstPersonModel(fxfp::Kind::Grenade)) ||
            !fxPutModel(out, "GautoshotZ", fxFirstPersonModel(fxfp::Kind::Shotgun)) ||
            !fxPutModel(out, "GrlaunchZ", screen) ||
            !fxPutModel(out, "GsvcpistolZ", big))
            out.bytes.clear();
        const uint8_t undecodable[] = {0x11, 0x72, 0x07, 0x00}; // a reserved block type
        for (const romfmt::RomFileRow& row : romfmt::kRomFiles)
            if (std::strcmp(row.name, "GsilverpistolZ") == 0 && !fxPutSlotStored(out, row.slot, undecodable))
                out.bytes.clear();
        return out;
    }();
    return img;
}

} // namespace guntest
