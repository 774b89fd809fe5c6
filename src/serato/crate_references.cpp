/*
 * Keeps two maps keyed by crate file name: extra track paths for crates, and the source folders of
 * managed crates. Crates are related only through their names, in which "%%" joins the folder
 * segments, so "A%%B.crate" is a sub-crate of "A.crate". Renaming a folder therefore means finding
 * the keys that match its name or extend it, computing a new key for each and moving the list
 * across.
 */
#include "serato/crate_references.h"

#include <algorithm>

namespace tavix::serato {

namespace {

constexpr std::string_view kCrateExtension = ".crate";
constexpr std::string_view kSegmentSeparator = "%%";

// A key without the extension is returned whole, so it takes part in name matching like the
// others.
std::string_view crate_stem(std::string_view key) {
  if (key.ends_with(kCrateExtension)) key.remove_suffix(kCrateExtension.size());
  return key;
}

std::string join_segments(const std::vector<std::string>& segments) {
  std::string joined;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) joined += kSegmentSeparator;
    joined += segments[i];
  }
  return joined;
}

}  // namespace

bool managed_crate_file_name_is_safe(std::string_view crate_file_name) {
  if (crate_file_name == "." || crate_file_name == "..") return false;
  if (crate_file_name.find('/') != std::string_view::npos) return false;
  if (crate_file_name.find('\0') != std::string_view::npos) return false;
  return crate_file_name.ends_with(kCrateExtension);
}

void add_crate_reference(CrateReferenceMap& references, const std::string& crate_file_name,
                         const std::string& track_path) {
  // Creates an empty list when the crate has none yet.
  std::vector<std::string>& tracks = references[crate_file_name];
  if (std::find(tracks.begin(), tracks.end(), track_path) == tracks.end()) {
    tracks.push_back(track_path);
  }
}

void remove_crate_references(CrateReferenceMap& references, const std::string& crate_file_name) {
  references.erase(crate_file_name);
}

void replace_track_reference(CrateReferenceMap& references, const std::string& old_path,
                             const std::string& new_path) {
  if (old_path == new_path) return;
  for (auto& [crate_file_name, tracks] : references) {
    // Does not merge duplicates: a list that already held `new_path` then holds it twice.
    std::replace(tracks.begin(), tracks.end(), old_path, new_path);
  }
}

std::vector<std::string> crate_names_under(const CrateReferenceMap& references,
                                           std::string_view old_name, std::string_view old_prefix) {
  std::vector<std::string> keys;
  for (const auto& [key, tracks] : references) {
    const std::string_view stem = crate_stem(key);
    if (stem == old_name || stem.starts_with(old_prefix)) keys.push_back(key);
  }
  return keys;
}

std::optional<std::string> renamed_crate_file_name(std::string_view crate_file_name,
                                                   const std::vector<std::string>& old_segments,
                                                   const std::vector<std::string>& new_segments) {
  // Without this check an empty list would join to an empty name, and stems beginning with "%%"
  // would count as its sub-crates.
  if (old_segments.empty()) return std::nullopt;
  const std::string old_name = join_segments(old_segments);
  const std::string_view stem = crate_stem(crate_file_name);
  // The separator belongs to the prefix, so "House2" is not taken for a sub-crate of "House".
  if (stem != old_name && !stem.starts_with(old_name + std::string(kSegmentSeparator))) {
    return std::nullopt;
  }
  // Only the leading name changes. When {"Music", "House"} becomes {"Music", "Techno"},
  // "Music%%House%%Deep.crate" keeps "%%Deep" and becomes "Music%%Techno%%Deep.crate".
  return join_segments(new_segments) + std::string(stem.substr(old_name.size())) +
         std::string(kCrateExtension);
}

void rename_crate_references(CrateReferenceMap& references,
                             const std::vector<std::string>& old_segments,
                             const std::vector<std::string>& new_segments) {
  if (old_segments.empty() || old_segments == new_segments) return;
  const std::string old_name = join_segments(old_segments);
  const std::string old_prefix = old_name + std::string(kSegmentSeparator);
  // The matching keys are copied out first because the loop erases and inserts entries in the same
  // map.
  for (const std::string& key : crate_names_under(references, old_name, old_prefix)) {
    const auto new_key = renamed_crate_file_name(key, old_segments, new_segments);
    auto found = references.find(key);
    if (!new_key || found == references.end()) continue;
    // The list must be taken out before the erase, which destroys the entry that holds it.
    std::vector<std::string> moved = std::move(found->second);
    references.erase(found);
    std::vector<std::string>& target = references[*new_key];
    // Moved paths go behind those already listed under the new name, without the duplicate check
    // of add_crate_reference.
    target.insert(target.end(), std::make_move_iterator(moved.begin()),
                  std::make_move_iterator(moved.end()));
  }
}

void remove_managed_crate(ManagedCrateMap& managed_crates, const std::string& crate_file_name) {
  managed_crates.erase(crate_file_name);
}

void record_managed_crate(ManagedCrateMap& managed_crates, const std::string& crate_file_name,
                          const std::vector<std::string>& source_path) {
  managed_crates.insert_or_assign(crate_file_name, ManagedCrateEntry{source_path});
}

}  // namespace tavix::serato
