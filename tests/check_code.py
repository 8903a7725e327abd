#!/usr/bin/env python3
"""The benchmark's machine code computes as the build promises.

    check_code.py CODE --objdump OBJDUMP PROGRAM [--function REGEX [--loop-only]]
    check_code.py CODE --wasm2wat WASM2WAT PROGRAM [MODULE...]

The program's own code (main and everything of namespace trivelox) has no instruction that would
fuse, vectorise or move the arithmetic to another unit, and its loop over the triangles does
exactly the binary64 arithmetic of one triangle pass, no binary32 arithmetic, and stores exactly
the bytes of one pass's results. Native code is read as objdump disassembles it; WebAssembly as
wasm2wat prints it, where nothing forbidden may appear in any function of any module given (the
target file forbids every SIMD instruction: WebAssembly's only fused multiply-add is one) and no
binary32 arithmetic in their own code. A statically linked native C library brings code of its
own, which may fuse.

CODE, written by tests/machine_code_file.cmake from the target file (cmake/targets/), has one
KEY=VALUE a line: FORBIDDEN, a regex of what must not appear; MUL, ADD, SUB and DIV, the binary64
operations (an instruction that does two, as a chained multiply-add with two roundings, matches
both), SINGLE, binary32 arithmetic; CALL, the call instructions' mnemonics (native code); STORE
lines, "BYTES=regex", the instructions that store that many bytes to memory other than the stack
(a spill of a register is no result; a store that matches none is not counted: a pattern missing
makes the count too small); LOAD lines, the instructions that read memory other than the stack,
and ADDRESS lines, regexes whose first group names the place an instruction addresses (the first
that matches): then the loop must read none of the places it stores to, as a loop that computes
each value once keeps it in a register from its store on. Each regex matches an instruction from
its mnemonic on, with the disassembler's square brackets and semicolons turned into commas.

The triangle loop is found without line numbers or the names of inlined functions: the program's
own function with the most binary64 divisions (of those whose symbol --function matches, when it
is given) holds the frame loop; of its innermost loops (those holding no other) the triangle loop
is the one with the most divisions. A triangle pass is straight-line code, so its loop holds no
other. Native loops are closed by backward branches; WebAssembly's are `loop` ... `end`.

With --loop-only (a tool such as the verifier, whose timed rounds are one function and whose
report times nothing) only the --function's code is held to FORBIDDEN.
"""

import argparse
import re
import subprocess
import sys

# One triangle pass, in binary64: project_vertex three times (8 multiplications and 6 additions
# for the camera point, 4 multiplications, 2 divisions, 2 additions and 1 subtraction for the
# screen point), setup_gradients (6 subtractions for the edges, 18 multiplications and 9
# subtractions for the cross products, 3 multiplications by 2^-10, 3 divisions by 896) and
# evaluate_gradients three times (6 multiplications, 6 additions, 2 divisions); no binary32
# arithmetic. And its 42 binary32 results, 168 bytes: per vertex the view's camera point, the
# screen point and the record's copy of the camera point (8 values), the nine coefficients and
# the three samples.
COUNTS = {"MUL": 75, "ADD": 42, "SUB": 18, "DIV": 15, "SINGLE": 0}
STORED_BYTES = 168
# The frame loop around it (native code, the whole program) sets up each frame's view once: the
# arctangent, two cosines and two sines from the C library, each its own call (a sine and a
# cosine of one angle merged into one sincos call would not be the workload), and, outside the
# triangle loop, two multiplications for the radians, four for the weights and the one division
# of the degree factor. Where the frame is a function of its own, not inlined into the loop over
# the frames (Clang's choice), that function stands for the frame loop.
FRAME_CALLS = {"atan": 1, "sin": 2, "cos": 2, "sincos": 0}
FRAME_COUNTS = {"MUL": 6, "DIV": 1}


class Failure(Exception):
    pass


class Function:
    def __init__(self, name, own):
        self.name, self.own, self.code = name, own, []  # code: (place, text) per instruction


