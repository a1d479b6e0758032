// obj_screen.cpp -- where an object drawn this frame lies in view space, for the camera's photograph.
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/prop/prop.h"

int32_t objGetScreenBounds(PropRecord* prop, Coord3d* viewPos, float xExtents[2], float yExtents[2]) {
    if (!prop || !(prop->flags & PROPFLAG_ONSCREEN)) return 0;
    const auto* obj = static_cast<const ObjectRecord*>(prop->record);
    // Without render matrices this frame the object has no place in view space.
    const Mtxf* root = obj && obj->model ? getsubmatrix(obj->model) : nullptr;
    if (!root) return 0;
    *viewPos = {root->m[3][0], root->m[3][1], root->m[3][2]};
    if (viewPos->z >= 0.0f) return 0; // behind the camera
    // A model without boxes covers its root point alone.
    xExtents[0] = xExtents[1] = viewPos->x;
    yExtents[0] = yExtents[1] = viewPos->y;
    chrpropGetModelViewExtents(obj->model, &xExtents[0], &xExtents[1], &yExtents[0], &yExtents[1]);
    return 1;
}
