// Every test runs in the numeric environment of the benchmark itself.
#include <gtest/gtest.h>

#include "platform/fpu.h"

int main(int argc, char** argv) {
  trivelox::platform::reset_fpu();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
