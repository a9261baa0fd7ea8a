#!/usr/bin/env python3
"""Fails when the folders of one component include each other in a cycle.

Every folder under src/<component>/ is a node; a quoted include of "other/..." from a
file in it is an edge to the folder `other` of the same component. Any strongly
connected group of two or more folders is printed with one include per edge."""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^/"]+)/[^"]+"', re.M)


def folder_graph(component: Path):
    folders = {p.name for p in component.iterdir() if p.is_dir()}
    edges = {f: {} for f in folders}  # folder -> {target folder: an example "file -> include"}
    for folder in folders:
        for path in sorted((component / folder).rglob("*")):
            if path.suffix not in (".hpp", ".cpp", ".h", ".inc") or not path.is_file():
                continue
            for m in INCLUDE.finditer(path.read_text(errors="replace")):
                target = m.group(1)
                if target in folders and target != folder:
                    edges[folder].setdefault(target, f"{path.relative_to(component.parent)} includes {m.group(0).strip()}")
    return edges


def cycles(edges):
    """Strongly connected groups of more than one folder (Tarjan)."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in edges[v]:
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return groups


def main():
    src = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "src")
    failed = False
    for component in sorted(p for p in src.iterdir() if p.is_dir()):
        edges = folder_graph(component)
        for group in cycles(edges):
            failed = True
            print(f"include cycle in {component.name}: {' <-> '.join(group)}")
            for a in group:
                for b, example in sorted(edges[a].items()):
                    if b in group:
                        print(f"  {example}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
