#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/result.h"
#include "platform/process_identity.h"

namespace tavix::platform {

// How a child is started, besides its program and arguments.
struct ChildOptions {
  std::filesystem::path working_dir;                    // empty: ours
  std::optional<std::vector<std::string>> environment;  // "NAME=value" entries; none: ours
  // SIGKILL reaches the child when the thread that started it ends, so it never outlives our
  // process, however that ends. Start such a child from a thread that lives as long as it should.
  // On Windows every child is in a job that dies with its handle, so this always holds there.
  bool dies_with_parent = false;
  // Standard output and error go to a pipe whose last line is kept (see ChildWatch) instead of
  // /dev/null. The child is then watched from the start, as reap_when_exited() does.
  bool keeps_last_line = false;
};

// What the watcher of a child knows; it stays readable after the child's handle is gone.
class ChildWatch {
 public:
  // Whether the child has ended and been reaped.
  bool has_ended() const;
  // The last line that was not blank among those the child wrote, without its line break and
  // cut to kMaxLine bytes (not checked as UTF-8); empty when none or when output is not kept.
  std::string last_line() const;

  static constexpr std::size_t kMaxLine = 2000;

 private:
  friend class ChildProcess;
  void take_output(std::string_view bytes);
  void end_output();

  mutable std::mutex mutex_;  // guards everything below but the thread
  std::condition_variable ended_;
  bool reaped_ = false;
  int status_ = 0;  // as wait() returns it
  std::string last_line_;
  std::string partial_line_;
  std::thread thread_;
};

// A program started with a fixed argument list (never through a shell), standard input on
// /dev/null and its output streams there too unless kept. Destroying a handle whose process
// was not waited for kills and reaps it. On Windows the process is in a job of its own, so
// killing it kills every process it started, and closing the job (also when we end) does too.
class ChildProcess {
 public:
  // Starts `program` with `arguments`. The error is the system's text, "{message} (os error
  // {code})", also when the program could not be executed.
  static Result<ChildProcess> start(const std::filesystem::path& program,
                                    const std::vector<std::string>& arguments,
                                    const ChildOptions& options);
  // start() with only a working folder (empty: ours) and an environment (none: ours).
  static Result<ChildProcess> spawn(
      const std::filesystem::path& program, const std::vector<std::string>& arguments,
      const std::filesystem::path& working_dir,
      const std::optional<std::vector<std::string>>& environment = std::nullopt);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  ProcessId pid() const { return pid_; }
  // Ends the process at once; a process that has already ended counts as success. Never
  // signals a pid that was already reaped.
  Status kill();
  // Blocks until the process has ended; returns its wait status (see exit_code_of), or an error
  // text.
  Result<int> wait();
  // Whether the process has ended; it is not reaped by this.
  bool has_ended() const;
  // Like wait(), but gives up after `limit`; none when the process still runs.
  Result<std::optional<int>> wait_for(std::chrono::milliseconds limit);
  // Reaps the process on a thread of its own as soon as it ends, so a long-lived child that
  // exits by itself leaves no zombie. kill() and wait() keep working.
  void reap_when_exited();
  // What the watcher knows; none until reap_when_exited() (or keeps_last_line) started one.
  std::shared_ptr<const ChildWatch> watch() const { return watch_; }

 private:
  struct Native;      // the system's handles for the process, per backend
  struct OutputPipe;  // the read end of the kept output
  // Defined by the backend, where Native is complete, so the code both share can move it.
  struct NativeDeleter {
    void operator()(Native* native) const noexcept;
  };
  using NativePtr = std::unique_ptr<Native, NativeDeleter>;

  ChildProcess(ProcessId pid, NativePtr native);
  void start_watch(OutputPipe output);
  void release();
  // wait() and wait_for() once a watcher reaps the child.
  int wait_for_watcher();
  std::optional<int> wait_for_watcher(std::chrono::milliseconds limit);

  ProcessId pid_ = -1;  // -1 once reaped
  NativePtr native_;
  std::shared_ptr<ChildWatch> watch_;  // set by reap_when_exited()
};

// The exit code in a wait status from wait(); none when the process was ended by a signal.
std::optional<int> exit_code_of(int wait_status);

// Our own environment without the variables whose names start with `prefix`.
std::vector<std::string> environment_without(std::string_view prefix);

}  // namespace tavix::platform
