#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lib/result.h"

namespace tavix::platform {

// A program started with a fixed argument list (never through a shell), its standard streams
// on /dev/null. Destroying a handle whose process was not waited for kills and reaps it.
class ChildProcess {
 public:
  // Starts `program` with `arguments` in `working_dir` (empty: ours). The error is the
  // system's text, "{message} (os error {code})".
  static Result<ChildProcess> spawn(const std::filesystem::path& program,
                                    const std::vector<std::string>& arguments,
                                    const std::filesystem::path& working_dir);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // Ends the process at once; a process that has already ended counts as success.
  Status kill();
  // Blocks until the process has ended; returns its wait status, or an error text.
  Result<int> wait();

 private:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  void release();

  pid_t pid_ = -1;  // -1 once reaped
};

}  // namespace tavix::platform
