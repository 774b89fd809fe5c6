/*
 * Finds the file that a finished download left on disk, and deletes such files. The remote path
 * gives both the folder, from its last parent, and the expected name; candidates in that folder
 * must then pass the name, type, size and time tests. remove_delivered_files repeats the same
 * search, so both agree on what counts as delivered.
 */
#include "download/slskd/downloaded_file.h"

#include <algorithm>
#include <vector>

#include "download/slskd/candidate_ranking.h"
#include "platform/path_text.h"

namespace tavix::slskd {

namespace {

namespace fs = std::filesystem;

bool is_usable_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('\0') == std::string::npos;
}

// The remote folder that holds the file: the last component before the base name.
std::string remote_parent_name(const std::string& remote_file_name) {
  // Both separators count, whatever the local system uses: "Music\Album\01.flac" is cut to
  // "Music\Album", which gives "Album". Without a separator the result is empty, which
  // delivery_folder takes as the downloads folder itself.
  const std::size_t separator = remote_file_name.find_last_of("/\\");
  if (separator == std::string::npos) return {};
  const std::string folder = remote_file_name.substr(0, separator);
  return remote_base_name(folder);
}

// A folder that is missing or fails midway gives the names read so far, without an error.
// Directory order is unspecified, so the sort is what makes the choice between equally new files
// repeatable.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    names.push_back(platform::path_to_utf8(entry->path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A regular file's size and last change; none for anything else, a link included (a link is
// no delivered file, whatever it points at).
struct FileFacts {
  std::uint64_t size = 0;
  std::chrono::system_clock::time_point modified;
};
std::optional<FileFacts> regular_file_facts(const fs::path& path) {
  std::error_code error;
  // symlink_status looks at the link itself; status would follow it and accept a link to a regular
  // file.
  if (!fs::is_regular_file(fs::symlink_status(path, error))) return std::nullopt;
  const auto size = fs::file_size(path, error);
  if (error) return std::nullopt;
  const auto written = fs::last_write_time(path, error);
  if (error) return std::nullopt;
  return FileFacts{size, std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                             std::chrono::file_clock::to_sys(written))};
}

}  // namespace

std::optional<fs::path> delivery_folder(const fs::path& downloads_dir,
                                        const std::string& remote_file_name) {
  const std::string parent = remote_parent_name(remote_file_name);
  if (parent.empty()) return downloads_dir;
  if (!is_usable_name(parent)) return std::nullopt;
  return downloads_dir / platform::path_from_utf8(parent);
}

bool is_delivered_name(std::string_view name, std::string_view base_name) {
  if (name == base_name) return true;
  // Only the last dot counts: "a.b.flac" splits into "a.b" and ".flac". Without a dot the stem is
  // the whole name and the extension is empty.
  const std::size_t dot = base_name.rfind('.');
  const std::string_view stem = base_name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : base_name.substr(dot);
  if (!name.starts_with(stem) || !name.ends_with(extension)) return false;
  // The 2 is the underscore and at least one digit. For "song.flac" the minimum is 4 + 5 + 2 = 11,
  // so "song_.flac" with 10 is refused, while "song_12.flac" with 12 leaves "_12". This also keeps
  // the subtraction below from wrapping.
  if (name.size() < stem.size() + extension.size() + 2) return false;
  const std::string_view middle =
      name.substr(stem.size(), name.size() - stem.size() - extension.size());
  return middle.front() == '_' &&
         std::all_of(middle.begin() + 1, middle.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<fs::path> find_downloaded_file(const fs::path& folder,
                                             const std::string& remote_file_name,
                                             std::chrono::system_clock::time_point since,
                                             std::uint64_t expected_size) {
  const std::string base_name = remote_base_name(remote_file_name);
  if (!is_usable_name(base_name)) return std::nullopt;
  std::optional<fs::path> choice;
  std::chrono::system_clock::time_point choice_time;
  for (const std::string& name : names_in(folder)) {
    if (!is_delivered_name(name, base_name)) continue;
    const fs::path path = folder / platform::path_from_utf8(name);
    const auto facts = regular_file_facts(path);
    if (!facts || facts->size != expected_size) continue;
    const auto modified = facts->modified;
    if (modified < since) continue;
    // Strictly later, so on equal times the earlier name in the sorted list stays.
    if (!choice || modified > choice_time) {
      choice = path;
      choice_time = modified;
    }
  }
  return choice;
}

void remove_delivered_files(const fs::path& downloads_dir, const std::string& remote_file_name,
                            std::chrono::system_clock::time_point since,
                            std::uint64_t expected_size) {
  const std::optional<fs::path> folder = delivery_folder(downloads_dir, remote_file_name);
  if (!folder) return;
  std::error_code error;
  while (const auto found = find_downloaded_file(*folder, remote_file_name, since, expected_size)) {
    // A file that cannot be removed would be found again on the next pass, so a failure ends the
    // loop.
    if (!fs::remove(*found, error)) break;
  }
  // remove deletes a folder only when it is empty, so other files keep it in place.
  if (*folder != downloads_dir) fs::remove(*folder, error);
}

}  // namespace tavix::slskd
