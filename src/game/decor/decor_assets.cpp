// decor_assets.cpp -- decor set files, and glTF models converted at load into console-style vertex
// blocks (classic) or float meshes (modern).
#include <sys/stat.h>
#include <tiny_gltf.h>

#include <stb_image.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/decor/decor_local.h"
#include "platform/env/switches.h"
#include "platform/fs/regular_file.h"
#include "renderer/gfx_public.h"

// Reads a stage's text file of model and place lines and fills a DecorLevel with converted models
// and their instances. decorAssetsLoadLevel hands each model line to decor_load_model, which
// parses the glTF through the file callbacks here and passes it to loadModern or loadClassic. The
// steps share s_root, which bounds the paths they may read, and s_texelsUsed, the fill mark of the
// texel arena. Loading adds to the level it is given, so a level that already holds a set has to
// go through decorAssetsFree first.
DecorLevel g_decorLevel;

namespace {

// Ids keep rising across stage changes, so a new mesh does not take the id of a freed one. They
// start at 1, which leaves 0 for an empty slot.
int32_t s_nextMeshId = 1;
// Classic textures are carved from one static arena, registered with the renderer as texel data: the
// renderer reads texture loads only from memory it knows, and one fixed range never fills its table
// however often stages change. It holds the largest set (16 models of 4 textures at the texel limit).
constexpr size_t DECOR_TEXEL_ARENA = size_t(DECOR_MAX_MODELS) * DECOR_MAX_PRIMS * DECOR_MAX_CLASSIC_TEXELS;
alignas(8) uint16_t s_texelArena[DECOR_TEXEL_ARENA];
// The arena is filled from the front. This mark moves up with each texture, back when a model
// fails, and to 0 when the set is freed.
size_t s_texelsUsed = 0;
// The folder every file of the set being loaded must lie in ("" while none is set).
char s_root[PATH_MAX];

bool traceOn() { return sw::HALVO_TRACE_DECOR.text() != nullptr; }

// Compares whole path segments: "a/../b" is caught, while a name such as "a..b" passes because its
// segment is longer than two characters.
bool hasDotDot(const char* rel) {
    for (const char* p = rel; *p;) {
        const char* e = std::strchr(p, '/');
        const size_t n = e ? static_cast<size_t>(e - p) : std::strlen(p);
        if (n == 2 && p[0] == '.' && p[1] == '.') return true;
        if (!e) break;
        p = e + 1;
    }
    return false;
}

// The folder's real path holds the file's real path (symlinks followed), so nothing escapes it.
bool insideRoot(const char* path) {
    // With no folder set, nothing is bounded. decor_load_model therefore sets one before it
    // parses.
    if (!s_root[0]) return true;
    char root[PATH_MAX], real[PATH_MAX];
    // realpath fails for a path that does not exist, so a missing file counts as outside.
    // fsFileExists relies on this to answer whether a file is there.
    if (!realpath(s_root, root) || !realpath(path, real)) return false;
    const size_t n = std::strlen(root);
    // For the root folder the test below would look for a second slash: in "/etc/x" the character
    // at index 1 is 'e'.
    if (n == 1 && root[0] == '/') return true;
    // The slash after the prefix matters: with the root "/data/decor", the path "/data/decor2/a"
    // matches 11 characters but has '2' at index 11 and is refused.
    return std::strncmp(root, real, n) == 0 && real[n] == '/';
}

// A name taken from a set file or a model: relative, without "..", and resolving inside the folder.
bool relativeNameAllowed(const char* rel) { return rel[0] != '/' && !hasDotDot(rel); }

// Reads a whole decor file (a set's model, buffer or texture) through the regular-file open, so a FIFO,
// device or folder named in a set is refused with one line instead of waited on; why says what failed.
bool readDecorFile(const char* path, std::vector<unsigned char>* out, std::string* why) {
    FILE* f = platformOpenRegularFile(path, "rb");
    // errno still belongs to the open here, so the reason has to be taken before any other call.
    if (!f) {
        *why = platformOpenRegularFileReason(errno);
        return false;
    }
    struct stat st {};
    bool ok = fstat(fileno(f), &st) == 0 && st.st_size >= 0;
    if (ok) {
        out->resize(static_cast<size_t>(st.st_size));
        // An empty file counts as read. fsRead refuses it afterwards, and an empty texture fails
        // in the decoder.
        ok = out->empty() || std::fread(out->data(), 1, out->size(), f) == out->size();
    }
    if (!ok) *why = "read error";
    std::fclose(f);
    return ok;
}

// A file the set names that cannot be read: one line with the reason.
bool s_unreadableWarned = false; // a model's parse failure then says nothing more

void warnUnreadable(const char* path, const std::string& why) {
    s_unreadableWarned = true;
    const std::string message = "cannot read (" + why + ")";
    decor_warn(message.c_str(), path);
}

bool endsWithNoCase(const char* s, const char* suffix);

bool fsFileExists(const std::string& path, void*) { return insideRoot(path.c_str()); }
std::string fsExpand(const std::string& path, void*) { return path; }
// The parser's read callback, through which the model file and its external buffers come. The
// folder test comes first, so a buffer named in a model cannot lead out of the folder, and an
// unreadable file gets its warning here because the parser's own error text is not printed.
bool fsRead(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
    if (!insideRoot(path.c_str())) {
        if (err) *err += "file outside the decor folder: " + path + "\n";
        return false;
    }
    (void)user;
    // Images are read and decoded by the loader itself, once; the parser keeps only their URIs.
    if (endsWithNoCase(path.c_str(), ".png") || endsWithNoCase(path.c_str(), ".jpg") ||
        endsWithNoCase(path.c_str(), ".jpeg"))
        return false;
    std::string why;
    if (!readDecorFile(path.c_str(), out, &why)) {
        warnUnreadable(path.c_str(), why);
        if (err) *err += why + ": " + path + "\n";
        return false;
    }
    if (out->empty()) {
        if (err) *err += "empty file: " + path + "\n"; // the parser's own reader refuses it too
        return false;
    }
    return true;
}
// Loading needs no writes, so a request for one is refused.
bool fsWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; }

