// cli.h -- what command-line tests need: an argument vector that owns its texts, and the text a
// printing function writes to a stream.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {

// argv[0] is the program name.
struct Args {
    explicit Args(const std::vector<const char*>& list) : text({"halvo"}) {
        for (const char* a : list) text.emplace_back(a);
        for (std::string& s : text) ptrs.push_back(s.data());
        ptrs.push_back(nullptr);
    }
    Args(const Args&) = delete;
    int argc() const { return static_cast<int>(text.size()); }
    char** argv() { return ptrs.data(); }
    std::vector<std::string> text;
    std::vector<char*> ptrs;
};

// Runs `print` on a memory stream and returns what it wrote.
template <typename Fn>
std::string printed(Fn print) {
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    print(f);
    std::fclose(f);
    std::string s(buf, len);
    std::free(buf);
    return s;
}

} // namespace testsupport
