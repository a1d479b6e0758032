// text_audit.h -- the render records of a text audit file: the pen, colour and text of each string a
// frame drew. Header-only.
#pragma once
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace testsupport {

struct AuditedText {
    int x, y;
    std::string colour, text; // colour as "0xRRGGBBAA"; text JSON-escaped
    int clipW = 0, clipH = 0;
    std::string font;         // "small", "large" or "unknown"
};

inline std::vector<AuditedText> readTextAudit(const std::string& path) {
    std::vector<AuditedText> out;
    const std::string all = readFile(path);
    size_t at = 0;
    while ((at = all.find("\"event\":\"render\"", at)) != std::string::npos) {
        const size_t end = all.find('\n', at);
        const std::string line = all.substr(at, end - at);
        auto field = [&](const char* name) {
            const size_t f = line.find(std::string("\"") + name + "\":");
            return line.substr(f + std::strlen(name) + 3);
        };
        AuditedText d;
        d.x = std::atoi(field("x").c_str());
        d.y = std::atoi(field("y").c_str());
        d.colour = field("color").substr(1, 10);
        const std::string t = field("text");
        d.text = t.substr(1, t.rfind('"') - 1);
        d.clipW = std::atoi(field("view_x").c_str());
        d.clipH = std::atoi(field("view_y").c_str());
        const std::string font = field("font");
        d.font = font.substr(1, font.find('"', 1) - 1);
        out.push_back(d);
        at = end;
    }
    return out;
}

} // namespace testsupport
