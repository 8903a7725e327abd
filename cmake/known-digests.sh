# For the scripts run from the top of the tree (packaging/release, packaging/check-dist), sourced:
# `known_digest whole-run` or `known_digest FRAME` prints that known-good digest, as the file's one
# reader, cmake/frame_digests.cmake, reads data/frame-digests.txt.
known_digest() {
  cmake -DDIGEST_FILE=data/frame-digests.txt -DPRINT="$1" -P cmake/frame_digests.cmake
}
