// What both backends of ChildProcess share: moving the handle and waiting on its watcher.
#include "platform/child_process.h"

namespace tavix::platform {

Result<ChildProcess> ChildProcess::spawn(
    const std::filesystem::path& program, const std::vector<std::string>& arguments,
    const std::filesystem::path& working_dir,
    const std::optional<std::vector<std::string>>& environment) {
  ChildOptions options;
  options.working_dir = working_dir;
  options.environment = environment;
  return start(program, arguments, options);
}

ChildProcess::ChildProcess(ProcessId pid, NativePtr native)
    : pid_(pid), native_(std::move(native)) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), native_(std::move(other.native_)), watch_(std::move(other.watch_)) {
  // Moving a plain number leaves it in place, so the source is set to -1 by hand to stop naming
  // the child.
  other.pid_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // Lets go of the current child before its members are overwritten.
    release();
    pid_ = other.pid_;
    native_ = std::move(other.native_);
    watch_ = std::move(other.watch_);
    other.pid_ = -1;
  }
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

// Needs a watcher: watch_ is dereferenced unchecked, and is empty again afterwards.
int ChildProcess::wait_for_watcher() {
  int status = 0;
  {
    // The lock ends with this block, before the join and before watch_ is dropped, since the mutex
    // lives in the watcher.
    std::unique_lock lock(watch_->mutex_);
    // The predicate covers a child already reaped and spurious wake-ups.
    watch_->ended_.wait(lock, [this] { return watch_->reaped_; });
    status = watch_->status_;
  }
  if (watch_->thread_.joinable()) watch_->thread_.join();
  watch_.reset();
  pid_ = -1;
  return status;
}

std::optional<int> ChildProcess::wait_for_watcher(std::chrono::milliseconds limit) {
  {
    std::unique_lock lock(watch_->mutex_);
    if (!watch_->ended_.wait_for(lock, limit, [this] { return watch_->reaped_; })) {
      // Nothing has changed on a timeout, so the caller can wait again.
      return std::nullopt;
    }
  }
  // reaped_ is already set, so this only collects the status and cleans up. The lock had to be
  // released first, as the call takes the same mutex.
  return wait_for_watcher();
}

}  // namespace tavix::platform
