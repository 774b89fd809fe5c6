#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_descriptor.h"
#include "platform/os_error.h"
#include "platform/path_text.h"

extern char** environ;

namespace tavix::platform {

namespace {

std::vector<char*> c_strings(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (const auto& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Everything the forked child needs, made before the fork: between fork and exec only
// async-signal-safe calls may run, so nothing there allocates.
struct Launch {
  std::string program;
  std::vector<std::string> argv_texts;
  std::vector<char*> argv;
  std::vector<char*> envp;
  const char* working_dir = nullptr;
  bool dies_with_parent = false;
  pid_t parent = -1;
  int stdin_fd = -1;
  int output_fd = -1;  // stdout and stderr
  int report_fd = -1;  // close-on-exec; gets the errno of a failed step
};

[[noreturn]] void fail_in_child(int report_fd, int error_number) {
  while (::write(report_fd, &error_number, sizeof error_number) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// dup2() clears close-on-exec on the copy, but does nothing when both are the same fd.
bool put_on(int from, int to) {
  if (from == to) return ::fcntl(to, F_SETFD, 0) == 0;
  return ::dup2(from, to) == to;
}

[[noreturn]] void exec_in_child(const Launch& launch) {
  if (launch.dies_with_parent) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail_in_child(launch.report_fd, errno);
    // Our process may have ended before the line above: then nothing would ever kill us.
    if (::getppid() != launch.parent) ::_exit(127);
  }
  // Threads of ours may block signals; the program starts with none blocked.
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (!put_on(launch.stdin_fd, STDIN_FILENO) || !put_on(launch.output_fd, STDOUT_FILENO) ||
      !put_on(launch.output_fd, STDERR_FILENO)) {
    fail_in_child(launch.report_fd, errno);
  }
  if (launch.working_dir != nullptr && ::chdir(launch.working_dir) != 0) {
    fail_in_child(launch.report_fd, errno);
  }
  ::execve(launch.program.c_str(), launch.argv.data(), launch.envp.data());
  fail_in_child(launch.report_fd, errno);
}

Result<FileDescriptor> open_null(int flags) {
  FileDescriptor fd(::open("/dev/null", flags | O_CLOEXEC));
  if (!fd.is_open()) return make_error(os_error_text(errno));
  return fd;
}

struct Pipe {
  FileDescriptor read_end;
  FileDescriptor write_end;
};

Result<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return make_error(os_error_text(errno));
  return Pipe{FileDescriptor(fds[0]), FileDescriptor(fds[1])};
}

// The errno that the child reported before its exec, or none once the exec closed the pipe.
std::optional<int> read_child_report(const FileDescriptor& report) {
  int error_number = 0;
  ssize_t count;
  do {
    count = ::read(report.get(), &error_number, sizeof error_number);
  } while (count < 0 && errno == EINTR);
  if (count == static_cast<ssize_t>(sizeof error_number)) return error_number;
  return std::nullopt;
}

// Hands the child's output to `take` until the child has ended (seen through `ended`, a
// pidfd) or the pipe closes; what the child wrote before it ended is in the pipe by then.
template <class Take>
void read_output(int output, int ended, Take take) {
  char buffer[4096];
  while (true) {
    pollfd fds[2] = {{output, POLLIN, 0}, {ended, POLLIN, 0}};
    const nfds_t count = ended >= 0 ? 2 : 1;
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t got = ::read(output, buffer, sizeof buffer);
      if (got > 0) {
        take(std::string_view(buffer, static_cast<std::size_t>(got)));
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      return;  // every writer closed it
    }
    if (count == 2 && (fds[1].revents & POLLIN) != 0) break;
  }
  // A process the child left behind may still write: take only what is there now, bounded.
  ::fcntl(output, F_SETFL, ::fcntl(output, F_GETFL) | O_NONBLOCK);
  for (int chunk = 0; chunk < 256; ++chunk) {
    const ssize_t got = ::read(output, buffer, sizeof buffer);
    if (got <= 0) return;
    take(std::string_view(buffer, static_cast<std::size_t>(got)));
  }
}

}  // namespace

// A pid is all the system needs to address the child.
struct ChildProcess::Native {};

struct ChildProcess::OutputPipe {
  FileDescriptor read_end;
};

void ChildProcess::NativeDeleter::operator()(Native* native) const noexcept {
  std::default_delete<Native>()(native);
}

Result<ChildProcess> ChildProcess::start(const std::filesystem::path& program,
                                         const std::vector<std::string>& arguments,
                                         const ChildOptions& options) {
  auto null_input = open_null(O_RDONLY);
  if (!null_input) return std::move(null_input).take_error();
  auto null_output = open_null(O_WRONLY);
  if (!null_output) return std::move(null_output).take_error();
  std::optional<Pipe> output;
  if (options.keeps_last_line) {
    auto made = make_pipe();
    if (!made) return std::move(made).take_error();
    output.emplace(std::move(*made));
  }
  auto report = make_pipe();
  if (!report) return std::move(report).take_error();

  Launch launch;
  launch.program = path_to_utf8(program);
  launch.argv_texts.reserve(arguments.size() + 1);
  launch.argv_texts.push_back(launch.program);
  launch.argv_texts.insert(launch.argv_texts.end(), arguments.begin(), arguments.end());
  launch.argv = c_strings(launch.argv_texts);
  if (options.environment) {
    launch.envp = c_strings(*options.environment);
  } else {
    for (char** entry = environ; *entry != nullptr; ++entry) launch.envp.push_back(*entry);
    launch.envp.push_back(nullptr);
  }
  if (!options.working_dir.empty()) launch.working_dir = options.working_dir.c_str();
  launch.dies_with_parent = options.dies_with_parent;
  launch.parent = ::getpid();
  launch.stdin_fd = null_input->get();
  launch.output_fd = output ? output->write_end.get() : null_output->get();
  launch.report_fd = report->write_end.get();

  const pid_t pid = ::fork();
  if (pid < 0) return make_error(os_error_text(errno));
  if (pid == 0) exec_in_child(launch);

  report->write_end = FileDescriptor();
  if (const auto failed = read_child_report(report->read_end)) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return make_error(os_error_text(*failed));
  }
  ChildProcess process(pid, NativePtr(std::make_unique<Native>().release()));
  if (output) {
    output->write_end = FileDescriptor();
    process.start_watch(OutputPipe{std::move(output->read_end)});
  }
  return process;
}

void ChildProcess::release() {
  if (pid_ <= 0) return;
  (void)kill();
  // SIGKILL cannot be caught, so the reap follows at once and leaves no zombie behind.
  (void)wait();
}

Status ChildProcess::kill() {
  if (pid_ <= 0) return {};
  std::unique_lock<std::mutex> lock;
  if (watch_) {
    lock = std::unique_lock(watch_->mutex_);
    if (watch_->reaped_) return {};
  }
  if (::kill(static_cast<pid_t>(pid_), SIGKILL) != 0 && errno != ESRCH)
    return make_error(os_error_text(errno));
  return {};
}

Result<int> ChildProcess::wait() {
  if (pid_ <= 0) return make_error(os_error_text(ECHILD));
  if (watch_) return wait_for_watcher();
  int status = 0;
  pid_t rc;
  do {
    rc = waitpid(static_cast<pid_t>(pid_), &status, 0);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return make_error(os_error_text(errno));
  pid_ = -1;
  return status;
}

bool ChildProcess::has_ended() const {
  if (pid_ <= 0) return true;
  if (watch_) return watch_->has_ended();
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
  return info.si_pid != 0;
}

Result<std::optional<int>> ChildProcess::wait_for(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return make_error(os_error_text(ECHILD));
  if (watch_) return wait_for_watcher(limit);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    int status = 0;
    const pid_t rc = waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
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
  if (pid_ <= 0 || watch_) return;
  start_watch(OutputPipe{});
}

void ChildProcess::start_watch(OutputPipe pipe) {
  watch_ = std::make_shared<ChildWatch>();
  ChildWatch* watch = watch_.get();
  const auto pid = static_cast<pid_t>(pid_);
  watch->thread_ = std::thread([watch, pid, output = std::move(pipe.read_end)] {
    if (output.is_open()) {
      const FileDescriptor ended(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
      read_output(output.get(), ended.get(),
                  [watch](std::string_view bytes) { watch->take_output(bytes); });
      watch->end_output();
    }
    // WNOWAIT leaves the zombie in place, so the pid stays ours until the reap below.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    std::lock_guard lock(watch->mutex_);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    watch->status_ = status;
    watch->reaped_ = true;
    watch->ended_.notify_all();
  });
}

std::optional<int> exit_code_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  return std::nullopt;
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
