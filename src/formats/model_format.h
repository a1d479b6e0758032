// model_format.h -- console model files: the switch table, the 12-byte image entries, 24-byte node
// records and the data record of each node type, all big-endian, every reference a segment-5 address
// (0x05000000 plus the byte offset in the file). Used by the model converter and by the fixture
// builder alike; the static header values of the model tables come from data/.
#pragma once
#include <cstdint>

#include "formats/big_endian.h"

// Node types: the low byte of a node's type word; the high byte holds flags.
enum ModelNodeType : uint8_t {
    MODELNODE_UNKNOWN = 0,
    MODELNODE_HEADER = 1,
    MODELNODE_GROUP = 2,
    MODELNODE_OP03 = 3,
    MODELNODE_DL = 4,
    MODELNODE_OP05 = 5,
    MODELNODE_OP06 = 6,
    MODELNODE_OP07 = 7,
    MODELNODE_LOD = 8,
    MODELNODE_BSP = 9,
    MODELNODE_BBOX = 10,
    MODELNODE_OP11 = 11,
    MODELNODE_GUNFIRE = 12,
    MODELNODE_SHADOW = 13,
    MODELNODE_OP14 = 14,
    MODELNODE_INTERLINK = 15,
    MODELNODE_OP16 = 16,
    MODELNODE_OP17 = 17,
    MODELNODE_SWITCH = 18,
    MODELNODE_OP19 = 19,
    MODELNODE_OP20 = 20,
    MODELNODE_GROUPSIMPLE = 21,
    MODELNODE_DLPRIMARY = 22,
    MODELNODE_HEAD = 23,
    MODELNODE_DLCOLLISION = 24,
    MODELNODE_UNKNOWN25 = 25,
};

// A skeleton: the rotation components of each joint in an animation frame.
struct ModelJointEntry {
    uint16_t word0;       // not read
    uint16_t first;       // the joint's first rotation component in a frame
    uint16_t firstMirror; // its first component when the animation is mirrored
};

struct ModelSkeleton {
    int16_t jointCount;
    const ModelJointEntry* joints;
    uint32_t componentsPerFrame;
};

