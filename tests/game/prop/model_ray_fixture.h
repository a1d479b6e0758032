// model_ray_fixture.h -- models for the shot and ray tests, built node by node over one buffer of
// console vertices and lists, with render matrices the tests write themselves.
#pragma once
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "formats/big_endian.h"
#include "formats/gfx_qzo_command.h"
#include "formats/model_format.h"
#include "game/model/model.h"

namespace proptest {

// One file-like buffer holding vertices and lists, laid out by the test.
struct Bytes {
    std::vector<uint8_t> b;
    size_t vertex(int16_t x, int16_t y, int16_t z) {
        const size_t at = b.size();
        b.resize(at + 16);
        bigendian::write16(&b[at], uint16_t(x));
        bigendian::write16(&b[at + 2], uint16_t(y));
        bigendian::write16(&b[at + 4], uint16_t(z));
        return at;
    }
    size_t cmd(uint32_t w0, uint32_t w1) {
        const size_t at = b.size();
        b.resize(at + 8);
        bigendian::write32(&b[at], w0);
        bigendian::write32(&b[at + 4], w1);
        return at;
    }
    // A load of `count` vertices from byte `offset` of the vertex block into slots from `first`.
    size_t load(uint32_t offset, uint32_t count, uint32_t first = 0) {
        return cmd(uint32_t(G_VTX) << 24 | (count - 1) << 20 | first << 16 | count * 16, 0x05000000u | offset);
    }
    size_t tri1(uint32_t a, uint32_t b2, uint32_t c) { return cmd(uint32_t(G_TRI1) << 24, a * 10 << 16 | b2 * 10 << 8 | c * 10); }
    // Four triangles, each three slots.
    size_t tri4(const uint32_t t[4][3]) {
        uint32_t w0 = uint32_t(G_TRI4) << 24, w1 = 0;
        for (int k = 0; k < 4; ++k) {
            w1 |= t[k][0] << (8 * k) | t[k][1] << (8 * k + 4);
            w0 |= t[k][2] << (4 * k);
        }
        return cmd(w0, w1);
    }
    size_t texture(uint32_t n) { return cmd(uint32_t(G_SETTEX) << 24, n); }
    size_t end() { return cmd(uint32_t(G_ENDDL) << 24, 0); }
    std::span<const uint8_t> from(size_t at) const { return {b.data() + at, b.size() - at}; }
    std::span<const uint8_t> range(size_t at, size_t n) const { return {b.data() + at, n}; }
};

// A square quad of two triangles at depth z over x, y in [lo, hi], four vertices from the current end.
inline size_t quad(Bytes& f, int16_t lo, int16_t hi, int16_t z) {
    const size_t at = f.vertex(lo, lo, z);
    f.vertex(hi, lo, z);
    f.vertex(hi, hi, z);
    f.vertex(lo, hi, z);
    return at;
}

struct TestModel {
    Bytes file;
    ModelFileHeader header{};
    ModelInstance inst{};
    std::vector<Mtxf> mtx;
    ModelNode root{};
    ModelNodeHeaderRecord rootRec{};
    std::vector<std::unique_ptr<ModelNode>> nodes;
    std::vector<std::unique_ptr<ModelNodeDlRecord>> dls;
    std::vector<std::unique_ptr<ModelNodeDlCollisionRecord>> cols;
    std::vector<std::unique_ptr<ModelNodeGroupRecord>> groups;
    std::vector<std::unique_ptr<ModelNodeBboxRecord>> boxes;

    explicit TestModel(int matrices) : mtx(size_t(matrices)) {
        for (Mtxf& m : mtx) {
            std::memset(&m, 0, sizeof m);
            m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
        }
        root.type = MODELNODE_HEADER;
        root.data = &rootRec;
        rootRec.matrix = 0;
        header.root = &root;
        header.renderPosCount = matrices;
        header.matrixCount = int16_t(matrices);
        inst.header = &header;
        inst.renderPos = mtx.data();
    }
    void finish() {
        header.fileData = file.b.data();
        header.fileSize = file.b.size();
    }
    void link(ModelNode* parent, ModelNode* n) {
        n->parent = parent;
        if (!parent->child) {
            parent->child = n;
            return;
        }
        ModelNode* last = parent->child;
        while (last->next) last = last->next;
        last->next = n;
        n->prev = last;
    }
    // A node of the type over its record, kept with the model's other records of that kind.
    template <class R>
    ModelNode* add(ModelNode* parent, uint16_t type, std::unique_ptr<R> r, std::vector<std::unique_ptr<R>>& keep) {
        auto n = std::make_unique<ModelNode>();
        n->type = type;
        n->data = r.get();
        link(parent, n.get());
        keep.push_back(std::move(r));
        nodes.push_back(std::move(n));
        return nodes.back().get();
    }
    ModelNode* group(ModelNode* parent, int16_t matrix) {
        auto r = std::make_unique<ModelNodeGroupRecord>();
        r->mainMatrix = matrix;
        return add(parent, MODELNODE_GROUP, std::move(r), groups);
    }
    ModelNode* box(ModelNode* parent, int32_t part, const float b[6]) {
        return add(parent, MODELNODE_BBOX,
                   std::make_unique<ModelNodeBboxRecord>(ModelNodeBboxRecord{part, b[0], b[1], b[2], b[3], b[4], b[5]}),
                   boxes);
    }
    // Offsets into `file`, turned into pointers once the file is complete.
    ModelNode* dl(ModelNode* parent, size_t list, size_t second = SIZE_MAX) {
        auto r = std::make_unique<ModelNodeDlRecord>();
        r->primary = reinterpret_cast<void*>(list);
        r->secondary = second == SIZE_MAX ? nullptr : reinterpret_cast<void*>(second);
        return add(parent, MODELNODE_DL, std::move(r), dls);
    }
    ModelNode* col(ModelNode* parent, size_t list, size_t vtx, int16_t count) {
        auto r = std::make_unique<ModelNodeDlCollisionRecord>();
        r->gdl = reinterpret_cast<void*>(list);
        r->vtx = reinterpret_cast<void*>(vtx);
        r->vertexCount = count;
        return add(parent, MODELNODE_DLCOLLISION, std::move(r), cols);
    }
    void resolve() {
        finish();
        uint8_t* base = file.b.data();
        for (auto& r : dls) {
            r->primary = base + reinterpret_cast<size_t>(r->primary);
            if (r->secondary) r->secondary = base + reinterpret_cast<size_t>(r->secondary);
            r->fileBase = base;
        }
        for (auto& r : cols) {
            r->gdl = base + reinterpret_cast<size_t>(r->gdl);
            r->vtx = base + reinterpret_cast<size_t>(r->vtx);
        }
    }
};

// A list drawing one quad of the file's vertices at `vtxOffset`, optionally after a texture.
inline size_t quadList(Bytes& f, size_t vtxOffset, int texture = -1) {
    const size_t at = f.b.size();
    f.load(uint32_t(vtxOffset), 4);
    if (texture >= 0) f.texture(uint32_t(texture));
    f.tri1(0, 1, 2);
    f.tri1(0, 2, 3);
    f.end();
    return at;
}

} // namespace proptest
