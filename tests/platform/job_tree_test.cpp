// Children on Windows: each in a job, so whatever a child starts dies with it.
// tlhelp32.h needs the types of windows.h before it.
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/child_process.h"
#include "platform/path_text.h"
#include "platform/piped_process.h"
#include "platform/process_identity.h"
#include "platform/windows/handle.h"

namespace tavix::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs real programs, cmd.exe and the ping.exe it starts, to check that ending a child also ends
// what it started, and that a piped child's output, exit code and run limit arrive as events. The
// first test polls the process table for the grandchild and recognises processes by id and start
// time together. The piped tests collect events through a sink into a list guarded by a mutex, and
// wait there for the end event.
fs::path system_program(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  return fs::path(std::wstring(folder, length)) / name;
}

// A command that starts a program of its own and waits for it: cmd.exe, then ping.exe.
std::vector<std::string> starting_a_grandchild() {
  // Ping pauses about a second between echoes, so 600 of them last far longer than any wait in
  // these tests; a grandchild seen to end was ended from outside.
  return {"/c", path_to_utf8(system_program(L"ping.exe")), "-n", "600", "127.0.0.1"};
}

template <class Check>
bool eventually(Check check, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tried before the clock is looked at, so it runs at least once, and once more
  // after the last sleep.
  while (!check()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A process whose parent is `parent`; none while there is none.
std::optional<ProcessId> child_of(ProcessId parent) {
  // A snapshot shows one moment only, so a caller waiting for a child to appear has to call this
  // again, as the test does through eventually.
  windows::UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the structure's size is set beforehand.
  entry.dwSize = sizeof entry;
  for (bool more = ::Process32FirstW(snapshot.get(), &entry); more;
       more = ::Process32NextW(snapshot.get(), &entry)) {
    if (static_cast<ProcessId>(entry.th32ParentProcessID) == parent) {
      return static_cast<ProcessId>(entry.th32ProcessID);
    }
  }
  return std::nullopt;
}

TEST(JobTreeTest, TheGrandchildEndsWithItsChild) {
  enum class Ending { kHandleCloses, kKill };
  for (const Ending ending : {Ending::kHandleCloses, Ending::kKill}) {
    auto child = ChildProcess::start(system_program(L"cmd.exe"), starting_a_grandchild(), {});
    ASSERT_TRUE(child.ok()) << child.error();
    const ProcessId child_id = child->pid();
    std::optional<ProcessId> grandchild;
    ASSERT_TRUE(eventually([&] { return (grandchild = child_of(child_id)).has_value(); }, 20s));
    // Start times are taken while both processes are alive. Windows reuses process ids, so later
    // on an id alone could name an unrelated process and look like a survivor.
    const auto grandchild_started = process_started_at(*grandchild);
    ASSERT_TRUE(grandchild_started.has_value());
    const auto child_started = process_started_at(child_id);
    ASSERT_TRUE(child_started.has_value());

    // Under kKill the child must be reported as ended before its handle goes; under kHandleCloses
    // the handle's destruction below is the only thing that ends it.
    if (ending == Ending::kKill) {
      ASSERT_TRUE(child->kill().ok());
      const auto status = child->wait_for(10s);
      ASSERT_TRUE(status.ok()) << status.error();
      EXPECT_TRUE(status->has_value());
    }
    { const ChildProcess dropped = std::move(*child); }
    EXPECT_TRUE(eventually([&] { return !is_same_process(child_id, *child_started); }, 10s));
    EXPECT_TRUE(eventually([&] { return !is_same_process(*grandchild, *grandchild_started); }, 10s))
        << static_cast<int>(ending);
  }
}

class Events {
 public:
  PipedProcess::Sink sink() {
    return [this](ProcessEvent event) {
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
      changed_.notify_all();
    };
  }
  std::vector<ProcessEvent> until_end(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The condition is checked before waiting, so an end event that came earlier is not missed,
    // and the mutex is released during the wait so the sink can add more. On a timeout the events
    // so far are returned, which is why callers check the last one.
    changed_.wait_for(lock, limit, [this] {
      return !events_.empty() && events_.back().kind == ProcessEvent::Kind::kEnd;
    });
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ProcessEvent> events_;
};

TEST(JobTreeTest, APipedChildsTwoStreamsAndExitCodeArrive) {
  // Declared before the process so that it is destroyed after it: the sink holds a pointer to this
  // object.
  Events events;
  auto process = PipedProcess::start(system_program(L"cmd.exe"),
                                     {"/c", "echo out-line&& echo err-line 1>&2&& exit 3"},
                                     {30s, 60s}, events.sink());
  ASSERT_TRUE(process.ok()) << process.error();
  const auto got = events.until_end(30s);
  std::string out, err;
  std::optional<int> exit_code;
  for (const auto& event : got) {
    if (event.kind == ProcessEvent::Kind::kStdoutLine) out += event.text;
    if (event.kind == ProcessEvent::Kind::kStderrLine) err += event.text;
    if (event.kind == ProcessEvent::Kind::kTerminated) exit_code = event.exit_code;
  }
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().kind, ProcessEvent::Kind::kEnd);
  EXPECT_NE(out.find("out-line"), std::string::npos) << out;
  EXPECT_NE(err.find("err-line"), std::string::npos) << err;
  EXPECT_EQ(exit_code, 3);
}

TEST(JobTreeTest, APipedChildPastItsRunLimitIsKilledWithWhatItStarted) {
  Events events;
  auto process = PipedProcess::start(system_program(L"cmd.exe"), starting_a_grandchild(),
                                     {30s, 1500ms}, events.sink());
  ASSERT_TRUE(process.ok()) << process.error();
  const auto got = events.until_end(30s);
  // Guards the index below, which would wrap around with fewer than two events.
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[got.size() - 2].kind, ProcessEvent::Kind::kOverran);
  EXPECT_EQ(got.back().kind, ProcessEvent::Kind::kEnd);
}

}  // namespace
}  // namespace tavix::platform
