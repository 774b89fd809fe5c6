#pragma once

#include <string>
#include <string_view>

namespace tavix::download {

// Which line names a failure when yt-dlp wrote no "ERROR:" line.
enum class ReasonWithoutError { kFirstLine, kLastLine };

// The reason to show for a failed yt-dlp run, from its standard error: the first line that
// begins with "ERROR:" (yt-dlp's warnings come before it), else the first or the last line that
// is not empty; trimmed and without yt-dlp's advice to its own users (without_yt_dlp_advice).
// "motivo desconhecido" when no line is left.
std::string stderr_failure_reason(std::string_view text,
                                  ReasonWithoutError fallback = ReasonWithoutError::kFirstLine);

// One line of yt-dlp's standard error, trimmed, cut where a sentence of advice begins: asking to
// report a bug on GitHub, to update yt-dlp, or to use one of its options ("Use --list-formats
// …"); advice always ends yt-dlp's message, so everything after it goes too.
std::string without_yt_dlp_advice(std::string_view line);

}  // namespace tavix::download
