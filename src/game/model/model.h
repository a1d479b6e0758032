// model.h -- models: converted node trees, their headers and instances, runtime data and conversion.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "formats/model_format.h"
#include "formats/math_types.h"
#include "game/tex/tex.h"
#include "renderer/gfx_public.h"

// One animation of the animation table (host order once the table is prepared at boot).
struct AnimHeader {
    uint32_t frameData;        // bit 31: frames in the table at (value & 0x7FFFFFFF); else an image offset
    uint16_t frameCount;
    uint8_t bitsPerComponent;  // of the joint rotation data, 1 to 16
    uint8_t flags;             // bit 0: loops
    uint32_t rootDescriptors;  // table offset of the 6-byte root-component descriptors
    uint16_t rootBitsPerFrame;
    uint16_t frameSize;        // bits per frame of the frame data
    uint32_t rootStream;       // table offset of the root bit stream
};
static_assert(sizeof(AnimHeader) == 20);

inline constexpr uint32_t ANIM_TABLE_BYTES = 59360;
// The frame pool holds the (at most four) frames of the instance being drawn.
inline constexpr uint32_t ANIM_FRAME_POOL_BYTES = 736;
inline constexpr uint32_t ANIM_RESIDENT_BIT = 0x80000000u;
extern uint8_t* ptr_animation_table; // the loaded table, ANIM_TABLE_BYTES long (null before boot)
extern uint8_t animations_frame_buffer[ANIM_FRAME_POOL_BYTES];

// ---- Records ------------------------------------------------------------------------------------

// One node of a converted tree. Type-word bits 0x100 and 0x200 of GROUP and OP03 nodes ask for the
// half-rotation and the scale matrix.
struct ModelNode {
    uint16_t type;
    uint16_t reserved;
    int32_t tableIndex; // the node's entry in its header's node table (kept in the padding)
    void* data;         // the type's data record; null for types without one
    ModelNode* parent;
    ModelNode* next;
    ModelNode* prev;
    ModelNode* child;
};
static_assert(sizeof(ModelNode) == 48);

constexpr int modelNodeType(const ModelNode* n) { return n->type & 0xFF; }

