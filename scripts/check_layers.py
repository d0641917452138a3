#!/usr/bin/env python3
"""Fails when an #include in app/ points up a layer or two modules include each other.

The floors, lowest first. A file may include its own floor and the floors below it, never one
above; inside a floor the modules (a header and its sources, by file stem) must not form a cycle.
Usage: check_layers.py [root of the project]
"""
import re
import sys
from pathlib import Path

# (name, patterns matched against the path under app/, without its extension); the first match wins.
FLOORS = [
    ("engine", [r"engine/.*"]),
    ("documents: shared helpers", [r"documents/(text_edits|file_io|app_folder|text_codec)"]),
    ("ooxml: package and XML", [r"documents/ooxml/(deflate|package.*|xml_scanner|xml_text)"]),
    ("ooxml: formats", [r"documents/ooxml/(?!unshown$).*"]),
    ("ooxml: unshown walk", [r"documents/ooxml/unshown"]),
    ("documents: copies", [r"documents/copies/.*"]),
    ("documents: entry points", [r"documents/.*"]),
    ("window", [r"ui/.*"]),
    ("program", [r"main"]),
]
# The package-wide walk reads Word runs and DrawingML paragraphs through the formats, and the copies
# of every kind call it; embedded documents reach the copies back through a function they hand it.

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def floor_of(module):
    for rank, (_, patterns) in enumerate(FLOORS):
        if any(re.fullmatch(p, module) for p in patterns):
            return rank
    return None


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
    app = root / "app"
    edges = {}
    problems = []
    for path in sorted(app.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        source = path.relative_to(app).with_suffix("").as_posix()
        source_floor = floor_of(source)
        if source_floor is None:
            problems.append(f"{path.relative_to(root)}: on no floor; add it to {Path(__file__).name}")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = str(Path(match.group(1)).with_suffix("").as_posix())
            if not (app / match.group(1)).exists():
                continue  # a generated or third-party header
            target_floor = floor_of(target)
            if target != source:
                edges.setdefault(source, set()).add(target)
            if target_floor is not None and target_floor > source_floor:
                problems.append(f"{path.relative_to(root)}:{number}: includes {match.group(1)}, "
                                f"a floor up ({FLOORS[source_floor][0]} < {FLOORS[target_floor][0]})")

    # Cycles between modules, found by a depth-first walk.
    state = {}
    stack = []

    def visit(module):
        state[module] = "open"
        stack.append(module)
        for target in sorted(edges.get(module, ())):
            if state.get(target) == "open":
                cycle = stack[stack.index(target):] + [target]
                problems.append("modules include each other: " + " -> ".join(cycle))
            elif target not in state:
                visit(target)
        stack.pop()
        state[module] = "done"

    for module in sorted(edges):
        if module not in state:
            visit(module)

    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) against the floors of app/")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
