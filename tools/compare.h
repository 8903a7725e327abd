// trivelox-verify --compare: reports saved with --json, side by side. The table goes to standard
// output, and with --svg FILE the same comparison goes to FILE as a chart. Every shape the JSON
// report has had is read, and the page's reports too; a value a report lacks, has as null or has
// of another type shows as unknown (a score as not measured).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/output.h"

namespace trivelox::verify {

// The widest line of the table, for two or three reports: it fits a terminal of 80 columns.
// Texts longer than their column wrap onto the next lines, at a space where there is one.
inline constexpr std::size_t comparison_width = 79;

// Compares the reports in `files` (as the command line names them), in that order: each score is
// also given as its ratio to the first report's. Writes the table to `out` and, unless `svg_file`
// is "", the chart to `svg_file`, whole or not at all. Returns the exit status: status_success
// when both were written; status_usage when a file cannot be read or is no report (each such file
// named on standard error, one line each, and nothing written); status_output_lost when the table
// or the chart could not be written (said on standard error).
int compare_reports(const std::vector<std::string>& files, const std::string& svg_file,
                    tools::Output& out);

// The same, the table to standard output.
int compare_reports(const std::vector<std::string>& files, const std::string& svg_file);

}  // namespace trivelox::verify