// Data records (host order). "file base" is the start of the loaded file.
struct ModelNodeHeaderRecord { // HEADER, OP20
    int32_t matrix;      // negative: none
    ModelNode* farNode;  // far end of the part
    int16_t copied0, copied1;
    int16_t rwIndex;
    int16_t copied2;
};
struct ModelNodeGroupRecord { // GROUP, OP03
    float x, y, z;
    int16_t joint;
    int16_t mainMatrix, halfMatrix, scaleMatrix;
    int32_t reserved0;
    ModelNode* farNode;
    float size;
    int32_t reserved1;
};
struct ModelNodeDlRecord {
    void* primary;
    void* secondary;
    uint8_t* fileBase;
    void* pointer;
    int16_t field;
    uint8_t modelType;
};
struct ModelNodeEntry { // OP05, OP07 entry arrays
    uint8_t raw[2];
    uint16_t value;
    void* pointer;
};
struct ModelNodeOp05Record {
    int32_t count;
    ModelNodeEntry* entries;
    void* pointerA;
    void* pointerB;
    uint8_t block[400];
    int32_t word;
    uint8_t* fileBase;
};
struct ModelNodeOp06Record {
    int32_t words[5];
    uint8_t* fileBase;
};
struct ModelNodeOp07Record {
    ModelNode* nodeA;
    ModelNode* nodeB;
    int32_t count;
    ModelNodeEntry* entries;
    void* pointerA;
    void* pointerB;
    uint8_t table[400]; // the view selector table
    int16_t copied;
    int16_t rwIndex;
    uint8_t* fileBase;
};
struct ModelNodeLodRecord {
    float nearDist; // 0: no near bound
    float farDist;
    ModelNode* chain;
    int16_t rwIndex;
    int16_t copied;
};
struct ModelNodeBspRecord {
    float point[3];
    float normal[3];
    ModelNode* chainA;
    ModelNode* chainB;
    int16_t normalMode;
    int16_t rwIndex;
};
struct ModelNodeBboxRecord { // BBOX, INTERLINK
    int32_t part;
    float xmin, xmax, ymin, ymax, zmin, zmax;
};
struct ModelNodeOp11Record {
    uint32_t words[16]; // the sixteenth is forced to 0
    float size;
    int16_t rwIndex;
    int16_t copied;
    uint8_t* fileBase;
};
struct ModelNodeGunfireRecord {
    float pos[3];
    float extent[3];
    ImageEntry* image;
    float size;
    int16_t rwIndex;
    int16_t copied;
    uint8_t* fileBase;
};
struct ModelNodeShadowRecord {
    float x, z;
    uint32_t words[2];
    ImageEntry* image;
    ModelNode* groundNode;
    float size;
    int32_t reserved;
    uint8_t* fileBase;
};
struct ModelNodeOp16Record {
    uint32_t words[6]; // x, y, z, three switch numbers in two words, size
};
struct ModelNodeOp17Record {
    uint32_t words[5];
    ModelNode* node;
    int32_t wordA, wordB;
};
struct ModelNodeSwitchRecord {
    ModelNode* chain;
    int16_t rwIndex;
    int16_t copied;
};
struct ModelNodeGroupSimpleRecord {
    float x, y, z;
    int16_t matrix;  // "group1"
    uint16_t group2;
    float size;
};
struct ModelNodeDlPrimaryRecord {
    int32_t count; // four-vertex groups
    void* vertices;
    void* list;
    uint8_t* fileBase;
};
struct ModelNodeHeadRecord {
    int16_t rwIndex;
};
struct ModelNodeDlCollisionRecord {
    void* gdl;
    void* secondary;
    void* vtx;
    int16_t vertexCount;
    int16_t copied;
    void* pointerA;
    void* pointerB;
    int16_t modelType;
    int16_t rwIndex;
    uint8_t* fileBase;
};

static_assert(sizeof(ModelNodeHeaderRecord) == 24 && sizeof(ModelNodeGroupRecord) == 40 &&
              sizeof(ModelNodeDlRecord) == 40 && sizeof(ModelNodeOp05Record) == 448 &&
              sizeof(ModelNodeOp06Record) == 32 && sizeof(ModelNodeOp07Record) == 464 &&
              sizeof(ModelNodeLodRecord) == 24 && sizeof(ModelNodeBspRecord) == 48 &&
              sizeof(ModelNodeBboxRecord) == 28 && sizeof(ModelNodeOp11Record) == 80 &&
              sizeof(ModelNodeGunfireRecord) == 48 && sizeof(ModelNodeShadowRecord) == 48 &&
              sizeof(ModelNodeOp16Record) == 24 && sizeof(ModelNodeOp17Record) == 40 &&
              sizeof(ModelNodeSwitchRecord) == 16 && sizeof(ModelNodeGroupSimpleRecord) == 20 &&
              sizeof(ModelNodeDlPrimaryRecord) == 32 && sizeof(ModelNodeHeadRecord) == 2 &&
              sizeof(ModelNodeDlCollisionRecord) == 64 && sizeof(ModelNodeEntry) == 16);

// One model: static values set by its table, the rest filled at load and cleared at stage reset.
struct ModelFileHeader {
    ModelNode* root;
    const ModelSkeleton* skeleton;
    ModelNode** switches;
    int16_t switchCount;
    int16_t matrixCount;
    float radius;
    int16_t rwDataLen;
    int16_t imageCount;
    ImageEntry* images;
    uint32_t initialised;
    uint8_t* fileData;
    uint64_t fileSize;      // 0 = unknown
    int32_t renderPosCount; // 0 = not yet computed
    const char* name;
    void** nodeTable;       // converted nodes, then converted data records
    int32_t* offsetTable;   // file offset of each node-table entry (negative = none)
    int32_t nodeCount;
    uint32_t rootOffset;
    int32_t nodeEntries; // leading node-table entries that are nodes (the records follow)
};

