#!/usr/bin/env python3
"""bench/figures in its quick mode, against this build and two planted ones: a build folder that
holds only trivelox-bench and trivelox (the other programs missing) and an empty one, with no
WebAssembly build.

    check_figures.py SOURCE_DIR BUILD_DIR WORK_DIR

The output must name the machine as /proc/cpuinfo does, this build's compiler as it answers
--version, and every figure's command for each build, pinned; this build's figures must be
numbers; every figure whose program is missing must say "not measured", naming the program,
with no number beside it; the exit status is 1 (figures asked for were not measured), also where
some of them were. Then --out rewrites only the section between the markers of a copy of
docs/performance.md, leaving no old figure in it.
"""
import json
import os
import re
import shutil
import subprocess
import sys

source, build, work = (os.path.abspath(a) for a in sys.argv[1:4])
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


shutil.rmtree(work, ignore_errors=True)
partial = os.path.join(work, "partial")
empty = os.path.join(work, "empty")
os.makedirs(partial)
os.makedirs(empty)
for name in ("trivelox-bench", "trivelox", "CMakeCache.txt"):
    os.symlink(os.path.join(build, name), os.path.join(partial, name))
cpu = sorted(os.sched_getaffinity(0))[0]
figures = os.path.join(source, "bench", "figures")
data_file = os.path.join(work, "figures.json")
done = subprocess.run([sys.executable, figures, "--quick", "--no-browsers", "--cpus", str(cpu),
                       "--builds", f"{build},{partial},{empty}", "--wasm", empty,
                       "--json", data_file], capture_output=True, text=True, cwd=source)
out = done.stdout
check(done.returncode == 1, f"exit status {done.returncode}, not 1, with figures not measured "
      f"(standard error: {done.stderr.strip()})")

# The machine, as /proc/cpuinfo names the first CPU it was pinned to.
with open("/proc/cpuinfo", encoding="utf-8") as f:
    block = next(b for b in f.read().split("\n\n") if re.search(rf"^processor\s*:\s*{cpu}$", b, re.M))
fields = dict((k.strip(), v.strip()) for k, _, v in (line.partition(":") for line in block.splitlines()))
if "model name" in fields:
    check(f"processor: {fields['model name']}" in out, f"the processor {fields['model name']!r} not named")
if "cpu family" in fields:
    check(f"family {fields['cpu family']}, model {fields['model']}" in out,
          "the processor's family and model not named")
check(f"{os.cpu_count()} logical CPUs" in out, "the machine's CPUs not counted")

# This build's compiler, as it answers.
with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
    compiler = re.search(r"^CMAKE_CXX_COMPILER:[A-Z]+=(.*)$", f.read(), re.M)[1]
version = subprocess.run([compiler, "--version"], capture_output=True, text=True).stdout.splitlines()[0]
check(re.search(rf"^- `{re.escape(build)}`: {re.escape(version)}", out, re.M),
      f"the compiler {version!r} not named for {build}")

# Every figure's command, for each build, pinned to the CPU given: the lines of commands as
# they were run.
commands = [line[4:] for line in out.splitlines() if line.startswith(f"    taskset -c {cpu} ")]
for folder in (build, partial, empty):
    for program, shape in (("trivelox-bench", r"--benchmark_enable_random_interleaving=true"),
                           ("trivelox-port-check", r"--benchmark_enable_random_interleaving=true"),
                           ("trivelox-trace", r"> /dev/null$"), ("trivelox", r"2> /dev/null$"),
                           ("trivelox-verify", r"--json")):
        check(any(re.search(rf"^taskset -c {cpu} {re.escape(folder)}/{program}( |$).*{shape}", c)
                  for c in commands), f"no command of {folder}/{program}")
check(any(re.search(rf"measure\.mjs --native {re.escape(build)} --wasm {re.escape(empty)} ", c)
          for c in commands), "no command of the engines' measurement")

# The tables' rows: for each figure, this build's a number; a planted build's "not measured" with
# the missing program named and nothing beside it.
tables = {}
heading = None
for line in out.splitlines():
    if line.startswith("### "):
        heading = line[4:]
        tables[heading] = {}
    elif heading and line.startswith("| `"):
        cells = [c.strip() for c in line.strip("|").split("|")]
        tables[heading][cells[0].strip("`")] = cells[1:]
