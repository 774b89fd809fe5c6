#pragma once

#include <asio/awaitable.hpp>
#include <chrono>
#include <span>

#include "base/result.h"
#include "library/upload_tracks.h"

namespace tavix::account {
struct AccountState;
struct WebService;
}  // namespace tavix::account

namespace tavix::serato {
class TrackPaths;
}  // namespace tavix::serato

namespace tavix::library {

// The time limit of the whole upload request, body included.
inline constexpr std::chrono::seconds kLibraryUploadTimeout{30};

// Sends every readable track of the crates, found on disk through `track_paths`, to PUT
// "/library/tracks" with the account's access token. Errors: the token's own text (nothing read or
// sent), "Falha ao enviar a biblioteca: " with the client's text, "O servidor recusou o envio da
// biblioteca ({status})."
asio::awaitable<Status> upload_library(const account::WebService& service,
                                       account::AccountState& account,
                                       std::span<const CrateTracks> crates,
                                       const serato::TrackPaths& track_paths);

}  // namespace tavix::library