// Images are decoded here, from their URIs; the parser keeps only the URI.
bool skipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
    // Returning true tells the parser that the image is dealt with, so it goes on without any
    // pixels.
    return true;
}

bool endsWithNoCase(const char* s, const char* suffix) {
    const size_t n = std::strlen(s), m = std::strlen(suffix);
    return n >= m && strcasecmp(s + n - m, suffix) == 0;
}

// Reads `comps` components per element as floats (float, or normalised unsigned byte/short); false
// when the accessor or its view does not fit its buffer.
bool readFloats(const tinygltf::Model& g, int acc, int comps, std::vector<float>& out) {
    if (acc < 0 || acc >= static_cast<int>(g.accessors.size())) return false;
    const tinygltf::Accessor& a = g.accessors[acc];
    const int have = tinygltf::GetNumComponentsInType(a.type);
    // Extra components are allowed and ignored, so a four-part colour can be read as three; fewer
    // than asked for is a failure.
    if (have < comps || a.bufferView < 0 || a.bufferView >= static_cast<int>(g.bufferViews.size())) return false;
    const tinygltf::BufferView& v = g.bufferViews[a.bufferView];
    if (v.buffer < 0 || v.buffer >= static_cast<int>(g.buffers.size())) return false;
    const std::vector<unsigned char>& b = g.buffers[v.buffer].data;
    int csize = 0;
    switch (a.componentType) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: csize = 4; break;
    // Integer components that are not normalised keep a size of 0 and are refused below.
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: csize = a.normalized ? 2 : 0; break;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: csize = a.normalized ? 1 : 0; break;
    default: break;
    }
    if (csize == 0) return false;
    const size_t elem = static_cast<size_t>(csize) * static_cast<size_t>(have);
    // A stride of 0 means tightly packed elements: 12 bytes for three floats.
    const size_t stride = v.byteStride ? v.byteStride : elem;
    const size_t count = a.count;
    // The length is compared with what remains after the offset, since adding the two could wrap.
    if (stride < elem || v.byteOffset > b.size() || v.byteLength > b.size() - v.byteOffset) return false;
    if (count > 0) {
        // The end of the last element, counted from the view's start: three packed float positions
        // at offset 0 give 2 * 12 + 12 = 36. The stride is used for the gaps only, so the last
        // element needs no padding after it.
        const size_t last = a.byteOffset + (count - 1) * stride + elem;
        // The sum above may wrap for a huge count, but dividing the view's length by the stride
        // catches such a count without multiplying.
        if (a.byteOffset > v.byteLength || (count - 1) > (v.byteLength / stride) || last > v.byteLength) return false;
    }
    out.resize(count * static_cast<size_t>(comps));
    const unsigned char* base = b.data() + v.byteOffset + a.byteOffset;
    for (size_t i = 0; i < count; i++) {
        const unsigned char* e = base + i * stride;
        for (int c = 0; c < comps; c++) {
            float f = 0;
            if (csize == 4) {
                // Copied bytewise, because the file need not align its data for a float.
                std::memcpy(&f, e + 4 * c, 4);
            } else if (csize == 2) {
                uint16_t u;
                std::memcpy(&u, e + 2 * c, 2);
                f = u / 65535.0f;
            } else {
                f = e[c] / 255.0f;
            }
            out[i * comps + c] = f;
        }
    }
    return true;
}

// Indices as 8-, 16- or 32-bit unsigned values; other component types read as 0.
bool readIndices(const tinygltf::Model& g, int acc, std::vector<uint32_t>& out) {
    if (acc < 0 || acc >= static_cast<int>(g.accessors.size())) return false;
    const tinygltf::Accessor& a = g.accessors[acc];
    if (a.bufferView < 0 || a.bufferView >= static_cast<int>(g.bufferViews.size())) return false;
    const tinygltf::BufferView& v = g.bufferViews[a.bufferView];
    if (v.buffer < 0 || v.buffer >= static_cast<int>(g.buffers.size())) return false;
    const std::vector<unsigned char>& b = g.buffers[v.buffer].data;
    // One byte is also the size assumed for other component types, so their bounds are still
    // checked even though their values become 0.
    int csize = 1;
    if (a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) csize = 2;
    if (a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) csize = 4;
    const size_t stride = v.byteStride ? v.byteStride : static_cast<size_t>(csize);
    const size_t count = a.count;
    if (stride < static_cast<size_t>(csize) || v.byteOffset > b.size() || v.byteLength > b.size() - v.byteOffset)
        return false;
    // The same end test as in readFloats: six 16-bit indices at offset 0 need 5 * 2 + 2 = 12
    // bytes. The division stands before the product, so a huge count is refused before it can
    // wrap.
    if (count > 0 && (a.byteOffset > v.byteLength || (count - 1) > v.byteLength / stride ||
                      a.byteOffset + (count - 1) * stride + csize > v.byteLength))
        return false;
    out.resize(count);
    const unsigned char* base = b.data() + v.byteOffset + a.byteOffset;
    for (size_t i = 0; i < count; i++) {
        const unsigned char* e = base + i * stride;
        uint32_t x = 0;
        switch (a.componentType) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: x = e[0]; break;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            uint16_t u;
            std::memcpy(&u, e, 2);
            x = u;
            break;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: std::memcpy(&x, e, 4); break;
        default: break;
        }
        out[i] = x;
    }
    return true;
}

