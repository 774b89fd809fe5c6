#include "serato/crate_file.h"

#include <algorithm>

#include "serato/utf16.h"

namespace tavix::serato {

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

Status set_crate_version(SeratoCrate& crate, std::string_view version) {
  if (utf16_units(version) != 4) {
    return make_error("Version should be 4 characters long. E.g. default version is '81.0'");
  }
  crate.version_ = std::string(version);
  return {};
}

std::vector<std::string> crate_columns(const SeratoCrate& crate) {
  if (!crate.columns.empty()) return crate.columns;
  return {"song", "artist", "album", "length"};
}

std::string normalize_crate_track_path(std::string_view path) {
  std::string result(path);
  std::replace(result.begin(), result.end(), '\\', '/');
  if (result.size() >= 3 && is_ascii_letter(result[0]) && result[1] == ':' && result[2] == '/') {
    result.erase(0, 3);
  }
  constexpr std::string_view kVolumes = "/Volumes/";
  if (result.size() >= kVolumes.size() && result.starts_with(kVolumes)) {
    const std::size_t slash = result.find('/', kVolumes.size());
    if (slash != std::string::npos && slash != kVolumes.size()) result.erase(0, slash + 1);
  }
  return result;
}

}  // namespace tavix::serato
