#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavix::download {

// yt-dlp's progress lines ("--newline"), read by hand: one pass over the line, so no line,
// however long, can exhaust the stack as a backtracking regular expression did.

// The percentage of the first "[download]" in the line that is followed by white space (space,
// tab, line feed, vertical tab, form feed, carriage return), a decimal number ("5", "45.5") and
// "%"; the number as written (a value beyond a double's range gives infinity).
std::optional<double> progress_percent(std::string_view line);

// progress_percent rounded to a whole number (halves away from zero) and limited to 0 to 100.
std::optional<std::uint32_t> progress_percentage(std::string_view line);

// The bytes fetched so far of a download whose size yt-dlp does not know: "[download]", white
// space, a decimal number, a binary unit ("B", "KiB", "MiB" … "YiB") and white space, as in
// "[download]    1.50MiB at  300.00KiB/s (00:00:05)".
std::optional<double> progress_bytes(std::string_view line);

// Whether each of a run's lines moves its download on: a higher percentage or more bytes than
// any line before. yt-dlp repeating a line, or printing anything else, does not.
class ProgressWatch {
 public:
  bool moved(std::string_view line);

 private:
  std::optional<double> highest_percent_;
  std::optional<double> most_bytes_;
};

}  // namespace tavix::download