// Returns -1 for a missing attribute, an index the readers and accessorCount both turn away.
int attr(const tinygltf::Primitive& p, const char* name) {
    auto it = p.attributes.find(name);
    return it == p.attributes.end() ? -1 : it->second;
}

// The last TEXCOORD_n attribute.
int texcoordAttr(const tinygltf::Primitive& p) {
    int found = -1;
    // The attributes are a map sorted by name and later matches replace earlier ones, so
    // TEXCOORD_1 wins over TEXCOORD_0. The order is that of text, which puts TEXCOORD_10 before
    // TEXCOORD_2.
    for (const auto& [name, acc] : p.attributes)
        if (name.rfind("TEXCOORD_", 0) == 0) found = acc;
    return found;
}

// An index out of range counts as no elements, and a count beyond int is held at INT_MAX so that
// it still fails the vertex limit.
int accessorCount(const tinygltf::Model& g, int acc) {
    if (acc < 0 || acc >= static_cast<int>(g.accessors.size())) return 0;
    const size_t n = g.accessors[acc].count;
    return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

// The base-colour image's URI of a primitive's material, or null.
const std::string* baseColorUri(const tinygltf::Model& g, const tinygltf::Primitive& p, bool* hasTexture) {
    *hasTexture = false;
    // hasTexture lets the caller tell a material with no texture from a texture whose image has no
    // file name.
    if (p.material < 0 || p.material >= static_cast<int>(g.materials.size())) return nullptr;
    const int t = g.materials[p.material].pbrMetallicRoughness.baseColorTexture.index;
    if (t < 0 || t >= static_cast<int>(g.textures.size())) return nullptr;
    *hasTexture = true;
    const int src = g.textures[t].source;
    // An image embedded in the model has no URI to open, so it ends here as null.
    if (src < 0 || src >= static_cast<int>(g.images.size()) || g.images[src].uri.empty()) return nullptr;
    return &g.images[src].uri;
}

// Alpha mode "BLEND" is not a cutout, and neither is a primitive without a valid material.
bool cutoutOf(const tinygltf::Model& g, const tinygltf::Primitive& p) {
    return p.material >= 0 && p.material < static_cast<int>(g.materials.size()) &&
           g.materials[p.material].alphaMode == "MASK";
}

// Joins the URI to the model's folder: "props/a/crate.gltf" with "wood.png" gives
// "props/a/wood.png", the first 8 characters being kept. A path longer than the buffer is cut.
std::string texturePath(const char* modelPath, const std::string& uri) {
    const char* slash = std::strrchr(modelPath, '/');
    const int dirLen = slash ? static_cast<int>(slash - modelPath + 1) : 0;
    char buf[DECOR_LINE_CAPACITY];
    std::snprintf(buf, sizeof buf, "%.*s%s", dirLen, modelPath, uri.c_str());
    return buf;
}

// Checks the name as written and then the path it resolves to, since a symlink can lead out of the
// folder without any ".." in the name. A missing texture fails the second test and gets the same
// warning.
bool textureFileAllowed(const std::string& uri, const std::string& path) {
    if (!relativeNameAllowed(uri.c_str()) || !insideRoot(path.c_str())) {
        decor_warn("path outside the decor folder; refused", path.c_str());
        return false;
    }
    return true;
}

// A texture file read whole (decoded from memory afterwards); false, with its line, when it cannot be.
bool readTexture(const char* path, std::vector<unsigned char>* out) {
    std::string why;
    if (readDecorFile(path, out, &why)) return true;
    warnUnreadable(path, why);
    return false;
}

// The decoder takes an int length; a larger file reads as empty and fails to decode.
int fileSize(const std::vector<unsigned char>& file) {
    return file.size() <= static_cast<size_t>(INT_MAX) ? static_cast<int>(file.size()) : 0;
}

// The extension chooses between the binary and the JSON form. The parser's messages are dropped,
// and the caller prints one line of its own.
bool parseModel(const char* path, tinygltf::Model& g) {
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(skipImage, nullptr);
    loader.SetFsCallbacks(tinygltf::FsCallbacks{fsFileExists, fsExpand, fsRead, fsWrite, nullptr});
    std::string err, warn;
    return endsWithNoCase(path, ".glb") ? loader.LoadBinaryFromFile(&g, &err, &warn, path)
                                        : loader.LoadASCIIFromFile(&g, &err, &warn, path);
}

// Rounds halves up and clamps: 0.5 gives 127.5 + 0.5 = 128, and 1.2 gives 255.
uint8_t colourByte(float c) {
    const float v = std::trunc(c * 255.0f + 0.5f);
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Converts the first mesh into float vertices with 32-bit indices and RGBA pixels, all in heap
// memory the model owns. A primitive that cannot be used is skipped with a warning, and the model
// fails only if none is left.
int32_t loadModern(const char* path, const tinygltf::Model& g, DecorModel* m) {
    const tinygltf::Mesh& mesh = g.meshes[0];
    const int prims = mesh.primitives.size() < DECOR_MAX_PRIMS ? static_cast<int>(mesh.primitives.size()) : DECOR_MAX_PRIMS;
    for (int pi = 0; pi < prims; pi++) {
        const tinygltf::Primitive& p = mesh.primitives[pi];
        const int pos = attr(p, "POSITION");
        if (pos < 0 || p.indices < 0) {
            decor_warn("modern primitive missing POSITION/indices", path);
            continue;
        }
        bool hasTex = false;
        const std::string* uri = baseColorUri(g, p, &hasTex);
        if (!hasTex) {
            decor_warn("modern primitive has no baseColor texture", path);
            continue;
        }
        if (!uri) {
            decor_warn("modern primitive texture has no uri", path);
            continue;
        }
        const std::string tex = texturePath(path, *uri);
        if (!textureFileAllowed(*uri, tex)) continue;
        int w = 0, h = 0, n = 0;
        stbi_uc* px = nullptr;
        std::vector<unsigned char> file;
        if (!readTexture(tex.c_str(), &file)) continue;
        // The size is read from the header first, so an oversized image is never decoded. Asking
        // for 4 channels makes the pixels RGBA whatever the file holds.
        if (stbi_info_from_memory(file.data(), fileSize(file), &w, &h, &n) && w >= 1 && h >= 1 &&
            w <= DECOR_MAX_MODERN_TEXTURE_SIDE && h <= DECOR_MAX_MODERN_TEXTURE_SIDE)
            px = stbi_load_from_memory(file.data(), fileSize(file), &w, &h, &n, 4);
        if (!px) {
            decor_warn("modern texture load failed or oversized", tex.c_str());
            continue;
        }
        std::vector<float> P, N, T, C;
        std::vector<uint32_t> I;
        const int nrm = attr(p, "NORMAL"), tc = texcoordAttr(p), col = attr(p, "COLOR_0");
        // Positions and indices are required. Normals, texture coordinates and colours are
        // optional: if one cannot be read or its count differs from the positions, it is cleared
        // and the defaults below take its place.
        bool ok = readFloats(g, pos, 3, P) && readIndices(g, p.indices, I);
        const size_t vc = P.size() / 3;
        if (ok && nrm >= 0 && (!readFloats(g, nrm, 3, N) || N.size() != vc * 3)) N.clear();
        if (ok && tc >= 0 && (!readFloats(g, tc, 2, T) || T.size() != vc * 2)) T.clear();
        if (ok && col >= 0 && (!readFloats(g, col, 4, C) || C.size() != vc * 4)) C.clear();
        // The index buffer is handed on as it is, so each index has to name an existing vertex
        // before the mesh is accepted.
        for (uint32_t ix : I) ok = ok && ix < vc;
        if (!ok) {
            decor_warn("attribute read failed", path);
            stbi_image_free(px);
            continue;
        }
        // The slot is claimed only when meshCount goes up at the end, so a failure on the way
        // leaves it for the next primitive.
        DecorMesh& d = m->meshes[m->meshCount];
        d.meshId = s_nextMeshId++;
        d.vertexCount = static_cast<int32_t>(vc);
        // At least one element is requested, since an allocation of zero bytes may return null and
        // would look like a lack of memory.
        d.vertices = static_cast<uint8_t*>(std::calloc(vc ? vc : 1, DECOR_MESH_VERTEX_BYTES));
        d.indexCount = static_cast<int32_t>(I.size());
        d.indices = static_cast<uint32_t*>(std::malloc((I.size() ? I.size() : 1) * sizeof(uint32_t)));
        d.pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h * 4));
        if (!d.vertices || !d.indices || !d.pixels) {
            // Freeing null does nothing, so whichever of the three succeeded is released. The slot
            // is then cleared so that freeModel cannot meet these pointers again.
            std::free(d.vertices), std::free(d.indices), std::free(d.pixels);
            d = DecorMesh{};
            stbi_image_free(px);
            decor_warn("out of memory", path);
            continue;
        }
        for (size_t i = 0; i < vc; i++) {
            // Eight floats fill bytes 0 to 31 of a vertex: position, normal and texture
            // coordinates. The default normal points along +y. The four colour bytes follow at
            // offset 32.
            float f[8] = {P[i * 3], P[i * 3 + 1], P[i * 3 + 2], 0, 1, 0, 0, 0};
            if (!N.empty()) f[3] = N[i * 3], f[4] = N[i * 3 + 1], f[5] = N[i * 3 + 2];
            if (!T.empty()) f[6] = T[i * 2], f[7] = T[i * 2 + 1];
            uint8_t* out = d.vertices + i * DECOR_MESH_VERTEX_BYTES;
            std::memcpy(out, f, sizeof f);
            // Without vertex colours the value is black with full alpha, unlike the white that
            // loadClassic uses.
            const float c[4] = {C.empty() ? 0 : C[i * 4], C.empty() ? 0 : C[i * 4 + 1], C.empty() ? 0 : C[i * 4 + 2],
                                C.empty() ? 1 : C[i * 4 + 3]};
            for (int k = 0; k < 4; k++) out[32 + k] = colourByte(c[k]);
        }
        // The data pointer of an empty vector may be null, which memcpy must not be given even for
        // zero bytes.
        if (!I.empty()) std::memcpy(d.indices, I.data(), I.size() * sizeof(uint32_t));
        std::memcpy(d.pixels, px, static_cast<size_t>(w) * h * 4);
        stbi_image_free(px);
        d.width = w, d.height = h;
        d.cutout = cutoutOf(g, p);
        m->meshCount++;
        m->vertexTotal += d.vertexCount;
        m->triangleTotal += d.indexCount / 3;
    }
    // Modern positions keep the file's own units, so there is no scale to undo.
    m->quant = 1.0f;
    if (m->meshCount == 0) {
        decor_warn("modern model has no drawable primitives", path);
        return 0;
    }
    return 1;
}

