#!/usr/bin/env bash
# .ci/run's verdicts, in a small tree of its own: .ci/run, .ci/apt-install, cmake/targets.sh and
# cmake/target.cmake as they are, two cross targets' files (alpha; beta, without
# trivelox-bench, under qemu-user), a stand-in packaging/release, and stand-ins for cmake (its
# scripts run as they are), ctest, dpkg, dpkg-query, apt-get and sleep on PATH. Each case makes
# one thing go wrong, and the run must fail and its summary say so: a target not built (its
# packages cannot be installed), a program missing (also beside one its target leaves out, whose
# name begins with its own), a preset failed (its configure or test step), the downloads not made;
# with nothing wrong it passes, naming every preset. On a host of another architecture the cross
# targets and the downloads are not built and the run passes all the same. On a Debian host (the
# stand-in dpkg gives the architecture); elsewhere the test is skipped (77).
#   check_ci_run.sh SOURCE_DIR SCRATCH_DIR
set -u
source_dir=$1 scratch=$2
if ! [ -r /etc/os-release ] || [ "$(. /etc/os-release && echo "${ID:-}")" != debian ]; then
  echo "not a Debian host: .ci/run requires less here"
  exit 77
fi
rm -rf "$scratch" && mkdir -p "$scratch/bin" || exit 1

# The stand-ins, steered by the case's variables: FAKE_UNAVAILABLE (packages that neither are
# installed nor install), FAKE_CONFIGURE_FAIL and FAKE_TEST_FAIL (presets whose step fails),
# FAKE_MISSING (PRESET:PROGRAM not built), FAKE_RELEASE_STATUS and FAKE_ARCHITECTURE (dpkg's).
cmake=$(command -v cmake)
cat >"$scratch/bin/cmake" <<END
#!/bin/bash
for argument in "\$@"; do [ "\$argument" != -P ] || exec "$cmake" "\$@"; done
if [ "\$1" = --preset ]; then
  [[ " \$FAKE_CONFIGURE_FAIL " != *" \$2 "* ]] || {
    printf 'CMake Error at CMakeLists.txt:1 (project):\n  no compiler for %s\n' "\$2"
    exit 1
  }
  mkdir -p "build/\$2"
elif [ "\$1" = --build ]; then
  for program in trivelox trivelox-trace trivelox-verify trivelox-bench; do
    [[ " \$FAKE_MISSING " == *" \$3:\$program "* ]] || touch "build/\$3/\$program"
  done
fi
END
cat >"$scratch/bin/ctest" <<'END'
#!/bin/bash
if [[ " $FAKE_TEST_FAIL " == *" $2 "* ]]; then
  printf '%s\n' "50% tests passed, 1 tests failed out of 2" "" "The following tests FAILED:" \
    "	  7 - trace.frame_0 (Failed)" "Errors while running CTest"
  exit 8
fi
echo "100% tests passed, 0 tests failed out of 2"
END
cat >"$scratch/bin/dpkg-query" <<'END'
#!/bin/bash
package=${*: -1}
[[ " $FAKE_UNAVAILABLE " != *" $package "* ]] || exit 1
echo "install ok installed"
END
cat >"$scratch/bin/dpkg" <<'END'
#!/bin/bash
[ "$1" != --print-architecture ] || echo "$FAKE_ARCHITECTURE"
END
cat >"$scratch/bin/apt-get" <<'END'
#!/bin/bash
for argument in "$@"; do
  [[ " $FAKE_UNAVAILABLE " != *" $argument "* ]] || {
    echo "E: Unable to locate package $argument"
    exit 100
  }
