// gfx_texture_cache.cpp -- the uploaded-texture cache: hashed lookup, recency list, eviction and
// deletions by source image or palette address.
#include "renderer/gfx_texture_cache.h"

#include <cstring>

#include "renderer/gfx_backend_api.h"
#include "renderer/gfx_state.h"

// Maps texture keys to backend textures through a fixed pool of nodes. A node in use sits in one
// hash chain and in the recency list, while the index of an unused one waits on free_stack. A
// lookup binds the matching node, or takes a free one, evicting the least recently used if none is
// left, and hands it back through created. Removal also clears the node from rendering_state, so
// that no unit keeps pointing at a reused node. gfx_texture_cache_init has to run before the first
// lookup.
GfxTextureCache gfx_texture_cache;

namespace {

GfxTextureCache& C = gfx_texture_cache;

// Not every key field is mixed in; fmt, siz and rows, for instance, are told apart only by
// keysEqual. The mask gives buckets 0 to 1023.
uint32_t bucketOf(const GfxTextureKey& k) {
    const uint64_t h = (k.key >> 5) ^ (k.base_key >> 9) ^ k.decode_size ^ (k.palette_a >> 4) ^ (k.palette_b >> 7) ^
                       (static_cast<uint64_t>(k.render_line) << 1) ^ (static_cast<uint64_t>(k.decode_line) << 3) ^
                       (static_cast<uint64_t>(k.texels_per_row) << 5);
    return static_cast<uint32_t>(h & 0x3FF);
}

// A field added to the key has to be compared here too, or two different images would share one
// texture.
bool keysEqual(const GfxTextureKey& a, const GfxTextureKey& b) {
    return a.key == b.key && a.base_key == b.base_key && a.fmt == b.fmt && a.siz == b.siz &&
           a.palette_number == b.palette_number && a.tlut_code == b.tlut_code && a.decode_size == b.decode_size &&
           a.render_line == b.render_line && a.decode_line == b.decode_line && a.texels_per_row == b.texels_per_row &&
           a.rows == b.rows && a.palette_a == b.palette_a && a.palette_b == b.palette_b;
}

// Both units are checked because one node can be bound on both. textures_changed marks the unit as
// needing its texture chosen again.
void unbind(GfxTextureCacheNode* n) {
    for (int u = 0; u < 2; ++u) {
        if (rendering_state.texture_nodes[u] != n) continue;
        if (rendering_state.texture_ids[u] != 0 && gfx_rapi) gfx_rapi->select_texture(u, 0);
        rendering_state.texture_nodes[u] = nullptr;
        rendering_state.texture_ids[u] = 0;
        rendering_state.sampler_linear[u] = rendering_state.sampler_cms[u] = rendering_state.sampler_cmt[u] = 0;
        zlu.textures_changed[u] = 1;
    }
}

// Links are pool indexes, with -1 for no neighbour. The node must be in the list: with both links
// already -1, this would set both list ends to -1 and lose the other nodes.
void listUnlink(GfxTextureCacheNode* n) {
    if (n->lru_prev >= 0) C.nodes[n->lru_prev].lru_next = n->lru_next;
    else C.mru_index = n->lru_next;
    if (n->lru_next >= 0) C.nodes[n->lru_next].lru_prev = n->lru_prev;
    else C.lru_index = n->lru_prev;
    n->lru_prev = n->lru_next = -1;
}

void listPushFront(GfxTextureCacheNode* n) {
    n->lru_prev = -1;
    n->lru_next = C.mru_index;
    if (C.mru_index >= 0) C.nodes[C.mru_index].lru_prev = n->node_index;
    C.mru_index = n->node_index;
    if (C.lru_index < 0) C.lru_index = n->node_index;
}

// The order matters: tex_hash_remove finds the bucket from n->key, so the key is cleared only
// afterwards. There is no flush here; that is left to the callers.
void removeNode(GfxTextureCacheNode* n) {
    unbind(n);
    listUnlink(n);
    tex_hash_remove(n);
    if (n->texture_id != 0 && gfx_rapi) gfx_rapi->delete_texture(n->texture_id);
    n->key = GfxTextureKey{};
    n->texture_id = 0;
    n->sampler_cms = n->sampler_cmt = n->sampler_linear = 0;
    n->in_use = n->stale = 0;
    n->content = 0;
    n->next_in_bucket = nullptr;
    // A node may be returned only once, or two later lookups would get the same index; callers
    // therefore check in_use first.
    C.free_stack[C.free_count++] = n->node_index;
    C.count--;
}

void bindOnUnit(int unit, GfxTextureCacheNode* n) {
    if (gfx_rapi) gfx_rapi->select_texture(unit, n->texture_id);
    rendering_state.texture_ids[unit] = n->texture_id;
    rendering_state.texture_nodes[unit] = n;
}

} // namespace

