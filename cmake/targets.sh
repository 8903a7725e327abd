# Every target file's settings, as cmake/target.cmake prints them, for the scripts that loop over
# the targets (.ci/run, packaging/release, packaging/check-dist); sourced from the top of the
# tree. After it, target_names holds every target's name, and `target_value NAME KEY` prints the
# value of one KEY (packages, preset, emulator, linux, debian, ...): nothing where it is unset.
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
