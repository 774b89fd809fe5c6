#include "library/upload_tracks.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "lib/utf8.h"
#include "library/track_tags.h"
#include "serato/track_paths.h"

namespace tavix::library {

namespace {

constexpr std::string_view kUntitled = "Sem título";
constexpr std::string_view kUnknownArtist = "Desconhecido";

std::optional<std::string> file_stem_text(const std::string& track) {
  const std::filesystem::path path(track);
  if (!path.has_filename()) return std::nullopt;
  const std::filesystem::path name = path.filename();
  if (name == "." || name == "..") return std::nullopt;
  return to_valid_utf8(path.stem().native());
}

nlohmann::ordered_json optional_json(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::optional<LibraryUploadTrack> read_upload_track(const std::string& track,
                                                    std::span<const std::string> source_path,
                                                    const serato::TrackPaths& track_paths) {
  const auto location = track_paths.disk_path(track);
  if (!location) return std::nullopt;
  auto file = read_track_file(*location);
  if (!file) return std::nullopt;

  LibraryUploadTrack upload;
  upload.path = track;
  upload.title = file->tags.title ? std::move(*file->tags.title)
                                  : file_stem_text(track).value_or(std::string(kUntitled));
  upload.artist = file->tags.artist ? std::move(*file->tags.artist) : std::string(kUnknownArtist);
  upload.album = std::move(file->tags.album);
  upload.duration_secs = file->tags.duration_secs;
  upload.file_size = file->size;
  upload.source_path.assign(source_path.begin(), source_path.end());
  return upload;
}

std::vector<LibraryUploadTrack> collect_upload_tracks(std::span<const CrateTracks> crates,
                                                      const serato::TrackPaths& track_paths) {
  std::vector<LibraryUploadTrack> tracks;
  for (const CrateTracks& crate : crates) {
    for (const std::string& track : crate.tracks) {
      if (auto upload = read_upload_track(track, crate.source_path, track_paths)) {
        tracks.push_back(std::move(*upload));
      }
    }
  }
  return tracks;
}

std::string library_upload_body(const std::vector<LibraryUploadTrack>& tracks) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const LibraryUploadTrack& track : tracks) {
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    item["album"] = optional_json(track.album);
    item["artist"] = track.artist;
    item["durationSecs"] = track.duration_secs ? nlohmann::ordered_json(*track.duration_secs)
                                               : nlohmann::ordered_json(nullptr);
    item["fileSize"] = track.file_size;
    item["path"] = track.path;
    item["sourcePath"] = track.source_path;
    item["title"] = track.title;
    list.push_back(std::move(item));
  }
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["tracks"] = std::move(list);
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tavix::library
