#include "media/track_file_name.h"

#include <system_error>

#include "lib/part_file_name.h"
#include "lib/utf8.h"
#include "platform/path_text.h"

namespace tavix::media {

namespace {

bool is_forbidden(char32_t c) {
  switch (c) {
    case '/':
    case '\\':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
      return true;
    default:
      // C0, DEL and C1 controls: a NUL would cut the name short, the others hide in listings.
      return c < 0x20 || (c >= 0x7F && c <= 0x9F);
  }
}

// File systems take names of up to 255 bytes (Linux) or 255 UTF-16 units (Windows, which 255
// bytes of UTF-8 never exceed). A stem leaves room for the largest number and the part ending:
// "{stem} (4294967295).part.mp3".
constexpr std::size_t kLongestName = 255;
constexpr std::size_t kLongestStem =
    kLongestName - std::string_view(" (4294967295)").size() - kPartFileEnding.size();

// The stem cut to kLongestStem bytes at the end of a character, without white space at its end.
std::string fitting_stem(std::string_view stem) {
  if (stem.size() <= kLongestStem) return std::string(stem);
  std::size_t end = 0;
  for (std::size_t offset = 0; offset < stem.size();) {
    (void)next_code_point(stem, offset);
    if (offset > kLongestStem) break;
    end = offset;
  }
  return std::string(tavix::trim_white_space(stem.substr(0, end)));
}

}  // namespace

std::string sanitize_file_name(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t offset = 0; offset < text.size();) {
    const std::size_t start = offset;
    const char32_t c = next_code_point(text, offset);
    if (is_forbidden(c)) {
      out.push_back('_');
    } else {
      out.append(text.substr(start, offset - start));
    }
  }
  return out;
}

std::string trim_white_space(std::string_view text) {
  return std::string(tavix::trim_white_space(text));
}

std::string build_track_file_name(const std::optional<std::string>& artist,
                                  const std::string& title) {
  std::string artist_text = artist ? trim_white_space(*artist) : std::string();
  if (artist_text.empty()) artist_text = "Artista desconhecido";
  return fitting_stem(trim_white_space(sanitize_file_name(artist_text + " - " + title))) + ".mp3";
}

std::filesystem::path numbered_path(const std::filesystem::path& folder,
                                    const std::string& file_name, std::uint32_t n) {
  if (n <= 1) return folder / platform::path_from_utf8(file_name);
  const auto dot = file_name.rfind('.');
  const std::string stem = dot == std::string::npos ? file_name : file_name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : file_name.substr(dot + 1);
  return folder / platform::path_from_utf8(stem + " (" + std::to_string(n) + ")." + extension);
}

bool is_name_taken(const std::filesystem::path& path) {
  std::error_code error;
  // symlink_status: a link counts as taken even when it points nowhere.
  const auto status = std::filesystem::symlink_status(path, error);
  return !error && status.type() != std::filesystem::file_type::not_found;
}

std::filesystem::path unique_destination_path(const std::filesystem::path& folder,
                                              const std::string& file_name, std::uint32_t first) {
  for (std::uint32_t n = first;; ++n) {
    auto candidate = numbered_path(folder, file_name, n);
    if (!is_name_taken(candidate)) return candidate;
    if (n == UINT32_MAX) return candidate;
  }
}

std::filesystem::path part_path_for(const std::filesystem::path& final_path) {
  auto part = final_path;
  part.replace_filename(platform::path_from_utf8(platform::path_to_utf8(final_path.stem()) +
                                                 std::string(kPartFileEnding)));
  return part;
}

}  // namespace tavix::media
