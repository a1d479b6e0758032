// traced_triangles.h -- the triangles the renderer draws and drops, read back from the effect
// triangle trace: with every triangle traced (unlabelled ones too, no budget), each drawn or dropped
// triangle leaves one "[EFFECT-TRI]" line and one "[EFFECT-TRI-VTX]" line.
#pragma once

#include <string>
#include <vector>

#include "support/switches.h"
#include "support/text_lines.h"

namespace testsupport {

// Every triangle from here on writes its lines, whatever its label.
inline void traceEveryTriangle() {
    setSwitch("HALVO_EFFECT_TRI_TRACE", "1");
    setSwitch("HALVO_EFFECT_TRI_TRACE_UNLABELED", "1");
    setSwitch("HALVO_EFFECT_TRI_TRACE_BUDGET", "-1");
}

// One traced triangle: its triangle line and its vertex line.
struct TracedTriangle {
    std::string tri, vtx;

    // The value after " key=" on the triangle line, else on the vertex line; "" when neither has it.
    std::string operator[](const std::string& key) const {
        for (const std::string* line : {&tri, &vtx}) {
            const size_t at = line->find(" " + key + "=");
            if (at == std::string::npos) continue;
            const size_t start = at + key.size() + 2;
            const size_t end = line->find(' ', start);
            return line->substr(start, end == std::string::npos ? std::string::npos : end - start);
        }
        return "";
    }
    bool drawn() const { return (*this)["event"] == "emit"; }
};

// The triangles in a captured output, in the order they were traced.
inline std::vector<TracedTriangle> tracedTriangles(const std::string& err) {
    std::vector<TracedTriangle> out;
    for (const std::string& line : linesOf(err)) {
        if (line.rfind("[EFFECT-TRI] ", 0) == 0) out.push_back({line, ""});
        else if (line.rfind("[EFFECT-TRI-VTX] ", 0) == 0 && !out.empty()) out.back().vtx = line;
    }
    return out;
}

// What f draws and drops.
inline std::vector<TracedTriangle> trianglesOf(auto&& f) { return tracedTriangles(captured(f)); }

inline std::vector<TracedTriangle> drawnOnly(const std::vector<TracedTriangle>& all) {
    std::vector<TracedTriangle> out;
    for (const TracedTriangle& t : all)
        if (t.drawn()) out.push_back(t);
    return out;
}

// The slots "(a,b,c)" of each drawn triangle, in order.
inline std::vector<std::string> drawnSlots(const std::string& err) {
    std::vector<std::string> out;
    for (const TracedTriangle& t : tracedTriangles(err))
        if (t.drawn()) out.push_back(t["slot"]);
    return out;
}

// The reasons of the dropped triangles, in order.
inline std::vector<std::string> droppedReasons(const std::vector<TracedTriangle>& all) {
    std::vector<std::string> out;
    for (const TracedTriangle& t : all)
        if (!t.drawn()) out.push_back(t["reason"]);
    return out;
}

} // namespace testsupport
