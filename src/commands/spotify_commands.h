#pragma once

#include <asio/awaitable.hpp>
#include <string>

#include "download/spotify/spotify_records.h"
#include "lib/command_call.h"
#include "lib/dispatcher.h"

namespace tavix::commands {

// `spotify_load_url`: the kind of a Spotify link and its tracks, `SpotifyLoadResult`.
asio::awaitable<CommandReply> spotify_load_url(App& app, std::string url);

// `download_spotify_tracks`: one `SpotifyDownloadResult` per track, in request order.
asio::awaitable<CommandReply> download_spotify_tracks(App& app,
                                                      download::SpotifyDownloadRequest request);

// Registers the Spotify commands.
void register_spotify_commands(Dispatcher& dispatcher);

}  // namespace tavix::commands
