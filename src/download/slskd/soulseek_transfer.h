#pragma once

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"
#include "download/slskd/slskd_state.h"
#include "download/slskd/soulseek_timings.h"

namespace tavix {
class Runtime;
}

namespace tavix::slskd {

// The file the daemon is asked to fetch, as the search reported it.
struct PeerFile {
  std::string username;
  std::string filename;
  std::uint64_t size = 0;
};

// The transfer's state text, or none while the daemon lists no such transfer (a 404 too). With
// the transfer's id (from the enqueue) only that transfer counts, not an earlier one of the
// same file. Errors: "Falha ao consultar transferência no Soulseek: {}",
// "Resposta inesperada do slskd: {}", "A resposta do slskd é grande demais (mais de {} MiB).".
asio::awaitable<Result<std::optional<std::string>>> fetch_transfer_state(
    Runtime& runtime, const SlskdConnection& connection, const PeerFile& file,
    const std::optional<std::string>& transfer_id, std::chrono::milliseconds timeout);

// Has the daemon in use fetch the file, follows the transfer until it ends, waits until the
// daemon has moved it into its downloads folder and moves it from there into `work_folder`.
// Result: its path there. Every failure is one text (enqueue not sent or refused, a failed or
// unfinished transfer, no file found); after an accepted enqueue the transfer is then cancelled
// and removed at the daemon, and what it delivered into the downloads folder is deleted.
asio::awaitable<Result<std::filesystem::path>> download_from_peer(
    Runtime& runtime, SlskdState& state, const PeerFile& file,
    const std::filesystem::path& work_folder, const SoulseekTimings& timings);

}  // namespace tavix::slskd
