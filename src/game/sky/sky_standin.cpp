// sky_standin.cpp -- stand-in for the sky until it lands: the clouds stay where they are; the world
// tick's calls are logged.
#include "game/sky/sky.h"

#include "platform/standin/standin_log.h"

int32_t skyAdvanceCloudOffset() {
    standinLogCall("skyAdvanceCloudOffset");
    return 0;
}
