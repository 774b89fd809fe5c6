#pragma once

#include "download/slskd/track_to_find.h"
#include "download/youtube/yt_dlp.h"

namespace tavix::download {

// Whether a YouTube search hit may be saved as the track: the acceptance of a Soulseek file
// (slskd::is_acceptable_recording), on the video's title, its artist or uploader and its length.
bool is_acceptable_youtube_hit(const slskd::TrackToFind& track, const YoutubeProbe& hit);

}  // namespace tavix::download