check(len(tables) == 6, f"{len(tables)} tables of figures, not 6: {list(tables)}")
missing = {  # a program each figure needs, absent from the planted folder
    "BM_frame / BM_plain_port_frame": {empty: "trivelox-bench"},
    "The yardstick against a plain C port": {partial: "trivelox-port-check", empty: "trivelox-port-check"},
    "trivelox-trace > /dev/null against trivelox": {partial: "trivelox-trace", empty: "trivelox-trace"},
    "trivelox's CPU time per run": {partial: "trivelox-trace", empty: "trivelox-trace"},
    "trivelox-verify's score": {partial: "trivelox-verify", empty: "trivelox-verify"},
}
number = re.compile(r"^[0-9]+\.[0-9]+( \([0-9.]+ to [0-9.]+\))?$")
for title, absent in missing.items():
    rows = tables.get(title, {})
    for folder in (build, partial, empty):
        cells = rows.get(folder)
        if cells is None:
            failures.append(f"{title}: no row for {folder}")
        elif folder in absent:
            check(cells[0] == f"not measured: {folder}/{absent[folder]} not found"
                  and all(c == "" for c in cells[1:]),
                  f"{title}: {folder} without {absent[folder]} gives {cells}")
        else:
            check(all(number.match(c) for c in cells[:2]), f"{title}: {folder} gives {cells}")
node_row = [line for line in out.splitlines() if line.startswith("| node |")]
native_row = [line for line in out.splitlines() if line.startswith("| native |")]
if shutil.which("node"):
    check(len(node_row) == 1 and f"not measured: {empty}/trivelox.wasm not found" in node_row[0]
          and not re.search(r"\| [0-9.]+ \(", node_row[0]), f"Node without its module gives {node_row}")
    check(len(native_row) == 1
          and re.search(r"\| [0-9.]+ \([0-9.]+ to [0-9.]+\) \| 1\.000 ", native_row[0]),
          f"native gives {native_row}")
else:
    check(not node_row and not native_row and "Not measured: node not found." in out,
          "without node, the engines' figures are not said to be not measured")
check("The browsers were not measured (`--no-browsers`)." in out, "the browsers' absence not said")

# The data say the same: nothing planted has a figure.
try:
    with open(data_file, encoding="utf-8") as f:
        data = json.load(f)
except (OSError, ValueError) as e:
    data = {"figures": {}}
    failures.append(f"no figures written as data ({e}); standard error: {done.stderr.strip()}")
for name, figure in data["figures"].items():
    if name != "engines":
        check(figure["builds"][empty] is None and empty in figure["why"],
              f"{name}: the empty folder has {figure['builds'][empty]}")
    elif figure["places"] is not None:
        check(figure["places"]["node"]["seconds"] is None, "Node has times without its module")

# --out: only the section between the markers is rewritten, and the old figures go.
with open(os.path.join(source, "docs", "performance.md"), encoding="utf-8") as f:
    doc = f.read()
begin = re.search(r"^<!-- Written by bench/figures.*-->$", doc, re.M)[0]
end = re.search(r"^<!-- End of bench/figures.*-->$", doc, re.M)[0]
head, rest = doc.split(begin, 1)
tail = rest.split(end, 1)[1]
copy = os.path.join(work, "performance.md")
with open(copy, "w", encoding="utf-8") as f:
    f.write(head + begin + "\n| `old` | 12.5 (old figure) |\n" + end + tail)
done = subprocess.run([sys.executable, figures, "--quick", "--no-browsers", "--cpus", str(cpu),
                       "--builds", empty, "--wasm", empty, "--out", copy],
                      capture_output=True, text=True, cwd=source)
with open(copy, encoding="utf-8") as f:
    written = f.read()
check(done.returncode == 1, f"--out with nothing measured: exit status {done.returncode}, not 1")
check(written.startswith(head + begin) and written.endswith(end + tail),
      "--out changed the text outside the markers")
check("old figure" not in written and f"not measured: {empty}/trivelox-bench not found" in written,
      "--out left the old figures, or no 'not measured'")

# Some figures measured and the others not (the partial folder alone): the exit status still says
# that figures asked for were not measured.
done = subprocess.run([sys.executable, figures, "--quick", "--no-browsers", "--cpus", str(cpu),
                       "--builds", partial, "--wasm", empty], capture_output=True, text=True,
                      cwd=source)
check(done.returncode == 1 and re.search(rf"^\| `{re.escape(partial)}` \| [0-9]", done.stdout, re.M),
      f"the partial folder alone: exit status {done.returncode}, not 1, or no figure of it")

for failure in failures:
    print(f"FAIL: {failure}")
print(out if failures else "bench/figures: every check passed")
sys.exit(1 if failures else 0)