// The static values a model table row gives its header (switch, image and matrix counts, radius,
// skeleton); all zero for a file with no row.
constexpr ModelFileHeader modelStaticHeader(const char* file) {
    ModelFileHeader h{};
    if (const modelfmt::ModelHeaderRow* row = modelfmt::headerRow(file)) {
        h.switchCount = row->switchCount;
        h.imageCount = row->imageCount;
        h.matrixCount = row->matrixCount;
        h.radius = row->radius;
        h.skeleton = modelfmt::skeleton(row->skeleton);
    }
    return h;
}

using ModelFlipFunc = void (*)(struct ModelInstance* instance);
using ModelRootMoveFunc = int32_t (*)(struct ModelInstance* instance, const Coord3d* rootPos, Coord3d* candidate,
                                      float* groundY);

// One runtime model, owned by its creator.
struct ModelInstance {
    int16_t tag;
    int16_t rwDataCapacity;
    float reserved;
    void* owner;
    ModelFileHeader* header;
    Mtxf* renderPos;
    uint32_t* rwData;
    float scale;
    ModelInstance* attachedTo;
    ModelNode* attachedNode;
    AnimHeader* anim;
    uint8_t flip;
    uint8_t mergeFlip;
    uint8_t looping;
    float frame;
    float frac;
    int16_t frameA, frameB;
    const uint8_t* frameAData;
    const uint8_t* frameBData;
    float endFrame;
    float speed;
    float speedTarget, speedStart, speedRampTicks, speedRampElapsed;
    AnimHeader* mergeAnim;
    float mergeFrame, mergeFrac;
    int16_t mergeFrameA, mergeFrameB;
    const uint8_t* mergeFrameAData;
    const uint8_t* mergeFrameBData;
    float mergeEndFrame, mergeSpeed, mergeSpeedTarget, mergeSpeedStart, mergeSpeedRampTicks, mergeSpeedRampElapsed;
    float mergeWeight;
    float mergeTime, mergeElapsed;
    float loopFrame, loopMerge;
    ModelFlipFunc flipFunc;
    uint64_t userWord;
    ModelRootMoveFunc rootMoveFunc;
    float playSpeed;
    float playSpeedTarget, playSpeedStart, playSpeedRampTicks, playSpeedRampElapsed;
    float animTransScale;
};

// Resumable display-list walk.
struct ModelDlIterator {
    ModelNode* node;
    void* list;
};

// ---- Walks ---------------------------------------------------------------------------------------

// The next node in walk order: first child, else next sibling, else the next sibling of the nearest
// ancestor below `stop`; null at the end.
ModelNode* modelWalkNext(ModelNode* node, ModelNode* stop);

// The node's relative offset (its file offset minus the root's), -1 when it is not in the header's
// tables.
int32_t modelNodeRelativeOffset(const ModelFileHeader* header, const ModelNode* node);

// ---- Instances -----------------------------------------------------------------------------------

// The stage's instances come from one pool of records, each with a runtime-data buffer it keeps for
// the slot's next instance; releasing an instance returns its slot. Every instance belongs to a prop
// (an object, weapon, hat or chr), so the pool holds one per prop and a few more for instances taken
// before their prop. The stage bank's reset and closing (the stage's start and teardown) return every
// slot and free the buffers.
inline constexpr int32_t MODEL_INSTANCE_POOL_SLOTS = 640;
// A new zero-filled pool instance for the header (null without a root, or with the pool exhausted).
ModelInstance* get_obj_instance_controller_for_header(ModelFileHeader* header);
ModelInstance* get_aircraft_obj_instance_controller(ModelFileHeader* header);
// Slots free in the pool.
int32_t modelInstancePoolFreeCount();
// Returns every slot and frees the buffers; instances handed out before are gone.
void modelInstancePoolReleaseAll();
void modelInit(ModelInstance* instance, ModelFileHeader* header, uint32_t* rwData);
// Forgets which models were reported (bad tubes, matrix requirements): each reports once a run
// (part of the game's reset).
void modelReportsReset();
void animInit(ModelInstance* instance, ModelFileHeader* header, uint32_t* rwData);
// Clear the instance's header; a pool instance also goes back to the pool, with its head, override and
// collision-table entries (caller storage stays the caller's).
void clear_model_obj(ModelInstance* instance);
void clear_aircraft_model_obj(ModelInstance* instance);
bool modelmgrCanSlotFitRwdata(const ModelInstance* instance, const ModelFileHeader* header);

