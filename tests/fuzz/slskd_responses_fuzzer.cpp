// Feeds arbitrary bodies to the readers of a search's responses and to what reads the remote
// file names they hold: the candidates, their ranking and choice, and the folder a delivered
// file is looked for in. None may crash or read out of bounds; the list stays within the file
// limit, and the delivery folder never lies outside the downloads folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>

#include "download/slskd/candidate_acceptance.h"
#include "download/slskd/downloaded_file.h"
#include "download/slskd/soulseek_candidate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavix::slskd;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const nlohmann::json responses = nlohmann::json::parse(body, nullptr, false);
  if (responses.is_discarded()) return 0;
  std::vector<SoulseekCandidate> candidates = collect_search_candidates(responses);
  if (candidates.size() > kSearchFileLimit) __builtin_trap();

  const std::filesystem::path downloads = "/downloads";
  for (const SoulseekCandidate& candidate : candidates) {
    const auto folder = delivery_folder(downloads, candidate.filename);
    if (folder && *folder != downloads && folder->parent_path() != downloads) __builtin_trap();
    if (folder && (folder->filename() == "." || folder->filename() == "..")) __builtin_trap();
  }
  std::erase_if(candidates, [](const SoulseekCandidate& c) { return !is_downloadable(c); });
  const TrackToFind track{"Package", {"Courier", "Ana Müller"}, "Alb", 200'000};
  const auto chosen = choose_candidate(track, std::move(candidates));
  if (chosen && !is_downloadable(chosen->candidate)) __builtin_trap();
  return 0;
}
