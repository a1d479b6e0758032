// prop_screen.cpp -- where a model lies on screen: the view-space reach of its boxes and the screen
// rectangle of such a reach.
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"

void chrpropGetModelViewExtents(ModelInstance* instance, float* xMax, float* xMin, float* yMax, float* yMin) {
    modelGetBboxNodesAxisRange(instance, xMax, xMin, 0);
    modelGetBboxNodesAxisRange(instance, yMax, yMin, 1);
}

void chrpropProjectBoxToScreen(const Coord3d* centre, const float xPair[2], const float yPair[2], float outA[2],
                               float outB[2]) {
    // Each edge is projected on a line through the centre, at the centre's depth.
    const Coord3d points[4] = {
        {xPair[0], centre->y, centre->z},
        {xPair[1], centre->y, centre->z},
        {centre->x, yPair[1], centre->z},
        {centre->x, yPair[0], centre->z},
    };
    float screen[4][2];
    for (int i = 0; i < 4; ++i) transform3Dto2DCoords(&points[i], screen[i]);
    outA[0] = screen[0][0];
    outB[0] = screen[1][0];
    outA[1] = screen[2][1];
    outB[1] = screen[3][1];
}