// ---- Runtime-data slots --------------------------------------------------------------------------

// Slots of each node type's run.
inline constexpr int MODEL_HEADER_SLOTS = 24;
inline constexpr int MODEL_HEAD_SLOTS = 4;
inline constexpr int MODEL_DLCOLLISION_SLOTS = 4;

int32_t modelCalculateRwDataIndexes(ModelNode* start);
void modelCalculateRwDataLen(ModelFileHeader* header);
void modelInitRwData(ModelInstance* instance, ModelNode* start);
int32_t modelGetMaxReferencedMatrixIndex(ModelNode* root);
// The matrices a header needs: the declared count, raised to the skeleton's joints and to the
// highest referenced index + 1.
int32_t modelRequiredMatrixCount(const ModelFileHeader* header);

// Chain concatenation of two child chains under `node` (BSP ordering).
void modelConcatChains(ModelNode* node, ModelNode* front, ModelNode* back);

// ---- Attachment ----------------------------------------------------------------------------------

void modelAttachHead(ModelInstance* instance, ModelNode* headNode, ModelFileHeader* headHeader);

// ---- Runtime data and side tables ---------------------------------------------------------------

// The HEADER node's run: the root's placement and root-motion bookkeeping (angles in radians).
struct ModelRootRwData {
    uint8_t rootMotionOff;
    uint8_t rootReset;
    uint8_t mergeRootValid;
    uint8_t flag3;
    float groundY;
    Coord3d rootPos;
    float heading;
    float headingLocked; // nonzero: the drawn yaw turns toward headingTarget by this fraction
    float headingTarget;
    float animAngle;
    Coord3d nextRoot;
    float rootAngle;
    Coord3d curRoot;
    Coord3d mergeNextRoot;
    Coord3d mergeCurRoot;
    float turnRate;
    float turnLeft;
};
static_assert(sizeof(ModelRootRwData) == MODEL_HEADER_SLOTS * 4);

// A node's slots for an instance: a HEAD node gives the head scratch pair {head header, head run};
// nodes under an attached head reach the head's run; no buffer gives a shared dummy run.
void* modelGetNodeRwData(ModelInstance* instance, ModelNode* node);
// A node's runtime bytes inside the instance's own buffer; null when it has none there (no buffer, a
// head's run, the shared dummy).
uint8_t* modelNodeOwnRwBytes(ModelInstance* instance, ModelNode* node);
// The position at the start of a node's data record (GROUP, OP03, GROUPSIMPLE and GUNFIRE nodes);
// false for other nodes and nodes without a record.
bool modelNodeRecordPosition(const ModelNode* node, Coord3d* out);

struct ModelHeadEntry {
    ModelInstance* instance;
    ModelFileHeader* header; // null: none attached
    uint32_t* run;           // the head's run inside the instance's buffer
};
inline constexpr int32_t MODEL_HEAD_TABLE_START = 128;

// Head table: the head (or part) model hanging under an instance and its run in the instance's buffer.
void portRegisterHeadForModel(ModelInstance* instance, ModelFileHeader* headHeader, uint32_t* headRun);
void portClearAllHeads();
// The instance's entry, or null.
const ModelHeadEntry* modelFindHeadEntry(const ModelInstance* instance);

struct ModelNodeOverride {
    ModelInstance* instance;
    int32_t relOffset; // the node's relative offset
    int32_t value;
};
inline constexpr int32_t MODEL_OVERRIDE_ENTRIES = 128;

