#pragma once

#include <asio/awaitable.hpp>
#include <string>

#include "download/youtube/youtube_download.h"
#include "lib/command_call.h"
#include "lib/dispatcher.h"

namespace tavix::commands {

// `check_youtube_quality`: replies `YoutubeQualityInfo`.
asio::awaitable<CommandReply> check_youtube_quality(App& app, std::string url);
// `download_from_youtube`: replies `YoutubeDownloadResult`, sends "youtube-download-progress".
asio::awaitable<CommandReply> download_from_youtube(App& app,
                                                    download::YoutubeDownloadRequest request);

// Registers the two YouTube commands.
void register_youtube_commands(Dispatcher& dispatcher);

}  // namespace tavix::commands
