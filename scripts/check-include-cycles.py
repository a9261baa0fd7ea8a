#!/usr/bin/env python3
"""Fails when the folders of one component include each other in a cycle.

Every folder under src/<component>/ is a node. The folders that hold sub-folders by
concern (`game/`, `ui/`) are split: each of their sub-folders is a node of its own,
named "game/model", and the files directly in the folder form the node "game". A quoted
include of "folder/..." or "folder/sub/..." from a file in one node is an edge to the
node that holds the included file, within the same component. Any strongly connected
group of two or more nodes is printed with one include per edge."""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
# Folders whose sub-folders are nodes of their own.
SPLIT = {"game", "ui"}
SOURCES = (".hpp", ".cpp", ".h", ".inc")


def node_of(component: Path, rel_parts):
    """The node of a file at `rel_parts` (its path under the component), or None when
    the path names no folder of the component."""
    if len(rel_parts) < 2 or not (component / rel_parts[0]).is_dir():
        return None
    top = rel_parts[0]
    if top in SPLIT and len(rel_parts) > 2 and (component / top / rel_parts[1]).is_dir():
        return f"{top}/{rel_parts[1]}"
    return top


def folder_graph(component: Path):
    edges = {}  # node -> {target node: an example "file includes ..."}
    for path in sorted(component.rglob("*")):
        if path.suffix not in SOURCES or not path.is_file():
            continue
        node = node_of(component, path.relative_to(component).parts)
        if node is None:
            continue
        edges.setdefault(node, {})
        for m in INCLUDE.finditer(path.read_text(errors="replace")):
            target = node_of(component, Path(m.group(1)).parts)
            if target is not None and target != node:
                edges[node].setdefault(target, f"{path.relative_to(component.parent)} includes {m.group(0).strip()}")
    for targets in list(edges.values()):
        for t in targets:
            edges.setdefault(t, {})
    return edges


def cycles(edges):
    """Strongly connected groups of more than one node (Tarjan)."""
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
