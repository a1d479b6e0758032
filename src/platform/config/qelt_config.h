// qelt_config.h -- the launcher's plain-data window onto the settings registry.
#pragma once
#include <cstdint>

// One setting as the launcher sees it; cleared to zero before it is filled.
struct QeltConfigDesc {
    char section[32];
    char key[64];
    char fullKey[96];
    char label[80];
    char help[224];
    int32_t type; // 0 int, 1 uint, 2 float, 3 enum, 4 string
    int32_t live;
    float min;
    float max;
    float def;
    int32_t curInt;
    float curFloat;
    int32_t enumCount;
    int32_t enumIndex;
    int32_t advanced;
    uint32_t capacity; // string settings: bytes the value may hold, terminator included
};

void qelt_config_init();
int qelt_config_save();
int qelt_config_count();
int qelt_config_get(int index, QeltConfigDesc* desc);
int32_t qelt_config_get_int(const char* key, int32_t fallback);
float qelt_config_get_float(const char* key, float fallback);
int qelt_config_get_string(const char* key, char* buf, int size);
const char* qelt_config_enum_token(const char* key, int optionIndex);
int qelt_config_set_int(const char* key, int32_t value);
int qelt_config_set_float(const char* key, float value);
int qelt_config_set_enum(const char* key, int optionIndex);
int qelt_config_set_string(const char* key, const char* text);
int qelt_config_reset_default(const char* key);
