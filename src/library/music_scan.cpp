#include "library/music_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <system_error>

#include "lib/utf8.h"
#include "serato/text_order.h"

namespace tavix::library {

namespace {

enum class EntryKind { kOther, kFile, kFolder };

struct FolderEntry {
  std::string raw_name;
  std::string name;  // as text, for sorting and node names
  EntryKind kind;
};

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

FolderIdentity identity_of(const struct stat& status) {
  return FolderIdentity{status.st_dev, status.st_ino};
}

// Links are looked through; a broken link or an entry that cannot be examined is neither.
EntryKind entry_kind(int dir_fd, const dirent& entry) {
  switch (entry.d_type) {
    case DT_REG:
      return EntryKind::kFile;
    case DT_DIR:
      return EntryKind::kFolder;
    case DT_LNK:
    case DT_UNKNOWN:
      break;
    default:
      return EntryKind::kOther;
  }
  struct stat status;
  if (::fstatat(dir_fd, entry.d_name, &status, 0) != 0) return EntryKind::kOther;
  if (S_ISREG(status.st_mode)) return EntryKind::kFile;
  if (S_ISDIR(status.st_mode)) return EntryKind::kFolder;
  return EntryKind::kOther;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The full Unicode lower-case form; plain ASCII, by far the common case, needs no ICU.
std::string lower_case_name(std::string_view name) {
  if (!is_ascii(name)) return serato::lower_case(name);
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::optional<std::filesystem::path> working_folder() {
  std::error_code error;
  auto folder = std::filesystem::current_path(error);
  if (error) return std::nullopt;
  return folder;
}

class TreeScanner {
 public:
  TreeScanner(bool sort_alphabetically, const std::vector<FolderIdentity>& skipped)
      : sort_alphabetically_(sort_alphabetically), skipped_(skipped), cwd_(working_folder()) {}

  // Fills the node; false when the folder must be left out (skipped, or already on the path).
  bool scan(FolderNode& node, const std::filesystem::path& folder) {
    std::vector<FolderEntry> entries;
    {
      DirHandle dir(::opendir(folder.c_str()));
      if (!dir) return true;
      struct stat status;
      if (::fstat(::dirfd(dir.get()), &status) == 0) {
        const FolderIdentity identity = identity_of(status);
        if (is_excluded(identity)) return false;
        on_path_.push_back(identity);
      } else {
        on_path_.push_back(FolderIdentity{});
      }
      entries = read_entries(dir.get());
    }
    if (sort_alphabetically_ && entries.size() >= 2) {
      std::stable_sort(entries.begin(), entries.end(),
                       [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    }
    collect_tracks(node, folder, entries);
    collect_children(node, folder, entries);
    on_path_.pop_back();
    return true;
  }

 private:
  bool is_excluded(const FolderIdentity& identity) const {
    return std::find(skipped_.begin(), skipped_.end(), identity) != skipped_.end() ||
           std::find(on_path_.begin(), on_path_.end(), identity) != on_path_.end();
  }

  static std::vector<FolderEntry> read_entries(DIR* dir) {
    std::vector<FolderEntry> entries;
    const int dir_fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view raw_name = entry->d_name;
      if (raw_name == "." || raw_name == "..") continue;
      entries.push_back(
          FolderEntry{std::string(raw_name), to_valid_utf8(raw_name), entry_kind(dir_fd, *entry)});
    }
    return entries;
  }

  std::string track_text(const std::filesystem::path& entry_path) const {
    if (entry_path.is_absolute() || !cwd_) return to_valid_utf8(entry_path.native());
    return to_valid_utf8((*cwd_ / entry_path).native());
  }

  void collect_tracks(FolderNode& node, const std::filesystem::path& folder,
                      const std::vector<FolderEntry>& entries) const {
    for (const FolderEntry& entry : entries) {
      if (entry.kind != EntryKind::kFile) continue;
      if (!has_supported_extension(lower_case_name(entry.name))) continue;
      node.tracks.push_back(track_text(folder / entry.raw_name));
    }
    if (sort_alphabetically_ && node.tracks.size() >= 2) {
      std::stable_sort(node.tracks.begin(), node.tracks.end());
    }
  }

  void collect_children(FolderNode& node, const std::filesystem::path& folder,
                        const std::vector<FolderEntry>& entries) {
    for (const FolderEntry& entry : entries) {
      if (entry.kind != EntryKind::kFolder) continue;
      FolderNode child{entry.name, {}, {}};
      if (scan(child, folder / entry.raw_name)) node.children.push_back(std::move(child));
    }
    if (sort_alphabetically_ && node.children.size() >= 2) {
      std::stable_sort(node.children.begin(), node.children.end(),
                       [](const FolderNode& a, const FolderNode& b) { return a.name < b.name; });
    }
  }

  const bool sort_alphabetically_;
  const std::vector<FolderIdentity>& skipped_;
  const std::optional<std::filesystem::path> cwd_;
  // The folders from the scan's root down to the one being scanned.
  std::vector<FolderIdentity> on_path_;
};

bool ends_with_extension(std::string_view name, std::string_view extension) {
  return name.size() > extension.size() && name.ends_with(extension) &&
         name[name.size() - extension.size() - 1] == '.';
}

}  // namespace

std::optional<FolderIdentity> folder_identity(const std::filesystem::path& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
  return identity_of(status);
}

void scan_music_tree(FolderNode& node, const std::filesystem::path& folder,
                     bool sort_alphabetically, const std::vector<FolderIdentity>& skipped) {
  TreeScanner scanner(sort_alphabetically, skipped);
  scanner.scan(node, folder);
}

std::string file_name_string(const std::filesystem::path& path) {
  if (!path.has_filename()) return "";
  const std::filesystem::path name = path.filename();
  if (name == "..") return "";
  return to_valid_utf8(name.native());
}

bool has_supported_extension(std::string_view lower_case_name) {
  auto matches = [&](std::string_view extension) {
    return ends_with_extension(lower_case_name, extension);
  };
  return std::any_of(AUDIO_EXTENSIONS.begin(), AUDIO_EXTENSIONS.end(), matches) ||
         std::any_of(VIDEO_EXTENSIONS.begin(), VIDEO_EXTENSIONS.end(), matches);
}

bool compare_file_names(const std::filesystem::path& a, const std::filesystem::path& b) {
  return file_name_string(a) < file_name_string(b);
}

std::uint64_t count_tree_tracks(const FolderNode& node) {
  std::uint64_t count = node.tracks.size();
  for (const FolderNode& child : node.children) count += count_tree_tracks(child);
  return count;
}

std::uint64_t count_tree_folders(const FolderNode& node) {
  std::uint64_t count = node.children.size();
  for (const FolderNode& child : node.children) count += count_tree_folders(child);
  return count;
}

}  // namespace tavix::library
