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

// The entry's "state" when it is a JSON string.
std::optional<std::string> transfer_entry_state(const nlohmann::json& entry);

}  // namespace tavix::slskd