// A power of two shares no bit with the number below it: 64 & 63 is 0, while 48 & 47 is 32.
bool isPow2(int v) { return v > 0 && (v & (v - 1)) == 0; }

// Decodes and converts a classic batch texture into the model's next slot; false (warned) when refused.
bool loadClassicTexture(const char* path, const tinygltf::Model& g, const tinygltf::Primitive& p, DecorModel* m) {
    bool hasTex = false;
    const std::string* uri = baseColorUri(g, p, &hasTex);
    if (!uri || m->textureCount >= DECOR_MAX_PRIMS) return false;
    const std::string tex = texturePath(path, *uri);
    if (!textureFileAllowed(*uri, tex)) return false;
    int w = 0, h = 0, n = 0;
    std::vector<unsigned char> file;
    if (!readTexture(tex.c_str(), &file)) return false;
    if (!stbi_info_from_memory(file.data(), fileSize(file), &w, &h, &n)) {
        decor_warn("texture load failed", tex.c_str());
        return false;
    }
    // Checked before decoding, so an oversize image costs nothing.
    if (!isPow2(w) || !isPow2(h) || static_cast<int64_t>(w) * h > DECOR_MAX_CLASSIC_TEXELS) {
        decor_warn("texture must be pow2 with <= 4096 texels (e.g. 64x64)", tex.c_str());
        return false;
    }
    stbi_uc* px = stbi_load_from_memory(file.data(), fileSize(file), &w, &h, &n, 4);
    if (!px) {
        decor_warn("texture load failed", tex.c_str());
        return false;
    }
    const size_t texels = static_cast<size_t>(w) * h;
    // Nothing after this test can fail, so the texels taken below always belong to a texture that
    // is kept.
    if (s_texelsUsed + texels > DECOR_TEXEL_ARENA) {
        stbi_image_free(px);
        decor_warn("texture load failed", tex.c_str());
        return false;
    }
    uint16_t* out = s_texelArena + s_texelsUsed;
    s_texelsUsed += texels;
    gfx_register_texture_source_region(s_texelArena, sizeof s_texelArena);
    for (int i = 0; i < w * h; i++) {
        const stbi_uc* s = px + i * 4;
        // Packs five bits each of red, green and blue and one of alpha, set from 128 up. Opaque
        // red (255, 0, 0, 255) becomes 31 << 11 | 1 = 0xF801, and the swap below puts the byte F8
        // first in little-endian memory.
        const uint16_t v = static_cast<uint16_t>((s[0] >> 3) << 11 | (s[1] >> 3) << 6 | (s[2] >> 3) << 1 | (s[3] >> 7));
        out[i] = static_cast<uint16_t>(v >> 8 | v << 8); // stored big-endian
    }
    stbi_image_free(px);
    m->textures[m->textureCount++] = DecorTexture{out, w, h};
    return true;
}

