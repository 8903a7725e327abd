// trivelox-verify's report: the verdict, the whole run's digest, what built this copy and what it
// computes on, and how fine the benchmark's figure is at this machine's pace.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "tools/output.h"
#include "tools/pace.h"
#include "tools/round_score.h"
#include "tools/verify.h"

namespace trivelox::verify {

// The first value of a differing frame's records that differs from a trace known to be good.
struct ValueDifference {
  int frame = 0;
  int triangle = 0;
  int value = 0;                 // 0 to 23, in the record's order
  std::uint32_t here = 0;        // the value's bits here, as the trace writes them
  std::uint32_t known_good = 0;  // and in the known-good trace
  std::string source;            // where the known-good trace came from
};

// The name of a record's value: "sx of vertex 0" ... "w of vertex 2".
std::string value_name(int value);

// What the report says: the verdict, the machine's pace, and for a differing frame, where a
// known-good trace was given, its first differing value.
struct Findings {
  Verdict verdict;
  Pace pace;
  std::optional<ValueDifference> difference;
  std::string against;          // the known-good trace given (--against), "" when none
  std::string against_problem;  // why it gave no value for the differing frame, "" when it did
};

enum class Format { text, json };

// Writes the report to `out` and returns the exit status: 0 when every frame matches, 1 when any
// differs, 3 when the report could not be written (said on standard error, with the verdict).
int deliver_report(tools::Output& out, const Findings& findings, Format format = Format::text);

}  // namespace trivelox::verify
