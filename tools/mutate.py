#!/usr/bin/env python3
"""Mutation pass: applies hand-made mutants one at a time and runs a test program against each.

Every mutant is applied to a copy of the source tree (build/mutants-source), never to the work tree, so
a mutant can never be left behind or committed; the copy's file is restored after each run all the same,
so that the next mutant starts from the real code. The test program is rebuilt in build/mutants (Debug,
no sanitizers) and run; a mutant is killed when the tests fail, crash or run past the time limit, and
survives when they pass.

    tools/mutate.py                          every mutant of tools/mutants/index.txt
    tools/mutate.py --only NAME [NAME...]    only these mutants
    tools/mutate.py --list                   the mutants, without running them
    tools/mutate.py --sanitize --only NAME   in a build with the sanitizers (build/mutants-sanitized)

A table of the results is printed and written to results.md in the build folder; the test output of
each mutant is kept there in logs/NAME.txt. The exit status is 1 when any mutant survived, could not
be applied or did not build.

Mutant table format (blocks separated by lines starting with "=="):

    == name-of-the-mutant
    file: index/index_file_format.cc
    find: Get16(page + 8) != kIndexFormatVersion ||
    into: false ||
    what: the format version is not checked

`find` must occur exactly once in the file; `into` replaces it (empty: the text is removed). A block may
hold several find/into pairs, applied in order (for a swap of two lines). In both, "\\n" stands for a
line break. Lines starting with "#" are comments.
"""

import argparse
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SOURCE_COPY = ROOT / "build" / "mutants-source"
BUILD = ROOT / "build" / "mutants"
SANITIZE = False  # --sanitize: build with AddressSanitizer and UndefinedBehaviorSanitizer instead


class Mutant:
    def __init__(self, name, line):
        self.name = name
        self.line = line
        self.file = None
        self.edits = []  # (find, into)
        self.what = ""


def parse_table(path):
    mutants = []
    current = None
    pending_find = None
    for number, raw in enumerate(path.read_text().splitlines(), 1):
        line = raw.rstrip()
        where = f"{path}:{number}"
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        if line.startswith("=="):
            if pending_find is not None:
                sys.exit(f"{where}: 'find' without 'into' in {current.name}")
            current = Mutant(line[2:].strip(), number)
            mutants.append(current)
            continue
        if current is None or ":" not in line:
            sys.exit(f"{where}: expected '== name' or 'field: value'")
        field, value = line.split(":", 1)
        value = value.strip().replace("\\n", "\n")
        if field == "file":
            current.file = value
        elif field == "find":
            if pending_find is not None:
                sys.exit(f"{where}: two 'find' lines in a row")
            pending_find = value
        elif field == "into":
            if pending_find is None:
                sys.exit(f"{where}: 'into' without 'find'")
            current.edits.append((pending_find, value))
            pending_find = None
        elif field == "what":
            current.what = value
        else:
            sys.exit(f"{where}: unknown field '{field}'")
    if pending_find is not None:
        sys.exit(f"{path}: 'find' without 'into' at the end")
    names = set()
    for m in mutants:
        if not m.file or not m.edits:
            sys.exit(f"{path}:{m.line}: mutant {m.name} needs a file and at least one find/into")
        if m.name in names:
            sys.exit(f"{path}:{m.line}: mutant name {m.name} used twice")
        names.add(m.name)
    return mutants


def write_text(path, text):
    # A plain write, so the file's time is new and the build recompiles it (a copy that kept the old
    # time could leave an object built from a mutant in place).
    path.parent.mkdir(parents=True, exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="") as out:
        out.write(text)


def sync_source_copy():
    """Makes the copy hold exactly the work tree's files (tracked and new ones), rewriting only files
    whose contents differ."""
    listed = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            cwd=ROOT, check=True, capture_output=True).stdout.decode().split("\0")
    wanted = {name for name in listed if name and (ROOT / name).is_file()}
    for name in sorted(wanted):
        source = ROOT / name
        target = SOURCE_COPY / name
        data = source.read_bytes()
        if not target.is_file() or target.read_bytes() != data:
            target.parent.mkdir(parents=True, exist_ok=True)
            with open(target, "wb") as out:
                out.write(data)
            shutil.copymode(source, target)
    for path in sorted(SOURCE_COPY.rglob("*"), reverse=True):
        relative = path.relative_to(SOURCE_COPY).as_posix()
        if path.is_file() and relative not in wanted:
            path.unlink()
        elif path.is_dir() and not any(path.iterdir()):
            path.rmdir()


def configure():
    cache = BUILD / "CMakeCache.txt"
    if cache.is_file() and f"CMAKE_HOME_DIRECTORY:INTERNAL={SOURCE_COPY}" not in cache.read_text():
        shutil.rmtree(BUILD)
    subprocess.run(["cmake", "-S", str(SOURCE_COPY), "-B", str(BUILD), "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Debug", f"-DROSTER_SANITIZE={'ON' if SANITIZE else 'OFF'}",
                    "-DROSTER_BENCHMARKS=OFF"],
                   check=True, stdout=subprocess.DEVNULL)


