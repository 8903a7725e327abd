#!/usr/bin/env bash
# packaging/check-dist checks the folder it is given, resolved where it was started, not a
# folder of the same name in the tree: started elsewhere with a junk dist/, it names the junk
# and fails; given a folder that does not exist, it says so and fails.
#   check_dist_folder.sh SOURCE_DIR SCRATCH_DIR
set -u
source_dir=$1 scratch=$2
rm -rf "$scratch" && mkdir -p "$scratch/dist" && cd "$scratch" || exit 1
touch dist/junk-not-a-download
status=0
output=$("$source_dir/packaging/check-dist" dist 2>&1) && status=1
grep -q "extra: *junk-not-a-download" <<<"$output" || { echo "$output"; echo "the junk was not seen"; status=1; }
output=$("$source_dir/packaging/check-dist" no-such-dist 2>&1) && status=1
grep -qx "FAIL: no folder to check at $scratch/no-such-dist" <<<"$output" || { echo "$output"; status=1; }
exit $status
