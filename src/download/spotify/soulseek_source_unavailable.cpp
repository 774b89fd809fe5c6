#include "download/spotify/track_sources.h"

namespace tavix::download {

// This build has no Soulseek attempt: every track goes the YouTube way.
decltype(TrackSources::soulseek) soulseek_source(Runtime&, std::shared_ptr<slskd::SlskdState>) {
  return {};
}

}  // namespace tavix::download
