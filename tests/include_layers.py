#!/usr/bin/env python3
"""Checks that the folders of src/ include each other one way only.

usage: include_layers.py <src folder>

A folder's files include another folder's headers as "folder/file.h". The check fails when the
folders' includes form a cycle, or when a foundation folder includes more than it may: base
includes no other folder, platform only base.
"""

import pathlib
import re
import sys

FOUNDATIONS = {"base": set(), "platform": {"base"}}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/', re.MULTILINE)


def include_graph(src):
    folders = {path.name for path in src.iterdir() if path.is_dir()}
    graph = {folder: {} for folder in folders}
    for folder in folders:
        for path in sorted((src / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp", ".in"):
                continue
            for match in INCLUDE.finditer(path.read_text(encoding="utf-8", errors="replace")):
                target = match.group(1)
                if target in folders and target != folder:
                    graph[folder].setdefault(target, path.relative_to(src).as_posix())
    return graph


def find_cycle(graph):
    """One cycle of the graph as a list of folders (first == last), or None."""
    state = {}

    def visit(folder, trail):
        state[folder] = "open"
        trail.append(folder)
        for target in sorted(graph[folder]):
            if state.get(target) == "open":
                return trail[trail.index(target):] + [target]
            if target not in state:
                cycle = visit(target, trail)
                if cycle:
                    return cycle
        trail.pop()
        state[folder] = "done"
        return None

    for folder in sorted(graph):
        if folder not in state:
            cycle = visit(folder, [])
            if cycle:
                return cycle
    return None


def problems(graph):
    found = []
    for folder, allowed in FOUNDATIONS.items():
        for target, example in sorted(graph.get(folder, {}).items()):
            if target not in allowed:
                found.append(f"src/{folder} includes src/{target} ({example})")
    cycle = find_cycle(graph)
    if cycle:
        steps = [f"{a} -> {b} ({graph[a][b]})" for a, b in zip(cycle, cycle[1:])]
        found.append("include cycle: " + ", ".join(steps))
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    found = problems(include_graph(pathlib.Path(sys.argv[1])))
    for problem in found:
        print(problem)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
