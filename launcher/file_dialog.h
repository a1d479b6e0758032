// file_dialog.h -- the system's open-file and choose-folder dialogs through zenity or kdialog, run
// without a shell.
#pragma once
#include <string>
#include <vector>

enum class FileDialogResult { Chosen, Cancelled, Unavailable };

// The dialog program found on PATH ("zenity", then "kdialog"), empty when there is none.
std::string fileDialogTool();
// The argument vector for that tool: one filter over the comma-separated extensions, and an
// optional start folder; every value is its own argument.
std::vector<std::string> fileDialogArgs(const std::string& tool, const char* filterName, const char* extensions,
                                        const char* startDir);
// The argument vector of the folder form, starting at startDir when it is given.
std::vector<std::string> fileDialogFolderArgs(const std::string& tool, const char* startDir);
// Runs the dialog and waits for it; the chosen path goes to *out.
FileDialogResult fileDialogOpen(const char* filterName, const char* extensions, const char* startDir, std::string* out);
// Runs the folder dialog and waits for it; the chosen folder goes to *out.
FileDialogResult fileDialogChooseFolder(const char* startDir, std::string* out);
