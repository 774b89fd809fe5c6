#include "download/youtube/yt_dlp_progress.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

namespace tavix::download {

namespace {

constexpr std::string_view kTag = "[download]";

// What "\s" matched in the classic locale.
bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t skip_digits(std::string_view text, std::size_t at) {
  while (at < text.size() && is_digit(text[at])) ++at;
  return at;
}

// The end of the number ("5", "45.5") that starts at `at`, or `at` when none does. A point
// without a digit after it is not part of the number.
std::size_t number_end(std::string_view text, std::size_t at) {
  std::size_t end = skip_digits(text, at);
  if (end == at) return at;
  if (end + 1 < text.size() && text[end] == '.' && is_digit(text[end + 1])) {
    end = skip_digits(text, end + 1);
  }
  return end;
}

// As strtod reads it in the C locale, whatever the process's locale.
double decimal_value(std::string_view number) {
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error == std::errc::result_out_of_range) {
    const bool whole_part =
        number.substr(0, number.find('.')).find_first_not_of('0') != std::string_view::npos;
    return whole_part ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return value;
}

struct TaggedNumber {
  std::string_view number;
  std::string_view rest;  // what follows the number up to the line's end
};

// The number after the first "[download]" and its white space for which `rest_fits` accepts
// what follows the number.
template <typename RestFits>
std::optional<TaggedNumber> number_after_tag(std::string_view line, RestFits rest_fits) {
  for (std::size_t tag = line.find(kTag); tag != std::string_view::npos;
       tag = line.find(kTag, tag + 1)) {
    const std::size_t blanks = tag + kTag.size();
    std::size_t start = blanks;
    while (start < line.size() && is_blank(line[start])) ++start;
    if (start == blanks) continue;
    const std::size_t end = number_end(line, start);
    if (end == start || !rest_fits(line.substr(end))) continue;
    return TaggedNumber{line.substr(start, end - start), line.substr(end)};
  }
  return std::nullopt;
}

// The factor of a binary unit at the start of `text` ("B", "KiB" … "YiB"), and its length.
std::optional<std::pair<double, std::size_t>> binary_unit(std::string_view text) {
  if (!text.empty() && text[0] == 'B') return std::pair{1.0, std::size_t{1}};
  constexpr std::string_view kPrefixes = "KMGTPEZY";
  if (text.size() < 3 || text[1] != 'i' || text[2] != 'B') return std::nullopt;
  const std::size_t prefix = kPrefixes.find(text[0]);
  if (prefix == std::string_view::npos) return std::nullopt;
  return std::pair{std::ldexp(1.0, 10 * static_cast<int>(prefix + 1)), std::size_t{3}};
}

}  // namespace

std::optional<double> progress_percent(std::string_view line) {
  const auto found =
      number_after_tag(line, [](std::string_view rest) { return rest.starts_with('%'); });
  if (!found) return std::nullopt;
  return decimal_value(found->number);
}

std::optional<std::uint32_t> progress_percentage(std::string_view line) {
  const auto percent = progress_percent(line);
  if (!percent) return std::nullopt;
  return static_cast<std::uint32_t>(std::clamp(std::round(*percent), 0.0, 100.0));
}

std::optional<double> progress_bytes(std::string_view line) {
  const auto unit_then_blank = [](std::string_view rest) {
    const auto unit = binary_unit(rest);
    return unit && unit->second < rest.size() && is_blank(rest[unit->second]);
  };
  const auto found = number_after_tag(line, unit_then_blank);
  if (!found) return std::nullopt;
  return decimal_value(found->number) * binary_unit(found->rest)->first;
}

bool ProgressWatch::moved(std::string_view line) {
  const auto beyond = [](std::optional<double> value, std::optional<double>& best) {
    if (!value || (best && *value <= *best)) return false;
    best = value;
    return true;
  };
  if (const auto percent = progress_percent(line)) return beyond(percent, highest_percent_);
  return beyond(progress_bytes(line), most_bytes_);
}

}  // namespace tavix::download
