#!/usr/bin/env python3
"""tests/check_code.py reads small hand-written listings as it should: where the triangle loop
begins and ends, which function holds it, which places it stores to, and what WebAssembly may
hold in which functions.

    check_code_listings_test.py CHECKER WORK_DIR

Each case is a listing in objdump's or wasm2wat's form, with a target file's classes of its own
(x86-like mnemonics); stand-ins for the disassemblers print it to the checker. A case passes or is
refused for its reason, as its row says. Exit status 0 when every case did, 1 otherwise.
"""
import os
import subprocess
import sys

checker, work = sys.argv[1:3]
sys.path.insert(0, os.path.dirname(os.path.abspath(checker)))
import check_code  # noqa: E402  (the checker's own reading of a disassembler's output)

os.makedirs(work, exist_ok=True)

CODE = {
    "FORBIDDEN": r"vfn?m(add|sub)|mulpd[ \t]|(v128|f64x2)\.",
    "MUL": r"mulsd[ \t]|f64\.mul",
    "ADD": r"addsd[ \t]|f64\.add",
    "SUB": r"subsd[ \t]|f64\.sub",
    "DIV": r"divsd[ \t]|f64\.div",
    "SINGLE": r"(add|sub|mul|div)ss[ \t]|f32\.(add|sub|mul|div)",
    "CALL": r"call",
}
# A store's place is its last operand, a load's its first; an absolute address names no place.
STORE = r"4=movss[ \t]+%xmm[0-9]+,(-?[0-9a-fx]*\(%r[a-z0-9]+\)|0x[0-9a-f]+$)"
LOAD = r"movs[sd][ \t]+(-?[0-9a-fx]*\(%r[a-z0-9]+\)|0x[0-9a-f]+),"
ADDRESS = r"(-?[0-9a-fx]*\(%r[a-z0-9]+\))"


def code_file(name, wasm):
    path = os.path.join(work, name + ".code")
    with open(path, "w", encoding="utf-8") as f:
        for key, value in CODE.items():
            f.write(f"{key}={value}\n")
        if wasm:
            f.write("STORE=4=f32\\.store\n")
        else:
            f.write(f"STORE={STORE}\nLOAD={LOAD}\nADDRESS={ADDRESS}\n")
    return path


stand_ins = {"objdump": os.path.join(work, "objdump"), "wasm2wat": os.path.join(work, "wasm2wat")}
for tool, argument in (("objdump", "$3"), ("wasm2wat", "$1")):  # objdump -d --no-show-raw-insn F
    with open(stand_ins[tool], "w", encoding="utf-8") as f:
        f.write(f'#!/bin/sh\nexec cat "{argument}"\n')
    os.chmod(stand_ins[tool], 0o755)


