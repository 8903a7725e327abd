#!/usr/bin/env bash
# Runs the test program under Wine (wine-run.sh beside this script): the tests' emulator for it.
# A GoogleTest program writes to standard output before any test runs, so one that ends with a
# failure having written nothing never reached its main: Wine did not start it. That was seen
# once in 31 runs of the Windows tests on a busy machine (a failure in 0.02 s, with no message,
# not reproduced). Such a start is tried once more, and the first try is named on standard error.
set -u
run=$(dirname "$0")/wine-run.sh
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for attempt in 1 2; do
  "$run" "$@" | tee "$out"
  status=${PIPESTATUS[0]}
  if [ "$status" -eq 0 ] || [ -s "$out" ] || [ "$attempt" -eq 2 ]; then
    exit "$status"
  fi
  echo "wine-run-tests.sh: Wine ended the test program with status $status before it wrote" \
    "anything (it never reached its main); started once more" >&2
done
