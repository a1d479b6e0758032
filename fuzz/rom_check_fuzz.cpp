// rom_check_fuzz.cpp -- libFuzzer entry: the launcher's quick check of a chosen image, on a file whose
// first 64 bytes are the input's and whose size the input's first bytes pick around the sizes it
// takes. Every text of the answer stays terminated, and only a recognised image is ok.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzz/user_file_harness.h"
#include "platform/rom/rom_validate.h"

namespace {

bool terminated(const char* text, size_t size) { return std::memchr(text, 0, size) != nullptr; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 66) return 0;
    // 0 to 32 MiB in quarter-MiB steps, and the 12 MiB of a real image now and then.
    const off_t fileSize = data[0] == 0xFF ? off_t(12) << 20 : off_t(data[0] & 0x7F) << 18;
    const int fd = memfd_create("image", MFD_CLOEXEC);
    userfilefuzz::check(fd >= 0);
    userfilefuzz::check(ftruncate(fd, fileSize) == 0);
    userfilefuzz::check(pwrite(fd, data + 1, size - 1, 0) == ssize_t(size - 1));
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    const QeltRomValidation v = qelt_validate_rom(path);
    close(fd);
    userfilefuzz::check(terminated(v.format, sizeof v.format) && terminated(v.region, sizeof v.region) &&
                        terminated(v.title, sizeof v.title) && terminated(v.message, sizeof v.message));
    userfilefuzz::check(!v.ok || std::strcmp(v.format, "???") != 0);
    return 0;
}
