#include "download/spotify/spotify_records.h"

#include <array>

#include "download/spotify/spotify_track_reader.h"
#include "lib/json/value_reader.h"

namespace tavix::download {

namespace {

template <class T>
nlohmann::ordered_json value_or_null(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::string_view download_source_text(DownloadSource source) {
  switch (source) {
    case DownloadSource::kSoulseek:
      return "soulseek";
    case DownloadSource::kYoutube:
      return "youtube";
    case DownloadSource::kNotFound:
      return "not_found";
  }
  return "not_found";
}

Result<SpotifyTrack> spotify_track_from_value(const nlohmann::json& value) {
  json::ValueReader reader(value);
  SpotifyTrack track;
  read_spotify_track(reader, "SpotifyTrack", kPageTrackKeys, track);
  if (reader.failed()) return make_error(reader.error().text());
  return track;
}

Result<SpotifyDownloadRequest> spotify_download_request_from_value(const nlohmann::json& value) {
  static constexpr std::array<std::string_view, 2> kKeys = {"tracks", "destination_folder"};
  json::ValueReader reader(value);
  SpotifyDownloadRequest request;
  reader.read_struct("SpotifyDownloadRequest", kKeys, 0b11, [&](std::size_t index) {
    if (index == 1) return json::read_text(reader, request.destination_folder);
    return reader.read_seq([&] {
      SpotifyTrack track;
      if (!read_spotify_track(reader, "SpotifyTrack", kPageTrackKeys, track)) return false;
      request.tracks.push_back(std::move(track));
      return true;
    });
  });
  if (reader.failed()) return make_error(reader.error().text());
  return request;
}

nlohmann::ordered_json to_json(const SpotifyTrack& track) {
  return nlohmann::ordered_json{
      {"id", track.id},
      {"title", track.title},
      {"artists", track.artists},
      {"album", track.album},
      {"duration_ms", track.duration_ms},
      {"track_number", value_or_null(track.track_number)},
      {"year", value_or_null(track.year)},
      {"isrc", value_or_null(track.isrc)},
      {"cover_url", value_or_null(track.cover_url)},
  };
}

nlohmann::ordered_json to_json(const SpotifyDownloadResult& result) {
  return nlohmann::ordered_json{
      {"title", result.title},
      {"artist", result.artist},
      {"source", download_source_text(result.source)},
      {"quality_label", result.quality_label},
      {"file_path", value_or_null(result.file_path)},
      {"status", result.status},
  };
}

nlohmann::ordered_json to_json(const std::vector<SpotifyDownloadResult>& results) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& result : results) list.push_back(to_json(result));
  return list;
}

nlohmann::ordered_json to_json(const SpotifyDownloadProgress& progress) {
  return nlohmann::ordered_json{
      {"completed", progress.completed},
      {"total", progress.total},
      {"current_title", progress.current_title},
  };
}

}  // namespace tavix::download
