#!/usr/bin/env bash
# packaging/release's archives (packaging/archives.sh) are the same bytes for the same files,
# however they were left: a small download's folder is packed twice, as a tarball and as a zip,
# each time made afresh in another order, its files with other times, in another time zone and a
# locale whose collation is not the bytes' order, the second zip over an older one; the archives
# are equal, and every member carries the epoch.
#   check_release_archives.sh SOURCE_DIR SCRATCH_DIR
set -euo pipefail
source_dir=$1 scratch=$2
source "$source_dir/packaging/archives.sh"
epoch=1700000001  # an odd second: a zip holds two-second times
name=trivelox-0.0.0-test
rm -rf "$scratch" && mkdir -p "$scratch"

# The folder, made in run RUN (1 or 2) in the order it gives, its times those of FILE_TIME.
#   make_folder RUN FILE_TIME PATH...
make_folder() {
  local run=$1 time=$2 path folder=$scratch/stage-$1/$name
  shift 2
  for path in "$@"; do
    mkdir -p "$(dirname "$folder/$path")"
    echo "$path" >"$folder/$path"
  done
  chmod 755 "$folder/trivelox"
  find "$folder" -exec touch -h -d "@$time" {} +
}
paths=(trivelox README LICENSE man/man1/trivelox.1 man/man1/trivelox-trace.1 trivelox-trace)
make_folder 1 1600000000 "${paths[@]}"
reversed=()
for path in "${paths[@]}"; do reversed=("$path" "${reversed[@]}"); done
make_folder 2 1800000000 "${reversed[@]}"
# An older zip where the second one goes, holding a file the folder does not.
mkdir -p "$scratch/dist-1" "$scratch/dist-2" "$scratch/old/$name"
echo old >"$scratch/old/$name/OLD.TXT"
(cd "$scratch/old" && zip -q -r "$scratch/dist-2/$name.zip" "$name")

# The second run's locale: en_US.UTF-8, which puts "README" after "man" and "trivelox.1" before
# "trivelox-trace.1", made here (localedef) where the system has not made it.
locales=$scratch/locales
other_locale=()
mkdir -p "$locales"
localedef -i en_US -f UTF-8 "$locales/en_US.UTF-8" >/dev/null 2>&1 || true
if [ "$(printf 'B\na\n' | LOCPATH=$locales LC_ALL=en_US.UTF-8 sort | head -n 1)" = a ]; then
  other_locale=(LOCPATH="$locales" LC_ALL=en_US.UTF-8)
else
  echo "note: no en_US.UTF-8 locale could be made (localedef, Debian's locales package):" \
    "both runs collate as C does"
fi

for run in 1 2; do
  zone=UTC0
  [ "$run" = 1 ] || zone=XYZ-14  # fourteen hours east of UTC
  (
    export TZ=$zone
    # (bash itself may not find the locale, which only LOCPATH names: the programs it starts do.)
    [ "$run" = 1 ] || ((${#other_locale[@]} == 0)) || export "${other_locale[@]}" 2>/dev/null
    write_tarball "$scratch/stage-$run/$name" "$scratch/dist-$run/$name.tar.gz" "$epoch"
    write_zip "$scratch/stage-$run" "$name" "$scratch/dist-$run/$name.zip" "$epoch"
  )
done

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
for archive in "$name.tar.gz" "$name.zip"; do
  if cmp -s "$scratch/dist-1/$archive" "$scratch/dist-2/$archive"; then
    echo "ok:   $archive: the same bytes from both runs"
  else
    fail "$archive differs between the runs"
  fi
done
# Every member's time, in UTC: the epoch (the zip's to its two seconds, rounded up).
stamp=$(TZ=UTC0 date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
zip_stamp=$(TZ=UTC0 date -d "@$((epoch + 1))" '+%Y%m%d.%H%M%S')
# Each archive's members, in name order.
in_order=$({
  echo "$name/" "$name/man/" "$name/man/man1/"
  printf "$name/%s\n" "${paths[@]}"
} | xargs -n 1 | LC_ALL=C sort | xargs)
for run in 1 2; do
  times=$(TZ=UTC0 tar --full-time -tvzf "$scratch/dist-$run/$name.tar.gz" | awk '{ print $4, $5 }' | sort -u)
  [ "$times" = "$stamp" ] || fail "run $run: the tarball's times are '$(xargs <<<"$times")', not $stamp"
  owners=$(tar --numeric-owner -tvzf "$scratch/dist-$run/$name.tar.gz" | awk '{ print $2 }' | sort -u)
  [ "$owners" = 0/0 ] || fail "run $run: the tarball's owners are '$(xargs <<<"$owners")', not 0/0"
  times=$(TZ=UTC0 zipinfo -T "$scratch/dist-$run/$name.zip" | awk '/^[-dl]/ { print $7 }' | sort -u)
  [ "$times" = "$zip_stamp" ] || fail "run $run: the zip's times are '$(xargs <<<"$times")', not $zip_stamp"
  members=$(zipinfo -1 "$scratch/dist-$run/$name.zip" | xargs)
  [ "$members" = "$in_order" ] || fail "run $run: the zip holds '$members', not '$in_order'"
  members=$(tar -tzf "$scratch/dist-$run/$name.tar.gz" | xargs)
  [ "$members" = "$in_order" ] || fail "run $run: the tarball holds '$members', not '$in_order'"
done
((failures == 0)) || {
  for run in 1 2; do TZ=UTC0 zipinfo "$scratch/dist-$run/$name.zip"; done
  exit 1
}
