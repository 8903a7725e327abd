// The WASI host: a WebAssembly program run by a WASI embedder (Node's node:wasi, a browser page).
//
// WASI's C library is a subset of POSIX, so the host is the POSIX-like hosts' shared code
// (platform/posix_like/: SystemHost, its clocks, its console write that delivers every byte) over
// WASI's own system calls (system_host.cpp), which differ where WASI does:
// - WASI has no time zone. The embedder hands the local time's offset from UTC in, in the
//   environment variable TRIVELOX_UTC_OFFSET (seconds east of UTC, "3600" for UTC+1), read with
//   the realtime clock. Without it the local time is UTC.
// - A WASI embedder may fail poll() on a descriptor (Node's does), so a console write that would
//   block waits by sleeping a moment on the steady clock, then tries again.
// - WASI has no signals: a write to a pipe without reader fails (EPIPE) and is dropped.
#pragma once

#include <optional>

#include "platform/posix_like/system_host.h"

namespace trivelox::platform {

inline constexpr const char* utc_offset_variable = "TRIVELOX_UTC_OFFSET";

// The offset in seconds from the variable's text: an optional sign and decimal digits, less
// than one day either way. Anything else (absent, empty, malformed, out of range) is no offset.
std::optional<long> parse_utc_offset(const char* text) noexcept;

}  // namespace trivelox::platform
