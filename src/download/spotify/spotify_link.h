#pragma once

#include <asio/awaitable.hpp>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "download/spotify/spotify_records.h"
#include "lib/result.h"

namespace tavix::account {
struct AccountState;
struct WebService;
}  // namespace tavix::account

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

// How long the service may take to resolve a link.
inline constexpr std::chrono::milliseconds kSpotifyResolveTimeout{10'000};
// The largest reply body that is read; a longer one counts as unreadable.
inline constexpr std::size_t kSpotifyReplyBodyLimit = 16 * 1024 * 1024;

// Reads a successful reply's body: the envelope around {kind, tracks} with camelCase tracks.
// Every failure is the client's decode text alone.
Result<SpotifyLoadResult> decode_spotify_load_reply(std::string_view body);

// Asks the web service which tracks `link` holds, sending it as it is. Errors: the token
// provider's text; "Falha ao consultar o Spotify: " with the client's text; "Resposta
// inesperada do servidor: error decoding response body"; the service's own `error` text; "O
// servidor recusou a consulta ao Spotify ({status})."
asio::awaitable<Result<SpotifyLoadResult>> resolve_spotify_link(
    const account::WebService& service, account::AccountState& account, std::string link,
    std::chrono::milliseconds timeout = kSpotifyResolveTimeout);

}  // namespace tavix::download
