// The table of the report's fields and lines (tools/report_fields.json), carried into the
// program as text.
#pragma once

#include <string_view>

namespace trivelox::verify {

std::string_view report_table();

}  // namespace trivelox::verify
