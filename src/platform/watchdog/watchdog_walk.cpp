// watchdog_walk.cpp -- the stall watchdog's bounded walk of the active prop list
#include <bitset>
#include <cstring>

#include "platform/watchdog/watchdog_local.h"

namespace {

// The slot a node occupies, or -1 when it lies outside the pool or off a record boundary.
int32_t slotOf(const WatchdogPropPool& pool, int32_t records, const void* node) {
    const auto at = reinterpret_cast<uintptr_t>(node);
    const auto base = reinterpret_cast<uintptr_t>(pool.records);
    if (at < base) return -1;
    const uintptr_t offset = at - base;
    const auto size = static_cast<uintptr_t>(pool.recordSize);
    if (offset % size != 0 || offset / size >= static_cast<uintptr_t>(records)) return -1;
    return static_cast<int32_t>(offset / size);
}

} // namespace

WatchdogWalk watchdogWalkActiveList(const WatchdogPropPool& pool) {
    WatchdogWalk w;
    // A pool whose link does not lie inside its records has no node the walk may follow.
    const bool usable = pool.records && pool.recordSize > 0 && pool.nextOffset >= 0 &&
                        pool.nextOffset <= pool.recordSize - static_cast<int32_t>(sizeof(void*));
    int32_t records = usable && pool.count > 0 ? pool.count : 0;
    if (records > WATCHDOG_MARK_SLOTS) records = WATCHDOG_MARK_SLOTS;
    const auto* base = static_cast<const unsigned char*>(pool.records);
    std::bitset<WATCHDOG_MARK_SLOTS> visited;
    bool judged = false;
    const void* node = pool.head;
    while (node && w.props < WATCHDOG_SCAN_LIMIT) {
        const int32_t slot = slotOf(pool, records, node);
        if (slot < 0) {
            w.status = 2;
            if (!judged) {
                w.integrity = WatchdogIntegrity::Invalid;
                w.nodes = w.props;
                w.pointer = reinterpret_cast<uintptr_t>(node);
            }
            return w;
        }
        // The count keeps going round a cycle to the limit; the verdict names the first slot met again.
        if (!judged && visited.test(static_cast<size_t>(slot))) {
            judged = true;
            w.integrity = WatchdogIntegrity::Cycle;
            w.nodes = w.props;
            w.slot = slot;
        }
        visited.set(static_cast<size_t>(slot));
        ++w.props;
        std::memcpy(&node, base + static_cast<size_t>(slot) * static_cast<size_t>(pool.recordSize) + pool.nextOffset,
                    sizeof node);
    }
    if (!node) {
        w.status = 0;
        if (!judged) w.nodes = w.props;
        return w;
    }
    w.status = 1;
    if (judged) return w;
    // A node beyond the limit: judged as any other, and a list that still goes on is longer than the pool.
    w.nodes = w.props;
    const int32_t slot = slotOf(pool, records, node);
    if (slot < 0) {
        w.integrity = WatchdogIntegrity::Invalid;
        w.pointer = reinterpret_cast<uintptr_t>(node);
    } else if (visited.test(static_cast<size_t>(slot))) {
        w.integrity = WatchdogIntegrity::Cycle;
        w.slot = slot;
    } else {
        w.integrity = WatchdogIntegrity::Exceeded;
    }
    return w;
}
