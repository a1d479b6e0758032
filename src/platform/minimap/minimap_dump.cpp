// minimap_dump.cpp -- the minimap's JSON dump of the floor cache and the last snapshot, and the one way
// both minimap files are written: kept in memory, written once when the run ends.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/env/switches.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/run_outputs.h"
#include "platform/minimap/minimap_local.h"

namespace {

// Every room line and every pin fits with room to spare, even with the largest floats.
constexpr size_t kDumpBytes = 256 * 1024;
// minimapKeepOutput keeps a pointer into this buffer until the run ends, so it must have static
// storage. Each dump overwrites the previous one, and the file ends up with the last text built.
char s_dump[kDumpBytes];

// The path is copied, but the text is borrowed: its buffer must outlive the entry's pending state.
struct KeptOutput {
    std::string path;
    const char* text = nullptr;
    size_t length = 0;
    bool pending = false;
};
// Indexed by the integer value of MinimapOutput, so a new enumerator needs another element here.
KeptOutput s_kept[2];

// Bounded appends; a text that does not fit marks the builder.
struct JsonText {
    char* buf;
    size_t cap;
    size_t len = 0;
    bool overflow = false;

    // The format attribute counts the hidden object pointer as argument 1, which makes fmt number
    // 2 and the variadic values number 3.
    __attribute__((format(printf, 2, 3))) void add(const char* fmt, ...) {
        if (overflow) return;
        va_list ap;
        va_start(ap, fmt);
        const int n = std::vsnprintf(buf + len, cap - len, fmt, ap);
        va_end(ap);
        // vsnprintf returns the length the full text needs without its terminator, so equality
        // already means a cut. With 10 bytes left, 9 characters fit and 10 do not. len stays put
        // on failure, and later appends return at once.
        if (n < 0 || size_t(n) >= cap - len) {
            overflow = true;
            return;
        }
        // The terminator is not counted, so the next append starts on top of it and the pieces
        // join into one string.
        len += size_t(n);
    }
};

// JSON has no non-finite numbers.
double num(float v) { return std::isfinite(v) ? double(v) : 0.0; }

void addPin(JsonText& t, const MinimapPin& p, bool first) {
    t.add("%s{\"kind\":%d,\"x\":%.3f,\"y\":%.3f,\"z\":%.3f,\"room\":%d,\"status\":%u,\"alpha\":%u,\"icon\":%u,"
          "\"flags\":%u}",
          first ? "" : ", ", p.kind, num(p.x), num(p.y), num(p.z), p.room, p.status, p.alpha, p.icon, p.flags);
}

void addPins(JsonText& t, const char* name, const MinimapPin* pins, int count) {
    t.add("\"%s\":[", name);
    for (int i = 0; i < count; ++i) addPin(t, pins[i], i == 0);
    t.add("]");
}

} // namespace

// Replaces whatever was kept for this output, and touches no file. Calling it every frame costs a
// few assignments, with the disk write left to minimap_write_outputs.
void minimapKeepOutput(MinimapOutput which, const char* path, const char* text, size_t length) {
    KeptOutput& k = s_kept[int(which)];
    if (k.path != path) k.path = path; // the same name every frame: no allocation after the first
    k.text = text;
    k.length = length;
    k.pending = true;
    platformOnRunEnd(minimap_write_outputs);
}

void minimap_write_outputs() {
    for (KeptOutput& k : s_kept) {
        if (!k.pending) continue;
        // Cleared before the write, so a failed write is reported once and not tried again unless
        // new text is kept.
        k.pending = false;
        std::string why;
        if (!platformWriteFileAtomic(k.path.c_str(), k.text, k.length, &why))
            platformOutputFailed("[minimap]", k.path.c_str(), why.c_str());
    }
}

void minimapDumpReset() {
    // Dropping the pending flag along with the pointer means a later minimap_write_outputs skips
    // these entries.
    for (KeptOutput& k : s_kept) k = KeptOutput{};
}

void minimap_write_dump(const MinimapLevelCache& c, bool setupReady, const MinimapSnapshot* snap,
                        int32_t snapshotCount) {
    const char* path = sw::HALVO_MINIMAP_DUMP.text();
    // The switch's text doubles as the output path. When it is not on, nothing is formatted and
    // the kept entry stays as it was.
    if (!port_env_value_on(path)) return;
    JsonText t{s_dump, sizeof s_dump};
    t.add("{\"stage\":%d,\"ready\":%u,\"setup_ready\":%u,\"build_serial\":%u,\"poly_count\":%u,\"poly_capacity\":%u,"
          "\"overflow_count\":%u,\n",
          c.stage, c.ready, setupReady ? 1u : 0u, c.build_serial, c.poly_count, c.poly_capacity, c.overflow_count);
    t.add("\"bbox\":{\"x_min\":%.3f,\"z_min\":%.3f,\"x_max\":%.3f,\"z_max\":%.3f,\"y_min\":%.3f,\"y_max\":%.3f},\n",
          num(c.bbox[0]), num(c.bbox[1]), num(c.bbox[2]), num(c.bbox[3]), num(c.bbox[4]), num(c.bbox[5]));
    t.add("\"rooms\":[");
    bool first = true;
    for (int r = 0; r < MINIMAP_MAX_ROOMS; ++r) {
        const MinimapRoom& m = c.rooms[r];
        // Rooms without polygons are left out, so each object carries its own room number, and the
        // comma depends on `first` rather than on r being 0.
        if (m.poly_count == 0) continue;
        t.add("%s\n{\"room\":%d,\"first_poly\":%u,\"poly_count\":%u,\"x_min\":%.3f,\"z_min\":%.3f,\"x_max\":%.3f,"
              "\"z_max\":%.3f,\"y_min\":%.3f,\"y_max\":%.3f}",
              first ? "" : ",", r, m.first_poly, m.poly_count, num(m.x_min), num(m.z_min), num(m.x_max),
              num(m.z_max), num(m.y_min), num(m.y_max));
        first = false;
    }
    t.add("%s],\n", first ? "" : "\n");
    // Both branches emit the same keys, so a reader can look up the counts and pin arrays without
    // first checking whether a player was recorded.
    if (snap) {
        t.add("\"player\":{\"num\":%d,\"room\":%d,\"tile_id\":%u,\"tile_valid\":%u,\"x\":%.3f,\"y\":%.3f,\"z\":%.3f,"
              "\"theta_deg\":%.3f},\n",
              snap->num, snap->room, snap->tile_id, snap->tile_valid, num(snap->x), num(snap->y), num(snap->z),
              num(snap->heading));
        t.add("\"snapshot_count\":%d,\"objective_count\":%u,\"enemy_count\":%u,\n", snapshotCount,
              snap->objective_count, snap->enemy_count);
        addPins(t, "objectives", snap->objectives, snap->objective_count);
        t.add(",\n");
        addPins(t, "enemies", snap->enemies, snap->enemy_count);
    } else {
        t.add("\"player\":null,\n\"snapshot_count\":%d,\"objective_count\":0,\"enemy_count\":0,\n"
              "\"objectives\":[],\n\"enemies\":[]",
              snapshotCount);
    }
    t.add("}\n");
    if (t.overflow) {
        // Cannot happen with the capacities above; the file still parses.
        t = JsonText{s_dump, sizeof s_dump};
        t.add("{\"overflow\":1}\n");
    }
    minimapKeepOutput(MinimapOutput::dump, path, t.buf, t.len);
}
