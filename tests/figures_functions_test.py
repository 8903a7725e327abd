#!/usr/bin/env python3
"""bench/figures' own functions: the builds taking turns at a figure, a build that failed once
measured no more, and a figure's median and range as the tables give them.

    figures_functions_test.py SOURCE_DIR

Exit status 0 when every case holds, 1 otherwise.
"""
import os
import sys
import types

# The script as a module of its own (it has no .py name to import it by), its main() not run.
path = os.path.join(sys.argv[1], "bench", "figures")
figures = types.ModuleType("figures")
figures.__file__ = path
with open(path, encoding="utf-8") as source:
    exec(compile(source.read(), path, "exec"), figures.__dict__)
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


# per_build: each build's turn in each run, in order; one that fails is not measured again and
# has no results, only its reason, whichever turn it failed in. (Builds, runs, the turn of each
# build that fails, the results and the turns expected.)
for builds, runs, fails_at, results, turns in [
    (["a", "b"], 3, {}, {"a": [1, 2, 3], "b": [1, 2, 3]}, ["a", "b"] * 3),
    (["a", "b"], 3, {"b": 1}, {"a": [1, 2, 3], "b": None}, ["a", "b", "a", "a"]),
    (["a", "b"], 3, {"a": 2}, {"a": None, "b": [1, 2, 3]}, ["a", "b", "a", "b", "b"]),
    (["a", "b", "c"], 2, {"a": 1, "c": 1}, {"a": None, "b": [1, 2], "c": None},
     ["a", "b", "c", "b"]),
]:
    seen = []

    def measure(build):
        seen.append(build)
        if fails_at.get(build) == seen.count(build):
            raise figures.NotMeasured(f"{build} failed")
        return seen.count(build)

    case = f"per_build({builds}, {runs}) failing {fails_at}"
    try:
        got, why = figures.per_build(builds, runs, measure)
    except Exception as e:  # noqa: BLE001  (what the script itself would die of)
        failures.append(f"{case}: {type(e).__name__}: {e}")
        continue
    check(got == results, f"{case}: results {got}, not {results}")
    check(why == {b: f"{b} failed" for b in fails_at}, f"{case}: reasons {why}")
    check(seen == turns, f"{case}: turns {seen}, not {turns}")

# ranged: a figure's median and range, scaled, to its digits; no figure is "not measured", with
# no number (as where no run gave a speed-up).
for values, digits, scale, text in [
    ([2.0, 1.0, 4.0], 3, 1.0, "2.000 (1.000 to 4.000)"),
    ([12345678.0, 2e7], 2, 1e-6, "16.17 (12.35 to 20.00)"),
    ([0.0125], 1, 1000, "12.5 (12.5 to 12.5)"),
    ([], 3, 1.0, "not measured"),
]:
    got = figures.ranged(figures.spread(values), digits, scale)
    check(got == text, f"ranged(spread({values}), {digits}, {scale}): '{got}', not '{text}'")

for failure in failures:
    print(f"figures_functions_test.py: {failure}", file=sys.stderr)
sys.exit(1 if failures else 0)
