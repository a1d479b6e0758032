#!/usr/bin/env python3
"""split_header.py -- moves what no other folder uses out of a module's public header.

    scripts/split_header.py src/game/prop/prop.h [--dry-run]

A name stays public when a product file outside the header's folder (src/, renderer/, launcher/,
tools/, data/) names it, when another header of the folder that is not a local header names it, or
when something that stays public names it. Everything else moves, with its comment, to the folder's
`_local.h`, under the section heading it had; a group of declarations written together moves only as a
whole. Files of the folder, tests, benchmarks and fuzz targets that name a moved declaration include the
local header. Needs universal-ctags.
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PRODUCT = ("src", "renderer", "launcher", "tools", "data")
CONSUMERS = ("src", "tests", "bench", "fuzz")
SECTION = re.compile(r"^// ---- (.*?) ----\s*$")
FORWARD = re.compile(r"^(struct|class|union) \w+;\s*$")
WORD = re.compile(r"[A-Za-z_]\w*")


def tags(path):
    out = subprocess.run(
        ["ctags", "--language-force=c++", "--kinds-c++=+p+x", "--fields=+neK", "-x",
         "--_xformat=%N\t%K\t%n\t%{end}\t%{scope}\t%{scopeKind}", path],
        check=True, capture_output=True, text=True).stdout
    rows = []
    for line in out.splitlines():
        name, kind, start, end, scope, scope_kind = (line.split("\t") + [""] * 6)[:6]
        rows.append((name, kind, int(start), int(end) if end else int(start), scope, scope_kind))
    return rows


def source_files(tops):
    for top in tops:
        for d, _, files in os.walk(os.path.join(ROOT, top)):
            if "/build" in d:
                continue
            for f in files:
                if f.endswith((".h", ".cpp", ".c", ".inc", ".def", ".hpp")):
                    yield os.path.join(d, f)


def words_of(text):
    return set(WORD.findall(re.sub(r"//[^\n]*", "", text)))


def main():
    header = os.path.abspath(sys.argv[1])
    dry = "--dry-run" in sys.argv
    folder = os.path.dirname(header)
    base = os.path.basename(header)[:-2]
    local = os.path.join(folder, base + "_local.h")
    lines = open(header).read().split("\n")

    # Units: top-level declarations with their line ranges (1-based) and the names they declare.
    units = []
    enums = {}
    for name, kind, start, end, scope, scope_kind in tags(header):
        if not scope:
            if kind in ("member", "enumerator", "local", "parameter", "header"):
                continue
            units.append({"names": {name}, "start": start, "end": end, "kind": kind})
            if kind == "enum":
                enums[name] = units[-1]
    for name, kind, start, end, scope, scope_kind in tags(header):
        if kind == "enumerator" and scope in enums:
            src = "\n".join(lines[enums[scope]["start"] - 1:enums[scope]["start"]])
            if "enum class" not in src:
                enums[scope]["names"].add(name)
    # One declaration of several names (`extern int a, b;`) is one unit.
    merged = {}
    for u in units:
        key = (u["start"], u["end"])
        if key in merged:
            merged[key]["names"] |= u["names"]
        else:
            merged[key] = u
    units = list(merged.values())
    units = [u for u in units if not any(o is not u and o["start"] <= u["start"] and u["end"] <= o["end"]
                                         and (o["end"] - o["start"]) > (u["end"] - u["start"])
                                         for o in units)]

    # Blocks: runs of non-blank lines, cut at section headings; a unit belongs to the block it starts in.
    blocks = []
    section = None
    cur = None
    first_code = next(i for i, l in enumerate(lines) if l.startswith("#pragma once")) + 1
    for i in range(first_code, len(lines)):
        l = lines[i]
        m = SECTION.match(l)
        if m:
            section = m.group(1)
            cur = None
            blocks.append({"lines": [i], "section": section, "heading": True, "units": []})
            continue
        if not l.strip():
            cur = None
            continue
        if cur is None:
            cur = {"lines": [], "section": section, "heading": False, "units": []}
            blocks.append(cur)
        cur["lines"].append(i)
    for u in units:
        for b in blocks:
            if u["start"] - 1 in b["lines"]:
                b["units"].append(u)
                # A declaration may run over a blank line; keep its lines together.
                for k in range(u["start"] - 1, u["end"]):
                    if k not in b["lines"]:
                        b["lines"].append(k)
                b["lines"].sort()
                break
    # Within a block, each declaration goes with the comment right above it; declarations that follow
    # one another with no comment between them were written as one group and go together.
    split = []
    for b in blocks:
        if b["heading"] or len(b["units"]) < 2:
            split.append(b)
            continue
        us = sorted(b["units"], key=lambda u: u["start"])
        groups = []
        pending = []
        for k in b["lines"]:
            owner = next((u for u in us if u["start"] - 1 <= k <= u["end"] - 1), None)
            if owner is None:
                if groups and not pending and groups[-1]["open"] and not lines[k].lstrip().startswith("//"):
                    groups[-1]["lines"].append(k)  # a trailing line of the group (a closing brace)
                else:
                    pending.append(k)
                continue
            if groups and groups[-1]["open"] and not pending and owner not in groups[-1]["units"]:
                groups[-1]["lines"].append(k)
                groups[-1]["units"].append(owner)
            elif groups and owner in groups[-1]["units"]:
                groups[-1]["lines"].append(k)
            else:
                groups.append({"lines": pending + [k], "section": b["section"], "heading": False,
                               "units": [owner], "open": True})
                pending = []
        if pending:
            if groups:
                groups[-1]["lines"].extend(pending)
            else:
                groups.append({"lines": pending, "section": b["section"], "heading": False, "units": [],
                               "open": False})
        split.extend(groups)
    blocks = split
    # Lines a multi-line unit pulled in are no longer blocks of their own.
    taken = {}
    for b in blocks:
        for k in b["lines"]:
            taken.setdefault(k, b)
    blocks = [b for b in blocks if all(taken[k] is b for k in b["lines"])]

    # Names other folders use.
    outside_words = set()
    for path in source_files(PRODUCT):
        if path.startswith(folder + os.sep):
            if path == header or path.endswith("_local.h") or not path.endswith(".h"):
                continue
        outside_words |= words_of(open(path, errors="replace").read())
    for b in blocks:
        for u in b["units"]:
            if u["names"] & outside_words:
                b["public"] = True
    for b in blocks:
        b.setdefault("public", not b["units"])  # comments, forward declarations stay
    changed = True
    while changed:
        changed = False
        used = set()
        for b in blocks:
            if b["public"]:
                used |= words_of("\n".join(lines[k] for k in b["lines"]))
        for b in blocks:
            if not b["public"] and any(u["names"] & used for u in b["units"]):
                b["public"] = True
                changed = True

    moving = [b for b in blocks if not b["public"] and b["units"]]
    moved_names = set()
    for b in moving:
        for u in b["units"]:
            moved_names |= u["names"]
    if not moving:
        print("nothing to move")
        return

    # The local header's new part, under the sections the blocks had.
    out = []
    last_section = object()
    last_line = None
    for b in moving:
        if b["section"] != last_section:
            if out:
                out.append("")
            if b["section"]:
                out.append("// ---- %s ----" % b["section"])
            last_section = b["section"]
        elif last_line is not None and b["lines"][0] != last_line + 1:
            out.append("")  # they were apart in the public header too
        for k in b["lines"]:
            if not FORWARD.match(lines[k]):
                out.append(lines[k])
        last_line = b["lines"][-1]

    # The public header without the moved blocks and without sections left empty.
    # Forward declarations stay in the public header, which the local one includes.
    drop = set()
    for b in moving:
        drop.update(k for k in b["lines"] if not FORWARD.match(lines[k]))
    kept = [b for b in blocks if not any(k in drop for k in b["lines"])]
    for i, b in enumerate(kept):
        if b["heading"]:
            nxt = kept[i + 1] if i + 1 < len(kept) else None
            if nxt is None or nxt["heading"]:
                drop.update(b["lines"])
    new_public = [l for i, l in enumerate(lines) if i not in drop]
    # The index of sections under the header's opening comment.
    sections = [SECTION.match(l).group(1) for l in new_public if SECTION.match(l)]
    opening = 0
    while new_public[opening].startswith("//"):
        opening += 1
    head = [l for l in new_public[:opening] if not l.startswith("// Sections:")]
    while head and head[-1] == "//":
        head.pop()
    if sections:
        names = [s.split(" (")[0].split(":")[0] for s in sections]
        # Sentence case, except for a heading that is a name (ObjFlag, HUD).
        names = [s if any(c.isupper() for c in s.split(" ")[0][1:]) else s[0].lower() + s[1:] for s in names]
        index = "// Sections: " + "; ".join(names) + "."
        wrapped = []
        for word in index.split(" "):
            if wrapped and len(wrapped[-1]) + 1 + len(word) <= 110:
                wrapped[-1] += " " + word
            else:
                wrapped.append(("// " if wrapped else "") + word)
        head += ["//"] + wrapped
    new_public = head + new_public[opening:]
    text = "\n".join(new_public)
    text = re.sub(r"\n{3,}", "\n\n", text)
    text = re.sub(r"(\n// ---- [^\n]* ----)\n\n", r"\1\n", text)

    print("%s: %d of %d blocks move (%d names): %s" % (
        os.path.relpath(header, ROOT), len(moving), sum(1 for b in blocks if b["units"]), len(moved_names),
        ", ".join(sorted(moved_names))))
    if dry:
        return

    rel_public = os.path.relpath(header, os.path.join(ROOT, "src"))
    rel_local = os.path.relpath(local, os.path.join(ROOT, "src"))
    open(header, "w").write(text)
    # The moved part goes right under the local header's includes: what the local header already held
    # was written after the public header and may name it.
    pub_inc = '#include "%s"' % rel_public
    if os.path.exists(local):
        llines = open(local).read().rstrip("\n").split("\n")
    else:
        llines = ["// %s -- shared inside the folder only" % os.path.basename(local), "#pragma once"]
    if pub_inc not in llines:
        at = max([i for i, l in enumerate(llines) if l.startswith("#include") or l.startswith("#pragma")])
        llines.insert(at + 1, pub_inc)
    at = max(i for i, l in enumerate(llines) if l.startswith("#include"))
    rest = llines[at + 1:]
    while rest and not rest[0].strip():
        rest.pop(0)
    llines = llines[:at + 1] + [""] + out + ([""] + rest if rest else [])
    open(local, "w").write("\n".join(llines).rstrip("\n") + "\n")

    # Includes: every consumer that names a moved declaration takes the local header.
    inc = '#include "%s"' % rel_local
    for path in source_files(CONSUMERS):
        if path in (header, local):
            continue
        if not path.startswith(folder + os.sep) and not path.startswith(
                tuple(os.path.join(ROOT, t) + os.sep for t in ("tests", "bench", "fuzz"))):
            continue
        src = open(path).read()
        if not (words_of(src) & moved_names):
            continue
        if inc in src or ('#include "%s_local.h"' % base) in src:
            continue
        # Only the includes at the top: a table may include a .def file further down.
        top = re.match(r'(?:[ \t]*(?:#[^\n]*|//[^\n]*)?\n)*', src).end()
        incs = [m for m in re.finditer(r'^#include "[^"]+"[^\n]*$', src[:top], re.M)]
        if not incs:
            continue
        # After the public header's include when there is one, else after the last quoted include.
        at = next((m for m in incs if rel_public in m.group(0) or ('"%s.h"' % base) in m.group(0)), incs[-1])
        src = src[:at.end()] + "\n" + inc + src[at.end():]
        open(path, "w").write(src)
        print("  include added:", os.path.relpath(path, ROOT))


if __name__ == "__main__":
    main()
