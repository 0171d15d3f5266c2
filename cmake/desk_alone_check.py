#!/usr/bin/env python3
"""Compiles, syntax only, each file of the project that the build never
compiles on its own, so that one that does not include what it uses fails
here and not in the next build that compiles it another way (a packager's
default build, a day-to-day one without batches):

- every source of a test program compiled as one batch file (a unity build:
  what one source includes is there for the next), but the first;
- every source of a target with precompiled headers, without them (they put
  Asio and SSL in front of every file);
- every header of the source tree that an object of the build included,
  alone in a file compiled with that object's flags, unless a source the
  build compiles on its own includes it before anything else.

The flags are the build's own (compile_commands.json); which object included
which header is what ninja recorded (ninja -t deps): run it after a Ninja
build. With --cache, a file that passed with the very same flags, compiler
and included files (by content) is not compiled again.

    desk_alone_check.py --source DIR --build DIR [--jobs N] [--cache FILE]
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import time

HEADER = (".h", ".hpp")
BATCH = "_batch.cpp"
INCLUDE_LINE = re.compile(r'^#include "([^"]+)"\s*$')
KEY_FORMAT = "1"


def inside(path, folder):
    return path.startswith(folder + os.sep)


def arguments(entry):
    return entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])


def uses_pch(entry):
    return any("cmake_pch" in arg for arg in arguments(entry))


def object_of(entry):
    args = arguments(entry)
    for i, arg in enumerate(args[:-1]):
        if arg == "-o":
            return os.path.normpath(os.path.join(entry["directory"], args[i + 1]))
    return None


def pch_flags(args, i):
    """How many arguments from args[i] on name a precompiled header: g++'s
    "-include FILE" (or "-includeFILE"), clang's "-Xclang -include-pch
    -Xclang FILE" and "-Xclang -include -Xclang FILE"; 0 for anything
    else."""
    def named(n):
        return i + n < len(args) and "cmake_pch" in args[i + n]
    arg = args[i]
    if arg.startswith("-include") and "cmake_pch" in arg:
        return 1
    if arg == "-include" and named(1):
        return 2
    if (arg == "-Xclang" and i + 2 < len(args) and args[i + 1] in ("-include", "-include-pch")
            and args[i + 2] == "-Xclang" and named(3)):
        return 4
    return 0


def syntax_command(entry):
    """The entry's compile command without its input, what it writes (object,
    dependency file) or its precompiled headers; the file to check goes at
    its end."""
    args = arguments(entry)
    out = []
    i = 0
    while i < len(args):
        arg = args[i]
        if arg in ("-o", "-MT", "-MF", "-MQ", "-c"):
            i += 1 + (arg != "-c" or (i + 1 < len(args) and not args[i + 1].startswith("-")))
        elif pch_flags(args, i):
            i += pch_flags(args, i)
        else:
            if arg not in ("-MD", "-MMD", "-Winvalid-pch"):
                out.append(arg)
            i += 1
    return out + ["-fsyntax-only"]


def batched_sources(batch):
    """The sources a batch file includes, in order, as absolute paths."""
    found = []
    with open(batch) as f:
        for line in f:
            match = INCLUDE_LINE.match(line)
            if match:
                found.append(os.path.realpath(os.path.join(os.path.dirname(batch), match.group(1))))
    return found


def parse_deps(text, build):
    """object (absolute) -> the files ninja recorded it included, in the
    order the compiler met them (absolute)."""
    deps = {}
    current = None
    for line in text.splitlines():
        if line and not line[0].isspace():
            name = line.split(":", 1)[0]
            current = deps.setdefault(os.path.normpath(os.path.join(build, name)), [])
        elif current is not None and line.strip():
            current.append(os.path.realpath(os.path.join(build, line.strip())))
    return deps


class Job:
    def __init__(self, what, directory, argv, stdin, obj):
        self.what, self.directory, self.argv, self.stdin, self.obj = what, directory, argv, stdin, obj


def jobs_for(entries, deps, source, build):
    """The files to compile alone, each with the command and the object whose
    flags (and recorded includes) it borrows."""
    source, build = os.path.realpath(source), os.path.realpath(build)

    def ours(path):
        return inside(path, source) and not inside(path, build)

    jobs = []
    done = set()  # sources and headers checked, or compiled alone by the build
    by_object = {}
    for entry in entries:
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        obj = object_of(entry)
        command = syntax_command(entry)
        if obj:
            by_object[obj] = (entry["directory"], command)
        lead = []  # what the object includes before its first file of its own
        if path.endswith(BATCH) and inside(path, build):
            batched = batched_sources(path)
            # The first compiles with nothing before it, in the build itself.
            lead = batched[:1]
            done.update(lead)
            for one in batched[1:]:
                if one not in done:
                    done.add(one)
                    jobs.append(Job(one, entry["directory"], command + [one], None, obj))
        elif ours(path) and uses_pch(entry):
            if path not in done:
                done.add(path)
                jobs.append(Job(path, entry["directory"], command + [path], None, obj))
            continue
        # A header included before anything else was compiled alone.
        first = [d for d in deps.get(obj, []) if d != path and d not in lead and not d.endswith("/stdc-predef.h")]
        if first and first[0].endswith(HEADER) and ours(first[0]):
            done.add(first[0])
    # Each other header once, with the flags of the first object that
    # included it.
    for obj in sorted(deps):
        if obj not in by_object:
            continue
        directory, command = by_object[obj]
        for header in deps[obj]:
            if header in done or not header.endswith(HEADER) or not ours(header):
                continue
            done.add(header)
            jobs.append(Job(header, directory, command + ["-x", "c++", "-"], '#include "%s"\n' % header, obj))
    return jobs


class Keys:
    """What a job's outcome depends on: its command and input, the compiler,
    and the content of every file its object included (a superset of what
    the file alone includes). Paths below the source and build folders are
    named relative to them, so that another clone finds the same keys."""

    def __init__(self, source, build, deps):
        self.roots = sorted({os.path.realpath(source): "@source", os.path.realpath(build): "@build",
                             os.path.abspath(source): "@source", os.path.abspath(build): "@build"}.items(),
                            key=lambda item: -len(item[0]))
        self.deps = deps
        self.digests = {}
        self.compilers = {}

    def plain(self, text):
        for root, name in self.roots:
            text = text.replace(root, name)
        return text

    def digest(self, path):
        if path not in self.digests:
            try:
                with open(path, "rb") as f:
                    self.digests[path] = hashlib.sha256(f.read()).hexdigest()
            except OSError:
                self.digests[path] = "missing"
        return self.digests[path]

    def compiler(self, name):
        if name not in self.compilers:
            done = subprocess.run([name, "--version"], capture_output=True, text=True)
            self.compilers[name] = done.stdout
        return self.compilers[name]

    def of(self, job):
        h = hashlib.sha256()
        parts = [KEY_FORMAT, self.compiler(job.argv[0]), self.plain(job.directory),
                 self.plain("\0".join(job.argv)), self.plain(job.stdin or ""), self.digest(job.what)]
        for path in self.deps.get(job.obj, []):
            parts += [self.plain(path), self.digest(path)]
        for part in parts:
            h.update(part.encode() + b"\0")
        return h.hexdigest()


def run(job):
    started = time.monotonic()
    done = subprocess.run(job.argv, cwd=job.directory, input=job.stdin or "", capture_output=True, text=True)
    return job, done.returncode, done.stdout + done.stderr, time.monotonic() - started


def check(jobs, workers, passed_before=frozenset(), keys=None):
    """Runs the jobs not passed before; the files that failed, each with what
    the compiler said, the keys of the jobs that pass now, and how many were
    compiled."""
    failed, passed = [], set()
    todo = []
    for job in jobs:
        key = keys.of(job) if keys else None
        if key and key in passed_before:
            passed.add(key)
        else:
            todo.append((job, key))
    key_of = {id(job): key for job, key in todo}
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, workers)) as pool:
        for job, status, said, took in pool.map(run, [job for job, _ in todo]):
            if os.environ.get("DESK_ALONE_TIMES"):
                print("%6.1fs %s" % (took, job.what))
            if status != 0:
                failed.append((job.what, said))
            elif key_of[id(job)]:
                passed.add(key_of[id(job)])
    return sorted(failed), passed, len(todo)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--cache", help="file of the keys that passed before (read and rewritten)")
    parser.add_argument("--deps", help="ninja -t deps output to use instead of asking ninja")
    parser.add_argument("--ninja", default="ninja")
    args = parser.parse_args()
    started = time.monotonic()
    source, build = os.path.realpath(args.source), os.path.realpath(args.build)
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    if args.deps:
        with open(args.deps) as f:
            deps_text = f.read()
    else:
        deps_text = subprocess.run([args.ninja, "-C", build, "-t", "deps"], check=True,
                                   capture_output=True, text=True).stdout
    deps = parse_deps(deps_text, build)
    jobs = jobs_for(entries, deps, source, build)
    if not jobs:
        print("compiled alone: nothing to compile (not a Ninja build, or nothing built yet)")
        return 1
    passed_before = set()
    if args.cache and os.path.exists(args.cache):
        with open(args.cache) as f:
            passed_before = set(f.read().split())
    keys = Keys(source, build, deps) if args.cache else None
    failed, passed, compiled = check(jobs, args.jobs, passed_before, keys)
    if args.cache:
        os.makedirs(os.path.dirname(os.path.abspath(args.cache)), exist_ok=True)
        with open(args.cache + ".new", "w") as f:
            f.write("".join(key + "\n" for key in sorted(passed)))
        os.replace(args.cache + ".new", args.cache)
    for what, said in failed:
        lines = said.splitlines()
        print("%s does not compile on its own:\n  %s" % (os.path.relpath(what, source), "\n  ".join(lines[:20])))
        if len(lines) > 20:
            print("  ...")
    headers = sum(1 for job in jobs if job.stdin is not None)
    print("compiled alone: %d sources and %d headers (%d compiled, the rest passed before unchanged)"
          " in %.0fs, %d failed" % (len(jobs) - headers, headers, compiled, time.monotonic() - started, len(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
