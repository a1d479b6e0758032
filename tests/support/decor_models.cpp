// decor_models.cpp -- glTF/GLB and PNG writers for the decor tests.
#include "support/decor_models.h"

#include <tiny_gltf.h>

#include <stb_image_write.h>

#include <cstring>

namespace testsupport {
namespace {

// Turns lists of primitive specs into a one-mesh glTF or GLB scene, and writes single-colour PNGs
// for such models to use as textures. The spec builders at the end supply small geometry, the
// model writer packs it, and the accessor helper here appends each array to buffer 0 and returns
// the index a primitive refers to it by. Buffer 0 must therefore exist before the first accessor
// is added.
template <typename T>
int addAccessor(tinygltf::Model& m, const std::vector<T>& data, int type, int componentType, int target, bool minMax,
                int comps) {
    tinygltf::Buffer& buf = m.buffers[0];
    while (buf.data.size() % 4) buf.data.push_back(0);
    tinygltf::BufferView view;
    view.buffer = 0;
    // Taken after the padding, so every view starts on a multiple of 4: after three 16-bit indices
    // (6 bytes) the next one starts at 8.
    view.byteOffset = buf.data.size();
    view.byteLength = data.size() * sizeof(T);
    view.target = target;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    buf.data.insert(buf.data.end(), bytes, bytes + view.byteLength);
    m.bufferViews.push_back(view);
    tinygltf::Accessor a;
    a.bufferView = static_cast<int>(m.bufferViews.size() - 1);
    a.componentType = componentType;
    a.type = type;
    // Counts whole elements, not numbers: 12 floats at 3 per position give 4.
    a.count = data.size() / static_cast<size_t>(comps);
    // glTF requires bounds on POSITION accessors. An empty array gets none, as the ±1e30 starting
    // values would be left in the file.
    if (minMax && a.count) {
        a.minValues.assign(comps, 1e30);
        a.maxValues.assign(comps, -1e30);
        for (size_t i = 0; i < data.size(); i++) {
            a.minValues[i % comps] = std::min(a.minValues[i % comps], static_cast<double>(data[i]));
            a.maxValues[i % comps] = std::max(a.maxValues[i % comps], static_cast<double>(data[i]));
        }
    }
    m.accessors.push_back(a);
    return static_cast<int>(m.accessors.size() - 1);
}

} // namespace

bool writeDecorModel(const std::string& path, const std::vector<DecorPrimSpec>& prims, DecorFileKind kind) {
    tinygltf::Model m;
    m.asset.version = "2.0";
    m.buffers.resize(1);
    const size_t slash = path.rfind('/');
    // "out/crate.gltf" gives "crate". With no slash, npos + 1 wraps to 0, so the name starts at
    // the beginning of the path.
    const std::string base = path.substr(slash + 1, path.rfind('.') - slash - 1);
    if (kind == DecorFileKind::GltfExternalBin) m.buffers[0].uri = base + ".bin";
    tinygltf::Mesh mesh;
    for (const DecorPrimSpec& s : prims) {
        tinygltf::Primitive p;
        p.mode = TINYGLTF_MODE_TRIANGLES;
        p.attributes["POSITION"] = addAccessor(m, s.positions, TINYGLTF_TYPE_VEC3, TINYGLTF_COMPONENT_TYPE_FLOAT,
                                               TINYGLTF_TARGET_ARRAY_BUFFER, true, 3);
        if (!s.uvs.empty())
            p.attributes["TEXCOORD_0"] = addAccessor(m, s.uvs, TINYGLTF_TYPE_VEC2, TINYGLTF_COMPONENT_TYPE_FLOAT,
                                                     TINYGLTF_TARGET_ARRAY_BUFFER, false, 2);
        if (!s.colours.empty())
            p.attributes["COLOR_0"] = addAccessor(m, s.colours, TINYGLTF_TYPE_VEC4, TINYGLTF_COMPONENT_TYPE_FLOAT,
                                                  TINYGLTF_TARGET_ARRAY_BUFFER, false, 4);
        // Indices count from the primitive's own first vertex, since each primitive has its own
        // vertex accessors.
        p.indices = addAccessor(m, s.indices, TINYGLTF_TYPE_SCALAR, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                                TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER, false, 1);
        // Each textured primitive gets its own image, texture and material, even when two name the
        // same URI. Without a texture there is no material, and the cutout flag has no effect.
        if (!s.textureUri.empty()) {
            tinygltf::Image img;
            img.uri = s.textureUri;
            m.images.push_back(img);
            tinygltf::Texture tex;
            tex.source = static_cast<int>(m.images.size() - 1);
            m.textures.push_back(tex);
            tinygltf::Material mat;
            mat.pbrMetallicRoughness.baseColorTexture.index = static_cast<int>(m.textures.size() - 1);
            mat.alphaMode = s.cutout ? "MASK" : "OPAQUE";
            m.materials.push_back(mat);
            p.material = static_cast<int>(m.materials.size() - 1);
        }
        mesh.primitives.push_back(p);
    }
    m.meshes.push_back(mesh);
    tinygltf::Node node;
    node.mesh = 0;
    m.nodes.push_back(node);
    tinygltf::Scene scene;
    scene.nodes.push_back(0);
    m.scenes.push_back(scene);
    m.defaultScene = 0;
    tinygltf::TinyGLTF w;
    const bool embed = kind != DecorFileKind::GltfExternalBin;
    // Images are never embedded, so the file keeps just their URIs; the buffer goes to a separate
    // .bin for the external kind alone.
    return w.WriteGltfSceneToFile(&m, path, false, embed, true, kind == DecorFileKind::Glb);
}

// Red is the top byte: 0xFF800040 writes 255, 128, 0, 64.
bool writeDecorPng(const std::string& path, int w, int h, uint32_t rgba) {
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = static_cast<unsigned char>(rgba >> 24);
        px[i + 1] = static_cast<unsigned char>(rgba >> 16);
        px[i + 2] = static_cast<unsigned char>(rgba >> 8);
        px[i + 3] = static_cast<unsigned char>(rgba);
    }
    return stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4) != 0;
}

