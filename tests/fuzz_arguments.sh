#!/usr/bin/env bash
# Runs the programs with random command lines, the same each time: options they take, values of
# every kind (a folder, a FIFO, the null device, a missing file, a short file, bytes that are not
# UTF-8, control bytes) and junk, each run bounded in time. Every run must end with a status of
# the programs' own (0, 2, 3 or 4; none by a signal), write no sanitizer's report, and hand
# standard error only well-formed UTF-8 without a control byte but the line feed. The benchmark
# itself is not fuzzed: it ignores its arguments, and its stream has carriage returns.
#   fuzz_arguments.sh BUILD_DIR COUNT
set -u
build=$1 count=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/folder"
mkfifo "$scratch/fifo"
printf 'short' > "$scratch/short.trace"
"$build/trivelox-trace" --frames 0:1 > "$scratch/frame0.trace"
printf 'short' > "$scratch/"$'bad\xff\e[2J.trace'
# Files that the verifier refuses before its run.
refused=("$scratch/folder" "$scratch/missing" "$scratch/short.trace" /dev/null
         "$scratch/"$'bad\xff\e[2J.trace' "$scratch/"$'missing\r\n')
pieces=(--json --against --against= --help -h --version --frames --frames= --text 0:1 1999:2000
        --rounds --rounds= --rounds=0 --seconds --seconds=600.5 --seconds=.5. 1000 1e9 0.
        3:3 2000:2001 -1:2 0:99999999999 "" - -- "$scratch/folder" "$scratch/fifo" /dev/null
        "$scratch/missing" "$scratch/short.trace" "$scratch/frame0.trace" $'caf\xe9' $'\xff\xfe'
        $'\e[2J' $'a\rb' $'\x7f' $'\xc2\x9b' --benchmark_filter=BM_set_view$ --benchmark_min_time=x
        --benchmark_repetitions=0 --benchmark_format=bogus --benchmark_context=trivelox_x=1
        $'--benchmark_filter=(\e[2J' $'--benchmark_out=/nonexistent/\e')
programs=(trivelox-trace trivelox-verify)
[ -x "$build/trivelox-bench" ] && programs+=(trivelox-bench)
RANDOM=20261225
failures=0
for ((i = 0; i < count; i++)); do
  program=${programs[RANDOM % ${#programs[@]}]}
  [ -x "$build/$program" ] || continue
  args=()
  for ((n = RANDOM % 4; n >= 0; n--)); do args+=("${pieces[RANDOM % ${#pieces[@]}]}"); done
  # A whole run of the bench, the verifier or the trace is minutes under the sanitizers: junk
  # ends the first two before their work, and the trace's range is kept small.
  case $program in
    trivelox-bench) args+=("junk$RANDOM") ;;
    trivelox-trace) args+=(--frames 0:1) ;;
    trivelox-verify)
      if ((RANDOM % 2)); then
        args+=("junk$RANDOM")
      else
        args=(--json --against "${refused[RANDOM % ${#refused[@]}]}")
        ((RANDOM % 2)) || args=("${args[@]:1}")
      fi
      ;;
  esac
  timeout 60 "$build/$program" "${args[@]}" < /dev/null > /dev/null 2> "$scratch/err"
  status=$?
  problem=""
  case $status in
    0 | 2 | 3 | 4) ;;
    *) problem="status $status" ;;
  esac
  if grep -qE 'Sanitizer|runtime error:' "$scratch/err"; then
    problem="a sanitizer's report"
  elif LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]' "$scratch/err" || ! iconv -f UTF-8 -t UTF-8 "$scratch/err" > /dev/null 2>&1; then
    problem="standard error not plain UTF-8 text"
  fi
  if [ -n "$problem" ]; then
    failures=$((failures + 1))
    printf 'FAIL: %s:' "$problem"
    printf ' %q' "$program" "${args[@]}"
    printf '\n'
    head -c 2000 "$scratch/err" | cat -v
  fi
done
echo "$count command lines, $failures failed"
[ "$failures" -eq 0 ]
