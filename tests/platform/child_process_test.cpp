/*
 * Runs small system programs to check how a child process is started, watched and ended. Starting
 * one gives a handle, through which the process is waited for or killed; dropping the handle ends
 * the process too. If the output is kept, a separate watch object tells whether the process has
 * ended and what its last line was. The last tests cover what ties a child to the thread that
 * starts it: its lifetime and its signal mask.
 */
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <thread>

#include "platform/path_text.h"
#include "support/temp_dir.h"

namespace tavix::platform {
namespace {

TEST(ChildProcess, MissingProgramGivesTheSystemsText) {
  auto process = ChildProcess::spawn("/nonexistent/slskd", {"--headless"}, {});
  ASSERT_FALSE(process.ok());
  // The failure to run the program comes back from spawn itself, not later as an exit status.
  EXPECT_EQ(process.error(), "No such file or directory (os error 2)");
}

// After -c and its script, sh takes the next argument as $0, so the script can write it back
// unchanged. The relative name "out" ends up in dir only if the working folder was set.
TEST(ChildProcess, ArgumentsPassUnquotedAndTheWorkingFolderIsSet) {
  testing::TempDir dir;
  const auto marker = dir.path() / "out";
  // The argument holds shell syntax that must not be interpreted.
  auto process = ChildProcess::spawn(
      "/bin/sh", {"-c", "pwd > out; printf %s \"$0\" >> out", "a b;$(x)"}, dir.path());
  ASSERT_TRUE(process.ok());
  auto status = process->wait();
  ASSERT_TRUE(status.ok());
  EXPECT_TRUE(WIFEXITED(*status));
  std::ifstream in(marker);
  std::string cwd, rest;
  std::getline(in, cwd);
  std::getline(in, rest);
  // The temporary folder may be reached through a link, while pwd can print the resolved path, so
  // the canonical form is compared.
  EXPECT_EQ(platform::path_from_utf8(cwd), std::filesystem::canonical(dir.path()));
  EXPECT_EQ(rest, "a b;$(x)");
}

TEST(ChildProcess, DroppingTheHandleKillsAndReapsTheProcess) {
  pid_t pid;
  {
    auto process = ChildProcess::spawn("/bin/sleep", {"30"}, {});
    ASSERT_TRUE(process.ok());
    pid = process->pid();
  }
  // Signal 0 delivers nothing and just asks whether the id exists. It would still succeed for a
  // killed child that nobody had waited for, so a failure here proves the reaping as well.
  EXPECT_NE(kill(pid, 0), 0);
}

TEST(ChildProcess, KillOfAnEndedProcessSucceeds) {
  auto process = ChildProcess::spawn("/bin/true", {}, {});
  ASSERT_TRUE(process.ok());
  // Gives /bin/true time to end, so that kill meets a process that is already over. The wait
  // afterwards must still get its status.
  usleep(100 * 1000);
  EXPECT_TRUE(process->kill().ok());
  EXPECT_TRUE(process->wait().ok());
}

// Starts `program` with its output kept and returns, once it has ended, the last line it wrote.
std::string last_line_of(const std::string& program, const std::vector<std::string>& arguments) {
  ChildOptions options;
  options.keeps_last_line = true;
  auto process = ChildProcess::start(platform::path_from_utf8(program), arguments, options);
  EXPECT_TRUE(process.ok()) << process.error();
  if (!process) return "(not started)";
  const auto watch = process->watch();
  EXPECT_TRUE(process->wait().ok());
  // Once wait has returned, the watch must already know of the end and hold the final line;
  // callers need no further delay before reading it.
  EXPECT_TRUE(watch->has_ended());
  return watch->last_line();
}

TEST(ChildProcess, KeptOutputGivesTheLastLineThatIsNotBlank) {
  struct Case {
    std::string command;
    std::string line;
  };
  // Lines that are empty or hold just spaces do not replace an earlier one, so "two" survives the
  // two after it. Standard error counts like standard output, and a program that writes nothing
  // gives an empty text.
  const Case cases[] = {
      {"printf 'one\\ntwo\\n\\n  \\n'", "two"},
      {"printf 'a\\r\\nlast without a break'", "last without a break"},
      {"echo out; echo 'on stderr' >&2", "on stderr"},
      {"true", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(last_line_of("/bin/sh", {"-c", c.command}), c.line) << c.command;
  }
  // A line of 5000 characters is cut to kMaxLine, which bounds what the watch keeps.
  EXPECT_EQ(last_line_of("/bin/sh", {"-c", "head -c 5000 /dev/zero | tr '\\0' x; echo"}).size(),
            ChildWatch::kMaxLine);
}

TEST(ChildProcess, WatchTellsWhenTheProcessEnds) {
  ChildOptions options;
  options.keeps_last_line = true;
  auto process = ChildProcess::start("/bin/sleep", {"30"}, options);
  ASSERT_TRUE(process.ok());
  const auto watch = process->watch();
  EXPECT_FALSE(watch->has_ended());
  EXPECT_FALSE(process->has_ended());
  ASSERT_TRUE(process->kill().ok());
  // After kill alone the watch may learn of the end a little later, so this polls for up to 500 *
  // 10 ms = 5 seconds.
  for (int i = 0; i < 500 && !watch->has_ended(); ++i) usleep(10 * 1000);
  EXPECT_TRUE(watch->has_ended());
  EXPECT_TRUE(process->has_ended());
}

// Starts `/bin/sleep 30` on a thread of its own, which then ends.
ChildProcess started_on_a_thread_that_ends(bool dies_with_parent) {
  // Lets the thread build the handle and the caller take it over. The join ensures that the
  // starting thread is gone before the handle is returned.
  std::optional<ChildProcess> started;
  std::thread([&] {
    ChildOptions options;
    options.dies_with_parent = dies_with_parent;
    auto process = ChildProcess::start("/bin/sleep", {"30"}, options);
    EXPECT_TRUE(process.ok());
    if (process) started.emplace(std::move(*process));
  }).join();
  return std::move(*started);
}

// Linux ties the parent-death signal to the thread that created the child, not to the whole
// process. A child started with dies_with_parent must therefore come from a thread that lives as
// long as the child is needed.
TEST(ChildProcess, ChildThatDiesWithItsParentEndsWithTheThreadThatStartedIt) {
  ChildProcess bound = started_on_a_thread_that_ends(true);
  auto status = bound.wait_for(std::chrono::seconds(10));
  ASSERT_TRUE(status.ok());
  ASSERT_TRUE(status->has_value()) << "still running";
  EXPECT_TRUE(WIFSIGNALED(**status));
  EXPECT_EQ(WTERMSIG(**status), SIGKILL);

  ChildProcess free = started_on_a_thread_that_ends(false);
  status = free.wait_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(status.ok());
  // Running out of time is not an error: wait_for succeeds and gives an empty status while the
  // child still runs.
  EXPECT_FALSE(status->has_value()) << "a child that is not bound keeps running";
}

TEST(ChildProcess, StartsWithNoSignalBlocked) {
  // The runtime's threads block every signal; their children must not inherit that.
  std::string line;
  // The signals are blocked in a thread of its own, so the mask of the test's main thread stays as
  // it was. A child inherits the mask of the thread that starts it, and running a new program does
  // not reset it, so it has to be cleared on the way.
  std::thread([&line] {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    // Not through a shell, which clears its own mask.
    line = last_line_of("/bin/grep", {"SigBlk", "/proc/self/status"});
  }).join();
  EXPECT_EQ(line, "SigBlk:\t0000000000000000");
}

}  // namespace
}  // namespace tavix::platform
