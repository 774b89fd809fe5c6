#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tavix::slskd {

// One file offered by one remote user in a search, with the user's state copied into it.
struct SoulseekCandidate {
  std::string username;
  std::string filename;  // the remote path as the peer sent it, with its own separators
  std::string extension;
  std::optional<std::uint32_t> bit_rate;
  std::optional<std::uint32_t> sample_rate;
  std::optional<std::uint32_t> bit_depth;
  std::optional<std::uint32_t> length;  // seconds
  std::uint64_t size = 0;
  std::uint32_t queue_length = 0;
  std::uint32_t upload_speed = 0;
  bool has_free_upload_slot = false;
};

// The limits sent with every search; a reply is never read beyond them, so a daemon that
// ignores them cannot make a list grow without bound.
inline constexpr std::size_t kSearchResponseLimit = 30;
inline constexpr std::size_t kSearchFileLimit = 300;

// One element of a response's "files" with the user fields of its response. Never fails: what
// has the wrong type reads as missing.
SoulseekCandidate parse_search_file(const nlohmann::json& file, const SoulseekCandidate& user);

// Every file of a search's responses reply, in reply order, at most `kSearchFileLimit` files of
// the first `kSearchResponseLimit` responses. A reply of another shape gives no candidates.
std::vector<SoulseekCandidate> collect_search_candidates(const nlohmann::json& responses);

// Whether a search record (the reply to a search's GET) says that the search has ended: its
// "isComplete" is the JSON literal true.
bool search_is_complete(const nlohmann::json& search);

// Whether the daemon can be asked for the file: it has a user, a name and a known size (the
// daemon aborts an enqueue of size 0).
bool is_downloadable(const SoulseekCandidate& candidate);

}  // namespace tavix::slskd
