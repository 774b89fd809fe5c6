/*
 * Runs a child process in a job and passes its two output streams to a sink from a thread of its
 * own. start() makes the pipes, launches the child and starts that thread, which waits on the stop
 * event, the open streams and finally the process. PipedOutput receives the data, the limits and
 * the end. Dropping the object kills whatever is still running and waits for the thread.
 */
#include "platform/piped_process.h"

#include <windows.h>

#include "platform/os_error.h"
#include "platform/piped_output.h"
#include "platform/windows/child_launch.h"
#include "platform/windows/handle.h"

namespace tavix::platform {

namespace {

constexpr UINT kKilledExitCode = 1;
// Termination is asynchronous: how long a killed tree may take to be gone.
constexpr DWORD kKillLimitMs = 10'000;

Error last_error() {
  return make_error(os_error_text(static_cast<unsigned long>(::GetLastError())));
}

}  // namespace

// The reader thread uses these members without a lock, so they must stay in place until it has
// been joined.
struct PipedProcess::Native {
  windows::UniqueHandle process;
  windows::UniqueHandle job;
  windows::UniqueHandle stop;  // set when the owner drops the process
  // The read ends, the reader thread's from the start.
  std::unique_ptr<windows::PipeReader> out;
  std::unique_ptr<windows::PipeReader> err;
};

PipedProcess::PipedProcess(std::unique_ptr<Native> native) : native_(std::move(native)) {}

Result<std::unique_ptr<PipedProcess>> PipedProcess::start(const std::filesystem::path& program,
                                                          const std::vector<std::string>& arguments,
                                                          ProcessLimits limits, Sink sink,
                                                          ProgressCheck progress) {
  auto input = windows::open_null_device(false);
  if (!input) return std::move(input).take_error();
  auto out = windows::make_output_pipe();
  if (!out) return std::move(out).take_error();
  auto err = windows::make_output_pipe();
  if (!err) return std::move(err).take_error();
  // Manual reset and initially unset: once set it stays set, so the reader sees it however late it
  // comes to wait.
  windows::UniqueHandle stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!stop.is_open()) return last_error();
  auto launched =
      windows::launch_in_job(program, arguments, {}, std::nullopt,
                             {input->get(), out->write_end.get(), err->write_end.get()});
  if (!launched) return std::move(launched).take_error();
  // The child has its own copies by now. While this process kept a write end open, the pipe would
  // never report its end.
  out->write_end.reset();
  err->write_end.reset();

  std::unique_ptr<PipedProcess> process(new PipedProcess(std::make_unique<Native>(
      Native{std::move(launched->process), std::move(launched->job), std::move(stop),
             std::make_unique<windows::PipeReader>(std::move(out->read_end)),
             std::make_unique<windows::PipeReader>(std::move(err->read_end))})));
  // Started last, when everything it uses exists. The raw pointer stays valid because the
  // destructor joins the thread.
  process->reader_ = std::thread([raw = process.get(), limits, sink = std::move(sink),
                                  progress = std::move(progress)]() mutable {
    raw->read_until_end(limits, std::move(sink), std::move(progress));
  });
  return process;
}

PipedProcess::~PipedProcess() {
  ::SetEvent(native_->stop.get());
  // The event has to be set first, or this would wait for the child to finish by itself.
  if (reader_.joinable()) reader_.join();
}

void PipedProcess::read_until_end(ProcessLimits limits, Sink sink, ProgressCheck progress) {
  windows::PipeReader* streams[2] = {native_->out.get(), native_->err.get()};
  PipedOutput output(limits, std::move(sink), std::move(progress));
  const HANDLE process = native_->process.get();
  auto exit_code = [process]() -> std::optional<int> {
    DWORD code = 0;
    if (!::GetExitCodeProcess(process, &code)) return std::nullopt;
    return static_cast<int>(code);
  };
  // Ending the job reaches the child's descendants in it too. The wait is bounded, so a process
  // that is slow to vanish can't hold the thread for longer than 10 s.
  auto kill_and_reap = [&] {
    ::TerminateJobObject(native_->job.get(), kKilledExitCode);
    ::WaitForSingleObject(process, kKillLimitMs);
    streams[0]->close();
    streams[1]->close();
  };

  for (;;) {
    const bool streams_open = streams[0]->is_open() || streams[1]->is_open();
    // Checked at the top of each round, which is also where a timed-out wait returns to.
    if (const auto limit = output.limit_reached()) {
      kill_and_reap();
      output.end_with(*limit);
      return;
    }
    HANDLE events[3];
    // Maps a position in `events` to its source, as closed streams are left out. Once stream 0 has
    // ended, events[1] is stream 1 and watched[1] is 1. Position 0 is the stop event and has no
    // entry.
    int watched[3];  // 0, 1: a stream; 2: the process's end
    DWORD count = 0;
    // First in the array because the wait reports the lowest signalled index, so stopping goes
    // before any amount of output.
    events[count++] = native_->stop.get();
    for (int i = 0; i < 2; ++i) {
      if (streams[i]->is_open()) {
        streams[i]->start_read();
        watched[count] = i;
        events[count++] = streams[i]->event();
      }
    }
    // The process is watched only after both streams have closed, so output still in the pipes
    // when the child exits is delivered before the final event.
    if (!streams_open) {
      watched[count] = 2;
      events[count++] = process;
    }
    const DWORD ready = ::WaitForMultipleObjects(count, events, FALSE,
                                                 static_cast<DWORD>(output.until_limit().count()));
    if (ready == WAIT_TIMEOUT) continue;
    if (ready == WAIT_FAILED || ready >= WAIT_OBJECT_0 + count) {
      output.report_error(os_error_text(static_cast<unsigned long>(::GetLastError())));
      kill_and_reap();
      output.end();
      return;
    }
    const DWORD index = ready - WAIT_OBJECT_0;
    if (index == 0) {
      kill_and_reap();  // dropped by its owner: no more events
      return;
    }
    if (watched[index] == 2) {
      output.end_with(ProcessEvent::Kind::kTerminated, exit_code());
      return;
    }
    // Every stream that is ready, not only the first, so a busy one starves no other.
    for (DWORD f = index; f < count; ++f) {
      if (watched[f] == 2 || ::WaitForSingleObject(events[f], 0) != WAIT_OBJECT_0) continue;
      const int which = watched[f];
      DWORD error = 0;
      // No bytes means that the stream is over; an error code of 0 marks an ordinary end.
      if (const auto bytes = streams[which]->finish_read(error)) {
        output.feed(which, *bytes);
      } else {
        if (error != 0) output.report_error(os_error_text(static_cast<unsigned long>(error)));
        output.finish(which);
      }
    }
  }
}

}  // namespace tavix::platform
