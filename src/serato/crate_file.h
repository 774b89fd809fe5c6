#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tavix::serato {

// The fixed text at the end of every crate header.
inline constexpr std::string_view kCrateHeaderText = "/Serato ScratchLive Crate";
// The version written when a crate has none.
inline constexpr std::string_view kDefaultCrateVersion = "81.0";
// The sort column written when a crate has none.
inline constexpr std::string_view kDefaultSortColumn = "song";
// The sort direction written when a crate has none: length 1, then the flag 0 (not reversed).
inline constexpr std::uint64_t kDefaultSortReverse = 256;
// The column width written when a column has none: Serato's automatic width.
inline constexpr std::string_view kDefaultColumnWidth = "0";

// One Serato crate in memory; a new record has every field absent or empty.
class SeratoCrate {
 public:
  // The 4-unit header version, when one was set or read.
  const std::optional<std::string>& version() const { return version_; }

  std::optional<std::string> sort_column;
  // The five bytes after "brev", carried unchanged from reading to writing.
  std::optional<std::uint64_t> sort_reverse;
  std::vector<std::string> columns;
  // The width text of each column, in the order of `columns`, carried unchanged from reading to
  // writing; a column without one is written with the default width.
  std::vector<std::string> column_widths;
  // Track paths in playlist order, as stored.
  std::vector<std::string> tracks;

  bool operator==(const SeratoCrate&) const = default;

 private:
  friend Status set_crate_version(SeratoCrate& crate, std::string_view version);

  std::optional<std::string> version_;
};

// Sets the version when it is exactly 4 UTF-16 units; otherwise fails and keeps the old one.
Status set_crate_version(SeratoCrate& crate, std::string_view version);

// The crate's columns, or the four default columns when it has none.
std::vector<std::string> crate_columns(const SeratoCrate& crate);

// The stored form of a track path: forward slashes, without a drive letter or a
// "/Volumes/<name>/" prefix.
std::string normalize_crate_track_path(std::string_view path);

// The same, in place: no copy for the tracks of a scan.
void normalize_crate_track_path_in_place(std::string& path);

// True only when the path is already in stored form (normalizing leaves it as it is), so it
// can be written without a copy.
bool is_stored_crate_track_path(std::string_view path);

}  // namespace tavix::serato