// A value that is not a number (a NaN in the file's buffer) reads as 0: converting it is undefined.
int16_t nearestS16(double v) {
    // In the default rounding mode halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives
    // 4. Values out of range are held at the limits and do not wrap.
    const double r = std::nearbyint(v);
    if (std::isnan(r)) return 0;
    return static_cast<int16_t>(r < -32768 ? -32768 : r > 32767 ? 32767 : r);
}
uint8_t nearestByte(double v) {
    const double r = std::nearbyint(v);
    if (std::isnan(r)) return 0;
    return static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
}

// Converts the first mesh in two passes. The first measures the largest coordinate and counts
// triangles, which fixes the scale and the array sizes; the second cuts each primitive into
// segments small enough for one vertex load, with triangle indices local to the segment. Missing
// or unreadable positions or indices fail the whole model here, while a bad index value or texture
// costs only its primitive.
int32_t loadClassic(const char* path, const tinygltf::Model& g, DecorModel* m) {
    const tinygltf::Mesh& mesh = g.meshes[0];
    const int prims = mesh.primitives.size() < DECOR_MAX_PRIMS ? static_cast<int>(mesh.primitives.size()) : DECOR_MAX_PRIMS;
    int64_t vtx = 0, tri = 0;
    double extent = 0;
    // Each primitive's positions and indices are read once, here, and kept for the conversion below.
    std::vector<float> Ps[DECOR_MAX_PRIMS];
    std::vector<uint32_t> Is[DECOR_MAX_PRIMS];
    bool positionsRead[DECOR_MAX_PRIMS] = {}, indicesRead[DECOR_MAX_PRIMS] = {};
    for (int pi = 0; pi < prims; pi++) {
        const tinygltf::Primitive& p = mesh.primitives[pi];
        const int pos = attr(p, "POSITION");
        if (pos < 0 || p.indices < 0 || pos >= static_cast<int>(g.accessors.size())) {
            decor_warn("primitive missing POSITION/indices", path);
            return 0;
        }
        // This sum feeds the trace line alone; the arrays are sized from the triangle count.
        vtx += accessorCount(g, pos);
        // Counted from what the buffers hold, so a claimed count cannot size the arrays below; an
        // unreadable index list fails the model in the second pass.
        indicesRead[pi] = readIndices(g, p.indices, Is[pi]);
        if (indicesRead[pi]) tri += static_cast<int64_t>(Is[pi].size() / 3);
        const tinygltf::Accessor& a = g.accessors[pos];
        for (double v : a.minValues) extent = std::fmax(extent, std::fabs(v));
        for (double v : a.maxValues) extent = std::fmax(extent, std::fabs(v));
        // A missing or wrong min/max must not let coordinates wrap: the positions themselves count too.
        positionsRead[pi] = readFloats(g, pos, 3, Ps[pi]);
        if (positionsRead[pi])
            for (float v : Ps[pi])
                if (std::isfinite(v)) extent = std::fmax(extent, std::fabs(static_cast<double>(v)));
    }
    // A model with all its points at the origin, or an infinite bound in the file, would otherwise
    // give a scale that is infinite or zero.
    if (!(extent > 0) || !std::isfinite(extent)) extent = 1;
    // One scale for all primitives and axes keeps the proportions. With an extent of 250, a
    // coordinate of 250 lands on DECOR_QUANT_RANGE and one of 125 on half of it.
    m->quant = static_cast<float>(DECOR_QUANT_RANGE / extent);
    if (traceOn())
        std::fprintf(stderr, "[DECOR-LOAD] %s ext=%f vquant=%f vtx=%d tri=%d\n", path, extent, m->quant,
                     static_cast<int>(vtx), static_cast<int>(tri));

    // Room for one part-filled segment per primitive and one full segment per five triangles: 2
    // primitives with 100 triangles give 2 + 20 + 1 = 23.
    const size_t segCap = static_cast<size_t>(prims + tri / 5 + 1);
    // In the worst case no vertex is shared and each triangle adds three. The extra element keeps
    // the request above zero for a model without triangles.
    m->vertices = static_cast<GfxVertex*>(std::calloc(static_cast<size_t>(3 * tri + 1), sizeof(GfxVertex)));
    m->segments = static_cast<DecorSegment*>(std::calloc(segCap, sizeof(DecorSegment)));
    m->triangles = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(3 * tri + 1), 1));
    if (!m->vertices || !m->segments || !m->triangles) {
        decor_warn("out of memory", path);
        return 0;
    }
    int32_t nv = 0, nt = 0, ns = 0;
    std::vector<float> T, C;
    std::vector<int16_t> slot;
    for (int pi = 0; pi < prims; pi++) {
        const tinygltf::Primitive& p = mesh.primitives[pi];
        const int pos = attr(p, "POSITION");
        if (accessorCount(g, pos) > DECOR_MAX_PRIM_VERTICES) {
            decor_warn("primitive exceeds 64k vertices; skipped", path);
            continue;
        }
        const int tc = texcoordAttr(p), col = attr(p, "COLOR_0");
        const std::vector<float>& P = Ps[pi];
        const std::vector<uint32_t>& I = Is[pi];
        // Unreadable texture coordinates fail the model, whereas absent ones become zeros below
        // and unreadable colours become white.
        if (!positionsRead[pi] || (tc >= 0 && !readFloats(g, tc, 2, T))) {
            decor_warn("attribute read failed", path);
            return 0;
        }
        const size_t vc = P.size() / 3;
        // T is shared between primitives, so it has to be overwritten here or the previous
        // primitive's coordinates would show through.
        if (tc < 0 || T.size() != vc * 2) T.assign(vc * 2, 0.0f);
        const bool colours = col >= 0 && readFloats(g, col, 3, C) && C.size() == vc * 3;
        if (!indicesRead[pi]) {
            decor_warn("attribute read failed", path);
            return 0;
        }
        bool inRange = true;
        // The indices address slot and P directly further down, so they must be checked before the
        // loop over triangles.
        for (uint32_t ix : I) inRange = inRange && ix < vc;
        if (!inRange) {
            decor_warn("primitive index out of range; skipped", path);
            continue;
        }
        // The texture comes last because it takes arena space and a slot; a primitive skipped by
        // the tests above has used neither.
        if (m->batchCount >= DECOR_MAX_PRIMS || !loadClassicTexture(path, g, p, m)) {
            decor_warn("primitive has no usable texture; skipped", path);
            continue;
        }
        DecorBatch& b = m->batches[m->batchCount];
        b = DecorBatch{m->textureCount - 1, cutoutOf(g, p) ? 1 : 0, m->segments + ns, 0};
        const DecorTexture& tex = m->textures[b.texture];
        // Gives each source vertex its place in the open segment, or -1 while it has none there.
        slot.assign(vc, -1);
        int16_t used[DECOR_SEGMENT_VERTICES];
        DecorSegment* seg = nullptr;
        const size_t triCount = I.size() / 3;
        for (size_t t = 0; t < triCount; t++) {
            const uint32_t* c = &I[t * 3];
            int fresh = 0;
            // Counts the vertices this triangle would add. A corner repeated within the triangle
            // counts once: indices 5, 5, 6 with neither loaded make 2.
            for (int k = 0; k < 3; k++)
                if (!seg || slot[c[k]] < 0) {
                    bool dup = false;
                    for (int j = 0; j < k; j++) dup = dup || c[j] == c[k];
                    fresh += dup ? 0 : 1;
                }
            // A triangle's corners must all lie in one segment. With a limit of 16 and 15 places
            // taken, a triangle with two new corners opens another segment, and corners it shares
            // with the old one are stored again.
            if (!seg || seg->vertexCount + fresh > DECOR_SEGMENT_VERTICES) {
                if (seg)
                    for (int j = 0; j < seg->vertexCount; j++) slot[used[j]] = -1;
                if (static_cast<size_t>(ns) >= segCap) break; // cannot happen: each full segment holds 5+
                // Segments are taken in order from the shared array, and each starts at the next
                // free vertex and triangle, so a batch's segments lie side by side as b.segments
                // expects.
                seg = &m->segments[ns++];
                *seg = DecorSegment{m->vertices + nv, 0, m->triangles + 3 * nt, 0};
                b.segmentCount++;
            }
            for (int k = 0; k < 3; k++) {
                const uint32_t s = c[k];
                if (slot[s] < 0) {
                    GfxVertex& v = m->vertices[nv++];
                    v.x = nearestS16(static_cast<double>(P[s * 3]) * m->quant);
                    v.y = nearestS16(static_cast<double>(P[s * 3 + 1]) * m->quant);
                    v.z = nearestS16(static_cast<double>(P[s * 3 + 2]) * m->quant);
                    v.flag = 0;
                    // Texture coordinates become texels with five fraction bits: on a texture 64
                    // wide, 0.5 gives 64 * 0.5 * 32 = 1024. A coordinate of 16 would reach 32768
                    // and is held at 32767.
                    v.s = nearestS16(static_cast<double>(tex.width) * T[s * 2] * 32);
                    v.t = nearestS16(static_cast<double>(tex.height) * T[s * 2 + 1] * 32);
                    for (int j = 0; j < 3; j++) v.cn[j] = colours ? nearestByte(C[s * 3 + j] * 255.0) : 255;
                    v.cn[3] = 255;
                    used[seg->vertexCount] = static_cast<int16_t>(s);
                    slot[s] = static_cast<int16_t>(seg->vertexCount++);
                }
                // The stored byte is a place within the segment, not an index into the model's
                // whole vertex array.
                m->triangles[3 * nt + k] = static_cast<uint8_t>(slot[s]);
            }
            nt++;
            seg->triangleCount++;
        }
        if (seg)
            for (int j = 0; j < seg->vertexCount; j++) slot[used[j]] = -1;
        if (traceOn())
            for (int si = 0; si < b.segmentCount; si++) {
                const DecorSegment& s = b.segments[si];
                int maxIdx = 0;
                for (int j = 0; j < 3 * s.triangleCount; j++) maxIdx = s.triangles[j] > maxIdx ? s.triangles[j] : maxIdx;
                std::fprintf(stderr,
                             "[DECOR-BATCH] prim=%d cutout=%d batch=%d verts@+%ld vcount=%d tcount=%d max_idx=%d "
                             "v0_ob=(%d,%d,%d)\n",
                             pi, b.cutout, m->batchCount, static_cast<long>(s.vertices - m->vertices), s.vertexCount,
                             s.triangleCount, maxIdx, s.vertices[0].x, s.vertices[0].y, s.vertices[0].z);
            }
        m->batchCount++;
    }
    m->vertexTotal = nv;
    m->triangleTotal = nt;
    // Three vertices of 16 bytes per triangle, which is the reserved range and not just the part
    // in use. freeModel needs the same figure to unregister it, so it is kept in the model.
    m->vertexBytes = tri * 48;
    if (m->vertexBytes > 0) gfx_register_pc_vertex_region(m->vertices, static_cast<size_t>(m->vertexBytes));
    if (m->batchCount == 0) {
        decor_warn("model has no drawable primitives", path);
        return 0;
    }
    return 1;
}

