/*
 * Wraps the Soulseek download attempt in the callable that TrackSources stores. Each call starts a
 * coroutine with its own copy of the shared state pointer, so an attempt under way does not depend
 * on the callable still existing. The runtime is held by reference and has to outlive both.
 */
#include "download/slskd/soulseek_attempt.h"
#include "download/spotify/track_sources.h"

namespace tavix::download {

namespace {

// Holds the state for as long as the attempt runs.
asio::awaitable<slskd::SoulseekOutcome> try_soulseek(Runtime& runtime,
                                                     std::shared_ptr<slskd::SlskdState> slskd,
                                                     SpotifyTrack track, std::string artist,
                                                     std::filesystem::path destination,
                                                     slskd::SoulseekTimings timings) {
  // A named task: g++ 12 may destroy argument copies inside a co_await expression twice.
  auto attempt = slskd::try_soulseek_download(runtime, *slskd, std::move(track),
                                              std::move(destination), std::move(artist), timings);
  co_return co_await std::move(attempt);
}

}  // namespace

decltype(TrackSources::soulseek) soulseek_source(Runtime& runtime,
                                                 std::shared_ptr<slskd::SlskdState> slskd,
                                                 slskd::SoulseekTimings timings) {
  // Not a coroutine itself: it only passes its captures on by value, so nothing reads them after
  // it returns. A co_await in here would tie the attempt to the lifetime of the lambda.
  return [&runtime, slskd, timings](SpotifyTrack track, std::string artist,
                                    std::filesystem::path destination) {
    return try_soulseek(runtime, slskd, std::move(track), std::move(artist), std::move(destination),
                        timings);
  };
}

}  // namespace tavix::download
