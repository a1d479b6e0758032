// update_check.h -- the once-per-run check for a newer release, and its banner.
#pragma once

void UpdateCheck_start(int argc, char** argv);
int UpdateCheck_isDone();
// 1 and the tag when a banner should be shown, else 0.
int UpdateCheck_bannerTag(char* buf, int size);
void UpdateCheck_dismiss(const char* tag);
void UpdateCheck_quiesce();