// Serves both kinds of model and half-built ones: pointers that were never set are null, and
// vertexBytes stays 0 until the vertex range is registered. The slot ends up empty, so a second
// call does nothing.
void freeModel(DecorModel* m) {
    // Texture pixels live in the arena, released with the whole set.
    for (int i = 0; i < m->meshCount; i++) {
        std::free(m->meshes[i].vertices);
        std::free(m->meshes[i].indices);
        std::free(m->meshes[i].pixels);
    }
    std::free(m->segments);
    std::free(m->triangles);
    // The renderer forgets the vertex array before it goes, so a stage change leaves no stale source.
    if (m->vertices && m->vertexBytes > 0)
        gfx_unregister_pc_vertex_region(m->vertices, static_cast<size_t>(m->vertexBytes));
    std::free(m->vertices);
    *m = DecorModel{};
}

} // namespace

void decor_warn(const char* message, const char* detail) { std::fprintf(stderr, "[DECOR] WARN %s: %s\n", message, detail); }

// Fills a slot whose name and modern flag the caller has already set and whose other fields are
// empty. Returns 1 on success; on failure whatever was built is released again.
int32_t decor_load_model(const char* path, DecorModel* m) {
    if (!s_root[0]) {
        // Without a set being loaded the model's own folder bounds what it may read.
        const char* slash = std::strrchr(path, '/');
        // "props/crate.glb" gives the folder "props", and a bare "crate.glb" gives ".". The inner
        // call then finds the folder set and does the loading.
        std::snprintf(s_root, sizeof s_root, "%.*s", slash ? static_cast<int>(slash - path) : 1, slash ? path : ".");
        const int32_t r = decor_load_model(path, m);
        s_root[0] = 0;
        return r;
    }
    tinygltf::Model g;
    // Cleared for each model, so that an earlier model's read error does not silence this one's
    // parse warning.
    s_unreadableWarned = false;
    if (!insideRoot(path) || !parseModel(path, g)) {
        if (!s_unreadableWarned) decor_warn("glb parse failed", path);
        return 0;
    }
    if (g.meshes.empty()) {
        decor_warn("glb has no mesh", path);
        return 0;
    }
    // Remembered so that a failure can hand back the texels of textures converted before it.
    const size_t texelsBefore = s_texelsUsed;
    const int32_t ok = m->modern ? loadModern(path, g, m) : loadClassic(path, g, m);
    if (!ok) {
        s_texelsUsed = texelsBefore; // a failed model's textures were the last taken
        // A failed model leaves its slot free but keeps its name and flag for the caller's next use.
        char name[sizeof m->name];
        std::memcpy(name, m->name, sizeof name);
        const int32_t modern = m->modern;
        freeModel(m);
        std::memcpy(m->name, name, sizeof name);
        m->modern = modern;
    }
    return ok;
}

