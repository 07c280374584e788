#!/usr/bin/env python3
"""Checks the host's include arrows against the order of its steps.

Every file under host/ belongs to a step: the extractor at the bottom, then
kzdecode's rooms as host/kzdecode/README.md orders them, main.cpp at the
top. A file may include a file of its own room or of a step below it; two
rooms on one step (run/ and info/) may not include each other, and no two
files may include each other, directly or around a longer circle, where a
header and its source count as one file (TrackChoice.h including
TrackExtractor.h while TrackExtractor.cpp includes TrackChoice.h is a
circle). Prints
each arrow that breaks the order and exits 1; silent and 0 when all hold.
"""

import pathlib
import re
import sys

# From the bottom up; rooms in one inner list stand on one step.
STEPS = [
    ["extractor"],
    ["terminal"],
    ["output"],
    ["decoder"],
    ["commandline"],
    ["run", "info"],
    ["main"],
]
LEVEL = {room: level for level, rooms in enumerate(STEPS) for room in rooms}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def room_of(path, host):
    parts = path.relative_to(host).parts
    if parts[0] == "extractor":
        return "extractor"
    if parts[0] == "kzdecode" and len(parts) > 2:
        return parts[1]
    if parts == ("kzdecode", "main.cpp"):
        return "main"
    return None  # a file beside main.cpp belongs in the folder of its step


def main():
    host = pathlib.Path(__file__).resolve().parent.parent / "host"
    files = [p for p in host.rglob("*") if p.suffix in (".h", ".cpp")]
    by_name = {}
    for path in files:
        by_name.setdefault(path.name, []).append(path)
    faults = []
    for name, paths in by_name.items():
        if len(paths) > 1 and name.endswith(".h"):
            faults.append(f"{name} exists twice: " + ", ".join(str(p.relative_to(host)) for p in paths))

    arrows = {}
    for path in files:
        room = room_of(path, host)
        if room not in LEVEL:
            faults.append(f"{path.relative_to(host)}: in no step of the order")
            continue
        arrows[path] = []
        for included in INCLUDE.findall(path.read_text()):
            beside = path.parent / included
            target = beside if beside.exists() else None
            if target is None and len(by_name.get(included, [])) == 1:
                target = by_name[included][0]
            if target is None:
                continue  # the plugin's, the framework's or the system's
            arrows[path].append(target)
            to_room = room_of(target, host)
            if to_room == room:
                continue
            if LEVEL[to_room] >= LEVEL[room]:
                faults.append(
                    f"{path.relative_to(host)} ({room}) includes "
                    f"{target.relative_to(host)} ({to_room}), which is not below it"
                )

    # Circles of includes between files, a header and its source as one,
    # found by a depth-first walk.
    units = {}
    for path, targets in arrows.items():
        unit = path.with_suffix("")
        units.setdefault(unit, set()).update(t.with_suffix("") for t in targets)
        units[unit].discard(unit)
    arrows = units
    state = {}

    def walk(path, trail):
        state[path] = "open"
        for target in arrows.get(path, []):
            if state.get(target) == "open":
                circle = trail[trail.index(target):] + [target]
                faults.append("include circle: " + " -> ".join(str(p.relative_to(host)) for p in circle))
            elif target not in state:
                walk(target, trail + [target])
        state[path] = "done"

    for path in sorted(arrows):
        if path not in state:
            walk(path, [path])

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
