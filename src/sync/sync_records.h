#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavix::sync {

// The argument `request` of `preview_sync` and `run_sync`.
struct SyncRequest {
  std::string music_library_path;
  std::string serato_library_path;
  // Orders the scan by name and rewrites Serato's crate order.
  bool sort_alphabetically = true;

  bool operator==(const SyncRequest&) const = default;
};

// One move or rename inside the music folder.
struct CrateFileOperation {
  std::string from;
  std::string to;

  bool operator==(const CrateFileOperation&) const = default;
};

// A track to show in another crate without moving its file.
struct CrateReferenceAddition {
  std::string track_path;
  std::string crate_file_name;

  bool operator==(const CrateReferenceAddition&) const = default;
};

// The argument `request` of `apply_crate_changes`: the sync keys plus the edits.
struct ApplyCrateChangesRequest {
  SyncRequest sync;
  std::vector<CrateFileOperation> operations;
  std::vector<CrateReferenceAddition> references;

  bool operator==(const ApplyCrateChangesRequest&) const = default;
};

// What a sync does with one crate.
enum class CrateChangeKind { kNew, kUpdated, kUnchanged, kRemoved, kAdoptedExisting };

// "new", "updated", "unchanged", "removed" or "adopted_existing".
std::string_view crate_change_kind_text(CrateChangeKind kind);

// One crate of a plan; every track path in stored form.
struct CrateChange {
  CrateChangeKind kind = CrateChangeKind::kNew;
  std::string file_name;
  std::vector<std::string> source_path;
  std::vector<std::string> tracks_before;
  std::vector<std::string> tracks_after;
  std::vector<std::string> added_tracks;
  std::vector<std::string> removed_tracks;
  // Only the order differs.
  bool order_changed = false;
  std::vector<std::string> extra_tracks;

  bool operator==(const CrateChange&) const = default;
};

// A sync plan: every crate's change, sorted by file name, and the scan's counts.
struct SyncPreview {
  std::vector<CrateChange> changes;
  std::uint64_t total_tracks_scanned = 0;
  std::uint64_t total_directories_scanned = 0;
  std::uint64_t root_level_track_count = 0;

  bool operator==(const SyncPreview&) const = default;
};

// The outcome of an applied sync.
struct SyncResult {
  std::uint64_t created = 0;
  std::uint64_t updated = 0;
  std::uint64_t removed = 0;
  std::uint64_t adopted = 0;
  std::uint64_t unchanged = 0;
  std::string backup_session_id;
  std::optional<std::string> backup_dir;
  bool crate_order_updated = false;
  std::optional<std::string> crate_order_warning;

  bool operator==(const SyncResult&) const = default;
};

// The payload of `sync-progress`, sent before each change is applied.
struct SyncProgress {
  std::uint64_t current = 0;
  std::uint64_t total = 0;
  std::string message;
  std::optional<std::string> file_name;

  bool operator==(const SyncProgress&) const = default;
};

}  // namespace tavix::sync
