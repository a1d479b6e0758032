// al_heap.cpp -- the audio heap, list links and small helpers of the audio library.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/al/al.h"

void alHeapInit(AudioHeap* heap, uint8_t* base, int32_t length) {
    if (!heap) return;
    heap->base = base;
    heap->cur = base;
    heap->length = length;
    heap->count = 0;
}

void* alHeapDBAlloc(const char*, int32_t, AudioHeap*, int32_t count, int32_t size) {
    // The general allocator, not the game's memory pool: audio state stays out of the state hash.
    if (count <= 0 || size <= 0) return std::calloc(1, 1);
    return std::calloc(size_t(count), size_t(size));
}

void alLink(ALLink* node, ALLink* after) {
    if (!node || !after) return;
    node->next = after->next;
    node->prev = after;
    if (after->next) after->next->prev = node;
    after->next = node;
}

void alUnlink(ALLink* node) {
    if (!node) return;
    if (node->next) node->next->prev = node->prev;
    if (node->prev) node->prev->next = node->next;
}

void alCopy(const void* src, void* dst, int32_t length) {
    if (src && dst && length > 0) std::memmove(dst, src, size_t(length));
}

float alCents2Ratio(int32_t cents) { return float(std::pow(2.0, double(cents) / 1200.0)); }

void alFilterNew(SynthFilter* filter, SynthPull pull, SynthSetParam setParam, int32_t type) {
    if (!filter) return;
    filter->source = nullptr;
    filter->pull = pull;
    filter->setParam = setParam;
    filter->inOffset = 0;
    filter->outOffset = 0;
    filter->type = type;
}
