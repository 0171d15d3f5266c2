#!/usr/bin/env python3
"""Checks what every compiled object of the build included.

A header belongs to the library whose folder holds it: a folder of one of its
sources, that folder's include/, a folder it declares inside its own, or an
include folder a header-only library declares. An object may include a header of its own target or of a library
its target links (directly, or through what those export). A library of the
client may include nothing from a layer above its own, and the plug-in nothing
of the client.
"""
import argparse
import json
import os
import re
import subprocess
import sys

# Folders by layer, lowest first; a longer prefix wins over a shorter one.
LAYERS = [
    ("platform", 0),
    ("src/security_modes", 1), ("src/secret_memory", 1), ("src/product_version", 1), ("src/settings", 1), ("src/transport", 1),
    ("src/broker", 2),
    ("src/brivane", 3), ("src/kovra", 3),
    ("pre_session/view", 4), ("common/view", 4),            # the view interfaces
    ("pre_session/controller", 5),
    ("pre_session/view/impls", 6), ("common/view/impls", 6),  # the skins
    ("common/view/factory", 6), ("bitmaps", 6), ("localization", 6), ("qml", 6),
    ("in_session", 7),
    ("desk_client", 8),
]
PLUGIN = "vchan_plugins"
OUTSIDE_PRODUCT = ("tests", "tools", "bench", "fuzz")


def layer_of(rel):
    best = None
    for prefix, layer in LAYERS:
        if rel == prefix or rel.startswith(prefix + "/"):
            if best is None or len(prefix) > len(best[0]):
                best = (prefix, layer)
    return best[1] if best else None


def plain_names(values):
    """Target names in a link list, with $<LINK_ONLY:x> read as x."""
    names = []
    for value in values:
        match = re.fullmatch(r"\$<LINK_ONLY:([^<>]+)>", value)
        names.append(match.group(1) if match else value)
    return names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--targets", required=True)
    parser.add_argument("--ninja", required=True)
    args = parser.parse_args()
    source = os.path.realpath(args.source)
    with open(args.targets) as f:
        targets = json.load(f)

    def rel(path):
        return os.path.relpath(path, source)

    def inside(path):
        return path == source or path.startswith(source + os.sep)

    # Who owns which folder.
    owners = {}
    for name, t in targets.items():
        folders = set()
        for src in t["SOURCES"]:
            if "$<" in src:
                continue
            path = os.path.realpath(os.path.join(t["SOURCE_DIR"], src))
            if inside(path) and os.path.splitext(path)[1] in (".cpp", ".c", ".h", ".ui"):
                folders.add(os.path.dirname(path))
        folders |= {os.path.join(d, "include") for d in list(folders)}
        # Folders it declares itself inside its own folder.
        home = os.path.realpath(t["SOURCE_DIR"])
        for d in t["INCLUDE_DIRECTORIES"]:
            if "$<" not in d and os.path.realpath(d).startswith(home + os.sep):
                folders.add(os.path.realpath(d))
        if t["TYPE"] == "INTERFACE_LIBRARY" or not folders:
            folders.add(os.path.realpath(t["SOURCE_DIR"]))
            for d in t["INTERFACE_INCLUDE_DIRECTORIES"]:
                if "$<" not in d and inside(os.path.realpath(d)):
                    folders.add(os.path.realpath(d))
        for d in folders:
            owners.setdefault(d, set()).add(name)

    # What each target links, directly or through what those export.
    def linked(name):
        seen = {name}
        todo = [n for n in plain_names(targets[name]["LINK_LIBRARIES"]) if n in targets]
        while todo:
            n = todo.pop()
            if n in seen:
                continue
            seen.add(n)
            todo += [m for m in plain_names(targets[n]["INTERFACE_LINK_LIBRARIES"]) if m in targets]
        return seen

    deps = subprocess.run([args.ninja, "-C", args.build, "-t", "deps"], check=True,
                          capture_output=True, text=True).stdout
    problems = set()
    checked = 0
    target = None
    closure = {}
    for line in deps.splitlines():
        if line and not line[0].isspace():
            match = re.search(r"CMakeFiles/([^/]+)\.dir/", line)
            target = match.group(1) if match and match.group(1) in targets else None
            if target:
                checked += 1
                if target not in closure:
                    closure[target] = linked(target)
            continue
        if not target or not line.strip():
            continue
        header = os.path.realpath(os.path.join(args.build, line.strip()))
        if not inside(header) or not header.endswith((".h", ".hpp")):
            continue
        folder = os.path.dirname(header)
        owner = owners.get(folder)
        if owner and not owner & closure[target]:
            problems.add("%s includes %s, a header of %s, which it does not link"
                         % (target, rel(header), " or ".join(sorted(owner))))
        includer_dir = rel(os.path.realpath(targets[target]["SOURCE_DIR"]))
        if includer_dir.split("/")[0] in OUTSIDE_PRODUCT:
            continue
        header_rel = rel(header)
        if includer_dir.startswith(PLUGIN):
            if not (header_rel.startswith(PLUGIN + "/") or header_rel.startswith("platform/")):
                problems.add("%s (the plug-in) includes %s of the client" % (target, header_rel))
            continue
        mine, theirs = layer_of(includer_dir), layer_of(header_rel)
        if mine is not None and theirs is not None and theirs > mine:
            problems.add("%s (%s) includes %s from a layer above it" % (target, includer_dir, header_rel))
    for problem in sorted(problems):
        print(problem)
    print("include check: %d objects, %d problems" % (checked, len(problems)))
    if checked == 0:
        print("include check: nothing built yet")
        return 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
