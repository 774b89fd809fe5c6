#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/result.h"

namespace tavix::platform {

// A program started with a fixed argument list (never through a shell), its standard streams
// on /dev/null. Destroying a handle whose process was not waited for kills and reaps it.
class ChildProcess {
 public:
  // Starts `program` with `arguments` in `working_dir` (empty: ours), with `environment`
  // ("NAME=value" entries) or, when none is given, ours. The error is the system's text,
  // "{message} (os error {code})".
  static Result<ChildProcess> spawn(
      const std::filesystem::path& program, const std::vector<std::string>& arguments,
      const std::filesystem::path& working_dir,
      const std::optional<std::vector<std::string>>& environment = std::nullopt);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // Ends the process at once; a process that has already ended counts as success. Never
  // signals a pid that was already reaped.
  Status kill();
  // Blocks until the process has ended; returns its wait status, or an error text.
  Result<int> wait();
  // Like wait(), but gives up after `limit`; none when the process still runs.
  Result<std::optional<int>> wait_for(std::chrono::milliseconds limit);
  // Reaps the process on a thread of its own as soon as it ends, so a long-lived child that
  // exits by itself leaves no zombie. kill() and wait() keep working.
  void reap_when_exited();

 private:
  struct Reaper;
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  void release();

  pid_t pid_ = -1;                  // -1 once reaped
  std::shared_ptr<Reaper> reaper_;  // set by reap_when_exited()
};

// Our own environment without the variables whose names start with `prefix`.
std::vector<std::string> environment_without(std::string_view prefix);

}  // namespace tavix::platform
