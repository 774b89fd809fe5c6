/*
 * Runs a program with its output and error streams piped back to a reader thread, which feeds a
 * PipedOutput until the program ends or a limit is reached. start forks, then waits on a report
 * pipe to learn whether the exec worked, and only then starts the thread. From there the thread
 * alone reads the streams and reaps the child. The destructor wakes it through a stop pipe and
 * joins it, so dropping the object kills a program that is still running.
 */
#include "platform/piped_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_descriptor.h"
#include "platform/child_process.h"
#include "platform/os_error.h"
#include "platform/path_text.h"
#include "platform/piped_output.h"

extern char** environ;

namespace tavix::platform {

namespace {

int reap(pid_t pid) {
  int status = 0;
  // Until it is reaped, the ended child stays a zombie and its pid cannot be reused. Each path
  // must therefore reap once, after its last use of the pid.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// The child between fork and exec: only async-signal-safe calls. A failure is written to
// `report` as its errno; a successful exec closes `report` unwritten.
[[noreturn]] void run_child(const char* program, char* const* argv, int out_fd, int err_fd,
                            int report, pid_t parent) {
  // Killed with us, also when we are killed outright. A parent that died before the request
  // sends nothing, so it is looked for after it.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
  ::setpgid(0, 0);  // its own group, so helpers it starts die with it
  // The signal mask survives exec, so signals blocked in the calling thread would stay blocked in
  // the program.
  sigset_t no_signals;
  sigemptyset(&no_signals);
  ::sigprocmask(SIG_SETMASK, &no_signals, nullptr);
  const int null_fd = ::open("/dev/null", O_RDONLY);
  // dup2 copies do not carry close-on-exec, so the three standard streams survive the exec while
  // the original pipe ends close.
  if (null_fd < 0 || ::dup2(null_fd, STDIN_FILENO) < 0 || ::dup2(out_fd, STDOUT_FILENO) < 0 ||
      ::dup2(err_fd, STDERR_FILENO) < 0) {
    const int error = errno;
    [[maybe_unused]] auto ignored = ::write(report, &error, sizeof error);
    ::_exit(127);
  }
  ::execve(program, argv, environ);
  const int error = errno;
  [[maybe_unused]] auto ignored = ::write(report, &error, sizeof error);
  ::_exit(127);
}

// What the child wrote before it gave up: 0 once it runs the program.
int exec_error(int report) {
  // Blocks until the child writes or the last write end closes. End of file gives 0 bytes, which
  // means the exec took place.
  int error = 0;
  ssize_t got;
  while ((got = ::read(report, &error, sizeof error)) < 0 && errno == EINTR) {
  }
  return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

}  // namespace

// What the owner and the reader thread share. The thread moves `out` and `err` away but only
// borrows `stop_read`, so the stop pipe keeps a reader and the destructor's write does not raise
// SIGPIPE.
struct PipedProcess::Native {
  pid_t pid = -1;
  FileDescriptor out;  // the read ends, the reader thread's from the start
  FileDescriptor err;
  FileDescriptor stop_read;
  FileDescriptor stop_write;
};

PipedProcess::PipedProcess(std::unique_ptr<Native> native) : native_(std::move(native)) {}

Result<std::unique_ptr<PipedProcess>> PipedProcess::start(const std::filesystem::path& program,
                                                          const std::vector<std::string>& arguments,
                                                          ProcessLimits limits, Sink sink,
                                                          ProgressCheck progress) {
  int out_pipe[2];
  int err_pipe[2];
  int stop_pipe[2];
  int report_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return make_error(os_error_text(errno));
  // Each pair gets an owner before the next call that can fail, so an early return closes what was
  // opened.
  FileDescriptor out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return make_error(os_error_text(errno));
  FileDescriptor err_read(err_pipe[0]), err_write(err_pipe[1]);
  if (::pipe2(report_pipe, O_CLOEXEC) != 0) return make_error(os_error_text(errno));
  FileDescriptor report_read(report_pipe[0]), report_write(report_pipe[1]);
  if (::pipe2(stop_pipe, O_CLOEXEC) != 0) return make_error(os_error_text(errno));
  FileDescriptor stop_read(stop_pipe[0]), stop_write(stop_pipe[1]);

  std::vector<std::string> argv_text{path_to_utf8(program)};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into argv_text, which must not change from here on. The array is built
  // before the fork because the child may not allocate.
  for (auto& argument : argv_text) argv.push_back(argument.data());
  argv.push_back(nullptr);

  // Taken before the fork: the child compares it with getppid to notice a parent that has already
  // died.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return make_error(os_error_text(errno));
  if (pid == 0) {
    run_child(program.c_str(), argv.data(), out_write.get(), err_write.get(), report_write.get(),
              parent);
  }
  // The parent must drop its copies of the write ends, or neither the report pipe nor the output
  // pipes would ever reach end of file.
  out_write.close();
  err_write.close();
  report_write.close();
  // Once this returns 0 the child is past its setpgid call, so a later kill of the group finds it.
  if (const int error = exec_error(report_read.get()); error != 0) {
    reap(pid);
    return make_error(os_error_text(error));
  }

  std::unique_ptr<PipedProcess> process(new PipedProcess(
      std::make_unique<Native>(Native{pid, std::move(out_read), std::move(err_read),
                                      std::move(stop_read), std::move(stop_write)})));
  // The raw pointer stays valid because the object is on the heap and its destructor joins the
  // thread before the members go.
  process->reader_ = std::thread([raw = process.get(), limits, sink = std::move(sink),
                                  progress = std::move(progress)]() mutable {
    raw->read_until_end(limits, std::move(sink), std::move(progress));
  });
  return process;
}

PipedProcess::~PipedProcess() {
  const char stop = 1;
  // If the thread has already finished, the byte simply stays in the pipe.
  [[maybe_unused]] auto ignored = ::write(native_->stop_write.get(), &stop, 1);
  if (reader_.joinable()) reader_.join();
}

void PipedProcess::read_until_end(ProcessLimits limits, Sink sink, ProgressCheck progress) {
  const pid_t pid = native_->pid;
  const int stop_read = native_->stop_read.get();
  FileDescriptor streams[2] = {std::move(native_->out), std::move(native_->err)};
  PipedOutput output(limits, std::move(sink), std::move(progress));
  // Becomes readable when the child ends, which lets poll wait for that with a timeout. Without
  // kernel support it stays closed, and the loop falls back to a blocking wait.
  FileDescriptor exited(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  // The negative pid signals the whole process group, helpers included.
  auto kill_and_reap = [&] {
    ::kill(-pid, SIGKILL);
    reap(pid);
  };
  std::vector<char> buffer(64 * 1024);

  for (;;) {
    const bool streams_open = streams[0].is_open() || streams[1].is_open();
    if (!streams_open && !exited.is_open()) {
      // No way to wait with a limit: the streams are closed, so the end is near.
      output.end_with(ProcessEvent::Kind::kTerminated, exit_code_of(reap(pid)));
      return;
    }
    if (const auto limit = output.limit_reached()) {
      kill_and_reap();
      output.end_with(*limit);
      return;
    }
    pollfd fds[3];
    int watched[3];  // 0, 1: a stream; 2: the process's end
    nfds_t count = 0;
    fds[count] = {stop_read, POLLIN, 0};
    ++count;
    for (int i = 0; i < 2; ++i) {
      if (streams[i].is_open()) {
        watched[count] = i;
        fds[count++] = {streams[i].get(), POLLIN, 0};
      }
    }
    // The exit is watched only after both streams have ended, so output still in the pipes is
    // delivered before the termination event.
    if (!streams_open) {
      watched[count] = 2;
      fds[count++] = {exited.get(), POLLIN, 0};
    }
    const int ready = ::poll(fds, count, static_cast<int>(output.until_limit().count()));
    if (ready < 0 && errno != EINTR) {
      output.report_error(os_error_text(errno));
      kill_and_reap();
      output.end();
      return;
    }
    // A timeout or a signal leads back to the top, where the limit is checked again.
    if (ready <= 0) continue;
    if (fds[0].revents != 0) {
      kill_and_reap();  // dropped by its owner: no more events
      return;
    }
    for (nfds_t f = 1; f < count; ++f) {
      // A bare hang-up counts as ready too; the read below then returns 0 and the stream is
      // closed.
      if (fds[f].revents == 0) continue;
      const int which = watched[f];
      if (which == 2) {
        output.end_with(ProcessEvent::Kind::kTerminated, exit_code_of(reap(pid)));
        return;
      }
      const ssize_t got = ::read(streams[which].get(), buffer.data(), buffer.size());
      if (got > 0) {
        // The index is 0 for standard output and 1 for standard error.
        output.feed(which, {buffer.data(), static_cast<std::size_t>(got)});
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        if (got < 0) output.report_error(os_error_text(errno));
        // The stream is closed after an end or a real error, so the next round no longer polls it;
        // with both closed, the wait for the exit begins.
        output.finish(which);
        streams[which].close();
      }
    }
  }
}

}  // namespace tavix::platform
