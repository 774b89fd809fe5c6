/*
 * Converts the service's reply into a load result and a load result into the page's JSON. Reading
 * goes through the envelope, the two-field object and then each track; both directions share their
 * track code with the other Spotify records, but the keys differ: durationMs comes in, duration_ms
 * goes out.
 */
#include "download/spotify/spotify_load_result.h"

#include <array>

#include "account/api_envelope.h"
#include "download/spotify/spotify_track_reader.h"
#include "lib/json/read_error.h"

namespace tavix::download {

namespace {

// The order must match SpotifyLinkKind, because an index here is cast to the enum and back:
// "album" at 1 is kAlbum.
constexpr std::array<std::string_view, 3> kKindTexts = {"track", "album", "playlist"};

bool read_kind(json::TextReader& reader, SpotifyLinkKind& kind) {
  auto text = reader.read_string();
  if (!text) return false;
  for (std::size_t index = 0; index < kKindTexts.size(); ++index) {
    if (*text == kKindTexts[index]) {
      kind = static_cast<SpotifyLinkKind>(index);
      return true;
    }
  }
  // The string itself was read without trouble, so the error has to be recorded in the reader
  // before false is returned.
  reader.fail(json::ReadError{"unknown variant `" + *text +
                              "`, expected one of `track`, `album`, `playlist`"});
  return false;
}

bool read_load_result(json::TextReader& reader, SpotifyLoadResult& result) {
  static constexpr std::array<std::string_view, 2> kKeys = {"kind", "tracks"};
  // Both fields are required; the tracks in it may stop once their required fields are given.
  return reader.read_struct("SpotifyLoadResultApiResponse", kKeys, 0b11, [&](std::size_t index) {
    // The index is the key's place in kKeys, so 1, the only other value, means "tracks".
    if (index == 0) return read_kind(reader, result.kind);
    return reader.read_seq([&] {
      SpotifyTrack track;
      if (!read_spotify_track(reader, "SpotifyTrackApiResponse", kServiceTrackKeys, track)) {
        return false;
      }
      // Reached only for a track read in full; when a later one fails, the earlier ones remain in
      // `result`.
      result.tracks.push_back(std::move(track));
      return true;
    });
  });
}

}  // namespace

std::string_view spotify_link_kind_text(SpotifyLinkKind kind) {
  // There is no bounds check, so `kind` must be one of the declared values.
  return kKindTexts[static_cast<std::size_t>(kind)];
}

json::JsonText to_json(const SpotifyLoadResult& result) {
  json::JsonWriter out;
  out.begin_object().key("kind").string(spotify_link_kind_text(result.kind));
  out.key("tracks").begin_array();
  for (const SpotifyTrack& track : result.tracks) write_spotify_track(out, track);
  return out.end_array().end_object().take();
}

Result<SpotifyLoadResult> decode_spotify_load_reply(std::string_view body) {
  return account::decode_envelope<SpotifyLoadResult>(body, read_load_result);
}

}  // namespace tavix::download
