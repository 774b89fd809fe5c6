/*
 * Turns the bytes of a child's two streams into events for the sink and keeps time for the silence
 * and run limits. Each stream has its own splitter, so a half-read line of one is not mixed with
 * the other's; complete lines and the rest that finish gives up both go out through send_line.
 */
#include "platform/piped_output.h"

#include <algorithm>

namespace tavix::platform {

PipedOutput::PipedOutput(ProcessLimits limits, PipedProcess::Sink sink,
                         PipedProcess::ProgressCheck progress)
    : limits_(limits),
      sink_(std::move(sink)),
      progress_(std::move(progress)),
      splitters_{LineSplitter(limits.longest_line), LineSplitter(limits.longest_line)} {}

void PipedOutput::feed(int stream, std::string_view bytes) {
  if (bytes.empty()) return;
  // Without a check, even part of a line restarts the silence limit; with one, only send_line
  // does.
  if (!progress_) last_output_ = Clock::now();
  splitters_[stream].feed(bytes, [&](StreamLine line) { send_line(stream, std::move(line)); });
}

void PipedOutput::finish(int stream) {
  if (auto rest = splitters_[stream].finish()) send_line(stream, std::move(*rest));
}

void PipedOutput::send_line(int stream, StreamLine line) {
  ProcessEvent event{
      stream == 0 ? ProcessEvent::Kind::kStdoutLine : ProcessEvent::Kind::kStderrLine,
      std::move(line.text), std::nullopt, line.cut};
  // The check must see the event before it is moved into the sink.
  if (progress_ && progress_(event)) last_output_ = Clock::now();
  sink_(std::move(event));
}

std::optional<ProcessEvent::Kind> PipedOutput::limit_reached() const {
  const auto now = Clock::now();
  // Tested first, so kOverran is the answer when both limits are up.
  if (now >= started_ + limits_.run) return ProcessEvent::Kind::kOverran;
  if (now >= last_output_ + limits_.silence) return ProcessEvent::Kind::kSilent;
  return std::nullopt;
}

std::chrono::milliseconds PipedOutput::until_limit() const {
  const auto nearer = std::min(last_output_ + limits_.silence, started_ + limits_.run);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nearer - Clock::now());
  // The cast drops fractions, so 0.4 ms left becomes 0 and is raised to 1, as is a limit already
  // past.
  return std::max(left, std::chrono::milliseconds(1));
}

void PipedOutput::end_with(ProcessEvent::Kind how, std::optional<int> exit_code) {
  sink_({how, {}, exit_code});
  end();
}

void PipedOutput::end() { sink_({ProcessEvent::Kind::kEnd, {}, std::nullopt}); }

void PipedOutput::report_error(std::string text) {
  sink_({ProcessEvent::Kind::kError, std::move(text), std::nullopt});
}

}  // namespace tavix::platform
