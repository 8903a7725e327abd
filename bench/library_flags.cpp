// What the library gets wrong with the values of its own flags, and the table of the values
// refused for it.
#include "bench/library_flags.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>

#include "bench/benchmarks.h"
#include "platform/printable.h"

// The context pairs the library has read from BENCHMARK_CONTEXT when it was loaded, to which it
// adds those of --benchmark_context; it exports them, and adds them all to its context as they are.
namespace benchmark {
extern std::map<std::string, std::string> FLAGS_benchmark_context;
}  // namespace benchmark

namespace trivelox::bench {
namespace {

// The value of the library flag --NAME in one argument, if the argument sets it.
std::optional<std::string_view> flag_value(std::string_view arg, std::string_view name) {
  if (arg.size() < name.size() + 3 || !arg.starts_with("--") ||
      arg.substr(2, name.size()) != name || arg[2 + name.size()] != '=') {
    return std::nullopt;
  }
  return arg.substr(3 + name.size());
}

std::string environment_name(std::string_view flag) {
  std::string name(flag);
  for (char& c : name) {
    c = char(std::toupper(static_cast<unsigned char>(c)));
  }
  return name;
}

// A repetition count the library can run: a whole number from 1 up (a 32-bit integer, as the
// library reads it). Below 1 it aborts or runs nothing.
bool runnable_repetitions(const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  return end != text.c_str() && *end == '\0' && errno == 0 && value >= 1 && value <= INT32_MAX;
}

// A number of seconds as the library reads it (strtod), whole: nothing before or after it.
std::optional<double> seconds(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) || *end != '\0') {
    return std::nullopt;
  }
  return value;
}

// A minimum time the library can run to: above 0 (0, a negative time or none runs one
// iteration) and finite (NaN and infinity run to its iteration cap, for hours).
bool runnable_min_time(const std::string& text) {
  const std::optional<double> value = seconds(text);
  return value && std::isfinite(*value) && *value > 0;
}

// A warm-up time: 0 (none) or more, finite.
bool runnable_warmup_time(const std::string& text) {
  const std::optional<double> value = seconds(text);
  return value && std::isfinite(*value) && *value >= 0;
}

// The library splits the value at each comma and aborts on more than 3 names; an empty name is
// none it can count.
bool countable_perf_counters(const std::string& text) {
  if (text.empty()) {
    return true;  // no counters
  }
  int names = 0;
  for (std::size_t start = 0; start <= text.size(); ++names) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    if (comma == start) {
      return false;
    }
    start = comma + 1;
  }
  return names <= 3;
}

constexpr std::string_view own_context_prefix = "trivelox_";

// The user's context keys (KEY=VALUE,...) leave this program's own alone: those say what
// produced the figures, and the library would let the user's value replace ours.
bool leaves_own_context(const std::string& text) {
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    if (std::string_view(text).substr(start, comma - start).starts_with(own_context_prefix)) {
      return false;
    }
    start = comma + 1;
  }
  return true;
}

// A library flag whose value is checked before the library reads it, and the rule it must meet.
struct CheckedFlag {
  const char* name;
  bool (*acceptable)(const std::string&);
  const char* rule;
};

constexpr CheckedFlag checked_flags[] = {
    {"benchmark_repetitions", runnable_repetitions,
     "the number of repetitions must be a whole number, 1 or more"},
    {"benchmark_min_time", runnable_min_time,
     "the minimum time must be a number of seconds above 0, and finite"},
    {"benchmark_min_warmup_time", runnable_warmup_time,
     "the warm-up time must be a number of seconds, 0 or more, and finite"},
    {"benchmark_perf_counters", countable_perf_counters,
     "at most 3 performance counter names, separated by commas, none of them empty"},
    {"benchmark_context", leaves_own_context,
     "the context keys that begin with 'trivelox_' are this program's own (what produced the "
     "figures), and cannot be set"},
};

}  // namespace

// The value the library takes for --NAME: the last --NAME=VALUE on the command line, else the
// environment variable of the same name in capitals, else none.
std::optional<std::string> library_flag(std::span<char* const> args, std::string_view name) {
  std::optional<std::string> value;
  for (const char* arg : args) {
    if (const auto v = flag_value(arg, name)) {
      value = std::string(*v);
    }
  }
  if (!value) {
    if (const char* v = std::getenv(environment_name(name).c_str())) {
      value = v;
    }
  }
  return value;
}

// Refuses, with a message, a value on the command line or in the environment that the library
// would abort on, run for hours on, misread, or let overwrite this program's context. Every
// value on the command line is checked; the environment's only where the command line sets none,
// as the library reads it.
bool library_flags_acceptable(std::span<char* const> args) {
  for (const CheckedFlag& flag : checked_flags) {
    bool given = false;
    for (const char* arg : args) {
      if (const auto v = flag_value(arg, flag.name)) {
        given = true;
        if (!flag.acceptable(std::string(*v))) {
          std::fprintf(stderr, "%s: %s: %s\n", bench_program, platform::printable(arg).c_str(),
                       flag.rule);
          return false;
        }
      }
    }
    const std::string variable = environment_name(flag.name);
    const char* from_environment = std::getenv(variable.c_str());
    if (!given && from_environment != nullptr && !flag.acceptable(from_environment)) {
      std::fprintf(stderr, "%s: %s=%s in the environment: %s\n", bench_program, variable.c_str(),
                   platform::printable(from_environment).c_str(), flag.rule);
      return false;
    }
  }
  return true;
}

// The library writes the context's keys and values, and the program's name, into its JSON and to
// the terminal as they are (it escapes only quotes, backslashes and \b \f \n \r \t): a control
// byte or a byte that is not UTF-8 would make invalid JSON. They are made printable first, as
// this program's own context is, before the library reads them.
void make_context_printable(int argc, char** argv) {
  std::map<std::string, std::string> from_environment;
  for (const auto& [key, value] : benchmark::FLAGS_benchmark_context) {
    from_environment.emplace(platform::printable(key), platform::printable(value));
  }
  benchmark::FLAGS_benchmark_context = std::move(from_environment);
  // The library keeps pointers into the command line for the whole run.
  static std::deque<std::string>& rewritten = *new std::deque<std::string>;
  for (int i = 0; i < argc; ++i) {
    if (i == 0 || flag_value(argv[i], "benchmark_context")) {
      argv[i] = rewritten.emplace_back(platform::printable(argv[i])).data();
    }
  }
}

}  // namespace trivelox::bench
