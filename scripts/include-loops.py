#!/usr/bin/python3
"""Lists include loops between the modules of the given folders.

A module is a header and its source file (engine/VexaTexture.h and .cpp); it
depends on every module whose header either file includes with a quoted,
repository-relative path. A loop is a set of modules that reach each other.
Usage: scripts/include-loops.py [folder ...]   (default: every source folder)
Exits 1 when a loop touches one of the folders.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE_FOLDERS = ["platform", "core", "agent", "engine", "gui", "launcher"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)\.h"', re.M)


def modules():
    graph = {}
    for top in SOURCE_FOLDERS:
        for folder, _, files in os.walk(os.path.join(ROOT, top)):
            for name in files:
                stem, ext = os.path.splitext(name)
                if ext not in (".h", ".cpp"):
                    continue
                module = os.path.relpath(os.path.join(folder, stem), ROOT)
                with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                    targets = set(INCLUDE.findall(f.read()))
                graph.setdefault(module, set()).update(t for t in targets if t != module)
    return {m: {t for t in deps if t in graph or os.path.exists(os.path.join(ROOT, t + ".h"))}
            for m, deps in graph.items()}


def loops(graph):
    """Strongly connected components of more than one module (Tarjan, iterative)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in graph:
        if start in index:
            continue
        work = [(start, iter(sorted(graph.get(start, ()))))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph.get(child, ())))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return found


def main():
    folders = sys.argv[1:] or SOURCE_FOLDERS
    graph = modules()
    bad = [c for c in loops(graph) if any(m.split(os.sep)[0] in folders for m in c)]
    for component in bad:
        print("include loop: " + " <-> ".join(component))
        for m in component:
            print("  %s includes %s" % (m, ", ".join(sorted(d for d in graph[m] if d in component))))
    if not bad:
        print("no include loops in " + ", ".join(folders))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
