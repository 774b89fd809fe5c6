#include "download/youtube/yt_dlp_stderr.h"

#include <algorithm>
#include <array>
#include <vector>

#include "media/track_file_name.h"

namespace tavix::download {

namespace {

// The sentences yt-dlp begins its advice with, in lower case (it writes "please" after ";" and
// "Please" after ".").
constexpr std::array<std::string_view, 6> kAdviceOpenings{
    "please report this issue on",
    "confirm you are on the latest version",
    "make sure you are using the latest version",
    "use --",
    "set --",
    "see  https://github.com/yt-dlp",
};

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return lower;
}

// Whether `at` is where a sentence or a clause begins: the line's start, or after ". ", "; ",
// ": ", "! " or "? " (any number of blanks).
bool begins_a_sentence(std::string_view line, std::size_t at) {
  while (at > 0 && line[at - 1] == ' ') --at;
  if (at == 0) return true;
  const char before = line[at - 1];
  return before == '.' || before == ';' || before == ':' || before == '!' || before == '?';
}

std::size_t advice_start(std::string_view line) {
  const std::string lower = ascii_lower(line);
  std::size_t first = line.size();
  for (const auto opening : kAdviceOpenings) {
    for (auto at = lower.find(opening); at != std::string::npos && at < first;
         at = lower.find(opening, at + 1)) {
      if (begins_a_sentence(line, at)) {
        first = at;
        break;
      }
    }
  }
  return first;
}

std::vector<std::string> cleaned_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line = without_yt_dlp_advice(text.substr(start, end - start));
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string without_yt_dlp_advice(std::string_view line) {
  std::string kept = media::trim_white_space(line);
  kept.resize(advice_start(kept));
  // What joined the advice to the message: "…>); please report", "… formats, use --".
  while (!kept.empty() && (kept.back() == ';' || kept.back() == ',' || kept.back() == ' ')) {
    kept.pop_back();
  }
  return media::trim_white_space(kept);
}

std::string stderr_failure_reason(std::string_view text, ReasonWithoutError fallback) {
  const auto lines = cleaned_lines(text);
  for (const auto& line : lines) {
    if (line.starts_with("ERROR:")) return line;
  }
  if (lines.empty()) return "motivo desconhecido";
  return fallback == ReasonWithoutError::kFirstLine ? lines.front() : lines.back();
}

}  // namespace tavix::download
