/*
 * Turns what yt-dlp printed into one JSON value or an error text. The output is cut into trimmed,
 * non-empty lines only to tell no entry and several entries from a single one; the final parse
 * takes the whole trimmed text.
 */
#include "download/youtube/probe_output.h"

#include <algorithm>
#include <string>
#include <vector>

#include "media/track_file_name.h"

namespace tavix::download {

namespace {

constexpr const char* kSeveralEntriesText =
    "Esse link traz vários vídeos (uma playlist ou um canal). Só é possível baixar um vídeo por "
    "vez: use o link de um único vídeo.";

std::vector<std::string> non_empty_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line = media::trim_white_space(text.substr(start, end - start));
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

bool is_json_object(const std::string& text) {
  // With exceptions turned off, a bad text parses to a discarded value, which is not an object.
  return nlohmann::json::parse(text, nullptr, false).is_object();
}

}  // namespace

Result<nlohmann::json> parse_probe_output(std::string_view output) {
  const std::string prefix = "Resposta inesperada do yt-dlp: ";
  const std::vector<std::string> lines = non_empty_lines(output);
  if (lines.empty()) return make_error(prefix + "nenhum vídeo foi encontrado nesse link.");
  // One object spread over several lines is not refused here, as its lines are not objects by
  // themselves; it is parsed whole below.
  if (lines.size() > 1 && std::all_of(lines.begin(), lines.end(), is_json_object)) {
    return make_error(kSeveralEntriesText);
  }
  nlohmann::json value = nlohmann::json::parse(media::trim_white_space(output), nullptr, false);
  if (value.is_discarded()) return make_error(prefix + "a saída não é um JSON válido.");
  return value;
}

}  // namespace tavix::download
