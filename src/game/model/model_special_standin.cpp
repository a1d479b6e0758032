// model_special_standin.cpp -- stand-ins for the special node renderers (drop shadow, muzzle flash,
// tube, rotating texture) until they land: each reports its call on standard error (the first few
// calls of a run), emits nothing and leaves the cursor where it was.
#include <cstdint>
#include <cstdio>

#include "game/model/model.h"
#include "platform/boot/crash.h"

namespace {

constexpr int32_t kLineBudget = 64;
int32_t s_lines = 0;

void report(const char* name, const ModelRenderContext* context, const ModelNode* node) {
    if (s_lines >= kLineBudget) return;
    ++s_lines;
    std::fprintf(stderr, "[MODEL-STANDIN] %s node=%p pass=%u frame=%d\n", name, static_cast<const void*>(node),
                 context ? unsigned(context->passFlags) : 0u, g_frame_count_diag);
}

} // namespace

void doshadow(ModelRenderContext* context, ModelInstance*, ModelNode* node) { report("doshadow", context, node); }
void dogfnegx(ModelRenderContext* context, ModelInstance*, ModelNode* node) { report("dogfnegx", context, node); }
void dotube(ModelRenderContext* context, ModelInstance*, ModelNode* node) { report("dotube", context, node); }
void dorottex(ModelRenderContext* context, ModelNode* node) { report("dorottex", context, node); }
