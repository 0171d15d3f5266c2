#!/usr/bin/env python3
"""Checks what every compiled object of the build included.

A header belongs to a target by file: to the targets that list it among their
sources; a header no target lists belongs to the target whose include folder
holds it (the nearest one declared) or whose sources sit beside it. A header
that two targets could claim that way (a folder they share) must be listed by
the one it belongs to, unless they are all programs (the tests of one folder
share their helpers). An object may include a
header of its own target or of a library its target links (directly, or
through what those export; a link only, $<LINK_ONLY:...>, exports nothing).
A library of the client may include nothing from a layer above its own, and
the plug-in nothing of the client.
"""
import argparse
import json
import os
import re
import subprocess
import sys

# Folders by layer, lowest first; a longer prefix wins over a shorter one.
LAYERS = [
    ("src/access_lists", -1),  # below the stand-ins, which keep their files with it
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
HEADER = (".h", ".hpp")


def layer_of(rel):
    best = None
    for prefix, layer in LAYERS:
        if rel == prefix or rel.startswith(prefix + "/"):
            if best is None or len(prefix) > len(best[0]):
                best = (prefix, layer)
    return best[1] if best else None


def usable_names(values):
    """The targets of a link list whose headers its user may include: a
    $<LINK_ONLY:x> (a static library's private link, or a link that grants no
    headers) is linked, not included."""
    return [value for value in values if "$<" not in value]


class Ownership:
    """Who owns which header of the source tree."""

    def __init__(self, targets, source):
        self.source = source
        self.listed = {}        # header -> targets that list it
        self.include_dirs = {}  # declared include folder -> targets
        self.beside = {}        # folder of sources -> targets
        for name, t in targets.items():
            home = os.path.realpath(t["SOURCE_DIR"])
            for src in t["SOURCES"]:
                if "$<" in src:
                    continue
                path = os.path.realpath(os.path.join(home, src))
                if not self.inside(path):
                    continue
                if path.endswith(HEADER):
                    self.listed.setdefault(path, set()).add(name)
                self.beside.setdefault(os.path.dirname(path), set()).add(name)
            for d in t["INCLUDE_DIRECTORIES"] + t["INTERFACE_INCLUDE_DIRECTORIES"]:
                d = os.path.realpath(d) if "$<" not in d else None
                if d and self.inside(d) and d != source:
                    self.include_dirs.setdefault(d, set()).add(name)

    def inside(self, path):
        return path.startswith(self.source + os.sep)

    def owners(self, header):
        """The targets that own the header, and whether it is listed."""
        if header in self.listed:
            return self.listed[header], True
        claim = set(self.beside.get(os.path.dirname(header), ()))
        folder = os.path.dirname(header)
        while self.inside(folder):
            if folder in self.include_dirs:
                claim |= self.include_dirs[folder]
                break
            folder = os.path.dirname(folder)
        return claim, False


def linked(targets, name):
    """What a target may include from: what it links, and what those export."""
    seen = {name}
    todo = [n for n in usable_names(targets[name]["LINK_LIBRARIES"]) if n in targets]
    while todo:
        n = todo.pop()
        if n in seen:
            continue
        seen.add(n)
        todo += [m for m in usable_names(targets[n]["INTERFACE_LINK_LIBRARIES"]) if m in targets]
    return seen


def check(targets, deps, source, build):
    """The problems in what the objects of `deps` (ninja -t deps) included,
    and how many objects were checked."""
    source = os.path.realpath(source)
    ownership = Ownership(targets, source)

    def rel(path):
        return os.path.relpath(path, source)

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
                    closure[target] = linked(targets, target)
            continue
        if not target or not line.strip():
            continue
        header = os.path.realpath(os.path.join(build, line.strip()))
        if not ownership.inside(header) or not header.endswith(HEADER):
            continue
        owner, listed = ownership.owners(header)
        if not listed and len(owner) > 1 and any(targets[o]["TYPE"] != "EXECUTABLE" for o in owner):
            problems.add("%s is in a folder that %s share: list it in the sources of the target it belongs to"
                         % (rel(header), " and ".join(sorted(owner))))
        elif owner and not owner & closure[target]:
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
    return sorted(problems), checked


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--targets", required=True)
    parser.add_argument("--ninja", required=True)
    args = parser.parse_args()
    with open(args.targets) as f:
        targets = json.load(f)
    deps = subprocess.run([args.ninja, "-C", args.build, "-t", "deps"], check=True,
                          capture_output=True, text=True).stdout
    problems, checked = check(targets, deps, args.source, args.build)
    for problem in problems:
        print(problem)
    print("include check: %d objects, %d problems" % (checked, len(problems)))
    if checked == 0:
        print("include check: nothing built yet")
        return 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