def read_code(path):
    code = {"STORE": [], "LOAD": [], "ADDRESS": []}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            key, _, value = line.rstrip("\n").partition("=")
            if key in ("STORE", "LOAD", "ADDRESS"):
                code[key].append(value)
            elif key in code:
                raise Failure(f"{path}: {key} given twice")
            else:
                code[key] = value
    for key in ["FORBIDDEN", *COUNTS]:
        if key not in code:
            raise Failure(f"{path}: the target file has no TRIVELOX_CODE_{key}")
    return code


def disassemble(command, path):
    run = subprocess.run([*command, path], capture_output=True, text=True)
    if run.returncode != 0:
        raise Failure(f"{command[0]} {path} failed ({run.returncode}): {run.stderr.strip()}")
    return re.sub(r"[\[\];]", ",", run.stdout)


def objdump_functions(text):
    functions, function = [], None
    for line in text.split("\n"):
        if header := re.match(r"[0-9a-f]+ <(.+)>:$", line):
            function = Function(header[1], bool(re.search(r"^main$|trivelox", header[1])))
            functions.append(function)
        elif not line:
            function = None
        elif function and (instruction := re.match(r" *([0-9a-f]+):[ \t]+(.*)$", line)):
            function.code.append((int(instruction[1], 16), instruction[2]))
    return functions


# A branch: x86 j*/loop*, ARM b*/cb*/tb*, POWER b*, IBM Z j*/br*/compare-and-branch c*j*, RISC-V
# b*/j; its target is printed as "address <function+offset>" (GNU objdump) or "0xaddress
# <function+offset>" (LLVM's), perhaps with a comment after it. An unconditional jump: x86 jmp,
# IBM Z j/jg, ARM and POWER b, RISC-V j.
BRANCH = re.compile(r"(j|b|loop|cbn?z|tbn?z|c[a-z]*j)[^ \t]*[ \t]([^#@]*[ \t,])?(0x)?([0-9a-f]+) "
                    r"<([^>]+)>([ \t].*)?$")
JUMP = re.compile(r"(jmpq?|jg?|b)[ \t]")


def objdump_loops(function):
    """The loops that the function's backward branches close, as (first, last) addresses: one per
    target, up to the last branch back to it. A branch to a few straight instructions (a spill,
    say) ending in an unconditional jump goes where that jump goes: a compiler may close a loop
    with a conditional branch forward to a jump back (IBM Z's GCC does), which leaves other code
    between the loop's body and that jump; the jump is then that branch's way back, not a loop of
    its own."""
    addresses = [address for address, _ in function.code]
    index = {address: i for i, address in enumerate(addresses)}
    branch_at, jumps_to, branches = set(), {}, []
    for address, text in function.code:
        if branch := BRANCH.match(text):
            branch_at.add(address)
            if re.sub(r"\+0x[0-9a-f]+$", "", branch[5]) == function.name:
                branches.append((address, int(branch[4], 16)))
                if JUMP.match(text):
                    jumps_to[address] = branches[-1][1]

    def onward(target):  # where a branch to target goes on to, and through which jump
        for address in addresses[index[target]:index[target] + 8] if target in index else []:
            if address in jumps_to:
                return jumps_to[address], address
            if address in branch_at:
                break
        return target, None

    onward_of, tails = {}, set()
    for address, target in branches:
        onward_of[address], via = onward(target)
        if via is not None and via > address:
            tails.add(via)
    ends = {}
    for address, _ in branches:
        target = onward_of[address]
        if address not in tails and target <= address:
            ends[target] = max(ends.get(target, address), address)
    return list(ends.items())


def wat_functions(text):
    functions, function = [], None
    for line in text.split("\n"):
        if line.startswith("  (func "):
            function = Function(line.strip(), bool(re.search(r"main|trivelox", line)))
            functions.append(function)
            number = 1
        elif line.startswith("  ("):
            function = None
        elif function:
            number += 1
            function.code.append((number, line.strip()))
    return functions


