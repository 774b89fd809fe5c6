#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tavix::slskd {

// The transfer object of `remote_file_name` in a transfers reply, or null. Reads the daemon's
// one-user object ({"directories":[{"files":[...]}]}) and the array forms (of objects with
// "files" or with "directories"); the first file whose "filename" equals the name byte for
// byte wins. Any other shape has no entry.
const nlohmann::json* find_transfer_entry(const nlohmann::json& transfers,
                                          std::string_view remote_file_name);

// The transfer object whose "id" is `transfer_id` and whose "filename" is `remote_file_name`,
// in the same shapes; a daemon keeps an earlier transfer of the same file beside a new one.
const nlohmann::json* find_transfer_entry_by_id(const nlohmann::json& transfers,
                                                std::string_view remote_file_name,
                                                std::string_view transfer_id);

// The entry's "state" when it is a JSON string.
std::optional<std::string> transfer_entry_state(const nlohmann::json& entry);

}  // namespace tavix::slskd
