#!/usr/bin/env python3
# unity_batches.py -- test files compile eight to a batch; this lists names that two files of one batch
# both define at file scope (a compile error), and names a file takes from a test namespace with
# `using namespace` that a batch-mate defines at file scope (that one would silently win).
# Usage: scripts/unity_batches.py build/test
import re, sys, glob, os, collections
decl = re.compile(r'^(?:template\s*<[^>]*>\s*)?(?:(?:static|constexpr|const|inline|thread_local|extern)\s+)*'
                  r'(?:(?:struct|class|union|enum(?:\s+class)?)\s+(\w+)|using\s+(\w+)\s*=|'
                  r'[\w:<>,\*&\s]+?[\s\*&](\w+)\s*(?:\(|\[|=|\{|;))')
def names(path):
    return names_in(open(path, errors='replace').read())

def names_in(text):
    out = set(); depth = 0; anon = []  # depth at which an unnamed namespace opened
    text = re.sub(r'//[^\n]*', '', text)
    text = re.sub(r'/\*.*?\*/', '', text, flags=re.S)
    text = re.sub(r'"(?:\\.|[^"\\])*"', '""', text)
    for line in text.split('\n'):
        s = line.strip()
        scope_ok = depth == 0 or (anon and depth == anon[-1] + 1)
        if scope_ok and s and not s.startswith(('#', 'TEST', 'return', '}', 'namespace', 'using namespace')):
            m = decl.match(s)
            if m:
                n = m.group(1) or m.group(2) or m.group(3)
                if n and n not in ('main', 'operator'):
                    out.add(n)
            if not s.startswith(('TEST', 'return')):
                out.update(re.findall(r'\b(k[A-Z]\w*)\s*=(?!=)', s))
            if m and s.startswith(('constexpr', 'const ', 'static const')):
                    out.update(re.findall(r',\s*(\w+)\s*(?:=|\{)', s))
        if re.match(r'namespace\s*\{', s):
            anon.append(depth)
        for ch in s:
            if ch == '{': depth += 1
            elif ch == '}':
                depth -= 1
                if anon and depth == anon[-1]: anon.pop()
    return out

def main(build):
    root = os.path.dirname(os.path.dirname(os.path.abspath(build)))
    nsnames = collections.defaultdict(set)
    for h in glob.glob(os.path.join(root, 'tests', '**', '*.h'), recursive=True):
        text = open(h, errors='replace').read()
        for m in re.finditer(r'namespace\s+(\w+)\s*\{', text):
            depth = 1; i = m.end(); start = i
            while i < len(text) and depth:
                depth += {'{': 1, '}': -1}.get(text[i], 0); i += 1
            nsnames[m.group(1)] |= names_in(text[start:i - 1])
    found = 0
    for u in sorted(glob.glob(os.path.join(build, 'tests/CMakeFiles/*/Unity/unity_*_cxx.cxx'))):
        files = re.findall(r'#include "([^"]+)"', open(u).read())
        own = {f: names(f) for f in files}
        seen = collections.defaultdict(list)
        for f in files:
            for n in own[f]: seen[n].append(os.path.relpath(f, root))
        for n, fs in seen.items():
            if len(fs) > 1: print('both define', n + ':', ' '.join(fs)); found += 1
        for f in files:
            for ns in re.findall(r'using\s+namespace\s+(\w+)\s*;', open(f, errors='replace').read()):
                for g in files:
                    if g == f: continue
                    for n in sorted(own[g] & nsnames.get(ns, set()) - own[f]):
                        print(os.path.relpath(f, root), 'takes', ns + '::' + n, 'but', os.path.relpath(g, root), 'defines', n)
                        found += 1
    return 1 if found else 0

if __name__ == '__main__':
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else 'build/test'))
