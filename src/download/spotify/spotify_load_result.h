#pragma once

#include <string_view>
#include <vector>

#include "base/result.h"
#include "download/spotify/spotify_records.h"
#include "lib/json/json_writer.h"

namespace tavix::download {

// What a Spotify link points to.
enum class SpotifyLinkKind { kTrack, kAlbum, kPlaylist };

// "track", "album" or "playlist".
std::string_view spotify_link_kind_text(SpotifyLinkKind kind);

// The tracks of one link, in the service's order.
struct SpotifyLoadResult {
  SpotifyLinkKind kind = SpotifyLinkKind::kTrack;
  std::vector<SpotifyTrack> tracks;

  bool operator==(const SpotifyLoadResult&) const = default;
};

// {"kind", "tracks"} with every track in the page's form.
json::JsonText to_json(const SpotifyLoadResult& result);

// Reads a successful reply's body: the envelope around {kind, tracks} with camelCase tracks.
// Every failure is the client's decode text alone.
Result<SpotifyLoadResult> decode_spotify_load_reply(std::string_view body);

}  // namespace tavix::download
