// decor_models.h -- writes small glTF/GLB models and PNG textures for the decor tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct DecorPrimSpec {
    std::vector<float> positions; // x, y, z per vertex
    std::vector<float> uvs;       // u, v per vertex (empty: none)
    std::vector<float> colours;   // r, g, b, a per vertex (empty: none)
    std::vector<uint16_t> indices;
    std::string textureUri; // empty: no material
    bool cutout = false;
};

enum class DecorFileKind { GltfExternalBin, GltfDataUri, Glb };

// Writes the model (one mesh holding the primitives); false when the writer fails.
bool writeDecorModel(const std::string& path, const std::vector<DecorPrimSpec>& prims, DecorFileKind kind);
// A w x h PNG of one colour (RGBA).
bool writeDecorPng(const std::string& path, int w, int h, uint32_t rgba);

// n unconnected triangles (3n vertices, indices 0..3n-1) with a texture.
DecorPrimSpec decorSeparateTriangles(int n, const std::string& textureUri);
// A strip of n vertices (n - 2 triangles sharing vertices) with a texture.
DecorPrimSpec decorStrip(int n, const std::string& textureUri);
// A square of side 2 standing on the origin (x -1..1, y 0..2, z 0), both faces drawn (four triangles).
DecorPrimSpec decorPanel(const std::string& textureUri);

} // namespace testsupport
