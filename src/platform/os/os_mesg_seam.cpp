// os_mesg_seam.cpp -- minimal non-blocking message queues
#include "platform/os/os_mesg_seam.h"

// Rings over the caller's slots: send fills the slot validCount places past first, receive
// advances first, and neither waits, whatever the flag.
void osCreateMesgQueue(OSMesgQueue* mq, OSMesg* buf, int32_t count) {
    mq->msg = buf;
    mq->validCount = 0;
    mq->first = 0;
    mq->msgCount = count;
}

int32_t osSendMesg(OSMesgQueue* mq, OSMesg msg, int32_t) {
    // The capacity test also protects the modulo below from a zero divisor.
    if (!mq || !mq->msg || mq->msgCount <= 0 || mq->validCount >= mq->msgCount) return -1;
    mq->msg[(mq->first + mq->validCount) % mq->msgCount] = msg;
    mq->validCount++;
    return 0;
}

int32_t osRecvMesg(OSMesgQueue* mq, OSMesg* msg, int32_t) {
    if (!mq || !mq->msg || mq->validCount == 0) return -1;
    if (msg) *msg = mq->msg[mq->first];
    mq->first = (mq->first + 1) % mq->msgCount;
    mq->validCount--;
    return 0;
}
