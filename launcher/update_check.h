// update_check.h -- the once-per-run check for a newer release, and its banner.
#pragma once

// Placeholders until the project publishes releases: the reserved .invalid domain never resolves,
// so a build that nobody pointed elsewhere simply reports no response.
constexpr const char* kReleasesPageUrl = "https://orvex.invalid/releases";
constexpr const char* kUpdateCheckDefaultUrl = "https://orvex.invalid/api/releases/latest";
constexpr const char* kUpdateCheckThreadName = "orvex-update-check";

// Starts the check once per process on a detached thread (or skips it, with one line).
void UpdateCheck_start(int argc, char** argv);
int UpdateCheck_isDone();
// 1 and the tag when a banner should be shown, else 0.
int UpdateCheck_bannerTag(char* buf, int size);
// Remembers the tag as dismissed in the launcher preferences.
void UpdateCheck_dismiss(const char* tag);
// The launcher is gone: the thread writes no more lines.
void UpdateCheck_quiesce();

// The first "tag_name" string of a release record: 1 with the tag (cut to the buffer), else 0 and
// an empty buffer. A lenient reader, not a JSON parser.
int qelt_update_extract_tag(const char* text, int len, char* out, int outSize);
// 1 for a development version: null, empty, "dev" in any case, not a version, or 0.0.0.
int qelt_update_version_is_dev(const char* version);
// 1 when the available version is newer than the current one.
int qelt_update_remote_is_newer(const char* available, const char* current);
