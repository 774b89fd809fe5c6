/*
 * Turns the stored track paths of the crates into the JSON text of the library upload. Control
 * runs from library_upload_body through for_each_upload_track, which reads one track at a time and
 * hands it to a visitor that writes it straight into the shared JsonWriter. A track that cannot be
 * located or opened is left out without an error, so the list may be shorter than the crates.
 */
#include "library/upload_tracks.h"

#include <filesystem>

#include "lib/json/json_writer.h"
#include "lib/utf8.h"
#include "library/track_tags.h"
#include "platform/path_text.h"
#include "serato/track_paths.h"

namespace tavix::library {

namespace {

constexpr std::string_view kUntitled = "Sem título";
constexpr std::string_view kUnknownArtist = "Desconhecido";

// Takes the name from the path's last part: "a/Song.mp3" gives "Song". A path that ends in a
// separator, "." or ".." has no usable name and gives nothing.
std::optional<std::string> file_stem_text(const std::string& track) {
  const std::filesystem::path path = platform::path_from_utf8(track);
  if (!path.has_filename()) return std::nullopt;
  const std::filesystem::path name = path.filename();
  if (name == "." || name == "..") return std::nullopt;
  return to_valid_utf8(platform::path_to_utf8(path.stem()));
}

}  // namespace

std::optional<LibraryUploadTrack> read_upload_track(const std::string& track,
                                                    std::span<const std::string> source_path,
                                                    const serato::TrackPaths& track_paths) {
  const auto location = track_paths.disk_path(track);
  if (!location) return std::nullopt;
  auto file = read_track_file(platform::path_to_utf8(*location));
  if (!file) return std::nullopt;

  LibraryUploadTrack upload;
  // The upload carries the stored form, not the disk location that was opened.
  upload.path = track;
  // Only an absent tag falls back; a tag that is present but empty stays the empty text.
  upload.title = file->tags.title ? std::move(*file->tags.title)
                                  : file_stem_text(track).value_or(std::string(kUntitled));
  upload.artist = file->tags.artist ? std::move(*file->tags.artist) : std::string(kUnknownArtist);
  upload.album = std::move(file->tags.album);
  upload.duration_secs = file->tags.duration_secs;
  upload.file_size = file->size;
  upload.source_path.assign(source_path.begin(), source_path.end());
  return upload;
}

void for_each_upload_track(std::span<const CrateTracks> crates,
                           const serato::TrackPaths& track_paths,
                           const std::function<void(const LibraryUploadTrack&)>& visit) {
  for (const CrateTracks& crate : crates) {
    for (const std::string& track : crate.tracks) {
      if (auto upload = read_upload_track(track, crate.source_path, track_paths)) visit(*upload);
    }
  }
}

void write_upload_track(json::JsonWriter& out, const LibraryUploadTrack& track) {
  out.begin_object();
  // An absent album or duration is written as null, so each object has the same seven keys.
  out.key("album").string_or_null(track.album);
  out.key("artist").string(track.artist);
  out.key("durationSecs").number_or_null(track.duration_secs);
  out.key("fileSize").number(track.file_size);
  out.key("path").string(track.path);
  out.key("sourcePath").string_list(track.source_path);
  out.key("title").string(track.title);
  out.end_object();
}

std::string library_upload_body(std::span<const CrateTracks> crates,
                                const serato::TrackPaths& track_paths) {
  json::JsonWriter out;
  out.begin_object().key("tracks").begin_array();
  for_each_upload_track(crates, track_paths, [&out](const LibraryUploadTrack& track) {
    write_upload_track(out, track);
  });
  return out.end_array().end_object().take().take();
}

}  // namespace tavix::library
