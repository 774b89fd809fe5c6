#include "platform/child_process.h"

#include <windows.h>

#include <memory>

#include "platform/os_error.h"
#include "platform/windows/child_launch.h"
#include "platform/windows/handle.h"
#include "platform/windows/wide_text.h"

namespace tavix::platform {

namespace {

// What a killed child ends with: Windows has no signals, so it is an exit code.
constexpr UINT kKilledExitCode = 1;

// How long a kill may take to show: termination is asynchronous, but prompt.
constexpr DWORD kKillLimitMs = 10'000;

Error last_error() {
  return make_error(os_error_text(static_cast<unsigned long>(::GetLastError())));
}

int exit_status(HANDLE process) {
  DWORD code = 0;
  ::GetExitCodeProcess(process, &code);
  return static_cast<int>(code);
}

}  // namespace

struct ChildProcess::Native {
  windows::UniqueHandle process;
  windows::UniqueHandle job;  // closing it kills whatever of the tree still runs
};

struct ChildProcess::OutputPipe {
  windows::UniqueHandle read_end;
};

void ChildProcess::NativeDeleter::operator()(Native* native) const noexcept {
  std::default_delete<Native>()(native);
}

Result<ChildProcess> ChildProcess::start(const std::filesystem::path& program,
                                         const std::vector<std::string>& arguments,
                                         const ChildOptions& options) {
  auto null_input = windows::open_null_device(false);
  if (!null_input) return std::move(null_input).take_error();
  auto null_output = windows::open_null_device(true);
  if (!null_output) return std::move(null_output).take_error();
  std::optional<windows::OutputPipe> output;
  if (options.keeps_last_line) {
    auto made = windows::make_output_pipe();
    if (!made) return std::move(made).take_error();
    output.emplace(std::move(*made));
  }
  const HANDLE output_stream = output ? output->write_end.get() : null_output->get();
  auto launched =
      windows::launch_in_job(program, arguments, options.working_dir, options.environment,
                             {null_input->get(), output_stream, output_stream});
  if (!launched) return std::move(launched).take_error();
  ChildProcess process(static_cast<ProcessId>(launched->id),
                       NativePtr(std::make_unique<Native>(
                                     Native{std::move(launched->process), std::move(launched->job)})
                                     .release()));
  if (output) {
    output->write_end.reset();
    process.start_watch(OutputPipe{std::move(output->read_end)});
  }
  return process;
}

void ChildProcess::release() {
  if (pid_ > 0) {
    (void)kill();
    // Termination is asynchronous but prompt; the wait is bounded all the same.
    (void)wait_for(std::chrono::milliseconds(kKillLimitMs));
    // Only when the kill failed: the watcher, which shares its state, is left to finish alone.
    if (watch_ && watch_->thread_.joinable()) watch_->thread_.detach();
  }
  // The job goes last: whatever the child left running dies with it.
  native_.reset();
}

Status ChildProcess::kill() {
  if (pid_ <= 0 || !native_) return {};
  if (!::TerminateJobObject(native_->job.get(), kKilledExitCode)) {
    // A process that has already ended counts as killed.
    if (::WaitForSingleObject(native_->process.get(), 0) == WAIT_OBJECT_0) return {};
    return last_error();
  }
  return {};
}

Result<int> ChildProcess::wait() {
  if (pid_ <= 0 || !native_) return make_error(os_error_text(ECHILD));
  if (watch_) return wait_for_watcher();
  if (::WaitForSingleObject(native_->process.get(), INFINITE) != WAIT_OBJECT_0) return last_error();
  pid_ = -1;
  return exit_status(native_->process.get());
}

bool ChildProcess::has_ended() const {
  if (pid_ <= 0 || !native_) return true;
  if (watch_) return watch_->has_ended();
  return ::WaitForSingleObject(native_->process.get(), 0) != WAIT_TIMEOUT;
}

Result<std::optional<int>> ChildProcess::wait_for(std::chrono::milliseconds limit) {
  if (pid_ <= 0 || !native_) return make_error(os_error_text(ECHILD));
  if (watch_) return wait_for_watcher(limit);
  const auto milliseconds = static_cast<DWORD>(std::max<long long>(limit.count(), 0));
  const DWORD waited = ::WaitForSingleObject(native_->process.get(), milliseconds);
  if (waited == WAIT_TIMEOUT) return std::optional<int>();
  if (waited != WAIT_OBJECT_0) return last_error();
  pid_ = -1;
  return std::optional<int>(exit_status(native_->process.get()));
}

void ChildProcess::reap_when_exited() {
  if (pid_ <= 0 || watch_) return;
  start_watch(OutputPipe{});
}

void ChildProcess::start_watch(OutputPipe pipe) {
  watch_ = std::make_shared<ChildWatch>();
  std::shared_ptr<ChildWatch> watch = watch_;
  // The thread waits on its own copy, so the handle may move with this object meanwhile.
  HANDLE copy = nullptr;
  ::DuplicateHandle(::GetCurrentProcess(), native_->process.get(), ::GetCurrentProcess(), &copy,
                    SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0);
  watch->thread_ = std::thread(
      [watch, process = windows::UniqueHandle(copy), output = std::move(pipe.read_end)]() mutable {
        if (output.is_open()) {
          windows::PipeReader reader(std::move(output));
          bool ended = false;
          int chunks_after_end = 0;
          while (reader.is_open() && chunks_after_end <= 256) {
            if (ended) ++chunks_after_end;
            reader.start_read();
            const HANDLE events[2] = {reader.event(), process.get()};
            const DWORD which =
                ::WaitForMultipleObjects(ended ? 1 : 2, events, FALSE, ended ? 0 : INFINITE);
            if (which == WAIT_OBJECT_0) {
              DWORD error = 0;
              if (auto bytes = reader.finish_read(error)) watch->take_output(*bytes);
              continue;
            }
            // Ended: what it wrote is in the pipe by now; a process it left behind may write more,
            // so only what is there already is taken.
            if (which == WAIT_OBJECT_0 + 1) {
              ended = true;
              continue;
            }
            break;
          }
          reader.close();
          watch->end_output();
        }
        ::WaitForSingleObject(process.get(), INFINITE);
        std::lock_guard lock(watch->mutex_);
        watch->status_ = exit_status(process.get());
        watch->reaped_ = true;
        watch->ended_.notify_all();
      });
}

std::optional<int> exit_code_of(int wait_status) { return wait_status; }

std::vector<std::string> environment_without(std::string_view prefix) {
  std::vector<std::string> kept;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (block == nullptr) return kept;
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    std::string text = windows::utf8_from_wide(entry);
    // Entries such as "=C:=C:\folder" hold the current folder of each drive.
    if (!text.starts_with(prefix)) kept.push_back(std::move(text));
  }
  ::FreeEnvironmentStringsW(block);
  return kept;
}

}  // namespace tavix::platform
