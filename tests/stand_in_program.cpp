// A stand-in for one of the release's Linux programs in a planted download
// (check_dist_planted.sh), built there static with no loader: to --version it says its own name
// (the last part of its argv[0]) and STAND_IN_VERSION_NOTE; else it ends with the line
// STAND_IN_LAST_LINE on standard error, as trivelox ends with its figure.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    const char* slash = std::strrchr(argv[0], '/');
    const char* name = slash != nullptr ? slash + 1 : argv[0];
    return std::printf("%s %s\n", name, STAND_IN_VERSION_NOTE) < 0 ? 3 : 0;
  }
  return std::fputs(STAND_IN_LAST_LINE "\n", stderr) < 0 ? 3 : 0;
}