def wat_loops(function):
    """Each `loop` to its matching `end`, as line numbers of the function (block, loop and if open
    a structure; end closes one; else stays inside it)."""
    stack, loops = [], []
    for number, text in function.code:
        if opening := re.match(r"(block|loop|if)([ \t]|$)", text):
            stack.append((opening[1], number))
        elif re.match(r"end([ \t]|$)", text):
            if not stack:
                raise Failure(f"{function.name}: unbalanced end at line {number}")
            kind, first = stack.pop()
            if kind == "loop":
                loops.append((first, number))
    return loops


# Per disassembler: its command's arguments, its reader, its loops, what must follow a matched
# class or store (wasm2wat prints one instruction a line, objdump its operands after it), whether
# nothing forbidden may appear in any function and no binary32 arithmetic in the program's own.
FORMATS = {
    "objdump": (["-d", "--no-show-raw-insn"], objdump_functions, objdump_loops, "", False),
    "wasm2wat": ([], wat_functions, wat_loops, r"(?:[ \t]|$)", True),
}


def check(code, tool, command, program, modules, only, loop_only=False):
    arguments, read, loops_of, end, wasm = FORMATS[tool]
    starts = {key: re.compile(code[key]) for key in ["FORBIDDEN", *COUNTS]}
    classes = {key: re.compile(f"(?:{code[key]}){end}") for key in COUNTS}
    stores = [(int(size), re.compile(f"(?:{pattern}){end}"))
              for size, _, pattern in (entry.partition("=") for entry in code["STORE"])]
    loads = [re.compile(pattern) for pattern in code["LOAD"]]
    addresses = [re.compile(pattern) for pattern in code["ADDRESS"]]

    def show(where):  # an address, or a line number of a WebAssembly function
        return f"line {where}" if wasm else f"{where:#x}"

    best, best_divisions, wrong = None, 0, []
    for module in [program, *modules]:
        for function in read(disassemble([command, *arguments], module)):
            for where, text in function.code:
                held = not loop_only or re.search(only, function.name)
                if (function.own or wasm) and held and starts["FORBIDDEN"].match(text):
                    wrong.append(f"{module}: {function.name}: {show(where)}: {text}: forbidden")
                elif wasm and function.own and starts["SINGLE"].match(text):
                    wrong.append(f"{module}: {function.name}: {show(where)}: {text}: binary32")
            if module != program or not function.own:
                continue
            if only and not re.search(only, function.name):
                continue
            divisions = sum(1 for _, text in function.code if starts["DIV"].match(text))
            if divisions > best_divisions:
                best, best_divisions = function, divisions
    if wrong:
        raise Failure("\n".join(wrong))
    if best is None:
        raise Failure(f"{program} has no binary64 division ('{code['DIV']}') in its own code")

    # Each instruction of that function by class, its stores (place, bytes), its loads, and the
    # place in memory each of these addresses.
    at = {key: [] for key in COUNTS}
    stored, loaded, place_of = [], [], {}

    def place(text):
        found = next((m for m in (pattern.search(text) for pattern in addresses) if m), None)
        return (found[1] or "") if found else ""

    for where, text in best.code:
        for key, pattern in classes.items():
            if pattern.match(text):
                at[key].append(where)
        size = next((size for size, pattern in stores if pattern.match(text)), None)
        if size is not None:
            stored.append((where, size))
            place_of[where] = place(text)
        if any(pattern.match(text) for pattern in loads):
            loaded.append((where, text))
            place_of[where] = place(text)

    def count(places, first, last):
        return sum(1 for where in places if first <= where <= last)

    loops = loops_of(best)
    innermost = [(first, last) for first, last in loops
                 if not any(other > first and other_last <= last for other, other_last in loops)]
    loop, loop_divisions = None, 0
    for first, last in innermost:
        if count(at["DIV"], first, last) > loop_divisions:
            loop, loop_divisions = (first, last), count(at["DIV"], first, last)
    if loop is None:
        raise Failure(f"{program}: {best.name} has no innermost loop with a division")
    first, last = loop
    span = f"lines {first} to {last} of it" if wasm else f"{first:#x} to {last:#x}"
    report = f"{program}: the triangle loop of {best.name}, {span}, has"
    wrong = False
    for key, expected in COUNTS.items():
        n = count(at[key], first, last)
        report += f" {n} {key} (expected {expected}),"
        wrong |= n != expected
    if code["STORE"]:
        in_loop = [size for where, size in stored if first <= where <= last]
        n = sum(in_loop)
        report += f" stores {n} bytes in {len(in_loop)} instructions (expected {STORED_BYTES}),"
        wrong |= n != STORED_BYTES
    if wrong:
        raise Failure(f"{report} which is not the arithmetic and the stores of one triangle pass")
    print(f"{report} and nothing forbidden in "
          + ("the modules, no binary32 arithmetic in their own code" if wasm else
             "the program's own code"))

    # What the loop stores it does not read back.
    if code["STORE"] and code["LOAD"]:
        places = {place_of[where] for where, _ in stored if first <= where <= last} - {""}
        read_back = [f"{show(where)}: {text}" for where, text in loaded
                     if first <= where <= last and place_of[where] in places]
        if read_back:
            raise Failure(f"{program}: the triangle loop of {best.name} reads back what it stores: "
                          + "; ".join(read_back))
        print(f"{program}: the triangle loop reads none of the {len(places)} places it stores to")

    # One frame of the program (native code, --function not given): of the loops around the
    # triangle loop, the one that starts last; where there is none, the function renders one frame
    # (a compiler that does not inline it).
    if wasm or only:
        return
    if "CALL" not in code:
        raise Failure("the target file has no TRIVELOX_CODE_CALL")
    around = [loop for loop in loops if loop[0] < first and loop[1] >= last]
    frame = max(around) if around else (best.code[0][0], best.code[-1][0])
    calls = {}
    for where, text in best.code:
        if call := re.match(f"(?:{code['CALL']})[ \t][^<]*<([^>]+)>", text):
            # Its target's name without its PLT stub, the leading underscores of a static C
            # library's alias, its version or offset ("sin@plt", "sin",
            # "0000001d.plt_call.sin@@GLIBC_2.17", "__sin").
            callee = re.sub(r"^[0-9a-f]+\.plt_call\.", "", call[1]).lstrip("_")
            calls.setdefault(re.sub(r"[@+].*$", "", callee), []).append(where)
    report = (f"{program}: {'the frame loop' if around else best.name}, "
              f"{frame[0]:#x} to {frame[1]:#x}, has")
    wrong = False
    for callee, expected in FRAME_CALLS.items():
        n = count(calls.get(callee, []), *frame)
        report += f" {n} calls of {callee} (expected {expected}),"
        wrong |= n != expected
    for key, expected in FRAME_COUNTS.items():
        n = count(at[key], *frame) - count(at[key], first, last)
        report += f" {n} {key} outside the triangle loop (expected {expected}),"
        wrong |= n != expected
    if wrong:
        raise Failure(f"{report} which is not one view set-up per frame")
    print(f"{report} as one view set-up per frame")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("code", help="the file tests/machine_code_file.cmake writes")
    tools = parser.add_mutually_exclusive_group(required=True)
    for tool in FORMATS:
        tools.add_argument(f"--{tool}", metavar="PATH")
    parser.add_argument("--function", help="a regex of the symbol that holds the triangle loop")
    parser.add_argument("--loop-only", action="store_true",
                        help="with --function: hold only that function to FORBIDDEN (a tool "
                        "whose other code, its report, times nothing)")
    parser.add_argument("program")
    parser.add_argument("modules", nargs="*", help="other WebAssembly modules, checked whole")
    arguments = parser.parse_args()
    tool = next(tool for tool in FORMATS if getattr(arguments, tool))
    if arguments.modules and tool != "wasm2wat":
        parser.error("only WebAssembly takes more modules")
    if arguments.loop_only and not arguments.function:
        parser.error("--loop-only needs --function")
    try:
        check(read_code(arguments.code), tool, getattr(arguments, tool), arguments.program,
              arguments.modules, arguments.function, arguments.loop_only)
    except (Failure, OSError, re.error) as failure:
        print(f"check_code.py: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
