/*
 * Checks what on_run_event() does to a running application: a close request stops the local daemon
 * and waits for a running command, exit removes the run's work folders, and other events leave the
 * daemon alone. The fixture puts a sleeping child process into the shared slskd slot as the
 * daemon, then looks at both its pid and the slot after an event. A separate test covers work
 * folders, including those that an ended process left behind.
 */
#include "shell/run_event.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "download/slskd/slskd_state.h"
#include "media/work_folder.h"
#include "platform/child_process.h"
#include "platform/process_identity.h"
#include "shell/application.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/json_text.h"
#include "support/recording_events.h"
#include "support/temp_dir.h"

namespace tavix::shell {
namespace {

#ifdef _WIN32
// Windows keeps no zombies: a process that can be named has not ended.
bool is_alive(pid_t pid) { return platform::process_started_at(pid).has_value(); }
// A program that runs for about 30 s: Windows has no sleep, ping waits a second between echoes.
platform::ChildProcess start_sleeper() {
  // 31 echoes have 30 one-second waits between them.
  auto process =
      platform::ChildProcess::spawn("C:/windows/system32/ping.exe", {"-n", "31", "127.0.0.1"}, {});
  EXPECT_TRUE(process.ok());
  return std::move(*process);
}
#else
// Signal 0 delivers nothing and only checks that the pid exists. A zombie still has its pid, so
// false means the child was reaped as well as ended.
bool is_alive(pid_t pid) { return kill(pid, 0) == 0; }
platform::ChildProcess start_sleeper() {
  auto process = platform::ChildProcess::spawn("/bin/sleep", {"30"}, {});
  EXPECT_TRUE(process.ok());
  return std::move(*process);
}
#endif

class RunEventTest : public ::testing::Test {
 protected:
  // Puts a local daemon stand-in into the shared slot and returns its pid.
  pid_t start_local_daemon() {
    platform::ChildProcess process = start_sleeper();
    // Read before the process is moved into the slot.
    const pid_t pid = process.pid();
    auto state = application_.app().state<slskd::SlskdState>();
    // block_on returns once the coroutine is done. The lambda and the locals it captures by
    // reference therefore outlive the coroutine, which uses them after it may have been suspended
    // on the lock.
    application_.runtime().block_on([&]() -> asio::awaitable<void> {
      auto slot = co_await state->slot.lock();
      *slot = slskd::SlskdRuntime{std::move(process), "http://127.0.0.1:5030", "key"};
    }());
    return pid;
  }
  bool slot_is_empty() {
    auto state = application_.app().state<slskd::SlskdState>();
    return application_.runtime().block_on([&]() -> asio::awaitable<bool> {
      co_return !(co_await state->slot.lock())->has_value();
    }());
  }

  // The data home and the events come before the application, which is built with them in place
  // and destroyed before them.
  testing::ScopedDataHome home_;
  testing::RecordingEvents events_;
  Application application_{events_, std::make_shared<NoFolderDialog>()};
};

TEST_F(RunEventTest, OtherEventsLeaveTheDaemonRunning) {
  const pid_t pid = start_local_daemon();
  for (const RunEvent& event :
       {RunEvent::of(RunEvent::Kind::kReady), RunEvent::of(RunEvent::Kind::kExitRequested),
        RunEvent::window("main", RunEvent::WindowEvent::kDestroyed),
        RunEvent::window("main", RunEvent::WindowEvent::kOther)}) {
    on_run_event(application_, event);
  }
  // Both are checked, since the slot could be emptied without ending the process, or the process
  // ended with the slot still filled.
  EXPECT_TRUE(is_alive(pid));
  EXPECT_FALSE(slot_is_empty());
}

TEST_F(RunEventTest, CloseRequestStopsTheLocalDaemonBeforeReturningAndExitFindsTheSlotEmpty) {
  const pid_t pid = start_local_daemon();
  on_run_event(application_, RunEvent::window("main", RunEvent::WindowEvent::kCloseRequested));
  // There is no waiting or retrying here, so the daemon has to be gone by the time on_run_event
  // returns.
  EXPECT_FALSE(is_alive(pid)) << "killed and reaped, not a zombie";
  EXPECT_TRUE(slot_is_empty());
  // Exit follows a close request in this order, so it has to cope with a slot that is already
  // empty.
  on_run_event(application_, RunEvent::of(RunEvent::Kind::kExit));
  EXPECT_TRUE(slot_is_empty());
}

TEST_F(RunEventTest, CloseRequestWaitsForTheRunningSynchronousCommand) {
  std::promise<void> started;
  std::atomic<bool> finished = false;
  application_.dispatcher().register_inline<NoArgs>(
      "run_sync", no_args, [&](App&, NoArgs) -> CommandReply {
        started.set_value();
        // The sleep leaves a gap between `started` and `finished`; a close request that returned
        // without waiting would find `finished` still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        finished = true;
        return json::JsonText();
      });
  application_.dispatcher().dispatch(
      CommandCall{"run_sync", nlohmann::json::object(), [](auto) {}});
  // Makes sure the command is under way before the close request. The handler refers to this
  // test's locals, so it must also have ended before the test returns.
  started.get_future().wait();
  on_run_event(application_, RunEvent::window("main", RunEvent::WindowEvent::kCloseRequested));
  EXPECT_TRUE(finished);
}

// Downloads under way when the program ends never finish: exit removes their work folders.
// A killed run cannot, so the next start removes the folders of processes that have ended.
TEST(WorkFoldersTest, StartRemovesThoseOfEndedRunsAndExitOurOwn) {
  testing::TempDir tmp;
  // Set before the application is built, because its start looks for left-over folders there.
  tavix::testing::set_env(tavix::testing::kTempFolderVariable, tmp.path());
#ifdef _WIN32
  // No fork: a command interpreter that ends at once.
  auto child = platform::ChildProcess::spawn("C:/windows/system32/cmd.exe", {"/c", "exit"}, {});
  ASSERT_TRUE(child) << child.error();
  const auto ended = child->pid();
  ASSERT_TRUE(child->wait());
#else
  const pid_t ended = ::fork();
  // _exit leaves the child without running the exit handlers or flushing the buffers it inherited
  // from the test program.
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
#endif
  // The name carries the pid of the ended process, which marks the folder as left over from a run
  // that is gone.
  const auto killed_run =
      tmp.path() / ("tavix-yt-" + std::to_string(ended) + "-1700000000000-a1B2c3");
  testing::write_file(killed_run / "audio.m4a.part", "partial");
  {
    // The inner scope destroys the application before the variable is unset below.
    testing::RecordingEvents events;
    Application application(events, std::make_shared<NoFolderDialog>());
    // Checked straight after construction, so the clean-up has to be finished by then.
    EXPECT_FALSE(std::filesystem::exists(killed_run));
    auto running =
        media::WorkFolder::create(media::WorkFolder::prefix_for(media::kYoutubeFallbackWorkFolder));
    ASSERT_TRUE(running) << running.error();
    // With a file inside, the folder cannot be removed as an empty directory; its contents have to
    // go too.
    testing::write_file(running->path() / "audio.m4a.part", "partial");
    on_run_event(application, RunEvent::of(RunEvent::Kind::kExit));
    EXPECT_FALSE(std::filesystem::exists(running->path()));
  }
  tavix::testing::unset_env(tavix::testing::kTempFolderVariable);
}

}  // namespace
}  // namespace tavix::shell
