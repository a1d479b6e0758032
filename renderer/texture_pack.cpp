// texture_pack.cpp -- user texture-replacement packs: "textures/tok####.png" inside the pack folder,
// decoded to RGBA8, with a per-number miss table so a sparse pack costs one lookup per number, and the
// last picture kept so a file linked under several numbers is decoded once.
#include "renderer/texture_pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include <stb_image.h>

#include "platform/config/settings_storage.h"
#include "platform/fs/regular_file.h"
#include "platform/log/log_budget.h"

namespace {

constexpr int kPackTextureCount = 4096;
constexpr size_t kPackPathCapacity = 1200;
// A pack image larger than this, as a file or decoded, is refused: it would only ever be a broken
// or hostile file (an 8192 x 8192 picture packs into a few hundred kilobytes and decodes to 256 MiB).
constexpr off_t kPackMaxFileBytes = 64 << 20;
constexpr uint64_t kPackMaxDecodedBytes = 64 << 20;
constexpr int kPackMaxSide = 8192;

std::array<uint8_t, kPackTextureCount> s_miss{};
uint32_t s_decodes = 0;
uint64_t s_pictureSerial = 0; // counts every decode of the run, resets included

// The last picture decoded and the file it came from. A pack often links one picture under many
// numbers; a large one costs seconds to decode, so the same file is decoded once.
struct KeptPicture {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    stbi_uc* pixels = nullptr;
    int w = 0, h = 0;
    uint64_t serial = 0;
};
KeptPicture s_kept;

bool sameFile(const KeptPicture& k, const struct stat& st) {
    return k.pixels && k.dev == st.st_dev && k.ino == st.st_ino && k.size == st.st_size &&
           k.mtime.tv_sec == st.st_mtim.tv_sec && k.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

void dropKept() {
    if (s_kept.pixels) stbi_image_free(s_kept.pixels);
    s_kept = KeptPicture{};
}

LogBudget s_reportLine{LogArea::Renderer, "texture_pack_report", 1};

// The pack's "textures" folder, opened through the pack folder and refused when it is a link, so
// that a folder elsewhere never stands in for it; -1 when there is none.
int openTexturesDir(const char* packPath) {
    const int pack = open(packPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (pack < 0) return -1;
    const int dir = openat(pack, "textures", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(pack);
    return dir;
}

// Opens the pack's file for the number through the textures folder itself, refusing a link or
// anything but a regular file in its place (a FIFO there would block the frame), so that the file
// read is always the one inside the pack. -1 when there is none or it is out of size.
int openPackFile(const char* packPath, int32_t n, struct stat* st) {
    char name[16];
    std::snprintf(name, sizeof name, "tok%04d.png", static_cast<int>(n));
    const int dir = openTexturesDir(packPath);
    if (dir < 0) return -1;
    const int fd = platformOpenRegularFileAt(dir, name, O_NOFOLLOW);
    close(dir);
    if (fd < 0) return -1;
    if (fstat(fd, st) != 0 || st->st_size <= 0 || st->st_size > kPackMaxFileBytes) {
        close(fd);
        return -1;
    }
    return fd;
}

// The whole file in a block left uninitialised: it is read over at once, and zeroing tens of
// megabytes first would double the cost of the read.
std::unique_ptr<uint8_t[]> readWhole(int fd, size_t size) {
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
    if (!bytes) return nullptr;
    size_t got = 0;
    while (got < size) {
        const ssize_t r = read(fd, bytes.get() + got, size - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return nullptr;
        got += static_cast<size_t>(r);
    }
    return bytes;
}

// The header's size is checked before decoding, so an oversized picture costs no memory.
bool acceptableSize(int w, int h) {
    return w > 0 && h > 0 && w <= kPackMaxSide && h <= kPackMaxSide &&
           static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4u <= kPackMaxDecodedBytes;
}

} // namespace

bool texture_pack_enabled() { return g_pcTexturePack[0] != '\0'; }

bool texture_pack_try_load(int32_t n, const uint8_t** out_pixels, int* out_w, int* out_h) {
    *out_pixels = nullptr;
    *out_w = *out_h = 0;
    if (!texture_pack_enabled() || n < 0 || n >= kPackTextureCount) return false;
    char dirPath[kPackPathCapacity];
    std::snprintf(dirPath, sizeof dirPath, "%s/textures", g_pcTexturePack);
    if (s_reportLine.take()) {
        const int dir = openTexturesDir(g_pcTexturePack);
        if (dir >= 0) {
            close(dir);
            std::fprintf(stderr, "[texpack] HD texture pack active: %s\n", g_pcTexturePack);
        } else {
            std::fprintf(stderr,
                         "[texpack] WARNING: texture pack '%s' has no readable 'textures/' directory (looked for "
                         "'%s'). HD textures are DISABLED \xE2\x80\x94 rendering stock. Check "
                         "Video.TexturePack / HALVO_TEXTURE_PACK.\n",
                         g_pcTexturePack, dirPath);
        }
    }
    if (s_miss[static_cast<size_t>(n)]) return false;
    struct stat st{};
    const int fd = openPackFile(g_pcTexturePack, n, &st);
    if (fd < 0) {
        s_miss[static_cast<size_t>(n)] = 1;
        return false;
    }
    if (sameFile(s_kept, st)) {
        close(fd);
        *out_pixels = s_kept.pixels;
        *out_w = s_kept.w;
        *out_h = s_kept.h;
        return true;
    }
    // The kept picture goes before the next is decoded, so two large ones are never held at once.
    dropKept();
    const std::unique_ptr<uint8_t[]> file = readWhole(fd, static_cast<size_t>(st.st_size));
    close(fd);
    const int fileSize = static_cast<int>(st.st_size);
    int w = 0, h = 0, comp = 0;
    stbi_uc* px = nullptr;
    if (file && stbi_info_from_memory(file.get(), fileSize, &w, &h, &comp) && acceptableSize(w, h)) {
        px = stbi_load_from_memory(file.get(), fileSize, &w, &h, &comp, 4);
        ++s_decodes;
    }
    if (!px || w <= 0 || h <= 0) {
        if (px) stbi_image_free(px);
        s_miss[static_cast<size_t>(n)] = 1;
        return false;
    }
    s_kept = KeptPicture{st.st_dev, st.st_ino, st.st_size, st.st_mtim, px, w, h, ++s_pictureSerial};
    *out_pixels = px;
    *out_w = w;
    *out_h = h;
    return true;
}

uint32_t texture_pack_decodes() { return s_decodes; }

uint64_t texture_pack_last_picture() { return s_kept.serial; }

void texture_pack_reset() {
    s_miss.fill(0);
    s_decodes = 0;
    dropKept();
}