void portSetNodeToggleOverride(ModelInstance* instance, int32_t relOffset, int32_t value);
void portClearNodeToggleOverridesForModel(ModelInstance* instance);
void portSetNodeRenderSuppress(ModelInstance* instance, int32_t relOffset, int32_t value);
void portClearNodeRenderSuppressForModel(ModelInstance* instance);
// The first toggle entry of the instance and offset: true and its value, or false.
bool modelFindToggleOverride(const ModelInstance* instance, int32_t relOffset, int32_t* value);
// True when a suppress entry of the instance and offset holds a nonzero value.
bool modelIsNodeRenderSuppressed(const ModelInstance* instance, int32_t relOffset);
// The entries in use (diagnostics and tests).
const ModelNodeOverride* modelToggleOverrides(int32_t* count);
const ModelNodeOverride* modelRenderSuppressions(int32_t* count);

struct ModelDlColEntry {
    const void* key; // the node's run
    void* vtx;
    void* gdl;
};
inline constexpr int32_t MODEL_DLCOL_ENTRIES = 512;

void modelSetDlColRuntimePointers(ModelInstance* instance, ModelNode* node, void* vtx, void* gdl);
// The entries in use (diagnostics and tests).
const ModelDlColEntry* modelDlColTable(int32_t* count);
// The vertex array and display list a DLCOLLISION node draws with for the instance; returns the list.
void* modelGetDlColRuntimePointers(ModelInstance* instance, ModelNode* node, void** vtx, void** gdl);

// Checked access to a model's switch table.
ModelNode* modelGetSwitchNodeBounded(ModelFileHeader* header, int32_t n);
ModelNode* modelGetSwitchNodeSafe(ModelFileHeader* header, int32_t n);
void* modelGetSwitchDataSafe(ModelFileHeader* header, int32_t n, uint32_t bytesNeeded);
ModelNode* modelRepairSwitchNodeFromOstraHeader(ModelFileHeader* header, int32_t n);

// ---- Placement -----------------------------------------------------------------------------------

void getsuboffset(ModelInstance* instance, Coord3d* out);
void setsuboffset(ModelInstance* instance, const Coord3d* pos);
float getsubroty(ModelInstance* instance);
void setsubroty(ModelInstance* instance, float yaw);
void modelSetScale(ModelInstance* instance, float scale);
void modelSetAnimTranslationScale(ModelInstance* instance, float factor);
float getinstsize(ModelInstance* instance);
float getjointsize(ModelInstance* instance, ModelNode* node);
void subcalcpos(ModelInstance* instance);
void modelUpdateRootMotion(ModelInstance* instance, ModelNode* headerNode);

// ---- Render matrices and node relations --------------------------------------------------------

// What a caller fills before drawing a model.
struct ModelRenderContext {
    Mtxf* baseMtx;
    uint8_t zbufEnabled; // nonzero: the z-buffered render-mode words
    uint32_t passFlags;  // bit 0 opaque pass, bit 1 translucent pass
    Gfx* gdl;            // display-list cursor
    Mtxf* mtxList;       // cursor into the frame's matrices
    uint32_t word0;      // the callers' own (the weapon trace prints it as the prop)
    uint32_t suppressDraw;
    uint32_t word2, word3;
    uint32_t unread[3];
    uint32_t renderModeKind;
    uint32_t colourWord; // RGBA, red in the top byte
    uint32_t fogColour;
    uint32_t cullMode; // 0 unchanged, 1 none, 2 front faces, 3 back faces
    // End of the display-list space behind `gdl`: drawing writes nothing at or past it. Null (a
    // zero-filled context) means the end of the frame arena's half that holds the cursor.
    Gfx* gdlEnd;
};

// Matrix selectors of modelFindNodeMtx.
inline constexpr int32_t MODEL_MTX_HALF = 256;
inline constexpr int32_t MODEL_MTX_SCALE = 512;