// Resets the one arena that classic textures share, so only one loaded level can exist at a time;
// freeing a second would let its texels be overwritten.
void decorAssetsFree(DecorLevel* level) {
    for (int i = 0; i < level->modelCount && i < DECOR_MAX_MODELS; i++) freeModel(&level->models[i]);
    std::memset(level, 0, sizeof *level);
    s_texelsUsed = 0;
}

// Returns 1 only if something was placed. After a 0 the level may still hold models that no line
// placed, so it needs decorAssetsFree all the same.
int32_t decorAssetsLoadLevel(const char* directory, const char* slug, DecorLevel* level) {
    char path[DECOR_LINE_CAPACITY];
    std::snprintf(path, sizeof path, "%s/%s.decor.txt", directory, slug);
    FILE* f = platformOpenRegularFile(path, "r");
    if (!f) {
        // No set for the stage is the usual case and says nothing; one there that cannot be read says why.
        if (errno != ENOENT) warnUnreadable(path, platformOpenRegularFileReason(errno));
        return 0;
    }
    // Holds for the whole set, so a model in a subfolder may use files elsewhere in the set's
    // folder. It is cleared after the loop.
    std::snprintf(s_root, sizeof s_root, "%s", directory);
    char line[DECOR_LINE_CAPACITY];
    while (std::fgets(line, sizeof line, f)) {
        if (line[0] == '\n' || line[0] == '\r' || line[0] == '#') continue;
        char key[16];
        if (std::sscanf(line, "%15s", key) != 1) continue;
        if (std::strcmp(key, "model") == 0) {
            if (level->modelCount >= DECOR_MAX_MODELS) {
                decor_warn("too many models; extra ignored", path);
                continue;
            }
            char name[32], file[960], option[16] = "";
            // The skipped keyword does not count as a conversion, so 2 means a name and a file,
            // and the third word is optional. Words end at blanks, so a file name cannot contain a
            // space.
            if (std::sscanf(line, "%*s %31s %959s %15s", name, file, option) < 2) {
                decor_warn("bad model line", line);
                continue;
            }
            DecorModel* m = &level->models[level->modelCount];
            *m = DecorModel{};
            std::memcpy(m->name, name, sizeof name);
            // Any other third word, or none, selects the classic form.
            m->modern = std::strcmp(option, "modern") == 0;
            char modelPath[DECOR_LINE_CAPACITY];
            std::snprintf(modelPath, sizeof modelPath, "%s/%s", directory, file);
            if (!relativeNameAllowed(file) || !insideRoot(modelPath)) {
                char resolved[PATH_MAX];
                // Separates the two reasons for a refusal: an acceptable name that does not
                // resolve is reported as a failed load, anything else as a path outside the
                // folder.
                if (relativeNameAllowed(file) && !realpath(modelPath, resolved)) {
                    decor_warn("glb parse failed", modelPath);
                } else {
                    decor_warn("path outside the decor folder; refused", modelPath);
                }
                *m = DecorModel{};
                continue;
            }
            // The count goes up only on success, so the next model line reuses a failed slot and
            // place lines cannot find it.
            if (decor_load_model(modelPath, m)) {
                level->modelCount++;
            } else {
                *m = DecorModel{};
            }
        } else if (std::strcmp(key, "place") == 0) {
            char name[32];
            DecorInstance in{};
            // Six values are needed, the name and five numbers: "place crate 100 0 -50 90 1.5"
            // sets the position, a yaw of 90 and a scale of 1.5.
            if (std::sscanf(line, "%*s %31s %f %f %f %f %f", name, &in.x, &in.y, &in.z, &in.yaw, &in.scale) != 6) {
                decor_warn("bad place line", line);
                continue;
            }
            // Searches only the models read so far, so a place line must follow its model line. If
            // two models share a name, the later one is used.
            int found = -1;
            for (int i = 0; i < level->modelCount; i++)
                if (std::strcmp(level->models[i].name, name) == 0) found = i;
            if (found < 0) {
                decor_warn("place references unknown model", name);
                continue;
            }
            if (level->instanceCount >= DECOR_MAX_INSTANCES) {
                decor_warn("too many instances; extra ignored", path);
                continue;
            }
            in.model = found;
            level->instances[level->instanceCount++] = in;
            // Summed wide and held at the largest count: many large models placed often must not wrap.
            const int64_t total = int64_t(level->triangleTotal) + level->models[found].triangleTotal;
            level->triangleTotal = total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
        }
    }
    std::fclose(f);
    s_root[0] = 0;
    std::fprintf(stderr, "[DECOR] %s: %d model(s), %d instance(s), %d triangles/frame\n", path, level->modelCount,
                 level->instanceCount, level->triangleTotal);
    return level->instanceCount > 0 ? 1 : 0;
}
