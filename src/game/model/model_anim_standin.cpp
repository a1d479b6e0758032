// model_anim_standin.cpp -- stand-in for the draw step of animation playback until frame loading
// lands: the matrices are built from whatever frames the instance already holds.
#include "game/model/model.h"

void subcalcmatrices(ModelRenderContext* context, ModelInstance* instance) { instcalcmatrices(context, instance); }
