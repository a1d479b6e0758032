// savedir_seam.h -- stand-in for the save directory until its module exists
#pragma once

// Path of a file in the save directory (here the working directory); valid
// until the next call.
const char* savedirPath(const char* name);
// The directory prefix; empty for the working directory.
const char* savedirGet();
