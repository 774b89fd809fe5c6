/*
 * Tests a claim on a folder name that one owner holds at a time. A later claim on the same name
 * comes back empty and runs the callback that the first owner passed in. The claim ends when its
 * object is destroyed or when its process is killed. For the kill, a disabled test of this suite
 * runs as a child process, and a ready file tells the parent when the claim is held.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/known_folders.h"
#include "platform/path_text.h"
#include "platform/process_identity.h"
#include "support/eventually.h"
#include "support/test_program_roles.h"

namespace tavix::platform {
namespace {

using testing::eventually;

// A folder name of this test's own, so that parallel runs never share a claim.
std::string unique_folder(const char* what) {
  return "/single-instance-test/" + std::to_string(current_process_id()) + "/" + what;
}

TEST(SingleInstance, ALaterStartGetsNoneAndKnocksOnTheFirst) {
  const std::string folder = unique_folder("knock");
  std::atomic<int> knocks = 0;
  // The counter is atomic and is polled below because a knock may arrive on another thread, after
  // the later claim has already returned.
  auto first = claim_single_instance(folder, [&] { ++knocks; });
  ASSERT_TRUE(first.has_value());

  EXPECT_FALSE(claim_single_instance(folder, [] {}).has_value());
  EXPECT_FALSE(claim_single_instance(folder, [] {}).has_value());
  EXPECT_TRUE(eventually([&] { return knocks == 2; })) << knocks;

  // Another data folder is another program's, with a claim of its own.
  EXPECT_TRUE(claim_single_instance(unique_folder("other"), [] {}).has_value());
}

TEST(SingleInstance, TheClaimEndsWithItsOwner) {
  const std::string folder = unique_folder("ends");
  {
    // The claim is dropped at the closing brace, before the next one is made.
    auto first = claim_single_instance(folder, [] {});
  }
  auto again = claim_single_instance(folder, [] {});
  ASSERT_TRUE(again.has_value());
  // Shows that the second owner really holds the name, and not that claims simply succeed by now.
  EXPECT_FALSE(claim_single_instance(folder, [] {}).has_value());
}

// Holds the claim named by TAVIX_ROLE_FOLDER, says so in the file TAVIX_ROLE_READY, and lives on.
TEST(SingleInstanceRole, DISABLED_HoldsTheClaim) {
  auto claim = claim_single_instance(testing::role_setting("TAVIX_ROLE_FOLDER"), [] {});
  ASSERT_TRUE(claim.has_value());
  std::ofstream(path_from_utf8(testing::role_setting("TAVIX_ROLE_READY"))) << "ready";
  // The parent kills this process long before the minute is over. The limit only matters if the
  // parent dies first.
  std::this_thread::sleep_for(std::chrono::minutes(1));
}

TEST(SingleInstance, AKilledOwnerLeavesNothingThatHoldsTheNextStart) {
  const std::string folder = unique_folder("killed");
  const std::filesystem::path ready =
      temp_dir() / ("single-instance-ready-" + std::to_string(current_process_id()));
  // A file left by an earlier process with the same id would end the wait below before the child
  // holds its claim.
  std::filesystem::remove(ready);
  auto holder = testing::start_role(
      "SingleInstanceRole.DISABLED_HoldsTheClaim",
      {{"TAVIX_ROLE_FOLDER", folder}, {"TAVIX_ROLE_READY", path_to_utf8(ready)}});
  ASSERT_TRUE(holder) << holder.error();
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(ready); }, std::chrono::seconds(30)));
  EXPECT_FALSE(claim_single_instance(folder, [] {}).has_value());

  ASSERT_TRUE(holder->kill());
  // The kill may return before the process is gone, so the next claim is made only after the wait.
  ASSERT_TRUE(holder->wait());
  std::filesystem::remove(ready);
  auto next = claim_single_instance(folder, [] {});
  ASSERT_TRUE(next.has_value());
  EXPECT_FALSE(claim_single_instance(folder, [] {}).has_value());
}

}  // namespace
}  // namespace tavix::platform
