#include "library/music_scan.h"

#include <algorithm>
#include <memory>
#include <system_error>

#include "lib/ordered_work.h"
#include "lib/part_file_name.h"
#include "lib/part_file_record.h"
#include "lib/unicode_text.h"
#include "lib/utf8.h"
#include "platform/absolute_path.h"
#include "platform/path_text.h"
#include "platform/usable_cores.h"

namespace tavix::library {

namespace {

enum class EntryKind : std::uint8_t { kOther, kFile, kFolder };

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// One entry of a folder; its names live in the listing's shared buffer.
struct FolderEntry {
  std::uint32_t raw_offset;
  std::uint32_t raw_size;
  std::uint32_t text_offset;  // the UTF-8 form; the same bytes when the name is plain ASCII
  std::uint32_t text_size;
  EntryKind kind;
  bool ascii;  // plain ASCII, by far the common case
};

// A folder's entries with all their names in one buffer: one allocation per folder instead
// of one or two per entry.
struct FolderListing {
  std::string names;
  std::vector<FolderEntry> entries;

  std::string_view raw_name(const FolderEntry& entry) const {
    return std::string_view(names).substr(entry.raw_offset, entry.raw_size);
  }
  std::string_view name(const FolderEntry& entry) const {
    return std::string_view(names).substr(entry.text_offset, entry.text_size);
  }
  std::size_t folder_count() const {
    return static_cast<std::size_t>(
        std::count_if(entries.begin(), entries.end(),
                      [](const FolderEntry& entry) { return entry.kind == EntryKind::kFolder; }));
  }
  void add(std::string_view raw, EntryKind kind) {
    const auto offset = static_cast<std::uint32_t>(names.size());
    const auto size = static_cast<std::uint32_t>(raw.size());
    FolderEntry entry{offset, size, offset, size, kind, is_ascii(raw)};
    names += raw;
    if (!entry.ascii) {
      const std::string text = to_valid_utf8(raw);
      entry.text_offset = static_cast<std::uint32_t>(names.size());
      entry.text_size = static_cast<std::uint32_t>(text.size());
      names += text;
    }
    entries.push_back(entry);
  }
};

EntryKind scan_kind(platform::EntryKind kind) {
  switch (kind) {
    case platform::EntryKind::kFile:
      return EntryKind::kFile;
    case platform::EntryKind::kFolder:
      return EntryKind::kFolder;
    default:
      return EntryKind::kOther;
  }
}

// Links are looked through; a broken link or an entry that cannot be examined is neither.
EntryKind entry_kind(const platform::Folder& folder, std::string_view name,
                     platform::EntryKind kind) {
  if (kind != platform::EntryKind::kLink) return scan_kind(kind);
  auto target = folder.entry_info(name, true);
  return target ? scan_kind(target->kind) : EntryKind::kOther;
}

// The whole name's end, ASCII letters in either case; the extensions are lower-case ASCII.
bool ends_with_extension(std::string_view name, std::string_view extension) {
  if (name.size() <= extension.size() || name[name.size() - extension.size() - 1] != '.') {
    return false;
  }
  const std::string_view tail = name.substr(name.size() - extension.size());
  return std::equal(tail.begin(), tail.end(), extension.begin(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

// Lower-casing a plain ASCII name is ASCII lower-casing, which the extension test already
// does, so such a name needs neither ICU nor a copy.
bool is_track_name(std::string_view name, bool ascii) {
  if (ascii) return has_supported_extension(name);
  return has_supported_extension(lower_case(name));
}

// A listed name below its folder; the name is the listing's text of it.
std::filesystem::path joined(const std::filesystem::path& folder, std::string_view name) {
  return folder / platform::path_from_utf8(name);
}

std::optional<std::filesystem::path> working_folder() {
  std::error_code error;
  auto folder = std::filesystem::current_path(error);
  if (error) return std::nullopt;
  return folder;
}

// At most this many threads walk the branches of the first folder that has several, beside the
// calling one.
constexpr std::size_t kMaxBranchWalkers = 4;

class TreeScanner {
 public:
  TreeScanner(bool sort_alphabetically, FolderVisits visits,
              std::optional<std::filesystem::path> cwd, std::size_t branch_walkers,
              const RecordedPartFiles& part_files)
      : sort_alphabetically_(sort_alphabetically),
        visits_(std::move(visits)),
        cwd_(std::move(cwd)),
        branch_walkers_(branch_walkers),
        part_files_(part_files) {}

  // Fills the node; false when the folder must be left out (skipped, or already entered).
  bool scan(FolderNode& node, const std::filesystem::path& folder) {
    FolderListing listing;
    {
      auto dir = platform::Folder::open(folder);
      if (!dir) return true;
      if (!visits_.enter(*dir)) return false;
      read_entries(*dir, listing);
    }
    if (sort_alphabetically_ && listing.entries.size() >= 2) {
      std::stable_sort(listing.entries.begin(), listing.entries.end(),
                       [&listing](const FolderEntry& a, const FolderEntry& b) {
                         return listing.name(a) < listing.name(b);
                       });
    }
    collect_tracks(node, folder, listing);
    if (branch_walkers_ > 0 && visits_.started() && listing.folder_count() >= 2) {
      collect_branches(node, folder, listing);
    } else {
      collect_children(node, folder, listing);
    }
    return true;
  }

 private:
  static void read_entries(const platform::Folder& folder, FolderListing& listing) {
    (void)folder.list([&](std::string_view raw_name, platform::EntryKind kind) {
      listing.add(raw_name, entry_kind(folder, raw_name, kind));
    });
  }

  // The folder's text as its tracks begin, absolute as the file system sees it: on Windows a
  // drive or a share and a root.
  std::string track_prefix(const std::filesystem::path& folder) const {
    if (platform::is_absolute_path(folder) || !cwd_) return platform::entry_prefix_utf8(folder);
    return platform::entry_prefix_utf8(*cwd_ / folder);
  }

  // Each track's text is the folder's, made once, and the listed name: a path object per track
  // would cost more than the listing itself. Whether it is plain ASCII, and so already UTF-8, is
  // known from the folder's text and the name.
  void collect_tracks(FolderNode& node, const std::filesystem::path& folder,
                      const FolderListing& listing) const {
    const std::string prefix = track_prefix(folder);
    const bool ascii_prefix = is_ascii(prefix);
    for (const FolderEntry& entry : listing.entries) {
      if (entry.kind != EntryKind::kFile) continue;
      if (!is_track_name(listing.name(entry), entry.ascii)) continue;
      // An MP3 that a download of ours is still writing, or that a killed one left.
      if (is_part_file_name(listing.name(entry)) &&
          part_files_.holds(joined(folder, listing.raw_name(entry)))) {
        continue;
      }
      std::string track = platform::entry_path_text(prefix, listing.raw_name(entry));
      node.tracks.push_back(ascii_prefix && entry.ascii ? std::move(track) : to_valid_utf8(track));
    }
    // Usually already in order: the entries were sorted by name and share one folder.
    if (sort_alphabetically_ && !std::is_sorted(node.tracks.begin(), node.tracks.end())) {
      std::stable_sort(node.tracks.begin(), node.tracks.end());
    }
  }

  void collect_children(FolderNode& node, const std::filesystem::path& folder,
                        const FolderListing& listing) {
    for (const FolderEntry& entry : listing.entries) {
      if (entry.kind != EntryKind::kFolder) continue;
      FolderNode child{std::string(listing.name(entry)), {}, {}};
      if (scan(child, joined(folder, listing.raw_name(entry)))) {
        node.children.push_back(std::move(child));
      }
    }
    sort_children(node);
  }

  // One branch below the top folder, walked on its own from a copy of the walk's state.
  struct Branch {
    FolderNode node;
    FolderVisits visits;
    bool kept = false;
  };

  // The folder's branches are walked on several threads, each as if it were the only one,
  // and taken in order: a branch that entered a folder an earlier branch had entered would have
  // been walked differently one after another, so it is walked again here, after them.
  void collect_branches(FolderNode& node, const std::filesystem::path& folder,
                        const FolderListing& listing) {
    std::vector<const FolderEntry*> folders;
    for (const FolderEntry& entry : listing.entries) {
      if (entry.kind == EntryKind::kFolder) folders.push_back(&entry);
    }
    const FolderVisits start = visits_;
    auto path_of = [&](std::size_t index) {
      return joined(folder, listing.raw_name(*folders[index]));
    };
    auto name_of = [&](std::size_t index) { return std::string(listing.name(*folders[index])); };
    OrderedWork<Branch> branches(folders.size(), std::min(branch_walkers_, folders.size()),
                                 [&](std::size_t index, std::size_t) {
                                   TreeScanner walker(sort_alphabetically_, start, cwd_, 0,
                                                      part_files_);
                                   FolderNode node{name_of(index), {}, {}};
                                   const bool kept = walker.scan(node, path_of(index));
                                   return Branch{std::move(node), std::move(walker.visits_), kept};
                                 });
    for (std::size_t index = 0; index < folders.size(); ++index) {
      Branch branch = branches.take(index);
      if (!visits_.merge_branch(start, branch.visits)) {
        branch.node = FolderNode{name_of(index), {}, {}};
        TreeScanner walker(sort_alphabetically_, std::move(visits_), cwd_, 0, part_files_);
        branch.kept = walker.scan(branch.node, path_of(index));
        visits_ = std::move(walker.visits_);
      }
      if (branch.kept) node.children.push_back(std::move(branch.node));
    }
    sort_children(node);
  }

  void sort_children(FolderNode& node) const {
    if (sort_alphabetically_ && node.children.size() >= 2) {
      std::stable_sort(node.children.begin(), node.children.end(),
                       [](const FolderNode& a, const FolderNode& b) { return a.name < b.name; });
    }
  }

  const bool sort_alphabetically_;
  FolderVisits visits_;
  const std::optional<std::filesystem::path> cwd_;
  // Threads for the branches of the first folder with several; 0 walks everything here.
  const std::size_t branch_walkers_;
  const RecordedPartFiles& part_files_;
};

}  // namespace

std::optional<FolderIdentity> folder_identity(const std::filesystem::path& path) {
  auto info = platform::info_at(path);
  if (!info || info->kind != platform::EntryKind::kFolder) return std::nullopt;
  return info->identity;
}

void scan_music_tree(FolderNode& node, const std::filesystem::path& folder,
                     bool sort_alphabetically, const std::vector<FolderIdentity>& skipped) {
  const RecordedPartFiles part_files = RecordedPartFiles::of_this_user();
  TreeScanner scanner(sort_alphabetically, FolderVisits(skipped), working_folder(),
                      std::min(kMaxBranchWalkers, platform::usable_cores()), part_files);
  scanner.scan(node, folder);
}

std::string file_name_string(const std::filesystem::path& path) {
  if (!path.has_filename()) return "";
  const std::filesystem::path name = path.filename();
  if (name == "..") return "";
  return to_valid_utf8(platform::path_to_utf8(name));
}

bool has_supported_extension(std::string_view lower_case_name) {
  auto matches = [&](std::string_view extension) {
    return ends_with_extension(lower_case_name, extension);
  };
  return std::any_of(AUDIO_EXTENSIONS.begin(), AUDIO_EXTENSIONS.end(), matches) ||
         std::any_of(VIDEO_EXTENSIONS.begin(), VIDEO_EXTENSIONS.end(), matches);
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
