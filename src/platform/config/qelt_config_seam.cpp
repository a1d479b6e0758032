// qelt_config_seam.cpp -- stand-in for the launcher's settings interface: an empty registry.
#include "platform/config/qelt_config.h"

// Answers the launcher's calls as if no setting were registered: lookups give the caller's
// fallback or a failure result, and setters and the reset refuse. Saving reports success, and no
// call keeps any state.
void qelt_config_init() {}
int qelt_config_save() { return 1; }
int qelt_config_count() { return 0; }
int qelt_config_get(int, QeltConfigDesc*) { return 0; }
int32_t qelt_config_get_int(const char*, int32_t fallback) { return fallback; }
float qelt_config_get_float(const char*, float fallback) { return fallback; }
int qelt_config_get_string(const char*, char* buf, int size) {
    // The buffer is still terminated on failure, so a caller that ignores the result can print it.
    if (buf && size > 0) buf[0] = '\0';
    return 0;
}
const char* qelt_config_enum_token(const char*, int) { return ""; }
int qelt_config_set_int(const char*, int32_t) { return 0; }
int qelt_config_set_float(const char*, float) { return 0; }
int qelt_config_set_enum(const char*, int) { return 0; }
int qelt_config_set_string(const char*, const char*) { return 0; }
int qelt_config_reset_default(const char*) { return 0; }
