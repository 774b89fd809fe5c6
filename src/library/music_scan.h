#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/folder_visits.h"

namespace tavix::library {

// Audio extensions that make a file a track, lower case and without the dot.
inline constexpr std::array<std::string_view, 6> AUDIO_EXTENSIONS = {"mp3", "wav", "ogg",
                                                                     "aif", "aac", "alac"};
// Video extensions that make a file a track just like the audio ones.
inline constexpr std::array<std::string_view, 9> VIDEO_EXTENSIONS = {
    "mov", "mp4", "m4a", "avi", "flv", "mpg", "mpeg", "dv", "qtz"};

// One folder of a scanned music tree with the tracks that lie directly in it.
struct FolderNode {
  // The folder's own name; "." for the root of a scan.
  std::string name;
  // Absolute paths of the supported files directly in this folder.
  std::vector<std::string> tracks;
  std::vector<FolderNode> children;

  bool operator==(const FolderNode&) const = default;
};

// The identity of the folder at `path` (links followed), or nothing when it is not a folder.
std::optional<FolderIdentity> folder_identity(const std::filesystem::path& path);

// Fills `node` with the tracks and subfolders of `folder`, recursively. Never fails: what
// cannot be read counts as absent. Folders listed in `skipped` are left out; each real folder
// is entered once, by the first path that reaches it (a later path, a link loop included, is
// left out), and kernel file systems such as /proc are not entered.
void scan_music_tree(FolderNode& node, const std::filesystem::path& folder,
                     bool sort_alphabetically, const std::vector<FolderIdentity>& skipped = {});

// The last component of the path as UTF-8 (ill-formed bytes become U+FFFD); empty when the
// path has none.
std::string file_name_string(const std::filesystem::path& path);

// Whether an already lower-cased name ends with "." and a supported extension.
bool has_supported_extension(std::string_view lower_case_name);

// The node's own tracks plus those of every descendant.
std::uint64_t count_tree_tracks(const FolderNode& node);

// The number of descendants at every depth, the node itself not counted.
std::uint64_t count_tree_folders(const FolderNode& node);

}  // namespace tavix::library
