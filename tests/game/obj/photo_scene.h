// photo_scene.h -- an object standing in front of the camera, for the screen-box and photograph tests:
// the joint fixture model converted, the view set through the video record, the camera placed, and the
// instance's render matrices built on the camera's world-to-camera matrix.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/vi/vi.h"
#include "support/boot_fixture.h"
#include "support/player_standin.h"
#include "tests/game/model/model_files.h"
#include "tools/fixture/fixture_model.h"

namespace phototest {

// The view: 320 x 240 pixels from (20, 10), 90 degrees high at 4:3. A view-space point at depth d lands
// at x = 180 + 120 x / d, y = 130 - 120 y / d, and the view's edges lie at x = -4d/3 and 4d/3, y = -d
// and d.
inline constexpr int16_t kLeft = 20, kTop = 10, kWidth = 320, kHeight = 240;
inline constexpr float kFovY = 90.0f;
// The eye, looking along +z (yaw 0), so that view x runs along world -x.
inline constexpr Coord3d kEye = {500.0f, 100.0f, -200.0f};

// The joint model's boxes all span x and z -5..5; in y they reach from 20 below the root to 30 above.
inline constexpr float kBoxHalfX = 5.0f, kBoxBelow = 20.0f, kBoxAbove = 30.0f;

inline modeltest::Converted convertJointModel() {
    modeltest::Converted c =
        modeltest::convert(fixture::fxJointModel(), modeltest::headerFor(fixture::kFxJointModelFile));
    modelCalculateRwDataLen(&c.header);
    return c;
}

struct PhotoScene {
    // The view and camera live in the player's record: one is made first, in a fresh pool when the
    // stage bank has none to give.
    bool hasRecord = makeRecord();
    static bool makeRecord() {
        init_player_data_ptrs_construct_viewports(1);
        if (g_playerPointers[0]) return true;
        return testsupport::freshPool() && (init_player_data_ptrs_construct_viewports(1), g_playerPointers[0]);
    }
    modeltest::Converted model = convertJointModel();
    modeltest::Instance instance{&model.header};
    std::vector<Mtxf> matrices = std::vector<Mtxf>(size_t(modelGetRenderPosCount(&instance.inst)));
    ObjectRecord obj{};
    PropRecord prop{};

    PhotoScene() {
        testsupport::playerViewStandInReset();
        set_cur_player(0);
        viInit();
        viInitVideoSettings();
        viSetViewPosition(kLeft, kTop);
        viSetViewSize(kWidth, kHeight);
        viSetFovY(kFovY);
        viSetAspect(float(kWidth) / float(kHeight));
        testsupport::placeCamera(0, kEye, 0.0f, 0.0f);

        obj.type = 3;
        obj.prop = &prop;
        obj.model = &instance.inst;
        obj.runtimeflags = OBJ_RUNTIME_TAGGED;
        prop.type = 1;
        prop.record = &obj;
    }
    ~PhotoScene() {
        testsupport::removeCamera(0);
        modelConvertFreeAll();
        portClearAllHeads();
    }
    PhotoScene(const PhotoScene&) = delete;
    PhotoScene& operator=(const PhotoScene&) = delete;

    // Stands the model's root at view position (x, y, -depth) (a negative depth lies behind the eye),
    // builds its render matrices as the frame's drawing does, and marks the prop drawn this frame.
    void place(float x, float y, float depth) {
        const Coord3d world = {kEye.x - x, kEye.y + y, kEye.z + depth};
        setsuboffset(&instance.inst, &world);
        obj.runtimepos = world;
        ModelRenderContext ctx{};
        ctx.baseMtx = camGetWorldToScreenMtxf();
        ctx.mtxList = matrices.data();
        ASSERT_NE(ctx.baseMtx, nullptr);
        instcalcmatrices(&ctx, &instance.inst);
        prop.flags |= PROPFLAG_ONSCREEN;
        prop.viewDepth = modelGetRootViewDepth(&instance.inst);
    }
};

} // namespace phototest
