#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tavix::slskd {

// How a transfer stands, read from the daemon's state text.
enum class TransferProgress {
  kSucceeded,  // "Completed" and "Succeeded"
  kFailed,     // "Errored", "Cancelled", "Rejected", "TimedOut" or "Aborted"
  kRunning,    // anything else, or no state yet
};

// The words are case-sensitive substrings anywhere in the text; success is tested first.
TransferProgress transfer_progress(const std::optional<std::string>& state);

// Whether an accepted enqueue's reply lists the file under "failed" (by its name, as a text or
// as an object's "filename").
bool enqueue_failed_for(const nlohmann::json& reply, std::string_view remote_file_name);

// The "id" of the file's transfer under "enqueued", when the reply names one.
std::optional<std::string> enqueued_transfer_id(const nlohmann::json& reply,
                                                std::string_view remote_file_name);

}  // namespace tavix::slskd
