// app_config.cpp -- the launcher's own preferences (orvex_app.ini), read whole and written whole.
#include "launcher/app_config.h"

#include <SDL.h>

#include <cstdio>
#include <fstream>
#include <map>

#include "platform/fs/atomic_file.h"

namespace {

std::map<std::string, std::string> g_kv;

} // namespace

std::string AppConfig::path() {
    char* pref = SDL_GetPrefPath("ORVEX", "ORVEX");
    if (!pref) return "orvex_app.ini";
    std::string p = std::string(pref) + "orvex_app.ini";
    SDL_free(pref);
    return p;
}

void AppConfig::load() {
    g_kv.clear();
    std::ifstream in(path(), std::ios::binary);
    if (!in) return;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        g_kv[line.substr(0, eq)] = unescapeValue(line.substr(eq + 1));
    }
}

void AppConfig::save() {
    std::string text = "# ORVEX app preferences\n";
    for (const auto& [key, value] : g_kv) text += key + "=" + escapeValue(value) + "\n";
    // Through a temporary file and a rename, so a crash never leaves half a file behind.
    const std::string file = path();
    std::string why;
    if (!platformWriteFileAtomic(file.c_str(), text.data(), text.size(), &why))
        std::fprintf(stderr, "[app] could not save %s: %s\n", file.c_str(), why.c_str());
}

std::string AppConfig::get(const std::string& key, const std::string& def) {
    auto it = g_kv.find(key);
    return it == g_kv.end() ? def : it->second;
}

void AppConfig::set(const std::string& key, const std::string& value) { g_kv[key] = value; }
