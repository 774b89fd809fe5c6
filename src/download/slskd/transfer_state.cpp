/*
 * Turns what the daemon says about a transfer into decisions: its state text becomes one of three
 * outcomes, and the reply to an enqueue is searched for one remote file name. In both reply
 * functions, a list that is absent or not an array counts as not naming the file, so an odd reply
 * gives false or nullopt.
 */
#include "download/slskd/transfer_state.h"

#include <array>
#include <nlohmann/json.hpp>

#include "download/slskd/json_values.h"

namespace tavix::slskd {

TransferProgress transfer_progress(const std::optional<std::string>& state) {
  if (!state) return TransferProgress::kRunning;
  const auto holds = [&](std::string_view word) { return state->find(word) != std::string::npos; };
  // Both words are needed: "Completed, Errored" falls through to the failure words and gives
  // kFailed, while "Completed" alone stays kRunning.
  if (holds("Completed") && holds("Succeeded")) return TransferProgress::kSucceeded;
  constexpr std::array<std::string_view, 5> kFailureWords = {"Errored", "Cancelled", "Rejected",
                                                             "TimedOut", "Aborted"};
  for (std::string_view word : kFailureWords) {
    if (holds(word)) return TransferProgress::kFailed;
  }
  return TransferProgress::kRunning;
}

bool enqueue_failed_for(const nlohmann::json& reply, std::string_view remote_file_name) {
  const nlohmann::json* failed = member(reply, "failed");
  if (failed == nullptr || !failed->is_array()) return false;
  for (const nlohmann::json& entry : *failed) {
    // get_ref throws on a value of another type, so is_string has to be tested first.
    if (entry.is_string() && entry.get_ref<const std::string&>() == remote_file_name) return true;
    if (text_member(entry, "filename") == remote_file_name) return true;
  }
  return false;
}

std::optional<std::string> enqueued_transfer_id(const nlohmann::json& reply,
                                                std::string_view remote_file_name) {
  const nlohmann::json* enqueued = member(reply, "enqueued");
  if (enqueued == nullptr || !enqueued->is_array()) return std::nullopt;
  for (const nlohmann::json& transfer : *enqueued) {
    // The first entry with this name ends the search, so later duplicates are not looked at, even
    // when this one has no id.
    if (text_member(transfer, "filename") == remote_file_name) return text_member(transfer, "id");
  }
  return std::nullopt;
}

}  // namespace tavix::slskd