// No vertex is shared, so n triangles have 3n vertices. Indices are 16-bit, which limits n to
// 21845.
DecorPrimSpec decorSeparateTriangles(int n, const std::string& textureUri) {
    DecorPrimSpec s;
    for (int t = 0; t < n; t++)
        for (int k = 0; k < 3; k++) {
            s.positions.insert(s.positions.end(), {static_cast<float>(t), static_cast<float>(k), 0.5f});
            s.uvs.insert(s.uvs.end(), {0.5f * k, 0.25f});
            s.indices.push_back(static_cast<uint16_t>(3 * t + k));
        }
    s.textureUri = textureUri;
    return s;
}

// Here n counts vertices: 4 give the triangles 0 1 2 and 1 2 3, which share an edge, and fewer
// than 3 give none.
DecorPrimSpec decorStrip(int n, const std::string& textureUri) {
    DecorPrimSpec s;
    for (int i = 0; i < n; i++) {
        s.positions.insert(s.positions.end(), {static_cast<float>(i / 2), static_cast<float>(i % 2), 0});
        s.uvs.insert(s.uvs.end(), {0, 0});
    }
    for (int i = 0; i + 2 < n; i++)
        s.indices.insert(s.indices.end(), {static_cast<uint16_t>(i), static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 2)});
    s.textureUri = textureUri;
    return s;
}

DecorPrimSpec decorPanel(const std::string& textureUri) {
    DecorPrimSpec s;
    s.positions = {-1, 0, 0, 1, 0, 0, 1, 2, 0, -1, 2, 0};
    s.uvs = {0, 1, 1, 1, 1, 0, 0, 0};
    // The first two triangles face +Z; the last two cover the same square with reversed winding,
    // so it has a front and a back on four shared vertices.
    s.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    s.textureUri = textureUri;
    return s;
}

} // namespace testsupport
