// memp_token.cpp -- the command-token string that carries the memory sizes.
#include "game/memp/memp.h"

#include <cstring>

// Holds one string of command words and finds them by prefix. tokenSetString copies the text in
// and tokenSplit cuts it in place by writing zeros over separators, so g_Tokens point into that
// string and setting a new one changes what earlier results read. A split must come before
// tokenFind; the digits behind a match go to tokenReadNumber.
char g_TokenString[TOKEN_STRING_CAPACITY];
char* g_Tokens[TOKEN_SLOT_COUNT];
int g_TokenCount;

namespace {
char s_emptyToken[1];

// Any control character separates like a space, so a stray tab cannot stall the split.
bool isSeparator(char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; }
} // namespace

void tokenSplit(char* text) {
    g_TokenCount = 1;
    g_Tokens[0] = s_emptyToken;
    if (!text) return;
    char* p = text;
    while (isSeparator(*p)) p++;
    if (*p == '\0') return;
    // Tokens past the last slot stay part of the string but get no slot.
    while (g_TokenCount < TOKEN_SLOT_COUNT) {
        g_Tokens[g_TokenCount++] = p;
        while (static_cast<unsigned char>(*p) > ' ') p++;
        if (*p == '\0') break;
        while (isSeparator(*p)) *p++ = '\0';
    }
}

void tokenSetString(const char* text) {
    if (!text) text = "";
    std::strncpy(g_TokenString, text, TOKEN_STRING_CAPACITY - 1);
    g_TokenString[TOKEN_STRING_CAPACITY - 1] = '\0';
    tokenSplit(g_TokenString);
}

char* tokenFind(int n, const char* prefix) {
    if (!prefix || g_TokenCount <= 1) return nullptr;
    size_t len = std::strlen(prefix);
    for (int i = 1; i < g_TokenCount; i++) {
        // n counts down on matches only: with "-ml82 -ml40", n = 2 and prefix "-ml" yield "40",
        // while n = 0 yields null.
        if (std::strncmp(g_Tokens[i], prefix, len) == 0 && --n == 0) return g_Tokens[i] + len;
    }
    return nullptr;
}

void tokenReadIo() { tokenSetString(""); }

uint64_t tokenReadNumber(const char* text) {
    if (!text) return 0;
    unsigned base = 10;
    const char* p = text;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    } else if (p[0] == '0') {
        base = 8;
    }
    uint64_t value = 0;
    for (;; p++) {
        unsigned digit;
        char c = *p;
        if (c >= '0' && c <= '9') digit = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f') digit = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = unsigned(c - 'A' + 10);
        else break;
        // A digit outside the base ends the number: "82a" gives 82, "018" gives 1.
        if (digit >= base) break;
        // Tested before multiplying, since the product itself could wrap.
        if (value > (UINT64_MAX - digit) / base) return UINT64_MAX;
        value = value * base + digit;
    }
    return value;
}