void gfx_texture_cache_init() {
    std::memset(&C, 0, sizeof(C));
    // 0 is a valid node index, so the empty list needs -1 after the memset.
    C.mru_index = C.lru_index = -1;
    for (int i = 0; i < GFX_TEXTURE_CACHE_SIZE; ++i) {
        C.nodes[i].lru_prev = C.nodes[i].lru_next = -1;
        C.nodes[i].node_index = i;
        // Filled in reverse, so the first node popped is node 0.
        C.free_stack[i] = GFX_TEXTURE_CACHE_SIZE - 1 - i;
    }
    C.free_count = GFX_TEXTURE_CACHE_SIZE;
}

void gfx_texture_cache_clear_all() {
    for (auto& n : C.nodes) {
        if (!n.in_use) continue;
        unbind(&n);
        if (n.texture_id != 0 && gfx_rapi) gfx_rapi->delete_texture(n.texture_id);
    }
    // Rebuilding everything at once replaces unlinking node by node. The backend textures must
    // already be deleted, as init forgets their ids.
    gfx_texture_cache_init();
}

void tex_hash_remove(GfxTextureCacheNode* node) {
    // Walking the links themselves lets the chain's head and its later nodes be removed in the
    // same way. A node that is not found changes nothing.
    GfxTextureCacheNode** link = &C.buckets[bucketOf(node->key)];
    while (*link) {
        if (*link == node) {
            *link = node->next_in_bucket;
            node->next_in_bucket = nullptr;
            return;
        }
        link = &(*link)->next_in_bucket;
    }
}

void gfx_texture_cache_discard_node(GfxTextureCacheNode* node) {
    if (node && node->in_use) removeNode(node);
}

bool gfx_texture_cache_drop(const GfxTextureKey& key, int keep_unit) {
    for (GfxTextureCacheNode* n = C.buckets[bucketOf(key)]; n; n = n->next_in_bucket) {
        if (!n->in_use || !keysEqual(n->key, key)) continue;
        // A texture bound on keep_unit is left alone and reported as not dropped; a keep_unit such
        // as -1 turns this exception off.
        if (keep_unit >= 0 && keep_unit < 2 && rendering_state.texture_nodes[keep_unit] == n) return false;
        gfx_flush();
        removeNode(n);
        return true;
    }
    return false;
}

bool gfx_texture_cache_match_texture_key(const GfxTextureCacheNode* node, uint64_t base_key) {
    return node->key.base_key == base_key;
}

bool gfx_texture_cache_match_palette_addr(const GfxTextureCacheNode* node, uint64_t addr) {
    return node->key.palette_a == addr || node->key.palette_b == addr;
}

// The flush happens once, before the first removal, and not at all when nothing matches. The loop
// runs over the pool, so removals do not disturb it.
void gfx_texture_cache_delete_matching(GfxTextureCacheMatch match, uint64_t value) {
    bool flushed = false;
    for (auto& n : C.nodes) {
        if (!n.in_use || !match(&n, value)) continue;
        if (!flushed) {
            gfx_flush();
            flushed = true;
        }
        removeNode(&n);
    }
}

// Loads come every frame for images drawn every frame (the counters' digits): deleting their textures
// each time had them made and uploaded again every frame, so a load only marks them for a check.
void gfx_texture_cache_mark_stale(GfxTextureCacheMatch match, uint64_t value) {
    for (auto& n : C.nodes)
        if (n.in_use && match(&n, value)) n.stale = 1;
}

// Returns true on a hit, with *created null, and false when a new node was made. A hit does not
// clear stale, so the caller has to look at the bound node's flag itself.
bool gfx_texture_cache_lookup_or_insert(int unit, const GfxTextureKey& key, GfxTextureCacheNode** created) {
    *created = nullptr;
    const uint32_t b = bucketOf(key);
    for (GfxTextureCacheNode* n = C.buckets[b]; n; n = n->next_in_bucket) {
        if (!n->in_use || !keysEqual(n->key, key)) continue;
        listUnlink(n);
        listPushFront(n);
        bindOnUnit(unit, n);
        return true;
    }
    // Eviction puts one index back on free_stack, which the pop below then takes.
    if (C.free_count == 0) {
        gfx_flush();
        if (C.lru_index >= 0) removeNode(&C.nodes[C.lru_index]);
        else gfx_texture_cache_clear_all();
    }
    GfxTextureCacheNode* n = &C.nodes[C.free_stack[--C.free_count]];
    n->texture_id = gfx_rapi ? gfx_rapi->new_texture() : 0;
    n->key = key;
    n->sampler_cms = n->sampler_cmt = n->sampler_linear = 0;
    n->in_use = 1;
    n->stale = 0;
    n->content = 0;
    // The chain head is read only now because eviction may have removed a node from this same
    // bucket.
    n->next_in_bucket = C.buckets[b];
    C.buckets[b] = n;
    listPushFront(n);
    C.count++;
    if (gfx_rapi) gfx_rapi->select_texture(unit, n->texture_id);
    rendering_state.texture_ids[unit] = n->texture_id;
    if (gfx_rapi) gfx_rapi->set_sampler_parameters(unit, false, 0, 0);
    // The record mirrors the values just sent for the new texture.
    rendering_state.sampler_linear[unit] = rendering_state.sampler_cms[unit] = rendering_state.sampler_cmt[unit] = 0;
    rendering_state.texture_nodes[unit] = n;
    *created = n;
    return false;
}
