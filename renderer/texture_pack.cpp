// texture_pack.cpp -- user texture-replacement packs: "textures/tok####.png" inside the pack folder,
// decoded to RGBA8, with a per-number miss table so a sparse pack costs one lookup per number.
#include "renderer/texture_pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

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

// Reads the pack's file for the number through the textures folder itself, refusing a link or
// anything but a regular file in its place (a FIFO there would block the frame), so that the file
// read is always the one inside the pack.
bool readPackFile(const char* packPath, int32_t n, std::vector<uint8_t>* out) {
    char name[16];
    std::snprintf(name, sizeof name, "tok%04d.png", static_cast<int>(n));
    const int dir = openTexturesDir(packPath);
    if (dir < 0) return false;
    const int fd = platformOpenRegularFileAt(dir, name, O_NOFOLLOW);
    close(dir);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && st.st_size > 0 && st.st_size <= kPackMaxFileBytes;
    if (ok) {
        out->resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < out->size()) {
            const ssize_t r = read(fd, out->data() + got, out->size() - got);
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
        ok = got == out->size();
    }
    close(fd);
    return ok;
}

// The header's size is checked before decoding, so an oversized picture costs no memory.
bool acceptableSize(int w, int h) {
    return w > 0 && h > 0 && w <= kPackMaxSide && h <= kPackMaxSide &&
           static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4u <= kPackMaxDecodedBytes;
}

} // namespace

bool texture_pack_enabled() { return g_pcTexturePack[0] != '\0'; }

bool texture_pack_try_load(int32_t n, uint8_t** out_pixels, int* out_w, int* out_h) {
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
    std::vector<uint8_t> file;
    int w = 0, h = 0, comp = 0;
    stbi_uc* px = nullptr;
    if (readPackFile(g_pcTexturePack, n, &file) &&
        stbi_info_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &comp) && acceptableSize(w, h))
        px = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &comp, 4);
    if (!px || w <= 0 || h <= 0) {
        if (px) stbi_image_free(px);
        s_miss[static_cast<size_t>(n)] = 1;
        return false;
    }
    *out_pixels = px;
    *out_w = w;
    *out_h = h;
    return true;
}

void texture_pack_free(uint8_t* pixels) {
    if (pixels) stbi_image_free(pixels);
}

void texture_pack_reset() {
    s_miss.fill(0);
}
