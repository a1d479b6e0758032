// al_evtq.cpp -- the players' time-ordered event queues: items kept as deltas from one another.
#include <cstring>

#include "platform/al/al.h"
#include "platform/os/os.h"

namespace {

// This holds only while node lies at the start of SynthEventItem. A null link comes back as a null
// item, which the empty-list tests below rely on.
SynthEventItem* item(ALLink* link) { return reinterpret_cast<SynthEventItem*>(link); }

// Deltas wrap like the 32-bit words they are rather than overflow.
int32_t wrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t wrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

} // namespace

void alEvtqNew(SynthEventQueue* q, SynthEventItem* items, int32_t count) {
    if (!q) return;
    q->freeList = ALLink{nullptr, nullptr};
    q->pendingList = ALLink{nullptr, nullptr};
    q->eventCount = 0;
    if (!items) return;
    // alLink puts each item right behind the list head, so the last array item is the first one
    // handed out. A queue given no items stays usable but drops whatever is posted.
    for (int32_t i = 0; i < count; i++) alLink(&items[i].node, &q->freeList);
}

void alEvtqPostEvent(SynthEventQueue* q, const SynthEvent* event, int32_t delta) {
    if (!q || !event) return;
    const uint32_t mask = osSetIntMask(1);
    SynthEventItem* it = item(q->freeList.next);
    if (!it) { // full: the event is dropped
        osSetIntMask(mask);
        return;
    }
    alUnlink(&it->node);
    std::memcpy(&it->event, event, sizeof(SynthEvent));
    ALLink* after = &q->pendingList;
    if (delta == AL_DELTA_LAST) {
        while (after->next) after = after->next;
        it->delta = 0;
    } else {
        // Events due at the same time keep their posting order: walk past every item not later.
        for (ALLink* n = q->pendingList.next; n; n = n->next) {
            // With items due at 10 and 15 (deltas 10 and 5), a post at 12 passes the first with 2
            // left, cuts the second to 3 and goes between them: 10, 2, 3.
            if (delta < item(n)->delta) {
                item(n)->delta = wrapSub(item(n)->delta, delta);
                break;
            }
            delta = wrapSub(delta, item(n)->delta);
            after = n;
        }
        it->delta = delta;
    }
    alLink(&it->node, after);
    osSetIntMask(mask);
}

// Returns the event's delta from the one before it. An empty queue also returns 0, so callers must
// check for type -1 to tell it from an event due at once.
int32_t alEvtqNextEvent(SynthEventQueue* q, SynthEvent* event) {
    if (!q || !event) return 0;
    const uint32_t mask = osSetIntMask(1);
    SynthEventItem* it = item(q->pendingList.next);
    if (!it) {
        event->type = -1;
        osSetIntMask(mask);
        return 0;
    }
    alUnlink(&it->node);
    std::memcpy(event, &it->event, sizeof(SynthEvent));
    alLink(&it->node, &q->freeList);
    osSetIntMask(mask);
    return it->delta;
}

void alEvtqFlush(SynthEventQueue* q) {
    if (!q) return;
    const uint32_t mask = osSetIntMask(1);
    while (ALLink* n = q->pendingList.next) {
        alUnlink(n);
        alLink(n, &q->freeList);
    }
    osSetIntMask(mask);
}

void alEvtqFlushType(SynthEventQueue* q, int16_t type) {
    if (!q) return;
    const uint32_t mask = osSetIntMask(1);
    ALLink* n = q->pendingList.next;
    while (n) {
        // Read before the item moves: alLink overwrites n->next, and the walk would go on through
        // the free list.
        ALLink* next = n->next;
        if (item(n)->event.type == type) {
            // The later events keep their times.
            if (next) item(next)->delta = wrapAdd(item(next)->delta, item(n)->delta);
            alUnlink(n);
            alLink(n, &q->freeList);
        }
        n = next;
    }
    osSetIntMask(mask);
}
