#!/usr/bin/env bash
# packaging/check-dist fails each planted fault of a download, naming it, and names none of
# them in the downloads without it. The downloads are made here as packaging/release packs them
# (packaging/archives.sh), small: the Linux tarball of this build's target (ARCH as the tarball
# names it) with static stand-ins for its programs (tests/stand_in_program.cpp, built with CXX)
# that say the right version line and end with a figure; the target's Debian package; the
# Windows zip; the browser page; and the DOS zip. Each case below plants its faults, one per
# download, and the lines check-dist must print for them:
# - the trace's version line and the benchmark's last line (its figure);
# - the programs' loader: this build's own programs, which ask for one and have a dynamic
#   section; and their processor;
# - each archive's folder and files, and their times (the commit's); the text files' CR LF;
# - the Debian package's architecture field and program;
# - the page's frame-0 digest; the DOS programs' MZ header; SHA256SUMS;
# - TVVERIFY.EXE's verdict on a true x87: a FAIL, a PASS with another whole-run digest, a PASS
#   whose status says its report was not all written, and no i386 DOSBox to run it.
# The Windows and DOS programs are not run: TRIVELOX_WINE and TRIVELOX_DOSBOX name `false`; but
# check-dist runs with --full, and its i386 DOSBox (TRIVELOX_DOSBOX_I386) is a stand-in
# (tests/stand_in_dosbox.sh) that gives TVVERIFY.EXE's report and status as the zip's stand-in
# holds them.
#   check_dist_planted.sh SOURCE_DIR BUILD_DIR SCRATCH_DIR ARCH CXX
set -u
source_dir=$1 build_dir=$2 scratch=$3 arch=$4 cxx=$5
cd "$source_dir" || exit 1
rm -rf "$scratch" && mkdir -p "$scratch" || exit 1
version=$(sed -n 's/^ *VERSION \([0-9][0-9.]*\)$/\1/p' CMakeLists.txt | head -n 1)
source cmake/targets.sh
source cmake/known-digests.sh
source packaging/archives.sh
frame_0=$(known_digest 0)
whole_run=$(known_digest whole-run)
# The version line and the time check-dist holds the downloads to: this tree's.
modified=""
[ -z "$(git status --porcelain)" ] || modified=", modified"
version_note="$version (commit $(git rev-parse --short=12 HEAD)$modified)"
epoch=$(git log -1 --format=%ct)
other_epoch=$((epoch - 86400))

# What the target files make besides the tarball: this target's package, a Windows zip, the page
# and the DOS zip, where they say so.
deb_arch="" windows_arch="" page_target="" dos=""
for target in "${target_names[@]}"; do
  if [ "$(target_value "$target" linux)" = "$arch" ]; then
    deb_arch=$(target_value "$target" debian)
  fi
  [ -n "$windows_arch" ] || windows_arch=$(target_value "$target" windows)
  [ "$(target_value "$target" page)" != ON ] || page_target=$target
  [ "$(target_value "$target" dos)" != ON ] || dos=yes
done
name=trivelox-$version-linux-$arch
deb=trivelox_${version}_$deb_arch.deb
windows=trivelox-$version-windows-$windows_arch
page=trivelox-$version.html
dos_name=trivelox-$version-dos

# The stand-ins: the right one, one whose version line is another's, one that ends without its
# figure, and the right one for another processor (its ELF header's machine changed).
figure="This computer FPU can render up to 123456 triangles per second"
stand_in() {
  "$cxx" -std=c++20 -O1 -static "-DSTAND_IN_VERSION_NOTE=\"$2\"" \
    "-DSTAND_IN_LAST_LINE=\"$3\"" -o "$scratch/stand-in-$1" tests/stand_in_program.cpp
}
stand_in right "$version_note" "$figure" &&
  stand_in old-version "0.9.0 (commit 0123456789ab)" "$figure" &&
  stand_in no-figure "$version_note" "trivelox: the run was cut short" || exit 1
