/*
 * Checks crate versions, supplies default columns and turns track paths into stored form.
 * Backslashes become slashes first, because the drive and volume tests that follow look only for
 * "/".
 */
#include "serato/crate_file.h"

#include <algorithm>

#include "serato/utf16.h"

namespace tavix::serato {

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

Status set_crate_version(SeratoCrate& crate, std::string_view version) {
  // Counts UTF-16 units, not bytes, because the version is stored as UTF-16; "81.0" is 4 units.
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

void normalize_crate_track_path_in_place(std::string& path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.size() >= 3 && is_ascii_letter(path[0]) && path[1] == ':' && path[2] == '/') {
    path.erase(0, 3);
  }
  constexpr std::string_view kVolumes = "/Volumes/";
  if (path.size() >= kVolumes.size() && path.starts_with(kVolumes)) {
    const std::size_t slash = path.find('/', kVolumes.size());
    // "/Volumes/USB/Music/a.mp3" becomes "Music/a.mp3"; "/Volumes/USB" and "/Volumes//a" have no
    // complete volume name and stay unchanged.
    if (slash != std::string::npos && slash != kVolumes.size()) path.erase(0, slash + 1);
  }
}

std::string normalize_crate_track_path(std::string_view path) {
  std::string result(path);
  normalize_crate_track_path_in_place(result);
  return result;
}

bool is_stored_crate_track_path(std::string_view path) {
  if (path.find('\\') != std::string_view::npos) return false;
  if (path.size() >= 3 && is_ascii_letter(path[0]) && path[1] == ':' && path[2] == '/') {
    return false;
  }
  // Stricter than normalizing: "/Volumes/USB" gives false here, though normalizing would leave it
  // as it is.
  return !path.starts_with("/Volumes/");
}

}  // namespace tavix::serato
