#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"

namespace tavix::platform {

// What a child with read output streams reports, in the order it happens.
struct ProcessEvent {
  enum class Kind {
    kStdoutLine,  // `text`: the line's bytes with its line break, or the first bytes of a cut line
    kStderrLine,
    kError,       // `text`: why a stream could not be read
    kSilent,      // killed: nothing written for the silence limit
    kOverran,     // killed: ran past the run limit
    kTerminated,  // `exit_code`: none when a signal ended it
    kEnd,         // the child has ended and both streams are exhausted; nothing follows
  };
  Kind kind;
  std::string text;
  std::optional<int> exit_code;
  bool cut = false;  // a line longer than ProcessLimits::longest_line
};

struct ProcessLimits {
  std::chrono::milliseconds silence;     // longest time without output, or without progress
  std::chrono::milliseconds run;         // longest run
  std::size_t longest_line = 64 * 1024;  // longer lines are cut (platform/line_splitter.h)
};

// A program started with a fixed argument list (never through a shell) in its own process
// group (on Windows, its own job), standard input on /dev/null, its two output streams read line by
// line (a line ends at "\n" or "\r"; see LineSplitter) on a thread of its own. Dropping it kills
// the whole group and reaps it; the program is also killed when the thread that started it ends, so
// it never outlives us (start it from a thread that lives as long as the run, such as a worker of
// the runtime).
class PipedProcess {
 public:
  using Sink = std::function<void(ProcessEvent)>;
  // Whether a line shows that the program gets on with its work: the silence limit then counts
  // from the last such line. Without one, every byte read counts.
  using ProgressCheck = std::function<bool(const ProcessEvent& line)>;

  // `sink` and `progress` are called on the reader thread. The error is the system's text.
  static Result<std::unique_ptr<PipedProcess>> start(const std::filesystem::path& program,
                                                     const std::vector<std::string>& arguments,
                                                     ProcessLimits limits, Sink sink,
                                                     ProgressCheck progress = {});
  ~PipedProcess();
  PipedProcess(const PipedProcess&) = delete;
  PipedProcess& operator=(const PipedProcess&) = delete;

 private:
  struct Native;  // the system's handles for the process, its streams and the stop signal
  explicit PipedProcess(std::unique_ptr<Native> native);
  void read_until_end(ProcessLimits limits, Sink sink, ProgressCheck progress);

  std::unique_ptr<Native> native_;
  std::thread reader_;
};

}  // namespace tavix::platform
