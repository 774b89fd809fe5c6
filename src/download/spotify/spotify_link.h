#pragma once

#include <asio/awaitable.hpp>
#include <chrono>
#include <string>

#include "base/result.h"
#include "download/spotify/spotify_load_result.h"

namespace tavix::account {
struct AccountState;
struct WebService;
}  // namespace tavix::account

namespace tavix::download {

// How long the service may take to resolve a link.
inline constexpr std::chrono::milliseconds kSpotifyResolveTimeout{10'000};
// The largest reply body that is read; a longer one counts as unreadable.
inline constexpr std::size_t kSpotifyReplyBodyLimit = 16 * 1024 * 1024;

// Asks the web service which tracks `link` holds, sending it as it is. Errors: the token
// provider's text; "Falha ao consultar o Spotify: " with the client's text; "Resposta
// inesperada do servidor: error decoding response body"; the service's own `error` text; "O
// servidor recusou a consulta ao Spotify ({status})."
asio::awaitable<Result<SpotifyLoadResult>> resolve_spotify_link(
    const account::WebService& service, account::AccountState& account, std::string link,
    std::chrono::milliseconds timeout = kSpotifyResolveTimeout);

}  // namespace tavix::download
