// Roles any test program with this file can be started in (support/test_program_roles.h).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// A process that lives on and does nothing, for tests that need one to stop or to outlive.
TEST(TestProgramRole, DISABLED_SleepsAMinute) {
  std::this_thread::sleep_for(std::chrono::minutes(1));
}

// A process that ends as soon as it has started.
TEST(TestProgramRole, DISABLED_EndsAtOnce) {}

}  // namespace
