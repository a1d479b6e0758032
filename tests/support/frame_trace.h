// frame_trace.h -- what the list walkers write to the frame trace file: a run of the renderer (or a walk
// made between a frame's start and end) traced, read back from a temporary working folder.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "renderer/gfx_diag.h"
#include "renderer/gfx_frame.h"
#include "support/switches.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"

namespace testsupport {

namespace frametrace_detail {

// The command lines: between the root line and the blank line before the summary; `indent` keeps the
// nesting blanks.
inline std::vector<std::string> commandLines(const std::string& text, bool indent) {
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& line : linesOf(text)) {
        if (line.rfind("DL root @", 0) == 0) {
            in = true;
            continue;
        }
        if (!in) continue;
        if (line.empty()) break;
        out.push_back(indent ? line : line.substr(line.find_first_not_of(' ')));
    }
    return out;
}

template <typename F>
std::string traced(F&& run) {
    TempDir dir;
    const std::filesystem::path home = std::filesystem::current_path();
    if (chdir(dir.str().c_str()) != 0) return "";
    run();
    std::filesystem::current_path(home);
    setSwitch("HALVO_TRACE_FRAME", nullptr);
    return readFile(dir / "frame_trace.log");
}

} // namespace frametrace_detail

// The next frame of `root` with the frame trace on for it: its command lines.
inline std::vector<std::string> tracedRun(Gfx* root, bool indent = false) {
    return frametrace_detail::commandLines(frametrace_detail::traced([&] {
        setSwitch("HALVO_TRACE_FRAME", std::to_string(g_frame_count_diag + 1).c_str());
        gfx_run_dl(root);
    }),
                                           indent);
}

// A walk made directly (a console list walked as a call would walk it) inside a traced frame's start
// and end: its command lines.
template <typename F>
std::vector<std::string> tracedWalk(F&& walk, bool indent = false) {
    return frametrace_detail::commandLines(frametrace_detail::traced([&] {
        setSwitch("HALVO_TRACE_FRAME", std::to_string(g_frame_count_diag).c_str());
        gfx_diag_frame_begin(nullptr);
        walk();
        gfx_diag_frame_end();
    }),
                                           indent);
}

// The lines that begin with `prefix`.
inline std::vector<std::string> linesStarting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

} // namespace testsupport
