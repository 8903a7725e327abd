# Every target file's settings, as cmake/target.cmake prints them, for the scripts that loop over
# the targets (.ci/run, packaging/release, packaging/check-dist); sourced from the top of the
# tree. After it, target_names holds every target's name, and `target_value NAME KEY` prints the
# value of one KEY (packages, preset, emulator, linux, debian, ...): nothing where it is unset.
# A tree where two target files say they are one build for the machine it runs on is refused: the
# script that sourced this ends with status 1, naming them (cmake/target.cmake, NATIVE_CLAIMS).
if ! target_claims=$(cmake -DNATIVE_CLAIMS=ON -P cmake/target.cmake 2>&1); then
  echo "cmake/targets.sh: the target files are refused:" >&2
  echo "$target_claims" >&2
  exit 1
fi
unset target_claims
target_names=()
declare -gA target_settings=()
for target_file in cmake/targets/*.cmake; do
  target_name=$(basename "$target_file" .cmake)
  target_names+=("$target_name")
  target_settings[$target_name]=$(cmake -DTARGET="$target_name" -P cmake/target.cmake)
done
unset target_file target_name

target_value() {
  local line
  while IFS= read -r line; do
    [ "${line%% *}" != "$2" ] || echo "${line#* }"
  done <<<"${target_settings[$1]}"
}
