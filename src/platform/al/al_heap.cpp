// al_heap.cpp -- the audio heap, list links and small helpers of the audio library.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/al/al.h"

namespace {

// Every block a heap record handed out. One audio boot per run never needs them back; a second boot
// (an audio restart, a test, a fuzz input) sets the same record up again and releases the first's.
// Never destroyed, so blocks still in use at exit stay reachable.
std::vector<std::pair<const AudioHeap*, void*>>& ownedBlocks() {
    static auto* blocks = new std::vector<std::pair<const AudioHeap*, void*>>();
    return *blocks;
}

void releaseBlocks(const AudioHeap* heap) {
    auto& blocks = ownedBlocks();
    size_t kept = 0;
    for (auto& b : blocks) {
        if (b.first == heap) std::free(b.second);
        else blocks[kept++] = b;
    }
    blocks.resize(kept);
}

} // namespace

void alHeapInit(AudioHeap* heap, uint8_t* base, int32_t length) {
    if (!heap) return;
    releaseBlocks(heap);
    heap->base = base;
    heap->cur = base;
    heap->length = length;
    heap->count = 0;
}

void* alHeapDBAlloc(const char*, int32_t, AudioHeap* heap, int32_t count, int32_t size) {
    // The general allocator, not the game's memory pool: audio state stays out of the state hash.
    void* p = count <= 0 || size <= 0 ? std::calloc(1, 1) : std::calloc(size_t(count), size_t(size));
    if (p && heap) ownedBlocks().emplace_back(heap, p);
    return p;
}

void alHeapFree(AudioHeap* heap, void* block) {
    if (!heap || !block) return;
    auto& blocks = ownedBlocks();
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].first == heap && blocks[i].second == block) {
            std::free(block);
            blocks[i] = blocks.back();
            blocks.pop_back();
            return;
        }
    }
}

AudioHeap* alHeapOwner(const void* block) {
    if (!block) return nullptr;
    for (const auto& b : ownedBlocks())
        if (b.second == block) return const_cast<AudioHeap*>(b.first);
    return nullptr;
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