using ModelAimBoneCallback = void (*)(int32_t mtxIndex, Mtxf* matrix);
extern ModelAimBoneCallback g_aimBoneCallback; // set by the character code around its matrix builds
extern int32_t g_ModelDistanceDisabled;

int32_t modelGetRenderPosCountForObject(ModelFileHeader* header);
int32_t modelGetRenderPosCount(ModelInstance* instance);
int32_t modelGetRenderPosBytesForObject(ModelFileHeader* header);
int32_t modelGetRenderPosBytes(ModelInstance* instance);
Mtxf* modelAllocRenderPosForObject(ModelFileHeader* header);
Mtxf* modelAllocRenderPos(ModelInstance* instance);

void instcalcmatrices(ModelRenderContext* context, ModelInstance* instance);
void modelUpdateMatrices(ModelRenderContext* context, ModelInstance* instance);
void modelUpdateRelationsQuick(ModelInstance* instance, ModelNode* start);
void modelUpdateAllRelations(ModelInstance* instance);
void modelApplyDistanceRelations(ModelInstance* instance, ModelNode* node);
void modelApplyToggleRelations(ModelInstance* instance, ModelNode* node);
void modelApplyHeadRelations(ModelInstance* instance, ModelNode* node);
void modelApplyReorderRelations(ModelInstance* instance, ModelNode* node);
void modelSetDistanceDisabled(int32_t flag);

Mtxf* modelFindNodeMtx(ModelInstance* instance, ModelNode* node, int32_t which);
int32_t modelFindNodeMtxIndex(ModelNode* node, int32_t which);
Mtxf* getsubmatrix(ModelInstance* instance);
float modelGetRootViewDepth(ModelInstance* instance);
void modelGetRootViewDirection(ModelInstance* instance, Coord3d* out);

// ---- Drawing -------------------------------------------------------------------------------------

// The matrices of the instance for this draw come from subcalcmatrices (game/anim/anim.h).

// Emits the instance's display-list commands at the context's cursor (its render matrices built).
void subdraw(ModelRenderContext* context, ModelInstance* instance);
// One node of subdraw's walk, without the segment-3 command and without walking.
void modelDrawNode(ModelRenderContext* context, ModelInstance* instance, ModelNode* node);
// Root motion (HEADER roots), matrices, then subdraw.
void modelUpdateAndDraw(ModelRenderContext* context, ModelInstance* instance);
void modelRenderNodeGundl(ModelRenderContext* context, ModelInstance* instance, ModelNode* node);
void modelRenderNodeDl(ModelRenderContext* context, ModelInstance* instance, ModelNode* node);
void modelApplyRenderModeType1(ModelRenderContext* context);
void modelApplyRenderModeType2(ModelRenderContext* context);
void modelApplyRenderModeType3(ModelRenderContext* context, bool primary);
void modelApplyRenderModeType4(ModelRenderContext* context, bool primary);
void modelApplyCullMode(ModelRenderContext* context);

// True when a node's list may be called: a list outside the model's file always may; one inside it
// must start with plausible console commands (else a "[MODEL-DL]" line under HALVO_DEBUG).
bool portModelDisplayListReady(ModelInstance* instance, ModelNode* node, const void* address, const char* phase);
// The "[WEAPON_RENDER]" trace of the held weapon's DL nodes (HALVO_WEAPON_RENDER_LOG); draws nothing.
void portLogWeaponNodeRender(const ModelRenderContext* context, ModelInstance* instance, ModelNode* node,
                             const char* label);

// Special node renderers: write at the context's cursor and leave it past what they wrote.
void doshadow(ModelRenderContext* context, ModelInstance* instance, ModelNode* node);
void dogfnegx(ModelRenderContext* context, ModelInstance* instance, ModelNode* node);
void dotube(ModelRenderContext* context, ModelInstance* instance, ModelNode* node);
void dorottex(ModelRenderContext* context, ModelNode* node);
// The drop shadows' alpha (0 at start: no shadows); the character, intro and cast drawing set it.
void modelSetShadowAlpha(int alpha);
int modelGetShadowAlpha();
// texSelect at the context's cursor with its z-buffer flag and filter 2 (null image: untextured).
void modelTexSelectForNode(ModelRenderContext* context, ImageEntry* image, int mode);

