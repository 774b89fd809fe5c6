#pragma once

#include <memory>

#include "download/slskd/slskd_state.h"
#include "download/slskd/soulseek_timings.h"
#include "download/spotify/track_job.h"
#include "download/youtube/yt_dlp.h"

namespace tavix {
class Runtime;
}

namespace tavix::download {

// The real sources: the Soulseek attempt with the daemon recorded in `slskd` at the moment it
// runs, then a "ytsearch1:" download through yt-dlp converted to MP3. Both take shared
// ownership of what they use.
// `yt_dlp` none: the program beside ours, looked up for each track.
TrackSources soulseek_then_youtube(Runtime& runtime, std::shared_ptr<slskd::SlskdState> slskd,
                                   std::optional<YtDlpSidecar> yt_dlp = std::nullopt,
                                   slskd::SoulseekTimings soulseek_timings = {});

// The Soulseek source alone.
decltype(TrackSources::soulseek) soulseek_source(Runtime& runtime,
                                                 std::shared_ptr<slskd::SlskdState> slskd,
                                                 slskd::SoulseekTimings timings);

}  // namespace tavix::download