done
END
printf '#!/bin/sh\n' >"$scratch/bin/sleep"
chmod +x "$scratch/bin"/*

# The tree.
tree=$scratch/tree
mkdir -p "$tree/.ci" "$tree/cmake/targets" "$tree/packaging" || exit 1
cp "$source_dir/.ci/run" "$source_dir/.ci/apt-install" "$tree/.ci/" &&
  cp "$source_dir/cmake/targets.sh" "$source_dir/cmake/target.cmake" "$tree/cmake/" || exit 1
printf '%s\n' 'set(TRIVELOX_TARGET_DESCRIPTION "alpha")' 'set(TRIVELOX_TARGET_PACKAGES alpha-g++)' \
  'if(TRIVELOX_TARGET_QUERY)' '  return()' 'endif()' >"$tree/cmake/targets/alpha.cmake"
printf '%s\n' 'set(TRIVELOX_TARGET_DESCRIPTION "beta")' \
  'set(TRIVELOX_TARGET_PACKAGES beta-g++ qemu-user)' 'set(TRIVELOX_TARGET_WITHOUT trivelox-bench)' \
  'if(TRIVELOX_TARGET_QUERY)' '  return()' 'endif()' >"$tree/cmake/targets/beta.cmake"
printf '#!/bin/sh\nexit "${FAKE_RELEASE_STATUS:-0}"\n' >"$tree/packaging/release"
chmod +x "$tree/packaging/release"

# The cases: the variables that make one thing go wrong, the status the run must end with, and
# the lines (extended regular expressions) its summary must hold.
presets="alpha beta default sanitize clang hostile-flags"
cases=(
  "nothing wrong" "" 0 "passed: +release: dist/"
  "a target not built" "FAKE_UNAVAILABLE=beta-g++" 1
  "NOT BUILT: beta \(its packages could not be installed: beta-g\+\+\)
NOT BUILT: release \(needs every target\)
the run is incomplete"
  "a program missing" "FAKE_MISSING=alpha:trivelox-verify" 1
  "FAILED: +alpha .*trivelox-verify not built"
  "a program missing beside one left out" "FAKE_MISSING=beta:trivelox" 1
  "FAILED: +beta .*: trivelox not built"
  "a preset's tests failed" "FAKE_TEST_FAIL=clang" 1
  "FAILED: +clang \(its test step.*: trace\.frame_0.*build/ci-logs/clang\.log"
  "a preset's configure step failed" "FAKE_CONFIGURE_FAIL=sanitize" 1
  "FAILED: +sanitize \(its configure step.*: no compiler for sanitize.*build/ci-logs/sanitize\.log"
  "the downloads not made" "FAKE_RELEASE_STATUS=1" 1 "FAILED: +release \([0-9]+ s\)"
  "an arm64 host, which builds no cross target" "FAKE_ARCHITECTURE=arm64" 0
  "NOT BUILT: alpha \(no x86-64 Debian host\)
NOT BUILT: beta \(no x86-64 Debian host\)
NOT BUILT: release \(needs every target\)"
)
status=0
for ((i = 0; i < ${#cases[@]}; i += 4)); do
  what=${cases[i]} settings=${cases[i + 1]} expected=${cases[i + 2]} lines=${cases[i + 3]}
  rm -rf "$tree/build"
  output=$(cd "$tree" && env FAKE_UNAVAILABLE= FAKE_CONFIGURE_FAIL= FAKE_TEST_FAIL= \
    FAKE_MISSING= FAKE_RELEASE_STATUS=0 FAKE_ARCHITECTURE=amd64 $settings \
    PATH="$scratch/bin:$PATH" bash .ci/run </dev/null 2>&1)
  result=$?
  summary=$(sed -n '/^== summary/,$p' <<<"$output")
  problems=""
  [ "$result" = "$expected" ] || problems+=$'\n'"  it ended with status $result, not $expected"
  while IFS= read -r line; do
    grep -qE -- "$line" <<<"$summary" || problems+=$'\n'"  its summary has no line like: $line"
  done <<<"$lines"
  # Every preset the case does not fail, or leave unbuilt, passes.
  for preset in $presets; do
    [[ " $settings " != *"$preset"* && "$lines" != *"NOT BUILT: $preset "* ]] || continue
    grep -qE "^passed: +$preset( |$)" <<<"$summary" ||
      problems+=$'\n'"  its summary does not say that $preset passed"
  done
  if [ -n "$problems" ]; then
    echo "FAIL: $what:$problems"
    echo "$output" | sed 's/^/  | /'
    status=1
  else
    echo "ok:   $what"
  fi
done
exit $status
