#pragma once

// Processes of a test's own: the test program started again, running one role. Fork would do
// on Linux, but Windows has none; a child of our own program works on both systems.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "platform/child_process.h"
#include "platform/path_text.h"
#include "platform/program_folder.h"

namespace tavix::testing {

// This test program (TAVIX_THIS_TEST_PROGRAM names its file, beside our executable).
inline std::filesystem::path this_test_program() {
  auto folder = platform::program_folder();
  return folder ? *folder / platform::path_from_utf8(TAVIX_THIS_TEST_PROGRAM)
                : std::filesystem::path();
}

// The arguments that make the test program run only `role`: a disabled test, so that it never
// runs by itself ("Suite.DISABLED_Name").
inline std::vector<std::string> role_arguments(std::string_view role) {
  return {"--gtest_filter=" + std::string(role), "--gtest_also_run_disabled_tests"};
}

// Our environment with `added` ("NAME", "value") put in, replacing what we have of those names.
inline std::vector<std::string> environment_with(
    const std::vector<std::pair<std::string, std::string>>& added) {
  std::vector<std::string> environment = platform::environment_without("TAVIX_ROLE_");
  for (const auto& [name, value] : added) {
    std::erase_if(environment,
                  [&](const std::string& entry) { return entry.starts_with(name + "="); });
    environment.push_back(name + "=" + value);
  }
  return environment;
}

// Starts the test program running `role` with `added` in its environment. Names the roles read
// start with "TAVIX_ROLE_", and no child inherits them from us.
inline Result<platform::ChildProcess> start_role(
    std::string_view role, const std::vector<std::pair<std::string, std::string>>& added = {}) {
  platform::ChildOptions options;
  options.environment = environment_with(added);
  return platform::ChildProcess::start(this_test_program(), role_arguments(role), options);
}

// A variable a role was given; empty when missing.
inline std::string role_setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The roles of support/program_roles.cpp: a process that lives a minute, and one that ends at
// once.
inline constexpr std::string_view kSleeperRole = "TestProgramRole.DISABLED_SleepsAMinute";
inline constexpr std::string_view kEndsAtOnceRole = "TestProgramRole.DISABLED_EndsAtOnce";

}  // namespace tavix::testing
