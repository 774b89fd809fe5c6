#include "library/duplicate_scan.h"

#include <algorithm>
#include <unordered_map>

#include "lib/part_file_name.h"
#include "lib/part_file_record.h"
#include "lib/unicode_text.h"
#include "lib/utf8.h"
#include "library/folder_visits.h"
#include "library/music_scan.h"
#include "library/tag_prefetch.h"
#include "library/track_tags.h"
#include "platform/path_text.h"
#include "serato/text_order.h"

namespace tavix::library {

namespace {

using platform::EntryKind;

// Links are looked through; what cannot be examined is neither a file nor a folder.
EntryKind entry_kind(const platform::Folder& folder, std::string_view name, EntryKind kind) {
  if (kind != EntryKind::kLink) return kind;
  auto target = folder.entry_info(name, true);
  return target ? target->kind : EntryKind::kOther;
}

// A listed name below its folder; the name is the listing's text of it.
std::filesystem::path joined(const std::filesystem::path& folder, std::string_view name) {
  return folder / platform::path_from_utf8(name);
}

// The audio files of a walk in listing order, and where each one's listed name begins in its
// path: the name is its last component.
struct AudioFiles {
  std::vector<std::string> paths;
  std::vector<std::size_t> name_starts;
  // Whether each was listed as a link to its file.
  std::vector<bool> is_link;
};

// Finds every audio file below a folder in listing order, depth first, reporting each as
// discovered. Links are looked through; each real folder is walked once, whatever path reaches
// it, and kernel file systems such as /proc are not entered.
class AudioWalk {
 public:
  AudioWalk(AudioFiles& found, const ScanProgressSink& progress)
      : found_(found), progress_(progress) {}

  void walk(const std::filesystem::path& folder) {
    auto dir = platform::Folder::open(folder);
    if (!dir) return;
    if (!visits_.enter(*dir)) return;
    // Each file's text is the folder's, made once, and the listed name.
    const std::string prefix = platform::entry_prefix_utf8(folder);
    (void)dir->list([&](std::string_view name, EntryKind listed) {
      const EntryKind kind = entry_kind(*dir, name, listed);
      if (kind == EntryKind::kFolder) {
        walk(joined(folder, name));
      } else if (kind == EntryKind::kFile) {
        add_if_audio(prefix, name, listed == EntryKind::kLink);
      }
    });
  }

 private:
  void add_if_audio(const std::string& prefix, std::string_view name, bool is_link) {
    if (!is_audio_name(name) || is_ours_in_progress(prefix, name)) return;
    found_.paths.push_back(platform::entry_path_text(prefix, name));
    found_.name_starts.push_back(prefix.size());
    found_.is_link.push_back(is_link);
    if (!progress_) return;
    DuplicatesScanProgress report{ScanPhase::kDiscovering, found_.paths.size(), 0, std::nullopt};
    if (is_valid_utf8(name)) report.file_name = std::string(name);
    progress_(report);
  }

  // A part file that a download of ours is still writing, or that a killed one left.
  bool is_ours_in_progress(const std::string& prefix, std::string_view name) const {
    return is_part_file_name(name) &&
           part_files_.holds(platform::path_from_utf8(platform::entry_path_text(prefix, name)));
  }

  AudioFiles& found_;
  const ScanProgressSink& progress_;
  FolderVisits visits_;
  const RecordedPartFiles part_files_ = RecordedPartFiles::of_this_user();
};

struct KeyPair {
  std::string artist;
  std::string title;
  bool operator==(const KeyPair&) const = default;
};

struct KeyPairHash {
  std::size_t operator()(const KeyPair& key) const {
    const std::hash<std::string> hash;
    return hash(key.artist) * 31 + hash(key.title);
  }
};

// Groups in the order their keys first appeared; the final sort makes the order moot. Two paths
// to one file (a link and the file it names, two hard links) are one track, never a pair: the
// path that is not a link is kept, else the first.
class GroupsMap {
 public:
  void add(KeyPair key, DuplicateTrack track, const platform::FileIdentity& identity,
           bool is_link) {
    std::optional<std::string> link_path;
    if (is_link) link_path = track.path;
    auto [seen, is_new_file] = files_.try_emplace(identity, SeenFile{0, std::move(link_path)});
    if (!is_new_file) {
      if (is_link || !seen->second.link_path) return;
      // The file itself after a link to it: the link's track goes, the file's comes in at its
      // own place in the walk.
      std::vector<DuplicateTrack>& tracks = lists_[seen->second.list];
      tracks.erase(std::find_if(tracks.begin(), tracks.end(), [&](const DuplicateTrack& kept) {
        return kept.path == *seen->second.link_path;
      }));
      seen->second.link_path.reset();
      tracks.push_back(std::move(track));
      return;
    }
    auto [slot, inserted] = index_.try_emplace(std::move(key), lists_.size());
    if (inserted) lists_.emplace_back();
    seen->second.list = slot->second;
    lists_[slot->second].push_back(std::move(track));
  }

