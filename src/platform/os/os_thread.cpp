// os_thread.cpp -- console thread records, kept as data; the engine runs on one thread.
#include <cstring>

#include "platform/os/os.h"

void osCreateThread(OSThread* t, int32_t id, void (*)(void*), void*, void*, int32_t priority) {
    if (!t) return;
    std::memset(t, 0, sizeof *t);
    t->priority = priority;
    t->id = id;
}

void osStartThread(OSThread*) {}
void osStopThread(OSThread*) {}
void osDestroyThread(OSThread*) {}

void osSetThreadPri(OSThread* t, int32_t priority) {
    if (t) t->priority = priority;
}

int32_t osGetThreadPri(OSThread* t) { return t ? t->priority : 0; }
int32_t osGetThreadId(OSThread* t) { return t ? t->id : 0; }
