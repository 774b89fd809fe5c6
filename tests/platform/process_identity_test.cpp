/*
 * Checks that a process is told apart by its pid together with its start instant, using the test
 * process itself and a shell child that has already ended.
 */
#include "platform/process_identity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "platform/child_process.h"

namespace tavix::platform {
namespace {

using std::chrono::system_clock;

TEST(ProcessIdentity, NamesALiveProcessAndNotAnEndedOne) {
  const auto ours = process_started_at(::getpid());
  ASSERT_TRUE(ours.has_value());
  EXPECT_LE(*ours, system_clock::now());
  // An instant counted from another epoch or in another unit would land far from now and fall
  // outside this one-year window.
  EXPECT_GT(*ours, system_clock::now() - std::chrono::hours(24 * 365));
  EXPECT_TRUE(is_same_process(::getpid(), *ours));
  // The same pid with another start instant is another process.
  EXPECT_FALSE(is_same_process(::getpid(), *ours - std::chrono::seconds(5)));

  auto child = ChildProcess::spawn("/bin/sh", {"-c", "exit 0"}, {});
  ASSERT_TRUE(child.ok());
  // Taken before the wait, because the check below asks about this pid once the child has ended.
  const pid_t pid = child->pid();
  ASSERT_TRUE(child->wait().ok());
  EXPECT_FALSE(process_started_at(pid).has_value());
  EXPECT_FALSE(process_started_at(0).has_value());
  EXPECT_FALSE(process_started_at(-1).has_value());
}

}  // namespace
}  // namespace tavix::platform
