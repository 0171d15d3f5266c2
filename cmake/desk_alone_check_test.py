#!/usr/bin/env python3
"""The compile-alone check on a made-up build of a few small files: each row
is a file that the build compiles without complaint, and the check must
find the ones that do not compile on their own (and only those), then,
with its cache, compile again only what changed.

    desk_alone_check_test.py --compiler c++ [--clang clang++]

The rows with clang's precompiled headers need clang (--clang, by default
clang++ where it is installed); without it they are skipped.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desk_alone_check  # noqa: E402

# name, file, its text, whether the check must find it
ROWS = [
    ("the first source of a batch", "src/first_test.cpp",
     "#include <fcntl.h>\nint first() { return ::open(\"x\", O_RDONLY); }\n", False),
    ("a batched source that uses what the one before it included", "src/hidden_test.cpp",
     "#include <unistd.h>\nint hidden() { return ::close(::open(\"x\", O_WRONLY)); }\n", True),
    ("a batched source that includes what it uses", "src/whole_test.cpp",
     "#include <fcntl.h>\nint whole() { return ::open(\"x\", O_CREAT); }\n", False),
    ("a source that uses what the precompiled header holds", "src/pch_user.cpp",
     "int pch_user() { return static_cast<int>(std::vector<int>(2).size()); }\n", True),
    ("a source with precompiled headers that includes what it uses", "src/pch_whole.cpp",
     "#include <vector>\nint pch_whole() { return static_cast<int>(std::vector<int>(2).size()); }\n", False),
    ("a source that uses what clang's precompiled header holds", "src/clang/pch_user.cpp",
     "int pch_user() { return static_cast<int>(std::vector<int>(2).size()); }\n", True),
    ("a source with clang's precompiled headers that includes what it uses", "src/clang/pch_whole.cpp",
     "#include <vector>\nint pch_whole() { return static_cast<int>(std::vector<int>(2).size()); }\n", False),
    ("a header that uses what its includer included before it", "src/lonely.h",
     "#pragma once\ninline std::string lonely() { return std::string(); }\n", True),
    ("a header that includes what it uses", "src/whole.h",
     "#pragma once\n#include <string>\ninline std::string whole() { return std::string(); }\n", False),
    ("a source's own header, included before anything else", "src/own.h",
     "#pragma once\n#include <string>\ninline std::string own() { return std::string(); }\n", False),
    ("a header's includer", "src/user.cpp",
     "#include \"own.h\"\n#include <string>\n#include \"lonely.h\"\n#include \"whole.h\"\n"
     "std::string user() { return lonely() + whole() + own(); }\n", False),
]


def clang_row(file):
    return file.startswith("src/clang/")


def made_up_build(root, compiler, clang):
    """Writes the files, a batch of the three test sources, a precompiled
    header stand-in (and, with clang, a real one in clang's form),
    compile_commands.json and ninja's record of includes."""
    source, build = os.path.join(root, "source"), os.path.join(root, "source", "build")
    for _, name, text, _ in ROWS:
        path = os.path.join(source, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
    os.makedirs(os.path.join(build, "CMakeFiles", "pch.dir"))
    pch = os.path.join(build, "CMakeFiles", "pch.dir", "cmake_pch.hxx")
    with open(pch, "w") as f:
        f.write("#include <vector>\n")
    batch = os.path.join(build, "tests_batch.cpp")
    with open(batch, "w") as f:
        f.write("".join('#include "../src/%s"\n' % n for n in ("first_test.cpp", "hidden_test.cpp", "whole_test.cpp")))
    flags = [compiler, "-std=c++17", "-Wall", "-Werror"]

    def entry(file, obj, extra=(), first=flags):
        return {"directory": build, "file": file,
                "command": " ".join(first + list(extra) + ["-MD", "-MT", obj, "-MF", obj + ".d", "-o", obj, "-c", file])}

    pch_flags = ["-Winvalid-pch", "-include", pch]
    entries = [entry(batch, "CMakeFiles/tests.dir/tests_batch.cpp.o"),
               entry(os.path.join(source, "src/pch_user.cpp"), "CMakeFiles/pch.dir/src/pch_user.cpp.o", pch_flags),
               entry(os.path.join(source, "src/pch_whole.cpp"), "CMakeFiles/pch.dir/src/pch_whole.cpp.o", pch_flags),
               entry(os.path.join(source, "src/user.cpp"), "CMakeFiles/lib.dir/src/user.cpp.o")]
    deps = {
        "CMakeFiles/tests.dir/tests_batch.cpp.o": ["tests_batch.cpp", "../src/first_test.cpp", "/usr/include/fcntl.h",
                                                   "../src/hidden_test.cpp", "../src/whole_test.cpp"],
        "CMakeFiles/pch.dir/src/pch_user.cpp.o": ["../src/pch_user.cpp", "CMakeFiles/pch.dir/cmake_pch.hxx"],
        "CMakeFiles/pch.dir/src/pch_whole.cpp.o": ["../src/pch_whole.cpp", "CMakeFiles/pch.dir/cmake_pch.hxx"],
        "CMakeFiles/lib.dir/src/user.cpp.o": ["../src/user.cpp", "/usr/include/stdc-predef.h", "../src/own.h",
                                              "/usr/include/c++/string", "../src/lonely.h", "../src/whole.h"],
    }
    if clang:
        # As CMake gives clang its precompiled header: the header made into a
        # .pch and named twice, each time behind -Xclang.
        clang_flags = [clang, "-std=c++17", "-Wall", "-Werror"]
        subprocess.run(clang_flags + ["-x", "c++-header", "-o", pch + ".pch", "-c", pch], check=True)
        clang_pch = ["-Winvalid-pch", "-Xclang", "-include-pch", "-Xclang", pch + ".pch",
                     "-Xclang", "-include", "-Xclang", pch]
        for name in ("pch_user", "pch_whole"):
            obj = "CMakeFiles/pch.dir/src/clang/%s.cpp.o" % name
            entries.append(entry(os.path.join(source, "src/clang/%s.cpp" % name), obj, clang_pch, clang_flags))
            deps[obj] = ["../src/clang/%s.cpp" % name, "CMakeFiles/pch.dir/cmake_pch.hxx"]
    with open(os.path.join(build, "compile_commands.json"), "w") as f:
        json.dump(entries, f)
    text = "".join("%s: #deps %d, deps mtime 1 (VALID)\n%s\n" % (obj, len(files), "".join("    %s\n" % d for d in files))
                   for obj, files in deps.items())
    return source, build, desk_alone_check.parse_deps(text, build)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--compiler", required=True)
    parser.add_argument("--clang", default=shutil.which("clang++"))
    args = parser.parse_args()
    failures = 0
    with tempfile.TemporaryDirectory() as root:
        source, build, deps = made_up_build(root, args.compiler, args.clang)
        cache = os.path.join(root, "passed")
        jobs = desk_alone_check.jobs_for(json.load(open(os.path.join(build, "compile_commands.json"))),
                                         deps, source, build)
        keys = desk_alone_check.Keys(source, build, deps)
        failed, passed, compiled = desk_alone_check.check(jobs, 2, set(), keys)
        found = {os.path.relpath(what, source) for what, _ in failed}
        for name, file, _, expected in ROWS:
            if clang_row(file) and not args.clang:
                print("skipped: %s (no clang++)" % name)
                continue
            ok = (file in found) == expected
            failures += not ok
            print("%s: %s" % ("ok" if ok else "FAIL", name))
            if not ok:
                print("  %s was %s" % (file, "passed" if expected else "found: %s" % dict(failed)[os.path.join(source, file)]))
        # What the build compiled alone already is not compiled again.
        twice = {os.path.relpath(job.what, source) for job in jobs} & {"src/first_test.cpp", "src/own.h"}
        failures += bool(twice)
        print("%s: what the build compiles alone is left out%s" % ("FAIL" if twice else "ok",
                                                                  " (%s)" % ", ".join(sorted(twice)) if twice else ""))
        # Once more with what passed: nothing is compiled but what failed,
        # then a change to a passed file's include compiles its users again.
        again = desk_alone_check.Keys(source, build, deps)
        _, _, compiled_again = desk_alone_check.check(jobs, 2, passed, again)
        ok = compiled_again == len(failed)
        failures += not ok
        print("%s: a second run compiles only what failed (%d of %d)" % ("ok" if ok else "FAIL", compiled_again, compiled))
        with open(os.path.join(source, "src/whole.h"), "a") as f:
            f.write("inline int more() { return 1; }\n")
        changed = desk_alone_check.Keys(source, build, deps)
        _, _, compiled_changed = desk_alone_check.check(jobs, 2, passed, changed)
        # whole.h itself (lonely.h, which borrows the same includes, failed anyway)
        ok = compiled_changed == len(failed) + 1
        failures += not ok
        print("%s: a changed header is compiled again (%d compiled)" % ("ok" if ok else "FAIL", compiled_changed))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