  std::vector<DuplicateGroup> collect() && {
    std::vector<DuplicateGroup> groups;
    for (auto& tracks : lists_) {
      if (tracks.size() < 2) continue;
      DuplicateGroup group{tracks.front().artist, tracks.front().title, std::move(tracks)};
      groups.push_back(std::move(group));
    }
    return groups;
  }

 private:
  // Which list a file's track went to, and the link's path while a link stands for it.
  struct SeenFile {
    std::size_t list;
    std::optional<std::string> link_path;
  };

  std::unordered_map<KeyPair, std::size_t, KeyPairHash> index_;
  std::vector<std::vector<DuplicateTrack>> lists_;
  std::unordered_map<platform::FileIdentity, SeenFile, platform::FileIdentityHash> files_;
};

bool is_folder(const std::filesystem::path& path) {
  return platform::kind_at(path) == EntryKind::kFolder;
}

}  // namespace

bool is_audio_name(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = name.substr(dot + 1);
  const bool is_ascii = std::all_of(extension.begin(), extension.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (is_ascii) {
    // Lower-casing cannot make a dot, so the last dot is the same one; only the extension's
    // letters need it.
    std::string lower(extension);
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return std::find(AUDIO_EXTENSIONS.begin(), AUDIO_EXTENSIONS.end(), lower) !=
           AUDIO_EXTENSIONS.end();
  }
  const std::string lower = lower_case(name);
  const std::string_view lower_extension = std::string_view(lower).substr(lower.rfind('.') + 1);
  return std::find(AUDIO_EXTENSIONS.begin(), AUDIO_EXTENSIONS.end(), lower_extension) !=
         AUDIO_EXTENSIONS.end();
}

bool is_audio_file(const std::filesystem::path& path) {
  return is_audio_name(file_name_string(path));
}

void sort_duplicate_groups(std::vector<DuplicateGroup>& groups) {
  // Each group's lower-cased texts are made once, not in every comparison.
  struct SortKey {
    std::string artist;
    std::string title;
    std::size_t index;
  };
  std::vector<SortKey> keys;
  keys.reserve(groups.size());
  for (std::size_t i = 0; i < groups.size(); ++i) {
    keys.push_back({lower_case(groups[i].artist), lower_case(groups[i].title), i});
  }
  std::stable_sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
    if (a.artist != b.artist) return serato::byte_order_less(a.artist, b.artist);
    return serato::byte_order_less(a.title, b.title);
  });
  std::vector<DuplicateGroup> sorted;
  sorted.reserve(groups.size());
  for (const SortKey& key : keys) sorted.push_back(std::move(groups[key.index]));
  groups = std::move(sorted);
}

Result<DuplicateScanResult> scan_duplicates(const std::string& folder_path,
                                            const ScanProgressSink& progress) {
  if (!is_folder(platform::path_from_utf8(folder_path)))
    return make_error("Pasta não encontrada: " + folder_path);
  AudioFiles found;
  AudioWalk(found, progress).walk(platform::path_from_utf8(folder_path));

  DuplicateScanResult result;
  result.total_scanned = found.paths.size();
  GroupsMap groups;
  TagPrefetch prefetch(found.paths);
  for (std::size_t i = 0; i < found.paths.size(); ++i) {
    const std::string& path = found.paths[i];
    if (progress) {
      const std::string_view name = std::string_view(path).substr(found.name_starts[i]);
      progress(DuplicatesScanProgress{ScanPhase::kReadingTags, i + 1, found.paths.size(),
                                      to_valid_utf8(name)});
    }
    auto keyed = prefetch.take(i);
    if (!keyed || keyed->artist_key.empty() || keyed->title_key.empty()) {
      ++result.untagged_count;
      continue;
    }
    TrackTags& tags = keyed->file.tags;
    groups.add(
        KeyPair{std::move(keyed->artist_key), std::move(keyed->title_key)},
        DuplicateTrack{to_valid_utf8(path), std::move(*tags.artist), std::move(*tags.title),
                       std::move(tags.album), tags.duration_secs.value_or(0), keyed->file.size},
        keyed->file.identity, found.is_link[i]);
  }
  result.groups = std::move(groups).collect();
  sort_duplicate_groups(result.groups);
  return result;
}

}  // namespace tavix::library