def build(target, jobs, log):
    result = subprocess.run(["cmake", "--build", str(BUILD), "--target", target, f"-j{jobs}"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    log.write(result.stdout)
    return result.returncode == 0


def running_test(output):
    """The test that was running when the program stopped: its last "[ RUN ]" line."""
    started = [line[13:].strip() for line in output.splitlines() if line.startswith("[ RUN      ] ")]
    return started[-1:]


def run_tests(target, timeout, log):
    """'pass', 'fail', 'crash' or 'timeout', and the names of the failed tests."""
    try:
        result = subprocess.run([str(BUILD / target)], cwd=BUILD, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, errors="replace", timeout=timeout)
    except subprocess.TimeoutExpired as expired:
        output = expired.stdout or ""
        output = output if isinstance(output, str) else output.decode(errors="replace")
        log.write(output)
        return "timeout", running_test(output)
    log.write(result.stdout)
    failed = []
    for line in result.stdout.splitlines():
        if line.startswith("[  FAILED  ] "):
            name = line[13:].split(" (")[0].split(",")[0].strip()
            if name and name not in failed and not name[0].isdigit():
                failed.append(name)
    if result.returncode == 0:
        return "pass", []
    if result.returncode < 0 or result.returncode > 128:
        return "crash", failed + running_test(result.stdout)
    # A sanitizer ends the program inside the test that went wrong, before any "[  FAILED  ]" line.
    return "fail", failed or running_test(result.stdout)


def apply(mutant, original):
    text = original
    for find, into in mutant.edits:
        count = text.count(find)
        if count != 1:
            return None, f"'{find}' found {count} times"
        text = text.replace(find, into)
    return text, None


def main():
    parser = argparse.ArgumentParser(description="Runs hand-made mutants against a test program.")
    parser.add_argument("--table", default=str(ROOT / "tools" / "mutants" / "index.txt"))
    parser.add_argument("--target", default="index_tests")
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--timeout", type=int, default=60, help="seconds for one run of the tests")
    parser.add_argument("--sanitize", action="store_true",
                        help="build in build/mutants-sanitized with the sanitizers, to kill mutants that "
                             "read or write out of bounds without changing a result")
    parser.add_argument("--only", nargs="+", metavar="NAME")
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args()

    global BUILD, SANITIZE
    if args.sanitize:
        BUILD, SANITIZE = ROOT / "build" / "mutants-sanitized", True
        os.environ.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0")
        os.environ.setdefault("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1")
    mutants = parse_table(Path(args.table))
    if args.only:
        unknown = set(args.only) - {m.name for m in mutants}
        if unknown:
            sys.exit("no such mutant: " + ", ".join(sorted(unknown)))
        mutants = [m for m in mutants if m.name in args.only]
    if args.list:
        for m in mutants:
            print(f"{m.name:40} {m.file:32} {m.what}")
        return 0

    sync_source_copy()
    configure()
    logs = BUILD / "logs"
    logs.mkdir(parents=True, exist_ok=True)
    with open(logs / "baseline.txt", "w") as log:
        if not build(args.target, args.jobs, log):
            sys.exit(f"the unchanged tree does not build: see {logs / 'baseline.txt'}")
        outcome, failed = run_tests(args.target, args.timeout, log)
    if outcome != "pass":
        sys.exit(f"the unchanged tree fails its tests ({outcome}: {', '.join(failed)}): see {logs / 'baseline.txt'}")

    results = []
    for number, m in enumerate(mutants, 1):
        path = SOURCE_COPY / m.file
        original = path.read_text(encoding="utf-8")
        mutated, problem = apply(m, original)
        started = time.monotonic()
        if mutated is None:
            result, killers = "not applied", [problem]
        else:
            try:
                write_text(path, mutated)
                with open(logs / f"{m.name}.txt", "w") as log:
                    if not build(args.target, args.jobs, log):
                        result, killers = "does not build", []
                    else:
                        outcome, killers = run_tests(args.target, args.timeout, log)
                        result = {"pass": "survived", "fail": "killed", "crash": "killed (crash)",
                                  "timeout": "killed (timeout)"}[outcome]
            finally:
                write_text(path, original)
        seconds = time.monotonic() - started
        results.append((m, result, killers))
        shown = ", ".join(killers[:3]) + (f" and {len(killers) - 3} more" if len(killers) > 3 else "")
        print(f"[{number}/{len(mutants)}] {m.name}: {result} ({seconds:.0f} s) {shown}", flush=True)

    # The copy holds the real code again; rebuild it so that a stale mutant object is never run later.
    with open(logs / "restored.txt", "w") as log:
        build(args.target, args.jobs, log)

    lines = ["| Mutant | File | What it breaks | Result | Failing tests |", "|---|---|---|---|---|"]
    for m, result, killers in results:
        lines.append(f"| {m.name} | {m.file} | {m.what} | {result} | {', '.join(killers)} |")
    counts = {}
    for _, result, _ in results:
        key = "killed" if result.startswith("killed") else result
        counts[key] = counts.get(key, 0) + 1
    summary = ", ".join(f"{n} {r}" for r, n in sorted(counts.items()))
    (BUILD / "results.md").write_text("\n".join(lines) + "\n\n" + summary + "\n")
    print(f"\n{len(results)} mutants: {summary}. Table: {BUILD / 'results.md'}")
    return 0 if all(r.startswith("killed") for _, r, _ in results) else 1


if __name__ == "__main__":
    sys.exit(main())
