// gun_keyframe.cpp -- the hand's keyframed motions: their key arrays and the pose of a path at a time.
#include <array>

#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/math/gmath.h"
#include "game/math/quat.h"

namespace {
// Turns the table of hand motion keys into radians at compile time and poses the hand along one
// path. The pointer from gunKeyframePath goes with a time into gunKeyframePathPose, which finds
// the current segment, blends rotation and position separately and writes one matrix. The keys are
// constant, so calls share no changing state.
constexpr float kDegreesToRadians = 3.1415927f / 180.0f;

constexpr std::array<KeyframePathPoint, gunfmt::kKeyframeKeyCount> buildKeys() {
    std::array<KeyframePathPoint, gunfmt::kKeyframeKeyCount> out{};
    for (int i = 0; i < gunfmt::kKeyframeKeyCount; ++i) {
        const gunfmt::KeyframeKeyRow& k = gunfmt::kKeyframeKeys[i];
        out[i] = KeyframePathPoint{k.last ? 1 : 0,
                                   {k.x, k.y, k.z},
                                   {k.rotX * kDegreesToRadians, k.rotY * kDegreesToRadians,
                                    k.rotZ * kDegreesToRadians},
                                   k.tension,
                                   k.ticks};
    }
    return out;
}
constexpr std::array<KeyframePathPoint, gunfmt::kKeyframeKeyCount> kKeys = buildKeys();

bool isLast(const KeyframePathPoint& p) { return (p.flags & 1) != 0; }

void quaternionOf(const KeyframePathPoint& p, float* q) {
    quaternion_set_rotation_around_xyzf(p.rotation.x, p.rotation.y, p.rotation.z, q);
}
} // namespace

const KeyframePathPoint* gunKeyframePath(gunfmt::KeyframePath path) {
    return &kKeys[gunfmt::keyframePathStart(path)];
}

int32_t gunKeyframePathPose(const KeyframePathPoint* path, float time, Mtxf* out, int32_t hand) {
    // A segment runs from key cur to cur + 1 and also reads the key on either side, so cur starts
    // at 1 and the end mark must sit at index 3 or later. In a long enough path with durations 10
    // and 20 on keys 1 and 2, time 15 gives cur 2, time 5 and s = 0.25.
    int32_t cur = 1;
    while (!isLast(path[cur + 2]) && time >= path[cur].duration) {
        time -= path[cur].duration;
        ++cur;
    }
    const bool running = !isLast(path[cur + 2]);
    float q[4];
    Coord3d pos;
    // An end mark two keys ahead means the motion is over: the pose rests on key cur and the
    // result is 0.
    if (!running) {
        quaternionOf(path[cur], q);
        pos = path[cur].position;
    } else {
        const float s = time / path[cur].duration;
        float q0[4], q1[4], q2[4], q3[4];
        quaternionOf(path[cur - 1], q0);
        quaternionOf(path[cur], q1);
        quaternionOf(path[cur + 1], q2);
        quaternionOf(path[cur + 2], q3);
        // q and -q are the same rotation but blend differently, so signs are matched outward from
        // q1, with q2 settled before q3 is compared to it.
        quaternion_ensure_shortest_path(q1, q2);
        quaternion_ensure_shortest_path(q2, q3);
        quaternion_ensure_shortest_path(q1, q0);
        quaternion_squad_keys(q0, q1, q2, q3, s, q);
        cardinalSpline3dVectors(&path[cur - 1].position, &path[cur].position, &path[cur + 1].position,
                                &path[cur + 2].position, s, path[cur].tension, &pos);
    }
    // The left hand plays the motion mirrored across the hand's vertical plane.
    if (hand == 1) {
        // Mirroring in x keeps the turn about x and reverses the turns about y and z.
        pos.x = -pos.x;
        q[2] = -q[2];
        q[3] = -q[3];
    }
    quaternion_to_transform_matrix(&pos, q, out);
    return running ? 1 : 0;
}
