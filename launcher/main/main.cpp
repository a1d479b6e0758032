// main.cpp -- program entry.
#include <cstdio>

#include "platform/boot/version.h"

int main(int, char**) {
    std::printf("halvo %s\n", platformVersion());
    return 0;
}
