#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavix::json {
class JsonWriter;
}  // namespace tavix::json

namespace tavix::serato {
class TrackPaths;
}  // namespace tavix::serato

namespace tavix::library {

// What the upload reads of one crate of an applied plan: the tracks the crate holds after the
// sync (stored form) and the crate's folder names.
struct CrateTracks {
  std::span<const std::string> tracks;
  std::span<const std::string> source_path;
};

// One track as the web service receives it.
struct LibraryUploadTrack {
  std::optional<std::string> album;
  std::string artist;
  std::optional<std::uint64_t> duration_secs;
  std::uint64_t file_size = 0;
  std::string path;
  std::vector<std::string> source_path;
  std::string title;

  bool operator==(const LibraryUploadTrack&) const = default;
};

// The track, a stored-form path found on disk through `track_paths`, with its tags, size and
// crate, or nothing when its file cannot be found, is not a regular file, or cannot be opened.
// Missing tags fall back to the file name without its extension (else "Sem título") and
// "Desconhecido".
std::optional<LibraryUploadTrack> read_upload_track(const std::string& track,
                                                    std::span<const std::string> source_path,
                                                    const serato::TrackPaths& track_paths);

// Calls `visit` with every readable track of every crate, found on disk through `track_paths`, in
// order; a file in two crates is visited twice.
void for_each_upload_track(std::span<const CrateTracks> crates,
                           const serato::TrackPaths& track_paths,
                           const std::function<void(const LibraryUploadTrack&)>& visit);

// One track as the body lists it, its keys in ascending byte order.
void write_upload_track(json::JsonWriter& out, const LibraryUploadTrack& track);

// The request body {"tracks":[...]} of every track for_each_upload_track visits. Each is written
// as soon as it is read, so a library of any size is held only as this text.
std::string library_upload_body(std::span<const CrateTracks> crates,
                                const serato::TrackPaths& track_paths);

}  // namespace tavix::library
