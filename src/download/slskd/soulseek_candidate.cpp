/*
 * Turns the daemon's JSON search replies into SoulseekCandidate records. collect_search_candidates
 * walks the responses, reads the user's fields once for each and copies them into every file of
 * that user. Missing values either stay absent or get a default, and is_downloadable later sorts
 * out the records too incomplete to request.
 */
#include "download/slskd/soulseek_candidate.h"

#include <nlohmann/json.hpp>

#include "download/slskd/json_values.h"

namespace tavix::slskd {

namespace {

SoulseekCandidate user_fields(const nlohmann::json& response) {
  SoulseekCandidate user;
  user.username = text_member(response, "username").value_or("");
  user.queue_length = low32_member(response, "queueLength").value_or(0);
  user.has_free_upload_slot = bool_member(response, "hasFreeUploadSlot").value_or(false);
  user.upload_speed = low32_member(response, "uploadSpeed").value_or(0);
  return user;
}

}  // namespace

SoulseekCandidate parse_search_file(const nlohmann::json& file, const SoulseekCandidate& user) {
  SoulseekCandidate candidate;
  candidate.username = user.username;
  candidate.filename = text_member(file, "filename").value_or("");
  candidate.extension = text_member(file, "extension").value_or("");
  // These four stay optional, so that an unknown value can be told from a real 0.
  candidate.bit_rate = low32_member(file, "bitRate");
  candidate.sample_rate = low32_member(file, "sampleRate");
  candidate.bit_depth = low32_member(file, "bitDepth");
  candidate.length = low32_member(file, "length");
  // A missing size reads as 0, which is_downloadable rejects.
  candidate.size = unsigned_member(file, "size").value_or(0);
  candidate.queue_length = user.queue_length;
  candidate.upload_speed = user.upload_speed;
  candidate.has_free_upload_slot = user.has_free_upload_slot;
  return candidate;
}

std::vector<SoulseekCandidate> collect_search_candidates(const nlohmann::json& responses) {
  std::vector<SoulseekCandidate> candidates;
  if (!responses.is_array()) return candidates;
  std::size_t responses_read = 0;
  for (const nlohmann::json& response : responses) {
    // Compares before counting up: responses 1 to 30 see 0 to 29 and pass, the 31st sees 30 and
    // ends the loop. Responses without usable files count too.
    if (responses_read++ == kSearchResponseLimit) break;
    const nlohmann::json* files = member(response, "files");
    if (files == nullptr || !files->is_array()) continue;
    const SoulseekCandidate user = user_fields(response);
    for (const nlohmann::json& file : *files) {
      // The limit covers the files of all responses together: with two users offering 200 files
      // each, the first gives 200 and the second only its first 100.
      if (candidates.size() == kSearchFileLimit) return candidates;
      candidates.push_back(parse_search_file(file, user));
    }
  }
  return candidates;
}

bool search_is_complete(const nlohmann::json& search) {
  return bool_member(search, "isComplete").value_or(false);
}

bool is_downloadable(const SoulseekCandidate& candidate) {
  // Files that fail this test are still collected; the search removes them before it chooses.
  return !candidate.username.empty() && !candidate.filename.empty() && candidate.size > 0;
}

}  // namespace tavix::slskd
