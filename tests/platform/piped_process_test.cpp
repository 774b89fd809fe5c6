// A program started with read output streams: it never outlives the process that started it.
#include "platform/piped_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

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

// The events of a shell script's run, up to its end (at most 60 s).
std::vector<ProcessEvent> events_of(const std::string& script, ProcessLimits limits) {
  std::vector<ProcessEvent> events;
  std::promise<void> ended;
  auto process = PipedProcess::start("/bin/sh", {"-c", script}, limits, [&](ProcessEvent event) {
    const bool end = event.kind == ProcessEvent::Kind::kEnd;
    events.push_back(std::move(event));
    if (end) ended.set_value();
  });
  EXPECT_TRUE(process) << process.error();
  if (!process) return {};
  const bool in_time = ended.get_future().wait_for(60s) == std::future_status::ready;
  EXPECT_TRUE(in_time) << "the run did not end";
  if (!in_time) process->reset();  // kills it; the events are then no longer written
  return events;
}

std::vector<std::pair<std::string, bool>> stdout_lines(const std::vector<ProcessEvent>& events) {
  std::vector<std::pair<std::string, bool>> lines;
  for (const auto& event : events) {
    if (event.kind == ProcessEvent::Kind::kStdoutLine) lines.emplace_back(event.text, event.cut);
  }
  return lines;
}

// A 100 MB line without a break is cut at the limit, never held whole, and the lines after it
// arrive as they are.
TEST(PipedProcess, AnEndlessLineIsCutAtTheLimit) {
  const auto events =
      events_of("head -c 100000000 /dev/zero | tr '\\0' x; printf 'y\\nnext\\rlast'", {60s, 60s});
  using Lines = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(stdout_lines(events),
            (Lines{{std::string(64 * 1024, 'x'), true}, {"next\r", false}, {"last", false}}));
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2].kind, ProcessEvent::Kind::kTerminated);
  EXPECT_EQ(events[events.size() - 2].exit_code, 0);

  ProcessLimits wider{60s, 60s};
  wider.longest_line = 300'000;
  EXPECT_EQ(stdout_lines(events_of("head -c 200000 /dev/zero | tr '\\0' x; echo", wider)),
            (Lines{{std::string(200'000, 'x') + "\n", false}}));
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
