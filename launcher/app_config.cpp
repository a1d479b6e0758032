// app_config.cpp -- the launcher's own preferences (orvex_app.ini), read whole and written whole.
#include "launcher/app_config.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/fs/atomic_file.h"
#include "platform/fs/regular_file.h"

namespace {

std::map<std::string, std::string> g_kv;
// The file is there but could not be read: saving would replace the user's preferences with
// whatever this run set, so nothing is saved until a load succeeds.
bool g_unreadable = false;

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
    g_unreadable = false;
    const std::string file = path();
    auto unreadable = [&file](int errnum) {
        g_unreadable = true;
        std::fprintf(stderr, "[app] cannot read %s: %s; the defaults hold and it is not saved this run\n",
                     file.c_str(), platformOpenRegularFileReason(errnum));
    };
    FILE* in = platformOpenRegularFile(file.c_str(), "rb");
    if (!in) {
        if (errno != ENOENT) unreadable(errno);
        return;
    }
    std::string text;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) text.append(chunk, n);
    if (std::ferror(in)) {
        unreadable(errno);
        text.clear();
    }
    std::fclose(in);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty() || line[0] == '#') continue;
        if (line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        g_kv[line.substr(0, eq)] = unescapeValue(line.substr(eq + 1));
    }
}

void AppConfig::save() {
    if (g_unreadable) {
        std::fprintf(stderr, "[app] not saving %s: it could not be read, so it is left as it is\n", path().c_str());
        return;
    }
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
