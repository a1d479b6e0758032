// diag_standin.cpp -- stand-in for the dump request and the state trace's event hooks until they
// land: the game's hooks record nothing yet.
#include "platform/diag/diag.h"

void debugDumpRequest() {}
void portTraceDisplayCastModel(const char*, int32_t, int32_t, int32_t, int32_t, int32_t, const ModelInstance*) {}
void portTraceQuellsparLogoRender(const char*, int32_t, const Mtxf*, const void*, const void*, const ModelRenderContext*,
                                  const ModelInstance*) {}

int32_t portTraceBeginShot() { return -1; }
void portTraceEndShot(int32_t) {}
void portTraceShotEvent(const char*, int32_t, int32_t, int32_t, PropRecord*, int32_t, int32_t, int32_t, float, int32_t,
                        int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const float*, const float*,
                        const float*, const float*, const float*, const float*, const float*, float) {}
void portTraceBulletImpactMaterial(int32_t, int32_t, int32_t) {}
void portTraceBulletImpactCreate(int32_t, int32_t, int32_t, PropRecord*, int32_t, int32_t, int32_t, int32_t, const float*,
                                 const float*, float, float, float, const float*, const float*, const float*,
                                 const float[12], const int16_t[12]) {}
void portTraceBulletImpactRender(PropRecord*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void portTraceProjectileMotionEnd(ObjectRecord*, PropRecord*, int32_t, const float*, const float*, PropRecord*, uint32_t,
                                  const int32_t*) {}
void portTraceProjectileImpactReposition(ObjectRecord*, PropRecord*, const float*) {}
void portTraceGuardHitApply(ChrRecord*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, float, float, float,
                            int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t, int32_t, int32_t, int32_t,
                            int32_t, int32_t, float) {}
void portTraceGuardHitAnimation(ChrRecord*, int32_t, int32_t, float, float, float, int32_t, int32_t, int32_t, int32_t,
                                uint32_t, uint32_t, int32_t, int32_t, int32_t, float) {}
void portTraceGuardHitImpact(ChrRecord*, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void portTraceForcedGuardHitEvent(int32_t, int32_t, const char*, int32_t, int32_t, int32_t, const void*, const void*,
                                  const void*, const float*, const float*, const float*, const float*, const float*,
                                  const float*) {}
void portTraceGuardSpawnEvent(const char*, const char*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t,
                              int32_t, const float*, const float*, StanTile*, const uint8_t*, PropRecord*) {}
void portTraceGuardDropHeldBegin(ChrRecord*) {}
void portTraceGuardDropHeldChild(ChrRecord*, PropRecord*, PropRecord*, int32_t, PropRecord*) {}
void portTraceGuardDropHeldClear(ChrRecord*) {}
void portTraceTavoIntroRendered(ChrRecord*, int32_t) {}
void portTraceLatchChrReaction(ChrRecord*) {}
