// overlay_lists.h -- reading the overlays' display lists back: the filled rectangles with their colours,
// and the texts one drawing passes to the text renderer (through the text audit).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "renderer/gfx_command.h"
#include "support/switches.h"
#include "support/temp_dir.h"
#include "support/text_audit.h"

namespace overlaytest {

inline uint32_t opOf(const Gfx& g) { return uint32_t(g.w0 >> 24); }

// One filled rectangle: the primitive colour in force and its corners (x0, y0, x1, y1).
struct Fill {
    uint32_t colour;
    std::array<int32_t, 4> rect;
    bool operator==(const Fill&) const = default;
};

inline std::vector<Fill> fillsOf(const Gfx* from, const Gfx* to) {
    std::vector<Fill> out;
    uint32_t colour = 0;
    for (const Gfx* g = from; g < to; ++g) {
        if (opOf(*g) == 0xFA) colour = uint32_t(g->w1);
        if (opOf(*g) == 0xF6)
            out.push_back({colour,
                           {int32_t(g->w1 >> 14 & 0x3FF), int32_t(g->w1 >> 2 & 0x3FF), int32_t(g->w0 >> 14 & 0x3FF),
                            int32_t(g->w0 >> 2 & 0x3FF)}});
    }
    return out;
}

// Right edges of the glyph rectangles in a list.
inline std::vector<int32_t> glyphRights(const Gfx* from, const Gfx* to) {
    std::vector<int32_t> out;
    for (const Gfx* g = from; g < to; ++g)
        if (opOf(*g) == 0xE4) out.push_back(int32_t(g->w0 >> 12 & 0xFFF) / 4);
    return out;
}

// Runs `draw` with the text audit writing into a file of its own in `dir`; returns what it recorded.
template <typename Draw>
std::vector<testsupport::AuditedText> auditedTexts(const testsupport::TempDir& dir, Draw draw) {
    static int audits = 0;
    const std::string path = (dir / ("audit" + std::to_string(++audits) + ".jsonl")).string();
    testsupport::setSwitch("HALVO_TEXT_AUDIT", path.c_str());
    draw();
    testsupport::setSwitch("HALVO_TEXT_AUDIT", nullptr);
    return testsupport::readTextAudit(path);
}

} // namespace overlaytest
