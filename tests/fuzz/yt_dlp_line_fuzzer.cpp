// Feeds arbitrary yt-dlp output through the line splitter, in reads of a size and with a line
// limit taken from the first two bytes, and each line to the progress reader. The lines must be
// those of a plain split at "\n" and "\r" with long ones cut; the percentage must be the one
// that the regular expression the reader replaced finds (checked on short texts, where that
// expression cannot exhaust the stack).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "download/youtube/yt_dlp_progress.h"
#include "platform/line_splitter.h"

namespace {

using tavix::platform::StreamLine;

void check(bool holds) {
  if (!holds) std::abort();
}

std::optional<std::uint32_t> percentage_by_regex(std::string_view text) {
  static const std::regex pattern(R"(\[download\]\s+([0-9]+(?:\.[0-9]+)?)%)");
  std::match_results<std::string_view::const_iterator> match;
  if (!std::regex_search(text.begin(), text.end(), match, pattern)) return std::nullopt;
  const double value = std::round(std::strtod(match[1].str().c_str(), nullptr));
  return static_cast<std::uint32_t>(std::clamp(value, 0.0, 100.0));
}

void check_progress(std::string_view text) {
  const auto percentage = tavix::download::progress_percentage(text);
  if (text.size() <= 1024) check(percentage == percentage_by_regex(text));
  if (const auto bytes = tavix::download::progress_bytes(text)) check(*bytes >= 0);
}

// The lines of `text` split at each break, those longer than `limit` cut; the last one is the
// rest when no break ends it.
std::vector<std::pair<std::string, bool>> plain_split(std::string_view text, std::size_t limit,
                                                      std::optional<std::string>& rest) {
  std::vector<std::pair<std::string, bool>> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    const bool broken = end != std::string_view::npos;
    if (!broken) end = text.size();
    const std::string_view content = text.substr(start, end - start);
    if (content.size() > limit) {
      lines.emplace_back(std::string(content.substr(0, limit)), true);
    } else if (broken) {
      lines.emplace_back(std::string(text.substr(start, end + 1 - start)), false);
    } else {
      rest = std::string(content);
    }
    start = end + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t read_size = 1 + data[0] % 64;
  const std::size_t limit = 1 + data[1] % 128;
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
  check_progress(text);

  tavix::platform::LineSplitter splitter(limit);
  std::vector<std::pair<std::string, bool>> lines;
  tavix::download::ProgressWatch watch;
  const auto take = [&](StreamLine line) {
    check_progress(line.text);
    static_cast<void>(watch.moved(line.text));
    lines.emplace_back(std::move(line.text), line.cut);
  };
  for (std::size_t at = 0; at < text.size(); at += read_size) {
    splitter.feed(text.substr(at, read_size), take);
  }
  const auto last = splitter.finish();
  check(!last || !last->cut);

  std::optional<std::string> rest;
  check(lines == plain_split(text, limit, rest));
  check((last ? std::optional<std::string>(last->text) : std::nullopt) == rest);
  return 0;
}
