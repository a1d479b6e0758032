// os_mesg_seam.h -- stand-in for the console message queues until the OS layer exists
#pragma once

#include <cstdint>

using OSMesg = void*;

struct OSMesgQueue {
    OSMesg* msg;
    int32_t validCount;
    int32_t first;
    int32_t msgCount;
};

constexpr int32_t OS_MESG_NOBLOCK = 0;
constexpr int32_t OS_MESG_BLOCK = 1;

void osCreateMesgQueue(OSMesgQueue* mq, OSMesg* buf, int32_t count);
// Appends at the tail; 0, or -1 when the queue is null, has no array or is full.
int32_t osSendMesg(OSMesgQueue* mq, OSMesg msg, int32_t flag);
// Takes the head; -1 when empty (the stand-in never blocks).
int32_t osRecvMesg(OSMesgQueue* mq, OSMesg* msg, int32_t flag);
