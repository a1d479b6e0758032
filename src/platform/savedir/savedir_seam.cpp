// savedir_seam.cpp -- the working directory as save directory
#include "platform/savedir/savedir_seam.h"

#include <cstdio>

namespace {
char s_pathBuf[1024];
}

const char* savedirPath(const char* name) {
    std::snprintf(s_pathBuf, sizeof(s_pathBuf), "%s", name ? name : "");
    return s_pathBuf;
}

const char* savedirGet() { return ""; }
