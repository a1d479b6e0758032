// user_file_harness.h -- what the fuzz targets of the user's own files share: a private save folder in
// /tmp for the run, and whole-file writes and reads inside it.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace userfilefuzz {

inline void check(bool ok) {
    if (!ok) std::abort();
}

// A folder of its own for this process, made once.
inline const std::string& folder() {
    static const std::string dir = [] {
        char name[] = "/tmp/halvo_fuzz.XXXXXX";
        check(mkdtemp(name) != nullptr);
        return std::string(name) + "/";
    }();
    return dir;
}

inline void writeWhole(const std::string& path, const uint8_t* data, size_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    check(fd >= 0);
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        check(n > 0);
        done += size_t(n);
    }
    close(fd);
}

inline std::string readWhole(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    check(fd >= 0);
    char chunk[4096];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, size_t(n));
    close(fd);
    return text;
}

} // namespace userfilefuzz