cp "$scratch/stand-in-right" "$scratch/stand-in-foreign"
machine=$(od -An -tx1 -j 18 -N 2 "$scratch/stand-in-foreign" | xargs)
other=$'\x3e\x00'
[ "$machine" != "3e 00" ] || other=$'\xb7\x00'
printf '%s' "$other" | dd of="$scratch/stand-in-foreign" bs=1 seek=18 conv=notrunc status=none

# The knobs of one case's downloads, and their right settings.
defaults() {
  programs=right trace=right top=one tar_license=yes readme=filled tar_epoch=$epoch
  deb_field=$deb_arch deb_program=right deb_epoch=$epoch
  windows_text=crlf windows_license=yes windows_epoch=$epoch
  page_frame_0=yes dos_header=MZ dos_license=yes dos_epoch=$epoch dos_verdict=pass sums=right
  x87_dosbox=$source_dir/tests/stand_in_dosbox.sh
}
crlf() { sed 's/$/\r/'; }
# Makes the downloads of the knobs into DIST.
make_dist() {
  local dist=$1 stage=$1.stage program folder
  mkdir -p "$dist" "$stage"
  # The tarball.
  folder=$stage/$name
  mkdir -p "$folder/man/man1"
  for program in trivelox trivelox-trace trivelox-verify; do
    case $programs in
      dynamic) cp "$build_dir/$program" "$folder/" ;;
      foreign) cp "$scratch/stand-in-foreign" "$folder/$program" ;;
      *) cp "$scratch/stand-in-right" "$folder/$program" ;;
    esac
    cp "$build_dir/docs/$program.1" "$folder/man/man1/"
  done
  [ "$programs" != no-figure ] || cp "$scratch/stand-in-no-figure" "$folder/trivelox"
  [ "$trace" = right ] || cp "$scratch/stand-in-$trace" "$folder/trivelox-trace"
  if [ "$readme" = filled ]; then
    printf '%s\n' "cd $name" "./trivelox-trace --frames 0:1 | sha256sum" "$frame_0" "$whole_run" \
      "man -l man/man1/trivelox.1" "sha256sum --ignore-missing -c SHA256SUMS" \
      "./trivelox-verify" "score: 1.0" "busy: yes" >"$folder/README"
  else
    cp packaging/linux-readme.in "$folder/README"
  fi
  [ "$tar_license" = no ] || cp LICENSE "$folder/"
  if [ "$top" = one ]; then
    write_tarball "$folder" "$dist/$name.tar.gz" "$tar_epoch"
  else
    echo stray >"$stage/STRAY"
    tar -C "$stage" --mtime="@$tar_epoch" -czf "$dist/$name.tar.gz" "$name" STRAY
  fi
  # The Debian package.
  if [ -n "$deb_arch" ]; then
    folder=$stage/deb
    mkdir -p "$folder/DEBIAN" "$folder/usr/bin"
    printf '%s\n' "Package: trivelox" "Version: $version" "Architecture: $deb_field" \
      "Maintainer: Trivelox <trivelox@example.invalid>" "Description: stand-in" " A stand-in." \
      >"$folder/DEBIAN/control"
    case $deb_program in
      right) cp "$scratch/stand-in-right" "$folder/usr/bin/trivelox" ;;
      script) printf '#!/bin/sh\necho %s\n' "$figure" >"$folder/usr/bin/trivelox" ;;
    esac
    chmod -R go-w "$folder" && chmod 755 "$folder/usr/bin"/* 2>/dev/null
    find "$folder" -exec touch -h -d "@$deb_epoch" {} +
    SOURCE_DATE_EPOCH=$deb_epoch dpkg-deb -Zgzip --root-owner-group --build "$folder" \
      "$dist/$deb" >/dev/null || return 1
  fi
  # The Windows zip: stand-ins that are no Windows programs (never run here).
  if [ -n "$windows_arch" ]; then
    folder=$stage/$windows
    mkdir -p "$folder"
    for program in trivelox trivelox-trace trivelox-verify; do echo MZ >"$folder/$program.exe"; done
    if [ "$windows_text" = crlf ]; then crlf <packaging/windows-readme.txt.in; else
      cat packaging/windows-readme.txt.in
    fi >"$folder/README.txt"
    [ "$windows_license" = no ] || crlf <LICENSE >"$folder/LICENSE.txt"
    write_zip "$stage" "$windows" "$dist/$windows.zip" "$windows_epoch"
  fi
  # The page.
  if [ -n "$page_target" ]; then
    {
      echo "<!doctype html><title>trivelox $version, $page_target</title>"
      echo "<p>trivelox $version, $page_target: $whole_run"
      [ "$page_frame_0" = no ] || echo "<p>$frame_0"
    } >"$dist/$page"
  fi
  # The DOS zip.
  if [ -n "$dos" ]; then
    folder=$stage/dos/TRIVELOX
    mkdir -p "$folder"
    for program in TRIVELOX TVTRACE TVVERIFY; do echo "$dos_header" >"$folder/$program.EXE"; done
    # TVVERIFY.EXE's status and report, for the stand-in DOSBox: the verdict, then the whole run's
    # digest (another's: frame 0's).
    case $dos_verdict in
      pass) printf '%s\n' "exit 0" "PASS: all 2000 frames match the known-good digests" \
        "whole run SHA-256: $whole_run (known good)" ;;
      fail) printf '%s\n' "exit 1" "FAIL: 1 of 2000 frames differ from the known-good digests" \
        "first frame that differs: 1234" "whole run SHA-256: $frame_0, known good: $whole_run" ;;
      other-digest) printf '%s\n' "exit 0" "PASS: all 2000 frames match the known-good digests" \
        "whole run SHA-256: $frame_0 (known good)" ;;
      output-lost) printf '%s\n' "exit 3" "PASS: all 2000 frames match the known-good digests" \
        "whole run SHA-256: $whole_run (known good)" ;;
    esac >>"$folder/TVVERIFY.EXE"
    printf '%s\n' "version: TVVERIFY $version" "memory manager: XMS" >>"$folder/TVVERIFY.EXE"
    crlf <packaging/dos-readme.txt.in >"$folder/README.TXT"
    [ "$dos_license" = no ] || crlf <LICENSE >"$folder/LICENSE.TXT"
    write_zip "$stage/dos" TRIVELOX "$dist/$dos_name.zip" "$dos_epoch"
  fi
  (cd "$dist" && sha256sum -- * >SHA256SUMS) || return 1
  # A wrong sum: the first line's first digit changed, whatever it is (0 to 1, any other to 0).
  [ "$sums" = right ] || sed -i '1s/^0/x/; 1s/^[1-9a-f]/0/; 1s/^x/1/' "$dist/SHA256SUMS"
}

# The cases: their knobs, then the lines check-dist prints for them, one a line.
cases=(
  "right" ""
  "version line, tarball's top level, package field, CR LF, page digest, MZ header, DOS status"
  "trace=old-version top=two deb_field=i386 windows_text=lf page_frame_0=no dos_header=ZM dos_verdict=output-lost
FAIL: $name.tar.gz: its top level is '
FAIL: $arch/trivelox-trace --version says 'trivelox-trace 0.9.0 (commit 0123456789ab)', not 'trivelox-trace $version_note'
FAIL: $deb: Architecture: i386
FAIL: README.txt is not CR LF text
FAIL: $page is not this version's page with the known digests
FAIL: TRIVELOX.EXE is not a DOS executable (no MZ header)
FAIL: TVTRACE.EXE is not a DOS executable (no MZ header)
FAIL: TVVERIFY.EXE is not a DOS executable (no MZ header)
FAIL: TVVERIFY.EXE under the i386 DOSBox (a true x87): status 3: PASS: all 2000 frames match"
  "figure, package program, zip files, zip time, sums, DOS digest"
  "programs=no-figure deb_program=script windows_license=no dos_epoch=$other_epoch dos_verdict=other-digest sums=wrong
FAIL: $arch: trivelox ends with 'trivelox: the run was cut short'
FAIL: $deb: trivelox is not for $deb_arch
FAIL: $windows.zip holds '
FAIL: $dos_name.zip has files not of the commit's time
FAIL: sha256sum -c SHA256SUMS
FAIL: TVVERIFY.EXE under the i386 DOSBox (a true x87): status 0: PASS: all 2000 frames match"
  "loader, tarball files, guide, package without its program, zip time, no true x87"
  "programs=dynamic tar_license=no readme=template deb_program=none windows_epoch=$other_epoch dos_license=no x87_dosbox=none
FAIL: $arch/trivelox asks for a loader
FAIL: $arch/trivelox-trace asks for a loader
FAIL: $arch/trivelox-verify asks for a loader
FAIL: $arch/trivelox has a dynamic section
FAIL: $name.tar.gz holds '
FAIL: $name/README does not say 'cd $name'
FAIL: README has an unfilled placeholder
FAIL: $deb has no /usr/bin/trivelox
FAIL: $windows.zip has files not of the commit's time
FAIL: $dos_name.zip holds '
NOT CHECKED: TVVERIFY.EXE's verdict on a true x87: no i386 DOSBox at $scratch/no-dosbox"
  "processor, tarball and package times, DOS verdict"
  "programs=foreign tar_epoch=$other_epoch deb_epoch=$other_epoch dos_verdict=fail
FAIL: $arch/trivelox is not for $arch
FAIL: $arch/trivelox-trace is not for $arch
FAIL: $name.tar.gz has files not of the commit's time
FAIL: $deb has files not of the commit's time
FAIL: TVVERIFY.EXE under the i386 DOSBox (a true x87): status 1: FAIL: 1 of 2000 frames differ"
)
status=0
TRIVELOX_WINE=$(command -v false) TRIVELOX_DOSBOX=$(command -v false)
export TRIVELOX_WINE TRIVELOX_DOSBOX
every_line=""
declare -A output_of=()
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  what=${cases[i]} knobs=${cases[i + 1]%%$'\n'*}
  lines=""
  [[ ${cases[i + 1]} != *$'\n'* ]] || lines=${cases[i + 1]#*$'\n'}
  defaults
  for knob in $knobs; do declare "$knob"; done
  dist=$scratch/case-$((i / 2))/dist
  make_dist "$dist" || {
    echo "the downloads of '$what' could not be made"
    exit 1
  }
  [ "$x87_dosbox" != none ] || x87_dosbox=$scratch/no-dosbox
  output=$(TRIVELOX_DOSBOX_I386=$x87_dosbox packaging/check-dist "$dist" --full 2>&1)
  result=$?
  output_of[$what]=$output
  if [ -n "$lines" ] && [ "$result" -eq 0 ]; then
    echo "FAIL: check-dist passed the downloads of '$what'"
    status=1
  fi
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    every_line+=$line$'\n'
    grep -qF -- "$line" <<<"$output" || {
      echo "FAIL: '$what': check-dist does not say: $line"
      status=1
    }
  done <<<"$lines"
done
# The right downloads: none of those lines.
while IFS= read -r line; do
  [ -n "$line" ] || continue
  ! grep -qF -- "$line" <<<"${output_of[right]}" || {
    echo "FAIL: the right downloads: check-dist says: $line"
    status=1
  }
done <<<"$every_line"
if [ "$status" -ne 0 ]; then
  for what in "${!output_of[@]}"; do
    echo "== check-dist on '$what':"
    echo "${output_of[$what]}"
  done
fi
exit $status
