// embed_font.cpp -- build-time tool: deflates a font file and writes it as a C++ array.
// Usage: halvo-embed-font <input.ttf> <output.cpp> <symbol>
#include <zlib.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <input> <output.cpp> <symbol>\n", argv[0]);
        return 2;
    }
    FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::fprintf(stderr, "embed-font: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> raw;
    unsigned char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) raw.insert(raw.end(), chunk, chunk + got);
    std::fclose(in);

    // Raw DEFLATE (no zlib wrapper), so any raw inflater can unpack it at run time.
    z_stream zs{};
    if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return 1;
    std::vector<unsigned char> packed(deflateBound(&zs, raw.size()));
    zs.next_in = raw.data();
    zs.avail_in = static_cast<uInt>(raw.size());
    zs.next_out = packed.data();
    zs.avail_out = static_cast<uInt>(packed.size());
    int rc = deflate(&zs, Z_FINISH);
    packed.resize(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) {
        std::fprintf(stderr, "embed-font: deflate failed\n");
        return 1;
    }

    FILE* out = std::fopen(argv[2], "w");
    if (!out) {
        std::fprintf(stderr, "embed-font: cannot write %s\n", argv[2]);
        return 1;
    }
    std::fprintf(out, "// generated at build time from %s -- do not edit.\n", argv[1]);
    std::fprintf(out, "extern const unsigned int %s_size = %zu;\n", argv[3], packed.size());
    std::fprintf(out, "extern const unsigned int %s_original_size = %zu;\n", argv[3], raw.size());
    std::fprintf(out, "extern const unsigned char %s[] = {", argv[3]);
    for (size_t i = 0; i < packed.size(); ++i) std::fprintf(out, "%s%u,", (i % 24) ? "" : "\n", packed[i]);
    std::fprintf(out, "\n};\n");
    if (std::fclose(out) != 0) return 1;
    return 0;
}