// ---- Joint lists ---------------------------------------------------------------------------------

// One part of a model in a depth-sorted draw list: the instance, the matrix-owning node that starts
// the part, and the part's view depth (larger is farther).
struct JointListEntry {
    ModelInstance* instance;
    ModelNode* node;
    float depth;
    JointListEntry* next;
    JointListEntry* prev;
};

inline constexpr int JOINTLIST_POOL_ENTRIES = 600;
// Nodes a model's walk visits at most when its parts are entered.
inline constexpr int JOINTLIST_MAX_WALK_NODES = 2000;

// Every joint list takes its entries from this pool; the stage start links them all into the free
// list, record 0 first. The free list's head is null when every entry is in use.
extern std::array<JointListEntry, JOINTLIST_POOL_ENTRIES> pc_render_slot_pool;
extern JointListEntry* g_jointlistFreeHead;

// Node types that start a part of their own (HEADER, GROUP, OP03, OP11 to OP16, GROUPSIMPLE).
bool jointlistIsJointNode(int type);

// Appends an entry per part of the instance, in walk order, while free entries last; returns the head.
JointListEntry* jointlistAddModel(JointListEntry* list, ModelInstance* instance);
// Returns the whole list to the front of the free list.
void jointlistRelease(JointListEntry* list);
void jointlistComputeDepths(JointListEntry* list);
// Farthest first; equal depths keep their order. Returns the new head.
JointListEntry* jointlistSortByDepth(JointListEntry* list);
void drawjointlist(ModelRenderContext* context, JointListEntry* list);
void drawjointlistRegisterLevelVisibilityScaledRenderPos(JointListEntry* list);
// Shot search over a sorted list, nearest entry first. The first form starts at the list's last
// entry (`*cursor` holds the head on entry); the second resumes after the hit in `*node`. Both
// return the hit volume's part number, 0 when the list is exhausted (the cursor then null).
int32_t jointlistFindFirstShotHit(JointListEntry** cursor, const Coord3d* shotPos, const Coord3d* shotDir,
                                  ModelInstance** instance, ModelNode** node);
int32_t probably_damage_detail_blood_effect_related(JointListEntry** cursor, const Coord3d* shotPos,
                                                    const Coord3d* shotDir, ModelInstance** instance,
                                                    ModelNode** node);

// ---- Shot tests ----------------------------------------------------------------------------------

// Slab test of a ray against a box in a matrix's frame (its axes need not be unit length).
bool modelRayHitsBox(const ModelNodeBboxRecord* box, const Mtxf* matrix, const Coord3d* point, const Coord3d* direction);
bool modelShotHitsBboxNode(ModelInstance* instance, ModelNode* node, const Coord3d* point, const Coord3d* direction);
// The sphere (or squashed sphere) of a type-17 node.
bool modelShotHitsOp17Node(ModelInstance* instance, ModelNode* node, const Coord3d* point, const Coord3d* direction);
// The part number of the next hit volume after `*cursor` (null: from the root), 0 when none; the
// cursor is left on the node hit.
int32_t modelFindShotHitNode(ModelInstance* instance, const Coord3d* point, const Coord3d* direction, ModelNode** cursor);
int32_t modelFindFirstShotHitNode(ModelInstance* instance, const Coord3d* point, const Coord3d* direction,
                                  ModelNode** cursor);

// ---- Model-file loading --------------------------------------------------------------------------

// Loads a model file into `buffer` (or, without one, into the stage bank), converts it and
// registers it with the renderer. A file that is missing or loads empty leaves the header
// unconverted (its root untouched). The caller then runs modelCalculateRwDataLen.
void load_object_fill_header(ModelFileHeader* header, const char* fileName, uint8_t* buffer, uint32_t bufferLength);
// The same, into the stage bank.
void fileLoad(ModelFileHeader* header, const char* fileName);

