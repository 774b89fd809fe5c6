#include "library/duplicate_json.h"

namespace tavix::library {

namespace {

template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json track_json(const DuplicateTrack& track) {
  return {{"path", track.path},
          {"artist", track.artist},
          {"title", track.title},
          {"album", or_null(track.album)},
          {"duration_secs", or_null(track.duration_secs)},
          {"file_size", track.file_size}};
}

nlohmann::ordered_json group_json(const DuplicateGroup& group) {
  auto tracks = nlohmann::ordered_json::array();
  for (const DuplicateTrack& track : group.tracks) tracks.push_back(track_json(track));
  return {{"artist", group.artist}, {"title", group.title}, {"tracks", std::move(tracks)}};
}

}  // namespace

nlohmann::ordered_json to_json(const DuplicateScanResult& result) {
  auto groups = nlohmann::ordered_json::array();
  for (const DuplicateGroup& group : result.groups) groups.push_back(group_json(group));
  return {{"groups", std::move(groups)},
          {"total_scanned", result.total_scanned},
          {"untagged_count", result.untagged_count}};
}

nlohmann::ordered_json to_json(const DuplicatesScanProgress& progress) {
  return {{"phase", progress.phase == ScanPhase::kDiscovering ? "discovering" : "reading_tags"},
          {"current", progress.current},
          {"total", progress.total},
          {"file_name", or_null(progress.file_name)}};
}

nlohmann::ordered_json to_json(const std::vector<DeleteTrackResult>& results) {
  auto items = nlohmann::ordered_json::array();
  for (const DeleteTrackResult& result : results) {
    items.push_back(
        {{"path", result.path}, {"deleted", result.deleted}, {"error", or_null(result.error)}});
  }
  return items;
}

}  // namespace tavix::library
