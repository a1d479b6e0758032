// snd_standin.cpp -- stand-in for the game's sound control until audio lands: no sound bank is
// loaded, so no scripted sound plays.
#include "game/snd/snd.h"

void* g_musicSfxBufferPtr = nullptr;

void sndStubTick() {}
SoundHandle sndPlaySfxTagged(void*, int16_t, SoundHandle*, int32_t) { return nullptr; }
void sndCreatePostEvent(SoundHandle, int32_t, int32_t) {}
void sndDeactivate(SoundHandle) {}
