/*
 * Scores a YouTube hit as if it were a Soulseek file: its title, artist (empty when unknown) and
 * length form a recording, match_score rates it, and is_acceptable_recording decides with that
 * score.
 */
#include "download/spotify/youtube_hit.h"

#include "download/slskd/candidate_acceptance.h"
#include "download/slskd/match_text.h"

namespace tavix::download {

bool is_acceptable_youtube_hit(const slskd::TrackToFind& track, const YoutubeProbe& hit) {
  const slskd::RecordingTexts recording{hit.title, hit.artist.value_or(""), hit.duration_seconds};
  std::vector<std::string> penalties;
  const double score =
      slskd::match_score(track, slskd::normalize_match_text(track.title), recording, penalties);
  return slskd::is_acceptable_recording(track, recording, score);
}

}  // namespace tavix::download
