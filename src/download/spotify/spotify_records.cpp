/*
 * Moves the records of a Spotify download between memory and the page's JSON. Reading walks a
 * parsed value with a ValueReader, which holds the error until the function asks for it at the
 * end. Writing appends to a JsonWriter, and each to_json function creates the writer, fills it and
 * takes the finished text out.
 */
#include "download/spotify/spotify_records.h"

#include <array>

#include "download/spotify/spotify_track_reader.h"
#include "lib/json/value_reader.h"

namespace tavix::download {

namespace {

// Appends one object at the writer's current place, so the single result and the list of results
// have the same form.
void write_download_result(json::JsonWriter& out, const SpotifyDownloadResult& result) {
  out.begin_object();
  out.key("title").string(result.title);
  out.key("artist").string(result.artist);
  out.key("source").string(download_source_text(result.source));
  out.key("quality_label").string(result.quality_label);
  out.key("file_path").string_or_null(result.file_path);
  out.key("status").string(result.status);
  out.end_object();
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
  // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
  // when a new source is not handled.
  return "not_found";
}

Result<SpotifyTrack> spotify_track_from_value(const nlohmann::json& value) {
  json::ValueReader reader(value);
  SpotifyTrack track;
  // The returned bool can be ignored because a failure leaves its error in the reader, which is
  // asked next.
  read_spotify_track(reader, "SpotifyTrack", kPageTrackKeys, track);
  if (reader.failed()) return make_error(reader.error().text());
  return track;
}

Result<SpotifyDownloadRequest> spotify_download_request_from_value(const nlohmann::json& value) {
  // A key's position is both the index given to the callback and its bit in the required mask
  // 0b11, so the order, the mask and the index test must change together.
  static constexpr std::array<std::string_view, 2> kKeys = {"tracks", "destination_folder"};
  json::ValueReader reader(value);
  SpotifyDownloadRequest request;
  reader.read_struct("SpotifyDownloadRequest", kKeys, 0b11, [&](std::size_t index) {
    if (index == 1) return json::read_text(reader, request.destination_folder);
    return reader.read_seq([&] {
      SpotifyTrack track;
      // One bad track stops the whole list, and with it the request.
      if (!read_spotify_track(reader, "SpotifyTrack", kPageTrackKeys, track)) return false;
      request.tracks.push_back(std::move(track));
      return true;
    });
  });
  // A failure discards the tracks already read; no partly filled request is returned.
  if (reader.failed()) return make_error(reader.error().text());
  return request;
}

// The page sends these objects back, so the keys must stay equal to kPageTrackKeys. The first four
// are required on reading: with "album" renamed only here, each returned track would be refused.
void write_spotify_track(json::JsonWriter& out, const SpotifyTrack& track) {
  out.begin_object();
  out.key("id").string(track.id);
  out.key("title").string(track.title);
  out.key("artists").string_list(track.artists);
  out.key("album").string(track.album);
  // A length the service does not know is 0 in memory and goes out as the number 0, not as null.
  out.key("duration_ms").number(track.duration_ms);
  out.key("track_number").number_or_null(track.track_number);
  out.key("year").number_or_null(track.year);
  out.key("isrc").string_or_null(track.isrc);
  out.key("cover_url").string_or_null(track.cover_url);
  out.end_object();
}

json::JsonText to_json(const SpotifyTrack& track) {
  json::JsonWriter out;
  write_spotify_track(out, track);
  return out.take();
}

json::JsonText to_json(const SpotifyDownloadResult& result) {
  json::JsonWriter out;
  write_download_result(out, result);
  return out.take();
}

// An empty list gives an empty array, since the brackets are written outside the loop.
json::JsonText to_json(const std::vector<SpotifyDownloadResult>& results) {
  json::JsonWriter out;
  out.begin_array();
  for (const SpotifyDownloadResult& result : results) write_download_result(out, result);
  return out.end_array().take();
}

json::JsonText to_json(const SpotifyDownloadProgress& progress) {
  json::JsonWriter out;
  out.begin_object();
  out.key("completed").number(progress.completed);
  out.key("total").number(progress.total);
  out.key("current_title").string(progress.current_title);
  return out.end_object().take();
}

}  // namespace tavix::download
