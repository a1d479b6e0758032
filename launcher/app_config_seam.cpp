// app_config_seam.cpp -- stand-in preferences: kept in memory for the run, never read or written.
#include "launcher/app_config.h"

#include <map>

namespace {
std::map<std::string, std::string>& entries() {
    static std::map<std::string, std::string> m;
    return m;
}
} // namespace

void AppConfig::load() {}
void AppConfig::save() {}
std::string AppConfig::get(const std::string& key, const std::string& def) {
    auto it = entries().find(key);
    return it == entries().end() ? def : it->second;
}
void AppConfig::set(const std::string& key, const std::string& value) { entries()[key] = value; }
