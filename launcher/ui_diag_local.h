// ui_diag_local.h -- what the Diagnostics panel's file and its tests share: the export, the system
// description, the URL opener seam and the log view's last text.
#pragma once
#include <string>

struct LauncherState;

// Opens a URL with the system's handler; 0 on success (SDL_OpenURL's contract).
using DiagUrlOpener = int (*)(const char* url);
// Replaces the opener (null restores SDL's).
void DiagPanel_setUrlOpener(DiagUrlOpener opener);

// The "sysinfo.txt" text for the state's image.
std::string DiagPanel_sysinfo(const LauncherState& state);
// What "Export Diagnostics" does: a fresh folder with the logs, both settings files and the system
// description, then opened; returns the folder's path.
std::string DiagPanel_export(const LauncherState& state);
// "file://" and the path with every byte outside the unreserved set and "/" percent-encoded.
std::string DiagPanel_fileUrl(const std::string& path);
// The log view's text as drawn in the last frame.
const char* DiagPanel_shownLog();
