// A program started with read output streams: it never outlives the process that started it.
#include "platform/piped_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/process_identity.h"

namespace tavix::platform {
namespace {

using namespace std::chrono_literals;

bool ends_within(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (process_started_at(pid)) {  // a zombie counts as ended
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Killed outright, the starter runs no destructor: the program must die with it all the same,
// as yt-dlp must when the app is killed during a download.
TEST(PipedProcess, TheProgramDiesWhenItsStarterIsKilled) {
  int pids[2];
  ASSERT_EQ(::pipe(pids), 0);
  const pid_t starter = ::fork();
  if (starter == 0) {
    ::close(pids[0]);
    auto process =
        PipedProcess::start("/bin/sh", {"-c", "echo $$; exec sleep 30"}, ProcessLimits{60s, 60s},
                            [&](ProcessEvent event) {
                              if (event.kind == ProcessEvent::Kind::kStdoutLine) {
                                (void)!::write(pids[1], event.text.data(), event.text.size());
                              }
                            });
    if (!process) ::_exit(3);
    ::pause();
    ::_exit(0);
  }
  ::close(pids[1]);
  char text[32] = {};
  const ssize_t got = ::read(pids[0], text, sizeof text - 1);
  ::close(pids[0]);
  ::kill(starter, SIGKILL);
  ::waitpid(starter, nullptr, 0);
  ASSERT_GT(got, 0) << "the program did not start";
  const pid_t program = std::stoi(text);
  const bool ended = ends_within(program, 5s);
  if (!ended) ::kill(program, SIGKILL);
  EXPECT_TRUE(ended) << "the program outlived its starter";
}

}  // namespace
}  // namespace tavix::platform