# One triangle pass's arithmetic and stores in the checker's counts: 15 divisions, 75
# multiplications, 42 additions, 18 subtractions, 42 binary32 stores of 4 bytes, in two halves.
def pass_halves(store=lambda i: f"movss  %xmm0,{4 * i + 4:#x}(%rdi)"):
    ops = (["divsd  %xmm1,%xmm0"] * 15 + ["mulsd  %xmm2,%xmm0"] * 75
             + ["addsd  %xmm3,%xmm0"] * 42 + ["subsd  %xmm4,%xmm0"] * 18
             + ["movsd  0x8(%rsi),%xmm1"] + [store(i) for i in range(42)])
    return ops[:len(ops) // 2], ops[len(ops) // 2:]


def objdump_function(name, start, lines):
    """NAME's listing from START: each line an instruction, or ("top",) for the loop's top, or
    (mnemonic,) for a branch back to it."""
    out, address, top = [f"{start:016x} <{name}>:"], start, None
    for line in lines:
        if line == ("top",):
            top = address
            continue
        if isinstance(line, tuple):
            line = f"{line[0]}    {top:x} <{name}+{top - start:#x}>"
        out.append(f"  {address:x}:\t{line}")
        address += 4
    return out + [""]


def triangle_loop(top=(), extra=(), halves=None):
    first, second = halves or pass_halves()
    # The top is a division; a branch back to it half-way (a second way round), the last one at
    # the loop's end.
    return (["push   %rbx", "xor    %eax,%eax", ("top",), *top, *first, ("jp",), *second,
             *extra, "add    $0x1,%rax", "cmp    $0x7d0,%rax", ("jne",), "pop    %rbx", "ret"])


LOOP = "_ZN8trivelox9plain_loopEv"
as_is = objdump_function(LOOP, 0x1000, triangle_loop())
loop_first, loop_last = 0x1008, 0x1008 + 4 * (15 + 75 + 42 + 18 + 1 + 42 + 1 + 2)


def wat(*functions):
    return ["(module", *[line for function in functions for line in function], ")"]


def wat_function(name, lines):
    return [f"  (func ${name} (type 0)", *[f"    {line}" for line in lines[:-1]],
            f"    {lines[-1]})"]


wasm_first, wasm_second = ([line.split()[0].replace("divsd", "f64.div").replace("mulsd", "f64.mul")
                            .replace("addsd", "f64.add").replace("subsd", "f64.sub")
                            .replace("movsd", "f64.load").replace("movss", "f32.store")
                            for line in half] for half in pass_halves())
# The loop inside a block, a block inside the loop (wasm2wat's comments after each).
wasm_loop = ["block  ;; label = @1", "loop  ;; label = @2", *wasm_first,
             "block  ;; label = @3", "br_if 0 (;@3;)", "end", *wasm_second, "br_if 0 (;@2;)",
             "end", "end", "i32.const 0"]
wasm_own = wat_function("trivelox::render_frame", wasm_loop)

# Name, tool, listing, whether to give --function, and the reason of a refusal (None: it passes),
# with a text its output must hold.
CASES = [
    ("the triangle loop from the division at its top to its last branch back", "objdump", as_is,
     True, None, f"{LOOP}, {loop_first:#x} to {loop_last:#x}, has 75 MUL"),
    ("a store at the loop's top, one of its 42", "objdump",
     objdump_function(LOOP, 0x1000, triangle_loop(
         top=["movss  %xmm0,0x4(%rdi)"],
         halves=pass_halves(lambda i: "nop" if i == 0 else f"movss  %xmm0,{4 * i + 4:#x}(%rdi)"))),
     True, None, "stores 168 bytes in 42 instructions"),
    ("a load at the loop's top of a place the loop stores to", "objdump",
     objdump_function(LOOP, 0x1000, triangle_loop(top=["movss  0x8(%rdi),%xmm5"])), True,
     "reads back what it stores: 0x1008: movss  0x8(%rdi),%xmm5", ""),
    ("a store and a load at addresses no pattern names are not one place", "objdump",
     objdump_function(LOOP, 0x1000, triangle_loop(
         extra=["movsd  0x601080,%xmm4"],
         halves=pass_halves(lambda i: "movss  %xmm0,0x601040" if i == 0 else
                            f"movss  %xmm0,{4 * i + 4:#x}(%rdi)"))), True,
     None, "reads none of the 41 places it stores to"),
    ("of two functions with as many divisions, the first holds the loop", "objdump",
     as_is + objdump_function("_ZN8trivelox5setupEv", 0x3000, ["divsd  %xmm1,%xmm0"] * 15
                              + ["ret"]), True, None, f"the triangle loop of {LOOP}"),
    ("wasm: the loop inside a block, with a block inside it", "wasm2wat", wat(wasm_own), False,
     None, "lines 3 to 201 of it, has 75 MUL"),
    ("wasm: a SIMD instruction in a function of the C library", "wasm2wat",
     wat(wasm_own, wat_function("memset", ["local.get 0", "f64x2.mul", "drop", "i32.const 0"])),
     False, "f64x2.mul: forbidden", ""),
    ("wasm: binary32 arithmetic in the program's own function", "wasm2wat",
     wat(wasm_own, wat_function("trivelox::scene", ["local.get 0", "f32.mul", "drop",
                                                    "i32.const 0"])), False,
     "f32.mul: binary32", ""),
    ("wasm: binary32 arithmetic in a function of the C library", "wasm2wat",
     wat(wasm_own, wat_function("strtof", ["local.get 0", "f32.mul", "drop", "i32.const 0"])),
     False, None, "no binary32 arithmetic in their own code"),
]

failures = []
for i, (name, tool, listing, only, refusal, shown) in enumerate(CASES):
    path = os.path.join(work, f"case{i}.txt")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(listing) + "\n")
    command = [sys.executable, checker, code_file(f"case{i}", tool == "wasm2wat"),
               f"--{tool}", stand_ins[tool], path, *(["--function=trivelox"] if only else [])]
    done = subprocess.run(command, capture_output=True, text=True)
    if refusal is None:
        ok = done.returncode == 0 and shown in done.stdout
        expected = f"passes, saying '{shown}'"
    else:
        ok = done.returncode == 1 and refusal in done.stderr
        expected = f"refused with '{refusal}'"
    if not ok:
        failures.append(f"{name}: status {done.returncode}, not {expected}:\n{done.stdout}"
                        f"{done.stderr}")

# What a disassembler prints in square brackets or after a semicolon reaches the target file's
# regexes with commas in their place.
printed = os.path.join(work, "printed.txt")
with open(printed, "w", encoding="utf-8") as f:
    f.write("ldr d0, [x1, #8] ; =0x10\n")
read = check_code.disassemble(["cat"], printed)
if read != "ldr d0, ,x1, #8, , =0x10\n":
    failures.append(f"brackets and semicolons are read as {read!r}")

for failure in failures:
    print(f"check_code_listings_test.py: {failure}", file=sys.stderr)
print(f"check_code_listings_test.py: {len(CASES) + 1 - len(failures)} of {len(CASES) + 1} "
      "listings read as they should")
sys.exit(1 if failures else 0)
