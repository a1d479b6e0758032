// diag.h -- diagnostics the platform frame and the event pump call: the state dump request and the
// per-frame state traces; and the raw PCM dumps of the audio output.
#pragma once
#include <cstdint>

// The dump key was pressed.
void debugDumpRequest();
// One frame of the requested state traces.
void portTraceFrame();

// ---- State-trace hooks of the game's props and chrs ----
// Each records its event while the state trace is on and changes nothing in the game. The records are
// the game's own, passed through untouched; positions, normals and directions are three floats (null
// where allowed).
struct ChrRecord;
struct ObjectRecord;
struct PropRecord;
struct StanTile;
// The player's shot: a new shot id (-1 while tracing is off), its end, and each stage of it.
int32_t portTraceBeginShot();
void portTraceEndShot(int32_t id);
void portTraceShotEvent(const char* phase, int32_t hand, int32_t weapon, int32_t slot, PropRecord* hitProp,
                        int32_t objPad, int32_t hitResult, int32_t doDamage, float distance, int32_t mtx, int32_t texture,
                        int32_t playerRoom, int32_t bestRoom, int32_t hitBg, int32_t hitSomething, int32_t hitCount,
                        int32_t shootThrough, int32_t impact, const float* pos, const float* normal,
                        const float* screenPos, const float* screenDir, const float* attackerPos, const float* worldDir,
                        const float* dest, float threshold);
void portTraceBulletImpactMaterial(int32_t texture, int32_t hitSound, int32_t impactType);
// A new bullet impact (image: width and height; corners raw and rounded, four of three each) and one
// impact draw call on a prop (null for the world).
void portTraceBulletImpactCreate(int32_t slot, int32_t impact, int32_t room, PropRecord* prop, int32_t modelPos,
                                 int32_t clear, int32_t imageWidth, int32_t imageHeight, const float* pos,
                                 const float* normal, float sizeX, float sizeY, float normalOffset,
                                 const float* normalUnit, const float* axisX, const float* axisY,
                                 const float rawCorners[12], const int16_t roundedCorners[12]);
void portTraceBulletImpactRender(PropRecord* prop, int32_t world, int32_t alphaPass, int32_t flat, int32_t rendered,
                                 int32_t lastImpact, int32_t currentSlot);
void portTraceProjectileMotionEnd(ObjectRecord* object, PropRecord* prop, int32_t result, const float* hitPos,
                                  const float* normal, PropRecord* hitProp, uint32_t projFlags, const int32_t rooms[4]);
void portTraceProjectileImpactReposition(ObjectRecord* object, PropRecord* prop, const float* pos);
// Guards hit, forced hits, spawns, dropped held items, the intro body and the reaction latch.
void portTraceGuardHitApply(ChrRecord* chr, int32_t initial, int32_t final, int32_t weapon, int32_t isPlayer,
                            int32_t accepted, const char* reason, float damageBefore, float damageAfter, float maxDamage,
                            int32_t actionBefore, int32_t actionAfter, int32_t hiddenBefore, int32_t hiddenAfter,
                            uint32_t chrflagsBefore, uint32_t chrflagsAfter, int32_t numarghsBefore, int32_t numarghsAfter,
                            int32_t numcloseBefore, int32_t numcloseAfter, int32_t hatAction, int32_t preargh,
                            float angle);
void portTraceGuardHitAnimation(ChrRecord* chr, int32_t hitPart, int32_t weapon, float damageBefore, float damageAfter,
                                float maxDamage, int32_t actionBefore, int32_t actionAfter, int32_t hiddenBefore,
                                int32_t hiddenAfter, uint32_t chrflagsBefore, uint32_t chrflagsAfter, int32_t dropRight,
                                int32_t dropLeft, int32_t dropHat, float angle);
void portTraceGuardHitImpact(ChrRecord* chr, int32_t hitPart, int32_t weapon, int32_t impactTarget,
                             int32_t impactCreated, int32_t impactModelPos);
void portTraceForcedGuardHitEvent(int32_t chrnum, int32_t hitPart, const char* source, int32_t collision,
                                  int32_t texture, int32_t mtxIndex, const void* queueNode, const void* hitNode,
                                  const void* model, const float* aimOrigin, const float* aimPoint,
                                  const float* aimDir, const float* worldOrigin, const float* worldPoint,
                                  const float* worldDir);
void portTraceGuardSpawnEvent(const char* source, const char* reason, int32_t sourceChr, int32_t targetChr,
                              int32_t body, int32_t head, int32_t requestedPad, int32_t resolvedPad, uint32_t flags,
                              int32_t freeSlots, const float* startPos, const float* finalPos, StanTile* tile,
                              const uint8_t* aiList, PropRecord* prop);
void portTraceGuardDropHeldBegin(ChrRecord* chr);
void portTraceGuardDropHeldChild(ChrRecord* chr, PropRecord* item, PropRecord* owner, int32_t dropped,
                                 PropRecord* next);
void portTraceGuardDropHeldClear(ChrRecord* chr);
void portTraceTavoIntroRendered(ChrRecord* chr, int32_t pass);
void portTraceLatchChrReaction(ChrRecord* chr);

// Appends queued PCM to the audio dump file (HALVO_AUDIO_DUMP).
void portAudioDump(const void* buffer, uint32_t size);
// Appends the synthesizer's output of one frame, before any PC voice, to the music dump file
// (HALVO_MUSIC_AUDIO_DUMP).
void portMusicAudioDump(const void* buffer, uint32_t size);
