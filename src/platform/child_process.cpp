#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/os_error.h"

extern char** environ;

namespace tavix::platform {

namespace {

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
};

std::vector<char*> c_strings(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (const auto& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

// The background reaper: the pid stays ours (a zombie at worst) until `reaped` is set under
// `mutex`, so kill() never signals a pid that the system may have handed to someone else.
struct ChildProcess::Reaper {
  std::mutex mutex;  // guards reaped and status
  std::condition_variable ended;
  bool reaped = false;
  int status = 0;
  std::thread thread;
};

Result<ChildProcess> ChildProcess::spawn(
    const std::filesystem::path& program, const std::vector<std::string>& arguments,
    const std::filesystem::path& working_dir,
    const std::optional<std::vector<std::string>>& environment) {
  FileActions files;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    posix_spawn_file_actions_addopen(&files.actions, fd, "/dev/null",
                                     fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  }
  if (!working_dir.empty()) {
    posix_spawn_file_actions_addchdir_np(&files.actions, working_dir.c_str());
  }
  std::vector<std::string> argv_texts;
  argv_texts.reserve(arguments.size() + 1);
  argv_texts.push_back(program.string());
  argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = c_strings(argv_texts);
  std::vector<char*> envp;
  if (environment) envp = c_strings(*environment);

  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv_texts[0].c_str(), &files.actions, nullptr, argv.data(),
                             environment ? envp.data() : environ);
  if (rc != 0) return make_error(os_error_text(rc));
  return ChildProcess(pid);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), reaper_(std::move(other.reaper_)) {
  other.pid_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = other.pid_;
    reaper_ = std::move(other.reaper_);
    other.pid_ = -1;
  }
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

void ChildProcess::release() {
  if (pid_ <= 0) return;
  (void)kill();
  // SIGKILL cannot be caught, so the reap follows at once and leaves no zombie behind.
  (void)wait();
}

Status ChildProcess::kill() {
  if (pid_ <= 0) return {};
  std::unique_lock<std::mutex> lock;
  if (reaper_) {
    lock = std::unique_lock(reaper_->mutex);
    if (reaper_->reaped) return {};
  }
  if (::kill(pid_, SIGKILL) != 0 && errno != ESRCH) return make_error(os_error_text(errno));
  return {};
}

Result<int> ChildProcess::wait() {
  if (pid_ <= 0) return make_error(os_error_text(ECHILD));
  if (reaper_) {
    int status = 0;
    {
      std::unique_lock lock(reaper_->mutex);
      reaper_->ended.wait(lock, [this] { return reaper_->reaped; });
      status = reaper_->status;
    }
    reaper_->thread.join();
    reaper_.reset();
    pid_ = -1;
    return status;
  }
  int status = 0;
  pid_t rc;
  do {
    rc = waitpid(pid_, &status, 0);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return make_error(os_error_text(errno));
  pid_ = -1;
  return status;
}

Result<std::optional<int>> ChildProcess::wait_for(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return make_error(os_error_text(ECHILD));
  if (reaper_) {
    std::unique_lock lock(reaper_->mutex);
    if (!reaper_->ended.wait_for(lock, limit, [this] { return reaper_->reaped; })) {
      return std::optional<int>();
    }
    lock.unlock();
    return std::optional<int>(*wait());
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    int status = 0;
    const pid_t rc = waitpid(pid_, &status, WNOHANG);
    if (rc == pid_) {
      pid_ = -1;
      return std::optional<int>(status);
    }
    if (rc < 0 && errno != EINTR) return make_error(os_error_text(errno));
    if (std::chrono::steady_clock::now() >= deadline) return std::optional<int>();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void ChildProcess::reap_when_exited() {
  if (pid_ <= 0 || reaper_) return;
  reaper_ = std::make_shared<Reaper>();
  Reaper* reaper = reaper_.get();
  const pid_t pid = pid_;
  reaper->thread = std::thread([reaper, pid] {
    // WNOWAIT leaves the zombie in place, so the pid stays ours until the reap below.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    std::lock_guard lock(reaper->mutex);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    reaper->status = status;
    reaper->reaped = true;
    reaper->ended.notify_all();
  });
}

std::vector<std::string> environment_without(std::string_view prefix) {
  std::vector<std::string> kept;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    if (!text.starts_with(prefix)) kept.emplace_back(text);
  }
  return kept;
}

}  // namespace tavix::platform
