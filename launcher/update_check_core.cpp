// update_check_core.cpp -- release tags read from the release record, and version comparison.
#include <climits>
#include <cstring>

#include "launcher/update_check.h"

namespace {

constexpr char kTagKey[] = "\"tag_name\"";
constexpr int kTagKeyLen = sizeof kTagKey - 1;

struct Version {
    int major = 0, minor = 0, patch = 0;
    bool preRelease = false;
    bool valid = false;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isTagByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '.' || c == '_' || c == '+' ||
           c == '-';
}

Version parseVersion(const char* s) {
    Version v;
    if (!s) return v;
    while (*s == ' ' || *s == '\t') ++s;
    if (*s == 'v' || *s == 'V') ++s;
    int* parts[3] = {&v.major, &v.minor, &v.patch};
    for (int i = 0; i < 3 && isDigit(*s); ++i) {
        // Overlong numbers stay at the limit instead of overflowing.
        long long n = 0;
        for (; isDigit(*s); ++s) n = n >= INT_MAX ? INT_MAX : n * 10 + (*s - '0');
        *parts[i] = n > INT_MAX ? INT_MAX : static_cast<int>(n);
        v.valid = true;
        if (*s != '.' || i == 2) break;
        ++s;
        if (!isDigit(*s)) {
            --s; // the byte after the number is the dot itself
            break;
        }
    }
    v.preRelease = v.valid && (*s == '+' || *s == '-');
    return v;
}

bool containsDev(const char* s) {
    for (; s[0] && s[1] && s[2]; ++s) {
        if ((s[0] | 0x20) == 'd' && (s[1] | 0x20) == 'e' && (s[2] | 0x20) == 'v') return true;
    }
    return false;
}

} // namespace

int qelt_update_extract_tag(const char* text, int len, char* out, int outSize) {
    if (!out || outSize <= 0) return 0;
    out[0] = '\0';
    if (!text || len < kTagKeyLen) return 0;
    int i = 0;
    for (;; ++i) {
        if (i + kTagKeyLen > len) return 0;
        if (std::memcmp(text + i, kTagKey, kTagKeyLen) == 0) break;
    }
    i += kTagKeyLen;
    while (i < len && isBlank(text[i])) ++i;
    if (i >= len || text[i] != ':') return 0;
    ++i;
    while (i < len && isBlank(text[i])) ++i;
    if (i >= len || text[i] != '"') return 0;
    ++i;

    int n = 0;
    for (; i < len && text[i] != '"'; ++i) {
        char c = text[i];
        if (c == '\\') {
            if (i + 1 >= len) break;
            c = text[++i];
            // JSON's control escapes would put a byte into the tag that is not there literally.
            if (!isTagByte(c) || std::strchr("bfnrtu", c)) {
                out[0] = '\0';
                return 0;
            }
        } else if (!isTagByte(c)) {
            out[0] = '\0';
            return 0;
        }
        if (n < outSize - 1) out[n++] = c;
    }
    if (i < len && text[i] == '\\') { // a lone backslash at the very end
        out[0] = '\0';
        return 0;
    }
    out[n] = '\0';
    return n > 0 ? 1 : 0;
}

int qelt_update_version_is_dev(const char* version) {
    if (!version || !*version || containsDev(version)) return 1;
    const Version v = parseVersion(version);
    if (!v.valid) return 1;
    return v.major == 0 && v.minor == 0 && v.patch == 0 ? 1 : 0;
}

int qelt_update_remote_is_newer(const char* available, const char* current) {
    if (qelt_update_version_is_dev(current)) return 0;
    const Version a = parseVersion(available);
    if (!a.valid) return 0;
    const Version c = parseVersion(current);
    if (a.major != c.major) return a.major > c.major ? 1 : 0;
    if (a.minor != c.minor) return a.minor > c.minor ? 1 : 0;
    if (a.patch != c.patch) return a.patch > c.patch ? 1 : 0;
    // A release of the same numbers replaces a pre-release; two pre-releases never replace each other.
    return c.preRelease && !a.preRelease ? 1 : 0;
}
