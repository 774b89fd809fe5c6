#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/line_splitter.h"
#include "platform/piped_process.h"

namespace tavix::platform {

// The reading side that both backends of PipedProcess share: the lines of the two streams, the
// silence and run limits, and the events the sink gets.
class PipedOutput {
 public:
  PipedOutput(ProcessLimits limits, PipedProcess::Sink sink, PipedProcess::ProgressCheck progress);

  // Bytes read from standard output (stream 0) or standard error (stream 1).
  void feed(int stream, std::string_view bytes);
  // The stream has ended: a last line without a break goes out too.
  void finish(int stream);

  // The limit that is up (kSilent or kOverran); none while both still hold.
  std::optional<ProcessEvent::Kind> limit_reached() const;
  // How long until the nearer limit is up, at least a millisecond.
  std::chrono::milliseconds until_limit() const;

  // The last events of a run: how it ended (kSilent, kOverran, kTerminated), then kEnd.
  void end_with(ProcessEvent::Kind how, std::optional<int> exit_code = std::nullopt);
  // Only kEnd, after an error.
  void end();
  // A stream could not be read.
  void report_error(std::string text);

 private:
  using Clock = std::chrono::steady_clock;
  void send_line(int stream, StreamLine line);

  ProcessLimits limits_;
  PipedProcess::Sink sink_;
  PipedProcess::ProgressCheck progress_;
  LineSplitter splitters_[2];
  Clock::time_point started_ = Clock::now();
  Clock::time_point last_output_ = started_;  // of progress, when a check is given
};

}  // namespace tavix::platform
