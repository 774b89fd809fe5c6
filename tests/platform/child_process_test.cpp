#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>

#include "support/temp_dir.h"

namespace tavix::platform {
namespace {

TEST(ChildProcess, MissingProgramGivesTheSystemsText) {
  auto process = ChildProcess::spawn("/nonexistent/slskd", {"--headless"}, {});
  ASSERT_FALSE(process.ok());
  EXPECT_EQ(process.error(), "No such file or directory (os error 2)");
}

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
  EXPECT_EQ(std::filesystem::path(cwd), std::filesystem::canonical(dir.path()));
  EXPECT_EQ(rest, "a b;$(x)");
}

TEST(ChildProcess, DroppingTheHandleKillsAndReapsTheProcess) {
  pid_t pid;
  {
    auto process = ChildProcess::spawn("/bin/sleep", {"30"}, {});
    ASSERT_TRUE(process.ok());
    pid = process->pid();
  }
  EXPECT_NE(kill(pid, 0), 0);
}

TEST(ChildProcess, KillOfAnEndedProcessSucceeds) {
  auto process = ChildProcess::spawn("/bin/true", {}, {});
  ASSERT_TRUE(process.ok());
  usleep(100 * 1000);
  EXPECT_TRUE(process->kill().ok());
  EXPECT_TRUE(process->wait().ok());
}

}  // namespace
}  // namespace tavix::platform
