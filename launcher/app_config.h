// app_config.h -- the launcher's own preferences (orvex_app.ini), one ordered key = value map.
#pragma once
#include <string>

class AppConfig {
public:
    // Clears the map and reads the file; a missing or unreadable file leaves it empty. A file that
    // is there but cannot be read prints one line and is not saved over until a load succeeds.
    static void load();
    // Writes the whole map; a failure (or an unreadable file, see load) prints one line and the
    // change lasts for this run only.
    static void save();
    static std::string get(const std::string& key, const std::string& def);
    static void set(const std::string& key, const std::string& value);
    static std::string escapeValue(const std::string& text);
    static std::string unescapeValue(const std::string& text);
    // SDL's preference folder for ORVEX followed by "orvex_app.ini".
    static std::string path();
};
