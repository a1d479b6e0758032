// update_check_standin.cpp -- stand-in release check: finishes at once and never offers a banner.
#include "launcher/update_check.h"

void UpdateCheck_start(int, char**) {}
int UpdateCheck_isDone() { return 1; }
int UpdateCheck_bannerTag(char* buf, int size) {
    if (buf && size > 0) buf[0] = '\0';
    return 0;
}
void UpdateCheck_dismiss(const char*) {}
void UpdateCheck_quiesce() {}
