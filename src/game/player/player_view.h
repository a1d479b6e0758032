// player_view.h -- the players' views as the services below the game see them: how many players there
// are and which is current, the current view's rectangle, perspective, matrices, frustum and screen
// transforms, and whether a movement test runs (the video layer, the display-list arenas, the depth
// buffer, the model matrices and the collision walk need nothing else of the player code).
#pragma once
#include <cstdint>

#include "formats/math_types.h"

struct LookAtRecord;
struct StanTile;

// ---- Players ----
// Non-zero while the player's movement is being processed (the collision walk's blocked-move trace).
extern int32_t g_playerMovementActive;
// Number of players of the stage: the records present (0 before the first stage).
int getPlayerCount();
// Number of present players ahead of `player` in the shuffled order (the count when it is not in it).
int playerGetShuffledRank(int player);
// Index (0 to 3) of the current player.
int32_t get_cur_playernum();

// A player's viewport record: scale x, y, z, pad, translation x, y, z, pad.
struct PlayerViewport {
    int16_t scale[4];
    int16_t trans[4];
};

// ---- View and projection ----
// The video layer writes the view and perspective, then asks for the derived scales. Without a current
// record the setters do nothing and the getters answer the values a new record starts with.
void currentPlayerSetScreenSize(float width, float height);
void currentPlayerSetScreenPosition(float left, float top);
void currentPlayerSetPerspective(float near, float fovy, float aspect);
void currentPlayerSetCameraScale();
// The current player's viewport record for a video-record index.
PlayerViewport* currentPlayerViewport(int index);

float getPlayer_c_screenleft();
float getPlayer_c_screentop();
float getPlayer_c_screenwidth();
float getPlayer_c_screenheight();
float getPlayer_c_perspnear();
float getPlayer_c_perspfovy();
float getPlayer_c_perspaspect();
// View depth is multiplied by the LOD scale before LOD bands are tested.
float getPlayer_c_lodscalez();
uint32_t getPlayer_c_lodscalezu32();
void getPlayer_c_cameratopnorm(Coord3d* out);
void getPlayer_c_cameraleftnorm(Coord3d* out);
void getPlayer_c_cameratopnorm_inverted_y(Coord3d* out);
void getPlayer_c_cameraleftnorm_inverted_x(Coord3d* out);

// The current view's matrix pointers (null when not set). World to camera looks along negative z;
// camera to world has rows right, up, backward, eye. The two camera setters keep the old pointer.
void currentPlayerSetMatrix10C4(int32_t* m);
int32_t* currentPlayerGetMatrix10C4();
void currentPlayerSetMatrix10C8(MtxFixed* m);
MtxFixed* currentPlayerGetMatrix10C8();
void currentPlayerSetMatrix10CC(Mtxf* m);
Mtxf* camGetWorldToScreenMtxf();
Mtxf* currentPlayerGetMatrix10E8();
void currentPlayerSetSpareMatrix(void* m);
void* currentPlayerGetSpareMatrix();
void currentPlayerSetMatrix10D4(Mtxf* m);
Mtxf* currentPlayerGetMatrix10D4();
Mtxf* currentPlayerGetMatrix10EC();
void currentPlayerSetProjectionMatrix(MtxFixed* m);
MtxFixed* currentPlayerGetProjectionMatrix();
void currentPlayerSetProjectionMatrixF(Mtxf* m);
Mtxf* currentPlayerGetProjectionMatrixF();
// The view x projection product of the frame (room-relative), an Mtxf or an MtxFixed.
void set_TAVOdata_field_10E0(void* m);
void* get_TAVOdata_field_10E0();
// 1 when the product is held as floats (HALVO_FIELD_10E0_FIXED absent), and the matrix command flag
// that goes with it (8 float, 0 fixed).
int32_t tavoviewField10E0IsFloat();
int32_t tavoviewGetField10E0GbiFlags();
// The look-at record of the frame (reflection mapping), null when none.
void currentPlayerSetMatrix10E4(LookAtRecord* m);
LookAtRecord* currentPlayerGetMatrix10E4();
// The view origin that the room-relative matrices subtract (the camera's room position), and the room
// the camera is based in (-1 none).
const Coord3d* currentPlayerGetViewOrigin();
int32_t currentPlayerGetBaseRoom();
void currentPlayerSetBaseRoom(int32_t room);
// The current view's screen box (x1, y1, x2, y2 in pixels), which every visibility pass rewrites first
// and then reads.
float* currentPlayerScreenMinMax();
// The standing tile under the camera, and the player's portal and collision tiles (null none).
StanTile* currentPlayerGetCameraTile();
StanTile* currentPlayerGetPortalTile();
StanTile* currentPlayerGetCollisionTile();

// ---- Transforms between camera space (looking along -z) and screen pixels ----
void transform3Dto2DCoords(const Coord3d* in, float out[2]);
// The same; a depth of exactly 0 takes -1e20 for 1 / z (a point on the eye plane lands far off screen).
void transform3Dto2DWithZScaling(const Coord3d* in, float out[2]);
void divide3DCoordinates(const Coord3d* in, float z, float out[2]);
void scale3DCoordinates(const Coord3d* in, float k, float out[2]);
void transformAndNormalizeByLength2Dto3D(const float screen[2], Coord3d* out, float length);
void transform3DCoordinatesWithAngle(const float screen[2], Coord3d* out, float length, float fovy, float aspect);
void transform3DCoordinatesWithAngleAndValue(const Coord3d* in, float out[2], float fovy, float aspect);

// ---- Frustum ----
// Rebuilds the planes from the current camera-to-world matrix (nothing without one).
void camCalcFrustumPlanes();
void camGetFrustumTopPlane(Coord3d* normal, float* dist);
void camGetFrustumBottomPlane(Coord3d* normal, float* dist);
void camGetFrustumLeftPlane(Coord3d* normal, float* dist);
void camGetFrustumRightPlane(Coord3d* normal, float* dist);
void camGetFrustumNearPlane(Coord3d* normal, float* dist);
// 1 when a sphere (world units) is not wholly outside the view, or outside a screen box (x1, y1, x2, y2).
int32_t camIsPosInScreen(const Coord3d* pos, float radius);
int32_t camIsPosInScreenBox(const Coord3d* pos, float radius, const float box[4]);

// The high-resolution frame (440 x 330 16-bit pixels) of the one stage that uses it; null elsewhere.
extern uint16_t* resolution;
