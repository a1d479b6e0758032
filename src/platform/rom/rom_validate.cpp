// rom_validate.cpp -- the quick check of a chosen cartridge image: size, byte order, region, title.
#include "platform/rom/rom_validate.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/fs/regular_file.h"

namespace {

// Judges a chosen file by its size and its first 64 bytes and fills a result meant for display.
// qelt_validate_rom returns at the first check that fails, with ok still 0 and a message set. The
// order matters: the header is brought to big-endian order before the title and region are read at
// their fixed offsets.
constexpr long kMinRomBytes = 0x400000;  // 4 MiB
constexpr long kMaxRomBytes = 0x4000000; // 64 MiB
constexpr int kHeaderBytes = 64;
constexpr int kTitleOffset = 0x20;
constexpr int kTitleBytes = 20;
constexpr int kRegionOffset = 0x3E;
constexpr double kMiB = 1048576.0;

// Closes the file on each return path of the check. It must not be copied, since both copies would
// close the same FILE.
struct FileCloser {
    FILE* f;
    ~FileCloser() {
        if (f) std::fclose(f);
    }
};

void setText(char* dst, size_t cap, const char* src) { std::snprintf(dst, cap, "%s", src); }

} // namespace

QeltRomValidation qelt_validate_rom(const char* path) {
    // Zeroing the struct makes ok and size 0 for the early returns below.
    QeltRomValidation v{};
    setText(v.format, sizeof v.format, "???");
    setText(v.region, sizeof v.region, "??");
    if (!path || !*path) {
        setText(v.message, sizeof v.message, "No file selected.");
        return v;
    }
    // Only a regular file is opened: a FIFO chosen here would hold the launcher until a writer came.
    FileCloser file{platformOpenRegularFile(path, "rb")};
    if (!file.f) {
        setText(v.message, sizeof v.message, "Cannot open file.");
        return v;
    }
    long size = -1;
    if (std::fseek(file.f, 0, SEEK_END) == 0) size = std::ftell(file.f);
    std::fseek(file.f, 0, SEEK_SET);
    // A failed seek or ftell leaves size at -1, which the lower bound turns away too.
    if (size < kMinRomBytes || size > kMaxRomBytes) {
        std::snprintf(v.message, sizeof v.message, "Unexpected size: %.1f MB (expected ~16 MB).",
                      static_cast<double>(size) / kMiB);
        return v;
    }
    v.size = static_cast<int32_t>(size);

    unsigned char h[kHeaderBytes];
    if (std::fread(h, 1, sizeof h, file.f) != sizeof h) {
        setText(v.message, sizeof v.message, "Cannot read ROM header.");
        return v;
    }
    if (h[0] == 0x80 && h[1] == 0x37) {
        setText(v.format, sizeof v.format, "z64");
    } else if (h[0] == 0x37 && h[1] == 0x80) {
        setText(v.format, sizeof v.format, "v64");
        // The whole header is swapped, not just the magic: in this order the region byte for 0x3E
        // is stored at 0x3F.
        for (int i = 0; i < kHeaderBytes; i += 2) std::swap(h[i], h[i + 1]);
    } else if (h[0] == 0x40 && h[1] == 0x12) {
        setText(v.format, sizeof v.format, "qzo");
        // Here each group of four is reversed, which brings the region byte from 0x3D to 0x3E.
        for (int i = 0; i < kHeaderBytes; i += 4) {
            std::swap(h[i], h[i + 3]);
            std::swap(h[i + 1], h[i + 2]);
        }
    } else {
        setText(v.message, sizeof v.message, "Not a recognized Ostra ROM (bad magic).");
        return v;
    }

    char title[kTitleBytes + 1];
    std::memcpy(title, h + kTitleOffset, kTitleBytes);
    title[kTitleBytes] = '\0';
    // Trims from the end only, so blanks inside the title stay; a title made wholly of blanks
    // becomes empty.
    for (int i = kTitleBytes - 1; i >= 0 && (title[i] == ' ' || title[i] == '\0'); --i) title[i] = '\0';
    setText(v.title, sizeof v.title, title);

    switch (h[kRegionOffset]) {
    case 'J': setText(v.region, sizeof v.region, "JP"); break;
    case 'P': setText(v.region, sizeof v.region, "EU"); break;
    case 'E': setText(v.region, sizeof v.region, "US"); break;
    default: break;
    }

    char upper[kTitleBytes + 1];
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF. The loop includes index 20, which copies the terminator.
    for (int i = 0; i <= kTitleBytes; ++i) upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[i])));
    // A match anywhere in the title is enough, in upper or lower case.
    if (std::strstr(upper, "QUELLSPAR")) {
        v.ok = 1;
        std::snprintf(v.message, sizeof v.message, "Quellspar K44 (%s) \xE2\x80\x94 %s, %.1f MB. Ready to play.", v.region,
                      v.format, static_cast<double>(v.size) / kMiB);
    } else {
        std::snprintf(v.message, sizeof v.message, "Valid Ostra ROM but not Quellspar (title: \"%s\").", v.title);
    }
    return v;
}
