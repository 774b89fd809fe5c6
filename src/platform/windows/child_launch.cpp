#include "platform/windows/child_launch.h"

#include <algorithm>
#include <memory>

#include "platform/os_error.h"
#include "platform/windows/wide_text.h"

namespace tavix::platform::windows {

namespace {

Error last_error() {
  return make_error(os_error_text(static_cast<unsigned long>(::GetLastError())));
}

void append_quoted(std::wstring& line, const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: there each one is doubled, and the quote escaped.
    if (c == L'"') backslashes = backslashes * 2 + 1;
    line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  // The closing quote follows: the backslashes before it are doubled.
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// "NAME=value" entries as CreateProcessW takes them: each ended by a zero, and one more at the end.
std::wstring environment_block(const std::vector<std::string>& entries) {
  std::wstring block;
  for (const auto& entry : entries) {
    block += wide_from_utf8(entry);
    block += L'\0';
  }
  if (block.empty()) block += L'\0';
  block += L'\0';
  return block;
}

struct AttributeListDeleter {
  void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const {
    ::DeleteProcThreadAttributeList(list);
  }
};

Result<UniqueHandle> make_job() {
  UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job.is_open()) return last_error();
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits)) {
    return last_error();
  }
  return job;
}

}  // namespace

std::wstring command_line(const std::wstring& program, const std::vector<std::string>& arguments) {
  // The program's name is read up to the next quote, without escapes; a path holds no quote.
  std::wstring line = L"\"" + program + L"\"";
  for (const auto& argument : arguments) {
    line += L' ';
    append_quoted(line, wide_from_utf8(argument));
  }
  return line;
}

Result<LaunchedChild> launch_in_job(const std::filesystem::path& program,
                                    const std::vector<std::string>& arguments,
                                    const std::filesystem::path& working_dir,
                                    const std::optional<std::vector<std::string>>& environment,
                                    const StandardStreams& streams) {
  auto job = make_job();
  if (!job) return std::move(job).take_error();

  // Only the three streams are inherited, whatever else another thread opens meanwhile.
  std::vector<HANDLE> inherited{streams.input};
  for (HANDLE stream : {streams.output, streams.error}) {
    if (std::find(inherited.begin(), inherited.end(), stream) == inherited.end()) {
      inherited.push_back(stream);
    }
  }
  SIZE_T list_size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::vector<char> list_memory(list_size);
  auto* raw_list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
  if (!::InitializeProcThreadAttributeList(raw_list, 1, 0, &list_size)) return last_error();
  std::unique_ptr<_PROC_THREAD_ATTRIBUTE_LIST, AttributeListDeleter> list(raw_list);
  if (!::UpdateProcThreadAttribute(list.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                   inherited.data(), inherited.size() * sizeof(HANDLE), nullptr,
                                   nullptr)) {
    return last_error();
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = streams.input;
  startup.StartupInfo.hStdOutput = streams.output;
  startup.StartupInfo.hStdError = streams.error;
  startup.lpAttributeList = list.get();

  const std::wstring program_text = program.wstring();
  std::wstring line = command_line(program_text, arguments);
  std::wstring block;
  if (environment) block = environment_block(*environment);
  const std::wstring folder = working_dir.wstring();
  PROCESS_INFORMATION started{};
  // Suspended until it is in the job, so nothing it starts can escape it.
  if (!::CreateProcessW(program_text.c_str(), line.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW |
                            EXTENDED_STARTUPINFO_PRESENT,
                        environment ? block.data() : nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo,
                        &started)) {
    return last_error();
  }
  UniqueHandle process(started.hProcess);
  UniqueHandle thread(started.hThread);
  if (!::AssignProcessToJobObject(job->get(), process.get())) {
    const DWORD code = ::GetLastError();
    ::TerminateProcess(process.get(), 1);
    ::WaitForSingleObject(process.get(), 5000);
    return make_error(os_error_text(static_cast<unsigned long>(code)));
  }
  ::ResumeThread(thread.get());
  return LaunchedChild{std::move(process), std::move(*job), started.dwProcessId};
}

Result<UniqueHandle> open_null_device(bool for_writing) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  UniqueHandle device(::CreateFileW(L"NUL", for_writing ? GENERIC_WRITE : GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                                    0, nullptr));
  if (!device.is_open()) return last_error();
  return device;
}

Result<OutputPipe> make_output_pipe() {
  // Anonymous pipes cannot be read with a time limit, so this is a named pipe of one instance,
  // under a name made unique by our process, the thread and the instant.
  for (int attempt = 0; attempt < 8; ++attempt) {
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    const std::wstring name = L"\\\\.\\pipe\\tavix-" + std::to_wstring(::GetCurrentProcessId()) +
                              L"-" + std::to_wstring(::GetCurrentThreadId()) + L"-" +
                              std::to_wstring(now.QuadPart) + L"-" + std::to_wstring(attempt);
    UniqueHandle read_end(::CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
        64 * 1024, 0, nullptr));
    if (!read_end.is_open()) {
      if (::GetLastError() == ERROR_ACCESS_DENIED) continue;  // the name is taken
      return last_error();
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    UniqueHandle write_end(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!write_end.is_open()) return last_error();
    return OutputPipe{std::move(read_end), std::move(write_end)};
  }
  return make_error(os_error_text(static_cast<unsigned long>(ERROR_PIPE_BUSY)));
}

PipeReader::PipeReader(UniqueHandle pipe)
    : pipe_(std::move(pipe)),
      event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      buffer_(64 * 1024) {}

PipeReader::~PipeReader() { close(); }

void PipeReader::start_read() {
  if (!pipe_.is_open() || pending_) return;
  overlapped_ = OVERLAPPED{};
  overlapped_.hEvent = event_.get();
  ::ResetEvent(event_.get());
  failed_ = ERROR_SUCCESS;
  // Done at once or later, the event is set when the read completes. A read that fails at once
  // starts nothing, so its failure is kept and the event set here.
  if (!::ReadFile(pipe_.get(), buffer_.data(), static_cast<DWORD>(buffer_.size()), nullptr,
                  &overlapped_)) {
    const DWORD code = ::GetLastError();
    if (code != ERROR_IO_PENDING) {
      failed_ = code;
      ::SetEvent(event_.get());
    }
  }
  pending_ = true;
}

std::optional<std::string_view> PipeReader::finish_read(DWORD& error) {
  error = 0;
  if (!pending_) return std::nullopt;
  pending_ = false;
  DWORD got = 0;
  DWORD code = failed_;
  if (code == ERROR_SUCCESS && !::GetOverlappedResult(pipe_.get(), &overlapped_, &got, FALSE)) {
    code = ::GetLastError();
  }
  if (code != ERROR_SUCCESS) {
    if (code != ERROR_BROKEN_PIPE && code != ERROR_HANDLE_EOF) error = code;
    pipe_.reset();
    return std::nullopt;
  }
  // No bytes: a writer's empty write; the pipe stays open.
  return std::string_view(buffer_.data(), got);
}

void PipeReader::close() {
  if (pending_ && pipe_.is_open() && failed_ == ERROR_SUCCESS) {
    ::CancelIoEx(pipe_.get(), &overlapped_);
    DWORD got = 0;
    // The buffer is the system's until the cancelled read is done with it.
    ::GetOverlappedResult(pipe_.get(), &overlapped_, &got, TRUE);
  }
  pending_ = false;
  pipe_.reset();
}

}  // namespace tavix::platform::windows