namespace modelfmt {

// ---- Addresses ---------------------------------------------------------------------------------

inline constexpr uint32_t kSegmentBase = 0x05000000;

// A word is an address when it is at least the segment base and its offset is not negative as a
// signed 32-bit value; anything smaller (0 in particular) is no reference.
constexpr bool isAddress(uint32_t word) { return word >= kSegmentBase && int32_t(word - kSegmentBase) >= 0; }
constexpr uint32_t addressOffset(uint32_t word) { return word - kSegmentBase; }
constexpr uint32_t address(uint32_t offset) { return kSegmentBase + offset; }

// ---- File layout -------------------------------------------------------------------------------

// Switch and image counts come from the model's static header; above this (taken as unsigned) the
// header is refused.
inline constexpr uint32_t kMaxTableCount = 1000;
inline constexpr uint32_t kSwitchWordBytes = 4;
inline constexpr uint32_t kImageEntryBytes = 12; // u32 texture number, then 8 bytes of description
inline constexpr int kMaxNodeType = 25;

// The root node record follows the switch table and the image table.
constexpr uint32_t rootOffset(uint32_t switchCount, uint32_t imageCount) {
    return 4 * (switchCount + 3 * imageCount);
}

// Node record: u16 type word, u16 not read, then five u32 addresses.
namespace node {
inline constexpr uint32_t kTypeWord = 0;
inline constexpr uint32_t kData = 4;
inline constexpr uint32_t kParent = 8;
inline constexpr uint32_t kNext = 12;
inline constexpr uint32_t kPrev = 16;
inline constexpr uint32_t kChild = 20;
inline constexpr uint32_t kBytes = 24;
} // namespace node

// Data records by type: byte offsets of their fields and the bytes a record takes in the file.
namespace header { // HEADER and OP20
inline constexpr uint32_t kMatrix = 0, kFarNode = 4, kHalves = 8, kBytes = 16; // four 16-bit fields at 8
}
namespace group { // GROUP and OP03
inline constexpr uint32_t kX = 0, kY = 4, kZ = 8, kJoint = 12, kMain = 14, kHalf = 16, kScale = 18,
                          kFarNode = 20, kSize = 24, kBytes = 28;
}
namespace dl {
inline constexpr uint32_t kPrimary = 0, kSecondary = 4, kPointer = 12, kField = 16, kModelType = 18, kBytes = 19;
}
namespace op05 {
inline constexpr uint32_t kCount = 0, kEntries = 4, kPointerA = 8, kPointerB = 12, kBlock = 16, kWord = 416,
                          kBytes = 420;
}
namespace op06 {
inline constexpr uint32_t kBytes = 20; // five words
}
namespace op07 {
inline constexpr uint32_t kNodeA = 0, kNodeB = 4, kCount = 8, kEntries = 12, kPointerA = 16, kPointerB = 20,
                          kTable = 24, kHalves = 424, kBytes = 428;
}
namespace lod {
inline constexpr uint32_t kNear = 0, kFar = 4, kChain = 8, kHalves = 12, kBytes = 16;
}
namespace bsp {
inline constexpr uint32_t kPoint = 0, kNormal = 12, kChainA = 24, kChainB = 28, kMode = 32, kRwIndex = 34,
                          kBytes = 36;
}
namespace bbox { // BBOX and INTERLINK: seven words
inline constexpr uint32_t kBytes = 28;
}
namespace op11 {
inline constexpr uint32_t kWords = 0, kSize = 64, kHalves = 68, kBytes = 72;
}
namespace gunfire {
inline constexpr uint32_t kWords = 0, kImage = 24, kSize = 28, kHalves = 32, kBytes = 36;
}
namespace shadow {
inline constexpr uint32_t kWords = 0, kImage = 16, kNode = 20, kSize = 24, kBytes = 28;
}
namespace op16 {
inline constexpr uint32_t kBytes = 24; // six words
}
namespace op17 {
inline constexpr uint32_t kWords = 0, kNode = 20, kWordA = 24, kWordB = 28, kBytes = 32;
}
namespace swtch {
inline constexpr uint32_t kChain = 0, kHalves = 4, kBytes = 8;
}
namespace groupsimple {
inline constexpr uint32_t kX = 0, kY = 4, kZ = 8, kMatrix = 12, kGroup2 = 14, kSize = 16, kBytes = 20;
}
namespace dlprimary {
inline constexpr uint32_t kCount = 0, kVertices = 4, kList = 8, kBytes = 12;
}
namespace head {
inline constexpr uint32_t kRwIndex = 0, kBytes = 2;
}
namespace dlcol {
inline constexpr uint32_t kList = 0, kSecondary = 4, kVertices = 8, kHalves = 12, kPointerA = 16, kPointerB = 20,
                          kModelType = 24, kRwIndex = 26, kBytes = 28;
}

// OP05 and OP07 entry arrays: two raw bytes, a 16-bit value, an address.
namespace entry {
inline constexpr uint32_t kRaw = 0, kValue = 2, kPointer = 4, kBytes = 8;
}

// The bytes the data record of a node type takes in the file; 0 for types without a record.
constexpr uint32_t recordBytes(int type) {
    switch (type) {
    case MODELNODE_HEADER:
    case MODELNODE_OP20: return header::kBytes;
    case MODELNODE_GROUP:
    case MODELNODE_OP03: return group::kBytes;
    case MODELNODE_DL: return dl::kBytes;
    case MODELNODE_OP05: return op05::kBytes;
    case MODELNODE_OP06: return op06::kBytes;
    case MODELNODE_OP07: return op07::kBytes;
    case MODELNODE_LOD: return lod::kBytes;
    case MODELNODE_BSP: return bsp::kBytes;
    case MODELNODE_BBOX:
    case MODELNODE_INTERLINK: return bbox::kBytes;
    case MODELNODE_OP11: return op11::kBytes;
    case MODELNODE_GUNFIRE: return gunfire::kBytes;
    case MODELNODE_SHADOW: return shadow::kBytes;
    case MODELNODE_OP16: return op16::kBytes;
    case MODELNODE_OP17: return op17::kBytes;
    case MODELNODE_SWITCH: return swtch::kBytes;
    case MODELNODE_GROUPSIMPLE: return groupsimple::kBytes;
    case MODELNODE_DLPRIMARY: return dlprimary::kBytes;
    case MODELNODE_HEAD: return head::kBytes;
    case MODELNODE_DLCOLLISION: return dlcol::kBytes;
    default: return 0;
    }
}

// Labels as the file's own label table spells them.
constexpr const char* typeLabel(int type) {
    constexpr const char* kLabels[] = {
        "UNKNOWN", "HEADER", "GROUP",     "OP03", "DL",   "OP05",   "OP06",        "OP07",      "LOD",
        "BSP",     "BBOX",   "OP11",      "GUNFIRE", "SHADOW", "OP14", "INTERLINK", "OP16",      "OP17",
        "SWITCH",  "OP19",   "OP20",      "GROUPSIMPLE", "DLPRIMARY", "HEAD", "DLCOLLISION", "UNKNOWN"};
    return type >= 0 && type <= kMaxNodeType ? kLabels[type] : "UNKNOWN";
}

// ---- Static header values of the model tables ---------------------------------------------------

// A model's static header values, by its file name. The skeleton is a row of the skeleton table
// (-1: none).
struct ModelHeaderRow {
    const char* file;
    int16_t switchCount;
    int16_t imageCount;
    int16_t matrixCount;
    float radius;
    int16_t skeleton;
};

inline constexpr ModelHeaderRow kModelHeaderRows[] = {
#define MODEL_HEADER(file, switches, images, matrices, radius, skeleton) \
    {file, switches, images, matrices, radius, skeleton},
#include "data/model_headers.def"
#undef MODEL_HEADER
};

// The skeletons, one per body type; a header row names one by its position here.
inline constexpr ModelJointEntry kModelJoints[] = {
#define MODEL_SKELETON(first, count, components)
#define MODEL_JOINT(word0, first, mirror) {word0, first, mirror},
#include "data/model_skeletons.def"
#undef MODEL_JOINT
#undef MODEL_SKELETON
};

inline constexpr ModelSkeleton kModelSkeletons[] = {
#define MODEL_SKELETON(first, count, components) {count, &kModelJoints[first], components},
#define MODEL_JOINT(word0, first, mirror)
#include "data/model_skeletons.def"
#undef MODEL_JOINT
#undef MODEL_SKELETON
};

inline constexpr int kModelSkeletonCount = int(sizeof kModelSkeletons / sizeof kModelSkeletons[0]);
// The row of skeleton_guard, the characters' skeleton.
inline constexpr int kSkeletonGuard = 1;
// The object skeletons that object code compares model headers with.
inline constexpr int kSkeletonPropWeapon = 2;
inline constexpr int kSkeletonDoor = 3;
inline constexpr int kSkeletonConsoleOneScreen = 4;
inline constexpr int kSkeletonConsoleFourScreen = 5;
inline constexpr int kSkeletonCctv = 6;
inline constexpr int kSkeletonEyelidDoor = 7;
inline constexpr int kSkeletonIrisDoor = 8;
// The first-person skeletons: the rifle with a second flash, and the revolver.
inline constexpr int kSkeletonGunZq8 = 9;
inline constexpr int kSkeletonGunRevolver = 10;
static_assert(kSkeletonGuard < kModelSkeletonCount && kSkeletonIrisDoor < kModelSkeletonCount &&
              kSkeletonGunRevolver < kModelSkeletonCount);

// The skeleton of a header row's skeleton number, or null for -1 and numbers outside the table.
constexpr const ModelSkeleton* skeleton(int row) {
    return row >= 0 && row < kModelSkeletonCount ? &kModelSkeletons[row] : nullptr;
}

// The row of a file name, or null.
constexpr const ModelHeaderRow* headerRow(const char* file) {
    if (!file) return nullptr;
    for (const ModelHeaderRow& r : kModelHeaderRows) {
        const char* a = r.file;
        const char* b = file;
        while (*a && *a == *b) ++a, ++b;
        if (*a == *b) return &r;
    }
    return nullptr;
}

} // namespace modelfmt
