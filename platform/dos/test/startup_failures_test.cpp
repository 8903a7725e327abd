// The DOS start-up's failures before the program runs: each message it prints and the status it
// ends with, as nasm assembles their records (startup_failures.inc, which stub.asm includes) with
// the statuses of platform/exit_status.h.
// Test label: port
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exit_status.h"

namespace trivelox::dos {
namespace {

struct Record {
  int status;
  std::string message;
  std::size_t text_offset;  // of the message, from the first record
};

struct Records {
  std::vector<Record> records;
  std::size_t exception_digits = 0;  // from the first record
  std::string bytes;                 // all the records
};

// The file as startup_failures.asm lays it out: the offset of the exception's digits, then each
// record: its status (a byte), its message's length (a word) and the message.
Records read_records() {
  std::ifstream file(TRIVELOX_DOS_STARTUP_FAILURES, std::ios::binary);
  const std::string all{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  Records read;
  if (all.size() < 2) {
    ADD_FAILURE() << TRIVELOX_DOS_STARTUP_FAILURES << " holds " << all.size() << " bytes";
    return read;
  }
  const auto byte = [&](std::size_t at) {
    return std::size_t(static_cast<unsigned char>(all[at]));
  };
  read.exception_digits = byte(0) | byte(1) << 8;
  read.bytes = all.substr(2);
  for (std::size_t at = 0; at < read.bytes.size();) {
    if (at + 3 > read.bytes.size()) {
      ADD_FAILURE() << "a record cut short at byte " << at;
      break;
    }
    const auto record_byte = [&](std::size_t i) { return byte(2 + at + i); };
    const std::size_t length = record_byte(1) | record_byte(2) << 8;
    if (at + 3 + length > read.bytes.size()) {
      ADD_FAILURE() << "the record at byte " << at << " says " << length << " bytes; "
                    << read.bytes.size() - at - 3 << " are left";
      break;
    }
    read.records.push_back({int(record_byte(0)), read.bytes.substr(at + 3, length), at + 3});
    at += 3 + length;
  }
  return read;
}

// Each failure by words of its message that no other message has.
struct Failure {
  const char* words;
  int status;
};
constexpr Failure failures[] = {
    {"needs a 386 or better processor", status_no_386},
    {"needs a floating-point unit", status_no_fpu},
    {"not as a DPMI client", status_held},
    {"in virtual-8086 mode under a memory manager", status_held},
    {"not enough conventional memory", status_no_memory},
    {"stopped by processor exception", status_exception},
};

TEST(DosStartupFailures, EachMessageEndsWithItsStatus) {
  const Records read = read_records();
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.words);
    int found = 0;
    for (const Record& record : read.records) {
      if (record.message.find(failure.words) != std::string::npos) {
        ++found;
        EXPECT_EQ(record.status, failure.status) << record.message;
      }
    }
    EXPECT_EQ(found, 1) << "records with these words";
  }
  // Every record is one of those, a line of its own on standard error.
  EXPECT_EQ(read.records.size(), std::size(failures));
  for (const Record& record : read.records) {
    EXPECT_TRUE(record.message.starts_with("TRIVELOX: ")) << record.message;
    EXPECT_TRUE(record.message.ends_with("\r\n")) << record.message;
    EXPECT_EQ(record.message.find_first_of("\r\n"), record.message.size() - 2) << record.message;
  }
}

// The start-up writes the vector's two hexadecimal digits at exception_digits: the place of the
// placeholder at the end of the exception's message.
TEST(DosStartupFailures, ExceptionDigitsEndItsMessage) {
  const Records read = read_records();
  for (const Record& record : read.records) {
    if (record.status != status_exception) {
      continue;
    }
    ASSERT_TRUE(record.message.ends_with(" 00h\r\n")) << record.message;
    EXPECT_EQ(read.exception_digits, record.text_offset + record.message.size() - 5);
    return;
  }
  ADD_FAILURE() << "no record with status " << status_exception;
}

}  // namespace
}  // namespace trivelox::dos
