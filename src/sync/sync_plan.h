#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/result.h"
#include "serato/crate_file.h"
#include "serato/crate_references.h"
#include "serato/track_paths.h"
#include "sync/sync_records.h"

namespace tavix::sync {

// A set of track texts that points into lists it does not own.
using TextSet = std::unordered_set<std::string_view>;

// What mirroring the music folder into crates would change; writes nothing. Errors: the
// folder checks' texts, "Unable to find any supported files in your media library
// directory.", two folders that make one crate file, and the bookkeeping loaders' texts.
Result<SyncPreview> plan_sync(const std::filesystem::path& music_folder,
                              const std::filesystem::path& serato_folder, bool sort_alphabetically);

// The bookkeeping files as a plan read them.
struct SyncBookkeeping {
  serato::Manifest manifest;
  serato::CrateReferences references;
};

// The plan for an apply under the same lock: also hands back the bookkeeping it read, so the
// apply need not read it again, and leaves an unchanged crate's `tracks_before` empty, since
// only a preview shows it.
Result<SyncPreview> plan_sync(const std::filesystem::path& music_folder,
                              const std::filesystem::path& serato_folder, bool sort_alphabetically,
                              SyncBookkeeping& bookkeeping);

// Whether the file holds exactly the bytes a sync writes for these tracks (in stored form):
// then its tracks are these, and it needs no decoding.
bool crate_file_holds(const std::filesystem::path& path, const std::vector<std::string>& tracks);

// The crate file in "Subcrates", or nothing when it is not a file or does not read.
std::optional<serato::SeratoCrate> read_existing_crate(const std::filesystem::path& subcrates,
                                                       const std::string& file_name);

// The references in stored form that are not among the desired tracks; repeats stay. A
// reference is a whole path, or a path relative to the Serato folder's drive, which counts only
// while that drive holds the track; anything else names no track and is left out.
std::vector<std::string> reference_extras(const std::vector<std::string>& references,
                                          const TextSet& desired,
                                          const serato::TrackPaths& track_paths);

// The entries of `paths` that are not in `other`, in order, repeats included.
std::vector<std::string> paths_not_in(const std::vector<std::string>& paths, const TextSet& other);

// The managed crates, in key order, that no folder produces any more. Keys that are not a
// plain crate file name are left out: they never become paths.
std::vector<std::string> unseen_managed_crates(const serato::ManagedCrateMap& managed_crates,
                                               const TextSet& produced_names);

}  // namespace tavix::sync
