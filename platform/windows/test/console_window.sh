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
# Seconds: only a run that waits for ever meets it (one took 4 to 6 s here; Wine on a busy
# machine was seen to hold a thread back for over a minute).
hang_limit=300

# Runs a command on a pseudo-terminal whose input stays open until the command has ended (so no
# end of input ends it). With "key", a key is typed once the prompt is shown and the command is
# still running 2 s later, and again each second until it ends; with "no-key", nothing is typed.
# Leaves the output (without the terminal's control sequences) and the status in $scratch, and
# $scratch/keyed where the command was still running when the first key came.
on_terminal() {  # on_terminal COMMAND key|no-key
  rm -f "$scratch/ended" "$scratch/keyed"
  : >"$scratch/terminal"
  {
    if [ "$2" = key ]; then
      until grep -q "Press any key" "$scratch/terminal" || [ -e "$scratch/ended" ]; do
        sleep 0.2
      done
      sleep 2
      [ -e "$scratch/ended" ] || touch "$scratch/keyed"
      while [ ! -e "$scratch/ended" ]; do
        printf 'x'
        sleep 1
      done
    else
      while [ ! -e "$scratch/ended" ]; do sleep 1; done
    fi
  } | {
    timeout "$hang_limit" script -qfec "$1" /dev/null >"$scratch/terminal" 2>&1
    echo $? >"$scratch/status"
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

on_terminal "'$runner' '$program'" key
out=$(cat "$scratch/out")
echo "-- started by itself (status $(cat "$scratch/status")):"
echo "$out"
printf '%s\n' "$out" | grep -q "$last_words"
check $? "its last words are shown"
printf '%s\n' "$out" | sed -n "/${last_words#^}/,\$p" | grep -q "^Press any key to close this window\.$"
check $? "then the prompt"
[ -e "$scratch/keyed" ]
check $? "it still waited 2 s after the prompt, and ended after a key"
[ "$(cat "$scratch/status")" -eq "$expected_status" ]
check $? "exit status $expected_status (124: still waiting after $hang_limit s)"

cd "$(dirname "$program")" || exit 1
on_terminal "'$runner' cmd /c $(basename "$program")" no-key
out=$(cat "$scratch/out")
echo "-- from a command prompt (status $(cat "$scratch/status")):"
echo "$out"
printf '%s\n' "$out" | grep -q "$last_words"
check $? "its last words are shown"
! printf '%s\n' "$out" | grep -q "Press any key"
check $? "no prompt"
[ "$(cat "$scratch/status")" -ne 124 ]
check $? "it ended with no key typed (not still waiting after $hang_limit s)"
[ "$(cat "$scratch/status")" -eq "$expected_status" ]
check $? "exit status $expected_status"
[ "$failures" -eq 0 ]
