// app_config_escape.cpp -- keeps preference values on one line: CR, LF and backslash are escaped.
#include "launcher/app_config.h"

std::string AppConfig::escapeValue(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

std::string AppConfig::unescapeValue(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const char n = text[i + 1];
        if (n == 'n')
            out += '\n';
        else if (n == 'r')
            out += '\r';
        else if (n == '\\')
            out += '\\';
        else {
            // Unknown escapes are kept as written, so hand-edited text survives.
            out += c;
            out += n;
        }
        ++i;
    }
    return out;
}
