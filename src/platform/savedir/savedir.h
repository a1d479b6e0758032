// savedir.h -- the one folder that holds the files written for the user.
#pragma once
#include <cstddef>
#include <cstdio>

constexpr int SAVEDIR_MAX_PATH = 1024; // buffer size, terminator included
// What a path in the save folder needs after the folder itself: the "/", the longest name of a file
// the program keeps there ("halvo_gp_bindings.ini") and a writer's temporary suffix, with room to spare.
constexpr size_t SAVEDIR_FILE_NAME_ROOM = 64;

// Chooses the save folder once per process (override: --savedir or the launcher's folder).
// Later calls do nothing and return true. An override's missing folders are created, parents
// included; when that fails (or a file is in the way) one "[SAVEDIR]" line says why and the result
// is false, so the caller can refuse the run rather than lose its saves.
bool savedirInit(const char* overrideDir);

// Path of a file in the save folder. The result lives in one static buffer and is
// overwritten by the next call; copy it to keep it.
const char* savedirPath(const char* fileName);

// Opens the trace file a switch names for writing (emptied): a bare file name in the save folder, never
// through a link. A name with a folder in it ("/", "." or "..") is refused with "<tag> <switch> must name
// a file in the save folder, not "<name>"" on standard error; null then, when the name is null or empty,
// or when the file cannot be opened.
FILE* savedirOpenTraceFile(const char* tag, const char* switchName, const char* name);

// The folder as a prefix ending in "/", or "" for the working directory.
const char* savedirGet();

// Forgets the choice so a test can make it again.
void savedirResetForTest();
