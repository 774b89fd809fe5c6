#include "serato/track_paths.h"

#include <system_error>
#include <unordered_set>

#include "platform/absolute_path.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "serato/crate_file.h"

namespace tavix::serato {

namespace {

std::optional<std::string> real_path(const std::string& path) {
  std::error_code error;
  std::filesystem::path resolved =
      std::filesystem::canonical(platform::path_from_utf8(path), error);
  if (error) return std::nullopt;
  return platform::path_to_utf8(resolved);
}

// Where an open folder really is: the system knows it in one call; realpath walks the path.
std::optional<std::string> real_folder(const platform::Folder& handle, const std::string& folder) {
  if (auto real = handle.real_path()) return platform::path_to_utf8(*real);
  return real_path(folder);
}

// One folder of track paths as the disk has it: where it really is, on which file system, and
// which of its entries may be links.
struct ResolvedFolder {
  std::string folder;  // as the track paths write it
  std::optional<platform::Folder> handle;
  std::optional<std::string> real;
  std::string_view mount_point = "/";
  // With a listing, only the entries it names (links, or of a kind it does not tell) are
  // examined one by one: one listing costs less than a call for each track of a folder.
  bool listed = false;
  std::unordered_set<std::string> maybe_links;
};

void list_maybe_links(ResolvedFolder& resolved) {
  auto listed = resolved.handle->list([&resolved](std::string_view name, platform::EntryKind kind) {
    if (kind == platform::EntryKind::kLink) resolved.maybe_links.emplace(name);
  });
  resolved.listed = static_cast<bool>(listed);
}

ResolvedFolder resolve_folder(std::string_view folder, const platform::MountTable& mounts,
                              bool list_entries) {
  ResolvedFolder resolved;
  resolved.folder = std::string(folder);
  if (auto opened = platform::Folder::open(platform::path_from_utf8(resolved.folder)))
    resolved.handle = std::move(*opened);
  if (!resolved.handle) {
    resolved.real = real_path(resolved.folder);
  } else {
    resolved.real = real_folder(*resolved.handle, resolved.folder);
    if (list_entries) list_maybe_links(resolved);
  }
  if (resolved.real) resolved.mount_point = mounts.mount_point_of(*resolved.real);
  return resolved;
}

// `name` ends the path text it points into, so it is terminated.
bool is_link(const ResolvedFolder& folder, const char* name) {
  if (!folder.handle) return false;
  if (folder.listed && (folder.maybe_links.empty() || !folder.maybe_links.contains(name))) {
    return false;
  }
  auto info = folder.handle->entry_info(name, false);
  return info && info->kind == platform::EntryKind::kLink;
}

// The part of `real` below the mount point, or nothing when `real` is the mount point itself.
std::optional<std::string> below(std::string_view real, std::string_view mount_point) {
  if (real.size() <= mount_point.size() + 1) return std::nullopt;
  return std::string(real.substr(mount_point.size() + 1));
}

// The path of a track below `drive_root`; nothing for a track on another file system or one
// whose place cannot be found.
std::optional<std::string> drive_relative(const std::string& path, std::size_t name_start,
                                          const ResolvedFolder& folder,
                                          const platform::MountTable& mounts,
                                          std::string_view drive_root) {
  if (is_link(folder, path.c_str() + name_start)) {
    auto target = real_path(path);
    if (!target || mounts.mount_point_of(*target) != drive_root) return std::nullopt;
    return below(*target, drive_root);
  }
  if (!folder.real || folder.mount_point != drive_root) return std::nullopt;
  std::string real = *folder.real;
  real += '/';
  real.append(path, name_start);
  return below(real, drive_root);
}

std::string_view folder_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? std::string_view("/") : path.substr(0, slash);
}

// `list_entries`: whether the folder is listed once for the many tracks that follow.
void to_stored_form(std::string& path, std::optional<ResolvedFolder>& folder,
                    const platform::MountTable& mounts, std::string_view drive_root,
                    bool list_entries) {
  // On the root file system every track keeps its whole path: nothing to resolve. Mount points
  // are POSIX paths; a Windows path needs no resolution, as its stored form drops the drive.
  if (path.starts_with('/') && drive_root != "/") {
    const std::string_view parent = folder_of(path);
    if (!folder || folder->folder != parent) folder = resolve_folder(parent, mounts, list_entries);
    const std::size_t name_start = path.rfind('/') + 1;
    if (auto relative = drive_relative(path, name_start, *folder, mounts, drive_root)) {
      path = std::move(*relative);
    }
  }
  normalize_crate_track_path_in_place(path);
}

// Without a mount point the drive is the root the folder's own path begins with: "/" on Linux,
// the drive ("C:\\") on Windows.
std::string root_of(const std::filesystem::path& folder) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  if (error || !absolute.has_root_directory()) return "/";
  return platform::path_to_utf8(absolute.root_path());
}

bool is_regular_file_there(const std::filesystem::path& path) {
  return platform::kind_at(path) == platform::EntryKind::kFile;
}

}  // namespace

TrackPaths TrackPaths::for_serato_folder(const std::filesystem::path& serato_folder) {
  auto mounts = platform::MountTable::read();
  return TrackPaths(mounts ? std::move(*mounts) : platform::MountTable{}, serato_folder);
}

TrackPaths::TrackPaths(platform::MountTable mounts, const std::filesystem::path& serato_folder)
    : mounts_(std::move(mounts)),
      drive_root_(mounts_.mount_point_holding(serato_folder).value_or(root_of(serato_folder))) {}

std::string TrackPaths::stored_form(std::string_view disk_path) const {
  std::string path(disk_path);
  std::optional<ResolvedFolder> folder;
  to_stored_form(path, folder, mounts_, drive_root_, false);
  return path;
}

void TrackPaths::to_stored_forms(std::vector<std::string>& paths) const {
  std::optional<ResolvedFolder> folder;
  for (std::string& path : paths) to_stored_form(path, folder, mounts_, drive_root_, true);
}

std::optional<std::filesystem::path> TrackPaths::disk_path(std::string_view stored) const {
  if (stored.empty()) return std::nullopt;
  const std::filesystem::path path = platform::path_from_utf8(stored);
  if (platform::is_absolute_path(path)) return path;
  std::filesystem::path candidate = platform::path_from_utf8(drive_root_) / path;
  if (!is_regular_file_there(candidate)) return std::nullopt;
  return candidate;
}

std::string TrackPaths::recorded_form(const std::string& disk_path) const {
  std::string stored = stored_form(disk_path);
  return stored.empty() || stored.starts_with('/') ? disk_path : stored;
}

}  // namespace tavix::serato
