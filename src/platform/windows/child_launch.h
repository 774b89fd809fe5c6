#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/windows/handle.h"

namespace tavix::platform::windows {

// The command line that hands `program` and `arguments` to a program unchanged, quoted by the
// rules of the Microsoft C runtime's parser (as CommandLineToArgvW reads it). No shell is
// involved, so no other character is special.
std::wstring command_line(const std::wstring& program, const std::vector<std::string>& arguments);

// The child's standard streams; each must be inheritable.
struct StandardStreams {
  HANDLE input;
  HANDLE output;
  HANDLE error;
};

struct LaunchedChild {
  UniqueHandle process;
  // Every process the child starts joins it; they all die when it is terminated or when its
  // last handle closes, also when our process ends however it ends.
  UniqueHandle job;
  DWORD id = 0;
};

// Starts `program` (a path: no search) with `arguments` in a job of its own, without a window,
// inheriting nothing but `streams`. The error is the system's text.
Result<LaunchedChild> launch_in_job(const std::filesystem::path& program,
                                    const std::vector<std::string>& arguments,
                                    const std::filesystem::path& working_dir,
                                    const std::optional<std::vector<std::string>>& environment,
                                    const StandardStreams& streams);

// The null device, inheritable, for reading or for writing.
Result<UniqueHandle> open_null_device(bool for_writing);

struct OutputPipe {
  UniqueHandle read_end;   // ours, opened for overlapped reads (see PipeReader)
  UniqueHandle write_end;  // the child's, inheritable
};
Result<OutputPipe> make_output_pipe();

// Reads the overlapped end of a pipe, one read at a time, so that a wait can take the pipe's
// event together with others and a time limit.
class PipeReader {
 public:
  explicit PipeReader(UniqueHandle pipe);
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  ~PipeReader();

  bool is_open() const { return pipe_.is_open(); }
  // Starts a read unless one is pending; the event is set once it completes.
  void start_read();
  HANDLE event() const { return event_.get(); }
  // After the event was set: the bytes read, or none when the pipe has closed (every writer is
  // gone, or the read failed: `error` is then its code, else 0). Closed pipes stay closed.
  std::optional<std::string_view> finish_read(DWORD& error);
  // Closes the pipe, abandoning a pending read.
  void close();

 private:
  UniqueHandle pipe_;
  UniqueHandle event_;
  OVERLAPPED overlapped_{};
  bool pending_ = false;
  DWORD failed_ = ERROR_SUCCESS;  // a read that failed as it started
  std::vector<char> buffer_;
};

}  // namespace tavix::platform::windows
