#include "sync/sync_plan.h"

#include <algorithm>
#include <system_error>

#include "lib/ordered_work.h"
#include "library/music_scan.h"
#include "platform/path_text.h"
#include "platform/usable_cores.h"
#include "serato/backed_up_references.h"
#include "serato/backups.h"
#include "serato/bookkeeping_files.h"
#include "serato/crate_encoder.h"
#include "serato/crate_reader.h"
#include "serato/file_io.h"
#include "serato/track_paths.h"
#include "sync/crate_name_forms.h"
#include "sync/folder_checks.h"
#include "sync/planned_crates.h"

namespace tavix::sync {

namespace {

bool is_file(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

TextSet text_set(const std::vector<std::string>& texts) {
  TextSet set;
  set.reserve(texts.size());
  for (const std::string& text : texts) set.insert(text);
  return set;
}

CrateChangeKind change_kind(bool is_managed, bool file_exists, bool has_added,
                            bool has_removed_or_reordered) {
  if (!is_managed) return file_exists ? CrateChangeKind::kAdoptedExisting : CrateChangeKind::kNew;
  if (has_added || has_removed_or_reordered) return CrateChangeKind::kUpdated;
  return CrateChangeKind::kUnchanged;
}

// The Serato folder usually lies inside the music folder; its own folders are no crates.
std::vector<library::FolderIdentity> folders_left_out(const std::filesystem::path& serato_folder) {
  std::vector<library::FolderIdentity> skipped;
  if (auto identity = library::folder_identity(serato_folder)) skipped.push_back(*identity);
  return skipped;
}

// A crate whose folder was missing for a sync (a drive unplugged, a folder renamed and back)
// had its references dropped with it; when it comes back it gets them back from the backups.
void restore_dropped_references(const std::vector<PlannedCrate>& planned,
                                const std::filesystem::path& serato_folder,
                                const serato::ManagedCrateMap& managed_crates,
                                serato::CrateReferenceMap& references) {
  serato::BackedUpReferences backed_up(serato_folder);
  for (const PlannedCrate& crate : planned) {
    if (managed_crates.contains(crate.file_name) || references.contains(crate.file_name)) continue;
    if (auto found = backed_up.find(crate.file_name)) {
      references.emplace(crate.file_name, std::move(*found));
    }
  }
}

struct PlanInputs {
  std::filesystem::path subcrates;
  serato::TrackPaths track_paths;
  serato::Manifest manifest;
  serato::CrateReferences references;
  // Only a preview shows an unchanged crate's tracks as they were; an apply needs no copy.
  bool keep_unchanged_tracks = true;
};

// At most this many threads compare crates beside the one that plans.
constexpr std::size_t kMaxComparers = 4;

// Fills added, removed and the order flag; equal lists, the usual case on a later sync, and a
// crate without tracks before, the usual case on a first one, need no sets at all.
void compare_track_lists(CrateChange& change) {
  if (change.tracks_before == change.tracks_after) return;
  if (change.tracks_before.empty()) {
    change.added_tracks = change.tracks_after;
    return;
  }
  change.added_tracks = paths_not_in(change.tracks_after, text_set(change.tracks_before));
  change.removed_tracks = paths_not_in(change.tracks_before, text_set(change.tracks_after));
  change.order_changed = change.added_tracks.empty() && change.removed_tracks.empty();
}

// What the crate file holds compared with the tracks planned for it.
enum class CrateFileState { kAbsent, kHoldsTracks, kOther };

CrateFileState crate_file_state(const std::filesystem::path& path,
                                const std::vector<std::string>& tracks, serato::Bytes& encoded) {
  auto opened = serato::open_regular_file(path);
  if (!opened) return is_file(path) ? CrateFileState::kOther : CrateFileState::kAbsent;
  if (serato::encode_default_crate(tracks, encoded) &&
      serato::file_content_equals(*opened, encoded)) {
    return CrateFileState::kHoldsTracks;
  }
  return CrateFileState::kOther;
}

// `encoded` holds one crate's bytes at a time, one buffer for many crates.
CrateChange plan_folder_crate(PlannedCrate& planned, const PlanInputs& inputs,
                              serato::Bytes& encoded) {
  CrateChange change;
  change.tracks_after = std::move(planned.tracks);
  inputs.track_paths.to_stored_forms(change.tracks_after);
  const auto references = inputs.references.references.find(planned.file_name);
  if (references != inputs.references.references.end()) {
    change.extra_tracks =
        reference_extras(references->second, text_set(change.tracks_after), inputs.track_paths);
    change.tracks_after.insert(change.tracks_after.end(), change.extra_tracks.begin(),
                               change.extra_tracks.end());
  }
  const bool is_managed = inputs.manifest.managed_crates.contains(planned.file_name);
  // A crate that holds exactly what a sync writes needs no decoding, the usual case on a
  // later sync; a missing one, the usual case on a first sync, needs no encoding either.
  const CrateFileState state = crate_file_state(
      inputs.subcrates / platform::path_from_utf8(planned.file_name), change.tracks_after, encoded);
  if (state == CrateFileState::kHoldsTracks) {
    if (inputs.keep_unchanged_tracks) change.tracks_before = change.tracks_after;
  } else if (state == CrateFileState::kOther) {
    if (auto existing = read_existing_crate(inputs.subcrates, planned.file_name)) {
      change.tracks_before = std::move(existing->tracks);
    }
  }
  const bool file_exists = state != CrateFileState::kAbsent;

  if (state != CrateFileState::kHoldsTracks) compare_track_lists(change);
  change.kind = change_kind(is_managed, file_exists, !change.added_tracks.empty(),
                            !change.removed_tracks.empty() || change.order_changed);
  change.file_name = std::move(planned.file_name);
  change.source_path = std::move(planned.source_path);
  return change;
}

CrateChange plan_removal(const std::string& file_name, const PlanInputs& inputs) {
  CrateChange change;
  change.kind = CrateChangeKind::kRemoved;
  change.file_name = file_name;
  change.source_path = inputs.manifest.managed_crates.at(file_name).source_path;
  if (auto existing = read_existing_crate(inputs.subcrates, file_name)) {
    change.tracks_before = std::move(existing->tracks);
  }
  return change;
}

Result<SyncPreview> plan(const std::filesystem::path& music_folder,
                         const std::filesystem::path& serato_folder, bool sort_alphabetically,
                         bool keep_unchanged_tracks, SyncBookkeeping& bookkeeping) {
  if (auto valid = validate_sync_folders(music_folder, serato_folder); !valid) {
    return std::move(valid).take_error();
  }
  library::FolderNode root{".", {}, {}};
  library::scan_music_tree(root, music_folder, sort_alphabetically,
                           folders_left_out(serato_folder));
  SyncPreview preview;
  preview.total_tracks_scanned = library::count_tree_tracks(root);
  preview.total_directories_scanned = library::count_tree_folders(root);
  preview.root_level_track_count = root.tracks.size();
  if (preview.total_tracks_scanned == 0) {
    return make_error("Unable to find any supported files in your media library directory.");
  }

  PlanInputs inputs{subcrates_folder(serato_folder),
                    serato::TrackPaths::for_serato_folder(serato_folder),
                    {},
                    {},
                    keep_unchanged_tracks};
  auto manifest = serato::load_managed_crates(serato_folder);
  if (!manifest) return std::move(manifest).take_error();
  inputs.manifest = std::move(*manifest);
  auto references = serato::load_crate_references(serato_folder);
  if (!references) return std::move(references).take_error();
  inputs.references = std::move(*references);

  std::vector<PlannedCrate> planned;
  planned.reserve(preview.total_directories_scanned);
  std::vector<std::string> prefix;
  subcrate_names(root, prefix, planned);
  root = library::FolderNode{};
  if (auto unique = check_unique_crate_names(planned); !unique)
    return std::move(unique).take_error();
  // The deepest folder a crate file goes to is a run's backup folder.
  const std::filesystem::path deepest =
      serato::backup_session_dir(serato_folder, serato::backup_timestamp()) / "Subcrates";
  if (auto names = check_crate_file_names(planned, deepest); !names)
    return std::move(names).take_error();
  adopt_recorded_name_forms(planned, inputs.subcrates, inputs.manifest.managed_crates,
                            inputs.references.references);
  restore_dropped_references(planned, serato_folder, inputs.manifest.managed_crates,
                             inputs.references.references);

  preview.changes.reserve(planned.size());
  {
    // Each crate is compared on its own; the changes keep the folders' order.
    const std::size_t workers = std::min(kMaxComparers, platform::usable_cores());
    std::vector<serato::Bytes> buffers(workers + 1);
    OrderedWork<CrateChange> compared(
        planned.size(), workers,
        [&planned, &inputs, &buffers](std::size_t index, std::size_t worker) {
          return plan_folder_crate(planned[index], inputs, buffers[worker]);
        });
    for (std::size_t index = 0; index < compared.size(); ++index) {
      preview.changes.push_back(compared.take(index));
    }
  }
  planned.clear();
  TextSet produced_names;
  produced_names.reserve(preview.changes.size());
  for (const CrateChange& change : preview.changes) produced_names.insert(change.file_name);
  for (const std::string& name :
       unseen_managed_crates(inputs.manifest.managed_crates, produced_names)) {
    preview.changes.push_back(plan_removal(name, inputs));
  }
  std::stable_sort(
      preview.changes.begin(), preview.changes.end(),
      [](const CrateChange& a, const CrateChange& b) { return a.file_name < b.file_name; });
  bookkeeping.manifest = std::move(inputs.manifest);
  bookkeeping.references = std::move(inputs.references);
  return preview;
}

}  // namespace

Result<SyncPreview> plan_sync(const std::filesystem::path& music_folder,
                              const std::filesystem::path& serato_folder,
                              bool sort_alphabetically) {
  SyncBookkeeping unused;
  return plan(music_folder, serato_folder, sort_alphabetically, true, unused);
}

Result<SyncPreview> plan_sync(const std::filesystem::path& music_folder,
                              const std::filesystem::path& serato_folder, bool sort_alphabetically,
                              SyncBookkeeping& bookkeeping) {
  return plan(music_folder, serato_folder, sort_alphabetically, false, bookkeeping);
}

bool crate_file_holds(const std::filesystem::path& path, const std::vector<std::string>& tracks) {
  serato::Bytes encoded;
  return crate_file_state(path, tracks, encoded) == CrateFileState::kHoldsTracks;
}

std::optional<serato::SeratoCrate> read_existing_crate(const std::filesystem::path& subcrates,
                                                       const std::string& file_name) {
  const std::filesystem::path path = subcrates / platform::path_from_utf8(file_name);
  if (!is_file(path)) return std::nullopt;
  auto crate = serato::read_crate(path);
  if (!crate) return std::nullopt;
  return std::move(*crate);
}

std::vector<std::string> reference_extras(const std::vector<std::string>& references,
                                          const TextSet& desired,
                                          const serato::TrackPaths& track_paths) {
  std::vector<std::string> extras;
  for (const std::string& reference : references) {
    // A relative reference counts while the Serato folder's drive holds the track; one that
    // names no track (or an empty one, which could never read back from a crate) stays in the
    // file but not in the plan.
    const auto on_disk = track_paths.disk_path(reference);
    if (!on_disk) continue;
    std::string stored = track_paths.stored_form(platform::path_to_utf8(*on_disk));
    if (!desired.contains(stored)) extras.push_back(std::move(stored));
  }
  return extras;
}

std::vector<std::string> paths_not_in(const std::vector<std::string>& paths, const TextSet& other) {
  std::vector<std::string> missing;
  for (const std::string& path : paths) {
    if (!other.contains(path)) missing.push_back(path);
  }
  return missing;
}

std::vector<std::string> unseen_managed_crates(const serato::ManagedCrateMap& managed_crates,
                                               const TextSet& produced_names) {
  std::vector<std::string> unseen;
  for (const auto& [file_name, entry] : managed_crates) {
    if (produced_names.contains(file_name)) continue;
    if (!serato::managed_crate_file_name_is_safe(file_name)) continue;
    unseen.push_back(file_name);
  }
  return unseen;
}

}  // namespace tavix::sync
