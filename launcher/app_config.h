// app_config.h -- the launcher's own preferences (orvex_app.ini).
#pragma once
#include <string>

class AppConfig {
public:
    static void load();
    static void save();
    static std::string get(const std::string& key, const std::string& def);
    static void set(const std::string& key, const std::string& value);
};
