#!/usr/bin/env python3
"""tests/check_code.py refuses a triangle loop or a frame loop that is not the workload's.

    check_code_test.py CHECKER CODE OBJDUMP PROGRAM WORK_DIR

The program's own disassembly passes the checker; then, one at a time, each planted change to it
must fail the checker, for its reason: a binary64 multiplication dropped from the triangle loop or
one more there, a store of a result dropped from it, a multiplication of the view's set-up dropped
from the frame loop, a sine merged with its cosine into a sincos call. The changed listings reach
the checker through a stand-in for the disassembler that prints them. Exit status 0 when the
listing as it is passed and every change was refused for its reason, 1 otherwise.
"""
import os
import re
import subprocess
import sys

checker, code_path, objdump, program, work = sys.argv[1:6]
os.makedirs(work, exist_ok=True)
code = {}
with open(code_path, encoding="utf-8") as f:
    for entry in f.read().splitlines():
        key, _, value = entry.partition("=")
        if key == "STORE":
            code.setdefault(key, []).append(re.compile(value.partition("=")[2]))
        elif key in ("MUL", "CALL"):
            code[key] = re.compile(value)
listing = subprocess.run([objdump, "-d", "--no-show-raw-insn", program], capture_output=True,
                         text=True, check=True).stdout.split("\n")
stand_in = os.path.join(work, "objdump")
with open(stand_in, "w", encoding="utf-8") as f:
    f.write('#!/bin/sh\nexec cat "$3"\n')  # objdump -d --no-show-raw-insn LISTING
os.chmod(stand_in, 0o755)


def check(lines, name):
    path = os.path.join(work, name + ".txt")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    return subprocess.run([sys.executable, checker, code_path, "--objdump", stand_in, path],
                          capture_output=True, text=True)


def instruction(line):  # (address, text as the checker reads it), or None
    found = re.match(r" *([0-9a-f]+):[ \t]+(.*)$", line)
    return (int(found[1], 16), re.sub(r"[\[\];]", ",", found[2])) if found else None


as_is = check(listing, "as-is")
spans = re.findall(r", (0x[0-9a-f]+) to (0x[0-9a-f]+), has", as_is.stdout)
if as_is.returncode != 0 or len(spans) != 2:
    sys.exit(f"check_code_test.py: the program's own listing does not pass with both loops named "
             f"({as_is.returncode}):\n{as_is.stdout}{as_is.stderr}")
(loop_first, loop_last), (frame_first, frame_last) = [(int(a, 16), int(b, 16)) for a, b in spans]


def in_loop(where):
    return loop_first <= where <= loop_last


def outside_loop_in_frame(where):
    return frame_first <= where <= frame_last and not in_loop(where)


def first_line(where_ok, text_ok):
    for i, line in enumerate(listing):
        found = instruction(line)
        if found and where_ok(found[0]) and text_ok(found[1]):
            return i
    return None


def is_mul(text):
    return bool(code["MUL"].match(text))


def is_store(text):
    return any(pattern.match(text) for pattern in code.get("STORE", []))


# A call of sin, as the checker names its target ("sin@plt", "__sin",
# "0000001d.plt_call.sin@@GLIBC_2.17").
SIN = r"((?:<|\.plt_call\.)_*)sin([@+>])"


def is_sin_call(text):
    return bool(re.match(f"(?:{code['CALL'].pattern})[ \t]", text)) and bool(re.search(SIN, text))


def dropped(i):
    return listing[:i] + listing[i + 1:]


def doubled(i):
    return listing[:i + 1] + listing[i:]


def merged(i):
    return listing[:i] + [re.sub(SIN, r"\1sincos\2", listing[i])] + listing[i + 1:]


loop_refused = "which is not the arithmetic and the stores of one triangle pass"
frame_refused = "which is not one view set-up per frame"
# What is planted, on which line, how, and the reason the checker must give.
changes = [
    ("a multiplication dropped from the triangle loop", first_line(in_loop, is_mul), dropped,
     loop_refused),
    ("one multiplication more in the triangle loop", first_line(in_loop, is_mul), doubled,
     loop_refused),
    ("a store dropped from the triangle loop", first_line(in_loop, is_store), dropped,
     loop_refused),
    ("a multiplication of the view dropped from the frame loop",
     first_line(outside_loop_in_frame, is_mul), dropped, frame_refused),
    ("a sine and a cosine merged into sincos", first_line(outside_loop_in_frame, is_sin_call),
     merged, frame_refused),
]
failures = []
for name, line, change, reason in changes:
    if line is None:
        if "store" in name and "STORE" not in code:
            continue  # the target file names no stores here: they are not counted
        failures.append(f"{name}: no line of the listing to change")
        continue
    done = check(change(line), re.sub(r"\W+", "-", name))
    if done.returncode == 0 or reason not in done.stderr:
        failures.append(f"{name} ({listing[line].strip()}): status {done.returncode}, not refused "
                        f"with '{reason}':\n{done.stdout}{done.stderr}")
for failure in failures:
    print(f"check_code_test.py: {failure}", file=sys.stderr)
print(f"check_code_test.py: {len(changes) - len(failures)} of {len(changes)} planted changes "
      "refused for their reasons")
sys.exit(1 if failures else 0)
