/*
 * Writes scan results, scan progress and deletion outcomes as JSON text. Each to_json fills its
 * own writer in a fixed key order and ends with take(), which hands over the finished text. A scan
 * result nests groups and their tracks through the helpers above it, after a pass over the same
 * data to size the buffer.
 */
#include "library/duplicate_json.h"

namespace tavix::library {

namespace {

void write_track(json::JsonWriter& out, const DuplicateTrack& track) {
  out.begin_object();
  out.key("path").string(track.path);
  out.key("artist").string(track.artist);
  out.key("title").string(track.title);
  out.key("album").string_or_null(track.album);
  // scan_duplicates stores 0 when a file's duration is unknown, so its tracks show 0 here and not
  // null.
  out.key("duration_secs").number_or_null(track.duration_secs);
  out.key("file_size").number(track.file_size);
  out.end_object();
}

void write_group(json::JsonWriter& out, const DuplicateGroup& group) {
  out.begin_object();
  out.key("artist").string(group.artist);
  out.key("title").string(group.title);
  out.key("tracks").begin_array();
  for (const DuplicateTrack& track : group.tracks) write_track(out, track);
  out.end_array().end_object();
}

// About the size of the reply's text, so that it is written into one buffer.
std::size_t estimated_text_size(const DuplicateScanResult& result) {
  // Names, punctuation and numbers around each group's and each track's texts.
  constexpr std::size_t kGroupOverhead = 48;
  constexpr std::size_t kTrackOverhead = 112;
  // Starts with room for the outer object and its two counts. Texts are counted at their stored
  // length, so characters that JSON must escape can make the reply longer than this.
  std::size_t size = 64;
  for (const DuplicateGroup& group : result.groups) {
    size += kGroupOverhead + group.artist.size() + group.title.size();
    for (const DuplicateTrack& track : group.tracks) {
      size += kTrackOverhead + track.path.size() + track.artist.size() + track.title.size() +
              (track.album ? track.album->size() : 0);
    }
  }
  return size;
}

}  // namespace

json::JsonText to_json(const DuplicateScanResult& result) {
  json::JsonWriter out;
  out.reserve(estimated_text_size(result));
  out.begin_object().key("groups").begin_array();
  for (const DuplicateGroup& group : result.groups) write_group(out, group);
  out.end_array();
  out.key("total_scanned").number(result.total_scanned);
  out.key("untagged_count").number(result.untagged_count);
  return out.end_object().take();
}

json::JsonText to_json(const DuplicatesScanProgress& progress) {
  json::JsonWriter out;
  out.begin_object();
  // Any phase other than kDiscovering is written as "reading_tags", so a new phase needs its own
  // case here.
  out.key("phase").string(progress.phase == ScanPhase::kDiscovering ? "discovering"
                                                                    : "reading_tags");
  // While files are being discovered, current is the number found so far and total is still 0;
  // both are meaningful once tags are read.
  out.key("current").number(progress.current);
  out.key("total").number(progress.total);
  // Null for a discovered file whose name is not valid UTF-8.
  out.key("file_name").string_or_null(progress.file_name);
  return out.end_object().take();
}

json::JsonText to_json(const std::vector<DeleteTrackResult>& results) {
  json::JsonWriter out;
  out.begin_array();
  // The order of the results is kept, which for delete_tracks_to_trash is the order of the paths
  // it was given.
  for (const DeleteTrackResult& result : results) {
    out.begin_object();
    out.key("path").string(result.path);
    out.key("deleted").boolean(result.deleted);
    // Null when the file was moved, otherwise the reason it was not.
    out.key("error").string_or_null(result.error);
    out.end_object();
  }
  return out.end_array().take();
}

}  // namespace tavix::library
