// savedir.h -- the one folder that holds the files written for the user.
#pragma once

constexpr int SAVEDIR_MAX_PATH = 1024; // buffer size, terminator included

// Chooses the save folder once per process (override: --savedir or the launcher's folder).
// Later calls do nothing.
void savedirInit(const char* overrideDir);

// Path of a file in the save folder. The result lives in one static buffer and is
// overwritten by the next call; copy it to keep it.
const char* savedirPath(const char* fileName);

// The folder as a prefix ending in "/", or "" for the working directory.
const char* savedirGet();

// Forgets the choice so a test can make it again.
void savedirResetForTest();
