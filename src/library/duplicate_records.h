#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavix::library {

// One audio file that shares its artist and title keys with another.
struct DuplicateTrack {
  std::string path;
  std::string artist;
  std::string title;
  std::optional<std::string> album;
  std::optional<std::uint64_t> duration_secs;
  std::uint64_t file_size = 0;

  bool operator==(const DuplicateTrack&) const = default;
};

// Two or more tracks in walk order, named after the first.
struct DuplicateGroup {
  std::string artist;
  std::string title;
  std::vector<DuplicateTrack> tracks;

  bool operator==(const DuplicateGroup&) const = default;
};

// The reply of a duplicate scan.
struct DuplicateScanResult {
  std::vector<DuplicateGroup> groups;
  std::uint64_t total_scanned = 0;
  std::uint64_t untagged_count = 0;

  bool operator==(const DuplicateScanResult&) const = default;
};

enum class ScanPhase { kDiscovering, kReadingTags };

// The payload of "duplicates-scan-progress".
struct DuplicatesScanProgress {
  ScanPhase phase = ScanPhase::kDiscovering;
  std::uint64_t current = 0;
  std::uint64_t total = 0;
  std::optional<std::string> file_name;

  bool operator==(const DuplicatesScanProgress&) const = default;
};

// The outcome of moving one path to the trash.
struct DeleteTrackResult {
  std::string path;
  bool deleted = false;
  std::optional<std::string> error;

  bool operator==(const DeleteTrackResult&) const = default;
};

}  // namespace tavix::library
