#include "download/slskd/transfer_entry.h"

#include <nlohmann/json.hpp>

#include "download/slskd/json_values.h"

namespace tavix::slskd {

namespace {

const nlohmann::json* find_in_files(const nlohmann::json& holder, std::string_view name) {
  const nlohmann::json* files = member(holder, "files");
  if (files == nullptr || !files->is_array()) return nullptr;
  for (const nlohmann::json& file : *files) {
    const nlohmann::json* filename = member(file, "filename");
    if (filename != nullptr && filename->is_string() &&
        filename->get_ref<const std::string&>() == name) {
      return &file;
    }
  }
  return nullptr;
}

// A user's transfers: either its directories, each with files, or files directly.
const nlohmann::json* find_in_user(const nlohmann::json& user, std::string_view name) {
  if (const nlohmann::json* entry = find_in_files(user, name)) return entry;
  const nlohmann::json* directories = member(user, "directories");
  if (directories == nullptr || !directories->is_array()) return nullptr;
  for (const nlohmann::json& directory : *directories) {
    if (const nlohmann::json* entry = find_in_files(directory, name)) return entry;
  }
  return nullptr;
}

}  // namespace

const nlohmann::json* find_transfer_entry(const nlohmann::json& transfers,
                                          std::string_view remote_file_name) {
  if (transfers.is_object()) return find_in_user(transfers, remote_file_name);
  if (!transfers.is_array()) return nullptr;
  for (const nlohmann::json& element : transfers) {
    if (const nlohmann::json* entry = find_in_user(element, remote_file_name)) return entry;
  }
  return nullptr;
}

std::optional<std::string> transfer_entry_state(const nlohmann::json& entry) {
  return text_member(entry, "state");
}

}  // namespace tavix::slskd
