// obj_models.cpp -- the prop model table: one header per model number with the static values its file
// needs (switch, image and matrix counts, radius, skeleton), filled in when the model loads; and the
// object skeletons.
#include "formats/model_format.h"
#include "formats/prop_models.h"
#include "game/model/model.h"
#include "game/obj/obj.h"

namespace {

static_assert(propmodels::kRowCount == PROP_MODEL_ROWS);

ModelFileHeader s_headers[PROP_MODEL_ROWS] = {
#define PROP_MODEL(file, scale) modelStaticHeader(file),
#include "data/prop_models.def"
#undef PROP_MODEL
};

} // namespace

const ModelSkeleton& skeleton_prop_weapon = modelfmt::kModelSkeletons[modelfmt::kSkeletonPropWeapon];
const ModelSkeleton& skeleton_door = modelfmt::kModelSkeletons[modelfmt::kSkeletonDoor];
const ModelSkeleton& skeleton_console_one_screen = modelfmt::kModelSkeletons[modelfmt::kSkeletonConsoleOneScreen];
const ModelSkeleton& skeleton_console_four_screen = modelfmt::kModelSkeletons[modelfmt::kSkeletonConsoleFourScreen];
const ModelSkeleton& skeleton_cctv = modelfmt::kModelSkeletons[modelfmt::kSkeletonCctv];
const ModelSkeleton& skeleton_eyelid_door = modelfmt::kModelSkeletons[modelfmt::kSkeletonEyelidDoor];
const ModelSkeleton& skeleton_iris_door = modelfmt::kModelSkeletons[modelfmt::kSkeletonIrisDoor];

PitemZEntry PitemZ_entries[PROP_MODEL_ROWS + 1] = {
#define PROP_MODEL(file, scale) {nullptr, file, scale},
#include "data/prop_models.def"
#undef PROP_MODEL
    {nullptr, nullptr, 0.0f},
};

namespace {
// Each row points at its own header (before main; nothing reads the table earlier).
[[maybe_unused]] const bool s_rowsLinked = [] {
    for (int i = 0; i < PROP_MODEL_ROWS; ++i) PitemZ_entries[i].header = &s_headers[i];
    return true;
}();
} // namespace
