/*
 * Grades a file by its extension, bit rate and bit depth. The tests run from best to worst and the
 * first match wins, so later ones rely on earlier ones having failed.
 */
#include "download/slskd/candidate_quality.h"

#include "lib/unicode_text.h"

namespace tavix::slskd {

CandidateQuality candidate_quality(const SoulseekCandidate& candidate) {
  const std::string ext = lower_case(candidate.extension);
  const std::uint32_t kbps = candidate.bit_rate.value_or(0);
  const auto upper = [&] { return upper_case(candidate.extension); };
  if (ext == "flac") return {0, "FLAC (sem perdas)"};
  // A bit depth is what tells lossless m4a from AAC; without one the file goes on to the AAC test.
  if (ext == "m4a" && candidate.bit_depth) return {1, "ALAC (sem perdas)"};
  if (ext == "wav" || ext == "aif" || ext == "aiff") return {2, upper() + " (sem perdas)"};
  if (ext == "mp3" && kbps >= 320) return {3, "MP3 320kbps"};
  if ((ext == "m4a" || ext == "aac") && kbps >= 256)
    return {4, "AAC " + std::to_string(kbps) + "kbps"};
  if (ext == "ogg" && kbps >= 256) return {5, "OGG " + std::to_string(kbps) + "kbps"};
  // Covers 256 to 319 kbps under one label, whereas an MP3 at 128 falls through to rank 8 as "MP3
  // 128kbps".
  if (ext == "mp3" && kbps >= 256) return {6, "MP3 256kbps"};
  if (ext == "mp3" && kbps >= 192) return {7, "MP3 192kbps"};
  if (kbps > 0) return {8, upper() + " " + std::to_string(kbps) + "kbps"};
  return {9, upper() + " (qualidade desconhecida)"};
}

}  // namespace tavix::slskd