// ---- Joint frames --------------------------------------------------------------------------------

// A joint's three angles (radians) from a frame's rotation data.
void modelReadJointRotation(int32_t joint, int32_t mirrored, const ModelSkeleton* skeleton, const AnimHeader* anim,
                            const uint8_t* frameData, Coord3d* out);
float modelReadJointYaw(int32_t joint, int32_t mirrored, const ModelSkeleton* skeleton, const AnimHeader* anim,
                        const uint8_t* frameData);
int16_t modelReadRootComponent(const AnimHeader* anim, int32_t component, int32_t frameBitOffset);
// The joint's root position (16-bit) at a frame; returns the 16-bit angle.
int16_t modelReadJointFrame(int32_t joint, int32_t mirrored, const ModelSkeleton* skeleton, const AnimHeader* anim,
                            int32_t frame, int16_t out[3]);
float modelReadJointFrameRadians(int32_t joint, int32_t mirrored, const ModelSkeleton* skeleton,
                                 const AnimHeader* anim, int32_t frame, Coord3d* out);
float modelLerpAngle(float a, float b, float t);
void modelLerpAngles3(float* a, const float* b, float t);
// The "[ANIM_ROOT_SKIP]" trace line (the animation code uses it with phase "set").
void modelAnimRootSkipTrace(const char* phase, const char* reason, const ModelInstance* instance,
                            const ModelSkeleton* skeleton, const AnimHeader* anim, int32_t index);

// ---- Display lists -------------------------------------------------------------------------------

void* modelIterateDisplayLists(ModelFileHeader* header, ModelDlIterator* it, void** lastList);
void modelNodeReplaceGdl(void* unused, ModelNode* node, void* oldList, void* newList);

// ---- Header helpers ------------------------------------------------------------------------------

void modelResetHeaderRuntimeState(ModelFileHeader* header);

// ---- Vertex helpers ------------------------------------------------------------------------------

// Vertex n of a console (big-endian) vertex array, in host order.
void modelReadOstraVertex(const void* array, int32_t n, GfxVertex* out);
// A host-order vertex into a display-list vertex, unswapped.
void modelWriteVertexToQBX(const GfxVertex* vertex, GfxVertex* out);

using ModelVtxAllocator = void* (*)(int32_t count);
void set_vtxallocator(ModelVtxAllocator allocator);
// The installed vertex allocator (null until the boot installs one).
ModelVtxAllocator modelGetVtxAllocator();
void return_null();

// ---- Conversion ----------------------------------------------------------------------------------

// Converts a model file loaded into bank 4 (`size` bytes, the loaded size) into the header's tree
// and tables. Every address is checked against `size`; on bad header values or a failed allocation
// the root, switches and images are null.
void modelConvertOstraBinary(ModelFileHeader* header, uint8_t* data, uint64_t size);
void modelValidateConvertedTree(ModelFileHeader* header);

enum ModelLookupStatus : int32_t {
    MODEL_LOOKUP_FOUND = 0,
    MODEL_LOOKUP_NO_TABLES = 1,
    MODEL_LOOKUP_OUT_OF_FILE = 2,
    MODEL_LOOKUP_ZERO_WORD = 3,
    MODEL_LOOKUP_NOT_ADDRESS = 4,
    MODEL_LOOKUP_NO_OBJECT = 5,
};
void* modelLookupByRootOffsetEx(const ModelFileHeader* header, int32_t relOffset, int32_t* status);
void* modelLookupByRootOffset(const ModelFileHeader* header, int32_t relOffset);

// Frees every node and data record created by model conversion; called before the stage
// bank is reset or closed.
void modelConvertFreeAll();

// The heap the converter allocates from: zero-filled allocation and release. The default is the C
// heap; tests install a counting or failing one (null restores the default).
struct ModelConvertHeap {
    void* (*zalloc)(size_t bytes);
    void (*release)(void* p);
};
void modelConvertSetHeap(const ModelConvertHeap* heap);
