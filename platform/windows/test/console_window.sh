#!/bin/sh
# A program in a console, under Wine, on a pseudo-terminal of its own (script): started by
# itself it owns its console, as when Explorer starts it, and must wait for a key after its last
# words; started from a command prompt (cmd /c) it shares the prompt's console and must not.
#   console_window.sh RUNNER PROGRAM [LAST_WORDS STATUS]     (RUNNER: cmake/wine-run.sh)
# LAST_WORDS is a regular expression of the line the program ends with (the benchmark's result
# unless said), STATUS its exit status (0 unless said).
set -u
runner=$1
program=$2
last_words=${3:-"^This computer FPU can render up to [0-9]* triangles per second\$"}
expected_status=${4:-0}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
key_after=10  # seconds: well after the run ends under Wine

# Runs a command on a pseudo-terminal whose input gets one key after key_after seconds and stays
# open until the command has ended (so no end of input ends it). Leaves the output (without the
# terminal's control sequences), the status and the seconds the command took in $scratch.
on_terminal() {
  rm -f "$scratch/ended"
  {
    sleep "$key_after"
    printf 'x'
    while [ ! -e "$scratch/ended" ]; do sleep 1; done
  } | {
    begun=$(date +%s)
    timeout 120 script -qfec "$1" /dev/null >"$scratch/terminal" 2>&1
    echo $? >"$scratch/status"
    echo $(($(date +%s) - begun)) >"$scratch/seconds"
    touch "$scratch/ended"
  }
  tr -d '\r' <"$scratch/terminal" | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' >"$scratch/out"
}
failures=0
check() {  # check CONDITION-STATUS WHAT
  if [ "$1" -eq 0 ]; then echo "ok:   $2"; else
    echo "FAIL: $2"
    failures=$((failures + 1))
  fi
}

on_terminal "'$runner' '$program'"
out=$(cat "$scratch/out")
echo "-- started by itself ($(cat "$scratch/seconds") s, status $(cat "$scratch/status")):"
echo "$out"
printf '%s\n' "$out" | grep -q "$last_words"
check $? "its last words are shown"
printf '%s\n' "$out" | sed -n "/${last_words#^}/,\$p" | grep -q "^Press any key to close this window\.$"
check $? "then the prompt"
[ "$(cat "$scratch/seconds")" -ge "$key_after" ]
check $? "it ended only after the key ($(cat "$scratch/seconds") s, the key at $key_after s)"
[ "$(cat "$scratch/status")" -eq "$expected_status" ]
check $? "exit status $expected_status"

cd "$(dirname "$program")" || exit 1
on_terminal "'$runner' cmd /c $(basename "$program")"
out=$(cat "$scratch/out")
echo "-- from a command prompt ($(cat "$scratch/seconds") s, status $(cat "$scratch/status")):"
echo "$out"
printf '%s\n' "$out" | grep -q "$last_words"
check $? "its last words are shown"
! printf '%s\n' "$out" | grep -q "Press any key"
check $? "no prompt"
[ "$(cat "$scratch/seconds")" -lt "$key_after" ]
check $? "it ended before any key ($(cat "$scratch/seconds") s)"
[ "$(cat "$scratch/status")" -eq "$expected_status" ]
check $? "exit status $expected_status"
[ "$failures" -eq 0 ]
